#include "platform/key_value_store.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using mervato::KeyValueStore;

class TestKeyValueStore : public QObject {
    Q_OBJECT

    static void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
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
            QVERIFY(store.write(QStringLiteral("key"), value));
            QVERIFY(store.write(QStringLiteral("other"), QJsonValue(1)));
            QVERIFY(store.remove(QStringLiteral("other")));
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
            QVERIFY(store.write(QStringLiteral("k%1").arg(i), QJsonValue(i)));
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
        QVERIFY(store.write(QStringLiteral("k"), QJsonValue(1)));
    }
};

MERVATO_TEST_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
