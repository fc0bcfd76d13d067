#pragma once
// What documents read besides their own data: the text size and bold
// settings, the currency symbol, the clock style and the shop profile.
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantMap>

namespace mervato::pdf {

struct DocumentOptions {
    // Base text size of A4 and A5 documents, in points (the settings offer
    // 8 to 16 in steps of 0.5).
    double baseFontSize = 10.5;
    // Every text in the bold face.
    bool boldText = false;
    // Written after every amount, one space between.
    QString currencySymbol = QStringLiteral("ج.م");
    // Times on receipts: "HH:mm", else "hh:mm AM".
    bool use24HourClock = true;
    // The shop profile: "shop_name", "shop_address", "phone", "tax_number",
    // "logo_path", "thermal_footer" (each possibly absent).
    QVariantMap companyProfile = defaultProfile();

    static QVariantMap defaultProfile()
    {
        return {{QStringLiteral("shop_name"), QString()},
                {QStringLiteral("shop_address"), QString()},
                {QStringLiteral("phone"), QString()},
                {QStringLiteral("tax_number"), QString()},
                {QStringLiteral("logo_path"), QString()}};
    }
};

// The shop texts every document prints, cleaned, with the logo.
struct Branding {
    QString shopName;
    QString address;
    QString phone;
    QString taxNumber;
    QImage logo; // null when there is none
    QString thermalFooter; // trimmed, not cleaned
};

// Everything a document generator needs besides its data.
struct DocumentContext {
    DocumentOptions options;
    QFont regular; // base text (A4, A5)
    QFont bold; // titles, names, totals, table heads
    QFont medium; // base text of thermal receipts
    Branding branding;

    qreal base() const { return options.baseFontSize; }
    // "1,500 ج.م"
    QString money(double amount) const;
};

} // namespace mervato::pdf
