/*
 * Turns a purchase, its item lines and an optional supplier into page descriptions for an A4
 * invoice and a narrow receipt. Both builders set the title and format of a Document and then
 * append blocks to its body, so the order of the appends is the order on paper. They share the
 * helpers for number, title, net quantity and balances, which keeps the two prints of one purchase
 * in agreement. The invoice also sets header and footer callbacks that may run after the builder
 * has returned, so these own copies of what they use. Nothing is kept between calls.
 */
#include "pdf_purchases.h"

#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"

namespace mervato::pdf {

namespace {

// Shorthand for the text styles below; the colour falls back to black, so only tinted text has to
// pass one.
TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// What is left of a line after returns: 10 bought with 3 sent back gives 7, and a line sent back
// in full gives 0. Both documents multiply this by the cost price, so the amount of a line shrinks
// with its returns.
double netQuantity(const PurchaseItemModel& item)
{
    return item.quantity - item.returnedQuantity;
}

// True for an unset string and for one of spaces only. The unset test has to come first because
// the second half dereferences, and callers rely on a false result before they dereference the
// same field.
bool isBlank(const std::optional<QString>& s)
{
    return !s || s->trimmed().isEmpty();
}

} // namespace

QString purchaseDocumentNumber(const PurchaseModel& purchase)
{
    if (purchase.invoiceNumber)
        return *purchase.invoiceNumber;
    // With neither an invoice number nor an id the result is an empty string, and the label before
    // it is printed with nothing after it.
    return purchase.id ? QString::number(*purchase.id) : QString();
}

QString purchaseDocumentTitle(const PurchaseModel& purchase)
{
    return purchase.isReturn ? QStringLiteral("مرتجع مشتريات") : QStringLiteral("فاتورة مشتريات");
}

QString purchaseInvoiceFileName(const PurchaseModel& purchase)
{
    // A return gets the same prefix as a purchase, so only the number part tells the files apart.
    return QStringLiteral("Purchase_Invoice_") + safeFileNamePart(purchaseDocumentNumber(purchase))
        + QStringLiteral(".pdf");
}

PurchaseBalances purchaseBalances(const PurchaseModel& purchase, const std::optional<PersonModel>& supplier,
                                  std::optional<double> overridePrevious)
{
    // The change this document makes to the balance. A total of 100 with 30 paid gives 70; the
    // same figures on a return give -70, which lowers the balance.
    const double unpaid = (purchase.total - purchase.amountPaid) * (purchase.isReturn ? -1 : 1);
    PurchaseBalances b;
    // The order of these tests is the order of precedence. In the last case the unpaid part is
    // taken out of the supplier's balance and added back below, so `after` equals that balance:
    // 170 with 70 unpaid gives 100 before and 170 after. With a stored previous balance of 50 the
    // same purchase gives 120, whatever the supplier's balance is.
    if (purchase.previousBalance)
        b.previous = *purchase.previousBalance;
    else if (overridePrevious)
        b.previous = *overridePrevious;
    else
        b.previous = (supplier ? supplier->balance : 0.0) - unpaid;
    b.after = b.previous + unpaid;
    return b;
}

// ---- A4 invoice ------------------------------------------------------------

Document purchaseInvoiceDocument(const DocumentContext& ctx, const QList<PurchaseItemModel>& items,
                                 const PurchaseModel& purchase, const std::optional<PersonModel>& supplier,
                                 std::optional<double> overridePreviousBalance, const QDateTime& printTime)
{
    const qreal base = ctx.base();

    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.personLabel = QStringLiteral("المورد");
    // Without a supplier the header still gets a general name and an empty phone, while the
    // balance lines further down are left out.
    head.personName = supplier ? supplier->name : QStringLiteral("مورد عام");
    head.personPhone = supplier ? supplier->phone : QString();
    head.title = purchaseDocumentTitle(purchase);
    // A purchase invoice prints no date.
    head.subtitle = QStringLiteral("فاتورة رقم: ") + purchaseDocumentNumber(purchase);
    // The header's date slot carries the payment type here, with the method added in brackets.
    head.dateLabel = QStringLiteral("طريقة الدفع");
    head.dateValue = paymentTypeText(purchase.paymentType);
    // Any method that is not empty is printed as typed (the header cleans it).
    if (purchase.paymentMethod && !purchase.paymentMethod->isEmpty())
        head.dateValue += QStringLiteral(" (") + *purchase.paymentMethod + QLatin1Char(')');

    Document doc;
    doc.title = purchaseDocumentTitle(purchase);
    doc.format = PageFormat::a4(16);
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    // The callbacks are stored in the Document, which outlives this function, so they capture by
    // value. A reference to a local such as `head` would dangle once the function returns.
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    // The print time is captured once, so the footer of each page gets the same moment; only the
    // page number and page count differ between calls.
    doc.footer = [regular, base, profile, printTime](int page, int count) {
        return buildFooter(page, count, regular, base, profile, printTime);
    };

    // Every line, returned or not; columns from left to right.
    const TextStyle headStyle = st(bold, base - 1);
    const TextStyle cellStyle = st(regular, base - 1);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    // Unlike `headCell`, this one prints its text as given, so Arabic text must pass through
    // fixArabic or fixName before it gets here.
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    for (const PurchaseItemModel& item : items) {
        const double net = netQuantity(item);
        // A line with returns shows the net quantity followed by the returned one, so 10 bought
        // and 3 returned reads as 7 with 3 in the brackets. Without returns the plain quantity is
        // enough.
        const QString quantity = item.returnedQuantity > 0
            ? fixArabic(formatPlainDecimal(net) + QStringLiteral(" (مرتجع: ")
                        + formatPlainDecimal(item.returnedQuantity) + QLatin1Char(')'))
            : formatPlainDecimal(item.quantity);
        // The cells must keep the order of the widths and header cells given to the table below:
        // amount, price, quantity, unit, product.
        rows.append({cell(SmartFormatter::format(net * item.costPrice)), cell(SmartFormatter::format(item.costPrice)),
                     cell(quantity), cell(fixArabic(item.unit.value_or(QString()))), cell(fixName(item.productName))});
    }
    TableStyle tableStyle;
    tableStyle.headerBackground = colors::kHeadBand;
    tableStyle.headerRule = colors::kGrey;
    tableStyle.rowRule = colors::kLightRule;
    tableStyle.cellPadding = QMarginsF(4, 3.5, 4, 3.5);
    doc.body.append(table({{1}, {1}, {0.8}, {0.8}, {3}},
                          {headCell(QStringLiteral("الاجمالي")), headCell(QStringLiteral("السعر")),
                           headCell(QStringLiteral("الكمية")), headCell(QStringLiteral("الوحدة")),
                           headCell(QStringLiteral("المنتج"))},
                          rows, tableStyle));
    doc.body.append(gap(10));

    // Totals box at the start (right) of the line.
    auto thinRule = [] { return padded(rule(0.5, colors::kRule), QMarginsF(8, 3, 8, 3)); };
    // `total` is the sum after the discount, so adding the discount back gives the sum of the
    // items: 90 with a discount of 10 prints 100 here and 90 on the net line.
    QList<BlockPtr> totals{buildSummaryTableRow(QStringLiteral("إجمالي الأصناف:"),
                                                ctx.money(purchase.total + purchase.discount), regular, bold, base)};
    if (purchase.discount > 0)
        totals.append(
            buildSummaryTableRow(QStringLiteral("الخصم:"), ctx.money(purchase.discount), regular, bold, base));
    totals.append(
        buildSummaryTableRow(QStringLiteral("الصافي النهائي:"), ctx.money(purchase.total), regular, bold, base, true));
    totals.append(thinRule());
    totals.append(
        buildSummaryTableRow(QStringLiteral("المبلغ المدفوع:"), ctx.money(purchase.amountPaid), regular, bold, base));
    totals.append(buildSummaryTableRow(QStringLiteral("المتبقي من الفاتورة:"),
                                       ctx.money(purchase.total - purchase.amountPaid), bold, bold, base));
    // Balances make sense only for a known supplier, so a stored previous balance or an override
    // is not printed without one.
    if (supplier) {
        const PurchaseBalances b = purchaseBalances(purchase, supplier, overridePreviousBalance);
        totals.append(thinRule());
        totals.append(
            buildSummaryTableRow(QStringLiteral("الرصيد السابق:"), ctx.money(b.previous), regular, bold, base));
        totals.append(
            buildSummaryTableRow(QStringLiteral("الرصيد الكلي المتبقي:"), ctx.money(b.after), bold, bold, base));
    }
    BoxStyle totalsBox;
    totalsBox.padding = QMarginsF(8, 8, 8, 8);
    totalsBox.background = colors::kBand;
    totalsBox.border = colors::kRule;
    // The width is a multiple of the base font size, so the box grows with its text: a base of 10
    // gives 230.
    doc.body.append(aligned(sized(box(column(totals, Align::Stretch), totalsBox), 23 * base), Align::Start));

    // The blank test also covers unset notes, which is what allows the dereference inside the
    // block.
    if (!isBlank(purchase.notes)) {
        BoxStyle notesBox;
        notesBox.padding = QMarginsF(8, 8, 8, 8);
        notesBox.background = colors::kBand;
        notesBox.border = colors::kRule;
        notesBox.breakable = true; // long notes go on over the next page
        doc.body.append(gap(12));
        doc.body.append(box(column({text(QStringLiteral("ملاحظات الفاتورة:"), st(bold, 9)), gap(3),
                                    buildMultilineText(purchase.notes->trimmed(), regular, 8.5, colors::kDarkGrey)},
                                   Align::Stretch),
                            notesBox));
    }
    return doc;
}

// ---- thermal receipt -------------------------------------------------------

Document thermalPurchaseReceiptDocument(const DocumentContext& ctx, const QList<PurchaseItemModel>& items,
                                        int paperWidth, const PurchaseModel& purchase,
                                        const std::optional<PersonModel>& supplier,
                                        std::optional<double> overridePreviousBalance, const QDateTime& printTime)
{
    const bool wide = paperWidth == 80;
    // Picks the first size for the 80 mm roll and the second for the narrow one.
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    const QFont& medium = ctx.medium;
    const QFont& bold = ctx.bold;
    // Applies fixArabic itself, so callers pass raw text here, unlike the `cell` helper of the A4
    // invoice.
    auto line = [](const QString& s, const TextStyle& style, Align a = Align::Center) {
        return text(fixArabic(s), style, a);
    };
    // One line of the receipt with the label at the start and the value at the far end; each side
    // has its own style so that a value can stand out.
    auto pair = [&](const QString& label, const TextStyle& ls, const QString& value, const TextStyle& vs) {
        return row({line(label, ls, Align::Start), line(value, vs, Align::End)}, MainAlign::SpaceBetween,
                   VAlign::Center, 4);
    };
    auto solidRule = [] { return rule(1, Qt::black, 9); };

    Document doc;
    doc.title = purchaseDocumentTitle(purchase);
    doc.format = wide ? PageFormat::roll80(8) : PageFormat::roll57(8);
    // An alias of the body, so each append below goes straight into the document that is returned.
    QList<BlockPtr>& b = doc.body;

    // The shop name alone: this receipt prints no phone.
    const QString& shopName = ctx.branding.shopName;
    b.append(line(shopName.isEmpty() ? QStringLiteral("قسيمة شراء") : shopName, st(bold, sz(14, 11))));
    b.append(line(purchaseDocumentTitle(purchase), st(medium, sz(10, 8))));
    b.append(solidRule());

    const TextStyle nine = st(medium, 9);
    b.append(row({line(SmartFormatter::formatDateTime(purchase.date, ctx.options.use24HourClock), nine, Align::Start),
                  line(QStringLiteral("رقم: ") + purchaseDocumentNumber(purchase), nine, Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    if (supplier) {
        b.append(gap(2));
        b.append(line(QStringLiteral("المورد: ") + shortName(supplier->name), st(bold, sz(10, 8.5)), Align::Start));
    }
    b.append(solidRule());

    // Every line, those sent back in full too; columns from left to right,
    // the item name against the right edge of its cell.
    const TextStyle head = st(bold, sz(8, 6.5));
    const TextStyle cellStyle = st(medium, sz(9, 7.5));
    QList<QList<BlockPtr>> rows;
    for (const PurchaseItemModel& item : items) {
        const double net = netQuantity(item);
        // The amount below always uses the net quantity, and with nothing returned the net and the
        // bought quantity are the same number.
        BlockPtr quantity = line(SmartFormatter::format(item.returnedQuantity > 0 ? net : item.quantity), cellStyle);
        // The new column keeps the block made above as its first child: the right side is built in
        // full before `quantity` is assigned again. The returned amount thus stands under the net
        // one, as the narrow cell has no room for both side by side.
        if (item.returnedQuantity > 0)
            quantity =
                column({quantity,
                        line(QStringLiteral("(م: ") + formatPlainDecimal(item.returnedQuantity) + QLatin1Char(')'),
                             cellStyle)},
                       Align::Center);
        rows.append({line(SmartFormatter::format(item.costPrice * net), cellStyle), quantity,
                     line(SmartFormatter::format(item.costPrice), cellStyle),
                     line(shortName(item.productName), cellStyle, Align::Start)});
    }
    TableStyle ts;
    ts.headerBackground = QColor(0xE0, 0xE0, 0xE0);
    ts.cellPadding = QMarginsF(2, 2, 2, 2);
    // Widths, header cells and row cells share one order: amount, quantity, price, item. A change
    // to one of them has to be made in all three.
    b.append(table({{27}, {20}, {23}, {30}},
                   {line(QStringLiteral("الإجمالي"), head), line(QStringLiteral("الكمية"), head),
                    line(QStringLiteral("السعر"), head), line(QStringLiteral("الصنف"), st(bold, sz(9, 7.5)))},
                   rows, ts));
    b.append(solidRule());

    // Without a discount the sum before it would equal the total, so both lines are dropped and
    // only the total is printed.
    if (purchase.discount > 0) {
        const TextStyle m = st(medium, sz(11, 9));
        b.append(pair(QStringLiteral("المجموع:"), m, SmartFormatter::format(purchase.total + purchase.discount), m));
        b.append(pair(QStringLiteral("الخصم:"), m, SmartFormatter::format(purchase.discount), m));
    }
    b.append(pair(QStringLiteral("الإجمالي:"), st(bold, sz(12, 10)), SmartFormatter::format(purchase.total),
                  st(bold, sz(14, 10))));
    if (purchase.amountPaid > 0) {
        const TextStyle small = st(medium, sz(9, 7.5));
        // The method goes into the label in trimmed form; an unset or blank one gives the plain
        // label, without empty brackets.
        const QString label = isBlank(purchase.paymentMethod)
            ? QStringLiteral("المدفوع:")
            : QStringLiteral("المدفوع (") + purchase.paymentMethod->trimmed() + QStringLiteral("):");
        b.append(pair(label, small, SmartFormatter::format(purchase.amountPaid), small));
    }
    if (supplier) {
        const PurchaseBalances bal = purchaseBalances(purchase, supplier, overridePreviousBalance);
        b.append(dashedRule(0.5, 3, 3, 16));
        b.append(pair(QStringLiteral("الرصيد السابق:"), nine, SmartFormatter::format(bal.previous), nine));
        b.append(pair(QStringLiteral("الرصيد الكلي:"), st(bold, 9), SmartFormatter::format(bal.after), st(bold, 9)));
    }
    if (!isBlank(purchase.notes)) {
        b.append(solidRule());
        b.append(buildMultilineText(QStringLiteral("ملاحظات: ") + purchase.notes->trimmed(), medium, sz(8.5, 7)));
    }
    b.append(gap(6));
    b.append(line(SmartFormatter::formatDateTime(printTime, ctx.options.use24HourClock), st(medium, 8)));

    // The footer lines, or the program's name when the shop gave none.
    b.append(gap(4));
    const TextStyle fs = st(bold, 8, QColor(0x61, 0x61, 0x61));
    QStringList footer;
    // Lines are trimmed one by one and blank ones dropped. Splitting an empty text still gives one
    // empty piece, so this test is also what leaves `footer` empty for the fallback below.
    for (const QString& piece : ctx.branding.thermalFooter.trimmed().split(QLatin1Char('\n'))) {
        if (!piece.trimmed().isEmpty())
            footer << piece.trimmed();
    }
    if (footer.isEmpty())
        footer << QStringLiteral("ميرفاتو - Mervato");
    for (const QString& piece : footer) {
        b.append(line(piece, fs));
        b.append(gap(2));
    }
    b.append(gap(10));
    return doc;
}

} // namespace mervato::pdf
