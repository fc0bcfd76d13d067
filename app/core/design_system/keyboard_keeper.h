#pragma once
// The one object that decides where the keyboard goes.
//
// Whatever takes the keyboard registers here once: the main screen and
// each page (holdWhileShown: while the item shows), each dialog and sheet
// and the app lock (holdWhileOpen: from the moment the popup is about to
// show until it has closed), the restore's wait (holdWhileShown with
// `grab`: it takes the keyboard as it shows). The holders form one stack,
// the last to show on top. Within each holder the keeper notes the item
// that last had the keyboard; when a holder goes (hides, closes, is
// destroyed) and the keyboard went with it or fell where no key is taken
// (nowhere, on the window's root or an item around the top holder, on an
// item that no longer shows), the top holder gets it back: the item of it
// that last had it, or the holder itself.
//
// A key typed while the keyboard is lost goes where it would have gone
// had the keyboard been given back first; over a popup only when that is
// a field of the popup (the one that last had the keyboard): otherwise it
// is passed on as the popup passes what no field of it takes. Readers
// (the point of sale's search field, KeyboardWedge) register the screen
// whose loose keys they take: a key typed while the keyboard is lost or
// left on an item around such a screen, or that no item of the screen's
// holder takes, goes to its reader when the screen is in the top holder;
// a key typed in a dialog or sheet that no field of it takes goes to the
// reader of the screen that opened the popup (unless the popup declares
// `holdsScans`).
//
// Typed text that no one takes is answered with a notice, on every screen
// and over every popup: nothing typed vanishes without a word. Its words
// fit where it was typed: over a popup, the popup's own
// `notTakenMessage` when it declares one (the app lock, which only the
// unlock closes), else notTakenMessage(); on a screen,
// the nearest `notTakenMessage` the screen's focused item or an item around
// it declares (the sign-in, the onboarding), else
// notTakenOnScreenMessage(). The Enter that ends such a text is not taken
// either, wherever the keyboard is by then: a reader's code never answers
// a question. Any other key, or a press of the mouse, ends such a text.
// Any other Enter reaching a popup's own item presses its default button
// (acceptDefault()).
//
// A reader's code typed into a field not meant for codes never reaches the
// field's form: a burst of at least kBurstKeys typed keys, each at most
// kBurstGapMs after the one before on the keys' own clock (the window
// system's timestamps), is a reader's, not a person's (Shift before a
// capital does not end it; a key held down, repeating, is a person's;
// Enter, any other key or a press of the mouse ends it). Once a burst is
// seen in such a field, the field goes back to what it held (its text,
// cursor and selection) when the burst reached it, the rest of the burst
// and its Enter, whenever it comes, are not taken, and a notice says so
// (codeNotReadHereMessage()). A field meant for codes (the point of sale's
// search, the barcode sheet's field, a product's barcode field, a product
// search) declares `takesCodes: true`, on itself or an item around it, and
// takes a burst as any typing.
//
// Nothing here depends on when an event is handled: every decision is
// taken on the event (a key, a holder that comes or goes) that needs it,
// and the only time read is the keys' own, which a loaded machine handing
// a person's keys over in a batch does not change.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;

namespace mervato {

class KeyboardKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static KeyboardKeeper& instance();
    static KeyboardKeeper* create(QQmlEngine*, QJSEngine*);

    // An item that holds the keyboard while it shows (the main screen, a
    // page, the restore's wait). `grab`: it takes the keyboard as it shows.
    Q_INVOKABLE void holdWhileShown(QQuickItem* item, bool grab = false);
    // A popup (a dialog, a sheet, the app lock) that holds the keyboard
    // from the moment it is about to show until it has closed.
    Q_INVOKABLE void holdWhileOpen(QObject* popup);

    // A reader takes the keys typed on `screen` that no field took; `take`
    // types one into its field and answers whether it did.
    void addReader(QObject* reader, QQuickItem* screen, std::function<bool(QKeyEvent*)> take);
    void removeReader(QObject* reader);

    // Whether a field would take the key as typing or as its Enter: text
    // of printable characters without a command modifier (AltGr, which
    // comes as Ctrl+Alt, types), or Enter.
    static bool typesIntoField(const QKeyEvent& key);

    // The words of typed text no one took over a popup, and over `popup`
    // (its own `notTakenMessage` when it declares one).
    static QString notTakenMessage();
    static QString notTakenMessageOver(const QObject* popup);
    // The words of typed text no one took on a screen, no popup over it,
    // and on the screen that holds `item` (the nearest `notTakenMessage`
    // declared by it or an item around it).
    static QString notTakenOnScreenMessage();
    static QString notTakenMessageOn(const QQuickItem* item);
    // The words of a reader's code refused by a field not meant for codes.
    static QString codeNotReadHereMessage();

    // A burst: at least this many typed keys, each at most this far after
    // the one before on the keys' own clock.
    static constexpr int kBurstKeys = 4;
    static constexpr ulong kBurstGapMs = 30;

private:
    explicit KeyboardKeeper(QObject* parent = nullptr);

    struct Holder {
        QPointer<QObject> owner; // the item, or the popup
        QPointer<QQuickItem> item; // what takes the keyboard
        QPointer<QQuickItem> last; // its item that last had the keyboard
        bool popup = false;
    };
    struct Reader {
        QPointer<QObject> owner;
        QPointer<QQuickItem> screen;
        std::function<bool(QKeyEvent*)> take;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    void come(QObject* owner, QQuickItem* item, bool popup, bool grab);
    void go(QObject* owner);
    void giveBack(QQuickWindow* window);
    void noteFocus();
    void watchWindow(QQuickWindow* window);
    Holder* top();
    bool lost(const QQuickItem* focused, const QQuickItem* top) const;
    bool keyOnWindow(QQuickWindow* window, QKeyEvent* key);
    bool keyOnRoot(QQuickWindow* window, QKeyEvent* key);
    bool keyOnPopup(QObject* popup, QKeyEvent* key);
    bool resendAfterGivingBack(QQuickWindow* window, QKeyEvent* key);
    bool passToReaderOf(QObject* popup, QKeyEvent* key);
    const Reader* readerIn(const QQuickItem* holder) const;
    bool notTaken(QKeyEvent* key, const QString& message);
    bool followBurst(QQuickWindow* window, QKeyEvent* key);
    void prune();

    // What a field held (its text, the selection's anchor and the cursor).
    struct FieldState {
        QPointer<QQuickItem> field;
        QString text;
        int anchor = 0;
        int cursor = 0;
    };
    static FieldState stateOf(QQuickItem* item);
    static void restore(const FieldState& state);

    // The typed keys that came in a burst so far: where the last went and
    // what that field held when the burst reached it.
    struct Burst {
        QPointer<QQuickWindow> window;
        FieldState before;
        QPointer<QQuickItem> in;
        ulong lastAt = 0;
        int keys = 0;
    };

    QList<Holder> m_holders; // bottom first
    QList<Reader> m_readers;
    QList<QPointer<QQuickWindow>> m_windows;
    QList<QPointer<QQuickItem>> m_shown; // the items held while they show
    // Typed text was answered with the notice, and no key but Enter came
    // since.
    bool m_textNotTaken = false;
    Burst m_burst;
    // A key the keeper hands to the window again, after giving the keyboard
    // back: it was counted when it first came.
    bool m_resending = false;
};

} // namespace mervato
