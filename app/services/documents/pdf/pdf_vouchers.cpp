/*
 * Lays out a single vault transaction as a receipt for a thermal roll and has PdfService turn it
 * into a ReceiptResult. The entry point fetches fonts, branding and options as a context, and the
 * document builder then fills the body from top to bottom: shop, voucher kind, table of details,
 * amounts, footer. What the voucher says follows first from the transaction type and then from the
 * sign of its amount. That choice is made again for the heading, the person's label and the
 * amount's caption, so a new type has to be added to each of them.
 */
#include "pdf_vouchers.h"

#include "core/utils/formatters.h"
#include "pdf_ui_helpers.h"
#include "pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <algorithm>
#include <cmath>

namespace mervato::pdf {

namespace {

const QString kDebtIncrease = QStringLiteral("debt_increase");
const QString kDiscount = QStringLiteral("discount");

// A lead word before the first colon shorter than this is dropped.
constexpr qsizetype kLeadWordLimit = 15;

TextStyle st(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

bool isBlank(const std::optional<QString>& s)
{
    return !s || s->trimmed().isEmpty();
}

// Drops `mark` at the start of `text` and trims again.
bool dropLeading(QString& text, QChar mark)
{
    if (!text.startsWith(mark))
        return false;
    text = text.mid(1).trimmed();
    return true;
}

} // namespace

// Strips a short lead word and the person's name, which has a row of its own on the receipt. With
// the person "Ali", "Receipt: Ali - March rent" loses "Receipt:", then "Ali", then the dash, and
// "March rent" is left. "Receipt: Ali" ends up empty, which the caller has to handle.
QString voucherStatement(const QString& title, const std::optional<QString>& personName)
{
    QString t = title;
    if (!t.contains(QLatin1Char('\n'))) {
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        // The colon may have at most 14 characters before it; one further on is taken as part of
        // the sentence and nothing is cut.
        if (colon >= 0 && colon < kLeadWordLimit)
            t = t.mid(colon + 1).trimmed();
    }
    if (personName && !personName->isEmpty() && t.startsWith(*personName)) {
        t = t.mid(personName->size()).trimmed();
        if (!dropLeading(t, QLatin1Char('-')))
            dropLeading(t, QLatin1Char(':'));
    }
    return t;
}

QString voucherKind(const VaultTransactionModel& entry)
{
    // The type decides before the sign, so a debt or a discount keeps its name whatever the
    // amount. Among the other types, a zero amount falls with the payments.
    if (entry.type == kDebtIncrease)
        return QStringLiteral("تسجيل مديونية");
    if (entry.type == kDiscount)
        return QStringLiteral("تسوية حساب");
    return entry.amount > 0 ? QStringLiteral("سند قبض") : QStringLiteral("سند صرف");
}

Document thermalVoucherReceiptDocument(const DocumentContext& ctx, int paperWidth,
                                       const std::optional<QString>& personName, std::optional<double> remainingBalance,
                                       const VaultTransactionModel& entry, const std::optional<QString>& category)
{
    const bool wide = paperWidth == 80;
    auto sz = [wide](qreal w, qreal n) { return wide ? w : n; };
    const QFont& regular = ctx.regular;
    const QFont& bold = ctx.bold;
    auto line = [](const QString& s, const TextStyle& style, Align a = Align::Center) {
        return text(fixArabic(s), style, a);
    };
    // Label at the right edge, value at the left; `value` is laid out as given.
    auto pair = [](const QString& label, const QString& value, const TextStyle& style) {
        return row({text(fixArabic(label), style, Align::Start), text(value, style, Align::End)},
                   MainAlign::SpaceBetween, VAlign::Center, 4);
    };

    Document doc;
    doc.title = voucherKind(entry);
    doc.format = wide ? PageFormat::roll80(5) : PageFormat::roll58(5);
    QList<BlockPtr>& b = doc.body;

    // The branding texts, cleaned once more: a name that cleaned down to
    // nothing prints as "---", and so does a shop without phone.
    b.append(line(ctx.branding.shopName, st(bold, sz(16, 12))));
    const QString phone = fixArabic(ctx.branding.phone);
    if (!phone.isEmpty())
        b.append(line(phone, st(regular, sz(10, 8))));
    b.append(gap(8));
    b.append(rule(1, Qt::black, 16));
    b.append(gap(4));
    b.append(line(voucherKind(entry), st(bold, sz(14, 11))));
    b.append(line(QStringLiteral("رقم السند: ") + (entry.id ? QString::number(*entry.id) : QString()),
                  st(regular, sz(10, 8))));
    b.append(gap(8));

    // Details: the value column at the left (3 shares), the label at the right.
    const QString statement = voucherStatement(entry.title, personName);
    const TextStyle labelStyle = st(bold, sz(10, 8));
    const qreal valueSize = sz(10, 8);
    QList<QList<BlockPtr>> rows;
    // Puts the value first and the label second, the order of the columns below; the width loop
    // relies on it when it measures r.at(1).
    auto detail = [&](const QString& label, BlockPtr value) {
        rows.append({std::move(value), line(label, labelStyle)});
    };
    auto plainValue = [&](const QString& value) {
        return text(fixArabic(value), st(regular, valueSize), Align::Start);
    };

    detail(QStringLiteral("التاريخ"),
           plainValue(SmartFormatter::formatDateTime(entry.date, ctx.options.use24HourClock)));
    // No name leaves the row out, while an empty one prints as "---".
    if (personName) {
        QString label;
        if (entry.type == kDebtIncrease)
            label = QStringLiteral("على");
        else if (entry.type == kDiscount)
            label = QStringLiteral("للعميل");
        else
            label = entry.amount > 0 ? QStringLiteral("من") : QStringLiteral("إلى");
        detail(label, plainValue(shortName(*personName)));
    }
    // Both sides are cleaned before comparing, so a category that differs from the statement just
    // in diacritics or in the script of its digits is not printed twice.
    if (!isBlank(category) && fixArabic(*category) != fixArabic(statement))
        detail(QStringLiteral("التصنيف"), plainValue(*category));
    QString about = statement;
    // The statement is empty when the title held no more than the lead word and the name. Without
    // a person the full title is printed instead; with one, a set phrase chosen by the sign.
    if (about.isEmpty()) {
        if (!personName)
            about = entry.title;
        else
            about = entry.amount > 0 ? QStringLiteral("تحصيل رصيد") : QStringLiteral("سداد حساب");
    }
    detail(QStringLiteral("البيان"), buildMultilineText(about, regular, valueSize));
    if (entry.notes && !entry.notes->isEmpty() && *entry.notes != statement && !statement.contains(*entry.notes))
        detail(QStringLiteral("ملاحظات"), buildMultilineText(*entry.notes, regular, valueSize));

    TableStyle ts;
    ts.gridWidth = 0.5;
    ts.cellPadding = QMarginsF(4, 4, 4, 4);
    // The value takes three shares and the label one; on the narrow roll a
    // label is never broken inside its word: its column is at least as wide
    // as the widest label.
    const qreal inner = doc.format.width - doc.format.margins.left() - doc.format.margins.right();
    // The rows have to be complete by now, since a label added later would not be measured.
    qreal widestLabel = 0;
    for (const QList<BlockPtr>& r : rows)
        widestLabel = std::max(widestLabel, r.at(1)->naturalWidth());
    TableColumn valueColumn{1};
    TableColumn labelColumn;
    // The sum is the widest label, its side padding and 1 to spare. With an inner width of 120 and
    // a widest label of 30, a quarter would be 30, but the column becomes 39.
    labelColumn.fixed = std::max(inner / 4, widestLabel + ts.cellPadding.left() + ts.cellPadding.right() + 1);
    labelColumn.background = colors::kHeadBand;
    b.append(table({valueColumn, labelColumn}, {}, rows, ts));

    b.append(gap(12));
    b.append(rule(0.5, colors::kLightGreyText, 16));
    b.append(gap(4));

    QString amountLabel;
    if (entry.type == kDebtIncrease)
        amountLabel = QStringLiteral("قيمة الدين:");
    else if (entry.type == kDiscount)
        amountLabel = QStringLiteral("قيمة الخصم:");
    else
        amountLabel = entry.amount > 0 ? QStringLiteral("المبلغ المستلم:") : QStringLiteral("المبلغ المدفوع:");
    // The caption already says what kind of movement this is, so the amount is printed without its
    // sign; the balance below keeps its own.
    b.append(pair(amountLabel, ctx.money(std::abs(entry.amount)), st(bold, sz(14, 11))));
    if (remainingBalance) {
        b.append(gap(4));
        b.append(
            pair(entry.amount > 0 ? QStringLiteral("المديونية المتبقية:") : QStringLiteral("الرصيد المتبقي للمورد:"),
                 ctx.money(*remainingBalance), st(bold, sz(11, 9))));
    }

    b.append(gap(12));
    b.append(rule(1, Qt::black, 16));
    b.append(gap(4));
    b.append(line(QStringLiteral("شكراً لتعاملكم معنا"), st(regular, 10)));
    b.append(gap(4));
    const TextStyle footerStyle = st(bold, 10, QColor(0x61, 0x61, 0x61));
    const QString footer = ctx.branding.thermalFooter.trimmed();
    if (footer.isEmpty()) {
        b.append(line(QStringLiteral("ميرفاتو - Mervato"), footerStyle));
        b.append(gap(2));
    } else {
        for (const QString& piece : footer.split(QLatin1Char('\n'))) {
            // Blank lines are skipped before line() sees them, as fixArabic() would print each as
            // "---".
            if (piece.trimmed().isEmpty())
                continue;
            b.append(line(piece.trimmed(), footerStyle));
            b.append(gap(2));
        }
    }
    b.append(gap(10));
    return doc;
}

} // namespace mervato::pdf

namespace mervato {

ReceiptResult generateThermalVoucherReceipt(PdfService& service, int paperWidth,
                                            const std::optional<QString>& personName,
                                            std::optional<double> remainingBalance, const VaultTransactionModel& entry,
                                            const std::optional<QString>& category)
{
    ReceiptResult result;
    // The voucher names the regular face on its texts, not the receipts' medium one.
    const auto ctx = service.prepareContext(false, &result.error);
    // On failure the result carries just the error that prepareContext() was given to fill; on
    // success it is dropped and the one from layOutReceipt() is returned.
    if (!ctx)
        return result;
    return PdfService::layOutReceipt(
        pdf::thermalVoucherReceiptDocument(*ctx, paperWidth, personName, remainingBalance, entry, category));
}

} // namespace mervato
