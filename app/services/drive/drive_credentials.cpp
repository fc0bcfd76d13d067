/*
 * Converts sign-in tokens between three forms: the in-memory struct, the stored JSON record and
 * the token endpoint's answer. toRecord() and fromRecord() are counterparts, so a change to a
 * field's name or format in one has to be matched in the other. fromTokenResponse() builds fresh
 * credentials or lays a refresh answer over the previous ones. The readers work on a local copy
 * and throw DriveError at the first bad field, so a caller never receives half-filled credentials.
 */
#include "services/drive/drive_credentials.h"

#include "services/drive/drive_endpoints.h"
#include "services/drive/drive_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace mervato::drive {

namespace {

// The one spelling that is stored. Token answers may differ in case and are normalised to it,
// while a record must match it exactly.
const QString kBearer = QStringLiteral("Bearer");
// A refreshed or new token counts as expired a little before the provider
// says, so a request never leaves with a token about to run out.
constexpr int kExpiryMarginSeconds = 20;

// One JSON value as compact text.
QByteArray jsonText(const QJsonValue& value)
{
    // QJsonDocument holds only an object or an array, so the value is wrapped in an array and the
    // brackets are cut off again: ["a"] becomes "a" with its quotes and escapes intact.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// An unset value is written as null, so the record has the key in either case; nullableText()
// reads null back as unset.
QJsonValue optionalText(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Marked noreturn so that callers can go on after a check without a return of their own.
[[noreturn]] void fail(const QString& text)
{
    throw DriveError(text);
}

// Null counts as missing. An empty string is accepted, since only presence and type are tested.
QString requiredText(const QJsonObject& record, const QString& field)
{
    const QJsonValue value = record.value(field);
    if (value.isUndefined() || value.isNull())
        fail(QStringLiteral("credentials record has no \"%1\"").arg(field));
    if (!value.isString())
        fail(QStringLiteral("credentials record's \"%1\" is not text").arg(field));
    return value.toString();
}

// Only an absent or null field gives nullopt; a value of another type is still an error, and an
// empty string counts as present.
std::optional<QString> nullableText(const QJsonObject& record, const QString& field)
{
    const QJsonValue value = record.value(field);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("credentials record's \"%1\" is not text").arg(field));
    return value.toString();
}

} // namespace

QString DriveCredentials::expiryText(const QDateTime& expiry)
{
    // The conversion to UTC produces the "Z" suffix that fromRecord() insists on: 12:00 at +02:00
    // is written as 10:00:00.000Z.
    return expiry.toUTC().toString(Qt::ISODateWithMs);
}

// The object is put together by hand because QJsonObject sorts its keys and would lose the fixed
// field order. Values still pass through jsonText(), which takes care of the escaping.
QByteArray DriveCredentials::toRecord() const
{
    QJsonArray scopeList;
    for (const QString& scope : scopes)
        scopeList.append(scope);
    const QList<QPair<QByteArray, QJsonValue>> fields = {
        {"tokenType", QJsonValue(tokenType)},       {"data", QJsonValue(accessToken)},
        {"expiry", QJsonValue(expiryText(expiry))}, {"refreshToken", optionalText(refreshToken)},
        {"scopes", QJsonValue(scopeList)},          {"idToken", optionalText(idToken)},
    };
    QByteArray out = "{";
    for (const auto& field : fields) {
        // Only the opening brace is there before the first field, so the comma is written from the
        // second one on.
        if (out.size() > 1)
            out += ',';
        out += jsonText(QJsonValue(QString::fromLatin1(field.first)));
        out += ':';
        out += jsonText(field.second);
    }
    out += '}';
    return out;
}

DriveCredentials DriveCredentials::fromRecord(const QByteArray& record)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(record, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("credentials record is not JSON: ") + parseError.errorString());
    // Valid JSON can still be an array, which has no fields to read.
    if (!doc.isObject())
        fail(QStringLiteral("credentials record is not a JSON object"));
    return fromRecord(doc.object());
}

DriveCredentials DriveCredentials::fromRecord(const QJsonObject& record)
{
    DriveCredentials c;
    c.tokenType = nullableText(record, QStringLiteral("tokenType")).value_or(kBearer);
    // Exact comparison: "bearer" in lower case is refused here, unlike in a token answer.
    if (c.tokenType != kBearer)
        fail(QStringLiteral("credentials record's token type \"%1\" is not \"Bearer\"").arg(c.tokenType));
    c.accessToken = requiredText(record, QStringLiteral("data"));
    const QString expiry = requiredText(record, QStringLiteral("expiry"));
    c.expiry = QDateTime::fromString(expiry, Qt::ISODateWithMs);
    // The suffix is tested on the text itself, because a time with an offset or with no zone would
    // parse as well.
    if (!expiry.endsWith(QLatin1Char('Z')) || !c.expiry.isValid())
        fail(QStringLiteral("credentials record's expiry \"%1\" is not a UTC time").arg(expiry));
    c.expiry = c.expiry.toUTC();
    c.refreshToken = nullableText(record, QStringLiteral("refreshToken"));
    const QJsonValue scopes = record.value(QStringLiteral("scopes"));
    // The default applies only when the list is absent or null; an empty list stays empty.
    if (scopes.isUndefined() || scopes.isNull()) {
        c.scopes = {kAppDataScope};
    } else if (!scopes.isArray()) {
        fail(QStringLiteral("credentials record's \"scopes\" is not a list"));
    } else {
        for (const QJsonValue& scope : scopes.toArray()) {
            if (!scope.isString())
                fail(QStringLiteral("credentials record's \"scopes\" holds a value that is not text"));
            c.scopes << scope.toString();
        }
    }
    c.idToken = nullableText(record, QStringLiteral("idToken"));
    return c;
}

DriveCredentials DriveCredentials::fromTokenResponse(const QJsonObject& answer, const QDateTime& now, bool requireScope,
                                                     const DriveCredentials* previous)
{
    DriveCredentials c;
    // Starting from a copy is what lets a refresh keep values its answer leaves out.
    if (previous)
        c = *previous;
    const QJsonValue type = answer.value(QStringLiteral("token_type"));
    if (!type.isString() || type.toString().compare(kBearer, Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("token endpoint answered with a token type other than \"Bearer\""));
    c.tokenType = kBearer;
    const QJsonValue access = answer.value(QStringLiteral("access_token"));
    if (!access.isString() || access.toString().isEmpty())
        fail(QStringLiteral("token endpoint answered without an access token"));
    c.accessToken = access.toString();
    const QJsonValue expiresIn = answer.value(QStringLiteral("expires_in"));
    if (!expiresIn.isDouble() || expiresIn.toDouble() <= 0)
        fail(QStringLiteral("token endpoint answered without a valid \"expires_in\""));
    // An "expires_in" of 3600 gives an expiry 3580 seconds after `now`. A value of 20 or less
    // gives one that has already passed, so hasExpired() is true at once. Fractions of a second
    // are cut off.
    c.expiry = now.toUTC().addSecs(qint64(expiresIn.toDouble()) - kExpiryMarginSeconds);
    const QJsonValue scope = answer.value(QStringLiteral("scope"));
    if (scope.isString()) {
        // Scopes come as one text separated by spaces; doubled spaces add no empty entries.
        c.scopes = scope.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else if (requireScope) {
        fail(QStringLiteral("token endpoint answered without \"scope\" text"));
    }
    // A value that is not text is treated like a missing one: a refresh keeps the earlier token,
    // and a first sign-in has none. The identity token below follows the same rule.
    const QJsonValue refresh = answer.value(QStringLiteral("refresh_token"));
    if (refresh.isString())
        c.refreshToken = refresh.toString();
    else if (!previous)
        c.refreshToken.reset();
    const QJsonValue id = answer.value(QStringLiteral("id_token"));
    if (id.isString())
        c.idToken = id.toString();
    else if (!previous)
        c.idToken.reset();
    return c;
}

} // namespace mervato::drive
