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
//    holds the whole code and its Enter is the field's own;
//  - typed: what was typed is in the field and the person's Enter submits;
//  - typed nowhere: a person's keys over a sheet with no field chosen land
//    in no field (none hidden behind it) and a notice says so.
//
// The rows walk every threshold of the rule at the threshold and one step
// either side (the pause that ends a run, the gap and the span of a
// reader's keys, the number of its keys).
//
// Beside them, a dialog of Qt's own widgets (a file dialog) keeps a reader's
// code out of its name and its list, and its Enter chooses nothing.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/keyboard_keeper.h"
#include "core/design_system/reader_runs.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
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

// `text` with the gaps given, one fewer than the keys.
Keys withGaps(const QString& text, const QList<ulong>& gaps)
{
    Keys keys;
    for (qsizetype i = 0; i < text.size(); ++i)
        keys.append({text.at(i), i == 0 ? 500 : gaps.value(i - 1, gaps.isEmpty() ? 0 : gaps.last())});
    return keys;
}

const QByteArray kScene = R"(
import QtQuick
import QtQuick.Controls.Basic

Item {
    id: root
    anchors.fill: parent

    // A popup of the scene: Enter alone answers it by its default button,
    // which counts in `defaults`.
    component Asking: Popup {
        modal: true
        focus: true
        width: 300; height: 200
        property int defaults: 0
        function acceptDefault(): bool { defaults += 1; return true }
        contentItem: Item { }
    }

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
}
)";

// The window with the scene, registered with the keeper as the program
// registers its own, shared by the rows; the notices shown meanwhile.
class Scene {
public:
    QStringList notices;

    Scene()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 480);
        QQmlComponent component(&m_engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/tst_reader_runs/Scene.qml")));
        QObject* made = component.beginCreate(m_engine.rootContext());
        if (!made)
            qFatal("%s", qPrintable(component.errorString()));
        m_root = qobject_cast<QQuickItem*>(made);
        m_root->setParentItem(m_window->contentItem());
        component.completeCreate();

        KeyboardKeeper& keeper = KeyboardKeeper::instance();
        for (const char* name : {"screen", "pos", "signIn"})
            keeper.holdWhileShown(item(name));
        for (const char* name : {"dialog", "question", "lock", "posSheet"})
            keeper.holdWhileOpen(object(name));
        // The point of sale's search reads what no field takes, as its
        // KeyboardWedge does.
        using Handed = KeyboardKeeper::Handed;
        keeper.addReader(&m_reader, item("pos"), [this](QKeyEvent* key, Handed how) {
            QQuickItem* search = item("search");
            if (!KeyboardKeeper::typesIntoField(*key))
                return false;
            if (how == Handed::Loose) {
                if (search->hasActiveFocus())
                    return false;
                search->forceActiveFocus();
            } else if (how == Handed::RunStarts) {
                QMetaObject::invokeMethod(search, "selectAll");
            }
            QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->text());
            typed.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(search, &typed);
            key->accept();
            return true;
        });

        QObject::connect(&AppSnackbar::instance(), &AppSnackbar::changed, &m_hooks, [this] {
            AppSnackbar& s = AppSnackbar::instance();
            if (s.isShowing() && (notices.isEmpty() || notices.last() != s.message()))
                notices << s.message();
        });

        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qFatal("the window was not shown");
    }

    ~Scene()
    {
        KeyboardKeeper::instance().removeReader(&m_reader);
        AppSnackbar::instance().dismiss();
    }

    QQuickWindow* window() const { return m_window.get(); }

    QQuickItem* item(const char* name) const
    {
        auto* found = m_root->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!found) {
            // The popups' content lives under the window's overlay.
            found = m_window->contentItem()->findChildren<QQuickItem*>(QString::fromLatin1(name)).value(0);
        }
        if (!found)
            qFatal("no item %s", name);
        return found;
    }
    QObject* object(const char* name) const
    {
        auto* found = m_root->findChild<QObject*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no object %s", name);
        return found;
    }
    int count(const char* name, const char* property) const { return object(name)->property(property).toInt(); }
    bool isOpen(const char* name) const { return object(name)->property("visible").toBool(); }
    QQuickItem* focused() const { return m_window->activeFocusItem(); }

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

    // A field's text, selection and cursor, as one text: the selection
    // between "[" and "]", the cursor at "|".
    static QString shapeOf(const QQuickItem* f)
    {
        QString text = f->property("text").toString();
        const int start = f->property("selectionStart").toInt();
        const int end = f->property("selectionEnd").toInt();
        const int cursor = f->property("cursorPosition").toInt();
        QList<std::pair<int, QString>> marks;
        if (start != end)
            marks = {{end, QStringLiteral("]")}, {start, QStringLiteral("[")}};
        marks.append({cursor, QStringLiteral("|")});
        std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [where, mark] : marks)
            text.insert(where, mark);
        return text;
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
    void prepare(const char* name, const QString& text, int anchor, int cursor)
    {
        QQuickItem* f = item(name);
        f->forceActiveFocus();
        f->setProperty("text", text);
        QMetaObject::invokeMethod(f, "select", Q_ARG(int, anchor), Q_ARG(int, cursor));
    }

    // The keyboard on the window's root alone, as a popup that had it
    // leaves it when it goes: every scope's focus on the way down is
    // cleared, so no scope remembers where it was.
    void leaveKeyboardOnRoot()
    {
        QQuickItem* rootItem = m_window->contentItem();
        for (QQuickItem* f = focused(); f && f != rootItem; f = f->parentItem())
            f->setFocus(false);
        rootItem->forceActiveFocus();
    }

    // A key pressed and released, handed to the window as the platform
    // hands it, stamped `how.afterMs` after the key before on the
    // keyboard's own clock (or with no stamp).
    void key(Qt::Key code, const QString& text, Key how, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_clock += how.afterMs;
        if (how.kind == Key::Keypad)
            modifiers |= Qt::KeypadModifier;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, modifiers, text, how.kind == Key::Repeat);
            event.setTimestamp(how.kind == Key::Unstamped ? 0 : m_clock);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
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

private:
    static Qt::Key keyOf(QChar c)
    {
        if (c.isDigit() && c.unicode() < 0x80)
            return Qt::Key(Qt::Key_0 + c.digitValue());
        if (c.unicode() < 0x80 && c.isLetter())
            return Qt::Key(c.toUpper().unicode());
        if (c == QLatin1Char(' '))
            return Qt::Key_Space;
        return Qt::Key_unknown;
    }

    ulong m_clock = 7'000'000;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QObject m_reader;
    QObject m_hooks; // what is connected for the scene's lifetime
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

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Suffix)
Q_DECLARE_METATYPE(Keys)

class TestReaderRuns : public QObject {
    Q_OBJECT

    std::unique_ptr<Scene> m_scene;

    // Adds a row for each place, the keys a reader's (`readers`) or a
    // person's; `kept`: how many keys at the start are a run of their own,
    // typed where a person's are, before a reader's run begins.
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
        // code: within it, the whole run is refused; past it, the first two
        // keys are a run of their own, typed.
        const ulong pause = ReaderRunRule::kPauseMs;
        for (const ulong p : {pause - 1, pause, pause + 1}) {
            Keys keys = at(kCode, 5);
            keys[2].afterMs = p;
            rows(QStringLiteral("13 digits at 5 ms, %1 ms after key 2").arg(p), keys, true, Suffix::Enter, 0,
                 p <= pause ? 0 : 2);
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
        const QString afterTyping = field
            ? Scene::textAfterTyping(field, outcome == Outcome::RefusedWhole ? typed.left(kept) : typed)
            : QString();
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
            QCOMPARE(field->property("text").toString(), place == Place::PosSheet ? typed.mid(kept) : typed);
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

        // The run has ended: a person's typing and Enter are typed, and
        // submit the form.
        const QString next = Scene::textAfterTyping(field, QStringLiteral("25"));
        s.type(at(QStringLiteral("25"), 200));
        s.suffix(Suffix::Enter, 200);
        QCOMPARE(field->property("text").toString(), next);
        QCOMPARE(submitted(place), submits(place) ? 1 : 0);
        if (place == Place::Dialog)
            QCOMPARE(s.object("dialog")->property("told").toString(), next);
        QCOMPARE(s.notices.size(), 1);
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
