#pragma once
// Account documents of customers and suppliers: the A4 account statement
// (its lines with the running balance, the totals and the summary of the
// items bought), the A4 report of invoices picked on an account with all
// their lines, and the A4 balances report of a list of people. Customer and
// supplier documents share one layout and differ only where the account's
// direction does. Each function describes its document; the document
// service renders it.
#include "data/models.h"
#include "document_options.h"
#include "pdf_layout.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <optional>
#include <utility>

namespace mervato {
class PdfService;
struct PdfResult;
} // namespace mervato

namespace mervato::pdf {

// Whose account a document shows.
enum class AccountKind { Customer, Supplier };

// One product of a statement's summary of items bought: the quantities of
// the lines of one name and unit added up (the unit empty when none).
struct ItemSummary {
    QString name;
    QString unit;
    double quantity = 0;
    friend bool operator==(const ItemSummary&, const ItemSummary&) = default;
};

// Everything a statement prints besides the shop.
struct StatementInput {
    PersonModel person;
    // A period statement when both are given.
    std::optional<QDate> start;
    std::optional<QDate> end;
    // Already chosen for the period and sorted.
    QList<StatementItemModel> lines;
    QList<ItemSummary> items;
    // The balance before the first line.
    double openingBalance = 0;
};

// The statement's figures. A customer's balance grows by debits (what the
// customer owes) and falls by credits; a supplier's the other way round.
struct StatementFigures {
    double debitTotal = 0;
    double creditTotal = 0;
    double finalBalance = 0;
    // The balance after each line, in line order.
    QList<double> running;
};
StatementFigures statementFigures(AccountKind kind, double openingBalance, const QList<StatementItemModel>& lines);

// "الفترة من: yyyy-MM-dd إلى: yyyy-MM-dd" when both days are given, else "كشف حساب شامل".
QString statementPeriodHeading(const std::optional<QDate>& start, const std::optional<QDate>& end);

// `now` is the print time of the page footers.
Document accountStatementDocument(const DocumentContext& ctx, AccountKind kind, const StatementInput& in,
                                  const QDateTime& now = QDateTime::currentDateTime());

// An invoice picked on an account, with its lines in the order to print.
using SaleWithLines = std::pair<SaleModel, QList<SaleItemModel>>;
using PurchaseWithLines = std::pair<PurchaseModel, QList<PurchaseItemModel>>;

// `now` is the issue time in the header and the print time of the footers.
Document customerDetailedInvoicesDocument(const DocumentContext& ctx, const PersonModel& customer,
                                          const QList<SaleWithLines>& invoices,
                                          const QDateTime& now = QDateTime::currentDateTime());
Document supplierDetailedInvoicesDocument(const DocumentContext& ctx, const PersonModel& supplier,
                                          const QList<PurchaseWithLines>& invoices,
                                          const QDateTime& now = QDateTime::currentDateTime());

// The people as given, with the total of their balances.
Document balancesReportDocument(const DocumentContext& ctx, const QList<PersonModel>& people, const QString& title,
                                const QDateTime& now = QDateTime::currentDateTime());

} // namespace mervato::pdf

namespace mervato {

// The statements, opened in the preview titled "كشف حساب عميل - <name>" /
// "كشف حساب مورد - <name>". A failure of the supplier statement is also
// logged ("CRITICAL PDF ERROR: <error>").
PdfResult generateCustomerStatement(PdfService& service, const pdf::StatementInput& in);
PdfResult generateSupplierStatement(PdfService& service, const pdf::StatementInput& in);

// The picked invoices, opened in the preview titled "تقرير مبيعات مفصل" /
// "تقرير مشتريات مفصل".
PdfResult generateCustomerDetailedInvoicesReport(PdfService& service, const PersonModel& customer,
                                                 const QList<pdf::SaleWithLines>& invoices);
PdfResult generateSupplierDetailedInvoicesReport(PdfService& service, const QList<pdf::PurchaseWithLines>& invoices,
                                                 const PersonModel& supplier);

// The balances report, opened in the preview titled "تقرير الأرصدة".
PdfResult generateBalancesReport(PdfService& service, const QList<PersonModel>& people, const QString& title);

} // namespace mervato
