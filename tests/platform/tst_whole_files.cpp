// Files the program replaces whole (the device preferences, a secret kept
// in a file, a byte-for-byte copy of a file): on a disk with no room left, the write says it failed and the
// old file stays as it was, byte for byte; never an empty or cut file in
// its place.
#include "core/utils/whole_file.h"
#include "full_disk.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "test_support.h"

#include <QDir>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

enum class Writer { Preferences, SecretFile, ByteCopy };

struct Road {
    QString fileName;
    // Writes the first state (`first`) or a later one; whether it said done.
    std::function<bool(const QString& folder, bool first)> write;
};

Road roadOf(Writer writer)
{
    switch (writer) {
    case Writer::Preferences:
        return {u"preferences.json"_s, [](const QString& folder, bool first) {
                    mervato::Preferences preferences(QDir(folder).filePath(u"preferences.json"_s));
                    return preferences.setInt(u"thermal_paper_width"_s, first ? 80 : 58);
                }};
    case Writer::SecretFile:
        return {u"gdrive_desktop_credentials"_s, [](const QString& folder, bool first) {
                    mervato::platform::FileSecretStore store(folder);
                    return store.write(u"gdrive_desktop_credentials"_s,
                                       first ? QByteArrayLiteral("{\"token\":\"first\"}")
                                             : QByteArrayLiteral("{\"token\":\"a later one\"}"));
                }};
    case Writer::ByteCopy:
        // A file beside the disk copied over the target (as the safety copy
        // of a shop SQLite cannot read whole is).
        return {u"copy.db"_s, [](const QString& folder, bool first) {
                    const QString source = QDir(folder).filePath(u"../source.db"_s);
                    testsupport::writeFile(
                        source, first ? QByteArray("the first state") : QByteArray("a later state, a little longer"));
                    return !mervato::wholefile::copyReplacing(source, QDir(folder).filePath(u"copy.db"_s));
                }};
    }
    qFatal("a writer this test does not know");
}

} // namespace

class TestWholeFiles : public QObject {
    Q_OBJECT
private slots:
    void aFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("the device preferences") << Writer::Preferences;
        QTest::newRow("a secret kept in a file") << Writer::SecretFile;
        QTest::newRow("a byte-for-byte copy of a file") << Writer::ByteCopy;
    }
    void aFullDiskKeepsTheOldFile()
    {
        QFETCH(Writer, writer);
        const Road road = roadOf(writer);
        const QString folder = testsupport::freshDir(u"whole-files"_s);
        testsupport::FullDisk disk(folder, 128);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        QVERIFY(road.write(folder, true));
        const QString path = QDir(folder).filePath(road.fileName);
        const QByteArray before = testsupport::fileBytes(path);
        QVERIFY(!before.isEmpty());

        QVERIFY(disk.fill());
        QVERIFY2(!road.write(folder, false), "a write the disk refused said it was done");
        QCOMPARE(testsupport::fileBytes(path), before);

        // With room again, the same write goes through.
        disk.empty();
        QVERIFY(road.write(folder, false));
        QVERIFY(testsupport::fileBytes(path) != before);
    }
};

QTEST_GUILESS_MAIN(TestWholeFiles)
#include "tst_whole_files.moc"
