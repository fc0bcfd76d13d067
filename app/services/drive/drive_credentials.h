#pragma once
// The sign-in's tokens and their stored form, the credentials record: a JSON
// object with "tokenType", "data", "expiry", "refreshToken", "scopes" and
// "idToken", written in that order.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mervato::drive {

struct DriveCredentials {
    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    QDateTime expiry; // UTC
    std::optional<QString> refreshToken;
    QStringList scopes;
    std::optional<QString> idToken;

    bool hasExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return !(now < expiry); }

    // The record's bytes.
    QByteArray toRecord() const;
    // Reads a record; throws DriveError naming the missing or mistyped field.
    // An absent or null "tokenType" reads as "Bearer", absent or null
    // "scopes" as the application-data scope; "expiry" must be ISO-8601 UTC
    // text with the "Z" suffix.
    static DriveCredentials fromRecord(const QByteArray& record);
    static DriveCredentials fromRecord(const QJsonObject& record);

    // The token endpoint's answer to a code exchange (`requireScope`) or a
    // refresh (which keeps the refresh token, scopes and identity token of
    // `previous` where the answer has none). `now` is when the request left.
    static DriveCredentials fromTokenResponse(const QJsonObject& answer, const QDateTime& now, bool requireScope,
                                              const DriveCredentials* previous = nullptr);

    // Text form of the expiry instant, e.g. "2025-03-05T12:00:00.000Z".
    static QString expiryText(const QDateTime& expiry);
};

} // namespace mervato::drive
