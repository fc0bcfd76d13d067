// The database layer on real files: the file a first start creates, the
// worker thread, how each kind of value is stored and read back, the checks
// before a write, the typed reads and writes, transactions and closing.
#include "data/database/app_database.h"
#include "expected_schema.h"
#include "platform/free_memory.h"
#include "test_support.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <functional>
#include <sqlite3.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

// Blocks until the worker answered; rethrows what the job threw.
template <class T>
T await(QFuture<T> future)
{
    // A void future has no result to fetch, so its exception has to come out of this call. QFuture
    // rethrows a stored exception from waitForFinished, which makes await work for jobs that
    // return nothing too.
    future.waitForFinished();
    // The branch must be dropped at compile time: QFuture<void> offers no usable result(), and an
    // ordinary if would not compile for it.
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The DatabaseError a future ends with ("" and a failed check when none).
template <class T>
DatabaseError failureOf(QFuture<T> future)
{
    // DatabaseError is the one type caught here. Another exception thrown by a job passes through
    // to the test function, which is why transactionsAreAllOrNothing writes its own try block for
    // a std::runtime_error.
    try {
        await(std::move(future));
    } catch (const DatabaseError& e) {
        return e;
    }
    return DatabaseError(DatabaseError::Kind::Read, u"<no error>"_s);
}

// Builds the time in the local zone because dates are expected back from the file in local time.
// Milliseconds default to 0, the value a stored date has after its round trip; tests on the lost
// part pass their own.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// SQL cannot bind a table name as a parameter, so the name is joined into the text. Pass fixed
// names here, not text from elsewhere. An unknown table comes back as a DatabaseError, which
// coroutinesAwaitResultsAndErrors uses with "nowhere".
qint64 count(SQLite::Database& c, const QString& table)
{
    return db::scalar(c, u"SELECT COUNT(*) FROM "_s + table).toLongLong();
}

// Carries the outcome of a row comparison from the worker to the test function. It holds no row
// type, so jobs for different tables can share one signature (RowJob) and one column of test data.
struct RowCheck {
    bool equal = false;
    QString actual;
    QString expected;
};

// Equality and text are taken separately. The texts give a readable difference when a test fails,
// while the flag still catches a difference that toString would not show.
template <class Row>
RowCheck compareRows(const Row& actual, const Row& expected)
{
    return {actual == expected, actual.toString(), expected.toString()};
}

// How the data service consumes the futures: co_await inside a coroutine
// gives the result, or rethrows what the job threw.
QCoro::Task<QString> countOrError(AppDatabase& database, QString table)
{
    // The table name is a by-value parameter because a coroutine keeps such parameters in its
    // frame across a suspension. The database is a reference, so it has to outlive the task. The
    // job captures its own copy of the name for the worker.
    try {
        const qint64 n = co_await database.run([table](SQLite::Database& c) { return count(c, table); });
        co_return QString::number(n);
    } catch (const DatabaseError& e) {
        co_return e.message();
    }
}

using RowJob = std::function<RowCheck(SQLite::Database&)>;
using WriteJob = std::function<void(SQLite::Database&)>;

} // namespace

// Lets a test data table hold a function in a column and QFETCH take it out again. The macro
// belongs outside any namespace, so it follows the closing brace above.
Q_DECLARE_METATYPE(RowJob)
Q_DECLARE_METATYPE(WriteJob)

class TestDatabase : public QObject {
    Q_OBJECT

private:
    // This builds a path and creates no database; the file comes from the AppDatabase opened on
    // it. The folder name is the same on each call, so a test that needs a second file should ask
    // freshDir for another name, as the VACUUM INTO test does with "copy".
    QString freshFile(const QString& name = u"test.sqlite"_s) { return testsupport::freshDir(u"db"_s) + u'/' + name; }

private slots:
    void firstStartCreatesFileInDocuments()
    {
        // Has to happen before the AppDatabase is built: a database left here by an earlier run
        // would break the check below that no file exists before the first request.
        QDir(testsupport::documentsDir()).removeRecursively();
        const QString expectedPath = QDir(testsupport::homeDir()).filePath(u"Documents/mervato.db.sqlite"_s);

        AppDatabase database;
        QCOMPARE(database.getDatabasePath(), expectedPath);
        QVERIFY(!QFile::exists(expectedPath)); // nothing happens before the first request
        // A null connection thread means that no connection has been opened yet. Constructing the
        // object and asking for its path must both leave it so; after open() it equals the worker
        // thread.
        QCOMPARE(database.connectionThread(), nullptr);

        await(database.open());
        QVERIFY(QFile::exists(expectedPath));
        QCOMPARE(database.connectionThread(), database.workerThread());
        QVERIFY(database.workerThread() != QThread::currentThread());

        // The connection stays on the worker, so the job gathers plain values and returns them
        // together. The comparisons follow on the test's own thread, where a failing QCOMPARE can
        // leave the test function.
        const auto [version, tables, indexes] = await(database.run([](SQLite::Database& c) {
            QStringList tableNames;
            // SQLite makes sqlite_sequence itself for AUTOINCREMENT tables, so it is left out.
            // Ordering by rowid gives the order of creation, which therefore has to match the
            // order of expected::tables(), not just its set of names.
            db::forEachRow(
                c,
                u"SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"_s,
                {}, [&](const SQLite::Statement& st) { tableNames << QString::fromUtf8(st.getColumn(0).getText()); });
            // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have NULL in the sql
            // column and are skipped. The count covers indexes, triggers and views made by a
            // statement of their own, and a new file is expected to have none.
            const qint64 namedIndexes =
                db::scalar(
                    c,
                    u"SELECT COUNT(*) FROM sqlite_master WHERE type IN ('index', 'trigger', 'view') AND sql IS NOT NULL"_s)
                    .toLongLong();
            return std::make_tuple(db::userVersion(c), tableNames, namedIndexes);
        }));
        // The schema number a new file carries in user_version. A change that raises it has to
        // change this value too, along with the expected tables if their definitions moved.
        QCOMPARE(version, 31);
        QStringList expectedNames;
        for (const auto& t : expected::tables())
            expectedNames << t.name;
        QCOMPARE(tables, expectedNames);
        QCOMPARE(indexes, 0);
    }

    void newTablesHoldTheirDefinitions_data()
    {
        QTest::addColumn<QString>("table");
        // The table's name serves as the row's tag, so a failure names the table. A table added to
        // expected::tables() is tested without a change here.
        for (const auto& t : expected::tables())
            QTest::newRow(qPrintable(t.name)) << t.name;
    }

    void newTablesHoldTheirDefinitions()
    {
        QFETCH(QString, table);
        const expected::Table& want = expected::table(table);
        AppDatabase database(freshFile());
        const auto [storedSql, info] = await(database.run([table](SQLite::Database& c) {
            // SQLite keeps the text of the CREATE statement, so this comparison is strict down to
            // spaces and quotes. It catches a constraint or a default that the column list below
            // would not show.
            const QString sql =
                db::scalar(c, u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {table}).toString();
            QStringList columns;
            db::forEachRow(c, u"SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid"_s,
                           {table}, [&](const SQLite::Statement& st) {
                               // One column becomes name|type|notnull|default, for example
                               // name|TEXT|1| for a required text. A column without a default has
                               // NULL in dflt_value, which getText returns as empty text, so the
                               // line then ends with the bar.
                               columns << u"%1|%2|%3|%4"_s
                                              .arg(QString::fromUtf8(st.getColumn(0).getText()),
                                                   QString::fromUtf8(st.getColumn(1).getText()))
                                              .arg(st.getColumn(2).getInt())
                                              .arg(QString::fromUtf8(st.getColumn(3).getText()));
                           });
            return std::make_pair(sql, columns);
        }));
        QCOMPARE(storedSql, expected::storedCreateSql(want));
        QStringList wantInfo;
        // Turns each written definition into the same four-part line that the job built from the
        // file. The lists are compared whole, so a column out of order fails as well as a wrong
        // one.
        for (const QString& definition : want.columns)
            wantInfo << expected::tableInfoOf(definition);
        QCOMPARE(info, wantInfo);

        // The descriptor of the table agrees with the file.
        const TableInfo* descriptor = tables::byName(table);
        // Has to come before the next check, which dereferences the pointer: a table that the
        // descriptors do not know must end the test here.
        QVERIFY(descriptor);
        // The descriptor's text differs from the stored one by design. SQLite drops IF NOT EXISTS
        // and the closing semicolon from what it keeps, so this check builds its own expected
        // text: the columns first, then the table constraints, joined by a comma and a space.
        QCOMPARE(descriptor->createTableSql(),
                 u"CREATE TABLE IF NOT EXISTS \"%1\" (%2);"_s.arg(
                     table, (want.columns + want.tableConstraints).join(u", "_s)));
    }

    void openingReadsAndWritesRunOnTheWorker()
    {
        AppDatabase database(freshFile());
        QThread* const self = QThread::currentThread();
        QThread* openedOn = nullptr;
        await(database.open());
        openedOn = database.connectionThread();

        QThread* writeThread = nullptr;
        // Capturing a local by reference works here because await blocks until the job has ended,
        // so the variable outlives its use and its value is set before it is read. A job that is
        // not awaited must not do this.
        const qint64 id = await(database.transaction([&writeThread](SQLite::Database& c) {
            writeThread = QThread::currentThread();
            return db::insert(c, CategoriesCompanion::insert(u"مشروبات"_s, u"product"_s));
        }));
        QThread* readThread = nullptr;
        const QList<Category> rows = await(database.run([&readThread](SQLite::Database& c) {
            readThread = QThread::currentThread();
            return db::select<Category>(c);
        }));

        QCOMPARE(openedOn, database.workerThread());
        QCOMPARE(writeThread, database.workerThread());
        QCOMPARE(readThread, database.workerThread());
        // Without this check the three comparisons above would also hold if the "worker" were
        // simply the calling thread.
        QVERIFY(database.workerThread() != self);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id(), id);
    }

    // A transaction handed in while plain jobs wait runs before them (a sale
    // never waits behind the reads that refresh the screens); transactions
    // keep their order among themselves, and so do plain jobs.
    void transactionsGoAheadOfWaitingPlainJobs()
    {
        AppDatabase database(freshFile());
        // Opening is finished first, so that the queue below holds nothing but the jobs of this
        // test.
        await(database.open());
        // The worker is held inside a first job while the others come in.
        QSemaphore started;
        QSemaphore release;
        QStringList order;
        QMutex orderMutex;
        const auto note = [&](const QString& name) {
            QMutexLocker lock(&orderMutex);
            order << name;
        };
        // Keeps the worker busy: the job reports that it has begun, then waits for the test. While
        // it waits, the four jobs below can do nothing but queue, which makes their order a matter
        // of the queue and not of timing.
        auto held = database.run([&](SQLite::Database&) {
            started.release();
            release.acquire();
            note(u"held"_s);
        });
        // Needed before the first transaction is handed in. If the held job were still waiting in
        // the queue, being a plain job, a transaction could go ahead of it as well and the
        // expected order would change.
        started.acquire();
        auto read1 = database.run([&](SQLite::Database& c) {
            note(u"read 1"_s);
            return count(c, u"persons"_s);
        });
        auto write1 = database.transaction([&](SQLite::Database& c) {
            note(u"write 1"_s);
            return db::insert(c, PersonsCompanion::insert(u"a"_s, u"customer"_s));
        });
        auto read2 = database.run([&](SQLite::Database& c) {
            note(u"read 2"_s);
            return count(c, u"persons"_s);
        });
        auto write2 = database.transaction([&](SQLite::Database& c) {
            note(u"write 2"_s);
            return db::insert(c, PersonsCompanion::insert(u"b"_s, u"customer"_s));
        });
        // Comes after the fourth job has been handed in. Released earlier, the worker could run
        // "read 1" before "write 1" had arrived, and that read would count fewer than two persons.
        release.release();
        await(held);
        await(write1);
        await(write2);
        // Both reads ran after both writes: they see them.
        QCOMPARE(await(read1), qint64(2));
        QCOMPARE(await(read2), qint64(2));
        // The jobs came in as read 1, write 1, read 2, write 2. The two writes move ahead but stay
        // in their own order, then the reads follow in theirs; "held" was already running and is
        // not overtaken.
        QCOMPARE(order, (QStringList{u"held"_s, u"write 1"_s, u"write 2"_s, u"read 1"_s, u"read 2"_s}));
    }

    // After a run of work and a pause, the worker gives the free memory
    // back once, on its own thread; no work, no release.
    void freeMemoryGoesBackOnceWorkPauses()
    {
        AppDatabase database(freshFile());
        // Both values are written on the worker and read by the test while the worker goes on
        // running, so they have to be atomic.
        std::atomic<int> releases{0};
        std::atomic<QThread*> releasedOn{nullptr};
        platform::setFreeMemoryRelease([&] {
            // The thread is stored before the counter goes up. The test waits on the counter, so
            // once it sees the new number the thread is already there to compare.
            releasedOn = QThread::currentThread();
            ++releases;
        });
        AppDatabase::setIdleBeforeFreeMemoryRelease(std::chrono::milliseconds(100));
        // Both settings belong to the process, not to this database, and would reach later tests.
        // The guard also runs when a failed check leaves the function early. It is declared last
        // so that it runs first: the hook refers to the two counters, which are destroyed before
        // the database and its worker.
        const auto restore = qScopeGuard([] {
            platform::setFreeMemoryRelease({});
            AppDatabase::setIdleBeforeFreeMemoryRelease(std::chrono::milliseconds(3000));
        });

        // Opening counts as work, so the first release is expected after it without any other job.
        await(database.open());
        QTRY_COMPARE_WITH_TIMEOUT(releases.load(), 1, 5000);
        QCOMPARE(releasedOn.load(), database.workerThread());
        // Four times the idle period of 100 ms passes with no work. A release repeated on every
        // idle period would push the count past 1 here.
        QTest::qWait(400);
        QCOMPARE(releases.load(), 1);

        // Five jobs are handed in without waiting and a sixth is awaited. Plain jobs keep their
        // order, so the answer to the sixth means that all six are done. The whole run is expected
        // to give one more release, from 1 to 2, not one per job.
        for (int i = 0; i < 5; ++i)
            database.run([](SQLite::Database& c) { return count(c, u"persons"_s); });
        await(database.run([](SQLite::Database& c) { return count(c, u"persons"_s); }));
        QTRY_COMPARE_WITH_TIMEOUT(releases.load(), 2, 5000);
        QTest::qWait(400);
        QCOMPARE(releases.load(), 2);
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("subUnit");
        QTest::addColumn<QDateTime>("expiry");
        // The date expected back is a column of its own because the file keeps whole seconds: what
        // is written and what is read differ by the milliseconds.
        QTest::addColumn<QDateTime>("expiryBack");

        QTest::newRow("milliseconds dropped")
            << 5.0 << u"شاي"_s << false << local(2024, 5, 1, 14, 5, 30, 789) << local(2024, 5, 1, 14, 5, 30);
        // The text would end the string and drop the table if it were pasted into the SQL. It has
        // to come back letter for letter. The millisecond of 1 in the date is dropped like a large
        // one.
        QTest::newRow("quotes and a statement in a text")
            << 0.1 + 0.2 << u"O'Brien \"x\"'); DROP TABLE products; --"_s << true << local(2040, 1, 1, 0, 0, 0, 1)
            << local(2040, 1, 1, 0, 0, 0);
        // (A price is never below zero: the write refuses one.)
        QTest::newRow("tiny real, empty text, no date") << 1e-9 << QString() << true << QDateTime() << QDateTime();
        // The milliseconds are cut, not rounded. 31 December 1999 at 23:59:59.999 comes back as
        // 23:59:59 of that day; rounding up would move it to the year 2000.
        QTest::newRow("large real") << 123456789012.125 << u"x"_s << false << local(1999, 12, 31, 23, 59, 59, 999)
                                    << local(1999, 12, 31, 23, 59, 59);
    }

    void valuesRoundTrip()
    {
        QFETCH(double, price);
        QFETCH(QString, name);
        QFETCH(bool, subUnit);
        QFETCH(QDateTime, expiry);
        QFETCH(QDateTime, expiryBack);

        AppDatabase database(freshFile());
        ProductsCompanion c = ProductsCompanion::insert(name, price);
        c.isSubUnit = subUnit;
        // A slot that holds null is not an absent slot: null is written to the column, while an
        // absent slot leaves the column out of the statement.
        c.expiryDate = expiry.isValid() ? Value<QDateTime>(expiry) : Value<QDateTime>::null();
        const auto [product, raw] = await(database.run([c](SQLite::Database& conn) {
            const qint64 id = db::insert(conn, c);
            QStringList stored;
            // Reads what really lies in the file, past the row type's conversions. In the list, 0
            // and 1 are the kind and value of the flag, 2 and 3 those of the date, and 4 the kind
            // of the price; the checks below use these positions.
            db::forEachRow(
                conn,
                u"SELECT typeof(is_sub_unit), is_sub_unit, typeof(expiry_date), expiry_date, typeof(price) FROM products WHERE id = ?"_s,
                {id}, [&](const SQLite::Statement& st) {
                    for (int i = 0; i < 5; ++i)
                        stored << QString::fromUtf8(st.getColumn(i).getText());
                });
            // The result is dereferenced without a check, which holds because the row with this id
            // was inserted just above in the same job.
            return std::make_pair(*db::selectOne<Product>(conn, u"id = ?"_s, {id}), stored);
        }));

        // QCOMPARE compares doubles with Qt's fuzzy comparison, so this allows a very small
        // relative difference. It shows that the price survives, not that every last bit does.
        QCOMPARE(product.price(), price);
        QCOMPARE(product.name(), name.isNull() ? u""_s : name);
        QCOMPARE(product.isSubUnit(), subUnit);
        QCOMPARE(raw.at(0), u"integer"_s);
        QCOMPARE(raw.at(1), subUnit ? u"1"_s : u"0"_s);
        // A price such as 5.0 has no fraction but must still be stored as a real, not as an
        // integer.
        QCOMPARE(raw.at(4), u"real"_s);
        if (expiryBack.isValid()) {
            QVERIFY(product.expiryDate().has_value());
            QCOMPARE(*product.expiryDate(), expiryBack);
            QCOMPARE(product.expiryDate()->time().msec(), 0);
            // Needed beside the comparison of the dates: two QDateTime values are equal when they
            // name the same moment, so a date read back in UTC would pass that one and still show
            // the wrong hour.
            QCOMPARE(product.expiryDate()->timeSpec(), Qt::LocalTime);
            QCOMPARE(raw.at(2), u"integer"_s);
            QCOMPARE(raw.at(3), QString::number(expiryBack.toSecsSinceEpoch()));
        } else {
            QVERIFY(!product.expiryDate().has_value());
            // The kind is what proves a NULL. The text at position 3 would be empty both for NULL
            // and for an empty string.
            QCOMPARE(raw.at(2), u"null"_s);
        }
    }

    // Values stored under another kind than their column's read back by the
    // family rules.
    void mismatchedStoredValuesReadBack_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("text");
        // Fractions are cut: 2.9 reads as 2, and 1700000000.9 as second 1700000000. The expected
        // date text is worked out from that second in the local zone, so the test holds in
        // whatever zone it runs.
        QTest::newRow("real in integer and date columns")
            << u"SELECT 2.9 AS id, 'n' AS name, 't' AS type, NULL AS sync_id, 0 AS is_deleted, 1700000000.9 AS updated_at"_s
            << u"Category(id: 2, name: n, type: t, syncId: null, isDeleted: false, updatedAt: %1)"_s.arg(
                   QDateTime::fromSecsSinceEpoch(1700000000).toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s));
        // A number keeps its kind when it becomes text: the integer 42 gives "42", while the real
        // 3.0 gives "3.0" and not "3".
        QTest::newRow("numbers in text columns")
            << u"SELECT 1 AS id, 42 AS name, 3.0 AS type, 2.5 AS sync_id, 0 AS is_deleted, NULL AS updated_at"_s
            << u"Category(id: 1, name: 42, type: 3.0, syncId: 2.5, isDeleted: false, updatedAt: null)"_s;
        QTest::newRow("any non-zero boolean is true")
            << u"SELECT '17' AS id, 'n' AS name, 't' AS type, NULL AS sync_id, 7 AS is_deleted, NULL AS updated_at"_s
            << u"Category(id: 17, name: n, type: t, syncId: null, isDeleted: true, updatedAt: null)"_s;
        // The word is not interpreted. The text 'no' in a flag column reads as true, although a
        // person would take it for the opposite.
        QTest::newRow("text boolean is true")
            << u"SELECT 1 AS id, 'n' AS name, 't' AS type, NULL AS sync_id, 'no' AS is_deleted, NULL AS updated_at"_s
            << u"Category(id: 1, name: n, type: t, syncId: null, isDeleted: true, updatedAt: null)"_s;
        QTest::newRow("real zero boolean is false")
            << u"SELECT 1 AS id, 'n' AS name, 't' AS type, NULL AS sync_id, 0.0 AS is_deleted, NULL AS updated_at"_s
            << u"Category(id: 1, name: n, type: t, syncId: null, isDeleted: false, updatedAt: null)"_s;
    }

    void mismatchedStoredValuesReadBack()
    {
        QFETCH(QString, select);
        QFETCH(QString, text);
        AppDatabase database(freshFile());
        // The rows come from a SELECT without a table. Inserting the same values would not do,
        // because SQLite converts them to fit the column: 42 put into a TEXT column is stored as
        // '42', and the mismatch under test would be gone.
        const QList<Category> rows =
            await(database.run([select](SQLite::Database& c) { return db::query<Category>(c, select); }));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toString(), text);
    }

    void unreadableRowsFail_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("error");
        // The query has no table behind it, so SQLite knows nothing of a NOT NULL rule here. The
        // refusal comes from the description of the row type, which is also where the name
        // categories.name in the message comes from.
        QTest::newRow("NULL in a NOT NULL column")
            << u"SELECT 1 AS id, NULL AS name, 't' AS type, NULL AS sync_id, 0 AS is_deleted, NULL AS updated_at"_s
            << u"Unexpected NULL in the NOT NULL column categories.name"_s;
        QTest::newRow("text that is no integer")
            << u"SELECT 'abc' AS id, 'n' AS name, 't' AS type, NULL AS sync_id, 0 AS is_deleted, NULL AS updated_at"_s
            << u"Cannot read the stored value \"abc\" of categories.id as an integer"_s;
        // Columns are looked up by name, not by position. With "type" left out, the read must fail
        // and not take the next column's value in its place.
        QTest::newRow("column missing from the result")
            << u"SELECT 1 AS id, 'n' AS name, NULL AS sync_id, 0 AS is_deleted, NULL AS updated_at"_s
            << u"The query result has no column \"type\""_s;
    }

    void unreadableRowsFail()
    {
        QFETCH(QString, select);
        QFETCH(QString, error);
        AppDatabase database(freshFile());
        const DatabaseError e =
            failureOf(database.run([select](SQLite::Database& c) { return db::query<Category>(c, select); }));
        QCOMPARE(e.message(), error);
        // The kind alone would prove nothing, since failureOf also gives Kind::Read when no error
        // was thrown. The comparison of the message above has to stay.
        QCOMPARE(e.kind(), DatabaseError::Kind::Read);
    }

    void changeSetChecksBeforeWriting_data()
    {
        QTest::addColumn<WriteJob>("write");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("error");

        QTest::newRow("product without price")
            << WriteJob([](SQLite::Database& c) {
                   ProductsCompanion p;
                   p.name = u"شاي"_s;
                   db::insert(c, p);
               })
            << u"products"_s
            << u"Sorry, ProductsCompanion(id: Value.absent(), name: Value(شاي), price: Value.absent(), costPrice: "
               u"Value.absent(), "
               "stock: Value.absent(), category: Value.absent(), unit: Value.absent(), barcode: Value.absent(), "
               "supplierId: Value.absent(), imageUrl: Value.absent(), syncId: Value.absent(), isDeleted: "
               "Value.absent(), "
               "updatedAt: Value.absent(), expiryDate: Value.absent(), priceWholesale: Value.absent(), "
               "priceHalfWholesale: Value.absent(), subUnitName: Value.absent(), conversionFactor: Value.absent(), "
               "isSubUnit: Value.absent(), subUnitPrice: Value.absent(), customAlertThreshold: Value.absent()) "
               "cannot be used for that because: \n• price: This value was required, but isn't present\n"_s;
        // The check goes through all the columns and gathers what is missing, in column order,
        // before it throws. One refusal therefore lists date, total and itemsCount together.
        QTest::newRow("sale without its three required columns")
            << WriteJob([](SQLite::Database& c) {
                   SalesCompanion s;
                   s.notes = u"x"_s;
                   db::insert(c, s);
               })
            << u"sales"_s
            << u"Sorry, SalesCompanion(id: Value.absent(), date: Value.absent(), total: Value.absent(), discount: "
               u"Value.absent(), "
               "itemsCount: Value.absent(), customerId: Value.absent(), paymentType: Value.absent(), amountPaid: "
               "Value.absent(), "
               "isQuotation: Value.absent(), isReturn: Value.absent(), isPointsSale: Value.absent(), validityDays: "
               "Value.absent(), "
               "syncId: Value.absent(), isDeleted: Value.absent(), updatedAt: Value.absent(), serialNumber: "
               "Value.absent(), "
               "invoiceNumber: Value.absent(), previousBalance: Value.absent(), notes: Value(x), paymentMethod: "
               "Value.absent()) "
               "cannot be used for that because: \n"
               "• date: This value was required, but isn't present\n"
               "• total: This value was required, but isn't present\n"
               "• itemsCount: This value was required, but isn't present\n"_s;
        // Left absent, isDeleted would take the default of its column. Assigning std::nullopt
        // makes the slot present with null, shown as Value(null), and the default does not rescue
        // it.
        QTest::newRow("category with NULL in a NOT NULL column that has a default")
            << WriteJob([](SQLite::Database& c) {
                   CategoriesCompanion k = CategoriesCompanion::insert(u"عام"_s, u"product"_s);
                   k.isDeleted = std::nullopt;
                   db::insert(c, k);
               })
            << u"categories"_s
            << u"Sorry, CategoriesCompanion(id: Value.absent(), name: Value(عام), type: Value(product), syncId: "
               u"Value.absent(), "
               "isDeleted: Value(null), updatedAt: Value.absent()) cannot be used for that because: \n"
               "• isDeleted: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n"_s;
        // An update accepts absent slots even for columns that an insert requires: type is absent
        // here and is not reported. A null for a NOT NULL column is refused, and the whole change
        // set with it, so the balance of 5.0 is not written either.
        QTest::newRow("update setting a NOT NULL column to NULL")
            << WriteJob([](SQLite::Database& c) {
                   db::insert(c, PersonsCompanion::insert(u"أحمد"_s, u"customer"_s));
                   PersonsCompanion p;
                   p.name = std::nullopt;
                   p.balance = 5.0;
                   // The id 1 is that of the person inserted just above, the first row of a new
                   // file.
                   db::update(c, p, u"id = ?"_s, {1});
               })
            << u"persons"_s
            << u"Sorry, PersonsCompanion(id: Value.absent(), name: Value(null), phone: Value.absent(), type: "
               u"Value.absent(), "
               "address: Value.absent(), openingBalance: Value.absent(), balance: Value(5.0), syncId: Value.absent(), "
               "isDeleted: Value.absent(), updatedAt: Value.absent()) cannot be used for that because: \n"
               "• name: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n"_s;
        // insertOrUpdate makes the same check for required columns as a plain insert, even though
        // the row might already exist.
        QTest::newRow("setting without value")
            << WriteJob([](SQLite::Database& c) {
                   SystemSettingsCompanion s;
                   s.key = u"lowStockThreshold"_s;
                   db::insertOrUpdate(c, s);
               })
            << u"system_settings"_s
            << u"Sorry, SystemSettingsCompanion(key: Value(lowStockThreshold), value: Value.absent(), rowid: "
               u"Value.absent()) "
               "cannot be used for that because: \n• value: This value was required, but isn't present\n"_s;
    }

    void changeSetChecksBeforeWriting()
    {
        QFETCH(WriteJob, write);
        QFETCH(QString, table);
        QFETCH(QString, error);
        AppDatabase database(freshFile());
        const DatabaseError e = failureOf(database.run([write](SQLite::Database& c) { write(c); }));
        QCOMPARE(e.message(), error);
        // Kind::Integrity tells a refusal by the check of the change set from one by the file,
        // which arrives as Kind::Sqlite, as in uniqueKeysAndUpserts.
        QCOMPARE(e.kind(), DatabaseError::Kind::Integrity);
        // Nothing of the refused change set reached the table.
        const auto state = await(database.run([table](SQLite::Database& c) {
            // One text holds both facts. In the update case the person inserted first is still
            // there with a balance of 0.0 and a count of 1. In the others group_concat over no
            // rows gives NULL, which becomes empty text, and the count is 0, so the state reads
            // "|0".
            return db::scalar(c, u"SELECT group_concat(name || ':' || balance) FROM persons"_s).toString() + u'|'
                + QString::number(count(c, table));
        }));
        QCOMPARE(state, table == u"persons"_s ? u"أحمد:0.0|1"_s : u"|0"_s);
    }

    void minimalInsertsReadBackWithDefaults_data()
    {
        QTest::addColumn<RowJob>("job");
        const QDateTime when = local(2024, 5, 1, 14, 5, 30);
        // Each job inserts the required columns alone, reads the row back and compares it with a
        // row built in C++. Fields not named in that row take the defaults of its data type, so a
        // default changed in the table and not there, or the other way round, fails here.
        QTest::newRow("person") << RowJob([](SQLite::Database& c) {
            const qint64 id = db::insert(c, PersonsCompanion::insert(u"أحمد"_s, u"customer"_s));
            return compareRows(*db::selectOne<Person>(c, u"id = ?"_s, {id}),
                               Person({.id = id, .name = u"أحمد"_s, .phone = u""_s, .type = u"customer"_s}));
        });
        QTest::newRow("product") << RowJob([](SQLite::Database& c) {
            const qint64 id = db::insert(c, ProductsCompanion::insert(u"شاي"_s, 12.5));
            return compareRows(
                *db::selectOne<Product>(c, u"id = ?"_s, {id}),
                Product({.id = id, .name = u"شاي"_s, .price = 12.5, .category = u""_s, .conversionFactor = 1}));
        });
        QTest::newRow("sale") << RowJob([when](SQLite::Database& c) {
            const qint64 id = db::insert(c, SalesCompanion::insert(when, 30.0, 2));
            return compareRows(
                *db::selectOne<Sale>(c, u"id = ?"_s, {id}),
                Sale({.id = id, .date = when, .total = 30.0, .itemsCount = 2, .paymentType = u"cash"_s}));
        });
        // No sale 99 exists in this new file and the insert still succeeds. Links between tables
        // are not enforced when a row is written; the same goes for purchase 7 and product 12
        // below.
        QTest::newRow("sale line") << RowJob([](SQLite::Database& c) {
            const qint64 id = db::insert(c, SaleItemsCompanion::insert(99, u"شاي"_s, 4.0));
            return compareRows(
                *db::selectOne<SaleItem>(c, u"id = ?"_s, {id}),
                SaleItem({.id = id, .saleId = 99, .productName = u"شاي"_s, .price = 4.0, .priceType = u"retail"_s}));
        });
        QTest::newRow("purchase") << RowJob([when](SQLite::Database& c) {
            const qint64 id = db::insert(c, PurchasesCompanion::insert(when, 100.0, 1));
            return compareRows(
                *db::selectOne<Purchase>(c, u"id = ?"_s, {id}),
                Purchase({.id = id, .date = when, .total = 100.0, .itemsCount = 1, .paymentType = u"cash"_s}));
        });
        QTest::newRow("purchase line") << RowJob([](SQLite::Database& c) {
            const qint64 id = db::insert(c, PurchaseItemsCompanion::insert(7, u"سكر"_s, 3.25));
            return compareRows(
                *db::selectOne<PurchaseItem>(c, u"id = ?"_s, {id}),
                PurchaseItem(
                    {.id = id, .purchaseId = 7, .productName = u"سكر"_s, .costPrice = 3.25, .conversionFactor = 1}));
        });
        QTest::newRow("expense takes the general category") << RowJob([when](SQLite::Database& c) {
            const qint64 id = db::insert(c, ExpensesCompanion::insert(u"كهرباء"_s, 50.0, when));
            return compareRows(
                *db::selectOne<Expense>(c, u"id = ?"_s, {id}),
                Expense({.id = id, .title = u"كهرباء"_s, .amount = 50.0, .date = when, .category = u"عام"_s}));
        });
        QTest::newRow("vault entry with a negative amount and a missing person") << RowJob([when](SQLite::Database& c) {
            VaultTransactionsCompanion v =
                VaultTransactionsCompanion::insert(u"سحب"_s, -20.0, when, u"withdraw_cash"_s);
            v.personId = 404;
            const qint64 id = db::insert(c, v);
            return compareRows(*db::selectOne<VaultTransaction>(c, u"id = ?"_s, {id}),
                               VaultTransaction({.id = id,
                                                 .title = u"سحب"_s,
                                                 .amount = -20.0,
                                                 .date = when,
                                                 .type = u"withdraw_cash"_s,
                                                 .personId = 404}));
        });
        QTest::newRow("item movement of quantity 0") << RowJob([when](SQLite::Database& c) {
            const qint64 id = db::insert(c, ItemMovementsCompanion::insert(12, when, u"adjustment"_s, 0.0));
            return compareRows(
                *db::selectOne<ItemMovement>(c, u"id = ?"_s, {id}),
                ItemMovement({.id = id, .productId = 12, .date = when, .type = u"adjustment"_s, .quantity = 0.0}));
        });
        QTest::newRow("category") << RowJob([](SQLite::Database& c) {
            const qint64 id = db::insert(c, CategoriesCompanion::insert(u"عام"_s, u"expense"_s));
            return compareRows(*db::selectOne<Category>(c, u"id = ?"_s, {id}),
                               Category({.id = id, .name = u"عام"_s, .type = u"expense"_s}));
        });
    }

    void minimalInsertsReadBackWithDefaults()
    {
        QFETCH(RowJob, job);
        AppDatabase database(freshFile());
        const RowCheck check = await(database.run([job](SQLite::Database& c) { return job(c); }));
        QCOMPARE(check.actual, check.expected);
        // Comes after the comparison of the texts, which gives the clearer message. It catches
        // rows that print alike but are not equal.
        QVERIFY(check.equal);
    }

    void uniqueKeysAndUpserts()
    {
        AppDatabase database(freshFile());
        // One settings row per key; the second write wins.
        const auto settings = await(database.run([](SQLite::Database& c) {
            db::insertOrUpdate(c, SystemSettingsCompanion::insert(u"lowStockThreshold"_s, u"5"_s));
            db::insertOrUpdate(c, SystemSettingsCompanion::insert(u"lowStockThreshold"_s, u"8"_s));
            return db::select<SystemSetting>(c);
        }));
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.first().value(), u"8"_s);

        // The same category name under two types; not twice under one.
        await(database.run([](SQLite::Database& c) {
            // The key is the pair of name and type, so both inserts pass. The next one repeats the
            // second pair and is refused.
            db::insert(c, CategoriesCompanion::insert(u"عام"_s, u"product"_s));
            db::insert(c, CategoriesCompanion::insert(u"عام"_s, u"expense"_s));
        }));
        const DatabaseError duplicate = failureOf(database.run(
            [](SQLite::Database& c) { return db::insert(c, CategoriesCompanion::insert(u"عام"_s, u"expense"_s)); }));
        // The change set itself has all its required values, so its own check lets it through. The
        // refusal is SQLite's and keeps SQLite's wording.
        QCOMPARE(duplicate.kind(), DatabaseError::Kind::Sqlite);
        QCOMPARE(duplicate.message(), u"UNIQUE constraint failed: categories.name, categories.type"_s);

        // Any number of NULL sync ids, never two equal ones.
        const DatabaseError syncClash = failureOf(database.run([](SQLite::Database& c) {
            // This job goes through run, not transaction, so "a", "b" and "c" stay in the file
            // when the insert of "d" throws. The steps below rely on that: "a" is updated next and
            // the final count is 3.
            db::insert(c, ProductsCompanion::insert(u"a"_s, 1.0));
            db::insert(c, ProductsCompanion::insert(u"b"_s, 1.0));
            ProductsCompanion p = ProductsCompanion::insert(u"c"_s, 1.0);
            p.syncId = u"same"_s;
            db::insert(c, p);
            // The same change set is used again with another name. The sync id is still "same",
            // which makes it the one cause of the clash.
            p.name = u"d"_s;
            return db::insert(c, p);
        }));
        QCOMPARE(syncClash.message(), u"UNIQUE constraint failed: products.sync_id"_s);

        // Insert-or-update on an existing id sets only the given columns and keeps the soft-delete flag.
        const Product updated = await(database.run([](SQLite::Database& c) {
            db::update(c, ProductsCompanion{.isDeleted = true}, u"name = ?"_s, {u"a"_s});
            ProductsCompanion p = ProductsCompanion::insert(u"a2"_s, 9.0);
            // With its id set, the change set meets the existing row and turns into an update.
            // isDeleted is absent from it, so the flag set just before must survive.
            p.id = db::scalar(c, u"SELECT id FROM products WHERE name = 'a'"_s).toLongLong();
            const qint64 rowid = db::insertOrUpdate(c, p);
            return *db::selectOne<Product>(c, u"id = ?"_s, {rowid});
        }));
        QCOMPARE(updated.name(), u"a2"_s);
        QCOMPARE(updated.price(), 9.0);
        QVERIFY(updated.isDeleted());
        const qint64 products = await(database.run([](SQLite::Database& c) { return count(c, u"products"_s); }));
        QCOMPARE(products, 3); // a2, b, c
    }

    void updatesWriteOnlyPresentSlots()
    {
        AppDatabase database(freshFile());
        const QDateTime when = local(2024, 5, 1, 10, 0, 0);
        const QDateTime later = local(2024, 6, 2, 11, 30, 0);
        const auto [before, after, changedNothing] = await(database.run([&](SQLite::Database& c) {
            SalesCompanion s = SalesCompanion::insert(when, 30.0, 2);
            s.customerId = 3;
            s.notes = u"ملاحظة"_s;
            s.paymentType = u"credit"_s;
            const qint64 id = db::insert(c, s);
            const Sale first = *db::selectOne<Sale>(c, u"id = ?"_s, {id});
            db::update(c, SalesCompanion{.isReturn = true, .updatedAt = later}, u"id = ?"_s, {id});
            // An UPDATE with nothing to set is not valid SQL, so an empty change set needs its own
            // way out. It reports 0 changed rows, although the condition matches one.
            const int none = db::update(c, SalesCompanion{}, u"id = ?"_s, {id});
            return std::make_tuple(first, *db::selectOne<Sale>(c, u"id = ?"_s, {id}), none);
        }));
        // The expected row starts from what was read before the update and changes the two written
        // fields. The comparison therefore also proves that the customer, the notes and the
        // payment type were left alone.
        Sale::Data expected = before.data();
        expected.isReturn = true;
        expected.updatedAt = later;
        QCOMPARE(after.toString(), Sale(expected).toString());
        QCOMPARE(changedNothing, 0);
    }

    void transactionsAreAllOrNothing()
    {
        AppDatabase database(freshFile());
        // A business error thrown by the job comes back as it was thrown.
        bool sawRuntimeError = false;
        try {
            await(database.transaction([](SQLite::Database& c) {
                db::insert(c, PersonsCompanion::insert(u"a"_s, u"customer"_s));
                throw std::runtime_error("الكمية غير كافية");
            }));
        } catch (const std::runtime_error& e) {
            sawRuntimeError = QString::fromUtf8(e.what()) == u"الكمية غير كافية"_s;
        }
        QVERIFY(sawRuntimeError);

        // An SQLite error part-way undoes the earlier statements and carries SQLite's text.
        const DatabaseError e = failureOf(database.transaction([](SQLite::Database& c) {
            // This insert succeeds by itself. It is here so that the failure after it has
            // something to undo; "b" must not appear in the final list.
            db::insert(c, PersonsCompanion::insert(u"b"_s, u"customer"_s));
            db::execute(c, u"INSERT INTO nowhere VALUES (1)"_s);
        }));
        QCOMPARE(e.kind(), DatabaseError::Kind::Sqlite);
        QCOMPARE(e.message(), u"no such table: nowhere"_s);
        QCOMPARE(e.sqliteCode(), SQLITE_ERROR);

        const qint64 id = await(database.transaction([](SQLite::Database& c) {
            db::insert(c, PersonsCompanion::insert(u"c"_s, u"supplier"_s));
            return db::insert(c, PersonsCompanion::insert(u"d"_s, u"supplier"_s));
        }));
        const QList<Person> people =
            await(database.run([](SQLite::Database& c) { return db::select<Person>(c, {}, {}, u"id"_s); }));
        // Four persons were inserted over the three transactions. "a" and "b" went with their
        // failed ones, so "c" and "d" remain.
        QCOMPARE(people.size(), 2);
        QCOMPARE(people.at(0).name(), u"c"_s);
        QCOMPARE(people.at(1).id(), id);
    }

    // Statements kept across the writes of one job run as new ones would:
    // again after a failure, under a use of the same text still running,
    // after a read left half way, and only on their own connection. They
    // are finalized when the job lets them go.
    void keptStatementsRunLikeNewOnes()
    {
        AppDatabase database(freshFile());
        // The job fills this on the worker and the test checks it afterwards. leftAfter starts at
        // -1 because 0 is its expected value: a count that was never taken must not look like a
        // right one.
        struct Seen {
            qint64 written = 0;
            QString clash;
            qint64 afterClash = 0;
            QList<qint64> nestedCounts;
            qint64 afterThrow = 0;
            qint64 otherConnection = -1;
            int keptWhileAlive = 0;
            int leftAfter = -1;
        };
        // Asks SQLite itself which prepared statements the connection still has. Passing a null
        // pointer gives the first one, and a null answer ends the list. Statements left
        // unfinalized anywhere on this connection are counted, not just the kept ones.
        const auto statementsOf = [](SQLite::Database& c) {
            int n = 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(c.getHandle(), nullptr); s;
                 s = sqlite3_next_stmt(c.getHandle(), s))
                ++n;
            return n;
        };
        const Seen seen = await(database.run([&statementsOf](SQLite::Database& c) {
            Seen out;
            {
                // Keeps statements for as long as this inner block lasts. The block has to close
                // before leftAfter is counted, because the end of the block is what lets the
                // statements go.
                db::StatementReuse reuse(c);
                for (int i = 0; i < 50; ++i)
                    db::insert(c, PersonsCompanion::insert(u"p%1"_s.arg(i), u"customer"_s));
                // The same insert, refused by the file, then run again.
                PersonsCompanion twice = PersonsCompanion::insert(u"twice"_s, u"customer"_s);
                twice.syncId = u"same"_s;
                db::insert(c, twice);
                // The error is caught inside the job so that the job goes on with the same kept
                // statement. A statement that has failed must be reset and given its new values
                // before it can run again, which the insert with "other" then proves.
                try {
                    db::insert(c, twice);
                } catch (const std::exception& e) {
                    out.clash = QString::fromUtf8(e.what());
                }
                twice.syncId = u"other"_s;
                db::insert(c, twice);
                out.afterClash = count(c, u"persons"_s);
                // A read whose rows run the same read.
                const QString ids = u"SELECT id FROM persons WHERE id <= ? ORDER BY id"_s;
                // The outer read covers ids 1 to 3, and each of its rows runs the same text for
                // ids up to 50. The inner read needs a statement of its own: resetting the one in
                // use would disturb the outer read. Three rows with 50 each are expected.
                db::forEachRow(c, ids, {3}, [&](const SQLite::Statement&) {
                    qint64 inner = 0;
                    db::forEachRow(c, ids, {50}, [&inner](const SQLite::Statement&) { ++inner; });
                    out.nestedCounts << inner;
                });
                // A read left at its second row starts again from the first.
                try {
                    int rows = 0;
                    db::forEachRow(c, ids, {50}, [&rows](const SQLite::Statement&) {
                        // Leaves the read by an exception while the statement stands at its second
                        // row. Run again without a reset it would not begin at the first row, and
                        // the count that follows would not be 50.
                        if (++rows == 2)
                            throw std::runtime_error("stop");
                    });
                } catch (const std::runtime_error&) {
                }
                db::forEachRow(c, ids, {50}, [&out](const SQLite::Statement&) { ++out.afterThrow; });
                // Another connection with the same text reads its own file.
                SQLite::Database other(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                other.exec("CREATE TABLE persons (id INTEGER PRIMARY KEY); INSERT INTO persons VALUES (1), (2)");
                // The SQL text is the same as that of the count already kept for the first
                // connection. Statements found by their text alone would answer 52 from the shop
                // file here, not 2.
                out.otherConnection = count(other, u"persons"_s);
                out.written = count(c, u"persons"_s);
                out.keptWhileAlive = statementsOf(c);
            }
            out.leftAfter = statementsOf(c);
            return out;
        }));
        // 50 persons from the loop, then "twice" once under "same" and once under "other". The
        // refused insert adds none.
        QCOMPARE(seen.written, 52);
        QVERIFY2(seen.clash.contains(u"UNIQUE constraint failed: persons.sync_id"_s), qPrintable(seen.clash));
        QCOMPARE(seen.afterClash, 52);
        QCOMPARE(seen.nestedCounts, (QList<qint64>{50, 50, 50}));
        QCOMPARE(seen.afterThrow, 50);
        QCOMPARE(seen.otherConnection, 2);
        // The inserts (with a sync id and without), the count and the read,
        // each kept once.
        QVERIFY2(seen.keptWhileAlive >= 3 && seen.keptWhileAlive <= 6,
                 qPrintable(QString::number(seen.keptWhileAlive)));
        // A statement that is not finalized keeps its connection from closing fully in SQLite, so
        // none may outlive the block that kept it.
        QCOMPARE(seen.leftAfter, 0);
    }

    void joinedRowsReadUnderTheirPrefix()
    {
        AppDatabase database(freshFile());
        const QDateTime when = local(2024, 5, 1, 10, 0, 0);
        const auto rows = await(database.run([when](SQLite::Database& c) {
            const qint64 customer = db::insert(c, PersonsCompanion::insert(u"سعيد"_s, u"customer"_s));
            SalesCompanion withCustomer = SalesCompanion::insert(when, 10.0, 1);
            withCustomer.customerId = customer;
            db::insert(c, withCustomer);
            // This sale has no customer. The LEFT JOIN keeps it and fills the person's columns
            // with NULL, which is the case fromRowOrNull is for.
            db::insert(c, SalesCompanion::insert(when, 20.0, 1));
            // Both tables have an id, so each column is selected under a name with its table's
            // prefix, such as s.id and p.id. The same prefix has to be given when the row is read.
            const QString sql =
                u"SELECT %1, %2 FROM sales AS s LEFT JOIN persons AS p ON p.id = s.customer_id ORDER BY s.id"_s.arg(
                    tables::sales().selectColumnsSql(u"s"_s), tables::persons().selectColumnsSql(u"p"_s));
            QList<std::pair<Sale, std::optional<Person>>> out;
            db::forEachRow(c, sql, {}, [&](const SQLite::Statement& st) {
                // The sale is always there and is read with fromRow. The person may be missing:
                // read with fromRow, its NULL id and name would be an error, while fromRowOrNull
                // gives an empty optional.
                out.append({Sale::fromRow(st, u"s"_s), Person::fromRowOrNull(st, u"p"_s)});
            });
            QString notJoined;
            try {
                // The query has no columns under the prefix "x". The read must say so by name and
                // not fall back to an id under another prefix.
                db::forEachRow(c, sql, {}, [&](const SQLite::Statement& st) { Product::fromRow(st, u"x"_s); });
            } catch (const DatabaseError& e) {
                notJoined = e.message();
            }
            return std::make_pair(out, notJoined);
        }));
        QCOMPARE(rows.first.size(), 2);
        QCOMPARE(rows.first.at(0).first.total(), 10.0);
        QVERIFY(rows.first.at(0).second.has_value());
        QCOMPARE(rows.first.at(0).second->name(), u"سعيد"_s);
        QCOMPARE(rows.first.at(1).first.total(), 20.0);
        QVERIFY(!rows.first.at(1).second.has_value());
        QCOMPARE(rows.second, u"The query result has no column \"x.id\""_s);
    }

    void textFormsAndJson()
    {
        const QDateTime when = local(2024, 5, 1, 14, 5, 30);
        const Category category({.id = 1,
                                 .name = u"عام"_s,
                                 .type = u"product"_s,
                                 .syncId = std::nullopt,
                                 .isDeleted = false,
                                 .updatedAt = when});
        QCOMPARE(
            category.toString(),
            u"Category(id: 1, name: عام, type: product, syncId: null, isDeleted: false, updatedAt: 2024-05-01 14:05:30.000)"_s);
        // Dates go into JSON as milliseconds since the epoch, whereas the database file keeps
        // seconds. The two numbers must not be exchanged without a conversion.
        QCOMPARE(
            toJsonText(category.toJson()),
            (u"{\"id\":1,\"name\":\"عام\",\"type\":\"product\",\"syncId\":null,\"isDeleted\":false,\"updatedAt\":%1}"_s)
                .arg(when.toMSecsSinceEpoch())
                .toUtf8());

        const ItemMovement movement({.id = 3,
                                     .productId = 9,
                                     .date = when,
                                     .type = u"sale"_s,
                                     .quantity = -2.0,
                                     .price = 1.5,
                                     .referenceId = 4,
                                     .notes = u"فاتورة \"1\""_s});
        QCOMPARE(
            movement.toString(),
            u"ItemMovement(id: 3, productId: 9, date: 2024-05-01 14:05:30.000, type: sale, quantity: -2.0, price: 1.5, "
            "referenceId: 4, notes: فاتورة \"1\", syncId: null, isDeleted: false, updatedAt: null)"_s);
        // toJson gives an ordered list of pairs, so its keys can be checked in column order. After
        // toJsonObject that order is gone, because QJsonObject sorts its keys; that is why the
        // date below is looked up by key.
        QStringList keys;
        for (const auto& [key, value] : movement.toJson())
            keys << key;
        QCOMPARE(keys,
                 (QStringList{u"id"_s, u"productId"_s, u"date"_s, u"type"_s, u"quantity"_s, u"price"_s,
                              u"referenceId"_s, u"notes"_s, u"syncId"_s, u"isDeleted"_s, u"updatedAt"_s}));
        QCOMPARE(toJsonObject(movement.toJson()).value(u"date"_s).toInteger(), when.toMSecsSinceEpoch());

        QCOMPARE(SystemSettingsCompanion::insert(u"k"_s, u"v"_s).toString(),
                 u"SystemSettingsCompanion(key: Value(k), value: Value(v), rowid: Value.absent())"_s);

        // Equal rows and their hashes; a real compares by value.
        const Product a({.id = 1, .name = u"x"_s, .price = 2.0});
        const Product b({.id = 1, .name = u"x"_s, .price = 2.0});
        const Product c({.id = 1, .name = u"x"_s, .price = 2.5});
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == c));
    }

    // A consistent copy of the open file, taken on the worker (backups use it).
    void copyOfTheOpenFileThroughVacuumInto()
    {
        AppDatabase database(freshFile());
        const QString copy = testsupport::freshDir(u"copy"_s) + u"/copy.db"_s;
        await(database.run([copy](SQLite::Database& c) {
            db::insert(c, PersonsCompanion::insert(u"أحمد"_s, u"customer"_s));
            // VACUUM cannot run inside a transaction, so this job has to go through run and not
            // through transaction. It also refuses a target that already has content, which is why
            // the copy gets a folder of its own.
            db::execute(c, u"VACUUM INTO ?"_s, {copy});
        }));
        AppDatabase copied(copy);
        const QList<Person> people = await(copied.run([](SQLite::Database& c) { return db::select<Person>(c); }));
        QCOMPARE(people.size(), 1);
        QCOMPARE(people.first().name(), u"أحمد"_s);
    }

    void coroutinesAwaitResultsAndErrors()
    {
        AppDatabase database(freshFile());
        // waitFor runs an event loop until the coroutine has ended. The coroutine goes on from its
        // co_await through that loop, so blocking this thread as await does would leave it
        // waiting.
        QCOMPARE(QCoro::waitFor(countOrError(database, u"persons"_s)), u"0"_s);
        QCOMPARE(QCoro::waitFor(countOrError(database, u"nowhere"_s)), u"no such table: nowhere"_s);
    }

    void closedDatabaseStaysClosed()
    {
        const QString path = freshFile();
        auto first = std::make_unique<AppDatabase>(path);
        await(first->run([](SQLite::Database& c) { db::insert(c, PersonsCompanion::insert(u"a"_s, u"customer"_s)); }));
        // Read after the first job, when the database has been opened, and kept to compare with
        // the value after a second opening.
        const QString tempBefore = AppDatabase::sqliteTempDirectory();
        QCOMPARE(tempBefore, QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::TempLocation)));

        await(first->close());
        QVERIFY(first->isClosed());
        // Closing also ends the worker thread. The limit of five seconds turns a thread that never
        // stops into a failed check and not a test that hangs.
        QVERIFY(first->workerThread()->wait(5000));
        // A closed object does not open itself again for a new request, unlike one that was never
        // opened. The request fails with a kind of its own.
        const DatabaseError closed = failureOf(first->run([](SQLite::Database& c) { return count(c, u"persons"_s); }));
        QCOMPARE(closed.kind(), DatabaseError::Kind::Closed);

        // A new object on the same path opens it again; the process-wide temp folder is not set twice.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // Points the system's temp folder elsewhere before the second opening. If the folder were
        // set again, the last check would see "othertmp" and not the value kept from the first.
        qputenv("TMPDIR", testsupport::freshDir(u"othertmp"_s).toUtf8());
        AppDatabase second(path);
        const qint64 people = await(second.run([](SQLite::Database& c) { return count(c, u"persons"_s); }));
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // later tests would run with the changed folder.
        qputenv("TMPDIR", oldTmp);
        QCOMPARE(people, 1);
        QCOMPARE(AppDatabase::sqliteTempDirectory(), tempBefore);
    }

    void failedOpeningFailsEveryRequest()
    {
        // A plain file stands where a folder is needed, so "sub" cannot be created beneath it.
        // This fails whatever rights the test runs with, which a folder without write permission
        // would not do for an administrator.
        const QString blocker = testsupport::freshDir(u"blocked"_s) + u"/file"_s;
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        AppDatabase database(blocker + u"/sub/mervato.db.sqlite"_s);
        const DatabaseError first = failureOf(database.open());
        const DatabaseError second =
            failureOf(database.run([](SQLite::Database& c) { return count(c, u"persons"_s); }));
        QCOMPARE(first.kind(), DatabaseError::Kind::Path);
        // The failed opening is not lost on the first caller: a later request of another sort gets
        // the same message.
        QCOMPARE(second.message(), first.message());

        // A folder where the file should be: the opening says in Arabic
        // that it failed, with the cause.
        const QString folder = testsupport::freshDir(u"isdir"_s);
        AppDatabase onFolder(folder);
        const DatabaseError e = failureOf(onFolder.open());
        // The folder above the path exists here, so the failure comes from SQLite when it opens
        // the file and not from preparing the path. That is why the kind differs from the first
        // case.
        QCOMPARE(e.kind(), DatabaseError::Kind::Sqlite);
        // The two escapes are Unicode's left-to-right isolate and its end. They keep the path
        // readable from its root inside the Arabic sentence, and they are part of the message that
        // is compared.
        QCOMPARE(e.message(),
                 u"تعذر فتح ملف بيانات المحل \u2066%1\u2069: يوجد مجلد بهذا الاسم في مكان الملف."_s.arg(
                     QDir::toNativeSeparators(folder)));
    }
};

MERVATO_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
