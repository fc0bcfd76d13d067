// The key-value store: what it reads back, what its two files hold, and how
// its changes reach them: committed on the store's own thread in the order
// made, the changes made while one commit is written written together as
// one, the last change of an entry the one kept; a change the file does not
// take is answered with why and taken back, unless a later change of the
// same entry is on its way; nothing handed in is lost at the end, whether
// the program returns from main or its session ends with a signal; files
// that cannot be read at all leave the defaults, said once, and are moved
// aside beside the copies of earlier incidents; what a stopped commit left
// goes at the next start.
#include "core/utils/write_causes.h"
#include "full_disk.h"
#include "pipe_watch.h"
#include "platform/key_value_store.h"
#include "services/settings/currency_service.h"
#include "test_support.h"
#include "write_protected.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// Holds a store's writer at its first commit until let go (or until it
// goes), and records how many changes each commit writes together. Made
// before the store it holds, so that it outlives the store's writer.
class WriterHold {
public:
    void holdFirstCommitOf(KeyValueStore& store)
    {
        store.setBeforeCommit([this](qsizetype changes) {
            std::unique_lock lock(m_mutex);
            m_commits << changes;
            if (m_commits.size() > 1)
                return;
            m_holding = true;
            m_letGo.wait(lock, [this] { return m_released; });
        });
    }
    // Whether the writer is held at its first commit.
    bool holding() const { return m_holding; }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_letGo.notify_all();
    }
    QList<qsizetype> commits()
    {
        const std::lock_guard lock(m_mutex);
        return m_commits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_released = false;
    std::atomic<bool> m_holding = false;
    QList<qsizetype> m_commits;
};

} // namespace

class TestKeyValueStore : public QObject {
    Q_OBJECT

    static void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A home folder for the program, with its Documents and a runtime folder.
    static QString programHome()
    {
        const QString home = testsupport::freshDir(QStringLiteral("program-home"));
        QDir(home).mkpath(u"Documents"_s);
        QDir(home).mkpath(u"runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return home;
    }
    // Runs the program in `home` until its first screen shows, then ends its
    // session (SIGTERM) and waits for it to end: what it said, in `log`.
    static void runToTheFirstScreen(QProcess& program, const QString& home, QByteArray* log)
    {
        startProgram(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT((*log += program.readAll()).contains("Screen shown: onboarding"),
                                  log->right(2000).constData(), 120000);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(120000));
        *log += program.readAll();
    }
    // Starts the program in `home`, its output and errors merged.
    static void startProgram(QProcess& program, const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(MERVATO_PROGRAM), {});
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

    // Changes made while a commit is being written are written together
    // once it ends: one commit of the state after the last of them, in the
    // order made (the last change of an entry wins, a change's entries stay
    // together, a removal after a write removes, a write after a removal
    // writes), each answered as stored, in the order made.
    void changesMadeDuringACommitAreWrittenAsOne()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        WriterHold hold;
        KeyValueStore store;
        QVERIFY(store.open(dir));
        hold.holdFirstCommitOf(store);
        const auto letGo = qScopeGuard([&hold] { hold.release(); });

        QList<QFuture<KeyValueStore::Commit>> changes;
        QJsonObject expected{{u"first"_s, 0}};
        changes << store.write(u"first"_s, QJsonValue(0));
        QTRY_VERIFY(hold.holding());
        for (int i = 1; i < 2000; ++i) {
            const QJsonObject currency{{u"currencySymbol"_s, u"s%1"_s.arg(i)}, {u"currencyCode"_s, u"c%1"_s.arg(i)}};
            changes << store.write(currency);
            for (auto it = currency.constBegin(); it != currency.constEnd(); ++it)
                expected.insert(it.key(), it.value());
            const QString sort = u"sort%1"_s.arg(i % 7);
            // Removed only once written (a removal of nothing is answered
            // at once).
            if (i % 5 == 0 && i > 7) {
                changes << store.remove(sort);
                expected.remove(sort);
            } else {
                changes << store.write(sort, QJsonValue(i));
                expected.insert(sort, i);
            }
        }
        changes << store.remove(u"first"_s);
        expected.remove(u"first"_s);
        // Nothing of them is on disk while the first commit is held.
        QVERIFY(!QFile::exists(store.filePath()));

        // Each answer noted as it is given (on this thread, by the store).
        QList<int> answerOrder;
        for (qsizetype i = 0; i < changes.size(); ++i)
            changes[i].then([&answerOrder, i](KeyValueStore::Commit) { answerOrder << int(i); });
        hold.release();
        store.flush();
        QCOMPARE(answerOrder.size(), changes.size());
        for (int i = 0; i < answerOrder.size(); ++i)
            QCOMPARE(answerOrder.at(i), i);
        for (const QFuture<KeyValueStore::Commit>& change : std::as_const(changes))
            QVERIFY(change.result().stored);
        QCOMPARE(hold.commits(), (QList<qsizetype>{1, changes.size() - 1}));
        QCOMPARE(fileMap(store.filePath()), expected);
        QCOMPARE(fileMap(store.backupPath()), expected);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(store.value(it.key()), it.value());
        QCOMPARE(store.keys().size(), expected.size());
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
        QTest::addColumn<bool>("together"); // all made during one commit, else each committed alone
        const struct {
            const char* name;
            QStringList order;
            QString kept;
        } rows[] = {
            {"refused, then a later change of it", {u"big"_s, u"b"_s}, u"b"_s},
            {"stored, then a refused one", {u"a"_s, u"big"_s}, u"a"_s},
            {"stored, refused, stored", {u"a"_s, u"big"_s, u"b"_s}, u"b"_s},
            {"refused alone", {u"big"_s}, QString()},
        };
        for (const auto& row : rows) {
            QTest::addRow("%s, each alone", row.name) << row.order << row.kept << false;
            QTest::addRow("%s, written together", row.name) << row.order << row.kept << true;
        }
    }
    void aRefusedChangeAmongStoredOnes()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, kept);
        QFETCH(bool, together);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        testsupport::FullDisk disk(dir, 64);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        WriterHold hold;
        KeyValueStore store;
        QVERIFY(store.open(dir));
        const auto letGo = qScopeGuard([&hold] { hold.release(); });
        if (together) {
            // A first commit, of another entry, held while the changes come.
            hold.holdFirstCommitOf(store);
            store.write(u"theme"_s, QJsonValue(true));
            QTRY_VERIFY(hold.holding());
        }
        const QString big(100 * 1024, u'x');
        QList<QFuture<KeyValueStore::Commit>> changes;
        for (const QString& value : std::as_const(order)) {
            // Another entry changed beside it never carries a refused value
            // into the file.
            changes << store.write(u"sort"_s, QJsonValue(value == u"big"_s ? big : value));
            if (!together)
                store.flush();
            changes << store.write(u"other"_s, QJsonValue(value));
            if (!together)
                store.flush();
        }
        hold.release();
        store.flush();
        if (together)
            QCOMPARE(hold.commits(), (QList<qsizetype>{1, changes.size()}));
        // The large value is refused; written together with a later change
        // of its entry, it never reaches the file, and is stored as that
        // later change is.
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const bool bigInTheFile =
                order.at(i / 2) == u"big"_s && i % 2 == 0 && (!together || i / 2 == order.size() - 1);
            QCOMPARE(changes.at(i).result().stored, !bigInTheFile);
        }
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
    // commit); the next start reads it without its backup, and leaves
    // nothing of the stopped commit behind: beside the two files, or, when
    // they are links, beside the files they lead to (where the commits
    // write).
    void aKillLeavesOneWholeChange_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("the files in the store's folder") << false;
        QTest::newRow("the files links to others elsewhere") << true;
    }
    void aKillLeavesOneWholeChange()
    {
        QFETCH(bool, linked);
        QRandomGenerator random(20240515);
        for (int run = 0; run < 12; ++run) {
            const QString dir = testsupport::freshDir(QStringLiteral("kv"));
            // Where the two files' bytes are, and the names there.
            QString where = dir;
            QStringList names{u"mervato_store.json"_s, u"mervato_store.json.bak"_s};
            if (linked) {
                where = testsupport::freshDir(QStringLiteral("kv-elsewhere"));
                names = QStringList{u"settings.json"_s, u"settings.json.copy"_s};
                QVERIFY(QFile::link(QDir(where).filePath(names.at(0)), QDir(dir).filePath(u"mervato_store.json"_s)));
                QVERIFY(
                    QFile::link(QDir(where).filePath(names.at(1)), QDir(dir).filePath(u"mervato_store.json.bak"_s)));
            }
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
            // Whatever the kill stopped, the start leaves the two files alone.
            QCOMPARE(QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System), names);
            if (linked) {
                QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                         (QStringList{u"mervato_store.json"_s, u"mervato_store.json.bak"_s}));
                QVERIFY(QFileInfo(QDir(dir).filePath(u"mervato_store.json"_s)).isSymLink());
            }
        }
    }

    // A session that ends (SIGTERM as a desktop's logout sends it, SIGHUP,
    // Ctrl+C's SIGINT) while changes are queued: the program leaves its
    // event loop the normal way and writes them, in one commit, before it
    // ends: the file holds the last change made, whole.
    void aSessionEndWritesWhatIsQueued_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("changes"); // 0: one change after another until the signal
        QTest::newRow("SIGTERM, 100 changes queued") << int(SIGTERM) << 100;
        QTest::newRow("SIGTERM, 2,000 changes queued") << int(SIGTERM) << 2000;
        QTest::newRow("SIGHUP, 100 changes queued") << int(SIGHUP) << 100;
        QTest::newRow("SIGINT, 100 changes queued") << int(SIGINT) << 100;
        QTest::newRow("SIGTERM, while changing") << int(SIGTERM) << 0;
    }
    void aSessionEndWritesWhatIsQueued()
    {
        QFETCH(int, signal);
        QFETCH(int, changes);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        QProcess worker;
        worker.start(QStringLiteral(MERVATO_STORE_WORKER),
                     changes > 0 ? QStringList{dir, QString::number(changes), u"held"_s}
                                 : QStringList{dir, u"forever"_s});
        QByteArray said;
        if (changes > 0) {
            QTRY_VERIFY2_WITH_TIMEOUT((said += worker.readAllStandardOutput()).contains("queued\n"),
                                      worker.readAllStandardError().constData(), 60000);
            // Every change is still queued: the writer is held at its first.
            QVERIFY(!QFile::exists(QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName))));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT((said += worker.readAllStandardOutput()).count('.') >= 20,
                                      worker.readAllStandardError().constData(), 60000);
        }
        ::kill(pid_t(worker.processId()), signal);
        QVERIFY(worker.waitForFinished(60000));
        said += worker.readAllStandardOutput();
        QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(worker.exitCode(), 0);

        const int last = changes > 0 ? changes : int(said.count('.'));
        KeyValueStore store;
        QVERIFY(store.open(dir));
        QVERIFY(!store.recoveredFromBackup());
        QCOMPARE(store.readString(QLatin1String(mervato::CurrencyService::kSymbolKey)), u"s%1"_s.arg(last));
        QCOMPARE(store.readString(QLatin1String(mervato::CurrencyService::kCodeKey)), u"c%1"_s.arg(last));
        QCOMPARE(fileMap(store.backupPath()), fileMap(store.filePath()));
        if (changes > 0) {
            // The held first change, then all the others as one.
            const qsizetype at = said.indexOf("commits ");
            QVERIFY2(at >= 0, said.right(200).constData());
            const int commits = said.mid(at + 8).trimmed().toInt();
            QVERIFY2(commits >= 1 && commits <= 2, said.mid(at).constData());
        }
    }

    // The program itself, its session ended (SIGTERM) once its first screen
    // shows: it leaves the way a close of its window does, through its
    // services' end and the store's last writes ("Services closed"), not
    // killed where it stands.
    void theProgramEndsTheNormalWayWhenItsSessionEnds()
    {
        QProcess program;
        QByteArray log;
        runToTheFirstScreen(program, programHome(), &log);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(log.contains("Services closed"), log.right(2000).constData());
    }

    // The program itself, started with a pipe at the store's name, at its
    // backup's, at both, or at the device preferences' name (no one writing
    // to them): its splash, its store and its preferences never open them,
    // its first screen shows, and what was kept aside is said. A pipe
    // opened by mistake is let go by the watch, so the row fails at once.
    void theProgramStartsPastAPipeAtTheStoresName_data()
    {
        QTest::addColumn<QStringList>("pipes"); // under the program's home
        QTest::addColumn<QByteArray>("said");
        const QString store = u"Documents/mervato_store.json"_s;
        QTest::newRow("at the file's name") << QStringList{store} << QByteArray("unreadable file kept as");
        QTest::newRow("at the backup's name")
            << QStringList{store + u".bak"_s} << QByteArray("unreadable file kept as");
        QTest::newRow("at both") << QStringList{store, store + u".bak"_s}
                                 << QByteArray("neither the file nor its backup could be read");
        QTest::newRow("at the device preferences' name")
            << QStringList{u".local/share/Mervato/mervato/preferences.json"_s}
            // The cause the first screen's notice gives.
            << QStringLiteral("ThermalReceiptService _initPrefs error: في مكان الملف ملف خاص بالنظام").toUtf8();
    }
    void theProgramStartsPastAPipeAtTheStoresName()
    {
        QFETCH(QStringList, pipes);
        QFETCH(QByteArray, said);
        const QString home = programHome();
        QDir documents(home + u"/Documents"_s);
        writeRaw(documents.filePath(u"mervato_store.json"_s), R"({"isDarkMode": true})");
        writeRaw(documents.filePath(u"mervato_store.json.bak"_s), R"({"isDarkMode": true})");
        testsupport::PipeWatch watch;
        for (const QString& name : std::as_const(pipes)) {
            const QString path = QDir(home).filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::remove(path);
            QVERIFY2(watch.make(path), qPrintable(path));
        }
        QProcess program;
        QByteArray log;
        runToTheFirstScreen(program, home, &log);
        QCOMPARE(watch.opened(), QStringList());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(log.contains(said), log.right(2000).constData());
        for (const QString& name : std::as_const(pipes)) {
            struct stat kept { };
            const QString aside = KeyValueStore::asidePath(QDir(home).filePath(name), 1);
            QVERIFY2(::lstat(QFile::encodeName(aside).constData(), &kept) == 0 && S_ISFIFO(kept.st_mode),
                     qPrintable(aside));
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

    // Neither the file nor its backup can be read (one of them there): the
    // store starts on the defaults and keeps working; what could not be read
    // is kept aside byte for byte, never overwritten; the words that say so
    // name the file and what was kept, and are given once: not again in
    // this run, nor at the next start.
    void unreadableFilesLeaveTheDefaultsSaidOnce_data()
    {
        QTest::addColumn<QByteArray>("main"); // "-": no file
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("told");
        QTest::newRow("both garbage") << QByteArray("garbage") << QByteArray("{\"isDarkMode\":") << true;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("the file cut short, no backup") << QByteArray("{\"isDarkMode\":tr") << QByteArray("-") << true;
        QTest::newRow("no file, the backup not a map") << QByteArray("-") << QByteArray("[1,2]") << true;
        QTest::newRow("neither there: a first start") << QByteArray("-") << QByteArray("-") << false;
    }
    void unreadableFilesLeaveTheDefaultsSaidOnce()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(bool, told);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QString mainPath = QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName));
        const QString backupPath = mainPath + QLatin1String(KeyValueStore::kBackupSuffix);
        const QString aside = QLatin1String(KeyValueStore::kAsideSuffix);
        if (main != "-")
            writeRaw(mainPath, main);
        if (backup != "-")
            writeRaw(backupPath, backup);

        KeyValueStore store;
        QVERIFY(store.open(dir));
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!store.recoveredFromBackup());
        const QString notice = store.takeLossNotice();
        QCOMPARE(store.takeLossNotice(), QString());
        if (!told) {
            QCOMPARE(notice, QString());
        } else {
            QVERIFY2(notice.contains(mervato::causes::pathInText(mainPath)), qPrintable(notice));
            QVERIFY2(notice.contains(u"إلى قيمها الأولى"_s), qPrintable(notice));
            for (const auto& [path, bytes] : {std::pair{mainPath, main}, std::pair{backupPath, backup}}) {
                if (bytes == "-")
                    continue;
                QCOMPARE(testsupport::fileBytes(path + aside), bytes);
                QVERIFY2(notice.contains(mervato::causes::pathInText(QFileInfo(path + aside).fileName())),
                         qPrintable(notice));
            }
        }
        const QStringList afterFirst = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        {
            // The next start, before anything was written: the unreadable
            // pair was moved, not copied, so nothing is lost again and
            // nothing more is kept aside.
            KeyValueStore next;
            QVERIFY(next.open(dir));
            QCOMPARE(next.takeLossNotice(), QString());
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), afterFirst);
        }
        QVERIFY(answered(store, store.write(u"k"_s, QJsonValue(1))).stored);
        KeyValueStore again;
        QVERIFY(again.open(dir));
        QCOMPARE(again.takeLossNotice(), QString());
        QCOMPARE(again.value(u"k"_s), QJsonValue(1));
    }

    // Unreadable pairs at three starts, one after another: each start moves
    // its pair aside under names of its own, and the copies of the
    // incidents before it stay as they were.
    void eachIncidentKeepsItsOwnCopies()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QString mainPath = QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName));
        const QString backupPath = mainPath + QLatin1String(KeyValueStore::kBackupSuffix);
        const QStringList suffixes{u".corrupt"_s, u".corrupt-2"_s, u".corrupt-3"_s};
        for (int incident = 0; incident < suffixes.size(); ++incident) {
            const QByteArray bytes = "garbage of incident " + QByteArray::number(incident);
            writeRaw(mainPath, bytes);
            writeRaw(backupPath, bytes + " (backup)");
            KeyValueStore store;
            QVERIFY(store.open(dir));
            const QString notice = store.takeLossNotice();
            QVERIFY2(notice.contains(mervato::causes::pathInText(u"mervato_store.json"_s + suffixes.at(incident))),
                     qPrintable(notice));
            QVERIFY2(notice.contains(mervato::causes::pathInText(u"mervato_store.json.bak"_s + suffixes.at(incident))),
                     qPrintable(notice));
            for (int earlier = 0; earlier <= incident; ++earlier) {
                const QByteArray kept = "garbage of incident " + QByteArray::number(earlier);
                QCOMPARE(testsupport::fileBytes(mainPath + suffixes.at(earlier)), kept);
                QCOMPARE(testsupport::fileBytes(backupPath + suffixes.at(earlier)), kept + " (backup)");
            }
        }
    }

    // Copies kept by an earlier incident, of one file only: the new
    // incident's copies take names neither file's copies hold.
    void anEarlierCopyIsNeverReplaced_data()
    {
        QTest::addColumn<QStringList>("earlier"); // copies there before
        QTest::addColumn<bool>("withBackup"); // the backup is there, unreadable
        QTest::addColumn<QStringList>("kept"); // where the unreadable file, then its backup, go
        QTest::newRow("the file's copy only, both unreadable now")
            << QStringList{u"mervato_store.json.corrupt"_s} << true
            << QStringList{u"mervato_store.json.corrupt-2"_s, u"mervato_store.json.bak.corrupt-2"_s};
        QTest::newRow("the backup's copy only, both unreadable now")
            << QStringList{u"mervato_store.json.bak.corrupt"_s} << true
            << QStringList{u"mervato_store.json.corrupt-2"_s, u"mervato_store.json.bak.corrupt-2"_s};
        QTest::newRow("the backup's copy only, the file alone now")
            << QStringList{u"mervato_store.json.bak.corrupt"_s} << false
            << QStringList{u"mervato_store.json.corrupt"_s};
        QTest::newRow("a gap in the numbers")
            << QStringList{u"mervato_store.json.corrupt"_s, u"mervato_store.json.bak.corrupt"_s,
                           u"mervato_store.json.corrupt-3"_s}
            << true << QStringList{u"mervato_store.json.corrupt-2"_s, u"mervato_store.json.bak.corrupt-2"_s};
    }
    void anEarlierCopyIsNeverReplaced()
    {
        QFETCH(QStringList, earlier);
        QFETCH(bool, withBackup);
        QFETCH(QStringList, kept);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QDir folder(dir);
        for (const QString& name : earlier)
            writeRaw(folder.filePath(name), name.toUtf8());
        writeRaw(folder.filePath(u"mervato_store.json"_s), "{cut");
        if (withBackup)
            writeRaw(folder.filePath(u"mervato_store.json.bak"_s), "{cut backup");

        KeyValueStore store;
        QVERIFY(store.open(dir));
        for (const QString& name : earlier)
            QCOMPARE(testsupport::fileBytes(folder.filePath(name)), name.toUtf8());
        QCOMPARE(testsupport::fileBytes(folder.filePath(kept.at(0))), QByteArray("{cut"));
        if (withBackup)
            QCOMPARE(testsupport::fileBytes(folder.filePath(kept.at(1))), QByteArray("{cut backup"));
        const QString notice = store.takeLossNotice();
        for (const QString& name : kept)
            QVERIFY2(notice.contains(mervato::causes::pathInText(name)), qPrintable(notice));
    }

    // What a commit stopped by a kill leaves (its temporary: hidden, named
    // after the file, ".saving-" and six ASCII letters or digits) goes at
    // the next start; a name of that kind still open in a process (a writer
    // at work), a link or a folder, and every other name stay: the copies a
    // person keeps beside the file ("….backup", "….before", "….copy01",
    // "….bak.backup"), a look-alike with digits of another script, and the
    // temporaries of earlier builds (the file's name, a dot and six letters
    // or digits), which no start can tell from such a copy.
    void aStartRemovesWhatAStoppedCommitLeft()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QDir folder(dir);
        writeRaw(folder.filePath(u"mervato_store.json"_s), R"({"theme": true})");
        const QStringList left{u".mervato_store.json.saving-aB3dE9"_s, u".mervato_store.json.bak.saving-Zq81Lk"_s};
        for (const QString& name : left)
            writeRaw(folder.filePath(name), QByteArray(256 * 1024, 'x'));
        const QStringList others{// A person's copies.
                                 u"mervato_store.json.backup"_s, u"mervato_store.json.before"_s,
                                 u"mervato_store.json.copy01"_s, u"mervato_store.json.bak.backup"_s,
                                 u"mervato_store.json.Ahmed1"_s,
                                 // Earlier builds' temporaries, and the copies of unreadable files.
                                 u"mervato_store.json.aB3dE9"_s, u"mervato_store.json.bak.Zq81Lk"_s,
                                 u"mervato_store.json.corrupt"_s, u"mervato_store.json.bak.corrupt"_s,
                                 // Near the form, not of it.
                                 u".mervato_store.json.saving-aB3dE"_s, u".mervato_store.json.saving-aB3dE9x"_s,
                                 u".mervato_store.json.saving-aB-dE9"_s, u"mervato_store.json.saving-aB3dE9"_s,
                                 u".mervato_store.json.Saving-aB3dE9"_s, u".mervato_store.json.bak.saving-aB3d"_s,
                                 u".another.json.saving-aB3dE9"_s, u".mervato_store.jsonsaving-aB3dE9"_s,
                                 // Digits that are not ASCII: Arabic-Indic, Eastern Arabic-Indic, fullwidth.
                                 u".mervato_store.json.saving-١٢٣٤٥٦"_s, u".mervato_store.json.bak.saving-۱۲۳۴۵۶"_s,
                                 u".mervato_store.json.saving-ab１２３４"_s,
                                 // Held open below, or a link's target.
                                 u".mervato_store.json.saving-HereI9"_s, u".mervato_store.json.bak.saving-There1"_s,
                                 u"mervato_store.json.target.txt"_s};
        for (const QString& name : others)
            writeRaw(folder.filePath(name), name.toUtf8());
        // Written right now: by this process, and by another one.
        QFile writing(folder.filePath(u".mervato_store.json.saving-HereI9"_s));
        QVERIFY(writing.open(QIODevice::ReadWrite));
        QProcess writer;
        writer.setStandardInputFile(folder.filePath(u".mervato_store.json.bak.saving-There1"_s));
        writer.start(u"sleep"_s, {u"600"_s});
        QVERIFY(writer.waitForStarted());
        const auto stopWriter = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished();
        });
        QVERIFY(QFile::link(folder.filePath(u"mervato_store.json.target.txt"_s),
                            folder.filePath(u".mervato_store.json.saving-Link12"_s)));
        QVERIFY(folder.mkdir(u".mervato_store.json.saving-Fold12"_s));

        KeyValueStore store;
        QVERIFY(store.open(dir));
        QCOMPARE(store.readBool(u"theme"_s), true);
        for (const QString& name : left)
            QVERIFY2(!QFile::exists(folder.filePath(name)), qPrintable(name));
        for (const QString& name : others)
            QCOMPARE(testsupport::fileBytes(folder.filePath(name)), name.toUtf8());
        QVERIFY(QFileInfo(folder.filePath(u".mervato_store.json.saving-Link12"_s)).isSymLink());
        QVERIFY(QFileInfo(folder.filePath(u".mervato_store.json.saving-Fold12"_s)).isDir());

        // The store's own writes leave nothing beside the two files and
        // what was there: the person's copies stay through every commit.
        writing.close();
        writer.kill();
        writer.waitForFinished();
        QStringList expected = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        expected << u"mervato_store.json.bak"_s;
        expected.sort();
        for (int i = 0; i < 5; ++i)
            QVERIFY(answered(store, store.write(u"k"_s, QJsonValue(i))).stored);
        QStringList after = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        after.sort();
        QCOMPARE(after, expected);
        for (const QString& name : others)
            QCOMPARE(testsupport::fileBytes(folder.filePath(name)), name.toUtf8());
    }

    // The store and its backup as links to files elsewhere (in folders of
    // their own, under other names): a commit writes its temporary beside
    // the file a link leads to, and the next start removes what a stopped
    // one left there, as it does beside the store. Every other name in
    // those folders stays: a person's copy, a look-alike with other digits,
    // the temporary of another file's name (the link's own name among
    // them: nothing of the store is written there under it). The links
    // stay links through the commits after, which leave nothing behind.
    void aStartRemovesWhatAStoppedCommitLeftWhereTheLinksLead()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QDir mainFolder(testsupport::freshDir(QStringLiteral("kv-link-main")));
        const QDir backupFolder(testsupport::freshDir(QStringLiteral("kv-link-backup")));
        const QString mainTarget = mainFolder.filePath(u"settings.json"_s);
        const QString backupTarget = backupFolder.filePath(u"settings-copy.json"_s);
        writeRaw(mainTarget, R"({"theme": true})");
        writeRaw(backupTarget, R"({"theme": true})");
        const QString mainLink = QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName));
        const QString backupLink = mainLink + QLatin1String(KeyValueStore::kBackupSuffix);
        QVERIFY(QFile::link(mainTarget, mainLink));
        QVERIFY(QFile::link(backupTarget, backupLink));
        const QStringList left{mainFolder.filePath(u".settings.json.saving-aB3dE9"_s),
                               backupFolder.filePath(u".settings-copy.json.saving-Zq81Lk"_s)};
        for (const QString& path : left)
            writeRaw(path, QByteArray(64 * 1024, 'x'));
        const QStringList others{
            mainFolder.filePath(u"settings.json.backup"_s),
            mainFolder.filePath(u".settings.json.saving-١٢٣٤٥٦"_s),
            mainFolder.filePath(u".settings-copy.json.saving-aB3dE9"_s),
            mainFolder.filePath(u".mervato_store.json.saving-aB3dE9"_s),
            backupFolder.filePath(u".settings.json.saving-aB3dE9"_s),
            backupFolder.filePath(u".mervato_store.json.bak.saving-aB3dE9"_s),
        };
        for (const QString& path : others)
            writeRaw(path, path.toUtf8());
        const auto entries = [](const QDir& folder) {
            QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            names.sort();
            return names;
        };

        KeyValueStore store;
        QVERIFY(store.open(dir));
        QCOMPARE(store.readBool(u"theme"_s), true);
        for (const QString& path : left)
            QVERIFY2(!QFileInfo(path).exists(), qPrintable(path));
        for (const QString& path : others)
            QCOMPARE(testsupport::fileBytes(path), path.toUtf8());

        const QStringList mainAfterStart = entries(mainFolder);
        const QStringList backupAfterStart = entries(backupFolder);
        for (int i = 0; i < 5; ++i)
            QVERIFY(answered(store, store.write(u"k"_s, QJsonValue(i))).stored);
        QVERIFY(QFileInfo(mainLink).isSymLink());
        QVERIFY(QFileInfo(backupLink).isSymLink());
        QCOMPARE(fileMap(mainTarget).value(u"k"_s), QJsonValue(4));
        QCOMPARE(fileMap(backupTarget).value(u"k"_s), QJsonValue(4));
        QCOMPARE(entries(mainFolder), mainAfterStart);
        QCOMPARE(entries(backupFolder), backupAfterStart);
    }

    // A pipe, a socket or a device at the file's name or its backup's is
    // never opened (a pipe no one writes to would hold the start for good,
    // and opening one a program waits to write into lets that program on to
    // be killed by the closed pipe): it counts as a file that cannot be read, and is moved aside under the
    // names an unreadable file is kept under, where it stays what it was.
    // With the other file readable, its choices stand and nothing is told;
    // with neither, the choices are back at their defaults and the notice
    // names the file. Either way the next commits write regular files.
    void whatIsNoRegularFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("atMain"); // "pipe", "socket", "map": the store's own map, "-": nothing
        QTest::addColumn<QString>("atBackup");
        QTest::addColumn<bool>("keptChoices");
        QTest::newRow("a pipe at the file's name, its backup whole") << u"pipe"_s << u"map"_s << true;
        QTest::newRow("a pipe at the backup's name") << u"map"_s << u"pipe"_s << true;
        QTest::newRow("a socket at the backup's name") << u"map"_s << u"socket"_s << true;
        QTest::newRow("pipes at both names") << u"pipe"_s << u"pipe"_s << false;
        QTest::newRow("a pipe at the file's name, no backup") << u"pipe"_s << u"-"_s << false;
        QTest::newRow("no file, a pipe at the backup's name") << u"-"_s << u"pipe"_s << false;
    }
    void whatIsNoRegularFileIsKeptAside()
    {
        QFETCH(QString, atMain);
        QFETCH(QString, atBackup);
        QFETCH(bool, keptChoices);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        const QString mainPath = QDir(dir).filePath(QLatin1String(KeyValueStore::kFileName));
        const QString backupPath = mainPath + QLatin1String(KeyValueStore::kBackupSuffix);
        QList<int> sockets;
        const auto closeSockets = qScopeGuard([&sockets] {
            for (const int fd : std::as_const(sockets))
                ::close(fd);
        });
        QList<std::pair<QString, mode_t>> special; // each, and what it is
        testsupport::PipeWatch watch;
        for (const auto& [path, what] : {std::pair{mainPath, atMain}, std::pair{backupPath, atBackup}}) {
            if (what == u"map"_s) {
                writeRaw(path, R"({"isDarkMode": true})");
            } else if (what == u"pipe"_s) {
                QVERIFY(watch.make(path));
                special.append({path, S_IFIFO});
            } else if (what == u"socket"_s) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockets << fd;
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const QByteArray bytes = QFile::encodeName(path);
                QVERIFY(size_t(bytes.size()) < sizeof(address.sun_path));
                std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
                QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
                special.append({path, S_IFSOCK});
            }
        }
        QVERIFY(!special.isEmpty());

        KeyValueStore store;
        QVERIFY(store.open(dir));
        QCOMPARE(watch.opened(), QStringList());

        QCOMPARE(store.readBool(u"isDarkMode"_s), keptChoices);
        const QString notice = store.takeLossNotice();
        if (keptChoices) {
            QCOMPARE(notice, QString());
        } else {
            QVERIFY2(notice.contains(mervato::causes::pathInText(mainPath)), qPrintable(notice));
            QVERIFY2(notice.contains(u"إلى قيمها الأولى"_s), qPrintable(notice));
        }
        // Each kept aside as it was: the same pipe or socket, never opened.
        for (const auto& [path, kind] : std::as_const(special)) {
            const QString aside = KeyValueStore::asidePath(path, 1);
            struct stat kept { };
            QVERIFY2(::lstat(QFile::encodeName(aside).constData(), &kept) == 0, qPrintable(aside));
            QCOMPARE(kept.st_mode & S_IFMT, kind);
            QVERIFY2(keptChoices || notice.contains(mervato::causes::pathInText(QFileInfo(aside).fileName())),
                     qPrintable(notice));
        }
        QVERIFY(answered(store, store.write(u"k"_s, QJsonValue(1))).stored);
        for (const QString& path : {mainPath, backupPath}) {
            QVERIFY2(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), qPrintable(path));
            QCOMPARE(fileMap(path).value(u"k"_s), QJsonValue(1));
        }
    }
};

MERVATO_TEST_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
