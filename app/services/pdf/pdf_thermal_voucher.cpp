/*
 * Lays out a small receipt for one vault transaction and has it rendered.
 * generateThermalVoucherReceipt gets the fonts, branding and options from the service as a
 * context, passes them to thermalVoucherDocument, and hands the finished document to
 * PdfService::render. The document is a list of blocks appended from top to bottom: shop heading,
 * voucher kind and number, details table, amount, optional balance, footer. The wording depends on
 * the entry's type first and on the sign of its amount otherwise, and this choice is repeated for
 * the kind, the person label and the amount label, so a new type has to be added to all three.
 */
#include "pdf_thermal_voucher.h"

#include "core/utils/formatters.h"
#include "pdf_finance.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/pdf_service.h"

#include <cmath>

namespace mervato::pdf {

namespace {

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

bool isType(const VaultTransactionModel& entry, const char* type)
{
    // An exact, case-sensitive comparison; an unknown type falls through to the wording chosen by
    // sign.
    return entry.type == QLatin1String(type);
}

} // namespace

QString thermalVoucherKind(const VaultTransactionModel& entry)
{
    if (isType(entry, "debt_increase"))
        return QStringLiteral("تسجيل مديونية");
    if (isType(entry, "discount"))
        return QStringLiteral("تسوية حساب");
    // 250 gives "سند قبض"; -250 gives "سند صرف", and so does 0.
    return entry.amount > 0 ? QStringLiteral("سند قبض") : QStringLiteral("سند صرف");
}

Document thermalVoucherDocument(const DocumentContext& ctx, int paperWidth, const std::optional<QString>& personName,
                                std::optional<double> personBalance, const VaultTransactionModel& entry,
                                const std::optional<QString>& category)
{
    // Font sizes and page format both hang on this flag, so they cannot disagree: a width of 72
    // gets the 58 mm roll together with the smaller sizes.
    const bool wide = paperWidth == 80;
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    const QString unit = ctx.options.currencySymbol;
    // Passes its text through fixArabic; code that calls text() directly has to do that itself for
    // Arabic wording.
    auto line = [](const QString& s, const TextStyle& style, Align a = Align::Center) {
        return text(fixArabic(s), style, a);
    };

    // What the voucher is for: the title without a short lead word, then
    // without the person's name.
    QString statement = withoutShortLead(entry.title);
    // Without a person there is no person row, so a name in the title stays in the statement.
    if (personName)
        statement = withoutPersonName(statement, *personName);

    Document doc;
    doc.title = thermalVoucherKind(entry);
    doc.format = wide ? PageFormat::roll80(5) : PageFormat::roll58(5);
    QList<BlockPtr>& b = doc.body;

    b.append(line(ctx.branding.shopName, st(bold, sz(16, 12))));
    if (!ctx.branding.phone.isEmpty())
        b.append(line(ctx.branding.phone, st(regular, sz(10, 8))));
    b.append(gap(8));
    b.append(rule(1, Qt::black, 16));
    b.append(gap(4));
    b.append(line(thermalVoucherKind(entry), st(bold, sz(14, 11))));
    // An entry without an id prints kBlank in place of the number.
    b.append(
        line(QStringLiteral("رقم السند: ") + (entry.id ? QString::number(*entry.id) : kBlank), st(regular, sz(10, 8))));
    b.append(gap(8));

    // Details: the value at the left (three shares), the label at the right.
    const TextStyle labelStyle = st(bold, sz(10, 8));
    const TextStyle valueStyle = st(regular, sz(10, 8));
    QList<QList<BlockPtr>> rows;
    auto addRow = [&](const QString& label, BlockPtr value) {
        // The order inside the row must match the column list given to table() below: the value
        // takes the column of weight 3, the label the one of weight 1, so the value gets three
        // quarters of the width.
        rows.append({value, text(fixArabic(label), labelStyle, Align::Center)});
    };
    addRow(QStringLiteral("التاريخ"),
           line(SmartFormatter::formatDateTime(entry.date, ctx.options.use24HourClock), valueStyle, Align::Start));
    if (personName) {
        QString label;
        if (isType(entry, "debt_increase"))
            label = QStringLiteral("على");
        else if (isType(entry, "discount"))
            label = QStringLiteral("للعميل");
        else
            label = entry.amount > 0 ? QStringLiteral("من") : QStringLiteral("إلى");
        addRow(label, line(*personName, valueStyle, Align::Start));
    }
    // Both sides go through fixArabic so that they are compared in the form they are printed in; a
    // category equal to the statement would show the same text twice.
    if (category && !category->isEmpty() && fixArabic(*category) != fixArabic(statement))
        addRow(QStringLiteral("التصنيف"), line(*category, valueStyle, Align::Start));
    QString shown = statement;
    // Stripping can leave nothing, for instance when the title was just a lead word and the
    // person's name. The full title is then printed if no person is given, else a general phrase
    // by the amount's sign.
    if (shown.isEmpty()) {
        if (!personName)
            shown = entry.title;
        else
            shown = entry.amount > 0 ? QStringLiteral("تحصيل رصيد") : QStringLiteral("سداد حساب");
    }
    addRow(QStringLiteral("البيان"), buildMultilineText(shown, regular, sz(10, 8), Qt::black, Align::Start));
    // Compared with the stripped statement, not with the fallback phrase in `shown`. A note
    // already contained in the statement is left out: "rent" is not repeated under "rent for May".
    if (entry.notes && !entry.notes->trimmed().isEmpty() && *entry.notes != statement
        && !statement.contains(*entry.notes))
        addRow(QStringLiteral("ملاحظات"),
               buildMultilineText(*entry.notes, regular, sz(10, 8), Qt::black, Align::Start));
    TableStyle details;
    details.gridWidth = 0.5;
    details.gridColor = Qt::black;
    details.cellPadding = QMarginsF(4, 4, 4, 4);
    details.repeatHeader = false;
    TableColumn labelColumn{1};
    labelColumn.background = QColor(0xE0, 0xE0, 0xE0);
    b.append(table({{3}, labelColumn}, {}, rows, details));

    b.append(gap(12));
    b.append(rule(0.5, QColor(0x9E, 0x9E, 0x9E), 16));
    b.append(gap(4));

    QString amountLabel;
    if (isType(entry, "debt_increase"))
        amountLabel = QStringLiteral("قيمة الدين:");
    else if (isType(entry, "discount"))
        amountLabel = QStringLiteral("قيمة الخصم:");
    else
        amountLabel = entry.amount > 0 ? QStringLiteral("المبلغ المستلم:") : QStringLiteral("المبلغ المدفوع:");
    const TextStyle amountStyle = st(bold, sz(14, 11));
    // The label already tells the direction, so the sign is dropped: an amount of -250 is printed
    // as 250 beside "المبلغ المدفوع:".
    b.append(
        row({text(fixArabic(amountLabel), amountStyle, Align::Start),
             text(SmartFormatter::format(std::abs(entry.amount)) + QLatin1Char(' ') + unit, amountStyle, Align::End)},
            MainAlign::SpaceBetween, VAlign::Center, 4));
    // Unlike the amount, the balance is printed with its own sign. A given balance of 0 still
    // prints this row; only an absent one leaves it out.
    if (personBalance) {
        const TextStyle balanceStyle = st(bold, sz(11, 9));
        b.append(gap(4));
        b.append(row({text(fixArabic(entry.amount > 0 ? QStringLiteral("المديونية المتبقية:")
                                                      : QStringLiteral("الرصيد المتبقي للمورد:")),
                           balanceStyle, Align::Start),
                      text(SmartFormatter::format(*personBalance) + QLatin1Char(' ') + unit, balanceStyle, Align::End)},
                     MainAlign::SpaceBetween, VAlign::Center, 4));
    }

    b.append(gap(12));
    b.append(rule(1, Qt::black, 16));
    b.append(gap(4));
    b.append(line(QStringLiteral("شكراً لتعاملكم معنا"), st(regular, 10)));
    b.append(gap(4));
    const TextStyle footerStyle = st(bold, 10, QColor(0x61, 0x61, 0x61));
    bool footerPrinted = false;
    // A footer of "A\n\n B " prints two lines, "A" and "B".
    for (const QString& piece : ctx.branding.thermalFooter.split(QLatin1Char('\n'))) {
        if (piece.trimmed().isEmpty())
            continue;
        b.append(line(piece.trimmed(), footerStyle));
        b.append(gap(2));
        footerPrinted = true;
    }
    // Splitting an empty text still yields one empty piece, so the list's size cannot show that
    // the footer was blank; the flag covers both an empty footer and one made of blank lines.
    if (!footerPrinted) {
        b.append(line(QStringLiteral("ميرفاتو - Mervato"), footerStyle));
        b.append(gap(2));
    }
    b.append(gap(10));
    return doc;
}

} // namespace mervato::pdf

namespace mervato {

PdfResult generateThermalVoucherReceipt(PdfService& service, int paperWidth, const std::optional<QString>& personName,
                                        std::optional<double> personBalance, const VaultTransactionModel& entry,
                                        const std::optional<QString>& category)
{
    PdfResult result;
    // On failure prepareContext has been given result.error to fill, and that result is returned
    // without rendering. The context must exist before the layout, which takes its fonts and
    // branding from it.
    const auto ctx = service.prepareContext(false, &result.error);
    if (!ctx)
        return result;
    return PdfService::render(
        pdf::thermalVoucherDocument(*ctx, paperWidth, personName, personBalance, entry, category));
}

} // namespace mervato
