/*
 * Turns stored sales into small history rows and keeps a whole history of them. A history is two
 * parallel vectors, keys and flags, matched by position, and a hash of details matched by sale id;
 * at() joins the three into a row again. Every change to one vector must be made to the other at
 * the same place. Payment type texts become one-byte codes through a table shared by the whole
 * process.
 */
#include "data/sale_history_row.h"

#include <QMutex>
#include <QStringList>
#include <algorithm>

namespace mervato {

namespace {

// A text's index in the list is its code, so the list only grows at its end. The first three must
// stay in this order, since paymentTypeCodeOf and paymentTypeText answer 0, 1 and 2 without
// reading it.
struct PaymentTypes {
    QMutex mutex;
    QStringList texts{codes::kPaymentCash, codes::kPaymentCredit, codes::kPaymentPartial};
};

PaymentTypes& paymentTypes()
{
    // Built on the first call; C++ makes that safe when several threads arrive at once.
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
    // Fractions of a second are dropped here, so two sales within one second get equal dates.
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
    // Lookup and append share one lock, so two threads meeting the same new text cannot give it
    // two codes. The first unusual text is appended at index 3 and gets code 3.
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
    // A code not handed out yet gives a null string.
    return code < types.texts.size() ? types.texts.at(code) : QString();
}

// ---- the whole history ---------------------------------------------------------------

SaleHistory::Details SaleHistory::Details::of(const SaleHistoryRow& row)
{
    return Details{.invoiceNumber = row.invoiceNumber,
                   .customerId = row.customerId,
                   .itemsCount = row.itemsCount,
                   .paymentTypeCode = row.paymentTypeCode,
                   .hasCustomer = row.hasCustomer};
}

SaleHistory::SaleHistory(const QList<SaleHistoryRow>& rows)
{
    reserve(rows.size());
    for (const SaleHistoryRow& row : rows)
        append(row, true);
}

SaleHistory::Key SaleHistory::keyOf(const SaleHistoryRow& row)
{
    return Key{
        .id = row.id, .date = row.date, .serial = row.serialNumber, .total = row.total, .amountPaid = row.amountPaid};
}

// A returned sale with a serial number gives 1 | 4 = 5. hasCustomer has no bit here, as it travels
// with the details.
quint8 SaleHistory::flagsOf(const SaleHistoryRow& row)
{
    return quint8((row.isReturn ? Return : 0) | (row.isDeleted ? Deleted : 0) | (row.hasSerialNumber ? HasSerial : 0));
}

SaleHistoryRow SaleHistory::at(qsizetype i) const
{
    const Key& key = m_keys[size_t(i)];
    SaleHistoryRow row;
    row.id = key.id;
    row.date = key.date;
    row.serialNumber = key.serial;
    row.total = key.total;
    row.amountPaid = key.amountPaid;
    const quint8 flags = m_flags[size_t(i)];
    row.isReturn = flags & Return;
    row.isDeleted = flags & Deleted;
    row.hasSerialNumber = flags & HasSerial;
    // Found by id, not position, so inserting or removing other sales never detaches details. When
    // none are held the row keeps its defaults, among them payment code 0, which reads as cash;
    // hasDetails() tells the two cases apart.
    const auto details = m_details.constFind(key.id);
    if (details != m_details.cend()) {
        row.invoiceNumber = details->invoiceNumber;
        row.customerId = details->customerId;
        row.itemsCount = details->itemsCount;
        row.paymentTypeCode = details->paymentTypeCode;
        row.hasCustomer = details->hasCustomer;
    }
    return row;
}

QList<SaleHistoryRow> SaleHistory::toList() const
{
    QList<SaleHistoryRow> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

// Without withDetails, details already held for this id stay as they are.
void SaleHistory::append(const SaleHistoryRow& row, bool withDetails)
{
    m_keys.push_back(keyOf(row));
    m_flags.push_back(flagsOf(row));
    if (withDetails)
        m_details.insert(row.id, Details::of(row));
}

// The caller picks a place that keeps the history's order, with 0 <= i <= size(); nothing is
// sorted here.
void SaleHistory::insert(qsizetype i, const SaleHistoryRow& row)
{
    m_keys.insert(m_keys.begin() + i, keyOf(row));
    m_flags.insert(m_flags.begin() + i, flagsOf(row));
    m_details.insert(row.id, Details::of(row));
}

bool SaleHistory::removeId(qint64 id)
{
    const auto it = std::find_if(m_keys.begin(), m_keys.end(), [id](const Key& key) { return key.id == id; });
    if (it == m_keys.end())
        return false;
    // The flag goes first because its place is computed from `it`, which erasing the key
    // invalidates. The details stay in the hash.
    m_flags.erase(m_flags.begin() + (it - m_keys.begin()));
    m_keys.erase(it);
    return true;
}

void SaleHistory::squeeze()
{
    m_keys.shrink_to_fit();
    m_flags.shrink_to_fit();
}

size_t SaleHistory::heldBytes() const
{
    // A flag is one byte, so its capacity is already a byte count.
    size_t bytes = m_keys.capacity() * sizeof(Key) + m_flags.capacity();
    // A hash node holds the id and the details, about twice over with the
    // table's own room.
    bytes += size_t(m_details.capacity()) * 2 * (sizeof(qint64) + sizeof(Details));
    for (const Details& details : m_details)
        bytes += size_t(details.invoiceNumber.capacity()) * sizeof(QChar);
    return bytes;
}

} // namespace mervato
