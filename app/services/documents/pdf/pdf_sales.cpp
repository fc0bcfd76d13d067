/*
 * Describes a sale as an A4 document or as a roll receipt, and holds the rules both share for
 * number, title and balances. Both leave out lines whose net quantity is not above 0, take their
 * totals from the stored sale instead of adding up rows, and show balances only when a customer is
 * given. The A4 document carries header and footer callbacks that hold their own copies of what
 * they print, while the receipt is a single run of body blocks. The sale is only read, so a stored
 * previous balance has to be set before the call.
 */
#include "pdf_sales.h"

#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"

namespace mervato::pdf {

namespace {

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// What the customer still holds: 5 sold and 2 returned gives 3. The result is not clamped; the row
// loops skip anything that is 0 or less.
double netQuantity(const SaleItemModel& item)
{
    return item.quantity - item.returnedQuantity;
}

// Missing, empty and whitespace-only text all count as blank. Callers dereference the optional
// only after this has returned false, so the missing case must stay part of the test.
bool isBlank(const std::optional<QString>& s)
{
    return !s || s->trimmed().isEmpty();
}

} // namespace

// The first value present wins: invoice number, then serial number, then id. With no invoice
// number, a serial number of 12 and an id of 90, the result is "12". With none of them it is an
// empty string, and the label in front of it prints alone.
QString saleDocumentNumber(const SaleModel& sale)
{
    if (sale.invoiceNumber)
        return *sale.invoiceNumber;
    if (sale.serialNumber)
        return QString::number(*sale.serialNumber);
    return sale.id ? QString::number(*sale.id) : QString();
}

// The return flag is tested first, so a sale carrying both flags is titled as a return.
QString saleDocumentTitle(const SaleModel& sale)
{
    if (sale.isReturn)
        return QStringLiteral("مرتجع مبيعات");
    if (sale.isQuotation)
        return QStringLiteral("عرض سعر");
    return QStringLiteral("فاتورة مبيعات");
}

// Works out the customer's balance before and after this sale. The previous balance comes from the
// first source available: the one stored with the sale, the caller's override, or the customer's
// current balance with this sale taken out again. The balance after is then always the previous
// one plus the signed unpaid part, so the two printed figures differ by exactly this sale.
InvoiceBalances invoiceBalances(const SaleModel& sale, const std::optional<PersonModel>& customer,
                                std::optional<double> overridePrevious)
{
    // A return lowers what the customer owes, so its sign flips: a total of 100 with 30 paid
    // counts as 70 on a sale and as -70 on a return.
    const double unpaid = (sale.total - sale.amountPaid) * (sale.isReturn ? -1 : 1);
    InvoiceBalances b;
    // The stored value comes first because it does not move with the customer's later dealings.
    // The last branch takes the customer's balance as already including this sale: 170 with 70
    // unpaid gives a previous balance of 100. For a return with -70 unpaid, a balance of 50 gives
    // 120.
    if (sale.previousBalance)
        b.previous = *sale.previousBalance;
    else if (overridePrevious)
        b.previous = *overridePrevious;
    else
        b.previous = (customer ? customer->balance : 0.0) - unpaid;
    // After the fallback branch this leads back to the customer's current balance, 100 + 70 = 170
    // in the example above, or to 0 without a customer.
    b.after = b.previous + unpaid;
    return b;
}

// ---- A4 invoice ------------------------------------------------------------

Document saleInvoiceDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                             const QList<SaleItemModel>& items, const SaleModel& sale,
                             std::optional<double> overridePreviousBalance, const QDateTime& printTime)
{
    const qreal base = ctx.base();
    const QString number = saleDocumentNumber(sale);
    const bool quotation = sale.isQuotation;

    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.personLabel = QStringLiteral("العميل");
    head.personName = customer ? customer->name : QStringLiteral("عميل نقدًا");
    head.personPhone = customer ? customer->phone : QString();
    head.title = saleDocumentTitle(sale);
    head.subtitle = (quotation ? QStringLiteral("عرض سعر") : QStringLiteral("فاتورة")) + QStringLiteral(" رقم: ")
        + number + QStringLiteral(" | التاريخ: ") + SmartFormatter::formatDate(sale.date);
    // One header field serves two purposes: the validity of a quotation, or the payment type of
    // any other sale.
    if (quotation) {
        head.dateLabel = QStringLiteral("صلاحية العرض");
        // A missing validity is printed as "not specified", so the label does not stand without a
        // value.
        head.dateValue = sale.validityDays ? QString::number(*sale.validityDays) + QStringLiteral(" يوم")
                                           : QStringLiteral("غير محدد");
    } else {
        head.dateLabel = QStringLiteral("طريقة الدفع");
        head.dateValue = paymentTypeText(sale.paymentType);
        // The payment method is added in brackets after the type; a blank one adds no empty
        // brackets.
        if (!isBlank(sale.paymentMethod))
            head.dateValue += QStringLiteral(" (") + fixArabic(sale.paymentMethod->trimmed()) + QLatin1Char(')');
    }

    Document doc;
    doc.title = saleDocumentTitle(sale);
    doc.format = PageFormat::a4(16);
    // The callbacks below leave this function inside the Document, so they need fonts of their
    // own; references to `ctx` or to locals could dangle when the pages are rendered.
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    // Captured by value, so all pages of one print carry the same `printTime`, whenever the footer
    // runs.
    doc.footer = [regular, base, profile, printTime](int page, int count) {
        return buildFooter(page, count, regular, base, profile, printTime);
    };

    // Lines still held by the customer; columns from left to right.
    const TextStyle headStyle = st(bold, base - 1);
    // One below the base size, so the table text follows the chosen size.
    const TextStyle cellStyle = st(regular, base - 1);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    for (const SaleItemModel& item : items) {
        // A line sold 5 and returned 5 nets 0 and is left out. With 3 still held at a price of 20,
        // the row shows 60, 20 and 3.
        const double net = netQuantity(item);
        if (net <= 0)
            continue;
        // The order must match the five widths and headings below. A missing unit becomes an empty
        // cell, which keeps the columns in place.
        rows.append({cell(SmartFormatter::format(net * item.price)), cell(SmartFormatter::format(item.price)),
                     cell(formatPlainDecimal(net)), cell(fixArabic(item.unit.value_or(QString()))),
                     cell(fixName(item.productName))});
    }
    TableStyle tableStyle;
    tableStyle.headerBackground = colors::kHeadBand;
    tableStyle.headerRule = colors::kGrey;
    tableStyle.rowRule = colors::kLightRule;
    tableStyle.cellPadding = QMarginsF(4, 3.5, 4, 3.5);
    doc.body.append(table({{1}, {1}, {0.8}, {0.8}, {2.7}},
                          {headCell(QStringLiteral("الإجمالي")), headCell(QStringLiteral("السعر")),
                           headCell(QStringLiteral("الكمية")), headCell(QStringLiteral("الوحدة")),
                           headCell(QStringLiteral("المنتج"))},
                          rows, tableStyle));
    doc.body.append(gap(10));

    // Totals box at the start (right) of the line.
    auto thinRule = [] { return padded(rule(0.5, colors::kRule), QMarginsF(8, 3, 8, 3)); };
    // The stored total already has the discount taken off, so adding it back gives the amount
    // before it: a total of 90 with a discount of 10 prints 100, 10 and 90. Without a discount the
    // middle row is dropped and the first and last amounts are equal.
    QList<BlockPtr> totals{buildSummaryTableRow(QStringLiteral("إجمالي الأصناف:"),
                                                ctx.money(sale.total + sale.discount), regular, bold, base)};
    if (sale.discount > 0)
        totals.append(buildSummaryTableRow(QStringLiteral("الخصم:"), ctx.money(sale.discount), regular, bold, base));
    totals.append(
        // A total row: label and value both bold.
        buildSummaryTableRow(QStringLiteral("الصافي النهائي:"), ctx.money(sale.total), bold, bold, base, true));
    // A quotation closes with the non-binding note and gets no paid, remaining or balance rows.
    if (quotation) {
        totals.append(gap(8));
        totals.append(
            text(fixArabic(QStringLiteral("ملاحظة: هذا عرض سعر تقديرى وغير ملزم ولا يترتب عليه أى التزام مالي")),
                 st(regular, 8.5, colors::kGrey), Align::Center));
    } else {
        // This concerns the document alone and keeps its plain sign; the flip for returns happens
        // only inside invoiceBalances. Paying more than the total makes it negative.
        const double remaining = sale.total - sale.amountPaid;
        totals.append(thinRule());
        totals.append(
            buildSummaryTableRow(QStringLiteral("المبلغ المدفوع:"), ctx.money(sale.amountPaid), regular, bold, base));
        totals.append(
            buildSummaryTableRow(QStringLiteral("المتبقي من الفاتورة:"), ctx.money(remaining), bold, bold, base));
        if (customer) {
            const InvoiceBalances b = invoiceBalances(sale, customer, overridePreviousBalance);
            totals.append(thinRule());
            totals.append(
                buildSummaryTableRow(QStringLiteral("الرصيد السابق:"), ctx.money(b.previous), regular, bold, base));
            totals.append(
                buildSummaryTableRow(QStringLiteral("الرصيد الكلي المتبقي:"), ctx.money(b.after), bold, bold, base));
        }
    }
    BoxStyle totalsBox;
    totalsBox.padding = QMarginsF(8, 8, 8, 8);
    totalsBox.background = colors::kBand;
    totalsBox.border = colors::kRule;
    // The width scales with the base size, 230 at a base of 10, so larger text gets a wider box.
    doc.body.append(aligned(sized(box(column(totals, Align::Stretch), totalsBox), 23 * base), Align::Start));

    // Blank notes add neither the box nor the gap before it.
    if (!isBlank(sale.notes)) {
        BoxStyle notesBox;
        notesBox.padding = QMarginsF(8, 8, 8, 8);
        notesBox.background = colors::kBand;
        notesBox.border = colors::kRule;
        notesBox.breakable = true; // long notes go on over the next page
        doc.body.append(gap(12));
        doc.body.append(box(column({text(QStringLiteral("ملاحظات الفاتورة:"), st(bold, 9)), gap(3),
                                    buildMultilineText(sale.notes->trimmed(), regular, 8.5, colors::kDarkGrey)},
                                   Align::Stretch),
                            notesBox));
    }
    return doc;
}

// ---- thermal receipt -------------------------------------------------------

Document thermalSaleReceiptDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                                    const QList<SaleItemModel>& items, std::optional<double> overridePreviousBalance,
                                    int paperWidth, const SaleModel& sale)
{
    // Any width other than 80 is treated as the 57 mm roll, and `sz` then picks its second
    // argument throughout.
    const bool wide = paperWidth == 80;
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    const QFont& medium = ctx.medium;
    const QFont& bold = ctx.bold;
    auto line = [](const QString& s, const TextStyle& style, Align a = Align::Center) {
        return text(fixArabic(s), style, a);
    };
    // Label and value have separate styles, so the final total can print larger than its label.
    auto pair = [&](const QString& label, const TextStyle& ls, const QString& value, const TextStyle& vs) {
        return row({line(label, ls, Align::Start), line(value, vs, Align::End)}, MainAlign::SpaceBetween,
                   VAlign::Center, 4);
    };
    auto solidRule = [] { return rule(1, Qt::black, 9); };

    Document doc;
    doc.title = saleDocumentTitle(sale);
    doc.format = wide ? PageFormat::roll80(8) : PageFormat::roll57(8);
    // An alias of the body, so the appends below read from the top of the paper to the bottom.
    QList<BlockPtr>& b = doc.body;

    // The branding name is already cleaned: only a name that cleaned down to
    // nothing gives way to the fallback title.
    const QString& shopName = ctx.branding.shopName;
    b.append(line(shopName.isEmpty() ? QStringLiteral("فاتورة نقدية") : shopName, st(bold, sz(14, 10.5))));
    b.append(
        line(sale.isReturn ? QStringLiteral("مرتجع مبيعات") : QStringLiteral("فاتورة مبيعات"), st(medium, sz(10, 8))));
    if (!ctx.branding.phone.isEmpty())
        b.append(line(QStringLiteral("ت: ") + ctx.branding.phone, st(medium, sz(10, 7.5))));
    b.append(solidRule());

    const TextStyle small = st(medium, sz(9, 7.5));
    b.append(row({line(SmartFormatter::formatDateTime(sale.date, ctx.options.use24HourClock), small, Align::Start),
                  line(QStringLiteral("رقم: ") + saleDocumentNumber(sale), small, Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    if (customer) {
        b.append(gap(2));
        b.append(line(QStringLiteral("العميل: ") + shortName(customer->name), st(bold, sz(10, 8)), Align::Start));
    }
    b.append(solidRule());

    // Lines table, columns from left to right; the item name at the right edge.
    const TextStyle head = st(bold, sz(8, 6.5));
    const TextStyle cellStyle = st(medium, sz(9, 7.5));
    QList<QList<BlockPtr>> rows;
    // The same skip rule as on the A4 invoice, so both papers list the same lines.
    for (const SaleItemModel& item : items) {
        const double net = netQuantity(item);
        if (net <= 0)
            continue;
        const QString name =
            item.productName.isEmpty() ? QStringLiteral("منتج غير معروف") : shortName(item.productName);
        // Amount, quantity, price, name: unlike the A4 table, the quantity comes before the price
        // and there is no unit column.
        rows.append({line(SmartFormatter::format(item.price * net), cellStyle),
                     line(SmartFormatter::format(net), cellStyle), line(SmartFormatter::format(item.price), cellStyle),
                     line(name, cellStyle)});
    }
    TableStyle ts;
    ts.headerBackground = QColor(0xE0, 0xE0, 0xE0);
    ts.cellPadding = QMarginsF(2, 2, 2, 2);
    b.append(table({{27}, {20}, {23}, {30}},
                   {line(QStringLiteral("الإجمالي"), head), line(QStringLiteral("الكمية"), head),
                    line(QStringLiteral("السعر"), head), line(QStringLiteral("الصنف"), st(bold, sz(9, 7.5)))},
                   rows, ts));
    b.append(solidRule());

    // The amount before the discount appears only together with the discount; otherwise it would
    // repeat the total below.
    if (sale.discount > 0) {
        const TextStyle m = st(medium, sz(11, 9));
        b.append(pair(QStringLiteral("المجموع:"), m, SmartFormatter::format(sale.total + sale.discount), m));
        b.append(pair(QStringLiteral("الخصم:"), m, SmartFormatter::format(sale.discount), m));
    }
    b.append(pair(QStringLiteral("الإجمالي:"), st(bold, sz(12, 8.5)), SmartFormatter::format(sale.total),
                  st(bold, sz(14, 10))));
    // With nothing paid the row is left out, whereas the A4 invoice prints it even at 0.
    if (sale.amountPaid > 0) {
        const QString label = isBlank(sale.paymentMethod)
            ? QStringLiteral("المدفوع:")
            : QStringLiteral("المدفوع (") + sale.paymentMethod->trimmed() + QStringLiteral("):");
        b.append(pair(label, small, SmartFormatter::format(sale.amountPaid), small));
    }
    if (customer) {
        // The same call as on the A4 invoice, so the same arguments give the same balances on both
        // papers.
        const InvoiceBalances bal = invoiceBalances(sale, customer, overridePreviousBalance);
        const TextStyle boldSmall = st(bold, sz(9, 7.5));
        b.append(dashedRule(0.5, 3, 3, 16));
        b.append(pair(QStringLiteral("الرصيد السابق:"), small, SmartFormatter::format(bal.previous), small));
        b.append(
            pair(QStringLiteral("الرصيد الكلي المتبقي:"), boldSmall, SmartFormatter::format(bal.after), boldSmall));
    }
    if (!isBlank(sale.notes)) {
        b.append(solidRule());
        // Notes may span several lines, so they go through buildMultilineText instead of the
        // one-line helper.
        b.append(buildMultilineText(QStringLiteral("ملاحظات: ") + sale.notes->trimmed(), medium, sz(8.5, 7)));
    }
    // A blank footer prints nothing; the default text exists only on the quotation receipt. Blank
    // pieces inside a footer are skipped along with their gap, so empty lines do not stretch the
    // paper.
    const QString footer = ctx.branding.thermalFooter.trimmed();
    if (!footer.isEmpty()) {
        b.append(gap(6));
        const TextStyle fs = st(bold, sz(8.5, 7.5), QColor(0x61, 0x61, 0x61));
        for (const QString& piece : footer.split(QLatin1Char('\n'))) {
            if (piece.trimmed().isEmpty())
                continue;
            b.append(line(piece.trimmed(), fs));
            b.append(gap(2));
        }
    }
    b.append(gap(20));
    return doc;
}

} // namespace mervato::pdf
