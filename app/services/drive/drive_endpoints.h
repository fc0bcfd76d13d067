#pragma once
// Where the cloud drive's sign-in and file requests go. The defaults are the
// provider's standard addresses for installed applications; tests point
// them at a server on the loopback interface.
#include <QString>
#include <QUrl>

namespace mervato::drive {

// The one scope the program asks for: files in the drive's application-data
// folder, which only this program can see.
inline const QString kAppDataScope = QStringLiteral("https://www.googleapis.com/auth/drive.appdata");

struct DriveEndpoints {
    QUrl authorization{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
    QUrl token{QStringLiteral("https://oauth2.googleapis.com/token")};
    // Host of the REST API; requests go to "drive/v3/..." under it.
    QUrl api{QStringLiteral("https://www.googleapis.com/")};
    // Host of media uploads; uploads go to "upload/drive/v3/files" under it.
    QUrl upload{QStringLiteral("https://www.googleapis.com/")};

    // `path` is already percent-encoded where it needs to be.
    QUrl apiUrl(const QString& path) const { return under(api, QStringLiteral("drive/v3/") + path); }
    QUrl uploadUrl() const { return under(upload, QStringLiteral("upload/drive/v3/files")); }

private:
    static QUrl under(const QUrl& base, const QString& path)
    {
        QString root = base.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        return QUrl::fromEncoded((root + path).toUtf8(), QUrl::StrictMode);
    }
};

// The registered desktop-application client of the provider.
struct OAuthClient {
    QString id;
    QString secret;
};

} // namespace mervato::drive
