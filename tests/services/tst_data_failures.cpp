// A write the system stops says in Arabic what failed and why, and nothing
// of it is stored: a full disk, a file another program holds past the
// wait. The causes the system can give through SQLite's result codes each
// have their words; the program's own faults keep SQLite's.
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "data_test_helpers.h"
#include "invoice_test_helpers.h"
#include "services/database_service.h"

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
        QTest::newRow("not a database") << SQLITE_NOTADB << u"الملف تالف، واستعادة نسخة احتياطية تصلحه"_s;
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
};

MERVATO_TEST_MAIN(TestDataFailures)
#include "tst_data_failures.moc"
