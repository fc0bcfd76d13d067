#pragma once
// The point of sale's search field and the keyboard.
//
// A barcode reader works as a keyboard: it types the code, usually ending
// it with Enter, and the search field is where a code is looked up (Enter
// adds at once; a code left without Enter is added once the search has
// settled). A KeyboardWedge makes every key a reader or a person types on
// the screen reach that field, wherever the keyboard focus was left: a key
// that comes to `screen` with no text field taking it (after a tap away, a
// closed sheet or page, an unlock) moves the focus into `field` and is typed
// there, as if the field had held the focus all along. Enter is the field's
// own Enter. Whenever the field takes the keyboard (a key from outside it,
// the screen shown again, a sheet closed over it), its text is selected, so
// that what comes next starts a new search instead of being appended to
// what an earlier search left; a click in it places the cursor instead.
// Nothing here depends on how fast the keys come or when they are handled:
// there is no burst to tell apart, only the field's own paths.
//
// It also gives a tap that hits no control its meaning: while `field` holds
// the keyboard, a tap anywhere in the window whose press no control took
// (the empty product area, the app bar, the chip strip's free part) takes
// the focus from the field back to `screen`. A tap on a control (a button,
// a card, the field itself) leaves it where it is.
//
// The screen needs no keyboard focus for this: a key that comes to the
// window while the screen shows with no dialog or sheet over it, and that
// would reach no one (the focus was left nowhere, on the window's root or
// an item around the screen, as after a popup that closed on a page while
// the screen was hidden, or on an item that no longer shows), goes into
// `field` the same way.
//
// A sheet or dialog is not inside `screen`: the keys typed into it stay
// there. A sheet with no field for a code makes its own popup item the
// `screen` of a wedge of its own: the keys none of its fields take go into
// the point of sale's field behind it.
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

    QQuickItem* screen() const { return m_screen; }
    void setScreen(QQuickItem* screen);
    QQuickItem* field() const { return m_field; }
    void setField(QQuickItem* field);

    // Whether a field would take the key as typing or as its Enter: text
    // of printable characters without a command modifier (AltGr, which
    // comes as Ctrl+Alt, types), or Enter.
    static bool typesIntoField(const QKeyEvent& key);

signals:
    void screenChanged();
    void fieldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool giveKeyToField(QKeyEvent* key);
    bool keyboardLost() const;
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
