#pragma once
// Inventory documents: the A4 stock-count report (every product with the
// chosen columns, grouped by supplier, under the stock's totals) and the A4
// report of one product's item movements. Each function describes its
// document; the document service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace mervato {
class PdfService;
struct PdfResult;
} // namespace mervato

namespace mervato::pdf {

// The stock-count report's column keys in the chooser's order, with the
// chooser's labels.
struct InventoryColumn {
    QString key;
    QString label;
};
QList<InventoryColumn> inventoryReportColumns();
// The columns a first report prints.
QStringList defaultInventoryColumns();

// The Arabic label of a movement type; any other code as stored.
QString movementTypeLabel(const QString& type);

// "من: yyyy/MM/dd إلى: yyyy/MM/dd" when both days are given, else
// "لكامل الفترة الزمنية".
QString movementsPeriodText(const std::optional<QDate>& start, const std::optional<QDate>& end);

// The invoice of one sale as lines of text for a chat message, each line
// ending with a line break: number, date, customer and phone, the lines
// (name | quantity x price = amount), the totals, and the balance block
// (previous, paid, current) when `overridePreviousBalance` is given or the
// customer's balance is not 0. Amounts are followed by `currencySymbol`.
QString saleInvoiceText(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                        std::optional<double> overridePreviousBalance, const SaleModel& sale,
                        const QString& currencySymbol);

// `now` is the print time of the page footers.
Document inventoryReportDocument(const DocumentContext& ctx, const QList<ProductModel>& products,
                                 const QStringList& columnKeys, const QHash<qint64, QString>& supplierNames,
                                 const QDateTime& now = QDateTime::currentDateTime());

Document itemMovementsReportDocument(const DocumentContext& ctx, const ProductModel& product,
                                     const QList<ItemMovementModel>& movements, const std::optional<QDate>& start,
                                     const std::optional<QDate>& end,
                                     const QDateTime& now = QDateTime::currentDateTime());

} // namespace mervato::pdf

namespace mervato {

// The stock-count report, opened in the preview titled "تقرير جرد المخزون".
PdfResult generateInventoryReport(PdfService& service, const QList<ProductModel>& products,
                                  const QStringList& columnKeys, const QHash<qint64, QString>& supplierNames);

// The item-movements report's bytes (no preview).
PdfResult generateItemMovementsReport(PdfService& service, const ProductModel& product,
                                      const QList<ItemMovementModel>& movements, const std::optional<QDate>& start,
                                      const std::optional<QDate>& end);

} // namespace mervato
