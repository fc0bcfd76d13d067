#pragma once
// The one object that decides where the keyboard goes. What takes the
// keyboard registers here once (holdWhileShown, holdWhileOpen); the
// holders form one stack, the last to show on top, and when a holder goes
// and the keyboard went with it or fell where no key is taken, the top
// holder gets it back (the item of it that last had it, or itself). A key
// typed while the keyboard is lost goes where it would have gone had the
// keyboard been given back first. Readers (addReader) take the keys their
// screen leaves untaken, and a reader's run typed in a popup their screen
// opened that no field of it takes (unless the popup declares
// `holdsScans`). Typed text no one takes is answered with a notice in the
// words declared where it was typed (`notTakenMessage`), and the Enter
// that ends it (within ReaderRunRule::kStallMs of its last key) answers
// nothing; any other Enter reaching a popup's own item presses its default
// button. Every key is shown to ReaderRuns as it comes to a window, before
// any item, and so is every key of a guarded widget dialog
// (guardWidgetDialog()): its verdict (ReaderRuns::Whose), one per key, says
// whose the key is and whether the Enter or Tab is a code's, and the keeper
// acts on it in one place; the keeper tells ReaderRuns back what it did
// with typed text (no one took it, it went to a reader). Nothing here
// depends on when an event is handled; the only time read is the keys'
// own. A key's way in order: docs/keyboard.md.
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
    static bool typesIntoField(const QKeyEvent& key) { return ReaderRuns::typesIntoField(key); }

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
    // no field of it took, where the popup shows a field to choose (else
    // the popup's own words, notTakenMessageOver()).
    static QString notTypedHereMessage();

    // Whether the notice `handle` came with a reader's code: it showed
    // while a reader's keys came, or after them (a code that settles
    // without Enter, a product added behind a popup) before a person's next
    // key, click or touch. Such a notice never takes a person's click meant
    // for what is beneath it (AppDialogs::closeTopDialog()).
    bool noticeCameWithACode(int handle) const { return handle > 0 && handle == m_codesNotice; }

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
        std::vector<std::unique_ptr<QKeyEvent>> keys;
        int notice = 0; // the notice a held key brought
    };
    // ReaderRuns' verdict on the key on its way through the window's items,
    // for the popup or the root it may reach.
    struct KeyOnItsWay {
        ReaderRuns::Whose whose = ReaderRuns::Whose::Persons;
        quint64 run = 0;
        QPointer<QObject> reader; // the reader its run was handed to
        // What its run took in, handed over with it (once).
        ReaderRuns::Keys takenIn;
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
    bool takeLostKey(QQuickWindow* window, QKeyEvent* key);
    bool keyOnRoot(QQuickWindow* window, QKeyEvent* key);
    bool keyOnPopup(QObject* popup, QKeyEvent* key);
    bool resendAfterGivingBack(QQuickWindow* window, QKeyEvent* key);
    const Reader* readerOfPopup(QObject* popup) const;
    bool passToReaderOf(QObject* popup, QKeyEvent* key);
    const Reader* readerIn(const QQuickItem* holder) const;
    const Reader* readerOwnedBy(const QObject* owner) const;
    // Answers typed text no one took with `message`: the notice's handle
    // (0 for Enter, which is no text and is not answered).
    int notTaken(QKeyEvent* key, const QString& message);
    // Sends `key` (`keys`) to `to` again, as keys counted as they came.
    void sendAgain(QObject* to, const QKeyEvent& key);
    void sendAgain(QObject* to, const ReaderRuns::Keys& keys);
    bool keyInWidgetDialog(QObject* watched, QEvent* event);
    void prune();
    // A notice has shown: it came with a code while the last input was a
    // reader's.
    void noteNotice();

    QList<Holder> m_holders; // bottom first
    QList<Reader> m_readers;
    QList<QPointer<QQuickWindow>> m_windows;
    QList<QPointer<QQuickItem>> m_shown; // the items held while they show
    ReaderRuns m_runs;
    KeyOnItsWay m_keyOnItsWay;
    Held m_held;
    QList<QPointer<QWidget>> m_dialogs; // guardWidgetDialog()
    QObject* m_widgetKeys = nullptr; // sees the keys of the application's widget windows
    // A key the keeper hands to the window again, after giving the keyboard
    // back: it was counted when it first came.
    bool m_resending = false;
    // The last key, click or touch was a reader's (a key of a reader's run,
    // or the Enter or Tab that ends one), not a person's.
    bool m_readersLast = false;
    // The handle of the last notice seen showing, and of the notice that
    // came with a code (0: none).
    int m_seenNotice = 0;
    int m_codesNotice = 0;
};

} // namespace mervato
