// The splash the program draws before it loads the library and the splash
// the library's root view then shows in the same window: the same picture,
// in both themes, so that the hand-over shows no change.
#include "core/registry/app_state.h"
#include "host_splash.h"
#include "mervato_start.h"
#include "platform/key_value_store.h"
#include "presentation/shell/app_shell.h"
#include "root_view_fixture.h"

#include <QAbstractAnimation>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <optional>

using testsupport::RootView;

namespace {
// Pixels of the two pictures that differ by more than rounding (2 levels in
// a channel); and the box around them.
int differingPixels(const QImage& a, const QImage& b, QRect* box = nullptr)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > 2) {
                ++count;
                if (box)
                    *box |= QRect(x, y, 1, 1);
            }
        }
    }
    return count;
}
QRect differenceBox(const QImage& a, const QImage& b)
{
    QRect box;
    differingPixels(a, b, &box);
    return box;
}
QString toString(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}
// The track's rounded ends are smoothed a little differently by the two.
constexpr int kAntialiasedCorners = 16;

// Keeps every animation at its start: the splash as its first frame shows it.
class StoppedClock final : public QAnimationDriver {
public:
    void advance() override { }
    qint64 elapsed() const override { return 0; }
};
} // namespace

class TestSplashHandOver : public QObject {
    Q_OBJECT

private slots:
    void samePictureInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << QSize(1280, 720);
        QTest::newRow("dark") << true << QSize(1280, 720);
        QTest::newRow("light, small screen") << false << QSize(1024, 600);
    }
    void samePictureInBothThemes()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        StoppedClock clock;
        clock.install();
        const auto restoreClock = qScopeGuard([&clock] { clock.uninstall(); });
        RootView::Options options;
        options.start = RootView::Start::Splash;
        options.size = size;
        options.loadAfterFirstFrame = false;
        options.registerFirst = [dark](RootView&) {
            if (dark) {
                mervato::KeyValueStore::instance().write(QStringLiteral("isDarkMode"), QJsonValue(true));
                // In the file, where the program's splash reads it.
                mervato::KeyValueStore::instance().flush();
            }
        };
        RootView app(options);
        QCOMPARE(mervato::AppShell::instance().darkMode(), dark);
        // The program reads the theme the library stored.
        QCOMPARE(host::storedDarkTheme(app.home() + QStringLiteral("/Documents")), dark);

        QImage drawn(size, QImage::Format_RGB32);
        {
            host::registerSplashFont();
            QPainter painter(&drawn);
            host::paintSplash(painter, size, dark);
        }
        // The library's splash paints its glow once the window can draw:
        // waited for, as the program's window can from the start.
        QImage shown;
        QTRY_VERIFY2((shown = app.window()->grabWindow().convertToFormat(QImage::Format_RGB32),
                      differingPixels(shown, drawn) <= kAntialiasedCorners),
                     qPrintable(QStringLiteral("%1 pixels differ in %2")
                                    .arg(differingPixels(shown, drawn))
                                    .arg(toString(differenceBox(shown, drawn)))));
    }

    // The program's own splash, on its clock: before the patience its first
    // status; from it, that the program is still starting, loading the
    // program (told once, as it is painted), in the same place.
    void theProgramsSplashSaysItIsStillStartingFromThePatience()
    {
        const QSize size(1280, 720);
        QQuickWindow window;
        window.resize(size);
        host::registerSplashFont();
        host::HostSplash splash(false, window.contentItem());
        splash.setSize(size);
        std::chrono::milliseconds now = mervato::start::kPatience - std::chrono::milliseconds(1);
        int told = 0;
        splash.sayStillStartingOn([&now] { return std::optional<std::chrono::milliseconds>(now); },
                                  [&told] { ++told; });
        window.show();
        const auto picture = [size](const QString& status) {
            QImage drawn(size, QImage::Format_RGB32);
            QPainter painter(&drawn);
            host::paintSplash(painter, size, false, status);
            return drawn;
        };
        const QImage first = picture(host::initialSplashStatus());
        const QImage words = picture(host::stillStartingSplashStatus());
        QVERIFY(differingPixels(first, words) > kAntialiasedCorners);
        QImage shown;
        QTRY_VERIFY2((shown = window.grabWindow().convertToFormat(QImage::Format_RGB32),
                      differingPixels(shown, first) <= kAntialiasedCorners),
                     qPrintable(toString(differenceBox(shown, first))));
        QVERIFY(!splash.saidStillStarting());
        QCOMPARE(told, 0);

        now = mervato::start::kPatience;
        splash.update();
        QTRY_VERIFY2((shown = window.grabWindow().convertToFormat(QImage::Format_RGB32),
                      differingPixels(shown, words) <= kAntialiasedCorners),
                     qPrintable(toString(differenceBox(shown, words))));
        QVERIFY(splash.saidStillStarting());
        QCOMPARE(told, 1);
        QVERIFY(host::stillStartingSplashStatus().startsWith(QStringLiteral("ما زال البرنامج يبدأ، يرجى الانتظار")));
    }
};

QTEST_MAIN(TestSplashHandOver)
#include "tst_splash_hand_over.moc"
