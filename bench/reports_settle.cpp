// The reports screen as the shop's owner opens it: from the tap on the home
// tab's reports tile to the screen settled, that is the page at rest after
// its slide, every loader of its controller ended (the reload it may ask for
// once it shows included) and the frame that draws the figures swapped.
// Beside its floor: the same screen, the same taps, on an empty shop.
//
// The big shop is the benchmarks' generated one (full_shop.h:
// MERVATO_BENCH_SMALL=1 makes it ten times smaller, MERVATO_BENCH_SHOP_FILE
// keeps it in that file for later runs; the program works on a copy). The
// sales ledger's first read, made once after an opening, is over before
// anything is timed; each round starts with every write and read handed to
// the data service ended and the screen laid out.
//
//   reports_settle [rounds]
#include "core/registry/service_registry.h"
#include "full_shop.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/database/database_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace mervato;
using testsupport::RootView;

namespace {

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// The reports page's timer that asks its controller for one more load after
// the page's first turn has fired (or the page has none).
bool readyTimerFired(const QObject* page)
{
    for (const QObject* child : page->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQmlTimer") == 0 && child->property("running").toBool())
            return false;
    }
    return true;
}

struct Round {
    double loaded = -1; // tap -> the last loader ended
    double settled = -1; // tap -> the figures' frame swapped, the page at rest
    int loads = 0; // loads seen ending
    bool existed = false; // the controller was made before the tap
};

// One shop: `rounds` taps on the reports tile, each closed again.
std::optional<std::vector<Round>> measure(RootView& root, const char* label, int rounds)
{
    if (!root.showTab(0)) {
        std::fprintf(stderr, "%s: the home tab did not show\n", label);
        return std::nullopt;
    }
    auto* database = root.service<DatabaseService>();
    if (!database) {
        std::fprintf(stderr, "%s: no data service\n", label);
        return std::nullopt;
    }
    const QFuture<void> ledger = database->ledgerReady();
    if (!benchdata::waitUntil([&] { return ledger.isFinished(); })) {
        std::fprintf(stderr, "%s: the sales ledger was not read\n", label);
        return std::nullopt;
    }
    QQuickWindow* window = root.window();
    QQuickItem* stack = root.item(QStringLiteral("pageStack"));
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    const QMetaObject::Connection frames =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.nsecsElapsed(); });
    const auto busy = [&] { return stack && stack->property("busy").toBool(); };

    // Everything handed to the data service has run, the home tab's figures
    // are in, and the screen rests.
    const auto settle = [&] {
        for (int i = 0; i < 2; ++i) {
            const QFuture<void> idle = database->flush();
            (void)benchdata::waitUntil([&] { return idle.isFinished(); });
            (void)benchdata::waitUntil([&] {
                auto* home = root.service<DashboardController>();
                return !home || !home->isLoading();
            });
            (void)root.waitForLayout();
        }
    };

    std::vector<Round> done;
    qint64 start = 0;
    for (int round = 0; round < rounds; ++round) {
        settle();
        QQuickItem* tile = root.item(QStringLiteral("module_reports"));
        if (!tile || !root.shown(tile)) {
            std::fprintf(stderr, "%s: no reports tile on the home tab\n", label);
            return std::nullopt;
        }
        const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));

        Round timed;
        // The page makes its controller, which starts loading as it is
        // made: its loads are counted from then on. One made before the tap
        // (a refresh after a write makes it) stays after the page closes.
        auto& registry = ServiceRegistry::instance();
        timed.existed = registry.hasInstance<AnalyticsController>();
        QPointer<AnalyticsController> reports;
        QPointer<QQuickItem> page;
        QMetaObject::Connection counted;
        const auto count = [&] {
            if (reports || !registry.hasInstance<AnalyticsController>())
                return;
            reports = registry.findOrNull<AnalyticsController>();
            counted = QObject::connect(reports, &AnalyticsController::reportsLoaded, reports, [&] {
                ++timed.loads;
                timed.loaded = double(clock.nsecsElapsed() - start) / 1e6;
            });
        };
        const QMetaObject::Connection made =
            QObject::connect(&registry, &ServiceRegistry::instanceCreated, &registry, [&] { count(); });
        count();
        qint64 settledAt = -1;
        bool strayController = false;
        start = clock.nsecsElapsed();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        const bool ok = benchdata::waitUntil([&] {
            if (!page) {
                if (root.pageDepth() != 2)
                    return false;
                QQuickItem* top = root.currentPage();
                if (!top || !QByteArray(top->metaObject()->className()).startsWith("ReportsView"))
                    return false;
                page = top;
            }
            if (!reports || page->property("controller").value<QObject*>() != reports) {
                strayController = true;
                return true;
            }
            // A controller the page makes starts loading as it is made; the
            // page asks for one more load on its first turn when it shows
            // no sales yet.
            const bool still = !reports->isLoading() && !reports->isSupplierReportLoading() && readyTimerFired(page)
                && !busy() && !QQuickTest::qIsPolishScheduled(window);
            if (!still) {
                settledAt = -1;
                return false;
            }
            if (settledAt < 0) {
                settledAt = clock.nsecsElapsed();
                if (timed.loaded < 0)
                    timed.loaded = double(settledAt - start) / 1e6;
                // The frame that shows the settled state: asked for, in
                // case the last change drew nothing new.
                window->update();
            }
            return lastFrame > settledAt;
        });
        QObject::disconnect(counted);
        QObject::disconnect(made);
        if (strayController) {
            std::fprintf(stderr, "%s: the reports screen shows another controller than the one made\n", label);
            return std::nullopt;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: the reports screen did not settle (page %s, loads %d, loading %d)\n", label,
                         page ? page->metaObject()->className() : "none", timed.loads,
                         reports ? int(reports->isLoading()) : -1);
            return std::nullopt;
        }
        timed.settled = double(lastFrame - start) / 1e6;
        done.push_back(timed);
        std::printf("%s, round %d: loaders ended %.1f ms, figures drawn %.1f ms (%d load%s seen%s)\n", label, round + 1,
                    timed.loaded, timed.settled, timed.loads, timed.loads == 1 ? "" : "s",
                    timed.existed ? "; its controller was made before the tap" : "");

        // Back to the home tab, as its back button does; the page's
        // controller goes with it.
        root.click(page->findChild<QQuickItem*>(QStringLiteral("backButton")));
        if (!benchdata::waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return root.pageDepth() == 1 && !busy() && (timed.existed || !reports);
            })) {
            std::fprintf(stderr, "%s: the reports screen did not close\n", label);
            return std::nullopt;
        }
    }
    QObject::disconnect(frames);
    return done;
}

void print(const char* label, const std::vector<Round>& rounds)
{
    std::vector<double> loaded, settled;
    for (const Round& r : rounds) {
        loaded.push_back(r.loaded);
        settled.push_back(r.settled);
    }
    const Spread l = spread(loaded), s = spread(settled);
    std::printf("%-12s tap -> loaders ended %8.1f ms (%.1f-%.1f) | tap -> settled %8.1f ms (%.1f-%.1f)\n", label,
                l.median, l.low, l.high, s.median, s.low, s.high);
}

} // namespace

int main(int argc, char** argv)
{
    benchdata::prepareScreenBench();
    QApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 5);

    QTemporaryDir dir;
    const QString shopPath = benchdata::fullShopFile(dir);
    std::printf("load average at the start: %s\n", qPrintable(benchdata::loadAverage()));

    // The page's slide is part of what the owner waits for.
    RootView::Options empty;
    empty.pageTransitions = true;
    RootView root(empty);
    const std::optional<std::vector<Round>> floor = measure(root, "empty shop", rounds);
    if (!floor)
        return 1;

    RootView::Options big = benchdata::openingCopyOf(shopPath);
    big.pageTransitions = true;
    root.restart(big);
    const std::optional<std::vector<Round>> shop = measure(root, "big shop", rounds);
    if (!shop)
        return 1;

    const benchdata::ShopFill size = benchdata::fullShopSize();
    std::printf("the reports screen, tap -> settled: %d products, %d sales; %d rounds each (median (range))\n",
                size.products, size.sales, rounds);
    print("empty shop", *floor);
    print("big shop", *shop);
    std::vector<double> settled;
    for (const Round& r : *shop)
        settled.push_back(r.settled);
    const double now = spread(settled).median;
    std::printf("goal: tap -> settled <= 1000 ms on the big shop: %s\n", now <= 1000 ? "met" : "not met");
    std::printf("load average at the end: %s\n", qPrintable(benchdata::loadAverage()));
    return 0;
}
