/*
 * Fills an empty shop database with repeatable made-up data for the benchmarks, at full size or a
 * tenth of it as the environment asks. People are written first, then products, sales, purchases
 * and last the remaining vault rows, because the later steps use ids, names and prices settled by
 * the earlier ones. Every random draw advances one shared state, so the same seed and sizes give
 * the same draws, while adding, dropping or moving a draw changes what is drawn after it.
 */
#include "data_generator.h"

#include <QDateTime>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace benchdata {

// A state of 0 would stay 0 through the shifts and xors and make every draw 0, so the state must
// start as something else.
std::uint64_t Generator::next()
{
    // xorshift64*: fast and repeatable.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 2685821657736338717ULL;
}

// Both ends are included: between(0, 9) takes next() % 10. hi must not be below lo, since hi == lo
// - 1 would divide by zero.
int Generator::between(int lo, int hi)
{
    return lo + int(next() % std::uint64_t(hi - lo + 1));
}

// Draws in steps of a millionth of the range and rounds to two decimals, so hi itself can come
// out: for 1 to 400 the largest draw is 399.9996, which rounds to 400.00.
double Generator::price(double lo, double hi)
{
    const double unit = double(next() % 1000000) / 1000000.0;
    return std::round((lo + (hi - lo) * unit) * 100.0) / 100.0;
}

// The two words repeat after 144 indexes; the number at the end keeps each name unique. Index 14
// gives words 2 and 1, then "14".
QString Generator::productName(int index)
{
    static const QStringList words = {
        QStringLiteral("أرز"),    QStringLiteral("سكر"),   QStringLiteral("زيت"),    QStringLiteral("شاي"),
        QStringLiteral("قهوة"),   QStringLiteral("صابون"), QStringLiteral("حليب"),   QStringLiteral("عدس"),
        QStringLiteral("مكرونة"), QStringLiteral("جبن"),   QStringLiteral("بسكويت"), QStringLiteral("عصير"),
    };
    return words.at(index % words.size()) + QLatin1Char(' ') + words.at((index / words.size()) % words.size())
        + QLatin1Char(' ') + QString::number(index);
}

// Pads the index to 11 digits, so 12345 becomes 6200000012345, the code that the barcode search
// benchmark expects to find exactly once.
QString Generator::barcode(int index)
{
    return QStringLiteral("62%1").arg(index, 11, 10, QLatin1Char('0'));
}

// The tables must exist and be empty: sales and purchases are given ids from 1, and people are
// referred to by the ids they get when inserted in order.
void fillShop(SQLite::Database& db, const ShopFill& size, std::uint64_t seed)
{
    Generator gen(seed);
    // Local time, so the stored seconds depend on the machine's time zone.
    const std::int64_t start = QDateTime(QDate(2023, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    // Spreads count rows evenly over 730 days in whole seconds: 200 rows lie 315360 seconds apart.
    // The max() avoids dividing by zero.
    const auto dateAt = [&](int i, int count) {
        return start + std::int64_t(i) * (730LL * 86400 / std::max(count, 1));
    };
    const auto text = [](const QString& s) { return s.toStdString(); };
    // One transaction for the whole fill spares a commit per row, and an exception on the way
    // rolls everything back.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);

    SQLite::Statement person(db,
                             "INSERT INTO persons (name, phone, type, opening_balance, balance, sync_id, "
                             "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const int people = size.customers + size.suppliers;
    for (int i = 0; i < people; ++i) {
        const bool customer = i < size.customers;
        const double opening = double(gen.between(0, 500));
        person.bind(1, text(QStringLiteral("شخص %1").arg(i + 1)));
        person.bind(2, text(QStringLiteral("010%1").arg(i, 8, 10, QLatin1Char('0'))));
        person.bind(3, customer ? "customer" : "supplier");
        person.bind(4, opening);
        person.bind(5, opening);
        person.bind(6, text(QStringLiteral("person-%1").arg(i)));
        person.bind(7, static_cast<int64_t>(dateAt(i, people)));
        person.exec();
        person.reset();
    }
    // Customers take ids 1 to size.customers and suppliers follow: with 3 customers the first
    // supplier is 4.
    const int firstSupplier = size.customers + 1;

    SQLite::Statement product(db,
                              "INSERT INTO products (name, price, cost_price, stock, category, unit, barcode, "
                              "supplier_id, sync_id, updated_at) VALUES (?, ?, ?, ?, ?, 'قطعة', ?, ?, ?, ?)");
    // Parallel lists indexed by product, so that sale and purchase lines can copy name, price and
    // cost without querying the table.
    QList<QString> names;
    QList<double> prices;
    QList<double> costs;
    for (int i = 0; i < size.products; ++i) {
        const double cost = gen.price(1, 400);
        // Marks the cost up by 10 to 50 percent: a cost of 100 and a draw of 25 give 135.00.
        const double price = std::round(cost * (1.1 + gen.between(0, 40) / 100.0) * 100) / 100;
        names << gen.productName(i);
        prices << price;
        costs << cost;
        product.bind(1, text(names.last()));
        product.bind(2, price);
        product.bind(3, cost);
        product.bind(4, double(gen.between(0, 200)));
        product.bind(5, text(QStringLiteral("فئة %1").arg(i % 40)));
        product.bind(6, text(gen.barcode(i)));
        // The check also guards the draw, because between(0, -1) would divide by zero.
        if (size.suppliers > 0)
            product.bind(7, static_cast<int64_t>(firstSupplier + gen.between(0, size.suppliers - 1)));
        else
            product.bind(7);
        product.bind(8, text(QStringLiteral("product-%1").arg(i)));
        product.bind(9, static_cast<int64_t>(dateAt(i, size.products)));
        product.exec();
        product.reset();
    }

    SQLite::Statement sale(db,
                           "INSERT INTO sales (id, date, total, discount, items_count, customer_id, "
                           "payment_type, amount_paid, serial_number, sync_id, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement saleLine(db,
                               "INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                               "unit, returned_quantity, sync_id) VALUES (?, ?, ?, ?, ?, 'قطعة', ?, ?)");
    SQLite::Statement entry(db,
                            "INSERT INTO vault_transactions (title, amount, date, type, person_id, sync_id, "
                            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Both counters run on across sales and purchases, which keeps the sync ids unique; entryNo is
    // also the number of vault rows written so far.
    qint64 lineNo = 0;
    qint64 entryNo = 0;
    // The busy customer's sales are spread evenly through the whole list.
    const int busyEvery = size.busyCustomerSales > 0 ? std::max(1, size.sales / size.busyCustomerSales) : 0;
    // Stops the busy sales at the asked number when the step does not divide evenly: 105 sales
    // with 10 busy ones give a step of 10, which hits 11 indexes (0 to 100).
    int busyLeft = size.busyCustomerSales;
    for (int i = 0; i < size.sales; ++i) {
        const std::int64_t date = dateAt(i, size.sales);
        double total = 0;
        // The lines go in before their sale because its total is summed here; they can already
        // name it, as its id is fixed as i + 1.
        for (int l = 0; l < size.linesPerSale && size.products > 0; ++l) {
            const int p = gen.between(0, size.products - 1);
            const double quantity = double(gen.between(1, 5));
            // One line in 50 has one unit returned, never more than was sold, since quantity is at
            // least 1.
            const double returned = gen.between(0, 49) == 0 ? 1.0 : 0.0;
            total += prices[p] * quantity;
            saleLine.bind(1, static_cast<int64_t>(i + 1));
            saleLine.bind(2, text(names[p]));
            saleLine.bind(3, prices[p]);
            saleLine.bind(4, costs[p]);
            saleLine.bind(5, quantity);
            saleLine.bind(6, returned);
            saleLine.bind(7, "sale-line-" + std::to_string(++lineNo));
            saleLine.exec();
            saleLine.reset();
        }
        // One sale in ten gets 5 percent off, rounded to cents: a total of 80 gives 400 / 100 =
        // 4.00.
        const double discount = gen.between(0, 9) == 0 ? std::round(total * 5) / 100 : 0.0;
        total -= discount;
        const bool busy = busyEvery > 0 && busyLeft > 0 && i % busyEvery == 0;
        std::optional<std::int64_t> customer;
        if (busy) {
            customer = 1;
            --busyLeft;
        } else if (size.customers > 1 && gen.between(0, 2) == 0) {
            // Starts at id 2, so customer 1 has the busy sales and no others. About a third of the
            // remaining sales get a customer.
            customer = 2 + gen.between(0, size.customers - 2);
        }
        // A customer pays a whole percentage of the total: 250 with a draw of 40 gives 100.00. A
        // sale without customer is paid in full.
        const double paid = customer ? std::round(total * gen.between(0, 100)) / 100 : total;
        sale.bind(1, static_cast<int64_t>(i + 1));
        sale.bind(2, static_cast<int64_t>(date));
        sale.bind(3, total);
        sale.bind(4, discount);
        sale.bind(5, size.linesPerSale);
        // reset() keeps old bindings, so null has to be bound explicitly, or the sale would
        // inherit the previous one's customer.
        if (customer)
            sale.bind(6, static_cast<int64_t>(*customer));
        else
            sale.bind(6);
        sale.bind(7, customer ? (paid < total ? "credit" : "cash") : "cash");
        sale.bind(8, paid);
        sale.bind(9, static_cast<int64_t>(i + 1));
        sale.bind(10, "sale-" + std::to_string(i + 1));
        sale.bind(11, static_cast<int64_t>(date));
        sale.exec();
        sale.reset();
        // A sale with nothing paid leaves no vault row. In the others the title is the one bound
        // value that carries the sale's number.
        if (paid > 0.001) {
            entry.bind(1, text(QStringLiteral("عملية بيع #%1").arg(i + 1)));
            entry.bind(2, paid);
            entry.bind(3, static_cast<int64_t>(date));
            entry.bind(4, "sale");
            if (customer)
                entry.bind(5, static_cast<int64_t>(*customer));
            else
                entry.bind(5);
            entry.bind(6, "entry-" + std::to_string(++entryNo));
            entry.bind(7, static_cast<int64_t>(date));
            entry.exec();
            entry.reset();
        }
    }

    SQLite::Statement purchase(db,
                               "INSERT INTO purchases (id, date, total, items_count, supplier_id, amount_paid, "
                               "payment_type, sync_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'cash', ?, ?)");
    SQLite::Statement purchaseLine(db,
                                   "INSERT INTO purchase_items (purchase_id, product_name, cost_price, sale_price, "
                                   "quantity, unit, sync_id) VALUES (?, ?, ?, ?, ?, 'قطعة', ?)");
    for (int i = 0; i < size.purchases; ++i) {
        const std::int64_t date = dateAt(i, size.purchases);
        double total = 0;
        for (int l = 0; l < size.linesPerPurchase && size.products > 0; ++l) {
            const int p = gen.between(0, size.products - 1);
            const double quantity = double(gen.between(5, 50));
            total += costs[p] * quantity;
            purchaseLine.bind(1, static_cast<int64_t>(i + 1));
            purchaseLine.bind(2, text(names[p]));
            purchaseLine.bind(3, costs[p]);
            purchaseLine.bind(4, prices[p]);
            purchaseLine.bind(5, quantity);
            purchaseLine.bind(6, "purchase-line-" + std::to_string(++lineNo));
            purchaseLine.exec();
            purchaseLine.reset();
        }
        // 0 stands for no supplier, which is free to use because person ids start at 1.
        const std::int64_t supplier = size.suppliers > 0 ? firstSupplier + gen.between(0, size.suppliers - 1) : 0;
        const double paid = std::round(total * gen.between(0, 100)) / 100;
        purchase.bind(1, static_cast<int64_t>(i + 1));
        purchase.bind(2, static_cast<int64_t>(date));
        purchase.bind(3, total);
        purchase.bind(4, size.linesPerPurchase);
        if (supplier)
            purchase.bind(5, static_cast<int64_t>(supplier));
        else
            purchase.bind(5);
        purchase.bind(6, paid);
        purchase.bind(7, "purchase-" + std::to_string(i + 1));
        purchase.bind(8, static_cast<int64_t>(date));
        purchase.exec();
        purchase.reset();
        if (paid > 0.001 && supplier) {
            entry.bind(1, text(QStringLiteral("فاتورة شراء #%1").arg(i + 1)));
            // Negative because the money leaves the vault, where a sale's payment is positive.
            entry.bind(2, -paid);
            entry.bind(3, static_cast<int64_t>(date));
            entry.bind(4, "purchase");
            entry.bind(5, static_cast<int64_t>(supplier));
            entry.bind(6, "entry-" + std::to_string(++entryNo));
            entry.bind(7, static_cast<int64_t>(date));
            entry.exec();
            entry.reset();
        }
    }

    // Other money movements until the vault holds the asked number of entries.
    static const char* kTypes[] = {"deposit", "withdrawal", "payment", "debt_increase", "debt_decrease"};
    // Starts at the rows already written: with 120 present and 200 asked, it adds numbers 121 to
    // 200. If sales and purchases alone reach the asked number, nothing is added.
    for (qint64 i = entryNo; i < size.vaultEntries; ++i) {
        const char* type = kTypes[gen.between(0, 4)];
        // Testing people first also keeps the id draw below valid; it may pick a customer or a
        // supplier.
        const bool withPerson = people > 0 && gen.between(0, 1) == 0;
        entry.bind(1, text(QStringLiteral("حركة %1").arg(i + 1)));
        entry.bind(2, gen.price(-500, 500));
        // Dated by position among all entries, so these rows fill the later part of the period:
        // entry 120 of 200 falls on day 438.
        const std::int64_t date = dateAt(int(i), size.vaultEntries);
        entry.bind(3, static_cast<int64_t>(date));
        entry.bind(4, type);
        if (withPerson)
            entry.bind(5, static_cast<int64_t>(1 + gen.between(0, people - 1)));
        else
            entry.bind(5);
        entry.bind(6, "entry-" + std::to_string(++entryNo));
        entry.bind(7, static_cast<int64_t>(date));
        entry.exec();
        entry.reset();
    }
    tx.commit();
}

// Only the value 1 shrinks the shop; an unset or non-numeric variable reads as 0. Sales and busy
// sales shrink together, which keeps their ratio, while the lines per sale and purchase stay as
// they are.
ShopFill shopFillFromEnvironment()
{
    ShopFill size;
    if (qEnvironmentVariableIntValue("MERVATO_BENCH_SMALL") == 1) {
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

} // namespace benchdata
