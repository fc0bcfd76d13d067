#include "keyboard_wedge.h"

#include "core/design_system/keyboard_keeper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

namespace mervato {

namespace {

// A press taken by something the user works: anything but a flickable that
// took it only to be able to scroll (a list's or grid's free part), or the
// popups' layer, which takes a press beside a popup that shows (a notice).
bool isControl(const QObject* grabber)
{
    return grabber && !grabber->inherits("QQuickFlickable") && !grabber->inherits("QQuickOverlay");
}

} // namespace

KeyboardWedge::KeyboardWedge(QObject* parent)
    : QObject(parent)
{
}

KeyboardWedge::~KeyboardWedge()
{
    KeyboardKeeper::instance().removeReader(this);
}

void KeyboardWedge::registerReader()
{
    // The keeper hands over the keys typed while this screen is on top and
    // the keyboard is lost or left around it, and the keys no field takes
    // in a popup the screen opened.
    if (m_screen)
        KeyboardKeeper::instance().addReader(
            this, m_screen, [this](QKeyEvent* key, KeyboardKeeper::Handed how) { return giveKeyToField(key, how); });
    else
        KeyboardKeeper::instance().removeReader(this);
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
    registerReader();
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

bool KeyboardWedge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The keys that reach the screen: none of its text fields took them.
        if (watched == m_screen)
            return giveKeyToField(static_cast<QKeyEvent*>(event), KeyboardKeeper::Handed::Loose);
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

bool KeyboardWedge::giveKeyToField(QKeyEvent* key, KeyboardKeeper::Handed how)
{
    if (!m_field || !m_field->isVisible() || !m_field->isEnabled() || !KeyboardKeeper::typesIntoField(*key))
        return false;
    switch (how) {
    case KeyboardKeeper::Handed::Loose:
        // The field's own keys (an Enter it has handled goes on up) stay its
        // own.
        if (m_field->hasActiveFocus())
            return false;
        // The field selects its text as it takes the keyboard: typing that
        // starts outside it starts a new search, and Enter takes what it
        // holds.
        m_field->forceActiveFocus(Qt::OtherFocusReason);
        if (!m_field->hasActiveFocus())
            return false;
        break;
    case KeyboardKeeper::Handed::RunStarts:
        // A reader's code from under a popup: typed into the field without
        // the keyboard, as a new search.
        QMetaObject::invokeMethod(m_field, "selectAll");
        break;
    case KeyboardKeeper::Handed::Run: break;
    }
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
