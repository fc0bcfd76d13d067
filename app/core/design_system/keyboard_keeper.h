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
// notTakenOnScreenMessage(). The Enter that ends such a text is not taken
// either, wherever the keyboard is by then: a reader's code never answers
// a question. Any other key, or a press of the mouse, ends such a text.
// Any other Enter reaching a popup's own item presses its default button
// (acceptDefault()).
//
// Nothing here depends on time: every decision is taken on the event
// (a key, a holder that comes or goes) that needs it.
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
    // The words of typed text no one took on a screen, no popup over it.
    static QString notTakenOnScreenMessage();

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
    void prune();

    QList<Holder> m_holders; // bottom first
    QList<Reader> m_readers;
    QList<QPointer<QQuickWindow>> m_windows;
    QList<QPointer<QQuickItem>> m_shown; // the items held while they show
    // Typed text was answered with the notice, and no key but Enter came
    // since.
    bool m_textNotTaken = false;
};

} // namespace mervato
