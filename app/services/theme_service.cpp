#include "theme_service.h"

#include "platform/key_value_store.h"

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
    m_darkMode = !m_darkMode;
    emit darkModeChanged();
    saveThemeToBox(m_darkMode);
}

bool ThemeService::loadThemeFromBox() const
{
    return m_store->readBool(QLatin1String(kStorageKey), false);
}

void ThemeService::saveThemeToBox(bool dark)
{
    m_store->write(QLatin1String(kStorageKey), QJsonValue(dark));
}

} // namespace mervato
