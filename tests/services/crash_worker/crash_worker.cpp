// Records sales, purchases and edits of both through the real data service,
// and purchases, their edits, returns and cancellations through the
// purchase sheet model and the purchases history controller, sales and sale
// edits through the point of sale's controller (cart, checkout), and takes
// sales back in part or whole or cancels them, one after the other, until it
// is killed. The crash test kills it at random
// moments and checks the file it leaves.
//
//   crash_worker <database file> <seed> [fault]
//   crash_worker <database file> <seed> import <rows>
//
// With "fault" it makes a bad access of its own after its first operation
// (the crash test checks that such an end is told from its kill). With
// "import" it writes that many new products as the spreadsheet import
// writes them, once, and ends.
//
// On a file without products it first stocks a small shop. It writes "ready"
// on its standard output when it starts recording, then one "." after each
// operation. A fault of its own (a bad access, an abort, a sanitizer's
// report) is written on its standard error, which the crash test reads: only
// the test's own SIGKILL may end it silently.
#include "core/registry/service_registry.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchases_controller.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <type_traits>
#include <unistd.h>

using namespace mervato;

namespace {

// Runs the task to its end; a failure (thrown, or a write that failed; a
// refusal is an answer) is reported and the loop goes on.
template <class T>
QCoro::Task<> runCatching(QCoro::Task<T> task, bool& done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            const T result = co_await std::move(task);
            if constexpr (requires { result.isFailed(); }) {
                if (result.isFailed())
                    std::fprintf(stderr, "operation failed: %s\n", qPrintable(result.failedText()));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "operation failed: %s\n", e.what());
    }
    done = true;
}

template <class T>
void finish(QCoro::Task<T>&& task)
{
    bool done = false;
    QCoro::Task<> running = runCatching<T>(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void stockTheShop(DatabaseService& service)
{
    auto job = service.db().transaction([](SQLite::Database& c) {
        if (!dataops::getProducts(c).isEmpty())
            return;
        for (int i = 0; i < 8; ++i) {
            ProductModel p;
            p.name = QStringLiteral("صنف %1").arg(i);
            p.price = 10 + i;
            p.costPrice = 6 + i;
            p.stock = 500;
            p.conversionFactor = i % 3 == 0 ? 6 : 1;
            p.category = QStringLiteral("عام");
            dataops::upsertProduct(c, p);
        }
        for (int i = 0; i < 3; ++i)
            dataops::upsertPerson(c,
                                  PersonModel{.name = QStringLiteral("عميل %1").arg(i),
                                              .type = codes::kCustomer,
                                              .openingBalance = 10.0 * i,
                                              .balance = 10.0 * i});
        for (int i = 0; i < 2; ++i)
            dataops::upsertPerson(c, PersonModel{.name = QStringLiteral("مورد %1").arg(i), .type = codes::kSupplier});
    });
    job.waitForFinished();
}

// Notes of the sales the controller records, so the test can count them.
const QString kThroughTheCheckout = QStringLiteral("عبر نقطة البيع");

class Shop {
public:
    Shop(DatabaseService& service, SalesController& sales, quint32 seed)
        : m_service(service)
        , m_sales(sales)
        , m_random(seed)
    {
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return pick(100) < percent; }

    void load()
    {
        m_products = QCoro::waitFor(m_service.getProducts());
        m_customers = QCoro::waitFor(m_service.getPersons(codes::kCustomer));
        m_suppliers = QCoro::waitFor(m_service.getPersons(codes::kSupplier));
    }

    void recordSale()
    {
        SaleModel header;
        QList<dataops::SaleLine> lines;
        double total = 0;
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i) {
            const ProductModel& p = m_products.at(pick(int(m_products.size())));
            SaleItemModel item;
            item.productName = p.name;
            item.quantity = 1 + pick(3);
            item.isSubUnit = p.conversionFactor > 1 && chance(30);
            item.price = p.price * (item.isSubUnit ? p.conversionFactor : 1);
            item.costPrice = p.costPrice;
            total += item.price * item.quantity;
            lines.append({item, chance(50) ? p.id : std::nullopt});
        }
        header.total = total;
        header.itemsCount = count;
        if (chance(70))
            header.customerId = m_customers.at(pick(int(m_customers.size()))).id;
        header.amountPaid = !header.customerId || chance(50) ? total : (chance(50) ? 0 : total / 2);
        if (chance(30))
            header.invoiceNumber = QStringLiteral("S-%1").arg(pick(100000));
        header.paymentMethod = QStringLiteral("نقداً");
        finish(m_service.recordSale(header, lines));
    }

    void recordPurchase()
    {
        PurchaseModel header;
        QList<dataops::PurchaseLine> lines;
        double total = 0;
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            ProductModel p = m_products.at(pick(int(m_products.size())));
            if (chance(5)) {
                p = ProductModel{};
                p.name = QStringLiteral("جديد %1").arg(pick(1000000));
                p.category = QStringLiteral("جديد");
            }
            PurchaseItemModel item;
            item.productName = p.name;
            item.quantity = 1 + pick(10);
            item.costPrice = 5 + pick(5);
            item.salePrice = item.costPrice + 3;
            total += item.costPrice * item.quantity;
            lines.append({item, p});
        }
        header.total = total;
        header.itemsCount = count;
        header.supplierId = m_suppliers.at(pick(int(m_suppliers.size()))).id;
        header.amountPaid = chance(50) ? total : 0;
        finish(m_service.recordPurchase(header, lines));
    }

    void editSale()
    {
        const QList<SaleModel> sales = QCoro::waitFor(m_service.getSales());
        if (sales.isEmpty())
            return;
        const SaleModel old = sales.at(pick(int(qMin<qsizetype>(sales.size(), 30))));
        QList<SaleItemModel> lines = QCoro::waitFor(m_service.getSaleItems(*old.id));
        if (lines.isEmpty())
            return;
        SaleModel edited = old;
        double total = 0;
        for (SaleItemModel& line : lines) {
            line.id.reset();
            line.syncId.reset();
            line.quantity = 1 + pick(4);
            total += line.quantity * line.price;
        }
        edited.total = total;
        if (chance(30))
            edited.customerId = m_customers.at(pick(int(m_customers.size()))).id;
        edited.amountPaid = edited.customerId && chance(50) ? 0 : total;
        finish(m_service.performAtomicSaleUpdate(lines, edited, old));
    }

    void editPurchase()
    {
        const QList<PurchaseModel> purchases = QCoro::waitFor(m_service.getPurchases());
        if (purchases.isEmpty())
            return;
        const PurchaseModel old = purchases.at(pick(int(qMin<qsizetype>(purchases.size(), 30))));
        QList<PurchaseItemModel> lines = QCoro::waitFor(m_service.getPurchaseItems(*old.id));
        if (lines.isEmpty())
            return;
        PurchaseModel edited = old;
        double total = 0;
        for (PurchaseItemModel& line : lines) {
            line.id.reset();
            line.syncId.reset();
            line.quantity = 1 + pick(10);
            total += line.quantity * line.costPrice;
        }
        edited.total = total;
        edited.amountPaid = chance(50) ? total : 0;
        if (chance(20))
            edited.supplierId = m_suppliers.at(pick(int(m_suppliers.size()))).id;
        finish(m_service.performAtomicPurchaseUpdate(lines, edited, old));
    }

    // ---- through the purchase sheet and the purchases history ---------------------
    NewPurchaseSheetModel& sheet()
    {
        const PersonModel& supplier = m_suppliers.at(pick(int(m_suppliers.size())));
        if (!m_sheet || m_sheet->supplier().id != supplier.id) {
            m_sheet = std::make_unique<NewPurchaseSheetModel>(supplier);
            QCoro::waitFor(m_sheet->fetchProductsTask());
        }
        return *m_sheet;
    }

    void buyThroughTheSheet()
    {
        NewPurchaseSheetModel& s = sheet();
        s.clearCart();
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            const ProductModel& p = s.allProducts().at(pick(int(s.allProducts().size())));
            s.addProductToCart(p, 1 + pick(10), 5 + pick(5), p.price, p.priceHalfWholesale, p.priceWholesale);
        }
        const QString types[] = {codes::kPaymentCash, codes::kPaymentCredit, codes::kPaymentPartial};
        s.setPaymentType(types[pick(3)]);
        s.setPaidAmount(10 + pick(50));
        finish(s.savePurchaseInvoice(QDateTime::currentDateTime()));
    }

    // A live purchase without returns, opened in the sheet and saved with
    // one quantity changed.
    void editThroughTheSheet()
    {
        const QList<PurchaseModel> purchases = QCoro::waitFor(m_service.getPurchases());
        if (purchases.isEmpty())
            return;
        NewPurchaseSheetModel& s = sheet();
        const PurchaseModel old = purchases.at(pick(int(qMin<qsizetype>(purchases.size(), 30))));
        if (!QCoro::waitFor(s.startEditingPurchaseTask(old)))
            return;
        s.setLineQuantity(pick(s.cartItems()->count()), 1 + pick(10));
        finish(s.savePurchaseInvoice(old.date));
    }

    void returnThroughTheHistory()
    {
        const QList<PurchaseModel> purchases = QCoro::waitFor(m_service.getPurchases());
        if (purchases.isEmpty())
            return;
        const PurchaseModel purchase = purchases.at(pick(int(qMin<qsizetype>(purchases.size(), 30))));
        const int kind = pick(3);
        if (kind == 0) {
            finish(m_history->returnPurchaseTask(purchase));
        } else if (kind == 1) {
            finish(m_history->deletePurchaseTask(purchase));
        } else {
            const QList<PurchaseItemModel> lines = QCoro::waitFor(m_service.getPurchaseItems(*purchase.id));
            if (!lines.isEmpty())
                finish(m_history->processItemPartialReturnTask(lines.at(pick(int(lines.size()))), 1 + pick(4)));
        }
    }

    // A cart filled and confirmed as a cashier does.
    void checkoutSale()
    {
        SalesController& c = m_sales;
        c.checkout()->clearCart();
        const ProductList& products = c.allProducts();
        if (products.isEmpty())
            return;
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i) {
            const ProductModel& p = products.at(pick(int(products.size())));
            c.cart()->addToCart(p, p.conversionFactor > 1 && chance(30));
        }
        for (CartItem* line : c.cart()->lines())
            c.cart()->setQuantity(line, 1 + pick(3));
        if (chance(20))
            c.cart()->addCustomProductToCart(QStringLiteral("خدمة"), QString(), 0, 5, 1);
        const QList<PersonModel>& customers = c.customers();
        if (!customers.isEmpty() && chance(70))
            c.checkout()->setSelectedCustomer(customers.at(pick(int(customers.size()))));
        const QString types[] = {codes::kPaymentCash, codes::kPaymentCredit, codes::kPaymentPartial};
        c.checkout()->setPaymentType(c.checkout()->selectedCustomer() ? types[pick(3)] : codes::kPaymentCash);
        c.checkout()->setAmountPaid(c.checkout()->finalTotal() / 2);
        c.checkout()->setNotesText(kThroughTheCheckout);
        finish(c.checkout()->completeSaleTask());
    }

    // One of the checkout's recent sales taken into the cart, changed and
    // confirmed again.
    void checkoutEdit()
    {
        SalesController& c = m_sales;
        const QList<SaleModel> sales = QCoro::waitFor(m_service.getSales());
        QList<SaleModel> mine;
        for (const SaleModel& s : sales) {
            if (s.notes == kThroughTheCheckout && mine.size() < 10)
                mine << s;
        }
        if (mine.isEmpty())
            return;
        finish(c.checkout()->loadSaleForEditTask(mine.at(pick(int(mine.size())))));
        if (!c.checkout()->isEditMode() || c.cart()->lines().isEmpty())
            return;
        CartItem* line = c.cart()->lines().first();
        c.cart()->setQuantity(line, chance(50) ? line->quantity() + 1 : 1);
        if (!c.checkout()->paymentType())
            c.checkout()->setPaymentType(codes::kPaymentCash);
        finish(c.checkout()->completeSaleTask());
    }

    void step()
    {
        const int roll = pick(100);
        if (roll < 20)
            recordSale();
        else if (roll < 32)
            checkoutSale();
        else if (roll < 40)
            checkoutEdit();
        else if (roll < 48)
            recordPurchase();
        else if (roll < 56)
            buyThroughTheSheet();
        else if (roll < 66)
            editSale();
        else if (roll < 74)
            editPurchase();
        else if (roll < 82)
            editThroughTheSheet();
        else
            returnThroughTheHistory();
        if (roll % 10 == 0)
            load();
        undoSomething();
    }

    // Now and then a recorded sale is taken back in part or whole, or
    // cancelled, as the sales history and the customer's account do.
    void undoSomething()
    {
        const int roll = pick(100);
        if (roll >= 25)
            return;
        const QList<SaleModel> sales = QCoro::waitFor(m_service.getSales());
        if (sales.isEmpty())
            return;
        const SaleModel sale = sales.at(pick(int(qMin<qsizetype>(sales.size(), 30))));
        if (roll < 12) {
            const QList<SaleItemModel> lines = QCoro::waitFor(m_service.getSaleItems(*sale.id));
            if (lines.isEmpty())
                return;
            const SaleItemModel& line = lines.at(pick(int(lines.size())));
            dataops::LineReturnRequest request{.lineId = *line.id, .quantity = 1};
            if (line.isSubUnit && chance(50)) {
                request.inPieces = true;
                request.factor = 6;
                request.pieceUnit = QStringLiteral("قطعة");
            }
            finish(m_service.returnSaleLine(request));
        } else if (roll < 19) {
            finish(m_service.returnSale(*sale.id,
                                        chance(50) ? dataops::FullReturnSource::PointOfSale
                                                   : dataops::FullReturnSource::CustomerAccount));
        } else {
            finish(m_service.cancelSale(*sale.id));
        }
    }

private:
    DatabaseService& m_service;
    SalesController& m_sales;
    std::mt19937 m_random;
    QList<ProductModel> m_products;
    QList<PersonModel> m_customers;
    QList<PersonModel> m_suppliers;
    std::unique_ptr<NewPurchaseSheetModel> m_sheet;
    std::unique_ptr<PurchasesController> m_history = std::make_unique<PurchasesController>();
};

} // namespace

// Says which signal ended the worker, then lets it end the process as it
// would have (async-signal-safe: write() and raise() only).
extern "C" void reportFault(int signal)
{
    char line[64] = "crash_worker: ended by signal ";
    size_t n = std::strlen(line);
    if (signal >= 10)
        line[n++] = char('0' + signal / 10);
    line[n++] = char('0' + signal % 10);
    line[n++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, n);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int main(int argc, char** argv)
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM, SIGTRAP})
        std::signal(signal, reportFault);
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_worker <database file> <seed>\n");
        return 2;
    }
    // Registered as the program registers it; its start-up repairs run
    // beside the first operations, as in the program.
    auto& registry = ServiceRegistry::instance();
    DatabaseService& service = *registry.put(std::make_unique<DatabaseService>(QString::fromLocal8Bit(argv[1])));
    service.ready().waitForFinished();
    stockTheShop(service);
    registry.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
    SalesController& sales = *registry.find<SalesController>();
    finish(sales.loadDataTask());
    // The cashier goes on when asked about a sale below cost.
    QObject::connect(sales.checkout(), &SaleCheckout::lossWarningRequested, &sales, [&sales] {
        QTimer::singleShot(0, &sales, [&sales] { sales.checkout()->answerLossWarning(true); });
    });

    if (argc > 4 && QByteArray(argv[3]) == "import") {
        // A spreadsheet's new products, as the import writes them, until
        // the test kills it.
        const qsizetype rows = QByteArray(argv[4]).toLongLong();
        std::printf("ready\n");
        std::fflush(stdout);
        const QList<dataops::ImportFailure> failed = QCoro::waitFor(service.importProducts(rows, [](qsizetype i) {
            ProductModel p;
            p.name = QStringLiteral("منتج مستورد %1").arg(i + 1);
            p.price = 5;
            p.costPrice = 3;
            p.stock = double(i % 7 + 1);
            p.category = QStringLiteral("مستورد");
            return p;
        }));
        std::printf("imported, %lld failed\n", static_cast<long long>(failed.size()));
        std::fflush(stdout);
        return 0;
    }
    Shop shop(service, sales, quint32(QByteArray(argv[2]).toUInt()));
    shop.load();
    std::printf("ready\n");
    std::fflush(stdout);
    const bool fault = argc > 3 && QByteArray(argv[3]) == "fault";
    for (;;) {
        shop.step();
        std::fputc('.', stdout);
        std::fflush(stdout);
        if (fault)
            std::raise(SIGSEGV);
    }
}
