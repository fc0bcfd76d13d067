/*
 * Builds two A4 reports as Document values, the analytics summary of a period and the sales and
 * profit per supplier, then renders them and opens the preview. A builder first completes a
 * HeaderInput and hands it to setFrame, then appends blocks to the body from top to bottom. Table
 * cells are listed from the left edge of the page, so the first thing a right-to-left reader sees
 * is the last cell in the code. The generate functions at the end get a context from the service,
 * render the built document and show it only when rendering succeeded.
 */
#include "pdf_analytics.h"

#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <cmath>

namespace mervato::pdf {

namespace {

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// A signed number for a right-to-left cell: a left-to-right mark before it
// keeps its sign in front.
QString signedNumber(const QString& number)
{
    return QChar(0x200E) + number;
}

// The left-to-right mark goes in front of number, space and unit together, so a negative amount
// keeps its minus ahead of the digits. Callers put the result straight into a cell and must not
// add a second mark.
QString amountText(double amount, const QString& unit)
{
    return signedNumber(SmartFormatter::format(amount) + QLatin1Char(' ') + unit);
}

// Fills in just the shop's own fields. The caller adds title, subtitle, person and date fields
// afterwards and must finish them before setFrame, which takes a copy of the header.
HeaderInput brandedHeader(const DocumentContext& ctx)
{
    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    return head;
}

// Sets the page format and the two callbacks that draw header and footer. The header is the same
// on every page, so its callback ignores both arguments, while the footer passes on the page
// number and the page count.
void setFrame(Document& doc, const DocumentContext& ctx, const HeaderInput& head)
{
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    const qreal base = ctx.base();
    doc.format = PageFormat::a4(16);
    // Captured by value, because the callbacks are stored in the document and may run after the
    // builder's locals are gone. A change to the header after this line would not show in print.
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    doc.footer = [regular, base, profile](int page, int count) {
        return buildFooter(page, count, regular, base, profile);
    };
}

// One line of summary figures spread across the width; the first stands at
// the right end.
BlockPtr cardLine(QList<BlockPtr> cards)
{
    // The list was passed by value, so replacing each card with its expanded form leaves the
    // caller's list as it was.
    for (BlockPtr& card : cards)
        card = expanded(card);
    return row(cards, MainAlign::SpaceBetween, VAlign::Center);
}

// A list section: heading, then a table of "#", a name and a value, the "#"
// at the right edge.
struct Section {
    // The field order matters: sections are built with positional braces, so a field added or
    // moved here shifts the values in each of those initialisers.
    QString heading;
    QString nameHeader;
    qreal nameWeight = 4;
    QString valueHeader;
    qreal valueWeight = 3;
    QColor colour; // invalid: black heading, grey header row
    QList<std::pair<QString, QString>> rows; // name, value
};

// Turns one section into a run of blocks for the document body. The caller passes only sections
// that have rows, as an empty one would still give a heading and a header row here.
QList<BlockPtr> sectionBlocks(const Section& section, const DocumentContext& ctx, bool last)
{
    const qreal base = ctx.base();
    // A default-made QColor is invalid, so a section that leaves the colour as {} takes the plain
    // look. A valid colour fills the header row, turns its text white and also colours the
    // heading.
    const bool coloured = section.colour.isValid();
    TableStyle style;
    style.gridWidth = 0.5;
    style.gridColor = Qt::black;
    style.headerBackground = coloured ? section.colour : QColor(0xF5, 0xF5, 0xF5);
    style.rowRule = QColor(0xE0, 0xE0, 0xE0);
    style.cellPadding = QMarginsF(3, 3, 3, 3);
    const TextStyle headStyle = st(ctx.bold, base - 1, coloured ? Qt::white : Qt::black);
    const TextStyle cellStyle = st(ctx.regular, base - 1);
    auto head = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    int number = 0;
    for (const auto& [name, value] : section.rows) {
        ++number;
        // Value, name, number: the same left-to-right order as the columns and header cells below,
        // and all three must change together. The value is used as it stands, since the section's
        // maker has already added any direction mark; the name still goes through fixName.
        // Numbering starts at 1 in each section.
        rows.append({text(value, cellStyle, Align::Center), text(fixName(name), cellStyle, Align::Center),
                     text(QString::number(number), cellStyle, Align::Center)});
    }
    // The heading and the space under it go onto the next page with the
    // start of the table, never alone at the foot of a page.
    BlockPtr heading = text(fixArabic(section.heading),
                            st(ctx.bold, base + 1, coloured ? section.colour : QColor(Qt::black)), Align::Start);
    heading->keepWithNext = true;
    BlockPtr space = gap(8);
    space->keepWithNext = true;
    // The number column comes last in the code so that it stands at the right edge, where
    // right-to-left reading begins.
    QList<BlockPtr> blocks{
        heading,
        space,
        table({{section.valueWeight}, {section.nameWeight}, {1, 40}},
              {head(section.valueHeader), head(section.nameHeader), head(QStringLiteral("#"))}, rows, style),
    };
    // The space between two sections belongs to the upper one, so the section flagged as last ends
    // without it.
    if (!last)
        blocks.append(gap(20));
    return blocks;
}

} // namespace

// ---- analytics summary --------------------------------------------------------------------------

Document analyticsSummaryDocument(const DocumentContext& ctx, const AnalyticsSummaryInput& in)
{
    const qreal base = ctx.base();
    const QFont regular = ctx.regular;
    const QFont bold = ctx.bold;
    const QString unit = ctx.options.currencySymbol;
    // Expenses come off the profit, not off the sales, and purchases play no part. With a profit
    // of 300 and expenses of 120 the final net profit is 180; it goes below zero when expenses are
    // larger.
    const double netProfit = in.totalProfit - in.totalExpenses;
    // The margin uses the profit before expenses: 240 of profit on 1000 of sales gives 24. With
    // zero or negative sales it is set to 0, which avoids a division by zero and a margin with a
    // misleading sign.
    const double margin = in.totalSales > 0 ? in.totalProfit / in.totalSales * 100.0 : 0.0;
    // Can be negative: 200 in and 250 out gives -50.
    const double vaultNet = in.vaultInflow - in.vaultOutflow;

    Document doc;
    doc.title = QStringLiteral("تقرير الإحصائيات - ") + in.periodLabel;
    HeaderInput head = brandedHeader(ctx);
    head.title = QStringLiteral("التقرير التحليلي");
    head.subtitle = QStringLiteral("الفترة: ") + in.periodLabel;
    head.personLabel = QStringLiteral("التاريخ");
    head.personName =
        SmartFormatter::formatDate(in.startDate) + QStringLiteral(" - ") + SmartFormatter::formatDate(in.endDate);
    setFrame(doc, ctx, head);

    // Binds the fonts, unit and base size shared by the figures below, so a call names only label,
    // amount and whether it is a total. It captures by reference and so must not outlive this
    // function.
    auto card = [&](const QString& label, double amount, bool isTotal = false) {
        return buildSummaryItem(label, bold, regular, unit, amount, base, isTotal);
    };

    // The margin as a summary figure with "%" for its unit, kept left to
    // right ("24 %") whatever the digits around it.
    auto marginCard = [&](double value) {
        // U+2066 opens a left-to-right isolate and U+2069 closes it. The pair must stay together,
        // or the direction would run on into whatever text follows; inside it the number stays to
        // the left of the percent sign.
        const QString figure = QChar(0x2066) + SmartFormatter::format(value) + QStringLiteral(" %") + QChar(0x2069);
        return column(
            {text(fixArabic(QStringLiteral("هامش الربح")), st(regular, base - 1.5, colors::kGrey), Align::Center),
             gap(4), text(figure, st(bold, base - 0.5), Align::Center)},
            Align::Center);
    };

    BoxStyle summaryBox;
    summaryBox.padding = QMarginsF(10, 10, 10, 10);
    summaryBox.background = colors::kBand;
    summaryBox.border = colors::kRule;
    doc.body.append(gap(10));
    // This box is printed for any input, even when the figures are all zero. The upper line holds
    // sales, purchases and expenses; the lower one goes from sales profit through the margin to
    // the net profit, which is marked as the total.
    doc.body.append(box(column({cardLine({card(QStringLiteral("إجمالي المبيعات"), in.totalSales),
                                          card(QStringLiteral("إجمالي المشتريات"), in.totalPurchases),
                                          card(QStringLiteral("إجمالي المصروفات"), in.totalExpenses)}),
                                rule(0.5, colors::kRule, 12),
                                cardLine({card(QStringLiteral("صافي ربح المبيعات"), in.totalProfit), marginCard(margin),
                                          card(QStringLiteral("صافي الربح النهائي"), netProfit, true)})}),
                        summaryBox));

    // One positive flow is enough to print the box, and then all three figures appear. With
    // nothing in and 50 out, it shows 0, 50 and a net of -50. With no movement both the box and
    // the gap above it are left out.
    if (in.vaultInflow > 0 || in.vaultOutflow > 0) {
        BoxStyle vaultBox;
        vaultBox.padding = QMarginsF(10, 10, 10, 10);
        vaultBox.background = QColor(0xE0, 0xF2, 0xF1);
        vaultBox.border = QColor(0x80, 0xCB, 0xC4);
        doc.body.append(gap(12));
        doc.body.append(box(column({text(fixArabic(QStringLiteral("ملخص حركة الخزينة الفردية")),
                                         st(bold, base, QColor(0x00, 0x4D, 0x40)), Align::Start),
                                    gap(8),
                                    cardLine({card(QStringLiteral("إجمالي الداخل"), in.vaultInflow),
                                              card(QStringLiteral("إجمالي الخارج"), in.vaultOutflow),
                                              card(QStringLiteral("صافي الحركة"), vaultNet, true)})}),
                            vaultBox));
    }

    // The same rule for the cash and credit split: a single positive figure brings in all four,
    // zeros included, so sales and purchases keep their two lines. Cards are captioned by payment
    // kind and are not added up again here.
    if (in.cashSales > 0 || in.creditSales > 0 || in.cashPurchases > 0 || in.creditPurchases > 0) {
        BoxStyle paymentBox;
        paymentBox.padding = QMarginsF(10, 10, 10, 10);
        paymentBox.background = Qt::white;
        paymentBox.border = colors::kRule;
        doc.body.append(gap(12));
        doc.body.append(box(column({cardLine({card(QStringLiteral("مبيعات نقدية"), in.cashSales),
                                              card(QStringLiteral("مبيعات آجلة"), in.creditSales)}),
                                    rule(0.5, colors::kRule, 12),
                                    cardLine({card(QStringLiteral("مشتريات نقدية"), in.cashPurchases),
                                              card(QStringLiteral("مشتريات آجلة"), in.creditPurchases)})}),
                            paymentBox));
    }

    // The list sections, in print order; each only when it has rows.
    const auto products = [](const QList<dataops::AlertProduct>& list, bool expiry) {
        QList<std::pair<QString, QString>> rows;
        // At most the first 15 products, in the order given; mid on a shorter list simply returns
        // what there is. Nothing is sorted here, so the list must arrive with the most important
        // products first.
        for (const dataops::AlertProduct& p : list.mid(0, 15)) {
            QString value;
            // The flag picks the value column. A product without an expiry date gets kBlank there
            // instead of a dereferenced empty optional; stock quantities get the left-to-right
            // mark because they may be negative.
            if (expiry)
                value = p.expiryDate ? SmartFormatter::formatDate(*p.expiryDate) : kBlank;
            else
                value = signedNumber(formatPlainDecimal(p.stock));
            rows.append({p.name, value});
        }
        return rows;
    };
    // All sections are collected first, empty ones too, and the loop at the end decides which are
    // printed. The order of the appends is therefore the order on paper.
    QList<Section> sections;
    {
        // The two trailing {} are the colour, left invalid for the plain look, and the rows, which
        // start empty and are filled below. The 5 to 2 weights give the product name more room
        // than in the other sections, whose ratio is 4 to 3.
        Section s{QStringLiteral("أكثر المنتجات مبيعاً:"),
                  QStringLiteral("المنتج"),
                  5,
                  QStringLiteral("الكمية المباعة"),
                  2,
                  {},
                  {}};
        // At most ten products. The quantity is cut to a whole number toward zero, not rounded, so
        // 7.9 prints as 7. It carries no currency unit because it counts items sold.
        for (const dataops::NamedAmount& item : in.topSellingProducts.mid(0, 10))
            s.rows.append({item.name, signedNumber(QString::number(qint64(std::trunc(item.amount))))});
        sections.append(s);
    }
    {
        Section s{QStringLiteral("أفضل العملاء (حجم الشراء):"),
                  QStringLiteral("العميل"),
                  4,
                  QStringLiteral("إجمالي الشراء"),
                  3,
                  {},
                  {}};
        // Unlike the product lists, this one is printed at full length, so any limit must be set
        // by whoever fills the input.
        for (const dataops::CustomerAmount& item : in.topCustomers)
            s.rows.append({item.customer.name, amountText(item.amount, unit)});
        sections.append(s);
    }
    {
        Section s{QStringLiteral("المنتجات الأكثر ربحية:"),
                  QStringLiteral("المنتج"),
                  4,
                  QStringLiteral("إجمالي الربح"),
                  3,
                  {},
                  {}};
        // The same cap of ten as for the best sellers, but here the amount is money and gets the
        // currency unit.
        for (const dataops::NamedAmount& item : in.topProfitableProducts.mid(0, 10))
            s.rows.append({item.name, amountText(item.amount, unit)});
        sections.append(s);
    }
    // The alert sections share the products helper and differ in caption, colour and flag. They
    // are complete when built, so their rows go straight into the initialiser.
    sections.append(Section{QStringLiteral("الأصناف المنتهية بالكامل (رصيد صفر):"), QStringLiteral("المنتج"), 4,
                            QStringLiteral("الكمية المتبقية"), 3, QColor(0xB7, 0x1C, 0x1C),
                            products(in.outOfStockProducts, false)});
    // The only call with the expiry flag set: the value column then holds dates, which is why its
    // header names the expiry date and not a quantity.
    sections.append(Section{QStringLiteral("أصناف منتهية الصلاحية أو قاربت على الانتهاء:"), QStringLiteral("المنتج"), 4,
                            QStringLiteral("تاريخ الصلاحية"), 3, QColor(0x6A, 0x1B, 0x9A),
                            products(in.expiringProducts, true)});
    sections.append(Section{QStringLiteral("تنبيهات المخزون (منتجات أوشكت على النفاد):"), QStringLiteral("المنتج"), 4,
                            QStringLiteral("الكمية المتبقية"), 3, QColor(0xC6, 0x28, 0x28),
                            products(in.lowStockProducts, false)});
    sections.append(Section{QStringLiteral("منتجات راكدة (لم تُبع منذ فترة):"), QStringLiteral("المنتج"), 4,
                            QStringLiteral("الكمية الحالية"), 3, QColor(0xEF, 0x6C, 0x00),
                            products(in.stagnantProducts, false)});
    {
        Section s{QStringLiteral("المصروفات حسب التصنيف:"),
                  QStringLiteral("التصنيف"),
                  4,
                  QStringLiteral("المبلغ"),
                  3,
                  {},
                  {}};
        // Every category is listed without a cap, so the rows account for all the expenses the
        // input breaks down.
        for (const dataops::NamedAmount& item : in.expensesByCategory)
            s.rows.append({item.name, amountText(item.amount, unit)});
        sections.append(s);
    }
    {
        Section s{QStringLiteral("أكبر الديون المستحقة على العملاء:"),
                  QStringLiteral("العميل"),
                  4,
                  QStringLiteral("الدين المستحق"),
                  3,
                  {},
                  {}};
        // A customer's balance is printed with its own sign, unlike the suppliers' below.
        for (const PersonModel& person : in.topDebtorCustomers)
            s.rows.append({person.name, amountText(person.balance, unit)});
        sections.append(s);
    }
    {
        Section s{QStringLiteral("أكبر الديون المستحقة للموردين:"),
                  QStringLiteral("المورد"),
                  4,
                  QStringLiteral("الدين المستحق"),
                  3,
                  {},
                  {}};
        // The sign is dropped because the heading already says who owes whom: a balance of -500
        // prints as 500.
        for (const PersonModel& person : in.topCreditorSuppliers)
            s.rows.append({person.name, amountText(std::abs(person.balance), unit)});
        sections.append(s);
    }
    // Lets the wide gap before the lists be added once, ahead of the first section that has rows.
    // If all lists are empty, the document ends after the boxes with no stray space.
    bool first = true;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const Section& section = sections.at(i);
        if (section.rows.isEmpty())
            continue;
        if (first) {
            doc.body.append(gap(20));
            first = false;
        }
        doc.body.append(sectionBlocks(section, ctx, i == sections.size() - 1));
    }
    return doc;
}

// ---- sales and profit per supplier --------------------------------------------------------------

Document supplierSalesProfitDocument(const DocumentContext& ctx, const QString& periodLabel,
                                     const QList<SupplierSalesReportGroup>& groups, double totalProfit,
                                     double totalQuantity, double totalSales, const QDate& today)
{
    const qreal base = ctx.base();
    const QFont regular = ctx.regular;
    const QFont bold = ctx.bold;
    const QString unit = ctx.options.currencySymbol;

    Document doc;
    doc.title = QStringLiteral("تقرير مبيعات وأرباح الموردين");
    HeaderInput head = brandedHeader(ctx);
    head.title = QStringLiteral("تقرير مبيعات وأرباح المنتجات حسب الموردين");
    head.subtitle = QStringLiteral("الفترة: ") + periodLabel;
    head.personLabel = QStringLiteral("عدد المجموعات");
    // Counts the groups passed in, so a group without a supplier counts as well.
    head.personName = QString::number(groups.size());
    head.dateLabel = QStringLiteral("تاريخ التقرير");
    // The date comes in as a parameter with the current day as its default, so a caller can fix it
    // and get the same header again.
    head.dateValue = SmartFormatter::formatDate(today);
    setFrame(doc, ctx, head);

    BoxStyle summaryBox;
    summaryBox.padding = QMarginsF(10, 10, 10, 10);
    summaryBox.background = colors::kBand;
    summaryBox.border = colors::kRule;
    // Built by hand because buildSummaryItem prints a currency amount, while this figure counts
    // pieces. The quantity is rounded to the nearest whole number with halves away from zero, so
    // 12.5 prints as 13.
    const BlockPtr pieces = column(
        {text(fixArabic(QStringLiteral("إجمالي القطع المباعة")), st(regular, 8, colors::kGrey), Align::Center), gap(4),
         text(fixArabic(QString::number(qint64(std::round(totalQuantity))) + QStringLiteral(" قطعة")), st(bold, 10),
              Align::Center)},
        Align::Center);
    doc.body.append(
        box(cardLine({buildSummaryItem(QStringLiteral("إجمالي المبيعات"), bold, regular, unit, totalSales, base),
                      buildSummaryItem(QStringLiteral("إجمالي الأرباح"), bold, regular, unit, totalProfit, base, true),
                      pieces}),
            summaryBox));
    doc.body.append(gap(16));

    // With no groups the page still carries its header, footer and summary box, and one padded
    // message takes the place of the tables.
    if (groups.isEmpty()) {
        doc.body.append(
            padded(text(fixArabic(QStringLiteral("لا توجد مبيعات مسجلة في هذه الفترة")), st(bold, 12), Align::Center),
                   QMarginsF(30, 30, 30, 30)));
        return doc;
    }

    // Columns from the left edge: margin, profit, sales, sell price, cost
    // price, quantity, name.
    const QList<TableColumn> widths{{0.9}, {1.2}, {1.2}, {1.0}, {1.0}, {0.8}, {2.5}};
    TableStyle style;
    style.gridWidth = 0.5;
    style.gridColor = Qt::black;
    style.headerBackground = colors::kHeadBand;
    style.cellPadding = QMarginsF(3, 3, 3, 3);
    const TextStyle headStyle = st(bold, 8);
    const TextStyle cellStyle = st(regular, 7.5);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    const QList<BlockPtr> header{headCell(QStringLiteral("هامش الربح")),      headCell(QStringLiteral("إجمالي الربح")),
                                 headCell(QStringLiteral("إجمالي المبيعات")), headCell(QStringLiteral("سعر البيع")),
                                 headCell(QStringLiteral("سعر التكلفة")),     headCell(QStringLiteral("الكمية")),
                                 headCell(QStringLiteral("اسم الصنف"))};
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };

    for (const SupplierSalesReportGroup& group : groups) {
        // A group without a supplier id collects sales not tied to a supplier. It is laid out like
        // the others and told apart only by the yellow tones of its band instead of blue.
        const bool withoutSupplier = !group.supplierId;
        BoxStyle band;
        band.padding = QMarginsF(8, 6, 8, 6);
        band.background = withoutSupplier ? QColor(0xFF, 0xF8, 0xE1) : QColor(0xE3, 0xF2, 0xFD);
        band.border = withoutSupplier ? QColor(0xFF, 0xE0, 0x82) : QColor(0x90, 0xCA, 0xF9);
        band.borderWidth = 1;
        // Name and phone are runs of one text, so they flow together while each keeps its own font
        // size and colour.
        QList<TextRun> name{{fixName(group.supplierName), st(bold, 10)}};
        // The optional is tested before it is read. A phone of spaces only counts as missing,
        // which avoids an empty pair of brackets after the name.
        if (group.phone && !group.phone->trimmed().isEmpty()) {
            name.append({QStringLiteral("      "), st(regular, 8)});
            name.append(
                {QStringLiteral("(") + fixArabic(*group.phone) + QStringLiteral(")"), st(regular, 8, colors::kGrey)});
        }
        const BlockPtr figures =
            row({text(fixArabic(QStringLiteral("المبيعات: ") + SmartFormatter::format(group.totalSales)
                                + QLatin1Char(' ') + unit),
                      st(regular, 8), Align::End),
                 gap(0, 8),
                 text(fixArabic(QStringLiteral("الربح: ") + SmartFormatter::format(group.totalProfit) + QLatin1Char(' ')
                                + unit),
                      st(bold, 9, QColor(0x2E, 0x7D, 0x32)), Align::End)},
                MainAlign::End, VAlign::Center);
        doc.body.append(gap(10));
        doc.body.append(box(row({text(name, Align::Start), figures}, MainAlign::SpaceBetween, VAlign::Center), band));
        doc.body.append(gap(4));

        QList<QList<BlockPtr>> rows;
        for (const SupplierProductSaleItem& item : group.items) {
            QString quantity = formatPlainDecimal(item.quantity);
            // The unit follows the number only when there is one, so no trailing space is left: 3
            // with the unit "kg" gives "3 kg".
            if (item.unit && !item.unit->isEmpty())
                quantity += QLatin1Char(' ') + *item.unit;
            // Worked out per item from its own profit and sales; an item with no positive sales
            // shows 0.0%.
            const double margin = item.sales > 0 ? item.profit / item.sales * 100.0 : 0.0;
            // One decimal, a half away from zero.
            const double rounded = std::round(margin * 10.0) / 10.0;
            // The cells follow the column list above, margin first and name last. Each figure that
            // may be negative gets the left-to-right mark; the quantity goes through fixArabic
            // instead, as its unit may be an Arabic word.
            rows.append({cell(signedNumber(QString::number(rounded, 'f', 1) + QStringLiteral("%"))),
                         cell(signedNumber(SmartFormatter::format(item.profit))),
                         cell(signedNumber(SmartFormatter::format(item.sales))),
                         cell(signedNumber(SmartFormatter::format(item.avgSellPrice))),
                         cell(signedNumber(SmartFormatter::format(item.avgCostPrice))), cell(fixArabic(quantity)),
                         cell(fixName(item.productName))});
        }
        doc.body.append(table(widths, header, rows, style));
        doc.body.append(gap(8));
    }
    return doc;
}

} // namespace mervato::pdf

namespace mervato {

// Runs the whole chain for the summary and returns the result in every case, so the caller can
// read the error when nothing was shown.
PdfResult generateAnalyticsSummaryReport(PdfService& service, const pdf::AnalyticsSummaryInput& in)
{
    PdfResult result;
    // The service writes its error straight into the result, so returning early here still reports
    // why no context was made.
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // Replaces the whole result, error included, with that of the rendering. The preview therefore
    // opens only for a finished document, under the same title the document itself carries.
    result = PdfService::render(pdf::analyticsSummaryDocument(*ctx, in));
    if (result.ok())
        service.showPdfPreview(QStringLiteral("تقرير الإحصائيات - ") + in.periodLabel, result.bytes);
    return result;
}

// Follows the same steps as the summary. The report date is not passed on, so the builder's
// default, the current day, is printed.
PdfResult generateSupplierSalesProfitReport(PdfService& service, const QString& periodLabel,
                                            const QList<SupplierSalesReportGroup>& groups, double totalProfit,
                                            double totalQuantity, double totalSales)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    result = PdfService::render(
        pdf::supplierSalesProfitDocument(*ctx, periodLabel, groups, totalProfit, totalQuantity, totalSales));
    if (result.ok())
        service.showPdfPreview(QStringLiteral("تقرير مبيعات وأرباح الموردين"), result.bytes);
    return result;
}

} // namespace mervato
