// The document service's documents of returns and quotations
// (pdf/pdf_sale_returns.h).
#include "pdf_service.h"

#include "services/documents/pdf/pdf_sale_returns.h"

namespace mervato {

// When no line was returned, the result goes back as constructed, with no error text, before any
// context is prepared. A failed preparation leaves its reason in result.error instead, which is
// how a caller tells the two apart.
PdfResult PdfService::generatePartialReturnReceipt(const std::optional<PersonModel>& customer,
                                                   const QList<SaleItemModel>& items, const SaleModel& sale)
{
    PdfResult result;
    if (pdf::returnedLines(items).isEmpty())
        return result;
    const auto ctx = prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // The check on returned lines has to stay ahead of this call, because the optional is
    // dereferenced with no test of its own.
    const std::optional<pdf::Document> document = pdf::partialReturnReportDocument(*ctx, customer, items, sale);
    // The preview opens only for a good rendering; either way the caller gets the result and reads
    // any failure from it.
    result = render(*document);
    if (result.ok())
        showPdfPreview(QStringLiteral("تقرير مرتجع جزئي"), result.bytes);
    return result;
}

ReceiptResult PdfService::generateThermalPartialReturnReceipt(const std::optional<PersonModel>& customer,
                                                              const QList<SaleItemModel>& items, const SaleModel& sale,
                                                              int paperWidth)
{
    ReceiptResult result;
    // Nothing to print: no font is loaded and no document made.
    if (pdf::returnedLines(items).isEmpty())
        return result;
    const auto ctx = prepareContext(true, &result.error);
    if (!ctx)
        return result;
    // The receipt is only laid out here and no preview opens; showing it is left to whoever
    // receives the result.
    return layOutReceipt(*pdf::thermalPartialReturnReceiptDocument(*ctx, customer, items, sale, paperWidth));
}

// Unlike the two return receipts, this one does not test the items first: an empty list still goes
// to the builder, which gives a document rather than an optional.
ReceiptResult PdfService::generateThermalQuotationReceipt(const std::optional<PersonModel>& customer,
                                                          const QList<SaleItemModel>& items, int paperWidth,
                                                          const SaleModel& quotation)
{
    ReceiptResult result;
    const auto ctx = prepareContext(true, &result.error);
    if (!ctx)
        return result;
    return layOutReceipt(pdf::thermalQuotationReceiptDocument(*ctx, customer, items, paperWidth, quotation));
}

} // namespace mervato
