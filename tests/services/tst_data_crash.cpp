// Kills a process that records sales, purchases, edits, purchase returns and
// cancellations (the purchase ones through their controllers; sales and sale
// edits also through the point of sale's controller, as a cashier makes them),
// and returns and cancels sales, at random moments, and checks after each kill
// that the file is sound and that every business operation was stored whole
// or not at all: no sale without its lines, every stock equal to its
// movements, every balance equal to its rebuild.
#include "invoice_test_helpers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <sqlite3.h>
#include <tuple>

using namespace mervato;
using namespace invoicetest;

namespace {

constexpr int kKills = 20;

struct Counts {
    QString integrity;
    int salesWithoutLines = 0;
    int purchasesWithoutLines = 0;
    int sales = 0;
    int purchases = 0;
    int edits = 0;
    int purchaseReturns = 0; // stock movements of full and line returns and of cancellations
    int archivedPurchases = 0;
    int linesOverReturned = 0;
    int checkoutSales = 0;
};

Counts countRows(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        const auto number = [&c](const char* sql) { return db::scalar(c, QString::fromUtf8(sql)).toInt(); };
        Counts n;
        n.integrity = db::scalar(c, QStringLiteral("PRAGMA integrity_check")).toString();
        n.salesWithoutLines = number("SELECT COUNT(*) FROM sales s WHERE NOT EXISTS "
                                     "(SELECT 1 FROM sale_items i WHERE i.sale_id = s.id)");
        n.purchasesWithoutLines = number("SELECT COUNT(*) FROM purchases p WHERE NOT EXISTS "
                                         "(SELECT 1 FROM purchase_items i WHERE i.purchase_id = p.id)");
        n.sales = number("SELECT COUNT(*) FROM sales");
        n.purchases = number("SELECT COUNT(*) FROM purchases");
        n.edits = number("SELECT COUNT(*) FROM item_movements WHERE notes LIKE 'تعديل%'");
        n.purchaseReturns = number("SELECT COUNT(*) FROM item_movements WHERE type = 'purchase_return'");
        n.archivedPurchases = number("SELECT COUNT(*) FROM purchases WHERE is_deleted = 1");
        n.linesOverReturned = number("SELECT COUNT(*) FROM purchase_items WHERE returned_quantity > quantity");
        n.checkoutSales = number("SELECT COUNT(*) FROM sales WHERE notes = 'عبر نقطة البيع'");
        return n;
    });
    return job.result();
}

// Sales taken back or cancelled, and lines taken back in part.
struct Undone {
    int returned = 0;
    int cancelled = 0;
    int partlyReturnedLines = 0;
};

Undone countUndone(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        const auto number = [&c](const char* sql) { return db::scalar(c, QString::fromUtf8(sql)).toInt(); };
        return Undone{
            .returned = number("SELECT COUNT(*) FROM sales WHERE is_return = 1"),
            .cancelled = number("SELECT COUNT(*) FROM sales WHERE is_deleted = 1"),
            .partlyReturnedLines = number("SELECT COUNT(*) FROM sale_items WHERE returned_quantity > 0"),
        };
    });
    return job.result();
}

} // namespace

class TestDataCrash : public QObject {
    Q_OBJECT

private slots:
    // A worker that ends by a fault of its own is told from one the test
    // killed: it says so on its standard error.
    void aFaultIsToldFromAKill()
    {
        const QString path = testsupport::freshDir(QStringLiteral("fault")) + QStringLiteral("/mervato.db.sqlite");
        QProcess worker;
        worker.start(QStringLiteral(MERVATO_CRASH_WORKER), {path, QStringLiteral("7"), QStringLiteral("fault")});
        QVERIFY2(worker.waitForStarted(), qPrintable(worker.errorString()));
        QVERIFY(worker.waitForFinished(60000));
        QCOMPARE(worker.exitStatus(), QProcess::CrashExit);
        const QByteArray failures = worker.readAllStandardError();
        QVERIFY2(!failures.isEmpty(), "a fault left nothing on the standard error");
    }

    // An import writes its rows in batches, each committed whole: killed
    // while it writes a later batch, it leaves every batch before that one
    // written, each product with its opening movement, and nothing of the
    // batch under way.
    void anImportKilledKeepsItsWholeBatches()
    {
        const QString path = testsupport::freshDir(QStringLiteral("import")) + QStringLiteral("/mervato.db.sqlite");
        const qsizetype batch = DatabaseService::kImportBatchRows;
        const qsizetype rows = 20 * batch;
        QProcess worker;
        worker.start(QStringLiteral(MERVATO_CRASH_WORKER),
                     {path, QStringLiteral("1"), QStringLiteral("import"), QString::number(rows)});
        QVERIFY2(worker.waitForStarted(), qPrintable(worker.errorString()));
        QByteArray out;
        while (!out.contains("ready") && worker.waitForReadyRead(20000))
            out += worker.readAllStandardOutput();
        QVERIFY2(out.contains("ready"), worker.readAllStandardError().constData());
        // Killed as soon as the first batch is seen in the file: while a
        // later one is being written.
        const auto imported = [&path] {
            sqlite3* look = nullptr;
            qint64 n = -1;
            if (sqlite3_open_v2(path.toUtf8().constData(), &look, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_busy_timeout(look, 5000);
                sqlite3_stmt* count = nullptr;
                if (sqlite3_prepare_v2(look, "SELECT COUNT(*) FROM products WHERE category = 'مستورد'", -1, &count,
                                       nullptr)
                        == SQLITE_OK
                    && sqlite3_step(count) == SQLITE_ROW)
                    n = sqlite3_column_int64(count, 0);
                sqlite3_finalize(count);
            }
            sqlite3_close(look);
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(imported() >= batch || worker.state() != QProcess::Running, 60000);
        QVERIFY2(worker.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the import ended before it was killed: ")
                            + QString::fromLocal8Bit(worker.readAllStandardOutput() + worker.readAllStandardError())));
        worker.kill();
        QVERIFY(worker.waitForFinished(5000));

        DatabaseService service(path);
        service.ready().waitForFinished();
        auto job = service.db().run([](SQLite::Database& c) {
            const auto number = [&c](const char* sql) { return db::scalar(c, QString::fromUtf8(sql)).toLongLong(); };
            return std::tuple{
                db::scalar(c, QStringLiteral("PRAGMA integrity_check")).toString(),
                number("SELECT COUNT(*) FROM products WHERE category = 'مستورد'"),
                number("SELECT COUNT(*) FROM products p WHERE category = 'مستورد' AND (SELECT COUNT(*) FROM "
                       "item_movements m WHERE m.product_id = p.id AND m.type = 'opening' AND m.quantity = p.stock) "
                       "!= 1"),
                number("SELECT ifnull(max(CAST(substr(name, 13) AS INTEGER)), 0) FROM products "
                       "WHERE category = 'مستورد'"),
            };
        });
        const auto [integrity, kept, withoutMovement, last] = job.result();
        QCOMPARE(integrity, QStringLiteral("ok"));
        QVERIFY2(kept >= batch && kept < rows, qPrintable(QString::number(kept)));
        QCOMPARE(kept % batch, 0);
        // The first rows, in order: whole batches from the first one on.
        QCOMPARE(last, kept);
        QCOMPARE(withoutMovement, 0);
    }

    void killedAtRandomMoments()
    {
        const QString path = testsupport::freshDir(QStringLiteral("crash")) + QStringLiteral("/mervato.db.sqlite");
        QRandomGenerator random(20240501); // the same moments on every run
        Counts last;
        Undone undone;
        for (int round = 1; round <= kKills; ++round) {
            QProcess worker;
            worker.start(QStringLiteral(MERVATO_CRASH_WORKER), {path, QString::number(random.generate())});
            QVERIFY2(worker.waitForStarted(), qPrintable(worker.errorString()));
            // Kill it a few operations in, at a random moment of the next one.
            const int operations = int(random.bounded(1, 10));
            QByteArray out;
            while (out.count('.') < operations && worker.waitForReadyRead(20000))
                out += worker.readAllStandardOutput();
            QVERIFY2(out.contains("ready") && out.count('.') >= operations, worker.readAllStandardError().constData());
            QThread::msleep(random.bounded(0, 30));
            // Nothing but this kill may end it: a worker that ended by
            // itself crashed or quit, and says so on its standard error
            // (a fault's signal, a sanitizer's report).
            QVERIFY2(worker.state() == QProcess::Running,
                     qPrintable(QStringLiteral("the worker ended by itself: ")
                                + QString::fromLocal8Bit(worker.readAllStandardError())));
            worker.kill(); // SIGKILL: no clean-up of any kind
            QVERIFY(worker.waitForFinished(5000));
            QCOMPARE(worker.exitStatus(), QProcess::CrashExit);
            const QByteArray failures = worker.readAllStandardError();
            QVERIFY2(failures.isEmpty(), failures.constData());

            // Opening the file rolls back what the killed process left half
            // written, as the program does at its next start.
            DatabaseService service(path);
            service.ready().waitForFinished();
            const Counts now = countRows(service);
            const QString where = QStringLiteral("after kill %1").arg(round);
            QVERIFY2(now.integrity == QStringLiteral("ok"), qPrintable(where + QLatin1String(": ") + now.integrity));
            QVERIFY2(now.salesWithoutLines == 0, qPrintable(where));
            QVERIFY2(now.purchasesWithoutLines == 0, qPrintable(where));
            QVERIFY2(now.linesOverReturned == 0, qPrintable(where));
            const QStringList stock = stockOutOfStep(service);
            QVERIFY2(stock.isEmpty(), qPrintable(where + QLatin1String(": ") + stock.join(QLatin1String("; "))));
            const QStringList balances = balancesOutOfStep(service);
            QVERIFY2(balances.isEmpty(), qPrintable(where + QLatin1String(": ") + balances.join(QLatin1String("; "))));
            QVERIFY(now.sales >= last.sales && now.purchases >= last.purchases);
            last = now;
            undone = countUndone(service);
        }
        // Returns and cancellations were among the operations killed.
        qDebug("%d sales returned, %d cancelled, %d lines taken back in part", undone.returned, undone.cancelled,
               undone.partlyReturnedLines);
        QVERIFY(undone.returned > 0 && undone.cancelled > 0 && undone.partlyReturnedLines > 0);
        // The runs did record: every kind of operation reached the file.
        qDebug("%d sales (%d through the checkout), %d purchases, %d edit movements, %d return movements, %d "
               "archived purchases after %d kills",
               last.sales, last.checkoutSales, last.purchases, last.edits, last.purchaseReturns, last.archivedPurchases,
               kKills);
        QVERIFY(last.sales + last.purchases >= kKills);
        QVERIFY(last.sales > 0 && last.purchases > 0);
        QVERIFY(last.checkoutSales > 0);
        QVERIFY(last.edits > 0);
        QVERIFY(last.purchaseReturns > 0);
        QVERIFY(last.archivedPurchases > 0);
    }
};

MERVATO_TEST_MAIN(TestDataCrash)
#include "tst_data_crash.moc"
