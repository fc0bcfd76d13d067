#include "reader_runs.h"

#include "notices.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QQuickItem>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace mervato {

// ---- the rule ----

void ReaderRunRule::newRun(int keys, bool readers, bool readerPace, bool lonely)
{
    m_id = ++m_next;
    m_keys = keys;
    m_readers = readers;
    m_readerPace = readerPace;
    m_lonely = lonely;
    m_joined = 0;
    m_pieceKeys = 0;
}

void ReaderRunRule::begin(ulong at)
{
    newRun(1, false, true, true);
    m_last = at;
    m_quickKeys = 0;
    addQuick(at);
}

void ReaderRunRule::addQuick(ulong at)
{
    if (m_quickKeys == kReaderKeys) {
        std::rotate(m_quick.begin(), m_quick.begin() + 1, m_quick.end());
        --m_quickKeys;
    }
    m_quick.at(m_quickKeys++) = at;
}

bool ReaderRunRule::quickIsReaders() const
{
    return m_quickKeys == kReaderKeys && m_quick.back() - m_quick.front() <= kReaderSpanMs;
}

ReaderRunRule::Verdict ReaderRunRule::typed(ulong at)
{
    // No timestamp: a program's key, a person's as far as this rule goes.
    if (at == 0) {
        end();
        m_lastUnstamped = true;
        return {};
    }
    m_lastUnstamped = false;
    // A clock that went back (another source of keys) begins a run too.
    const bool sameClock = m_keys > 0 && at >= m_last;
    if (sameClock && at - m_last <= kPauseMs)
        return goOn(at);

    // A pause, or no run under way: what was under way has ended.
    const bool typedJustBefore = m_last != 0 && at >= m_last && at - m_last <= kStallMs;
    Verdict verdict{true, false, false, false, 0};
    if (m_pieceKeys > 0) {
        // The piece after a reader's run has ended: the run's own, unless
        // a person's typing goes on after it.
        verdict.pieceIsPersons = typedJustBefore;
        m_ended = {};
        begin(at);
        m_lonely = !typedJustBefore;
        return verdict;
    }
    Ended ended;
    if (sameClock && typedJustBefore)
        ended = {m_id, m_keys, m_readers, m_readerPace, m_lonely};
    m_ended = {};
    if (ended.id != 0 && ended.readers) {
        // A few keys after a reader's run: its piece, while what comes
        // says nothing else.
        m_pieceKeys = 1;
        m_last = at;
        m_quickKeys = 0;
        addQuick(at);
        return {false, true, true, false, 0};
    }
    m_ended = ended;
    begin(at);
    m_lonely = !typedJustBefore;
    return verdict;
}

ReaderRunRule::Verdict ReaderRunRule::goOn(ulong at)
{
    const bool quick = at - m_last <= kReaderGapMs;
    m_last = at;
    if (!quick)
        m_quickKeys = 0; // still the run, but no longer a reader's pace: count anew
    addQuick(at);

    if (m_pieceKeys > 0) {
        const bool readers = quick && quickIsReaders();
        if (readers || !quick || m_pieceKeys == kPieceKeys) {
            // Four keys at a reader's pace (the next code), a person's
            // pace, or more keys than a piece holds: the piece is a run of
            // its own, with this key.
            const int before = m_pieceKeys;
            newRun(before + 1, readers, quick, false);
            return {true, readers, false, !readers, before};
        }
        ++m_pieceKeys;
        return {false, true, true, false, 0};
    }

    ++m_keys;
    m_readerPace = m_readerPace && quick;
    const bool was = m_readers;
    m_readers = m_readers || quickIsReaders();
    Verdict verdict{false, m_readers, false, false, 0};
    if (!was && m_readers) {
        // The run before, a few keys at a reader's pace with nothing typed
        // just before them, that ended where this one began at a reader's
        // pace, was cut off this run's start.
        if (m_readerPace && m_ended.id != 0 && !m_ended.readers && m_ended.readerPace && m_ended.lonely
            && m_ended.keys <= kPieceKeys) {
            m_joined = m_ended.id;
            verdict.takenIn = m_ended.keys;
        }
        m_ended = {};
    }
    return verdict;
}

void ReaderRunRule::end()
{
    m_keys = 0;
    m_readers = false;
    m_quickKeys = 0;
    m_joined = 0;
    m_pieceKeys = 0;
    m_ended = {};
}

bool ReaderRunRule::closesTyping(ulong at) const
{
    // A typed key without a timestamp leaves no time to judge by: the key
    // after it closes it, as it always did.
    if (m_lastUnstamped)
        return true;
    return at != 0 && m_last != 0 && at >= m_last && at - m_last <= kStallMs;
}

// ---- fields ----

bool ReaderRuns::isField(const QQuickItem* item)
{
    return item && item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
}

bool ReaderRuns::takesCodes(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        const QVariant declared = i->property("takesCodes");
        if (declared.isValid())
            return declared.toBool();
    }
    return false;
}

QString ReaderRuns::codeNotReadHereMessage()
{
    return QStringLiteral("لم تتم قراءة الباركود هنا: هذا الحقل لا يقبل الباركود وبقي كما كان");
}

QString ReaderRuns::codeNotReadCheckFieldMessage()
{
    return QStringLiteral("لم تتم قراءة الباركود هنا: هذا الحقل لا يقبل الباركود، راجع ما فيه قبل الحفظ");
}

bool ReaderRuns::isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool ReaderRuns::typesIntoField(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    const bool command = !altGr
        && (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::MetaModifier));
    if (command)
        return false;
    if (isEnter(key))
        return true;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

namespace {

// What a field of a window holds: its text, the selection's anchor and the
// cursor.
struct FieldState {
    QString text;
    int anchor = 0;
    int cursor = 0;

    static FieldState of(const QQuickItem* field)
    {
        const int cursor = field->property("cursorPosition").toInt();
        const int start = field->property("selectionStart").toInt();
        const int end = field->property("selectionEnd").toInt();
        // The selection's far end from the cursor.
        const int anchor = start == end ? cursor : cursor == start ? end : start;
        return {field->property("text").toString(), anchor, cursor};
    }
    bool operator==(const FieldState&) const = default;

    // Puts this state into `field`; what follows the field's edits (a
    // form's own value, a search) follows this one too.
    void writeTo(QQuickItem* field) const
    {
        const bool changed = field->property("text").toString() != text;
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, anchor), Q_ARG(int, cursor));
        if (changed && field->metaObject()->indexOfSignal("textEdited()") >= 0)
            QMetaObject::invokeMethod(field, "textEdited");
    }
};

// What a dialog of widgets holds that typed keys change: the text of its
// line edits (a file's name, a folder's path) and the current item and
// selection of its lists (typing in a list selects the item whose name
// begins with what was typed).
struct DialogState {
    struct Edit {
        QPointer<QLineEdit> edit;
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    struct View {
        QPointer<QAbstractItemView> view;
        QPersistentModelIndex current;
        QItemSelection selection;
    };
    QList<Edit> edits;
    QList<View> views;

    static DialogState of(const QWidget* dialog)
    {
        DialogState state;
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            state.edits.append({e, e->text(), e->cursorPosition(), e->selectionStart(), e->selectionLength()});
        for (QAbstractItemView* v : dialog->findChildren<QAbstractItemView*>()) {
            QItemSelectionModel* selection = v->selectionModel();
            state.views.append({v, v->currentIndex(), selection ? selection->selection() : QItemSelection()});
        }
        return state;
    }

    void restore() const
    {
        // The lists first: a dialog may copy what they select into its
        // line edits, which are put back after.
        for (const View& v : views) {
            QItemSelectionModel* selection = v.view ? v.view->selectionModel() : nullptr;
            if (!selection)
                continue;
            selection->setCurrentIndex(v.current, QItemSelectionModel::NoUpdate);
            selection->select(v.selection, QItemSelectionModel::ClearAndSelect);
        }
        for (const Edit& e : edits) {
            if (!e.edit)
                continue;
            if (e.edit->text() != e.text)
                e.edit->setText(e.text);
            if (e.selectionStart >= 0)
                e.edit->setSelection(e.selectionStart, e.selectionLength);
            else
                e.edit->setCursorPosition(e.cursor);
            // The completions the code's keys brought up go with them.
            if (QCompleter* completer = e.edit->completer(); completer && completer->popup())
                completer->popup()->hide();
        }
    }

    bool asItWas() const
    {
        for (const Edit& e : edits) {
            if (e.edit && e.edit->text() != e.text)
                return false;
        }
        return true;
    }
};

} // namespace

ReaderRuns::Snapshot ReaderRuns::snapshotOf(QObject* target)
{
    if (auto* dialog = qobject_cast<QWidget*>(target)) {
        const auto state = std::make_shared<DialogState>(DialogState::of(dialog));
        return {dialog, [state] { state->restore(); }, [state] { return state->asItWas(); }};
    }
    auto* field = qobject_cast<QQuickItem*>(target);
    if (!isField(field) || takesCodes(field) || !field->property("text").isValid())
        return {};
    const FieldState before = FieldState::of(field);
    const QPointer<QQuickItem> guard(field);
    auto restore = [guard, before] {
        if (guard)
            before.writeTo(guard);
    };
    auto asItWas = [guard, before] { return !guard || FieldState::of(guard) == before; };
    return {field, restore, asItWas};
}

void ReaderRuns::leaveOnly(const CodeTyping& code)
{
    // Only what is known to be the run's: every key of it went into the
    // field, and the field still holds them, just before its cursor.
    QQuickItem* field = code.field;
    if (!field || code.elsewhere > 0 || code.text.isEmpty())
        return;
    const FieldState now = FieldState::of(field);
    if (now.anchor != now.cursor || now.text == code.text
        || !QStringView(now.text).left(now.cursor).endsWith(code.text))
        return;
    const auto end = int(code.text.size());
    FieldState{code.text, end, end}.writeTo(field);
}

void ReaderRuns::CodeTyping::add(const QKeyEvent& key, QQuickItem* codesField, bool counted)
{
    if (counted) {
        // The key came before and was not known to go into a field meant
        // for codes: sent again once the keyboard was given back, it goes
        // into this one after all.
        if (lastIn || !codesField || (field && field != codesField) || elsewhere == 0)
            return;
        --elsewhere;
    } else if (!codesField || (field && field != codesField)) {
        ++elsewhere;
        lastIn = false;
        return;
    }
    field = codesField;
    text += key.text();
    lastIn = true;
}

void ReaderRuns::CodeTyping::takeIn(CodeTyping before)
{
    // The piece before the run: typed first.
    if (before.field && field && before.field != field) {
        ++elsewhere;
        return;
    }
    if (!field)
        field = before.field;
    text.prepend(before.text);
    elsewhere += before.elsewhere;
}

// ---- the runs ----

ReaderRuns::ReaderRuns() = default;
ReaderRuns::~ReaderRuns() = default;

namespace {

std::unique_ptr<QKeyEvent> copyOf(const QKeyEvent& key)
{
    return std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key.clone()));
}

ReaderRuns::Keys copiesOf(const ReaderRuns::Keys& keys)
{
    ReaderRuns::Keys copies;
    for (const std::unique_ptr<QKeyEvent>& key : keys)
        copies.push_back(copyOf(*key));
    return copies;
}

ReaderRuns::Verdict verdictOf(ReaderRuns::Whose whose)
{
    ReaderRuns::Verdict verdict;
    verdict.whose = whose;
    return verdict;
}

// A key that only changes the keys after it (Shift before a capital, which
// a reader sends inside its code too).
bool isModifier(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

} // namespace

void ReaderRuns::note(QObject* target)
{
    if (!target)
        return;
    for (const Snapshot& s : std::as_const(m_now.touched)) {
        if (s.of == target)
            return;
    }
    Snapshot snapshot = snapshotOf(target);
    if (snapshot.of)
        m_now.touched.append(std::move(snapshot));
}

void ReaderRuns::clear()
{
    m_now = {};
    m_before = {};
    m_piece.clear();
    m_pieceCode = {};
    m_refused = false;
    m_handedRun = 0;
    m_handedTo = nullptr;
}

void ReaderRuns::follow(const ReaderRunRule::Verdict& verdict, const QKeyEvent& key, Verdict& into)
{
    if (m_rule.run() == 0) {
        clear();
        return;
    }
    if (verdict.piece) {
        // Kept back from the field while the run is refused (refused()),
        // until its pace is known.
        m_piece.push_back(copyOf(key));
        return;
    }
    if (verdict.startsRun) {
        // A piece kept back from the field (the run was refused), a
        // person's after all, is typed now; a piece that proved the next
        // code is handed on with it.
        if (verdict.pieceIsPersons && m_refused)
            into.released = copiesOf(m_piece);
        if (verdict.readers && verdict.takenIn > 0)
            into.takenIn = copiesOf(m_piece);
        if (verdict.takenIn > 0) {
            m_before = {};
            m_now = {m_rule.run(), std::move(m_piece), {}, std::move(m_pieceCode)};
        } else {
            m_before = std::move(m_now);
            m_now = {m_rule.run(), {}, {}, {}};
        }
        m_piece.clear();
        m_pieceCode = {};
        m_now.keys.push_back(copyOf(key));
        m_refused = false;
        return;
    }
    if (m_now.keys.size() <= std::size_t(ReaderRunRule::kPieceKeys))
        m_now.keys.push_back(copyOf(key));
    if (verdict.takenIn > 0 && m_before.id != 0 && m_before.id == m_rule.joined()) {
        // The run before was a piece of this reader's run: what it typed
        // into goes back with this run, to what it held before the piece.
        QList<Snapshot> touched = std::move(m_before.touched);
        for (Snapshot& s : m_now.touched) {
            const bool seen =
                std::any_of(touched.cbegin(), touched.cend(), [&s](const Snapshot& t) { return t.of == s.of; });
            if (!seen)
                touched.append(std::move(s));
        }
        m_now.touched = std::move(touched);
        m_now.code.takeIn(std::move(m_before.code));
        into.takenIn = copiesOf(m_before.keys);
        m_before = {};
    }
}

ReaderRuns::Verdict ReaderRuns::key(const QKeyEvent& key, QObject* target, bool counted)
{
    // A key that only changes the keys after it goes on with the run; the
    // text no one took has ended.
    if (isModifier(key)) {
        m_notTaken = false;
        return goesOn();
    }
    if (typesIntoField(key) && !isEnter(key))
        return typed(key, target, counted);
    if (counted) {
        // An Enter sent again once the keyboard was given back: the run
        // ended as it first came.
        return afterText(key);
    }
    return ends(key);
}

ReaderRuns::Verdict ReaderRuns::typed(const QKeyEvent& key, QObject* target, bool counted)
{
    Verdict verdict;
    if (!counted) {
        // A key held down, repeating, is a person's.
        ReaderRunRule::Verdict rule;
        if (key.isAutoRepeat())
            m_rule.end();
        else
            rule = m_rule.typed(key.timestamp());
        follow(rule, key, verdict);
    }
    if (refused(key, target, counted)) {
        verdict.whose = Whose::Dropped;
        verdict.run = m_rule.run();
        return verdict;
    }
    m_notTaken = false;
    Verdict goes = goesOn();
    verdict.whose = goes.whose;
    verdict.run = goes.run;
    verdict.reader = goes.reader;
    return verdict;
}

ReaderRuns::Verdict ReaderRuns::goesOn() const
{
    Verdict verdict;
    verdict.run = m_rule.run();
    if (verdict.run == 0)
        return verdict;
    verdict.whose = m_rule.readers() ? Whose::Readers : Whose::Undecided;
    if (m_handedRun == verdict.run)
        verdict.reader = m_handedTo;
    return verdict;
}

bool ReaderRuns::refused(const QKeyEvent& key, QObject* target, bool counted)
{
    if (m_rule.run() == 0)
        return false;
    if (m_refused)
        return true;
    // Noted before the key reaches it: as it was before the run came.
    note(target);
    auto* item = qobject_cast<QQuickItem*>(target);
    const bool field = isField(item);
    const bool codes = field && takesCodes(item);
    if (!counted && m_rule.readers() && !m_now.codeAlone) {
        // Known as a reader's with this key, not typed yet: in a field
        // meant for codes, the code replaces what the field held.
        m_now.codeAlone = true;
        leaveOnly(m_now.code);
    }
    (m_rule.inPiece() ? m_pieceCode : m_now.code).add(key, codes ? item : nullptr, counted);
    const bool refusable = qobject_cast<QWidget*>(target) || (field && !codes);
    if (!m_rule.readers() || !refusable)
        return false;
    refuse();
    return true;
}

void ReaderRuns::refuse()
{
    m_refused = true;
    for (const Snapshot& s : std::as_const(m_now.touched)) {
        if (s.of)
            s.restore();
    }
    bool asItWas = true;
    for (const Snapshot& s : std::as_const(m_now.touched))
        asItWas = asItWas && (!s.of || s.asItWas());
    notices::warning(notices::kWarningTitle, asItWas ? codeNotReadHereMessage() : codeNotReadCheckFieldMessage());
}

ReaderRuns::Verdict ReaderRuns::ends(const QKeyEvent& key)
{
    // The Enter or Tab that ends the run goes where the run went when it
    // comes within the time a reader's own may take after its last key: a
    // code handed to a reader, its Enter to the reader and its Tab to no
    // one; a refused code, both to no one.
    const bool suffix = (isEnter(key) || key.key() == Qt::Key_Tab) && m_rule.closesTyping(key.timestamp());
    const bool handed = m_handedRun != 0 && m_handedRun == m_rule.run();
    const bool refused = m_refused;
    const QPointer<QObject> reader = m_handedTo;
    m_rule.end();
    clear();
    if (suffix && handed) {
        Verdict verdict;
        verdict.whose = isEnter(key) ? Whose::CodesEnter : Whose::Dropped;
        verdict.reader = reader;
        return verdict;
    }
    if (suffix && refused)
        return verdictOf(Whose::Dropped);
    return afterText(key);
}

ReaderRuns::Verdict ReaderRuns::afterText(const QKeyEvent& key)
{
    // Any key but Enter ends the text no one took; the Enter that ends it,
    // within the time a reader's own may take, answers nothing: a code
    // never answers a question.
    const bool notTaken = std::exchange(m_notTaken, false);
    if (notTaken && isEnter(key) && m_rule.closesTyping(key.timestamp()))
        return verdictOf(Whose::Dropped);
    return {};
}

void ReaderRuns::notTaken()
{
    m_notTaken = true;
}

void ReaderRuns::handedTo(QObject* reader)
{
    m_handedRun = reader ? m_rule.run() : 0;
    m_handedTo = reader;
    m_notTaken = false;
}

void ReaderRuns::end()
{
    m_rule.end();
    clear();
    m_notTaken = false;
}

} // namespace mervato
