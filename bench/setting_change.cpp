// A setting kept in the key-value store, changed as the shop's owner
// changes it: the theme by the main screen's button, the currency by a row
// of the settings tab's currency picker. For each click: how long the click
// holds the screen thread (press and release handled: the click returns),
// the first frame that shows the change (the click to the frame swapped),
// and the click to the change on disk (the store's file holding it).
//
// The store is the program's own, in the Documents folder of a fresh HOME
// on this machine's disk, so that its synced writes cost what they cost
// there. Each round starts with every earlier write ended and the screen
// laid out.
//
//   setting_change [rounds]
#include "platform/key_value_store.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/settings/currency_service.h"
#include "services/settings/theme_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace mervato;
using testsupport::RootView;

namespace {

struct Round {
    double returned = 0; // click -> the click handled
    double painted = 0; // click -> the frame that shows the change swapped
    double onDisk = 0; // click -> the store's file holds the change
};

// The store's file as it is on disk now.
QJsonObject storedEntries()
{
    QFile file(KeyValueStore::instance().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One click on `target` (found anew each round by `find`), which changes
// what `changed` looks at: the figures of that click.
std::optional<Round> timeClick(RootView& root, const std::function<QQuickItem*()>& find,
                               const std::function<bool()>& changed, const std::function<bool()>& stored)
{
    QQuickWindow* window = root.window();
    QQuickItem* target = find();
    if (!target)
        return std::nullopt;
    (void)root.waitForLayout();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));

    QElapsedTimer clock;
    qint64 changedAt = -1;
    qint64 painted = -1;
    const QMetaObject::Connection frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (painted < 0 && changedAt >= 0)
            painted = clock.nsecsElapsed();
    });
    clock.start();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    Round timed;
    timed.returned = double(clock.nsecsElapsed()) / 1e6;
    const bool ok = benchdata::waitUntil(
        [&] {
            if (changedAt < 0 && changed()) {
                changedAt = clock.nsecsElapsed();
                window->update();
            }
            return painted >= 0;
        },
        10000);
    QObject::disconnect(frames);
    if (!ok)
        return std::nullopt;
    timed.painted = double(painted) / 1e6;
    if (!benchdata::waitUntil(stored, 10000))
        return std::nullopt;
    timed.onDisk = double(clock.nsecsElapsed()) / 1e6;
    return timed;
}

void print(const char* label, const std::vector<Round>& rounds)
{
    std::vector<double> returned, painted, onDisk;
    for (const Round& r : rounds) {
        returned.push_back(r.returned);
        painted.push_back(r.painted);
        onDisk.push_back(r.onDisk);
    }
    const auto p95 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
    };
    std::printf("%-9s click -> returned %6.1f ms (p95 %6.1f) | click -> painted %6.1f ms (p95 %6.1f) | "
                "click -> on disk %6.1f ms (p95 %6.1f)\n",
                label, benchdata::median(returned), p95(returned), benchdata::median(painted), p95(painted),
                benchdata::median(onDisk), p95(onDisk));
}

} // namespace

int main(int argc, char** argv)
{
    benchdata::prepareScreenBench();
    QApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 20);
    std::printf("load average at the start: %s\n", qPrintable(benchdata::loadAverage()));

    RootView root;
    const QString storePath = KeyValueStore::instance().filePath();
    std::printf("the store: %s (%s)\n", qPrintable(storePath), QStorageInfo(storePath).fileSystemType().constData());
    auto* theme = root.service<ThemeService>();
    auto* currency = root.service<CurrencyService>();
    if (!theme || !currency) {
        std::fprintf(stderr, "no theme or currency service\n");
        return 1;
    }

    std::vector<Round> themes;
    for (int round = 0; round < rounds; ++round) {
        const bool target = !theme->darkMode();
        const std::optional<Round> timed = timeClick(
            root, [&] { return root.item(QStringLiteral("themeButton")); }, [&] { return theme->darkMode() == target; },
            [&] {
                const QJsonValue onDisk = storedEntries().value(QLatin1String(ThemeService::kStorageKey));
                return onDisk.isBool() && onDisk.toBool() == target;
            });
        if (!timed) {
            std::fprintf(stderr, "the theme did not change (round %d)\n", round + 1);
            return 1;
        }
        themes.push_back(*timed);
    }

    std::vector<Round> currencies;
    if (!root.showTab(2)) {
        std::fprintf(stderr, "the settings tab did not show\n");
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        const QString code = round % 2 == 0 ? QStringLiteral("SAR") : QStringLiteral("EGP");
        root.click(QStringLiteral("currencyRow"));
        if (!root.waitForDialog()
            || !benchdata::waitUntil([&] { return root.shown(QStringLiteral("currency_") + code); })) {
            std::fprintf(stderr, "the currency picker did not open (round %d)\n", round + 1);
            return 1;
        }
        const std::optional<Round> timed = timeClick(
            root, [&] { return root.item(QStringLiteral("currency_") + code); },
            [&] {
                QObject* shown = root.find(QStringLiteral("currencyValue"));
                return currency->code() == code && shown
                    && shown->property("text").toString().endsWith(QStringLiteral("(") + code + QStringLiteral(")"));
            },
            [&] {
                const QJsonObject onDisk = storedEntries();
                return onDisk.value(QLatin1String(CurrencyService::kCodeKey)).toString() == code
                    && onDisk.value(QLatin1String(CurrencyService::kSymbolKey)).toString() == currency->symbol();
            });
        if (!timed) {
            std::fprintf(stderr, "the currency did not change (round %d)\n", round + 1);
            return 1;
        }
        currencies.push_back(*timed);
        (void)benchdata::waitUntil([&] { return !root.topDialog(); });
    }

    std::printf("a setting kept in the key-value store, %d rounds each (median, p95):\n", rounds);
    print("theme", themes);
    print("currency", currencies);
    std::printf("load average at the end: %s\n", qPrintable(benchdata::loadAverage()));
    return 0;
}
