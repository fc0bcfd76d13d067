// Where secrets are kept: the desktop's secret service when it answers, the
// user-only files otherwise, and the move from one to the other.
#include "platform/secret_store.h"
#include "test_support.h"

#include <QHash>
#include <QScopeGuard>

using namespace mervato::platform;

namespace {

const QString kKey = QStringLiteral("gdrive_desktop_credentials");
const QByteArray kSecret = QByteArrayLiteral("{\"data\":\"very-secret-token\"}");

// A secret service in memory that can be told to fail at one step.
class FakeKeychain final : public KeychainBackend {
public:
    QHash<QString, QByteArray> secrets;
    QString failRead, failWrite, failRemove; // non-empty: that step fails with it
    int calls = 0;

    Answer read(const QString& key) override
    {
        ++calls;
        if (!failRead.isEmpty())
            return {Status::Failed, {}, failRead};
        if (!secrets.contains(key))
            return {Status::NotFound, {}, {}};
        return {Status::Found, secrets.value(key), {}};
    }
    Answer write(const QString& key, const QByteArray& bytes) override
    {
        ++calls;
        if (!failWrite.isEmpty())
            return {Status::Failed, {}, failWrite};
        secrets.insert(key, bytes);
        return {Status::Found, {}, {}};
    }
    Answer remove(const QString& key) override
    {
        ++calls;
        if (!failRemove.isEmpty())
            return {Status::Failed, {}, failRemove};
        return {secrets.remove(key) ? Status::Found : Status::NotFound, {}, {}};
    }
};

struct Stores {
    FakeKeychain* keychain = nullptr;
    QString dir = testsupport::freshDir(QStringLiteral("secrets"));
    std::unique_ptr<SystemSecretStore> store;
    Stores()
    {
        auto fake = std::make_unique<FakeKeychain>();
        keychain = fake.get();
        store = std::make_unique<SystemSecretStore>(std::move(fake), std::make_unique<FileSecretStore>(dir));
    }
    FileSecretStore files() const { return FileSecretStore(dir); }
};

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

private slots:
    void withoutASessionBusTheFilesAreUsed()
    {
        // The tests run without a session bus, like a desktop without one.
        QVERIFY(!SystemSecretStore::sessionBusAvailable());
        std::unique_ptr<SystemSecretStore> store = SystemSecretStore::createDefault();
        QVERIFY(!store->usesKeychain());
        QVERIFY(store->write(kKey, kSecret));
        QCOMPARE(store->read(kKey), std::optional<QByteArray>(kSecret));
        QCOMPARE(store->files().read(kKey), std::optional<QByteArray>(kSecret));
        QVERIFY(store->remove(kKey));
        QVERIFY(!store->read(kKey));
    }

    void aSessionBusIsFoundByItsAddressOrItsSocket()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("XDG_RUNTIME_DIR", runtime);
        });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        QVERIFY(SystemSecretStore::sessionBusAvailable());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString dir = testsupport::freshDir(QStringLiteral("runtime"));
        qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
        QVERIFY(!SystemSecretStore::sessionBusAvailable());
        QFile socket(QDir(dir).filePath(QStringLiteral("bus")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
        socket.close();
        QVERIFY(SystemSecretStore::sessionBusAvailable());
    }

    void aWorkingSecretServiceKeepsTheSecrets()
    {
        Stores s;
        QVERIFY(s.store->write(kKey, kSecret));
        QCOMPARE(s.keychain->secrets.value(kKey), kSecret);
        QVERIFY(!s.files().read(kKey)); // nothing in a file
        QCOMPARE(s.store->read(kKey), std::optional<QByteArray>(kSecret));
        QVERIFY(s.store->remove(kKey));
        QVERIFY(s.keychain->secrets.isEmpty());
        QVERIFY(!s.store->read(kKey));
        QVERIFY(s.store->usesKeychain());
    }

    void aRecordLeftInAFileMovesIntoTheSecretService()
    {
        Stores s;
        // Written in a run that had no secret service; the service also holds
        // an older record, which the newer one replaces.
        QVERIFY(s.files().write(kKey, kSecret));
        s.keychain->secrets.insert(kKey, QByteArrayLiteral("older"));
        QCOMPARE(s.store->read(kKey), std::optional<QByteArray>(kSecret));
        QCOMPARE(s.keychain->secrets.value(kKey), kSecret);
        QVERIFY(!s.files().read(kKey));
        QVERIFY(s.store->usesKeychain());
    }

    void aFailingSecretServiceFallsOverToTheFiles_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("reading") << "read";
        QTest::newRow("writing") << "write";
        QTest::newRow("removing") << "remove";
        QTest::newRow("no answer in time") << "timeout";
    }
    void aFailingSecretServiceFallsOverToTheFiles()
    {
        QFETCH(QString, step);
        testsupport::LogCapture log;
        Stores s;
        const QString why = step == QLatin1String("timeout") ? QtKeychainBackend::kTimedOut
                                                             : QStringLiteral("No keychain service available");
        if (step == QLatin1String("read") || step == QLatin1String("timeout"))
            s.keychain->failRead = why;
        else if (step == QLatin1String("write"))
            s.keychain->failWrite = why;
        else
            s.keychain->failRemove = why;

        if (step == QLatin1String("remove")) {
            s.keychain->secrets.insert(kKey, kSecret);
            // It may still be in the service: the caller is told so.
            QVERIFY(!s.store->remove(kKey));
        } else if (step == QLatin1String("write")) {
            QVERIFY(s.store->write(kKey, kSecret));
        } else {
            QVERIFY(!s.store->read(kKey));
        }
        QVERIFY(!s.store->usesKeychain());
        // From here on the files serve (the service is not asked again: the
        // store let go of it).
        QVERIFY(s.store->write(kKey, kSecret));
        QCOMPARE(s.files().read(kKey), std::optional<QByteArray>(kSecret));
        QCOMPARE(s.store->read(kKey), std::optional<QByteArray>(kSecret));

        // One line says why, and never the secret.
        const QStringList lines = log.lines().filter(QStringLiteral("Secret service not used"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(why));
        for (const QString& line : log.lines())
            QVERIFY(!line.contains(QLatin1String("very-secret-token")));
    }

    void theRealSecretServiceWithoutABusFailsOverAtOnce()
    {
        // QtKeychain itself, on a session without a message bus (as on the
        // test machine): its request fails by itself, well before the time
        // limit, and the store falls over to the files.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY"); // no bus is started for us either
        const auto restore = qScopeGuard([display] {
            if (!display.isEmpty())
                qputenv("DISPLAY", display);
        });
        QVERIFY(!SystemSecretStore::sessionBusAvailable());
        QtKeychainBackend backend(QStringLiteral("mervato-tests"), std::chrono::seconds(60));
        const KeychainBackend::Answer answer = backend.read(kKey);
        QCOMPARE(int(answer.status), int(KeychainBackend::Status::Failed));
        QVERIFY(answer.error != QtKeychainBackend::kTimedOut);
        QVERIFY(!answer.error.isEmpty());

        testsupport::LogCapture log;
        const QString dir = testsupport::freshDir(QStringLiteral("secrets"));
        SystemSecretStore store(
            std::make_unique<QtKeychainBackend>(QStringLiteral("mervato-tests"), std::chrono::seconds(60)),
            std::make_unique<FileSecretStore>(dir));
        QVERIFY(store.write(kKey, kSecret));
        QVERIFY(!store.usesKeychain());
        QCOMPARE(FileSecretStore(dir).read(kKey), std::optional<QByteArray>(kSecret));
        QCOMPARE(log.lines().filter(QStringLiteral("Secret service not used")).size(), 1);
    }
};

MERVATO_TEST_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
