#pragma once
// The records of the report of sales and profit per supplier: one block per
// supplier, one row per product. Both are built once from summed values and
// recompute nothing afterwards.
#include "data/models.h"

#include <QList>
#include <QVariantList>

namespace mervato {

// One product's row: net quantity sold (sold minus taken back) with the
// sales and cost over it.
struct SupplierProductSaleItem {
    Q_GADGET
    QML_VALUE_TYPE(supplierProductSaleItem)
    Q_PROPERTY(QString productName MEMBER productName CONSTANT)
    Q_PROPERTY(QVariant barcode READ qmlBarcode CONSTANT)
    Q_PROPERTY(QVariant category READ qmlCategory CONSTANT)
    Q_PROPERTY(QVariant unit READ qmlUnit CONSTANT)
    Q_PROPERTY(double quantity MEMBER quantity CONSTANT)
    Q_PROPERTY(double sales MEMBER sales CONSTANT)
    Q_PROPERTY(double cost MEMBER cost CONSTANT)
    Q_PROPERTY(double profit MEMBER profit CONSTANT)
    Q_PROPERTY(double avgSellPrice MEMBER avgSellPrice CONSTANT)
    Q_PROPERTY(double avgCostPrice MEMBER avgCostPrice CONSTANT)
    Q_PROPERTY(double margin READ margin CONSTANT)

public:
    QString productName;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> unit;
    double quantity = 0.0;
    double sales = 0.0;
    double cost = 0.0;
    double profit = 0.0;
    double avgSellPrice = 0.0;
    double avgCostPrice = 0.0;

    // A row from its sums: profit = sales - cost; the averages are sales and
    // cost per unit sold, both 0 when the quantity is 0 or below.
    static SupplierProductSaleItem fromTotals(const QString& productName, const std::optional<QString>& barcode,
                                              const std::optional<QString>& category,
                                              const std::optional<QString>& unit, double quantity, double sales,
                                              double cost);

    // Profit as a percentage of sales; 0 when nothing was sold for money.
    double margin() const { return sales > 0 ? profit / sales * 100.0 : 0.0; }

    QVariant qmlBarcode() const { return optionalToVariant(barcode); }
    QVariant qmlCategory() const { return optionalToVariant(category); }
    QVariant qmlUnit() const { return optionalToVariant(unit); }
};

// One supplier's block. supplierId is empty for the products without a
// supplier.
struct SupplierSalesReportGroup {
    Q_GADGET
    QML_VALUE_TYPE(supplierSalesReportGroup)
    Q_PROPERTY(QVariant supplierId READ qmlSupplierId CONSTANT)
    Q_PROPERTY(QString supplierName MEMBER supplierName CONSTANT)
    Q_PROPERTY(QVariant phone READ qmlPhone CONSTANT)
    Q_PROPERTY(QVariantList items READ qmlItems CONSTANT)
    Q_PROPERTY(double totalSales MEMBER totalSales CONSTANT)
    Q_PROPERTY(double totalProfit MEMBER totalProfit CONSTANT)
    Q_PROPERTY(double totalQuantity MEMBER totalQuantity CONSTANT)

public:
    // Name of the block of products without a supplier.
    static inline const QString kNoSupplierName = QStringLiteral("أصناف عامة (بدون مورد)");
    // Name of a block whose supplier id matches no stored supplier.
    static QString unknownSupplierName(qint64 supplierId);

    std::optional<qint64> supplierId;
    QString supplierName;
    std::optional<QString> phone;
    QList<SupplierProductSaleItem> items;
    double totalSales = 0.0;
    double totalProfit = 0.0;
    double totalQuantity = 0.0;

    // A block whose totals are the sums of its items' sales, profit and
    // quantity.
    static SupplierSalesReportGroup fromItems(const std::optional<qint64>& supplierId, const QString& supplierName,
                                              const std::optional<QString>& phone,
                                              const QList<SupplierProductSaleItem>& items);

    QVariant qmlSupplierId() const { return optionalToVariant(supplierId); }
    QVariant qmlPhone() const { return optionalToVariant(phone); }
    QVariantList qmlItems() const;
};

} // namespace mervato
