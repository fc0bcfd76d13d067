#pragma once
// The splash the program draws itself before it loads the app library: the
// app's splash as it shows at its first frame (the card has not come in yet),
// so that the window shows it at once and the app's own splash then takes
// over in the same window without a visible change.
#include <QQuickPaintedItem>
#include <QString>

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

private:
    bool m_dark;
    QString m_status;
};

} // namespace host
