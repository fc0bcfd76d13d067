// The start-up repairs through the real data service on a fresh database file.
#include "invoice_test_helpers.h"
#include "platform/key_value_store.h"
#include "services/data/ops_repairs.h"

#include <QMutex>

using namespace mervato;
using namespace invoicetest;
using datatest::await;

namespace {

// Debug lines written while it lives, from any thread.
class DebugLines {
public:
    DebugLines()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString& start) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines << message;
        }
    }
    static inline DebugLines* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

void insertPurchaseLine(testsupport::ServiceFixture& f, std::optional<qint64> supplier, const QString& productName,
                        int onDay, bool purchaseDeleted = false)
{
    const qint64 purchase = datatest::insertPurchase(
        f, datatest::PurchaseRow{.supplierId = supplier, .isDeleted = purchaseDeleted, .day = onDay});
    f.exec(QStringLiteral("INSERT INTO purchase_items (purchase_id, product_name, cost_price) VALUES (?, ?, 1)"),
           {purchase, productName});
}

// The fixture's service ran its start-up repairs when it was registered, on
// the empty file; each test arranges its rows, then runs the repairs on a
// second service over the same file, as the program does at its next start.
struct Restarted {
    testsupport::ServiceFixture f;
    std::unique_ptr<DatabaseService> service;
    DatabaseService& start()
    {
        service = std::make_unique<DatabaseService>(f.dbPath);
        service->ready().waitForFinished();
        return *service;
    }
};

std::optional<qint64> supplierOf(testsupport::ServiceFixture& f, qint64 productId)
{
    const QVariant v = f.scalar(QStringLiteral("SELECT supplier_id FROM products WHERE id = ?"), {productId});
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace

class TestDataRepairs : public QObject {
    Q_OBJECT

private slots:
    // ---- linking products to suppliers ---------------------------------------------
    void autoLink_data()
    {
        QTest::addColumn<int>("olderSupplier"); // 0: none
        QTest::addColumn<int>("newerSupplier");
        QTest::addColumn<bool>("sameDay");
        QTest::addColumn<bool>("newerArchived");
        QTest::addColumn<int>("expected"); // 0: stays without supplier
        QTest::newRow("the newer purchase wins") << 3 << 5 << false << false << 5;
        QTest::newRow("same date: the higher id wins") << 3 << 5 << true << false << 5;
        QTest::newRow("an archived purchase does not count") << 3 << 5 << false << true << 3;
        QTest::newRow("purchases without supplier") << 0 << 0 << false << false << 0;
        QTest::newRow("only an archived purchase") << 0 << 5 << false << true << 0;
    }
    void autoLink()
    {
        QFETCH(int, olderSupplier);
        QFETCH(int, newerSupplier);
        QFETCH(bool, sameDay);
        QFETCH(bool, newerArchived);
        QFETCH(int, expected);
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي")});
        const auto supplier = [](int id) { return id ? std::optional<qint64>(id) : std::nullopt; };
        insertPurchaseLine(f, supplier(olderSupplier), QStringLiteral("شاي"), 1);
        insertPurchaseLine(f, supplier(newerSupplier), QStringLiteral("شاي"), sameDay ? 1 : 2, newerArchived);
        f.exec(QStringLiteral("UPDATE products SET updated_at = NULL"));

        DatabaseService& s = r.start();
        DebugLines log;
        const int linked = await(s.autoLinkProductsToSuppliers());
        QCOMPARE(linked, expected ? 1 : 0);
        QCOMPARE(supplierOf(f, tea), supplier(expected));
        QCOMPARE(log.count(QStringLiteral("Auto-linked")), expected ? 1 : 0);
        if (expected)
            QVERIFY(f.scalar(QStringLiteral("SELECT updated_at FROM products WHERE id = ?"), {tea}).isValid());
    }

    // Linked and archived products are left alone; the count and the line
    // name the products that were linked.
    void autoLinkCountsWhatItLinks()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        const qint64 linked = addProduct(f, {.name = QStringLiteral("بن"), .supplierId = 9});
        const qint64 archived = addProduct(f, {.name = QStringLiteral("قديم")});
        f.exec(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = ?"), {archived});
        for (const QString& name : {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")})
            addProduct(f, {.name = name});
        for (const QString& name : {QStringLiteral("بن"), QStringLiteral("قديم"), QStringLiteral("أ"),
                                    QStringLiteral("ب"), QStringLiteral("ج")})
            insertPurchaseLine(f, 4, name, 1);

        DatabaseService& s = r.start();
        DebugLines log;
        QCOMPARE(await(s.autoLinkProductsToSuppliers()), 3);
        QVERIFY(log.lines().contains(QStringLiteral("Auto-linked 3 unlinked products to their suppliers.")));
        QCOMPARE(supplierOf(f, linked), std::optional<qint64>(9));
        QCOMPARE(supplierOf(f, archived), std::nullopt);
    }

    // The run started when the service opens and the start-up sequence's own
    // run are one run: one job, one debug line, the same count for both.
    void oneRunPerConnection()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        addProduct(f, {.name = QStringLiteral("شاي")});
        insertPurchaseLine(f, 4, QStringLiteral("شاي"), 1);
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), codes::kSupplier, 0, 0);
        f.exec(QStringLiteral("UPDATE purchases SET supplier_id = ?, total = 70"), {supplier});

        DatabaseService& s = r.start();
        DebugLines log;
        s.onInit();
        const int again = await(s.autoLinkProductsToSuppliers());
        await(s.fixSupplierBalancesAndDuplicatePurchaseTxs());
        QCOMPARE(again, 1);
        QCOMPARE(log.count(QStringLiteral("Auto-linked")), 1);
        QCOMPARE(storedBalance(f, supplier), 70.0);

        // A balance changed behind the repair's back is not rebuilt again on
        // the same connection...
        f.exec(QStringLiteral("UPDATE persons SET balance = 1"));
        await(s.fixSupplierBalancesAndDuplicatePurchaseTxs());
        QCOMPARE(storedBalance(f, supplier), 1.0);
        // ...but is on a reopened one.
        await(s.reInitDatabase());
        QCOMPARE(storedBalance(f, supplier), 70.0);
    }

    // ---- supplier balances ----------------------------------------------------------
    void supplierBalances()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        const qint64 live = datatest::insertPerson(f, QStringLiteral("مورد"), codes::kSupplier, 10, 0);
        const qint64 archived = datatest::insertPerson(f, QStringLiteral("مؤرشف"), codes::kSupplier, 10, 0);
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("عميل"), codes::kCustomer, 10, 0);
        f.exec(QStringLiteral("UPDATE persons SET is_deleted = 1 WHERE id = ?"), {archived});
        for (qint64 person : {live, archived})
            datatest::insertPurchase(f, datatest::PurchaseRow{.supplierId = person, .total = 100, .amountPaid = 40});
        datatest::insertSale(f, datatest::SaleRow{.customerId = customer, .total = 100});

        await(r.start().fixSupplierBalancesAndDuplicatePurchaseTxs());
        QCOMPARE(storedBalance(f, live), 10 + 100 - 40.0);
        QCOMPARE(storedBalance(f, archived), 0.0);
        QCOMPARE(storedBalance(f, customer), 0.0);
        // The missing payment entry of the paid purchase was added.
        QCOMPARE(count(f, QStringLiteral("vault_transactions"), QStringLiteral("person_id = ?"), {live}), 1);
    }

    void supplierRepairFailureIsLogged()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        const qint64 first = datatest::insertPerson(f, QStringLiteral("أ"), codes::kSupplier, 5, 0);
        const qint64 second = datatest::insertPerson(f, QStringLiteral("ب"), codes::kSupplier, 5, 0);
        const qint64 third = datatest::insertPerson(f, QStringLiteral("ج"), codes::kSupplier, 5, 0);
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF balance ON persons WHEN NEW.id = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(second));
        DatabaseService& s = r.start();
        DebugLines log;
        await(s.fixSupplierBalancesAndDuplicatePurchaseTxs());
        QCOMPARE(log.count(QStringLiteral("fixSupplierBalancesAndDuplicatePurchaseTxs error: ")), 1);
        QCOMPARE(storedBalance(f, first), 5.0);
        QCOMPARE(storedBalance(f, second), 0.0);
        // The suppliers after the one that failed are still repaired.
        QCOMPARE(storedBalance(f, third), 5.0);
    }

    // A read handed to the worker while the supplier repair runs (a
    // screen's first list, the start's settings) is answered before the
    // repair has ended: the repair rebuilds one supplier at a time, each
    // behind the work handed in meanwhile, and still comes to its end.
    void aReadWhileTheSupplierRepairRunsIsAnsweredBeforeItsEnd()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        QList<qint64> suppliers;
        for (const QString& name : {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")})
            suppliers << datatest::insertPerson(f, name, codes::kSupplier, 5, 0);
        DatabaseService& s = r.start();
        // The worker busy with an earlier job while both are handed in.
        const std::shared_ptr<QSemaphore> gate = testsupport::holdWorker(s);
        QCoro::Task<> repair = s.fixSupplierBalancesAndDuplicatePurchaseTxs();
        QCoro::Task<QList<PersonModel>> read = s.getPersons(codes::kSupplier);
        gate->release();
        const QList<PersonModel> listed = await(std::move(read));
        // The balances as stored before the repair rebuilt any of them.
        QCOMPARE(listed.size(), suppliers.size());
        for (const PersonModel& supplier : listed)
            QCOMPARE(supplier.balance, 0.0);
        await(std::move(repair));
        for (qint64 supplier : std::as_const(suppliers))
            QCOMPARE(storedBalance(f, supplier), 5.0);
    }

    // The connection closed while the supplier repair runs (the program
    // ends, a restore replaces the file): the run ends there, with its
    // line, and whoever waits for it goes on; the suppliers not reached are
    // rebuilt at the next opening.
    void aSupplierRepairCutShortByTheClosingEnds()
    {
        Restarted r;
        testsupport::ServiceFixture& f = r.f;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("أ"), codes::kSupplier, 5, 0);
        DatabaseService& s = r.start();
        DebugLines log;
        const std::shared_ptr<QSemaphore> gate = testsupport::holdWorker(s);
        bool ended = false;
        auto waiting = [&s, &ended]() -> QCoro::Task<> {
            co_await s.fixSupplierBalancesAndDuplicatePurchaseTxs();
            ended = true;
        }();
        QFuture<void> closed = s.closeConnection();
        gate->release();
        QTRY_VERIFY(ended);
        closed.waitForFinished();
        QCOMPARE(log.count(QStringLiteral("fixSupplierBalancesAndDuplicatePurchaseTxs error: ")), 1);
        QCOMPARE(storedBalance(f, supplier), 0.0);
        await(std::move(waiting));
    }

    // ---- the one-off cost correction ------------------------------------------------
    void historicalCost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("cost");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<int>("minutesFromCutoff"); // negative: before
        QTest::addColumn<double>("expected");
        QTest::newRow("first spelling, before") << "بالتة سورى 10 كجم" << 380.0 << false << -1 << 375.0;
        QTest::newRow("second spelling, long before") << "علبة بالته سور" << 380.0 << false << -500000 << 375.0;
        QTest::newRow("other cost") << "بالتة سورى" << 380.5 << false << -1 << 380.5;
        QTest::newRow("archived sale") << "بالتة سورى" << 380.0 << true << -1 << 380.0;
        QTest::newRow("at the cut-off") << "بالتة سورى" << 380.0 << false << 0 << 380.0;
        QTest::newRow("after the cut-off") << "بالتة سورى" << 380.0 << false << 60 << 380.0;
        QTest::newRow("another product") << "بالتة مصرى" << 380.0 << false << -1 << 380.0;
    }
    void historicalCost()
    {
        QFETCH(QString, name);
        QFETCH(double, cost);
        QFETCH(bool, archived);
        QFETCH(int, minutesFromCutoff);
        QFETCH(double, expected);
        testsupport::ServiceFixture f;
        const QDateTime date = dataops::historicalCost::cutoff().addSecs(qint64(minutesFromCutoff) * 60);
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, items_count, is_deleted) VALUES (1, ?, 0, 1, ?)"),
               {date, int(archived)});
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, updated_at) "
                              "VALUES (1, ?, 400, ?, 1000)"),
               {name, cost});

        DebugLines log;
        await(f.database->fixHistoricalSaleItemsCost(&f.store));
        QCOMPARE(f.scalar(QStringLiteral("SELECT cost_price FROM sale_items")).toDouble(), expected);
        QCOMPARE(f.scalar(QStringLiteral("SELECT updated_at FROM sale_items")).toLongLong(), 1000);
        QCOMPARE(f.store.value(dataops::historicalCost::kDoneKey), QJsonValue(true));
        QVERIFY(log.lines().contains(QStringLiteral("fixHistoricalSaleItemsCost completed successfully.")));
    }

    // Done once per installation: the next start does not look at the sales.
    void historicalCostRunsOnce()
    {
        testsupport::ServiceFixture f;
        {
            DebugLines first;
            await(f.database->fixHistoricalSaleItemsCost(&f.store)); // no sales at all: done all the same
            QCOMPARE(first.count(QStringLiteral("fixHistoricalSaleItemsCost completed")), 1);
        }
        QCOMPARE(f.store.value(dataops::historicalCost::kDoneKey), QJsonValue(true));
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, items_count) VALUES (1, 0, 0, 1)"));
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price) "
                              "VALUES (1, 'بالتة سورى', 400, 380)"));
        DebugLines log;
        await(f.database->fixHistoricalSaleItemsCost(&f.store));
        QCOMPARE(f.scalar(QStringLiteral("SELECT cost_price FROM sale_items")).toDouble(), 380.0);
        QVERIFY(log.lines().isEmpty());

        // A key holding anything but true is not done.
        f.store.write(dataops::historicalCost::kDoneKey, QJsonValue(QStringLiteral("true")));
        await(f.database->fixHistoricalSaleItemsCost(&f.store));
        QCOMPARE(f.scalar(QStringLiteral("SELECT cost_price FROM sale_items")).toDouble(), 375.0);
    }

    // A failed run leaves the key unwritten, so it runs again next time.
    void historicalCostFailureLeavesItUndone()
    {
        testsupport::ServiceFixture f;
        f.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON sale_items BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        f.exec(QStringLiteral("INSERT INTO sales (id, date, total, items_count) VALUES (1, 0, 0, 1)"));
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price) "
                              "VALUES (1, 'بالتة سورى', 400, 380)"));
        DebugLines log;
        await(f.database->fixHistoricalSaleItemsCost(&f.store));
        QCOMPARE(log.count(QStringLiteral("fixHistoricalSaleItemsCost error: ")), 1);
        QVERIFY(!f.store.contains(dataops::historicalCost::kDoneKey));
    }
};

MERVATO_TEST_MAIN(TestDataRepairs)
#include "tst_data_repairs.moc"
