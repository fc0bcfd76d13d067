#include "data/sale_history_row.h"

#include <QMutex>
#include <QStringList>

namespace mervato {

namespace {

struct PaymentTypes {
    QMutex mutex;
    QStringList texts{codes::kPaymentCash, codes::kPaymentCredit, codes::kPaymentPartial};
};

PaymentTypes& paymentTypes()
{
    static PaymentTypes types;
    return types;
}

} // namespace

SaleHistoryRow SaleHistoryRow::of(const SaleModel& sale)
{
    SaleHistoryRow row;
    row.id = sale.id.value_or(0);
    row.hasSerialNumber = sale.serialNumber.has_value();
    row.serialNumber = sale.serialNumber.value_or(0);
    row.hasCustomer = sale.customerId.has_value();
    row.customerId = sale.customerId.value_or(0);
    row.date = sale.date.toSecsSinceEpoch();
    row.total = sale.total;
    row.amountPaid = sale.amountPaid;
    if (sale.invoiceNumber)
        row.invoiceNumber = *sale.invoiceNumber;
    row.itemsCount = qint32(sale.itemsCount);
    row.paymentTypeCode = paymentTypeCodeOf(sale.paymentType);
    row.isReturn = sale.isReturn;
    row.isDeleted = sale.isDeleted;
    return row;
}

QString SaleHistoryRow::documentNumber() const
{
    if (!invoiceNumber.isEmpty())
        return invoiceNumber;
    if (hasSerialNumber)
        return QString::number(serialNumber);
    return QString::number(id);
}

QString SaleHistoryRow::status() const
{
    if (isDeleted)
        return QStringLiteral("cancelled");
    if (isReturn)
        return QStringLiteral("returned");
    return QStringLiteral("live");
}

quint8 SaleHistoryRow::paymentTypeCodeOf(const QString& text)
{
    // The usual kinds without a lock.
    if (text == codes::kPaymentCash)
        return 0;
    if (text == codes::kPaymentCredit)
        return 1;
    if (text == codes::kPaymentPartial)
        return 2;
    PaymentTypes& types = paymentTypes();
    QMutexLocker lock(&types.mutex);
    const qsizetype at = types.texts.indexOf(text);
    if (at >= 0)
        return quint8(at);
    // A shop file with hundreds of made-up kinds shares the last code.
    if (types.texts.size() > 255)
        return 255;
    types.texts.append(text);
    return quint8(types.texts.size() - 1);
}

QString SaleHistoryRow::paymentTypeText(quint8 code)
{
    switch (code) {
    case 0: return codes::kPaymentCash;
    case 1: return codes::kPaymentCredit;
    case 2: return codes::kPaymentPartial;
    default: break;
    }
    PaymentTypes& types = paymentTypes();
    QMutexLocker lock(&types.mutex);
    return code < types.texts.size() ? types.texts.at(code) : QString();
}

} // namespace mervato
