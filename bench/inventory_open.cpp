// The inventory screen on a big shop as the user sees it: from the tap on
// the home tab's inventory tile to the first frame with the product list
// drawn, beside its floor (the list's SELECT read into plain structs, on
// the same worker, in the same rounds), and where the time goes:
//  - a first opening, the list read at the tap (as when the screen opens
//    before the home tab's read has ended, or after a restore): the page
//    made, the catalogue's read, the controller's index, its figures, the
//    model's rows in their order, and the frame with the first rows;
//  - an opening over the list the program already holds (the home tab
//    reads it at sign-in): the page and its first rows.
// Each round checks that the figures shown are the whole list's.
//
// The shop: MERVATO_BENCH_SHOP_FILE when it exists (a copy is opened, the
// file is never written), else the benchmarks' generated one
// (MERVATO_BENCH_SMALL=1: ten times smaller), made in that file when named.
//
//   inventory_open [rounds]
#include "core/registry/service_registry.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/inventory/product_catalogue.h"
#include "product_floor.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/database/database_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace mervato;
using testsupport::RootView;

namespace {

double ms(qint64 from, qint64 to)
{
    return from < 0 || to < 0 ? 0 : double(to - from) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    benchdata::prepareScreenBench();
    QApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 5);

    // The shop.
    QTemporaryDir dir;
    const QString shopPath = benchdata::screenBenchShop(dir);
    RootView root(benchdata::openingCopyOf(shopPath));
    auto& registry = ServiceRegistry::instance();
    auto* db = root.service<DatabaseService>();
    // The home tab reads the list at sign-in: the rounds start once it is read.
    auto settled = [&] {
        auto* inventory = registry.hasInstance<InventoryController>() ? root.service<InventoryController>() : nullptr;
        ProductCatalogue* catalogue = ProductCatalogue::of(db);
        return inventory && !inventory->isLoading() && catalogue && catalogue->products() && !catalogue->isBusy();
    };
    if (!db || !QTest::qWaitFor(settled, 600000)) {
        std::fprintf(stderr, "the products did not load\n");
        return 1;
    }
    root.flushWrites();
    (void)root.waitForLayout();
    const qsizetype productCount = ProductCatalogue::of(db)->products()->size();

    QQuickWindow* window = root.window();
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.nsecsElapsed(); });

    // Whether the screen shows the list: its rows there and the figures the
    // whole list's.
    auto listShown = [&] {
        QQuickItem* list = root.item(QStringLiteral("productList"));
        auto* inventory = root.service<InventoryController>();
        return list && RootView::shown(list) && list->property("count").toInt() > 0 && inventory
            && inventory->totalProducts() == productCount;
    };
    auto drawnAfter = [&](qint64 start) { return listShown() && lastFrame > start; };

    std::map<std::string, std::vector<double>> cold, warm;
    std::vector<double> floors;
    int wrongFigures = 0;
    for (int round = 0; round < rounds; ++round) {
        // ---- the floor: the same SELECT into plain structs, on the worker.
        {
            root.flushWrites();
            QElapsedTimer t;
            t.start();
            const size_t read =
                db->db().run([](SQLite::Database& c) { return benchdata::readProductsIntoPlainStructs(c); }).result();
            floors.push_back(double(t.nsecsElapsed()) / 1e6);
            if (qsizetype(read) != productCount)
                std::fprintf(stderr, "the floor read %zu products, the list has %lld\n", read,
                             static_cast<long long>(productCount));
        }

        // ---- a first opening: no controller, no list.
        root.closeAll();
        registry.dispose<InventoryController>();
        delete ProductCatalogue::of(db);
        root.flushWrites();
        (void)root.waitForLayout();
        ProductCatalogue* catalogue = ProductCatalogue::of(db);
        qint64 readEnded = -1, indexed = -1, figures = -1, filled = -1, loaded = -1;
        QObject::connect(catalogue, &ProductCatalogue::replaced, catalogue, [&] { readEnded = clock.nsecsElapsed(); });
        qint64 start = clock.nsecsElapsed();
        root.click(QStringLiteral("module_inventory"));
        const qint64 pageMade = clock.nsecsElapsed();
        auto* inventory = root.service<InventoryController>();
        if (!inventory) {
            std::fprintf(stderr, "the inventory did not open\n");
            return 1;
        }
        // The controller's figures and the model's rows, as they come (the
        // last of each counts).
        QObject::connect(inventory, &InventoryController::productsChanged, inventory,
                         [&] { indexed = clock.nsecsElapsed(); });
        QObject::connect(inventory, &InventoryController::statsChanged, inventory, [&] {
            figures = clock.nsecsElapsed();
            // A figure shown while the list is still coming must not be a
            // part of it.
            if (inventory->totalProducts() != 0 && inventory->totalProducts() != productCount)
                ++wrongFigures;
        });
        ProductListModel* model = inventory->filteredProducts();
        const auto fill = [&] { filled = clock.nsecsElapsed(); };
        QObject::connect(model, &QAbstractItemModel::modelReset, model, fill);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, fill);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, fill);
        QObject::connect(inventory, &InventoryController::isLoadingChanged, inventory, [&] {
            if (!inventory->isLoading())
                loaded = clock.nsecsElapsed();
        });
        if (!QTest::qWaitFor([&] { return loaded > 0 && filled > 0 && drawnAfter(std::max(loaded, filled)); }, 60000)) {
            std::fprintf(stderr, "the list was not drawn\n");
            return 1;
        }
        cold["tap -> list drawn"].push_back(ms(start, lastFrame));
        cold["  page made (screen thread)"].push_back(ms(start, pageMade));
        cold["  the list read (catalogue)"].push_back(ms(pageMade, readEnded));
        cold["  controller's index"].push_back(ms(readEnded, indexed));
        cold["  figures"].push_back(ms(indexed, figures));
        cold["  model's rows in order"].push_back(ms(figures, filled));
        cold["  loading ends"].push_back(ms(filled, loaded));
        cold["  first rows drawn"].push_back(ms(std::max(loaded, filled), lastFrame));
        QObject::disconnect(catalogue, nullptr, nullptr, nullptr);
        QObject::disconnect(inventory, nullptr, nullptr, nullptr);
        QObject::disconnect(model, nullptr, nullptr, nullptr);

        // ---- an opening over the list already held.
        root.closeAll();
        root.flushWrites();
        (void)root.waitForLayout();
        start = clock.nsecsElapsed();
        root.click(QStringLiteral("module_inventory"));
        const qint64 warmPage = clock.nsecsElapsed();
        if (!QTest::qWaitFor([&] { return drawnAfter(warmPage); }, 60000)) {
            std::fprintf(stderr, "the list was not drawn\n");
            return 1;
        }
        warm["tap -> list drawn"].push_back(ms(start, lastFrame));
        warm["  page made (screen thread)"].push_back(ms(start, warmPage));
        warm["  first rows drawn"].push_back(ms(warmPage, lastFrame));
    }
    root.closeAll();

    const double floor = benchdata::median(floors);
    std::printf("%lld products, %d rounds (medians)\n", static_cast<long long>(productCount), rounds);
    std::printf("%-44s %9s\n", "figure", "ms");
    std::printf("first opening, the list read at the tap\n");
    for (const char* key :
         {"tap -> list drawn", "  page made (screen thread)", "  the list read (catalogue)", "  controller's index",
          "  figures", "  model's rows in order", "  loading ends", "  first rows drawn"})
        std::printf("%-44s %9.1f\n", key, benchdata::median(cold[key]));
    std::printf("%-44s %9.1f\n", "  floor: the SELECT into plain structs", floor);
    std::printf("%-44s %9.2f   goal: tap -> drawn <= 150 ms\n", "  ratio to the floor",
                floor > 0 ? benchdata::median(cold["tap -> list drawn"]) / floor : 0.0);
    std::printf("opening over the list already held\n");
    for (const char* key : {"tap -> list drawn", "  page made (screen thread)", "  first rows drawn"})
        std::printf("%-44s %9.1f\n", key, benchdata::median(warm[key]));
    if (wrongFigures > 0) {
        std::printf("the figures showed a part of the list %d times\n", wrongFigures);
        return 1;
    }
    return 0;
}
