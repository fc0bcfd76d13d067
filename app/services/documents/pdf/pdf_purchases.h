#pragma once
// Purchase documents: the A4 purchase invoice (purchase or purchase return)
// and the thermal purchase receipt. Each function describes its document;
// the document service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace mervato::pdf {

// The number a purchase document shows: the supplier's invoice number when
// there is one (even empty), else the id.
QString purchaseDocumentNumber(const PurchaseModel& purchase);

// "مرتجع مشتريات" or "فاتورة مشتريات".
QString purchaseDocumentTitle(const PurchaseModel& purchase);

// "Purchase_Invoice_<number>.pdf", the number made safe as a file name.
QString purchaseInvoiceFileName(const PurchaseModel& purchase);

// The supplier's balance before and after the invoice. The unpaid part is
// total - paid, negated for a return; the previous balance is the stored
// one, else `overridePrevious`, else the supplier's balance (0 without a
// supplier) less the unpaid part.
struct PurchaseBalances {
    double previous = 0;
    double after = 0;
};
PurchaseBalances purchaseBalances(const PurchaseModel& purchase, const std::optional<PersonModel>& supplier,
                                  std::optional<double> overridePrevious);

Document purchaseInvoiceDocument(const DocumentContext& ctx, const QList<PurchaseItemModel>& items,
                                 const PurchaseModel& purchase, const std::optional<PersonModel>& supplier,
                                 std::optional<double> overridePreviousBalance,
                                 const QDateTime& printTime = QDateTime::currentDateTime());

// `paperWidth` in millimetres: 80 gives the 80 mm roll, anything else 57 mm.
Document thermalPurchaseReceiptDocument(const DocumentContext& ctx, const QList<PurchaseItemModel>& items,
                                        int paperWidth, const PurchaseModel& purchase,
                                        const std::optional<PersonModel>& supplier,
                                        std::optional<double> overridePreviousBalance,
                                        const QDateTime& printTime = QDateTime::currentDateTime());

} // namespace mervato::pdf
