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
#include "platform/key_value_store.h"
#include "pos_shop.h"
#include "presentation/shell/login_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth_service.h"
#include "services/currency_service.h"
#include "services/database_service.h"
#include "services/database_setting_rows.h"
#include "services/settings_service.h"
#include "services/theme_service.h"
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

const QString kFileCause = QStringLiteral("الملف محمي من الكتابة (للقراءة فقط)");
const QString kFolderCause =
    QStringLiteral("المجلد الذي فيه الملف لا يسمح بالكتابة، والبرنامج يكتب بجوار الملف أثناء الحفظ");

// A shop left by an earlier run of the program, made read-only (the file,
// or its folder) before this run opens it. What the earlier run stored: the
// password when `withPassword`, the signed-in state when `signedIn`, the
// products given.
struct ReadOnlyShop {
    QString path;
    std::unique_ptr<WriteProtected> protection;
    QByteArray bytes;
    // Settings rows and key-value entries the earlier run stored.
    QList<std::pair<QString, QString>> settings;
    QList<std::pair<QString, QJsonValue>> entries;

    bool made() const { return protection && protection->made; }

    RootView::Options options(RootView::Start start, bool folder, bool withPassword, bool signedIn,
                              QList<ProductModel> products = {})
    {
        RootView::Options o{.start = start};
        o.registerFirst = [=, this](RootView&) {
            path = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                       .filePath(QString::fromLatin1(AppDatabase::kFileName));
            QDir().mkpath(QFileInfo(path).absolutePath());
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
                for (const auto& [key, value] : settings)
                    QCoro::waitFor(rows->saveSetting(key, value));
                for (const auto& [key, value] : entries)
                    KeyValueStore::instance().write(key, value);
                KeyValueStore::instance().flush();
                earlier.onClose();
            }
            bytes = fileBytes(path);
            protection = std::make_unique<WriteProtected>(folder ? QFileInfo(path).absolutePath() : path);
        };
        return o;
    }
};

} // namespace

class TestReadOnlyShop : public QObject {
    Q_OBJECT

    testsupport::OneRootView m_root;

private slots:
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
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, folder, true, false));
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
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, false, false, false));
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
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, folder, true, true, {oil}));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(postest::openPointOfSale(app));
        SalesController* c = postest::sales(app);
        QTRY_COMPARE(c->allProducts().size(), 1);
        QVERIFY(c->addToCart(c->allProducts().first(), false));
        c->setPaymentType(QStringLiteral("cash"));

        c->completeSale();

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(),
                 QStringLiteral("فشل في العملية: ") + cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        QVERIFY(!app.shown(QStringLiteral("postSaleDialog")));
        QCOMPARE(c->cartItems().size(), 1);
        QCOMPARE(c->cartItems().first()->product().name, oil.name);
        QCOMPARE(c->paymentType().value_or(QString()), QStringLiteral("cash"));
        app.flushWrites();
        QCOMPARE(fileBytes(shop.path), shop.bytes);
    }

    // A choice the program keeps for its next start, made on a read-only
    // shop: a notice says it cannot be stored and why, the screen shows the
    // choice as it was (what the next start loads), and no file changed.
    void aChoiceOnAReadOnlyShop_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("folder");
        QTest::newRow("the point of sale's order, the file read-only") << u"order"_s << false;
        QTest::newRow("the point of sale's order, its folder read-only") << u"order"_s << true;
        QTest::newRow("the theme, its folder read-only") << u"theme"_s << true;
    }
    void aChoiceOnAReadOnlyShop()
    {
        QFETCH(QString, choice);
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, folder, true, true));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = fileBytes(store);

        if (choice == u"order"_s) {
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
        } else {
            ThemeService* theme = app.service<ThemeService>();
            const bool dark = theme->darkMode();
            app.click(QStringLiteral("themeButton"));

            QTRY_VERIFY(snackbar().isShowing());
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(),
                     QStringLiteral("تعذر حفظ المظهر في %1: النظام لا يسمح للبرنامج بالكتابة في هذا المكان، ولم "
                                    "يتغير شيء.")
                         .arg(QChar(0x2066) + store + QChar(0x2069)));
            QCOMPARE(theme->darkMode(), dark);
            QCOMPARE(KeyValueStore::instance().readBool(QString::fromLatin1(ThemeService::kStorageKey), false), dark);
        }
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
        QTest::addColumn<QString>("setting"); // the observable (of the settings; of the currency: "code")
        QTest::addColumn<QString>("stored"); // as the earlier run stored it
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<bool>("folder"); // the folder read-only, else the file
        QTest::addColumn<QString>("shownItem"); // what shows the value on that screen ("" when none)
        QTest::addColumn<QString>("shownProperty");
        QTest::addColumn<QVariant>("shownValue");
        const auto aSwitch = [](const char* row, const char* where, const char* control, const char* setting,
                                bool stored, bool folder) {
            QTest::newRow(row) << QString::fromLatin1(where) << QString::fromLatin1(control)
                               << QString::fromLatin1(setting) << SettingsService::boolText(stored) << QVariant(stored)
                               << folder << QString::fromLatin1(control) << u"on"_s << QVariant(stored);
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
        QTest::newRow("low-stock limit") << u"settings"_s << u"lowStockRow"_s << u"lowStockThreshold"_s << u"25"_s
                                         << QVariant(25) << false << u"lowStockValue"_s << u"text"_s
                                         << QVariant(u"25 قطع"_s);
        QTest::newRow("A4 font size") << u"settings"_s << u"a4FontSizeRow"_s << u"a4FontSize"_s << u"12.0"_s
                                      << QVariant(12.0) << true << u"a4FontSizeValue"_s << u"text"_s
                                      << QVariant(u"12.0"_s);
        QTest::newRow("product layout") << u"pos"_s << u"layout_list"_s << u"posLayoutMode"_s << u"grid2"_s
                                        << QVariant(u"grid2"_s) << false << QString() << QString() << QVariant();
        QTest::newRow("product order") << u"pos"_s << u"sort_name_desc"_s << u"posSortOption"_s << u"price_asc"_s
                                       << QVariant(u"price_asc"_s) << true << QString() << QString() << QVariant();
        QTest::newRow("summary period") << u"dashboard"_s << u"period_today"_s << u"summaryPeriod"_s << u"month"_s
                                        << QVariant(u"month"_s) << false << u"periodChip"_s << u"text"_s
                                        << QVariant(u"الشهر"_s);
        QTest::newRow("automatic cloud backup")
            << u"backup"_s << u"setAutoBackupEnabled"_s << u"isGoogleDriveAutoBackupEnabled"_s << u"false"_s
            << QVariant(false) << false << QString() << QString() << QVariant();
        QTest::newRow("cloud backup frequency")
            << u"backup"_s << u"setFrequency"_s << u"googleDriveAutoBackupFrequency"_s << u"weekly"_s
            << QVariant(u"weekly"_s) << true << QString() << QString() << QVariant();
        QTest::newRow("currency") << u"currency"_s << u"currency_AED"_s << u"code"_s << u"SAR"_s << QVariant(u"SAR"_s)
                                  << true << u"currencyValue"_s << u"text"_s << QVariant(u"ر.س (SAR)"_s);
    }
    void everySettingOnAReadOnlyShop()
    {
        QFETCH(QString, where);
        QFETCH(QString, control);
        QFETCH(QString, setting);
        QFETCH(QString, stored);
        QFETCH(QVariant, storedValue);
        QFETCH(bool, folder);
        QFETCH(QString, shownItem);
        QFETCH(QString, shownProperty);
        QFETCH(QVariant, shownValue);
        ReadOnlyShop shop;
        shop.settings = {{u"googleDriveAutoBackupFrequency"_s, u"weekly"_s}};
        if (where == u"currency"_s)
            shop.entries = {{QString::fromLatin1(CurrencyService::kSymbolKey), QJsonValue(u"ر.س"_s)},
                            {QString::fromLatin1(CurrencyService::kCodeKey), QJsonValue(stored)}};
        else
            shop.settings.append({setting, stored});
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, folder, true, true));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QObject* holder = where == u"currency"_s ? static_cast<QObject*>(app.service<CurrencyService>())
                                                 : static_cast<QObject*>(app.service<SettingsService>());
        QVERIFY(holder);
        const QByteArray name = setting.toLatin1();
        QCOMPARE(holder->property(name), storedValue);
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = fileBytes(store);
        QStringList notices;
        QObject watching; // the watch ends with this case, however it ends
        connect(&snackbar(), &AppSnackbar::changed, &watching, [&notices] {
            if (snackbar().isShowing())
                notices << testsupport::notice();
        });

        if (where == u"settings"_s || where == u"currency"_s) {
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
            } else if (where == u"currency"_s) {
                tap(app, u"currencyRow"_s);
                QVERIFY(app.waitForDialog());
                QTRY_VERIFY(app.shown(control));
                app.click(control);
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

        const QString said = where == u"currency"_s
            ? u"خطأ / تعذر حفظ العملة في %1: %2، ولم يتغير شيء."_s.arg(QChar(0x2066) + store + QChar(0x2069),
                                                                       causes::kNoPermission)
            : u"خطأ / "_s + cannotWrite(shop.path, folder ? kFolderCause : kFileCause);
        QTRY_VERIFY2(!notices.isEmpty() && notices.last() == said, qPrintable(notices.join(u'\n')));
        QTRY_COMPARE(holder->property(name), storedValue);
        app.flushWrites();
        for (const QString& shown : std::as_const(notices))
            QVERIFY2(shown == said, qPrintable(shown));
        if (!shownItem.isEmpty())
            QTRY_COMPARE(app.find(shownItem)->property(shownProperty.toLatin1()), shownValue);
        QCOMPARE(fileBytes(shop.path), shop.bytes);
        QCOMPARE(fileBytes(store), storeBytes);

        // The store this run keeps in memory holds the stored currency again,
        // so no later write of it carries the refused one.
        if (where == u"currency"_s) {
            QCOMPARE(KeyValueStore::instance().readString(QString::fromLatin1(CurrencyService::kSymbolKey)), u"ر.س"_s);
            QCOMPARE(KeyValueStore::instance().readString(QString::fromLatin1(CurrencyService::kCodeKey)), stored);
        }

        // The next start.
        if (where == u"currency"_s) {
            KeyValueStore again;
            again.open(QFileInfo(store).absolutePath());
            CurrencyService next(&again);
            next.onInit();
            QCOMPARE(next.code(), stored);
        } else {
            SettingsService next(std::make_shared<DatabaseSettingRows>(app.service<DatabaseService>()),
                                 &KeyValueStore::instance());
            QCoro::waitFor(next.init());
            QCOMPARE(next.property(name), storedValue);
        }
    }
};

MERVATO_TEST_MAIN(TestReadOnlyShop)
#include "tst_read_only_shop.moc"
