#pragma once
// Steps of screen tests in the root view that the fixture leaves to them:
// the notice as one line, every item of a name, scrolling a long page to an
// item before a tap (clear of the main screen's floating tab bar), where a
// sign is drawn, and screenshots on request.
#include "core/design_system/app_snackbar.h"
#include "core/utils/formatters.h"
#include "presentation/controllers/app_shell.h"
#include "root_view_fixture.h"
#include "test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>

namespace testsupport {

// "title / message" of the notice showing, or empty.
inline QString notice()
{
    auto& s = mervato::AppSnackbar::instance();
    return s.isShowing() ? s.title() + QStringLiteral(" / ") + s.message() : QString();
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

// Scrolls the page that holds `item` so that it shows near the top.
inline void reveal(RootView& app, QQuickItem* item)
{
    QVERIFY(item);
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        QQuickItem* content = p->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, p->property("contentHeight").toReal() - p->height());
        p->setProperty("contentY", std::clamp(y - 80.0, 0.0, most));
        break;
    }
    app.settle(20);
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
    app.settle(400);
    app.window()->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QLatin1Char('/') + name
                                    + QStringLiteral(".png"));
}

} // namespace testsupport
