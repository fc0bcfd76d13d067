/*
 * Keeps the cart's lines as plain pointers in row order and turns their change signals into model
 * notifications. append() connects a line, and remove() and clear() disconnect it before dropping
 * it. Since data() reads through the stored pointers, a line has to be taken out before its owner
 * destroys it.
 */
#include "cart_list_model.h"

namespace mervato {

CartListModel::CartListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CartListModel::append(CartItem* line)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    // Captures the line, not its row, because rows shift: once row 0 is removed, the line added as
    // row 2 has to report row 1.
    const auto changed = [this, line] { lineChanged(line); };
    connect(line, &CartItem::quantityChanged, this, changed);
    connect(line, &CartItem::priceChanged, this, changed);
    connect(line, &CartItem::isSubUnitChanged, this, changed);
    emit countChanged();
}

void CartListModel::remove(CartItem* line)
{
    const qsizetype row = m_lines.indexOf(line);
    if (row < 0)
        return;
    // Without this the dropped line would go on calling lineChanged(), and appending it again
    // would connect it twice.
    disconnect(line, nullptr, this, nullptr);
    beginRemoveRows({}, int(row), int(row));
    m_lines.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void CartListModel::clear()
{
    // An already empty cart causes no model reset and no countChanged.
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    for (CartItem* line : std::as_const(m_lines))
        disconnect(line, nullptr, this, nullptr);
    m_lines.clear();
    endResetModel();
    emit countChanged();
}

CartItem* CartListModel::at(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines.at(row) : nullptr;
}

void CartListModel::lineChanged(CartItem* line)
{
    const qsizetype row = m_lines.indexOf(line);
    if (row < 0)
        return;
    const QModelIndex i = index(int(row));
    // The same roles go out whichever signal fired, so a new role that depends on these values
    // must be added here too.
    emit dataChanged(i, i, {QuantityRole, PriceRole, TotalRole, IsSubUnitRole, SubUnitNameRole});
}

int CartListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant CartListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lines.size())
        return {};
    const CartItem* line = m_lines.at(index.row());
    switch (role) {
    // The const comes only from this method's local pointer; the cast lets views receive the line
    // as a modifiable object.
    case ItemRole: return QVariant::fromValue(const_cast<CartItem*>(line));
    case Qt::DisplayRole:
    case ProductNameRole: return line->product().name;
    case QuantityRole: return line->quantity();
    case PriceRole: return line->price();
    case TotalRole: return line->total();
    case IsSubUnitRole: return line->isSubUnit();
    case SubUnitNameRole: return line->product().subUnitName.value_or(QString());
    default: return {};
    }
}

QHash<int, QByteArray> CartListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it.
    return {
        {ItemRole, "item"},   {ProductNameRole, "productName"}, {QuantityRole, "quantity"},      {PriceRole, "price"},
        {TotalRole, "total"}, {IsSubUnitRole, "isSubUnit"},     {SubUnitNameRole, "subUnitName"}};
}

} // namespace mervato
