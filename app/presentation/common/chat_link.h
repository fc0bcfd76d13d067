#pragma once
// The click-to-chat link that hands an invoice's text to the messaging
// application: the service's address (a build setting, https only), the
// customer's phone as digits, "?text=" and the text encoded as a URI
// component.
#include <QString>
#include <QUrl>

namespace mervato {

// The address of the build (MERVATO_CHAT_LINK_BASE).
QString chatLinkBase();

// What of a phone number goes into the link: its digits (Arabic-Indic and
// Eastern Arabic-Indic digits written as ASCII ones); blanks, dashes,
// brackets, "+" and anything else are dropped.
QString chatPhoneDigits(const QString& phone);

// `text` as JavaScript's encodeURIComponent writes it: ASCII letters, digits
// and - _ . ! ~ * ' ( ) stay, every other character becomes the
// percent-encoded bytes of its UTF-8 form.
QString encodeUriComponent(const QString& text);

// base + phone digits + "?text=" + encoded text. An empty URL when `base` is
// not an https address.
QUrl chatLink(const QString& base, const QString& phone, const QString& text);

} // namespace mervato
