#include "services/data/ops_analytics.h"

#include "data/database/value_kinds.h"
#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_stats.h"
#include "services/data/sales_ledger.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace mervato::dataops {

using Sale = SalesLedger::Sale;
using Line = SalesLedger::Line;

namespace {

bool inPeriod(qint64 date, const ReportPeriod& period)
{
    return date >= period.start && date < period.end;
}

// A sale of the period's invoices: live, not a return, not a quotation.
bool isInvoice(const Sale& sale)
{
    return !sale.deleted && !sale.isReturn && !sale.isQuotation;
}

// Figures of one sale's live lines (the lines a screen reads back).
SaleLineTotals liveLineTotals(const Sale& sale)
{
    SaleLineTotals totals;
    for (const Line& line : sale.lines) {
        if (line.deleted)
            continue;
        const double net = line.quantity - line.returned;
        ++totals.lineCount;
        totals.grossValue += line.price * line.quantity;
        totals.netValue += line.price * net;
        if (net > 0) {
            totals.lineProfit += (line.price - line.cost) * net;
            totals.keptCost += line.cost * net;
        }
    }
    return totals;
}

// Names with their sums in the order they first came, then sorted by sum,
// largest first (equal sums keep that order), at most `limit` of them.
class NameSums {
public:
    explicit NameSums(qint32 names)
        : m_sums(size_t(std::max(names, 0)), 0.0)
        , m_seen(size_t(std::max(names, 0)), false)
    {
    }
    void add(qint32 name, double amount)
    {
        if (name < 0)
            return;
        if (!m_seen[size_t(name)]) {
            m_seen[size_t(name)] = true;
            m_order.push_back(name);
        }
        m_sums[size_t(name)] += amount;
    }
    QList<NamedAmount> top(const SalesLedger& ledger, qsizetype limit) const
    {
        std::vector<qint32> order = m_order;
        std::stable_sort(order.begin(), order.end(),
                         [this](qint32 a, qint32 b) { return m_sums[size_t(a)] > m_sums[size_t(b)]; });
        QList<NamedAmount> list;
        for (qint32 name : order) {
            if (list.size() >= limit)
                break;
            list.append(NamedAmount{ledger.text(name), m_sums[size_t(name)]});
        }
        return list;
    }

private:
    std::vector<double> m_sums;
    std::vector<bool> m_seen;
    std::vector<qint32> m_order;
};

// Texts with their sums in first-seen order, then largest first.
QList<NamedAmount> sortedSums(const QList<NamedAmount>& sums)
{
    QList<NamedAmount> sorted = sums;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const NamedAmount& a, const NamedAmount& b) { return a.amount > b.amount; });
    return sorted;
}

void addTo(QList<NamedAmount>& sums, QHash<QString, qsizetype>& at, const QString& name, double amount)
{
    auto it = at.constFind(name);
    if (it == at.cend()) {
        at.insert(name, sums.size());
        sums.append(NamedAmount{name, amount});
    } else {
        sums[*it].amount += amount;
    }
}

// Newest date first, then highest id first, as the sales lists are read.
std::vector<const Sale*> newestFirst(std::vector<const Sale*> sales)
{
    std::sort(sales.begin(), sales.end(), [](const Sale* a, const Sale* b) {
        if (a->date != b->date)
            return a->date > b->date;
        return a->id > b->id;
    });
    return sales;
}

} // namespace

ReportPeriod reportPeriod(const QDateTime& first, const QDateTime& last)
{
    ReportPeriod period;
    period.start = dbvalue::toEpochSeconds(first);
    const QDateTime local = last.toLocalTime();
    if (local.time() >= QTime(23, 59, 59))
        period.end = QDateTime(local.date().addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    else
        period.end = dbvalue::toEpochSeconds(last) + 1;
    return period;
}

ReportPeriod dayPeriod(const QDate& day)
{
    return {QDateTime(day, QTime(0, 0)).toSecsSinceEpoch(), QDateTime(day.addDays(1), QTime(0, 0)).toSecsSinceEpoch()};
}

ReportPeriod monthPeriod(const QDate& day)
{
    const QDate first(day.year(), day.month(), 1);
    return {QDateTime(first, QTime(0, 0)).toSecsSinceEpoch(),
            QDateTime(first.addMonths(1), QTime(0, 0)).toSecsSinceEpoch()};
}

// ---- dashboard ----------------------------------------------------------------------------------

QVariantMap dashboardStats(SalesLedger& ledger)
{
    // Every line of a counted sale counts, whatever its own deleted flag,
    // as in the shop's plain statistics query.
    double totalSales = 0.0;
    double totalProfit = 0.0;
    for (const Sale& sale : ledger.sales()) {
        if (!isInvoice(sale))
            continue;
        SaleLineTotals totals;
        for (const Line& line : sale.lines) {
            const double net = line.quantity - line.returned;
            ++totals.lineCount;
            totals.grossValue += line.price * line.quantity;
            totals.netValue += line.price * net;
            if (net > 0)
                totals.lineProfit += (line.price - line.cost) * net;
        }
        totalSales += sale.total;
        totalProfit += saleProfit(sale.discount, totals);
    }
    return QVariantMap{{QStringLiteral("totalSales"), totalSales}, {QStringLiteral("totalProfit"), totalProfit}};
}

DashboardOverview dashboardOverview(SQLite::Database& db, SalesLedger& ledger)
{
    DashboardOverview overview;
    const QVariantMap stats = dashboardStats(ledger);
    overview.totalSales = stats.value(QStringLiteral("totalSales")).toDouble();
    overview.totalProfit = stats.value(QStringLiteral("totalProfit")).toDouble();
    for (const SalesLedger::Product& product : ledger.products()) {
        if (!product.deleted)
            overview.expectedProfit += (product.price - product.cost) * product.stock;
    }
    FastQuery suppliers(db, "SELECT balance FROM persons WHERE is_deleted = 0 AND type = 'supplier' ORDER BY name");
    while (suppliers.step()) {
        const double balance = suppliers.real(0);
        if (balance > 0)
            overview.supplierDebt += balance;
    }
    return overview;
}

SummaryFigures summaryFigures(SQLite::Database& db, SalesLedger& ledger, const ReportPeriod& period)
{
    SummaryFigures figures;
    double grossProfit = 0.0;
    double returnedProfit = 0.0;
    for (const Sale& sale : ledger.sales()) {
        if (sale.deleted || sale.isQuotation)
            continue;
        const bool periodSale = inPeriod(sale.date, period);
        const bool periodReturn = sale.isReturn && sale.hasUpdatedAt && inPeriod(sale.updatedAt, period);
        if (periodSale) {
            figures.netSales += sale.total;
            if (!sale.isReturn)
                grossProfit += saleProfit(sale.discount, liveLineTotals(sale));
        }
        if (periodReturn) {
            figures.netSales -= sale.total;
            // A return of a sale made before the period takes back the
            // sale's whole profit: full quantities, whole discount.
            if (!periodSale) {
                double profit = 0.0;
                for (const Line& line : sale.lines) {
                    if (!line.deleted)
                        profit += (line.price - line.cost) * line.quantity;
                }
                returnedProfit += profit - sale.discount;
            }
        }
    }
    FastQuery expenses(db, "SELECT amount FROM expenses WHERE is_deleted = 0 AND date >= ? AND date < ?");
    expenses.bind(1, period.start);
    expenses.bind(2, period.end);
    while (expenses.step())
        figures.expenses += expenses.real(0);
    figures.netProfit = grossProfit - figures.expenses - returnedProfit;
    return figures;
}

// ---- reports ------------------------------------------------------------------------------------

SalesFigures salesFigures(SalesLedger& ledger, const ReportPeriod& period, const std::optional<ReportPeriod>& previous)
{
    SalesFigures figures;
    NameSums quantities(ledger.textCount());
    NameSums profits(ledger.textCount());
    for (const Sale& sale : ledger.sales()) {
        if (!isInvoice(sale))
            continue;
        if (inPeriod(sale.date, period)) {
            figures.totalSales += sale.total;
            if (sale.cash)
                figures.cashSales += sale.total;
            else
                figures.creditSales += sale.total;
            double lineProfit = 0.0;
            double netValue = 0.0;
            double grossValue = 0.0;
            int lines = 0;
            for (const Line& line : sale.lines) {
                if (line.deleted)
                    continue;
                ++lines;
                const double net = line.quantity - line.returned;
                if (net > 0) {
                    const double profit = (line.price - line.cost) * net;
                    quantities.add(line.name, net);
                    profits.add(line.name, profit);
                    lineProfit += profit;
                }
                netValue += line.price * net;
                grossValue += line.price * line.quantity;
            }
            double share = 0.0;
            if (grossValue > 0)
                share = sale.discount * netValue / grossValue;
            else if (netValue > 0 || lines == 0)
                share = sale.discount;
            figures.totalProfit += lineProfit - share;
        }
        if (previous && inPeriod(sale.date, *previous)) {
            figures.previousSales += sale.total;
            const SaleLineTotals totals = liveLineTotals(sale);
            // Here the whole discount falls on an invoice without value.
            const double share =
                totals.grossValue > 0 ? sale.discount * totals.netValue / totals.grossValue : sale.discount;
            figures.previousProfit += totals.lineProfit - share;
        }
    }
    figures.topSellingProducts = quantities.top(ledger, 10);
    figures.topProfitableProducts = profits.top(ledger, 10);
    return figures;
}

PurchaseFigures purchaseFigures(SQLite::Database& db, const ReportPeriod& period,
                                const std::optional<ReportPeriod>& previous)
{
    PurchaseFigures figures;
    FastQuery purchases(db,
                        "SELECT date, total, amount_paid, payment_type FROM purchases "
                        "WHERE is_deleted = 0 AND is_return = 0");
    while (purchases.step()) {
        const qint64 date = purchases.integer(0);
        const double total = purchases.real(1);
        if (inPeriod(date, period)) {
            figures.totalPurchases += total;
            ++figures.purchasesCount;
            const QString type = purchases.isNull(3) ? QString() : purchases.text(3);
            if (type == QLatin1String("cash"))
                figures.cashPurchases += total;
            else if (type == QLatin1String("credit"))
                figures.creditPurchases += total;
            else if (type == QLatin1String("partial"))
                figures.creditPurchases += std::max(0.0, total - purchases.real(2));
        }
        if (previous && inPeriod(date, *previous))
            figures.previousPurchases += total;
    }
    return figures;
}

FinancialFigures financialFigures(SQLite::Database& db, const ReportPeriod& period)
{
    FinancialFigures figures;
    {
        QList<NamedAmount> sums;
        QHash<QString, qsizetype> at;
        TextPool categories;
        FastQuery expenses(db,
                           "SELECT category, amount FROM expenses WHERE is_deleted = 0 AND date >= ? AND date < ? "
                           "ORDER BY date DESC, id DESC");
        expenses.bind(1, period.start);
        expenses.bind(2, period.end);
        while (expenses.step()) {
            const double amount = expenses.real(1);
            figures.totalExpenses += amount;
            addTo(sums, at, expenses.sharedText(0, categories), amount);
        }
        figures.expensesByCategory = sortedSums(sums);
    }
    FastQuery entries(db,
                      "SELECT type, amount FROM vault_transactions WHERE is_deleted = 0 AND date >= ? AND date < ?");
    entries.bind(1, period.start);
    entries.bind(2, period.end);
    TextPool types;
    while (entries.step()) {
        const QString type = entries.sharedText(0, types);
        const double amount = entries.real(1);
        if (type == QLatin1String("debt_increase"))
            continue;
        if (type == QLatin1String("expense") || amount < 0)
            figures.vaultOutflow += std::abs(amount);
        else if (type == QLatin1String("expense_reversal"))
            figures.vaultOutflow -= amount;
        else
            figures.vaultInflow += amount;
    }
    return figures;
}

AccountFigures accountFigures(SQLite::Database& db, SalesLedger& ledger, const ReportPeriod& period)
{
    AccountFigures figures;
    const QList<PersonModel> people = getPersons(db);
    QList<PersonModel> debtors;
    QList<PersonModel> creditors;
    QHash<qint64, qsizetype> customerAt;
    for (qsizetype i = 0; i < people.size(); ++i) {
        const PersonModel& person = people.at(i);
        if (person.type == QLatin1String("customer")) {
            if (person.id)
                customerAt.insert(*person.id, i);
            if (person.balance > 0)
                debtors.append(person);
        } else if (person.type == QLatin1String("supplier") && person.balance > 0) {
            creditors.append(person);
        }
    }
    const auto byBalance = [](const PersonModel& a, const PersonModel& b) { return a.balance > b.balance; };
    std::stable_sort(debtors.begin(), debtors.end(), byBalance);
    std::stable_sort(creditors.begin(), creditors.end(), byBalance);
    figures.topDebtorCustomers = debtors.mid(0, 10);
    figures.topCreditorSuppliers = creditors.mid(0, 10);

    // Per customer, in the order the sales list shows them (newest first).
    std::vector<const Sale*> bought;
    for (const Sale& sale : ledger.sales()) {
        if (isInvoice(sale) && sale.hasCustomer && inPeriod(sale.date, period))
            bought.push_back(&sale);
    }
    std::vector<std::pair<qint64, double>> sums;
    QHash<qint64, size_t> sumAt;
    for (const Sale* sale : newestFirst(std::move(bought))) {
        auto it = sumAt.constFind(sale->customerId);
        if (it == sumAt.cend()) {
            sumAt.insert(sale->customerId, sums.size());
            sums.emplace_back(sale->customerId, sale->total);
        } else {
            sums[*it].second += sale->total;
        }
    }
    std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The ten are taken first; a customer no longer listed is then left out.
    for (size_t i = 0; i < sums.size() && i < 10; ++i) {
        const auto it = customerAt.constFind(sums[i].first);
        if (it != customerAt.cend())
            figures.topCustomers.append(CustomerAmount{people.at(*it), sums[i].second});
    }
    return figures;
}

InventoryFigures inventoryFigures(SQLite::Database& db, SalesLedger& ledger, const QDateTime& now,
                                  double lowStockThreshold)
{
    InventoryFigures figures;
    const QList<ProductModel> products = getProducts(db);
    const QDateTime expiryLimit = now.addSecs(30LL * 24 * 3600);

    // Names on the lines of every live sale or return of the last 30 days.
    const qint64 recentFrom = dbvalue::toEpochSeconds(now.addSecs(-30LL * 24 * 3600));
    std::vector<bool> soldRecently(size_t(std::max(ledger.textCount(), 0)), false);
    for (const Sale& sale : ledger.sales()) {
        if (sale.deleted || sale.isQuotation || sale.date <= recentFrom)
            continue;
        for (const Line& line : sale.lines) {
            if (!line.deleted && line.name >= 0)
                soldRecently[size_t(line.name)] = true;
        }
    }

    QList<NamedAmount> categories;
    QHash<QString, qsizetype> categoryAt;
    static const QString uncategorised = QStringLiteral("غير مصنف");
    for (const ProductModel& product : products) {
        if (product.stock <= 0) {
            figures.outOfStockProducts.append(product);
            continue;
        }
        const double limit = product.customAlertThreshold ? *product.customAlertThreshold : lowStockThreshold;
        if (product.stock <= limit)
            figures.lowStockProducts.append(product);
        if (product.expiryDate && *product.expiryDate < expiryLimit)
            figures.expiringProducts.append(product);
        addTo(categories, categoryAt, product.category.isEmpty() ? uncategorised : product.category, product.stock);
        const qint32 name = ledger.findText(product.name);
        if (name == SalesLedger::kNoText || !soldRecently[size_t(name)])
            figures.stagnantProducts.append(product);
    }
    std::stable_sort(figures.expiringProducts.begin(), figures.expiringProducts.end(),
                     [](const ProductModel& a, const ProductModel& b) { return *a.expiryDate < *b.expiryDate; });
    figures.categoryDistribution = sortedSums(categories);
    return figures;
}

QList<SupplierSalesReportGroup> supplierSalesReport(SQLite::Database& db, SalesLedger& ledger,
                                                    const ReportPeriod& period)
{
    std::vector<const Sale*> kept;
    for (const Sale& sale : ledger.sales()) {
        if (isInvoice(sale) && inPeriod(sale.date, period))
            kept.push_back(&sale);
    }
    if (kept.empty())
        return {};
    kept = newestFirst(std::move(kept));

    // Products by trimmed name; of several with one name the one the product
    // list shows last (the least recently updated) is used.
    struct ProductInfo {
        std::optional<qint64> supplierId;
        std::optional<QString> barcode;
        QString category;
        std::optional<QString> unit;
        double cost = 0.0;
    };
    std::vector<ProductInfo> products;
    QHash<QString, qsizetype> productByName;
    {
        struct Row {
            std::optional<qint64> updatedAt;
            QString name;
            ProductInfo info;
        };
        std::vector<Row> rows;
        TextPool pool;
        FastQuery query(db,
                        "SELECT name, supplier_id, barcode, category, unit, cost_price, updated_at FROM products "
                        "WHERE is_deleted = 0");
        while (query.step()) {
            rows.push_back(Row{.updatedAt = query.optInteger(6),
                               .name = query.text(0),
                               .info = ProductInfo{.supplierId = query.optInteger(1),
                                                   .barcode = query.optText(2),
                                                   .category = query.sharedText(3, pool),
                                                   .unit = query.optSharedText(4, pool),
                                                   .cost = query.real(5)}});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.updatedAt.has_value() != b.updatedAt.has_value())
                return a.updatedAt.has_value();
            return a.updatedAt.has_value() && *a.updatedAt > *b.updatedAt;
        });
        products.reserve(rows.size());
        for (Row& row : rows) {
            productByName.insert(row.name.trimmed(), qsizetype(products.size()));
            products.push_back(std::move(row.info));
        }
    }
    QHash<qint64, PersonModel> suppliers;
    for (const PersonModel& person : getPersons(db, QStringLiteral("supplier"))) {
        if (person.id)
            suppliers.insert(*person.id, person);
    }

    struct Accumulator {
        QString productName;
        std::optional<QString> barcode;
        std::optional<QString> category;
        std::optional<QString> unit;
        double quantity = 0.0;
        double sales = 0.0;
        double cost = 0.0;
        double profit = 0.0;
    };
    struct Block {
        std::optional<qint64> supplierId;
        QList<Accumulator> items;
        QHash<QString, qsizetype> itemAt;
    };
    QList<Block> blocks;
    QHash<qint64, qsizetype> blockOfSupplier;
    qsizetype blockWithoutSupplier = -1;

    // Per ledger text: its trimmed form and the product of that name
    // (-1 none), worked out once.
    struct NameInfo {
        bool known = false;
        QString trimmed;
        qsizetype product = -1;
    };
    std::vector<NameInfo> names(size_t(std::max(ledger.textCount(), 0)));

    for (const Sale* sale : kept) {
        for (const Line& line : sale->lines) {
            if (line.deleted)
                continue;
            const double net = line.quantity - line.returned;
            if (net <= 0)
                continue;
            NameInfo& name = names[size_t(line.name)];
            if (!name.known) {
                name.known = true;
                name.trimmed = ledger.text(line.name).trimmed();
                name.product = productByName.value(name.trimmed, -1);
            }
            const ProductInfo* product = name.product >= 0 ? &products[size_t(name.product)] : nullptr;
            const std::optional<qint64> key = product ? product->supplierId : std::nullopt;
            const double unitCost = line.cost > 0 ? line.cost : (product ? product->cost : 0.0);
            const double lineSales = line.price * net;
            const double lineCost = unitCost * net;

            qsizetype blockIndex;
            if (key) {
                auto it = blockOfSupplier.constFind(*key);
                if (it == blockOfSupplier.cend()) {
                    blockIndex = blocks.size();
                    blockOfSupplier.insert(*key, blockIndex);
                    blocks.append(Block{.supplierId = key});
                } else {
                    blockIndex = *it;
                }
            } else {
                if (blockWithoutSupplier < 0) {
                    blockWithoutSupplier = blocks.size();
                    blocks.append(Block{});
                }
                blockIndex = blockWithoutSupplier;
            }
            Block& block = blocks[blockIndex];
            auto itemIt = block.itemAt.constFind(name.trimmed);
            if (itemIt == block.itemAt.cend()) {
                Accumulator fresh;
                fresh.productName = ledger.text(line.name);
                if (product)
                    fresh.barcode = product->barcode;
                if (line.category != SalesLedger::kNoText)
                    fresh.category = ledger.text(line.category);
                else if (product)
                    fresh.category = product->category;
                if (line.unit != SalesLedger::kNoText)
                    fresh.unit = ledger.text(line.unit);
                else if (product)
                    fresh.unit = product->unit;
                itemIt = block.itemAt.insert(name.trimmed, block.items.size());
                block.items.append(fresh);
            }
            Accumulator& item = block.items[*itemIt];
            item.quantity += net;
            item.sales += lineSales;
            item.cost += lineCost;
            item.profit += lineSales - lineCost;
        }
    }

    QList<SupplierSalesReportGroup> groups;
    groups.reserve(blocks.size());
    for (const Block& block : blocks) {
        SupplierSalesReportGroup group;
        group.supplierId = block.supplierId;
        for (const Accumulator& acc : block.items) {
            SupplierProductSaleItem item = SupplierProductSaleItem::fromTotals(
                acc.productName, acc.barcode, acc.category, acc.unit, acc.quantity, acc.sales, acc.cost);
            item.profit = acc.profit;
            group.items.append(item);
            group.totalSales += acc.sales;
            group.totalProfit += acc.profit;
            group.totalQuantity += acc.quantity;
        }
        std::stable_sort(
            group.items.begin(), group.items.end(),
            [](const SupplierProductSaleItem& a, const SupplierProductSaleItem& b) { return a.profit > b.profit; });
        if (!block.supplierId) {
            group.supplierName = SupplierSalesReportGroup::kNoSupplierName;
        } else if (const auto it = suppliers.constFind(*block.supplierId); it != suppliers.cend()) {
            group.supplierName = it->name;
            group.phone = it->phone;
        } else {
            group.supplierName = SupplierSalesReportGroup::unknownSupplierName(*block.supplierId);
        }
        groups.append(group);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SupplierSalesReportGroup& a, const SupplierSalesReportGroup& b) {
                         if (a.supplierId.has_value() != b.supplierId.has_value())
                             return a.supplierId.has_value();
                         return a.totalProfit > b.totalProfit;
                     });
    return groups;
}

} // namespace mervato::dataops
