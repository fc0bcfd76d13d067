// A sale at the point of sale on a big shop as the cashier sees it: from the
// press on "confirm" in the cart sheet to the post-sale dialog fully shown
// (its opening animation ended), then a second sale confirmed right after
// the first one's dialog is closed, while the other screens take the first
// sale in. Each beside its floor: the same 20-line sale recorded through
// the data service alone, nothing else waiting (as bench_record_sale
// measures it), and that plus the dialog's own opening animation (from the
// moment it shows to the end of its entry).
//
// The shop is the benchmarks' whole generated one (full_shop.h; its file is
// never written: the program works on a copy).
//
// With "reports", the reports' controller exists while its screen is not
// shown, as an expense written before the sales leaves it (the refresh
// after an expense makes it): each sale's changes reach it, and it must not
// hold the data worker the next sale needs.
//
//   pos_sale_dialog [rounds] [reports]
#include "core/registry/service_registry.h"
#include "full_shop.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "root_view_fixture.h"
#include "screen_bench.h"
#include "services/database/database_service.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace mervato;
using testsupport::RootView;

namespace {

constexpr int kLines = 20;

} // namespace

int main(int argc, char** argv)
{
    benchdata::prepareScreenBench();
    QApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 5);
    const bool reportsMade = argc > 2 && QByteArray(argv[2]) == "reports";

    QTemporaryDir dir;
    const QString shopPath = benchdata::fullShopFile(dir);
    std::printf("load average at the start: %s\n", qPrintable(benchdata::loadAverage()));

    RootView root(benchdata::openingCopyOf(shopPath));
    if (!root.showTab(1)) {
        std::fprintf(stderr, "the point of sale did not show\n");
        return 1;
    }
    auto* sales = root.service<SalesController>();
    auto* database = root.service<DatabaseService>();
    if (!sales || !database
        || !QTest::qWaitFor([&] { return !sales->isLoading() && sales->allProducts().size() > 0; }, 120000)) {
        std::fprintf(stderr, "the products did not load\n");
        return 1;
    }
    // The ledger's first read (behind the home tab's figures) is over
    // before anything is timed.
    const QFuture<void> ledger = database->ledgerReady();
    if (!QTest::qWaitFor([&] { return ledger.isFinished(); }, 120000)) {
        std::fprintf(stderr, "the sales ledger was not read\n");
        return 1;
    }

    if (reportsMade) {
        // What an expense's refresh asks of the reports (the finance and
        // dashboard reloads it asks for too are left out).
        ServiceRegistry::instance().invokeIfRegistered(QStringLiteral("AnalyticsController"), "loadAllReports");
        if (!ServiceRegistry::instance().hasInstance<AnalyticsController>()) {
            std::fprintf(stderr, "the reports' controller was not made\n");
            return 1;
        }
    }

    // Twenty products spread over the list, each with stock for every round.
    const ProductList& products = sales->allProducts();
    std::vector<ProductModel> cartProducts;
    for (qsizetype i = 0; i < products.size() && int(cartProducts.size()) < kLines; i += products.size() / 97 + 1) {
        const ProductModel product = products.at(i);
        if (product.id && product.stock >= 4.0 * rounds + 4)
            cartProducts.push_back(product);
    }
    if (int(cartProducts.size()) < kLines) {
        std::fprintf(stderr, "not enough products in stock\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QQuickWindow* window = root.window();
    qint64 lastFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { lastFrame = clock.nsecsElapsed(); });

    // Everything handed to the worker so far has run and the screen rests.
    const auto settle = [&] {
        // Twice: what the first round of reads answers may ask for more.
        for (int i = 0; i < 2; ++i) {
            root.flushWrites();
            const QFuture<void> idle = database->flush();
            (void)benchdata::waitUntil([&] { return idle.isFinished(); });
            (void)root.waitForLayout();
        }
    };

    // One sale through the screen: the cart filled, the cart sheet opened,
    // "confirm" pressed; the time until the post-sale dialog has opened,
    // and until its first frame was drawn. The dialog is closed after.
    struct Timed {
        double recorded = -1;
        double firstFrame = -1;
        double opened = -1;
        double opening = -1; // shown -> opened
    };
    qint64 completedAt = -1;
    QObject::connect(sales->checkout(), &SaleCheckout::saleCompleted, sales,
                     [&] { completedAt = clock.nsecsElapsed(); });
    const auto saleThroughScreen = [&]() -> std::optional<Timed> {
        for (const ProductModel& product : cartProducts)
            sales->cart()->addToCart(product);
        sales->checkout()->setPaymentType(QStringLiteral("cash"));
        root.click(QStringLiteral("reviewButton"));
        QQuickItem* confirm = nullptr;
        if (!benchdata::waitUntil([&] {
                confirm = root.item(QStringLiteral("confirmSaleButton"));
                QObject* sheet = root.topDialog();
                return confirm && root.shown(confirm) && sheet && sheet->property("opened").toBool();
            })) {
            std::fprintf(stderr, "the cart sheet did not open\n");
            return std::nullopt;
        }
        // The button sits below the lines: the sheet is scrolled to its end.
        if (QObject* flick = root.find(QStringLiteral("cartSheetFlick"))) {
            const qreal end = flick->property("contentHeight").toReal() - flick->property("height").toReal();
            flick->setProperty("contentY", std::max<qreal>(0, end));
        }
        (void)root.waitForLayout();
        const QPointF centre = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2));
        Timed timed;
        QObject* dialog = nullptr;
        qint64 shownAt = -1;
        const qint64 start = clock.nsecsElapsed();
        completedAt = -1;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (!benchdata::waitUntil([&] {
                dialog = root.find(QStringLiteral("postSaleOptions"));
                if (dialog && shownAt < 0 && dialog->property("visible").toBool())
                    shownAt = clock.nsecsElapsed();
                // The first frame drawn once it shows.
                if (shownAt >= 0 && timed.firstFrame < 0 && lastFrame >= shownAt)
                    timed.firstFrame = double(lastFrame - start) / 1e6;
                return dialog && dialog->property("opened").toBool() && timed.firstFrame >= 0;
            })) {
            std::fprintf(stderr, "the post-sale dialog did not open\n");
            return std::nullopt;
        }
        timed.opened = double(clock.nsecsElapsed() - start) / 1e6;
        timed.opening = double(clock.nsecsElapsed() - shownAt) / 1e6;
        timed.recorded = double(completedAt - start) / 1e6;
        root.click(QStringLiteral("postSaleClose"));
        if (!benchdata::waitUntil([&] { return !root.find(QStringLiteral("postSaleOptions")) && !root.topDialog(); })) {
            std::fprintf(stderr, "the post-sale dialog did not close\n");
            return std::nullopt;
        }
        return timed;
    };

    // The same sale recorded through the data service alone.
    const auto recordingAlone = [&]() -> double {
        SaleModel header;
        QList<dataops::SaleLine> lines;
        double total = 0;
        for (const ProductModel& product : cartProducts) {
            SaleItemModel item;
            item.productName = product.name;
            item.price = product.price;
            item.costPrice = product.costPrice;
            item.quantity = 1;
            item.category = product.category;
            item.unit = product.unit;
            total += product.price;
            lines.append({item, product.id});
        }
        header.date = QDateTime::currentDateTime();
        header.total = total;
        header.itemsCount = kLines;
        header.amountPaid = total;
        header.paymentType = codes::kPaymentCash;
        QElapsedTimer timer;
        timer.start();
        const WriteResult<dataops::RecordedSale> recorded = QCoro::waitFor(database->recordSale(header, lines));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        return recorded.isDone() && recorded.value().sale.id ? ms : -1;
    };

    std::vector<double> openings;
    std::vector<double> firstRecorded, firstOpened, firstDrawn, nextRecorded, nextOpened, nextDrawn, floors;
    for (int round = 0; round < rounds; ++round) {
        settle();
        const std::optional<Timed> first = saleThroughScreen();
        // Right after: the other screens may still be taking the first in.
        const std::optional<Timed> next = first ? saleThroughScreen() : std::nullopt;
        if (!first || !next)
            return 1;
        firstRecorded.push_back(first->recorded);
        nextRecorded.push_back(next->recorded);
        openings.push_back(first->opening);
        openings.push_back(next->opening);
        firstOpened.push_back(first->opened);
        firstDrawn.push_back(first->firstFrame);
        nextOpened.push_back(next->opened);
        nextDrawn.push_back(next->firstFrame);
        settle();
        floors.push_back(recordingAlone());
        std::printf("round %d: recorded / drawn / fully shown %.1f / %.1f / %.1f ms, next sale %.1f / %.1f / %.1f ms, "
                    "recording alone %.1f ms\n",
                    round + 1, first->recorded, first->firstFrame, first->opened, next->recorded, next->firstFrame,
                    next->opened, floors.back());
    }

    const double floor = benchdata::median(floors);
    std::printf("%d products, %d lines a sale, %d rounds (medians)%s\n", int(products.size()), kLines, rounds,
                reportsMade ? ", the reports' controller made, its screen not shown" : "");
    std::printf("%-52s %9s\n", "figure", "ms");
    std::printf("%-52s %9.1f   goal <= 150 ms\n", "confirm -> post-sale dialog fully shown",
                benchdata::median(firstOpened));
    std::printf("%-52s %9.1f\n", "  the sale recorded (saleCompleted)", benchdata::median(firstRecorded));
    std::printf("%-52s %9.1f\n", "  the dialog's first frame drawn", benchdata::median(firstDrawn));
    std::printf("%-52s %9.1f   goal <= 150 ms\n", "next sale: confirm -> dialog fully shown",
                benchdata::median(nextOpened));
    std::printf("%-52s %9.1f\n", "  the sale recorded (saleCompleted)", benchdata::median(nextRecorded));
    std::printf("%-52s %9.1f\n", "  the dialog's first frame drawn", benchdata::median(nextDrawn));
    std::printf("%-52s %9.1f\n", "floor: the recording alone", floor);
    std::printf("%-52s %9.1f\n", "floor: the recording + the dialog's opening", floor + benchdata::median(openings));
    std::printf("%-52s %9.1f\n", "  the dialog's opening (shown -> opened)", benchdata::median(openings));
    std::printf("load average at the end: %s\n", qPrintable(benchdata::loadAverage()));
    return 0;
}
