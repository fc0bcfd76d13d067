// A write the system stops says in Arabic what failed and why, and nothing
// of it is stored: a full disk, a file another program holds past the
// wait. The causes the system can give through SQLite's result codes each
// have their words; the program's own faults keep SQLite's. The opening of
// the file and a read say that they failed, not that a save did.
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "data_test_helpers.h"
#include "invoice_test_helpers.h"
#include "services/database/database_service.h"

#include <QDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

// The sentence a write of the shop's file at `path` fails with.
QString cannotSave(const QString& path, const QString& cause)
{
    return u"تعذر الحفظ في ملف بيانات المحل \u2066%1\u2069: %2، ولم يتغير شيء."_s.arg(QDir::toNativeSeparators(path),
                                                                                      cause);
}

} // namespace

class TestDataFailures : public QObject {
    Q_OBJECT

private slots:
    // Each result code the state of the system gives has its Arabic cause;
    // a code of the program's own fault has none (its text stays SQLite's).
    void causesOfResultCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause"); // empty: none
        const QString held = u"برنامج آخر يستعمل الملف ولم يتركه خلال مهلة الانتظار، فأعد المحاولة بعد قليل"_s;
        QTest::newRow("full") << SQLITE_FULL << u"لا توجد مساحة كافية على القرص"_s;
        QTest::newRow("busy") << SQLITE_BUSY << held;
        QTest::newRow("busy, an extended code") << SQLITE_BUSY_SNAPSHOT << held;
        QTest::newRow("locked") << SQLITE_LOCKED << held;
        QTest::newRow("permission") << SQLITE_PERM << u"النظام لا يسمح للبرنامج بالكتابة في هذا المكان"_s;
        QTest::newRow("disk error") << SQLITE_IOERR << u"حدث خطأ في القرص أثناء القراءة أو الكتابة"_s;
        QTest::newRow("disk error on a write") << SQLITE_IOERR_WRITE << u"حدث خطأ في القرص أثناء القراءة أو الكتابة"_s;
        QTest::newRow("cannot open") << SQLITE_CANTOPEN
                                     << u"تعذر فتح الملف أو الملف المؤقت الذي يكتبه البرنامج بجواره"_s;
        QTest::newRow("no memory") << SQLITE_NOMEM << u"لا توجد ذاكرة كافية"_s;
        QTest::newRow("damaged") << SQLITE_CORRUPT << u"الملف تالف، واستعادة نسخة احتياطية تصلحه"_s;
        QTest::newRow("not a database") << SQLITE_NOTADB << u"الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات"_s;
        QTest::newRow("a constraint of the program's own") << SQLITE_CONSTRAINT << QString();
        QTest::newRow("a statement of the program's own") << SQLITE_ERROR << QString();
    }
    void causesOfResultCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, cause);
        // A file in a writable folder: nothing of the place is the cause.
        testsupport::ServiceFixture f;
        QCOMPARE(DatabaseError::sqliteCause(code, f.dbPath).value_or(QString()), cause);
    }

    // A write the system stops, through the data service: its text says
    // which file and why, and the shop is as it was.
    void writesTheSystemStops_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("cause");
        QTest::newRow("the disk is full") << u"full"_s << u"لا توجد مساحة كافية على القرص"_s;
        QTest::newRow("another program holds the file past the wait")
            << u"held"_s << u"برنامج آخر يستعمل الملف ولم يتركه خلال مهلة الانتظار، فأعد المحاولة بعد قليل"_s;
    }
    void writesTheSystemStops()
    {
        QFETCH(QString, stop);
        QFETCH(QString, cause);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const QStringList before = invoicetest::snapshot(f);

        std::unique_ptr<SQLite::Database> other;
        if (stop == u"full"_s) {
            // The file may not grow past the pages it has: SQLite then
            // answers as it does when the disk is full.
            s.db()
                .run([](SQLite::Database& c) {
                    const int pages = c.execAndGet("PRAGMA page_count").getInt();
                    c.exec("PRAGMA max_page_count = " + std::to_string(pages));
                })
                .waitForFinished();
        } else {
            other =
                std::make_unique<SQLite::Database>(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other->exec("BEGIN IMMEDIATE");
        }
        ExpenseModel expense;
        expense.title = u"كهرباء "_s.repeated(20000); // more than the free pages hold
        expense.amount = 40;
        expense.date = QDateTime::currentDateTime();

        const WriteResult<ExpenseModel> written = QCoro::waitFor(s.recordExpense(expense));

        if (other)
            other->exec("ROLLBACK");
        QVERIFY(written.isFailed());
        QCOMPARE(written.failedText(), cannotSave(f.dbPath, cause));
        QCOMPARE(invoicetest::snapshot(f), before);
    }

    // One sentence for each act and cause: what was being done (the
    // opening, a read, a save), on which file, and why; "nothing changed"
    // only where something might have been, a save. The program's own
    // faults keep SQLite's words, whatever the act.
    void eachActSaysWhatFailed_data()
    {
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // %1: the file; empty: SQLite's own words
        using Act = DatabaseError::Act;
        const QString open = u"تعذر فتح ملف بيانات المحل %1: "_s;
        const QString read = u"تعذر القراءة من ملف بيانات المحل %1: "_s;
        const QString save = u"تعذر الحفظ في ملف بيانات المحل %1: "_s;
        const QString held = u"برنامج آخر يستعمل الملف ولم يتركه خلال مهلة الانتظار، فأعد المحاولة بعد قليل"_s;
        const QString damaged = u"الملف تالف، واستعادة نسخة احتياطية تصلحه"_s;
        const QString noShop = u"الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات"_s;
        const QString full = u"لا توجد مساحة كافية على القرص"_s;
        const QString disk = u"حدث خطأ في القرص أثناء القراءة أو الكتابة"_s;
        QTest::newRow("opening, a file that is no database")
            << int(Act::Open) << SQLITE_NOTADB << open + noShop + u"."_s;
        QTest::newRow("opening, a damaged file") << int(Act::Open) << SQLITE_CORRUPT << open + damaged + u"."_s;
        QTest::newRow("opening, another program") << int(Act::Open) << SQLITE_BUSY << open + held + u"."_s;
        QTest::newRow("opening, no space") << int(Act::Open) << SQLITE_FULL << open + full + u"."_s;
        QTest::newRow("opening, a fault of the program's own") << int(Act::Open) << SQLITE_ERROR << QString();
        QTest::newRow("a read, a file that is no database")
            << int(Act::Read) << SQLITE_NOTADB << read + noShop + u"."_s;
        QTest::newRow("a read, a damaged file") << int(Act::Read) << SQLITE_CORRUPT << read + damaged + u"."_s;
        QTest::newRow("a read, another program") << int(Act::Read) << SQLITE_BUSY << read + held + u"."_s;
        QTest::newRow("a read, a disk error") << int(Act::Read) << SQLITE_IOERR << read + disk + u"."_s;
        // Only a write is answered that the file is read-only.
        QTest::newRow("a read answered read-only, which was a save")
            << int(Act::Read) << SQLITE_READONLY << save + causes::kUnknown + u"، ولم يتغير شيء."_s;
        QTest::newRow("a read, a fault of the program's own") << int(Act::Read) << SQLITE_ERROR << QString();
        QTest::newRow("a save, no space") << int(Act::Write) << SQLITE_FULL << save + full + u"، ولم يتغير شيء."_s;
        QTest::newRow("a save, another program")
            << int(Act::Write) << SQLITE_BUSY << save + held + u"، ولم يتغير شيء."_s;
        QTest::newRow("a save, a damaged file")
            << int(Act::Write) << SQLITE_CORRUPT << save + damaged + u"، ولم يتغير شيء."_s;
        QTest::newRow("a save, a file that is no database")
            << int(Act::Write) << SQLITE_NOTADB << save + noShop + u"، ولم يتغير شيء."_s;
        QTest::newRow("a save, a fault of the program's own") << int(Act::Write) << SQLITE_CONSTRAINT << QString();
    }
    void eachActSaysWhatFailed()
    {
        QFETCH(int, act);
        QFETCH(int, code);
        QFETCH(QString, said);
        // A file in a writable folder: nothing of the place is the cause.
        testsupport::ServiceFixture f;
        const std::string engine = "the engine's own words";
        const std::exception_ptr translated = detail::translateException(
            std::make_exception_ptr(SQLite::Exception(engine, code)), f.dbPath, DatabaseError::Act(act));
        const QString where = u"\u2066%1\u2069"_s.arg(QDir::toNativeSeparators(f.dbPath));
        try {
            std::rethrow_exception(translated);
        } catch (const DatabaseError& e) {
            QCOMPARE(e.sqliteCode(), code);
            if (said.isEmpty()) {
                QCOMPARE(e.message(), QString::fromStdString(engine));
                QVERIFY(!e.cause());
                return;
            }
            QCOMPARE(e.message(), said.arg(where));
            // The cause alone, for a text that names the act and the file itself.
            QVERIFY(e.cause());
            QVERIFY(!e.cause()->contains(f.dbPath));
            QCOMPARE(e.message().count(f.dbPath), 1);
            return;
        }
        QFAIL("no DatabaseError");
    }

    // The same on real files: a file of another kind opened as the shop, a
    // read of a shop whose file was overwritten meanwhile, and a write in
    // a job that is no transaction (a settings row) on a full disk.
    void realFailuresSayTheirAct_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("said"); // %1: the file
        QTest::newRow("opening")
            << u"open"_s << u"تعذر فتح ملف بيانات المحل %1: الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات."_s;
        QTest::newRow("a read")
            << u"read"_s
            << u"تعذر القراءة من ملف بيانات المحل %1: الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات."_s;
        QTest::newRow("a save outside a transaction")
            << u"save"_s << u"تعذر الحفظ في ملف بيانات المحل %1: لا توجد مساحة كافية على القرص، ولم يتغير شيء."_s;
    }
    void realFailuresSayTheirAct()
    {
        QFETCH(QString, act);
        QFETCH(QString, said);
        const QString path = testsupport::freshDir(u"acts"_s) + u"/mervato.db.sqlite"_s;
        const QByteArray notAShop(4096, 'x');
        const auto overwrite = [&path, &notAShop] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(notAShop), notAShop.size());
        };
        if (act == u"open"_s)
            overwrite();
        AppDatabase database(path);
        QFuture<void> failing;
        if (act == u"open"_s) {
            failing = database.open();
        } else {
            database.open().waitForFinished();
            if (act == u"read"_s) {
                overwrite();
                failing = database.run([](SQLite::Database& c) { db::scalar(c, u"SELECT COUNT(*) FROM products"_s); });
            } else {
                failing = database.run([](SQLite::Database& c) {
                    const int pages = c.execAndGet("PRAGMA page_count").getInt();
                    c.exec("PRAGMA max_page_count = " + std::to_string(pages));
                    db::insertOrUpdate(c, SystemSettingsCompanion::insert(u"note"_s, u"x"_s.repeated(100000)));
                });
            }
        }
        QString message;
        try {
            failing.waitForFinished();
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QCOMPARE(message, said.arg(u"\u2066%1\u2069"_s.arg(QDir::toNativeSeparators(path))));
        if (act != u"save"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), notAShop); // left as it was
        }
    }
};

MERVATO_TEST_MAIN(TestDataFailures)
#include "tst_data_failures.moc"
