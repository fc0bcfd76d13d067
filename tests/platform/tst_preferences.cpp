// The device preferences file: what stands at its name decides whether it
// is read. A regular file is; a pipe, a socket or a link to one is never
// opened (a pipe no one writes to would hold the screen's thread for
// good), is said as the cause, and is moved aside beside the copies of
// earlier incidents, where it stays what it was; the next write puts a
// file of its own at the name. A folder is named as such and left alone.
#include "core/utils/write_causes.h"
#include "pipe_watch.h"
#include "platform/preferences.h"
#include "test_support.h"
#include "write_protected.h"

#include <QDir>
#include <QScopeGuard>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using mervato::Preferences;
using namespace Qt::StringLiterals;

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void whatStandsAtTheName_data()
    {
        QTest::addColumn<QString>("what"); // pipe, socket, link to a pipe, folder, garbage, map
        QTest::addColumn<QStringList>("earlier"); // copies kept by earlier incidents
        QTest::addColumn<QString>("keptAs"); // where it is moved aside; empty: it stays
        QTest::addColumn<QString>("cause"); // empty: read
        const QString noFile =
            u"في مكان الملف ملف خاص بالنظام (أنبوب أو جهاز أو مقبس) وليس ملفاً عادياً، فلم يفتحه البرنامج ونقله جانباً باسم %1"_s;
        const auto named = [&noFile](const QString& name) { return noFile.arg(mervato::causes::pathInText(name)); };
        QTest::newRow("a pipe") << u"pipe"_s << QStringList() << u"preferences.json.corrupt"_s
                                << named(u"preferences.json.corrupt"_s);
        QTest::newRow("a pipe, an earlier incident's copy there")
            << u"pipe"_s << QStringList{u"preferences.json.corrupt"_s} << u"preferences.json.corrupt-2"_s
            << named(u"preferences.json.corrupt-2"_s);
        QTest::newRow("a socket") << u"socket"_s << QStringList() << u"preferences.json.corrupt"_s
                                  << named(u"preferences.json.corrupt"_s);
        QTest::newRow("a link to a pipe elsewhere")
            << u"link to a pipe"_s << QStringList() << u"preferences.json.corrupt"_s
            << named(u"preferences.json.corrupt"_s);
        QTest::newRow("a folder") << u"folder"_s << QStringList() << QString() << mervato::causes::kIsAFolder;
        QTest::newRow("a file cut short")
            << u"garbage"_s << QStringList() << QString() << u"محتوى الملف ليس بالصيغة التي يحفظها البرنامج فيه"_s;
        QTest::newRow("the program's own map") << u"map"_s << QStringList() << QString() << QString();
    }
    void whatStandsAtTheName()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, earlier);
        QFETCH(QString, keptAs);
        QFETCH(QString, cause);
        const QDir folder(testsupport::freshDir(u"prefs"_s));
        const QString path = folder.filePath(QLatin1String(Preferences::kFileName));
        for (const QString& name : earlier)
            testsupport::writeFile(folder.filePath(name), name.toUtf8());
        testsupport::PipeWatch watch;
        int socket = -1;
        const auto closeSocket = qScopeGuard([&socket] {
            if (socket >= 0)
                ::close(socket);
        });
        mode_t kind = 0;
        if (what == u"pipe"_s) {
            QVERIFY(watch.make(path));
            kind = S_IFIFO;
        } else if (what == u"link to a pipe"_s) {
            const QString pipe = testsupport::freshDir(u"prefs-pipe"_s) + u"/a-pipe"_s;
            QVERIFY(watch.make(pipe));
            QVERIFY(QFile::link(pipe, path));
            kind = S_IFLNK;
        } else if (what == u"socket"_s) {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray bytes = QFile::encodeName(path);
            QVERIFY(size_t(bytes.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            kind = S_IFSOCK;
        } else if (what == u"folder"_s) {
            QVERIFY(folder.mkdir(QLatin1String(Preferences::kFileName)));
        } else if (what == u"garbage"_s) {
            testsupport::writeFile(path, R"({"thermal_paper_size": 5)");
        } else {
            testsupport::writeFile(path, R"({"thermal_paper_size": 58})");
        }

        Preferences preferences(path);
        QString error;
        QCOMPARE(preferences.reload(&error), cause.isEmpty());
        QCOMPARE(watch.opened(), QStringList());
        QCOMPARE(error, cause);
        QCOMPARE(preferences.intValue(u"thermal_paper_size"_s), cause.isEmpty() ? std::optional(58) : std::nullopt);
        if (!keptAs.isEmpty()) {
            // Moved aside as it was, never opened; the earlier copies stay.
            struct stat kept { };
            QVERIFY(::lstat(QFile::encodeName(folder.filePath(keptAs)).constData(), &kept) == 0);
            QCOMPARE(kept.st_mode & S_IFMT, kind);
            QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
        }
        for (const QString& name : earlier)
            QCOMPARE(testsupport::fileBytes(folder.filePath(name)), name.toUtf8());

        // The next write: a file of the program's own at the name, where
        // nothing but a folder stands.
        QString writeError;
        const bool written = preferences.setInt(u"thermal_paper_size"_s, 80, &writeError);
        QCOMPARE(watch.opened(), QStringList());
        if (what == u"folder"_s) {
            QVERIFY(!written);
            QVERIFY(QFileInfo(path).isDir());
            return;
        }
        QVERIFY2(written, qPrintable(writeError));
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        Preferences reread(path);
        QVERIFY(reread.reload());
        QCOMPARE(reread.intValue(u"thermal_paper_size"_s), std::optional(80));
        if (!keptAs.isEmpty()) {
            struct stat kept { };
            QVERIFY(::lstat(QFile::encodeName(folder.filePath(keptAs)).constData(), &kept) == 0);
            QCOMPARE(kept.st_mode & S_IFMT, kind);
        }
    }

    // A pipe in a folder the program may not write: it cannot be moved
    // aside, so it stays where it is, never opened, and the words say so;
    // a write is refused with the same words instead of replacing it.
    void aPipeThatCannotBeMovedStays()
    {
        const QDir folder(testsupport::freshDir(u"prefs"_s));
        const QString path = folder.filePath(QLatin1String(Preferences::kFileName));
        testsupport::PipeWatch watch;
        QVERIFY(watch.make(path));
        const testsupport::WriteProtected protection(folder.path());
        if (!protection.made)
            QSKIP("no folder can be made unwritable here");
        const QString leftThere =
            u"في مكان الملف ملف خاص بالنظام (أنبوب أو جهاز أو مقبس) وليس ملفاً عادياً، فلم يفتحه البرنامج وتركه في مكانه"_s;

        Preferences preferences(path);
        QString error;
        QVERIFY(!preferences.reload(&error));
        QCOMPARE(error, leftThere);
        QString writeError;
        QVERIFY(!preferences.setInt(u"thermal_paper_size"_s, 58, &writeError));
        QCOMPARE(writeError, leftThere);
        QCOMPARE(watch.opened(), QStringList());
        struct stat there { };
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &there) == 0);
        QVERIFY(S_ISFIFO(there.st_mode));
        QVERIFY(!QFileInfo::exists(path + u".corrupt"_s));
    }

    // A pipe put at the name after the file was read: the write moves it
    // aside instead of renaming its own file over it.
    void aWriteNeverReplacesAPipe()
    {
        const QDir folder(testsupport::freshDir(u"prefs"_s));
        const QString path = folder.filePath(QLatin1String(Preferences::kFileName));
        Preferences preferences(path);
        QVERIFY(preferences.reload());
        testsupport::PipeWatch watch;
        QVERIFY(watch.make(path));
        QVERIFY(preferences.setInt(u"thermal_paper_size"_s, 58));
        QCOMPARE(watch.opened(), QStringList());
        struct stat kept { };
        QVERIFY(::lstat(QFile::encodeName(path + u".corrupt"_s).constData(), &kept) == 0);
        QVERIFY(S_ISFIFO(kept.st_mode));
        Preferences reread(path);
        QVERIFY(reread.reload());
        QCOMPARE(reread.intValue(u"thermal_paper_size"_s), std::optional(58));
    }
};

MERVATO_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
