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

QColor AppTheme::alpha(const QColor& color, qreal alpha)
{
    QColor c = color;
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

} // namespace mervato
