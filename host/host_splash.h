#pragma once
// The splash the program draws itself before it loads the app library: the
// app's splash as it shows at its first frame (the card has not come in yet),
// so that the window shows it at once and the app's own splash then takes
// over in the same window without a visible change.
#include <QQuickPaintedItem>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QPainter;
class QSize;

namespace host {

// The theme the app opens in: the dark flag it keeps in its key-value store
// in `documentsDir` (the backup copy when the main file cannot be read);
// light when neither file says.
bool storedDarkTheme(const QString& documentsDir);

// Registers the splash's font from the program's own resources (once).
void registerSplashFont();

// The app's first status text, which the splash shows while it starts.
QString initialSplashStatus();
// What the splash of a start says while it waits for the program that is
// still starting on the same shop.
QString waitingSplashStatus();
// What the program's splash says once the program has run its patience
// (mervato_start.h) before the app's view shows: that it is still
// starting, loading the program.
QString stillStartingSplashStatus();

// Paints the splash's first frame on a window of `size` (logical units):
// background, the two glow circles, the status (the app's first one unless
// given) and the empty progress track.
void paintSplash(QPainter& painter, const QSize& size, bool dark, const QString& status = initialSplashStatus());

// The splash as an item filling the window until the app's view covers it.
class HostSplash final : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit HostSplash(bool dark, QQuickItem* parent = nullptr, QString status = initialSplashStatus());
    void paint(QPainter* painter) override;

    // From now on each picture the splash paints says the program is still
    // starting (stillStartingSplashStatus) once `sinceStart` reads the
    // patience, in place of its status; `said` runs as the first such
    // picture is painted (on the thread that paints it). The program's own
    // window counts on the program's clock (start::sinceProcessStart).
    using Clock = std::function<std::optional<std::chrono::milliseconds>()>;
    void sayStillStartingOn(Clock sinceStart, std::function<void()> said = {});
    // Whether a picture it painted said so.
    bool saidStillStarting() const { return m_saidStillStarting; }

private:
    bool m_dark;
    QString m_status;
    Clock m_sinceStart;
    std::function<void()> m_said;
    std::atomic<bool> m_saidStillStarting = false;
};

} // namespace host
