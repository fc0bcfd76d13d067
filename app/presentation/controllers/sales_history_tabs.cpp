/*
 * Keeps the positions of the source model's sales that belong to one tab. A new source, a switched
 * tab or a change signalled by the source runs rebuild(), which scans the whole source again and
 * resets this model. Reads go through the stored positions to the source, so positions left over
 * from an older list would name the wrong sales.
 */
#include "sales_history_tabs.h"

namespace mervato {

SalesHistoryTabModel::SalesHistoryTabModel(QObject* parent)
    : RowListModel(parent)
{
}

void SalesHistoryTabModel::setSource(SaleListModel* source)
{
    if (source == m_source)
        return;
    // Without this, the old source would go on triggering rebuilds.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // The history's list is replaced whole on every filter and load.
        connect(m_source, &QAbstractItemModel::modelReset, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &SalesHistoryTabModel::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &SalesHistoryTabModel::rebuild);
        // A changed status can move a sale to the other tab, so changed data needs a new scan too.
        connect(m_source, &QAbstractItemModel::dataChanged, this, &SalesHistoryTabModel::rebuild);
        // Empties the rows, since at() would otherwise follow them into a null source.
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

bool SalesHistoryTabModel::belongsTo(const SaleModel& sale, bool returnedTab)
{
    // Cancelled and returned sales share the second tab; a partly returned
    // sale is live.
    const bool live = !sale.isDeleted && !sale.isReturn;
    return returnedTab ? !live : live;
}

void SalesHistoryTabModel::rebuild()
{
    std::vector<int> rows;
    if (m_source) {
        const int n = m_source->count();
        rows.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            if (belongsTo(m_source->at(i), m_returned))
                rows.push_back(i);
        }
    }
    // Taken before the swap: going from 5 rows to 5 others resets the model but emits no
    // countChanged.
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != count())
        emit countChanged();
}

QVariant SalesHistoryTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source || index.row() < 0 || index.row() >= count())
        return {};
    // With m_rows {0, 3, 4}, tab row 1 reads source row 3.
    return m_source->data(m_source->index(m_rows[size_t(index.row())]), role);
}

QHash<int, QByteArray> SalesHistoryTabModel::roleNames() const
{
    // The source's roles, known before a source is set.
    static const QHash<int, QByteArray> names = SaleListModel().roleNames();
    return names;
}

} // namespace mervato
