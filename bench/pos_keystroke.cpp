// The point of sale's search on a big shop as the cashier sees it: from a key
// typed into the search field to the product list drawn again with the new
// products, beside its floor: the key's echo in the field, the search's own
// settle (it waits for the typing to rest) and the filter alone.
//
// The shop is the benchmarks' generated one (MERVATO_BENCH_SMALL=1: ten
// times smaller; MERVATO_BENCH_SHOP_FILE: keep it in that file and reuse it).
//
//   pos_keystroke [rounds]
#include "presentation/inventory/product_list_model.h"
#include "presentation/sales/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/settings_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mervato;
using testsupport::RootView;

int main(int argc, char** argv)
{
    benchdata::prepareScreenBench();
    QApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 3);

    // The shop.
    QTemporaryDir dir;
    const QString shopPath = benchdata::screenBenchShop(dir);
    RootView root(benchdata::openingCopyOf(shopPath));
    if (!root.showTab(1)) {
        std::fprintf(stderr, "the point of sale did not show\n");
        return 1;
    }
    auto* sales = root.service<SalesController>();
    if (!sales || !QTest::qWaitFor([&] { return !sales->isLoading() && sales->allProducts().size() > 0; }, 60000)) {
        std::fprintf(stderr, "the products did not load\n");
        return 1;
    }
    QQuickItem* field = root.item(QStringLiteral("posSearchField"));
    ProductListModel* model = sales->filteredProducts();
    QQuickWindow* window = root.window();
    if (!field || !model) {
        std::fprintf(stderr, "no search field or product list\n");
        return 1;
    }
    field->forceActiveFocus();
    (void)root.waitForLayout();

    // What is typed: the first letters of products spread over the list,
    // then the field emptied again, letter by letter.
    const ProductList& products = sales->allProducts();
    QStringList words;
    for (int i = 0; i < 4; ++i)
        words << products.at(qsizetype(i) * products.size() / 4).name.left(3);

    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.nsecsElapsed(); });
    qint64 lastListChange = -1;
    const auto changed = [&] { lastListChange = clock.nsecsElapsed(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, changed);

    // What the settled search will show for a text (as the controller's
    // filter, with its default order and stock choice).
    ProductIndex index;
    index.rebuild(std::make_shared<const ProductList>(products));
    auto* settings = root.service<SettingsService>();
    const bool inStockOnly = settings && !settings->showOutOfStockInPos();
    auto rowsFor = [&](const QString& query) {
        return index.filter(std::nullopt, query, ProductIndex::Sort::Loaded, true, inStockOnly);
    };

    std::vector<double> painted, echo;
    // One key: the time until the field shows it drawn, and, when the list
    // changes with it, until a frame with the new list has been drawn.
    auto typeKey = [&](Qt::Key key, const QString& text) {
        const QString before = field->property("text").toString();
        const QString after = text.isEmpty() ? before.chopped(1) : before + text;
        // (The screen's order may be another; the products shown are what count.)
        std::vector<int> now = model->rows(), next = rowsFor(after);
        std::sort(now.begin(), now.end());
        std::sort(next.begin(), next.end());
        const bool listChanges = now != next;
        const qint64 start = clock.nsecsElapsed();
        lastListChange = -1;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window, &event);
        }
        if (!QTest::qWaitFor([&] { return field->property("text").toString() != before && lastFrame > start; }, 5000))
            return;
        echo.push_back(double(lastFrame - start) / 1e6);
        if (!listChanges) {
            // Nothing to draw: the next key comes once the search has settled.
            QTest::qWait(SalesController::kSearchDelayMs + 50);
            return;
        }
        if (QTest::qWaitFor([&] { return lastListChange > start && lastFrame > lastListChange; }, 10000))
            painted.push_back(double(lastFrame - start) / 1e6);
    };
    for (int round = 0; round < rounds; ++round) {
        for (const QString& word : words) {
            for (const QChar letter : word)
                typeKey(Qt::Key_unknown, QString(letter));
            for (int i = 0; i < word.size(); ++i)
                typeKey(Qt::Key_Backspace, QString());
        }
    }

    // The filter alone, on the same queries, as the settled search runs it.
    std::vector<double> filters;
    for (const QString& word : words) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            QElapsedTimer t;
            t.start();
            const std::vector<int> rows = rowsFor(word.left(n));
            filters.push_back(double(t.nsecsElapsed()) / 1e6);
            if (rows.empty())
                std::fprintf(stderr, "no product for \"%s\"\n", qPrintable(word.left(n)));
        }
    }

    const double settle = SalesController::kSearchDelayMs;
    const double floor = benchdata::median(echo) + settle + benchdata::median(filters);
    std::printf("%d products, %zu keystrokes\n", int(products.size()), painted.size());
    std::printf("%-44s %9s\n", "figure", "ms");
    std::printf("%-44s %9.1f\n", "key -> list drawn again (median)", benchdata::median(painted));
    std::printf("%-44s %9.1f\n", "  floor: echo + settle + filter", floor);
    std::printf("%-44s %9.1f\n", "    the key's echo drawn (median)", benchdata::median(echo));
    std::printf("%-44s %9.1f\n", "    the search's settle", settle);
    std::printf("%-44s %9.1f\n", "    the filter alone (median)", benchdata::median(filters));
    std::printf("%-44s %9.2f   goal <= 350 ms\n", "ratio to the floor", benchdata::median(painted) / floor);
    return 0;
}
