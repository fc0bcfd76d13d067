/*
 * Prepares the shop database that benchmarks run on and writes one sale into it with plain SQL as
 * a yardstick. fullShopSize picks the row counts, and fullShopFile either reuses a kept file or
 * fills a new one through AppDatabase. writeBareSale then works on a connection the caller opened,
 * reusing its prepared statements across the sale's lines.
 */
#include "full_shop.h"

#include "data/database/app_database.h"
#include "services/data/ops_common.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <SQLiteCpp/Statement.h>
#include <cstdio>
#include <string>

namespace benchdata {

ShopFill fullShopSize()
{
    return fullShopSize(qEnvironmentVariableIntValue("MERVATO_BENCH_SMALL") == 1);
}

ShopFill fullShopSize(bool small)
{
    // Starts from the ShopFill defaults but with 10000 customers instead of 5000. The small shop
    // divides the busy customer's sales too, so his share stays the same: 1000 of 20000 instead of
    // 10000 of 200000. Lines per sale and per purchase are not reduced.
    ShopFill size;
    size.customers = 10000;
    if (small) {
        size.products /= 10;
        size.customers /= 10;
        size.suppliers /= 10;
        size.sales /= 10;
        size.purchases /= 10;
        size.vaultEntries /= 10;
        size.busyCustomerSales /= 10;
    }
    return size;
}

QString fullShopFile(const QTemporaryDir& dir)
{
    const QString kept = qEnvironmentVariable("MERVATO_BENCH_SHOP_FILE");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("shop.sqlite")) : kept;
    // An existing kept file is returned untouched, so it has the size it was made with, whatever
    // MERVATO_BENCH_SMALL says now. A file made in `dir` lasts only as long as the directory does.
    if (!kept.isEmpty() && QFile::exists(kept))
        return path;
    const ShopFill size = fullShopSize();
    QElapsedTimer timer;
    timer.start();
    mervato::AppDatabase database(path);
    // Both the fill and the close are waited for, so the file is complete and released by this
    // connection before its path is handed out.
    database.run([size](SQLite::Database& c) { fillShop(c, size); }).waitForFinished();
    database.close().waitForFinished();
    std::fprintf(stderr, "shop of %d products, %d customers and %d sales made in %lld ms\n", size.products,
                 size.customers, size.sales, static_cast<long long>(timer.elapsed()));
    return path;
}

// No transaction is begun here: to have the rows written together or not at all, the caller must
// hold one open around the call.
qint64 writeBareSale(SQLite::Database& c, const QList<BareLine>& lines, std::optional<qint64> customer)
{
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The quantity of 2 is also written into the line, stock and movement statements below,
        // and all of them must agree. Lines priced 10 and 5 give a total of 30: a customer pays 15
        // and owes 15, while a sale without a customer is paid in full.
        double total = 0;
        for (const BareLine& l : lines)
            total += l.price * 2;
        const double paid = customer ? total / 2 : total;
        SQLite::Statement sale(c,
                               "INSERT INTO sales (date, total, discount, items_count, customer_id, payment_type, "
                               "amount_paid, is_quotation, is_return, is_points_sale, sync_id, updated_at, "
                               "serial_number, payment_method) VALUES (?, ?, 0, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?)");
        sale.bind(1, static_cast<int64_t>(now));
        sale.bind(2, total);
        sale.bind(3, int(lines.size()));
        // Left unbound, the parameter is NULL, which stores a sale without a customer.
        if (customer)
            sale.bind(4, static_cast<int64_t>(*customer));
        sale.bind(5, customer ? "partial" : "cash");
        sale.bind(6, paid);
        sale.bind(7, mervato::dataops::newSyncId().toStdString());
        sale.bind(8, static_cast<int64_t>(now));
        sale.bind(9, static_cast<int64_t>(999999));
        sale.bind(10, "نقداً");
        sale.exec();
        // Read before any further insert on this connection, which would replace the value; the
        // lines, movements and notes refer to this id.
        const int64_t saleId = c.getLastInsertRowid();
        SQLite::Statement item(c,
                               "INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                               "category, unit, price_type, is_sub_unit, sync_id, updated_at) "
                               "VALUES (?, ?, ?, ?, 2, 'عام', 'قطعة', 'retail', 0, ?, ?)");
        SQLite::Statement stock(c, "UPDATE products SET stock = stock - 2, updated_at = ? WHERE id = ?");
        SQLite::Statement move(c,
                               "INSERT INTO item_movements (product_id, date, type, quantity, price, reference_id, "
                               "notes, sync_id, updated_at) VALUES (?, ?, 'sale', -2, ?, ?, ?, ?, ?)");
        const std::string notes = "فاتورة مبيعات #" + std::to_string(saleId);
        for (const BareLine& l : lines) {
            item.bind(1, saleId);
            item.bind(2, l.name.toStdString());
            item.bind(3, l.price);
            item.bind(4, l.cost);
            item.bind(5, mervato::dataops::newSyncId().toStdString());
            item.bind(6, static_cast<int64_t>(now));
            item.exec();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset,
            // so each of the three is reset before the next line.
            item.reset();
            stock.bind(1, static_cast<int64_t>(now));
            stock.bind(2, static_cast<int64_t>(l.productId));
            stock.exec();
            stock.reset();
            move.bind(1, static_cast<int64_t>(l.productId));
            move.bind(2, static_cast<int64_t>(now));
            // The movement records the cost, whereas the sale line above stores both price and
            // cost.
            move.bind(3, l.cost);
            move.bind(4, saleId);
            move.bind(5, notes);
            move.bind(6, mervato::dataops::newSyncId().toStdString());
            move.bind(7, static_cast<int64_t>(now));
            move.exec();
            move.reset();
        }
        SQLite::Statement entry(c,
                                "INSERT INTO vault_transactions (title, amount, date, type, notes, person_id, "
                                "sync_id, updated_at) VALUES (?, ?, ?, 'sale', 'طريقة التحصيل: نقداً', ?, ?, ?)");
        entry.bind(1, "عملية بيع #" + std::to_string(saleId));
        // The vault gets the amount actually paid, not the sale's total.
        entry.bind(2, paid);
        entry.bind(3, static_cast<int64_t>(now));
        if (customer)
            entry.bind(4, static_cast<int64_t>(*customer));
        entry.bind(5, mervato::dataops::newSyncId().toStdString());
        entry.bind(6, static_cast<int64_t>(now));
        entry.exec();
        // Adds just the unpaid part to the stored balance, so the sale's total equals the vault
        // entry plus this change.
        if (customer) {
            SQLite::Statement balance(c, "UPDATE persons SET balance = balance + ? WHERE id = ?");
            balance.bind(1, total - paid);
            balance.bind(2, static_cast<int64_t>(*customer));
            balance.exec();
        }
        return saleId;
    }
}

} // namespace benchdata
