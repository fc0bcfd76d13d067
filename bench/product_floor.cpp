/*
 * Steps through one query over the products table, copies each row by column number into a struct
 * local to the function, then sorts the rows in memory. Only the row count leaves; the rows are
 * freed on return.
 */
#include "product_floor.h"

#include "services/data/ops_common.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace benchdata {

std::size_t readProductsIntoPlainStructs(SQLite::Database& db)
{
    struct Plain {
        qint64 id = 0;
        QString name;
        double price = 0, cost = 0, stock = 0;
        QString category, unit, barcode, image, subUnit;
        qint64 supplier = 0, updatedAt = 0, expiry = 0, factor = 1;
        bool deleted = false, isSubUnit = false, hasUpdatedAt = false;
        double wholesale = 0, halfWholesale = 0, subUnitPrice = 0, threshold = 0;
    };
    // The reads below use positions in this list, 0 to 19, so a column added or moved here shifts
    // the later numbers.
    mervato::dataops::FastQuery q(db,
                                  "SELECT id, name, price, cost_price, stock, category, unit, barcode, "
                                  "supplier_id, image_url, updated_at, expiry_date, is_deleted, "
                                  "price_wholesale, price_half_wholesale, sub_unit_name, conversion_factor, "
                                  "is_sub_unit, sub_unit_price, custom_alert_threshold FROM products "
                                  "WHERE is_deleted = 0");
    std::vector<Plain> rows;
    while (q.step()) {
        Plain& p = rows.emplace_back();
        p.id = q.integer(0);
        p.name = q.text(1);
        p.price = q.real(2);
        p.cost = q.real(3);
        p.stock = q.real(4);
        p.category = q.text(5);
        p.unit = q.text(6);
        p.barcode = q.text(7);
        p.supplier = q.integer(8);
        p.image = q.text(9);
        // Keeps a NULL updated_at apart from a stored number, which the sort relies on.
        p.hasUpdatedAt = !q.isNull(10);
        p.updatedAt = q.integer(10);
        p.expiry = q.integer(11);
        p.deleted = q.boolean(12);
        p.wholesale = q.real(13);
        p.halfWholesale = q.real(14);
        p.subUnit = q.text(15);
        p.factor = q.integer(16);
        p.isSubUnit = q.boolean(17);
        p.subUnitPrice = q.real(18);
        p.threshold = q.real(19);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Plain& a, const Plain& b) {
        // Dated rows go before undated ones.
        if (a.hasUpdatedAt != b.hasUpdatedAt)
            return a.hasUpdatedAt;
        // Equal dates, or two undated rows, compare false both ways, so the stable sort keeps
        // their query order: 30, NULL, 50 becomes 50, 30, NULL.
        return a.hasUpdatedAt && a.updatedAt > b.updatedAt;
    });
    return rows.size();
}

} // namespace benchdata
