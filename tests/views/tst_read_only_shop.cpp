// A shop whose file, or whose folder, the system does not let the program
// write, driven through the real root view: signing in and selling answer in
// Arabic that the shop's file cannot be written and why, and nothing else
// changes (the file's bytes, the cart, the signed-out state). A read-only
// shop the program never opened does not ask for a restart that cannot
// mend it. A choice kept for the next start (every setting the screens
// change, the theme) that cannot be stored says so and why, and what shows
// stays what the next start loads.
#include "core/design_system/app_snackbar.h"
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "full_disk.h"
#include "platform/key_value_store.h"
#include "pos_shop.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/shell/login_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/database_setting_rows.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"
#include "test_support.h"
#include "write_protected.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace mervato;
using namespace Qt::StringLiterals;
using testsupport::fileBytes;
using testsupport::RootView;
using testsupport::snackbar;
using testsupport::tap;
using testsupport::WriteProtected;

namespace {

// The words for `path` with the cause the system gives.
QString cannotWrite(const QString& path, const QString& cause)
{
    return QStringLiteral("تعذر الحفظ في ملف بيانات المحل %1: %2، ولم يتغير شيء.")
        .arg(QChar(0x2066) + path + QChar(0x2069), cause);
}

// Every notice the snackbar shows while this object lives, in order.
struct NoticesShown {
    QStringList all;
    QObject watching; // the watch ends with this object, however the case ends
    NoticesShown()
    {
        QObject::connect(&snackbar(), &AppSnackbar::changed, &watching, [this] {
            if (snackbar().isShowing())
                all << testsupport::notice();
        });
    }
};

const QString kFileCause = QStringLiteral("الملف محمي من الكتابة (للقراءة فقط)");
const QString kFolderCause =
    QStringLiteral("المجلد الذي فيه الملف لا يسمح بالكتابة، والبرنامج يكتب بجوار الملف أثناء الحفظ");

// What of the shop's folder the program may not write: the shop's file,
// the whole folder, the key-value store's file beside it, or nothing, the
// disk being full.
enum class Protect { ShopFile, Folder, StoreFile, FullDisk };

// A shop left by an earlier run of the program, made read-only (the file,
// its folder, the store's file), or on a disk filled up once the program
// has started, before this run opens it. What the earlier run stored: the
// password when `withPassword`, the signed-in state when `signedIn`, the
// products given, and the rows, entries and people below.
struct ReadOnlyShop {
    QString path;
    Protect protect = Protect::ShopFile;
    std::unique_ptr<WriteProtected> protection;
    std::unique_ptr<testsupport::FullDisk> disk;
    QByteArray bytes;
    // Settings rows and key-value entries the earlier run stored.
    QList<std::pair<QString, QString>> settings;
    QList<std::pair<QString, QJsonValue>> entries;
    QList<PersonModel> people;

    bool made() const
    {
        return protect == Protect::FullDisk ? disk && disk->isMounted() : protection && protection->made;
    }
    QString whyNot() const
    {
        return protect == Protect::FullDisk && disk ? disk->reason()
                                                    : u"this machine cannot make a file read-only for the program"_s;
    }
    // Once the program has started and what its start wrote has landed:
    // the disk is filled (the start needs room), and the bytes of a shop
    // file the start could write are taken.
    bool started(RootView& app)
    {
        app.flushWrites();
        if (protect != Protect::StoreFile && protect != Protect::FullDisk)
            return true;
        bytes = fileBytes(path);
        return !disk || disk->fill();
    }

    RootView::Options options(RootView::Start start, bool withPassword, bool signedIn,
                              QList<ProductModel> products = {})
    {
        RootView::Options o{.start = start};
        o.registerFirst = [=, this](RootView&) {
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            path = QDir(documents).filePath(QString::fromLatin1(AppDatabase::kFileName));
            QDir().mkpath(documents);
            if (protect == Protect::FullDisk)
                disk = std::make_unique<testsupport::FullDisk>(documents, 8192);
            {
                DatabaseService earlier(path);
                earlier.ready().waitForFinished();
                auto rows = std::make_shared<DatabaseSettingRows>(&earlier);
                if (withPassword) {
                    const AuthService auth(rows);
                    QCoro::waitFor(rows->saveSetting(QStringLiteral("local_password_hash"),
                                                     AuthService::saltedDigest(auth.initialPassword())));
                }
                if (signedIn)
                    QCoro::waitFor(rows->saveSetting(QStringLiteral("is_logged_in"), QStringLiteral("true")));
                for (const ProductModel& p : products)
                    QCoro::waitFor(earlier.upsertProduct(p));
                for (const PersonModel& p : people)
                    QCoro::waitFor(earlier.addPerson(p));
                for (const auto& [key, value] : settings)
                    QCoro::waitFor(rows->saveSetting(key, value));
                for (const auto& [key, value] : entries)
                    KeyValueStore::instance().write(key, value);
                KeyValueStore::instance().flush();
                earlier.onClose();
            }
            bytes = fileBytes(path);
            switch (protect) {
            case Protect::ShopFile: protection = std::make_unique<WriteProtected>(path); break;
            case Protect::Folder: protection = std::make_unique<WriteProtected>(documents); break;
            case Protect::StoreFile:
                protection = std::make_unique<WriteProtected>(KeyValueStore::instance().filePath());
                break;
            case Protect::FullDisk: break;
            }
        };
        return o;
    }
};

// A choice the program keeps in the key-value store, by the screen and the
// control where it is made.
enum class StoreChoice {
    ThemeByTheAppBar,
    ThemeBySettings,
    Currency,
    InventoryOrder,
    InventoryDirection,
    ReportColumns,
    CustomerOrder,
    SupplierOrder,
};

} // namespace

Q_DECLARE_METATYPE(StoreChoice)
Q_DECLARE_METATYPE(Protect)

class TestReadOnlyShop : public QObject {
    Q_OBJECT

    testsupport::OneRootView m_root;

private slots:
    // The threads the program makes from here on see the disks the tests
    // mount.
    void initTestCase() { (void)testsupport::enterPrivateMounts(); }
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // Signing in writes the signed-in state: on a shop that cannot be
    // written it says so and why, and the file is as it was. (The run goes
    // on signed in, as it does when that write fails: the shop reads.)
    void signInOnAReadOnlyShop_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file is read-only") << false;
        QTest::newRow("its folder is read-only") << true;
    }
    void signInOnAReadOnlyShop()
    {
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        shop.protect = folder ? Protect::Folder : Protect::ShopFile;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, true, false));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(!app.service<AuthService>()->isLoggedIn());

        app.find(QStringLiteral("passwordField"))->setProperty("text", app.service<AuthService>()->initialPassword());
        app.click(QStringLiteral("signInButton"));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
        QCOMPARE(snackbar().message(), cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        app.flushWrites();
        QCOMPARE(fileBytes(shop.path), shop.bytes);
    }

    // A shop file the program never opened (copied from another machine,
    // no password stored in it yet) and read-only: signing in says the file
    // cannot be written and why, not that a restart would help.
    void aReadOnlyShopNeverOpened()
    {
        ReadOnlyShop shop;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, false, false));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");

        app.find(QStringLiteral("passwordField"))->setProperty("text", app.service<AuthService>()->initialPassword());
        app.click(QStringLiteral("signInButton"));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(), cannotWrite(shop.path, kFileCause));
        QVERIFY(!app.service<AuthService>()->isLoggedIn());
        QCOMPARE(fileBytes(shop.path), shop.bytes);
    }

    // A sale on a read-only shop: the checkout says the file cannot be
    // written and why; the cart keeps its line and its payment, and the
    // file is as it was.
    void aSaleOnAReadOnlyShop_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file is read-only") << false;
        QTest::newRow("its folder is read-only") << true;
    }
    void aSaleOnAReadOnlyShop()
    {
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        const ProductModel oil{.name = QStringLiteral("زيت عباد الشمس"), .price = 85, .costPrice = 70, .stock = 6};
        shop.protect = folder ? Protect::Folder : Protect::ShopFile;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, true, true, {oil}));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(postest::openPointOfSale(app));
        SalesController* c = postest::sales(app);
        QTRY_COMPARE(c->allProducts().size(), 1);
        QVERIFY(c->cart()->addToCart(c->allProducts().first(), false));
        c->checkout()->setPaymentType(QStringLiteral("cash"));

        c->checkout()->completeSale();

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(),
                 QStringLiteral("فشل في العملية: ") + cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        QVERIFY(!app.shown(QStringLiteral("postSaleDialog")));
        QCOMPARE(c->cart()->lines().size(), 1);
        QCOMPARE(c->cart()->lines().first()->product().name, oil.name);
        QCOMPARE(c->checkout()->paymentType().value_or(QString()), QStringLiteral("cash"));
        app.flushWrites();
        QCOMPARE(fileBytes(shop.path), shop.bytes);
    }

    // The point of sale's order, a settings row, chosen on a read-only shop:
    // a notice says it cannot be stored and why, the screen shows the order
    // as it was (what the next start loads), and no file changed.
    void aChoiceOnAReadOnlyShop_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the point of sale's order, the file read-only") << false;
        QTest::newRow("the point of sale's order, its folder read-only") << true;
    }
    void aChoiceOnAReadOnlyShop()
    {
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        shop.protect = folder ? Protect::Folder : Protect::ShopFile;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, true, true));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(shop.started(app));
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = fileBytes(store);

        QVERIFY(postest::openPointOfSale(app));
        SalesController* c = postest::sales(app);
        QCOMPARE(c->sortOption(), u"name_asc"_s);
        app.click(QStringLiteral("posDisplayButton"));
        QTRY_VERIFY(app.shown("sort_price_desc"));
        app.click(QStringLiteral("sort_price_desc"));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
        QCOMPARE(snackbar().message(), cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        QTRY_COMPARE(c->sortOption(), u"name_asc"_s);
        QCOMPARE(app.service<SettingsService>()->posSortOption(), u"name_asc"_s);
        app.flushWrites();
        QCOMPARE(fileBytes(shop.path), shop.bytes);
        QCOMPARE(fileBytes(store), storeBytes);
    }

    // Every setting the screens change, chosen on a read-only shop, by one
    // rule: the notice gives the shop's file and why it cannot be written
    // (and no notice says the choice was kept), the choice goes back on
    // screen to the value stored, the file is as it was, and the next
    // start shows the stored value.
    void everySettingOnAReadOnlyShop_data()
    {
        QTest::addColumn<QString>("where"); // the screen the choice is made on
        QTest::addColumn<QString>("control"); // what is pressed there, or the screen's controller call
        QTest::addColumn<QString>("setting"); // the settings' observable
        QTest::addColumn<QString>("stored"); // as the earlier run stored it
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<Protect>("protect"); // the shop's file or its folder read-only, or a full disk
        QTest::addColumn<QString>("shownItem"); // what shows the value on that screen ("" when none)
        QTest::addColumn<QString>("shownProperty");
        QTest::addColumn<QVariant>("shownValue");
        // Each setting where its shop is read-only (the file, or the
        // folder), and on a full disk.
        const auto rows = [](const char* row, const QString& where, const QString& control, const QString& setting,
                             const QString& stored, const QVariant& storedValue, bool folder, const QString& shownItem,
                             const QString& shownProperty, const QVariant& shownValue) {
            for (const Protect protect : {folder ? Protect::Folder : Protect::ShopFile, Protect::FullDisk}) {
                QTest::addRow("%s%s", row, protect == Protect::FullDisk ? ", a full disk" : "")
                    << where << control << setting << stored << storedValue << protect << shownItem << shownProperty
                    << shownValue;
            }
        };
        const auto aSwitch = [&rows](const char* row, const char* where, const char* control, const char* setting,
                                     bool stored, bool folder) {
            rows(row, QString::fromLatin1(where), QString::fromLatin1(control), QString::fromLatin1(setting),
                 SettingsService::boolText(stored), QVariant(stored), folder, QString::fromLatin1(control), u"on"_s,
                 QVariant(stored));
        };
        aSwitch("bold PDF type", "settings", "pdfBoldSwitch", "pdfBoldFont", true, false);
        aSwitch("negative stock allowed", "settings", "negativeStockSwitch", "allowNegativeStock", true, true);
        aSwitch("out-of-stock products shown", "settings", "outOfStockSwitch", "showOutOfStockInPos", true, false);
        aSwitch("cancelled entries shown", "settings", "deletedSwitch", "showDeletedTransactions", true, false);
        aSwitch("24-hour time", "settings", "timeFormatSwitch", "is24Hour", true, false);
        aSwitch("floating calculator", "settings", "calculatorSwitch", "isFloatingCalculatorEnabled", false, false);
        aSwitch("product images", "settings", "productImagesSwitch", "showProductImages", false, true);
        aSwitch("protected actions", "security", "protectedActionsSwitch", "isProtectedActionsEnabled", true, false);
        aSwitch("app lock", "security", "appLockSwitch", "isAppLockEnabled", false, false);
        aSwitch("privacy mode", "security", "privacyModeSwitch", "isPrivacyModeEnabled", true, true);
        rows("low-stock limit", u"settings"_s, u"lowStockRow"_s, u"lowStockThreshold"_s, u"25"_s, 25, false,
             u"lowStockValue"_s, u"text"_s, u"25 قطع"_s);
        rows("A4 font size", u"settings"_s, u"a4FontSizeRow"_s, u"a4FontSize"_s, u"12.0"_s, 12.0, true,
             u"a4FontSizeValue"_s, u"text"_s, u"12.0"_s);
        rows("product layout", u"pos"_s, u"layout_list"_s, u"posLayoutMode"_s, u"grid2"_s, u"grid2"_s, false, {}, {},
             {});
        rows("product order", u"pos"_s, u"sort_name_desc"_s, u"posSortOption"_s, u"price_asc"_s, u"price_asc"_s, true,
             {}, {}, {});
        rows("summary period", u"dashboard"_s, u"period_today"_s, u"summaryPeriod"_s, u"month"_s, u"month"_s, false,
             u"periodChip"_s, u"text"_s, u"الشهر"_s);
        rows("automatic cloud backup", u"backup"_s, u"setAutoBackupEnabled"_s, u"isGoogleDriveAutoBackupEnabled"_s,
             u"false"_s, false, false, {}, {}, {});
        rows("cloud backup frequency", u"backup"_s, u"setFrequency"_s, u"googleDriveAutoBackupFrequency"_s, u"weekly"_s,
             u"weekly"_s, true, {}, {}, {});
    }
    void everySettingOnAReadOnlyShop()
    {
        QFETCH(QString, where);
        QFETCH(QString, control);
        QFETCH(QString, setting);
        QFETCH(QString, stored);
        QFETCH(QVariant, storedValue);
        QFETCH(Protect, protect);
        QFETCH(QString, shownItem);
        QFETCH(QString, shownProperty);
        QFETCH(QVariant, shownValue);
        ReadOnlyShop shop;
        shop.protect = protect;
        shop.settings = {{u"googleDriveAutoBackupFrequency"_s, u"weekly"_s}, {setting, stored}};
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, true, true));
        if (!shop.made())
            QSKIP(qPrintable(shop.whyNot()));
        QVERIFY(shop.started(app));
        QObject* holder = app.service<SettingsService>();
        QVERIFY(holder);
        const QByteArray name = setting.toLatin1();
        QCOMPARE(holder->property(name), storedValue);
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = fileBytes(store);
        NoticesShown shownNotices;
        const QStringList& notices = shownNotices.all;

        if (where == u"settings"_s) {
            QVERIFY(app.showTab(2));
            if (control == u"lowStockRow"_s) {
                tap(app, control);
                QVERIFY(app.waitForDialog());
                QTRY_VERIFY(app.item(u"lowStockField"_s)->hasActiveFocus());
                app.key(Qt::Key_Backspace);
                app.type(u"40"_s);
                app.click(u"lowStockSaveButton"_s);
            } else if (control == u"a4FontSizeRow"_s) {
                tap(app, control);
                QVERIFY(app.waitForDialog());
                app.item(u"fontSizeSlider"_s)->forceActiveFocus();
                app.key(Qt::Key_Left);
                app.click(u"fontSizeSaveButton"_s);
            } else {
                tap(app, control);
            }
            QTRY_VERIFY(!app.topDialog());
        } else if (where == u"security"_s) {
            QVERIFY(app.openPage(u"SecurityPrivacyView"_s));
            tap(app, control);
        } else if (where == u"pos"_s) {
            QVERIFY(postest::openPointOfSale(app));
            app.click(u"posDisplayButton"_s);
            QTRY_VERIFY(app.shown(control));
            app.click(control);
        } else if (where == u"dashboard"_s) {
            QVERIFY(app.showTab(0));
            tap(app, u"periodChip"_s);
            QTRY_VERIFY(app.shown(control));
            app.click(control);
        } else {
            QVERIFY(app.openPage(u"BackupSettingsView"_s));
            QObject* backup = app.find(u"backupController"_s);
            QVERIFY(backup);
            if (control == u"setAutoBackupEnabled"_s)
                QVERIFY(QMetaObject::invokeMethod(backup, "setAutoBackupEnabled", Q_ARG(bool, true)));
            else
                QVERIFY(QMetaObject::invokeMethod(backup, "setFrequency", Q_ARG(QString, u"daily"_s)));
        }

        const QString cause = protect == Protect::FullDisk ? causes::kNoSpace
            : protect == Protect::Folder                   ? kFolderCause
                                                           : kFileCause;
        const QString said = u"خطأ / "_s + cannotWrite(shop.path, cause);
        QTRY_VERIFY2(!notices.isEmpty() && notices.last() == said, qPrintable(notices.join(u'\n')));
        QTRY_COMPARE(holder->property(name), storedValue);
        app.flushWrites();
        for (const QString& shown : std::as_const(notices))
            QVERIFY2(shown == said, qPrintable(shown));
        if (!shownItem.isEmpty())
            QTRY_COMPARE(app.find(shownItem)->property(shownProperty.toLatin1()), shownValue);
        QCOMPARE(fileBytes(shop.path), shop.bytes);
        QCOMPARE(fileBytes(store), storeBytes);

        // The next start.
        SettingsService next(std::make_shared<DatabaseSettingRows>(app.service<DatabaseService>()),
                             &KeyValueStore::instance());
        QCoro::waitFor(next.init());
        QCOMPARE(next.property(name), storedValue);
    }

    // Every choice the screens keep in the key-value store, made where its
    // file cannot be written (its folder read-only, as a read-only shop's is;
    // the file itself read-only; a full disk): it shows at once, then a
    // notice says what, where and why it was not kept, the screen shows the
    // stored choice again (its check mark, the list's order), the store's
    // file and the shop's are as they were, and the next start loads the
    // stored choice.
    void everyChoiceKeptInTheStore_data()
    {
        QTest::addColumn<StoreChoice>("choice");
        QTest::addColumn<Protect>("protect");
        QTest::addColumn<QString>("cause");
        const QList<std::pair<StoreChoice, const char*>> choices{
            {StoreChoice::ThemeByTheAppBar, "the theme by the app bar"},
            {StoreChoice::ThemeBySettings, "the theme by the settings"},
            {StoreChoice::Currency, "the currency"},
            {StoreChoice::InventoryOrder, "the products' order"},
            {StoreChoice::InventoryDirection, "the products' direction"},
            {StoreChoice::ReportColumns, "the stock report's columns"},
            {StoreChoice::CustomerOrder, "the customers' order"},
            {StoreChoice::SupplierOrder, "the suppliers' order"},
        };
        const QList<std::tuple<Protect, const char*, QString>> places{
            {Protect::Folder, "its folder read-only", causes::kNoPermission},
            {Protect::StoreFile, "the store's file read-only", causes::kNoPermission},
            {Protect::FullDisk, "a full disk", causes::kNoSpace},
        };
        for (const auto& [choice, name] : choices) {
            for (const auto& [protect, place, cause] : places)
                QTest::addRow("%s, %s", name, place) << choice << protect << cause;
        }
    }
    void everyChoiceKeptInTheStore()
    {
        QFETCH(StoreChoice, choice);
        QFETCH(Protect, protect);
        QFETCH(QString, cause);
        const auto entry = [](const char* key, const QJsonValue& value) {
            return std::pair<QString, QJsonValue>{QString::fromLatin1(key), value};
        };
        const auto person = [](const QString& name, double balance, const QString& type) {
            return PersonModel{.name = name, .type = type, .openingBalance = balance, .balance = balance};
        };
        const auto product = [](const QString& name, double stock) {
            return ProductModel{.name = name, .price = 10, .costPrice = 8, .stock = stock};
        };
        // Three of each, in another order by name than by stock or balance.
        const QList<ProductModel> products{product(u"أرز"_s, 5), product(u"بن"_s, 50), product(u"تمر"_s, 1)};
        ReadOnlyShop shop;
        shop.protect = protect;
        for (const QString& type : {QString(codes::kCustomer), QString(codes::kSupplier)})
            shop.people << person(u"أحمد"_s, 10, type) << person(u"بسام"_s, 300, type) << person(u"تامر"_s, -5, type);

        // What the earlier run stored, what is chosen now, and what the
        // screen shows.
        QString what;
        QString stored;
        QString chosen;
        std::function<void(RootView&)> open;
        std::function<void(RootView&)> make;
        std::function<QString(RootView&)> shown;
        const auto marked = [](RootView& app, const QStringList& rows) {
            QStringList on;
            for (const QString& row : rows) {
                if (QObject* item = app.find(row); item && item->property("marked").toBool())
                    on << row;
            }
            return on.join(u',');
        };
        const auto firstProduct = [](RootView& app) {
            auto* inventory = app.service<InventoryController>();
            return inventory && inventory->filteredProducts()->rowCount() > 0
                ? inventory->filteredProducts()->at(0).name
                : QString();
        };
        const auto openMore = [](RootView& app, const QString& entryName) {
            app.click(u"moreButton"_s);
            QTRY_VERIFY(app.shown(entryName));
            app.click(entryName);
            QVERIFY(app.waitForDialog());
        };
        switch (choice) {
        case StoreChoice::ThemeByTheAppBar:
        case StoreChoice::ThemeBySettings: {
            what = u"المظهر"_s;
            shop.entries = {entry(ThemeService::kStorageKey, true)};
            const bool appBar = choice == StoreChoice::ThemeByTheAppBar;
            stored = appBar ? u"light_mode"_s : u"on / مفعل"_s;
            chosen = appBar ? u"dark_mode"_s : u"off / معطل"_s;
            open = [appBar](RootView& app) { QVERIFY(appBar ? app.showTab(0) : app.showTab(2)); };
            make = [appBar](RootView& app) {
                if (appBar)
                    app.click(u"themeButton"_s);
                else
                    tap(app, u"darkModeSwitch"_s);
            };
            shown = [appBar](RootView& app) {
                if (appBar)
                    return app.find(u"themeButton"_s)->property("iconName").toString();
                return (app.find(u"darkModeSwitch"_s)->property("on").toBool() ? u"on / "_s : u"off / "_s)
                    + app.find(u"darkModeRow"_s)->property("subtitle").toString();
            };
            break;
        }
        case StoreChoice::Currency:
            what = u"العملة"_s;
            shop.entries = {entry(CurrencyService::kSymbolKey, u"ر.س"_s), entry(CurrencyService::kCodeKey, u"SAR"_s)};
            stored = u"ر.س (SAR)"_s;
            chosen = u"د.إ (AED)"_s;
            open = [](RootView& app) { QVERIFY(app.showTab(2)); };
            make = [](RootView& app) {
                tap(app, u"currencyRow"_s);
                QVERIFY(app.waitForDialog());
                QTRY_VERIFY(app.shown(u"currency_AED"_s));
                app.click(u"currency_AED"_s);
            };
            shown = [](RootView& app) { return app.find(u"currencyValue"_s)->property("text").toString(); };
            break;
        case StoreChoice::InventoryOrder:
        case StoreChoice::InventoryDirection: {
            const bool order = choice == StoreChoice::InventoryOrder;
            what = order ? u"ترتيب المنتجات"_s : u"اتجاه ترتيب المنتجات"_s;
            if (order)
                shop.entries = {{InventoryController::kSortKey, u"العدد"_s}};
            else
                shop.entries = {{InventoryController::kAscendingKey, false}};
            stored = order ? u"sort_العدد / تمر"_s : u"direction_تنازلي / تمر"_s;
            chosen = order ? u"sort_الاسم / أرز"_s : u"direction_تصاعدي / أرز"_s;
            open = [openMore](RootView& app) {
                QVERIFY(app.openPage(u"InventoryView"_s));
                QVERIFY((testsupport::loaded<CategoryController, InventoryController>(app)));
                openMore(app, u"menu_sort"_s);
                QTRY_VERIFY(app.shown(u"sort_الاسم"_s));
            };
            make = [order](RootView& app) { app.click(order ? u"sort_الاسم"_s : u"direction_تصاعدي"_s); };
            shown = [order, marked, firstProduct](RootView& app) {
                return marked(app,
                              order ? QStringList{u"sort_الاسم"_s, u"sort_العدد"_s}
                                    : QStringList{u"direction_تصاعدي"_s, u"direction_تنازلي"_s})
                    + u" / "_s + firstProduct(app);
            };
            break;
        }
        case StoreChoice::ReportColumns:
            what = u"أعمدة تقرير الجرد"_s;
            shop.entries = {{InventoryController::kPrintColumnsKey, QJsonArray{u"name"_s, u"quantity"_s}}};
            stored = u"name,quantity"_s;
            chosen = u"name,quantity,cost_price"_s;
            open = [openMore](RootView& app) {
                QVERIFY(app.openPage(u"InventoryView"_s));
                QVERIFY((testsupport::loaded<CategoryController, InventoryController>(app)));
                openMore(app, u"menu_print"_s);
                QTRY_VERIFY(app.shown(u"column_cost_price"_s));
            };
            make = [](RootView& app) {
                app.click(u"column_cost_price"_s);
                app.click(u"printReportButton"_s);
            };
            shown = [](RootView& app) { return app.service<InventoryController>()->reportColumns().join(u','); };
            break;
        case StoreChoice::CustomerOrder:
        case StoreChoice::SupplierOrder: {
            const bool customers = choice == StoreChoice::CustomerOrder;
            what = customers ? u"ترتيب العملاء"_s : u"ترتيب الموردين"_s;
            const QString key = customers ? PeopleController::kCustomerSortKey : PeopleController::kSupplierSortKey;
            const QString order = customers ? u"balance_desc"_s : u"balance_asc"_s;
            shop.entries = {{key, order}};
            stored = order + (customers ? u" / بسام"_s : u" / تامر"_s);
            chosen = u"name / أحمد"_s;
            open = [customers](RootView& app) {
                QVERIFY(app.openPage(customers ? u"CustomersView"_s : u"SuppliersView"_s));
                QVERIFY(testsupport::loaded<PeopleController>(app));
                app.click(u"sortButton"_s);
                QVERIFY(app.waitForDialog());
                QTRY_VERIFY(app.shown(u"sort_name"_s));
            };
            make = [](RootView& app) { app.click(u"sort_name"_s); };
            shown = [customers](RootView& app) {
                auto* people = app.service<PeopleController>();
                PersonListModel* list = customers ? people->filteredCustomersModel() : people->filteredSuppliersModel();
                return (customers ? people->customerSortOption() : people->supplierSortOption()) + u" / "_s
                    + (list->rowCount() > 0 ? list->at(0).name : QString());
            };
            break;
        }
        }

        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, true, true, products));
        if (!shop.made())
            QSKIP(qPrintable(shop.whyNot()));
        open(app);
        QVERIFY(shop.started(app));
        QTRY_COMPARE(shown(app), stored);
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = fileBytes(store);
        NoticesShown shownNotices;
        const QStringList& notices = shownNotices.all;

        make(app);
        // At once: the click did not wait for the disk.
        QCOMPARE(shown(app), chosen);

        const QString said =
            u"خطأ / تعذر حفظ %1 في %2: %3، ولم يتغير شيء."_s.arg(what, causes::pathInText(store), cause);
        QTRY_VERIFY2(notices.contains(said), qPrintable(notices.join(u'\n')));
        QTRY_COMPARE(shown(app), stored);
        app.flushWrites();
        QCOMPARE(shown(app), stored);
        for (const QString& notice : std::as_const(notices))
            QVERIFY2(notice == said || !notice.startsWith(u"نجاح"_s), qPrintable(notice));
        QCOMPARE(fileBytes(store), storeBytes);
        QCOMPARE(fileBytes(shop.path), shop.bytes);

        // The people's sheet closed with the click: open again, its check
        // mark is on the stored order; so is the report's box.
        if (choice == StoreChoice::CustomerOrder || choice == StoreChoice::SupplierOrder) {
            QTRY_VERIFY(!app.topDialog());
            app.click(u"sortButton"_s);
            QVERIFY(app.waitForDialog());
            QTRY_VERIFY(app.shown(u"sort_name"_s));
            QCOMPARE(marked(app, {u"sort_name"_s, u"sort_balance_desc"_s, u"sort_balance_asc"_s}),
                     u"sort_"_s + stored.section(u" / "_s, 0, 0));
        } else if (choice == StoreChoice::ReportColumns) {
            app.closeAll();
            QVERIFY(app.openPage(u"InventoryView"_s));
            openMore(app, u"menu_print"_s);
            QTRY_VERIFY(app.shown(u"column_cost_price"_s));
            QVERIFY(!app.find(u"column_cost_price"_s)->property("checked").toBool());
            QVERIFY(app.find(u"column_quantity"_s)->property("checked").toBool());
        }

        // The next start loads the stored choice.
        KeyValueStore next;
        QVERIFY(next.open(QFileInfo(store).absolutePath()));
        for (const auto& [key, value] : std::as_const(shop.entries))
            QCOMPARE(next.value(key), value);
    }
};

MERVATO_TEST_MAIN(TestReadOnlyShop)
#include "tst_read_only_shop.moc"
