#pragma once
// The pieces every document shares: branding data, the A4/A5 page header
// and footer, totals rows, payment-type text, multi-line text, and the
// amount box, rows and summary figures of vouchers and reports.
// Text inputs are cleaned with fixArabic() inside each piece unless said.
#include "document_options.h"
#include "pdf_layout.h"

#include <QDateTime>
#include <optional>

namespace mervato::pdf {

// Colours of the document palette.
namespace colors {
inline const QColor kGrey{0x75, 0x75, 0x75};
inline const QColor kDarkGrey{0x42, 0x42, 0x42};
inline const QColor kLightGreyText{0x9E, 0x9E, 0x9E};
inline const QColor kBand{0xF2, 0xF2, 0xF2}; // light-grey boxes
inline const QColor kHeadBand{0xE0, 0xE0, 0xE0}; // table heads
inline const QColor kRule{0xBD, 0xBD, 0xBD};
inline const QColor kLightRule{0xE0, 0xE0, 0xE0};
inline const QColor kBlueGrey{0x54, 0x6E, 0x7A};
inline const QColor kNearBlack{0x21, 0x21, 0x21};
inline const QColor kBlue{0x15, 0x65, 0xC0};
} // namespace colors

// The branding data from the shop profile. Fails (with `error`) when a
// profile value is not text; a logo that cannot be read is only left out.
std::optional<Branding> brandingData(const QVariantMap& profile, QString* error = nullptr);

struct HeaderInput {
    QString shopAddress;
    QString dateValue;
    QImage logo;
    QString personLabel;
    QString personName;
    QString personPhone;
    QString shopPhone;
    QString shopName;
    std::optional<QString> subtitle;
    QString title;
    QString dateLabel = QStringLiteral("تاريخ الإصدار");
    bool isCompact = false;
    QString personPhoneLabel = QStringLiteral("هاتف:");
};

BlockPtr buildHeader(const HeaderInput& in, const QFont& boldFont, const QFont& regularFont, qreal base);

// The page footer: footer lines of the profile, "صفحة N من M" and the print time.
BlockPtr buildFooter(int page, int pageCount, const QFont& font, qreal base, const QVariantMap& profile,
                     const QDateTime& now = QDateTime::currentDateTime());

// One label-and-value row of a totals box; `value` is laid out as given.
BlockPtr buildSummaryTableRow(const QString& label, const QString& value, const QFont& font, const QFont& totalFont,
                              qreal base, bool isTotal = false);

QString paymentTypeText(const QString& code);

// Keeps the line breaks of `text`, one right-aligned line each.
BlockPtr buildMultilineText(const QString& text, const QFont& font, qreal size, const QColor& color = Qt::black,
                            Align align = Align::Start);

BlockPtr buildAmountBox(const QString& amountText, const QString& unit, const QFont& font, const QString& caption,
                        qreal base);

BlockPtr buildReceiptRowDetail(const QString& label, const QString& value, const QFont& labelFont,
                               const QFont& valueFont, qreal base);

BlockPtr buildSummaryItem(const QString& label, const QFont& valueFont, const QFont& labelFont, const QString& unit,
                          double amount, qreal base, bool isTotal = false);

} // namespace mervato::pdf
