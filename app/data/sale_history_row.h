#pragma once
// One sale as the sales history lists it: what its card, its search, its date
// filter, its tabs and its totals use, and nothing more. A history of years
// holds hundreds of thousands of these, so a row is a few numbers and flags;
// the sale itself (notes, payment method, previous balance, lines) is read
// from the data service when a sheet or an action needs it.
#include "data/models.h"

#include <QDateTime>
#include <QString>

namespace mervato {

struct SaleHistoryRow {
    qint64 id = 0;
    qint64 serialNumber = 0; // meaningful with hasSerialNumber
    qint64 customerId = 0; // meaningful with hasCustomer
    qint64 date = 0; // whole seconds since the epoch
    double total = 0;
    double amountPaid = 0;
    QString invoiceNumber; // null when the sale has none
    qint32 itemsCount = 0;
    quint8 paymentTypeCode = 0; // see paymentTypeText
    bool isReturn = false;
    bool isDeleted = false;
    bool hasSerialNumber = false;
    bool hasCustomer = false;

    // The row of a stored sale.
    static SaleHistoryRow of(const SaleModel& sale);

    QDateTime dateTime() const { return QDateTime::fromSecsSinceEpoch(date, Qt::LocalTime); }
    QString paymentType() const { return paymentTypeText(paymentTypeCode); }
    // The number a sale is named by: its invoice number when it has one,
    // else its serial number, else its id.
    QString documentNumber() const;
    // "cancelled" when archived, else "returned" when returned, else "live".
    QString status() const;

    // A small number standing for a stored payment type text. The three
    // kinds the program writes have fixed codes; any other text met in a
    // shop file gets the next free code for the life of the process.
    static quint8 paymentTypeCodeOf(const QString& text);
    static QString paymentTypeText(quint8 code);
};

} // namespace mervato
