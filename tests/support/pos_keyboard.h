#pragma once
// The point of sale and the keyboard, for the tests that drive it with a
// barcode reader's keys in the program's root view (tst_pos_keyboard and
// the tables of the ways back to it, tst_pos_way_back): the reader, a
// scan at each pace of its Enter, a shop that the cases of a table share,
// and the roads from a page of the home tab back to the point of sale,
// with a dialog or a sheet opened and closed on the page on the way.
#include "core/design_system/app_theme.h"
#include "pos_shop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <functional>

// Waits for `expr` in small steps, not QTRY's 50 ms ones: the tables walk
// hundreds of roads, each through a popup's animations and a settling
// search, and wait on each. Fails with `what` when it never holds.
#define WAIT_FOR(expr, what) QVERIFY2(QTest::qWaitFor([&] { return bool(expr); }), what)

namespace postest {

using testsupport::snackbar;

// The paces of a reader's Enter after its last digit, in ms; -1 for none.
// 0 and 150 come before the search settles (300 ms), 400 after it.
inline constexpr int kEnterPaces[] = {0, 150, 400, -1};

inline QByteArray paceName(int enterLateMs)
{
    return enterLateMs < 0 ? QByteArray("no Enter") : "Enter " + QByteArray::number(enterLateMs) + " ms late";
}

// The notice of a product a scan added; `covered`: to the cart behind a
// sheet or dialog that hides it.
inline QString addedNotice(const mervato::ProductModel& product, bool covered = false)
{
    return covered ? QStringLiteral("تمت الإضافة / تم إضافة %1 للسلة خلف النافذة المفتوحة").arg(product.name)
                   : QStringLiteral("تمت الإضافة / تم إضافة %1 للسلة بنجاح").arg(product.name);
}

// Whether the last notice shown is the added one's, as it shows: its
// words, green, for a second where the cart is in view, for the usual time
// where the cart is behind a popup (read whether or not it has gone since).
inline bool showsAddedNotice(const mervato::ProductModel& product, bool covered)
{
    const mervato::AppSnackbar& s = snackbar();
    return s.title() + QStringLiteral(" / ") + s.message() == addedNotice(product, covered)
        && s.duration() == (covered ? mervato::AppSnackbar::kDefaultDurationMs : 1000)
        && s.backgroundColor() == mervato::AppTheme::instance().success();
}

// Typed on a reader's (or a person's) own clock, the window's key clock
// that RootView::type() stamps a person's keys on too: each key carries the
// time it was typed, and is handed to the window whenever the test sends it.
struct Keyboard {
    RootView& app;
    ulong& clock = app.keyClock();

    void key(Qt::Key key, const QString& text)
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(clock);
            QCoreApplication::sendEvent(app.window(), &event);
        }
    }
    // A reader's code, half a second after any key before it: 5 ms between
    // its keys.
    void code(const QString& digits)
    {
        clock += 495;
        for (const QChar c : digits) {
            clock += 5;
            key(Qt::Key(Qt::Key_0 + c.digitValue()), QString(c));
        }
    }
    // Enter, typed `lateMs` after the last key.
    void enter(int lateMs)
    {
        clock += ulong(lateMs);
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
};

inline double quantityOf(RootView& app, const mervato::ProductModel& product)
{
    mervato::SalesController* c = sales(app);
    for (const mervato::CartItem* line : c ? c->cart()->lines() : QList<mervato::CartItem*>{}) {
        if (line->product().id == product.id)
            return line->quantity();
    }
    return 0;
}

inline QQuickItem* searchInput(RootView& app)
{
    QQuickItem* search = app.item(QStringLiteral("posSearchField"));
    return search ? search->property("field").value<QQuickItem*>() : nullptr;
}

// Whether the keyboard is held by `item` or an item inside it.
inline bool holdsKeyboard(RootView& app, const QQuickItem* item)
{
    QQuickItem* focused = app.window()->activeFocusItem();
    return item && focused && (focused == item || item->isAncestorOf(focused));
}

// The keyboard on the window's root alone, as a popup that had it leaves
// it when it goes: every scope's focus on the way down is cleared.
inline void leaveKeyboardOnRoot(RootView& app)
{
    QQuickItem* root = app.window()->contentItem();
    for (QQuickItem* f = app.window()->activeFocusItem(); f && f != root; f = f->parentItem())
        f->setFocus(false);
    root->forceActiveFocus();
}

// A tab of the main screen pressed as a person does, who goes on at once:
// nothing waits for its page to fade in.
inline void pressTab(RootView& app, int index)
{
    app.click(QStringLiteral("tab%1").arg(index));
}

// Scans `product` at one pace of its Enter on what shows now: it is added
// once (at once, or once the search has settled when its Enter is late or
// missing), with its notice, and the search is left empty. `covered`: a
// sheet or dialog covers the point of sale; it keeps the keyboard, and the
// notice says where the product went.
inline void scanAdds(RootView& app, Keyboard& reader, const mervato::ProductModel& product, int enterLateMs,
                     bool covered = false)
{
    const QByteArray pace = paceName(enterLateMs);
    const double had = quantityOf(app, product);
    QQuickItem* keyboard = app.window()->activeFocusItem();
    reader.code(*product.barcode);
    if (enterLateMs >= 0 && enterLateMs < 300)
        reader.enter(enterLateMs);
    WAIT_FOR(quantityOf(app, product) == had + 1, pace.constData());
    QTRY_COMPARE(testsupport::notice(), addedNotice(product, covered));
    QVERIFY2(showsAddedNotice(product, covered), qPrintable(testsupport::notice()));
    QCOMPARE(sales(app)->searchText(), QString());
    if (enterLateMs >= 300) {
        // Its Enter comes once the settled search has added it, on the
        // emptied field: nothing more.
        reader.enter(enterLateMs);
        QVERIFY(app.waitForLayout());
        QCOMPARE(quantityOf(app, product), had + 1);
        QCOMPARE(testsupport::notice(), addedNotice(product, covered));
    }
    if (covered)
        QCOMPARE(app.window()->activeFocusItem(), keyboard);
}

// The one root view of a test program, for cases that start on a fresh
// shop of their own (fresh()) and for cases, or rows of a table, that share
// one shop (shared()): started on a fresh shop for the first of them, and
// again after one that failed. The shared shop is `shop` with a supplier,
// "شركة النيل", owed 1000, and what `alsoStore` stores beside them;
// whatever the last case left in the cart goes. end() it in cleanup() and
// in cleanupTestCase(last).
class ShopRoots {
public:
    Shop shop;
    std::function<void(RootView&)> alsoStore;

    RootView& fresh(RootView::Options options)
    {
        m_shared = nullptr;
        return m_root.fresh(std::move(options));
    }

    RootView& shared()
    {
        m_sharing = true;
        if (!m_shared) {
            RootView::Options options = withShop(shop);
            options.beforeFirstScreen = [this](RootView& app) {
                fillShop(app, shop);
                mervato::PersonModel nile{.name = QStringLiteral("شركة النيل"),
                                          .type = QStringLiteral("supplier"),
                                          .openingBalance = 1000,
                                          .balance = 1000};
                testsupport::doneValue(QCoro::waitFor(app.service<mervato::DatabaseService>()->addPerson(nile)));
                if (alsoStore)
                    alsoStore(app);
            };
            m_shared = &m_root.fresh(options);
        }
        RootView& app = *m_shared;
        app.resetBetweenTests();
        if (mervato::SalesController* c = sales(app))
            c->checkout()->clearCart();
        return app;
    }

    // After each case: what it started ends with it, unless it shared the
    // shop and passed.
    void caseEnded()
    {
        if (!m_sharing || QTest::currentTestFailed()) {
            m_root.stop();
            m_shared = nullptr;
        }
        m_sharing = false;
    }
    void end() { m_root.end(); }

private:
    testsupport::OneRootView m_root;
    bool m_sharing = false;
    RootView* m_shared = nullptr;
};

// ---- the ways back to the point of sale ----------------------------------------

// The shown button whose text is `text` (buttons without a name).
inline QQuickItem* shownButton(RootView& app, const QString& text)
{
    QList<QQuickItem*> items;
    testsupport::collect(app.window()->contentItem(), QString(), items);
    for (QQuickItem* item : std::as_const(items)) {
        if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text
            && RootView::shown(item))
            return item;
    }
    return nullptr;
}

// A menu on a page, as the pages' "⋮" menus are: its first entry opens the
// shared centred dialog, its second a bottom sheet with a close button,
// both over the page.
inline const QByteArray kPageMenu = R"(
import QtQuick
import QtQuick.Controls.Basic
import Mervato
AppMenu {
    id: menu
    property Item page
    entries: [
        { key: "dialog", label: "تأكيد", glyph: "info" },
        { key: "sheet", label: "خيارات", glyph: "tune" }
    ]
    onChosen: (key) => {
        if (key === "dialog")
            AppDialogs.confirmAction(menu.page, "تأكيد", "هل تريد المتابعة؟", "متابعة", AppTheme.accent,
                                     function () { })
        else
            AppBottomSheets.show(menu.page, menu.sheetContent)
    }
    property Component sheetContent: Component {
        Item {
            width: parent ? parent.width : 400
            implicitHeight: 140
            height: implicitHeight
            AppButton {
                objectName: "menuSheetClose"
                anchors.centerIn: parent
                text: "إغلاق"
                onClicked: AppDialogs.closeTopDialog()
            }
        }
    }
}
)";

// Opens on the top page the popup a row names, the way the page's own
// menu or button opens it, and waits until it shows.
inline void openPopupOnPage(RootView& app, const QString& popup)
{
    QQuickItem* page = app.currentPage();
    QVERIFY(page);
    if (popup == QLatin1String("import")) {
        // The inventory's "⋮" → "استيراد إكسيل".
        app.click(QStringLiteral("moreButton"));
        WAIT_FOR(app.shown("menu_import"), "the inventory's menu");
        app.click(QStringLiteral("menu_import"));
    } else if (popup == QLatin1String("payment")) {
        // A supplier's account → "تسديد دفعة" → its success dialog.
        app.click(QStringLiteral("payButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("paymentAmountField"));
        testsupport::setText(app, QStringLiteral("paymentAmountField"), QStringLiteral("1"));
        app.click(QStringLiteral("confirmPaymentButton"));
        QTRY_VERIFY(app.topDialog()
                    && QByteArray(app.topDialog()->metaObject()->className()).startsWith("SuccessDialog"));
    } else {
        QQmlComponent component(app.engine());
        component.setData(kPageMenu, QUrl(QStringLiteral("qrc:/Mervato/TestPageMenu.qml")));
        QObject* menu = component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page)}});
        QVERIFY2(menu, qPrintable(component.errorString()));
        // Owned by the page, like a menu the page declares.
        menu->setParent(page);
        menu->setProperty("parent", QVariant::fromValue(page));
        QQuickItem* back = page->findChild<QQuickItem*>(QStringLiteral("backButton"));
        QVERIFY(back);
        QMetaObject::invokeMethod(menu, "openBelow", Q_ARG(QQuickItem*, back));
        const QString entry =
            popup == QLatin1String("dialog") ? QStringLiteral("menu_dialog") : QStringLiteral("menu_sheet");
        WAIT_FOR(app.shown(entry) && menu->property("opened").toBool(), "the page's menu");
        app.click(entry);
    }
    QVERIFY(app.waitForDialog());
}

// Closes the popup on top the way a row names: its own button, Escape,
// or a tap outside it; and waits until every popup has gone.
inline void closePopup(RootView& app, const QString& popup, const QString& closeBy)
{
    snackbar().dismiss();
    if (closeBy == QLatin1String("button")) {
        if (popup == QLatin1String("dialog"))
            app.click(testsupport::shownItems(app, QStringLiteral("cancelButton")).value(0));
        else if (popup == QLatin1String("sheet"))
            app.click(QStringLiteral("menuSheetClose"));
        else if (popup == QLatin1String("import"))
            app.click(shownButton(app, QStringLiteral("إلغاء")));
        else
            app.click(QStringLiteral("okButton"));
    } else if (closeBy == QLatin1String("Escape")) {
        app.key(Qt::Key_Escape);
    } else {
        // The window's top corner: beside a centred dialog and above a
        // bottom sheet.
        app.clickAt(QPoint(6, 6));
    }
    WAIT_FOR(!app.topDialog() && app.openDialogs() == 0, "the popup has gone");
    QVERIFY(app.waitForLayout());
}

// Leaves every page above the main screen by its back arrow or Escape.
inline void leavePages(RootView& app, const QString& leaveBy)
{
    while (app.pageDepth() > 1) {
        const int depth = app.pageDepth();
        snackbar().dismiss();
        if (leaveBy == QLatin1String("back arrow")) {
            QQuickItem* page = app.currentPage();
            app.click(page ? page->findChild<QQuickItem*>(QStringLiteral("backButton")) : nullptr);
        } else {
            app.key(Qt::Key_Escape);
        }
        WAIT_FOR(app.pageDepth() < depth, "the page has gone");
        QVERIFY(app.waitForPages());
    }
}

// The table of the ways back, for the pages of the home tab named by their
// module keys ("vault", "inventory", ...): on each page a centred dialog or
// a bottom sheet is opened from the page's menu (as the inventory's "⋮"
// opens its import instructions and its sort sheet) and closed by its own
// button, by Escape or by a tap outside; then the page is left by its back
// arrow or by Escape. The inventory adds its own import instructions, the
// suppliers a supplier's payment ended by its success dialog.
inline void addWayBackRows(const QStringList& modules)
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("popup");
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<QString>("leaveBy");
    const QList<std::pair<QString, QString>> popups = {
        {QStringLiteral("dialog"), QStringLiteral("a centred dialog from its menu")},
        {QStringLiteral("sheet"), QStringLiteral("a bottom sheet from its menu")},
    };
    const QList<std::pair<QString, QString>> closings = {
        {QStringLiteral("button"), QStringLiteral("its button")},
        {QStringLiteral("Escape"), QStringLiteral("Escape")},
        {QStringLiteral("tap outside"), QStringLiteral("a tap outside")},
    };
    const QList<std::pair<QString, QString>> leavings = {
        {QStringLiteral("back arrow"), QStringLiteral("its back arrow")},
        {QStringLiteral("Escape"), QStringLiteral("Escape")},
    };
    auto rows = [&](const QString& module, const QString& popup, const QString& what) {
        for (const auto& [closeBy, closing] : closings) {
            for (const auto& [leaveBy, leaving] : leavings)
                QTest::newRow(
                    qPrintable(QStringLiteral("%1: %2, closed by %3, left by %4").arg(module, what, closing, leaving)))
                    << module << popup << closeBy << leaveBy;
        }
    };
    for (const QString& module : modules) {
        for (const auto& [popup, what] : popups)
            rows(module, popup, what);
        if (module == QLatin1String("inventory"))
            rows(module, QStringLiteral("import"), QStringLiteral("its import instructions"));
        if (module == QLatin1String("suppliers"))
            rows(module, QStringLiteral("payment"), QStringLiteral("a payment's success dialog"));
    }
}

// One row of the table, on the shop its cases share: for each pace of a
// reader's Enter, the road is walked from the home tab (the page opened,
// its popup opened and closed: the page keeps the keyboard; the page left:
// the main screen has the keyboard again), the point of sale's tab is
// pressed and the reader scans at once: its product is added.
inline void walkTheWayBack(ShopRoots& roots)
{
    QFETCH(QString, module);
    QFETCH(QString, popup);
    QFETCH(QString, closeBy);
    QFETCH(QString, leaveBy);
    RootView& app = roots.shared();
    Keyboard reader{app};
    for (const int enterLateMs : kEnterPaces) {
        const QByteArray pace = paceName(enterLateMs);
        snackbar().dismiss();
        pressTab(app, 0);
        testsupport::tap(app, QStringLiteral("module_") + module);
        WAIT_FOR(app.pageDepth() == 2, pace.constData());
        QVERIFY(app.waitForPages() && app.waitForLayout());
        if (popup == QLatin1String("payment")) {
            // The supplier's account, over the list.
            QTRY_VERIFY(app.shown("detailsAction"));
            app.click(testsupport::shownItems(app, QStringLiteral("detailsAction")).value(0));
            QTRY_VERIFY(app.pageDepth() == 3 && app.shown("payButton"));
            QVERIFY(app.waitForPages() && app.waitForLayout());
        }
        QQuickItem* page = app.currentPage();

        openPopupOnPage(app, popup);
        if (QTest::currentTestFailed())
            return;
        closePopup(app, popup, closeBy);
        if (QTest::currentTestFailed())
            return;
        WAIT_FOR(holdsKeyboard(app, page), "the page keeps the keyboard once the popup has gone");

        leavePages(app, leaveBy);
        if (QTest::currentTestFailed())
            return;
        WAIT_FOR(holdsKeyboard(app, app.firstScreen()), "the main screen has the keyboard again");
        pressTab(app, 1);
        scanAdds(app, reader, roots.shop.rice, enterLateMs);
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace postest
