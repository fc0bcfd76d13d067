#pragma once
// Steps of screen tests in the root view that the fixture leaves to them:
// the notice as one line, every item of a name, a screen's function that
// opens a dialog or sheet, a button's press and a field's text, the settings
// table, scrolling a long page to an item before a tap (clear of the main
// screen's floating tab bar), where a sign is drawn, and screenshots on
// request.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/utils/formatters.h"
#include "presentation/shell/app_shell.h"
#include "root_view_fixture.h"
#include "test_support.h"

#include <QMetaType>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace testsupport {

// "title / message" of the notice showing, or empty.
inline QString notice(const QString& between = QStringLiteral(" / "))
{
    auto& s = mervato::AppSnackbar::instance();
    return s.isShowing() ? s.title() + between + s.message() : QString();
}

// The program's one notice.
inline mervato::AppSnackbar& snackbar()
{
    return mervato::AppSnackbar::instance();
}

// Calls a screen's own function that opens a dialog or sheet, as its
// button does, and returns what the function returns (the dialog or
// sheet, when it gives it). Arguments go as their registered types
// (call(page, "_showInvoiceDetails", purchase) for a PurchaseModel).
template <class... Args>
QObject* call(QObject* item, const char* method, const Args&... args)
{
    QObject* result = nullptr;
    QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QObject*, result),
                              QGenericArgument(QMetaType::fromType<Args>().name(), &args)...);
    return result;
}

// Waits until the writes handed to the data service have ended, what they
// changed has reached the controllers (the notices are delivered, so a
// reload they start has started), and none of the controllers named has a
// load running. A controller not made yet is made, as a screen would.
template <class... Controllers>
bool loaded(RootView& app, int timeoutMs = 5000)
{
    app.flushWrites();
    QCoreApplication::processEvents();
    return (QTest::qWaitFor(
                [&] {
                    auto* c = app.service<Controllers>();
                    return !c || !c->isLoading();
                },
                timeoutMs)
            && ...);
}

// Whether the top dialog or sheet stays: it shows and is not leaving. A
// close marks it leaving at once, so once a refusal or a failure has said
// so, this is "it stayed open".
inline bool stillOpen(RootView& app)
{
    QObject* top = app.topDialog();
    return top && mervato::AppDialogs::instance().topStayingDialog() == top;
}

// Every item named `name` under `root` (delegates, popups' content).
inline void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out)
{
    if (!root)
        return;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem* child : root->childItems())
        collect(child, name, out);
}

inline QList<QQuickItem*> all(RootView& app, const QString& name)
{
    QList<QQuickItem*> out;
    collect(app.window()->contentItem(), name, out);
    return out;
}

// The visible ones only.
inline QList<QQuickItem*> shownItems(RootView& app, const QString& name)
{
    QList<QQuickItem*> out;
    for (QQuickItem* item : all(app, name)) {
        if (RootView::shown(item))
            out << item;
    }
    return out;
}

// Whether a label draws every sign in front of its number, in its own font
// (signsDrawnInFront of test_support.h).
inline bool signsDrawnInFront(const QQuickItem* label)
{
    return label && signsDrawnInFront(label->property("text").toString(), label->property("font").value<QFont>());
}

// An amount as the screens write it, from its digits as a person reads
// them ("1,200", "-50"): kept left to right, its sign in front, then the
// currency symbol.
inline QString shownMoney(const QString& number, const QString& symbol = QStringLiteral("ج.م"))
{
    return mervato::SmartFormatter::leftToRight(number) + QLatin1Char(' ') + symbol;
}

// The first shown item named `name`, else any object of that name.
inline QObject* visibleNamed(RootView& app, const QString& name)
{
    const QList<QQuickItem*> items = shownItems(app, name);
    return items.isEmpty() ? app.find(name) : items.first();
}

// A button's press (its clicked signal), on the one that shows. An object
// rather than a function: argument-dependent lookup then leaves a file's
// own press alone (the purchases screens' click once in view).
inline constexpr struct Press {
    void operator()(RootView& app, const QString& name) const
    {
        QObject* control = visibleNamed(app, name);
        QVERIFY2(control, qPrintable(name));
        QMetaObject::invokeMethod(control, "clicked");
    }
} press{};

// The text of the item named `name` (the one that shows), empty when none.
inline QString textOf(RootView& app, const QString& name)
{
    QObject* o = visibleNamed(app, name);
    return o ? o->property("text").toString() : QString();
}

// The text of the item named `name` only while one shows, else empty.
inline QString shownTextOf(RootView& app, const QString& name)
{
    const QList<QQuickItem*> items = shownItems(app, name);
    return items.isEmpty() ? QString() : items.first()->property("text").toString();
}

// Sets the text of the field named `name`.
inline void setText(RootView& app, const QString& name, const QString& text)
{
    QObject* field = visibleNamed(app, name);
    QVERIFY2(field, qPrintable(name));
    field->setProperty("text", text);
}

// A row of the settings table, once the writes started before have ended.
inline QVariant settingRow(RootView& app, const QString& key)
{
    app.flushWrites();
    return app.scalar(QStringLiteral("SELECT value FROM system_settings WHERE \"key\" = ?"), {key});
}

// The settings table can no longer be read or written (as when the file is
// damaged): every read or write of a setting then fails with the database's
// own error, until restoreSettingsTable().
inline void breakSettingsTable(RootView& app)
{
    app.exec(QStringLiteral("ALTER TABLE system_settings RENAME TO system_settings_away"));
}

inline void restoreSettingsTable(RootView& app)
{
    app.exec(QStringLiteral("ALTER TABLE system_settings_away RENAME TO system_settings"));
}

// Scrolls `view` (a Flickable, a list, a grid) to the contentY that
// `wanted(view)` gives, and again after every layout, until a layout leaves
// it there. What `wanted` reads may still be moving when it is first asked:
// a list's contentHeight and originY are estimates until the rows around
// its new place are made, and work still queued (a model's change, a width
// settling) lays the view out again, or moves it. False when the view never
// rests where it is wanted.
template <class Wanted>
bool scrollUntilSettled(RootView& app, QQuickItem* view, Wanted wanted, int timeoutMs = 10000)
{
    return view
        && QTest::qWaitFor(
               [&] {
                   if (!app.waitForLayout())
                       return false;
                   const qreal y = wanted(view);
                   if (std::abs(view->property("contentY").toReal() - y) < 0.5)
                       return true;
                   view->setProperty("contentY", y);
                   return false;
               },
               timeoutMs);
}

// `y` kept within what `view` can be scrolled to (a list may start above 0
// and keep margins around its rows).
inline qreal withinScroll(const QQuickItem* view, qreal y)
{
    const qreal origin = view->property("originY").toReal();
    const qreal first = origin - view->property("topMargin").toReal();
    const qreal last =
        origin + view->property("contentHeight").toReal() + view->property("bottomMargin").toReal() - view->height();
    return std::clamp(y, first, std::max(first, last));
}

// Where `view` must stand for `item` (inside its content) to be `below`
// under its top, as far as it goes.
inline qreal placing(const QQuickItem* view, const QQuickItem* item, qreal below)
{
    const auto* content = view->property("contentItem").value<QQuickItem*>();
    return withinScroll(view, item->mapToItem(content, QPointF(0, 0)).y() - below);
}

// Scrolls the page that holds `item` so that it shows near the top, and
// waits until it stays there, laid out.
inline void reveal(RootView& app, QQuickItem* item)
{
    QVERIFY(item);
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        QVERIFY2(scrollUntilSettled(app, p, [item](QQuickItem* view) { return placing(view, item, 80.0); }),
                 qPrintable(item->objectName()));
        return;
    }
    QVERIFY(app.waitForLayout());
}

// Reveals the item named `name` and clicks it.
inline void tap(RootView& app, const QString& name)
{
    QQuickItem* target = app.item(name);
    QVERIFY2(target, qPrintable(name));
    reveal(app, target);
    app.click(target);
}

// Waits for a restore's restart of the services to start and end, and for
// the program to be back on its main screen with no page over it.
inline bool restartedOnTheMainScreen(RootView& app)
{
    auto& shell = mervato::AppShell::instance();
    return QTest::qWaitFor([&] { return shell.restarting(); }, 10000)
        && QTest::qWaitFor([&] { return !shell.restarting(); }, 15000)
        && QTest::qWaitFor([&] { return shell.firstScreen() == QLatin1String("main") && app.pageDepth() == 1; }, 5000);
}

// Whether `popup` (a dialog or sheet) is what the window shows on top at
// its centre.
inline bool onTop(RootView& app, QObject* popup)
{
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* root = app.window()->contentItem();
    const QPointF centre(root->width() / 2, root->height() / 2);
    QQuickItem* overlay = root->childAt(centre.x(), centre.y());
    QQuickItem* top = overlay ? overlay->childAt(centre.x(), centre.y()) : nullptr;
    return content && top && top == content->parentItem();
}

// The document preview that opened over the dialog or sheet `under` (the
// new top dialog, once open), or null.
inline QObject* previewOver(RootView& app, QObject* under)
{
    if (!QTest::qWaitFor([&] { return app.topDialog() && app.topDialog() != under; }, 10000))
        return nullptr;
    return app.waitForDialog();
}

// Leaves a document preview by its back button; false when it has none.
inline bool leavePreview(RootView& app, QObject* preview)
{
    auto* content = preview ? preview->property("contentItem").value<QQuickItem*>() : nullptr;
    auto* back = content ? content->findChild<QQuickItem*>(QStringLiteral("backButton")) : nullptr;
    if (!back)
        return false;
    app.click(back);
    return true;
}

// Saves the window as <name>.png when MERVATO_GRAB_DIR names a folder.
inline void grab(RootView& app, const QString& name)
{
    if (qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
        return;
    (void)app.waitForLayout();
    app.window()->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QLatin1Char('/') + name
                                    + QStringLiteral(".png"));
}

} // namespace testsupport
