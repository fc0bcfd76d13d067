/*
 * Keeps the light or dark choice in the key-value store. Loading, switching and falling back all
 * go through show(), which signals real changes only.
 */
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
    show(loadThemeFromBox());
}

QString ThemeService::theme() const
{
    return m_darkMode ? QStringLiteral("dark") : QStringLiteral("light");
}

void ThemeService::switchTheme()
{
    show(!m_darkMode);
    saveThemeToBox(m_darkMode);
}

void ThemeService::show(bool dark)
{
    // Showing the current value again emits nothing, so a reload that finds the same theme is
    // silent.
    if (dark == m_darkMode)
        return;
    m_darkMode = dark;
    emit darkModeChanged();
}

bool ThemeService::loadThemeFromBox() const
{
    return m_store->readBool(QLatin1String(kStorageKey), false);
}

void ThemeService::saveThemeToBox(bool dark)
{
    // The callback reads the stored value again instead of inverting the flag.
    keepChoice(*m_store, QStringLiteral("المظهر"), {{QLatin1String(kStorageKey), dark}}, this,
               [this] { show(loadThemeFromBox()); });
}

} // namespace mervato
