/*
 * Serves the filtered history to the views in two layers. The list model holds positions into a
 * shared SaleHistory and builds a row's values when they are read. The tab model holds positions
 * into the list model, keeping the rows whose returned-or-cancelled state matches its flag, and
 * passes reads on to it. Resets and row changes in the list make the tab rebuild or forward the
 * change, so its positions must be renewed whenever the list's rows move.
 */
#include "sales_history_tabs.h"

#include <algorithm>

namespace mervato {

// ---- the history's list --------------------------------------------------------------

SalesHistoryListModel::SalesHistoryListModel(QObject* parent)
    : RowListModel(parent)
{
}

void SalesHistoryListModel::setContent(std::shared_ptr<const SaleHistory> source, std::vector<int> rows,
                                       bool sourceChanged)
{
    if (!sourceChanged) {
        replace(m_rows, std::move(source), std::move(rows));
        return;
    }
    // The count is taken before the rows are replaced, so countChanged follows only a real
    // difference in number, while the reset makes the views read each row again.
    const int before = count();
    beginResetModel();
    m_rows.source = std::move(source);
    m_rows.rows = std::move(rows);
    endResetModel();
    if (before != count())
        emit countChanged();
}

bool SalesHistoryListModel::isReturnedOrCancelled(int row) const
{
    // A row of this list is first turned into its position in the history, as the flags are kept
    // by that position. The row must be in range and a source set.
    const int at = m_rows.position(row);
    return m_rows.source->isDeleted(at) || m_rows.source->isReturn(at);
}

QVariant SalesHistoryListModel::roleData(const SaleHistoryRow& s, int role)
{
    switch (role) {
    case SaleListModel::SaleIdRole: return s.id;
    case Qt::DisplayRole:
    case SaleListModel::DocumentNumberRole: return s.documentNumber();
    case SaleListModel::DateRole: return s.dateTime();
    case SaleListModel::TotalRole: return s.total;
    case SaleListModel::AmountPaidRole: return s.amountPaid;
    case SaleListModel::UnpaidRole: return s.total - s.amountPaid;
    case SaleListModel::PaymentTypeRole: return s.paymentType();
    // A sale without a customer gives an invalid QVariant, so its customerId never passes for a
    // real id.
    case SaleListModel::CustomerIdRole: return s.hasCustomer ? QVariant(s.customerId) : QVariant();
    case SaleListModel::IsReturnRole: return s.isReturn;
    case SaleListModel::IsDeletedRole: return s.isDeleted;
    case SaleListModel::StatusRole: return s.status();
    case SaleListModel::ItemsCountRole: return int(s.itemsCount);
    default: return {};
    }
}

QVariant SalesHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    // Asked before the role is looked at, so reading any role of a row without details requests
    // them. The values at hand are still returned at once.
    if (!m_rows.source->hasDetails(m_rows.position(index.row())))
        emit detailsWanted(index.row());
    return roleData(at(index.row()), role);
}

QHash<int, QByteArray> SalesHistoryListModel::roleNames() const
{
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> all = SaleListModel().roleNames();
        // roleData has no case for SaleRole, so leaving the name in would give each item map an
        // empty "sale" entry.
        all.remove(SaleListModel::SaleRole);
        return all;
    }();
    return names;
}

namespace {

QVariant rowItem(const SaleHistoryRow& row, const QHash<int, QByteArray>& names)
{
    QVariantMap map;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), SalesHistoryListModel::roleData(row, it.key()));
    return map;
}

} // namespace

QVariant SalesHistoryListModel::item(int row) const
{
    return rowItem(at(row), roleNames());
}

// ---- one tab ---------------------------------------------------------------------------

SalesHistoryTabModel::SalesHistoryTabModel(QObject* parent)
    : RowListModel(parent)
{
}

void SalesHistoryTabModel::setSource(SalesHistoryListModel* source)
{
    if (source == m_source)
        return;
    // The old source is cut off before the pointer moves on, otherwise its later changes would
    // still rebuild this tab. This also drops the destroyed handler below.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // The history's list is replaced whole on every filter and load.
        connect(m_source, &QAbstractItemModel::modelReset, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::dataChanged, this, &SalesHistoryTabModel::sourceDataChanged);
        // QObject emits destroyed from its own destructor, when the list part of the source is
        // already gone. The pointer is therefore cleared first, and rebuild then leaves the tab
        // empty without calling the source.
        connect(m_source, &QObject::destroyed, this, [this] {
            m_source = nullptr;
            rebuild();
        });
    }
    rebuild();
    emit sourceChanged();
}

void SalesHistoryTabModel::setReturned(bool returned)
{
    if (returned == m_returned)
        return;
    m_returned = returned;
    rebuild();
    emit returnedChanged();
}

void SalesHistoryTabModel::rebuild()
{
    std::vector<int> rows;
    if (m_source) {
        const int n = m_source->count();
        rows.reserve(size_t(n));
        // Walking upwards keeps m_rows in ascending order, which the binary searches in
        // sourceDataChanged need. With rows live, returned, live, live the live tab holds 0, 2, 3
        // and the other tab holds 1.
        for (int i = 0; i < n; ++i) {
            if (m_source->isReturnedOrCancelled(i) == m_returned)
                rows.push_back(i);
        }
    }
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != count())
        emit countChanged();
}

void SalesHistoryTabModel::sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles)
{
    if (!m_source || !from.isValid() || !to.isValid())
        return;
    // The range [first, last) covers the tab's rows among the changed source rows. With m_rows 0,
    // 2, 3 and a change of source rows 1 to 2, it holds only the entry for 2, which is tab row 1.
    const auto first = std::lower_bound(m_rows.cbegin(), m_rows.cend(), from.row());
    const auto last = std::upper_bound(first, m_rows.cend(), to.row());
    // A row that changed tabs makes the tab again.
    auto held = first;
    for (int row = from.row(); row <= to.row(); ++row) {
        const bool here = held != last && *held == row;
        if (here)
            ++held;
        // Compares whether the tab holds the row with whether it should now. A mismatch in either
        // direction shifts the tab's rows, so it is rebuilt; rebuild replaces m_rows and
        // invalidates the iterators, hence the return.
        if (here != (m_source->isReturnedOrCancelled(row) == m_returned)) {
            rebuild();
            return;
        }
    }
    // An empty range means the changed rows all belong to the other tab, so nothing is told. The
    // end is exclusive, hence the 1 taken off.
    if (first != last)
        emit dataChanged(index(int(first - m_rows.cbegin())), index(int(last - m_rows.cbegin()) - 1), roles);
}

QVariant SalesHistoryTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source || index.row() < 0 || index.row() >= count())
        return {};
    // Going through the source's data rather than roleData lets a row shown in a tab request its
    // missing details too.
    return m_source->data(m_source->index(m_rows[size_t(index.row())]), role);
}

QHash<int, QByteArray> SalesHistoryTabModel::roleNames() const
{
    // The source's roles, known before a source is set.
    static const QHash<int, QByteArray> names = SalesHistoryListModel().roleNames();
    return names;
}

QVariant SalesHistoryTabModel::item(int row) const
{
    return rowItem(at(row), roleNames());
}

} // namespace mervato
