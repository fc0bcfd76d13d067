#pragma once
// Driving the purchases screens in the root view as a person does: find a
// named item under another, bring an item into view (scrolled lists, sliding
// pages) before clicking it, retype a field, read the notice and the top
// dialog.
#include "core/design_system/app_snackbar.h"
#include "root_view_fixture.h"
#include "screen_steps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <QtTest>
#include <algorithm>

namespace purchasescreens {

using testsupport::RootView;

// The notice as the purchases tests write it, "title | message".
inline QString notice()
{
    return testsupport::notice(QStringLiteral(" | "));
}

using testsupport::textOf;

// Replaces a field's text by typing, as a person does.
inline void retype(RootView& app, const QString& name, const QString& text)
{
    QQuickItem* field = app.item(name);
    QVERIFY2(field, qPrintable(name));
    field->forceActiveFocus();
    app.key(Qt::Key_A, Qt::ControlModifier);
    app.key(Qt::Key_Backspace);
    app.type(text);
}

// A named item under `root`, through its items and its objects.
inline QQuickItem* child(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (QObject* c : root->children()) {
        auto* item = qobject_cast<QQuickItem*>(c);
        if (item && item->objectName() == name)
            return item;
        if (QQuickItem* found = child(c, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* c : item->childItems()) {
            if (c->parent() == root)
                continue;
            if (c->objectName() == name)
                return c;
            if (QQuickItem* found = child(c, name))
                return found;
        }
    }
    return nullptr;
}

// Scrolls every page holding `item` (a Flickable around a form) until it
// shows.
inline void scrollTo(QQuickItem* item)
{
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable") || p->inherits("QQuickListView"))
            continue;
        auto* content = p->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double top = p->property("contentY").toDouble();
        if (y >= top && y + item->height() <= top + p->height())
            continue;
        const double most = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
        p->setProperty("contentY", std::clamp(y - 24, 0.0, most));
    }
}

// Whether the scene point lies inside every clipping item around `item`
// (a page sliding into a clipped pager is not there yet).
inline bool insideClips(QQuickItem* item, const QPointF& scenePoint)
{
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip() && !p->contains(p->mapFromScene(scenePoint)))
            return false;
    }
    return true;
}

// Whether nothing around `item` still moves: no list or flickable is
// moving, and every pager (a list that shows one page at a time) has come
// to rest on its current page.
inline bool atRest(QQuickItem* item)
{
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        if (p->property("moving").toBool())
            return false;
        if (!p->inherits("QQuickListView") || p->property("highlightRangeMode").toInt() != 2) // StrictlyEnforceRange
            continue;
        auto* current = p->property("currentItem").value<QQuickItem*>();
        if (!current)
            continue;
        const bool horizontal = p->property("orientation").toInt() == Qt::Horizontal;
        const qreal at = p->property(horizontal ? "contentX" : "contentY").toReal();
        const qreal wanted =
            (horizontal ? current->x() : current->y()) - p->property("preferredHighlightBegin").toReal();
        if (std::abs(at - wanted) > 0.5)
            return false;
    }
    return true;
}

// Brings `item` into view once the layouts have settled, and waits for
// sliding pages to come to rest, so that a click lands on it.
inline bool bringIntoView(RootView& app, QQuickItem* item)
{
    if (!item)
        return false;
    QQuickWindow* window = app.window();
    return QTest::qWaitFor(
        [item, window] {
            (void)QQuickTest::qWaitForPolish(window);
            scrollTo(item);
            const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            return atRest(item) && now.x() >= 0 && now.y() >= 0 && now.x() < window->width()
                && now.y() < window->height() && insideClips(item, now);
        },
        10000);
}

// A click on a named item once it is in view.
inline void press(RootView& app, QQuickItem* item)
{
    QVERIFY2(bringIntoView(app, item), qPrintable(item ? item->objectName() : QStringLiteral("nothing")));
    app.click(item);
}

inline void press(RootView& app, const QString& name)
{
    // A row of a list that has just loaded is made when the list is laid out.
    QVERIFY2(QTest::qWaitFor([&] { return app.item(name) != nullptr; }, 5000), qPrintable(name));
    press(app, app.item(name));
}

inline QString topName(RootView& app)
{
    QObject* top = app.topDialog();
    return top ? top->objectName() : QString();
}

} // namespace purchasescreens
