#include "services/data/ops_analytics.h"

#include "data/database/table_ops.h"
#include "data/database/value_kinds.h"
#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_stats.h"
#include "services/data/sales_ledger.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace mervato::dataops {

using Sale = SalesLedger::Sale;
using Line = SalesLedger::Line;

namespace {

bool inPeriod(qint64 date, const ReportPeriod& period)
{
    return date >= period.start && date < period.end;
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
        return topOf(
            ledger, m_order, [this](qint32 name) { return m_sums[size_t(name)]; }, limit);
    }
    // The first `limit` of `order` (names in the order first met) by their
    // sum (sumOf(name)), largest first, equal sums in that order.
    template <class SumOf>
    static QList<NamedAmount> topOf(const SalesLedger& ledger, const std::vector<qint32>& order, SumOf sumOf,
                                    qsizetype limit)
    {
        // Places in `order`, so that equal sums keep it; only the first
        // `limit` are put in order.
        std::vector<quint32> places(order.size());
        for (size_t i = 0; i < places.size(); ++i)
            places[i] = quint32(i);
        const size_t kept = std::min(places.size(), size_t(std::max<qsizetype>(limit, 0)));
        std::partial_sort(places.begin(), places.begin() + qsizetype(kept), places.end(), [&](quint32 a, quint32 b) {
            const double sa = sumOf(order[a]);
            const double sb = sumOf(order[b]);
            return sa > sb || (!(sb > sa) && a < b);
        });
        QList<NamedAmount> list;
        list.reserve(qsizetype(kept));
        for (size_t i = 0; i < kept; ++i) {
            const qint32 name = order[places[i]];
            list.append(NamedAmount{ledger.text(name), sumOf(name)});
        }
        return list;
    }

private:
    std::vector<double> m_sums;
    std::vector<bool> m_seen;
    std::vector<qint32> m_order;
};

// Quantities and profits of names, added together: both sums of a name sit
// side by side (one place of memory reached per line, not three). What is
// added is taken a batch at a time, the sums of its names fetched ahead
// (the names fall anywhere in the sums), and added in the order given.
class QuantityProfitSums {
public:
    explicit QuantityProfitSums(qint32 names)
        : m_sums(size_t(std::max(names, 0)))
    {
    }
    void add(qint32 name, double quantity, double profit)
    {
        if (name < 0)
            return;
        m_batch[m_batched++] = Added{name, quantity, profit};
        if (m_batched == kBatch)
            addBatch();
    }
    QList<NamedAmount> topQuantities(const SalesLedger& ledger, qsizetype limit)
    {
        addBatch();
        return NameSums::topOf(
            ledger, m_order, [this](qint32 name) { return m_sums[size_t(name)].quantity; }, limit);
    }
    QList<NamedAmount> topProfits(const SalesLedger& ledger, qsizetype limit)
    {
        addBatch();
        return NameSums::topOf(
            ledger, m_order, [this](qint32 name) { return m_sums[size_t(name)].profit; }, limit);
    }

private:
    struct Sums {
        double quantity = 0.0;
        double profit = 0.0;
        bool seen = false;
    };
    struct Added {
        qint32 name;
        double quantity;
        double profit;
    };
    void addBatch()
    {
        for (size_t i = 0; i < m_batched; ++i)
            __builtin_prefetch(&m_sums[size_t(m_batch[i].name)]);
        for (size_t i = 0; i < m_batched; ++i) {
            const Added& added = m_batch[i];
            Sums& sums = m_sums[size_t(added.name)];
            if (!sums.seen) {
                sums.seen = true;
                m_order.push_back(added.name);
            }
            sums.quantity += added.quantity;
            sums.profit += added.profit;
        }
        m_batched = 0;
    }
    static constexpr size_t kBatch = 64;
    std::vector<Sums> m_sums;
    std::vector<qint32> m_order;
    std::array<Added, kBatch> m_batch;
    size_t m_batched = 0;
};

AlertProduct alertProduct(const SalesLedger& ledger, const SalesLedger::Product& p)
{
    AlertProduct row{.id = p.id, .name = ledger.text(p.name), .stock = p.stock, .expiryDate = std::nullopt};
    if (p.hasExpiryDate)
        row.expiryDate = dbvalue::fromEpochSeconds(ledger.expiryDate(p));
    return row;
}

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

// The sales at `places` (positions in the ledger, which is in id order),
// newest date first, then highest id first, as the sales lists are read.
// Sorted on the compact keys, without reaching the sales themselves.
std::vector<const Sale*> newestFirst(const SalesLedger& ledger, std::vector<quint32> places)
{
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    const auto before = [&keys](quint32 a, quint32 b) {
        if (keys[a].date != keys[b].date)
            return keys[a].date > keys[b].date;
        return a > b;
    };
    // Sales are mostly stored in the order of their dates: the places, in
    // id order, then only need turning round.
    std::reverse(places.begin(), places.end());
    if (!std::is_sorted(places.begin(), places.end(), before))
        std::sort(places.begin(), places.end(), before);
    std::vector<const Sale*> sales;
    sales.reserve(places.size());
    for (quint32 place : places)
        sales.push_back(&ledger.sales()[place]);
    return sales;
}

// The per-supplier report in numbers, before any row is made: its items
// and its blocks (one per supplier), each in the order first met; a block's
// items are those naming it, in their order.
// One item per product name (trimmed) and supplier: the ledger's texts it
// shows (made QStrings only with the report's rows), what it shows of its
// product (taken once, when the item is made, so that the rows are made
// without reaching the products again), and its sums, added line by line.
struct SupplierItem {
    qint32 name = SalesLedger::kNoText; // as its first line wrote it
    // Of its first line; the product's without one (none without either).
    qint32 category = SalesLedger::kNoText;
    bool hasCategory = false;
    qint32 unit = SalesLedger::kNoText;
    bool hasProduct = false;
    bool hasBarcode = false;
    quint32 barcodeStart = 0;
    quint32 barcodeSize = 0;
    double productCost = 0.0;
    quint32 block = 0; // its place in the blocks
    double quantity = 0.0;
    double sales = 0.0;
    double cost = 0.0;
    double profit = 0.0;
};
struct SupplierBlock {
    std::optional<qint64> supplierId;
};
struct SupplierSums {
    std::vector<SupplierItem> items;
    std::vector<SupplierBlock> blocks;
};

// The order of the report's blocks: those of a supplier first, each part
// most profitable first (a stable sort keeps equal ones as first met).
bool blockBefore(bool aHasSupplier, double aProfit, bool bHasSupplier, double bProfit)
{
    if (aHasSupplier != bHasSupplier)
        return aHasSupplier;
    return aProfit > bProfit;
}

SupplierSums supplierSums(const SalesLedger& ledger, const ReportPeriod& period)
{
    SupplierSums sums;
    using Product = SalesLedger::Product;
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    std::vector<quint32> places;
    places.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].invoice() && inPeriod(keys[i].date, period))
            places.push_back(quint32(i));
    }
    if (places.empty())
        return sums;
    const std::vector<const Sale*> kept = newestFirst(ledger, std::move(places));

    // Per ledger text, taken as a trimmed name: its product (its place in
    // the ledger's products; of several with one name the one the product
    // list shows last, the least recently updated), and the item its lines
    // add to, once made. Side by side, so that a name reaches both at once.
    constexpr quint32 kNone = ~quint32(0);
    struct OfText {
        quint32 product = kNone;
        quint32 item = kNone;
    };
    std::vector<OfText> ofText(size_t(std::max(ledger.textCount(), 0)));
    const Product* const products = ledger.products().data();
    for (const Product* product : ledger.liveProductsInListOrder())
        ofText[size_t(product->trimmedName)].product = quint32(product - products);

    std::vector<SupplierItem>& items = sums.items;
    std::vector<SupplierBlock>& blocks = sums.blocks;
    QHash<qint64, size_t> blockOfSupplier;
    std::optional<size_t> blockWithoutSupplier;

    // The item of each trimmed name the ledger holds no text of.
    QHash<QString, quint32> itemOfUnknownText;

    // First the sums of each line name, in one pass over the lines (the
    // cost of a line without its own cost comes from the product, so its
    // quantity is kept apart until the product is known). Only lines with
    // a net quantity above 0 are added, so a name's quantity is 0 until it
    // is met; what its first line says of it is kept in `firstMet`.
    struct NameSums {
        double quantity = 0.0;
        double sales = 0.0;
        double knownCost = 0.0;
        double costlessQuantity = 0.0;
    };
    struct FirstLine {
        qint32 name = SalesLedger::kNoText;
        qint32 category = SalesLedger::kNoText;
        qint32 unit = SalesLedger::kNoText;
    };
    std::vector<NameSums> byName(ofText.size());
    // Sized once for every name (only what is used is ever touched).
    std::vector<FirstLine> firstMet;
    firstMet.reserve(ofText.size());
    items.reserve(ofText.size());
    // The lines are taken a batch at a time and the sums of their names
    // fetched ahead before they are added to, in the lines' order: the
    // names fall anywhere in the sums, and so the reads of memory overlap.
    constexpr size_t kBatch = 64;
    std::array<Line, kBatch> batch;
    size_t batched = 0;
    const auto addBatch = [&] {
        for (size_t i = 0; i < batched; ++i)
            __builtin_prefetch(&byName[size_t(batch[i].name)]);
        for (size_t i = 0; i < batched; ++i) {
            const Line& line = batch[i];
            const double net = line.quantity - line.returned;
            NameSums& sum = byName[size_t(line.name)];
            if (sum.quantity == 0.0)
                firstMet.push_back(FirstLine{line.name, line.category, line.unit});
            sum.quantity += net;
            sum.sales += line.price * net;
            if (line.cost > 0)
                sum.knownCost += line.cost * net;
            else
                sum.costlessQuantity += net;
        }
        batched = 0;
    };
    ledger.forEachLine(kept, [&](const Line& line) {
        if (line.deleted || line.quantity - line.returned <= 0)
            return;
        batch[batched++] = line;
        if (batched == kBatch)
            addBatch();
    });
    addBatch();

    // Then each name, in the order first met, joins its product's item.
    // The names fall anywhere in the tables, and their products anywhere
    // in the ledger: what a name reads is fetched a few names ahead, its
    // product (named by the table read first) nearer.
    constexpr size_t kTablesAhead = 24;
    constexpr size_t kProductAhead = 12;
    for (size_t i = 0; i < firstMet.size(); ++i) {
        if (i + kTablesAhead < firstMet.size()) {
            const auto ahead = size_t(firstMet[i + kTablesAhead].name);
            __builtin_prefetch(&byName[ahead]);
            __builtin_prefetch(&ofText[ahead]);
        }
        if (i + kProductAhead < firstMet.size()) {
            if (const quint32 ahead = ofText[size_t(firstMet[i + kProductAhead].name)].product; ahead != kNone) {
                __builtin_prefetch(products + ahead);
                __builtin_prefetch(reinterpret_cast<const char*>(products + ahead + 1) - 1);
            }
        }
        const FirstLine& first = firstMet[i];
        const qint32 nameId = first.name;
        const NameSums& sums = byName[size_t(nameId)];
        // Each name is met first once. The trimmed name decides the
        // product, so the supplier and the item: lines whose names differ
        // only by surrounding blanks share one item, named as its first
        // line was written.
        quint32 item = kNone;
        {
            const bool padded = ledger.isPadded(nameId);
            const QString trimmed = padded ? ledger.text(nameId).trimmed() : QString();
            const qint32 trimmedId = padded ? ledger.findText(trimmed) : nameId;
            if (trimmedId != SalesLedger::kNoText) {
                item = ofText[size_t(trimmedId)].item;
            } else if (const auto it = itemOfUnknownText.constFind(trimmed); it != itemOfUnknownText.cend()) {
                item = *it;
            }
            if (item == kNone) {
                const quint32 place = trimmedId == SalesLedger::kNoText ? kNone : ofText[size_t(trimmedId)].product;
                const Product* product = place == kNone ? nullptr : products + place;
                size_t blockIndex;
                if (product && product->hasSupplier) {
                    auto it = blockOfSupplier.constFind(product->supplierId);
                    if (it == blockOfSupplier.cend()) {
                        it = blockOfSupplier.insert(product->supplierId, blocks.size());
                        blocks.push_back(SupplierBlock{.supplierId = product->supplierId});
                    }
                    blockIndex = *it;
                } else {
                    if (!blockWithoutSupplier) {
                        blockWithoutSupplier = blocks.size();
                        blocks.push_back(SupplierBlock{});
                    }
                    blockIndex = *blockWithoutSupplier;
                }
                item = quint32(items.size());
                if (trimmedId != SalesLedger::kNoText)
                    ofText[size_t(trimmedId)].item = item;
                else
                    itemOfUnknownText.insert(trimmed, item);
                SupplierItem fresh{
                    .name = nameId, .category = first.category, .unit = first.unit, .block = quint32(blockIndex)};
                fresh.hasCategory = first.category != SalesLedger::kNoText;
                if (product) {
                    fresh.hasProduct = true;
                    if (!fresh.hasCategory) {
                        fresh.category = product->category;
                        fresh.hasCategory = true;
                    }
                    if (first.unit == SalesLedger::kNoText)
                        fresh.unit = product->unit;
                    fresh.hasBarcode = product->hasBarcode;
                    fresh.barcodeStart = product->barcodeStart;
                    fresh.barcodeSize = product->barcodeSize;
                    fresh.productCost = product->cost;
                }
                items.push_back(fresh);
            }
        }
        SupplierItem& into = items[item];
        const double cost = sums.knownCost + sums.costlessQuantity * (into.hasProduct ? into.productCost : 0.0);
        into.quantity += sums.quantity;
        into.sales += sums.sales;
        into.cost += cost;
        into.profit += sums.sales - cost;
    }

    return sums;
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
    // as in the shop's plain statistics query; kept up to date by the ledger.
    const double totalSales = ledger.countedSalesTotal();
    const double totalProfit = ledger.countedSalesProfit();
    return QVariantMap{{QStringLiteral("totalSales"), totalSales}, {QStringLiteral("totalProfit"), totalProfit}};
}

DashboardOverview dashboardOverview(SQLite::Database& db, SalesLedger& ledger)
{
    DashboardOverview overview;
    const QVariantMap stats = dashboardStats(ledger);
    overview.totalSales = stats.value(QStringLiteral("totalSales")).toDouble();
    overview.totalProfit = stats.value(QStringLiteral("totalProfit")).toDouble();
    overview.expectedProfit = ledger.expectedProfit();
    FastQuery suppliers(db, "SELECT balance FROM persons WHERE is_deleted = 0 AND type = 'supplier'");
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
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const SalesLedger::SaleKey key = keys[i];
        // Only sales of the period and returns (whenever made) are looked at.
        if ((key.flags & (SalesLedger::Deleted | SalesLedger::Quotation))
            || (!(key.flags & SalesLedger::Return) && !inPeriod(key.date, period)))
            continue;
        const Sale& sale = ledger.sales()[i];
        const bool isReturn = key.has(SalesLedger::Return);
        const bool periodSale = inPeriod(key.date, period);
        bool periodReturn = false;
        if (isReturn && key.has(SalesLedger::UpdatedAt)) {
            const std::optional<qint64> updatedAt = ledger.returnUpdatedAt(sale.id);
            periodReturn = updatedAt && inPeriod(*updatedAt, period);
        }
        if (periodSale) {
            figures.netSales += sale.total;
            if (!isReturn)
                grossProfit += saleProfit(sale.discount, ledger.lineTotals(sale, true));
        }
        if (periodReturn) {
            figures.netSales -= sale.total;
            // A return of a sale made before the period takes back the
            // sale's whole profit: full quantities, whole discount.
            if (!periodSale) {
                double profit = 0.0;
                for (const Line& line : ledger.lines(sale)) {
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
    QuantityProfitSums byName(ledger.textCount());
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    std::vector<const Sale*> taken;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SalesLedger::SaleKey key = keys[i];
        if (key.invoice() && (inPeriod(key.date, period) || (previous && inPeriod(key.date, *previous))))
            taken.push_back(&ledger.sales()[i]);
    }
    const Sale* const sales = ledger.sales().data();
    ledger.forEachSale(taken, [&](const Sale& sale, const SalesLedger::LineRange& saleLines) {
        const SalesLedger::SaleKey key = keys[size_t(&sale - sales)];
        if (inPeriod(key.date, period)) {
            figures.totalSales += sale.total;
            if (key.has(SalesLedger::Cash))
                figures.cashSales += sale.total;
            else
                figures.creditSales += sale.total;
            double lineProfit = 0.0;
            double netValue = 0.0;
            double grossValue = 0.0;
            int lines = 0;
            for (const Line& line : saleLines) {
                if (line.deleted)
                    continue;
                ++lines;
                const double net = line.quantity - line.returned;
                if (net > 0) {
                    const double profit = (line.price - line.cost) * net;
                    byName.add(line.name, net, profit);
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
        if (previous && inPeriod(key.date, *previous)) {
            figures.previousSales += sale.total;
            const SaleLineTotals totals = ledger.lineTotals(sale, true);
            // Here the whole discount falls on an invoice without value.
            const double share =
                totals.grossValue > 0 ? sale.discount * totals.netValue / totals.grossValue : sale.discount;
            figures.previousProfit += totals.lineProfit - share;
        }
    });
    figures.topSellingProducts = byName.topQuantities(ledger, 10);
    figures.topProfitableProducts = byName.topProfits(ledger, 10);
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
    // The kind is compared as the stored bytes (no string made per entry).
    while (entries.step()) {
        const QByteArrayView type = entries.bytes(0);
        const double amount = entries.real(1);
        if (type == "debt_increase")
            continue;
        if (type == "expense" || amount < 0)
            figures.vaultOutflow += std::abs(amount);
        else if (type == "expense_reversal")
            figures.vaultOutflow -= amount;
        else
            figures.vaultInflow += amount;
    }
    return figures;
}

AccountFigures accountFigures(SQLite::Database& db, SalesLedger& ledger, const ReportPeriod& period)
{
    AccountFigures figures;
    // The ten largest balances above 0 of live customers and suppliers;
    // equal balances in name order, as the people list is read.
    const auto largest = [&db](const char* type) {
        QList<PersonModel> list;
        for (const Person& row :
             db::select<Person>(db, QStringLiteral("is_deleted = 0 AND type = ? AND balance > 0"),
                                {QString::fromLatin1(type)}, QStringLiteral("balance DESC, name ASC, id ASC"), 10))
            list.append(personFromRow(row));
        return list;
    };
    figures.topDebtorCustomers = largest("customer");
    figures.topCreditorSuppliers = largest("supplier");

    // Per customer, in the order the sales list shows them (newest first).
    std::vector<quint32> bought;
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].invoice() && inPeriod(keys[i].date, period) && keys[i].has(SalesLedger::Customer))
            bought.push_back(quint32(i));
    }
    std::vector<std::pair<qint64, double>> sums;
    QHash<qint64, size_t> sumAt;
    for (const Sale* sale : newestFirst(ledger, std::move(bought))) {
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
    // They are read by one bound list of ids.
    if (sums.size() > 10)
        sums.resize(10);
    QJsonArray ids;
    for (const auto& [id, sum] : sums)
        ids.append(id);
    QHash<qint64, PersonModel> customers;
    for (const Person& row :
         db::select<Person>(db,
                            QStringLiteral("id IN (SELECT value FROM json_each(?)) AND is_deleted = 0 "
                                           "AND type = 'customer'"),
                            {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}))
        customers.insert(row.id(), personFromRow(row));
    for (const auto& [id, sum] : sums) {
        const auto it = customers.constFind(id);
        if (it != customers.cend())
            figures.topCustomers.append(CustomerAmount{*it, sum});
    }
    return figures;
}

InventoryFigures inventoryFigures(SQLite::Database&, SalesLedger& ledger, const QDateTime& now,
                                  double lowStockThreshold, qsizetype stagnantRowsKept)
{
    InventoryFigures figures;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 expiryLimitMs = nowMs + 30LL * 24 * 3600 * 1000;

    // Names on the lines of every live sale or return of the last 30 days.
    const qint64 recentFrom = dbvalue::toEpochSeconds(now.addSecs(-30LL * 24 * 3600));
    std::vector<bool> soldRecently(size_t(std::max(ledger.textCount(), 0)), false);
    const std::vector<SalesLedger::SaleKey>& keys = ledger.saleKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if ((keys[i].flags & (SalesLedger::Deleted | SalesLedger::Quotation)) || keys[i].date <= recentFrom)
            continue;
        for (const Line& line : ledger.lines(ledger.sales()[i])) {
            if (!line.deleted && line.name >= 0)
                soldRecently[size_t(line.name)] = true;
        }
    }

    static const QString uncategorised = QStringLiteral("غير مصنف");
    NameSums categories(ledger.textCount());
    // An empty category counts as "غير مصنف", together with one so named.
    const qint32 emptyCategory = ledger.findText(QString());
    const qint32 namedUncategorised = ledger.findText(uncategorised);
    std::vector<const SalesLedger::Product*> expiring;
    const std::vector<const SalesLedger::Product*>& list = ledger.liveProductsInListOrder();
    // The names of the products a few places on that are likely listed
    // (their copies touch texts anywhere in memory) are fetched ahead.
    const auto likelyListed = [&](const SalesLedger::Product& product) {
        return product.stock <= lowStockThreshold || product.hasAlertThreshold || product.hasExpiryDate
            || (figures.stagnantCount < stagnantRowsKept && !soldRecently[size_t(product.name)]);
    };
    constexpr size_t kTextAhead = 16;
    constexpr size_t kHeaderAhead = 8;
    for (size_t at = 0; at < list.size(); ++at) {
        if (at + kTextAhead < list.size() && likelyListed(*list[at + kTextAhead]))
            ledger.prefetchText(list[at + kTextAhead]->name);
        if (at + kHeaderAhead < list.size() && likelyListed(*list[at + kHeaderAhead]))
            ledger.prefetchTextHeader(list[at + kHeaderAhead]->name);
        const SalesLedger::Product* product = list[at];
        if (product->stock <= 0) {
            figures.outOfStockProducts.append(alertProduct(ledger, *product));
            continue;
        }
        const double limit = product->hasAlertThreshold ? ledger.alertThreshold(*product) : lowStockThreshold;
        if (product->stock <= limit)
            figures.lowStockProducts.append(alertProduct(ledger, *product));
        if (product->hasExpiryDate && ledger.expiryDate(*product) * 1000 < expiryLimitMs)
            expiring.push_back(product);
        const bool empty = product->category == emptyCategory;
        categories.add(empty && namedUncategorised != SalesLedger::kNoText ? namedUncategorised : product->category,
                       product->stock);
        if (!soldRecently[size_t(product->name)] && figures.stagnantCount++ < stagnantRowsKept)
            figures.stagnantProducts.append(alertProduct(ledger, *product));
    }
    std::stable_sort(expiring.begin(), expiring.end(),
                     [&ledger](const auto* a, const auto* b) { return ledger.expiryDate(*a) < ledger.expiryDate(*b); });
    for (const SalesLedger::Product* product : expiring)
        figures.expiringProducts.append(alertProduct(ledger, *product));
    figures.categoryDistribution = categories.top(ledger, std::numeric_limits<qsizetype>::max());
    for (NamedAmount& category : figures.categoryDistribution) {
        if (category.name.isEmpty())
            category.name = uncategorised;
    }
    return figures;
}

QList<SupplierSalesReportGroup> supplierSalesReport(SQLite::Database& db, SalesLedger& ledger,
                                                    const ReportPeriod& period)
{
    const SupplierSums sums = supplierSums(ledger, period);
    const std::vector<SupplierItem>& items = sums.items;
    const std::vector<SupplierBlock>& blocks = sums.blocks;
    if (blocks.empty())
        return {};

    // The suppliers' names and phones, read for the blocks only.
    struct Supplier {
        QString name;
        QString phone;
    };
    QHash<qint64, Supplier> suppliers;
    {
        QJsonArray ids;
        for (const SupplierBlock& block : blocks) {
            if (block.supplierId)
                ids.append(*block.supplierId);
        }
        FastQuery rows(db,
                       "SELECT id, name, phone FROM persons WHERE id IN (SELECT value FROM json_each(?)) "
                       "AND is_deleted = 0 AND type = 'supplier'");
        rows.bind(1, QJsonDocument(ids).toJson(QJsonDocument::Compact));
        while (rows.step())
            suppliers.insert(rows.integer(0), Supplier{rows.text(1), rows.isNull(2) ? QString() : rows.text(2)});
    }

    // Each block's items, in their order.
    std::vector<std::vector<size_t>> itemsOf(blocks.size());
    for (size_t id = 0; id < items.size(); ++id)
        itemsOf[items[id].block].push_back(id);

    QList<SupplierSalesReportGroup> groups;
    groups.reserve(qsizetype(blocks.size()));
    for (size_t at = 0; at < blocks.size(); ++at) {
        const SupplierBlock& block = blocks[at];
        const std::vector<size_t>& blockItems = itemsOf[at];
        SupplierSalesReportGroup group;
        group.supplierId = block.supplierId;
        group.items.reserve(qsizetype(blockItems.size()));
        for (size_t id : blockItems) {
            const SupplierItem& item = items[id];
            group.totalSales += item.sales;
            group.totalProfit += item.profit;
            group.totalQuantity += item.quantity;
        }
        // Most profitable first, equal ones in the order first met: the
        // numbers are sorted, then the rows made in that order.
        std::vector<size_t> byProfit = blockItems;
        std::stable_sort(byProfit.begin(), byProfit.end(),
                         [&items](size_t a, size_t b) { return items[a].profit > items[b].profit; });
        for (size_t id : byProfit) {
            const SupplierItem& item = items[id];
            // As SupplierProductSaleItem::fromTotals, with the profit summed
            // line by line.
            const bool sold = item.quantity > 0;
            group.items.append(SupplierProductSaleItem{
                .productName = ledger.text(item.name),
                .barcode = item.hasBarcode ? std::optional(ledger.barcodeAt(item.barcodeStart, item.barcodeSize))
                                           : std::nullopt,
                .category = item.hasCategory ? std::optional(ledger.text(item.category)) : std::nullopt,
                .unit = item.unit != SalesLedger::kNoText ? std::optional(ledger.text(item.unit)) : std::nullopt,
                .quantity = item.quantity,
                .sales = item.sales,
                .cost = item.cost,
                .profit = item.profit,
                .avgSellPrice = sold ? item.sales / item.quantity : 0.0,
                .avgCostPrice = sold ? item.cost / item.quantity : 0.0});
        }
        if (!block.supplierId) {
            group.supplierName = SupplierSalesReportGroup::kNoSupplierName;
        } else if (const auto it = suppliers.constFind(*block.supplierId); it != suppliers.cend()) {
            group.supplierName = it->name;
            group.phone = it->phone;
        } else {
            group.supplierName = SupplierSalesReportGroup::unknownSupplierName(*block.supplierId);
        }
        groups.append(std::move(group));
    }
    std::stable_sort(
        groups.begin(), groups.end(), [](const SupplierSalesReportGroup& a, const SupplierSalesReportGroup& b) {
            return blockBefore(a.supplierId.has_value(), a.totalProfit, b.supplierId.has_value(), b.totalProfit);
        });
    return groups;
}

double supplierReportProfit(const SalesLedger& ledger, const ReportPeriod& period)
{
    const SupplierSums sums = supplierSums(ledger, period);
    // Added up as the report's blocks are, so that the total is the same to
    // the last bit: each block's items in their order, then the blocks in
    // the report's order.
    struct Block {
        bool hasSupplier = false;
        double profit = 0.0;
    };
    std::vector<Block> blocks;
    blocks.reserve(sums.blocks.size());
    for (const SupplierBlock& block : sums.blocks)
        blocks.push_back(Block{.hasSupplier = block.supplierId.has_value()});
    for (const SupplierItem& item : sums.items)
        blocks[item.block].profit += item.profit;
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return blockBefore(a.hasSupplier, a.profit, b.hasSupplier, b.profit);
    });
    double profit = 0.0;
    for (const Block& block : blocks)
        profit += block.profit;
    return profit;
}

} // namespace mervato::dataops
