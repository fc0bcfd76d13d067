/*
 * Builds the chat link as encoded text: chatLink checks the base first, then appends the phone's
 * digits and the encoded message.
 */
#include "chat_link.h"

namespace mervato {

QString chatLinkBase()
{
    return QStringLiteral(MERVATO_CHAT_LINK_BASE);
}

QString chatPhoneDigits(const QString& phone)
{
    QString digits;
    digits.reserve(phone.size());
    for (const QChar c : phone) {
        const char16_t u = c.unicode();
        // The three digit ranges are tested by code point, and whatever matches none is skipped:
        // "+٠١٢-3" gives "0123".
        if (u >= u'0' && u <= u'9')
            digits += c;
        else if (u >= 0x0660 && u <= 0x0669) // Arabic-Indic
            digits += QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9) // Eastern Arabic-Indic
            digits += QChar(u'0' + (u - 0x06F0));
    }
    return digits;
}

QString encodeUriComponent(const QString& text)
{
    // toPercentEncoding keeps letters, digits and - . _ ~ by itself.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()")));
}

QUrl chatLink(const QString& base, const QString& phone, const QString& text)
{
    const QUrl address(base, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return {};
    const QString link = base + chatPhoneDigits(phone) + QStringLiteral("?text=") + encodeUriComponent(text);
    // The digits and the encoded text are pure ASCII, so toLatin1 loses nothing of them;
    // fromEncoded takes the percent sequences as already encoded.
    return QUrl::fromEncoded(link.toLatin1(), QUrl::StrictMode);
}

} // namespace mervato
