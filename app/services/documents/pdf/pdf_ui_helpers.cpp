/*
 * Turns the shop profile into branding data and builds the block trees that documents place on
 * their pages. Nothing is drawn here: each builder returns a BlockPtr put together from text, row,
 * column, box and gap blocks. Font sizes are offsets from the caller's `base`, so one number
 * scales the type of a piece. Most text is cleaned on the way in with fixArabic() or fixName();
 * both turn a blank text into "---", so a later test for a missing value has to compare with
 * kBlank.
 */
#include "pdf_ui_helpers.h"

#include "services/auth/logo_file.h"

#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "pdf_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace mervato::pdf {

// The currency symbol is appended as the options hold it, without fixArabic(); a caller that needs
// cleaned text has to clean the result.
QString DocumentContext::money(double amount) const
{
    return SmartFormatter::format(amount) + QLatin1Char(' ') + options.currencySymbol;
}

namespace {

TextStyle style(const QFont& font, qreal size, const QColor& color = Qt::black)
{
    return TextStyle{font, size, color};
}

// Reads the footer from the profile itself, not from Branding. An absent key gives an empty list,
// which buildFooter() takes as the sign to print the program name instead. Blank lines go here:
// "A", a blank line and " B " come out as "A" and "B".
QStringList footerLines(const QVariantMap& profile)
{
    QStringList lines;
    const QString footer = profile.value(QStringLiteral("thermal_footer")).toString().trimmed();
    for (const QString& line : footer.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

} // namespace

std::optional<Branding> brandingData(const QVariantMap& profile, QString* error)
{
    // Absent keys read as empty; a value of another kind than text is an error.
    bool ok = true;
    // Remembers a failure in `ok` and goes on reading, so that one check after the last read
    // covers every key. `error` names the first bad key, since later ones find `ok` already false.
    // `present` tells an absent key from one stored as null, although both read as empty.
    auto read = [&](const QString& key, bool* present = nullptr) -> QString {
        const auto it = profile.constFind(key);
        if (present)
            *present = it != profile.cend();
        if (it == profile.cend() || it->isNull())
            return QString();
        if (it->typeId() != QMetaType::QString) {
            if (ok && error)
                *error = QStringLiteral("company profile value \"%1\" is not text").arg(key);
            ok = false;
            return QString();
        }
        return it->toString();
    };

    Branding b;
    bool hasName = false;
    const QString name = read(QStringLiteral("shop_name"), &hasName);
    // The default name stands in for an absent key alone. A shop_name stored empty or null counts
    // as present and prints as "---".
    b.shopName = fixArabic(hasName ? name : QStringLiteral("Mervato"));
    b.address = fixArabic(read(QStringLiteral("shop_address")));
    b.phone = fixArabic(read(QStringLiteral("phone")));
    b.taxNumber = fixArabic(read(QStringLiteral("tax_number")));
    // The path stays uncleaned, because fixArabic() could drop or change characters in it and the
    // file would not be found.
    const QString logoPath = read(QStringLiteral("logo_path"));
    // Trimmed but not cleaned: fixArabic() would turn an empty footer into "---" and hide from the
    // voucher receipt that there is none.
    b.thermalFooter = read(QStringLiteral("thermal_footer")).trimmed();
    if (!ok)
        return std::nullopt;

    // A logo that is no regular file of a logo's size (a device, a pipe, a
    // folder, a huge file a restored profile names) is left out.
    if (!logoPath.isEmpty() && QFileInfo::exists(logoPath)) {
        QString why;
        const std::optional<QByteArray> bytes = logo::readFile(logoPath, &why);
        if (!bytes) {
            qCDebug(lcDocuments).noquote() << "Error loading logo:" << why;
        } else if (!b.logo.loadFromData(*bytes)) {
            qCDebug(lcDocuments).noquote() << "Error loading logo:" << QStringLiteral("not a readable image");
            b.logo = QImage();
        }
    }
    return b;
}

BlockPtr buildHeader(const HeaderInput& in, const QFont& boldFont, const QFont& regularFont, qreal base)
{
    // The header repeats on every page: each of its texts is held to a
    // name's length, so that however long a stored name, address or title
    // is, the header leaves the page room for its body.
    const QString title = fixName(in.title);
    // No subtitle and a blank one differ: the first leaves the line out, the second prints as
    // "---".
    const std::optional<QString> subtitle = in.subtitle ? std::optional<QString>(fixName(*in.subtitle)) : std::nullopt;
    const QString shopName = fixName(in.shopName);
    const QString shopPhone = fixName(in.shopPhone);
    const QString shopAddress = fixName(in.shopAddress);
    const QString personLabel = fixName(in.personLabel);
    const QString personName = fixName(in.personName);
    const QString personPhone = fixName(in.personPhone);
    const QString dateValue = fixName(in.dateValue);
    const QString dateLabel = fixName(in.dateLabel);

    // Shop block: name, phone, address.
    QList<BlockPtr> shop{text(shopName, style(boldFont, base + 6), Align::Start, 2)};
    if (!shopPhone.isEmpty())
        shop.append(text(QStringLiteral("هاتف: ") + shopPhone, style(regularFont, base - 1, colors::kGrey)));
    if (!in.isCompact && !shopAddress.isEmpty())
        shop.append(text(QStringLiteral("العنوان: ") + shopAddress, style(regularFont, base - 1, colors::kGrey)));

    // Title block at the far (left) end.
    BoxStyle titleBox;
    titleBox.padding = QMarginsF(10, 2, 10, 2);
    titleBox.border = colors::kRule;
    titleBox.borderWidth = 0.8;
    QList<BlockPtr> titleColumn{
        box(text(title, style(boldFont, base + (in.isCompact ? 3 : 6)), Align::Center), titleBox)};
    if (subtitle) {
        titleColumn.append(gap(5));
        titleColumn.append(text(*subtitle, style(boldFont, base + 1, colors::kDarkGrey), Align::End));
    }

    BlockPtr top = row({image(in.logo, 60, 60, 4, colors::kBand), gap(0, 15), expanded(column(shop, Align::Start)),
                        gap(0, 10), column(titleColumn, Align::End)},
                       MainAlign::Start, VAlign::Top);

    // Information strip: the person at the start, the date at the end.
    QList<TextRun> person{{personLabel + QStringLiteral(": "), style(regularFont, base - 1, colors::kGrey)},
                          {personName, style(boldFont, base)}};
    // fixName() has already turned a missing phone into "---", so it is the comparison with kBlank
    // that leaves the phone out. The date below is tested in the same way.
    if (!personPhone.isEmpty() && personPhone != kBlank)
        person.append({QStringLiteral(" | ") + in.personPhoneLabel + QLatin1Char(' ') + personPhone,
                       style(regularFont, base - 1, colors::kBlueGrey)});
    QList<BlockPtr> stripItems{text(person)};
    if (!dateValue.isEmpty() && dateValue != kBlank) {
        stripItems.append(filledRect(1, 10, colors::kRule));
        stripItems.append(text({{dateLabel + QStringLiteral(": "), style(regularFont, base - 1, colors::kGrey)},
                                {dateValue, style(boldFont, base)}}));
    }
    BoxStyle stripBox;
    stripBox.padding = QMarginsF(10, 5, 10, 5);
    stripBox.background = colors::kBand;
    stripBox.border = colors::kRule;
    BlockPtr strip = box(row(stripItems, MainAlign::SpaceBetween, VAlign::Center), stripBox);

    return column({top, gap(8), strip, gap(8)}, Align::Stretch);
}

BlockPtr buildFooter(int page, int pageCount, const QFont& font, qreal base, const QVariantMap& profile,
                     const QDateTime& now)
{
    // The C locale keeps the digits Western whatever the system's locale is.
    const QString time = QLocale::c().toString(now, QStringLiteral("yyyy/MM/dd HH:mm"));
    const QStringList lines = footerLines(profile);
    QList<BlockPtr> items{rule(0.5, colors::kRule), gap(5)};
    for (const QString& line : lines) {
        items.append(text(fixArabic(line), style(font, base - 2, colors::kGrey), Align::Center));
        items.append(gap(2));
    }
    if (!lines.isEmpty())
        items.append(gap(5));
    QString pageText = QStringLiteral("صفحة %1 من %2").arg(page).arg(pageCount);
    // Without footer lines of its own the shop gets the program name in front of the page count.
    if (lines.isEmpty())
        pageText = QStringLiteral("Mervato | ") + pageText;
    const TextStyle small = style(font, base - 2, colors::kLightGreyText);
    items.append(
        row({text(fixArabic(pageText), small), text(fixArabic(QStringLiteral("تاريخ الطباعة: ") + time), small)},
            MainAlign::SpaceBetween, VAlign::Center));
    return column(items, Align::Stretch);
}

BlockPtr buildSummaryTableRow(const QString& label, const QString& value, const QFont& font, const QFont& totalFont,
                              qreal base, bool isTotal)
{
    BlockPtr l = text(fixArabic(label), style(font, base - 1, isTotal ? Qt::black : colors::kGrey));
    BlockPtr v = text(value, style(isTotal ? totalFont : font, base - 0.5, isTotal ? Qt::black : colors::kNearBlack));
    // The space above and below grows with the type: 2 for a base of 10.
    const qreal pad = 0.2 * base;
    return padded(row({l, v}, MainAlign::SpaceBetween, VAlign::Center, 6), QMarginsF(8, pad, 8, pad));
}

// Codes match without regard to case, and an unknown code is printed as it came, after cleaning.
// An empty code gives "---", and the word for cash loses its tanween, as fixArabic() strips
// diacritics.
QString paymentTypeText(const QString& code)
{
    const QString lower = code.toLower();
    QString textOut = code;
    if (lower == QLatin1String("cash"))
        textOut = QStringLiteral("نقدًا");
    else if (lower == QLatin1String("credit"))
        textOut = QStringLiteral("آجل");
    else if (lower == QLatin1String("partial"))
        textOut = QStringLiteral("دفع جزئي");
    return fixArabic(textOut);
}

BlockPtr buildMultilineText(const QString& value, const QFont& font, qreal size, const QColor& color, Align align)
{
    const QString clean = fixArabic(value);
    const TextStyle st = style(font, size, color);
    if (!clean.contains(QLatin1Char('\n')))
        return text(clean, st, align);
    const QStringList lines = clean.split(QLatin1Char('\n'));
    QList<BlockPtr> items;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Cleaning leaves a blank line empty; a single space stands in for it, so that it is laid
        // out as a line of its own. For "a", a blank line and "b" the column holds three texts
        // with a gap of 2 between neighbours.
        items.append(text(lines.at(i).isEmpty() ? QStringLiteral(" ") : lines.at(i), st, align));
        if (i + 1 < lines.size())
            items.append(gap(2));
    }
    return column(items, Align::Stretch);
}

// Amount and unit are cleaned apart, so a blank unit shows as "---" after the amount.
// buildSummaryItem() cleans them as one text, where a blank unit simply disappears.
BlockPtr buildAmountBox(const QString& amountText, const QString& unit, const QFont& font, const QString& caption,
                        qreal base)
{
    return column(
        {gap(20), text(fixArabic(caption), style(font, base - 1, colors::kGrey), Align::Center), gap(2),
         text(fixArabic(amountText) + QLatin1Char(' ') + fixArabic(unit), style(font, base + 10), Align::Center),
         gap(4), filledRect(80, 1, colors::kLightRule), gap(20)},
        Align::Center);
}

// `value` goes in raw because buildMultilineText() cleans it. With top alignment the label stays
// level with the first line of a value that has several.
BlockPtr buildReceiptRowDetail(const QString& label, const QString& value, const QFont& labelFont,
                               const QFont& valueFont, qreal base)
{
    BlockPtr r = row({text(fixArabic(label), style(labelFont, base, colors::kGrey)), gap(0, 16),
                      buildMultilineText(value, valueFont, base)},
                     MainAlign::Center, VAlign::Top);
    return padded(r, QMarginsF(0, 3, 0, 3));
}

BlockPtr buildSummaryItem(const QString& label, const QFont& valueFont, const QFont& labelFont, const QString& unit,
                          double amount, qreal base, bool isTotal)
{
    const QString value = fixArabic(SmartFormatter::format(amount) + QLatin1Char(' ') + unit);
    // A total stands out by its colour and by one point: for a base of 10 its value is set at
    // 10.5, another one at 9.5.
    return column({text(fixArabic(label), style(labelFont, base - 1.5, colors::kGrey), Align::Center), gap(4),
                   text(value, style(valueFont, isTotal ? base + 0.5 : base - 0.5, isTotal ? colors::kBlue : Qt::black),
                        Align::Center)},
                  Align::Center);
}

} // namespace mervato::pdf
