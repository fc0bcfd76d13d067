#include "services/data/ops_sale_history.h"

#include "services/data/ops_common.h"

namespace mervato::dataops {

QList<SaleHistoryRow> getSaleHistory(SQLite::Database& db, bool includeDeleted)
{
    const char* sql = includeDeleted
        ? "SELECT id, serial_number, customer_id, date, total, amount_paid, invoice_number, "
          "items_count, payment_type, is_return, is_deleted FROM sales WHERE is_quotation = 0 "
          "ORDER BY date DESC, id DESC"
        : "SELECT id, serial_number, customer_id, date, total, amount_paid, invoice_number, "
          "items_count, payment_type, is_return, is_deleted FROM sales WHERE is_quotation = 0 "
          "AND is_deleted = 0 ORDER BY date DESC, id DESC";
    QList<SaleHistoryRow> rows;
    rows.reserve(qsizetype(db.execAndGet(includeDeleted ? "SELECT count(*) FROM sales WHERE is_quotation = 0"
                                                        : "SELECT count(*) FROM sales WHERE is_quotation = 0 "
                                                          "AND is_deleted = 0")
                               .getInt64()));
    FastQuery query(db, sql);
    TextPool paymentTypes;
    while (query.step()) {
        SaleHistoryRow row;
        row.id = query.integer(0);
        row.hasSerialNumber = !query.isNull(1);
        row.serialNumber = row.hasSerialNumber ? query.integer(1) : 0;
        row.hasCustomer = !query.isNull(2);
        row.customerId = row.hasCustomer ? query.integer(2) : 0;
        row.date = query.integer(3);
        row.total = query.real(4);
        row.amountPaid = query.real(5);
        if (!query.isNull(6))
            row.invoiceNumber = query.text(6);
        row.itemsCount = qint32(query.integer(7));
        row.paymentTypeCode = SaleHistoryRow::paymentTypeCodeOf(query.sharedText(8, paymentTypes));
        row.isReturn = query.boolean(9);
        row.isDeleted = query.boolean(10);
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace mervato::dataops
