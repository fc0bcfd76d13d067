// A disk that fails SQLite's reads is named as the disk: the export's check
// of its new file and the restore's check and rebuild of the chosen file's
// copy, their reads failing at points spread over all the reads they make
// (the disk failing from then on, or at that read alone), never call a
// sound file damaged or "not a backup", nor the shop's own file damaged.
#include "backup_export_fixture.h"
#include "failing_reads.h"
#include "services/backup/disk/marked_file.h"

using namespace exporttest;
using testsupport::FailingReads;

Q_DECLARE_METATYPE(FailingReads::Kind)

namespace {

// Where among `reads` reads the failing one falls, counted from 1: at `at`
// of them (0 the first, 1 the last), or the second when `at` is below 0.
int failingRead(double at, int reads)
{
    if (at < 0)
        return std::min(2, reads);
    return std::clamp(1 + int(at * (reads - 1)), 1, std::max(1, reads));
}

// The rows of a failing read: at the first, the second, a quarter, half,
// three quarters and the last of the reads; the disk failing from then on,
// or that read alone.
void failingReadRows(const QStringList& kinds)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("at");
    QTest::addColumn<FailingReads::Kind>("failing");
    const QList<std::pair<QString, double>> points{{u"the first read"_s, 0.0},     {u"the second read"_s, -1.0},
                                                   {u"a quarter in"_s, 0.25},      {u"half way"_s, 0.5},
                                                   {u"three quarters in"_s, 0.75}, {u"the last read"_s, 1.0}};
    for (const QString& kind : kinds) {
        for (const auto& [point, at] : points) {
            for (const auto& [how, failing] : {std::pair{u"from then on"_s, FailingReads::Kind::FromThenOn},
                                               std::pair{u"that read alone"_s, FailingReads::Kind::ThatOneAlone}}) {
                QTest::newRow(qPrintable(u"%1, %2, %3"_s.arg(kind, point, how))) << kind << at << failing;
            }
        }
    }
}

} // namespace

class TestBackupExportReads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startExportTest();
        // The export's own VFS wraps the system's, never the failing one.
        backup::vfsName();
    }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

    // A restore whose copy of the chosen file (and the new file made from
    // it, beside it in the restore's folder) the disk fails to read: a
    // backup of the current version judged where it lies, one of an older
    // version upgraded and rebuilt, one kept in UTF-16, read row by row.
    // Each says that the disk failed the check, in the disk's words; the
    // shop is as it was, nothing is left beside it.
    void aRestoreWhoseCopyTheDiskFailsToReadNamesTheDisk_data()
    {
        failingReadRows({u"valid"_s, u"version 1"_s, u"UTF-16"_s});
    }
    void aRestoreWhoseCopyTheDiskFailsToReadNamesTheDisk()
    {
        QFETCH(QString, kind);
        QFETCH(double, at);
        QFETCH(FailingReads::Kind, failing);
        ExportFixture f;
        const QString chosen = hostile_shops::makeCandidate(testsupport::freshDir(u"candidates"_s), kind);
        const QStringList products = shopProducts(f);
        f.settle();
        const QString shopFolder = QFileInfo(f.dbPath).absolutePath();
        const QStringList beside = entriesOf(shopFolder);
        // The restore's copy and its new file, by their names in its folder.
        const QStringList files{u"/"_s + restore::kCopyName, u"/"_s + restore::kStagedName};
        int reads = 0;
        {
            // The same check of the same file, its reads counted.
            const FailingReads counting(files, FailingReads::Kind::CountOnly);
            QCOMPARE(BackupService::checkBackupFile(chosen), std::nullopt);
            reads = counting.reads();
        }
        QVERIFY(reads > 4);
        const FailingReads reading(files, failing, failingRead(at, reads));

        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));

        QVERIFY(reading.failed() > 0);
        const QString expected =
            BackupService::kChosenNotChecked.arg(causes::pathInText(shopFolder), causes::kDiskFailed);
        QVERIFY2(
            result == expected,
            qPrintable(
                u"%1 of %2 reads: %3"_s.arg(failingRead(at, reads)).arg(reads).arg(result.value_or(u"(restored)"_s))));
        QCOMPARE(shopProducts(f), products);
        QCOMPARE(entriesOf(shopFolder), beside);
    }

    // An export whose new file the disk fails to read at its check (the
    // quick check, the judgement of its rows where they lie and the walks
    // of its indexes beside them): never "done", never the shop's file
    // called damaged (advice that, followed, would throw away the sales
    // since an older backup), but the disk's words; the older backup at the
    // target stays as it was, nothing of the export's is left.
    void anExportWhoseFileTheDiskFailsToReadNamesTheDisk_data() { failingReadRows({u"the shop"_s}); }
    void anExportWhoseFileTheDiskFailsToReadNamesTheDisk()
    {
        QFETCH(double, at);
        QFETCH(FailingReads::Kind, failing);
        ExportFixture f;
        addProducts(f, 3000, u"كثير"_s);
        f.settle();
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::Plain);
        const QMap<QString, QByteArray> before = filesAt(target);
        const QStringList entriesBefore = entriesOf(folder);
        // The export's file in its work folder, or beside the target.
        const QStringList files{backup::workRoot(), u"/.backup.db."_s};
        int reads = 0;
        {
            const FailingReads counting(files, FailingReads::Kind::CountOnly);
            QCOMPARE(f.exportTo(QDir(testsupport::freshDir(u"scratch"_s)).filePath(u"backup.db"_s)), std::nullopt);
            reads = counting.reads();
        }
        QVERIFY(reads > 4);
        const FailingReads reading(files, failing, failingRead(at, reads));

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(reading.failed() > 0);
        QVERIFY2(result == notSavedAt(target, causes::kDiskFailed),
                 qPrintable(
                     u"%1 of %2 reads: %3"_s.arg(failingRead(at, reads)).arg(reads).arg(result.value_or(u"(done)"_s))));
        QCOMPARE(filesAt(target), before);
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The check of a copy that needs only to read back whole (the restore's
    // safety copy, the data service's copy): its reads failing is the
    // disk's failure, never the shop's file that does not read whole.
    void aCopyWhoseCheckTheDiskFailsIsNotTheShops_data()
    {
        QTest::addColumn<double>("at");
        QTest::newRow("the first read") << 0.0;
        QTest::newRow("half way") << 0.5;
        QTest::newRow("the last read") << 1.0;
    }
    void aCopyWhoseCheckTheDiskFailsIsNotTheShops()
    {
        QFETCH(double, at);
        ExportFixture f;
        f.settle();
        const QString scratch = QDir(testsupport::freshDir(u"scratch"_s)).filePath(u"copy.db"_s);
        const QStringList files{backup::workRoot()};
        int reads = 0;
        {
            const FailingReads counting(files, FailingReads::Kind::CountOnly);
            QVERIFY(QCoro::waitFor(f.database->takeBackup(scratch, backup::Check::Whole)).isDone());
            reads = counting.reads();
        }
        QVERIFY(reads > 2);
        const QString target = QDir(testsupport::freshDir(u"copies"_s)).filePath(u"copy.db"_s);
        const FailingReads reading(files, FailingReads::Kind::ThatOneAlone, failingRead(at, reads));

        const backup::Result taken = QCoro::waitFor(f.database->takeBackup(target, backup::Check::Whole));

        QVERIFY(reading.failed() > 0);
        QCOMPARE(taken.kind, backup::Result::Kind::NotWritten);
        QCOMPARE(taken.systemError, EIO);
        QVERIFY(!QFileInfo::exists(target));
    }
};

MERVATO_TEST_MAIN(TestBackupExportReads)
#include "tst_backup_export_reads.moc"
