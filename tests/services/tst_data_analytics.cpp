// The dashboard and report figures of the data service against a plain
// computation over a varied generated shop: each plain figure is worked out
// the long way, from the lists the screens read (every sale, its live lines,
// every expense, purchase, money movement, person and product), by the
// shop's written rules with inclusive period ends at 23:59:59. The shop has
// discounts, full, partial and excess returns, quotations, archived sales,
// lines, expenses and people, sales on the edges of days, and returns made
// long after their sale. The sales ledger that serves the figures is then
// checked to follow every kind of write.
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "data_test_helpers.h"
#include "failing_disk.h"
#include "services/backup/restore_rebuild.h"
#include "services/data/ops_analytics.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_sales.h"
#include "services/data/ops_stats.h"
#include "services/data/ops_vault.h"
#include "services/data/sales_ledger.h"
#include "write_result_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace mervato;
using namespace Qt::StringLiterals;
using dataops::NamedAmount;
using dataops::ReportPeriod;
using datatest::await;

namespace {

// "Now" for the whole shop: mid-June 2024.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

QDateTime at(const QDate& day, int h = 12, int m = 0, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

bool close(double a, double b)
{
    return std::abs(a - b) <= 1e-7 * std::max(1.0, std::abs(b));
}

// Home figures the ledger gave against the same figures computed from the
// tables on the worker's connection now.
void overviewEqualsTheTables(DatabaseService& s, const dataops::DashboardOverview& overview, const char* when)
{
    const QVariantMap plain = s.db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
    const double expected =
        s.db()
            .run([](SQLite::Database& c) {
                return c.execAndGet("SELECT TOTAL((price - cost_price) * stock) FROM products WHERE is_deleted = 0")
                    .getDouble();
            })
            .result();
    QVERIFY2(close(overview.totalSales, plain.value(u"totalSales"_s).toDouble()), when);
    QVERIFY2(close(overview.totalProfit, plain.value(u"totalProfit"_s).toDouble()), when);
    QVERIFY2(close(overview.expectedProfit, expected), when);
}

// The home figures the ledger gives now against the tables.
void figuresEqualTheTables(DatabaseService& s, const char* when)
{
    overviewEqualsTheTables(s, await(s.getDashboardOverview()), when);
}

#define COMPARE_NEAR(actual, expected)                                                                                 \
    QVERIFY2(close((actual), (expected)),                                                                              \
             qPrintable(QStringLiteral("%1: %2 vs %3")                                                                 \
                            .arg(QStringLiteral(#actual))                                                              \
                            .arg((actual), 0, 'g', 17)                                                                 \
                            .arg((expected), 0, 'g', 17)))

struct Rng {
    quint64 state = 11;
    int next(int n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((state >> 33) % quint64(n));
    }
};

// Writes the varied shop straight into the tables (the data service's
// ledger sees every row through its hook).
void makeShop(testsupport::ServiceFixture& f, int sales = 400)
{
    auto job = f.database->db().transaction([sales](SQLite::Database& c) {
        Rng rng;
        const auto exec = [&c](const QString& sql, const QVariantList& binds) { db::execute(c, sql, binds); };
        const auto secs = [](const QDateTime& d) { return QVariant::fromValue<qlonglong>(d.toSecsSinceEpoch()); };
        // People: customers 1-8 (7 archived), suppliers 9-12 (12 archived).
        for (int i = 1; i <= 12; ++i) {
            const bool customer = i <= 8;
            exec(QStringLiteral("INSERT INTO persons (name, phone, type, opening_balance, balance, is_deleted) "
                                "VALUES (?, ?, ?, 0, ?, ?)"),
                 {QStringLiteral("شخص %1").arg(i), QStringLiteral("0100%1").arg(i),
                  customer ? QStringLiteral("customer") : QStringLiteral("supplier"), double(rng.next(600) - 200),
                  int(i == 7 || i == 12)});
        }
        // Products: names with a padded twin, suppliers incl. an archived one,
        // a customer id and none; stocks around the limits; expiry dates.
        for (int i = 0; i < 30; ++i) {
            const QVariant supplier = i % 6 == 5 ? QVariant()
                : i % 6 == 4                     ? QVariant(12)
                : i % 6 == 3                     ? QVariant(2)
                                                 : QVariant(9 + i % 3);
            const double stock = i % 7 == 0 ? 0.0 : i % 7 == 1 ? -2.0 : double(rng.next(30));
            const QVariant expiry = i % 4 == 0 ? secs(kNow.addDays(rng.next(80) - 20)) : QVariant();
            exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, unit, barcode, "
                                "supplier_id, expiry_date, custom_alert_threshold, updated_at, is_deleted) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("صنف %1").arg(i), 10.0 + i, 6.0 + i / 2.0, stock,
                  i % 5 == 0 ? QString() : QStringLiteral("فئة %1").arg(i % 3),
                  i % 2 ? QVariant(QStringLiteral("قطعة")) : QVariant(), QStringLiteral("62%1").arg(i), supplier,
                  expiry, i % 3 == 0 ? QVariant(3.0) : QVariant(), secs(kNow.addDays(-i)), int(i == 29)});
        }
        // A product never sold, and one about to expire.
        exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, updated_at) "
                            "VALUES ('صنف لم يبع', 5, 3, 8, 'فئة 0', ?)"),
             {secs(kNow.addDays(-2))});
        exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, expiry_date, updated_at) "
                            "VALUES ('صنف 0', 5, 3, 2, 'فئة 0', ?, ?)"),
             {secs(kNow.addDays(5)), secs(kNow.addDays(-3))});
        // A second product of an existing name: the least recently updated
        // one is the one the supplier report uses.
        exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, supplier_id, "
                            "updated_at) VALUES ('صنف 1', 11, 7, 4, 'فئة 1', 11, ?)"),
             {secs(kNow.addDays(-300))});

        // Sales over the last 18 months, more of them near now, with edges.
        QList<QDateTime> dates;
        for (int i = 0; i < sales; ++i) {
            const int back = rng.next(3) == 0 ? rng.next(540) : rng.next(40);
            dates << kNow.addDays(-back).addSecs(rng.next(86400) - 43200);
        }
        dates << at(kNow.date().addDays(-1), 23, 59, 59) << at(kNow.date(), 0, 0, 0)
              << at(QDate(2024, 5, 31), 23, 59, 59) << at(QDate(2024, 6, 1)) << at(QDate(2023, 6, 15))
              << at(QDate(2023, 6, 30), 23, 59, 59) << at(kNow.date(), 23, 59, 59);
        for (const QDateTime& date : dates) {
            const int kind = rng.next(20);
            const bool isReturn = kind == 0;
            const bool isQuotation = kind == 1;
            const bool isDeleted = kind == 2;
            const QVariant updatedAt = isReturn ? secs(kNow.addDays(-rng.next(5))) : QVariant();
            const QVariant customer = rng.next(3) == 0 ? QVariant() : QVariant(1 + rng.next(8));
            const QString payment = rng.next(3) == 0 ? QStringLiteral("credit")
                : rng.next(4) == 0                   ? QStringLiteral("partial")
                                                     : QStringLiteral("cash");
            const int lines = rng.next(5);
            double total = 0;
            QList<QVariantList> lineRows;
            for (int l = 0; l < lines; ++l) {
                const int p = rng.next(32);
                const QString name = p == 30 ? QStringLiteral("  صنف 3 ")
                    : p == 31                ? QStringLiteral("صنف بلا منتج")
                                             : QStringLiteral("صنف %1").arg(p);
                const double quantity = rng.next(4) == 0 ? (1 + rng.next(8)) * 0.25 : 1 + rng.next(5);
                const int r = rng.next(10);
                const double returned = r == 0 ? quantity : r == 1 ? quantity / 2 : r == 2 ? quantity + 1 : 0.0;
                const double price = rng.next(8) == 0 ? 0.0 : 10.0 + rng.next(3000) / 100.0;
                const double cost = rng.next(6) == 0 ? 0.0 : 5.0 + rng.next(1000) / 100.0;
                total += price * quantity;
                lineRows.append({name, price, cost, quantity, returned, int(rng.next(15) == 0),
                                 rng.next(4) == 0 ? QVariant() : QVariant(QStringLiteral("فئة خط")),
                                 rng.next(3) == 0 ? QVariant() : QVariant(QStringLiteral("علبة"))});
            }
            const double discount = rng.next(3) == 0 ? rng.next(500) / 100.0 : 0.0;
            exec(QStringLiteral("INSERT INTO sales (date, total, discount, items_count, customer_id, payment_type, "
                                "amount_paid, is_return, is_quotation, is_deleted, updated_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                 {secs(date), total - discount, discount, lines, customer, payment, int(isReturn), int(isQuotation),
                  int(isDeleted), updatedAt});
            const qint64 saleId = c.getLastInsertRowid();
            for (QVariantList row : lineRows) {
                row.prepend(QVariant::fromValue(saleId));
                exec(
                    QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                                   "returned_quantity, is_deleted, category, unit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    row);
            }
        }
        // Expenses, purchases and money movements across the same time.
        for (int i = 0; i < 80; ++i) {
            const QDateTime date = kNow.addDays(-rng.next(400)).addSecs(rng.next(20000) - 10000);
            exec(QStringLiteral(
                     "INSERT INTO expenses (title, amount, date, category, is_deleted) VALUES (?, ?, ?, ?, ?)"),
                 {QStringLiteral("مصروف"), 5.0 + rng.next(1000) / 10.0, secs(date),
                  QStringLiteral("بند %1").arg(rng.next(10)), int(rng.next(10) == 0)});
            const QString payment = i % 4 == 0 ? QStringLiteral("cash")
                : i % 4 == 1                   ? QStringLiteral("credit")
                : i % 4 == 2                   ? QStringLiteral("partial")
                                               : QStringLiteral("other");
            const double total = 50.0 + rng.next(5000) / 10.0;
            exec(QStringLiteral("INSERT INTO purchases (date, total, items_count, supplier_id, amount_paid, "
                                "payment_type, is_return, is_deleted) VALUES (?, ?, 0, 9, ?, ?, ?, ?)"),
                 {secs(date), total, rng.next(3) == 0 ? total * 1.2 : total / 2, payment, int(rng.next(8) == 0),
                  int(rng.next(8) == 0)});
            static const QStringList types{
                QStringLiteral("sale"),     QStringLiteral("expense"),       QStringLiteral("expense_reversal"),
                QStringLiteral("discount"), QStringLiteral("debt_increase"), QStringLiteral("payment"),
                QStringLiteral("add_cash")};
            exec(QStringLiteral("INSERT INTO vault_transactions (title, amount, date, type, is_deleted) "
                                "VALUES ('حركة', ?, ?, ?, ?)"),
                 {double(rng.next(1000) - 400), secs(date), types.at(rng.next(int(types.size()))),
                  int(rng.next(10) == 0)});
        }
        return 0;
    });
    job.waitForFinished();
}

// ---- the plain computations, from the lists the screens read -------------------------------------

struct Plain {
    DatabaseService& s;

    bool inside(const QDateTime& d, const QDateTime& first, const QDateTime& last) const
    {
        return d >= first && d <= last;
    }

    QList<SaleModel> sales() { return await(s.getSales()); }
    QHash<qint64, QList<SaleItemModel>> linesOf(const QList<SaleModel>& list)
    {
        QList<qint64> ids;
        for (const SaleModel& sale : list)
            ids << *sale.id;
        return await(s.getMultiSaleItems(ids));
    }

    // The summary strip: the rules of the home tab, a day or a month.
    dataops::SummaryFigures summary(bool month, const QDateTime& now)
    {
        const auto inPeriod = [&](const QDateTime& d) {
            const QDate day = d.date();
            return month ? (day.year() == now.date().year() && day.month() == now.date().month()) : day == now.date();
        };
        const QList<SaleModel> all = sales();
        QList<SaleModel> periodSales, periodReturns, invoices;
        QSet<qint64> periodIds;
        for (const SaleModel& sale : all) {
            if (inPeriod(sale.date)) {
                periodSales << sale;
                periodIds << *sale.id;
                if (!sale.isReturn)
                    invoices << sale;
            }
            if (sale.isReturn && sale.updatedAt && inPeriod(*sale.updatedAt))
                periodReturns << sale;
        }
        dataops::SummaryFigures out;
        for (const SaleModel& sale : periodSales)
            out.netSales += sale.total;
        for (const SaleModel& sale : periodReturns)
            out.netSales -= sale.total;
        const auto lines = linesOf(invoices);
        double gross = 0;
        for (const SaleModel& sale : invoices)
            gross += invoiceProfit(sale, lines.value(*sale.id), true);
        for (const ExpenseModel& e : await(s.getExpenses())) {
            if (inPeriod(e.date))
                out.expenses += e.amount;
        }
        double returned = 0;
        for (const SaleModel& sale : periodReturns) {
            if (periodIds.contains(*sale.id))
                continue;
            double profit = 0;
            for (const SaleItemModel& line : await(s.getSaleItems(*sale.id)))
                profit += (line.price - line.costPrice) * line.quantity;
            returned += profit - sale.discount;
        }
        out.netProfit = gross - out.expenses - returned;
        return out;
    }

    static double invoiceProfit(const SaleModel& sale, const QList<SaleItemModel>& lines, bool exception)
    {
        double profit = 0, net = 0, gross = 0;
        for (const SaleItemModel& line : lines) {
            const double kept = line.quantity - line.returnedQuantity;
            if (kept > 0)
                profit += (line.price - line.costPrice) * kept;
            net += line.price * kept;
            gross += line.price * line.quantity;
        }
        double share = 0;
        if (gross > 0)
            share = sale.discount * net / gross;
        else if (!exception || net > 0 || lines.isEmpty())
            share = sale.discount;
        return profit - share;
    }

    dataops::SalesFigures salesFigures(const QDateTime& first, const QDateTime& last, bool compare)
    {
        const QList<SaleModel> all = sales();
        QList<SaleModel> invoices, previous;
        const QDateTime prevEnd = first.addSecs(-1);
        const QDateTime prevStart = prevEnd.addMSecs(-first.msecsTo(last));
        for (const SaleModel& sale : all) {
            if (sale.isReturn)
                continue;
            if (inside(sale.date, first, last))
                invoices << sale;
            if (compare && inside(sale.date, prevStart, prevEnd))
                previous << sale;
        }
        dataops::SalesFigures out;
        const auto lines = linesOf(invoices);
        std::map<QString, double> quantities, profits;
        for (const SaleModel& sale : invoices) {
            out.totalSales += sale.total;
            (sale.paymentType == QLatin1String("cash") ? out.cashSales : out.creditSales) += sale.total;
            for (const SaleItemModel& line : lines.value(*sale.id)) {
                const double kept = line.quantity - line.returnedQuantity;
                if (kept > 0) {
                    quantities[line.productName] += kept;
                    profits[line.productName] += (line.price - line.costPrice) * kept;
                }
            }
            out.totalProfit += invoiceProfit(sale, lines.value(*sale.id), true);
        }
        const auto top = [](const std::map<QString, double>& sums) {
            QList<NamedAmount> list;
            for (const auto& [name, amount] : sums)
                list.append({name, amount});
            std::stable_sort(list.begin(), list.end(),
                             [](const NamedAmount& a, const NamedAmount& b) { return a.amount > b.amount; });
            return list.mid(0, 10);
        };
        out.topSellingProducts = top(quantities);
        out.topProfitableProducts = top(profits);
        const auto previousLines = linesOf(previous);
        for (const SaleModel& sale : previous) {
            out.previousSales += sale.total;
            out.previousProfit += invoiceProfit(sale, previousLines.value(*sale.id), false);
        }
        return out;
    }

    dataops::PurchaseFigures purchases(const QDateTime& first, const QDateTime& last, bool compare)
    {
        dataops::PurchaseFigures out;
        const QDateTime prevEnd = first.addSecs(-1);
        const QDateTime prevStart = prevEnd.addMSecs(-first.msecsTo(last));
        for (const PurchaseModel& p : await(s.getPurchases())) {
            if (p.isReturn)
                continue;
            if (inside(p.date, first, last)) {
                out.totalPurchases += p.total;
                ++out.purchasesCount;
                if (p.paymentType == QLatin1String("cash"))
                    out.cashPurchases += p.total;
                else if (p.paymentType == QLatin1String("credit"))
                    out.creditPurchases += p.total;
                else if (p.paymentType == QLatin1String("partial"))
                    out.creditPurchases += std::max(0.0, p.total - p.amountPaid);
            }
            if (compare && inside(p.date, prevStart, prevEnd))
                out.previousPurchases += p.total;
        }
        return out;
    }

    dataops::FinancialFigures financials(const QDateTime& first, const QDateTime& last)
    {
        dataops::FinancialFigures out;
        std::map<QString, double> byCategory;
        for (const ExpenseModel& e : await(s.getExpenses())) {
            if (!inside(e.date, first, last))
                continue;
            out.totalExpenses += e.amount;
            byCategory[e.category] += e.amount;
        }
        for (const auto& [name, amount] : byCategory)
            out.expensesByCategory.append({name, amount});
        std::stable_sort(out.expensesByCategory.begin(), out.expensesByCategory.end(),
                         [](const NamedAmount& a, const NamedAmount& b) { return a.amount > b.amount; });
        for (const VaultTransactionModel& t : await(s.getTransactions())) {
            if (!inside(t.date, first, last) || t.type == QLatin1String("debt_increase"))
                continue;
            if (t.type == QLatin1String("expense") || t.amount < 0)
                out.vaultOutflow += std::abs(t.amount);
            else if (t.type == QLatin1String("expense_reversal"))
                out.vaultOutflow -= t.amount;
            else
                out.vaultInflow += t.amount;
        }
        return out;
    }
};

QStringList namesOf(const QList<NamedAmount>& list)
{
    QStringList names;
    for (const NamedAmount& item : list)
        names << item.name;
    return names;
}

// Equal amounts may stand in either order: compare the multiset of pairs
// and the order of the amounts.
void compareTop(const QList<NamedAmount>& actual, const QList<NamedAmount>& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        COMPARE_NEAR(actual.at(i).amount, expected.at(i).amount);
    QStringList a = namesOf(actual), e = namesOf(expected);
    // Names agree except where amounts tie at the cut.
    if (actual.size() < 10) {
        a.sort();
        e.sort();
        QCOMPARE(a, e);
    }
}

struct PeriodCase {
    QString name;
    QDateTime first;
    QDateTime last;
    bool compare = true;
};

QList<PeriodCase> periodCases()
{
    const QDate today = kNow.date();
    return {
        {QStringLiteral("all"), at(QDate(2020, 1, 1), 0), at(today, 23, 59, 59), false},
        {QStringLiteral("today"), at(today, 0), at(today, 23, 59, 59)},
        {QStringLiteral("yesterday"), at(today.addDays(-1), 0), at(today.addDays(-1), 23, 59, 59)},
        {QStringLiteral("this week"), at(today.addDays(1 - today.dayOfWeek()), 0), at(today, 23, 59, 59)},
        {QStringLiteral("this month"), at(QDate(2024, 6, 1), 0), at(QDate(2024, 6, 30), 23, 59, 59)},
        {QStringLiteral("same month a year before"), at(QDate(2023, 6, 1), 0), at(QDate(2023, 6, 30), 23, 59, 59)},
        {QStringLiteral("year 2024"), at(QDate(2024, 1, 1), 0), at(QDate(2024, 12, 31), 23, 59, 59)},
        {QStringLiteral("year 2023"), at(QDate(2023, 1, 1), 0), at(QDate(2023, 12, 31), 23, 59, 59)},
        {QStringLiteral("last 30 days from now"), kNow.addDays(-30), at(today, 23, 59, 59)},
        {QStringLiteral("range ending at the edge"), at(QDate(2024, 5, 20), 0), at(QDate(2024, 5, 31), 23, 59, 59)},
    };
}

// Where the ledger differs from the tables, empty when nowhere: every sale
// (total, discount, date, flags, customer, a return's update time), every
// line of it in id order (texts, deleted flag, figures bit for bit) and
// every product the ledger uses. Runs on the connection's worker.
QString ledgerMismatch(SQLite::Database& c, const dataops::SalesLedger& ledger)
{
    using L = dataops::SalesLedger;
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto textOf = [&ledger](qint32 id) { return id == L::kNoText ? QVariant() : QVariant(ledger.text(id)); };
    const auto stored = [](const SQLite::Column& column) {
        return column.isNull() ? QVariant() : QVariant(QString::fromUtf8(column.getText()));
    };
    SQLite::Statement sales(c,
                            "SELECT id, date, updated_at, total, discount, customer_id, payment_type, is_deleted, "
                            "is_return, is_quotation FROM sales ORDER BY id");
    size_t place = 0;
    while (sales.executeStep()) {
        const qint64 id = sales.getColumn(0).getInt64();
        if (place >= ledger.sales().size())
            return QStringLiteral("sale %1 missing").arg(id);
        const L::Sale& sale = ledger.sales()[place];
        const L::SaleKey key = ledger.saleKeys()[place];
        ++place;
        const bool isReturn = sales.getColumn(8).getInt() != 0;
        const bool customer = !sales.getColumn(5).isNull();
        const quint8 flags = quint8((sales.getColumn(7).getInt() ? L::Deleted : 0) | (isReturn ? L::Return : 0)
                                    | (sales.getColumn(9).getInt() ? L::Quotation : 0)
                                    | (sales.getColumn(6).getString() == "cash" ? L::Cash : 0)
                                    | (customer ? L::Customer : 0) | (sales.getColumn(2).isNull() ? 0 : L::UpdatedAt));
        const std::optional<qint64> updatedAt = isReturn && !sales.getColumn(2).isNull()
            ? std::optional<qint64>(sales.getColumn(2).getInt64())
            : std::nullopt;
        if (sale.id != id || key.date != sales.getColumn(1).getInt64() || key.flags != flags
            || !same(sale.total, sales.getColumn(3).getDouble()) || !same(sale.discount, sales.getColumn(4).getDouble())
            || (customer && sale.customerId != sales.getColumn(5).getInt64())
            || ledger.returnUpdatedAt(id) != updatedAt)
            return QStringLiteral("sale %1 differs").arg(id);
        SQLite::Statement lines(c,
                                "SELECT product_name, category, unit, price, cost_price, quantity, returned_quantity, "
                                "is_deleted FROM sale_items WHERE sale_id = ? ORDER BY id");
        lines.bind(1, static_cast<int64_t>(id));
        auto held = ledger.lines(sale).begin();
        size_t count = 0;
        while (lines.executeStep()) {
            if (++count > ledger.lines(sale).size())
                return QStringLiteral("sale %1: a line missing").arg(id);
            const L::Line line = *held++;
            if (textOf(line.name) != stored(lines.getColumn(0)) || textOf(line.category) != stored(lines.getColumn(1))
                || textOf(line.unit) != stored(lines.getColumn(2)) || !same(line.price, lines.getColumn(3).getDouble())
                || !same(line.cost, lines.getColumn(4).getDouble())
                || !same(line.quantity, lines.getColumn(5).getDouble())
                || !same(line.returned, lines.getColumn(6).getDouble())
                || line.deleted != (lines.getColumn(7).getInt() != 0))
                return QStringLiteral("sale %1: line %2 differs").arg(id).arg(count);
        }
        if (count != ledger.lines(sale).size())
            return QStringLiteral("sale %1: %2 lines, not %3").arg(id).arg(ledger.lines(sale).size()).arg(count);
    }
    if (place != ledger.sales().size())
        return QStringLiteral("%1 sales more than stored").arg(ledger.sales().size() - place);
    SQLite::Statement products(c,
                               "SELECT id, is_deleted, price, cost_price, stock, name, category, unit, supplier_id, "
                               "expiry_date, custom_alert_threshold, barcode FROM products ORDER BY id");
    place = 0;
    while (products.executeStep()) {
        const qint64 id = products.getColumn(0).getInt64();
        if (place >= ledger.products().size())
            return QStringLiteral("product %1 missing").arg(id);
        const L::Product& p = ledger.products()[place++];
        const bool expiry = !products.getColumn(9).isNull();
        const bool threshold = !products.getColumn(10).isNull();
        if (p.id != id || p.deleted != (products.getColumn(1).getInt() != 0)
            || !same(p.price, products.getColumn(2).getDouble()) || !same(p.cost, products.getColumn(3).getDouble())
            || !same(p.stock, products.getColumn(4).getDouble()) || textOf(p.name) != stored(products.getColumn(5))
            || p.hasSupplier == products.getColumn(8).isNull() || p.hasExpiryDate != expiry
            || (expiry && ledger.expiryDate(p) != products.getColumn(9).getInt64()) || p.hasAlertThreshold != threshold
            || (threshold && !same(ledger.alertThreshold(p), products.getColumn(10).getDouble()))
            || (ledger.barcode(p) ? QVariant(*ledger.barcode(p)) : QVariant()) != stored(products.getColumn(11)))
            return QStringLiteral("product %1 differs").arg(id);
    }
    if (place != ledger.products().size())
        return QStringLiteral("%1 products more than stored").arg(ledger.products().size() - place);
    return {};
}

// The ledger brought up to date with the service's file, then compared with it.
QString caughtUpMismatch(testsupport::ServiceFixture& f, const std::shared_ptr<dataops::SalesLedger>& ledger)
{
    return f.database->db()
        .run([ledger](SQLite::Database& c) {
            ledger->bringUpToDate(c);
            return ledgerMismatch(c, *ledger);
        })
        .result();
}

// A file's times of last access and modification, and setting them back
// (as a copy that keeps them does).
std::array<timespec, 2> fileTimes(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("no times of %s", qPrintable(path));
    return {info.st_atim, info.st_mtim};
}
void setFileTimes(const QString& path, const std::array<timespec, 2>& times)
{
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), 0) != 0)
        qFatal("times of %s not set", qPrintable(path));
}

// Holds every whole read of the sales ledger from the tables at its end,
// beside the worker, until let go; lets all go when it goes.
class HeldLedgerReads {
public:
    explicit HeldLedgerReads(DatabaseService& s)
        : m_s(s)
    {
        m_s.setAfterLedgerRead([hold = m_hold] {
            hold->reached.release();
            hold->gate.acquire();
        });
    }
    ~HeldLedgerReads() { letAllGo(); }
    HeldLedgerReads(const HeldLedgerReads&) = delete;
    HeldLedgerReads& operator=(const HeldLedgerReads&) = delete;

    // Whether a read waits at its end to be let go.
    bool oneIsAtItsEnd() const { return m_hold->reached.available() > 0; }
    // Lets the read at its end go on.
    void letOneGo()
    {
        m_hold->reached.tryAcquire();
        m_hold->gate.release();
    }
    // No read is held any more.
    void letAllGo()
    {
        m_s.setAfterLedgerRead({});
        m_hold->gate.release(1000);
    }

private:
    struct Hold {
        QSemaphore reached;
        QSemaphore gate;
    };
    DatabaseService& m_s;
    std::shared_ptr<Hold> m_hold = std::make_shared<Hold>();
};

} // namespace

class TestDataAnalytics : public QObject {
    Q_OBJECT

private slots:
    // A disk that fails is made in this program's own mount namespace,
    // entered before the threads that look at it start.
    void initTestCase() { testsupport::enterPrivateMounts(); }
    void reportPeriodEnds_data()
    {
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("firstAfter");
        const QDate day(2024, 3, 10);
        QTest::newRow("end of day") << at(day, 23, 59, 59) << at(day.addDays(1), 0);
        QTest::newRow("end of day with a fraction") << QDateTime(day, QTime(23, 59, 59, 999)) << at(day.addDays(1), 0);
        QTest::newRow("any other moment: the second after") << at(day, 14, 5, 30) << at(day, 14, 5, 31);
        QTest::newRow("a fraction of a second is dropped")
            << QDateTime(day, QTime(14, 5, 30, 700)) << at(day, 14, 5, 31);
    }
    void reportPeriodEnds()
    {
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, firstAfter);
        const ReportPeriod period = dataops::reportPeriod(at(QDate(2024, 3, 1), 0), last);
        QCOMPARE(period.start, at(QDate(2024, 3, 1), 0).toSecsSinceEpoch());
        QCOMPARE(period.end, firstAfter.toSecsSinceEpoch());
    }

    // A sale written at 23:59:59.500 of the period's last day counts.
    void saleInTheLastSecondCounts()
    {
        testsupport::ServiceFixture f;
        SaleModel sale;
        sale.date = QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59, 500));
        sale.total = 40;
        QVERIFY(!await(f.database->addSale(sale)).isFailed());
        SaleModel next;
        next.date = at(QDate(2024, 3, 11), 0);
        next.total = 7;
        QVERIFY(!await(f.database->addSale(next)).isFailed());
        const auto figures = await(f.database->getSalesFigures(
            dataops::reportPeriod(at(QDate(2024, 3, 1), 0), at(QDate(2024, 3, 10), 23, 59, 59)), std::nullopt));
        QCOMPARE(figures.totalSales, 40.0);
        const auto day = await(f.database->getSummaryFigures(dataops::dayPeriod(QDate(2024, 3, 10))));
        QVERIFY(day);
        QCOMPARE(day->netSales, 40.0);
    }

    void dashboardFiguresMatchPlainComputation()
    {
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        const dataops::DashboardOverview overview = await(s.getDashboardOverview());
        auto plainJob = s.db().run([](SQLite::Database& c) {
            double debt = 0;
            for (const PersonModel& p : dataops::getPersons(c, QStringLiteral("supplier")))
                debt += p.balance > 0 ? p.balance : 0;
            return std::make_tuple(dataops::getDashboardStats(c), dataops::getExpectedProfit(c), debt);
        });
        const auto [stats, expected, debt] = plainJob.result();
        QVERIFY(stats.value(QStringLiteral("totalSales")).toDouble() > 1000);
        COMPARE_NEAR(overview.totalSales, stats.value(QStringLiteral("totalSales")).toDouble());
        COMPARE_NEAR(overview.totalProfit, stats.value(QStringLiteral("totalProfit")).toDouble());
        COMPARE_NEAR(overview.expectedProfit, expected);
        COMPARE_NEAR(overview.supplierDebt, debt);
        const QVariantMap served = await(s.getDashboardStats());
        COMPARE_NEAR(served.value(QStringLiteral("totalProfit")).toDouble(),
                     stats.value(QStringLiteral("totalProfit")).toDouble());
    }

    void summaryFiguresMatchPlainComputation_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QDateTime>("now");
        QTest::newRow("today") << false << kNow;
        QTest::newRow("this month") << true << kNow;
        QTest::newRow("a day with sales at both edges") << false << at(kNow.date().addDays(-1), 8);
        QTest::newRow("the same month a year before") << true << at(QDate(2023, 6, 20));
        QTest::newRow("the month before") << true << at(QDate(2024, 5, 3));
    }
    void summaryFiguresMatchPlainComputation()
    {
        QFETCH(bool, month);
        QFETCH(QDateTime, now);
        testsupport::ServiceFixture f;
        makeShop(f);
        Plain plain{*f.database};
        const dataops::SummaryFigures expected = plain.summary(month, now);
        const std::optional<dataops::SummaryFigures> actual = await(
            f.database->getSummaryFigures(month ? dataops::monthPeriod(now.date()) : dataops::dayPeriod(now.date())));
        QVERIFY(actual);
        QVERIFY(expected.netSales != 0);
        COMPARE_NEAR(actual->netSales, expected.netSales);
        COMPARE_NEAR(actual->expenses, expected.expenses);
        COMPARE_NEAR(actual->netProfit, expected.netProfit);
    }

    void reportFiguresMatchPlainComputation_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<bool>("compare");
        for (const PeriodCase& c : periodCases())
            QTest::newRow(qPrintable(c.name)) << c.first << c.last << c.compare;
    }
    void reportFiguresMatchPlainComputation()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(bool, compare);
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        Plain plain{s};
        const ReportPeriod period = dataops::reportPeriod(first, last);
        std::optional<ReportPeriod> previous;
        if (compare) {
            const QDateTime prevEnd = first.addSecs(-1);
            previous = dataops::reportPeriod(prevEnd.addMSecs(-first.msecsTo(last)), prevEnd);
        }

        const dataops::SalesFigures sales = await(s.getSalesFigures(period, previous));
        const dataops::SalesFigures expectedSales = plain.salesFigures(first, last, compare);
        COMPARE_NEAR(sales.totalSales, expectedSales.totalSales);
        COMPARE_NEAR(sales.cashSales, expectedSales.cashSales);
        COMPARE_NEAR(sales.creditSales, expectedSales.creditSales);
        COMPARE_NEAR(sales.totalProfit, expectedSales.totalProfit);
        COMPARE_NEAR(sales.previousSales, expectedSales.previousSales);
        COMPARE_NEAR(sales.previousProfit, expectedSales.previousProfit);
        compareTop(sales.topSellingProducts, expectedSales.topSellingProducts);
        compareTop(sales.topProfitableProducts, expectedSales.topProfitableProducts);

        const dataops::PurchaseFigures purchases = await(s.getPurchaseFigures(period, previous));
        const dataops::PurchaseFigures expectedPurchases = plain.purchases(first, last, compare);
        COMPARE_NEAR(purchases.totalPurchases, expectedPurchases.totalPurchases);
        COMPARE_NEAR(purchases.cashPurchases, expectedPurchases.cashPurchases);
        COMPARE_NEAR(purchases.creditPurchases, expectedPurchases.creditPurchases);
        QCOMPARE(purchases.purchasesCount, expectedPurchases.purchasesCount);
        COMPARE_NEAR(purchases.previousPurchases, expectedPurchases.previousPurchases);

        const dataops::FinancialFigures money = await(s.getFinancialFigures(period));
        const dataops::FinancialFigures expectedMoney = plain.financials(first, last);
        COMPARE_NEAR(money.totalExpenses, expectedMoney.totalExpenses);
        COMPARE_NEAR(money.vaultInflow, expectedMoney.vaultInflow);
        COMPARE_NEAR(money.vaultOutflow, expectedMoney.vaultOutflow);
        QCOMPARE(money.expensesByCategory.size(), expectedMoney.expensesByCategory.size());
        for (qsizetype i = 0; i < money.expensesByCategory.size(); ++i)
            COMPARE_NEAR(money.expensesByCategory.at(i).amount, expectedMoney.expensesByCategory.at(i).amount);
    }

    void accountsAndTopCustomers()
    {
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        Plain plain{s};
        const QDateTime first = at(QDate(2024, 1, 1), 0);
        const QDateTime last = at(QDate(2024, 12, 31), 23, 59, 59);
        const dataops::AccountFigures accounts = await(s.getAccountFigures(dataops::reportPeriod(first, last)));

        const QList<PersonModel> people = await(s.getPersons());
        QList<double> debtors, creditors;
        QHash<qint64, PersonModel> customers;
        for (const PersonModel& p : people) {
            if (p.type == QLatin1String("customer")) {
                customers.insert(*p.id, p);
                if (p.balance > 0)
                    debtors << p.balance;
            } else if (p.balance > 0) {
                creditors << p.balance;
            }
        }
        std::sort(debtors.begin(), debtors.end(), std::greater<>());
        std::sort(creditors.begin(), creditors.end(), std::greater<>());
        QList<double> actualDebtors, actualCreditors;
        for (const PersonModel& p : accounts.topDebtorCustomers)
            actualDebtors << p.balance;
        for (const PersonModel& p : accounts.topCreditorSuppliers)
            actualCreditors << p.balance;
        // Balance above 0 only, largest first, archived people left out.
        QCOMPARE(actualDebtors, debtors.mid(0, 10));
        QCOMPARE(actualCreditors, creditors.mid(0, 10));

        std::map<qint64, double> bought;
        for (const SaleModel& sale : plain.sales()) {
            if (!sale.isReturn && sale.customerId && plain.inside(sale.date, first, last))
                bought[*sale.customerId] += sale.total;
        }
        QList<std::pair<qint64, double>> sums(bought.begin(), bought.end());
        std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QList<std::pair<qint64, double>> expected;
        for (const auto& [id, sum] : sums.mid(0, 10)) {
            if (customers.contains(id))
                expected.append({id, sum});
        }
        // The archived customer bought in the period and is left out.
        QVERIFY(bought.count(7));
        QCOMPARE(accounts.topCustomers.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(*accounts.topCustomers.at(i).customer.id, expected.at(i).first);
            COMPARE_NEAR(accounts.topCustomers.at(i).amount, expected.at(i).second);
        }
    }

    void stockAlerts()
    {
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        Plain plain{s};
        const dataops::InventoryFigures stock = await(s.getInventoryFigures(kNow, 10));
        const QList<ProductModel> products = await(s.getProducts());
        QSet<QString> recentNames;
        QList<SaleModel> recent;
        for (const SaleModel& sale : plain.sales()) {
            if (sale.date > kNow.addDays(-30))
                recent << sale;
        }
        for (const QList<SaleItemModel>& lines : plain.linesOf(recent)) {
            for (const SaleItemModel& line : lines)
                recentNames << line.productName;
        }
        QStringList low, out, expiring, stagnant;
        std::map<QString, double> categories;
        QList<ProductModel> expiringProducts;
        for (const ProductModel& p : products) {
            if (p.stock <= 0) {
                out << p.name;
                continue;
            }
            if (p.stock <= p.customAlertThreshold.value_or(10))
                low << p.name;
            if (p.expiryDate && *p.expiryDate < kNow.addDays(30))
                expiringProducts << p;
            categories[p.category.isEmpty() ? QStringLiteral("غير مصنف") : p.category] += p.stock;
            if (!recentNames.contains(p.name))
                stagnant << p.name;
        }
        std::stable_sort(expiringProducts.begin(), expiringProducts.end(),
                         [](const ProductModel& a, const ProductModel& b) { return *a.expiryDate < *b.expiryDate; });
        for (const ProductModel& p : expiringProducts)
            expiring << p.name;
        const auto names = [](const QList<dataops::AlertProduct>& list) {
            QStringList n;
            for (const dataops::AlertProduct& p : list)
                n << p.name;
            return n;
        };
        QVERIFY(!low.isEmpty() && !out.isEmpty() && !expiring.isEmpty() && !stagnant.isEmpty());
        QCOMPARE(names(stock.lowStockProducts), low);
        QCOMPARE(names(stock.outOfStockProducts), out);
        QCOMPARE(names(stock.expiringProducts), expiring);
        QCOMPARE(names(stock.stagnantProducts), stagnant);
        double sum = 0;
        for (const NamedAmount& c : stock.categoryDistribution)
            sum += c.amount;
        double expectedSum = 0;
        for (const auto& [name, amount] : categories)
            expectedSum += amount;
        QCOMPARE(stock.categoryDistribution.size(), qsizetype(categories.size()));
        COMPARE_NEAR(sum, expectedSum);
        for (qsizetype i = 1; i < stock.categoryDistribution.size(); ++i)
            QVERIFY(stock.categoryDistribution.at(i - 1).amount >= stock.categoryDistribution.at(i).amount);
    }

    void supplierReportMatchesPlainComputation_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        for (const PeriodCase& c : periodCases())
            QTest::newRow(qPrintable(c.name)) << c.first << c.last;
    }
    void supplierReportMatchesPlainComputation()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        Plain plain{s};
        const QList<SupplierSalesReportGroup> groups =
            await(s.getSupplierSalesReport(dataops::reportPeriod(first, last)));

        // Plain: the products by trimmed name (the last of the product list
        // wins), each kept line's net quantity at its price and cost.
        QHash<QString, ProductModel> byName;
        for (const ProductModel& p : await(s.getProducts()))
            byName.insert(p.name.trimmed(), p);
        QHash<qint64, PersonModel> suppliers;
        for (const PersonModel& p : await(s.getPersons(QStringLiteral("supplier"))))
            suppliers.insert(*p.id, p);
        struct Item {
            double quantity = 0, sales = 0, cost = 0;
        };
        std::map<qint64, std::map<QString, Item>> blocks; // -1: without supplier
        QList<SaleModel> kept;
        for (const SaleModel& sale : plain.sales()) {
            if (!sale.isReturn && plain.inside(sale.date, first, last))
                kept << sale;
        }
        const auto lines = plain.linesOf(kept);
        for (const SaleModel& sale : kept) {
            for (const SaleItemModel& line : lines.value(*sale.id)) {
                const double net = line.quantity - line.returnedQuantity;
                if (net <= 0)
                    continue;
                const QString name = line.productName.trimmed();
                const auto product = byName.constFind(name);
                const bool found = product != byName.cend();
                const qint64 key = found && product->supplierId ? *product->supplierId : -1;
                const double unitCost = line.costPrice > 0 ? line.costPrice : (found ? product->costPrice : 0.0);
                Item& item = blocks[key][name];
                item.quantity += net;
                item.sales += line.price * net;
                item.cost += unitCost * net;
            }
        }
        QCOMPARE(groups.size(), qsizetype(blocks.size()));
        for (const SupplierSalesReportGroup& group : groups) {
            const qint64 key = group.supplierId.value_or(-1);
            QVERIFY2(blocks.count(key), qPrintable(group.supplierName));
            const auto& items = blocks.at(key);
            QCOMPARE(group.items.size(), qsizetype(items.size()));
            double sales = 0, profit = 0, quantity = 0;
            for (const auto& [name, item] : items) {
                sales += item.sales;
                profit += item.sales - item.cost;
                quantity += item.quantity;
            }
            COMPARE_NEAR(group.totalSales, sales);
            COMPARE_NEAR(group.totalProfit, profit);
            COMPARE_NEAR(group.totalQuantity, quantity);
            for (const SupplierProductSaleItem& item : group.items) {
                const Item& plainItem = items.at(item.productName.trimmed());
                COMPARE_NEAR(item.sales, plainItem.sales);
                COMPARE_NEAR(item.cost, plainItem.cost);
                COMPARE_NEAR(item.quantity, plainItem.quantity);
            }
            for (qsizetype i = 1; i < group.items.size(); ++i)
                QVERIFY(group.items.at(i - 1).profit >= group.items.at(i).profit);
            if (key == -1)
                QCOMPARE(group.supplierName, SupplierSalesReportGroup::kNoSupplierName);
            else if (suppliers.contains(key))
                QCOMPARE(group.supplierName, suppliers.value(key).name);
            else
                QCOMPARE(group.supplierName, SupplierSalesReportGroup::unknownSupplierName(key));
        }
        // The block without supplier last, the others by profit.
        for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
            QVERIFY(groups.at(i).supplierId.has_value());
            if (groups.at(i + 1).supplierId)
                QVERIFY(groups.at(i).totalProfit >= groups.at(i + 1).totalProfit);
        }
    }

    // The total profit read alone (what the reports centre shows) is the
    // report's: its blocks' profits added up in the report's order, the
    // same to the last bit.
    void supplierReportProfitAloneIsTheReports_data() { supplierReportMatchesPlainComputation_data(); }
    void supplierReportProfitAloneIsTheReports()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        const dataops::ReportPeriod period = dataops::reportPeriod(first, last);
        double blocks = 0.0;
        for (const SupplierSalesReportGroup& group : await(s.getSupplierSalesReport(period)))
            blocks += group.totalProfit;
        const double alone = await(s.getSupplierReportProfit(period));
        QVERIFY2(
            alone == blocks,
            qPrintable(QString::number(alone, 'g', 17) + QStringLiteral(" != ") + QString::number(blocks, 'g', 17)));
    }

    // The padded name is merged with its product's lines and shows as
    // first written; the product used for a shared name is the least
    // recently updated one (supplier 11 for "صنف 1").
    void supplierReportEdgeCases()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        datatest::insertPerson(f, QStringLiteral("مورد أ"), QStringLiteral("supplier"));
        datatest::insertPerson(f, QStringLiteral("مورد ب"), QStringLiteral("supplier"));
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, supplier_id, updated_at) VALUES "
                              "('شاي', 10, 6, 5, 1, 200), ('شاي', 10, 7, 5, 2, 100), ('بن', 20, 9, 5, NULL, 50)"));
        const qint64 sale = datatest::insertSale(f, {.total = 100, .day = 3});
        datatest::insertSaleItem(f, sale, QStringLiteral(" شاي "), 10, 0, 4, 1); // cost from the product: 7
        datatest::insertSaleItem(f, sale, QStringLiteral("شاي"), 10, 5, 2);
        datatest::insertSaleItem(f, sale, QStringLiteral("بن"), 20, 9, 4, 4); // all returned
        datatest::insertSaleItem(f, sale, QStringLiteral("مجهول"), 8, 0, 1);
        const QList<SupplierSalesReportGroup> groups = await(s.getSupplierSalesReport(
            dataops::reportPeriod(at(QDate(2024, 5, 3), 0), at(QDate(2024, 5, 3), 23, 59, 59))));
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).supplierName, QStringLiteral("مورد ب"));
        QCOMPARE(groups.at(0).items.size(), 1);
        const SupplierProductSaleItem& tea = groups.at(0).items.first();
        QCOMPARE(tea.productName, QStringLiteral(" شاي "));
        QCOMPARE(tea.quantity, 5.0);
        QCOMPARE(tea.sales, 50.0);
        QCOMPARE(tea.cost, 3 * 7.0 + 2 * 5.0);
        QCOMPARE(groups.at(1).supplierName, SupplierSalesReportGroup::kNoSupplierName);
        QCOMPARE(groups.at(1).items.first().cost, 0.0);
    }

    // The ledger follows every kind of write on its connection: after each,
    // the figures equal a plain recomputation from the tables, and only the
    // first read went through the whole shop.
    void ledgerFollowsWrites()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 150);
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto check = [&](const char* step) {
            auto job = f.database->db().run([ledger](SQLite::Database& c) {
                ledger->bringUpToDate(c);
                const QVariantMap served = dataops::dashboardStats(*ledger);
                const QVariantMap plain = dataops::getDashboardStats(c);
                double expected = 0;
                for (const auto& p : ledger->products())
                    expected += p.deleted ? 0 : (p.price - p.cost) * p.stock;
                return std::make_tuple(served, plain, expected, dataops::getExpectedProfit(c));
            });
            const auto [served, plainStats, expected, plainExpected] = job.result();
            QVERIFY2(close(served.value(QStringLiteral("totalSales")).toDouble(),
                           plainStats.value(QStringLiteral("totalSales")).toDouble()),
                     step);
            QVERIFY2(close(served.value(QStringLiteral("totalProfit")).toDouble(),
                           plainStats.value(QStringLiteral("totalProfit")).toDouble()),
                     step);
            QVERIFY2(close(expected, plainExpected), step);
        };
        // The fixture's own service ledger holds the connection's hook; this
        // one takes it over for the test.
        check("first read");
        DatabaseService& s = *f.database;

        // A whole sale through the checkout's one transaction.
        SaleModel header;
        header.total = 95;
        header.discount = 5;
        dataops::SaleLine line;
        line.item.productName = QStringLiteral("صنف 2");
        line.item.price = 50;
        line.item.costPrice = 20;
        line.item.quantity = 2;
        const dataops::RecordedSale recorded = testsupport::doneValue(await(s.recordSale(header, {line})));
        check("recorded sale");
        // A partial return, a full return, a cancellation.
        VERIFY_DONE(await(s.updateSaleItemReturnQuantity(*recorded.items.first().id, 1)));
        check("partial return");
        VERIFY_DONE(await(s.markSaleAsReturn(3)));
        check("full return");
        VERIFY_DONE(await(s.deleteSale(4)));
        check("cancelled sale");
        // An invoice edit removes and rewrites lines.
        const std::optional<SaleModel> stored = await(s.getSale(*recorded.sale.id));
        QVERIFY(stored);
        SaleModel edited = *stored;
        edited.total = 30;
        SaleItemModel newLine;
        newLine.productName = QStringLiteral("صنف 5");
        newLine.price = 30;
        newLine.costPrice = 10;
        newLine.quantity = 1;
        VERIFY_DONE(await(s.performAtomicSaleUpdate({newLine}, edited, *stored)));
        check("invoice edit");
        // Raw changes: a line moved to another sale, a line removed, a cost fix.
        f.exec(QStringLiteral("UPDATE sale_items SET sale_id = 5 WHERE id = (SELECT MIN(id) FROM sale_items "
                              "WHERE sale_id = 6)"));
        check("line moved");
        f.exec(QStringLiteral("DELETE FROM sale_items WHERE id = (SELECT MAX(id) FROM sale_items WHERE sale_id = 8)"));
        check("line removed");
        f.exec(QStringLiteral("UPDATE sale_items SET cost_price = cost_price + 1 WHERE sale_id < 20"));
        check("cost repair");
        // A product's stock and price, and a product removed.
        f.exec(QStringLiteral("UPDATE products SET stock = stock + 3, price = price + 1 WHERE id = 2"));
        f.exec(QStringLiteral("DELETE FROM products WHERE id = 3"));
        check("products");
        // A write rolled back leaves nothing behind.
        auto failed = s.db().transaction([](SQLite::Database& c) {
            db::execute(c, QStringLiteral("UPDATE sales SET total = total + 1000 WHERE id = 10"), {});
            db::execute(c,
                        QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, quantity) "
                                       "VALUES (10, 'x', 99, 9)"),
                        {});
            throw std::runtime_error("rolled back");
        });
        try {
            failed.waitForFinished();
        } catch (const std::exception&) {
        }
        check("rolled back");
        auto stats = s.db().run([ledger](SQLite::Database&) { return ledger->fullReads(); });
        QCOMPARE(stats.result(), 1);
    }

    // The ledger keeps each line's name, category and unit as one number in
    // a pool of distinct triples that lines of different products and sales
    // share. A line changed alone keeps the others as they were; every
    // figure and text still equals the tables'.
    void ledgerLineTextsShareOnePool()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 40);
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto check = [&](const char* step) {
            auto job = f.database->db().run([ledger](SQLite::Database& c) {
                ledger->bringUpToDate(c);
                return ledgerMismatch(c, *ledger);
            });
            const QString mismatch = job.result();
            QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step), mismatch)));
        };
        check("first read");
        // Two sales with lines of equal texts (one triple), a line of the same
        // name under another category and no unit, another name with the
        // same category and unit.
        const auto sale = [&f](int id) {
            f.exec(QStringLiteral("INSERT INTO sales (id, date, total, discount, items_count, payment_type) "
                                  "VALUES (?, 1718000000, 100, 0, 1, 'cash')"),
                   {id});
        };
        const auto line = [&f](int sale, const QVariant& name, const QVariant& category, const QVariant& unit) {
            f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, category, unit, price, cost_price, "
                                  "quantity) VALUES (?, ?, ?, ?, 12.35, 7.1, 3)"),
                   {sale, name, category, unit});
        };
        const QString tea = QStringLiteral("شاي");
        const QString drinks = QStringLiteral("مشروبات");
        const QString box = QStringLiteral("علبة");
        for (int id : {9001, 9002, 9003})
            sale(id);
        line(9001, tea, drinks, box);
        line(9002, tea, drinks, box);
        line(9002, tea, QStringLiteral("ساخن"), QVariant());
        line(9003, QStringLiteral("قهوة"), drinks, box);
        line(9003, tea, QVariant(), box);
        check("shared texts");
        // One line's category changed: the line of the other sale keeps its own.
        f.exec(QStringLiteral("UPDATE sale_items SET category = 'بارد' WHERE id = (SELECT MIN(id) FROM sale_items "
                              "WHERE sale_id = 9002)"));
        check("one line changed");
        QCOMPARE(f.scalar(QStringLiteral("SELECT category FROM sale_items WHERE sale_id = 9001")).toString(), drinks);
        // A product renamed to a text the lines hold, a line deleted.
        f.exec(QStringLiteral("UPDATE products SET name = ? WHERE id = 2"), {tea});
        f.exec(QStringLiteral("UPDATE sale_items SET is_deleted = 1 WHERE sale_id = 9003 AND product_name = ?"), {tea});
        check("renamed and deleted");
        auto reads = f.database->db().run([ledger](SQLite::Database&) { return ledger->fullReads(); });
        QCOMPARE(reads.result(), 1);
    }

    // The ledger keeps 32 bits of a line's id. Lines whose ids do not fit
    // (set by hand or by another program) share their low bits with
    // others: moving, changing and deleting either still reads the right
    // sales again, so the ledger equals the tables after each write.
    void ledgerFollowsLinesWithWideIds_data()
    {
        QTest::addColumn<QStringList>("writes");
        // Sale 9001 holds line 9007, sale 9002 line 4294976303 (= 2^32 + 9007,
        // the same low 32 bits) and the widest id; sale 9003 none.
        const QString touch9002 = QStringLiteral("UPDATE sales SET total = total + 1 WHERE id = 9002");
        QTest::newRow("small line moved")
            << QStringList{QStringLiteral("UPDATE sale_items SET sale_id = 9003 WHERE id = 9007")};
        QTest::newRow("small line moved to its twin's sale")
            << QStringList{QStringLiteral("UPDATE sale_items SET sale_id = 9002 WHERE id = 9007")};
        QTest::newRow("wide line moved") << QStringList{
            QStringLiteral("UPDATE sale_items SET sale_id = 9003 WHERE id = 4294976303")};
        QTest::newRow("wide line moved to its twin's sale")
            << QStringList{QStringLiteral("UPDATE sale_items SET sale_id = 9001 WHERE id = 4294976303")};
        QTest::newRow("wide line changed") << QStringList{
            QStringLiteral("UPDATE sale_items SET quantity = 9, returned_quantity = 2 WHERE id = 4294976303")};
        QTest::newRow("wide line deleted")
            << QStringList{QStringLiteral("DELETE FROM sale_items WHERE id = 4294976303")};
        QTest::newRow("small line deleted") << QStringList{QStringLiteral("DELETE FROM sale_items WHERE id = 9007")};
        QTest::newRow("small line deleted beside its twin's sale")
            << QStringList{touch9002, QStringLiteral("DELETE FROM sale_items WHERE id = 9007")};
        QTest::newRow("widest line deleted")
            << QStringList{QStringLiteral("DELETE FROM sale_items WHERE id = 9223372036854775807")};
    }
    void ledgerFollowsLinesWithWideIds()
    {
        QFETCH(QStringList, writes);
        testsupport::ServiceFixture f;
        makeShop(f, 20);
        for (int id : {9001, 9002, 9003}) {
            f.exec(QStringLiteral("INSERT INTO sales (id, date, total, discount, items_count, payment_type) "
                                  "VALUES (?, 1718000000, 50, 0, 1, 'credit')"),
                   {id});
        }
        // 4294976303 = 2^32 + 9007: the same low 32 bits as line 9007.
        const auto line = [&f](qint64 id, int sale, double quantity) {
            f.exec(QStringLiteral("INSERT INTO sale_items (id, sale_id, product_name, price, cost_price, quantity) "
                                  "VALUES (?, ?, 'صنف 3', 10, 4, ?)"),
                   {QVariant::fromValue<qlonglong>(id), sale, quantity});
        };
        line(9007, 9001, 1);
        line(4294976303LL, 9002, 2);
        // The widest id, past those the program gives out (db::kHighestId),
        // as another program would write it, on a connection of its own.
        {
            SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.setBusyTimeout(10000);
            SQLite::Statement insert(other,
                                     "INSERT INTO sale_items (id, sale_id, product_name, price, cost_price, "
                                     "quantity) VALUES (?, 9002, 'صنف 3', 10, 4, 5)");
            insert.bind(1, static_cast<int64_t>(std::numeric_limits<qint64>::max()));
            insert.exec();
        }
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto mismatch = [&] { return caughtUpMismatch(f, ledger); };
        QCOMPARE(mismatch(), QString());
        for (const QString& write : writes)
            f.exec(write);
        QCOMPARE(mismatch(), QString());
        const QVariantMap served =
            f.database->db().run([ledger](SQLite::Database&) { return dataops::dashboardStats(*ledger); }).result();
        const QVariantMap plain =
            f.database->db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
        COMPARE_NEAR(served.value(QStringLiteral("totalProfit")).toDouble(),
                     plain.value(QStringLiteral("totalProfit")).toDouble());
        auto reads = f.database->db().run([ledger](SQLite::Database&) { return ledger->fullReads(); });
        QCOMPARE(reads.result(), 1);
    }

    // A sale turned into a return keeps its update time in the ledger (the
    // summary counts a return in the period it was taken back); one turned
    // back, or removed, leaves none. A product's expiry date and own
    // threshold, kept apart, follow its changes, and so does its barcode,
    // also when one is rewritten so often that the barcodes are packed again.
    void ledgerFollowsReturnsAndProductExtras()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 30);
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto mismatch = [&] { return caughtUpMismatch(f, ledger); };
        QCOMPARE(mismatch(), QString());
        const qint64 sale = f.scalar(QStringLiteral("SELECT MAX(id) FROM sales WHERE is_return = 0")).toLongLong();
        f.exec(QStringLiteral("UPDATE sales SET is_return = 1, updated_at = 1718400000 WHERE id = ?"), {sale});
        QCOMPARE(mismatch(), QString());
        f.exec(QStringLiteral("UPDATE sales SET is_return = 0 WHERE id = ?"), {sale});
        QCOMPARE(mismatch(), QString());
        f.exec(QStringLiteral("UPDATE sales SET is_return = 1 WHERE id = ?"), {sale});
        f.exec(QStringLiteral("DELETE FROM sales WHERE id = ?"), {sale});
        QCOMPARE(mismatch(), QString());
        f.exec(QStringLiteral("UPDATE products SET expiry_date = 1718500000, custom_alert_threshold = 4.5 "
                              "WHERE id = 2"));
        f.exec(QStringLiteral("UPDATE products SET expiry_date = NULL, custom_alert_threshold = NULL WHERE id = 1"));
        QCOMPARE(mismatch(), QString());
        f.exec(QStringLiteral("DELETE FROM products WHERE id = 2"));
        f.exec(QStringLiteral("INSERT INTO products (id, name, price, cost_price, stock, category, expiry_date) "
                              "VALUES (2, 'عائد', 3, 2, 1, '', 1718600000)"));
        QCOMPARE(mismatch(), QString());
        f.exec(QStringLiteral("UPDATE products SET barcode = NULL WHERE id = 3"));
        f.exec(QStringLiteral("UPDATE products SET barcode = '6200000000042' WHERE id = 4"));
        QCOMPARE(mismatch(), QString());
        for (int round = 0; round < 4; ++round) {
            // 40,000 characters each time.
            f.exec(QStringLiteral("UPDATE products SET barcode = replace(hex(zeroblob(20000)), '0', ?) WHERE id = 5"),
                   {QString::number(round + 1)});
            QCOMPARE(mismatch(), QString());
        }
        f.exec(QStringLiteral("DELETE FROM products WHERE id = 5"));
        QCOMPARE(mismatch(), QString());
    }

    // A line keeps its price and cost in hundredths and its quantities as
    // floats only where that gives back the stored value bit for bit; other
    // lines keep their figures apart. Either way the ledger equals the
    // tables exactly, also after a line goes from one form to the other.
    void ledgerKeepsLineFiguresExactly_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("returned");
        QTest::newRow("hundredths") << 21.79 << 16.51 << 5.0 << 1.0;
        QTest::newRow("thousandths") << 1.005 << 0.333 << 2.0 << 0.0;
        QTest::newRow("computed") << 0.1 + 0.2 << 0.3 << 1.0 << 0.0;
        QTest::newRow("past the hundredths' range") << 5.0e7 << 4.2e7 << 1.0 << 0.0;
        QTest::newRow("tenths of a kilo") << 12.5 << 10.0 << 0.1 << 0.05;
        QTest::newRow("negative") << -2.5 << -1.25 << -3.0 << 0.0;
        QTest::newRow("past a float") << 3.0 << 2.0 << 1.0e300 << 0.0;
    }
    void ledgerKeepsLineFiguresExactly()
    {
        QFETCH(double, price);
        QFETCH(double, cost);
        QFETCH(double, quantity);
        QFETCH(double, returned);
        testsupport::ServiceFixture f;
        makeShop(f, 20);
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, discount, items_count, payment_type) "
                              "VALUES (9001, 1718000000, 50, 1.5, 1, 'cash')"));
        const auto addLine = [&f](double p, double c, double q, double r) {
            f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                                  "returned_quantity) VALUES (9001, 'صنف 4', ?, ?, ?, ?)"),
                   {p, c, q, r});
        };
        addLine(price, cost, quantity, returned);
        addLine(7.25, 5.0, 2.0, 0.0);
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto mismatch = [&] { return caughtUpMismatch(f, ledger); };
        QCOMPARE(mismatch(), QString());
        // Each line takes the other's figures.
        f.exec(QStringLiteral("UPDATE sale_items SET price = 7.25, cost_price = 5, quantity = 2, returned_quantity = 0 "
                              "WHERE id = (SELECT MIN(id) FROM sale_items WHERE sale_id = 9001)"));
        f.exec(QStringLiteral("UPDATE sale_items SET price = ?, cost_price = ?, quantity = ?, returned_quantity = ? "
                              "WHERE id = (SELECT MAX(id) FROM sale_items WHERE sale_id = 9001)"),
               {price, cost, quantity, returned});
        QCOMPARE(mismatch(), QString());
        // The profit served equals the plain statistics query's.
        const auto [served, plain] =
            f.database->db()
                .run([ledger](SQLite::Database& c) {
                    return std::make_pair(dataops::dashboardStats(*ledger), dataops::getDashboardStats(c));
                })
                .result();
        COMPARE_NEAR(served.value(QStringLiteral("totalProfit")).toDouble(),
                     plain.value(QStringLiteral("totalProfit")).toDouble());
    }

    // The line store drops the lines of sales read again once they are half
    // of it; the figures kept apart move with their lines.
    void ledgerCompactionKeepsFiguresApart()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 20);
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, discount, items_count, payment_type) "
                              "VALUES (9001, 1718000000, 50, 0, 1, 'cash')"));
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, discount, items_count, payment_type) "
                              "VALUES (9002, 1718000000, 70, 0, 1, 'cash')"));
        // 5000 lines, every third with figures that do not fit compactly.
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                              "INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                              "SELECT 9001, 'صنف ' || (i % 7), CASE WHEN i % 3 = 0 THEN i / 3.0 ELSE i / 4.0 END, "
                              "i / 8.0, CASE WHEN i % 3 = 0 THEN 0.1 ELSE 2 END FROM n"));
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                              "VALUES (9002, 'صنف 2', 0.7, 0.3, 0.2)"));
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const auto mismatch = [&] { return caughtUpMismatch(f, ledger); };
        QCOMPARE(mismatch(), QString());
        for (int round = 0; round < 3; ++round) {
            f.exec(QStringLiteral("UPDATE sales SET total = total + 1 WHERE id = 9001"));
            QCOMPARE(mismatch(), QString());
        }
        f.exec(QStringLiteral("UPDATE sale_items SET quantity = 0.3 WHERE sale_id = 9002"));
        QCOMPARE(mismatch(), QString());
    }

    // The ledger's whole read made on a connection of its own, in short
    // reads, while the worker writes: the content taken in, with the writes
    // noted meanwhile applied, equals the tables, whatever the order in which
    // the reads and the writes met. Nothing was read whole on the worker.
    void ledgerReadApartTakesInTheWritesMadeMeanwhile_data()
    {
        QTest::addColumn<int>("chunkRows");
        QTest::newRow("one row per read") << 1;
        QTest::newRow("a few rows per read") << 7;
        QTest::newRow("one read") << 100000;
    }
    void ledgerReadApartTakesInTheWritesMadeMeanwhile()
    {
        QFETCH(int, chunkRows);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        auto ledger = std::make_shared<dataops::SalesLedger>();
        QVERIFY(s.db().run([ledger](SQLite::Database& c) { return ledger->awaitContent(c); }).result());
        // Before the read starts: a sale with its lines, a product changed.
        const qint64 early = datatest::insertSale(f, {.total = 70, .day = 2});
        datatest::insertSaleItem(f, early, QStringLiteral("صنف 3"), 20, 12, 2);
        datatest::insertSaleItem(f, early, QStringLiteral("صنف جديد"), 30, 10, 1);
        f.exec(QStringLiteral("UPDATE products SET stock = stock - 2, price = price + 1 WHERE id = 3"));

        const std::string path = QFileInfo(s.db().getDatabasePath()).absoluteFilePath().toStdString();
        dataops::SalesLedger content;
        std::atomic<bool> cancel{false};
        bool complete = false;
        QString readError;
        std::thread reader([&] {
            try {
                SQLite::Database side(path, SQLite::OPEN_READONLY);
                side.setBusyTimeout(60000);
                complete = content.readAllFrom(side, chunkRows, cancel);
            } catch (const std::exception& e) {
                readError = QString::fromUtf8(e.what());
            }
        });
        // While it reads: every kind of write the ledger follows.
        const qint64 during = datatest::insertSale(f, {.total = 45, .day = 4});
        datatest::insertSaleItem(f, during, QStringLiteral("صنف 5"), 15, 9, 3);
        f.exec(QStringLiteral("UPDATE sale_items SET sale_id = ? WHERE id = (SELECT MIN(id) FROM sale_items "
                              "WHERE sale_id = 6)"),
               {during});
        f.exec(QStringLiteral("DELETE FROM sale_items WHERE id = (SELECT MAX(id) FROM sale_items WHERE sale_id = 9)"));
        f.exec(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = 11"));
        f.exec(QStringLiteral("UPDATE sale_items SET returned_quantity = quantity WHERE sale_id = 12"));
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock) VALUES ('صنف آخر', 9, 4, 7)"));
        f.exec(QStringLiteral("DELETE FROM products WHERE id = 4"));
        reader.join();
        QCOMPARE(readError, QString());
        QVERIFY(complete);
        // After the read, before the content is taken in.
        f.exec(QStringLiteral("UPDATE sales SET total = total + 5 WHERE id = ?"), {during});
        f.exec(QStringLiteral("UPDATE products SET cost_price = 3 WHERE id = 5"));

        const auto adopted = s.db().run([ledger, &content](SQLite::Database& c) {
            const bool taken = ledger->adopt(content, c);
            return std::make_tuple(taken, ledgerMismatch(c, *ledger), ledger->fullReads());
        });
        const auto [taken, mismatch, fullReads] = adopted.result();
        QVERIFY(taken);
        QCOMPARE(mismatch, QString());
        QCOMPARE(fullReads, 1);
        // And it goes on following the worker's writes.
        f.exec(QStringLiteral("UPDATE sale_items SET price = price + 1 WHERE sale_id = ?"), {early});
        QCOMPARE(caughtUpMismatch(f, ledger), QString());
        QCOMPARE(s.db().run([ledger](SQLite::Database&) { return ledger->fullReads(); }).result(), 1);
    }

    // A ledger holding figures, made stale by another connection's commit,
    // is read again on a connection of its own; that read is held once it
    // has passed every row. Meanwhile the worker writes a sale, and figures
    // that wait for no read (asked for before the commit) are served from
    // the content held, which takes in the sale as it serves them, before
    // or after it. The content read apart is then taken in with the sale:
    // the ledger equals the tables, and goes on without a read on the worker.
    void ledgerReadApartKeepsTheWritesTheHeldContentTookIn_data()
    {
        QTest::addColumn<QStringList>("steps"); // "sale", "figures", in turn, while the read is held
        QTest::newRow("a sale, then figures") << QStringList{"sale", "figures"};
        QTest::newRow("figures, a sale, figures") << QStringList{"figures", "sale", "figures"};
        QTest::newRow("figures, then a sale") << QStringList{"figures", "sale"};
    }
    void ledgerReadApartKeepsTheWritesTheHeldContentTookIn()
    {
        QFETCH(QStringList, steps);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const quint64 held = s.db()
                                 .run([ledger](SQLite::Database& c) {
                                     ledger->bringUpToDate(c);
                                     return ledger->heldRead();
                                 })
                                 .result();
        SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(10000);
        other.exec("UPDATE sales SET total = total + 41 WHERE id = 3");
        QVERIFY(s.db().run([ledger](SQLite::Database& c) { return ledger->awaitContent(c); }).result());

        struct Hold {
            QSemaphore reached;
            QSemaphore gate;
        };
        auto hold = std::make_shared<Hold>();
        dataops::SalesLedger content;
        content.setAfterWholeRead([hold] {
            hold->reached.release();
            hold->gate.acquire();
        });
        std::atomic<bool> cancel{false};
        bool complete = false;
        QString readError;
        std::thread reader([&] {
            try {
                SQLite::Database side(QFileInfo(s.db().getDatabasePath()).absoluteFilePath().toStdString(),
                                      SQLite::OPEN_READONLY);
                side.setBusyTimeout(60000);
                complete = content.readAllFrom(side, 7, cancel);
            } catch (const std::exception& e) {
                readError = QString::fromUtf8(e.what());
            }
        });
        const auto joined = qScopeGuard([&] {
            hold->gate.release();
            if (reader.joinable())
                reader.join();
        });
        hold->reached.acquire();
        // The read has passed every row: what the worker writes now is not in it.
        for (const QString& step : steps) {
            if (step == QLatin1String("sale")) {
                const qint64 sale = datatest::insertSale(f, {.total = 64, .day = 3});
                datatest::insertSaleItem(f, sale, u"صنف 6"_s, 32, 12, 2);
                f.exec(u"UPDATE products SET stock = stock - 2 WHERE id = 7"_s);
                continue;
            }
            const bool served = s.db()
                                    .run([ledger, held](SQLite::Database& c) {
                                        if (!ledger->catchUp(c, held))
                                            return false;
                                        (void)dataops::dashboardOverview(c, *ledger);
                                        return true;
                                    })
                                    .result();
            QVERIFY2(served, "figures that wait for no read were held back");
        }
        hold->gate.release();
        reader.join();
        QCOMPARE(readError, QString());
        QVERIFY(complete);

        const auto adopted = s.db().run([ledger, &content](SQLite::Database& c) {
            const bool taken = ledger->adopt(content, c);
            return std::make_pair(taken, ledgerMismatch(c, *ledger));
        });
        const auto [taken, mismatch] = adopted.result();
        QVERIFY(taken);
        QCOMPARE(mismatch, QString());
        const int reads = s.db().run([ledger](SQLite::Database&) { return ledger->fullReads(); }).result();
        QCOMPARE(caughtUpMismatch(f, ledger), QString());
        QCOMPARE(s.db().run([ledger](SQLite::Database&) { return ledger->fullReads(); }).result(), reads);
    }

    // A read made apart is not taken in once the ledger stopped waiting for
    // it: read whole on the worker meanwhile, or invalidated.
    void ledgerReadApartIsDroppedWhenNoLongerAwaited_data()
    {
        QTest::addColumn<bool>("readOnWorker");
        QTest::newRow("read whole on the worker") << true;
        QTest::newRow("invalidated") << false;
    }
    void ledgerReadApartIsDroppedWhenNoLongerAwaited()
    {
        QFETCH(bool, readOnWorker);
        testsupport::ServiceFixture f;
        makeShop(f, 30);
        DatabaseService& s = *f.database;
        auto ledger = std::make_shared<dataops::SalesLedger>();
        QVERIFY(s.db().run([ledger](SQLite::Database& c) { return ledger->awaitContent(c); }).result());
        dataops::SalesLedger content;
        {
            SQLite::Database side(QFileInfo(s.db().getDatabasePath()).absoluteFilePath().toStdString(),
                                  SQLite::OPEN_READONLY);
            std::atomic<bool> cancel{false};
            QVERIFY(content.readAllFrom(side, 5, cancel));
        }
        const qint64 sale = datatest::insertSale(f, {.total = 10, .day = 5});
        datatest::insertSaleItem(f, sale, QStringLiteral("صنف 1"), 10, 4, 1);
        const auto taken = s.db().run([ledger, &content, readOnWorker](SQLite::Database& c) {
            if (readOnWorker)
                ledger->bringUpToDate(c);
            else
                ledger->invalidate();
            return ledger->adopt(content, c);
        });
        QVERIFY(!taken.result());
        QCOMPARE(caughtUpMismatch(f, ledger), QString());
        QCOMPARE(s.db().run([ledger](SQLite::Database&) { return ledger->fullReads(); }).result(), 1);
    }

    // Through the service: the ledger read ahead on its own connection while
    // sales are written on the worker gives the figures of the tables.
    void figuresCountTheWritesMadeWhileTheLedgerIsReadAhead()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 200);
        DatabaseService& s = *f.database;
        s.readLedgerAhead();
        for (int i = 0; i < 5; ++i) {
            const qint64 sale = datatest::insertSale(f, {.total = 100.0 + i, .day = 6});
            datatest::insertSaleItem(f, sale, QStringLiteral("صنف %1").arg(i), 50, 30, 2);
        }
        f.exec(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = 20"));
        const dataops::DashboardOverview overview = await(s.getDashboardOverview());
        const QVariantMap plain =
            s.db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
        COMPARE_NEAR(overview.totalSales, plain.value(QStringLiteral("totalSales")).toDouble());
        COMPARE_NEAR(overview.totalProfit, plain.value(QStringLiteral("totalProfit")).toDouble());
        QVERIFY(s.ledgerReady().isFinished());
    }

    // The ledger's copy gives back exactly what was saved, and only to the
    // stamp it was saved under: a change of any part of it refuses the copy.
    void ledgerCopyGivesBackWhatWasSaved()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const QString path = QDir(f.dir).filePath(QStringLiteral("copy.ledger"));
        const std::optional<dataops::LedgerStamp> read = s.db()
                                                             .run([ledger, path](SQLite::Database& c) {
                                                                 ledger->bringUpToDate(c);
                                                                 const auto now = dataops::readLedgerStamp(c);
                                                                 if (!now || !ledger->saveCopy(path, *now))
                                                                     qFatal("the copy was not written");
                                                                 return now;
                                                             })
                                                             .result();
        QVERIFY(read);
        const dataops::LedgerStamp stamp = *read;
        QCOMPARE(stamp.header.size(), 100);
        QCOMPARE(stamp.size, QFileInfo(f.dbPath).size());
        const auto other = [&stamp](int field) {
            dataops::LedgerStamp changed = stamp;
            switch (field) {
            case 0: changed.device += 1; break;
            case 1: changed.inode += 1; break;
            case 2: changed.size += 4096; break;
            case 3: changed.modifiedNs += 1; break;
            case 4: changed.changedNs += 1; break;
            case 5: changed.header[27] = char(changed.header[27] ^ 1); break; // the change counter
            default: changed.header.chop(1); break;
            }
            return changed;
        };
        for (int field = 0; field < 7; ++field) {
            dataops::SalesLedger refused;
            QVERIFY2(!refused.loadCopy(path, other(field)), qPrintable(QString::number(field)));
            QVERIFY(refused.sales().empty());
        }
        dataops::SalesLedger loaded;
        QVERIFY(loaded.loadCopy(path, stamp));
        QCOMPARE(s.db().run([&loaded](SQLite::Database& c) { return ledgerMismatch(c, loaded); }).result(), QString());
        QCOMPARE(loaded.countedSalesTotal(), ledger->countedSalesTotal());
        QCOMPARE(loaded.expectedProfit(), ledger->expectedProfit());
        // Texts are found again by their bytes.
        QVERIFY(loaded.findText(QStringLiteral("صنف 3")) != dataops::SalesLedger::kNoText);
        s.db().run([ledger](SQLite::Database& c) { ledger->detach(c); }).waitForFinished();
    }

    // At each opening the ledger is taken from its copy only when the copy
    // was saved from this very file with nothing written since; in every
    // other case it is read from the tables and the copy is written again
    // at the next close. Either way the figures are those of the tables,
    // then and after a write.
    void ledgerCopyIsTakenOnlyWhenItDescribesTheFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");
        QTest::newRow("saved at close, nothing written since") << u"kept"_s << true;
        QTest::newRow("the program's own writes before the ledger is read") << u"own write before read"_s << true;
        QTest::newRow("a write after the save (raw SQL, program closed)") << u"write after save"_s << false;
        QTest::newRow("a write, then the file's times set back") << u"times set back"_s << false;
        QTest::newRow("a write through a write-ahead log, switched back") << u"logged write"_s << false;
        QTest::newRow("a write by another connection while open") << u"foreign write while open"_s << false;
        QTest::newRow("a write by another connection before the ledger is read")
            << u"foreign write before read"_s << false;
        QTest::newRow("an older file copied over it in place, its times kept") << u"older in place"_s << false;
        QTest::newRow("an older file put back") << u"older file"_s << false;
        QTest::newRow("another shop's file") << u"another shop"_s << false;
        QTest::newRow("a crash after a write, before any save") << u"crash"_s << false;
        QTest::newRow("restored through the rebuild") << u"restore"_s << false;
        QTest::newRow("all data reset") << u"reset"_s << false;
        QTest::newRow("a corrupt copy: a byte in the middle") << u"corrupt"_s << false;
        QTest::newRow("a corrupt copy: a sale's total") << u"corrupt figure"_s << false;
        QTest::newRow("a truncated copy") << u"truncated"_s << false;
        QTest::newRow("no copy") << u"no copy"_s << false;
    }
    void ledgerCopyIsTakenOnlyWhenItDescribesTheFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        const QString path = f.dbPath;
        const QString copy = f.database->ledgerCopyPath();
        const QString older = QDir(f.dir).filePath(u"older.sqlite"_s);
        const auto open = [](const QString& file) {
            auto s = std::make_unique<DatabaseService>(file);
            s->ready().waitForFinished();
            return s;
        };
        // A raw write that changes the figures, by a connection of its own.
        const auto rawWrite = [](const QString& file) {
            SQLite::Database raw(QFile::encodeName(file).toStdString(), SQLite::OPEN_READWRITE);
            raw.exec("UPDATE sale_items SET price = price + 7 WHERE sale_id IN (SELECT MIN(id) FROM sales "
                     "WHERE is_deleted = 0 AND is_return = 0 AND is_quotation = 0)");
            raw.exec("UPDATE sales SET total = total + 70 WHERE id = (SELECT MIN(id) FROM sales "
                     "WHERE is_deleted = 0 AND is_return = 0 AND is_quotation = 0)");
        };
        // A sale the older file does not have.
        f.database->ledgerReady().waitForFinished();
        VERIFY_DONE(await(f.database->copyDatabaseFileTo(older)));
        const qint64 later = datatest::insertSale(f, {.total = 500, .day = 3});
        datatest::insertSaleItem(f, later, u"صنف 2"_s, 250, 100, 2);
        f.database->onClose();
        QVERIFY(QFileInfo(copy).size() > 0);

        if (kind == u"write after save"_s) {
            rawWrite(path);
        } else if (kind == u"times set back"_s) {
            const auto times = fileTimes(path);
            rawWrite(path);
            setFileTimes(path, times);
        } else if (kind == u"logged write"_s) {
            SQLite::Database raw(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
            raw.exec("PRAGMA journal_mode = WAL");
            raw.exec("UPDATE sales SET total = total + 70 WHERE id = (SELECT MIN(id) FROM sales "
                     "WHERE is_deleted = 0 AND is_return = 0 AND is_quotation = 0)");
            raw.exec("PRAGMA journal_mode = DELETE");
        } else if (kind == u"older in place"_s) {
            // Same file on the disk, the older content, the older times.
            const auto times = fileTimes(older);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QFile source(older);
            QVERIFY(source.open(QIODevice::ReadOnly));
            QVERIFY(file.write(source.readAll()) > 0);
            file.close();
            setFileTimes(path, times);
        } else if (kind == u"foreign write while open"_s) {
            auto s = open(path);
            s->ledgerReady().waitForFinished();
            QCOMPARE(s->ledgerReads().result().fromCopy, 1);
            rawWrite(path);
            // The ledger no longer follows the file: it is not saved.
            QVERIFY(!s->saveLedgerCopy().result());
        } else if (kind == u"older file"_s) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(older, path));
        } else if (kind == u"another shop"_s) {
            const QString otherPath = QDir(f.dir).filePath(u"other.sqlite"_s);
            auto other = open(otherPath);
            other->db()
                .run([](SQLite::Database& c) {
                    c.exec("INSERT INTO sales (date, total, discount, items_count, amount_paid) VALUES (1700000000, "
                           "90, 0, 1, 90)");
                    c.exec("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                           "VALUES (last_insert_rowid(), 'صنف', 90, 20, 1)");
                })
                .waitForFinished();
            other->ledgerReady().waitForFinished();
            other.reset();
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(otherPath, path));
        } else if (kind == u"crash"_s) {
            // The file as a crash leaves it: a sale committed after the copy
            // was taken in, and no save.
            const QString crashed = QDir(f.dir).filePath(u"crashed.sqlite"_s);
            auto s = open(path);
            s->ledgerReady().waitForFinished();
            QCOMPARE(s->ledgerReads().result().fromCopy, 1);
            s->db()
                .run([](SQLite::Database& c) { c.exec("UPDATE sales SET total = total + 40 WHERE id = 2"); })
                .waitForFinished();
            VERIFY_DONE(await(s->copyDatabaseFileTo(crashed)));
            const QString crashedCopy = crashed + u".ledger"_s;
            QVERIFY(QFile::copy(copy, crashedCopy));
            s.reset();
            QVERIFY(QFile::remove(path) && QFile::remove(copy));
            QVERIFY(QFile::copy(crashed, path) && QFile::copy(crashedCopy, copy));
        } else if (kind == u"reset"_s) {
            auto s = open(path);
            VERIFY_DONE(await(s->resetAllData()));
        } else if (kind == u"restore"_s) {
            const QString rebuilt = QDir(f.dir).filePath(u"rebuilt.sqlite"_s);
            const QString staged = QDir(f.dir).filePath(u"staged.sqlite"_s);
            QVERIFY(restore::stageCopy(path, staged, *backup::systemDisk()).isDone());
            // The shop's odd rows include sales whose discount passes their
            // total, which a restore refuses: those are brought to 0 first.
            {
                SQLite::Database copy(QFile::encodeName(staged).toStdString(), SQLite::OPEN_READWRITE);
                copy.exec("UPDATE sales SET total = 0 WHERE total < 0");
            }
            const std::optional<restore::Refusal> refused = restore::rebuild(staged, rebuilt);
            QVERIFY2(!refused, qPrintable(refused ? refused->detail : QString()));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(rebuilt, path));
        } else if (kind == u"corrupt"_s || kind == u"corrupt figure"_s || kind == u"truncated"_s) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            if (kind == u"truncated"_s) {
                QVERIFY(file.resize(size - 9));
            } else {
                // A figure reads back as a figure: only the checksum tells.
                // The first sale's total lies past the header (64 bytes), the
                // store's count and the sale's two ids.
                QVERIFY(file.seek(kind == u"corrupt"_s ? size / 2 : 64 + 8 + 16 + 6));
                const char byte = file.peek(1).at(0);
                QVERIFY(file.putChar(char(byte ^ 0x10)));
            }
        } else if (kind == u"no copy"_s) {
            QVERIFY(QFile::remove(copy));
        }

        auto s = open(path);
        if (kind == u"own write before read"_s) {
            // As the start-up repairs and a first sale write, on the
            // program's connection: to a followed table and to another.
            s->db()
                .run([](SQLite::Database& c) {
                    c.exec("UPDATE sales SET total = total + 30 WHERE id = 2");
                    c.exec("UPDATE persons SET phone = '0100' WHERE id = 1");
                })
                .waitForFinished();
        } else if (kind == u"foreign write before read"_s) {
            rawWrite(path);
        }
        s->ledgerReady().waitForFinished();
        const DatabaseService::LedgerReads reads = s->ledgerReads().result();
        QCOMPARE(reads.fromCopy, taken ? 1 : 0);
        QCOMPARE(reads.whole, taken ? 0 : 1);
        const auto check = [&s](const char* when) {
            const dataops::DashboardOverview overview = await(s->getDashboardOverview());
            const QVariantMap plain =
                s->db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
            QVERIFY2(qAbs(overview.totalSales - plain.value(u"totalSales"_s).toDouble()) < 1e-6, when);
            QVERIFY2(qAbs(overview.totalProfit - plain.value(u"totalProfit"_s).toDouble()) < 1e-6, when);
        };
        check("at opening");
        s->db()
            .run([](SQLite::Database& c) { c.exec("UPDATE sale_items SET quantity = quantity + 1 WHERE sale_id = 3"); })
            .waitForFinished();
        check("after a write");
        // Closed in step again, the next opening takes the new copy.
        s.reset();
        auto again = open(path);
        again->ledgerReady().waitForFinished();
        QCOMPARE(again->ledgerReads().result().fromCopy, 1);
    }

    // Another connection's commits (another program) are in the figures the
    // next time they are read: the ledger reads the shop again, once, beside
    // the worker. The program's own commits never make it read the shop
    // again. Whatever the other connection's journal, its commit is noticed
    // while the program is idle (changedElsewhere); the program's own are not.
    void otherConnectionsCommits_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal, deleted") << u"DELETE"_s;
        QTest::newRow("rollback journal, truncated") << u"TRUNCATE"_s;
        QTest::newRow("rollback journal, kept") << u"PERSIST"_s;
        QTest::newRow("write-ahead log") << u"WAL"_s;
    }
    void otherConnectionsCommits()
    {
        QFETCH(QString, journal);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        QSignalSpy elsewhere(&s, &DatabaseService::changedElsewhere);
        const auto inStep = [&s](const char* when) { figuresEqualTheTables(s, when); };
        const auto wholeReads = [&s] { return s.ledgerReads().result().whole; };
        // A write-ahead log is the file's own mode (set here by the program's
        // connection, which is no other program's commit); the rollback
        // journal's kinds are each connection's own. A write-ahead log may
        // also move the data version when it is started over after a
        // checkpoint: then the figures are read again once more than the
        // commits ask for, never less.
        const bool log = journal == u"WAL"_s;
        if (log)
            s.db().run([](SQLite::Database& c) { c.exec("PRAGMA journal_mode = WAL"); }).waitForFinished();
        SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        if (!log)
            other.exec(("PRAGMA journal_mode = " + journal).toStdString());
        inStep("at first");
        const int first = wholeReads();
        const auto atLeast = [log](int actual, int expected) { return log ? actual >= expected : actual == expected; };

        s.db()
            .run([](SQLite::Database& c) { c.exec("UPDATE sale_items SET quantity = quantity + 1 WHERE sale_id = 3"); })
            .waitForFinished();
        inStep("after its own write");
        QCOMPARE(wholeReads(), first);

        other.exec("UPDATE sales SET total = total + 70 WHERE id = 2");
        QTRY_VERIFY(elsewhere.count() >= 1);
        inStep("after the other connection's write");
        QVERIFY2(atLeast(wholeReads(), first + 1), qPrintable(QString::number(wholeReads() - first)));

        // The other writes, then this one: the figures hold both.
        const int seen = elsewhere.count();
        const int read = wholeReads();
        other.exec("BEGIN; UPDATE sale_items SET price = price + 3 WHERE sale_id = 4; "
                   "UPDATE products SET stock = stock + 5 WHERE id = (SELECT MIN(id) FROM products); COMMIT");
        s.db()
            .run([](SQLite::Database& c) { c.exec("UPDATE sales SET discount = discount + 1 WHERE id = 5"); })
            .waitForFinished();
        inStep("after both wrote");
        QTRY_VERIFY(elsewhere.count() >= seen + 1);
        QVERIFY2(atLeast(wholeReads(), read + 1), qPrintable(QString::number(wholeReads() - read)));
        QVERIFY2(atLeast(elsewhere.count(), 2), qPrintable(QString::number(elsewhere.count())));

        // Its own commits were looked at and told nothing, and read nothing again.
        const int readBefore = wholeReads();
        const int seenBefore = elsewhere.count();
        s.db()
            .run([](SQLite::Database& c) { c.exec("UPDATE sales SET total = total + 1 WHERE id = 6"); })
            .waitForFinished();
        inStep("after its own write again");
        if (!log) {
            QCOMPARE(wholeReads(), readBefore);
            s.flush().waitForFinished();
            QCoreApplication::processEvents();
            s.flush().waitForFinished();
            QCoreApplication::processEvents();
            QCOMPARE(elsewhere.count(), seenBefore);
        }
    }

    // With a write-ahead log, another program's commit touches nothing but
    // the log (and its index beside it): the log, once it exists, is
    // watched, so that the commit is announced while the program is idle
    // (no figure is asked for here). A commit made while that announcement
    // is being looked into is announced too, by a look after it: the first
    // look is held on the worker, just after it read the data version,
    // while the second commit is made and its touch is taken.
    void commitToAnExistingLogIsSeenWhileIdle()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 20);
        DatabaseService& s = *f.database;
        // The watch begins once the worker has opened the file.
        auto* watch = s.findChild<QFileSystemWatcher*>();
        QVERIFY(watch);
        QTRY_VERIFY(!watch->directories().isEmpty());
        s.db().run([](SQLite::Database& c) { c.exec("PRAGMA journal_mode = WAL"); }).waitForFinished();
        QSignalSpy elsewhere(&s, &DatabaseService::changedElsewhere);
        SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(10000);
        // The log and its index are made (the folder tells of them) and
        // watched from then on.
        other.exec("UPDATE sales SET total = total + 1 WHERE id = 1");
        QTRY_VERIFY(elsewhere.count() >= 1);
        QSignalSpy touched(watch, &QFileSystemWatcher::fileChanged);

        const int before = elsewhere.count();
        other.exec("UPDATE sales SET total = total + 2 WHERE id = 2");
        QTRY_COMPARE(elsewhere.count(), before + 1);
        // Told by the log itself.
        QTRY_VERIFY(std::any_of(touched.cbegin(), touched.cend(), [](const QList<QVariant>& args) {
            return args.value(0).toString().endsWith(u"-wal"_s);
        }));

        struct Hold {
            QSemaphore reached;
            QSemaphore gate;
            std::atomic<bool> first{true};
        };
        auto hold = std::make_shared<Hold>();
        s.setAfterCommitLook([hold] {
            if (hold->first.exchange(false)) {
                hold->reached.release();
                hold->gate.acquire();
            }
        });
        const auto letGo = qScopeGuard([hold, &s] {
            hold->gate.release();
            s.setAfterCommitLook({});
        });
        const int seen = elsewhere.count();
        other.exec("UPDATE sales SET total = total + 3 WHERE id = 3");
        QTRY_VERIFY(hold->reached.available() > 0);
        hold->reached.acquire();
        // The look has read the data version: this commit is after it.
        touched.clear();
        other.exec("UPDATE sales SET total = total + 4 WHERE id = 4");
        QTRY_VERIFY(!touched.isEmpty());
        hold->gate.release();
        QTRY_COMPARE(elsewhere.count(), seen + 2);
        const dataops::DashboardOverview overview = await(s.getDashboardOverview());
        const QVariantMap plain =
            s.db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
        QVERIFY(close(overview.totalSales, plain.value(u"totalSales"_s).toDouble()));
    }

    // Another program's commits made while the ledger is read again are
    // taken in by the next read, which begins as soon as that one ends (not
    // when figures are next asked for), and none is lost; meanwhile the
    // worker never waits for a read: the reads are held, each at its end,
    // before its content is taken in, and sales go through all the while.
    void commitsDuringAReadAreTakenInByTheNext_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::newRow("a sale with its lines added") << u"INSERT INTO sales (date, total, discount, items_count, "
                                                        u"amount_paid, payment_type) VALUES (1718452800, 77, 0, 1, "
                                                        u"77, 'cash'); INSERT INTO sale_items (sale_id, "
                                                        u"product_name, price, cost_price, quantity) VALUES "
                                                        u"(last_insert_rowid(), 'صنف 4', 77, 30, 1)"_s;
        QTest::newRow("a sale's total changed") << u"UPDATE sales SET total = total + 41 WHERE id = 3"_s;
        QTest::newRow("a line taken away") << u"DELETE FROM sale_items WHERE id = (SELECT MAX(id) FROM sale_items "
                                              u"WHERE sale_id = 7)"_s;
        QTest::newRow("a product's stock changed")
            << u"UPDATE products SET stock = stock + 9 WHERE id = (SELECT MIN(id) FROM products)"_s;
    }
    void commitsDuringAReadAreTakenInByTheNext()
    {
        QFETCH(QString, commit);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        const auto inStep = [&s](const char* when) { figuresEqualTheTables(s, when); };
        inStep("at first");
        const int readsBefore = s.ledgerReads().result().whole;

        // Every whole read from the tables stops at its end until let go.
        HeldLedgerReads held(s);
        // A sale through the data service, done while a read is held.
        int sales = 0;
        const auto saleGoesThrough = [&s, &sales](const char* when) {
            bool done = false;
            [](DatabaseService& s, int n, bool& done) -> QCoro::Task<> {
                SaleModel header;
                header.total = 30 + n;
                dataops::SaleLine line;
                line.item.productName = u"صنف 2"_s;
                line.item.price = 30 + n;
                line.item.costPrice = 11;
                line.item.quantity = 1;
                done = (co_await s.recordSale(header, {line})).isDone();
            }(s, sales++, done);
            QTRY_VERIFY2(done, when);
        };

        SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(10000);
        other.exec("UPDATE sales SET discount = discount + 2 WHERE id = 2");
        // Figures asked for after that commit: the ledger is read again.
        QCoro::Task<dataops::DashboardOverview> figures = s.getDashboardOverview();
        QTRY_VERIFY(held.oneIsAtItsEnd());
        // The read has passed every row: this commit is not in it.
        other.exec(commit.toStdString());
        saleGoesThrough("while the first read is held");
        held.letOneGo();
        // The next read begins of itself, and is held in turn.
        QTRY_VERIFY(held.oneIsAtItsEnd());
        saleGoesThrough("while the next read is held");
        held.letOneGo();
        // The figures asked for before the second commit waited for the
        // first read only, and hold the first commit.
        const dataops::DashboardOverview asked = await(std::move(figures));
        QVERIFY(asked.totalSales > 0);

        held.letAllGo();
        s.ledgerReady().waitForFinished();
        inStep("once the commits stopped");
        // Two reads beside the worker, none on it.
        QCOMPARE(s.ledgerReads().result().whole, readsBefore + 2);
    }

    // A ledger holding figures, made stale by another program's commit: it
    // is read again beside the worker, and that read is held at its end.
    // Meanwhile the program sells (a sale with a line of a stocked product)
    // and the home figures are asked for, in either order. The figures wait
    // for the read, and once it is taken in they hold the other program's
    // commit and the sale both: they are the tables' figures. The ledger was
    // read whole once, beside the worker.
    void figuresAskedWhileTheLedgerIsReadHoldTheSaleMadeMeanwhile_data()
    {
        QTest::addColumn<bool>("saleFirst");
        QTest::newRow("a sale, then the figures asked for") << true;
        QTest::newRow("the figures asked for, then a sale") << false;
    }
    void figuresAskedWhileTheLedgerIsReadHoldTheSaleMadeMeanwhile()
    {
        QFETCH(bool, saleFirst);
        testsupport::ServiceFixture f;
        makeShop(f, 60);
        DatabaseService& s = *f.database;
        figuresEqualTheTables(s, "at first");
        if (QTest::currentTestFailed())
            return;
        const int readsBefore = s.ledgerReads().result().whole;

        // Every whole read from the tables stops at its end until let go.
        HeldLedgerReads held(s);

        SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(10000);
        // One commit: one read takes it in.
        other.exec("BEGIN; UPDATE sales SET total = total + 41 WHERE id = 3; "
                   "UPDATE products SET price = price + 2 WHERE id = 2; COMMIT");

        std::optional<dataops::DashboardOverview> asked;
        const auto askFigures = [](DatabaseService& s,
                                   std::optional<dataops::DashboardOverview>& out) -> QCoro::Task<> {
            QCoro::Task<dataops::DashboardOverview> figures = s.getDashboardOverview();
            out = co_await std::move(figures);
        };
        bool sold = false;
        const auto sell = [](DatabaseService& s, bool& done) -> QCoro::Task<> {
            SaleModel header;
            header.total = 3 * 57.5;
            header.amountPaid = header.total;
            header.itemsCount = 1;
            header.paymentType = codes::kPaymentCash;
            dataops::SaleLine line;
            line.item.productName = u"صنف 4"_s;
            line.item.price = 57.5;
            line.item.costPrice = 21;
            line.item.quantity = 3;
            line.productId = 5;
            QCoro::Task<WriteResult<dataops::RecordedSale>> write = s.recordSale(header, {line});
            done = (co_await std::move(write)).isDone();
        };

        std::optional<QCoro::Task<>> figures;
        if (!saleFirst)
            figures.emplace(askFigures(s, asked));
        // The read begins (on the other program's commit, or on the figures
        // asked for) and is held once it has passed every row.
        QTRY_VERIFY(held.oneIsAtItsEnd());
        QCoro::Task<> sale = sell(s, sold);
        QTRY_VERIFY(sold);
        if (saleFirst)
            figures.emplace(askFigures(s, asked));
        // Every job handed in so far has run: the figures still wait.
        s.flush().waitForFinished();
        QCoreApplication::processEvents();
        QVERIFY(!asked);

        held.letOneGo();
        QTRY_VERIFY(asked.has_value());
        overviewEqualsTheTables(s, *asked, "asked while the ledger was read");
        QCOMPARE(s.ledgerReads().result().whole, readsBefore + 1);
    }

    // Each item of the supplier report shows its product's barcode (none
    // where the product has none), as the ledger keeps them: a barcode
    // changed or taken away shows in the next report.
    void supplierReportBarcodes_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("items");
        QTest::newRow("one product met") << 1 << 1;
        QTest::newRow("every product met") << 2 << 40;
    }
    void supplierReportBarcodes()
    {
        QFETCH(int, day);
        QFETCH(int, items);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        for (int i = 0; i < 40; ++i) {
            f.exec(
                QStringLiteral(
                    "INSERT INTO products (name, price, cost_price, stock, barcode) VALUES (?, 10, 5, 3, ?)"),
                {QStringLiteral("منتج %1").arg(i), i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("B%1").arg(i))});
        }
        const qint64 single = datatest::insertSale(f, {.total = 10, .day = 1});
        datatest::insertSaleItem(f, single, QStringLiteral("منتج 7"), 10, 5, 1);
        const qint64 every = datatest::insertSale(f, {.total = 400, .day = 2});
        for (int i = 39; i >= 0; --i)
            datatest::insertSaleItem(f, every, QStringLiteral("منتج %1").arg(i), 10, 5, 1);
        const dataops::ReportPeriod period =
            dataops::reportPeriod(at(QDate(2024, 5, day), 0), at(QDate(2024, 5, day), 23, 59, 59));
        const auto check = [&](const std::function<std::optional<QString>(int)>& barcodeOf) {
            const QList<SupplierSalesReportGroup> groups = await(s.getSupplierSalesReport(period));
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first().items.size(), qsizetype(items));
            for (const SupplierProductSaleItem& item : groups.first().items)
                QCOMPARE(item.barcode, barcodeOf(item.productName.section(QLatin1Char(' '), 1).toInt()));
        };
        const auto stored = [](int i) {
            return i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("B%1").arg(i));
        };
        check(stored);
        if (QTest::currentTestFailed())
            return;
        f.exec(QStringLiteral("UPDATE products SET barcode = 'N7' WHERE name = 'منتج 7'"));
        f.exec(QStringLiteral("UPDATE products SET barcode = NULL WHERE name = 'منتج 8'"));
        check([&stored](int i) {
            return i == 7 ? std::optional<QString>(QStringLiteral("N7")) : i == 8 ? std::nullopt : stored(i);
        });
    }

    // The stagnant products are counted in full and listed only as far as
    // asked for: the first of the full list, in its order.
    void stagnantProductsKeptAsFarAsAsked()
    {
        testsupport::ServiceFixture f;
        makeShop(f);
        DatabaseService& s = *f.database;
        // A year on, nothing was sold in the last 30 days.
        const QDateTime later = kNow.addYears(1);
        const dataops::InventoryFigures all = await(s.getInventoryFigures(later, 10));
        QVERIFY(all.stagnantProducts.size() > 3);
        QCOMPARE(all.stagnantCount, all.stagnantProducts.size());
        const dataops::InventoryFigures kept = await(s.getInventoryFigures(later, 10, 3));
        QCOMPARE(kept.stagnantCount, all.stagnantCount);
        QCOMPARE(kept.stagnantProducts.size(), 3);
        for (qsizetype i = 0; i < 3; ++i)
            QCOMPARE(kept.stagnantProducts.at(i).id, all.stagnantProducts.at(i).id);
        QCOMPARE(kept.lowStockProducts.size(), all.lowStockProducts.size());
    }

    // Emptying every table bypasses the change hook; the service reads the
    // shop again.
    void resetAllDataEmptiesTheFigures()
    {
        testsupport::ServiceFixture f;
        makeShop(f, 50);
        DatabaseService& s = *f.database;
        QVERIFY(await(s.getDashboardOverview()).totalSales > 0);
        VERIFY_DONE(await(s.resetAllData()));
        const dataops::DashboardOverview overview = await(s.getDashboardOverview());
        QCOMPARE(overview.totalSales, 0.0);
        QCOMPARE(overview.expectedProfit, 0.0);
        QVERIFY(await(s.getSupplierSalesReport(dataops::reportPeriod(at(QDate(2020, 1, 1), 0), kNow))).isEmpty());
    }

    // The money figures are read on a connection of their own beside the
    // worker, yet after the writes handed in before them. The worker is held
    // while a write and then the read are handed in: a read started at once
    // would have run (and ended) before the write, as the wait for the reads
    // already started shows, before the worker goes on.
    void moneyFiguresCountTheWritesHandedInBeforeThem_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::newRow("a deposit into the vault") << false;
        QTest::newRow("an expense") << true;
    }
    void moneyFiguresCountTheWritesHandedInBeforeThem()
    {
        QFETCH(bool, expense);
        testsupport::ServiceFixture f;
        makeShop(f, 50);
        DatabaseService& s = *f.database;
        const ReportPeriod all = dataops::reportPeriod(at(QDate(2020, 1, 1), 0), at(kNow.date(), 23, 59, 59));
        const dataops::FinancialFigures before = await(s.getFinancialFigures(all));

        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        QCoro::Task<bool> written = [](DatabaseService& s, bool expense) -> QCoro::Task<bool> {
            if (expense) {
                ExpenseModel e;
                e.title = QStringLiteral("كهرباء");
                e.amount = 1234.5;
                e.date = kNow;
                e.category = QStringLiteral("فواتير");
                co_return (co_await s.addExpense(e)).isDone();
            }
            VaultTransactionModel deposit;
            deposit.title = QStringLiteral("إيداع");
            deposit.amount = 1234.5;
            deposit.date = kNow;
            deposit.type = codes::kVaultDeposit;
            co_return (co_await s.addTransaction(deposit)).isDone();
        }(s, expense);
        QCoro::Task<dataops::FinancialFigures> figures = s.getFinancialFigures(all);
        s.waitForSideReads();
        gate->release();
        const dataops::FinancialFigures after = await(std::move(figures));
        QVERIFY(await(std::move(written)));

        COMPARE_NEAR(after.totalExpenses, before.totalExpenses + (expense ? 1234.5 : 0));
        COMPARE_NEAR(after.vaultInflow, before.vaultInflow + (expense ? 0 : 1234.5));
    }

    void readFailuresAreLoggedAndEmpty()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        s.db().close().waitForFinished();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getSalesFigures error: .+")));
        QCOMPARE(await(s.getSalesFigures({0, 1}, std::nullopt)).totalSales, 0.0);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getSupplierSalesReport error: .+")));
        QVERIFY(await(s.getSupplierSalesReport({0, 1})).isEmpty());
        // Read beside the worker, though started by it: settled all the same.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getFinancialFigures error: .+")));
        QCOMPARE(await(s.getFinancialFigures({0, 1})).vaultInflow, 0.0);
        // The home tab's figures: none, so that it keeps what it shows.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getSummaryFigures error: .+")));
        QCOMPARE(await(s.getSummaryFigures({0, 1})), std::nullopt);
    }

    // The shop's disk gone while the program runs (a stick pulled out), its
    // figures read before or not: the home tab's figures answer, with none
    // (the tab keeps what it shows), never an exception that a waiter may
    // never see, and the failure is said in the disk's words, never as a
    // damaged file that restoring a backup would mend.
    void theHomeFiguresAnswerWithTheShopsDiskGone_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("the figures read before") << true;
        QTest::newRow("the figures never read") << false;
    }
    void theHomeFiguresAnswerWithTheShopsDiskGone()
    {
        QFETCH(bool, readBefore);
        const QString base = testsupport::freshDir(QStringLiteral("gone"));
        testsupport::FailingDisk disk(base, 32);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        auto f = std::make_unique<testsupport::ServiceFixture>(QDir(base).filePath(QStringLiteral("shop")));
        makeShop(*f);
        const dataops::ReportPeriod period = dataops::monthPeriod(kNow.date());
        if (readBefore)
            QVERIFY(await(f->database->getSummaryFigures(period)));
        f->settle();
        QVERIFY(disk.forget(f->dbPath));
        QVERIFY(disk.stopAnswering());
        testsupport::LogCapture log;

        struct Answer {
            bool given = false;
            std::optional<dataops::SummaryFigures> figures;
            QString thrown;
        };
        auto answer = std::make_shared<Answer>();
        [](DatabaseService* s, dataops::ReportPeriod period, std::shared_ptr<Answer> answer) -> QCoro::Task<> {
            try {
                QCoro::Task<std::optional<dataops::SummaryFigures>> reading = s->getSummaryFigures(period);
                answer->figures = co_await std::move(reading);
            } catch (const std::exception& e) {
                answer->thrown = QString::fromUtf8(e.what());
            }
            answer->given = true;
        }(f->database, period, answer);

        QTRY_VERIFY_WITH_TIMEOUT(answer->given, 60000);
        QVERIFY2(answer->thrown.isEmpty(), qPrintable(answer->thrown));
        QCOMPARE(answer->figures, std::nullopt);
        const QString said = QStringLiteral("getSummaryFigures error: ")
            + DatabaseError::failedText(DatabaseError::Act::Read, f->dbPath, causes::kDiskFailed);
        QVERIFY2(log.lines().contains(said), qPrintable(log.lines().join(u'\n')));
    }
};

MERVATO_TEST_MAIN(TestDataAnalytics)
#include "tst_data_analytics.moc"
