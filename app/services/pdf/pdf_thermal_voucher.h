#pragma once
// The thermal voucher of one money movement of the cash vault or of a
// person's account (money received or paid out, a debt recorded, a
// settlement discount), on a roll page as tall as its content. The document
// service renders it; the caller hands the bytes to the thermal receipt
// service.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <optional>

namespace mervato {
class PdfService;
struct PdfResult;
} // namespace mervato

namespace mervato::pdf {

// "تسجيل مديونية", "تسوية حساب", "سند قبض" (money in) or "سند صرف".
QString thermalVoucherKind(const VaultTransactionModel& entry);

// `paperWidth` in millimetres: 80 gives the 80 mm roll, anything else 58 mm.
// `personName` and `personBalance` print the person rows when given;
// `category` prints its row when given, not empty and not the statement
// itself.
Document thermalVoucherDocument(const DocumentContext& ctx, int paperWidth, const std::optional<QString>& personName,
                                std::optional<double> personBalance, const VaultTransactionModel& entry,
                                const std::optional<QString>& category = std::nullopt);

} // namespace mervato::pdf

namespace mervato {

// The voucher's bytes, for ThermalReceiptService::generateAndShareReceipt.
PdfResult generateThermalVoucherReceipt(PdfService& service, int paperWidth, const std::optional<QString>& personName,
                                        std::optional<double> personBalance, const VaultTransactionModel& entry,
                                        const std::optional<QString>& category = std::nullopt);

} // namespace mervato
