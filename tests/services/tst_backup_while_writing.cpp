// Backups taken while another program commits to the shop: the crash
// worker (a second process recording sales, purchases, edits and returns
// through its own data service) writes in a loop, and the data service here
// writes backups meanwhile, the shop kept in a rollback journal or in a
// write-ahead log. Every backup must read back whole, hold every sale
// committed before it began, and be a single file in rollback-journal mode
// that a restore takes.
#include "service_fixture.h"
#include "services/backup/backup_service.h"
#include "write_result_checks.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

constexpr int kBackups = 20;

QSet<qint64> saleIds(SQLite::Database& c)
{
    QSet<qint64> ids;
    SQLite::Statement st(c, "SELECT id FROM sales");
    while (st.executeStep())
        ids.insert(st.getColumn(0).getInt64());
    return ids;
}

struct BackupRead {
    QString integrity;
    QSet<qint64> sales;
    QByteArray versions; // the header's write and read versions: 1 for a rollback journal
};

BackupRead readBackup(const QString& path)
{
    BackupRead read;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            read.versions = file.read(20).mid(18, 2);
    }
    try {
        SQLite::Database c(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        QStringList lines;
        SQLite::Statement check(c, "PRAGMA integrity_check");
        while (check.executeStep())
            lines << QString::fromStdString(check.getColumn(0).getString());
        read.integrity = lines.join(u"; "_s);
        read.sales = saleIds(c);
    } catch (const std::exception& e) {
        read.integrity = QString::fromUtf8(e.what());
    }
    return read;
}

} // namespace

class TestBackupWhileWriting : public QObject {
    Q_OBJECT

private slots:
    // The data service here announces each of the other program's commits.
    void initTestCase() { QLoggingCategory::setFilterRules(u"mervato.data.debug=false"_s); }

    void backupsWhileAnotherProgramCommits_data()
    {
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("rollback journal") << u"delete"_s;
        QTest::newRow("write-ahead log") << u"wal"_s;
    }

    void backupsWhileAnotherProgramCommits()
    {
        QFETCH(QString, journalMode);
        // GIVEN a shop in that journal mode, and another program committing
        // to it in a loop
        testsupport::ServiceFixture f;
        const QString mode =
            f.database->db()
                .run([journalMode](SQLite::Database& c) {
                    return QString::fromStdString(
                        c.execAndGet("PRAGMA journal_mode = " + journalMode.toStdString()).getString());
                })
                .result();
        QCOMPARE(mode, journalMode);
        QProcess writer;
        writer.start(QStringLiteral(MERVATO_CRASH_WORKER), {f.dbPath, u"4242"_s});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QByteArray out;
        auto awaitOperations = [&](qsizetype count) {
            while (out.count('.') < count && writer.waitForReadyRead(30000))
                out += writer.readAllStandardOutput();
            return out.count('.') >= count;
        };
        QVERIFY2(awaitOperations(3), writer.readAllStandardError().constData());
        // A shop of some megabytes, as a copy of a real one takes a while:
        // long products' names, and their index.
        f.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
               "INSERT INTO products(name, price, stock) SELECT printf('صنف %0300d', i), 5, 100 FROM n"_s);

        // WHEN backups are written one after another meanwhile
        const QString folder = testsupport::freshDir(u"backups"_s);
        QSet<qint64> firstSales;
        QSet<qint64> lastSales;
        for (int i = 0; i < kBackups; ++i) {
            // The other program goes on between two backups.
            QVERIFY2(awaitOperations(out.count('.') + 1), writer.readAllStandardError().constData());
            // Read on the worker before the backup's job: committed before
            // the backup began.
            const QSet<qint64> before = f.database->db().run([](SQLite::Database& c) { return saleIds(c); }).result();
            const QString target = QDir(folder).filePath(u"backup_%1.db"_s.arg(i));
            VERIFY_DONE(QCoro::waitFor(f.database->copyDatabaseFileTo(target)));

            // THEN each reads back whole, with every sale committed before,
            const BackupRead read = readBackup(target);
            const QString where = u"backup %1: "_s.arg(i);
            QVERIFY2(read.integrity == u"ok"_s, qPrintable(where + read.integrity));
            const QSet<qint64> missing = before - read.sales;
            QVERIFY2(missing.isEmpty(),
                     qPrintable(where + u"%1 of %2 sales missing"_s.arg(missing.size()).arg(before.size())));
            // a single file in rollback-journal mode
            QCOMPARE(read.versions, QByteArray("\x01\x01", 2));
            QVERIFY(!QFileInfo::exists(target + u"-wal"_s));
            QVERIFY(!QFileInfo::exists(target + u"-journal"_s));
            if (i == 0)
                firstSales = read.sales;
            lastSales = read.sales;
        }
        QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));

        // and the other program's sales reached the backups while they were
        // taken; nothing but the backups lies in their folder;
        QVERIFY2(lastSales.size() > firstSales.size(),
                 qPrintable(u"%1 sales, then %2"_s.arg(firstSales.size()).arg(lastSales.size())));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), kBackups);
        // and the last one is a backup a restore takes.
        QCOMPARE(BackupService::checkBackupFile(QDir(folder).filePath(u"backup_%1.db"_s.arg(kBackups - 1))),
                 std::optional<QString>());
    }
};

MERVATO_TEST_MAIN(TestBackupWhileWriting)
#include "tst_backup_while_writing.moc"
