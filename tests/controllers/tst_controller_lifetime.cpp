// Controllers disposed while their start-up reads are still running: a page
// closing (only the controller goes) and the restart after a restore (the
// whole registry goes, data service included). The reads finish after their
// owners are gone; nothing may touch the dead objects, and a controller made
// afterwards on the same file must load as usual.
#include "core/registry/service_registry.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "service_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QtTest>
#include <functional>

using namespace mervato;

namespace {

// Shared by seed() and the loaded checks, so a controller counts as loaded only when it shows
// these very rows.
const QString kCustomer = QStringLiteral("زبون باق");
const QString kSupplier = QStringLiteral("مورد باق");
const QString kProduct = QStringLiteral("صنف باق");
const QString kExpense = QStringLiteral("مصروف باق");
// Equals the one sale line below, 2 pieces at 50.
constexpr double kSaleTotal = 100;
constexpr double kSupplierOpening = 250;
constexpr double kPurchaseTotal = 80;
// The finance check finds the deposit by this amount, so no other seeded vault entry should use
// it.
constexpr double kCashAdded = 500;

// What the stored rows are known by after seeding.
struct Seeded {
    // Zero until seed() has run; the ids come from the database.
    qint64 customerId = 0;
    qint64 supplierId = 0;
    // As the data service rebuilds it whenever it opens the file.
    double supplierBalance = 0;
};

// Keeps one database file through a whole test while the services on it may be torn down and made
// again: seed() fills it, registerServices() completes the registry, reopen() follows a reset, and
// drain() lets leftover work run out.
struct Fixture : testsupport::ServiceFixture {
    Seeded seeded;

    // The highest id is the row just written, as long as nothing else inserts between the write
    // and this read. The table name goes into the text because SQL can't bind identifiers, so only
    // fixed names belong here.
    qint64 lastId(const QString& table)
    {
        return scalar(QStringLiteral("SELECT MAX(id) FROM %1").arg(table)).toLongLong();
    }

    // upsertPerson reports success but no id, so the id is read back from the table. The opening
    // balance is also the current one, as the person has no transactions yet.
    qint64 addPerson(const QString& name, const QString& type, double openingBalance)
    {
        PersonModel p;
        p.name = name;
        p.type = type;
        p.phone = QStringLiteral("0100");
        p.openingBalance = openingBalance;
        p.balance = openingBalance;
        const WriteResult<void> written = QCoro::waitFor(database->upsertPerson(p));
        // A failed seed ends the program: with rows missing, every later loading check would time
        // out and point to the wrong cause.
        if (!written.isDone())
            qFatal("upsertPerson: %s", qPrintable(written.text()));
        return lastId(QStringLiteral("persons"));
    }

    // One of everything the five controllers load at start.
    void seed()
    {
        // The people come first, because the sale and the purchase below refer to their ids.
        seeded.customerId = addPerson(kCustomer, codes::kCustomer, 0);
        seeded.supplierId = addPerson(kSupplier, codes::kSupplier, kSupplierOpening);

        ProductModel product{.name = kProduct, .price = 20, .costPrice = 15, .stock = 10};
        if (const WriteResult<void> written = QCoro::waitFor(database->upsertProduct(product)); !written.isDone())
            qFatal("upsertProduct: %s", qPrintable(written.text()));

        SaleModel sale;
        sale.customerId = seeded.customerId;
        sale.total = kSaleTotal;
        // Paid in full, so the sale leaves the customer with no debt.
        sale.amountPaid = kSaleTotal;
        const WriteResult<SaleModel> added = QCoro::waitFor(database->addSale(sale));
        if (!added.isDone())
            qFatal("addSale: %s", qPrintable(added.text()));
        SaleItemModel line;
        // The id is optional and is read only after isDone() has been checked above.
        line.saleId = *added.value().id;
        line.productName = kProduct;
        line.quantity = 2;
        line.price = 50;
        line.costPrice = 30;
        if (const auto addedLine = QCoro::waitFor(database->addSaleItem(line)); !addedLine.isDone())
            qFatal("addSaleItem: %s", qPrintable(addedLine.text()));

        PurchaseModel purchase;
        purchase.supplierId = seeded.supplierId;
        purchase.total = kPurchaseTotal;
        // Bought on credit, so the purchase remains owed to the supplier.
        purchase.paymentType = codes::kPaymentCredit;
        testsupport::doneValue(QCoro::waitFor(database->addPurchase(purchase)));
        // The service works out the expected balance itself, since the dashboard check compares it
        // exactly.
        seeded.supplierBalance =
            testsupport::doneValue(QCoro::waitFor(database->recalculatePersonBalance(seeded.supplierId)));
        // With a balance of 0, a dashboard that hasn't loaded could already match. Written as a
        // negated comparison, the test also catches a NaN.
        if (!(seeded.supplierBalance > 0))
            qFatal("the seeded supplier owes nothing: %f", seeded.supplierBalance);

        ExpenseModel expense;
        expense.title = kExpense;
        expense.amount = 30;
        testsupport::doneValue(QCoro::waitFor(database->addExpense(expense)));

        VaultTransactionModel cash;
        cash.title = QStringLiteral("إيداع");
        cash.amount = kCashAdded;
        cash.type = FinanceController::kTypeAddCash;
        testsupport::doneValue(QCoro::waitFor(database->addTransaction(cash)));
    }

    // The services the controllers look up, as the program registers them.
    void registerServices()
    {
        auto& r = ServiceRegistry::instance();
        SettingsService* settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        // The settings are read to the end before any controller is made.
        QCoro::waitFor(settings->init());
        r.put(std::make_unique<CurrencyService>(&store));
        // Registered lazily: the factory runs when the service is first looked up.
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
    }

    // After a full reset: the data service again on the same file.
    void reopen()
    {
        // The reset destroyed the old service, so the fixture's pointer is replaced along with the
        // registration.
        database = ServiceRegistry::instance().put(std::make_unique<DatabaseService>(dbPath));
        // Waits until the file is open before the other services and the controllers come.
        database->ready().waitForFinished();
        registerServices();
    }

    // Lets everything still in flight resume: the reads finish on the worker
    // and their continuations run on this thread.
    void drain()
    {
        // Reads whose owner is gone have nobody left to report that they ended, so a fixed time is
        // given instead of waiting for a signal.
        QTest::qWait(300);
        // After a full reset there is no data service to settle, and f.database is null.
        if (ServiceRegistry::instance().hasInstance<DatabaseService>())
            settle();
        QTest::qWait(50);
        // processEvents() alone may leave objects passed to deleteLater() alive, so their deletion
        // is forced here and any late use of them shows up within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// One controller under test: how it is registered, made and disposed, and
// whether it shows the seeded rows.
struct Subject {
    // Used in this order: register, make, dispose, make again, then loaded. The functions hide the
    // controller's type, so one test body serves all of them.
    std::function<void()> registerController;
    std::function<QObject*()> make;
    std::function<void()> dispose;
    std::function<bool(QObject*, const Seeded&)> loaded;
};

// Wraps one controller type behind QObject pointers. The check is copied into the lambda, because
// the Subject outlives this call.
template <class T>
Subject subjectFor(std::function<bool(T*, const Seeded&)> loaded)
{
    Subject s;
    s.registerController = [] {
        // The factory runs at the first find(). The registration has to survive dispose(), since
        // the page-closed case makes its second controller without registering again; after a
        // reset it must be repeated.
        ServiceRegistry::instance().lazyPut<T>([] { return std::make_unique<T>(); }, {}, true);
    };
    // The registry keeps ownership; callers get a borrowed pointer that is dead after dispose() or
    // reset().
    s.make = [] { return static_cast<QObject*>(ServiceRegistry::instance().find<T>()); };
    s.dispose = [] { ServiceRegistry::instance().dispose<T>(); };
    // The cast back is valid only for an object that the same Subject made.
    s.loaded = [loaded](QObject* o, const Seeded& seeded) { return loaded(static_cast<T*>(o), seeded); };
    return s;
}

bool hasPerson(const QList<PersonModel>& people, const QString& name)
{
    return std::any_of(people.cbegin(), people.cend(), [&](const PersonModel& p) { return p.name == name; });
}

// Picks the controller by its row name; a name not matched above the last return, such as
// "dashboard", gives the dashboard. Each check wants both the seeded data and a cleared loading
// flag, so rows shown while a read is still running don't pass.
Subject subject(const QString& name)
{
    if (name == QLatin1String("people")) {
        return subjectFor<PeopleController>([](PeopleController* c, const Seeded& s) {
            return hasPerson(c->customers(), kCustomer) && hasPerson(c->suppliers(), kSupplier)
                && c->lastTransactionDates().contains(s.customerId) && !c->isLoading();
        });
    }
    if (name == QLatin1String("purchases")) {
        return subjectFor<PurchasesController>([](PurchasesController* c, const Seeded& s) {
            // Exactly one purchase: a list filled twice would fail here. The supplier's name shows
            // that the people were read as well.
            return c->allPurchases().size() == 1 && c->allPurchases().first().total == kPurchaseTotal
                && c->supplierNameOf(QVariant::fromValue(s.supplierId)) == kSupplier && !c->isLoading();
        });
    }
    if (name == QLatin1String("sales")) {
        return subjectFor<SalesController>([](SalesController* c, const Seeded&) {
            const bool product = std::any_of(c->allProducts().cbegin(), c->allProducts().cend(),
                                             [](const ProductModel& p) { return p.name == kProduct; });
            return product && hasPerson(c->customers(), kCustomer) && !c->isLoading();
        });
    }
    if (name == QLatin1String("sales history")) {
        // This controller reads when its screen asks, so make is replaced by one that also calls
        // loadSales(). Otherwise no sales read would be running when it is disposed.
        Subject s = subjectFor<SalesHistoryController>([](SalesHistoryController* c, const Seeded&) {
            return c->allSales().size() == 1 && c->allSales().first().total == kSaleTotal && !c->isLoading();
        });
        // Read as its screen asks when it opens.
        s.make = [] {
            SalesHistoryController* c = ServiceRegistry::instance().find<SalesHistoryController>();
            c->loadSales();
            return static_cast<QObject*>(c);
        };
        return s;
    }
    if (name == QLatin1String("finance")) {
        return subjectFor<FinanceController>([](FinanceController* c, const Seeded&) {
            const bool expense = std::any_of(c->expenses().cbegin(), c->expenses().cend(),
                                             [](const ExpenseModel& e) { return e.title == kExpense; });
            const QList<VaultTransactionModel>& log = c->filteredTransactionList();
            // The deposit is looked up among the log's entries by amount, so other entries don't
            // matter.
            const bool cash = std::any_of(log.cbegin(), log.cend(),
                                          [](const VaultTransactionModel& t) { return t.amount == kCashAdded; });
            return expense && cash && !c->isLoading();
        });
    }
    if (name == QLatin1String("analytics")) {
        return subjectFor<AnalyticsController>([](AnalyticsController* c, const Seeded&) {
            // The supplier report has a loading flag of its own, so both must be clear.
            return c->totalSales() == kSaleTotal && c->topCustomers()->count() == 1 && !c->isLoading()
                && !c->isSupplierReportLoading();
        });
    }
    return subjectFor<DashboardController>([](DashboardController* c, const Seeded& s) {
        // Compared without a tolerance: both figures must be exactly those stored and worked out
        // while seeding.
        return c->totalSales() == kSaleTotal && c->supplierDebt() == s.supplierBalance && !c->isLoading();
    });
}

} // namespace

// Neither test asks directly whether a dead object was touched: that would show as a crash while
// drain() runs the late continuations. What they do check is that a fresh controller loads the
// seeded rows within five seconds.
class TestControllerLifetime : public QObject {
    Q_OBJECT

private slots:
    void disposedWhileLoading_data()
    {
        QTest::addColumn<QString>("controller");
        // true: the whole registry goes (the restart after a restore);
        // false: only the controller (its page closed).
        QTest::addColumn<bool>("wholeRegistry");
        const QStringList controllers{QStringLiteral("people"),   QStringLiteral("purchases"),
                                      QStringLiteral("sales"),    QStringLiteral("sales history"),
                                      QStringLiteral("finance"),  QStringLiteral("dashboard"),
                                      QStringLiteral("analytics")};
        // Seven controllers in two ways each give 14 rows.
        for (const QString& c : controllers) {
            QTest::addRow("%s, registry reset", qPrintable(c)) << c << true;
            QTest::addRow("%s, controller disposed", qPrintable(c)) << c << false;
        }
    }

    void disposedWhileLoading()
    {
        QFETCH(QString, controller);
        QFETCH(bool, wholeRegistry);

        Fixture f;
        f.seed();
        f.registerServices();
        Subject s = subject(controller);
        s.registerController();

        // Made through the registry: its start hook queues its reads. It is
        // gone again before any of them has come back.
        QVERIFY(s.make());
        if (wholeRegistry) {
            ServiceRegistry::instance().reset();
            // The reset destroyed the data service; the fixture's pointer must not be left
            // pointing at it.
            f.database = nullptr;
        } else {
            s.dispose();
        }
        // The late results arrive now, with their owners already gone.
        f.drain();

        // A new one on the same file loads everything.
        if (wholeRegistry) {
            // The reset also dropped the registrations, so the services come back first and the
            // controller's factory after them. When only the controller was disposed, both are
            // still there.
            f.reopen();
            s.registerController();
        }
        QObject* fresh = s.make();
        QVERIFY(fresh);
        // Processes events while it polls, which is what lets the reads complete.
        QTRY_VERIFY_WITH_TIMEOUT(s.loaded(fresh, f.seeded), 5000);
        // Leaves nothing in flight when the fixture is destroyed.
        f.drain();
    }

    // Several quick rounds of make and reset with every controller at once,
    // as when the program restarts twice in a row.
    void repeatedRestarts()
    {
        Fixture f;
        f.seed();
        const QStringList names{QStringLiteral("people"),  QStringLiteral("purchases"),
                                QStringLiteral("sales"),   QStringLiteral("sales history"),
                                QStringLiteral("finance"), QStringLiteral("dashboard")};
        for (int round = 0; round < 3; ++round) {
            // The first round uses the data service that the fixture opened; later rounds follow a
            // reset and need a new one on the same file.
            if (round > 0)
                f.reopen();
            else
                f.registerServices();
            for (const QString& name : names) {
                // The Subject may go at the end of each pass, because the registered factory
                // captures nothing from it.
                Subject s = subject(name);
                s.registerController();
                QVERIFY(s.make());
            }
            // All the controllers go together while their reads are still running.
            ServiceRegistry::instance().reset();
            f.database = nullptr;
            // Waits 0, 5 and 10 ms, so the next step meets the leftover reads at different stages.
            QTest::qWait(round * 5);
        }
        f.drain();

        // One last start on the same file: after three interrupted ones, each controller must
        // still load the seeded rows in full.
        f.reopen();
        for (const QString& name : names) {
            Subject s = subject(name);
            s.registerController();
            QObject* fresh = s.make();
            QVERIFY(fresh);
            QTRY_VERIFY_WITH_TIMEOUT(s.loaded(fresh, f.seeded), 5000);
        }
        f.drain();
    }
};

MERVATO_TEST_MAIN(TestControllerLifetime)
#include "tst_controller_lifetime.moc"
