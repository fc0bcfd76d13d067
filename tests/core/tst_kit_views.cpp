// The design system's QML pieces, each shown on a page of the program's root
// view: every file loads without a warning (and opens its popup where it has
// one), and the dialogs, notices, pickers, table, autocomplete field and
// wheel scrolling behave as screens rely on. One root view serves the whole
// program; each case loads its piece on the same page.
//
// With MERVATO_KIT_SHOW set, the program instead shows the gallery in the
// root view until the window is closed (for screenshots); MERVATO_KIT_OPEN
// names a dialog to open on it and MERVATO_KIT_DARK=1 starts it dark.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "root_view_fixture.h"
#include "services/settings/theme_service.h"
#include "test_support.h"

#include <QtQuickTest/quicktest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

using mervato::AppSnackbar;
using mervato::AppTheme;

namespace {

// The gallery of the kit's pieces is a test's screen: it lives beside the
// test, not in the program.
const QString kGallery =
    QUrl::fromLocalFile(QStringLiteral(MERVATO_SOURCE_DIR "/tests/core/KitGalleryView.qml")).toString();

// A QML file in a temporary folder that imports the app module.
QString writeQml(const QString& name, const QString& body)
{
    // The folder is made on the first call and shared by the whole run, so two pieces with one
    // name would share one file. The QML engine also caches what it loaded by URL, so a rewritten
    // file could still show its old content. Give each different body its own name.
    static const QString dir = testsupport::freshDir(QStringLiteral("kit-qml"));
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".qml");
    QFile file(path);
    // Stops the whole program at once. Otherwise a folder that cannot be written would show up as
    // a timeout in each case that loads a piece, far from the cause.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("import QtQuick\nimport QtQuick.Controls.Basic\nimport Mervato\n");
    // QML source is read as UTF-8, and most texts here are Arabic, so a local encoding would
    // garble them.
    file.write(body.toUtf8());
    return QUrl::fromLocalFile(path).toString();
}

// A piece holding `snippet`, mirrored like the program's root view (whose
// notice host shows its notices).
QString wrap(const QString& name, const QString& snippet)
{
    // The snippet lands inside an Item whose id is `root`, so it can declare properties and
    // functions on the piece itself, and pass `root` to the calls that open a dialog. A snippet
    // with a placeholder of its own must have it filled before it comes here, as the only argument
    // given here is the snippet.
    return writeQml(name,
                    QStringLiteral("Item {\n id: root\n LayoutMirroring.enabled: true\n"
                                   " LayoutMirroring.childrenInherit: true\n%1\n}\n")
                        .arg(snippet));
}

// How each kit file is loaded: a snippet placed in a wrapper page.
QList<std::pair<QString, QString>> kitCases()
{
    // A zero interval timer fires once, from the event loop, after the whole piece has been made.
    // Opening straight from the snippet would run while the piece is still being built. A snippet
    // that adds this text must give its popup the id `p`.
    const QString openLater = QStringLiteral(" Timer { interval: 0; running: true; onTriggered: p.open() }\n");
    // The first string is the file's name without its suffix. It is matched against the files on
    // disk and also becomes the data tag and the temporary file's name, so it must be unique and
    // plain ASCII. Dates in the snippets are JavaScript dates, whose months count from zero: new
    // Date(2024, 2, 3) is 3 March.
    return {
        {"AppBackdrop", "AppBackdrop { width: 300; height: 200; blurRadius: 10 }"},
        {"AppBadge", "AppBadge { label: \"مرتجع جزئي\"; tint: \"#F59E0B\" }"},
        {"AppNameLabel", "Row { spacing: 6; AppNameLabel { text: \"جبنة بيضاء\" } AppBadge { label: \"قطعة\" } }"},
        {"AppBottomSheet",
         "AppBottomSheet { id: p; content: Component { Label { text: \"محتوى\"; height: 80 } } }" + openLater},
        {"AppBottomSheets",
         "Timer { interval: 0; running: true; onTriggered: AppBottomSheets.show(root, c) }\n"
         " Component { id: c; Label { text: \"محتوى\" } }"},
        {"AppButton",
         "Row { AppButton { text: \"حفظ\"; iconName: \"save\" } AppButton { text: \"إلغاء\"; variant: \"text\" } "
         "AppButton { text: \"تصدير\"; variant: \"outlined\" } AppButton { text: \"إضافة\"; variant: \"tonal\"; "
         "loading: true } }"},
        {"AppCalendarMonth",
         "AppCalendarMonth { year: 2024; monthNumber: 2; first: new Date(2024, 1, 10); last: new Date(2024, 1, 20) }"},
        {"AppCard", "AppCard { width: 300; Label { text: \"بطاقة\" } }"},
        {"AppChip",
         "Row { AppChip { text: \"الكل\"; iconName: \"grid_view\"; selected: true } AppChip { text: \"اختر شهراً\"; "
         "dropDown: true } }"},
        {"AppConfirmDialog",
         "AppConfirmDialog { id: p; title: \"تأكيد\"; message: \"رسالة\"; confirmText: \"حفظ\" }" + openLater},
        {"AppDatePickerDialog", "AppDatePickerDialog { id: p; mode: \"range\" }" + openLater},
        {"AppDatePickers",
         "Timer { interval: 0; running: true; onTriggered: AppDatePickers.pickYear(root, { yearMode: \"grid\" }, "
         "function(d) {}) }"},
        {"AppDateRangePicker",
         "AppDateRangePicker { initialStart: new Date(2024, 2, 3); initialEnd: new Date(2024, 2, 9) }"},
        {"AppDayPicker",
         "AppDayPicker { minimumDate: new Date(2000, 0, 1); maximumDate: new Date(2100, 0, 1); initialDate: new "
         "Date(1990, 5, 5) }"},
        {"AppDialog", "AppDialog { id: p; contentItem: Label { text: \"حوار\"; padding: 24 } }" + openLater},
        {"AppDialogHeader", "AppDialogHeader { width: 400; title: \"عنوان\"; iconName: \"info\" }"},
        // Every dialog and sheet holds one; here with unsaved work.
        {"AppLeaveGuard",
         "AppDialog { id: p; unsavedWork: typedInput; contentItem: TextField { text: \"نص\" } }" + openLater},
        {"AppDialogs",
         "Timer { interval: 0; running: true; onTriggered: AppDialogs.confirmAction(root, \"عنوان\", \"رسالة\", "
         "\"موافق\", \"#6366F1\", function() {}) }"},
        {"AppIcon", "AppIcon { name: \"storefront\" }"},
        {"AppIconButton", "AppIconButton { iconName: \"search\"; toolTip: \"بحث\" }"},
        {"AppInfoCard",
         "Row { AppInfoCard { iconName: \"event\"; label: \"التاريخ\"; value: \"2024-03-05\" } "
         "AppInfoCard { label: \"مدة الصلاحية\"; value: \"غير محدد\"; valueColor: \"#F59E0B\" } }"},
        {"AppLoader", "AppLoader { width: 200; height: 40; sourceComponent: Component { Label { text: \"محمّل\" } } }"},
        {"AppSheetSlot",
         "AppSheetSlot { width: 300; availableHeight: 200; sourceComponent: Component { Label { text: \"محتوى\" } } "
         "}"},
        {"AppTableCell",
         "AppTableCell { width: 120; height: 40; value: \"قيمة\"; sourceComponent: Component { Label { "
         "readonly property AppTableCell cell: parent as AppTableCell; text: cell ? String(cell.value) : \"\" } } }"},
        {"AppListRow",
         "AppListRow { width: 400; text: \"فاتورة\"; subtitle: \"اليوم\"; iconName: \"receipt\"; trailingText: \"12\" "
         "}"},
        {"AppMenu",
         "AppButton { id: b; text: \"⋮\" }\n AppMenu { id: p; entries: [ { key: \"sort\", label: \"خيارات الفرز\", "
         "glyph: \"sort\" }, { key: \"export\", label: \"تصدير إكسيل\", glyph: \"file_download\" } ] }\n"
         " Timer { interval: 0; running: true; onTriggered: p.openBelow(b) }"},
        {"AppMonthNavigator", "AppMonthNavigator { width: 300; title: \"مارس 2024\"; canGoBack: false }"},
        {"AppMonthPicker", "AppMonthPicker { minimumDate: new Date(2024, 2, 15); maximumDate: new Date(2024, 10, 2) }"},
        {"AppSnackbarHost", "Timer { interval: 0; running: true; onTriggered: AppSnackbar.success(\"نجاح\", \"تم\") }"},
        {"AppTabBar",
         "AppTabBar { width: 400; AppTabButton { text: \"المشتريات\" } AppTabButton { text: \"المرتجعات\" } }"},
        {"AppTabButton", "TabBar { AppTabButton { text: \"أ\"; iconName: \"home\" } }"},
        {"AppTable",
         "AppTable { width: 600; height: 300; model: [{a: 1, b: \"س\"}, {a: 2, b: \"ص\"}]; "
         "columns: [{title: \"أ\", role: \"a\", width: 80}, {title: \"ب\", role: \"b\", sortable: true}] }"},
        {"AppTextField",
         "AppTextField { width: 300; label: \"الاسم\"; iconName: \"person\"; clearButton: true; text: \"س\"; "
         "errorText: \"خطأ\" }"},
        {"AppWaitDialog", "AppWaitDialog { active: true }"},
        {"AppYearPicker",
         "Column { AppYearPicker { minimumDate: new Date(2020, 0, 1) } AppYearPicker { mode: \"grid\" } }"},
        {"ResponsiveContent",
         "ResponsiveContent { anchors.fill: parent; maxWidth: 1050; Rectangle { anchors.fill: parent } }"},
        {"CardShimmer", "CardShimmer { width: 400 }"},
        {"DialogHelper",
         "Timer { interval: 0; running: true; onTriggered: DialogHelper.showSuccessDialog(root, \"تم\", \"نجاح\") }"},
        {"EditInstructionsDialog", "EditInstructionsDialog { id: p }" + openLater},
        {"ExistingProductDialog", "ExistingProductDialog { id: p; message: \"المنتج موجود\" }" + openLater},
        {"ListShimmer", "ListShimmer { width: 400; itemCount: 3 }"},
        {"LossWarningDialog", "LossWarningDialog { id: p; totalCost: 120; netSale: 100 }" + openLater},
        {"PrivacyPolicyDialog", "PrivacyPolicyDialog { id: p }" + openLater},
        {"ProgressRing", "ProgressRing { }"},
        {"AppScrollBar",
         "ListView { width: 200; height: 100; model: 30; contentY: 200; delegate: Rectangle { width: 200; height: 20 } "
         "ScrollBar.vertical: AppScrollBar { active: true } }"},
        {"AppScrollView",
         "AppScrollView { width: 200; height: 100; TextArea { text: \"سطر\\nسطر\\nسطر\\nسطر\\nسطر\\nسطر\" } }"},
        {"ShimmerHelper", "Component.onCompleted: ShimmerHelper.buildListShimmer(root, { height: 90, itemCount: 6 })"},
        {"SuccessDialog", "SuccessDialog { id: p; title: \"نجاح\"; message: \"تم\" }" + openLater},
        {"MouseHorizontalScroll",
         "MouseHorizontalScroll { width: 300; height: 44; ListView { anchors.fill: parent; "
         "orientation: ListView.Horizontal; model: 10; delegate: AppChip { text: \"شريحة\" } } }"},
        {"PremiumAutocompleteField",
         "PremiumAutocompleteField { width: 300; label: \"الوحدة\"; options: [\"قطعة\", \"كيلو\"] }"},
    };
}

// Whether the snippet opens a dialog or a sheet once it is made.
bool opensPopup(const QString& snippet)
{
    // This is a plain text search, so it follows how the snippets above are written. One that
    // opens its popup by another call, such as p.openBelow(b), does not match and is not waited
    // for. A new way of opening must be added here if the case is to check that the popup really
    // appears.
    for (const char* opener : {"p.open()", "AppBottomSheets.show", "AppDialogs.", "AppDatePickers.", "DialogHelper."})
        if (snippet.contains(QLatin1String(opener)))
            return true;
    return false;
}

// The first visible item under `root` whose text is `text`.
QQuickItem* findText(QQuickItem* root, const QString& text)
{
    // Null is accepted so that a caller can pass on the result of a lookup unchecked; nothing is
    // found then.
    if (!root)
        return nullptr;
    // An item without a text property reads as an empty string, so searching for an empty text
    // would match the first visible item of any kind. Visibility here includes the ancestors:
    // nothing inside a hidden item can match, even if its own flag is set.
    if (root->isVisible() && root->property("text").toString() == text)
        return root;
    // The search goes depth first through the visual children, parent before child, which reaches
    // delegates and content placed by a view whatever object owns them.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findText(child, text))
            return found;
    }
    return nullptr;
}

// The program's root view the whole test program shares, and the page the
// pieces are shown on (a Loader, so a case swaps its piece without a page
// transition).
testsupport::RootView* g_app = nullptr;
// A guarded pointer, because the root view may close and destroy the page during a case, as the
// one on closing the top dialog makes it do. It then reads as null, and init() opens a new page
// for the next case.
QPointer<QQuickItem> g_page;

// Usable only between initTestCase() and cleanupTestCase(), while g_app is set.
QQuickWindow* window()
{
    return g_app->window();
}

// Shows the piece of `url` on the page (with `properties`), as the page's
// only content, and gives it once it is made.
QQuickItem* load(const QString& url, const QVariantMap& properties = {})
{
    if (!g_page)
        return nullptr;
    // The function is found by its name and argument types at run time, so this call and the page
    // source written in init() must change together. A mismatch is not a compile error: nothing is
    // loaded, and the wait below runs out.
    QMetaObject::invokeMethod(g_page, "show", Q_ARG(QUrl, QUrl(url)), Q_ARG(QVariant, QVariant(properties)));
    // An empty URL unloads the piece, which is how cleanup() uses it. No new piece will come, so
    // waiting would only cost the full three seconds.
    if (url.isEmpty())
        return nullptr;
    // Read anew at each try, since the property is an alias of the loader's item and changes when
    // the piece is swapped. cleanup() has emptied the page after the previous case, so a piece
    // that is not null here is the new one.
    auto piece = [] { return g_page->property("piece").value<QQuickItem*>(); };
    if (!QTest::qWaitFor([&] { return piece() != nullptr; }, 3000))
        return nullptr;
    // Positions and sizes are settled after the piece exists. Without this wait a test could click
    // where an item was before its layout ran.
    if (!g_app->waitForLayout())
        return nullptr;
    return piece();
}

// An item of the piece or of its popups (which live in the window's overlay).
QQuickItem* find(const QString& name)
{
    // The piece is searched first and the root view second, so a name used in both gives the
    // piece's item. A lookup by name returns a single item: where two parts of a piece use the
    // same name, search within the part instead, as the year and month picker test does.
    QQuickItem* piece = g_page ? g_page->property("piece").value<QQuickItem*>() : nullptr;
    if (piece) {
        if (auto* found = piece->findChild<QQuickItem*>(name))
            return found;
    }
    return g_app->item(name);
}

void click(QQuickItem* item)
{
    // A failed check in a helper returns from the helper alone. The test is marked as failed but
    // goes on, so a test that uses the item itself afterwards needs its own check for null.
    QVERIFY(item);
    g_app->click(item);
}

// The point is in window coordinates. The tests tap at (5, 5) to hit the area beside a dialog: in
// the 1280 wide window a sheet 680 wide covers x from 300 to 980, so the corner is well outside
// it.
void clickAt(QPoint point)
{
    g_app->clickAt(point);
}

// The event aims at the middle of the item, worked out at each call, so it still hits after the
// page around the item has scrolled. For a wrapper 400 by 44 that is (200, 22) in its own
// coordinates. A delta of 120 is one notch of a common wheel, and a negative vertical one turns it
// down.
void wheel(QQuickItem* over, QPoint angleDelta)
{
    const QPointF local(over->width() / 2, over->height() / 2);
    const QPointF scene = over->mapToScene(local);
    QWheelEvent event(scene, window()->mapToGlobal(scene.toPoint()), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sending, unlike posting, delivers the event before the call returns, so a test can read a
    // position changed by the handler on the next line.
    QCoreApplication::sendEvent(window(), &event);
}

// Sheets and date pickers count here as well as dialogs. Tests poll this number with a QTRY macro
// where they expect a change, because opening and closing may take several turns of the event
// loop.
int openDialogs()
{
    return mervato::AppDialogs::instance().openCount();
}

void setDark(bool dark)
{
    auto* theme = g_app->service<mervato::ThemeService>();
    // The service call used here is a toggle and takes no target, so calling it without looking
    // first would turn a theme that is already right into the wrong one. The comparison also makes
    // a repeated call free of any theme change.
    if (theme->darkMode() != dark)
        theme->switchTheme();
    // Compared without waiting: AppTheme must follow the service within the same call. Otherwise a
    // piece loaded next could start in the old theme.
    QCOMPARE(AppTheme::instance().dark(), dark);
}

QStringList kitFilesOnDisk()
{
    QStringList names;
    const QString root = QStringLiteral(MERVATO_SOURCE_DIR "/app/");
    // Subfolders are not searched, and a folder that does not exist gives an empty list with no
    // error. When kit files move, this list has to follow, or the check of load cases passes
    // without looking at them.
    for (const QString& sub : {QStringLiteral("core/design_system"), QStringLiteral("core/utils")}) {
        const QStringList files = QDir(root + sub).entryList({QStringLiteral("*.qml")}, QDir::Files);
        // Drops the four characters of ".qml", so "AppCard.qml" becomes "AppCard", the form used
        // as the first string of a load case.
        for (const QString& f : files)
            names.append(f.chopped(4));
    }
    // presentation/common holds what several subsystems share; the kit's own two live there.
    names << QStringLiteral("PremiumAutocompleteField") << QStringLiteral("MouseHorizontalScroll");
    return names;
}

} // namespace

// Qt Test runs initTestCase() once at the start and cleanupTestCase() once at the end, with init()
// and cleanup() around each test and each data row. A slot ending in _data fills the rows for the
// slot of the same name. This class owns the root view, and the free helpers above reach it
// through g_app.
class TestKitViews : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::RootView> m_app;

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<testsupport::RootView>();
        g_app = m_app.get();
    }
    void cleanupTestCase()
    {
        // The shared pointers are cleared before the view is destroyed, so no helper can reach a
        // page or window that is being torn down.
        g_page = nullptr;
        g_app = nullptr;
        m_app.reset();
    }

    // Every case starts on an empty page (in the light theme unless its
    // data asks otherwise), and nothing may warn meanwhile (the root view
    // fails the test at once).
    void init()
    {
        // Runs before the check of the page below, so that check sees the state the reset leaves
        // behind.
        m_app->resetBetweenTests();
        // True in the first case, and again after a case in which the page was closed. Otherwise
        // the page stays open and only the content of its loader changes. The names `piece` and
        // `show` are what load() and find() look for.
        if (!g_page)
            g_page = m_app->openPage(writeQml(QStringLiteral("KitPage"),
                                              QStringLiteral("Item {\n property alias piece: loader.item\n"
                                                             " function show(url: url, properties: var): void {"
                                                             " loader.setSource(url, properties) }\n"
                                                             " Loader { id: loader; anchors.fill: parent }\n}\n")));
        QVERIFY(g_page);
        // One test makes the window lower, and several rely on exact numbers from this size, such
        // as a sheet's x of (1280 - 680) / 2 = 300. Setting it for each case keeps the tests
        // independent of their order.
        window()->resize(1280, 720);
        // The tag is null in a test without data rows, hence the first half of the condition. A
        // row whose tag contains "dark" is left in the theme of the case before it, so its test
        // has to call setDark() itself.
        if (!QTest::currentDataTag() || !QByteArray(QTest::currentDataTag()).contains("dark"))
            setDark(false);
    }
    void cleanup()
    {
        // Dialogs are closed while the piece that opened them still exists. Unloading the piece
        // first would take away the item they were opened from while they are on screen.
        m_app->closeDialogs();
        if (g_page)
            load(QString());
    }

    void everyKitFileHasALoadCase()
    {
        // The check runs one way, from the files to the cases. A case left behind for a removed
        // file is caught by the load test instead, because its snippet then names a type that
        // cannot be found.
        QStringList covered;
        for (const auto& c : kitCases())
            covered.append(c.first);
        for (const QString& name : kitFilesOnDisk())
            QVERIFY2(covered.contains(name), qPrintable(name + QStringLiteral(".qml has no load case")));
    }

    void kitFileLoadsClean_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<bool>("dark");
        // Dark first, then light: the theme changes twice, not at each row.
        for (const bool dark : {true, false}) {
            // The theme is part of the tag, as in "AppCard dark", which is what init() looks for
            // when it decides whether to go back to light.
            for (const auto& c : kitCases())
                QTest::newRow(qPrintable(c.first + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))))
                    << c.second << dark;
        }
    }
    void kitFileLoadsClean()
    {
        QFETCH(QString, snippet);
        QFETCH(bool, dark);
        setDark(dark);
        // Turns "AppCard dark" into "AppCard_dark". The two themes thus load from two files, and
        // the second is built afresh instead of coming from the engine's cache of the first.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QQuickItem* view = load(wrap(name, snippet));
        QVERIFY(view);
        // A piece that opens a popup has it open, drawn on a frame.
        if (opensPopup(snippet))
            QVERIFY(g_app->waitForDialog());
        // Many items do their layout in the polish step just before a frame. Waiting for it makes
        // a warning raised there appear while this row is still running, so it is blamed on the
        // right piece.
        QVERIFY(QQuickTest::qWaitForPolish(window()));
    }

    void galleryLoadsClean_data()
    {
        QTest::addColumn<QString>("openOnStart");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            // Fourteen values in two themes make 28 rows. The empty one shows the gallery with
            // nothing opened on it; each of the others is passed to the gallery as the name of
            // what to open.
            for (const char* which : {"", "confirm", "delete", "loss", "success", "edit", "existing", "privacy",
                                      "sheet", "day", "range", "month", "year", "snackbar"})
                QTest::newRow(qPrintable((dark ? QStringLiteral("dark ") : QStringLiteral("light ")) + which))
                    << QString::fromLatin1(which) << dark;
        }
    }
    void galleryLoadsClean()
    {
        QFETCH(QString, openOnStart);
        QFETCH(bool, dark);
        setDark(dark);
        // The value is set as an initial property, so the gallery already has it when its own
        // start code runs.
        QQuickItem* view = load(kGallery, {{QStringLiteral("openOnStart"), openOnStart}});
        QVERIFY(view);
        // A notice is not counted among the open dialogs, so this value is checked through the
        // notice's own state. For the rest the count must be exactly 1, which would also catch a
        // gallery that opens two.
        if (openOnStart == QLatin1String("snackbar"))
            QTRY_VERIFY(AppSnackbar::instance().isShowing());
        else if (!openOnStart.isEmpty())
            QTRY_COMPARE(openDialogs(), 1);
        QVERIFY(QQuickTest::qWaitForPolish(window()));
    }

    void tapOutsideAConfirmationRunsNothing()
    {
        // The callback counts its runs in a property of the piece. A counter shows a wrong second
        // run where a flag would not, and it can be read after the dialog is gone.
        QQuickItem* view =
            load(wrap(QStringLiteral("tapOutside"),
                      QStringLiteral(
                          " property int runs: 0\n"
                          " function ask() { AppDialogs.confirmDelete(root, \"حذف؟\", function() { runs += 1 }) }\n")));
        QVERIFY(view);
        // The dialog is asked for after load() has returned, when the piece is in the window and
        // laid out.
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        clickAt(QPoint(5, 5));
        QTRY_COMPARE(openDialogs(), 0);
        QVERIFY(g_app->waitForLayout()); // what the close queued has run
        QCOMPARE(view->property("runs").toInt(), 0);
    }

    void confirmDeleteTextsAndSuccessNotice_data()
    {
        // The options are JavaScript source, pasted as the last argument of the call. An empty
        // notice means that none may be shown; a missing and an empty success message must behave
        // alike.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no named arguments") << "{}"
                                            << "";
        QTest::newRow("empty success message") << "{ successMessage: \"\" }"
                                               << "";
        QTest::newRow("success message") << "{ successMessage: \"تم حذف المنتج\" }"
                                         << "تم حذف المنتج";
    }
    void confirmDeleteTextsAndSuccessNotice()
    {
        QFETCH(QString, options);
        QFETCH(QString, notice);
        // The tag gives each row its own file, such as "delete_success_message", since the three
        // bodies differ in their options.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        // closedFirst is recorded inside the callback, because only there can the order be seen:
        // by the time the test polls, the dialog would be closed in either order. Code that opens
        // another dialog from such a callback depends on this order.
        QQuickItem* view =
            load(wrap(QStringLiteral("delete_") + tag,
                      QStringLiteral(" property int runs: 0\n"
                                     " property bool closedFirst: false\n"
                                     " property var dialog: null\n"
                                     " function ask() { dialog = AppDialogs.confirmDelete(root, \"حذف؟\", function() {"
                                     "   closedFirst = AppDialogs.openCount === 0; runs += 1 }, %1) }\n")
                          .arg(options)));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        // The dialog is taken from the value the call returns, so its texts are checked on the
        // object and not on whatever labels show them. None of the rows passes these texts, so
        // what is compared below are the defaults.
        auto* dialog = view->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("تأكيد الحذف"));
        QCOMPARE(dialog->property("confirmText").toString(), QStringLiteral("حذف"));
        QCOMPARE(dialog->property("cancelText").toString(), QStringLiteral("إلغاء"));
        QCOMPARE(dialog->property("accent").value<QColor>(), QColor::fromRgba(0xFFEF4444));

        click(find(QStringLiteral("confirmButton")));
        // Polled, because the callback runs after the dialog has closed and not within the click.
        // The checks that follow need no polling: the notice must be up, or ruled out, as soon as
        // the callback has run.
        QTRY_COMPARE(view->property("runs").toInt(), 1);
        QVERIFY(view->property("closedFirst").toBool());
        auto& bar = AppSnackbar::instance();
        if (notice.isEmpty()) {
            QVERIFY(!bar.isShowing());
        } else {
            QVERIFY(bar.isShowing());
            QCOMPARE(bar.title(), QStringLiteral("تم بنجاح"));
            QCOMPARE(bar.message(), notice);
            // This notice differs from the default, which appears at the top of the window as the
            // notice host test shows. It also takes the red of the dialog's accent instead of a
            // colour for success.
            QVERIFY(bar.atBottom());
            QCOMPARE(bar.backgroundColor(), QColor::fromRgba(0xFFEF4444));
            QCOMPARE(bar.borderRadius(), 12.0);
            QCOMPARE(bar.marginHorizontal(), 16.0);
        }
    }

    void cancelClosesTheNoticeFirst()
    {
        // The callback must not run at any point here: the first click is spent on the notice, and
        // the second cancels.
        QQuickItem* view = load(
            wrap(QStringLiteral("cancelNotice"),
                 QStringLiteral(" property int runs: 0\n"
                                " function ask() { AppDialogs.confirmAction(root, \"عنوان\", \"رسالة\", \"موافق\", "
                                "\"#6366F1\", function() { runs += 1 }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        // Shown while the dialog is already open, so that the click on cancel finds both of them
        // on screen.
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("رسالة"));
        QVERIFY(g_app->waitForDialog());
        QVERIFY(g_app->waitForLayout());
        // The first cancel closes the notice only; the second the dialog.
        click(find(QStringLiteral("cancelButton")));
        // Checked without polling: the notice must be marked as gone within the click itself.
        QVERIFY(!AppSnackbar::instance().isShowing());
        // A close would have started its exit at once.
        QVERIFY(g_app->waitForLayout());
        QCOMPARE(openDialogs(), 1);
        // A popup that is on its way out is no longer `opened`, though it may still be counted.
        // Looking at both catches a close that has begun but not finished.
        QVERIFY(g_app->topDialog() && g_app->topDialog()->property("opened").toBool());
        click(find(QStringLiteral("cancelButton")));
        QTRY_COMPARE(openDialogs(), 0);
        QVERIFY(g_app->waitForLayout()); // what the close queued has run
        QCOMPARE(view->property("runs").toInt(), 0);
    }

    void closeTopDialogClosesDialogsThenAsksForThePage()
    {
        // The result starts as "none", so a dialog that never resolves can be told from one that
        // resolves with no value, which String() turns into "undefined".
        QQuickItem* view = load(
            wrap(QStringLiteral("closeTop"),
                 QStringLiteral(
                     " property var dialog: null\n"
                     " property string result: \"none\"\n"
                     " Component { id: custom; AppDialog { contentItem: Label { text: \"حوار\"; padding: 24 } } }\n"
                     " function show() { dialog = AppDialogs.open(root, custom, {});"
                     "   dialog.resolved.connect(function(r) { result = String(r) }) }\n")));
        QVERIFY(view);
        auto& dialogs = mervato::AppDialogs::instance();
        // The spy records from here on, so the count must still be zero after the dialog closes
        // and become one with the second call. That shows a call does one of the two things, not
        // both.
        QSignalSpy pageRequests(&dialogs, &mervato::AppDialogs::closePageRequested);
        QMetaObject::invokeMethod(view, "show");
        QTRY_COMPARE(dialogs.openCount(), 1);
        // A guarded pointer turns null when the dialog is destroyed, which is how the test below
        // sees that a closed dialog is not kept.
        QPointer<QObject> dialog = view->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        // The top dialog closes with no result, and goes away.
        dialogs.closeTopDialog();
        QTRY_COMPARE(dialogs.openCount(), 0);
        QTRY_COMPARE(view->property("result").toString(), QStringLiteral("undefined"));
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(pageRequests.count(), 0);
        // With nothing open, the page stack is asked to go back: the root
        // view closes the page the piece is on.
        const int depth = g_app->pageDepth();
        dialogs.closeTopDialog();
        QCOMPARE(pageRequests.count(), 1);
        // This takes away the page that all cases share. cleanup() and load() accept its absence,
        // and init() opens another, so the following cases are not affected.
        QTRY_COMPARE(g_app->pageDepth(), depth - 1);
    }

    void snackbarHostShowsTheNotice()
    {
        // The piece is empty on purpose: the notice must come from the root view's own host, with
        // no help from the page.
        QQuickItem* view = load(wrap(QStringLiteral("host"), QString()));
        QVERIFY(view);
        AppSnackbar::instance().error(QStringLiteral("خطأ"), QStringLiteral("تعذر الحفظ"));
        QQuickItem* title = nullptr;
        // The lookup is inside the polled condition, so it is repeated until the host has made the
        // item. Looking once before the wait could keep a null.
        QTRY_VERIFY((title = find(QStringLiteral("snackTitle"))) && title->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("خطأ"));
        QCOMPARE(find(QStringLiteral("snackMessage"))->property("text").toString(), QStringLiteral("تعذر الحفظ"));
        // At the top of the window by default.
        QVERIFY(title->mapToScene(QPointF(0, 0)).y() < 100);
    }

    void bottomSheetSizeAndResult()
    {
        // The content asks for a height of 2000, far more than the window has, so that the sheet's
        // upper limit decides its height.
        QQuickItem* view = load(
            wrap(QStringLiteral("sheet"),
                 QStringLiteral(
                     " property var sheet: null\n"
                     " property var result: \"none\"\n"
                     " Component { id: tall; Item { implicitHeight: 2000 } }\n"
                     " function open() { sheet = AppBottomSheets.show(root, tall, function(r) { result = r }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "open");
        QTRY_COMPARE(openDialogs(), 1);
        auto* sheet = view->property("sheet").value<QObject*>();
        QVERIFY(sheet);
        // Its size follows its content once that is laid out.
        QTRY_COMPARE(sheet->property("width").toReal(), 680.0);
        // The sheet is centred: (1280 - 680) / 2 = 300.
        QTRY_COMPARE(sheet->property("x").toReal(), (1280.0 - 680.0) / 2);
        // The limit is 94 percent of the window's height, 720 * 0.94 = 676.8. Half a pixel of
        // slack lets a height rounded to 677 pass.
        QTRY_VERIFY(qAbs(sheet->property("height").toReal() - 720 * 0.94) <= 0.5);
        // A tap outside gives no result (handed over by a queued call once
        // the sheet has closed).
        clickAt(QPoint(5, 5));
        QTRY_COMPARE(openDialogs(), 0);
        // Both null and undefined count as no result. The starting value "none" is neither, so the
        // wait lasts until the callback has replaced it and cannot pass too early.
        QTRY_VERIFY(view->property("result").isNull() || !view->property("result").isValid());
    }

    void lossWarningAmountsAndResults_data()
    {
        // The button column holds an object name, and an empty one stands for a tap outside. The
        // results are texts, so that false, for going back to edit, and undefined, for no answer,
        // stay apart.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        QTest::newRow("continue") << "continueButton"
                                  << "true";
        QTest::newRow("edit") << "editButton"
                              << "false";
        QTest::newRow("tap outside") << ""
                                     << "undefined";
    }
    void lossWarningAmountsAndResults()
    {
        QFETCH(QString, button);
        QFETCH(QString, result);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QQuickItem* view = load(wrap(QStringLiteral("loss_") + tag,
                                     QStringLiteral(" property string result: \"none\"\n"
                                                    " function ask() { DialogHelper.showLossWarningDialog(root, 120, "
                                                    "100, function(r) { result = String(r) }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        QStringList amounts;
        for (const char* row : {"costRow", "netRow", "lossRow"}) {
            QQuickItem* r = find(QString::fromLatin1(row));
            QVERIFY(r);
            // The amount is expected to be the last visual child of its row. An item added after
            // it would be read in its place.
            const auto labels = r->childItems();
            amounts.append(labels.last()->property("text").toString());
        }
        // The loss is the cost less the net sale, 120 - 100 = 20, and each amount is shown with
        // two decimals.
        QCOMPARE(amounts, (QStringList{"120.00", "100.00", "20.00"}));
        if (button.isEmpty())
            clickAt(QPoint(5, 5));
        else
            click(find(button));
        QTRY_COMPARE(view->property("result").toString(), result);
    }

    void editInstructionsRunAfterClosing()
    {
        // ranAfterClose is taken within the callback, as the action after these instructions must
        // find no dialog still counted as open.
        QQuickItem* view =
            load(wrap(QStringLiteral("editInstructions"),
                      QStringLiteral(" property bool ranAfterClose: false\n"
                                     " property int runs: 0\n"
                                     " function ask() { DialogHelper.showEditInstructionsDialog(root, function() {"
                                     "   ranAfterClose = AppDialogs.openCount === 0; runs += 1 }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        click(find(QStringLiteral("continueButton")));
        QTRY_COMPARE(view->property("runs").toInt(), 1);
        QVERIFY(view->property("ranAfterClose").toBool());
    }

    void buildConfirmationDialogShowsNothingByItself()
    {
        QQuickItem* view = load(wrap(
            QStringLiteral("existing"),
            QStringLiteral(" property var dialog: null\n"
                           " property string result: \"none\"\n"
                           " function build() { dialog = DialogHelper.buildConfirmationDialog(root, \"المنتج موجود\");"
                           "   dialog.resolved.connect(function(r) { result = String(r) }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "build");
        // Gives an opening put off to a later turn of the event loop the time to happen. Without
        // the wait the count of zero below would prove little.
        QVERIFY(g_app->waitForLayout());
        QCOMPARE(openDialogs(), 0);
        auto* dialog = view->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        // The caller opens the dialog itself, after it has connected to `resolved`. This is the
        // difference from the helpers that show a dialog at once.
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_COMPARE(openDialogs(), 1);
        click(find(QStringLiteral("updateButton")));
        QTRY_COMPARE(view->property("result").toString(), QStringLiteral("true"));
    }

    void privacyPolicyScrolls()
    {
        QQuickItem* view =
            load(wrap(QStringLiteral("privacy"),
                      QStringLiteral(" function show() { DialogHelper.showPrivacyPolicyDialog(root) }\n")));
        QVERIFY(view);
        // A lower window makes the text taller than the space it gets, so there is something to
        // scroll. init() brings back the height of 720 for the next case.
        window()->resize(1280, 500);
        QMetaObject::invokeMethod(view, "show");
        QTRY_COMPARE(openDialogs(), 1);
        QQuickItem* scroller = find(QStringLiteral("policyScroller"));
        QVERIFY(scroller);
        // Waits for a real height first. Against a height of zero the comparison below would hold
        // for any text at all.
        QTRY_VERIFY(scroller->height() > 0);
        QVERIFY(scroller->property("contentHeight").toReal() > scroller->height());
        QVERIFY(
            find(QStringLiteral("policyText"))->property("text").toString().contains(QStringLiteral("\"جوجل درايف\"")));
        click(find(QStringLiteral("closeButton")));
        QTRY_COMPARE(openDialogs(), 0);
    }

    void expiryPickerOffersNothingBeforeTomorrow()
    {
        // The minimum and the initial date are both today, so startAfterInitial alone has to move
        // the first choice to tomorrow.
        QQuickItem* view = load(wrap(
            QStringLiteral("expiry"),
            QStringLiteral(" property var picked: null\n"
                           " function ask() { AppDatePickers.pickDate(root, { minimumDate: new Date(), maximumDate: "
                           "new Date(2100, 0, 1),"
                           "   initialDate: new Date(), startAfterInitial: true }, function(d) { picked = d }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        const QDate today = QDate::currentDate();
        // The cells are named by day number without a month. On 30 April, tomorrow is 1 May and
        // the picker shows May, where day_30 would be 30 May, a day that can be picked. That is
        // why the tap below depends on the month.
        const QDate tomorrow = today.addDays(1);
        // Today is shown only when tomorrow is in the same month; either way it cannot be picked.
        if (tomorrow.month() == today.month()) {
            QQuickItem* todayCell = find(QStringLiteral("day_%1").arg(today.day()));
            QVERIFY(todayCell);
            // A tap on today picks nothing.
            click(todayCell);
        }
        // Confirming straight away gives tomorrow: the first day offered.
        click(find(QStringLiteral("confirmButton")));
        // The property holds null until the callback runs, and null converts to an invalid date,
        // so this waits for the answer.
        QTRY_VERIFY(view->property("picked").toDateTime().isValid());
        QCOMPARE(view->property("picked").toDateTime().date(), tomorrow);
        // The date comes back as local midnight, without the time of day that new Date() carried
        // in.
        QCOMPARE(view->property("picked").toDateTime().time(), QTime(0, 0));
    }

    void rangePickerGivesWholeDaysOnConfirm()
    {
        // Months count from zero in JavaScript, so the bounds are 1 and 31 March 2024, and the
        // numbered cells below are days of March.
        QQuickItem* view = load(wrap(
            QStringLiteral("range"),
            QStringLiteral(" property var start: null\n"
                           " property var end: null\n"
                           " property int calls: 0\n"
                           " function ask() { AppDatePickers.pickDateRange(root, { minimumDate: new Date(2024, 2, 1),"
                           "   maximumDate: new Date(2024, 2, 31) }, function(r) { start = r.start; end = r.end; calls "
                           "+= 1 }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        QQuickItem* confirm = find(QStringLiteral("confirmButton"));
        QVERIFY(confirm);
        // Nothing to confirm until the range has both ends.
        QVERIFY(!confirm->isEnabled());
        click(find(QStringLiteral("day_9")));
        // One end is not enough. After the taps on 9, 3 and 12 the range is 3 to 12 March: the 3
        // lies before the 9 and replaces it as the start, and the 12 becomes the end.
        QVERIFY(!confirm->isEnabled());
        // A tap before the start starts again; the next tap ends the range.
        click(find(QStringLiteral("day_3")));
        click(find(QStringLiteral("day_12")));
        QTRY_VERIFY(confirm->isEnabled());
        click(confirm);
        // The count guards against a callback that runs once for each end of the range.
        QTRY_COMPARE(view->property("calls").toInt(), 1);
        // Compared with the start of the day in local time, as a JavaScript date made from year,
        // month and day is local too.
        QCOMPARE(view->property("start").toDateTime(), QDate(2024, 3, 3).startOfDay());
        QCOMPARE(view->property("end").toDateTime(), QDate(2024, 3, 12).startOfDay());
    }

    void dismissedPickerCallsNothing()
    {
        // Both ways to leave are tried in turn on one piece, cancel first and then a tap outside.
        // They share one counter, so the single check at the end covers them both.
        QQuickItem* view = load(wrap(
            QStringLiteral("dismiss"),
            QStringLiteral(" property int calls: 0\n"
                           " function ask() { AppDatePickers.pickMonth(root, {}, function(d) { calls += 1 }) }\n")));
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        click(find(QStringLiteral("cancelButton")));
        QTRY_COMPARE(openDialogs(), 0);
        QMetaObject::invokeMethod(view, "ask");
        QTRY_COMPARE(openDialogs(), 1);
        clickAt(QPoint(5, 5));
        QTRY_COMPARE(openDialogs(), 0);
        QVERIFY(g_app->waitForLayout()); // what the close queued has run
        QCOMPARE(view->property("calls").toInt(), 0);
    }

    void pickerStopsAtItsBounds()
    {
        // The bounds are 10 February and 20 March 2024, as months count from zero in the snippet.
        // They lie in two neighbouring months, so each arrow can be seen both enabled and
        // disabled.
        QQuickItem* view = load(wrap(QStringLiteral("bounds"),
                                     QStringLiteral(" AppDayPicker { objectName: \"day\"; minimumDate: new "
                                                    "Date(2024, 1, 10); maximumDate: new Date(2024, 2, 20);"
                                                    "   initialDate: new Date(1999, 0, 1) }\n")));
        QVERIFY(view);
        QQuickItem* picker = find(QStringLiteral("day"));
        QVERIFY(picker);
        // A start long before the bounds opens on the first allowed day.
        QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2024, 2, 10));
        QCOMPARE(picker->property("shownMonth").toInt(), 2);
        QQuickItem* previous = find(QStringLiteral("previousButton"));
        QQuickItem* next = find(QStringLiteral("nextButton"));
        // The month on show holds the lower bound, so there is nothing to go back to, while March
        // still has days on offer.
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        // Days outside the bounds take no tap; days inside do.
        click(find(QStringLiteral("day_9")));
        QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2024, 2, 10));
        click(find(QStringLiteral("day_11")));
        QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2024, 2, 11));
        click(next);
        QTRY_COMPARE(picker->property("shownMonth").toInt(), 3);
        QVERIFY(!next->isEnabled());
        // Past the upper bound by one day. The selection also stays on 11 February after the month
        // was changed, so paging alone does not pick a date.
        click(find(QStringLiteral("day_21")));
        QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2024, 2, 11));
        click(find(QStringLiteral("day_20")));
        QCOMPARE(picker->property("selectedDate").toDateTime().date(), QDate(2024, 3, 20));
    }

    void yearAndMonthPickersStopAtYearOne()
    {
        // The helper year() sets the year in a second step because the JavaScript constructor
        // reads years 0 to 99 as 1900 to 1999: new Date(3, 0, 1) would be 1903, not the year 3.
        QQuickItem* view = load(
            wrap(QStringLiteral("yearOne"),
                 QStringLiteral(" function year(n) { const d = new Date(2000, 0, 1); d.setFullYear(n); return d }\n"
                                " Column {\n"
                                "  AppYearPicker { objectName: \"years\"; minimumDate: root.year(-5); maximumDate: "
                                "root.year(6); initialDate: root.year(3) }\n"
                                "  AppMonthPicker { objectName: \"months\"; minimumDate: new Date(2024, 2, 15); "
                                "maximumDate: new Date(2024, 10, 2) }\n"
                                " }\n")));
        QVERIFY(view);
        QQuickItem* years = find(QStringLiteral("years"));
        QVERIFY(years);
        // Searched within the year picker, because the month picker beside it has a button of the
        // same name and find() would return just one of them.
        const auto back = years->findChildren<QQuickItem*>(QStringLiteral("previousButton"));
        QVERIFY(!back.isEmpty());
        QCOMPARE(years->property("selectedYear").toInt(), 3);
        // Two clicks lead from year 3 to year 1. The cap of ten ends the loop if the button never
        // turns itself off, and the checks below then fail instead of the test hanging.
        for (int i = 0; i < 10 && back.first()->isEnabled(); ++i)
            click(back.first());
        // Year 1 is the last offered: no year 0, no year before it.
        QCOMPARE(years->property("selectedYear").toInt(), 1);
        QVERIFY(!back.first()->isEnabled());

        QQuickItem* months = find(QStringLiteral("months"));
        QVERIFY(months);
        QCOMPARE(months->property("shownYear").toInt(), 2024);
        // One entry for each month, January first. The bounds, 15 March and 2 November, leave
        // index 2 to index 10 allowed: a month counts as soon as part of it lies within them.
        QCOMPARE(months->property("allowed").toList(),
                 (QVariantList{false, false, true, true, true, true, true, true, true, true, true, false}));
        // A month outside the bounds takes no tap and gives no date.
        click(find(QStringLiteral("month_11")));
        QCOMPARE(months->property("selectedMonth").toInt(), 11);
        click(find(QStringLiteral("month_12")));
        QCOMPARE(months->property("selectedMonth").toInt(), 11);
        // A picked month is given as its first day, so November gives 1 November. The refused tap
        // on December has left it as it was.
        QCOMPARE(months->property("selectedDate").toDateTime().date(), QDate(2024, 11, 1));
        const auto monthBack = months->findChildren<QQuickItem*>(QStringLiteral("previousButton"));
        // Both bounds lie in 2024, so there is no earlier year to go to.
        QVERIFY(!monthBack.first()->isEnabled());
    }

    void tableLaysColumnsRightToLeft()
    {
        // Each row holds a serial one higher than the number in its name: the row of index 2500 is
        // named with 2500 and has serial 2501. The test uses this offset further down to tell
        // whether the cells of a reused row belong together.
        QQuickItem* view = load(
            wrap(QStringLiteral("table"),
                 QStringLiteral(
                     " ListModel { id: m }\n"
                     " Component.onCompleted: { for (let i = 0; i < 5000; ++i) m.append({ n: i + 1, name: \"صنف \" + i "
                     "}) }\n"
                     " AppTable { objectName: \"table\"; width: 600; height: 400; model: m;"
                     "   columns: [{ title: \"#\", role: \"n\", width: 80, sortable: true }, { title: \"الاسم\", role: "
                     "\"name\" }]\n"
                     "   property var sorted: []\n"
                     "   onSortRequested: (c, a) => { sorted = [c, a]; sortColumn = c; sortAscending = a } }\n")));
        QVERIFY(view);
        QQuickItem* table = find(QStringLiteral("table"));
        QVERIFY(table);
        // The count is that of the model, not of the rows made. The limit of 40 below shows that
        // the delegates stay few even with 5000 entries.
        QCOMPARE(table->property("count").toInt(), 5000);
        auto* list = table->property("listView").value<QQuickItem*>();
        QVERIFY(list);
        // Only the visible rows exist.
        QVERIFY(list->property("contentItem").value<QQuickItem*>()->childItems().size() < 40);
        // The first column has a fixed width, and the one without a width takes what is left of
        // the table: 600 - 80 = 520.
        QCOMPARE(table->property("columnWidths").toList().at(0).toReal(), 80.0);
        QCOMPARE(table->property("columnWidths").toList().at(1).toReal(), 600.0 - 80.0);

        // Rows made again while scrolling far down show their own data.
        list->setProperty("contentY", 44.0 * 2500);
        // The scroll goes to 44 * 2500 = 110000, which must bring the row of index 2500 into view.
        // Polled, since the view makes or refills its rows after the position changes.
        QTRY_VERIFY(findText(list, QStringLiteral("صنف 2500")) != nullptr);
        QQuickItem* name = findText(list, QStringLiteral("صنف 2500"));
        QQuickItem* serial = findText(list, QStringLiteral("2501"));
        QVERIFY(serial);
        // The same height on screen shows that serial 2501 and the name with 2500 sit in one row.
        // A row that kept an old cell when it was reused would fail here or at the lookup. The
        // larger x puts the first column to the right of the second.
        QCOMPARE(serial->mapToScene(QPointF(0, 0)).y(), name->mapToScene(QPointF(0, 0)).y());
        QVERIFY(serial->mapToScene(QPointF(0, 0)).x() > name->mapToScene(QPointF(0, 0)).x());
        // Scrolling far must not pile up rows either, so the limit is checked again at the new
        // position.
        QVERIFY(list->property("contentItem").value<QQuickItem*>()->childItems().size() < 40);
        list->setProperty("contentY", 0.0);

        // The first column's header is at the right.
        QQuickItem* firstTitle = find(QStringLiteral("headerTitle_0"));
        QQuickItem* secondTitle = find(QStringLiteral("headerTitle_1"));
        QVERIFY(firstTitle && secondTitle);
        QCOMPARE(firstTitle->property("text").toString(), QStringLiteral("#"));
        QVERIFY(firstTitle->mapToScene(QPointF(0, 0)).x() > secondTitle->mapToScene(QPointF(0, 0)).x());

        // A click on a sortable header asks for ascending, then descending.
        click(firstTitle);
        // The pair is the column's index and whether it is ascending. The handler in the snippet
        // writes both back to the table as a screen would, and the next click on the same header
        // then asks for the opposite direction.
        QCOMPARE(table->property("sorted").toList(), (QVariantList{0, true}));
        click(firstTitle);
        QCOMPARE(table->property("sorted").toList(), (QVariantList{0, false}));
        // The other header is not sortable.
        click(secondTitle);
        // Unchanged from the click before, so no request was sent; one for this column would have
        // put a 1 in front.
        QCOMPARE(table->property("sorted").toList(), (QVariantList{0, false}));
    }

    void autocompleteSuggestions_data()
    {
        // The suggested texts are compared as a list, so their order counts as well as their
        // content: they must keep the order of the options.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("suggested");
        const QStringList units = {QStringLiteral("قطعة"), QStringLiteral("كيلو"), QStringLiteral("لتر")};
        QTest::newRow("one letter") << units << QStringLiteral("ك") << QStringList{QStringLiteral("كيلو")};
        QTest::newRow("empty gives all in order") << units << QString() << units;
        QTest::newRow("case ignored") << QStringList{"Box", "box small", "crate"} << "BO"
                                      << QStringList{"Box", "box small"};
        QTest::newRow("no trimming") << QStringList{"Box", "box small"} << " small" << QStringList{"box small"};
        QTest::newRow("nothing matches") << units << "xyz" << QStringList{};
    }
    void autocompleteSuggestions()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, typed);
        QFETCH(QStringList, suggested);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        // The options are written as compact JSON, which is also a valid array literal in QML.
        // Quotes inside a text are escaped on the way, which joining the strings by hand would not
        // do.
        QQuickItem* view = load(wrap(
            QStringLiteral("auto_") + tag,
            QStringLiteral(
                " PremiumAutocompleteField { objectName: \"field\"; width: 320; label: \"الوحدة\"; options: %1 }\n")
                .arg(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList(options)).toJson(QJsonDocument::Compact)))));
        QVERIFY(view);
        QQuickItem* field = find(QStringLiteral("field"));
        // The text is set from code, without focus or key presses, so this covers the matching
        // alone. How the panel opens and closes is the next test's concern.
        field->setProperty("text", typed);
        QCOMPARE(field->property("suggestions").toStringList(), suggested);
    }

    void autocompletePickAndClear()
    {
        QQuickItem* view = load(
            wrap(QStringLiteral("autoPick"),
                 QStringLiteral(
                     " property string chosen: \"\"\n"
                     " PremiumAutocompleteField { objectName: \"field\"; x: 600; y: 40; width: 320; label: \"الوحدة\";"
                     "   options: [\"قطعة\", \"كيلو\", \"لتر\"]; onSelected: (o) => chosen = o }\n")));
        QVERIFY(view);
        QQuickItem* field = find(QStringLiteral("field"));
        QQuickItem* input = find(QStringLiteral("autocompleteInput"));
        QQuickItem* clear = find(QStringLiteral("clearButton"));
        QVERIFY(!clear->isVisible());
        click(input);
        // Key events sent to the window go to the item with the active focus, so the presses below
        // would be lost if they came before it.
        QTRY_VERIFY(input->hasActiveFocus());
        // Focus with an empty text shows every option.
        QTRY_VERIFY(field->property("panelOpen").toBool());
        QTest::keyClick(window(), Qt::Key_L); // any key: a letter that matches nothing
        QTRY_VERIFY(!field->property("panelOpen").toBool());
        QVERIFY(clear->isVisible());
        // Removes the single letter typed above. The text is empty again, so the panel comes back
        // with all the options and the clear button hides.
        QTest::keyClick(window(), Qt::Key_Backspace);
        QTRY_VERIFY(field->property("panelOpen").toBool());
        QVERIFY(!clear->isVisible());
        // Enter picks nothing.
        QTest::keyClick(window(), Qt::Key_Return);
        QCOMPARE(view->property("chosen").toString(), QString());

        QQuickItem* list = find(QStringLiteral("suggestionsList"));
        QVERIFY(list);
        QQuickItem* contentItem = list->property("contentItem").value<QQuickItem*>();
        QQuickItem* second = nullptr;
        // Three options mean at least three rows. Polled, because the list makes its rows some
        // time after the panel has opened.
        QTRY_VERIFY(contentItem->childItems().size() >= 3);
        // A list's content item may hold other children than its rows, and their order need not be
        // that of the options. The row is therefore found by the option it carries.
        for (QQuickItem* row : contentItem->childItems())
            if (row->property("modelData").toString() == QStringLiteral("كيلو"))
                second = row;
        QVERIFY(second);
        // The panel sits under the field, at its right edge.
        const qreal panelRight = list->mapToScene(QPointF(list->width(), 0)).x();
        const qreal fieldRight = input->mapToScene(QPointF(input->width(), 0)).x();
        // Two pixels of slack allow for a border or rounding between the field and its panel.
        QVERIFY(qAbs(panelRight - fieldRight) < 2);
        click(second);
        // The signal carries the option itself, and the field's text takes the same value. Both
        // are set within the click, while the closing of the panel is waited for.
        QCOMPARE(view->property("chosen").toString(), QStringLiteral("كيلو"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("كيلو"));
        QTRY_VERIFY(!field->property("panelOpen").toBool());
        QVERIFY(clear->isVisible());
        click(clear);
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!clear->isVisible());
    }

    void wheelScrollsTheStripSideways()
    {
        // Thirty delegates of width 100 make a strip 3000 wide in a view of 400, which leaves 2600
        // to scroll. The page around it is much taller than the window, so a wheel event that gets
        // past the wrapper would move it and be noticed.
        QQuickItem* view = load(wrap(
            QStringLiteral("wheel"),
            QStringLiteral(
                " Flickable { objectName: \"page\"; anchors.fill: parent; contentHeight: 3000\n"
                "  MouseHorizontalScroll { objectName: \"wrapper\"; y: 100; width: 400; height: 44; flickable: strip\n"
                "   ListView { id: strip; objectName: \"strip\"; anchors.fill: parent; orientation: "
                "ListView.Horizontal;"
                "     model: 30; delegate: Rectangle { width: 100; height: 40; color: \"#ddd\" } } } }\n")));
        QVERIFY(view);
        auto* strip = find(QStringLiteral("strip"));
        auto* pageFlick = find(QStringLiteral("page"));
        auto* wrapper = find(QStringLiteral("wrapper"));
        QVERIFY(strip && pageFlick && wrapper);
        const qreal startX = strip->property("contentX").toReal();
        // A wheel step down moves the strip towards its end (to the left,
        // right to left), and the page does not scroll.
        wheel(wrapper, QPoint(0, -120));
        const qreal afterOne = strip->property("contentX").toReal();
        QVERIFY2(afterOne < startX, qPrintable(QStringLiteral("%1 -> %2").arg(startX).arg(afterOne)));
        QCOMPARE(pageFlick->property("contentY").toReal(), 0.0);
        // Up goes back to the start and no further.
        wheel(wrapper, QPoint(0, 120));
        // One step down was made before, so this second step up would go beyond the start if the
        // position were not held there.
        wheel(wrapper, QPoint(0, 120));
        QCOMPARE(strip->property("contentX").toReal(), startX);
        // At the end, more steps leave it there (and still keep the page still).
        for (int i = 0; i < 200; ++i)
            wheel(wrapper, QPoint(0, -120));
        // The mirrored list starts at its right end and contentX falls on the way to the other.
        // The last position is therefore originX, the smallest one. Two hundred steps get there if
        // each moves at least 2600 / 200 = 13.
        const qreal end = strip->property("contentX").toReal();
        QCOMPARE(end, strip->property("originX").toReal());
        // At its end the strip cannot move, yet the wrapper must still take the event. If it
        // passed it on, the page would begin to scroll under the pointer as soon as the strip ran
        // out.
        wheel(wrapper, QPoint(0, -120));
        QCOMPARE(strip->property("contentX").toReal(), end);
        QCOMPARE(pageFlick->property("contentY").toReal(), 0.0);
    }

    void diagonalWheelIsLeftToOthers()
    {
        // GIVEN a strip that does not scroll by itself, inside a vertical page
        QQuickItem* view = load(wrap(
            QStringLiteral("diagonal"),
            QStringLiteral(
                " Flickable { objectName: \"page\"; anchors.fill: parent; contentHeight: 3000\n"
                "  MouseHorizontalScroll { objectName: \"wrapper\"; y: 100; width: 400; height: 44; flickable: strip\n"
                "   ListView { id: strip; objectName: \"strip\"; anchors.fill: parent; orientation: "
                "ListView.Horizontal;"
                "     interactive: false; model: 30; delegate: Rectangle { width: 100; height: 40; color: \"#ddd\" } } "
                "} }\n")));
        QVERIFY(view);
        auto* strip = find(QStringLiteral("strip"));
        auto* pageFlick = find(QStringLiteral("page"));
        auto* wrapper = find(QStringLiteral("wrapper"));
        // The strip is not interactive here, so it does not react to the wheel by itself, and any
        // movement of it must come from the wrapper.
        const qreal startX = strip->property("contentX").toReal();
        // WHEN a movement with a horizontal part arrives
        wheel(wrapper, QPoint(30, -120));
        // THEN the wrapper leaves it: the strip stays, the page gets it
        QTRY_VERIFY(pageFlick->property("contentY").toReal() > 0);
        // Read after the page has moved, so the event is known to have been handled by then.
        // Checked straight after sending, an unmoved strip could merely be one that has not
        // reacted yet.
        QCOMPARE(strip->property("contentX").toReal(), startX);
        // AND a purely vertical step is still the strip's
        wheel(wrapper, QPoint(0, -120));
        QVERIFY(strip->property("contentX").toReal() < startX);
    }
};

int main(int argc, char** argv)
{
    // Comes first, before the application or the root view exists to look up a folder.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Fixes the font scale at 96 dots per inch, so text sizes, and the layouts that follow from
    // them, do not depend on the screen of the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The variable counts as set even with an empty value. In this mode no test runs, and the exit
    // code is that of the event loop.
    if (qEnvironmentVariableIsSet("MERVATO_KIT_SHOW")) {
        // Local to this block, so the view lives until exec() has returned and is destroyed before
        // the application object.
        testsupport::RootView root({.dark = qgetenv("MERVATO_KIT_DARK") == "1", .size = QSize(1366, 768)});
        QQuickItem* gallery =
            root.openPage(kGallery, {{QStringLiteral("openOnStart"), QString::fromUtf8(qgetenv("MERVATO_KIT_OPEN"))}});
        // An unset variable or one that is not a number gives 0, which the check below treats as
        // no scrolling. The value is a distance from the top of the gallery's scroller.
        const qreal scroll = qEnvironmentVariableIntValue("MERVATO_KIT_SCROLL");
        if (gallery && scroll > 0) {
            if (auto* flick = gallery->findChild<QQuickItem*>(QStringLiteral("galleryScroller")))
                flick->setProperty("contentY", scroll);
        }
        return app.exec();
    }
    // Declared after the application object and so destroyed before it. The root view is made
    // later, in initTestCase(), when the application already exists.
    TestKitViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kit_views.moc"
