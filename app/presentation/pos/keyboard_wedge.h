#pragma once
// The point of sale's search field and the keyboard.
//
// A barcode reader works as a keyboard: it types the code, usually ending
// it with Enter, and the search field is where a code is looked up (Enter
// adds at once; a code left without Enter is added once the search has
// settled). A KeyboardWedge routes to that field the keys typed on the
// screen that no field takes: a key that comes to `screen` with no text
// field taking it moves the focus into `field` and is typed there, as if
// the field had held the focus all along. Enter is the field's own Enter.
// Whenever the field takes the keyboard, its text is selected, so that
// what comes next starts a new search instead of being appended to what an
// earlier search left; a click in it places the cursor instead. Nothing
// here depends on how fast the keys come or when they are handled.
//
// Where the keyboard goes is the KeyboardKeeper's to decide: the wedge is
// the screen's reader there, and the keeper hands it the keys typed while
// the screen is on top and the keyboard is lost or left around it (they
// take the keyboard into the field), and a reader's run typed in a popup
// the screen opened where no field takes it (a scan with the cart sheet or
// the sale's options open goes to the cart): those are typed into the field
// as a new search, its Enter too, while the keyboard stays in the popup.
//
// It also gives a tap that hits no control its meaning: while `field` holds
// the keyboard, a tap anywhere in the window whose press no control took
// (the empty product area, the app bar, the chip strip's free part) takes
// the focus from the field back to `screen`. A tap on a control (a button,
// a card, the field itself) leaves it where it is.
#include "core/design_system/keyboard_keeper.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

class QKeyEvent;
class QPointerEvent;
class QQuickItem;
class QQuickWindow;

namespace mervato {

class KeyboardWedge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
public:
    explicit KeyboardWedge(QObject* parent = nullptr);
    ~KeyboardWedge() override;

    QQuickItem* screen() const { return m_screen; }
    void setScreen(QQuickItem* screen);
    QQuickItem* field() const { return m_field; }
    void setField(QQuickItem* field);

signals:
    void screenChanged();
    void fieldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool giveKeyToField(QKeyEvent* key, KeyboardKeeper::Handed how);
    void registerReader();
    void selectWhenFocused(bool focused);
    void watchTaps(QPointerEvent* event);
    void watchWindow();

    QPointer<QQuickItem> m_screen;
    QPointer<QQuickItem> m_field;
    QPointer<QQuickWindow> m_window;
    // Where the press of the tap under way was, in the window.
    std::optional<QPointF> m_pressAt;
};

} // namespace mervato
