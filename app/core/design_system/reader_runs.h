#pragma once
// A barcode reader's code told from a person's typing, and kept out of the
// fields not meant for codes.
//
// Only the key events' own timestamps tell them apart (the window system's
// clock); when a key is handled says nothing. docs/keyboard.md tells the
// paces of readers and people the values below are drawn from, and why
// each value.
//
// The rule (ReaderRunRule) decides on runs, never on one gap:
//  - A run is the typed keys between two pauses: each key comes at most
//    kPauseMs after the one before. A longer gap, Enter, any key that types
//    nothing (Tab, an arrow, Backspace, a shortcut), a key held down
//    (repeating), a press of the mouse, or a key without a timestamp, ends
//    the run; Shift (before a capital) does not.
//  - A run is a reader's once it holds kReaderKeys keys in a row each at
//    most kReaderGapMs after the one before, those keys within
//    kReaderSpanMs: the whole run is then, the keys typed before it was
//    known included, and every key after, up to its end.
//  - A stall of a loaded machine can leave a pause of a few hundred ms
//    inside a reader's code, cutting a few keys off its start or its end.
//    A run of at most kPieceKeys keys at a reader's pace (none more than
//    kReaderGapMs after the one before) is a piece of the reader's run
//    next to it, within kStallMs, and belongs to it, when the keys around
//    it say so: a piece before has nothing typed within kStallMs before
//    it, and the reader's run it ends at is a reader's pace from its first
//    key; a piece after begins where a reader's run ended with a pause,
//    and is taken as the run's while its keys come at a reader's pace and
//    until it ends. A key more than kReaderGapMs after the one before in
//    it, more keys than a piece holds, or a key typed within kStallMs after
//    it, show a person's typing: the piece is theirs. A fourth key at a
//    reader's pace makes it a reader's run of its own (the next code).
//    Nothing else joins runs: a key between them that is not typed text, a
//    click, or a reader's Enter keeps them apart.
//  - The Enter or Tab that ends a run is the run's own only when it comes
//    within kStallMs of the run's last key, on the same clock; a later one,
//    or one without a timestamp, is a person's.
//  - A key stamped 0 (sent by a program: the window system stamps every key
//    of a device, a reader's included) is never evidence of a reader: it is
//    taken as a person's key and ends any run. The time the key is handled
//    is not used in its place: a loaded machine hands a person's keys over a
//    moment apart, which would make them a reader's.
//
// ReaderRuns applies it to the keys before any item or widget takes them,
// and answers each key with one verdict (ReaderRuns::Whose): a person's, of
// a run not known yet, a reader's going on, the Enter of a code a reader
// took, or taken by no one. Whoever hands the keys on acts on the verdict
// and tells ReaderRuns what became of typed text that went past it (no one
// took it, or it went whole to a reader), which the verdict on the Enter
// after it follows.
// Once a run is a reader's and a key of it goes to a field not meant for
// codes (or a guarded widget dialog), each field the run typed into goes
// back to what it held before the run's first key reached it (text,
// selection and cursor; a dialog's every line edit and list), the piece
// before it included, and every key after, up to the Enter or Tab that
// ends the run, is taken by no one; so are the keys of a piece after it,
// which are kept back until their pace is known, and typed where they
// were typed if it is a person's. A field meant for codes declares
// `takesCodes: true`, on itself or an item around it, and takes a reader's
// run as typing; once the run is known as a reader's, the code replaces
// what the field held: the field is left holding only what the run typed
// into it (the piece before it included), so that a person's search left
// in it is not taken as the code's start. It is done only where that is
// known: every key of the run so far went into that one field (a key sent
// again once the keyboard was given back counts where it went then),
// nothing is selected there, and the text before the cursor still ends
// with what the run typed. (A reader that takes a key into its field
// selects what the field held as the field takes the keyboard.)
#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QQuickItem;
class QWidget;

namespace mervato {

// The rule alone, on the keys' timestamps.
class ReaderRunRule {
public:
    static constexpr ulong kPauseMs = 150;
    static constexpr int kReaderKeys = 4;
    static constexpr ulong kReaderGapMs = 70;
    static constexpr ulong kReaderSpanMs = 150;
    static constexpr int kPieceKeys = 3;
    static constexpr ulong kStallMs = 1000;

    struct Verdict {
        bool startsRun = false; // the key begins a run
        bool readers = false; // the run, with this key, is a reader's
        // The key is held as a piece after the reader's run, which goes on
        // (run() is still that run's).
        bool piece = false;
        // The keys held as the piece after a reader's run are a person's
        // after all (their pace, or their typing going on after them).
        bool pieceIsPersons = false;
        // How many keys typed before this one, not counted in its run so
        // far, the run takes in as its first: the piece before a reader's
        // run (the run that was under way before, joined()), or the keys of
        // a piece that is a run of its own (startsRun).
        int takenIn = 0;
    };
    // A typed key stamped `at` (0: no timestamp).
    Verdict typed(ulong at);
    // Any other key, or a press of the mouse: no run goes on, and none
    // joins the next.
    void end();

    bool readers() const { return m_readers; }
    // Whether the last typed key is held as the piece after a reader's run.
    bool inPiece() const { return m_keys > 0 && m_pieceKeys > 0; }
    // The run under way, a number no other run of this rule had; 0: none.
    quint64 run() const { return m_keys > 0 ? m_id : 0; }
    // The run before the one under way that it took in as its piece; 0:
    // none.
    quint64 joined() const { return m_keys > 0 ? m_joined : 0; }
    // Whether a key stamped `at` (an Enter, a Tab) is close enough after
    // the last typed key to be the Enter of what it typed: on the same
    // clock, within kStallMs; always after a typed key without a timestamp,
    // which gives no time to judge by.
    bool closesTyping(ulong at) const;

private:
    // A run that ended with a pause, kept to be judged with the next.
    struct Ended {
        quint64 id = 0; // 0: none, or it ended otherwise
        int keys = 0;
        bool readers = false;
        bool readerPace = false; // none of its keys more than kReaderGapMs after the one before
        bool lonely = false; // no key was typed within kStallMs before it
    };
    void newRun(int keys, bool readers, bool readerPace, bool lonely);
    void begin(ulong at);
    void addQuick(ulong at);
    bool quickIsReaders() const;
    Verdict goOn(ulong at);

    quint64 m_next = 0; // the last number given to a run
    quint64 m_id = 0; // the run under way
    int m_keys = 0; // of the run; 0: no run under way
    bool m_readers = false;
    bool m_readerPace = true; // of the run, since its first key
    bool m_lonely = true; // no key was typed within kStallMs before the run
    ulong m_last = 0; // the stamp of the last typed key (kept after the run)
    bool m_lastUnstamped = false; // the last typed key had no timestamp
    quint64 m_joined = 0;
    // A piece after the reader's run m_id: its keys so far; 0: none.
    int m_pieceKeys = 0;
    Ended m_ended;
    // The stamps of the last keys of the run that came each at most
    // kReaderGapMs after the one before, the latest last.
    std::array<ulong, kReaderKeys> m_quick{};
    int m_quickKeys = 0;
};

// The rule applied to where the keys go, and to the Enter that ends them:
// one verdict on each key as it comes, before any item or widget takes it.
class ReaderRuns {
public:
    using Keys = std::vector<std::unique_ptr<QKeyEvent>>;

    // Whose a key is, and so where it goes.
    enum class Whose {
        // A person's: a key of no run (held down, without a timestamp), a key
        // that types nothing and ends no code, an Enter no code ends. It
        // goes on as any key.
        Persons,
        // A key of a run not known (yet) as a reader's, typed or Shift
        // inside it: it goes on.
        Undecided,
        // A key of a reader's run that goes on: into a field meant for
        // codes, or where no field takes it (to a reader, when the run was
        // handed to one: `reader`).
        Readers,
        // The Enter that ends a code handed whole to a reader: it goes to
        // that reader (`reader`) and to nothing else.
        CodesEnter,
        // Taken by no one: a reader's key in a field not meant for codes
        // (the run refused) and the Enter or Tab that ends that run; the
        // Tab that ends a code handed to a reader; the Enter that ends
        // typed text no one took.
        Dropped,
    };
    struct Verdict {
        Whose whose = Whose::Persons;
        // The run the key goes on with (a key that only changes the keys
        // after it, Shift, included); 0: none, or the key ended it.
        quint64 run = 0;
        // The reader the run was handed to (handedTo()), when it was.
        QPointer<QObject> reader;
        // The keys of a piece kept back from a field that this key showed
        // to be a person's: to be typed before it, where it goes (as
        // counted keys).
        Keys released;
        // The keys typed before this one that its run, a reader's, took in
        // as its first (the piece before it, or a piece that proved a run
        // of its own): copies, for whoever hands the run on whole.
        Keys takenIn;
    };

    ReaderRuns();
    ~ReaderRuns();

    // The verdict on `key`, about to reach `target`: the focused item of a
    // window (possibly none), or the widget of a guarded dialog that
    // receives it. A typed key (text, not Enter) goes into the run under
    // way, or begins one; any other key ends the run, but one that only
    // changes the keys after it (Shift before a capital). The Enter or Tab
    // that ends a run is the run's own within ReaderRunRule::kStallMs of its
    // last key (ReaderRunRule::closesTyping()): the run's when it was
    // refused (taken by no one) or handed to a reader (its Enter to the
    // reader, its Tab to no one); and an Enter that comes so after typed
    // text no one took (notTaken()), with no other key between, is taken by
    // no one. `counted`: the key was seen already and comes again, handed
    // to a field after the keyboard was given back, or kept back and let
    // go: it only notes where it goes, and ends nothing.
    Verdict key(const QKeyEvent& key, QObject* target, bool counted = false);
    // The key that was just given its verdict, typed text, was taken by
    // nothing that holds the keyboard (a notice answered it): the Enter
    // after it answers nothing.
    void notTaken();
    // The run under way went whole to `reader` (nullptr: to no reader after
    // all): its Enter goes there too, and not to what the keyboard holds.
    void handedTo(QObject* reader);
    // A press of the mouse: the run ends and the next Enter is a person's.
    void end();

    // Whether a field would take the key as typing or as its Enter: text
    // of printable characters without a command modifier (AltGr, which
    // comes as Ctrl+Alt, types), or Enter.
    static bool typesIntoField(const QKeyEvent& key);
    static bool isEnter(const QKeyEvent& key);

    // Whether `item` is a field: it takes typed text.
    static bool isField(const QQuickItem* item);
    // Whether the field `item` is meant for codes: the nearest
    // `takesCodes` declared by it or an item around it says.
    static bool takesCodes(const QQuickItem* item);

    // The words of a reader's code refused by a field not meant for codes,
    // the field as it was; and when it could not be put back as it was.
    static QString codeNotReadHereMessage();
    static QString codeNotReadCheckFieldMessage();

private:
    // What a key of the run may change, and how to put it back.
    struct Snapshot {
        QPointer<QObject> of; // the field, or the dialog
        std::function<void()> restore;
        std::function<bool()> asItWas;
    };
    // What keys typed into a field meant for codes, and how many of them
    // went somewhere else, or to no one known.
    struct CodeTyping {
        QPointer<QQuickItem> field;
        QString text;
        int elsewhere = 0; // keys not known to have gone into `field`
        bool lastIn = false; // the last key went into `field`
        void add(const QKeyEvent& key, QQuickItem* codesField, bool counted);
        void takeIn(CodeTyping before);
    };
    // A run as it went: its first keys (as many as a piece may hold, and
    // one more), what it typed into, before it came, and into a field
    // meant for codes.
    struct Run {
        quint64 id = 0;
        Keys keys;
        QList<Snapshot> touched;
        CodeTyping code;
        bool codeAlone = false; // a reader's: what the field held before went
    };
    static Snapshot snapshotOf(QObject* target);
    static void leaveOnly(const CodeTyping& code);
    Verdict typed(const QKeyEvent& key, QObject* target, bool counted);
    Verdict ends(const QKeyEvent& key);
    Verdict afterText(const QKeyEvent& key);
    void follow(const ReaderRunRule::Verdict& verdict, const QKeyEvent& key, Verdict& into);
    bool refused(const QKeyEvent& key, QObject* target, bool counted);
    Verdict goesOn() const;
    void note(QObject* target);
    void refuse();
    void clear();

    ReaderRunRule m_rule;
    Run m_now; // the run under way
    Run m_before; // the run before it, which it may take in as its piece
    Keys m_piece; // the keys of a piece after the run under way
    CodeTyping m_pieceCode; // what they typed into a field meant for codes
    // The run under way is refused: its keys, and the Enter or Tab that
    // ends it, are taken by no one.
    bool m_refused = false;
    // The run handed whole to a reader, and the reader: its Enter goes
    // there.
    quint64 m_handedRun = 0;
    QPointer<QObject> m_handedTo;
    // The last key was typed text no one took, and no key but Enter came
    // since.
    bool m_notTaken = false;
};

} // namespace mervato
