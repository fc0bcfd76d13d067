#pragma once
#include <QtGlobal>
#include <optional>

class QWindow;

namespace host {

enum class TitleBarTheme { Dark, Light };

// The system's "apps use a light theme" value: 0 asks for a dark title bar,
// any other value for a light one; no value leaves the title bar alone.
std::optional<TitleBarTheme> titleBarThemeFor(std::optional<quint32> appsUseLightTheme);

// Asks the desktop whether apps should use a light theme. Linux desktops have
// no single answer, so the probe may say "unknown" (no value).
class SystemThemeProbe {
public:
    virtual ~SystemThemeProbe() = default;
    virtual std::optional<quint32> appsUseLightTheme() const = 0;
};

// Reads the GTK_THEME hint ("Name:dark" or "Name:light") when the desktop
// sets it; anything else is unknown.
class EnvironmentThemeProbe final : public SystemThemeProbe {
public:
    std::optional<quint32> appsUseLightTheme() const override;
};

// Applies the probe's answer to the window frame where the platform allows it.
// Returns the theme applied, or no value when the frame was left alone.
std::optional<TitleBarTheme> applyTitleBarTheme(QWindow* window, const SystemThemeProbe& probe);

} // namespace host
