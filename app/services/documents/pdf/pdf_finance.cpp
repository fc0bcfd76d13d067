/*
 * Builds the finance documents, A4 reports of vault movements and expenses and A5 vouchers for a
 * single transaction or expense, and opens them in the preview. Each builder fills a header, fixes
 * the page frame with setFrame and then appends the body blocks in reading order. The voucher for
 * a transaction takes its wording from the entry's type and sign, and its statement from the title
 * after helpers strip a short lead and the person's name. The generate functions wrap a builder in
 * a lambda and leave context, rendering, preview and error return to one shared function.
 */
#include "pdf_finance.h"

#include <QHash>

#include "core/utils/formatters.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <QHash>
#include <cmath>
#include <functional>

namespace mervato::pdf {

namespace {

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// Callers complete this header before they pass it to setFrame, which copies it. The person's
// phone is cleared here and no document below sets it again.
HeaderInput brandedHeader(const DocumentContext& ctx)
{
    HeaderInput head;
    head.shopAddress = ctx.branding.address;
    head.shopPhone = ctx.branding.phone;
    head.shopName = ctx.branding.shopName;
    head.logo = ctx.branding.logo;
    head.personPhone = QString();
    return head;
}

// Header and footer on every page of `format`.
void setFrame(Document& doc, const DocumentContext& ctx, const HeaderInput& head, const PageFormat& format,
              const QDateTime& now)
{
    const QFont bold = ctx.bold;
    const QFont regular = ctx.regular;
    const qreal base = ctx.base();
    doc.format = format;
    doc.header = [head, bold, regular, base](int, int) { return buildHeader(head, bold, regular, base); };
    const QVariantMap profile = ctx.options.companyProfile;
    // The moment is captured once, so every page's footer gets the same time even if rendering
    // takes a while. All captures are copies, since the callback is kept in the document after the
    // builder has returned.
    doc.footer = [regular, base, profile, now](int page, int count) {
        return buildFooter(page, count, regular, base, profile, now);
    };
}

// The light-grey box of a report's summary figures, spread evenly.
BlockPtr summaryBox(QList<BlockPtr> items)
{
    // Works on the function's own copy of the list. With a single item, as in the expenses report,
    // that one figure gets the whole line.
    for (BlockPtr& item : items)
        item = expanded(item);
    BoxStyle style;
    style.padding = QMarginsF(10, 10, 10, 10);
    style.background = colors::kBand;
    style.border = colors::kLightRule;
    return box(row(items, MainAlign::SpaceBetween, VAlign::Center), style);
}

// The shared look of the vault and expenses tables; a change here alters both. These lists can run
// over several pages, hence the repeated header row.
TableStyle reportTable()
{
    TableStyle style;
    style.gridWidth = 1;
    style.gridColor = Qt::black;
    style.headerBackground = QColor(0xEE, 0xEE, 0xEE);
    style.cellPadding = QMarginsF(5, 5, 5, 5);
    style.repeatHeader = true;
    return style;
}

// An id of 42 gives the label followed by 42; a record without an id gets kBlank after the label,
// so the line keeps its form.
QString recordNumber(const std::optional<qint64>& id)
{
    return QStringLiteral("رقم: ") + (id ? QString::number(*id) : kBlank);
}

// True for a missing text as well as for an empty one or one of spaces only. Callers rely on a
// false answer to dereference the optional.
bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// Drops everything up to and including the first colon when that colon stands near the start, and
// trims the rest. "Ref: rent" has its colon at index 3 and becomes "rent". If nothing follows the
// colon, the result is empty and the caller must supply a text.
QString withoutShortLead(const QString& title)
{
    // A title of several lines is kept whole, as a colon in its first line need not introduce all
    // that follows.
    if (title.contains(QLatin1Char('\n')) || title.contains(QLatin1Char('\r')))
        return title;
    const qsizetype colon = title.indexOf(QLatin1Char(':'));
    // The colon must be at index 0 to 14. One at index 15 or later is taken as part of the
    // sentence and the title stays as it is.
    if (colon < 0 || colon >= 15)
        return title;
    return title.mid(colon + 1).trimmed();
}

// Removes the name only at the very start of the text, with an exact match of case and spelling.
// For the name X, "X - rent" becomes "rent", while "rent for X" stays unchanged.
QString withoutPersonName(const QString& text, const QString& personName)
{
    // The empty name needs its own test because every string starts with an empty one; without it
    // the text would still be trimmed and could lose a leading dash or colon.
    if (personName.isEmpty() || !text.startsWith(personName))
        return text;
    QString rest = text.mid(personName.size()).trimmed();
    // Takes off one separator at most, a dash or a colon, so "-- rent" keeps its second dash.
    if (rest.startsWith(QLatin1Char('-')))
        rest = rest.mid(1).trimmed();
    else if (rest.startsWith(QLatin1Char(':')))
        rest = rest.mid(1).trimmed();
    return rest;
}

// The lead goes first because the name may stand behind it: with the name X, "Paid: X - rent"
// becomes "X - rent" and then "rent". Without a person the title is returned untouched, short lead
// included.
QString a5VoucherStatement(const QString& title, const std::optional<QString>& personName)
{
    if (!personName)
        return title;
    return withoutPersonName(withoutShortLead(title), *personName);
}

// ---- vault report --------------------------------------------------------------------

Document vaultReportDocument(const DocumentContext& ctx, const std::optional<QDateTime>& start,
                             const std::optional<QDateTime>& end, bool filtered,
                             const QList<VaultTransactionModel>& entries, double totalIncome, double totalExpenses,
                             double balance, const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    const QString unit = ctx.options.currencySymbol;

    Document doc;
    doc.title = QStringLiteral("تقرير الخزنة");
    HeaderInput head = brandedHeader(ctx);
    // The standard date field is emptied, and the period goes into the subtitle below.
    head.dateValue = QString();
    head.dateLabel = QString();
    head.personLabel = QStringLiteral("إجمالي العمليات");
    head.personName = QString::number(entries.size());
    // The period is printed only when both ends are known; with just one of them the subtitle
    // stays unset.
    if (start && end)
        head.subtitle = QStringLiteral("الفترة من: ") + SmartFormatter::formatDate(*start) + QStringLiteral(" إلى: ")
            + SmartFormatter::formatDate(*end);
    head.title = QStringLiteral("تقرير  العمليات المالية");
    setFrame(doc, ctx, head, PageFormat::a4(16), now);

    // The three figures are printed as passed in and are not added up from the entries. The
    // filtered flag changes only the caption of the last one: net of the period when set, overall
    // balance otherwise.
    doc.body.append(summaryBox(
        {buildSummaryItem(fixArabic(QStringLiteral("إجمالي الدخل")), bold, regular, unit, totalIncome, base),
         buildSummaryItem(fixArabic(QStringLiteral("إجمالي المصروفات")), bold, regular, unit, totalExpenses, base),
         buildSummaryItem(fixArabic(filtered ? QStringLiteral("صافي الفترة") : QStringLiteral("الرصيد الإجمالي")), bold,
                          regular, unit, balance, base, true)}));
    doc.body.append(gap(16));

    const TextStyle headStyle = st(bold, 9);
    const TextStyle cellStyle = st(regular, 9);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    // Dates, kinds and amounts repeat down a long log: equal texts of one
    // column share one block (laid out once at the column's width, painted
    // in each row).
    QHash<QString, BlockPtr> dates, kinds, amounts;
    auto shared = [&](QHash<QString, BlockPtr>& column, const QString& s) {
        // The index operator inserts a null pointer for a text not seen before, and the reference
        // then lets the new cell be stored in place. The reference stays good because making a
        // cell does not touch the map.
        BlockPtr& b = column[s];
        if (!b)
            b = cell(s);
        return b;
    };
    // Columns from the left edge: date, statement, kind, amount.
    QList<QList<BlockPtr>> rows;
    rows.reserve(entries.size());
    for (const VaultTransactionModel& e : entries) {
        // The sign becomes a word and the amount is printed without it: -50 reads as an expense of
        // 50, and zero counts as income. The statement gets a fresh cell each time, while the
        // other three columns go through the maps.
        rows.append({shared(dates, SmartFormatter::formatDate(e.date)), cell(fixArabic(e.title)),
                     shared(kinds, e.amount >= 0 ? QStringLiteral("دخل") : QStringLiteral("مصروف")),
                     shared(amounts, SmartFormatter::format(std::abs(e.amount)))});
    }
    doc.body.append(table({{1, 80}, {3}, {1}, {1}},
                          {headCell(QStringLiteral("التاريخ")), headCell(QStringLiteral("البيان")),
                           headCell(QStringLiteral("النوع")), headCell(QStringLiteral("المبلغ"))},
                          rows, reportTable()));
    return doc;
}

// ---- expenses report -----------------------------------------------------------------

Document expensesReportDocument(const DocumentContext& ctx, const QList<ExpenseModel>& expenses,
                                const QString& subtitle, const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;

    // Unlike the vault report, the total is added up here, so it always matches the listed rows.
    // An empty list gives 0 and a table with only its header.
    double total = 0;
    for (const ExpenseModel& e : expenses)
        total += e.amount;

    Document doc;
    doc.title = QStringLiteral("تقرير المصروفات");
    HeaderInput head = brandedHeader(ctx);
    // The time of printing, in the 12 or 24-hour form the options ask for. The footer gets the
    // same moment through setFrame, so the two agree.
    head.dateValue = SmartFormatter::formatDateTime(now, ctx.options.use24HourClock);
    head.dateLabel = QStringLiteral("تاريخ الطباعة");
    head.personLabel = QStringLiteral("إجمالي العدد");
    head.personName = QString::number(expenses.size());
    head.subtitle = subtitle;
    head.title = QStringLiteral("تقرير المصروفات");
    setFrame(doc, ctx, head, PageFormat::a4(16), now);

    doc.body.append(summaryBox({buildSummaryItem(fixArabic(QStringLiteral("إجمالي المصروفات")), bold, regular,
                                                 ctx.options.currencySymbol, total, base, true)}));
    doc.body.append(gap(20));

    const TextStyle headStyle = st(bold, 10);
    const TextStyle cellStyle = st(regular, 12);
    auto headCell = [&](const QString& s) { return text(fixArabic(s), headStyle, Align::Center); };
    auto cell = [&](const QString& s) { return text(s, cellStyle, Align::Center); };
    QList<QList<BlockPtr>> rows;
    rows.reserve(expenses.size());
    for (const ExpenseModel& e : expenses) {
        // Date, statement, category, amount, in the order of the columns below. The amount keeps
        // its sign here, whereas the vault report turns the sign into a word.
        rows.append({cell(SmartFormatter::formatDate(e.date)), cell(fixArabic(e.title)), cell(fixArabic(e.category)),
                     cell(SmartFormatter::format(e.amount))});
    }
    doc.body.append(table({{1, 100}, {3}, {1.5}, {1}},
                          {headCell(QStringLiteral("التاريخ")), headCell(QStringLiteral("البيان")),
                           headCell(QStringLiteral("الفئة")), headCell(QStringLiteral("المبلغ"))},
                          rows, reportTable()));
    return doc;
}

// ---- A5 vouchers -------------------------------------------------------------------------

Document transactionReceiptDocument(const DocumentContext& ctx, const VaultTransactionModel& entry,
                                    const std::optional<QString>& personName, std::optional<double> personBalance,
                                    const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    const QString unit = ctx.options.currencySymbol;
    const double amount = entry.amount;

    // The texts by type, then by the sign of the amount alone.
    QString title;
    QString personLabel;
    QString caption;
    // The type is tested before the sign, so a debt or a discount keeps its own wording whether
    // its amount is positive or negative. Only other types are split into receipt and payment
    // vouchers by the sign.
    if (entry.type == QLatin1String("debt_increase")) {
        title = QStringLiteral("تسجيل مديونية");
        personLabel = QStringLiteral("العميل");
        caption = QStringLiteral("قيمة الدين");
    } else if (entry.type == QLatin1String("discount")) {
        title = QStringLiteral("تسوية حساب");
        personLabel = QStringLiteral("العميل");
        caption = QStringLiteral("قيمة الخصم");
    } else if (amount > 0) {
        title = QStringLiteral("سند قبض");
        personLabel = QStringLiteral("مستلم من");
        caption = QStringLiteral("المبلغ المستلم");
    } else {
        title = QStringLiteral("سند صرف");
        personLabel = QStringLiteral("صرف إلى");
        caption = QStringLiteral("المبلغ المدفوع");
    }
    // These labels follow the sign alone and ignore the type chosen above, so a new type needs its
    // wording checked here as well.
    const QString nameLabel = amount > 0 ? QStringLiteral("الاسم:") : QStringLiteral("المورد:");
    const QString statementLabel = amount < 0 ? QStringLiteral("اسم المصروف:") : QStringLiteral("البيان:");
    const QString fallbackStatement = amount > 0 ? QStringLiteral("تحصيل رصيد") : QStringLiteral("سداد حساب");
    const QString balanceLabel =
        amount > 0 ? QStringLiteral("المديونية المتبقية:") : QStringLiteral("الرصيد المتبقي للمورد:");

    Document doc;
    doc.title = QStringLiteral("سند معاملة مالية");
    HeaderInput head = brandedHeader(ctx);
    head.isCompact = true;
    head.dateLabel = QStringLiteral("تاريخ السند");
    head.dateValue = SmartFormatter::formatDateTime(entry.date, ctx.options.use24HourClock);
    head.subtitle = recordNumber(entry.id);
    head.title = title;
    // With a person, the header shows the full name under the label chosen by type. Without one,
    // the same two fields show the kind of operation instead.
    if (personName) {
        head.personLabel = personLabel;
        head.personName = *personName;
    } else {
        head.personLabel = QStringLiteral("نوع العملية");
        head.personName = amount < 0 ? QStringLiteral("مصروف") : QStringLiteral("قبض");
    }
    setFrame(doc, ctx, head, PageFormat::a5(16), now);

    // Kept apart from the printed statement, because the notes are compared further down with what
    // is left of the title, not with a fallback phrase.
    const QString cleaned = a5VoucherStatement(entry.title, personName);
    QString statement = cleaned;
    // Stripping can leave nothing when the title held only a lead and the name. A voucher with a
    // person then gets the standard phrase for its sign; without a person the title was never
    // stripped, so it is used as it is.
    if (statement.trimmed().isEmpty())
        statement = personName ? fallbackStatement : entry.title;

    QList<BlockPtr>& b = doc.body;
    b.append(gap(10));
    if (personName) {
        // The body uses the shortened name, as the header already carries the full one.
        b.append(buildReceiptRowDetail(nameLabel, shortName(*personName), bold, regular, base));
        b.append(gap(5));
    }
    b.append(buildReceiptRowDetail(statementLabel, statement, bold, regular, base));
    // Notes are left out when the statement already contains them: with the statement "rent for
    // May", the note "rent" adds nothing. The blank test must come first, since the later ones
    // dereference the optional.
    if (!blank(entry.notes) && *entry.notes != cleaned && !cleaned.contains(*entry.notes)) {
        b.append(gap(5));
        b.append(buildReceiptRowDetail(QStringLiteral("ملاحظات:"), *entry.notes, bold, regular, base));
    }
    b.append(spring(1));
    // Printed without the sign; the caption and the voucher's title tell whether the money came in
    // or went out.
    b.append(buildAmountBox(SmartFormatter::format(std::abs(amount)), unit, bold, caption, base));
    // The balance box appears only when a balance was passed, so a known balance of 0 is still
    // printed. It keeps its sign, and zero takes the green tone together with positive values.
    if (personBalance) {
        BoxStyle style;
        style.padding = QMarginsF(16, 8, 16, 8);
        style.background = colors::kBand;
        style.border = colors::kLightRule;
        const QColor tone = *personBalance >= 0 ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36);
        b.append(gap(20));
        b.append(box(row({text(fixArabic(balanceLabel), st(bold, 11)),
                          text(SmartFormatter::format(*personBalance) + QLatin1Char(' ') + unit, st(bold, 12, tone),
                               Align::End)},
                         MainAlign::SpaceBetween, VAlign::Center),
                     style));
    }
    b.append(spring(1));
    return doc;
}

// The voucher for one expense. It has no person, so the header fields name the operation, and the
// amount is printed as stored, with any sign it has.
Document expenseReceiptDocument(const DocumentContext& ctx, const ExpenseModel& expense, const QDateTime& now)
{
    const qreal base = ctx.base();
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;

    Document doc;
    doc.title = QStringLiteral("سند صرف");
    HeaderInput head = brandedHeader(ctx);
    head.isCompact = true;
    head.dateLabel = QStringLiteral("تاريخ السند");
    head.dateValue = SmartFormatter::formatDateTime(expense.date, ctx.options.use24HourClock);
    head.subtitle = recordNumber(expense.id);
    head.personLabel = QStringLiteral("نوع العملية");
    head.personName = QStringLiteral("مصروف");
    head.title = QStringLiteral("سند صرف مصروف");
    setFrame(doc, ctx, head, PageFormat::a5(16), now);

    QList<BlockPtr>& b = doc.body;
    b.append(gap(20));
    // The category row is skipped when it would only repeat the title. Outer spaces are ignored in
    // the comparison, but case is not.
    if (expense.title.trimmed() != expense.category.trimmed()) {
        b.append(buildReceiptRowDetail(QStringLiteral("الفئة:"), expense.category, bold, regular, base));
        b.append(gap(8));
    }
    b.append(buildReceiptRowDetail(QStringLiteral("اسم المصروف:"), expense.title, bold, regular, base));
    b.append(spring(1));
    b.append(buildAmountBox(SmartFormatter::format(expense.amount), ctx.options.currencySymbol, bold,
                            QStringLiteral("المبلغ المدفوع"), base));
    b.append(spring(2));
    return doc;
}

} // namespace mervato::pdf

namespace mervato {

namespace {

// Lays the document out and, once made, opens it in the preview.
PdfResult preview(PdfService& service, const QString& title,
                  const std::function<pdf::Document(const pdf::DocumentContext&)>& build)
{
    PdfResult result;
    // If no context can be made, the builder is never called and the result goes back with the
    // error the service wrote into it.
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    // The builder runs here, before this function returns. That is what lets the callers below
    // capture their arguments by reference.
    result = PdfService::render(build(*ctx));
    if (result.ok())
        service.showPdfPreview(title, result.bytes);
    return result;
}

} // namespace

// Passes its arguments through to the builder and leaves out the time, so the builder's default
// applies.
PdfResult generateVaultReport(PdfService& service, const std::optional<QDateTime>& start,
                              const std::optional<QDateTime>& end, bool filtered,
                              const QList<VaultTransactionModel>& entries, double totalIncome, double totalExpenses,
                              double balance)
{
    return preview(service, QStringLiteral("تقرير الخزنة"), [&](const pdf::DocumentContext& ctx) {
        return pdf::vaultReportDocument(ctx, start, end, filtered, entries, totalIncome, totalExpenses, balance);
    });
}

PdfResult generateExpensesReport(PdfService& service, const QList<ExpenseModel>& expenses, const QString& subtitle)
{
    return preview(service, QStringLiteral("تقرير المصروفات"), [&](const pdf::DocumentContext& ctx) {
        return pdf::expensesReportDocument(ctx, expenses, subtitle);
    });
}

// The preview has one title for all transaction vouchers; the heading on the paper still varies
// with type and sign.
PdfResult generateTransactionReceipt(PdfService& service, const VaultTransactionModel& entry,
                                     const std::optional<QString>& personName, std::optional<double> personBalance)
{
    return preview(service, QStringLiteral("سند معاملة مالية"), [&](const pdf::DocumentContext& ctx) {
        return pdf::transactionReceiptDocument(ctx, entry, personName, personBalance);
    });
}

// The preview title matches the document's own title, while the heading on the page is the longer
// one set by the builder.
PdfResult generateExpenseReceipt(PdfService& service, const ExpenseModel& expense)
{
    return preview(service, QStringLiteral("سند صرف"),
                   [&](const pdf::DocumentContext& ctx) { return pdf::expenseReceiptDocument(ctx, expense); });
}

} // namespace mervato
