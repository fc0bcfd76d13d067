/*
 * Gives C++ and QML one shared theme object and supplies the members not defined inline in the
 * class. Colour properties are computed from the dark flag on every read and share one change
 * signal, so setDark is enough to recolour the bound screens.
 */
#include "app_theme.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace mervato {

AppTheme& AppTheme::instance()
{
    static AppTheme* theme = new AppTheme; // lives as long as the process
    return *theme;
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*)
{
    AppTheme* theme = &instance();
    // Otherwise the QML engine would own the singleton and could delete it while instance() still
    // returns it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void AppTheme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

int AppTheme::wheelScrollLines()
{
    return QGuiApplication::styleHints()->wheelScrollLines();
}

QList<QColor> AppTheme::columnTints()
{
    static const QList<QColor> tints = {
        QColor::fromRgb(0x6366F1), QColor::fromRgb(0x10B981), QColor::fromRgb(0xF59E0B), QColor::fromRgb(0xEF4444),
        QColor::fromRgb(0x0EA5E9), QColor::fromRgb(0x8B5CF6), QColor::fromRgb(0xEC4899), QColor::fromRgb(0x14B8A6),
        QColor::fromRgb(0xF97316), QColor::fromRgb(0x22C55E), QColor::fromRgb(0x64748B),
    };
    return tints;
}

QColor AppTheme::alpha(const QColor& color, qreal alpha)
{
    QColor c = color;
    // Values outside 0..1 are clamped: 1.4 becomes fully opaque.
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

} // namespace mervato
