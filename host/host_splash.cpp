#include "host_splash.h"

#include "mervato_start.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
// The app's key-value store and its theme flag (KeyValueStore, ThemeService).
constexpr auto kStoreFile = "mervato_store.json";
constexpr auto kStoreBackupSuffix = ".bak";
constexpr auto kDarkKey = "isDarkMode";

// What SplashLoadingScreen.qml shows before its card comes in.
constexpr QRgb kLightBackground = 0xFFF8FAFC;
constexpr QRgb kDarkBackground = 0xFF0F172A;
constexpr QRgb kStatusColour = 0xFF94A3B8;
constexpr double kAccent[3] = {0.388, 0.4, 0.945};
constexpr int kGlowSize = 560;
constexpr int kStatusPixelSize = 12;
constexpr int kStatusWeight = 600;
constexpr int kStatusSpacing = 16;
constexpr qreal kTrackHeight = 3;
// The app's first status text (AppState).
const char16_t kInitialStatus[] = u"بدء النظام...";
const char16_t kWaitingStatus[] = u"البرنامج يبدأ بالفعل في نافذة أخرى، ننتظره...";
// The step a slow start waits for while the splash is the program's own:
// the app library and its first view.
const char16_t kLoadingStep[] = u"تحميل البرنامج...";

QColor accent(double alpha)
{
    return QColor::fromRgbF(float(kAccent[0]), float(kAccent[1]), float(kAccent[2]), float(alpha));
}

std::optional<QJsonObject> readStore(const QString& path)
{
    // Looked at before it is opened, as the store itself does: a pipe or a
    // device put at its name is never opened (a program waiting to write
    // into the pipe stays waiting, the start never does). Opened without
    // waiting all the same, and read only when it is still the file looked
    // at.
    const QByteArray native = QFile::encodeName(path);
    struct stat looked { };
    if (::stat(native.constData(), &looked) != 0 || !S_ISREG(looked.st_mode))
        return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != looked.st_dev || st.st_ino != looked.st_ino
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A soft circle fading from the accent colour to transparent, its box's
// corner at `origin`.
void paintGlow(QPainter& painter, QPointF origin, double strength)
{
    const qreal r = kGlowSize / 2.0;
    QRadialGradient gradient(origin + QPointF(r, r), r);
    gradient.setColorAt(0, accent(strength));
    gradient.setColorAt(1, accent(0));
    painter.fillRect(QRectF(origin, QSizeF(kGlowSize, kGlowSize)), gradient);
}
} // namespace

bool storedDarkTheme(const QString& documentsDir)
{
    const QString path = QDir(documentsDir).filePath(QLatin1String(kStoreFile));
    std::optional<QJsonObject> store = readStore(path);
    if (!store)
        store = readStore(path + QLatin1String(kStoreBackupSuffix));
    return store && store->value(QLatin1String(kDarkKey)).toBool(false);
}

void registerSplashFont()
{
    static const bool registered = [] {
        for (const char* file : {":/splash/Tajawal-Medium.ttf", ":/splash/Tajawal-Bold.ttf"})
            QFontDatabase::addApplicationFont(QLatin1String(file));
        return true;
    }();
    Q_UNUSED(registered);
}

QString initialSplashStatus()
{
    return QString::fromUtf16(kInitialStatus);
}

QString waitingSplashStatus()
{
    return QString::fromUtf16(kWaitingStatus);
}

QString stillStartingSplashStatus()
{
    return QString::fromUtf16(mervato::start::kStillStarting) + QString::fromUtf16(kLoadingStep);
}

void paintSplash(QPainter& painter, const QSize& size, bool dark, const QString& status)
{
    const qreal w = size.width();
    const qreal h = size.height();
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(dark ? kDarkBackground : kLightBackground));

    painter.setRenderHint(QPainter::Antialiasing);
    const double strength = dark ? 0.20 : 0.10;
    paintGlow(painter, QPointF(w - kGlowSize * 0.6, -kGlowSize * 0.4), strength);
    paintGlow(painter, QPointF(-kGlowSize * 0.4, h - kGlowSize * 0.6), strength);

    // The status line and the track under it, 8% of the height above the
    // bottom edge, centred; the text reads right to left.
    QFont font(QStringLiteral("Tajawal"));
    font.setPixelSize(kStatusPixelSize);
    font.setWeight(QFont::Weight(kStatusWeight));
    QTextLayout layout(status, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    // Laid out from the line's left edge: the line is as wide as its text.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(w);
    layout.endLayout();
    const qreal textWidth = line.naturalTextWidth();
    const qreal textHeight = line.height();
    const qreal trackWidth = w * 0.4;
    const qreal columnWidth = std::max(textWidth, trackWidth);
    const qreal columnX = (w - columnWidth) / 2;
    // On a whole pixel, where the view's anchoring puts the column.
    const qreal columnY = std::round(h - h * 0.08 - (textHeight + kStatusSpacing + kTrackHeight));

    painter.setPen(QColor::fromRgba(kStatusColour));
    const QPointF textOrigin(columnX + (columnWidth - textWidth) / 2, columnY);
    for (const QGlyphRun& run : layout.glyphRuns())
        painter.drawGlyphRun(textOrigin, run);

    painter.setPen(Qt::NoPen);
    painter.setBrush(accent(0.10));
    painter.drawRoundedRect(QRectF(columnX + (columnWidth - trackWidth) / 2, columnY + textHeight + kStatusSpacing,
                                   trackWidth, kTrackHeight),
                            kTrackHeight / 2, kTrackHeight / 2);
}

HostSplash::HostSplash(bool dark, QQuickItem* parent, QString status)
    : QQuickPaintedItem(parent)
    , m_dark(dark)
    , m_status(std::move(status))
{
    setObjectName(QStringLiteral("hostSplash"));
    setOpaquePainting(true);
}

void HostSplash::sayStillStartingOn(Clock sinceStart, std::function<void()> said)
{
    m_sinceStart = std::move(sinceStart);
    m_said = std::move(said);
    update();
}

void HostSplash::paint(QPainter* painter)
{
    // Looked at as the picture is painted: a window that draws its first
    // frame late (a busy computer) says it at once.
    std::optional<std::chrono::milliseconds> now;
    if (m_sinceStart)
        now = m_sinceStart();
    if (!now || *now < mervato::start::kPatience) {
        paintSplash(*painter, size().toSize(), m_dark, m_status);
        return;
    }
    paintSplash(*painter, size().toSize(), m_dark, stillStartingSplashStatus());
    if (!m_saidStillStarting.exchange(true) && m_said)
        m_said();
}

} // namespace host
