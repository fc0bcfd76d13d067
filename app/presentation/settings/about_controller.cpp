/*
 * Builds the version line and opens the two contact links. The addresses come from build settings
 * and pass through static builders that give an empty QUrl for anything but a well-formed https
 * address with a host. launchUrl takes that empty result as a failure, so a missing setting and a
 * failed launch end in the same notice.
 */
#include "about_controller.h"

#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/chat_link.h"

#include <QDebug>

namespace mervato {

AboutController::AboutController(QObject* parent)
    : QObject(parent)
{
}

QString AboutController::versionTextOf(const QString& version)
{
    return QStringLiteral("الإصدار ") + version.section(QLatin1Char('+'), 0, 0).trimmed();
}

QString AboutController::versionText()
{
    return versionTextOf(QStringLiteral(MERVATO_VERSION));
}

QUrl AboutController::chatAddress(const QString& base, const QString& phone)
{
    const QString digits = chatPhoneDigits(phone);
    const QUrl address(base, QUrl::StrictMode);
    // The base is checked on its own, before the digits are appended to it as plain text, so it
    // must already end where the number belongs.
    if (digits.isEmpty() || !address.isValid() || address.scheme() != QLatin1String("https")
        || address.host().isEmpty())
        return {};
    return QUrl(base + digits, QUrl::StrictMode);
}

QUrl AboutController::pageAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

QUrl AboutController::chatAddress()
{
    return chatAddress(chatLinkBase(), QStringLiteral(MERVATO_MAKER_PHONE));
}

QUrl AboutController::pageAddress()
{
    return pageAddress(QStringLiteral(MERVATO_MAKER_PAGE));
}

void AboutController::openChat()
{
    launchUrl(chatAddress());
}

void AboutController::openPage()
{
    launchUrl(pageAddress());
}

bool AboutController::launchUrl(const QUrl& url)
{
    platform::UrlLauncher* launcher = platform::Platform::urlLauncher();
    bool opened = false;
    // An invalid address, no launcher, a launcher that answers false and a standard exception all
    // leave `opened` false and share the notice below.
    if (url.isValid() && launcher) {
        try {
            opened = launcher->launch(url);
        } catch (const std::exception& e) {
            qCDebug(lcSettings).noquote()
                << QStringLiteral("Could not open %1: %2").arg(url.toDisplayString(), QString::fromUtf8(e.what()));
        }
    }
    if (!opened)
        notices::info(notices::kErrorTitle, kCannotOpen);
    return opened;
}

} // namespace mervato
