/*
 * Builds the papers for goods that came back from a sale, on A4 and on a roll, and the roll
 * quotation, each as a Document value that is only described here. Both return papers filter the
 * sale's lines through returnedLines and end with nullopt when none remain; the filtered list then
 * feeds the table rows and returnedTotal, so rows and sum cover the same lines. The quotation
 * takes its lines unfiltered and prints the stored total. Body blocks are appended in print order,
 * from top to bottom, and table cells run from left to right with the product name last.
 */
#include "pdf_sale_returns.h"

#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "pdf_sales.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"

namespace mervato::pdf {

namespace {

const QColor kOrangeBand{0xFF, 0xF3, 0xE0};
const QColor kOrange{0xFB, 0x8C, 0x00};
const QColor kFooterGrey{0x61, 0x61, 0x61};

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// One cleaned text of a roll.
BlockPtr line(const QString& s, const TextStyle& style, Align a = Align::Center)
{
    return text(fixArabic(s), style, a);
}

BlockPtr solidRule()
{
    return rule(1, Qt::black, 9);
}

// An empty name prints a fixed "unknown product" label instead of a blank cell; other names go
// through shortName.
QString productNameOr(const SaleItemModel& item)
{
    return item.productName.isEmpty() ? QStringLiteral("منتج غير معروف") : shortName(item.productName);
}

// Sets no header rule and no row rule, so both stay at TableStyle's defaults; the A4 table sets
// the two itself.
TableStyle rollTable()
{
    TableStyle ts;
    ts.headerBackground = colors::kHeadBand;
    ts.cellPadding = QMarginsF(2, 2, 2, 2);
    return ts;
}

} // namespace

// The test is strictly above 0, so a returned quantity of 0 or less drops the line. Items are
// copied whole, sold quantity included, and an empty result is what turns both return documents
// into nullopt.
QList<SaleItemModel> returnedLines(const QList<SaleItemModel>& items)
{
    QList<SaleItemModel> out;
    for (const SaleItemModel& item : items)
        if (item.returnedQuantity > 0)
            out << item;
    return out;
}

// Repeats the test of returnedLines, so the full list and the filtered one give the same sum.
// Returning 2 at 15 and 1 at 40 gives 70; an empty list gives 0.
double returnedTotal(const QList<SaleItemModel>& items)
{
    double total = 0;
    for (const SaleItemModel& item : items)
        if (item.returnedQuantity > 0)
            total += item.returnedQuantity * item.price;
    return total;
}

// ---- A4 partial-return report -----------------------------------------------------

std::optional<Document> partialReturnReportDocument(const DocumentContext& ctx,
                                                    const std::optional<PersonModel>& customer,
                                                    const QList<SaleItemModel>& items, const SaleModel& sale,
                                                    const QDateTime& printTime)
{
    const QList<SaleItemModel> returned = returnedLines(items);
    // Leaves before any layout work, so a caller must check the optional before using the
    // document.
    if (returned.isEmpty())
        return std::nullopt;
    const qreal base = ctx.base();

    // Must be complete before the header lambda below copies it; a later change to `head` would
    // not reach the page.
    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.personLabel = QStringLiteral("العميل");
    // Without a customer the header names a cash customer and the phone stays empty.
    head.personName = customer ? customer->name : QStringLiteral("عميل نقدًا");
    head.personPhone = customer ? customer->phone : QString();
    head.title = QStringLiteral("تقرير مرتجع جزئي");
    head.subtitle = QStringLiteral("مرتجع من فاتورة رقم: ") + saleDocumentNumber(sale);
    head.dateLabel = QStringLiteral("تاريخ الفاتورة الأصلية");
    head.dateValue = SmartFormatter::formatDate(sale.date);

    Document doc;
    doc.title = QStringLiteral("تقرير مرتجع جزئي");
    doc.format = PageFormat::a4(16);
    // Copies, not references: the lambdas below are stored in the returned Document and can run
    // after `ctx` and the locals are gone.
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    // The page number and count are ignored, so the header is the same on every page.
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    // `printTime` is captured as one fixed moment. Reading the clock inside the lambda could give
    // pages of one report different times.
    doc.footer = [regular, base, profile, printTime](int page, int count) {
        return buildFooter(page, count, regular, base, profile, printTime);
    };

    // Both sizes fixed, whatever the base size.
    const TextStyle headStyle = st(bold, 10);
    const TextStyle cellStyle = st(regular, 10);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    // Expects text that is ready to print: unlike headCell it does not call fixArabic, which is
    // why the product name goes through fixName first.
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    // The cell order must match the widths and headings of the table call below: value, price,
    // returned quantity, product. Returning 3 at 25 shows 75, 25 and 3.
    for (const SaleItemModel& item : returned)
        rows.append({cell(SmartFormatter::format(item.returnedQuantity * item.price)),
                     cell(SmartFormatter::format(item.price)), cell(formatPlainDecimal(item.returnedQuantity)),
                     cell(fixName(item.productName))});
    TableStyle tableStyle;
    tableStyle.headerBackground = colors::kHeadBand;
    tableStyle.headerRule = colors::kGrey;
    tableStyle.rowRule = colors::kLightRule;
    tableStyle.cellPadding = QMarginsF(4, 4, 4, 4);
    // Columns from left to right: the product stands at the right edge.
    doc.body.append(table({{1}, {1}, {1}, {2.7}},
                          {headCell(QStringLiteral("الإجمالي")), headCell(QStringLiteral("السعر")),
                           headCell(QStringLiteral("الكمية المرتجعة")), headCell(QStringLiteral("المنتج"))},
                          rows, tableStyle));
    doc.body.append(gap(12));

    // This box has a fixed width of 200, while its text follows the base size; the totals box of
    // the sale invoice scales its width with the base.
    BoxStyle totalBox;
    totalBox.padding = QMarginsF(8, 8, 8, 8);
    totalBox.background = kOrangeBand;
    totalBox.border = kOrange;
    doc.body.append(aligned(sized(box(buildSummaryTableRow(QStringLiteral("إجمالي المرتجع:"),
                                                           ctx.money(returnedTotal(returned)), bold, bold, base),
                                      totalBox),
                                  200),
                            Align::Start));
    return doc;
}

// ---- thermal partial-return receipt ----------------------------------------------------

std::optional<Document> thermalPartialReturnReceiptDocument(const DocumentContext& ctx,
                                                            const std::optional<PersonModel>& customer,
                                                            const QList<SaleItemModel>& items, const SaleModel& sale,
                                                            int paperWidth, const QDateTime& printTime)
{
    // Same filter and early exit as the A4 report, so both papers exist for the same sales.
    const QList<SaleItemModel> returned = returnedLines(items);
    if (returned.isEmpty())
        return std::nullopt;
    // Only exactly 80 selects the wide roll. Any other width, 58 for example, takes the 57 mm
    // format and the second size of each `sz` pair.
    const bool wide = paperWidth == 80;
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    // References are enough here: a roll sets no header or footer callback, so nothing in the
    // returned document points back to them.
    const QFont& medium = ctx.medium;
    const QFont& bold = ctx.bold;
    const bool use24 = ctx.options.use24HourClock;

    Document doc;
    doc.title = QStringLiteral("إيصال مرتجع جزئي");
    doc.format = wide ? PageFormat::roll80(8) : PageFormat::roll57(8);
    // An alias of the body; the order of the appends below is the order on paper.
    QList<BlockPtr>& b = doc.body;

    const QString& shopName = ctx.branding.shopName;
    b.append(line(shopName.isEmpty() ? QStringLiteral("فاتورة نقدية") : shopName, st(bold, sz(14, 10.5))));
    b.append(line(QStringLiteral("إيصال مرتجع جزئي"), st(medium, sz(10, 8))));
    if (!ctx.branding.phone.isEmpty())
        b.append(line(QStringLiteral("ت: ") + ctx.branding.phone, st(medium, sz(10, 7.5))));
    b.append(solidRule());

    const TextStyle small = st(medium, sz(9, 7.5));
    b.append(row({line(SmartFormatter::formatDateTime(sale.date, use24), small, Align::Start),
                  line(QStringLiteral("الفاتورة الأصلية: ") + saleDocumentNumber(sale), small, Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    // Without a customer the whole line and its gap are left out; the cash customer label appears
    // only on the A4 report.
    if (customer) {
        b.append(gap(2));
        b.append(line(QStringLiteral("العميل: ") + shortName(customer->name), st(bold, sz(9, 7.5)), Align::Start));
    }
    b.append(solidRule());

    const TextStyle head = st(bold, sz(8, 6.5));
    const TextStyle cellStyle = st(medium, sz(9, 7.5));
    QList<QList<BlockPtr>> rows;
    // Quantity stands before price here, the reverse of the A4 report, so rows cannot be shared
    // between the two tables without reordering.
    for (const SaleItemModel& item : returned)
        rows.append({line(SmartFormatter::format(item.price * item.returnedQuantity), cellStyle),
                     line(formatPlainDecimal(item.returnedQuantity), cellStyle),
                     line(SmartFormatter::format(item.price), cellStyle), line(productNameOr(item), cellStyle)});
    b.append(table({{1}, {1}, {1}, {2.5}},
                   {line(QStringLiteral("الإجمالي"), head), line(QStringLiteral("الكمية"), head),
                    line(QStringLiteral("السعر"), head), line(QStringLiteral("الصنف"), st(bold, sz(9, 7.5)))},
                   rows, rollTable()));
    b.append(solidRule());

    const TextStyle totalStyle = st(bold, sz(11, 9));
    b.append(row({line(QStringLiteral("إجمالي المرتجع:"), totalStyle, Align::Start),
                  line(ctx.money(returnedTotal(returned)), totalStyle, Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    b.append(gap(12));
    b.append(line(QStringLiteral("شكراً لتعاملكم معنا"), st(bold, sz(10, 8))));
    // The moment of printing; the date near the top is that of the original sale.
    b.append(line(QStringLiteral("تاريخ المرتجع: ") + SmartFormatter::formatDateTime(printTime, use24),
                  st(medium, sz(8, 6))));
    b.append(gap(10));
    return doc;
}

// ---- thermal quotation receipt -------------------------------------------------------------

Document thermalQuotationReceiptDocument(const DocumentContext& ctx, const std::optional<PersonModel>& customer,
                                         const QList<SaleItemModel>& items, int paperWidth, const SaleModel& quotation)
{
    // There is no early exit in this function: an empty item list still gives a quotation, with an
    // empty table and the stored total.
    const bool wide = paperWidth == 80;
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    const QFont& medium = ctx.medium;
    const QFont& bold = ctx.bold;

    Document doc;
    doc.title = QStringLiteral("عرض سعر");
    doc.format = wide ? PageFormat::roll80(8) : PageFormat::roll57(8);
    QList<BlockPtr>& b = doc.body;

    const QString& shopName = ctx.branding.shopName;
    // Headings, totals and footer use fixed sizes on both rolls; only the table text goes through
    // `sz`.
    b.append(line(shopName.isEmpty() ? QStringLiteral("عرض سعر") : shopName, st(bold, 14)));
    if (!ctx.branding.phone.isEmpty())
        b.append(line(QStringLiteral("ت: ") + ctx.branding.phone, st(medium, 10)));
    b.append(gap(5));
    b.append(line(QStringLiteral("عرض سعر مبدئي"), st(bold, 12)));
    b.append(solidRule());

    // The quotation's own number: the serial number, else the id; never the
    // invoice number.
    const QString number = quotation.serialNumber ? QString::number(*quotation.serialNumber)
        : quotation.id                            ? QString::number(*quotation.id)
                                                  : QString();
    const TextStyle small = st(medium, 9);
    b.append(row({line(SmartFormatter::formatDateTime(quotation.date, ctx.options.use24HourClock), small, Align::Start),
                  line(QStringLiteral("رقم: ") + number, small, Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    if (customer)
        b.append(line(QStringLiteral("العميل: ") + shortName(customer->name), st(bold, 10), Align::Start));
    // Presence decides, not the value: a stored 0 still prints the line, as 0 days.
    if (quotation.validityDays)
        b.append(
            line(QStringLiteral("صلاحية العرض: ") + QString::number(*quotation.validityDays) + QStringLiteral(" يوم"),
                 st(medium, 9)));
    b.append(solidRule());

    const TextStyle head = st(bold, sz(9, 7.5));
    const TextStyle cellStyle = st(medium, sz(10, 8.5));
    QList<QList<BlockPtr>> rows;
    // Each line is kept, even with a net of 0; the invoice and receipt of a sale skip such lines.
    for (const SaleItemModel& item : items) {
        const double net = item.quantity - item.returnedQuantity;
        // With 5 quoted and 2 returned, the cell stacks the net 3 above a bracketed note with the
        // 2, and the amount is the price times 3. With nothing returned the net equals the
        // quantity, so one line is enough.
        BlockPtr quantity = item.returnedQuantity > 0
            ? column({line(SmartFormatter::format(net), cellStyle),
                      line(QStringLiteral("(م: ") + formatPlainDecimal(item.returnedQuantity) + QLatin1Char(')'),
                           cellStyle)},
                     Align::Center)
            : line(SmartFormatter::format(item.quantity), cellStyle);
        rows.append({line(SmartFormatter::format(item.price * net), cellStyle), quantity,
                     line(productNameOr(item), cellStyle, Align::Start)});
    }
    // Both sets add up to 60. The narrow roll takes 5 from the name and gives 2 to the amount and
    // 3 to the quantity.
    const QList<TableColumn> columns =
        wide ? QList<TableColumn>{{20}, {10}, {30}} : QList<TableColumn>{{22}, {13}, {25}};
    b.append(table(columns,
                   {line(QStringLiteral("الإجمالي"), head), line(QStringLiteral("الكمية"), head),
                    line(QStringLiteral("الصنف"), st(bold, sz(10, 8.5)))},
                   rows, rollTable()));
    b.append(solidRule());

    // The stored total, not a sum of the rows above.
    b.append(row({line(QStringLiteral("الإجمالي:"), st(bold, 12), Align::Start),
                  line(SmartFormatter::format(quotation.total), st(bold, 14), Align::End)},
                 MainAlign::SpaceBetween, VAlign::Center, 4));
    b.append(gap(10));
    b.append(line(QStringLiteral("هذا عرض غير ملزم للطرفين"), st(medium, 9)));
    b.append(gap(4));
    // Blank pieces are dropped before the emptiness check, so a footer of only spaces and line
    // breaks also falls back to the default text. Two texts with an empty line between them print
    // as two lines.
    QStringList footer;
    for (const QString& piece : ctx.branding.thermalFooter.trimmed().split(QLatin1Char('\n')))
        if (!piece.trimmed().isEmpty())
            footer << piece.trimmed();
    if (footer.isEmpty())
        footer << QStringLiteral("ميرفاتو - Mervato");
    for (const QString& piece : footer) {
        b.append(line(piece, st(bold, 10, kFooterGrey)));
        b.append(gap(2));
    }
    b.append(gap(20));
    return doc;
}

} // namespace mervato::pdf
