// A barcode reader's runs of keys and a person's typing, through the
// keyboard keeper's own event filter, over a bare window that holds every
// kind of place keys are typed in: a question, a dialog whose form submits
// on Enter (its field's text selected, or the keyboard lost on the window's
// root), a screen's field with the cursor inside its text, the sign-in, the
// lock, a field meant for codes, the point of sale with no field focused,
// and a sheet over the point of sale with no field chosen. Every key is
// handed to the window at once with its own timestamp, as a loaded machine
// hands over a batch: only the stamps tell a reader from a person.
//
// Each row names its outcome:
//  - refused whole: the field holds what it held before the run's first
//    key (text, selection, cursor), the form is not submitted by the run's
//    Enter or Tab, the keyboard stays in the field, and the notice says the
//    code was not read there (over a question: that nothing typed was read);
//    a person's typing and Enter after it are typed and submit;
//  - taken whole: the field meant for codes (the point of sale's search)
//    holds the whole code, and nothing it held before, and its Enter is
//    the field's own;
//  - typed: what was typed is in the field and the person's Enter submits;
//  - typed nowhere: a person's keys over a sheet with no field chosen land
//    in no field (none hidden behind it) and a notice says so.
//
// The rows walk every threshold of the rule at the threshold and one step
// either side (the pause that ends a run, the gap and the span of a
// reader's keys, the number of its keys).
//
// Beside them, a code replaces what a field meant for codes was left
// holding (a person's search), and a dialog of Qt's own widgets (a file
// dialog) keeps a reader's code out of its name and its list, and its Enter
// chooses nothing.
//
// And ReaderRuns on its own: the verdict it gives each key of a sequence
// (whose it is, where the Enter or Tab that ends a run goes).
#include "core/design_system/app_snackbar.h"
#include "core/design_system/keyboard_keeper.h"
#include "core/design_system/reader_runs.h"
#include "keyboard_scene.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using mervato::AppSnackbar;
using mervato::KeyboardKeeper;
using mervato::ReaderRunRule;
using mervato::ReaderRuns;

namespace {

// Where the keys are typed.
enum class Place { Question, Dialog, DialogKeyboardLost, Note, SignIn, Lock, Codes, Pos, PosSheet };
// What becomes of them.
enum class Outcome { RefusedWhole, TakenWhole, Typed, TypedNowhere };
// What ends the keys: nothing (a reader without a suffix), Enter or Tab.
enum class Suffix { None, Enter, Tab };

// One key: its character, how long after the key before it was typed, and
// how (with Shift before a capital, on the keypad, repeating as a key held
// down, without a timestamp, or a paste: Ctrl+V).
struct Key {
    enum Kind { Plain, Keypad, Repeat, Unstamped, Paste };
    QChar c;
    ulong afterMs = 0;
    Kind kind = Plain;
};
using Keys = QList<Key>;

const QString kCode = QStringLiteral("6221031490012");
const QString kSignInWords = QStringLiteral("لم تتم قراءة ما كُتب: سجّل الدخول أولاً ثم أعد المسح");
const QString kLockWords = QStringLiteral("لم تتم قراءة ما كُتب: التطبيق مقفل");

// `text` at `gapMs` a key, the first half a second after anything before.
Keys at(const QString& text, ulong gapMs, Key::Kind kind = Key::Plain)
{
    Keys keys;
    for (const QChar c : text)
        keys.append({c, keys.isEmpty() ? 500 : gapMs, kind});
    return keys;
}

// `keys`, the first `ms` after anything before.
Keys startingAfter(ulong ms, Keys keys)
{
    keys[0].afterMs = ms;
    return keys;
}

// `text` with the gaps given, one fewer than the keys.
Keys withGaps(const QString& text, const QList<ulong>& gaps)
{
    Keys keys;
    for (qsizetype i = 0; i < text.size(); ++i)
        keys.append({text.at(i), i == 0 ? 500 : gaps.value(i - 1, gaps.isEmpty() ? 0 : gaps.last())});
    return keys;
}

const QByteArray kScene = R"(
    // The main screen: a note and a field meant for codes, whose Enter
    // counts in `accepted`.
    FocusScope {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        focus: true
        property int accepted: 0
        Column {
            TextField { objectName: "note"; width: 200; focus: true }
            Item {
                width: 200
                height: 40
                readonly property bool takesCodes: true
                TextField { objectName: "codes"; anchors.fill: parent; onAccepted: screen.accepted += 1 }
            }
        }
    }

    // The point of sale: its search field, meant for codes, reads what no
    // field takes; a sheet it opens has a field and a button.
    FocusScope {
        id: pos
        objectName: "pos"
        anchors.fill: parent
        visible: false
        property int accepted: 0
        TextField {
            objectName: "search"
            width: 200
            readonly property bool takesCodes: true
            onAccepted: pos.accepted += 1
        }
        Button { objectName: "posButton"; y: 60; text: "زر" }
        Asking {
            objectName: "posSheet"
            contentItem: Column {
                TextField { objectName: "sheetName"; width: 200 }
                Button { text: "إضافة" }
            }
        }
    }

    // The sign-in: a screen with words of its own, whose password field
    // signs in on Enter.
    FocusScope {
        id: signIn
        objectName: "signIn"
        anchors.fill: parent
        visible: false
        readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: سجّل الدخول أولاً ثم أعد المسح"
        property int submitted: 0
        TextField {
            objectName: "password"
            width: 200
            focus: true
            echoMode: TextInput.Password
            onAccepted: signIn.submitted += 1
        }
    }

    // A dialog whose form follows what is typed into its field (`told`)
    // and is submitted by Enter.
    Asking {
        id: dialog
        objectName: "dialog"
        property string told: ""
        contentItem: Column {
            TextField { objectName: "dialogField"; width: 200; onTextEdited: dialog.told = text }
            TextField { objectName: "dialogOther"; width: 200 }
            TextField { objectName: "tidyField"; width: 200; onTextEdited: text = text.toUpperCase() }
        }
    }

    // A question: no field.
    Asking { objectName: "question" }

    // The lock: only the unlock closes it; Enter in its password field
    // unlocks (its default).
    Asking {
        objectName: "lock"
        closePolicy: Popup.NoAutoClose
        readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: التطبيق مقفل"
        contentItem: Column {
            TextField { objectName: "lockField"; width: 200 }
        }
    }
)";

// The window with the scene, registered with the keeper as the program
// registers its own, shared by the rows; the notices shown meanwhile.
class Scene : public keyscene::Scene {
public:
    Scene()
        : keyscene::Scene(kScene, "tst_reader_runs", 7'000'000)
    {
        KeyboardKeeper& keeper = KeyboardKeeper::instance();
        for (const char* name : {"screen", "pos", "signIn"})
            keeper.holdWhileShown(item(name));
        for (const char* name : {"dialog", "question", "lock", "posSheet"})
            keeper.holdWhileOpen(object(name));
        // The point of sale's search reads what no field takes, as its
        // KeyboardWedge does.
        giveReader("pos", "search");
        show();
    }

    // Back to the main screen, every popup closed, every field empty, every
    // count 0, no notice, and the keeper told that whatever was typed has
    // ended (Escape, which types nothing).
    void reset()
    {
        for (const char* name : {"dialog", "question", "lock", "posSheet"}) {
            QMetaObject::invokeMethod(object(name), "close");
            object(name)->setProperty("defaults", 0);
        }
        item("pos")->setVisible(false);
        item("signIn")->setVisible(false);
        item("screen")->setVisible(true);
        for (const char* name : {"note", "codes", "search", "sheetName", "password", "dialogField", "dialogOther",
                                 "tidyField", "lockField"})
            item(name)->setProperty("text", QString());
        for (const char* name : {"screen", "pos"})
            object(name)->setProperty("accepted", 0);
        object("signIn")->setProperty("submitted", 0);
        object("dialog")->setProperty("told", QString());
        item("note")->forceActiveFocus();
        key(Qt::Key_Escape, {}, {QChar(), 1000, Key::Plain});
        AppSnackbar::instance().dismiss();
        notices.clear();
    }

    // What a field holds once `typed` is typed into it as it is: over its
    // selection, else at its cursor.
    static QString textAfterTyping(const QQuickItem* f, const QString& typed)
    {
        QString text = f->property("text").toString();
        const int start = f->property("selectionStart").toInt();
        const int end = f->property("selectionEnd").toInt();
        const int cursor = f->property("cursorPosition").toInt();
        if (start != end)
            return text.replace(start, end - start, typed);
        return text.insert(cursor, typed);
    }
    // A key pressed and released, handed to the window as the platform
    // hands it, stamped `how.afterMs` after the key before on the
    // keyboard's own clock (or with no stamp).
    void key(Qt::Key code, const QString& text, Key how, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (how.kind == Key::Keypad)
            modifiers |= Qt::KeypadModifier;
        press(code, text, how.afterMs, modifiers, how.kind != Key::Unstamped, how.kind == Key::Repeat);
    }
    // Each key of `keys`, Shift before a capital.
    void type(const Keys& keys)
    {
        for (const Key& k : keys) {
            if (k.kind == Key::Paste) {
                key(Qt::Key_V, QStringLiteral("v"), {QChar(), k.afterMs, Key::Plain}, Qt::ControlModifier);
                continue;
            }
            Key typed = k;
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (k.c.isUpper()) {
                key(Qt::Key_Shift, {}, k, Qt::ShiftModifier);
                typed.afterMs = 0;
                modifiers = Qt::ShiftModifier;
            }
            key(keyOf(k.c), QString(k.c), typed, modifiers);
        }
    }
    void suffix(Suffix s, ulong afterMs)
    {
        if (s == Suffix::Enter)
            key(Qt::Key_Return, QStringLiteral("\r"), {QChar(), afterMs});
        else if (s == Suffix::Tab)
            key(Qt::Key_Tab, QStringLiteral("\t"), {QChar(), afterMs});
    }
};

const char* nameOf(Place p)
{
    switch (p) {
    case Place::Question: return "a question";
    case Place::Dialog: return "a dialog's field, its text selected";
    case Place::DialogKeyboardLost: return "a dialog's field, the keyboard lost on the root";
    case Place::Note: return "a screen's field, the cursor inside its text";
    case Place::SignIn: return "the sign-in";
    case Place::Lock: return "the lock";
    case Place::Codes: return "a field meant for codes";
    case Place::Pos: return "the point of sale, no field focused";
    case Place::PosSheet: return "a sheet over the point of sale, no field chosen";
    }
    return "?";
}

const Place kPlaces[] = {Place::Question, Place::Dialog, Place::DialogKeyboardLost,
                         Place::Note,     Place::SignIn, Place::Lock,
                         Place::Codes,    Place::Pos,    Place::PosSheet};

// Whether a reader's code there goes into a field meant for codes.
bool takesCodesThere(Place p)
{
    return p == Place::Codes || p == Place::Pos || p == Place::PosSheet;
}

// What a reader's run comes to there.
Outcome readersOutcome(Place p)
{
    return takesCodesThere(p) ? Outcome::TakenWhole : Outcome::RefusedWhole;
}

// What a person's typing comes to there.
Outcome personsOutcome(Place p)
{
    return p == Place::Question || p == Place::PosSheet ? Outcome::TypedNowhere : Outcome::Typed;
}

const char* nameOf(Outcome o)
{
    switch (o) {
    case Outcome::RefusedWhole: return "refused whole";
    case Outcome::TakenWhole: return "taken whole";
    case Outcome::Typed: return "typed";
    case Outcome::TypedNowhere: return "typed nowhere";
    }
    return "?";
}

QString suffixName(Suffix s, ulong afterMs)
{
    if (s == Suffix::None)
        return QStringLiteral("no suffix");
    return QStringLiteral("%1 %2 ms after")
        .arg(s == Suffix::Enter ? QLatin1String("Enter") : QLatin1String("Tab"))
        .arg(afterMs);
}

// The suffixes a reader may end a code with.
const std::pair<Suffix, ulong> kSuffixes[] = {
    {Suffix::Enter, 0}, {Suffix::Enter, 150}, {Suffix::Enter, 400}, {Suffix::None, 0}, {Suffix::Tab, 5}};

// Gaps drawn from 5 to 60 ms, the same for a seed on every run.
QList<ulong> jitter(quint32 seed, int count)
{
    QList<ulong> gaps;
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        gaps.append(5 + (x >> 16) % 56);
    }
    return gaps;
}

} // namespace

namespace {

// Where a key of a verdict's row is about to go: no field (the root, a
// popup), a field not meant for codes, a field meant for codes.
enum class Into { Nothing, Note, Codes };

// One step of a verdict's row: a key typed `afterMs` after the key before,
// about to reach `into`; or what the keeper says of the key before (that no
// one took it, that its run went to the reader).
struct Step {
    enum Kind { Typed, Enter, Tab, Shift, Arrow, Unstamped, Held, NotTaken, Handed };
    Kind kind = Typed;
    QChar c;
    ulong afterMs = 0;
    Into into = Into::Nothing;
};
using Steps = QList<Step>;

// `text` typed at `gapMs` a key into `into`, the first `firstAfterMs` after
// the key before.
Steps typedInto(Into into, const QString& text, ulong gapMs, ulong firstAfterMs = 500)
{
    Steps steps;
    for (const QChar c : text)
        steps.append({Step::Typed, c, steps.isEmpty() ? firstAfterMs : gapMs, into});
    return steps;
}
Step key(Step::Kind kind, ulong afterMs, Into into = Into::Nothing)
{
    return {kind, QChar(), afterMs, into};
}
// `steps`, each key of them taken by no one (a notice answered it).
Steps noOneTakes(const Steps& steps)
{
    Steps out;
    for (const Step& s : steps)
        out << s << key(Step::NotTaken, 0);
    return out;
}

const QString kReaders = QStringLiteral("6221031");

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Suffix)
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Steps)

class TestReaderRuns : public QObject {
    Q_OBJECT

    std::unique_ptr<Scene> m_scene;

    // Adds a row for each place, the keys a reader's (`readers`) or a
    // person's; `kept`: how many keys at the start are a run of their own,
    // typed where a person's are, before a reader's run begins (negative:
    // at the end, after it).
    static void rows(const QString& what, const Keys& keys, bool readers, Suffix suffix, ulong suffixMs, int kept = 0,
                     const QList<Place>& places = {})
    {
        for (const Place place : kPlaces) {
            if (!places.isEmpty() && !places.contains(place))
                continue;
            const Outcome outcome = readers ? readersOutcome(place) : personsOutcome(place);
            QString name = QStringLiteral("%1: %2, %3: %4")
                               .arg(QLatin1String(nameOf(place)), what, suffixName(suffix, suffixMs),
                                    QLatin1String(nameOf(outcome)));
            if (kept > 0)
                name += QStringLiteral(" after %1 typed").arg(kept);
            else if (kept < 0)
                name += QStringLiteral(" before %1 typed").arg(-kept);
            QTest::newRow(qPrintable(name)) << place << keys << suffix << int(suffixMs) << outcome << kept;
        }
    }

    // Shows the place and gives its field the keyboard as a person leaves
    // it; the field the keys are typed into (the reader's field where no
    // field is focused; none for a question).
    QQuickItem* show(Place place)
    {
        Scene& s = *m_scene;
        switch (place) {
        case Place::Question: QMetaObject::invokeMethod(s.object("question"), "open"); return nullptr;
        case Place::Dialog:
        case Place::DialogKeyboardLost:
            QMetaObject::invokeMethod(s.object("dialog"), "open");
            s.prepare("dialogField", QStringLiteral("10"), 0, 2);
            s.object("dialog")->setProperty("told", QStringLiteral("10"));
            if (place == Place::DialogKeyboardLost)
                s.leaveKeyboardOnRoot(); // which drops the selection
            return s.item("dialogField");
        case Place::Note: s.prepare("note", QStringLiteral("نقدي"), 2, 2); return s.item("note");
        case Place::SignIn:
            s.item("screen")->setVisible(false);
            s.item("signIn")->setVisible(true);
            s.item("password")->forceActiveFocus();
            return s.item("password");
        case Place::Lock:
            QMetaObject::invokeMethod(s.object("lock"), "open");
            s.item("lockField")->forceActiveFocus();
            return s.item("lockField");
        case Place::Codes: s.item("codes")->forceActiveFocus(); return s.item("codes");
        case Place::Pos:
        case Place::PosSheet:
            s.item("screen")->setVisible(false);
            s.item("pos")->setVisible(true);
            s.item("pos")->forceActiveFocus();
            if (place == Place::PosSheet)
                QMetaObject::invokeMethod(s.object("posSheet"), "open");
            return s.item("search");
        }
        return nullptr;
    }

    // How many times the place's form was submitted (its default button
    // pressed, its field's Enter taken).
    int submitted(Place place) const
    {
        const Scene& s = *m_scene;
        switch (place) {
        case Place::Question: return s.count("question", "defaults");
        case Place::Dialog:
        case Place::DialogKeyboardLost: return s.count("dialog", "defaults");
        case Place::Note: return 0;
        case Place::SignIn: return s.count("signIn", "submitted");
        case Place::Lock: return s.count("lock", "defaults");
        case Place::Codes: return s.count("screen", "accepted");
        case Place::Pos: return s.count("pos", "accepted");
        case Place::PosSheet: return s.count("pos", "accepted");
        }
        return -1;
    }
    // Whether Enter submits there (a screen's note is no form).
    static bool submits(Place place) { return place != Place::Note; }
    // The popup that must stay open there.
    static const char* popupOf(Place place)
    {
        switch (place) {
        case Place::Question: return "question";
        case Place::Dialog:
        case Place::DialogKeyboardLost: return "dialog";
        case Place::Lock: return "lock";
        case Place::PosSheet: return "posSheet";
        default: return nullptr;
        }
    }
    // The words of typed text no field takes there.
    static QString notTakenWords(Place place)
    {
        switch (place) {
        case Place::Question: return KeyboardKeeper::notTakenMessage();
        case Place::PosSheet: return KeyboardKeeper::notTypedHereMessage();
        default: return QString();
        }
    }

    static QString tokenOf(const ReaderRuns::Verdict& verdict, const QObject* reader)
    {
        QString token;
        switch (verdict.whose) {
        case ReaderRuns::Whose::Persons: token = QStringLiteral("P"); break;
        case ReaderRuns::Whose::Undecided: token = QStringLiteral("U"); break;
        case ReaderRuns::Whose::Readers: token = QStringLiteral("R"); break;
        case ReaderRuns::Whose::CodesEnter: token = QStringLiteral("E"); break;
        case ReaderRuns::Whose::Dropped: token = QStringLiteral("N"); break;
        }
        if (verdict.reader)
            token += verdict.reader == reader ? QStringLiteral("@") : QStringLiteral("@?");
        if (!verdict.takenIn.empty())
            token += QStringLiteral("+%1").arg(verdict.takenIn.size());
        if (!verdict.released.empty())
            token += QStringLiteral("<%1").arg(verdict.released.size());
        return token;
    }

    static QString textOf(const Keys& keys)
    {
        QString text;
        for (const Key& k : keys)
            text += k.kind == Key::Paste ? QGuiApplication::clipboard()->text() : QString(k.c);
        return text;
    }

private slots:
    void initTestCase() { m_scene = std::make_unique<Scene>(); }
    void cleanupTestCase() { m_scene.reset(); }
    void init()
    {
        m_scene->reset();
        QGuiApplication::clipboard()->setText(QStringLiteral("4521"));
    }

    // Each key's verdict, as one token: P a person's, U undecided, R a
    // reader's going on, E the Enter of a code a reader took, N taken by no
    // one; then "@" when the verdict names the reader the run went to, "+n"
    // the keys the run took in, "<n" the keys let go before it.
    void verdicts_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("verdicts");

        const ulong stall = ReaderRunRule::kStallMs;
        const Steps code = typedInto(Into::Codes, kReaders, 20);
        const Steps refused = typedInto(Into::Note, kReaders, 20);
        const Steps nowhere = noOneTakes(typedInto(Into::Nothing, kReaders, 20));
        const QString undecided = QStringLiteral("U U U ");

        QTest::newRow("a person's typing, then Enter") << typedInto(Into::Note, QStringLiteral("abc"), 200)
                + Steps{key(Step::Enter, 300)} << QStringLiteral("U U U P");
        QTest::newRow("a key without a timestamp, a key held down: a person's")
            << Steps{key(Step::Unstamped, 500, Into::Note), key(Step::Held, 30, Into::Note)} << QStringLiteral("P P");

        // A code into a field meant for codes: the field's own Enter.
        QTest::newRow("a code into a field for codes, Enter")
            << code + Steps{key(Step::Enter, 5, Into::Codes)} << undecided + QStringLiteral("R R R R P");

        // A code refused by a field not meant for codes: its Enter or Tab
        // with it, within the stall's time; Shift does not end it, an
        // arrow does.
        QTest::newRow("a refused code, Enter")
            << refused + Steps{key(Step::Enter, 5, Into::Note)} << undecided + QStringLiteral("N N N N N");
        QTest::newRow("a refused code, Tab")
            << refused + Steps{key(Step::Tab, 5, Into::Note)} << undecided + QStringLiteral("N N N N N");
        QTest::newRow("a refused code, Enter at the stall's end")
            << refused + Steps{key(Step::Enter, stall, Into::Note)} << undecided + QStringLiteral("N N N N N");
        QTest::newRow("a refused code, Enter past the stall")
            << refused + Steps{key(Step::Enter, stall + 1, Into::Note)} << undecided + QStringLiteral("N N N N P");
        QTest::newRow("a refused code, Shift, Enter")
            << refused + Steps{key(Step::Shift, 5, Into::Note), key(Step::Enter, 5, Into::Note)}
            << undecided + QStringLiteral("N N N N R N");
        QTest::newRow("a refused code, an arrow, Enter")
            << refused + Steps{key(Step::Arrow, 5, Into::Note), key(Step::Enter, 5, Into::Note)}
            << undecided + QStringLiteral("N N N N P P");

        // Typed text no one took: its Enter answers nothing, within the
        // stall's time and with no other key between.
        QTest::newRow("a code no one took, Enter")
            << nowhere + Steps{key(Step::Enter, 5)} << undecided + QStringLiteral("R R R R N");
        QTest::newRow("a code no one took, Tab, Enter")
            << nowhere + Steps{key(Step::Tab, 5), key(Step::Enter, 5)} << undecided + QStringLiteral("R R R R P P");
        QTest::newRow("a code no one took, Enter past the stall")
            << nowhere + Steps{key(Step::Enter, stall + 1)} << undecided + QStringLiteral("R R R R P");
        QTest::newRow("a person's text no one took, Enter")
            << noOneTakes(typedInto(Into::Nothing, QStringLiteral("ab"), 200)) + Steps{key(Step::Enter, 300)}
            << QStringLiteral("U U N");
        QTest::newRow("a person's text no one took, Shift, Enter")
            << noOneTakes(typedInto(Into::Nothing, QStringLiteral("ab"), 200))
                + Steps{key(Step::Shift, 100), key(Step::Enter, 100)}
            << QStringLiteral("U U U P");

        // A code handed whole to a reader once known as a reader's: its
        // Enter goes to the reader, its Tab to no one.
        Steps toReader = typedInto(Into::Nothing, kReaders, 20);
        toReader.insert(4, key(Step::Handed, 0));
        QTest::newRow("a code a reader took, Enter")
            << toReader + Steps{key(Step::Enter, 5)} << undecided + QStringLiteral("R R@ R@ R@ E@");
        QTest::newRow("a code a reader took, Tab")
            << toReader + Steps{key(Step::Tab, 5)} << undecided + QStringLiteral("R R@ R@ R@ N@");
        QTest::newRow("a code a reader took, Enter past the stall")
            << toReader + Steps{key(Step::Enter, stall + 1)} << undecided + QStringLiteral("R R@ R@ R@ P");
        QTest::newRow("a code a reader took, the next code's Enter")
            << toReader + typedInto(Into::Nothing, kReaders, 20, stall + 1) + Steps{key(Step::Enter, 5)}
            << undecided + QStringLiteral("R R@ R@ R@ ") + undecided + QStringLiteral("R R R R P");

        // Pieces a stall cut off a code: taken in by the run, kept back
        // and let go.
        QTest::newRow("a piece before a code is taken in") << typedInto(Into::Codes, QStringLiteral("12"), 20)
                + typedInto(Into::Codes, QStringLiteral("34567"), 20, 300)
                                                           << QStringLiteral("U U U U U R+2 R");
        QTest::newRow("a piece after a code that proves the next code")
            << code + typedInto(Into::Codes, QStringLiteral("4567"), 20, 300)
            << undecided + QStringLiteral("R R R R R R R R+3");
        QTest::newRow("a piece after a refused code, a person's after all") << refused
                + typedInto(Into::Note, QStringLiteral("ab"), 20, 300)
                + typedInto(Into::Note, QStringLiteral("c"), 0, 400) << undecided + QStringLiteral("N N N N N N U<2");
    }
    void verdicts()
    {
        QFETCH(Steps, steps);
        QFETCH(QString, verdicts);
        Scene& s = *m_scene;
        ReaderRuns runs;
        QObject reader;
        ulong clock = 5'000'000;
        QStringList got;
        for (const Step& step : steps) {
            if (step.kind == Step::NotTaken) {
                runs.notTaken();
                continue;
            }
            if (step.kind == Step::Handed) {
                runs.handedTo(&reader);
                continue;
            }
            Qt::Key code = Scene::keyOf(step.c);
            QString text(step.c);
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            switch (step.kind) {
            case Step::Enter: code = Qt::Key_Return, text = QStringLiteral("\r"); break;
            case Step::Tab: code = Qt::Key_Tab, text = QStringLiteral("\t"); break;
            case Step::Shift: code = Qt::Key_Shift, text.clear(), modifiers = Qt::ShiftModifier; break;
            case Step::Arrow: code = Qt::Key_Left, text.clear(); break;
            case Step::Unstamped:
            case Step::Held: code = Qt::Key_X, text = QStringLiteral("x"); break;
            default: break;
            }
            clock += step.afterMs;
            QKeyEvent event(QEvent::KeyPress, code, modifiers, text, step.kind == Step::Held);
            event.setTimestamp(step.kind == Step::Unstamped ? 0 : clock);
            QQuickItem* into = step.into == Into::Note ? s.item("note")
                : step.into == Into::Codes             ? s.item("codes")
                                                       : nullptr;
            const ReaderRuns::Verdict verdict = runs.key(event, into);
            got << tokenOf(verdict, &reader);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), verdicts);
    }

    void aRunIsTakenAsAWhole_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<Suffix>("suffix");
        QTest::addColumn<int>("suffixMs");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("kept");

        // ---- a reader's runs ----
        // 13 digits at each pace, with every suffix.
        for (const ulong pace : {5, 10, 20, 30}) {
            for (const auto& [suffix, ms] : kSuffixes)
                rows(QStringLiteral("13 digits at %1 ms").arg(pace), at(kCode, pace), true, suffix, ms);
        }
        // One longer gap at every position, the suffix turning with it.
        int turn = 0;
        for (const ulong pace : {5, 10, 20, 30}) {
            for (const ulong gap : {40, 60, 100}) {
                for (int after = 1; after < kCode.size(); ++after) {
                    Keys keys = at(kCode, pace);
                    keys[after].afterMs = gap;
                    const auto& [suffix, ms] = kSuffixes[turn++ % std::size(kSuffixes)];
                    rows(QStringLiteral("13 digits at %1 ms, %2 ms after key %3").arg(pace).arg(gap).arg(after), keys,
                         true, suffix, ms);
                }
            }
        }
        // Jitter: gaps drawn from 5 to 60 ms.
        for (const quint32 seed : {1u, 2u, 3u}) {
            for (const auto& [suffix, ms] : kSuffixes)
                rows(QStringLiteral("13 digits, gaps drawn from 5 to 60 ms (%1)").arg(seed),
                     withGaps(kCode, jitter(seed, int(kCode.size()) - 1)), true, suffix, ms);
        }
        // A price keyed in at a reader's pace (24 to 31 ms a key) is a
        // reader's: refused whole, never half.
        rows(QStringLiteral("11.50 at 24 to 31 ms"), withGaps(QStringLiteral("11.50"), {24, 31, 27, 29}), true,
             Suffix::Enter, 150);
        // Letters and capitals (Shift before each).
        for (const auto& [suffix, ms] : kSuffixes)
            rows(QStringLiteral("AB12CD34 at 5 ms"), at(QStringLiteral("AB12CD34"), 5), true, suffix, ms);

        // ---- the thresholds, at each and one step either side ----
        // As few keys as a reader's run holds: three are typed.
        rows(QStringLiteral("3 digits at 5 ms"), at(QStringLiteral("735"), 5), false, Suffix::Enter, 200);
        rows(QStringLiteral("4 digits at 5 ms"), at(QStringLiteral("7351"), 5), true, Suffix::Enter, 200);
        rows(QStringLiteral("5 digits at 5 ms"), at(QStringLiteral("73512"), 5), true, Suffix::Enter, 200);
        // The gap between a reader's keys (70 ms), in four keys within the
        // span.
        const ulong gap = ReaderRunRule::kReaderGapMs;
        for (const ulong g : {gap - 1, gap, gap + 1})
            rows(QStringLiteral("4 digits %1, 30, 30 ms apart").arg(g), withGaps(QStringLiteral("7351"), {g, 30, 30}),
                 g <= gap, Suffix::Enter, 200);
        // The span of four keys (150 ms), each gap within the limit.
        const ulong span = ReaderRunRule::kReaderSpanMs;
        for (const ulong last : {span - 101, span - 100, span - 99})
            rows(QStringLiteral("4 digits 50, 50, %1 ms apart").arg(last),
                 withGaps(QStringLiteral("7351"), {50, 50, last}), 100 + last <= span, Suffix::Enter, 200);
        // The pause that ends a run (150 ms), after the second key of a
        // code, and the stall a reader's code may hold (a second): within
        // the pause the run goes on; past it, the two keys cut off are a
        // piece of the code, refused with it, up to the stall's end; past
        // that, they are a run of their own, typed.
        const ulong pause = ReaderRunRule::kPauseMs;
        const ulong stall = ReaderRunRule::kStallMs;
        for (const ulong p : {pause - 1, pause, pause + 1, stall, stall + 1}) {
            Keys keys = at(kCode, 5);
            keys[2].afterMs = p;
            rows(QStringLiteral("13 digits at 5 ms, %1 ms after key 2").arg(p), keys, true, Suffix::Enter, 0,
                 p <= stall ? 0 : 2);
        }
        // A loaded machine's stall (152 to 334 ms) after the first one to
        // three keys of a code, or before its last ones: the keys it cuts
        // off are the code's, refused or taken with it, its Enter too. Past
        // a second they are a run of their own, typed where a person's are.
        for (const ulong p : {152ul, 334ul, stall, stall + 1}) {
            for (int n = 1; n <= ReaderRunRule::kPieceKeys; ++n) {
                Keys head = at(kCode, 5);
                head[n].afterMs = p;
                rows(QStringLiteral("13 digits at 5 ms, a stall of %1 ms after its first %2").arg(p).arg(n), head, true,
                     Suffix::Enter, 0, p <= stall ? 0 : n);
                Keys tail = at(kCode, 5);
                tail[kCode.size() - n].afterMs = p;
                const QString what =
                    QStringLiteral("13 digits at 5 ms, a stall of %1 ms before its last %2").arg(p).arg(n);
                if (p <= stall) {
                    for (const Suffix suffix : {Suffix::Enter, Suffix::None})
                        rows(what, tail, true, suffix, 0);
                } else {
                    // (Its own Enter would be a person's, after their keys.)
                    rows(what, tail, true, Suffix::None, 0, -n,
                         {Place::Dialog, Place::DialogKeyboardLost, Place::Note, Place::SignIn, Place::Lock,
                          Place::Codes, Place::Pos});
                }
            }
        }
        // A person's key a moment before a code, after their own typing: no
        // piece of the code (one was typed just before it), typed.
        {
            Keys keys = withGaps(QStringLiteral("56") + kCode, {200, 300, 5});
            rows(QStringLiteral("two keys 200 ms apart, 300 ms before 13 digits at 5 ms"), keys, true, Suffix::Enter, 0,
                 2);
        }
        // The same pause before the run's Tab: within it, the run's own.
        for (const ulong p : {pause - 1, pause})
            rows(QStringLiteral("13 digits at 5 ms"), at(kCode, 5), true, Suffix::Tab, p);

        // ---- a person ----
        rows(QStringLiteral("80 ms a key"), at(QStringLiteral("pen 42"), 80), false, Suffix::Enter, 200);
        rows(QStringLiteral("250 ms a key"), at(QStringLiteral("1234"), 250), false, Suffix::Enter, 300);
        rows(QStringLiteral("80 to 250 ms a key"),
             withGaps(QStringLiteral("tea and 2 cups"), {80, 250, 120, 200, 90, 160, 80, 250, 100, 180, 85, 140, 95}),
             false, Suffix::Enter, 200);
        // A fast typist: rolls of two or three keys 20 to 50 ms apart, 80 ms
        // or more between them.
        rows(QStringLiteral("rolls of 2 and 3 keys at 20 to 50 ms"),
             withGaps(QStringLiteral("the rice 5kg"), {20, 50, 80, 20, 20, 90, 35, 80, 45, 20, 120}), false,
             Suffix::Enter, 80);
        rows(QStringLiteral("a password at 60 ms a key"), at(QStringLiteral("1234"), 60), false, Suffix::Enter, 60);
        rows(QStringLiteral("a password at 60 ms a key, on the keypad"), at(QStringLiteral("1234"), 60, Key::Keypad),
             false, Suffix::Enter, 60);
        {
            Keys held = at(QStringLiteral("000000000"), 30, Key::Repeat);
            held[0].kind = Key::Plain;
            rows(QStringLiteral("a key held down, repeating 30 ms apart"), held, false, Suffix::Enter, 200);
        }
        rows(QStringLiteral("keys without a timestamp, 250 ms a key"), at(QStringLiteral("1234"), 250, Key::Unstamped),
             false, Suffix::Enter, 250);
        rows(QStringLiteral("a paste between two keys, 5 ms apart"),
             {{QLatin1Char('x'), 500}, {QChar(), 5, Key::Paste}, {QLatin1Char('y'), 5}}, false, Suffix::Enter, 200, 0,
             {Place::Dialog, Place::Note, Place::Codes});
    }
    void aRunIsTakenAsAWhole()
    {
        QFETCH(Place, place);
        QFETCH(Keys, keys);
        QFETCH(Suffix, suffix);
        QFETCH(int, suffixMs);
        QFETCH(Outcome, outcome);
        QFETCH(int, kept);
        Scene& s = *m_scene;
        QQuickItem* field = show(place);
        // Where the keyboard is once the keys have come: in the field, or
        // the sheet or the point of sale that has it.
        QQuickItem* keyboard = place == Place::DialogKeyboardLost ? field : s.focused();
        if (field && place != Place::PosSheet && place != Place::Pos && place != Place::DialogKeyboardLost)
            QCOMPARE(s.focused(), field);
        const QString before = field ? Scene::shapeOf(field) : QString();
        const QString typed = textOf(keys);
        // The keys typed where a person's are, and those the code is.
        const QString keptText = kept >= 0 ? typed.left(kept) : typed.right(-kept);
        const QString codeText = kept >= 0 ? typed.mid(kept) : typed.chopped(-kept);
        const QString afterTyping =
            field ? Scene::textAfterTyping(field, outcome == Outcome::RefusedWhole ? keptText : typed) : QString();
        const char* popup = popupOf(place);

        s.type(keys);
        if (suffixMs > 0)
            QCoreApplication::processEvents(); // what the keys did is shown first
        s.suffix(suffix, ulong(suffixMs));

        switch (outcome) {
        case Outcome::RefusedWhole:
            if (field && kept == 0)
                QCOMPARE(Scene::shapeOf(field), before);
            else if (field)
                QCOMPARE(field->property("text").toString(), afterTyping);
            QCOMPARE(s.focused(), keyboard);
            QCOMPARE(s.notices,
                     QStringList{place == Place::Question ? notTakenWords(place)
                                                          : KeyboardKeeper::codeNotReadHereMessage()});
            QCOMPARE(submitted(place), 0);
            if (place == Place::Dialog && kept == 0)
                QCOMPARE(s.object("dialog")->property("told").toString(), QStringLiteral("10"));
            break;
        case Outcome::TakenWhole:
            // The code replaces what the field held: a person's keys typed
            // a moment before it are gone; those typed after it are typed.
            QCOMPARE(field->property("text").toString(), kept > 0 ? codeText : typed);
            QCOMPARE(submitted(place), suffix == Suffix::Enter ? 1 : 0);
            // A sheet keeps the keyboard; the notice its first keys brought
            // (they might have been a person's) has gone.
            if (place == Place::PosSheet) {
                QCOMPARE(s.focused(), keyboard);
                QVERIFY(!AppSnackbar::instance().isShowing());
            } else {
                QVERIFY(s.notices.isEmpty());
            }
            break;
        case Outcome::Typed:
            QCOMPARE(field->property("text").toString(), afterTyping);
            QCOMPARE(submitted(place), submits(place) && suffix == Suffix::Enter ? 1 : 0);
            QVERIFY2(s.notices.isEmpty(), qPrintable(s.notices.join(QLatin1Char('\n'))));
            break;
        case Outcome::TypedNowhere:
            if (field)
                QCOMPARE(field->property("text").toString(), QString());
            QCOMPARE(s.item("sheetName")->property("text").toString(), QString());
            QCOMPARE(s.notices, QStringList{notTakenWords(place)});
            QCOMPARE(submitted(place), 0);
            break;
        }
        if (popup)
            QVERIFY(s.isOpen(popup));
        // Nothing answered the sheet over the point of sale: its button
        // adds a typed item, never a code.
        QCOMPARE(s.count("posSheet", "defaults"), 0);
        if (outcome != Outcome::RefusedWhole || !field)
            return;

        // The run has ended: a person's typing and Enter, a while after it,
        // are typed, and submit the form.
        const QString next = Scene::textAfterTyping(field, QStringLiteral("25"));
        s.type({{QLatin1Char('2'), 1500}, {QLatin1Char('5'), 200}});
        s.suffix(Suffix::Enter, 200);
        QCOMPARE(field->property("text").toString(), next);
        QCOMPARE(submitted(place), submits(place) ? 1 : 0);
        if (place == Place::Dialog)
            QCOMPARE(s.object("dialog")->property("told").toString(), next);
        QCOMPARE(s.notices.size(), 1);
    }

    // A field meant for codes that a person left holding a search (typed
    // seconds before, or a moment before at a person's pace), its cursor at
    // the end, inside it, or the text selected: a reader's code replaces it
    // whole, and its Enter is the field's own. So when the keyboard was
    // lost on the window's root (the code's first key takes it back into
    // the field), or is on the point of sale's screen (its reader types the
    // code there). The code's own first keys a stall cut off are its start;
    // a person's quick roll within a second before it is taken as its start
    // too (the price of the stall rule), what they typed before it is not.
    // A person's typing after what was left goes after it.
    void aCodeReplacesWhatAFieldForCodesHeld_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("keyboard"); // on the field, the screen, or lost on the root
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("anchor"); // -1: at the end
        QTest::addColumn<int>("cursor"); // -1: at the end
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("expected");
        const QString left = QStringLiteral("te");
        const Keys code = at(kCode, 5);
        Keys cut = code;
        cut[2].afterMs = 300;
        const QString code2 = QStringLiteral("6221000000011");
        for (const Place place : {Place::Codes, Place::Pos}) {
            const auto row = [place](const QString& what) -> QTestData& {
                const QLatin1String where(place == Place::Pos ? "the point of sale's search" : nameOf(place));
                return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(where, what))) << place;
            };
            row(QStringLiteral("a search left, a code 2 s later"))
                << "field" << left << -1 << -1 << startingAfter(2000, code) << kCode;
            row(QStringLiteral("a search left, a code 10 s later"))
                << "field" << left << -1 << -1 << startingAfter(10000, code) << kCode;
            row(QStringLiteral("a search left, the cursor inside it"))
                << "field" << QStringLiteral("tea") << 1 << 1 << startingAfter(2000, code) << kCode;
            row(QStringLiteral("a search left selected"))
                << "field" << left << 0 << 2 << startingAfter(2000, code) << kCode;
            row(QStringLiteral("two keys typed 200 ms apart, a code 300 ms later"))
                << "field" << QString() << -1 << -1 << at(left, 200) + startingAfter(300, code) << kCode;
            row(QStringLiteral("a search left, the code's first two keys cut off by a stall of 300 ms"))
                << "field" << left << -1 << -1 << startingAfter(2000, cut) << kCode;
            row(QStringLiteral("a search typed, a quick roll of two keys 2 s later, a code 500 ms after it"))
                << "field" << QString() << -1 << -1
                << at(QStringLiteral("ab"), 200) + startingAfter(2000, at(left, 30)) + startingAfter(500, code)
                << left + kCode;
            row(QStringLiteral("a code without Enter left, the next code 600 ms later"))
                << "field" << QString() << -1 << -1 << code + startingAfter(600, at(code2, 5)) << code2;
            row(QStringLiteral("a search left, a person's typing 2 s later"))
                << "field" << left << -1 << -1 << startingAfter(2000, at(QStringLiteral("ab"), 150))
                << QStringLiteral("teab");
        }
        QTest::newRow("the point of sale, a search left in its field, the keyboard on the screen")
            << Place::Pos << "screen" << left << -1 << -1 << startingAfter(2000, code) << kCode;
        QTest::newRow("a field meant for codes, a search left, the keyboard lost on the root")
            << Place::Codes << "root" << left << -1 << -1 << startingAfter(2000, code) << kCode;
    }
    void aCodeReplacesWhatAFieldForCodesHeld()
    {
        QFETCH(Place, place);
        QFETCH(QString, keyboard);
        QFETCH(QString, left);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(Keys, keys);
        QFETCH(QString, expected);
        Scene& s = *m_scene;
        QQuickItem* field = show(place);
        const char* name = place == Place::Pos ? "search" : "codes";
        if (keyboard == QLatin1String("screen")) {
            field->setProperty("text", left);
            // Not the scope's focus either: the screen itself has the keyboard.
            field->setFocus(false);
            s.item("pos")->forceActiveFocus();
            QCOMPARE(s.focused(), s.item("pos"));
        } else {
            s.prepare(name, left, anchor < 0 ? int(left.size()) : anchor, cursor < 0 ? int(left.size()) : cursor);
            QCOMPARE(s.focused(), field);
            if (keyboard == QLatin1String("root")) {
                s.leaveKeyboardOnRoot();
                QCOMPARE(s.focused(), s.window()->contentItem());
            }
        }

        s.type(keys);
        s.suffix(Suffix::Enter, 0);
        QCOMPARE(field->property("text").toString(), expected);
        QCOMPARE(submitted(place), 1);
        QCOMPARE(s.focused(), field);
        QVERIFY2(s.notices.isEmpty(), qPrintable(s.notices.join(QLatin1Char('\n'))));
    }

    // A person's keys right after a scan that had no Enter of its own, in a
    // form's field that refused the scan: at a person's pace (between them,
    // or to the next key they type), within a second of it or later, they
    // are typed where the scan was not, and their Enter submits the form.
    void aPersonsKeysRightAfterAScanAreTyped_data()
    {
        QTest::addColumn<Keys>("keys");
        const auto after = [](ulong ms, Keys keys) {
            keys[0].afterMs = ms;
            return keys;
        };
        QTest::newRow("two keys 100 ms apart, 200 ms after it") << after(200, at(QStringLiteral("25"), 100));
        QTest::newRow("two keys 200 ms apart, 400 ms after it") << after(400, at(QStringLiteral("25"), 200));
        QTest::newRow("a PIN at 60 ms a key, 300 ms after it") << after(300, at(QStringLiteral("1234"), 60));
        QTest::newRow("a price at 80 ms a key, 250 ms after it") << after(250, at(QStringLiteral("11.50"), 80));
        QTest::newRow("one key, a second and a little after it")
            << after(ReaderRunRule::kStallMs + 1, at(QStringLiteral("7"), 0));
    }
    void aPersonsKeysRightAfterAScanAreTyped()
    {
        QFETCH(Keys, keys);
        Scene& s = *m_scene;
        QQuickItem* field = show(Place::Dialog);
        const QString before = Scene::shapeOf(field);
        s.type(at(kCode, 5));
        QCOMPARE(Scene::shapeOf(field), before);
        const QString expected = Scene::textAfterTyping(field, textOf(keys));

        s.type(keys);
        s.suffix(Suffix::Enter, 200);
        QCOMPARE(field->property("text").toString(), expected);
        QCOMPARE(s.object("dialog")->property("told").toString(), expected);
        QCOMPARE(submitted(Place::Dialog), 1);
        QCOMPARE(s.notices, QStringList{KeyboardKeeper::codeNotReadHereMessage()});
    }

    // The Enter after a code that sent none of its own: within a second of
    // the code it is taken as the code's and answers nothing (the next one
    // answers); later it is a person's and answers at once: it submits the
    // form, presses the question's default, or, over the point of sale's
    // sheet, presses the sheet's button instead of adding the code.
    void anEnterASecondAfterACodeIsAPersons_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("enterMs");
        const ulong stall = ReaderRunRule::kStallMs;
        for (const Place place : {Place::Dialog, Place::SignIn, Place::Question, Place::PosSheet}) {
            for (const ulong ms : {stall, stall + 1})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, Enter %2 ms after").arg(QLatin1String(nameOf(place))).arg(ms)))
                    << place << int(ms);
        }
    }
    void anEnterASecondAfterACodeIsAPersons()
    {
        QFETCH(Place, place);
        QFETCH(int, enterMs);
        Scene& s = *m_scene;
        show(place);
        s.type(at(kCode, 5));
        QCoreApplication::processEvents(); // what the code did is shown first
        s.suffix(Suffix::Enter, ulong(enterMs));
        const bool persons = ulong(enterMs) > ReaderRunRule::kStallMs;
        if (place == Place::PosSheet) {
            // The code went to the reader behind the sheet: its Enter adds
            // it there; a person's presses the sheet's own button.
            QCOMPARE(s.item("search")->property("text").toString(), kCode);
            QCOMPARE(s.count("pos", "accepted"), persons ? 0 : 1);
            QCOMPARE(s.count("posSheet", "defaults"), persons ? 1 : 0);
            return;
        }
        QCOMPARE(submitted(place), persons ? 1 : 0);
        if (!persons) {
            s.suffix(Suffix::Enter, 200);
            QCOMPARE(submitted(place), 1);
        }
    }

    // A click is a person's: after a code without Enter refused in a form's
    // field, a click in the field ends what the code left, and the Enter or
    // the key typed a moment after it are the person's.
    void aClickEndsTheCode_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("Enter 300 ms after the click") << true;
        QTest::newRow("a key 300 ms after the click") << false;
    }
    void aClickEndsTheCode()
    {
        QFETCH(bool, enter);
        Scene& s = *m_scene;
        QQuickItem* field = show(Place::Dialog);
        s.type(at(kCode, 5));
        QCOMPARE(field->property("text").toString(), QStringLiteral("10"));
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier,
                          field->mapToScene(QPointF(field->width() - 4, field->height() / 2)).toPoint());
        QCOMPARE(s.focused(), field);
        if (enter) {
            s.suffix(Suffix::Enter, 300);
            QCOMPARE(submitted(Place::Dialog), 1);
        } else {
            const QString expected = Scene::textAfterTyping(field, QStringLiteral("7"));
            s.type({{QLatin1Char('7'), 300}});
            QCOMPARE(field->property("text").toString(), expected);
            QCOMPARE(submitted(Place::Dialog), 0);
        }
        QCOMPARE(s.notices, QStringList{KeyboardKeeper::codeNotReadHereMessage()});
    }

    // Only a field that is really as it was is said to be: one whose form
    // rewrites what is put back (in capitals) is not, and the notice asks
    // the person to look at it.
    void theNoticeSaysTheFieldIsAsItWasOnlyWhenItIs()
    {
        Scene& s = *m_scene;
        QMetaObject::invokeMethod(s.object("dialog"), "open");
        s.prepare("tidyField", QStringLiteral("ab"), 2, 2);
        s.type(at(kCode, 5));
        s.suffix(Suffix::Enter, 0);
        QCOMPARE(s.item("tidyField")->property("text").toString(), QStringLiteral("AB"));
        QCOMPARE(s.notices, QStringList{ReaderRuns::codeNotReadCheckFieldMessage()});
        QCOMPARE(s.count("dialog", "defaults"), 0);
    }

    // A dialog of Qt's own widgets (the file dialog the program opens to
    // save a backup): a reader's code typed into its name, or into its
    // list of files, leaves both as they were, and its Enter saves
    // nothing; a person's typing and Enter choose the file.
    void aFileDialogOfQtsOwnKeepsACodeOut_data()
    {
        QTest::addColumn<QString>("typedIn");
        QTest::addColumn<int>("suffix");
        for (const char* where : {"name", "list"}) {
            for (const auto& [suffix, ms] : kSuffixes) {
                if (ms == 150)
                    continue;
                QTest::newRow(
                    qPrintable(QStringLiteral("its %1, %2").arg(QLatin1String(where), suffixName(suffix, ms))))
                    << QString::fromLatin1(where) << int(suffix);
            }
        }
    }
    void aFileDialogOfQtsOwnKeepsACodeOut()
    {
        QFETCH(QString, typedIn);
        QFETCH(int, suffix);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char* name : {"alpha.db", "6beta.db"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto* dialog = new QFileDialog(nullptr, QStringLiteral("حفظ"), folder.filePath(QStringLiteral("alpha.db")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setViewMode(QFileDialog::List);
        KeyboardKeeper::instance().guardWidgetDialog(dialog);
        QPointer<QFileDialog> guard(dialog);
        QStringList chosen;
        int finished = 0;
        connect(dialog, &QFileDialog::fileSelected, this, [&chosen](const QString& file) { chosen << file; });
        connect(dialog, &QDialog::finished, this, [&finished] { ++finished; });
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(name && list);
        // Once the folder is listed, alpha.db chosen in it.
        QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) == 2);
        const QModelIndexList alpha = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                           Qt::DisplayRole, QStringLiteral("alpha.db"));
        QCOMPARE(alpha.size(), 1);
        list->setCurrentIndex(alpha.first());
        QCOMPARE(name->text(), QStringLiteral("alpha.db"));
        if (typedIn == QLatin1String("list"))
            list->setFocus();
        else
            name->setFocus();
        QCOMPARE(name->text(), QStringLiteral("alpha.db"));
        const int cursor = name->cursorPosition();

        // Keys come to the dialog's window as the platform hands them.
        QWindow* window = dialog->windowHandle();
        QVERIFY(window);
        ulong clock = 9'000'000;
        auto press = [&](Qt::Key key, const QString& text, ulong afterMs) {
            clock += afterMs;
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::NoModifier, text);
                event.setTimestamp(clock);
                QCoreApplication::sendEvent(window, &event);
            }
        };
        AppSnackbar::instance().dismiss();
        for (const QChar c : kCode)
            press(Qt::Key(Qt::Key_0 + c.digitValue()), QString(c), 5);
        if (Suffix(suffix) == Suffix::Enter)
            press(Qt::Key_Return, QStringLiteral("\r"), 0);
        else if (Suffix(suffix) == Suffix::Tab)
            press(Qt::Key_Tab, QStringLiteral("\t"), 5);
        QCoreApplication::processEvents();

        QVERIFY(guard && guard->isVisible());
        QCOMPARE(finished, 0);
        QCOMPARE(name->text(), QStringLiteral("alpha.db"));
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("alpha.db"));
        QCOMPARE(list->selectionModel()->selectedIndexes().value(0).data().toString(), QStringLiteral("alpha.db"));
        if (typedIn == QLatin1String("name"))
            QCOMPARE(name->cursorPosition(), cursor);
        QCOMPARE(AppSnackbar::instance().message(), KeyboardKeeper::codeNotReadHereMessage());

        // A person names the file and presses Enter: saved there.
        name->setFocus();
        name->selectAll();
        press(Qt::Key_S, QStringLiteral("s"), 400);
        press(Qt::Key_H, QStringLiteral("h"), 150);
        press(Qt::Key_Return, QStringLiteral("\r"), 200);
        QTRY_COMPARE(finished, 1);
        QCOMPARE(chosen, QStringList{folder.filePath(QStringLiteral("sh"))});
    }
};

QTEST_MAIN(TestReaderRuns)
#include "tst_reader_runs.moc"
