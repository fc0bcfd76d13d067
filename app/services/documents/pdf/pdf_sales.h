#pragma once
// Sales documents: the A4 sale invoice (sale, sale return, quotation) and
// the thermal sale receipt. Each function describes its document; the
// document service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QList>
#include <optional>

namespace mervato::pdf {

// The number a sale document shows: the invoice number when there is one
// (even empty), else the serial number, else the id.
QString saleDocumentNumber(const SaleModel& sale);

// "مرتجع مبيعات", "عرض سعر" or "فاتورة مبيعات".
QString saleDocumentTitle(const SaleModel& sale);

// Previous balance and the balance after the invoice. The unpaid part is
// total - paid, negated for a return; the previous balance is the stored
// one, else `overridePrevious`, else the person's balance less the unpaid part.
struct InvoiceBalances {
    double previous = 0;
    double after = 0;
};
InvoiceBalances invoiceBalances(const SaleModel& sale, const std::optional<PersonModel>& customer,
                                std::optional<double> overridePrevious);

Document saleInvoiceDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                             const QList<SaleItemModel>& items, const SaleModel& sale,
                             std::optional<double> overridePreviousBalance,
                             const QDateTime& printTime = QDateTime::currentDateTime());

// `paperWidth` in millimetres: 80 gives the 80 mm roll, anything else 57 mm.
Document thermalSaleReceiptDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                                    const QList<SaleItemModel>& items, std::optional<double> overridePreviousBalance,
                                    int paperWidth, const SaleModel& sale);

} // namespace mervato::pdf
