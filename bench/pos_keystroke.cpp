// The point of sale's search on a big shop as the cashier sees it: from a key
// typed into the search field to the products drawn again, beside its floor:
// the key's echo in the field, the search's own settle (it waits for the
// typing to rest) and the filter alone. Two cases: letters of product names,
// whose matches lie together in the list's name order, and single digits,
// whose matches lie all over it; each with the grid at its top, and scrolled
// to its middle and to its end before every key, as a cashier who looked
// down the grid and then types. Beside each, the memory the program holds
// after a round of the case's keys (20 or more) against before it.
//
// Every figure is taken three times: with the keys bare (no timestamp, as a
// program sends them, which the keyboard's run rule takes as a person's and
// looks at no further), stamped at a person's pace (150 ms a key on the
// keys' own clock) and at a reader's (5 ms a key: the four letters of a
// word make a reader's run, which the search takes as codes). Backspace
// ends a run, so each digit is a run of its own in every stamping.
//
// The shop is the benchmarks' generated one (MERVATO_BENCH_SMALL=1: ten
// times smaller; MERVATO_BENCH_SHOP_FILE: keep it in that file and reuse it).
// MERVATO_BENCH_RENDERER=gl draws with Qt Quick's default (OpenGL) renderer
// on the platform the environment names (xcb, under xvfb-run) instead of the
// software one.
//
//   pos_keystroke [rounds]
#include "presentation/inventory/product_list_model.h"
#include "presentation/pos/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/settings/settings_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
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
    QQuickItem* grid = root.item(QStringLiteral("productGrid"));
    ProductListModel* model = sales->filteredProducts();
    QQuickWindow* window = root.window();
    if (!field || !grid || !model) {
        std::fprintf(stderr, "no search field, grid or product list\n");
        return 1;
    }
    field->forceActiveFocus();
    (void)root.waitForLayout();

    // What is typed, in two cases: the first four letters of products
    // spread over the list (their matches lie together in the name order),
    // then the field emptied again, letter by letter (32 keys); and single
    // digits,
    // each then taken back (20 keys), whose matches (digits of names and
    // barcodes) lie all over the list.
    const ProductList& products = sales->allProducts();
    QStringList words;
    for (int i = 0; i < 4; ++i)
        words << products.at(qsizetype(i) * products.size() / 4).name.left(4);
    QStringList digits;
    for (const char digit : QByteArrayLiteral("7351928460"))
        digits << QString(QLatin1Char(digit));

    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.nsecsElapsed(); });
    qint64 lastListChange = -1;
    const auto changed = [&] { lastListChange = clock.nsecsElapsed(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, changed);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, changed);
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, changed);

    // What the settled search will show for a text (as the controller's
    // filter, with its default order and stock choice).
    ProductIndex index;
    index.rebuild(std::make_shared<const ProductList>(products));
    auto* settings = root.service<SettingsService>();
    const bool inStockOnly = settings && !settings->showOutOfStockInPos();
    auto rowsFor = [&](const QString& query) {
        return index.filter(std::nullopt, query, ProductIndex::Sort::Loaded, true, inStockOnly);
    };

    // Where the grid stands before each key: at its top, scrolled to the
    // middle of what it shows, to its end.
    struct Where {
        const char* name;
        double at;
    };
    const Where wheres[] = {{"top", 0}, {"middle", 0.5}, {"end", 1}};
    constexpr int kWheres = 3;
    // Puts the grid at `at` of its length and waits until that is drawn.
    auto scrollTo = [&](double at) {
        const qreal most = std::max<qreal>(0, grid->property("contentHeight").toReal() - grid->height());
        const qreal y = grid->property("originY").toReal() + most * at;
        if (std::abs(grid->property("contentY").toReal() - y) < 1)
            return;
        const qint64 asked = clock.nsecsElapsed();
        grid->setProperty("contentY", y);
        (void)benchdata::waitUntil([&] { return lastFrame > asked; }, 5000);
    };

    // How the keys are stamped: not at all, a person's pace, a reader's.
    struct Stamping {
        const char* name;
        ulong gapMs; // 0: no timestamp
    };
    const Stamping stampings[] = {{"bare keys (no timestamp)", 0},
                                  {"stamped as a person's (150 ms a key)", 150},
                                  {"stamped as a reader's (5 ms a key)", 5}};
    constexpr int kStampings = 3;
    ulong keyClock = 50'000'000;
    ulong gapMs = 0;

    struct Figures {
        std::vector<double> painted, echo, typed, takenBack;
        // Resident memory before and after the first round of the keys.
        double memoryBefore = 0, memoryAfter = 0;
    };
    Figures prefix[kStampings][kWheres], scattered[kStampings][kWheres];
    std::vector<double> prefixFilters, scatteredFilters;
    // One key, the grid first put at `at`: the time until the field shows
    // it drawn, and, when the list changes with it, until a frame with the
    // new list has been drawn.
    auto typeKey = [&](Figures& figures, double at, Qt::Key key, const QString& text) {
        scrollTo(at);
        const QString before = field->property("text").toString();
        const QString after = text.isEmpty() ? before.chopped(1) : before + text;
        // (The screen's order may be another; the products shown are what count.)
        std::vector<int> now = model->rows(), next = rowsFor(after);
        std::sort(now.begin(), now.end());
        std::sort(next.begin(), next.end());
        const bool listChanges = now != next;
        const qint64 start = clock.nsecsElapsed();
        lastListChange = -1;
        keyClock += gapMs;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(gapMs > 0 ? keyClock : 0);
            QCoreApplication::sendEvent(window, &event);
        }
        if (!benchdata::waitUntil([&] { return field->property("text").toString() != before && lastFrame > start; },
                                  5000))
            return;
        figures.echo.push_back(double(lastFrame - start) / 1e6);
        if (!listChanges) {
            // Nothing to draw: the next key comes once the search has settled.
            QTest::qWait(SalesController::kSearchDelayMs + 50);
            return;
        }
        if (benchdata::waitUntil([&] { return lastListChange > start && lastFrame > lastListChange; })) {
            figures.painted.push_back(double(lastFrame - start) / 1e6);
            (text.isEmpty() ? figures.takenBack : figures.typed).push_back(double(lastFrame - start) / 1e6);
        }
    };
    // The keys of each case, in one round; the memory the first round leaves.
    auto typeRound = [&](Figures& figures, bool first, const auto& keys) {
        if (first)
            figures.memoryBefore = benchdata::residentMb();
        keys();
        if (first)
            figures.memoryAfter = benchdata::residentMb();
    };
    for (int st = 0; st < kStampings; ++st) {
        gapMs = stampings[st].gapMs;
        for (int round = 0; round < rounds; ++round) {
            for (int w = 0; w < kWheres; ++w) {
                const double at = wheres[w].at;
                Figures& wordFigures = prefix[st][w];
                Figures& digitFigures = scattered[st][w];
                typeRound(wordFigures, round == 0, [&] {
                    for (const QString& word : words) {
                        for (const QChar letter : word)
                            typeKey(wordFigures, at, Qt::Key_unknown, QString(letter));
                        for (int i = 0; i < word.size(); ++i)
                            typeKey(wordFigures, at, Qt::Key_Backspace, QString());
                    }
                });
                typeRound(digitFigures, round == 0, [&] {
                    for (const QString& digit : digits) {
                        typeKey(digitFigures, at, Qt::Key_unknown, digit);
                        typeKey(digitFigures, at, Qt::Key_Backspace, QString());
                    }
                });
            }
        }
    }

    // The filter alone, on the same queries, as the settled search runs it.
    const auto timeFilter = [&](std::vector<double>& filters, const QString& query) {
        QElapsedTimer t;
        t.start();
        const std::vector<int> rows = rowsFor(query);
        filters.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rows.empty())
            std::fprintf(stderr, "no product for \"%s\"\n", qPrintable(query));
    };
    for (const QString& word : words) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            timeFilter(prefixFilters, word.left(n));
    }
    for (const QString& digit : digits) {
        timeFilter(scatteredFilters, digit);
        timeFilter(scatteredFilters, QString());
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
    std::printf("%d products, %d rounds; a digit's matches leave %d ranges; renderer %s; load %s\n",
                int(products.size()), rounds, rangesGoing(digits.first()),
                qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ? "default (OpenGL)" : "software",
                qPrintable(benchdata::loadAverage()));
    std::printf("%-44s %9s %9s %9s\n", "figure (ms, medians)", wheres[0].name, wheres[1].name, wheres[2].name);
    const auto report = [&](const char* title, const Figures* figures, const std::vector<double>& filters) {
        const auto row = [&](const char* name, const char* format, const auto& value) {
            std::printf("%-44s", name);
            for (int w = 0; w < kWheres; ++w)
                std::printf(format, value(figures[w]));
            std::printf("\n");
        };
        const auto floor = [&](const Figures& f) {
            return benchdata::median(f.echo) + settle + benchdata::median(filters);
        };
        std::printf("%s\n", title);
        row("  key -> list drawn again", " %9.1f", [](const Figures& f) { return benchdata::median(f.painted); });
        row("    a key typed", " %9.1f", [](const Figures& f) { return benchdata::median(f.typed); });
        row("    a key taken back", " %9.1f", [](const Figures& f) { return benchdata::median(f.takenBack); });
        row("    slowest key", " %9.1f", [](const Figures& f) {
            return f.painted.empty() ? 0.0 : *std::max_element(f.painted.begin(), f.painted.end());
        });
        row("    floor: echo + settle + filter", " %9.1f", floor);
        row("      the key's echo drawn", " %9.1f", [](const Figures& f) { return benchdata::median(f.echo); });
        row("      the search's settle", " %9.1f", [&](const Figures&) { return settle; });
        row("      the filter alone", " %9.1f", [&](const Figures&) { return benchdata::median(filters); });
        row("  ratio to the floor (goal <= 1.3)", " %9.2f",
            [&](const Figures& f) { return benchdata::median(f.painted) / floor(f); });
        row("  memory before a round of keys (MB)", " %9.1f", [](const Figures& f) { return f.memoryBefore; });
        row("  memory after it, added (goal <= 20)", " %9.1f",
            [](const Figures& f) { return f.memoryAfter - f.memoryBefore; });
    };
    for (int st = 0; st < kStampings; ++st) {
        std::printf("---- %s\n", stampings[st].name);
        report("letters of names (matches together, 32 keys a round)", prefix[st], prefixFilters);
        report("single digits (matches all over the list, 20 keys a round)", scattered[st], scatteredFilters);
    }
    return 0;
}
