// The point of sale's search on a big shop as the cashier sees it: from a key
// typed into the search field to the product list drawn again with the new
// products, beside its floor: the key's echo in the field, the search's own
// settle (it waits for the typing to rest) and the filter alone. Two cases:
// letters of product names, whose matches lie together in the list's name
// order, and single digits, whose matches lie all over it.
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

    // What is typed, in two cases: the first letters of products spread
    // over the list (their matches lie together in the name order), then the
    // field emptied again, letter by letter; and single digits, each then
    // taken back, whose matches (digits of names and barcodes) lie all over
    // the list.
    const ProductList& products = sales->allProducts();
    QStringList words;
    for (int i = 0; i < 4; ++i)
        words << products.at(qsizetype(i) * products.size() / 4).name.left(3);
    const QStringList digits{QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("5")};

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

    struct Figures {
        std::vector<double> painted, echo, filters, typed, takenBack;
    };
    Figures prefix, scattered;
    // One key: the time until the field shows it drawn, and, when the list
    // changes with it, until a frame with the new list has been drawn.
    auto typeKey = [&](Figures& figures, Qt::Key key, const QString& text) {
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
        figures.echo.push_back(double(lastFrame - start) / 1e6);
        if (!listChanges) {
            // Nothing to draw: the next key comes once the search has settled.
            QTest::qWait(SalesController::kSearchDelayMs + 50);
            return;
        }
        if (QTest::qWaitFor([&] { return lastListChange > start && lastFrame > lastListChange; }, 10000)) {
            figures.painted.push_back(double(lastFrame - start) / 1e6);
            (text.isEmpty() ? figures.takenBack : figures.typed).push_back(double(lastFrame - start) / 1e6);
        }
    };
    for (int round = 0; round < rounds; ++round) {
        for (const QString& word : words) {
            for (const QChar letter : word)
                typeKey(prefix, Qt::Key_unknown, QString(letter));
            for (int i = 0; i < word.size(); ++i)
                typeKey(prefix, Qt::Key_Backspace, QString());
        }
        for (const QString& digit : digits) {
            typeKey(scattered, Qt::Key_unknown, digit);
            typeKey(scattered, Qt::Key_Backspace, QString());
        }
    }

    // The filter alone, on the same queries, as the settled search runs it.
    const auto timeFilter = [&](Figures& figures, const QString& query) {
        QElapsedTimer t;
        t.start();
        const std::vector<int> rows = rowsFor(query);
        figures.filters.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rows.empty())
            std::fprintf(stderr, "no product for \"%s\"\n", qPrintable(query));
    };
    for (const QString& word : words) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            timeFilter(prefix, word.left(n));
    }
    for (const QString& digit : digits) {
        timeFilter(scattered, digit);
        timeFilter(scattered, QString());
    }
    // How scattered a digit's matches are: the ranges of rows that go when
    // it is typed over the whole list, in the screen's name order.
    const auto rangesGoing = [&](const QString& query) {
        const std::vector<int> all = index.filter(std::nullopt, QString(), ProductIndex::Sort::Name, true, inStockOnly);
        const std::vector<int> kept = index.filter(std::nullopt, query, ProductIndex::Sort::Name, true, inStockOnly);
        std::vector<char> stays(size_t(products.size()), 0);
        for (int i : kept)
            stays[size_t(i)] = 1;
        int ranges = 0;
        bool inRun = false;
        for (int i : all) {
            ranges += !stays[size_t(i)] && !inRun;
            inRun = !stays[size_t(i)];
        }
        return ranges;
    };

    const double settle = SalesController::kSearchDelayMs;
    std::printf("%d products, %zu + %zu keystrokes; a digit's matches leave %d ranges; load %s\n", int(products.size()),
                prefix.painted.size(), scattered.painted.size(), rangesGoing(digits.first()),
                qPrintable(benchdata::loadAverage()));
    std::printf("%-44s %9s\n", "figure", "ms");
    const auto report = [&](const char* title, const Figures& figures) {
        const double floor = benchdata::median(figures.echo) + settle + benchdata::median(figures.filters);
        const double painted = benchdata::median(figures.painted);
        std::printf("%s\n", title);
        std::printf("%-44s %9.1f\n", "  key -> list drawn again (median)", painted);
        std::printf("%-44s %9.1f\n", "    a key typed (median)", benchdata::median(figures.typed));
        std::printf("%-44s %9.1f\n", "    a key taken back (median)", benchdata::median(figures.takenBack));
        std::printf("%-44s %9.1f\n", "    floor: echo + settle + filter", floor);
        std::printf("%-44s %9.1f\n", "      the key's echo drawn (median)", benchdata::median(figures.echo));
        std::printf("%-44s %9.1f\n", "      the search's settle", settle);
        std::printf("%-44s %9.1f\n", "      the filter alone (median)", benchdata::median(figures.filters));
        std::printf("%-44s %9.2f   goal <= 1.3\n", "  ratio to the floor", painted / floor);
    };
    report("letters of names (matches together)", prefix);
    report("single digits (matches all over the list)", scattered);
    return 0;
}
