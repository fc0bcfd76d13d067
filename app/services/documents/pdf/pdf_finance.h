#pragma once
// The finance screens' documents: the A4 report of the cash vault's
// movements, the A4 report of a list of expenses, and the A5 vouchers of one
// vault movement and of one expense. Each function describes its document;
// the document service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace mervato {
class PdfService;
struct PdfResult;
} // namespace mervato

namespace mervato::pdf {

// A movement's title without a short lead word: when it holds no line
// break and fewer than 15 characters stand before its first ":", the text
// after that colon, trimmed (later colons stay); else the title.
QString withoutShortLead(const QString& title);
// `text` without `personName` at its start (then trimmed, then one "-", or
// else one ":", dropped and trimmed again); unchanged when it does not
// start with the name.
QString withoutPersonName(const QString& text, const QString& personName);
// The statement the A5 voucher prints for a movement's title: with a person,
// the title without its short lead and the person's name; without one, the
// title as it is.
QString a5VoucherStatement(const QString& title, const std::optional<QString>& personName);

// `start` and `end` print as the period only when both are given; `balance`
// is labelled "صافي الفترة" when `filtered`, else "الرصيد الإجمالي".
// `now` is the print time of the page footers.
Document vaultReportDocument(const DocumentContext& ctx, const std::optional<QDateTime>& start,
                             const std::optional<QDateTime>& end, bool filtered,
                             const QList<VaultTransactionModel>& entries, double totalIncome, double totalExpenses,
                             double balance, const QDateTime& now = QDateTime::currentDateTime());

Document expensesReportDocument(const DocumentContext& ctx, const QList<ExpenseModel>& expenses,
                                const QString& subtitle, const QDateTime& now = QDateTime::currentDateTime());

// The voucher of one movement, with the person it concerns and that
// person's balance when known.
Document transactionReceiptDocument(const DocumentContext& ctx, const VaultTransactionModel& entry,
                                    const std::optional<QString>& personName, std::optional<double> personBalance,
                                    const QDateTime& now = QDateTime::currentDateTime());

Document expenseReceiptDocument(const DocumentContext& ctx, const ExpenseModel& expense,
                                const QDateTime& now = QDateTime::currentDateTime());

} // namespace mervato::pdf

namespace mervato {

// Each opens its document in the preview: "تقرير الخزنة", "تقرير المصروفات",
// "سند معاملة مالية", "سند صرف".
PdfResult generateVaultReport(PdfService& service, const std::optional<QDateTime>& start,
                              const std::optional<QDateTime>& end, bool filtered,
                              const QList<VaultTransactionModel>& entries, double totalIncome, double totalExpenses,
                              double balance);
PdfResult generateExpensesReport(PdfService& service, const QList<ExpenseModel>& expenses, const QString& subtitle);
PdfResult generateTransactionReceipt(PdfService& service, const VaultTransactionModel& entry,
                                     const std::optional<QString>& personName, std::optional<double> personBalance);
PdfResult generateExpenseReceipt(PdfService& service, const ExpenseModel& expense);

} // namespace mervato
