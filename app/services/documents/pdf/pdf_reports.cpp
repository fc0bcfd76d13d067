/*
 * Builds the stock-count report and the item movements report as page descriptions, and a sale
 * invoice as plain text. A column key ties the stock-count parts together: it selects the header,
 * width and place of a column, and it selects the value to print from a product. The document
 * builders print the products or movements they are given and do not look anything up themselves.
 * The two functions at the end first ask the service for a context, then build a document with it
 * and render that; without a context they return early. Apart from constant lookup tables, nothing
 * is kept between calls.
 */
#include "pdf_reports.h"

#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "pdf_sales.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <QLocale>
#include <algorithm>

namespace mervato::pdf {

namespace {

// Kept local to this file by the unnamed namespace; the purchase documents define a helper of the
// same name and signature in the same outer namespace, and the two would clash at link time
// without it.
TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// One possible column of the stock-count table. `key` is the name callers choose it by and must
// match a branch in cellText; `rank` alone decides the place on paper.
struct ColumnDef {
    QString key;
    QString header;
    TableColumn width;
    int rank; // lowest at the left edge
};

// Built once on the first call and then shared, so returning a reference is fine. Each rank is
// used once, which matters because the sort by rank does not keep the order of equal entries. A
// new column needs an entry here, a branch in cellText and an entry in inventoryReportColumns.
const QList<ColumnDef>& columnTable()
{
    static const QList<ColumnDef> table{
        {QStringLiteral("name"), QStringLiteral("المنتج"), {3}, 8},
        {QStringLiteral("barcode"), QStringLiteral("الباركود"), {1.5}, 7},
        {QStringLiteral("category"), QStringLiteral("التصنيف"), {1.5}, 6},
        {QStringLiteral("unit"), QStringLiteral("الوحدة"), {1}, 5},
        {QStringLiteral("quantity"), QStringLiteral("الكمية"), {1, 40}, 4},
        {QStringLiteral("cost_price"), QStringLiteral("سعر الشراء"), {0.8}, 3},
        {QStringLiteral("sell_price"), QStringLiteral("سعر البيع"), {0.8}, 2},
        {QStringLiteral("expected_profit"), QStringLiteral("الربح المتوقع"), {1}, 1},
        {QStringLiteral("expiry_date"), QStringLiteral("تاريخ الصلاحية"), {1}, 0},
    };
    return table;
}

// Gives the finished text of one cell, with Arabic already prepared for printing, so the caller
// adds it to the table as it is. A key without a branch gives the blank mark instead of failing.
QString cellText(const QString& key, const ProductModel& p)
{
    if (key == QLatin1String("name"))
        return fixName(p.name);
    if (key == QLatin1String("barcode"))
        return fixArabic(p.barcode.value_or(QString()));
    if (key == QLatin1String("category"))
        return fixArabic(p.category);
    if (key == QLatin1String("unit"))
        return fixArabic(p.unit.value_or(QString()));
    if (key == QLatin1String("quantity"))
        return formatPlainDecimal(p.stock);
    if (key == QLatin1String("cost_price"))
        return SmartFormatter::format(p.costPrice);
    if (key == QLatin1String("sell_price"))
        return SmartFormatter::format(p.price);
    // Profit over the whole stock, not per piece: bought at 10, sold at 15 with 4 in stock gives
    // 20.
    if (key == QLatin1String("expected_profit"))
        return SmartFormatter::format((p.price - p.costPrice) * p.stock);
    // An unset date and a set but invalid one both print as blank.
    if (key == QLatin1String("expiry_date"))
        return p.expiryDate && p.expiryDate->isValid() ? SmartFormatter::formatDate(*p.expiryDate) : kBlank;
    return kBlank;
}

// The locale is fixed, so digits and the AM/PM mark do not change with the language of the
// machine.
QString englishDateTime(const QDateTime& when, const QString& pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when, pattern);
}

} // namespace

QList<InventoryColumn> inventoryReportColumns()
{
    // The order here is only the order in which the choices are listed; the printed table sorts by
    // rank instead. Keys and headers must stay the same as in columnTable, since the keys chosen
    // from this list are looked up there.
    return {{QStringLiteral("barcode"), QStringLiteral("الباركود")},
            {QStringLiteral("name"), QStringLiteral("المنتج")},
            {QStringLiteral("category"), QStringLiteral("التصنيف")},
            {QStringLiteral("unit"), QStringLiteral("الوحدة")},
            {QStringLiteral("quantity"), QStringLiteral("الكمية")},
            {QStringLiteral("cost_price"), QStringLiteral("سعر الشراء")},
            {QStringLiteral("sell_price"), QStringLiteral("سعر البيع")},
            {QStringLiteral("expected_profit"), QStringLiteral("الربح المتوقع")},
            {QStringLiteral("expiry_date"), QStringLiteral("تاريخ الصلاحية")}};
}

QStringList defaultInventoryColumns()
{
    // Each of these must be a key of columnTable, as a key that is not found there is dropped
    // without notice.
    return {QStringLiteral("name"),       QStringLiteral("quantity"),        QStringLiteral("cost_price"),
            QStringLiteral("sell_price"), QStringLiteral("expected_profit"), QStringLiteral("expiry_date")};
}

QString movementTypeLabel(const QString& type)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("opening"), QStringLiteral("رصيد افتتاحي")},
        {QStringLiteral("sale"), QStringLiteral("مبيعات")},
        {QStringLiteral("purchase"), QStringLiteral("مشتريات")},
        {QStringLiteral("sale_return"), QStringLiteral("مرتجع مبيعات")},
        {QStringLiteral("purchase_return"), QStringLiteral("مرتجع مشتريات")},
        {QStringLiteral("adjustment"), QStringLiteral("تعديل مخزون")},
    };
    // The type itself is the fallback, so an unknown type is printed as stored and the row does
    // not lose its label.
    return labels.value(type, type);
}

QString movementsPeriodText(const std::optional<QDate>& start, const std::optional<QDate>& end)
{
    // Both ends are needed for a range; with only one of them set the text still speaks of the
    // whole period.
    if (!start || !end)
        return QStringLiteral("لكامل الفترة الزمنية");
    return QStringLiteral("من: ") + start->toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" إلى: ")
        + end->toString(QStringLiteral("yyyy/MM/dd"));
}

// ---- stock-count report ---------------------------------------------------------

Document inventoryReportDocument(const DocumentContext& ctx, const QList<ProductModel>& products,
                                 const QStringList& columnKeys, const QHash<qint64, QString>& supplierNames,
                                 const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont regular = ctx.regular;
    const QFont bold = ctx.bold;

    // The totals run over all products before any grouping, so the summary does not depend on
    // suppliers or on the chosen columns. With 4 pieces bought at 10 and sold at 15, cost is 40,
    // sale value 60 and profit 20.
    double costValue = 0;
    double saleValue = 0;
    for (const ProductModel& p : products) {
        costValue += p.costPrice * p.stock;
        saleValue += p.stock * p.price;
    }
    const double profit = saleValue - costValue;

    // Chosen columns by rank: the lowest at the left edge (tables are given
    // left to right).
    QList<ColumnDef> chosen;
    // Walking the table instead of the keys means that a repeated key gives one column, an unknown
    // key gives none, and the order of `columnKeys` has no effect.
    for (const ColumnDef& def : columnTable()) {
        if (columnKeys.contains(def.key))
            chosen.append(def);
    }
    // The rank puts the expiry date at the left edge and the product name at the right, so the
    // table reads from right to left. Choosing name, quantity and cost price gives cost price,
    // quantity, name from the left.
    std::sort(chosen.begin(), chosen.end(), [](const ColumnDef& a, const ColumnDef& b) { return a.rank < b.rank; });

    TableStyle tableStyle;
    tableStyle.gridWidth = 0.5;
    tableStyle.gridColor = Qt::black;
    tableStyle.headerBackground = colors::kHeadBand;
    tableStyle.cellPadding = QMarginsF(3, 3, 3, 3);
    QList<TableColumn> widths;
    QList<BlockPtr> header;
    // Widths and header cells are built in the same loop, and the rows below walk the same list,
    // so the three cannot get out of step.
    for (const ColumnDef& def : chosen) {
        widths.append(def.width);
        header.append(text(fixArabic(def.header), st(bold, 9), Align::Center));
    }
    // Each group gets its own table with the same columns and header. An empty group gives a table
    // with the header alone, which is how a report without products ends up when there are no
    // supplier names either.
    auto groupTable = [&](const QList<ProductModel>& group) {
        QList<QList<BlockPtr>> rows;
        rows.reserve(group.size());
        for (const ProductModel& p : group) {
            QList<BlockPtr> cells;
            for (const ColumnDef& def : chosen)
                cells.append(text(cellText(def.key, p), st(regular, 9), Align::Center));
            rows.append(cells);
        }
        return table(widths, header, rows, tableStyle);
    };
    // A band never ends a page while its table starts on the next.
    auto supplierBand = [&](const QString& name, qsizetype count) {
        // The space above and below belongs to the band itself, so it moves with the band when the
        // band goes to the next page.
        BlockPtr band = column({gap(16),
                                row({text(fixName(name), st(bold, 11), Align::Start),
                                     text(fixArabic(QStringLiteral("المنتجات: ") + QString::number(count)),
                                          st(regular, 9, colors::kGrey), Align::End)},
                                    MainAlign::SpaceBetween, VAlign::Center),
                                rule(0.5, colors::kRule, 4), gap(6)},
                               Align::Stretch);
        band->keepWithNext = true;
        return band;
    };

    Document doc;
    doc.title = QStringLiteral("تقرير جرد المخزون");
    doc.format = PageFormat::a4(16);
    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.title = QStringLiteral("تقرير جرد المخزون");
    // The header's person fields are reused for the number of products in the whole report.
    head.personLabel = QStringLiteral("عدد الأصناف");
    head.personName = QString::number(products.size());
    // Copies are captured because the callbacks live on in the returned Document, after the locals
    // of this function are gone.
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    doc.footer = [regular, base, profile, now](int page, int count) {
        return buildFooter(page, count, regular, base, profile, now);
    };

    BoxStyle summaryBox;
    summaryBox.padding = QMarginsF(10, 10, 10, 10);
    summaryBox.background = colors::kBand;
    summaryBox.border = colors::kRule;
    const QString unit = ctx.options.currencySymbol;
    doc.body.append(
        box(row({expanded(buildSummaryItem(QStringLiteral("إجمالي سعر الشراء"), bold, regular, unit, costValue, base)),
                 expanded(buildSummaryItem(QStringLiteral("إجمالي سعر البيع"), bold, regular, unit, saleValue, base)),
                 expanded(buildSummaryItem(QStringLiteral("إجمالي الربح المتوقع"), bold, regular, unit, profit, base,
                                           true))},
                MainAlign::SpaceBetween, VAlign::Center),
            summaryBox));
    doc.body.append(gap(20));

    // A flat list needs both conditions: no names given and no product with a supplier id. If
    // names were given but no product has a supplier, the grouped path runs and prints one band
    // for products without a supplier.
    const bool anySupplier =
        std::any_of(products.begin(), products.end(), [](const ProductModel& p) { return p.supplierId.has_value(); });
    if (supplierNames.isEmpty() && !anySupplier) {
        doc.body.append(groupTable(products));
        return doc;
    }

    // Groups in input order; ids sorted by supplier name (an unknown id as an
    // empty name), the group without supplier last.
    QList<qint64> ids;
    QHash<qint64, QList<ProductModel>> groups;
    QList<ProductModel> withoutSupplier;
    for (const ProductModel& p : products) {
        if (!p.supplierId) {
            withoutSupplier.append(p);
            continue;
        }
        // The test must come before the next use of `groups`, since operator[] inserts the key. It
        // lets each id into `ids` once, at its first appearance.
        if (!groups.contains(*p.supplierId))
            ids.append(*p.supplierId);
        groups[*p.supplierId].append(p);
    }
    // The stable sort keeps ids with equal names in the order they first appeared. This covers
    // unknown ids too: they all compare as empty and therefore come before the named suppliers.
    std::stable_sort(ids.begin(), ids.end(), [&supplierNames](qint64 a, qint64 b) {
        return QString::compare(supplierNames.value(a), supplierNames.value(b)) < 0;
    });
    for (qint64 id : ids) {
        // value() returns a temporary; binding it to a const reference keeps it alive until the
        // end of this loop pass.
        const QList<ProductModel>& group = groups.value(id);
        // An id without a name still gets a heading of its own, so id 12 is printed with the
        // number 12 in place of the name. The test is for presence, so a name stored as empty
        // stays empty.
        const QString name =
            supplierNames.contains(id) ? supplierNames.value(id) : QStringLiteral("مورد #") + QString::number(id);
        doc.body.append(supplierBand(name, group.size()));
        doc.body.append(groupTable(group));
    }
    // Kept out of the sorted ids, so this group comes last whatever the supplier names are.
    if (!withoutSupplier.isEmpty()) {
        doc.body.append(supplierBand(QStringLiteral("بدون مورد"), withoutSupplier.size()));
        doc.body.append(groupTable(withoutSupplier));
    }
    return doc;
}

// ---- item movements report ------------------------------------------------------

Document itemMovementsReportDocument(const DocumentContext& ctx, const ProductModel& product,
                                     const QList<ItemMovementModel>& movements, const std::optional<QDate>& start,
                                     const std::optional<QDate>& end, const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont regular = ctx.regular;
    const QFont bold = ctx.bold;
    // Formatted once, so the header and the product box show the same time.
    const QString builtAt = englishDateTime(now, QStringLiteral("yyyy/MM/dd hh:mm AP"));
    const QString unit = product.unit.value_or(QString());

    Document doc;
    doc.title = QStringLiteral("تقرير حركة الصنف");
    doc.format = PageFormat::a4(16);
    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.title = QStringLiteral("تقرير حركة الصنف");
    // The product fills the header's subtitle and person fields, and its unit goes into the phone
    // field, which is why the phone label is replaced as well.
    head.subtitle = product.name;
    head.personLabel = QStringLiteral("الصنف");
    head.personName = product.name;
    head.personPhone = unit;
    head.personPhoneLabel = QStringLiteral("الوحدة:");
    head.dateLabel = QStringLiteral("تاريخ التقرير");
    head.dateValue = builtAt;
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    doc.footer = [regular, base, profile, now](int page, int count) {
        return buildFooter(page, count, regular, base, profile, now);
    };

    // Product box: the product at the right end, the report's date and
    // period at the left end.
    BoxStyle productBox;
    productBox.padding = QMarginsF(10, 8, 10, 8);
    productBox.background = colors::kBand;
    productBox.border = colors::kRule;
    const BlockPtr right = column(
        {text(fixArabic(QStringLiteral("الصنف: ") + shortName(product.name)), st(bold, base + 2), Align::Start), gap(3),
         text(fixArabic(QStringLiteral("التصنيف: ") + product.category + QStringLiteral(" | الوحدة: ") + unit),
              st(regular, base), Align::Start)},
        Align::Start);
    const BlockPtr left =
        column({text(fixArabic(QStringLiteral("تاريخ التقرير: ") + builtAt), st(regular, base), Align::End), gap(3),
                text(fixArabic(QStringLiteral("الفترة: ") + movementsPeriodText(start, end)),
                     st(regular, base, colors::kBlue), Align::End)},
               Align::End);
    // The children of a row are placed from the right, so `right` comes first; table cells, by
    // contrast, are given from the left.
    doc.body.append(box(row({right, left}, MainAlign::SpaceBetween, VAlign::Center), productBox));
    doc.body.append(gap(20));

    // Header, footer and product box are already in place, so an empty period still gives a
    // complete page with this message instead of a table without rows. The dates only feed the
    // period text: the movements are printed as given and are not filtered here.
    if (movements.isEmpty()) {
        doc.body.append(text(fixArabic(QStringLiteral("لا توجد حركات مسجلة في هذه الفترة.")),
                             st(bold, base + 2, colors::kGrey), Align::Center));
        return doc;
    }

    // Columns from the left edge: date, notes, quantity, movement, #.
    const TextStyle headStyle = st(bold, base);
    const TextStyle cellStyle = st(regular, base);
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    rows.reserve(movements.size());
    // Rows are numbered from 1 in the order of the list, and nothing is sorted here, so the caller
    // decides the order of the movements.
    int number = 0;
    for (const ItemMovementModel& m : movements) {
        ++number;
        // Only an amount above zero gets a sign added here, so 5 is printed as +5. Zero gets none,
        // and a negative amount already carries its own.
        const QString quantity = (m.quantity > 0 ? QStringLiteral("+") : QString()) + formatPlainDecimal(m.quantity);
        // Trimming serves only the test; notes that are not blank keep their own spacing, and
        // blank ones become the blank mark.
        const QString notes = m.notes && !m.notes->trimmed().isEmpty() ? fixArabic(*m.notes) : kBlank;
        // Date and time are stacked in one cell: 2 March 2024 at 14:05 becomes 2024/03/02 over
        // 02:05 PM.
        const BlockPtr date = column({cell(englishDateTime(m.date, QStringLiteral("yyyy/MM/dd"))),
                                      cell(englishDateTime(m.date, QStringLiteral("hh:mm AP")))},
                                     Align::Stretch);
        rows.append({date, cell(notes), cell(quantity), cell(fixArabic(movementTypeLabel(m.type))),
                     cell(QString::number(number))});
    }
    TableStyle ts;
    ts.gridWidth = 0.5;
    ts.gridColor = Qt::black;
    ts.headerBackground = colors::kHeadBand;
    ts.headerRule = colors::kGrey;
    ts.rowRule = colors::kLightRule;
    ts.cellPadding = QMarginsF(3, 3, 3, 3);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    doc.body.append(
        table({{2.5}, {4}, {2}, {2.5}, {1, 30}},
              {headCell(QStringLiteral("التاريخ")), headCell(QStringLiteral("الملاحظات")),
               headCell(QStringLiteral("الكمية")), headCell(QStringLiteral("الحركة")), headCell(QStringLiteral("#"))},
              rows, ts));
    return doc;
}

// ---- plain-text invoice -------------------------------------------------------

QString saleInvoiceText(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                        std::optional<double> overridePreviousBalance, const SaleModel& sale,
                        const QString& currencySymbol)
{
    const auto money = [&currencySymbol](double amount) {
        return SmartFormatter::format(amount) + QLatin1Char(' ') + currencySymbol;
    };
    // In this function `rule` is a string of 26 dashes and `text` further down is the result; both
    // hide the layout functions of the same names, which plain text does not need.
    const QString rule(26, QLatin1Char('-'));
    QStringList lines;
    lines << QStringLiteral("فاتورة مبيعات رقم: ") + saleDocumentNumber(sale);
    lines << QStringLiteral("التاريخ: ") + SmartFormatter::formatDateTime(sale.date);
    if (customer) {
        lines << QStringLiteral("العميل: ") + customer->name;
        if (!customer->phone.isEmpty())
            lines << QStringLiteral("الهاتف: ") + customer->phone;
    }
    lines << rule;
    // One line per item: name, quantity, price and their product, so 3 pieces at 5 end in 15. The
    // currency follows the product only, not the single price.
    for (const SaleItemModel& item : items)
        lines << item.productName + QStringLiteral(" | ") + formatPlainDecimal(item.quantity) + QStringLiteral(" x ")
                + SmartFormatter::format(item.price) + QStringLiteral(" = ") + money(item.price * item.quantity);
    lines << rule;
    // `total` is the sum after the discount, so the discount is added back for the first figure:
    // 90 with a discount of 10 gives 100 here and 90 on the net line.
    lines << QStringLiteral("الإجمالي: ") + money(sale.total + sale.discount);
    if (sale.discount > 0)
        lines << QStringLiteral("الخصم: ") + money(sale.discount);
    lines << QStringLiteral("الصافي: ") + money(sale.total);
    const double balance = customer ? customer->balance : 0.0;
    // This also decides whether the paid amount is shown. Without an override, a customer whose
    // balance is zero gets none of the three lines, and neither does a sale without a customer.
    if (overridePreviousBalance || (customer && balance != 0)) {
        // Without an override the unpaid part of this sale is taken back out of the balance: a
        // balance of 170 with a total of 100 and 30 paid gives 170 - 70 = 100 as the previous one.
        const double previous = overridePreviousBalance.value_or(balance - (sale.total - sale.amountPaid));
        lines << QStringLiteral("رصيد سابق: ") + money(previous);
        lines << QStringLiteral("مدفوع: ") + money(sale.amountPaid);
        lines << QStringLiteral("الرصيد الحالي: ") + money(balance);
    }
    QString text;
    // The last line gets a line break too, so the text ends with one.
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace mervato::pdf

namespace mervato {

PdfResult generateInventoryReport(PdfService& service, const QList<ProductModel>& products,
                                  const QStringList& columnKeys, const QHash<qint64, QString>& supplierNames)
{
    PdfResult result;
    // The address of `result.error` is handed over so that a failure here can be reported through
    // the same result the caller gets back.
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // The whole result is replaced, so from here on success or failure is that of the rendering.
    // The report time is left to the default argument.
    result = PdfService::render(pdf::inventoryReportDocument(*ctx, products, columnKeys, supplierNames));
    // The preview opens only for a document that rendered; in both cases the caller gets the
    // result and can check it.
    if (result.ok())
        service.showPdfPreview(QStringLiteral("تقرير جرد المخزون"), result.bytes);
    return result;
}

// Runs the same steps as the inventory report but opens no preview, so showing or saving the
// rendered document is left to the caller. `start` and `end` must describe the period of
// `movements`, as they are only printed.
PdfResult generateItemMovementsReport(PdfService& service, const ProductModel& product,
                                      const QList<ItemMovementModel>& movements, const std::optional<QDate>& start,
                                      const std::optional<QDate>& end)
{
    PdfResult result;
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    return PdfService::render(pdf::itemMovementsReportDocument(*ctx, product, movements, start, end));
}

} // namespace mervato
