/*
 * Turns pages of vault entries into list rows with their display texts, and keeps those rows
 * steady while the log is read further or read again. show() installs a first page together with
 * the way to read the rest; fetchMore() queues a request on the event loop, and fetchMoreTask()
 * awaits the page reader and appends its answer. m_cursor and m_complete carry the reading
 * position from page to page. show() and clear() raise m_generation, which the queued request and
 * the awaited page both compare before they touch the rows.
 */
#include "vault_log_model.h"

#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"

#include <QPointer>
#include <QSet>
#include <cmath>

namespace mervato {

namespace {

const QString kArchivedSuffix = QStringLiteral(" (ملغاة)");

} // namespace

VaultLogModel::VaultLogModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QString VaultLogModel::displayLabel(const QString& title, bool archived)
{
    // Only the part before the first ":" decides the label, so a word in the detail text cannot
    // change it: "سحب: مصروف" is cut to "سحب" and becomes "سحب نقدي".
    QString label = title.contains(QLatin1Char(':')) ? title.section(QLatin1Char(':'), 0, 0).trimmed() : title;
    const QString lower = label.toLower();
    // Tested before the plain expense word, which this phrase contains as well; the other way
    // round a cancelled expense would read as a new one.
    if (lower.contains(QStringLiteral("إلغاء مصروف")))
        label = QStringLiteral("استرداد قيمة مصروف");
    else if (lower.contains(QStringLiteral("مصروف")))
        label = QStringLiteral("صرف مصروفات");
    // Looks at the label as it stands now, not at the title. A label already replaced by an
    // expense text holds neither this word nor the deposit word, so the expense wins when several
    // words occur together.
    if (label.toLower().contains(QStringLiteral("سحب")))
        label = QStringLiteral("سحب نقدي");
    if (label.toLower().contains(QStringLiteral("إيداع")))
        label = QStringLiteral("إيداع نقدي");
    if (archived)
        label += kArchivedSuffix;
    return label;
}

QString VaultLogModel::detailLine(const QString& title)
{
    if (!title.contains(QLatin1Char(':')))
        return QString();
    // Section 1 alone: "a: b: c" gives "b", and what follows the second ":" is dropped.
    return title.section(QLatin1Char(':'), 1, 1).trimmed();
}

QString VaultLogModel::dateGroup(const QDateTime& date, const QDateTime& now)
{
    const QDate day = date.date();
    const QDate today = now.date();
    if (day == today)
        return QStringLiteral("اليوم");
    if (day == today.addDays(-1))
        return QStringLiteral("أمس");
    // Whole days back; a day after today counts with this week's.
    if (day.daysTo(today) > 6) {
        // Reached only from 7 days back. With today the 10th, the 4th is 6 days back and still
        // this week, while the 3rd falls here; on the 3rd, the 27th of the month before is still
        // this week.
        if (day.year() == today.year() && day.month() == today.month())
            return QStringLiteral("هذا الشهر");
        // The month has no leading zero: February 2024 gives "2024/2".
        return QStringLiteral("%1/%2").arg(day.year()).arg(day.month());
    }
    return QStringLiteral("هذا الأسبوع");
}

QVariant VaultLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const VaultTransactionModel& e = m_rows.at(index.row());
    switch (role) {
    case EntryRole: return QVariant::fromValue(e);
    case Qt::DisplayRole:
    case TitleRole: return e.title;
    case AmountRole: return e.amount;
    case DateRole: return e.date;
    case TypeRole: return e.type;
    case NotesRole: return e.notes.value_or(QString());
    case IsDeletedRole: return e.isDeleted;
    case LabelRole: return displayLabel(e.title, e.isDeleted);
    case DetailRole: return detailLine(e.title);
    // Measured against the time given to show(), not the running clock, so a group changes only
    // when the log is shown again.
    case GroupRole: return dateGroup(e.date, m_now);
    case InflowRole: return e.amount > 0;
    // An amount of exactly 0 takes the minus sign, in step with InflowRole, which is false for it.
    case SignRole: return e.amount > 0 ? QStringLiteral("+ ") : QStringLiteral("- ");
    // Formatted without its sign because SignRole supplies that separately.
    case AmountTextRole: return SmartFormatter::format(std::abs(e.amount));
    default: return {};
    }
}

QHash<int, QByteArray> VaultLogModel::roleNames() const
{
    return {{EntryRole, "entry"},
            {TitleRole, "title"},
            {AmountRole, "amount"},
            {DateRole, "date"},
            {TypeRole, "type"},
            {NotesRole, "notes"},
            {IsDeletedRole, "isDeleted"},
            {LabelRole, "label"},
            {DetailRole, "detail"},
            {GroupRole, "group"},
            {InflowRole, "inflow"},
            {SignRole, "sign"},
            {AmountTextRole, "amountText"}};
}

void VaultLogModel::setLoadingMore(bool loading)
{
    if (m_loadingMore == loading)
        return;
    m_loadingMore = loading;
    emit loadingMoreChanged();
}

void VaultLogModel::setTotal(int total)
{
    if (m_total == total)
        return;
    m_total = total;
    emit totalCountChanged();
}

void VaultLogModel::clear()
{
    // Voids a page still being awaited, which would otherwise be appended to the emptied list.
    ++m_generation;
    m_fetchQueued = false;
    m_segments.clear();
    m_cursor = {};
    // With nothing to continue from, canFetchMore() must answer no until the next show().
    m_complete = true;
    setLoadingMore(false);
    if (!m_rows.isEmpty()) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
        emit countChanged();
    }
    setTotal(0);
}

void VaultLogModel::show(QList<dataops::VaultWindow> segments, bool includeDeleted,
                         const dataops::VaultLogPage& firstPage, int totalCount, const QDateTime& now)
{
    ++m_generation;
    m_fetchQueued = false;
    // A read under way returns without resetting this flag once the generation has moved on, so it
    // has to be reset here.
    setLoadingMore(false);
    // Compared before the members are overwritten below; afterwards the two would look equal every
    // time.
    const bool sameLog = segments == m_segments && includeDeleted == m_includeDeleted;
    m_segments = std::move(segments);
    m_includeDeleted = includeDeleted;
    m_cursor = firstPage.next;
    m_complete = firstPage.complete;
    m_now = now;
    const QList<VaultTransactionModel>& fresh = firstPage.entries;
    const int before = count();

    // The rows shown before and the rows read again agree on the order of
    // the entries they share: the new ones go in where they belong, the
    // gone ones go out, and a scrolled list stays where it was.
    QSet<qint64> freshIds;
    QSet<qint64> shownIds;
    for (const VaultTransactionModel& e : fresh)
        freshIds.insert(e.id.value_or(-1));
    for (const VaultTransactionModel& e : std::as_const(m_rows))
        shownIds.insert(e.id.value_or(-1));
    bool merge = sameLog && !m_rows.isEmpty();
    if (merge) {
        // The shared entries in shown order and in fresh order. Rows 5,4,3 against a fresh 6,5,3
        // give 5,3 both times and are merged; rows 5,4 against 4,5 differ, and the list is reset
        // instead.
        QList<qint64> kept;
        QList<qint64> again;
        for (const VaultTransactionModel& e : std::as_const(m_rows)) {
            if (freshIds.contains(e.id.value_or(-1)))
                kept << e.id.value_or(-1);
        }
        for (const VaultTransactionModel& e : fresh) {
            if (shownIds.contains(e.id.value_or(-1)))
                again << e.id.value_or(-1);
        }
        merge = kept == again;
    }

    if (!merge) {
        beginResetModel();
        m_rows = fresh;
        endResetModel();
    } else {
        // i walks the shown rows and j the fresh ones. For rows 5,4,3 and fresh 6,5,3: 6 is
        // inserted at 0, 5 is overwritten in place, 4 is removed, 3 is overwritten.
        int i = 0;
        qsizetype j = 0;
        while (j < fresh.size() || i < m_rows.size()) {
            if (i < m_rows.size() && !freshIds.contains(m_rows.at(i).id.value_or(-1))) {
                // i stays put, since the next row slides into the place of the removed one.
                beginRemoveRows({}, i, i);
                m_rows.removeAt(i);
                endRemoveRows();
            } else if (j < fresh.size() && !shownIds.contains(fresh.at(j).id.value_or(-1))) {
                beginInsertRows({}, i, i);
                m_rows.insert(i, fresh.at(j));
                endInsertRows();
                ++i;
                ++j;
            } else if (i < m_rows.size() && j < fresh.size()) {
                // The same entry: what it holds may have changed (archived,
                // retitled).
                m_rows[i] = fresh.at(j);
                ++i;
                ++j;
            } else {
                // Shared entries pair off one for one because both orders were equal, so the walk
                // ends by its own condition; this keeps the loop from spinning otherwise.
                break;
            }
        }
        // The date groups follow the clock.
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1));
    }
    if (before != count())
        emit countChanged();
    setTotal(totalCount);
}

bool VaultLogModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_loadingMore && m_reader;
}

void VaultLogModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Asked for by a view (or a checker) in the middle of its own work: the
    // page is read, and its rows inserted, once that work is done.
    setLoadingMore(true);
    m_fetchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            // The log was shown again meanwhile (and its first page may be
            // continued already): this request is void, or it would read a
            // page twice.
            if (!m_fetchQueued || generation != m_generation)
                return;
            m_fetchQueued = false;
            // Has to be false again before the task starts, because fetchMoreTask() returns at
            // once while it is set.
            setLoadingMore(false);
            runAction(fetchMoreTask(), lcFinance, QStringLiteral("fetchMore"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> VaultLogModel::fetchMoreTask()
{
    if (m_complete || m_loadingMore || !m_reader)
        co_return;
    QPointer<VaultLogModel> self(this);
    const quint64 generation = m_generation;
    dataops::VaultLogRequest request;
    request.segments = m_segments;
    request.includeDeleted = m_includeDeleted;
    request.cursor = m_cursor;
    request.limit = kPageSize;
    setLoadingMore(true);
    QCoro::Task<dataops::VaultLogPage> read = m_reader(request);
    const dataops::VaultLogPage page = co_await read;
    // The flag is left alone here: show() or clear() has reset it already, and it may by now
    // belong to a newer read.
    if (!self || self->m_generation != generation)
        co_return;
    self->setLoadingMore(false);
    // Position and end mark are stored before the rows go in, so a view that asks for more during
    // the insertion sees the new state.
    self->m_cursor = page.next;
    self->m_complete = page.complete;
    if (!page.entries.isEmpty()) {
        const int from = self->count();
        // The last row is inclusive: 100 rows shown and 50 read announce 100 to 149. An empty page
        // would give a last row before the first, hence the test above.
        self->beginInsertRows({}, from, from + int(page.entries.size()) - 1);
        self->m_rows.append(page.entries);
        self->endInsertRows();
        emit self->countChanged();
    }
}

} // namespace mervato
