#include "analytics_list_models.h"

namespace mervato {

// ---- named amounts ------------------------------------------------------------------------------

AmountListModel::AmountListModel(QObject* parent)
    : RowListModel(parent)
{
}

void AmountListModel::setItems(QList<dataops::NamedAmount> items)
{
    double sum = 0.0;
    for (const dataops::NamedAmount& item : items)
        sum += item.amount;
    // Set before the reset, so that the rows read afresh see the new total.
    m_total = sum;
    replaceAll(m_rows, std::move(items));
}

double AmountListModel::total() const
{
    return m_total;
}

QVariant AmountListModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows.has(index.row()))
        return {};
    const dataops::NamedAmount& item = m_rows.at(index.row());
    switch (role) {
    case NameRole: return item.name;
    case AmountRole: return item.amount;
    case ShareRole: return m_total > 0 ? item.amount / m_total * 100.0 : 0.0;
    default: return {};
    }
}

QHash<int, QByteArray> AmountListModel::roleNames() const
{
    return {{NameRole, "name"}, {AmountRole, "amount"}, {ShareRole, "share"}};
}

QVariant AmountListModel::item(int row) const
{
    const dataops::NamedAmount& item = m_rows.at(row);
    return QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("amount"), item.amount}};
}

// ---- customers with amounts ---------------------------------------------------------------------

CustomerAmountListModel::CustomerAmountListModel(QObject* parent)
    : RowListModel(parent)
{
}

void CustomerAmountListModel::setItems(QList<dataops::CustomerAmount> items)
{
    replaceAll(m_rows, std::move(items));
}

QVariant CustomerAmountListModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows.has(index.row()))
        return {};
    const dataops::CustomerAmount& item = m_rows.at(index.row());
    switch (role) {
    case PersonRole: return QVariant::fromValue(item.customer);
    case PersonIdRole: return item.customer.qmlId();
    case NameRole: return item.customer.name;
    case PhoneRole: return item.customer.phone;
    case AmountRole: return item.amount;
    case FractionRole: {
        const double first = m_rows.at(0).amount;
        return first > 0 ? item.amount / first : 0.0;
    }
    default: return {};
    }
}

QHash<int, QByteArray> CustomerAmountListModel::roleNames() const
{
    return {{PersonRole, "person"}, {PersonIdRole, "personId"}, {NameRole, "name"},
            {PhoneRole, "phone"},   {AmountRole, "amount"},     {FractionRole, "fraction"}};
}

QVariant CustomerAmountListModel::item(int row) const
{
    const dataops::CustomerAmount& item = m_rows.at(row);
    return QVariantMap{{QStringLiteral("person"), QVariant::fromValue(item.customer)},
                       {QStringLiteral("name"), item.customer.name},
                       {QStringLiteral("amount"), item.amount}};
}

// ---- alert products -----------------------------------------------------------------------------

AlertProductListModel::AlertProductListModel(QObject* parent)
    : RowListModel(parent)
{
}

void AlertProductListModel::setItems(QList<dataops::AlertProduct> items)
{
    replaceAll(m_rows, std::move(items));
}

void AlertProductListModel::setContent(std::shared_ptr<const QList<dataops::AlertProduct>> source,
                                       std::vector<int> rows)
{
    replace(m_rows, std::move(source), std::move(rows));
}

QList<dataops::AlertProduct> AlertProductListModel::items() const
{
    const QList<dataops::AlertProduct>& all = m_rows.all();
    bool whole = m_rows.size() == all.size();
    for (int row = 0; whole && row < m_rows.size(); ++row)
        whole = m_rows.rows[size_t(row)] == row;
    if (whole)
        return all;
    QList<dataops::AlertProduct> shown;
    shown.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        shown.append(m_rows.at(row));
    return shown;
}

QVariant AlertProductListModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows.has(index.row()))
        return {};
    const dataops::AlertProduct& product = m_rows.at(index.row());
    switch (role) {
    case ProductIdRole: return product.id;
    case NameRole: return product.name;
    case StockRole: return product.stock;
    case ExpiryDateRole: return optionalToVariant(product.expiryDate);
    default: return {};
    }
}

QHash<int, QByteArray> AlertProductListModel::roleNames() const
{
    return {{ProductIdRole, "productId"}, {NameRole, "name"}, {StockRole, "stock"}, {ExpiryDateRole, "expiryDate"}};
}

QVariant AlertProductListModel::item(int row) const
{
    const dataops::AlertProduct& product = m_rows.at(row);
    return QVariantMap{{QStringLiteral("productId"), product.id},
                       {QStringLiteral("name"), product.name},
                       {QStringLiteral("stock"), product.stock},
                       {QStringLiteral("expiryDate"), optionalToVariant(product.expiryDate)}};
}

// ---- supplier blocks ----------------------------------------------------------------------------

SupplierGroupListModel::SupplierGroupListModel(QObject* parent)
    : RowListModel(parent)
{
}

void SupplierGroupListModel::setItems(QList<SupplierSalesReportGroup> items)
{
    replaceAll(m_rows, std::move(items));
}

QVariant SupplierGroupListModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows.has(index.row()))
        return {};
    const SupplierSalesReportGroup& group = m_rows.at(index.row());
    switch (role) {
    case GroupRole: return QVariant::fromValue(group);
    case KeyRole: return keyOf(group);
    case SupplierIdRole: return group.qmlSupplierId();
    case SupplierNameRole: return group.supplierName;
    case PhoneRole: return group.qmlPhone();
    case ItemsRole: return group.qmlItems();
    case ItemCountRole: return int(group.items.size());
    case TotalSalesRole: return group.totalSales;
    case TotalProfitRole: return group.totalProfit;
    case TotalQuantityRole: return group.totalQuantity;
    default: return {};
    }
}

QVariantList SupplierGroupListModel::keys() const
{
    QVariantList out;
    out.reserve(count());
    for (int row = 0; row < count(); ++row)
        out.append(keyOf(m_rows.at(row)));
    return out;
}

QHash<int, QByteArray> SupplierGroupListModel::roleNames() const
{
    return {{GroupRole, "group"},
            {KeyRole, "key"},
            {SupplierIdRole, "supplierId"},
            {SupplierNameRole, "supplierName"},
            {PhoneRole, "phone"},
            {ItemsRole, "items"},
            {ItemCountRole, "itemCount"},
            {TotalSalesRole, "totalSales"},
            {TotalProfitRole, "totalProfit"},
            {TotalQuantityRole, "totalQuantity"}};
}

} // namespace mervato
