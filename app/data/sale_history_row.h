#pragma once
// One sale as the sales history lists it: what its card, its search, its date
// filter, its tabs and its totals use, and nothing more. A history of years
// holds hundreds of thousands of these, so a row is a few numbers and flags;
// the sale itself (notes, payment method, previous balance, lines) is read
// from the data service when a sheet or an action needs it.
#include "data/models.h"
#include "data/value_iterator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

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

    friend bool operator==(const SaleHistoryRow&, const SaleHistoryRow&) = default;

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

// Every sale of the history, in its order (newest date first, then highest
// id), held as what its search, date filters, tabs and totals read of each:
// its id, date, serial number, total, amount paid and status, a few dozen
// bytes a sale. The rest of a row (invoice number, customer, line count,
// payment kind: its details) is held only for the sales whose details were
// read; a big history reads them a page at a time, as its list is scrolled.
// at(i) gives the whole row, with empty details while they are not read.
class SaleHistory {
public:
    struct Details {
        QString invoiceNumber; // null when the sale has none
        qint64 customerId = 0; // meaningful with hasCustomer
        qint32 itemsCount = 0;
        quint8 paymentTypeCode = 0;
        bool hasCustomer = false;
        static Details of(const SaleHistoryRow& row);
    };

    SaleHistory() = default;
    // Every row, details included.
    explicit SaleHistory(const QList<SaleHistoryRow>& rows);

    qsizetype size() const { return qsizetype(m_keys.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_keys.empty(); }

    qint64 id(qsizetype i) const { return m_keys[size_t(i)].id; }
    qint64 date(qsizetype i) const { return m_keys[size_t(i)].date; }
    double total(qsizetype i) const { return m_keys[size_t(i)].total; }
    double amountPaid(qsizetype i) const { return m_keys[size_t(i)].amountPaid; }
    bool hasSerialNumber(qsizetype i) const { return m_flags[size_t(i)] & HasSerial; }
    qint64 serialNumber(qsizetype i) const { return m_keys[size_t(i)].serial; }
    bool isReturn(qsizetype i) const { return m_flags[size_t(i)] & Return; }
    bool isDeleted(qsizetype i) const { return m_flags[size_t(i)] & Deleted; }
    bool hasDetails(qsizetype i) const { return m_details.contains(id(i)); }
    bool hasDetailsOf(qint64 saleId) const { return m_details.contains(saleId); }

    // The row at `i`; empty details while they are not read.
    SaleHistoryRow at(qsizetype i) const;
    SaleHistoryRow operator[](qsizetype i) const { return at(i); }
    SaleHistoryRow first() const { return at(0); }
    SaleHistoryRow constFirst() const { return at(0); }
    QList<SaleHistoryRow> toList() const;

    using const_iterator = ValueIterator<SaleHistory, SaleHistoryRow>;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // ---- building and changing
    void reserve(qsizetype sales)
    {
        m_keys.reserve(size_t(sales));
        m_flags.reserve(size_t(sales));
    }
    // The keys of `row`, and its details when `withDetails`.
    void append(const SaleHistoryRow& row, bool withDetails);
    void insert(qsizetype i, const SaleHistoryRow& row);
    // Takes out the sale with this id; false when none.
    bool removeId(qint64 id);
    // The details of the sale with this id (held whether or not the sale is
    // in the history, so that details read for a history replaced meanwhile
    // serve the new one).
    void setDetails(qint64 id, const Details& details) { m_details.insert(id, details); }
    // Forgets every sale's details.
    void dropDetails() { m_details.clear(); }
    qsizetype detailsHeld() const { return m_details.size(); }
    // The ids of the sales whose details are held.
    QList<qint64> detailedIds() const { return m_details.keys(); }
    void squeeze();

    // What the history holds, in bytes (benchmarks).
    size_t heldBytes() const;

private:
    enum Flag : quint8 { Return = 1, Deleted = 2, HasSerial = 4 };
    struct Key {
        qint64 id = 0;
        qint64 date = 0;
        qint64 serial = 0;
        double total = 0.0;
        double amountPaid = 0.0;
    };
    static Key keyOf(const SaleHistoryRow& row);
    static quint8 flagsOf(const SaleHistoryRow& row);

    std::vector<Key> m_keys;
    std::vector<quint8> m_flags;
    QHash<qint64, Details> m_details;
};

} // namespace mervato
