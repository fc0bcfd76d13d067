#pragma once
// Documents of what comes back from a sale and of quotations on a roll: the
// A4 partial-return report, the thermal partial-return receipt and the
// thermal quotation receipt. Each function describes its document; the
// document service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace mervato::pdf {

// The lines with a returned quantity above 0, in the order given.
QList<SaleItemModel> returnedLines(const QList<SaleItemModel>& items);
// The sum of returned quantity x price over `items`.
double returnedTotal(const QList<SaleItemModel>& items);

// "تقرير مرتجع جزئي": every line with a returned quantity, its value and the
// total returned, on A4 with the shop's header and footer. None when no line
// has a returned quantity. `printTime` is the footer's print date.
std::optional<Document> partialReturnReportDocument(const DocumentContext& ctx,
                                                    const std::optional<PersonModel>& customer,
                                                    const QList<SaleItemModel>& items, const SaleModel& sale,
                                                    const QDateTime& printTime = QDateTime::currentDateTime());

// "إيصال مرتجع جزئي" on a roll (80 mm, else 57 mm): the returned lines and
// their total, dated `printTime` as the moment of the return's print. None
// when no line has a returned quantity.
std::optional<Document> thermalPartialReturnReceiptDocument(const DocumentContext& ctx,
                                                            const std::optional<PersonModel>& customer,
                                                            const QList<SaleItemModel>& items, const SaleModel& sale,
                                                            int paperWidth,
                                                            const QDateTime& printTime = QDateTime::currentDateTime());

// "عرض سعر مبدئي" on a roll (80 mm, else 57 mm): the quotation's lines with
// their net quantities and totals, its stored total, the validity and the
// disclaimer.
Document thermalQuotationReceiptDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                                         const QList<SaleItemModel>& items, int paperWidth, const SaleModel& quotation);

} // namespace mervato::pdf
