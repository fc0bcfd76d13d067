/*
 * Fills two list models from a customer's account controller and formats their rows for display.
 * In both, load() starts loadTask(), which awaits the controller, then stores the rows and
 * signals, provided the model still exists. The controller, and for invoice lines the sale, must
 * be set before load(), because setting them reads nothing. A load() during a running one does
 * nothing.
 */
#include "customer_account_sheets.h"

#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "presentation/common/action_runner.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/sales/sale_sheets.h"

namespace mervato {

// ---- the lines of one invoice ------------------------------------------------------------------

SaleInvoiceLines::SaleInvoiceLines(QObject* parent)
    : RowListModel(parent)
{
}

void SaleInvoiceLines::setController(CustomerDetailsController* controller)
{
    if (controller == m_controller)
        return;
    // Held as a QPointer, so it turns null if the controller is destroyed, and loadTask() then
    // returns early.
    m_controller = controller;
    emit controllerChanged();
}

// Signals even for an equal sale and leaves the rows in place; load() has to be called to read the
// new sale's lines.
void SaleInvoiceLines::setSale(const SaleModel& sale)
{
    m_sale = sale;
    emit saleChanged();
}

void SaleInvoiceLines::load()
{
    runAction(loadTask(), lcPeople, QStringLiteral("loadInvoiceLines"));
}

QCoro::Task<> SaleInvoiceLines::loadTask()
{
    // The model may be destroyed while the read is awaited. After the co_await, members are
    // reached only through self, once it is known not to be null.
    QPointer<SaleInvoiceLines> self(this);
    QPointer<CustomerDetailsController> controller = m_controller;
    // A sale without an id has nothing to look up, so the task ends with loading and loaded
    // unchanged.
    if (!controller || !m_sale.id || m_loading)
        co_return;
    m_loading = true;
    emit loadingChanged();
    QCoro::Task<QList<SaleItemModel>> read = controller->getInvoiceItems(*m_sale.id, true);
    const QList<SaleItemModel> lines = co_await read;
    if (!self)
        co_return;
    // The rows and both flags are set before the signal, so whoever reacts to it finds the lines
    // already there. loaded has no signal of its own.
    self->replaceAll(self->m_rows, lines);
    self->m_loading = false;
    self->m_loaded = true;
    emit self->loadingChanged();
}

QVariant SaleInvoiceLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const SaleItemModel& l = at(index.row());
    switch (role) {
    case LineRole: return QVariant::fromValue(l);
    case Qt::DisplayRole:
    case ProductNameRole: return l.productName;
    case QuantityTextRole: return formatPlainDecimal(l.quantity);
    case PriceRole: return l.price;
    case LineTotalRole: return l.price * l.quantity;
    case ReturnedTextRole: return l.returnedQuantity > 0 ? formatPlainDecimal(l.returnedQuantity) : QString();
    // With 5 sold and 2 returned, 3 remain and the line can be returned; with 5 returned it
    // cannot. If the sale is itself a return or is deleted, this is false for every line.
    case CanReturnRole: return !m_sale.isReturn && !m_sale.isDeleted && l.quantity - l.returnedQuantity > 0;
    default: return {};
    }
}

QVariant SaleInvoiceLines::productFor(const SaleItemModel& line) const
{
    return SaleDetailsSheet::productOf(line);
}

QHash<int, QByteArray> SaleInvoiceLines::roleNames() const
{
    return {{LineRole, "line"},          {ProductNameRole, "productName"}, {QuantityTextRole, "quantityText"},
            {PriceRole, "price"},        {LineTotalRole, "lineTotal"},     {ReturnedTextRole, "returnedText"},
            {CanReturnRole, "canReturn"}};
}

// ---- the profit sheet -----------------------------------------------------------------------------

CustomerProfitBreakdown::CustomerProfitBreakdown(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CustomerProfitBreakdown::setController(CustomerDetailsController* controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

QString CustomerProfitBreakdown::signedAmount(double value)
{
    return SmartFormatter::signedMoney(value, QString());
}

// Takes a value already in percent, not a fraction: 12.46 gives "12.5%".
QString CustomerProfitBreakdown::percentText(double value)
{
    return SmartFormatter::leftToRight(QString::number(value, 'f', 1) + QLatin1Char('%'));
}

// Divides the totals instead of averaging the rows' margins. Profits of 10 on 100 and 20 on 50
// give 30 / 150, so "20.0%", not 25. Total sales of zero or less give "0.0%", which also avoids
// dividing by zero.
QString CustomerProfitBreakdown::marginText() const
{
    return percentText(m_totalSales > 0 ? m_totalProfit / m_totalSales * 100 : 0.0);
}

void CustomerProfitBreakdown::load()
{
    runAction(loadTask(), lcPeople, QStringLiteral("loadProfitBreakdown"));
}

QCoro::Task<> CustomerProfitBreakdown::loadTask()
{
    // Guards against the model being destroyed during the await, as in
    // SaleInvoiceLines::loadTask().
    QPointer<CustomerProfitBreakdown> self(this);
    QPointer<CustomerDetailsController> controller = m_controller;
    if (!controller || m_loading)
        co_return;
    m_loading = true;
    emit changed();
    QCoro::Task<QVariantList> read = controller->getCustomerSalesProfitBreakdown();
    const QVariantList rows = co_await read;
    if (!self)
        co_return;
    // Cleared before setRows(), whose closing changed() then announces the end of loading together
    // with the new rows and totals.
    self->m_loading = false;
    self->setRows(rows);
}

// Replaces the rows and sums their totals in one pass, keeping the order given. The totals start
// again from 0 so that a second load does not add to the first. A missing "total" or "profit"
// counts as 0, and an empty list still sets loaded.
void CustomerProfitBreakdown::setRows(const QVariantList& rows)
{
    beginResetModel();
    m_rows.clear();
    m_totalSales = 0;
    m_totalProfit = 0;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        m_totalSales += map.value(QStringLiteral("total")).toDouble();
        m_totalProfit += map.value(QStringLiteral("profit")).toDouble();
        m_rows.append(map);
    }
    // Views read the rows again at this point; the count, totals and margin properties follow with
    // changed().
    endResetModel();
    m_loaded = true;
    emit changed();
}

QVariant CustomerProfitBreakdown::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const QVariantMap& row = m_rows.at(index.row());
    const SaleModel sale = row.value(QStringLiteral("sale")).value<SaleModel>();
    const double profit = row.value(QStringLiteral("profit")).toDouble();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: {
        // An empty invoice number is treated like a missing one. With no number and the id 42 the
        // title is "فاتورة #42"; with neither, nothing follows the "#".
        const QString number = sale.invoiceNumber && !sale.invoiceNumber->isEmpty()
            ? *sale.invoiceNumber
            : (sale.id ? QString::number(*sale.id) : QString());
        return QStringLiteral("فاتورة #") + number;
    }
    case DateRole: return sale.date;
    case TotalRole: return row.value(QStringLiteral("total")).toDouble();
    case ProfitRole: return profit;
    case ProfitTextRole: return signedAmount(profit);
    // The row's margin comes ready in percent from the map, unlike the overall one, which
    // marginText() works out.
    case MarginTextRole: return percentText(row.value(QStringLiteral("marginPct")).toDouble());
    case EffectiveDiscountRole: return row.value(QStringLiteral("effectiveDiscount")).toDouble();
    case HasPartialReturnRole: return row.value(QStringLiteral("hasPartialReturn")).toBool();
    // The list is built anew on each read of this role. Keys absent from an item leave empty text
    // or 0, and profitText is made from the same profit value, so the two agree.
    case ItemsRole: {
        QVariantList items;
        for (const QVariant& v : row.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = v.toMap();
            ProfitLine line;
            line.productName = item.value(QStringLiteral("productName")).toString();
            line.unit = item.value(QStringLiteral("unit")).toString();
            line.netQuantity = item.value(QStringLiteral("netQuantity")).toDouble();
            line.returnedQuantity = item.value(QStringLiteral("returnedQuantity")).toDouble();
            line.price = item.value(QStringLiteral("price")).toDouble();
            line.costPrice = item.value(QStringLiteral("costPrice")).toDouble();
            line.profit = item.value(QStringLiteral("profit")).toDouble();
            line.profitText = signedAmount(line.profit);
            items.append(QVariant::fromValue(line));
        }
        return items;
    }
    default: return {};
    }
}

// These names are what QML delegates bind to, so renaming one here means changing the delegates
// too. Qt::DisplayRole is answered by data() but gets no name.
QHash<int, QByteArray> CustomerProfitBreakdown::roleNames() const
{
    return {{TitleRole, "title"},
            {DateRole, "date"},
            {TotalRole, "total"},
            {ProfitRole, "profit"},
            {ProfitTextRole, "profitText"},
            {MarginTextRole, "marginText"},
            {EffectiveDiscountRole, "effectiveDiscount"},
            {HasPartialReturnRole, "hasPartialReturn"},
            {ItemsRole, "items"}};
}

} // namespace mervato
