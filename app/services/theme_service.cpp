#include "theme_service.h"

#include "core/design_system/notices.h"
#include "core/utils/write_causes.h"
#include "platform/key_value_store.h"

#include <QDir>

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
    // A store with no file (never opened) keeps the choice for this run.
    if (!saveThemeToBox(!m_darkMode) && !m_store->filePath().isEmpty()) {
        // The store keeps what it could not write; it goes back to what the
        // file holds.
        saveThemeToBox(m_darkMode);
        const QString path = m_store->filePath();
        notices::error(QStringLiteral("تعذر حفظ المظهر في %1: %2، ولم يتغير شيء.")
                           .arg(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069),
                                causes::ofPath(path).value_or(causes::kUnknown)));
        return;
    }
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
