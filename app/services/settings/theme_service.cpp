/*
 * Turns one stored boolean into the light or dark appearance. onInit has to run first: a switch
 * made before it is shown but not stored, and the load then replaces it.
 */
#include "theme_service.h"

#include "platform/key_value_store.h"

namespace mervato {

ThemeService::ThemeService(KeyValueStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store ? store : &KeyValueStore::instance())
    , m_darkMode(this, QLatin1String(kStorageKey), QStringLiteral("المظهر"), false, [this] { emit darkModeChanged(); })
{
}

void ThemeService::onInit()
{
    m_darkMode.load(*m_store);
}

QString ThemeService::theme() const
{
    return m_darkMode.value() ? QStringLiteral("dark") : QStringLiteral("light");
}

void ThemeService::switchTheme()
{
    m_darkMode.set(!m_darkMode.value(), *m_store);
}

} // namespace mervato
