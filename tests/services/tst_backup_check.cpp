// The check of a backup file before it takes the target's name
// (services/backup/check.h): it only reads the file it judges, whatever the
// file is, and says of it what the program's restore says of it.
#include "hostile_shops.h"
#include "services/backup/check.h"
#include "services/backup/leftovers.h"
#include "services/backup/restore_rebuild.h"
#include "services/backup/work_folder.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The file at `path` and the journal or log beside it, byte for byte (not
// the log's index, which SQLite makes for any connection that reads a file
// kept with a log).
QMap<QString, QByteArray> filesAt(const QString& path)
{
    QMap<QString, QByteArray> files;
    for (const QString& suffix : {QString(), u"-journal"_s, u"-wal"_s}) {
        if (QFileInfo::exists(path + suffix))
            files.insert(suffix, testsupport::fileBytes(path + suffix));
    }
    return files;
}

// A verdict as a failure shows it.
QString shown(const std::optional<restore::Refusal>& refusal)
{
    if (!refusal)
        return u"taken"_s;
    return u"refused (kind %1) %2"_s.arg(int(refusal->kind)).arg(refusal->detail);
}

} // namespace

class TestBackupCheck : public QObject {
    Q_OBJECT

private slots:
    // Every file the restore tests hand the restore, judged by the check:
    // the file and the journal or log beside it stay byte for byte, those
    // of an older version and of columns defined otherwise too (the
    // restore upgrades and rebuilds them, on a copy the check makes), the
    // check's own files are gone from its folder, and the check's verdict
    // on a file alone is the restore's, to the words.
    void theCheckOnlyReadsTheFileItJudges_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : hostile_shops::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void theCheckOnlyReadsTheFileItJudges()
    {
        QFETCH(QString, kind);
        const QString file = hostile_shops::makeCandidate(testsupport::freshDir(u"candidate"_s), kind);
        const QMap<QString, QByteArray> before = filesAt(file);
        QVERIFY(before.contains(QString()));
        const QString work = testsupport::freshDir(u"work"_s);

        const std::optional<restore::Refusal> said = backup::restoreRefusal(file, work, *backup::systemDisk());

        QCOMPARE(filesAt(file), before);
        QCOMPARE(entriesOf(work), QStringList());
        // A backup is a file alone: what the restore says of such a file.
        if (before.size() == 1) {
            const QString restoreWork = testsupport::freshDir(u"restore"_s);
            const QString copy = QDir(restoreWork).filePath(restore::kCopyName);
            QVERIFY(restore::stageCopy(file, copy, *backup::systemDisk()).isDone());
            const std::optional<restore::Refusal> restored =
                restore::rebuild(copy, QDir(restoreWork).filePath(restore::kStagedName));
            QVERIFY2(said == restored,
                     qPrintable(u"the check: "_s + shown(said) + u", the restore: "_s + shown(restored)));
        }
    }

    // A key compared as the new file compares it, byte for byte, whatever
    // the file's table says: a shop whose products' sync ids are declared
    // to compare letters without their case, no index over them, holding
    // "x", "X" and "x". The restore's new file refuses the third row's, the
    // first row's too; the check says so, naming both.
    void aKeyIsComparedByteForByte()
    {
        const QString dir = testsupport::freshDir(u"candidate"_s);
        const QString file = hostile_shops::makeBackupWithProduct(dir, u"x"_s);
        hostile_shops::redefineTable(file, u"products"_s, [](expected::Table& t) {
            hostile_shops::replaceIn(t, u"sync_id"_s, u"TEXT NULL UNIQUE"_s, u"TEXT NULL COLLATE NOCASE"_s);
        });
        hostile_shops::execOn(file,
                              u"DELETE FROM products; "
                              "INSERT INTO products(id, name, price, sync_id) VALUES (1, 'أ', 1, 'x'), "
                              "(2, 'ب', 1, 'X'), (3, 'ج', 1, 'x')"_s);
        const QString work = testsupport::freshDir(u"work"_s);

        const std::optional<restore::Refusal> said = backup::restoreRefusal(file, work, *backup::systemDisk());

        QVERIFY2(said && said->kind == restore::Refusal::Kind::Unsound, qPrintable(shown(said)));
        QVERIFY2(said->detail.contains(u"الصف رقم 3"_s) && said->detail.contains(u"الصف رقم 1 نفسها"_s)
                     && said->detail.contains(u"(sync_id)"_s),
                 qPrintable(said->detail));
    }

    // An export killed while its check wrote its own files (a copy of the
    // backup, the copy a rebuild makes, their journals, a copy still under
    // its temporary name) leaves them in its work folder: the next start
    // removes them, also while the folder's record must wait for a disk that
    // is away.
    void theNextStartRemovesWhatAKilledCheckLeft_data()
    {
        QTest::addColumn<bool>("diskAway");
        QTest::newRow("nothing made elsewhere") << false;
        QTest::newRow("a file made beside a target on a disk that is away") << true;
    }
    void theNextStartRemovesWhatAKilledCheckLeft()
    {
        QFETCH(bool, diskAway);
        const QString root = backup::workRoot();
        const QString folder = QDir(root).filePath(u"copy-Kd93Lq"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray pages(256 * 1024, 'p');
        for (const QString& name : {backup::kCheckCopyName, backup::kCheckCopyName + u"-journal"_s, backup::kCheckName,
                                    backup::kCheckName + u"-journal"_s, u"qt_temp.Ab12Cd"_s, backup::kWorkFolderLock})
            testsupport::writeFile(QDir(folder).filePath(name), name == backup::kWorkFolderLock ? QByteArray() : pages);
        if (diskAway) {
            const QString away = QDir(testsupport::freshDir(u"away"_s)).filePath(u"stick/.copy.db.Ab12Cd"_s);
            QCOMPARE(backup::writeRecord(folder, backup::Record{away, std::nullopt, std::nullopt, 0x5eed}), 0);
        }

        const QStringList removed = backup::settleExportLeftovers();

        if (diskAway) {
            QCOMPARE(removed, QStringList());
            QCOMPARE(entriesOf(folder), QStringList({backup::kRecordName, backup::kWorkFolderLock}));
        } else {
            QCOMPARE(removed, QStringList{folder});
            QCOMPARE(entriesOf(root), QStringList());
        }
    }
};

MERVATO_TEST_MAIN(TestBackupCheck)
#include "tst_backup_check.moc"
