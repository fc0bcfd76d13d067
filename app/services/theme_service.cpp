#include "theme_service.h"

#include "platform/key_value_store.h"
#include "services/stored_choice.h"

namespace mervato {

ThemeService::ThemeService(KeyValueStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store ? store : &KeyValueStore::instance())
{
}

void ThemeService::onInit()
{
    const bool dark = loadThemeFromBox();
    if (dark != m_darkMode) {
        m_darkMode = dark;
        emit darkModeChanged();
    }
}

QString ThemeService::theme() const
{
    return m_darkMode ? QStringLiteral("dark") : QStringLiteral("light");
}

void ThemeService::switchTheme()
{
    if (!storeChoice(
            *m_store, QStringLiteral("المظهر"), [this] { return saveThemeToBox(!m_darkMode); },
            [this] { saveThemeToBox(m_darkMode); }))
        return;
    m_darkMode = !m_darkMode;
    emit darkModeChanged();
}

bool ThemeService::loadThemeFromBox() const
{
    return m_store->readBool(QLatin1String(kStorageKey), false);
}

bool ThemeService::saveThemeToBox(bool dark)
{
    return m_store->write(QLatin1String(kStorageKey), QJsonValue(dark));
}

} // namespace mervato
