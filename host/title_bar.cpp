#include "title_bar.h"

#include <QVariant>
#include <QWindow>

namespace host {

std::optional<TitleBarTheme> titleBarThemeFor(std::optional<quint32> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light;
}

std::optional<quint32> EnvironmentThemeProbe::appsUseLightTheme() const
{
    const QByteArray theme = qgetenv("GTK_THEME").toLower();
    if (theme.endsWith(":dark"))
        return 0u;
    if (theme.endsWith(":light"))
        return 1u;
    return std::nullopt;
}

std::optional<TitleBarTheme> applyTitleBarTheme(QWindow* window, const SystemThemeProbe& probe)
{
    const auto theme = titleBarThemeFor(probe.appsUseLightTheme());
    if (!theme || !window)
        return std::nullopt;
    // The frame belongs to the window manager here; the hint is kept on the
    // window for the ones that read it through the platform plug-in.
    window->setProperty("_mervato_dark_frame", *theme == TitleBarTheme::Dark);
    return theme;
}

} // namespace host
