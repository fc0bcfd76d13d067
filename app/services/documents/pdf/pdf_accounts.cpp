/*
 * Describes the A4 account documents and opens them in the preview. The functions in mervato::pdf
 * turn plain data into a Document without rendering it; the generate functions at the end ask the
 * PdfService for a context, build the Document, render it and show it. Customer and supplier
 * statements meet in one builder steered by AccountKind, while sales and purchases are first
 * brought into a common invoice shape. Table cells are listed from the left edge, so a
 * right-to-left reader meets the last cell of a row first.
 */
#include "pdf_accounts.h"

#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "pdf_purchases.h"
#include "pdf_sales.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/documents/pdf_service.h"

namespace mervato::pdf {

namespace {

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// A cleaned number for a right-to-left cell: a left-to-right mark before it
// keeps a minus sign in front ("-50", not "50-").
QString numberCell(const QString& number)
{
    // The mark is added after cleaning, so fixArabic never sees it.
    return QChar(0x200E) + fixArabic(number);
}

// kTableHead serves the statement's lines and the balances report, the two lighter greys the
// detailed invoices. kRemaining is the red of an unpaid amount.
const QColor kTableHead{0xEE, 0xEE, 0xEE};
const QColor kInvoiceStrip{0xF5, 0xF5, 0xF5};
const QColor kInvoiceHead{0xFA, 0xFA, 0xFA};
const QColor kRemaining{0xF4, 0x43, 0x36};

// The header and footer of every page of an account document.
void setPageFrame(Document& doc, const DocumentContext& ctx, HeaderInput head, const QDateTime& now)
{
    // Fills in the shop's part of the header, overwriting what the caller put there. The caller
    // sets the person, title, subtitle and date before the call, because `head` is copied into the
    // closure below.
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    // Copies, not references into ctx: the two closures are stored in the Document and must stay
    // valid after this function and its context are gone.
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    const qreal base = ctx.base();
    // The header ignores the page numbers and is the same on each page; the footer uses them.
    // `now` is captured too, so all footers show one print time however long rendering takes.
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    doc.footer = [regular, base, profile, now](int page, int count) {
        return buildFooter(page, count, regular, base, profile, now);
    };
}

BoxStyle summaryBoxStyle()
{
    BoxStyle s;
    s.padding = QMarginsF(10, 10, 10, 10);
    s.background = colors::kBand;
    s.border = colors::kLightRule;
    s.radius = 8;
    return s;
}

// What differs between the customer's and the supplier's statement.
struct StatementLook {
    QString personLabel;
    QString title;
    QString itemsTitle;
    // Colours of the items section: the title's text, the band behind that title and the head row
    // of the items table.
    QColor itemsText;
    QColor itemsBand;
    QColor itemsHead;
    QList<qreal> itemsWidths; // quantity, unit, name
};

// Fields are filled by position, and the three colours share one type, so swapping two of them
// would compile and only show on paper. Whatever is not Customer gets the supplier's look.
StatementLook lookOf(AccountKind kind)
{
    if (kind == AccountKind::Customer)
        return {QStringLiteral("العميل"),
                QStringLiteral("كشف حساب عميل"),
                QStringLiteral("ملخص الأصناف المشتراة"),
                QColor(0x15, 0x65, 0xC0),
                QColor(0xE3, 0xF2, 0xFD),
                QColor(0xBB, 0xDE, 0xFB),
                {3, 3, 5}};
    return {QStringLiteral("المورد"),
            QStringLiteral("كشف حساب مورد"),
            QStringLiteral("ملخص الأصناف المشتراة من المورد"),
            QColor(0xEF, 0x6C, 0x00),
            QColor(0xFF, 0xF3, 0xE0),
            QColor(0xFF, 0xE0, 0xB2),
            {2, 2, 4}};
}

// One invoice of a detailed report: its strip, its lines and its totals.
struct InvoiceBlock {
    // The common shape of a sale and a purchase, so that one builder can print both. The number is
    // already formatted by the caller.
    QString number;
    QDateTime date;
    double total = 0;
    double amountPaid = 0;
    // Quantity and unit price of each line, with its product name.
    struct Line {
        QString name;
        double quantity = 0;
        // The selling price for a sale, the cost price for a purchase.
        double price = 0;
    };
    QList<Line> lines;
};

// The margin and wording in which the sales and the purchases report differ. Both callers fill it
// by position, so a new field has to be added to their lists in the same place.
struct DetailedLook {
    qreal margin;
    QString personLabel;
    QString title;
    QString totalLabel;
    QString remainingLabel;
};

// Builds the whole report: the page frame, then for each invoice a bordered box with a strip
// (number and date), the table of its lines and a row of totals. With no invoices the body stays
// empty and the subtitle counts 0.
Document detailedInvoicesDocument(const DocumentContext& ctx, const DetailedLook& look, const PersonModel& person,
                                  const QList<InvoiceBlock>& invoices, const QDateTime& now)
{
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;

    Document doc;
    doc.title = look.title;
    doc.format = PageFormat::a4(look.margin);
    HeaderInput head;
    head.dateValue = SmartFormatter::formatDateTime(now, ctx.options.use24HourClock);
    head.personLabel = look.personLabel;
    head.personName = person.name;
    head.personPhone = person.phone;
    head.subtitle = QStringLiteral("عدد الفواتير المختارة: ") + QString::number(invoices.size());
    head.title = look.title;
    setPageFrame(doc, ctx, head, now);

    TableStyle ts;
    ts.gridWidth = 1;
    ts.headerBackground = kInvoiceHead;
    ts.cellPadding = QMarginsF(4, 4, 4, 4);
    // Four equal columns in the order total, price, quantity, name. The head cells and the cells
    // of each row follow that same order, so a change to one has to be made in all three.
    const QList<TableColumn> columns(4, TableColumn{1, -1, true});
    const TextStyle headStyle = st(bold, 9);
    const TextStyle cellStyle = st(regular, 8);
    auto cell = [](const QString& s, const TextStyle& style) { return text(s, style, Align::Center); };
    const QList<BlockPtr> header{
        cell(fixArabic(QStringLiteral("الإجمالي")), headStyle), cell(fixArabic(QStringLiteral("السعر")), headStyle),
        cell(fixArabic(QStringLiteral("الكمية")), headStyle), cell(fixArabic(QStringLiteral("اسم الصنف")), headStyle)};

    BoxStyle frame;
    frame.border = colors::kRule;
    frame.borderWidth = 0.5;
    frame.radius = 5;
    frame.breakable = true; // a long invoice goes on over the next page
    BoxStyle strip;
    strip.padding = QMarginsF(5, 5, 5, 5);
    strip.background = kInvoiceStrip;
    for (const InvoiceBlock& invoice : invoices) {
        // The line total is worked out here: a quantity of 3 at 12.5 gives 37.5. The invoice total
        // below is taken from the invoice and not summed from these rows, so the two need not
        // agree, for instance after a discount.
        QList<QList<BlockPtr>> rows;
        rows.reserve(invoice.lines.size());
        for (const InvoiceBlock::Line& l : invoice.lines)
            rows.append({cell(numberCell(SmartFormatter::format(l.quantity * l.price)), cellStyle),
                         cell(numberCell(SmartFormatter::format(l.price)), cellStyle),
                         cell(numberCell(formatPlainDecimal(l.quantity)), cellStyle),
                         cell(fixName(l.name), cellStyle)});
        QList<BlockPtr> totals{
            text(fixArabic(look.totalLabel) + QLatin1Char(' ') + ctx.money(invoice.total), st(bold, 9), Align::End)};
        // The remaining amount is printed only while something is unpaid: a total of 500 with 200
        // paid shows 300 in red. A fully paid or overpaid invoice shows its total alone.
        if (invoice.amountPaid < invoice.total) {
            totals.append(gap(0, 15));
            totals.append(text(fixArabic(look.remainingLabel + ctx.money(invoice.total - invoice.amountPaid)),
                               st(regular, 9, kRemaining), Align::End));
        }
        // One gap before and one after each box, so two neighbouring invoices stand 20 apart.
        doc.body.append(gap(10));
        doc.body.append(box(
            column({box(row({text(fixArabic(QStringLiteral("فاتورة رقم: ") + invoice.number), st(bold, 10)),
                             text(fixArabic(QStringLiteral("التاريخ: ")
                                            + SmartFormatter::formatDateTime(invoice.date, ctx.options.use24HourClock)),
                                  st(regular, 9), Align::End)},
                            MainAlign::SpaceBetween, VAlign::Center, 8),
                        strip),
                    table(columns, header, rows, ts), padded(row(totals, MainAlign::End), QMarginsF(5, 5, 5, 5))},
                   Align::Stretch),
            frame));
        doc.body.append(gap(10));
    }
    return doc;
}

} // namespace

// Worked example with an opening balance of 100, a line with debit 50 and a line with credit 30.
// For a customer the running balances are 150 and 120, and the final one is 100 + (50 - 30) = 120.
// For a supplier they are 50 and 80, and the final one is 100 - (50 - 30) = 80.
StatementFigures statementFigures(AccountKind kind, double openingBalance, const QList<StatementItemModel>& lines)
{
    StatementFigures f;
    f.running.reserve(lines.size());
    double balance = openingBalance;
    // The only place where the account's direction enters the figures; the debit and credit totals
    // are the same for both kinds.
    const double sign = kind == AccountKind::Customer ? 1.0 : -1.0;
    for (const StatementItemModel& line : lines) {
        f.debitTotal += line.debit;
        f.creditTotal += line.credit;
        balance += sign * (line.debit - line.credit);
        // Exactly one entry per line, as the statement table reads this list by the index of the
        // line.
        f.running.append(balance);
    }
    // Worked out from the totals, so it also holds without lines, when it equals the opening
    // balance.
    f.finalBalance = openingBalance + sign * (f.debitTotal - f.creditTotal);
    return f;
}

QString statementPeriodHeading(const std::optional<QDate>& start, const std::optional<QDate>& end)
{
    // One day alone is not enough: with only a start or only an end the heading is that of a full
    // statement.
    if (!start || !end)
        return QStringLiteral("كشف حساب شامل");
    return QStringLiteral("الفترة من: ") + SmartFormatter::formatDate(*start) + QStringLiteral(" إلى: ")
        + SmartFormatter::formatDate(*end);
}

// Lays out the statement from top to bottom: the summary box, the table of lines with the running
// balance, and the items bought if there are any. The lines are printed as given; neither
// filtering by period nor sorting happens here.
Document accountStatementDocument(const DocumentContext& ctx, AccountKind kind, const StatementInput& in,
                                  const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    const StatementLook look = lookOf(kind);
    // Needed before anything is laid out, because the summary with the totals stands above the
    // lines they come from.
    const StatementFigures figures = statementFigures(kind, in.openingBalance, in.lines);

    Document doc;
    doc.title = look.title;
    doc.format = PageFormat::a4(16);
    HeaderInput head;
    // The statement sets no issue date and empties its label; the period stands in the subtitle,
    // and the print time reaches the footer through `now`.
    head.dateLabel = QString();
    head.personLabel = look.personLabel;
    head.personName = in.person.name;
    head.personPhone = in.person.phone;
    head.subtitle = statementPeriodHeading(in.start, in.end);
    head.title = look.title;
    setPageFrame(doc, ctx, head, now);

    // Summary, right to left.
    const QString unit = ctx.options.currencySymbol;
    // Makes one figure of the summary row. Only the final balance passes isTotal.
    auto item = [&](const QString& label, double amount, bool isTotal = false) {
        return expanded(buildSummaryItem(label, bold, regular, unit, amount, base, isTotal));
    };
    const QString debitLabel = QStringLiteral("إجمالي عليه");
    const QString creditLabel = QStringLiteral("إجمالي له");
    QList<BlockPtr> summary{item(QStringLiteral("رصيد سابق"), in.openingBalance)};
    // The side that raises the balance comes first, so the row reads like a sum. For the customer
    // of the example above: previous 100, debit 50, credit 30, final 120. A supplier's credits
    // raise the balance, so there they come before the debits.
    if (kind == AccountKind::Customer) {
        summary.append(item(debitLabel, figures.debitTotal));
        summary.append(item(creditLabel, figures.creditTotal));
    } else {
        summary.append(item(creditLabel, figures.creditTotal));
        summary.append(item(debitLabel, figures.debitTotal));
    }
    summary.append(item(QStringLiteral("رصيد نهائي"), figures.finalBalance, true));
    doc.body.append(box(row(summary, MainAlign::Start, VAlign::Center), summaryBoxStyle()));
    doc.body.append(gap(16));

    // Lines, columns from the left edge: date, credit, debit, description, balance.
    TableStyle ts;
    ts.gridWidth = 1;
    ts.headerBackground = kTableHead;
    ts.cellPadding = QMarginsF(6, 6, 6, 6);
    // The table sizes are fixed; the base font size from the settings reaches only the summary and
    // the page frame.
    const TextStyle headStyle = st(bold, 10);
    const TextStyle cellStyle = st(regular, 9);
    auto cell = [](const QString& s, const TextStyle& style) { return text(s, style, Align::Center); };
    QList<BlockPtr> header;
    for (const QString& h : {QStringLiteral("التاريخ"), QStringLiteral("له (دائن)"), QStringLiteral("عليه (مدين)"),
                             QStringLiteral("البيان"), QStringLiteral("الرصيد")})
        header.append(cell(fixArabic(h), headStyle));
    QList<QList<BlockPtr>> rows;
    rows.reserve(in.lines.size());
    // Goes by index because each row joins a line with the balance at the same place in
    // figures.running.
    for (qsizetype i = 0; i < in.lines.size(); ++i) {
        const StatementItemModel& line = in.lines.at(i);
        rows.append({cell(fixArabic(SmartFormatter::formatDate(line.date)), cellStyle),
                     cell(numberCell(SmartFormatter::format(line.credit)), cellStyle),
                     cell(numberCell(SmartFormatter::format(line.debit)), cellStyle),
                     cell(fixArabic(line.description), cellStyle),
                     cell(numberCell(SmartFormatter::format(figures.running.at(i))), cellStyle)});
    }
    // The five columns match the head and row cells by position, so adding or moving one means
    // changing all three.
    doc.body.append(table({{1, 80}, {1}, {1}, {3}, {1}}, header, rows, ts));

    // Without items the whole section is left out, title included.
    if (!in.items.isEmpty()) {
        doc.body.append(gap(20));
        BoxStyle titleBox;
        titleBox.padding = QMarginsF(8, 6, 8, 6);
        titleBox.background = look.itemsBand;
        titleBox.radius = 6;
        doc.body.append(
            aligned(box(text(fixArabic(look.itemsTitle), st(bold, 11, look.itemsText)), titleBox), Align::Start));
        doc.body.append(gap(8));
        TableStyle its;
        its.gridWidth = 1;
        its.headerBackground = look.itemsHead;
        its.cellPadding = QMarginsF(6, 6, 6, 6);
        QList<QList<BlockPtr>> itemRows;
        itemRows.reserve(in.items.size());
        for (const ItemSummary& summaryItem : in.items)
            itemRows.append(
                {cell(numberCell(SmartFormatter::format(summaryItem.quantity)), cellStyle),
                 // An empty unit shows the em dash, which cleaning would drop.
                 cell(summaryItem.unit.isEmpty() ? QStringLiteral("—") : fixArabic(summaryItem.unit), cellStyle),
                 cell(fixName(summaryItem.name), cellStyle)});
        // Read by index, so itemsWidths has to hold three entries, in the order of the cells:
        // quantity, unit, name.
        const QList<qreal>& w = look.itemsWidths;
        doc.body.append(table({{w.at(0)}, {w.at(1)}, {w.at(2)}},
                              {cell(fixArabic(QStringLiteral("إجمالي الكمية")), headStyle),
                               cell(fixArabic(QStringLiteral("الوحدة")), headStyle),
                               cell(fixArabic(QStringLiteral("الصنف")), headStyle)},
                              itemRows, its));
    }
    return doc;
}

// Turns each sale into an InvoiceBlock and leaves the layout to detailedInvoicesDocument. Invoices
// and lines keep the order they came in.
Document customerDetailedInvoicesDocument(const DocumentContext& ctx, const PersonModel& customer,
                                          const QList<SaleWithLines>& invoices, const QDateTime& now)
{
    QList<InvoiceBlock> blocks;
    blocks.reserve(invoices.size());
    for (const auto& [sale, lines] : invoices) {
        // Filled by position: total comes before amountPaid. Both are double, so swapping them
        // would compile and turn the test for an unpaid remainder around.
        InvoiceBlock b{saleDocumentNumber(sale), sale.date, sale.total, sale.amountPaid, {}};
        for (const SaleItemModel& l : lines)
            b.lines.append({l.productName, l.quantity, l.price});
        blocks.append(b);
    }
    return detailedInvoicesDocument(ctx,
                                    {30, QStringLiteral("العميل"), QStringLiteral("تقرير مبيعات مفصل"),
                                     QStringLiteral("إجمالي الفاتورة: "), QStringLiteral("المتبقي: ")},
                                    customer, blocks, now);
}

// The purchase counterpart of the function above. It differs in the number's format, the labels
// and the margin (16 instead of 30), and it takes each line's costPrice, so the line totals are at
// cost.
Document supplierDetailedInvoicesDocument(const DocumentContext& ctx, const PersonModel& supplier,
                                          const QList<PurchaseWithLines>& invoices, const QDateTime& now)
{
    QList<InvoiceBlock> blocks;
    blocks.reserve(invoices.size());
    for (const auto& [purchase, lines] : invoices) {
        InvoiceBlock b{purchaseDocumentNumber(purchase), purchase.date, purchase.total, purchase.amountPaid, {}};
        for (const PurchaseItemModel& l : lines)
            b.lines.append({l.productName, l.quantity, l.costPrice});
        blocks.append(b);
    }
    return detailedInvoicesDocument(ctx,
                                    {16, QStringLiteral("المورد"), QStringLiteral("تقرير مشتريات مفصل"),
                                     QStringLiteral("صافي الفاتورة: "), QStringLiteral("المتبقي علينا: ")},
                                    supplier, blocks, now);
}

Document balancesReportDocument(const DocumentContext& ctx, const QList<PersonModel>& people, const QString& title,
                                const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    // A net sum in which opposite signs cancel out: balances of 200 and -50 give 150. An empty
    // list gives 0.
    double total = 0;
    for (const PersonModel& p : people)
        total += p.balance;

    Document doc;
    doc.title = title;
    doc.format = PageFormat::a4(30);
    HeaderInput head;
    head.dateValue = SmartFormatter::formatDateTime(now, ctx.options.use24HourClock);
    head.dateLabel = QStringLiteral("تاريخ الطباعة");
    // The header's person fields are reused for the number of people, as this report belongs to no
    // single person.
    head.personLabel = QStringLiteral("إجمالي العدد");
    head.personName = QString::number(people.size());
    head.title = title;
    setPageFrame(doc, ctx, head, now);

    // The same box as in the statement, here with one figure, shown as a total.
    BoxStyle summary = summaryBoxStyle();
    doc.body.append(box(buildSummaryItem(QStringLiteral("إجمالي الأرصدة"), bold, regular, ctx.options.currencySymbol,
                                         total, base, true),
                        summary));
    doc.body.append(gap(20));

    TableStyle ts;
    ts.gridWidth = 1;
    ts.headerBackground = kTableHead;
    ts.cellPadding = QMarginsF(5, 5, 5, 5);
    const TextStyle headStyle = st(bold, 10);
    const TextStyle cellStyle = st(regular, 12);
    auto cell = [](const QString& s, const TextStyle& style) { return text(s, style, Align::Center); };
    QList<QList<BlockPtr>> rows;
    rows.reserve(people.size());
    // The left-to-right mark is added by hand, because numberCell would send the currency symbol
    // through fixArabic as well. It keeps the minus sign of a negative balance in front.
    for (const PersonModel& p : people)
        rows.append({cell(QChar(0x200E) + ctx.money(p.balance), cellStyle),
                     // The phone exactly as stored.
                     cell(p.phone, cellStyle), cell(fixName(p.name), cellStyle)});
    // Three equal columns, from the left: balance, phone, name.
    const QList<TableColumn> columns(3, TableColumn{1, -1, true});
    doc.body.append(table(columns,
                          {cell(fixArabic(QStringLiteral("الرصيد")), headStyle),
                           cell(fixArabic(QStringLiteral("الهاتف")), headStyle),
                           cell(fixArabic(QStringLiteral("الاسم")), headStyle)},
                          rows, ts));
    return doc;
}

} // namespace mervato::pdf

namespace mervato {

namespace {

// The common last step of the generate functions: renders the document and opens the preview only
// if that succeeded. The result is returned either way, so a rendering failure reaches the caller
// without a window being shown.
PdfResult previewed(PdfService& service, const pdf::Document& document, const QString& title)
{
    PdfResult result = PdfService::render(document);
    if (result.ok())
        service.showPdfPreview(title, result.bytes);
    return result;
}

} // namespace

// When no context can be prepared, prepareContext reports why through the pointer to result.error,
// and the result goes back before anything is built or shown. The other generate functions treat a
// missing context the same way.
PdfResult generateCustomerStatement(PdfService& service, const pdf::StatementInput& in)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    return previewed(service, pdf::accountStatementDocument(*ctx, pdf::AccountKind::Customer, in),
                     QStringLiteral("كشف حساب عميل - ") + in.person.name);
}

// Unlike its siblings it has a single exit, so that the log line below covers both a missing
// context and a failed rendering.
PdfResult generateSupplierStatement(PdfService& service, const pdf::StatementInput& in)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (ctx)
        result = previewed(service, pdf::accountStatementDocument(*ctx, pdf::AccountKind::Supplier, in),
                           QStringLiteral("كشف حساب مورد - ") + in.person.name);
    if (!result.ok())
        qCDebug(lcDocuments).noquote() << QStringLiteral("CRITICAL PDF ERROR: %1").arg(result.error);
    return result;
}

PdfResult generateCustomerDetailedInvoicesReport(PdfService& service, const PersonModel& customer,
                                                 const QList<pdf::SaleWithLines>& invoices)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // The preview title is fixed and does not name the customer; the name appears in the
    // document's header.
    return previewed(service, pdf::customerDetailedInvoicesDocument(*ctx, customer, invoices),
                     QStringLiteral("تقرير مبيعات مفصل"));
}

// Takes the invoices before the supplier, the reverse of the customer function and of
// supplierDetailedInvoicesDocument.
PdfResult generateSupplierDetailedInvoicesReport(PdfService& service, const QList<pdf::PurchaseWithLines>& invoices,
                                                 const PersonModel& supplier)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    return previewed(service, pdf::supplierDetailedInvoicesDocument(*ctx, supplier, invoices),
                     QStringLiteral("تقرير مشتريات مفصل"));
}

PdfResult generateBalancesReport(PdfService& service, const QList<PersonModel>& people, const QString& title)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // `title` is printed in the document and becomes its title, while the preview window keeps a
    // fixed one. The print time is not passed, so it defaults to the moment of this call.
    return previewed(service, pdf::balancesReportDocument(*ctx, people, title), QStringLiteral("تقرير الأرصدة"));
}

} // namespace mervato
