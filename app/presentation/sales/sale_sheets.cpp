/*
 * Supplies the two sheets shown for a stored sale: its lines with what was returned, and its
 * profit. In both, setSale clears the old content, raises a generation counter and starts a
 * coroutine that reads the lines. When a read ends, the coroutine compares its generation with the
 * sheet's and drops the result if another sale has been set meanwhile. The lines then go into a
 * list model, for the profit sheet by way of saleProfit, which works out the rows and totals from
 * the quantities left after returns. Failed reads are treated as a sale without lines.
 */
#include "sale_sheets.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/sales/sales_list_model.h"
#include "services/database/database_service.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace mervato {

namespace {

// Stands in for a missing or blank unit in both lists.
const QString kNoUnit = QStringLiteral("وحدة");

QString unitOf(const SaleItemModel& line)
{
    // Trimming serves the test only: a unit with spaces around it is returned as stored.
    return line.unit && !line.unit->trimmed().isEmpty() ? *line.unit : kNoUnit;
}

} // namespace

// ---- lines ----------------------------------------------------------------------------------

SaleLineListModel::SaleLineListModel(QObject* parent)
    : RowListModel(parent)
{
}

void SaleLineListModel::setLines(QList<SaleItemModel> lines, bool returnable)
{
    beginResetModel();
    // The flag decides what canPartialReturn answers for rows already shown, so it changes inside
    // a reset that makes the views read them again. The new lines come in afterwards, when the
    // flag is already right for them.
    m_returnable = returnable;
    endResetModel();
    replaceAll(m_rows, std::move(lines));
}

QVariant SaleLineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const SaleItemModel& l = at(index.row());
    // What can still be returned: 5 sold with 2 returned leaves 3. At 0 the line offers no partial
    // return, even on a returnable sale.
    const double remaining = l.quantity - l.returnedQuantity;
    switch (role) {
    case LineRole: return QVariant::fromValue(l);
    case Qt::DisplayRole:
    case ProductNameRole: return l.productName;
    case QuantityTextRole: return formatPlainDecimal(l.quantity);
    case UnitTextRole: return unitOf(l);
    case PriceRole: return l.price;
    // The amount as sold, returns not taken off: 5 at a price of 10 stays 50 after 2 came back.
    case AmountRole: return l.price * l.quantity;
    case ReturnedQuantityRole: return l.returnedQuantity;
    case ReturnedTextRole:
        return l.returnedQuantity > 0 ? QStringLiteral("مرتجع: ") + formatPlainDecimal(l.returnedQuantity) : QString();
    case RemainingRole: return remaining;
    case CanPartialReturnRole: return m_returnable && remaining > 0;
    case IsDeletedRole: return l.isDeleted;
    default: return {};
    }
}

QHash<int, QByteArray> SaleLineListModel::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one breaks them without a compile
    // error. Qt::DisplayRole has no name here; QML reaches the same text as productName.
    return {{LineRole, "line"},
            {ProductNameRole, "productName"},
            {QuantityTextRole, "quantityText"},
            {UnitTextRole, "unitText"},
            {PriceRole, "price"},
            {AmountRole, "amount"},
            {ReturnedQuantityRole, "returnedQuantity"},
            {ReturnedTextRole, "returnedText"},
            {RemainingRole, "remaining"},
            {CanPartialReturnRole, "canPartialReturn"},
            {IsDeletedRole, "isDeleted"}};
}

// ---- details sheet ---------------------------------------------------------------------------

SaleDetailsSheet::SaleDetailsSheet(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
{
}

void SaleDetailsSheet::setSale(const SaleModel& sale)
{
    m_sale = sale;
    // Marks reads already under way as outdated; they compare their own number with this one when
    // they end.
    const quint64 generation = ++m_generation;
    // Emptied before saleChanged, so the screen never shows the previous sale's lines under the
    // new sale's heading.
    m_lines.setLines({}, canReturn());
    if (m_showReports) {
        m_showReports = false;
        emit showReturnReportsChanged();
    }
    emit saleChanged();
    // A sale without an id has nothing stored to read, so its list stays empty.
    if (sale.id)
        runAction(load(generation, *sale.id), lcSales, QStringLiteral("loadSaleLines"));
}

QCoro::Task<> SaleDetailsSheet::load(quint64 generation, qint64 saleId)
{
    // The sheet can be closed while a read is awaited, so after the waits its members are reached
    // through this pointer only.
    QPointer<SaleDetailsSheet> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    m_linesLoading = true;
    emit linesLoadingChanged();
    // Both reads are queued before the first wait; each part fills in when
    // its own read ends.
    QCoro::Task<QList<SaleItemModel>> all = db->getSaleItems(saleId, true);
    // The first read includes deleted lines, for display; this one leaves them out and only
    // decides whether the return reports are offered.
    QCoro::Task<QList<SaleItemModel>> live = db->getSaleItems(saleId, false);
    QList<SaleItemModel> lines;
    try {
        lines = co_await all;
    } catch (...) {
        qCDebug(lcSales).noquote()
            << QStringLiteral("Error loading sale lines: %1").arg(errorText(std::current_exception()));
    }
    // Keeps a slow read from overwriting a newer sale. If this load began as generation 3 and
    // setSale has since made it 4, the lines belong to the earlier sale and are dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_lines.setLines(lines, self->canReturn());
    self->m_linesLoading = false;
    emit self->linesLoadingChanged();

    bool reports = false;
    try {
        const QList<SaleItemModel> liveLines = co_await live;
        // One live line with something returned is enough; returns on deleted lines do not count.
        reports = std::any_of(liveLines.cbegin(), liveLines.cend(),
                              [](const SaleItemModel& l) { return l.returnedQuantity > 0; });
    } catch (...) {
        // If the live lines can't be read, the reports stay hidden; the lines already shown are
        // not affected.
        reports = false;
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (reports != self->m_showReports) {
        self->m_showReports = reports;
        emit self->showReturnReportsChanged();
    }
}

QString SaleDetailsSheet::documentNumber() const
{
    return SaleListModel::documentNumber(m_sale);
}

QString SaleDetailsSheet::paymentTypeText() const
{
    if (m_sale.paymentType == codes::kPaymentCash)
        return QStringLiteral("نقدي");
    if (m_sale.paymentType == codes::kPaymentCredit)
        return QStringLiteral("آجل");
    // Any code other than cash or credit ends here, not only the partial one.
    return QStringLiteral("جزئي");
}

QString SaleDetailsSheet::customerText() const
{
    if (!m_sale.customerId)
        return QString();
    if (auto* sales = ServiceRegistry::instance().findOrNull<SalesController>()) {
        // Looks only among the customers the point of sale has loaded, without reading the
        // database. Both ids are optional, but the sale's is known to be set here, so a person
        // without an id can't match. If none matches, or there is no point of sale, the text below
        // gives the id instead.
        for (const PersonModel& p : sales->customers())
            if (p.id == m_sale.customerId)
                return p.name;
    }
    return QStringLiteral("عميل غير معروف (مُعرف: %1)").arg(*m_sale.customerId);
}

QString SaleDetailsSheet::profitButtonText() const
{
    return m_sale.isReturn ? QStringLiteral("تحليل الربح الأصلي") : QStringLiteral("تحليل الربح");
}

QVariant SaleDetailsSheet::productOf(const SaleItemModel& line)
{
    // The program's one product list, as the point of sale shows it.
    const ProductCatalogue* catalogue = ProductCatalogue::of(ServiceRegistry::instance().findOrNull<DatabaseService>());
    if (const ProductCatalogue::List products = catalogue ? catalogue->products() : nullptr) {
        // The match is by exact name, and the first one wins; a product renamed since the sale is
        // not found under its old name.
        for (qsizetype i = 0; i < products->size(); ++i)
            if (products->name(i) == line.productName)
                return QVariant::fromValue(products->at(i));
    }
    // A null pointer in the variant reaches QML as null, which a screen can test for.
    return QVariant::fromValue(nullptr);
}

// ---- profit -----------------------------------------------------------------------------------

SaleProfit saleProfit(const QList<SaleItemModel>& lines)
{
    SaleProfit out;
    for (const SaleItemModel& line : lines) {
        // Only what the customer kept earns anything. With 5 sold, 2 returned, a price of 10 and a
        // cost of 6, the net is 3, revenue 30, cost 18, profit 12 and margin 40.
        const double net = line.quantity - line.returnedQuantity;
        // Leaves out fully returned lines, which then do not set missingCost either. Written as a
        // negation so that a quantity that is not a number is skipped too.
        if (!(net > 0))
            continue;
        SaleProfitRow row;
        row.name = line.productName;
        row.unit = unitOf(line);
        row.quantity = net;
        row.price = line.price;
        row.costPrice = line.costPrice;
        row.revenue = line.price * net;
        row.cost = line.costPrice * net;
        row.profit = row.revenue - row.cost;
        // A cost of 0 counts as not known. The line's profit then equals its revenue, and
        // missingCost tells the sheet that the total rests on such a line.
        row.hasCost = line.costPrice > 0;
        // A line given for free would divide by zero; its margin is 0, though its profit is
        // negative if it has a cost.
        row.margin = row.revenue > 0 ? row.profit / row.revenue * 100 : 0;
        out.totalSales += row.revenue;
        out.totalCost += row.cost;
        out.missingCost = out.missingCost || !row.hasCost;
        out.rows << row;
    }
    out.profit = out.totalSales - out.totalCost;
    // Taken from the totals, not averaged over the rows: revenues of 30 and 70 with costs of 18
    // and 62 give 20 of 100, so 20, while the mean of the row margins would be about 25.7.
    out.margin = out.totalSales > 0 ? out.profit / out.totalSales * 100 : 0;
    // Breaking even is not a loss.
    out.isLoss = out.profit < 0;
    return out;
}

SaleProfitListModel::SaleProfitListModel(QObject* parent)
    : RowListModel(parent)
{
}

QVariant SaleProfitListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const SaleProfitRow& r = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case UnitRole: return r.unit;
    case QuantityRole: return r.quantity;
    case QuantityTextRole: return formatPlainDecimal(r.quantity);
    case PriceRole: return r.price;
    case CostPriceRole: return r.costPrice;
    case RevenueRole: return r.revenue;
    case CostRole: return r.cost;
    case ProfitRole: return r.profit;
    case HasCostRole: return r.hasCost;
    case MarginRole: return r.margin;
    case MarginTextRole: return SaleProfitSheet::percentText(r.margin);
    // The bar shows the size of the margin without its sign, as a share from 0 to 1: 40 fills 0.4,
    // -40 the same, and -250 is held at 1.
    case BarFillRole: return std::clamp(std::abs(r.margin) / 100, 0.0, 1.0);
    default: return {};
    }
}

QHash<int, QByteArray> SaleProfitListModel::roleNames() const
{
    return {{NameRole, "name"},         {UnitRole, "unit"},
            {QuantityRole, "quantity"}, {QuantityTextRole, "quantityText"},
            {PriceRole, "price"},       {CostPriceRole, "costPrice"},
            {RevenueRole, "revenue"},   {CostRole, "cost"},
            {ProfitRole, "profit"},     {HasCostRole, "hasCost"},
            {MarginRole, "margin"},     {MarginTextRole, "marginText"},
            {BarFillRole, "barFill"}};
}

QVariant SaleProfitListModel::item(int row) const
{
    QVariantMap map;
    const QHash<int, QByteArray> names = roleNames();
    // Built from roleNames, so a new role appears here without further change. A row outside the
    // list gives a map with every key but empty values.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

SaleProfitSheet::SaleProfitSheet(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
{
}

void SaleProfitSheet::setSale(const SaleModel& sale)
{
    m_sale = sale;
    const quint64 generation = ++m_generation;
    m_profit = {};
    m_rows.setRows({});
    // Set before the signals, so a screen that reads the sheet on saleChanged already sees whether
    // figures are on their way. Without an id or a database it stays false and the figures stay
    // empty.
    m_loading = sale.id.has_value() && m_database;
    emit saleChanged();
    emit figuresChanged();
    if (m_loading)
        runAction(load(generation, *sale.id), lcSales, QStringLiteral("loadSaleLines"));
}

QCoro::Task<> SaleProfitSheet::load(quint64 generation, qint64 saleId)
{
    QPointer<SaleProfitSheet> self(this);
    // Not tested for null here: setSale starts this only when the database is present, and must go
    // on doing so.
    QPointer<DatabaseService> db = m_database;
    QList<SaleItemModel> lines;
    try {
        // Deleted lines are read too, and saleProfit counts them like the others by the quantity
        // not returned.
        QCoro::Task<QList<SaleItemModel>> reading = db->getSaleItems(saleId, true);
        lines = co_await reading;
    } catch (...) {
        // A failed read shows the sheet of a sale without lines.
        qCDebug(lcSales).noquote()
            << QStringLiteral("Error loading sale lines: %1").arg(errorText(std::current_exception()));
    }
    if (!self || self->m_generation != generation)
        co_return;
    // Totals, rows and the loading flag are all in place before the one signal that makes the
    // screen read them.
    self->m_profit = saleProfit(lines);
    self->m_rows.setRows(self->m_profit.rows);
    self->m_loading = false;
    emit self->figuresChanged();
}

QString SaleProfitSheet::percentText(double value)
{
    // One decimal and a point whatever the locale: 40 gives "40.0%" and -12.34 gives "-12.3%".
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

QString SaleProfitSheet::marginText() const
{
    return percentText(m_profit.margin);
}

QString SaleProfitSheet::title() const
{
    // Tested before the loss, so a returned invoice keeps this title even when its figures are
    // negative.
    if (m_sale.isReturn)
        return QStringLiteral("فاتورة مرتجعة - الربح الأصلي");
    return m_profit.isLoss ? QStringLiteral("خسارة الفاتورة") : QStringLiteral("ربح الفاتورة");
}

QString SaleProfitSheet::documentNumber() const
{
    return SaleListModel::documentNumber(m_sale);
}

} // namespace mervato
