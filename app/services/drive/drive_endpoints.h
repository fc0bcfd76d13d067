#pragma once
// Where the cloud drive's sign-in and file requests go. The defaults are the
// provider's standard addresses for installed applications; tests point
// them at a server on the loopback interface.
#include <QHostAddress>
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

    // Plain http is refused for every request: tokens, the database and the
    // client secret travel encrypted. A drive on this machine's loopback
    // interface (a test drive) may use http when this is set.
    bool allowLoopbackHttp = false;

    // `path` is already percent-encoded where it needs to be.
    QUrl apiUrl(const QString& path) const { return under(api, QStringLiteral("drive/v3/") + path); }
    QUrl uploadUrl() const { return under(upload, QStringLiteral("upload/drive/v3/files")); }

    // Whether a request may be sent to `url`: https to any host, or http to
    // the loopback interface where that is allowed.
    bool permits(const QUrl& url) const
    {
        if (!url.isValid() || url.host().isEmpty())
            return false;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("https"))
            return true;
        return scheme == QLatin1String("http") && allowLoopbackHttp && isLoopbackHost(url.host());
    }

    static bool isLoopbackHost(const QString& host)
    {
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return true;
        const QHostAddress address(host);
        return !address.isNull() && address.isLoopback();
    }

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
