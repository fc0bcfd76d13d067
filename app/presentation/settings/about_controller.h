#pragma once
// The about screen's version line and its two contact buttons. The maker's
// phone number (for the messaging service's click-to-chat link) and page
// address are settings of the build; a link that cannot be made or opened
// shows "خطأ" / "لا يمكن فتح الرابط".
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace mervato {

class AboutController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "الإصدار <version>", the version of the build without its build number.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    static inline const QString kCannotOpen = QStringLiteral("لا يمكن فتح الرابط");

    explicit AboutController(QObject* parent = nullptr);

    static QString versionText();
    // "1.3.1+19" gives "الإصدار 1.3.1".
    static QString versionTextOf(const QString& version);

    // The click-to-chat link to the maker's phone: the service's address and
    // the phone's digits (empty when the build has no phone number).
    static QUrl chatAddress(const QString& base, const QString& phone);
    // The maker's page: an https address only, else empty.
    static QUrl pageAddress(const QString& address);
    // The two of this build.
    static QUrl chatAddress();
    static QUrl pageAddress();

    // "واتساب" and "فيسبوك".
    Q_INVOKABLE void openChat();
    Q_INVOKABLE void openPage();
    // Asks the system to open `url`; false (and the notice) when it is not
    // an address or was not opened.
    bool launchUrl(const QUrl& url);
};

} // namespace mervato
