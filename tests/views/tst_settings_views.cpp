// The settings tab and the screens it opens (security and privacy, the shop
// profile, about), in the program's root view with the real services on a
// fresh database, driven as a person would: what each action stores and
// which notice it shows.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/write_causes.h"
#include "platform/key_value_store.h"
#include "presentation/settings/about_controller.h"
#include "presentation/settings/security_privacy_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <sys/stat.h>

using namespace mervato;
using testsupport::breakSettingsTable;
using testsupport::grab;
using testsupport::notice;
using testsupport::restoreSettingsTable;
using testsupport::reveal;
using testsupport::RootView;
using testsupport::settingRow;
using testsupport::snackbar;
using testsupport::tap;

namespace {

// Reads the shop profile back from the settings table, where it is one row, company_profile,
// holding a JSON object as text. It bypasses the services, so a case sees what was stored and not
// what is held in memory. A missing row or broken JSON gives an empty map, and a key that is not
// there reads as an empty string or false.
QVariantMap storedProfile(RootView& app)
{
    return QJsonDocument::fromJson(settingRow(app, QStringLiteral("company_profile")).toString().toUtf8())
        .object()
        .toVariantMap();
}

// The settings tab is tab 2 of the main screen. The item is null when the tab cannot be shown;
// only tabShowsTheStoredValues checks it, the other cases go on to find the rows by object name.
QQuickItem* settingsTab(RootView& app)
{
    return app.showTab(2);
}

// The class name Qt gives an item. A type declared in QML carries a generated ending after its own
// name, so callers compare only the beginning and never the whole string.
QString className(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// A small PNG at `path`.
void writeImage(const QString& path)
{
    // A new QImage holds whatever bytes were in memory, so it is filled before it is saved.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A failed check here returns from this helper only: the case is marked as failed, but the
    // caller's next lines still run.
    QVERIFY(image.save(path, "PNG"));
}

// The folder in which the program keeps its copy of a chosen logo. Cases that need a stored logo
// put their own file here too.
QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Names, not paths, of the logo files in the documents folder; callers join them with documents().
// The pattern also matches a logo that a case wrote itself, such as
// company_logo_1700000000000.png. The names come sorted, so two lists taken before and after a
// step can be compared directly.
QStringList logoCopies()
{
    return QDir(documents()).entryList({QStringLiteral("company_logo_*")}, QDir::Files);
}

} // namespace

// Nearly every case has the same shape: start a root view with m_root.fresh(), show the settings
// tab or open a page, act on items by their object names, then compare the service's value, the
// stored row or key and the text on the screen. Checking all of these catches a change that
// reached the memory but not the store, or the store but not the screen. Steps that finish later
// are waited for with the QTRY macros.
class TestSettingsViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after each data row, also when a failed check ended the row early, so a
    // row that left a dialog open or the settings table broken does not hand that state to the
    // next.
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // The snackbar is reached without a root view and outlives each one. A notice left from the
    // row before would satisfy a wait for isShowing() before the new row had done anything.
    void init() { snackbar().dismiss(); }

    // --- The settings tab -------------------------------------------------------

    void tabShowsTheStoredValues_data()
    {
        // The theme is the only difference between the two rows: the same values are expected in
        // both, and each row saves its own pictures.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tabShowsTheStoredValues()
    {
        QFETCH(bool, dark);
        // The theme is chosen as the root view starts, so this also checks that the switch and its
        // subtitle begin from the stored choice and not only follow a tap.
        RootView& app = m_root.fresh({.dark = dark});
        QQuickItem* tab = settingsTab(app);
        QVERIFY(tab);
        // "SettingsView" is 12 characters long, so left(12) cuts off the generated ending of the
        // class name.
        QCOMPARE(className(tab).left(12), QStringLiteral("SettingsView"));
        // A fresh install: an empty profile, the default currency, sizes and limits.
        QCOMPARE(app.find(QStringLiteral("companyName"))->property("text").toString(), QString());
        // find() returns an item whether or not it can be seen, so presence is asked with shown():
        // with no phone stored the line is hidden, and with no logo the icon stands in its place.
        QVERIFY(!app.shown("companyPhone"));
        QVERIFY(app.shown("companyLogoIcon"));
        QCOMPARE(app.find(QStringLiteral("currencyValue"))->property("text").toString(), QStringLiteral("ج.م (EGP)"));
        QCOMPARE(app.find(QStringLiteral("paperSizeBox"))->property("displayText").toString(), QStringLiteral("80mm"));
        QCOMPARE(app.find(QStringLiteral("a4FontSizeValue"))->property("text").toString(), QStringLiteral("10.5"));
        QCOMPARE(app.find(QStringLiteral("lowStockValue"))->property("text").toString(), QStringLiteral("10 قطع"));
        QCOMPARE(app.find(QStringLiteral("darkModeSwitch"))->property("on").toBool(), dark);
        QCOMPARE(app.find(QStringLiteral("darkModeRow"))->property("subtitle").toString(),
                 dark ? QStringLiteral("مفعل") : QStringLiteral("معطل"));
        // The calculator and the product images start switched on and the bold PDF font off, the
        // same starting values that switchRowsFlipTheirSetting expects in its "initially" column.
        QVERIFY(app.find(QStringLiteral("calculatorSwitch"))->property("on").toBool());
        QVERIFY(app.find(QStringLiteral("productImagesSwitch"))->property("on").toBool());
        QVERIFY(!app.find(QStringLiteral("pdfBoldSwitch"))->property("on").toBool());
        grab(app, dark ? QStringLiteral("settings-dark") : QStringLiteral("settings-light"));
        // The tab is longer than one picture, so its last part is scrolled into view for a second
        // one.
        reveal(app, app.item(QStringLiteral("aboutRow")));
        grab(app, dark ? QStringLiteral("settings-dark-end") : QStringLiteral("settings-light-end"));
    }

    // The tab is opened before the profile is filled, so every value checked below has to arrive
    // through the profile's change and not through the building of the card.
    void companyCardFollowsTheProfile()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        auto* auth = app.service<AuthService>();
        const QString logo = QDir(documents()).filePath(QStringLiteral("company_logo_1700000000000.png"));
        writeImage(logo);
        // updateProfile gives back something that tests as true when it fails, so the negation
        // means "stored". The same holds for login and resetPasswordWithAnswer further down.
        QVERIFY(!QCoro::waitFor(auth->updateProfile({{QStringLiteral("shop_name"), QStringLiteral("بقالة النور")},
                                                     {QStringLiteral("phone"), QStringLiteral("01001234567")},
                                                     {QStringLiteral("logo_path"), logo}})));
        QCOMPARE(app.find(QStringLiteral("companyName"))->property("text").toString(), QStringLiteral("بقالة النور"));
        QCOMPARE(app.find(QStringLiteral("companyPhone"))->property("text").toString(), QStringLiteral("01001234567"));
        // The text lines are compared at once, but the picture is waited for: the item may show
        // first and report "ready" only when its file has been loaded.
        QTRY_VERIFY(app.shown("companyLogo"));
        QVERIFY(!app.shown("companyLogoIcon"));
        // The card made before the profile had a logo draws the picture.
        QTRY_VERIFY(app.find(QStringLiteral("companyLogo"))->property("ready").toBool());
        // An empty name is an empty line; a logo whose file is gone is the icon.
        QFile::remove(logo);
        // The file is removed before this update, so the card meets a profile change at a time
        // when the logo's path leads nowhere. It must fall back to the icon and not keep an empty
        // picture box.
        QVERIFY(!QCoro::waitFor(auth->updateProfile({{QStringLiteral("shop_name"), QString()}})));
        QCOMPARE(app.find(QStringLiteral("companyName"))->property("text").toString(), QString());
        QVERIFY(app.shown("companyLogoIcon"));
    }

    // Moving the switch and tapping anywhere else on its row do the same.
    void switchRowsFlipTheirSetting_data()
    {
        // "row" is the stem of two object names and "property" is both the service's property and
        // the key of its stored row. For "negativeStock" the case taps negativeStockSwitch and
        // negativeStockRow and reads allowNegativeStock.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("initially");
        QTest::newRow("bold PDF") << "pdfBold"
                                  << "pdfBoldFont" << false;
        QTest::newRow("negative stock") << "negativeStock"
                                        << "allowNegativeStock" << false;
        QTest::newRow("out of stock at the point of sale") << "outOfStock"
                                                           << "showOutOfStockInPos" << false;
        QTest::newRow("cancelled entries") << "deleted"
                                           << "showDeletedTransactions" << false;
        QTest::newRow("24-hour time") << "timeFormat"
                                      << "is24Hour" << false;
        QTest::newRow("floating calculator") << "calculator"
                                             << "isFloatingCalculatorEnabled" << true;
        QTest::newRow("product images") << "productImages"
                                        << "showProductImages" << true;
    }
    void switchRowsFlipTheirSetting()
    {
        QFETCH(QString, row);
        QFETCH(QString, property);
        QFETCH(bool, initially);
        RootView& app = m_root.fresh();
        settingsTab(app);
        auto* settings = app.service<SettingsService>();
        const QByteArray name = property.toLatin1();
        const QString key = property; // the settings row has the property's name
        // Checks the default first: the expectations below are written relative to it, so a wrong
        // start would make both flips look reversed.
        QCOMPARE(settings->property(name).toBool(), initially);

        // The first tap, on the switch, moves the setting away from its default. For the
        // calculator, which starts on, the stored text becomes "false"; for the others it becomes
        // "true".
        tap(app, row + QStringLiteral("Switch"));
        QCOMPARE(settings->property(name).toBool(), !initially);
        QCOMPARE(settingRow(app, key).toString(), !initially ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(app.find(row + QStringLiteral("Switch"))->property("on").toBool(), !initially);

        // The second tap, beside the switch, brings the setting back. Between them the two taps
        // show both stored texts, and that the default is written out as a row of its own value
        // and not left as it was.
        tap(app, row + QStringLiteral("Row"));
        QCOMPARE(settings->property(name).toBool(), initially);
        QCOMPARE(settingRow(app, key).toString(), initially ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(app.find(row + QStringLiteral("Switch"))->property("on").toBool(), initially);
    }

    // The theme is not a row of the settings table like the switches above: it lives in the
    // key-value store, under ThemeService's own key. The service, the applied AppTheme and the
    // store are checked separately.
    void darkModeRowSwitchesTheTheme()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        auto* theme = app.service<ThemeService>();
        tap(app, QStringLiteral("darkModeSwitch"));
        QVERIFY(theme->darkMode());
        QVERIFY(AppTheme::instance().dark());
        QCOMPARE(app.find(QStringLiteral("darkModeRow"))->property("subtitle").toString(), QStringLiteral("مفعل"));
        // The fallback passed here is false, so true can only come from a stored value.
        QCOMPARE(KeyValueStore::instance().readBool(QLatin1String(ThemeService::kStorageKey), false), true);
        tap(app, QStringLiteral("darkModeRow"));
        QVERIFY(!theme->darkMode());
        QCOMPARE(app.find(QStringLiteral("darkModeRow"))->property("subtitle").toString(), QStringLiteral("معطل"));
    }

    // Choices whose file and backup copy both cannot be read (cut short, or
    // pipes that no one writes to put at their names): the program starts
    // on their defaults and, once the first screen shows, says so in a
    // notice naming the file; once only.
    void choicesThatCannotBeReadAreToldOnce_data()
    {
        // "pipes" chooses between two kinds of damage: false writes half a JSON object into both
        // files, true puts a named pipe in the place of each.
        QTest::addColumn<bool>("pipes");
        QTest::newRow("both cut short") << false;
        QTest::newRow("pipes at both names") << true;
    }
    void choicesThatCannotBeReadAreToldOnce()
    {
        QFETCH(bool, pipes);
        RootView::Options options;
        // Damages both files and opens the store again, so what the program starts on is read from
        // the damaged files. The root view handed in is not needed, as the store is a single
        // shared object.
        options.registerFirst = [pipes](RootView&) {
            KeyValueStore& store = KeyValueStore::instance();
            // Anything still waiting to be written goes out first; written later, it could replace
            // the damaged files with good ones.
            store.flush();
            // Both names are damaged, because a readable backup would be enough to restore the
            // choices and no loss would be told.
            for (const QString& path : {store.filePath(), store.backupPath()}) {
                if (pipes) {
                    // mkfifo fails when the name is already taken, so the regular file has to go
                    // first. Opening a pipe for reading normally waits until someone opens it for
                    // writing, so a store that opened it like a plain file would hang the start
                    // here.
                    QFile::remove(path);
                    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                    continue;
                }
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // The text stops in the middle of "true". It is not valid JSON, so the dark theme
                // it seems to name must not be taken over; the check for a light theme below
                // relies on that.
                file.write("{\"isDarkMode\":tr");
            }
            // Opening succeeds even though neither file can be read: the program is expected to
            // start on defaults and not to refuse.
            QVERIFY(store.open());
        };
        RootView& app = m_root.fresh(options);
        QTRY_VERIFY(snackbar().isShowing());
        const QString said = snackbar().message();
        // The notice is checked by two parts only, that the choices went back to their first
        // values and the path of the file. The path goes through causes::pathInText, the form in
        // which messages show paths.
        QVERIFY2(said.contains(QStringLiteral("إلى قيمها الأولى")), qPrintable(said));
        QVERIFY2(said.contains(causes::pathInText(KeyValueStore::instance().filePath())), qPrintable(said));
        QVERIFY(!app.service<ThemeService>()->darkMode());
        // Said once: the screens that follow do not say it again.
        snackbar().dismiss();
        settingsTab(app);
        // Storing a new choice after the loss must work as usual, and neither this nor the change
        // of tab may bring the notice back.
        tap(app, QStringLiteral("darkModeSwitch"));
        QVERIFY(app.service<ThemeService>()->darkMode());
        app.showTab(0);
        QVERIFY(!snackbar().isShowing());
        // takeLossNotice() hands the message over and is empty afterwards. An empty string here
        // shows that the start has already collected it, so no later screen can find it again.
        QCOMPARE(KeyValueStore::instance().takeLossNotice(), QString());
    }

    void currencyPickerStoresTheChoice()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("currencyRow"));
        QObject* sheet = app.waitForDialog();
        QVERIFY(sheet);
        auto* list = app.item(QStringLiteral("currencyList"));
        // The sheet may open before its list is filled, so the count is waited for. It must equal
        // the number of built-in currencies, or a currency is missing from the choice.
        QTRY_COMPARE(list->property("count").toInt(), int(CurrencyService::builtInCurrencies().size()));
        grab(app, QStringLiteral("settings-currency"));
        // Each entry's object name is built from its currency code, so this picks the Saudi riyal
        // without depending on its place in the list.
        app.click(QStringLiteral("currency_SAR"));
        QTRY_VERIFY(!app.topDialog());
        auto* currency = app.service<CurrencyService>();
        // The choice is checked in the service, in the key-value store and in the row's text. It
        // must differ from the default EGP, or an ignored tap would pass.
        QCOMPARE(currency->symbol(), QStringLiteral("ر.س"));
        QCOMPARE(currency->code(), QStringLiteral("SAR"));
        QCOMPARE(KeyValueStore::instance().read(QLatin1String(CurrencyService::kCodeKey)).toString(),
                 QStringLiteral("SAR"));
        QCOMPARE(app.find(QStringLiteral("currencyValue"))->property("text").toString(), QStringLiteral("ر.س (SAR)"));
        // No notice for a currency change.
        QVERIFY(!snackbar().isShowing());
    }

    void paperSizeIsKeptAcrossVisitsAndStarts()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        auto* box = app.item(QStringLiteral("paperSizeBox"));
        // A click goes to a point in the window, so a box further down the tab must be scrolled
        // into view before it is clicked.
        reveal(app, box);
        app.click(box);
        // The arrow key has to reach the open list, so the popup is waited for until it has fully
        // opened. Down then moves from 80mm to 58mm, and Return takes it.
        QTRY_VERIFY(
            app.find(QStringLiteral("paperSizeBox"))->property("popup").value<QObject*>()->property("opened").toBool());
        app.key(Qt::Key_Down);
        app.key(Qt::Key_Return);
        QTRY_COMPARE(ThermalReceiptService::instance()->paperSize(), 58);
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("58mm"));
        // Stored in the preferences file, which a new receipt service reads.
        ThermalReceiptService reread;
        // A second service object shares no member values with the one the screen used, so its 58
        // has to come from the store.
        reread.init();
        QCOMPARE(reread.paperSize(), 58);
        // A visit of another tab and back shows the stored width.
        app.showTab(0);
        // Showing the tab again asks the box for its text anew, so it is looked up by name and not
        // through the pointer taken earlier.
        app.showTab(2);
        QCOMPARE(app.find(QStringLiteral("paperSizeBox"))->property("displayText").toString(), QStringLiteral("58mm"));
    }

    // Blanks around the footer are dropped and those inside it stay. A footer of blanks alone
    // becomes an empty string, which is a valid value that is saved with the same notice.
    void thermalFooterIsStoredTrimmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text") << "  بقالة النور - 0100  "
                              << "بقالة النور - 0100";
        QTest::newRow("blanks only") << "   "
                                     << "";
    }
    void thermalFooterIsStoredTrimmed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("footerRow"));
        QVERIFY(app.waitForDialog());
        grab(app, QStringLiteral("settings-footer-dialog"));
        // The text is set as a whole and not typed, so the blanks at both ends reach the dialog
        // exactly as the row gives them.
        app.find(QStringLiteral("footerField"))->setProperty("text", typed);
        app.click(QStringLiteral("footerSaveButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("footerDialog")));
        // notice() joins the title and the message of the snackbar with " / ", so one comparison
        // covers both.
        QCOMPARE(notice(), QStringLiteral("تم الحفظ / تم تحديث تذييل الفاتورة الحرارية بنجاح"));
        QCOMPARE(snackbar().backgroundColor(), AppTheme::instance().success());
        QCOMPARE(storedProfile(app).value(QStringLiteral("thermal_footer")).toString(), stored);
        // Opened again, it starts from the stored footer.
        tap(app, QStringLiteral("footerRow"));
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.find(QStringLiteral("footerField"))->property("text").toString(), stored);
    }

    // The dialog must not close before the footer is stored, or the typed text would be lost with
    // the failure. The case breaks the settings table under an open dialog, repairs it and saves
    // the same text again.
    void aFooterThatCannotBeStoredKeepsTheDialogOpen()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("footerRow"));
        QVERIFY(app.waitForDialog());
        app.find(QStringLiteral("footerField"))->setProperty("text", QStringLiteral("شكراً لزيارتكم"));
        breakSettingsTable(app);
        app.click(QStringLiteral("footerSaveButton"));
        QTRY_VERIFY(snackbar().isShowing());
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / فشل في الحفظ: ")), qPrintable(notice()));
        // The cause must come through to the person: the name of the broken table is part of the
        // database's own message.
        QVERIFY(notice().contains(QStringLiteral("system_settings")));
        // Still open with its text, and "حفظ" works again.
        QVERIFY(app.find(QStringLiteral("footerDialog")));
        QCOMPARE(app.find(QStringLiteral("footerField"))->property("text").toString(), QStringLiteral("شكراً لزيارتكم"));
        // The button must be usable again after a failure. If it stayed disabled, the second save
        // below could not be made without closing the dialog.
        QVERIFY(app.find(QStringLiteral("footerSaveButton"))->property("enabled").toBool());
        restoreSettingsTable(app);
        app.click(QStringLiteral("footerSaveButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("footerDialog")));
        QCOMPARE(storedProfile(app).value(QStringLiteral("thermal_footer")).toString(),
                 QStringLiteral("شكراً لزيارتكم"));
    }

    // One key press moves the size by 0.5. Three steps from 10.5 give 12.0. Forty would give 30.5,
    // but the slider stops at 16.0, which it reaches after eleven. With no step at all, the save
    // still stores 10.5 and says so.
    void a4FontSize_data()
    {
        QTest::addColumn<int>("stepsUp");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved without moving") << 0 << 10.5 << "10.5";
        QTest::newRow("three steps up") << 3 << 12.0 << "12.0";
        QTest::newRow("past the top") << 40 << 16.0 << "16.0";
    }
    void a4FontSize()
    {
        QFETCH(int, stepsUp);
        QFETCH(double, size);
        QFETCH(QString, shown);
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("a4FontSizeRow"));
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.find(QStringLiteral("fontSizeShown"))->property("text").toString(), QStringLiteral("10.5"));
        auto* slider = app.item(QStringLiteral("fontSizeSlider"));
        // The arrow keys go to the item that has the keyboard, so the slider takes it first.
        slider->forceActiveFocus();
        // Right to left: the larger sizes lie to the left.
        QVERIFY(slider->property("mirrored").toBool());
        for (int i = 0; i < stepsUp; ++i)
            app.key(Qt::Key_Left);
        // The dialog shows the size with one decimal, "12.0" and not "12", and the notice and the
        // row on the tab use the same text.
        QCOMPARE(app.find(QStringLiteral("fontSizeShown"))->property("text").toString(), shown);
        // Moving the slider alone stores nothing.
        QCOMPARE(app.service<SettingsService>()->a4FontSize(), 10.5);
        app.click(QStringLiteral("fontSizeSaveButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("fontSizeDialog")));
        QCOMPARE(app.service<SettingsService>()->a4FontSize(), size);
        // The stored row is read as a number, so the check does not depend on how the decimals are
        // written in the table.
        QCOMPARE(settingRow(app, QStringLiteral("a4FontSize")).toDouble(), size);
        // Its notice once it is kept.
        QTRY_COMPARE(notice(), QStringLiteral("تم الحفظ / تم تغيير حجم الخط إلى ") + shown);
        QCOMPARE(app.find(QStringLiteral("a4FontSizeValue"))->property("text").toString(), shown);
    }

    void a4FontSizeCancelledStoresNothing()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("a4FontSizeRow"));
        QVERIFY(app.waitForDialog());
        // The slider is moved one step, from 10.5 to 11.0, before the cancel. Without a changed
        // value in the dialog, a cancel that saved could not be told from one that did not.
        app.item(QStringLiteral("fontSizeSlider"))->forceActiveFocus();
        app.key(Qt::Key_Left);
        QCOMPARE(app.find(QStringLiteral("fontSizeShown"))->property("text").toString(), QStringLiteral("11.0"));
        app.click(QStringLiteral("fontSizeCancelButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("fontSizeDialog")));
        QCOMPARE(app.service<SettingsService>()->a4FontSize(), 10.5);
        QVERIFY(!snackbar().isShowing());
    }

    // A limit is a whole number of zero or more. Zero is valid, so a refusal is marked with -1.
    // Blanks around the number are ignored and Arabic digits count as digits: "٣٠" is stored as
    // 30.
    void lowStockLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::addColumn<QString>("refusal");
        const QString wholeNeeded = QStringLiteral("خطأ / يرجى إدخال رقم صحيح");
        QTest::newRow("zero") << "0" << 0 << QString();
        QTest::newRow("with blanks") << " 25 " << 25 << QString();
        QTest::newRow("Arabic digits") << "٣٠" << 30 << QString();
        // -3 and 2.5 are numbers that cannot be a limit, and they get the same message as an empty
        // field, which asks for a whole number.
        QTest::newRow("negative") << "-3" << -1 << wholeNeeded;
        QTest::newRow("a fraction") << "2.5" << -1 << wholeNeeded;
        QTest::newRow("empty") << "" << -1 << wholeNeeded;
        // Text that is no number at all gets a different message, one that names the field.
        QTest::newRow("letters") << "abc" << -1
                                 << QStringLiteral("خطأ / القيمة في خانة «حد المخزون المنخفض» ليست رقماً، اكتب "
                                                   "رقماً مثل 15 أو 2.5");
    }
    void lowStockLimit()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, refusal);
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, QStringLiteral("lowStockRow"));
        QVERIFY(app.waitForDialog());
        auto* field = app.item(QStringLiteral("lowStockField"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("10"));
        // Focused at once with its text selected: typing replaces it.
        QTRY_VERIFY(field->hasActiveFocus());
        // One Backspace clears the field because its text is selected. It is needed for the
        // "empty" row, where typing nothing would leave the old 10 in place.
        app.key(Qt::Key_Backspace);
        app.type(typed);
        QCOMPARE(field->property("text").toString(), typed);
        app.click(QStringLiteral("lowStockSaveButton"));
        auto* settings = app.service<SettingsService>();
        if (stored >= 0) {
            QTRY_VERIFY(!app.find(QStringLiteral("lowStockDialog")));
            QCOMPARE(settings->lowStockThreshold(), stored);
            // The row holds the number in Western digits whatever was typed, so "٣٠" reads back as
            // "30" and " 25 " as "25".
            QCOMPARE(settingRow(app, QStringLiteral("lowStockThreshold")).toString(), QString::number(stored));
            QTRY_COMPARE(notice(), QStringLiteral("تم التحديث / تم تحديد حد التنبيه الجديد بـ %1 قطعة").arg(stored));
            QCOMPARE(app.find(QStringLiteral("lowStockValue"))->property("text").toString(),
                     QStringLiteral("%1 قطع").arg(stored));
        } else {
            // The refusal is compared without waiting, since the input is judged during the click
            // itself. The dialog stays with the typed text, and the limit stays 10.
            QCOMPARE(notice(), refusal);
            QVERIFY(app.find(QStringLiteral("lowStockDialog")));
            QCOMPARE(field->property("text").toString(), typed);
            QCOMPARE(settings->lowStockThreshold(), 10);
        }
    }

    // Confirming the lock signs the person out. The sign-in must become the only screen left, in
    // the service, in the stored is_logged_in row and in the stack of pages; otherwise a way back
    // into the shop's data would remain.
    void lockingLeavesOnlyTheSignIn()
    {
        RootView& app = m_root.fresh();
        settingsTab(app);
        // A page above the main screen goes too.
        tap(app, QStringLiteral("lockRow"));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("تأكيد قفل التطبيق"));
        QCOMPARE(dialog->property("confirmText").toString(), QStringLiteral("قفل الآن"));
        grab(app, QStringLiteral("settings-lock-dialog"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        QVERIFY(!app.service<AuthService>()->isLoggedIn());
        QCOMPARE(settingRow(app, QStringLiteral("is_logged_in")).toString(), QStringLiteral("false"));
        QTRY_VERIFY(app.shown("passwordField"));
        // A depth of 1 means that the sign-in is the only page, with nothing beneath it to go back
        // to.
        QCOMPARE(app.pageDepth(), 1);
        // Back cannot return to the main screen.
        app.key(Qt::Key_Escape);
        // The key's effect is given time to reach the screen; compared straight after the key
        // press, the first screen might not have changed yet.
        QVERIFY(app.waitForLayout());
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
    }

    // The first screen changes with a cross-fade: the old screen fades out
    // while the new one fades in, and then the old one is gone.
    void firstScreenChangeCrossFades()
    {
        RootView& app = m_root.fresh();
        // A QPointer turns null when its item is destroyed. This is how the case sees below that
        // the old screen is really deleted and not merely invisible.
        QPointer<QQuickItem> main = app.firstScreen();
        app.service<AuthService>()->logout();
        QTRY_VERIFY(app.firstScreen() != main.data());
        QPointer<QQuickItem> login = app.firstScreen();
        // Waits for a moment when both screens are partly transparent. A plain swap, or a fade out
        // followed by a fade in, never has both opacities between 0 and 1 and would time out here.
        QTRY_VERIFY(main && main->opacity() > 0 && main->opacity() < 1 && login->opacity() > 0 && login->opacity() < 1);
        QVERIFY(main);
        // The same condition again, one screen at a time, so that a failure prints the opacity
        // that was wrong.
        QVERIFY2(main->opacity() > 0 && main->opacity() < 1, qPrintable(QString::number(main->opacity())));
        QVERIFY2(login->opacity() > 0 && login->opacity() < 1, qPrintable(QString::number(login->opacity())));
        // The leaving screen takes no input.
        QVERIFY(!main->isEnabled());
        QTRY_VERIFY(main.isNull());
        QCOMPARE(login->opacity(), 1.0);
        QTRY_VERIFY(app.shown("passwordField"));
    }

    // "view" is only the beginning of the page's class name, compared with startsWith because of
    // the generated ending.
    void rowsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("view");
        QTest::newRow("company card") << "companyCard"
                                      << "CompanySettingsView";
        QTest::newRow("categories") << "categoriesRow"
                                    << "CategoryManagementView";
        QTest::newRow("security") << "securityRow"
                                  << "SecurityPrivacyView";
        QTest::newRow("backup") << "backupRow"
                                << "BackupSettingsView";
        QTest::newRow("about") << "aboutRow"
                               << "AboutAppView";
    }
    void rowsOpenTheirPages()
    {
        QFETCH(QString, row);
        QFETCH(QString, view);
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, row);
        // Depth 2 is the main screen with one page on it. The depth can change before the page's
        // transition has ended, so waitForPages() follows before the current page is read.
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        QVERIFY2(className(app.currentPage()).startsWith(view), qPrintable(className(app.currentPage())));
        app.click(QStringLiteral("backButton"));
        QTRY_COMPARE(app.pageDepth(), 1);
        // Going back must land on the settings tab the row was tapped on, index 2, and not on the
        // home tab.
        QCOMPARE(app.service<MainController>()->currentIndex(), 2);
    }

    // A sheet or dialog closed gives the keyboard back to the page beneath
    // it: back then leaves that page.
    void backWorksOnceAPopupCloses_data()
    {
        // One row for each kind of popup: the categories page opens a sheet, the security page a
        // dialog.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("opener");
        QTest::newRow("sheet") << "categoriesRow"
                               << "addCategoryButton";
        QTest::newRow("dialog") << "securityRow"
                                << "securityQuestionRow";
    }
    void backWorksOnceAPopupCloses()
    {
        QFETCH(QString, row);
        QFETCH(QString, opener);
        RootView& app = m_root.fresh();
        settingsTab(app);
        tap(app, row);
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        tap(app, opener);
        QVERIFY(app.waitForDialog());
        app.key(Qt::Key_Escape);
        // The popup has to be gone before the second Escape, or that key would still go to the
        // popup. The first one must close the popup alone, so the depth is still 2; the second
        // takes it to 1.
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(app.pageDepth(), 2);
        app.key(Qt::Key_Escape);
        QTRY_COMPARE(app.pageDepth(), 1);
        QCOMPARE(app.service<MainController>()->currentIndex(), 2);
    }

    // --- Security and privacy ----------------------------------------------------

    void securityScreenLoads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void securityScreenLoads()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh({.dark = dark});
        QVERIFY(app.openPage(QStringLiteral("SecurityPrivacyView")));
        // All three protections are off on a fresh install; a failure prints the name of the
        // switch that was not.
        for (const char* name : {"protectedActionsSwitch", "appLockSwitch", "privacyModeSwitch"})
            QVERIFY2(!app.find(QLatin1String(name))->property("on").toBool(), name);
        grab(app, dark ? QStringLiteral("security-dark") : QStringLiteral("security-light"));
        tap(app, QStringLiteral("resetRow"));
        QVERIFY(app.waitForDialog());
        grab(app, dark ? QStringLiteral("security-reset-dark") : QStringLiteral("security-reset-light"));
    }

    // On the switch rows only the switch acts.
    void securitySwitches_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("property");
        QTest::newRow("protected actions") << "protectedActions"
                                           << "isProtectedActionsEnabled";
        QTest::newRow("app lock") << "appLock"
                                  << "isAppLockEnabled";
        QTest::newRow("privacy mode") << "privacyMode"
                                      << "isPrivacyModeEnabled";
    }
    void securitySwitches()
    {
        QFETCH(QString, row);
        QFETCH(QString, property);
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("SecurityPrivacyView")));
        auto* settings = app.service<SettingsService>();
        const QByteArray name = property.toLatin1();
        // Unlike the rows of the settings tab, a tap beside the switch must change nothing here,
        // so the setting is still off after it. Only then is the switch itself turned on and off
        // again.
        tap(app, row + QStringLiteral("Row"));
        QVERIFY(!settings->property(name).toBool());
        tap(app, row + QStringLiteral("Switch"));
        QVERIFY(settings->property(name).toBool());
        QCOMPARE(settingRow(app, property).toString(), QStringLiteral("true"));
        tap(app, row + QStringLiteral("Switch"));
        QVERIFY(!settings->property(name).toBool());
        QCOMPARE(settingRow(app, property).toString(), QStringLiteral("false"));
    }

    void changePasswordOpensItsScreen()
    {
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("SecurityPrivacyView")));
        tap(app, QStringLiteral("changePasswordRow"));
        // The main screen, the security page and the password page make a depth of 3.
        QTRY_COMPARE(app.pageDepth(), 3);
        QVERIFY(app.waitForPages());
        QVERIFY(className(app.currentPage()).startsWith(QStringLiteral("ChangePasswordView")));
        QVERIFY(app.shown("currentField"));
    }

    // Saving a recovery question needs both texts and the current password. The data is built
    // before a root view exists, so the right password is written as "<initial>" and replaced with
    // the service's own value when the row runs.
    void recoveryQuestion_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("password"); // "<initial>": the right one
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("saved");
        // The blanks around the question and the answer are part of the test: the question must be
        // stored trimmed, and the answer must later match without them.
        QTest::newRow("stored") << "  ما اسم أول مدرسة؟ "
                                << " Nile "
                                << "<initial>"
                                << "نجاح / تم حفظ إعدادات الأمان بنجاح" << true;
        QTest::newRow("blank question") << "   "
                                        << "Nile"
                                        << "<initial>"
                                        << "تنبيه / يرجى إكمال جميع الحقول" << false;
        QTest::newRow("blank answer") << "سؤال"
                                      << "  "
                                      << "<initial>"
                                      << "تنبيه / يرجى إكمال جميع الحقول" << false;
        // Both texts are filled in here, so the wrong password is the only thing that can refuse
        // the save.
        QTest::newRow("wrong password") << "سؤال"
                                        << "Nile"
                                        << "9999"
                                        << "خطأ / كلمة المرور الحالية غير صحيحة" << false;
    }
    void recoveryQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        QFETCH(bool, saved);
        RootView& app = m_root.fresh();
        auto* auth = app.service<AuthService>();
        if (password == QLatin1String("<initial>"))
            password = auth->initialPassword();
        QVERIFY(app.openPage(QStringLiteral("SecurityPrivacyView")));
        tap(app, QStringLiteral("securityQuestionRow"));
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.find(QStringLiteral("questionField"))->property("text").toString(), QString());
        // The answer is hidden like a password, with the same show/hide button.
        auto* answerField = app.item(QStringLiteral("answerField"));
        QCOMPARE(answerField->property("echoMode").toInt(), 2); // hidden
        QObject* eye = nullptr;
        // The button is searched for beneath the answer field and not by name in the whole window,
        // so it is certain that this field's own button is clicked.
        for (QObject* child : answerField->findChildren<QObject*>()) {
            if (child->objectName() == QLatin1String("eyeButton"))
                eye = child;
        }
        QVERIFY(eye);
        app.click(qobject_cast<QQuickItem*>(eye));
        QCOMPARE(answerField->property("echoMode").toInt(), 0); // shown
        app.click(qobject_cast<QQuickItem*>(eye));
        QCOMPARE(answerField->property("echoMode").toInt(), 2); // hidden again
        grab(app, QStringLiteral("security-question-dialog"));

        app.find(QStringLiteral("questionField"))->setProperty("text", question);
        answerField->setProperty("text", answer);
        app.find(QStringLiteral("currentPasswordField"))->setProperty("text", password);
        app.click(QStringLiteral("saveQuestionButton"));
        QTRY_COMPARE(notice(), shown);
        if (saved) {
            QTRY_VERIFY(!app.find(QStringLiteral("securityQuestionDialog")));
            QCOMPARE(settingRow(app, QStringLiteral("security_question")).toString(), question.trimmed());
            // Only the presence of a hash is checked, as its value is not predictable here. That
            // it is the right one is shown by the recovery that follows.
            QVERIFY(!settingRow(app, QStringLiteral("security_answer_hash")).toString().isEmpty());
            // The answer matches at recovery in other letter case and with blanks.
            QVERIFY(
                !QCoro::waitFor(auth->resetPasswordWithAnswer(QStringLiteral("  nILE "), QStringLiteral("567890"))));
            // Opened again, it shows the stored question; the answer is empty.
            tap(app, QStringLiteral("securityQuestionRow"));
            QVERIFY(app.waitForDialog());
            QCOMPARE(app.find(QStringLiteral("questionField"))->property("text").toString(), question.trimmed());
            // The answer is not filled in again, since only its hash was stored.
            QCOMPARE(app.find(QStringLiteral("answerField"))->property("text").toString(), QString());
        } else {
            QVERIFY(app.find(QStringLiteral("securityQuestionDialog")));
            QCOMPARE(answerField->property("text").toString(), answer);
            // A refused save must leave nothing behind, not even the question; a null value means
            // that the row was never written.
            QVERIFY(settingRow(app, QStringLiteral("security_question")).isNull());
        }
    }

    // The reset: the password, then (with protected actions on) the system's
    // verification, which fails closed; no verification on the system
    // leaves the password alone to decide.
    void resetAllData_data()
    {
        QTest::addColumn<QString>("password"); // "<initial>": the right one
        QTest::addColumn<bool>("protectedActions");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("verification"); // UserVerification::Result
        QTest::addColumn<QString>("verifyError");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("reset");
        using R = platform::UserVerification::Result;
        const QString done = QStringLiteral("تم التصفير / تم مسح كافة البيانات بنجاح من جهازك");
        const QString refused = QStringLiteral("تم الإلغاء / لم يتم التحقق من الهوية بنجاح");
        // An empty password is refused before any check is made, so verification plays no part in
        // this row.
        QTest::newRow("empty password") << "" << false << true << int(R::Verified) << ""
                                        << "خطأ / يرجى إدخال كلمة المرور" << false;
        // Verification is set to succeed here, so the password alone is what stops the reset.
        QTest::newRow("wrong password") << "0000" << true << true << int(R::Verified) << ""
                                        << "خطأ في التحقق / كلمة المرور غير صحيحة" << false;
        // Verification is set to be cancelled, which would refuse the reset if it were asked. The
        // reset goes through, which shows that it is not consulted while protected actions are
        // off.
        QTest::newRow("password, protection off")
            << "<initial>" << false << true << int(R::Cancelled) << "" << done << true;
        QTest::newRow("verified") << "<initial>" << true << true << int(R::Verified) << "" << done << true;
        QTest::newRow("verification cancelled")
            << "<initial>" << true << true << int(R::Cancelled) << "" << refused << false;
        // The result says Verified but an error text comes with it. The error must win, so the
        // reset is refused.
        QTest::newRow("verification fails with an error")
            << "<initial>" << true << true << int(R::Verified) << "the sensor stopped" << refused << false;
        // Protected actions are on, but the system offers no verification. A refusal here would
        // leave such a machine without any way to reset, so the right password is enough.
        QTest::newRow("no verification on the system")
            << "<initial>" << true << false << int(R::NotAvailable) << "" << done << true;
    }
    void resetAllData()
    {
        QFETCH(QString, password);
        QFETCH(bool, protectedActions);
        QFETCH(bool, available);
        QFETCH(int, verification);
        QFETCH(QString, verifyError);
        QFETCH(QString, shown);
        QFETCH(bool, reset);
        RootView& app = m_root.fresh();
        auto* auth = app.service<AuthService>();
        if (password == QLatin1String("<initial>"))
            password = auth->initialPassword();
        app.service<SettingsService>()->toggleProtectedActions(protectedActions);
        // The answers of the system's verification are set before the dialog is opened, so no real
        // prompt appears.
        app.verification->available = available;
        app.verification->next = platform::UserVerification::Result(verification);
        app.verification->verifyError = verifyError;
        // One product is enough to tell the outcomes apart: the count goes to 0 after a reset and
        // stays 1 after a refusal.
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        QVERIFY(!QCoro::waitFor(auth->updateProfile({{QStringLiteral("shop_name"), QStringLiteral("بقالة")}})));

        QVERIFY(app.openPage(QStringLiteral("SecurityPrivacyView")));
        tap(app, QStringLiteral("resetRow"));
        QVERIFY(app.waitForDialog());
        auto* field = app.item(QStringLiteral("resetPasswordField"));
        field->setProperty("text", password);
        // The wait dialog shows while the password is checked.
        auto* controller = qobject_cast<SecurityPrivacyController*>(app.find(QStringLiteral("securityController")));
        QVERIFY(controller);
        bool waitShown = false;
        // The wait dialog may come and go between two looks from the test, so it is looked for at
        // the moment the controller says it is waiting. Once seen, waitShown stays true. The
        // connection has to be made before the click.
        QObject::connect(controller, &SecurityPrivacyController::waitingChanged, controller, [&] {
            if (controller->waiting())
                waitShown = waitShown || app.find(QStringLiteral("securityWaitDialog"));
        });
        app.click(QStringLiteral("resetConfirmButton"));
        QTRY_COMPARE(notice(), shown);
        QTRY_VERIFY(!app.find(QStringLiteral("securityWaitDialog")));
        // Any password that was typed is checked behind the wait dialog, the wrong one too. Only
        // the empty one is refused without it.
        QCOMPARE(waitShown, !password.isEmpty());
        const int products = app.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt();
        if (reset) {
            QCOMPARE(products, 0);
            QTRY_VERIFY(!app.find(QStringLiteral("resetDialog")));
            // The settings stay: the password still signs in, the profile is kept.
            QVERIFY(!QCoro::waitFor(auth->login(auth->initialPassword())));
            QCOMPARE(storedProfile(app).value(QStringLiteral("shop_name")).toString(), QStringLiteral("بقالة"));
        } else {
            QCOMPARE(products, 1);
            QVERIFY(app.find(QStringLiteral("resetDialog")));
            // After a refusal the dialog keeps the typed password, so the person can try again
            // without starting over.
            QCOMPARE(field->property("text").toString(), password);
        }
    }

    // --- The shop profile ---------------------------------------------------------

    void profileScreenSavesTheTenKeys_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Fills in the whole form in one visit, saves it and reads the profile from the table. Eight
    // keys are checked here; the other two, logo_path and logo_base64, belong to
    // logoIsPickedThenSaved.
    void profileScreenSavesTheTenKeys()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh({.dark = dark});
        QVERIFY(app.openPage(QStringLiteral("CompanySettingsView")));
        // A fresh profile: empty fields, both switches off, number fields hidden.
        QCOMPARE(app.find(QStringLiteral("shopNameField"))->property("text").toString(), QString());
        QVERIFY(!app.shown("taxNumberField"));
        QVERIFY(!app.shown("crNumberField"));

        // Each field is scrolled into view and clicked before typing, because the form is longer
        // than the window and the keys go to whatever has the keyboard.
        auto fill = [&](const char* name, const QString& text) {
            QQuickItem* field = app.item(QLatin1String(name));
            reveal(app, field);
            app.click(field);
            app.type(text);
        };
        fill("shopNameField", QStringLiteral("بقالة الأمل"));
        fill("shopAddressField", QStringLiteral("شارع النيل"));
        fill("phoneField", QStringLiteral("0100"));
        // Set directly so that the blanks at both ends are kept up to the save, which must trim
        // them.
        app.find(QStringLiteral("footerField"))->setProperty("text", QStringLiteral(" شكراً لزيارتكم "));
        tap(app, QStringLiteral("taxRowSwitch"));
        // The number field appears only once its switch is on, so it is waited for before anything
        // is typed into it.
        QTRY_VERIFY(app.shown("taxNumberField"));
        fill("taxNumberField", QStringLiteral("123"));
        // A register number typed and then switched off is stored empty.
        tap(app, QStringLiteral("crRowSwitch"));
        QTRY_VERIFY(app.shown("crNumberField"));
        fill("crNumberField", QStringLiteral("456"));
        tap(app, QStringLiteral("crRowSwitch"));
        QTRY_VERIFY(!app.shown("crNumberField"));
        grab(app, dark ? QStringLiteral("company-dark") : QStringLiteral("company-light"));

        tap(app, QStringLiteral("saveProfileButton"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم حفظ بيانات المؤسسة بنجاح"));
        const QVariantMap p = storedProfile(app);
        QCOMPARE(p.value(QStringLiteral("shop_name")).toString(), QStringLiteral("بقالة الأمل"));
        QCOMPARE(p.value(QStringLiteral("shop_address")).toString(), QStringLiteral("شارع النيل"));
        QCOMPARE(p.value(QStringLiteral("phone")).toString(), QStringLiteral("0100"));
        QCOMPARE(p.value(QStringLiteral("thermal_footer")).toString(), QStringLiteral("شكراً لزيارتكم"));
        QCOMPARE(p.value(QStringLiteral("tax_number")).toString(), QStringLiteral("123"));
        QCOMPARE(p.value(QStringLiteral("tax_enabled")).toBool(), true);
        // The switched-off register number is stored as empty although "456" is still in the
        // hidden field. The tax number, whose switch stayed on, is stored as typed.
        QCOMPARE(p.value(QStringLiteral("cr_number")).toString(), QString());
        QCOMPARE(p.value(QStringLiteral("cr_enabled")).toBool(), false);
        // Switched on again during this visit, the typed number is still there.
        tap(app, QStringLiteral("crRowSwitch"));
        // The save clears the number in the profile only and not in the field, so a switch turned
        // off by mistake costs no retyping during this visit.
        QCOMPARE(app.find(QStringLiteral("crNumberField"))->property("text").toString(), QStringLiteral("456"));
        // The settings tab's card follows at once.
        app.click(QStringLiteral("backButton"));
        QTRY_COMPARE(app.pageDepth(), 1);
        settingsTab(app);
        QCOMPARE(app.find(QStringLiteral("companyName"))->property("text").toString(), QStringLiteral("بقالة الأمل"));
    }

    void aProfileThatCannotBeStoredSaysWhy()
    {
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("CompanySettingsView")));
        app.find(QStringLiteral("shopNameField"))->setProperty("text", QStringLiteral("x"));
        breakSettingsTable(app);
        tap(app, QStringLiteral("saveProfileButton"));
        QTRY_VERIFY(snackbar().isShowing());
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / فشل في الحفظ: ")), qPrintable(notice()));
        // The button comes back after the failure, so the save can be tried again on the same
        // screen.
        QTRY_VERIFY(app.find(QStringLiteral("saveProfileButton"))->property("enabled").toBool());
        restoreSettingsTable(app);
    }

    // A picked logo shows at once, reaches the profile only with the save,
    // and a copy that was never saved goes when the screen closes.
    void logoIsPickedThenSaved()
    {
        RootView& app = m_root.fresh();
        // The picture lies in a folder of its own, outside the documents folder, so logoCopies()
        // counts only what the program copied.
        const QString picked =
            QDir(testsupport::freshDir(QStringLiteral("pictures"))).filePath(QStringLiteral("shop.png"));
        writeImage(picked);
        QVERIFY(app.openPage(QStringLiteral("CompanySettingsView")));
        // The file dialog is replaced by an object that answers with this path, so the tap on the
        // logo box returns a choice without any window of the system.
        app.files->nextOpen = picked;
        tap(app, QStringLiteral("logoBox"));
        QTRY_COMPARE(logoCopies().size(), 1);
        const QString copy = QDir(documents()).filePath(logoCopies().first());
        // The copy keeps the ending of the chosen file.
        QVERIFY(copy.endsWith(QLatin1String(".png")));
        QTRY_VERIFY(app.shown("logoImage"));
        // The box drew the picked picture, not its camera icon.
        QObject* box = app.find(QStringLiteral("logoImage"));
        QTRY_VERIFY(box->property("ready").toBool());
        QCOMPARE(box->property("source").toUrl(), QUrl::fromLocalFile(copy));
        grab(app, QStringLiteral("logo-picked"));
        // The copy already exists at this point, but the stored profile must not point to it
        // before the save.
        QVERIFY(storedProfile(app).value(QStringLiteral("logo_path")).toString().isEmpty());
        // Leaving without saving drops the copy and keeps the profile.
        app.click(QStringLiteral("backButton"));
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_VERIFY(logoCopies().isEmpty());

        // The settings tab is made before the logo is saved: its card takes
        // the new logo when the profile changes.
        settingsTab(app);
        QVERIFY(app.openPage(QStringLiteral("CompanySettingsView")));
        // The second visit is answered with the same picture, since nextOpen still holds it. The
        // copy's name is read again below, as it need not be the one from the first visit.
        tap(app, QStringLiteral("logoBox"));
        QTRY_COMPARE(logoCopies().size(), 1);
        const QString kept = QDir(documents()).filePath(logoCopies().first());
        tap(app, QStringLiteral("saveProfileButton"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم حفظ بيانات المؤسسة بنجاح"));
        const QVariantMap p = storedProfile(app);
        QCOMPARE(p.value(QStringLiteral("logo_path")).toString(), kept);
        // The picture is stored twice: as the path of the copy and as text within the profile
        // itself.
        QVERIFY(!p.value(QStringLiteral("logo_base64")).toString().isEmpty());
        app.click(QStringLiteral("backButton"));
        QTRY_COMPARE(app.pageDepth(), 1);
        // Leaving the page after a save must not remove the copy, in contrast to the first visit;
        // the profile now depends on that file.
        QVERIFY(QFileInfo::exists(kept));
        QTRY_VERIFY(app.shown("companyLogo"));
        QTRY_VERIFY(app.find(QStringLiteral("companyLogo"))->property("ready").toBool());
        grab(app, QStringLiteral("logo-on-settings-card"));
    }

    // A file that holds no picture, chosen for the logo, is refused on the
    // screen at once: the notice says so, nothing is copied, and the box
    // keeps what it showed (the stored logo, or the add-photo icon).
    void aFileThatIsNoPictureIsRefusedOnTheScreen_data()
    {
        QTest::addColumn<bool>("storedLogo");
        QTest::addColumn<QByteArray>("bytes");
        // A real PNG is made in memory so that the last row can cut it in half. That piece still
        // starts like a PNG and has the right name, so it is refused only if the picture is really
        // decoded.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QByteArray text("The shop's address, typed into a text file.\n");
        QTest::newRow("a text file named .png, no logo stored") << false << text;
        QTest::newRow("a text file named .png, over the stored logo") << true << text;
        QTest::newRow("a PNG cut short, over the stored logo") << true << png.left(png.size() / 2);
    }
    void aFileThatIsNoPictureIsRefusedOnTheScreen()
    {
        QFETCH(bool, storedLogo);
        QFETCH(QByteArray, bytes);
        RootView& app = m_root.fresh();
        const QString stored = QDir(documents()).filePath(QStringLiteral("company_logo_1700000000000.png"));
        if (storedLogo) {
            writeImage(stored);
            QVERIFY(
                !QCoro::waitFor(app.service<AuthService>()->updateProfile({{QStringLiteral("logo_path"), stored}})));
        }
        const QString chosen =
            QDir(testsupport::freshDir(QStringLiteral("pictures"))).filePath(QStringLiteral("logo.png"));
        QFile file(chosen);
        // The write is compared with the full length, and the file is closed before it is chosen,
        // so the program reads exactly the bytes of the row.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(app.openPage(QStringLiteral("CompanySettingsView")));
        // Waits until the box shows its starting state: the stored logo when there is one,
        // otherwise none. The comparison after the refusal relies on it.
        QTRY_COMPARE(app.shown("logoImage"), storedLogo);
        // The list is taken after the stored logo has been written, so the comparison below finds
        // any copy made of the refused file, whether or not a logo was there already.
        const QStringList before = logoCopies();

        app.files->nextOpen = chosen;
        tap(app, QStringLiteral("logoBox"));

        QTRY_COMPARE(notice(),
                     QStringLiteral("خطأ / الملف المختار ليس ملف صورة يمكن قراءته، فلا يُستخدم شعاراً. اختر ملف صورة"));
        grab(app, QStringLiteral("logo-refused"));
        QCOMPARE(logoCopies(), before);
        QCOMPARE(app.shown("logoImage"), storedLogo);
        if (storedLogo)
            QCOMPARE(app.find(QStringLiteral("logoImage"))->property("source").toUrl(), QUrl::fromLocalFile(stored));
        // Saved now, the profile keeps the logo it had.
        tap(app, QStringLiteral("saveProfileButton"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم حفظ بيانات المؤسسة بنجاح"));
        QCOMPARE(storedProfile(app).value(QStringLiteral("logo_path")).toString(), storedLogo ? stored : QString());
        // The logo written by this case is removed, since its name matches the pattern that
        // logoCopies() counts.
        if (storedLogo)
            QFile::remove(stored);
    }

    // --- About ----------------------------------------------------------------------

    void aboutScreenLoads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void aboutScreenLoads()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh({.dark = dark});
        QVERIFY(app.openPage(QStringLiteral("AboutAppView")));
        // The label is compared with the controller's own text, so a new version number needs no
        // change here; only the Arabic word before it is fixed.
        QCOMPARE(app.find(QStringLiteral("versionLabel"))->property("text").toString(), AboutController::versionText());
        QVERIFY(AboutController::versionText().startsWith(QStringLiteral("الإصدار ")));
        // The guide has seven parts, guide_0 to guide_6.
        for (int i = 0; i < 7; ++i)
            QVERIFY(app.find(QStringLiteral("guide_%1").arg(i)));
        grab(app, dark ? QStringLiteral("about-dark") : QStringLiteral("about-light"));
        reveal(app, app.item(QStringLiteral("versionLabel")));
        grab(app, dark ? QStringLiteral("about-dark-end") : QStringLiteral("about-light-end"));
    }

    void privacyCardOpensThePolicy()
    {
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("AboutAppView")));
        tap(app, QStringLiteral("privacyCard"));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        QVERIFY(app.find(QStringLiteral("policyText"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("نحن في ميرفاتو (Mervato)")));
        // A stronger blur than other dialogs; under the software renderer of
        // these tests the backdrop only dims.
        QCOMPARE(dialog->property("blurRadius").toReal(), 10.0);
        // The checks that follow hold only without a GPU, so the renderer is confirmed first.
        // Under another one a blur would be loaded, and the next lines would fail for a reason
        // that is hard to see.
        QCOMPARE(app.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        auto* blur = app.item(QStringLiteral("backdropBlur"));
        QVERIFY(blur);
        // The loader is there but has made nothing, so the software renderer never pays for the
        // effect. The dialog's radius still reaches the backdrop, as the last of these checks
        // shows.
        QVERIFY(!blur->property("item").value<QObject*>());
        QVERIFY(!blur->parentItem()->property("blurred").toBool());
        QCOMPARE(blur->parentItem()->property("blurRadius").toReal(), 10.0);
        // What a GPU draws: the blur's own file, loaded when it is first
        // needed, takes the screens under the dialog (not the dialog) and
        // blurs them by the dialog's radius.
        blur->setProperty("active", true);
        QTRY_VERIFY(blur->property("item").value<QObject*>());
        auto* effect = blur->property("item").value<QObject*>();
        QCOMPARE(effect->property("backdrop").value<QObject*>(), blur->parentItem());
        QCOMPARE(effect->property("deviation").toReal(), 10.0);
        // The radius is twice the deviation: 10.0 gives 20.
        QCOMPARE(effect->property("radius").toInt(), 20);
        auto* source = effect->property("source").value<QObject*>();
        QVERIFY(source);
        QCOMPARE(source->property("sourceItem").value<QObject*>(),
                 blur->parentItem()->property("scene").value<QObject*>());
        // The blurred item must be the root of the screens. If it contained the dialog, the dialog
        // would be blurred along with what lies beneath it.
        QCOMPARE(source->property("sourceItem").value<QQuickItem*>(), app.root());
        // The loader was switched on by hand, so it is switched off again before the dialog closes
        // in its usual way.
        blur->setProperty("active", false);
        app.click(QStringLiteral("okButton"));
        QTRY_VERIFY(!app.topDialog());
    }

    void contactButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("chat, not opened") << "chatButton" << false;
        QTest::newRow("page, not opened") << "pageButton" << false;
        QTest::newRow("page, opened") << "pageButton" << true;
    }
    void contactButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        RootView& app = m_root.fresh();
        app.urls->result = opens;
        QVERIFY(app.openPage(QStringLiteral("AboutAppView")));
        tap(app, button);
        // The build's own addresses (empty unless the build names them).
        const bool configured = button == QLatin1String("chatButton") ? AboutController::chatAddress().isValid()
                                                                      : AboutController::pageAddress().isValid();
        // Two things must hold for a page to open: the build has an address and the system accepts
        // it. Without an address the notice is due even in the row where the system would have
        // opened it.
        if (opens && configured) {
            QCOMPARE(app.urls->launched.size(), 1);
            QVERIFY(!snackbar().isShowing());
        } else {
            QCOMPARE(notice(), QStringLiteral("خطأ / لا يمكن فتح الرابط"));
        }
        // An address the system opens shows nothing; one it does not, the notice.
        snackbar().dismiss();
        auto* controller = qobject_cast<AboutController*>(app.find(QStringLiteral("aboutController")));
        QVERIFY(controller);
        // This part does not depend on the build's addresses: the controller is given a fixed one,
        // so both answers of the system are tested in every build. The address is recorded also
        // when the system refuses it.
        QCOMPARE(controller->launchUrl(QUrl(QStringLiteral("https://example.com/page"))), opens);
        QCOMPARE(app.urls->launched.last(), QUrl(QStringLiteral("https://example.com/page")));
        QCOMPARE(snackbar().isShowing(), !opens);
    }

    // These are static functions that take their input as arguments, so the case needs no root
    // view and no particular build.
    void contactAddresses()
    {
        // Only the digits of the number go into the address: "+20 100-123" loses its plus sign,
        // blank and hyphen and becomes 20100123.
        QCOMPARE(AboutController::chatAddress(QStringLiteral("https://wa.me/"), QStringLiteral("+20 100-123"))
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://wa.me/20100123"));
        // Without a number there is nobody to write to, and a base address that is not https is
        // refused, so both give an invalid URL. contactButtons reads that as "not configured".
        QVERIFY(!AboutController::chatAddress(QStringLiteral("https://wa.me/"), QString()).isValid());
        QVERIFY(!AboutController::chatAddress(QStringLiteral("http://wa.me/"), QStringLiteral("0100")).isValid());
        // Blanks around a page address are dropped. Script and local file addresses are refused,
        // as these would make the system run or open something other than a web page, and an empty
        // text gives an invalid URL.
        QCOMPARE(AboutController::pageAddress(QStringLiteral(" https://example.com/shop ")),
                 QUrl(QStringLiteral("https://example.com/shop")));
        QVERIFY(!AboutController::pageAddress(QStringLiteral("javascript:alert(1)")).isValid());
        QVERIFY(!AboutController::pageAddress(QStringLiteral("file:///etc/passwd")).isValid());
        QVERIFY(!AboutController::pageAddress(QString()).isValid());
        // What follows the plus sign is the build number, which is not shown: "1.3.1+19" becomes
        // "1.3.1". A version without one, such as "2.0", is shown whole.
        QCOMPARE(AboutController::versionTextOf(QStringLiteral("1.3.1+19")), QStringLiteral("الإصدار 1.3.1"));
        QCOMPARE(AboutController::versionTextOf(QStringLiteral("2.0")), QStringLiteral("الإصدار 2.0"));
    }
};

MERVATO_TEST_MAIN(TestSettingsViews)
#include "tst_settings_views.moc"
