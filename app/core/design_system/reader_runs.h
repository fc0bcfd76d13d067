#pragma once
// A barcode reader's code told from a person's typing, and kept out of the
// fields not meant for codes.
//
// A reader is a keyboard that types a whole code at once: 5 to 30 ms a key
// (a wireless reader or a busy machine now and then leaves tens of ms, up
// to about 100), then, most often, Enter or Tab. A person types 80 ms or
// more a key, with now and then a roll of two or three keys 20 to 50 ms
// apart, a short password at 60 ms a key at their fastest. Only the key
// events' own timestamps tell them apart (the window system's clock, which
// a loaded machine handing a person's keys over in a batch does not
// change); when a key is handled says nothing.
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
// Why these values:
//  - kPauseMs = 150: a reader's code keeps the gaps of up to about 100 ms
//    that a wireless link or a busy machine leaves in it within its run,
//    with room to spare; a person who stops to look at what they typed or
//    at a notice pauses far longer, so their next keys begin a run of their
//    own and are theirs.
//  - kReaderKeys = 4, kReaderGapMs = 70, kReaderSpanMs = 150: a reader
//    types any four keys of a code within 20 to 90 ms, or 180 ms with the
//    worst jitter (a key now and then 60 ms late), and a code of four or
//    more characters. A person's four keys in a row hold a gap of 80 ms or
//    more (a roll is at most three keys), or, all at 60 ms, span 180 ms:
//    neither is a reader's. A steady 50 ms a key, which no person keeps up,
//    is.
//  - kPieceKeys = 3, kStallMs = 1000: a loaded machine's stall inside a
//    code lasts 150 to 350 ms, and what it cuts off on the shorter side is
//    too short to be a reader's run by itself (fewer than kReaderKeys
//    keys). A reader's own Enter comes within its pause, or after such a
//    stall; a second after the code, an Enter is a person's. The price is
//    that a person's one key, or a quick roll of two or three, typed within
//    a second before or after a scan is taken as part of the code.
//
// ReaderRuns applies it to the keys before any item or widget takes them.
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

// The rule applied to where the keys go.
class ReaderRuns {
public:
    using Keys = std::vector<std::unique_ptr<QKeyEvent>>;

    // What became of a key.
    enum class Outcome {
        Passed, // it goes on as any key
        Refused, // a reader's key in a field not meant for codes: taken by no one
    };

    ReaderRuns();
    ~ReaderRuns();

    // A typed key (text, not Enter) about to reach `target`: the focused
    // item of a window (possibly none), or the widget of a guarded dialog
    // that receives it. `counted`: the key was seen already and comes
    // again, handed to a field after the keyboard was given back, or kept
    // back and let go: it only notes where it goes.
    Outcome typed(const QKeyEvent& key, QObject* target, bool counted = false);
    // The keys of a piece kept back from a field that this key showed to be
    // a person's: to be typed before it, where it goes (as counted keys).
    Keys takeReleased();
    // The keys typed before the last key that its run, a reader's, took in
    // as its first (the piece before it, or a piece that proved a run of
    // its own): copies, for whoever hands the run on whole.
    Keys takeTakenIn();
    // Any key that types nothing, or Enter: the run ends. True when it is
    // the Enter or Tab that ends a refused run (or comes first after it),
    // which is taken by no one: within ReaderRunRule::kStallMs of its last
    // key.
    bool suffixTaken(const QKeyEvent& key);
    // A press of the mouse: the run ends and the next Enter is a person's.
    void end();

    const ReaderRunRule& rule() const { return m_rule; }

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
    void follow(const ReaderRunRule::Verdict& verdict, const QKeyEvent& key);
    void note(QObject* target);
    void refuse();
    void clear();

    ReaderRunRule m_rule;
    Run m_now; // the run under way
    Run m_before; // the run before it, which it may take in as its piece
    Keys m_piece; // the keys of a piece after the run under way
    CodeTyping m_pieceCode; // what they typed into a field meant for codes
    Keys m_released;
    Keys m_takenIn;
    bool m_refused = false; // the run under way is refused
    bool m_suffixPending = false; // its Enter or Tab is taken by no one
};

} // namespace mervato
