// A closed service folder is reached from outside through the headers it
// names as its face only: the program's own code (app/, host/) outside the
// folder includes none of its other headers, by path or by bare name. A
// folder that stands below others includes nothing of theirs at all.
// Tests and benchmarks may include anything, and are not read.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kSourceDir = QStringLiteral(MERVATO_SOURCE_DIR);

// The quoted includes of the file at `path`, with their line numbers.
QList<std::pair<int, QString>> quotedIncludes(const QString& path)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QList<std::pair<int, QString>> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return found;
    int line = 0;
    while (!file.atEnd()) {
        ++line;
        const QRegularExpressionMatch match = include.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch())
            found.append({line, match.captured(1)});
    }
    return found;
}

// Every C++ source and header of the program's own code.
QStringList programSources()
{
    QStringList files;
    for (const QString& root : {QStringLiteral("app"), QStringLiteral("host")}) {
        QDirIterator it(kSourceDir + QLatin1Char('/') + root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

// "<file>:<line> includes "<header>"", the file from the source folder.
QString offence(const QString& path, int line, const QString& included)
{
    return QStringLiteral("%1:%2 includes \"%3\"").arg(QDir(kSourceDir).relativeFilePath(path)).arg(line).arg(included);
}

} // namespace

class TestServiceFolders : public QObject {
    Q_OBJECT

private slots:
    // Each closed folder (its path under app/, as includes write it) and
    // the headers that are its face.
    void closedFolderIsReachedThroughItsFace_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("face");
        QTest::newRow("backup") << QStringLiteral("services/backup")
                                << QStringList{QStringLiteral("backup_service.h"), QStringLiteral("backup_activity.h"),
                                               QStringLiteral("backup_for_services.h")};
    }
    void closedFolderIsReachedThroughItsFace()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, face);
        const QDir dir(kSourceDir + QStringLiteral("/app/") + folder);
        QVERIFY2(dir.exists(), qPrintable(dir.path()));
        const QStringList headers = dir.entryList({QStringLiteral("*.h")}, QDir::Files);
        for (const QString& header : face)
            QVERIFY2(headers.contains(header), qPrintable(header + QStringLiteral(" is not in ") + folder));
        QStringList inner = headers;
        for (const QString& header : face)
            inner.removeAll(header);
        QVERIFY2(!inner.isEmpty(), qPrintable(folder));

        const QString prefix = folder + QLatin1Char('/');
        QStringList offenders;
        int throughFace = 0;
        for (const QString& path : programSources()) {
            const QFileInfo source(path);
            if (source.absoluteFilePath().startsWith(dir.absolutePath() + QLatin1Char('/')))
                continue;
            for (const auto& [line, included] : quotedIncludes(path)) {
                const QString name = QFileInfo(included).fileName();
                // A bare name is the header beside the file when there is one.
                const bool bareToFolder = !included.contains(QLatin1Char('/')) && !source.dir().exists(name);
                if (!included.startsWith(prefix) && !(bareToFolder && headers.contains(name)))
                    continue;
                if (face.contains(name))
                    ++throughFace;
                else
                    offenders.append(offence(path, line, included));
            }
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
        // The scan saw the folder used at all (a path it cannot read finds nothing).
        QVERIFY2(throughFace > 0, qPrintable(folder));
    }

    // A folder (its path under app/) and the folders none of its files may
    // include a header of.
    void folderIncludesNothingOfThose_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("forbidden");
        // The backup service owns a cloud backup and asks the drive to move
        // files; the drive reaching back into the backups, or into the data
        // service that includes the backup folder's face, closes a circle.
        QTest::newRow("the cloud drive is a plain client")
            << QStringLiteral("services/drive")
            << QStringList{QStringLiteral("services/backup"), QStringLiteral("services/database")};
    }
    void folderIncludesNothingOfThose()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, forbidden);
        const QDir dir(kSourceDir + QStringLiteral("/app/") + folder);
        QVERIFY2(dir.exists(), qPrintable(dir.path()));
        // A rule about a folder that is gone would hold of nothing.
        for (const QString& other : forbidden)
            QVERIFY2(QDir(kSourceDir + QStringLiteral("/app/") + other).exists(), qPrintable(other));

        QStringList offenders;
        int includesRead = 0;
        for (const QString& path : programSources()) {
            if (!QFileInfo(path).absoluteFilePath().startsWith(dir.absolutePath() + QLatin1Char('/')))
                continue;
            for (const auto& [line, included] : quotedIncludes(path)) {
                ++includesRead;
                for (const QString& other : forbidden) {
                    if (included.startsWith(other + QLatin1Char('/')))
                        offenders.append(offence(path, line, included));
                }
            }
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
        // The scan read the folder's includes at all.
        QVERIFY2(includesRead > 0, qPrintable(folder));
    }
};

QTEST_GUILESS_MAIN(TestServiceFolders)
#include "tst_service_folders.moc"
