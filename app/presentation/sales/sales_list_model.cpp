/*
 * Presents full sales and people to the views as rows picked by position from shared lists.
 * setContent hands the list and the positions to the base class's replace, and data then answers
 * each role from the row's record. The sale roles and their names are also the vocabulary of
 * SalesHistoryListModel, so the two must be changed together.
 */
#include "sales_list_model.h"

namespace mervato {

// ---- sales --------------------------------------------------------------------

SaleListModel::SaleListModel(QObject* parent)
    : RowListModel(parent)
{
}

void SaleListModel::setContent(std::shared_ptr<const QList<SaleModel>> source, std::vector<int> rows)
{
    replace(m_rows, std::move(source), std::move(rows));
}

// Takes the first number present: invoice, then serial, then id, then dashes. An empty invoice
// number counts as missing, so a sale with an empty one, serial 12 and id 40 shows "12".
QString SaleListModel::documentNumber(const SaleModel& sale)
{
    if (sale.invoiceNumber && !sale.invoiceNumber->isEmpty())
        return *sale.invoiceNumber;
    if (sale.serialNumber)
        return QString::number(*sale.serialNumber);
    if (sale.id)
        return QString::number(*sale.id);
    return QStringLiteral("---");
}

QString SaleListModel::statusOf(const SaleModel& sale)
{
    // Cancellation is tested first, so a sale that was returned and later cancelled reads
    // "cancelled".
    if (sale.isDeleted)
        return QStringLiteral("cancelled");
    if (sale.isReturn)
        return QStringLiteral("returned");
    return QStringLiteral("live");
}

QVariant SaleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const SaleModel& s = at(index.row());
    switch (role) {
    case SaleRole: return QVariant::fromValue(s);
    case SaleIdRole: return s.qmlId();
    case Qt::DisplayRole:
    case DocumentNumberRole: return documentNumber(s);
    case DateRole: return s.date;
    case TotalRole: return s.total;
    case AmountPaidRole: return s.amountPaid;
    // Not held at zero: a total of 100 with 30 paid gives 70, and with 120 paid gives -20.
    case UnpaidRole: return s.total - s.amountPaid;
    case PaymentTypeRole: return s.paymentType;
    case CustomerIdRole: return s.qmlCustomerId();
    case IsReturnRole: return s.isReturn;
    case IsDeletedRole: return s.isDeleted;
    case StatusRole: return statusOf(s);
    case ItemsCountRole: return int(s.itemsCount);
    default: return {};
    }
}

QHash<int, QByteArray> SaleListModel::roleNames() const
{
    // SalesHistoryListModel copies these names except "sale", so a role added here needs a case in
    // its roleData as well as in data above. Without one its rows give an invalid value.
    return {{SaleRole, "sale"},
            {SaleIdRole, "saleId"},
            {DocumentNumberRole, "documentNumber"},
            {DateRole, "date"},
            {TotalRole, "total"},
            {AmountPaidRole, "amountPaid"},
            {UnpaidRole, "unpaid"},
            {PaymentTypeRole, "paymentType"},
            {CustomerIdRole, "customerId"},
            {IsReturnRole, "isReturn"},
            {IsDeletedRole, "isDeleted"},
            {StatusRole, "status"},
            {ItemsCountRole, "itemsCount"}};
}

// ---- people ---------------------------------------------------------------------

PersonListModel::PersonListModel(QObject* parent)
    : RowListModel(parent)
{
}

void PersonListModel::setContent(std::shared_ptr<const QList<PersonModel>> source, std::vector<int> rows)
{
    replace(m_rows, std::move(source), std::move(rows));
}

QVariant PersonListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const PersonModel& p = at(index.row());
    switch (role) {
    case PersonRole: return QVariant::fromValue(p);
    case PersonIdRole: return p.qmlId();
    // Views that ask for plain display text get the name; the role has no entry of its own in
    // roleNames.
    case Qt::DisplayRole:
    case NameRole: return p.name;
    case PhoneRole: return p.phone;
    case AddressRole: return p.qmlAddress();
    case BalanceRole: return p.balance;
    default: return {};
    }
}

QHash<int, QByteArray> PersonListModel::roleNames() const
{
    return {{PersonRole, "person"}, {PersonIdRole, "personId"}, {NameRole, "name"},
            {PhoneRole, "phone"},   {AddressRole, "address"},   {BalanceRole, "balance"}};
}

} // namespace mervato
