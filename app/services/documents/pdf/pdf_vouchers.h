#pragma once
// The thermal voucher of one money movement: money received, money paid
// out, a debt recorded against a customer or a settlement discount, laid
// out on one roll page (80 or 58 mm) for the receipt preview. The customer
// and supplier accounts and the cash-vault and expenses screens print it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <optional>

namespace mervato {
class PdfService;
struct ReceiptResult;
} // namespace mervato

namespace mervato::pdf {

// What the voucher is for, from the entry's title: a short lead word before
// the first ":" (fewer than 15 characters, single-line titles only) is
// dropped, then the person's name at its start with a "-" or ":" after it.
QString voucherStatement(const QString& title, const std::optional<QString>& personName);

// "تسجيل مديونية", "تسوية حساب", "سند قبض" or "سند صرف".
QString voucherKind(const VaultTransactionModel& entry);

// `paperWidth` in millimetres: 80 gives the 80 mm roll, anything else 58 mm.
// `personName` and `remainingBalance` come from the account printing it;
// `category` is an expense's category.
Document thermalVoucherReceiptDocument(const DocumentContext& ctx, int paperWidth,
                                       const std::optional<QString>& personName, std::optional<double> remainingBalance,
                                       const VaultTransactionModel& entry,
                                       const std::optional<QString>& category = std::nullopt);

} // namespace mervato::pdf

namespace mervato {

// The voucher, for ThermalReceiptService::generateAndShareReceipt.
ReceiptResult generateThermalVoucherReceipt(PdfService& service, int paperWidth,
                                            const std::optional<QString>& personName,
                                            std::optional<double> remainingBalance, const VaultTransactionModel& entry,
                                            const std::optional<QString>& category = std::nullopt);

} // namespace mervato
