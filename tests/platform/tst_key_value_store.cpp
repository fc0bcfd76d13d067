// The key-value store: what it reads back, what its two files hold, and how
// its changes reach them: each one commit on the store's own thread, in the
// order made, the last change of an entry the one kept; a change the file
// does not take is answered with why and taken back, unless a later change
// of the same entry is on its way; nothing handed in is lost at the end.
#include "core/utils/write_causes.h"
#include "full_disk.h"
#include "platform/key_value_store.h"
#include "services/currency_service.h"
#include "test_support.h"
#include "write_protected.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <csignal>

using mervato::KeyValueStore;
using namespace Qt::StringLiterals;

namespace {

// The answer to `change`, once the store has given every answer.
KeyValueStore::Commit answered(KeyValueStore& store, const QFuture<KeyValueStore::Commit>& change)
{
    store.flush();
    return change.isFinished() ? change.result() : KeyValueStore::Commit{false, u"no answer"_s};
}

// The map a file holds (empty when it holds none).
QJsonObject fileMap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestKeyValueStore : public QObject {
    Q_OBJECT

    static void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // The store's thread, made at its first write, must see the disks the
    // tests mount.
    void initTestCase() { (void)testsupport::enterPrivateMounts(); }

    void defaultsToDocumentsFolder()
    {
        KeyValueStore store;
        QVERIFY(store.open());
        QCOMPARE(QFileInfo(store.filePath()).absolutePath(), QFileInfo(testsupport::documentsDir()).absoluteFilePath());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("text") << QJsonValue(QStringLiteral("ج.م"));
        QTest::newRow("quotes and newline") << QJsonValue(QStringLiteral("a\"b'\nc"));
        QTest::newRow("bool") << QJsonValue(true);
        QTest::newRow("number") << QJsonValue(80.5);
        QTest::newRow("list") << QJsonValue(QJsonArray{QStringLiteral("name"), QStringLiteral("stock")});
        QTest::newRow("map") << QJsonValue(QJsonObject{{QStringLiteral("k"), 1}});
    }
    void roundTrip()
    {
        QFETCH(QJsonValue, value);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        {
            KeyValueStore store;
            QVERIFY(store.open(dir));
            QVERIFY(answered(store, store.write(QStringLiteral("key"), value)).stored);
            QVERIFY(answered(store, store.write(QStringLiteral("other"), QJsonValue(1))).stored);
            QVERIFY(answered(store, store.remove(QStringLiteral("other"))).stored);
        }
        KeyValueStore again;
        QVERIFY(again.open(dir));
        QCOMPARE(again.value(QStringLiteral("key")), value);
        QVERIFY(!again.contains(QStringLiteral("other")));
        QVERIFY(!again.recoveredFromBackup());
    }

    void typedReadsFallBack()
    {
        KeyValueStore store;
        QVERIFY(store.open(testsupport::freshDir(QStringLiteral("kv"))));
        store.write(QStringLiteral("dark"), QJsonValue(QStringLiteral("yes")));
        QCOMPARE(store.readBool(QStringLiteral("dark"), true), true); // wrong type: fallback
        QCOMPARE(store.readBool(QStringLiteral("missing")), false);
        QCOMPARE(store.readString(QStringLiteral("dark")), QStringLiteral("yes"));
        QCOMPARE(store.readNumber(QStringLiteral("dark"), 5), 5.0);
    }

    void writeIsAtomicAndLeavesNoTemporaryFiles()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        KeyValueStore store;
        QVERIFY(store.open(dir));
        for (int i = 0; i < 20; ++i)
            store.write(QStringLiteral("k%1").arg(i), QJsonValue(i));
        store.flush();
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, (QStringList{QStringLiteral("mervato_store.json"), QStringLiteral("mervato_store.json.bak")}));
        // Both copies hold the whole, valid map.
        for (const QString& f : files) {
            QFile file(QDir(dir).filePath(f));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            QVERIFY(doc.isObject());
            QCOMPARE(doc.object().size(), 20);
        }
    }

    // Changes made one right after another, as quick clicks make them: each
    // reads back at once, before any is written; the answers come in the
    // order made; the file keeps the last change of each entry, with the
    // entries of one change together; and the store's end writes what was
    // still on its way.
    void changesLandInTheOrderMade()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        QList<QFuture<KeyValueStore::Commit>> changes;
        {
            KeyValueStore store;
            QVERIFY(store.open(dir));
            for (int i = 0; i < 60; ++i) {
                changes << store.write(u"theme"_s, QJsonValue(i % 2 == 0));
                QCOMPARE(store.readBool(u"theme"_s, i % 2 != 0), i % 2 == 0);
                changes << store.write(
                    QJsonObject{{u"currencySymbol"_s, u"s%1"_s.arg(i)}, {u"currencyCode"_s, u"c%1"_s.arg(i)}});
                QCOMPARE(store.readString(u"currencyCode"_s), u"c%1"_s.arg(i));
            }
            changes << store.remove(u"theme"_s);
            QVERIFY(!store.contains(u"theme"_s));
            // No flush: the end of the store commits what is on its way.
        }
        for (const QFuture<KeyValueStore::Commit>& change : std::as_const(changes)) {
            QVERIFY(change.isFinished());
            QVERIFY(change.result().stored);
        }
        const QJsonObject onDisk = fileMap(QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName)));
        QCOMPARE(onDisk, (QJsonObject{{u"currencySymbol"_s, u"s59"_s}, {u"currencyCode"_s, u"c59"_s}}));
        QCOMPARE(fileMap(QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName) + u".bak"_s)), onDisk);

        // Answered on the store's thread, in the order made.
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QList<int> answerOrder;
        QList<QFuture<KeyValueStore::Commit>> more;
        for (int i = 0; i < 30; ++i)
            more << store.write(u"k"_s, QJsonValue(i));
        for (qsizetype i = 0; i < more.size(); ++i)
            more[i].then(&store, [&answerOrder, i](KeyValueStore::Commit) { answerOrder << int(i); });
        QTRY_COMPARE(answerOrder.size(), more.size());
        for (int i = 0; i < answerOrder.size(); ++i)
            QCOMPARE(answerOrder.at(i), i);
        QCOMPARE(fileMap(store.filePath()).value(u"k"_s), QJsonValue(29));
    }

    // Opening another folder first lands what was handed in for the first.
    void openingAnotherFolderWritesTheFirstOneFirst()
    {
        const QString first = testsupport::freshDir(QStringLiteral("kv-first"));
        const QString second = testsupport::freshDir(QStringLiteral("kv-second"));
        KeyValueStore store;
        QVERIFY(store.open(first));
        const QFuture<KeyValueStore::Commit> change = store.write(u"theme"_s, QJsonValue(true));
        QVERIFY(store.open(second));
        QVERIFY(change.isFinished() && change.result().stored);
        QCOMPARE(fileMap(QDir(first).filePath(QLatin1String(KeyValueStore::kFileName))).value(u"theme"_s),
                 QJsonValue(true));
        QVERIFY(!store.contains(u"theme"_s));
    }

    // A change the file does not take, wherever it is kept: answered with
    // why, its entries read again as the file holds them (an entry it added
    // is gone), each told as changed, and both files as they were.
    void aRefusedChangeIsTakenBack_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("cause");
        QTest::newRow("its folder read-only") << u"folder"_s << mervato::causes::kNoPermission;
        QTest::newRow("the file read-only") << u"file"_s << mervato::causes::kNoPermission;
        QTest::newRow("a full disk") << u"full disk"_s << mervato::causes::kNoSpace;
    }
    void aRefusedChangeIsTakenBack()
    {
        QFETCH(QString, where);
        QFETCH(QString, cause);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        std::unique_ptr<testsupport::FullDisk> disk;
        if (where == u"full disk"_s) {
            disk = std::make_unique<testsupport::FullDisk>(dir, 256);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QVERIFY(
            answered(store, store.write(QJsonObject{{u"isDarkMode"_s, false}, {u"currencyCode"_s, u"SAR"_s}})).stored);
        const QByteArray main = testsupport::fileBytes(store.filePath());
        const QByteArray backup = testsupport::fileBytes(store.backupPath());
        std::unique_ptr<testsupport::WriteProtected> protection;
        if (where == u"full disk"_s) {
            QVERIFY(disk->fill());
        } else {
            protection = std::make_unique<testsupport::WriteProtected>(where == u"folder"_s ? dir : store.filePath());
            if (!protection->made)
                QSKIP("this machine cannot make a file read-only for the program");
        }
        QSignalSpy changed(&store, &KeyValueStore::changed);

        const QFuture<KeyValueStore::Commit> change = store.write(
            QJsonObject{{u"isDarkMode"_s, true}, {u"currencyCode"_s, u"USD"_s}, {u"inventory_sort_option"_s, u"x"_s}});
        QCOMPARE(store.readBool(u"isDarkMode"_s), true);
        QCOMPARE(store.readString(u"currencyCode"_s), u"USD"_s);
        changed.clear();
        QVERIFY(store.writing(u"isDarkMode"_s));

        const KeyValueStore::Commit commit = answered(store, change);
        QVERIFY(!commit.stored);
        QCOMPARE(commit.cause, cause);
        QVERIFY(!store.writing(u"isDarkMode"_s));
        QCOMPARE(store.readBool(u"isDarkMode"_s, true), false);
        QCOMPARE(store.readString(u"currencyCode"_s), u"SAR"_s);
        QVERIFY(!store.contains(u"inventory_sort_option"_s));
        QStringList told;
        for (const QList<QVariant>& signal : std::as_const(changed))
            told << signal.at(0).toString();
        told.sort();
        QCOMPARE(told, (QStringList{u"currencyCode"_s, u"inventory_sort_option"_s, u"isDarkMode"_s}));
        QCOMPARE(testsupport::fileBytes(store.filePath()), main);
        QCOMPARE(testsupport::fileBytes(store.backupPath()), backup);
    }

    // On a disk with room for a small map and not a large one, a refused
    // change beside stored ones: the file and the store keep the stored
    // changes, never the refused one, and a refused change is not taken back
    // over a later change of the same entry still on its way.
    void aRefusedChangeAmongStoredOnes_data()
    {
        QTest::addColumn<QStringList>("order"); // "big" is refused, every other value fits
        QTest::addColumn<QString>("kept"); // what the store and the file hold at the end ("": none)
        QTest::newRow("refused, then a later change of it") << QStringList{u"big"_s, u"b"_s} << u"b"_s;
        QTest::newRow("stored, then a refused one") << QStringList{u"a"_s, u"big"_s} << u"a"_s;
        QTest::newRow("stored, refused, stored") << QStringList{u"a"_s, u"big"_s, u"b"_s} << u"b"_s;
        QTest::newRow("refused alone") << QStringList{u"big"_s} << QString();
    }
    void aRefusedChangeAmongStoredOnes()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, kept);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        testsupport::FullDisk disk(dir, 64);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        KeyValueStore store;
        QVERIFY(store.open(dir));
        const QString big(100 * 1024, u'x');
        QList<QFuture<KeyValueStore::Commit>> changes;
        for (const QString& value : std::as_const(order)) {
            // Another entry changed beside it never carries a refused value
            // into the file.
            changes << store.write(u"sort"_s, QJsonValue(value == u"big"_s ? big : value));
            changes << store.write(u"other"_s, QJsonValue(value));
        }
        store.flush();
        for (qsizetype i = 0; i < changes.size(); ++i)
            QCOMPARE(changes.at(i).result().stored, order.at(i / 2) != u"big"_s || i % 2 == 1);
        const QJsonObject onDisk = fileMap(store.filePath());
        if (kept.isEmpty()) {
            QVERIFY(!store.contains(u"sort"_s));
            QVERIFY(!onDisk.contains(u"sort"_s));
        } else {
            QCOMPARE(store.readString(u"sort"_s), kept);
            QCOMPARE(onDisk.value(u"sort"_s).toString(), kept);
        }
        QCOMPARE(onDisk.value(u"other"_s).toString(), order.last());

        KeyValueStore next;
        store.flush();
        QVERIFY(next.open(dir));
        QCOMPARE(next.readString(u"sort"_s), kept);
    }

    // A program that returns from main right after its changes, many still
    // on their way: its end writes them all.
    void aProgramEndsWithItsChangesWritten()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        QProcess worker;
        worker.start(QStringLiteral(MERVATO_STORE_WORKER), {dir, u"300"_s});
        QVERIFY2(worker.waitForFinished(60000), worker.readAllStandardError().constData());
        QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(worker.exitCode(), 0);
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QCOMPARE(store.readString(QLatin1String(mervato::CurrencyService::kSymbolKey)), u"s300"_s);
        QCOMPARE(store.readString(QLatin1String(mervato::CurrencyService::kCodeKey)), u"c300"_s);
        QCOMPARE(fileMap(store.backupPath()), fileMap(store.filePath()));
    }

    // A kill at any moment of a currency change: the store's file is whole
    // and holds one change entire, its symbol and its code together (one
    // commit); the next start reads it without its backup.
    void aKillLeavesOneWholeChange()
    {
        QRandomGenerator random(20240515);
        for (int run = 0; run < 12; ++run) {
            const QString dir = testsupport::freshDir(QStringLiteral("kv"));
            QProcess worker;
            worker.start(QStringLiteral(MERVATO_STORE_WORKER), {dir, u"forever"_s});
            QByteArray said;
            const int changes = int(random.bounded(1, 40));
            QTRY_VERIFY2_WITH_TIMEOUT((said += worker.readAllStandardOutput()).count('.') >= changes,
                                      worker.readAllStandardError().constData(), 30000);
            ::kill(pid_t(worker.processId()), SIGKILL);
            QVERIFY(worker.waitForFinished(30000));

            KeyValueStore store;
            QVERIFY(store.open(dir));
            QVERIFY(!store.recoveredFromBackup());
            const QString symbol = store.readString(QLatin1String(mervato::CurrencyService::kSymbolKey));
            const QString code = store.readString(QLatin1String(mervato::CurrencyService::kCodeKey));
            QVERIFY2(symbol.startsWith(u's') && code.startsWith(u'c') && symbol.mid(1) == code.mid(1),
                     qPrintable(symbol + u' ' + code));
            QVERIFY2(symbol.mid(1).toInt() >= changes - 1, qPrintable(symbol));
        }
    }

    void recoversFromCorruptMainFile_data()
    {
        QTest::addColumn<QByteArray>("corruption");
        QTest::newRow("truncated") << QByteArray("{\"theme\":tr");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void recoversFromCorruptMainFile()
    {
        QFETCH(QByteArray, corruption);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        QString path;
        {
            KeyValueStore store;
            QVERIFY(store.open(dir));
            store.write(QStringLiteral("theme"), QJsonValue(true));
            store.write(QStringLiteral("currency"), QJsonValue(QStringLiteral("EGP")));
            path = store.filePath();
        }
        writeRaw(path, corruption);
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QVERIFY(store.recoveredFromBackup());
        QCOMPARE(store.readBool(QStringLiteral("theme")), true);
        QCOMPARE(store.readString(QStringLiteral("currency")), QStringLiteral("EGP"));
        // The main file is whole again.
        store.flush();
        KeyValueStore again;
        QVERIFY(again.open(dir));
        QVERIFY(!again.recoveredFromBackup());
        QCOMPARE(again.readString(QStringLiteral("currency")), QStringLiteral("EGP"));
    }

    void bothFilesCorruptKeepsTheFileAside()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        writeRaw(QDir(dir).filePath(QStringLiteral("mervato_store.json")), "garbage");
        writeRaw(QDir(dir).filePath(QStringLiteral("mervato_store.json.bak")), "garbage");
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QVERIFY(store.keys().isEmpty());
        QVERIFY(QFile::exists(QDir(dir).filePath(QStringLiteral("mervato_store.json.corrupt"))));
        QVERIFY(answered(store, store.write(QStringLiteral("k"), QJsonValue(1))).stored);
    }
};

MERVATO_TEST_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
