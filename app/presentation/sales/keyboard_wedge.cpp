#include "keyboard_wedge.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

namespace mervato {

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A press taken by something the user works: anything but a flickable that
// took it only to be able to scroll (a list's or grid's free part), or the
// popups' layer, which takes a press beside a popup that shows (a notice).
bool isControl(const QObject* grabber)
{
    return grabber && !grabber->inherits("QQuickFlickable") && !grabber->inherits("QQuickOverlay");
}

// Whether a modal popup (a dialog, a sheet, the app lock) shows over
// `screen`: one that is not the popup `screen` is part of.
bool popupOver(const QQuickWindow& window, const QQuickItem& screen)
{
    const QQuickItem* root = window.contentItem();
    for (const QQuickItem* layer : root ? root->childItems() : QList<QQuickItem*>()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* popupItem : layer->childItems()) {
            if (!popupItem->inherits("QQuickPopupItem") || !popupItem->isVisible())
                continue;
            const QObject* popup = popupItem->parent();
            if (popup && popup->property("modal").toBool() && popupItem != &screen && !popupItem->isAncestorOf(&screen))
                return true;
        }
    }
    return false;
}

} // namespace

KeyboardWedge::KeyboardWedge(QObject* parent)
    : QObject(parent)
{
}

void KeyboardWedge::setScreen(QQuickItem* screen)
{
    if (m_screen == screen)
        return;
    if (m_screen) {
        m_screen->removeEventFilter(this);
        disconnect(m_screen, nullptr, this, nullptr);
    }
    m_screen = screen;
    if (m_screen) {
        m_screen->installEventFilter(this);
        connect(m_screen, &QQuickItem::windowChanged, this, &KeyboardWedge::watchWindow);
    }
    watchWindow();
    emit screenChanged();
}

void KeyboardWedge::setField(QQuickItem* field)
{
    if (m_field == field)
        return;
    if (m_field)
        disconnect(m_field, nullptr, this, nullptr);
    m_field = field;
    if (m_field)
        connect(m_field, &QQuickItem::activeFocusChanged, this, &KeyboardWedge::selectWhenFocused);
    emit fieldChanged();
}

void KeyboardWedge::selectWhenFocused(bool focused)
{
    // A click in the field places its cursor right after this.
    if (focused && m_field)
        QMetaObject::invokeMethod(m_field, "selectAll");
}

void KeyboardWedge::watchWindow()
{
    QQuickWindow* window = m_screen ? m_screen->window() : nullptr;
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_pressAt.reset();
    if (m_window)
        m_window->installEventFilter(this);
}

bool KeyboardWedge::typesIntoField(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    const bool command = !altGr
        && (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::MetaModifier));
    if (command)
        return false;
    if (isEnter(key.key()))
        return true;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

bool KeyboardWedge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The keys that reach the screen: none of its text fields took them.
        if (watched == m_screen)
            return giveKeyToField(static_cast<QKeyEvent*>(event));
        // Seen on the window before it hands the key on: one that would
        // reach no one while the screen is on top.
        if (watched == m_window && keyboardLost())
            return giveKeyToField(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Seen on the window before it hands the event on: the press's
        // grabbers are still known when its release comes.
        if (watched == m_window)
            watchTaps(static_cast<QPointerEvent*>(event));
        break;
    default: break;
    }
    return false;
}

bool KeyboardWedge::keyboardLost() const
{
    if (!m_window || !m_screen || !m_screen->isVisible() || !m_screen->isEnabled())
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    // What an item of the screen leaves comes to the screen itself.
    if (focused && (focused == m_screen || m_screen->isAncestorOf(focused)))
        return false;
    // Left where no key is taken: nowhere, on the window's root or an item
    // around the screen (after a popup closed or a page went while the
    // screen was hidden), or on an item that no longer shows.
    if (focused && !focused->isAncestorOf(m_screen) && focused->isVisible())
        return false;
    // A dialog or sheet over the screen keeps its keys, also while it
    // leaves.
    return !popupOver(*m_window, *m_screen);
}

bool KeyboardWedge::giveKeyToField(QKeyEvent* key)
{
    // The field's own keys (an Enter it has handled goes on up) stay its own.
    if (!m_field || m_field->hasActiveFocus() || !m_field->isVisible() || !m_field->isEnabled())
        return false;
    if (!typesIntoField(*key))
        return false;
    // The field selects its text as it takes the keyboard: typing that
    // starts outside it starts a new search, and Enter takes what it holds.
    m_field->forceActiveFocus(Qt::OtherFocusReason);
    if (!m_field->hasActiveFocus())
        return false;
    QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
    typed.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(m_field, &typed);
    key->accept();
    return true;
}

void KeyboardWedge::watchTaps(QPointerEvent* event)
{
    if (event->pointCount() != 1) {
        m_pressAt.reset();
        return;
    }
    const QEventPoint& point = event->point(0);
    if (event->isBeginEvent()) {
        m_pressAt = point.scenePosition();
        return;
    }
    if (!event->isEndEvent() || !m_pressAt)
        return;
    const QPointF pressAt = *m_pressAt;
    m_pressAt.reset();
    if (event->type() == QEvent::TouchCancel)
        return;
    // A drag (scrolling the products) is not a tap.
    if ((point.scenePosition() - pressAt).manhattanLength() > QGuiApplication::styleHints()->startDragDistance())
        return;
    if (!m_field || !m_field->hasActiveFocus() || !m_screen || !m_screen->isVisible()
        || !m_screen->isAncestorOf(m_field))
        return;
    if (isControl(event->exclusiveGrabber(point)))
        return;
    for (const QPointer<QObject>& grabber : event->passiveGrabbers(point)) {
        if (isControl(grabber))
            return;
    }
    // The screen keeps the keyboard, not the field: clear the field's focus
    // in each scope up to the screen, or the screen would hand it straight
    // back to the field.
    for (QQuickItem* item = m_field; item && item != m_screen; item = item->parentItem()) {
        if (item->hasFocus())
            item->setFocus(false, Qt::MouseFocusReason);
    }
    m_screen->forceActiveFocus(Qt::MouseFocusReason);
}

} // namespace mervato
