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
// a reader's run typed in a dialog or sheet that no field of it takes goes
// to the reader of the screen that opened the popup (unless the popup
// declares `holdsScans`; below).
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
// Readers and popups: a key typed in a popup the reader's screen opened
// that no field of it takes is kept back until its run (ReaderRuns) shows
// whose it is: a reader's run goes whole to the reader (its Enter too),
// the keyboard staying in the popup, and a person's keys land in no field
// hidden behind the popup: they are answered with notTypedHereMessage().
//
// A reader's code typed into a field not meant for codes never reaches the
// field's form: the rule and what is done then are ReaderRuns' (its
// header says how a reader's run is told from a person's typing). The
// keeper shows it every key as it comes to a window, before any item, and
// every key typed into a dialog of Qt's own widgets the program opened
// (guardWidgetDialog(): the file and print dialogs), where a reader's code
// is refused as in a field not meant for codes and its Enter answers
// nothing.
//
// Nothing here depends on when an event is handled: every decision is
// taken on the event (a key, a holder that comes or goes) that needs it,
// and the only time read is the keys' own, which a loaded machine handing
// a person's keys over in a batch does not change.
#include "reader_runs.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;
class QWidget;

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

    // How a key comes to a reader.
    enum class Handed {
        Loose, // typed on its screen where no field took it: the keyboard goes with it
        RunStarts, // the first key of a reader's run typed in a popup over the screen
        Run, // a later key of that run, or its Enter: the keyboard stays in the popup
    };
    // A reader takes the keys typed on `screen` that no field took; `take`
    // types one into its field and answers whether it did.
    void addReader(QObject* reader, QQuickItem* screen, std::function<bool(QKeyEvent*, Handed)> take);
    void removeReader(QObject* reader);

    // A dialog of Qt's own widgets the program opens (a file or print
    // dialog), for as long as it lives: a reader's code typed into it
    // changes nothing in it and its Enter answers nothing.
    void guardWidgetDialog(QWidget* dialog);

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
    static QString codeNotReadHereMessage() { return ReaderRuns::codeNotReadHereMessage(); }
    // The words of a person's typing in a popup over a reader's screen that
    // no field of it took.
    static QString notTypedHereMessage();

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
        std::function<bool(QKeyEvent*, Handed)> take;
    };
    // The keys of a run typed in a popup over a reader's screen that no
    // field took: kept until the run is a reader's, then handed over.
    struct Held {
        quint64 run = 0;
        QPointer<QObject> reader;
        std::vector<std::unique_ptr<QKeyEvent>> keys;
        bool handed = false; // the run went to the reader: its Enter goes too
        int notice = 0; // the notice a held key brought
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
    const Reader* readerOfPopup(QObject* popup) const;
    bool passToReaderOf(QObject* popup, QKeyEvent* key);
    bool handEnterToReader(QKeyEvent* key);
    const Reader* readerIn(const QQuickItem* holder) const;
    const Reader* readerOwnedBy(const QObject* owner) const;
    // Answers typed text no one took with `message`: the notice's handle
    // (0 for Enter, which is no text and is not answered).
    int notTaken(QKeyEvent* key, const QString& message);
    bool followRun(QQuickWindow* window, QKeyEvent* key);
    bool keyInWidgetDialog(QObject* watched, QEvent* event);
    void prune();

    QList<Holder> m_holders; // bottom first
    QList<Reader> m_readers;
    QList<QPointer<QQuickWindow>> m_windows;
    QList<QPointer<QQuickItem>> m_shown; // the items held while they show
    // Typed text was answered with the notice, and no key but Enter came
    // since.
    bool m_textNotTaken = false;
    ReaderRuns m_runs;
    Held m_held;
    QList<QPointer<QWidget>> m_dialogs; // guardWidgetDialog()
    QObject* m_widgetKeys = nullptr; // sees the keys of the application's widget windows
    // A key the keeper hands to the window again, after giving the keyboard
    // back: it was counted when it first came.
    bool m_resending = false;
};

} // namespace mervato
