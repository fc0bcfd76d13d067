/*
 * Builds the supplier report's records from figures already summed. fromTotals derives a product
 * row's profit and averages, fromItems adds such rows into a supplier's block, and qmlItems wraps
 * them for QML. Totals are taken once, so changing a block's items later leaves them stale.
 */
#include "data/supplier_sales_report_models.h"

namespace mervato {

SupplierProductSaleItem SupplierProductSaleItem::fromTotals(const QString& productName,
                                                            const std::optional<QString>& barcode,
                                                            const std::optional<QString>& category,
                                                            const std::optional<QString>& unit, double quantity,
                                                            double sales, double cost)
{
    // Guards the divisions, as returns can bring the net quantity to 0 or below. Quantity 4, sales
    // 100 and cost 60 give profit 40 and averages 25 and 15; with quantity 0 the profit is still
    // sales - cost.
    const bool sold = quantity > 0;
    return {.productName = productName,
            .barcode = barcode,
            .category = category,
            .unit = unit,
            .quantity = quantity,
            .sales = sales,
            .cost = cost,
            .profit = sales - cost,
            .avgSellPrice = sold ? sales / quantity : 0.0,
            .avgCostPrice = sold ? cost / quantity : 0.0};
}

QString SupplierSalesReportGroup::unknownSupplierName(qint64 supplierId)
{
    return QStringLiteral("مورد رقم #") + QString::number(supplierId);
}

SupplierSalesReportGroup SupplierSalesReportGroup::fromItems(const std::optional<qint64>& supplierId,
                                                             const QString& supplierName,
                                                             const std::optional<QString>& phone,
                                                             const QList<SupplierProductSaleItem>& items)
{
    SupplierSalesReportGroup group{
        .supplierId = supplierId, .supplierName = supplierName, .phone = phone, .items = items};
    // The totals start at 0.0 from their member defaults, so an empty list gives zeros.
    for (const SupplierProductSaleItem& item : items) {
        group.totalSales += item.sales;
        group.totalProfit += item.profit;
        group.totalQuantity += item.quantity;
    }
    return group;
}

// Each call builds a new list holding copies of the items.
QVariantList SupplierSalesReportGroup::qmlItems() const
{
    QVariantList list;
    list.reserve(items.size());
    for (const SupplierProductSaleItem& item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

} // namespace mervato
