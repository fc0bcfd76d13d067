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
//
// ReaderRuns applies it to the keys before any item or widget takes them.
// Once a run is a reader's and a key of it goes to a field not meant for
// codes (or a guarded widget dialog), each field the run typed into goes
// back to what it held before the run's first key reached it (text,
// selection and cursor; a dialog's every line edit and list), and every
// key after, up to the Enter or Tab that ends the run, is taken by no one.
// A field meant for codes declares `takesCodes: true`, on itself or an
// item around it, and takes a reader's run as typing.
#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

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

    struct Verdict {
        bool startsRun = false; // the key begins a run
        bool readers = false; // the run, with this key, is a reader's
    };
    // A typed key stamped `at` (0: no timestamp).
    Verdict typed(ulong at);
    // Any other key, or a press of the mouse: no run goes on.
    void end();

    bool readers() const { return m_readers; }
    // The run under way, a number no other run of this rule had; 0: none.
    quint64 run() const { return m_keys > 0 ? m_run : 0; }

private:
    quint64 m_run = 0;
    int m_keys = 0; // of the run
    bool m_readers = false;
    // The stamps of the last keys of the run that came each at most
    // kReaderGapMs after the one before, the latest last.
    std::array<ulong, kReaderKeys> m_quick{};
    int m_quickKeys = 0;
};

// The rule applied to where the keys go.
class ReaderRuns {
public:
    // What became of a key.
    enum class Outcome {
        Passed, // it goes on as any key
        Refused, // a reader's key in a field not meant for codes: taken by no one
    };

    // A typed key (text, not Enter) about to reach `target`: the focused
    // item of a window (possibly none), or the widget of a guarded dialog
    // that receives it. `counted`: the key was seen already and comes
    // again, handed to a field after the keyboard was given back: it only
    // notes where it goes.
    Outcome typed(const QKeyEvent& key, QObject* target, bool counted = false);
    // Any key that types nothing, or Enter: the run ends. True when it is
    // the Enter or Tab that ends a refused run (or comes first after it),
    // which is taken by no one.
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
    static Snapshot snapshotOf(QObject* target);
    void note(QObject* target);
    void refuse();

    ReaderRunRule m_rule;
    QList<Snapshot> m_touched; // what the run typed into, before it came
    quint64 m_touchedRun = 0;
    bool m_refused = false; // the run under way is refused
    bool m_suffixPending = false; // its Enter or Tab is taken by no one
};

} // namespace mervato
