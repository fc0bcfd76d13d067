/*
 * Answers a list view's questions about each row straight from the purchases held by the model,
 * without building row objects. Most roles pass a field through; the title and the date text come
 * from two static helpers that work on any purchase or day, without a model. A role added to
 * data() also needs its name in roleNames(), or delegates cannot reach it.
 */
#include "purchase_list_model.h"

namespace mervato {

QVariant PurchaseListModel::data(const QModelIndex& index, int role) const
{
    // An index past the end, such as one kept from a longer list, gets an empty value instead of a
    // read out of range.
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const PurchaseModel& p = at(index.row());
    switch (role) {
    case PurchaseRole: return QVariant::fromValue(p);
    case PurchaseIdRole: return p.qmlId();
    // Shares the next case, so a plain view without a delegate shows the invoice number.
    case Qt::DisplayRole:
    case InvoiceNumberRole: return p.qmlInvoiceNumber();
    case DateRole: return p.date;
    case TotalRole: return p.total;
    case AmountPaidRole: return p.amountPaid;
    case PaymentTypeRole: return p.paymentType;
    case SupplierIdRole: return p.qmlSupplierId();
    case IsReturnRole: return p.isReturn;
    case IsDeletedRole: return p.isDeleted;
    case TitleRole: return titleOf(p);
    case DateTextRole: return shortDate(p.date.date());
    case DiscountRole: return p.discount;
    case ItemsCountRole: return p.itemsCount;
    default: return {};
    }
}

QHash<int, QByteArray> PurchaseListModel::roleNames() const
{
    return {{PurchaseRole, "purchase"},
            {PurchaseIdRole, "purchaseId"},
            {InvoiceNumberRole, "invoiceNumber"},
            {DateRole, "date"},
            {TotalRole, "total"},
            {AmountPaidRole, "amountPaid"},
            {PaymentTypeRole, "paymentType"},
            {SupplierIdRole, "supplierId"},
            {IsReturnRole, "isReturn"},
            {IsDeletedRole, "isDeleted"},
            {TitleRole, "title"},
            {DateTextRole, "dateText"},
            {DiscountRole, "discount"},
            {ItemsCountRole, "itemsCount"}};
}

QString PurchaseListModel::titleOf(const PurchaseModel& purchase)
{
    // An empty invoice number counts as none: number "" with id 12 is titled with 12.
    const QString number = purchase.invoiceNumber && !purchase.invoiceNumber->isEmpty() ? *purchase.invoiceNumber
        : purchase.id                                                                   ? QString::number(*purchase.id)
                                                                                        : QStringLiteral("---");
    return (purchase.isDeleted ? QStringLiteral("[ملغاة] ") : QString()) + QStringLiteral("فاتورة شراء ") + number;
}

QString PurchaseListModel::shortDate(const QDate& day)
{
    // An invalid QDate reports 0 for each part and would otherwise print as "0/0/0".
    if (!day.isValid())
        return {};
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace mervato
