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

namespace mervato {

// ---- the rule ----

ReaderRunRule::Verdict ReaderRunRule::typed(ulong at)
{
    // No timestamp: a program's key, a person's as far as this rule goes.
    if (at == 0) {
        end();
        return {};
    }
    const ulong last = m_quickKeys > 0 ? m_quick.at(m_quickKeys - 1) : 0;
    // A clock that went back (another source of keys) begins a run too.
    const bool starts = m_keys == 0 || at < last || at - last > kPauseMs;
    if (starts) {
        ++m_run;
        m_keys = 0;
        m_readers = false;
        m_quickKeys = 0;
    } else if (at - last > kReaderGapMs) {
        // Still the run, but no longer a reader's pace: count anew.
        m_quickKeys = 0;
    }
    ++m_keys;
    if (m_quickKeys == kReaderKeys) {
        std::rotate(m_quick.begin(), m_quick.begin() + 1, m_quick.end());
        --m_quickKeys;
    }
    m_quick.at(m_quickKeys++) = at;
    if (m_quickKeys == kReaderKeys && at - m_quick.front() <= kReaderSpanMs)
        m_readers = true;
    return {starts, m_readers};
}

void ReaderRunRule::end()
{
    m_keys = 0;
    m_readers = false;
    m_quickKeys = 0;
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

namespace {

bool isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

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
        if (!guard)
            return;
        const bool changed = guard->property("text").toString() != before.text;
        guard->setProperty("text", before.text);
        QMetaObject::invokeMethod(guard, "select", Q_ARG(int, before.anchor), Q_ARG(int, before.cursor));
        // What follows the field's edits (a form's own value, a search)
        // follows this one too.
        if (changed && guard->metaObject()->indexOfSignal("textEdited()") >= 0)
            QMetaObject::invokeMethod(guard, "textEdited");
    };
    auto asItWas = [guard, before] { return !guard || FieldState::of(guard) == before; };
    return {field, restore, asItWas};
}

// ---- the runs ----

void ReaderRuns::note(QObject* target)
{
    if (m_touchedRun != m_rule.run()) {
        m_touched.clear();
        m_touchedRun = m_rule.run();
    }
    if (!target)
        return;
    for (const Snapshot& s : std::as_const(m_touched)) {
        if (s.of == target)
            return;
    }
    Snapshot snapshot = snapshotOf(target);
    if (snapshot.of)
        m_touched.append(std::move(snapshot));
}

ReaderRuns::Outcome ReaderRuns::typed(const QKeyEvent& key, QObject* target, bool counted)
{
    if (!counted) {
        // A key held down, repeating, is a person's.
        const ReaderRunRule::Verdict verdict =
            key.isAutoRepeat() ? (m_rule.end(), ReaderRunRule::Verdict{}) : m_rule.typed(key.timestamp());
        if (verdict.startsRun || m_rule.run() == 0) {
            m_refused = false;
            m_suffixPending = false;
        }
    }
    if (m_rule.run() == 0)
        return Outcome::Passed;
    if (m_refused)
        return Outcome::Refused;
    // Noted before the key reaches it: as it was before the run came.
    note(target);
    const bool refusable = qobject_cast<QWidget*>(target)
        || (isField(qobject_cast<QQuickItem*>(target)) && !takesCodes(qobject_cast<QQuickItem*>(target)));
    if (!m_rule.readers() || !refusable)
        return Outcome::Passed;
    refuse();
    return Outcome::Refused;
}

void ReaderRuns::refuse()
{
    m_refused = true;
    m_suffixPending = true;
    for (const Snapshot& s : std::as_const(m_touched)) {
        if (s.of)
            s.restore();
    }
    bool asItWas = true;
    for (const Snapshot& s : std::as_const(m_touched))
        asItWas = asItWas && (!s.of || s.asItWas());
    notices::warning(notices::kWarningTitle, asItWas ? codeNotReadHereMessage() : codeNotReadCheckFieldMessage());
}

bool ReaderRuns::suffixTaken(const QKeyEvent& key)
{
    const bool suffix = m_suffixPending && (isEnter(key) || key.key() == Qt::Key_Tab);
    m_rule.end();
    m_refused = false;
    m_suffixPending = false;
    return suffix;
}

void ReaderRuns::end()
{
    m_rule.end();
    m_refused = false;
    m_suffixPending = false;
}

} // namespace mervato
