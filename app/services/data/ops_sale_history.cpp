/*
 * Reads the sales list from the sales table in two depths: keys, which each row gets, and details,
 * which can be loaded for some rows only. Both list functions go through readHistory, which counts
 * first and then streams the rows to a callback. getSaleHistoryKeys fills details while streaming
 * for the leading rows and afterwards, through getSaleHistoryDetails, for the ids it was given.
 * The readers take columns by position, so they depend on the one shared column list.
 */
#include "services/data/ops_sale_history.h"

#include "services/data/ops_common.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <string>

namespace mervato::dataops {

namespace {

// The order is a contract: readKeys and readDetails use the positions 0 to 10. A new column
// belongs at the end, or the indexes in both must change with it.
const char* const kRowColumns = "id, serial_number, customer_id, date, total, amount_paid, invoice_number, "
                                "items_count, payment_type, is_return, is_deleted";

// The history's sales in its order, each handed to `row(query)` with the
// columns of kRowColumns; `count` is how many there are (read first, so that
// room is made once).
template <class Row>
void readHistory(SQLite::Database& db, bool includeDeleted, qsizetype& count, Row&& row)
{
    const std::string sql = std::string("SELECT ") + kRowColumns + " FROM sales WHERE is_quotation = 0"
        + (includeDeleted ? "" : " AND is_deleted = 0") + " ORDER BY date DESC, id DESC";
    // This condition must stay the same as that of the row query above, or the room reserved will
    // not fit the rows read.
    count = qsizetype(db.execAndGet(includeDeleted ? "SELECT count(*) FROM sales WHERE is_quotation = 0"
                                                   : "SELECT count(*) FROM sales WHERE is_quotation = 0 "
                                                     "AND is_deleted = 0")
                          .getInt64());
    FastQuery query(db, sql.c_str());
    while (query.step())
        row(query);
}

// What the search, filters, tabs and totals read of a row.
void readKeys(const FastQuery& query, SaleHistoryRow& row)
{
    row.id = query.integer(0);
    row.hasSerialNumber = !query.isNull(1);
    // A missing serial number is stored as 0, so only hasSerialNumber tells it from a real 0.
    row.serialNumber = row.hasSerialNumber ? query.integer(1) : 0;
    row.date = query.integer(3);
    row.total = query.real(4);
    row.amountPaid = query.real(5);
    row.isReturn = query.boolean(9);
    row.isDeleted = query.boolean(10);
}

// The rest of a row.
void readDetails(const FastQuery& query, SaleHistoryRow& row, TextPool& paymentTypes)
{
    row.hasCustomer = !query.isNull(2);
    row.customerId = row.hasCustomer ? query.integer(2) : 0;
    row.invoiceNumber = query.isNull(6) ? QString() : query.text(6);
    row.itemsCount = qint32(query.integer(7));
    row.paymentTypeCode = SaleHistoryRow::paymentTypeCodeOf(query.sharedText(8, paymentTypes));
}

} // namespace

QList<SaleHistoryRow> getSaleHistory(SQLite::Database& db, bool includeDeleted)
{
    QList<SaleHistoryRow> rows;
    TextPool paymentTypes;
    qsizetype count = 0;
    readHistory(db, includeDeleted, count, [&](const FastQuery& query) {
        // The count is known only once readHistory is running, so the room is made at the first
        // row; an empty history reserves nothing.
        if (rows.isEmpty())
            rows.reserve(count);
        SaleHistoryRow& row = rows.emplaceBack();
        readKeys(query, row);
        readDetails(query, row, paymentTypes);
    });
    return rows;
}

SaleHistory getSaleHistoryKeys(SQLite::Database& db, bool includeDeleted, qsizetype detailedRows,
                               const QList<qint64>& alsoDetailed)
{
    SaleHistory history;
    TextPool paymentTypes;
    qsizetype count = 0;
    // One row object is reused throughout. When readDetails is skipped it still holds the details
    // of an earlier row, which is why append is also given the `detailed` flag.
    SaleHistoryRow row;
    readHistory(db, includeDeleted, count, [&](const FastQuery& query) {
        if (history.isEmpty())
            history.reserve(count);
        readKeys(query, row);
        // The size before appending is the index of this row: with detailedRows at 2, the rows at
        // 0 and 1 get details and the row at 2 does not.
        const bool detailed = history.size() < detailedRows;
        if (detailed)
            readDetails(query, row, paymentTypes);
        history.append(row, detailed);
    });
    history.squeeze();
    // Runs after the streaming, when the rows these details belong to have been appended.
    for (const auto& [id, details] : getSaleHistoryDetails(db, alsoDetailed))
        history.setDetails(id, details);
    return history;
}

QList<std::pair<qint64, SaleHistory::Details>> getSaleHistoryDetails(SQLite::Database& db, const QList<qint64>& ids)
{
    QList<std::pair<qint64, SaleHistory::Details>> out;
    if (ids.isEmpty())
        return out;
    // The ids go in as one JSON array: SQLite caps the number of bound values.
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // Neither archived sales nor quotations are filtered out here, so the caller's ids decide. An
    // id given twice still yields one row, since IN only tests membership.
    FastQuery query(
        db,
        (std::string("SELECT ") + kRowColumns + " FROM sales WHERE id IN (SELECT value FROM json_each(?))").c_str());
    query.bind(1, json);
    TextPool paymentTypes;
    SaleHistoryRow row;
    while (query.step()) {
        // Only the id and the detail fields of the row are filled here; its other keys keep their
        // defaults.
        row.id = query.integer(0);
        readDetails(query, row, paymentTypes);
        out.append({row.id, SaleHistory::Details::of(row)});
    }
    return out;
}

} // namespace mervato::dataops
