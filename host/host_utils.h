#pragma once
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>
#include <string_view>

namespace host {

// Strict UTF-16 to UTF-8. No text, an empty text or one holding an unpaired
// surrogate gives an empty result; nothing is ever replaced by U+FFFD.
QByteArray toUtf8(std::optional<std::u16string_view> text);
QByteArray toUtf8(const QString& text);

// The arguments handed to the app library: every command-line argument after
// the program name, each through toUtf8 (a bad one becomes an empty text).
QList<QByteArray> entryArguments(const QStringList& commandLine);

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Logical units (96 per inch) to physical pixels for a monitor of `dpi`:
// scale = dpi / 96, each figure truncated toward zero. Qt applies this scale
// itself; the function keeps the arithmetic in one tested place.
WindowRect scaledWindowRect(QPoint origin, QSize size, double dpi);

// Where the first window opens on a screen whose free area (without panels
// and docks) is `available`: `preferred` centred in it when it fits there
// with room for the window manager's frame; otherwise the whole free area,
// maximized, so that the window manager fits the frame in too. Never larger
// than the free area.
struct FirstWindow {
    QRect rect;
    bool maximized = false;
    friend bool operator==(const FirstWindow&, const FirstWindow&) = default;
};
FirstWindow firstWindowPlacement(const QRect& available, QSize preferred);

} // namespace host
