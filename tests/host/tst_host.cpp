#include "host_splash.h"
#include "host_utils.h"
#include "plugin_registrant.h"
#include "single_instance.h"
#include "title_bar.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

using namespace host;

class RecordingRegistrar : public PluginRegistrar {
public:
    QStringList names;
    bool registerPlugin(const char* name) override
    {
        names << QString::fromLatin1(name);
        return true;
    }
};

class TestHost : public QObject {
    Q_OBJECT

private:
    struct Run {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QByteArray err;
        QStringList record;
    };

    // Lays out a copy of the program with the given library as data/libapp.so.
    static QString layOut(const QTemporaryDir& dir, const QString& library)
    {
        const QString program = dir.filePath(QStringLiteral("bin/mervato"));
        QDir().mkpath(dir.filePath(QStringLiteral("bin/data")));
        QFile::copy(QStringLiteral(MERVATO_BINARY), program);
        if (!library.isEmpty())
            QFile::copy(library, dir.filePath(QStringLiteral("bin/data/libapp.so")));
        return program;
    }

    // The program's environment: offscreen, its record kept in `recordDir`,
    // and a home of its own there unless `extraEnv` names one (HOME=...).
    static QProcessEnvironment environment(const QTemporaryDir& recordDir, const QStringList& extraEnv)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FAKE_APP_RECORD"), recordDir.filePath(QStringLiteral("record.txt")));
        const QString runtime = recordDir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), recordDir.filePath(QStringLiteral("home")));
        for (const QString& kv : extraEnv)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        // The shop's folder follows the home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), env.value(QStringLiteral("HOME")) + QStringLiteral("/.config"));
        return env;
    }

    static QStringList recordOf(const QTemporaryDir& recordDir)
    {
        QFile f(recordDir.filePath(QStringLiteral("record.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A program that goes on beside the test, its window left open.
    struct Running {
        QTemporaryDir recordDir;
        QProcess process;
        QByteArray err;
        QStringList record() const { return recordOf(recordDir); }
        ~Running()
        {
            process.kill();
            process.waitForFinished();
        }
    };
    static void startStaying(Running& running, const QString& program, const QString& home)
    {
        running.process.setProcessEnvironment(
            environment(running.recordDir, {QStringLiteral("HOME=") + home, QStringLiteral("FAKE_APP_STAY=1")}));
        QObject::connect(&running.process, &QProcess::readyReadStandardError, &running.process,
                         [&running] { running.err += running.process.readAllStandardError(); });
        running.process.start(program);
    }
    // Started as above, and on screen (minimized) once this returns.
    static void startShown(Running& running, const QString& program, const QString& home)
    {
        startStaying(running, program, home);
        QTRY_VERIFY_WITH_TIMEOUT(running.record().contains(QStringLiteral("window minimized")), 30000);
    }

    static Run run(const QString& program, const QStringList& args = {}, const QString& workDir = {},
                   const QStringList& extraEnv = {})
    {
        QTemporaryDir recordDir;
        QProcess p;
        p.setProcessEnvironment(environment(recordDir, extraEnv));
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        p.start(program, args);
        Run r;
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitCode();
        r.status = p.exitStatus();
        r.err = p.readAllStandardError();
        r.record = recordOf(recordDir);
        return r;
    }

private slots:
    void toUtf8Cases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no text") << QString() << true << QByteArray();
        QTest::newRow("empty") << QString(QLatin1String("")) << false << QByteArray();
        QTest::newRow("ascii") << QStringLiteral("--flag") << false << QByteArray("--flag");
        QTest::newRow("arabic") << QStringLiteral("ميرفاتو") << false
                                << QByteArray("\xd9\x85\xd9\x8a\xd8\xb1\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88");
        QTest::newRow("surrogate pair") << QString::fromUtf16(u"a\U0001F600") << false
                                        << QByteArray("a\xf0\x9f\x98\x80");
        QTest::newRow("lone high surrogate at end") << QString::fromUtf16(u"ab\xD83D") << false << QByteArray();
        QTest::newRow("lone high surrogate inside") << QString::fromUtf16(u"\xD83Dxy") << false << QByteArray();
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"x\xDE00") << false << QByteArray();
        QTest::newRow("reversed pair") << QString::fromUtf16(u"\xDE00\xD83D") << false << QByteArray();
        QTest::newRow("three-byte edge") << QString::fromUtf16(u"\xFFFF") << false << QByteArray("\xef\xbf\xbf");
        QTest::newRow("two-byte edge") << QString::fromUtf16(u"\x0080\x07FF") << false
                                       << QByteArray("\xc2\x80\xdf\xbf");
    }
    void toUtf8Cases()
    {
        QFETCH(QString, input);
        QFETCH(bool, isNull);
        QFETCH(QByteArray, expected);
        const QByteArray got = isNull ? toUtf8(std::optional<std::u16string_view>()) : toUtf8(input);
        QCOMPARE(got, expected);
        if (!expected.isEmpty())
            QCOMPARE(QString::fromUtf8(got), input); // valid input round-trips
    }

    void entryArgumentsCases_data()
    {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("program only") << QStringList{QStringLiteral("mervato")} << QList<QByteArray>{};
        QTest::newRow("nothing") << QStringList{} << QList<QByteArray>{};
        QTest::newRow("keeps order") << QStringList{QStringLiteral("mervato"), QStringLiteral("a"), QStringLiteral("ب")}
                                     << QList<QByteArray>{"a", "\xd8\xa8"};
        QTest::newRow("bad argument becomes empty")
            << QStringList{QStringLiteral("mervato"), QString::fromUtf16(u"x\xD800"), QStringLiteral("z")}
            << QList<QByteArray>{"", "z"};
    }
    void entryArgumentsCases()
    {
        QFETCH(QStringList, commandLine);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(entryArguments(commandLine), expected);
    }

    void dpiArithmetic_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("96") << 96.0 << 10 << 10 << 1280 << 720;
        QTest::newRow("120") << 120.0 << 12 << 12 << 1600 << 900;
        QTest::newRow("144") << 144.0 << 15 << 15 << 1920 << 1080;
        QTest::newRow("truncates 168") << 168.0 << 17 << 17 << 2240 << 1260;
        QTest::newRow("truncates 100") << 100.0 << 10 << 10 << 1333 << 750;
        QTest::newRow("192") << 192.0 << 20 << 20 << 2560 << 1440;
    }
    void dpiArithmetic()
    {
        QFETCH(double, dpi);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, w);
        QFETCH(int, h);
        QCOMPARE(scaledWindowRect(QPoint(10, 10), QSize(1280, 720), dpi), (WindowRect{x, y, w, h}));
    }

    // The first window: 1280x720 centred on a screen with room for it and
    // its frame; on a smaller screen the whole free area, maximized.
    void firstWindowPlacementCases_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("full hd") << QRect(0, 0, 1920, 1080) << QRect(320, 180, 1280, 720) << false;
        QTest::newRow("full hd under a panel") << QRect(0, 32, 1920, 1048) << QRect(320, 196, 1280, 720) << false;
        QTest::newRow("second screen on the right") << QRect(1920, 0, 1600, 900) << QRect(2080, 90, 1280, 720) << false;
        QTest::newRow("1366x768 exactly") << QRect(0, 0, 1366, 768) << QRect(43, 24, 1280, 720) << false;
        QTest::newRow("1366x768 with a panel") << QRect(0, 0, 1366, 740) << QRect(0, 0, 1366, 740) << true;
        QTest::newRow("1024x600") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600) << true;
        QTest::newRow("narrow but tall") << QRect(0, 0, 1200, 1000) << QRect(0, 0, 1200, 1000) << true;
    }
    void firstWindowPlacementCases()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, rect);
        QFETCH(bool, maximized);
        const FirstWindow place = firstWindowPlacement(available, QSize(1280, 720));
        QCOMPARE(place.rect, rect);
        QCOMPARE(place.maximized, maximized);
        QVERIFY(available.contains(place.rect));
    }

    // The real program on screens of three sizes: the window never opens
    // larger than the screen, nor off it. (The library sees the window shown:
    // the offscreen platform moves a maximized one by a pretend frame and
    // drops its state, so only its size says it fills the screen there.)
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("geometry");
        QTest::newRow("1024x600") << QSize(1024, 600) << "size 1024x600";
        QTest::newRow("1366x768") << QSize(1366, 768) << "geometry 43,24 1280x720";
        QTest::newRow("1920x1080") << QSize(1920, 1080) << "geometry 320,180 1280x720";
    }
    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, geometry);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "main", "x": 0, "y": 0, "width": %1, "height": %2,
                                      "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        file.close();
        const Run r = run(layOut(dir, QStringLiteral(FAKE_APP_LIBRARY)), {}, {},
                          {QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + config});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.record.contains(geometry), qPrintable(r.record.join(QLatin1Char('\n'))));
    }

    void titleBarDecision_data()
    {
        QTest::addColumn<int>("value"); // -1: the value cannot be read
        QTest::addColumn<int>("expected"); // -1 left alone, 0 dark, 1 light
        QTest::newRow("unreadable") << -1 << -1;
        QTest::newRow("0 is dark") << 0 << 0;
        QTest::newRow("1 is light") << 1 << 1;
        QTest::newRow("any other is light") << 7 << 1;
    }
    void titleBarDecision()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        const auto got = titleBarThemeFor(value < 0 ? std::nullopt : std::optional<quint32>(quint32(value)));
        if (expected < 0)
            QVERIFY(!got.has_value());
        else
            QCOMPARE(*got, expected == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light);
    }

    // The theme the splash is drawn in, read from the app's key-value store
    // before the app is loaded: the main file, else its backup copy.
    void storedDarkThemeCases_data()
    {
        QTest::addColumn<QByteArray>("main"); // "-": no file
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("dark");
        QTest::newRow("no store yet") << QByteArray("-") << QByteArray("-") << false;
        QTest::newRow("dark") << QByteArray(R"({"isDarkMode": true, "currency": "EGP"})") << QByteArray("-") << true;
        QTest::newRow("light") << QByteArray(R"({"isDarkMode": false})") << QByteArray(R"({"isDarkMode": true})")
                               << false;
        QTest::newRow("never switched") << QByteArray(R"({"currency": "EGP"})") << QByteArray("-") << false;
        QTest::newRow("damaged main, dark backup")
            << QByteArray(R"({"isDarkMode": tr)") << QByteArray(R"({"isDarkMode": true})") << true;
        QTest::newRow("main not a map") << QByteArray("[true]") << QByteArray(R"({"isDarkMode": true})") << true;
        QTest::newRow("both damaged") << QByteArray("\x00\x01") << QByteArray("{") << false;
        QTest::newRow("not a flag") << QByteArray(R"({"isDarkMode": "yes"})") << QByteArray("-") << false;
    }
    void storedDarkThemeCases()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(bool, dark);
        QTemporaryDir documents;
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            if (bytes == "-")
                return;
            QFile file(documents.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        put(QStringLiteral("mervato_store.json"), main);
        put(QStringLiteral("mervato_store.json.bak"), backup);
        QCOMPARE(storedDarkTheme(documents.path()), dark);
    }

    void pluginOrder()
    {
        RecordingRegistrar registrar;
        RegisterPlugins(registrar);
        QCOMPARE(registrar.names,
                 (QStringList{"FileSelector", "UserVerification", "PermissionHandler", "Printing", "Sharing",
                              "SqliteLibrary", "UrlLauncher"}));
    }

    void exitsWithOneWithoutLibrary()
    {
        QTemporaryDir dir;
        const Run r = run(layOut(dir, QString()));
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed().count('\n'), 0);
        QVERIFY2(r.err.contains("libapp.so"), r.err.constData());
        QVERIFY(r.record.isEmpty());
    }

    void exitsWithOneWhenEntryPointMissing()
    {
        QTemporaryDir dir;
        const Run r = run(layOut(dir, QStringLiteral(BROKEN_APP_LIBRARY)));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("entry point"), r.err.constData());
    }

    void exitsWithOneWhenViewCannotBeMade()
    {
        QTemporaryDir dir;
        const Run r = run(layOut(dir, QStringLiteral(FAKE_APP_LIBRARY)), {}, {}, {QStringLiteral("FAKE_APP_FAIL=1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.record.contains(QStringLiteral("first-frame")));
    }

    void normalCloseExitsWithZero()
    {
        QTemporaryDir dir;
        const Run r = run(layOut(dir, QStringLiteral(FAKE_APP_LIBRARY)), {QStringLiteral("--x"), QStringLiteral("ج")});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QStringList plugins;
        for (const QString& line : r.record)
            if (line.startsWith(QLatin1String("plugin ")))
                plugins << line.mid(7);
        QCOMPARE(plugins,
                 (QStringList{"FileSelector", "UserVerification", "PermissionHandler", "Printing", "Sharing",
                              "SqliteLibrary", "UrlLauncher"}));
        QCOMPARE(r.record.first(), QStringLiteral("title ميرفاتو"));
        // The offscreen screen is 800x800, too narrow: all of it.
        QVERIFY2(r.record.contains(QStringLiteral("size 800x800")), qPrintable(r.record.join(QLatin1Char('\n'))));
        QVERIFY(r.record.contains(QStringLiteral("arg --x")));
        QVERIFY(r.record.contains(QStringLiteral("arg ج")));
        QVERIFY(r.record.contains(QStringLiteral("first-frame")));
        QCOMPARE(r.record.last(), QStringLiteral("destroy"));
    }

    // The window shows the program's own splash before the library is
    // loaded; the library gets that same window, shown, with the splash
    // filling it, and the splash goes once, after the library's view has
    // been drawn over it.
    void splashThenHandOver()
    {
        QTemporaryDir dir;
        const Run r = run(layOut(dir, QStringLiteral(FAKE_APP_LIBRARY)));
        const QString record = r.record.join(QLatin1Char('\n'));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.record.contains(QStringLiteral("window shown")), qPrintable(record));
        const qsizetype splash = r.record.indexOf(QStringLiteral("host splash 800x800"));
        const qsizetype firstFrame = r.record.indexOf(QStringLiteral("first-frame"));
        const qsizetype gone = r.record.indexOf(QStringLiteral("host splash gone"));
        QVERIFY2(splash >= 0 && firstFrame > splash && gone > firstFrame, qPrintable(record));
        QCOMPARE(r.record.count(QStringLiteral("host splash gone")), 1);
        QCOMPARE(r.record.count(QStringLiteral("first-frame")), 1);
        QCOMPARE(r.record.last(), QStringLiteral("destroy"));
        // The first frame is written to the log once, for bench/start-time.sh.
        QCOMPARE(r.err.count("First frame drawn"), 1);
        // The engine (whose making begins the app's start-up task) is made
        // only once the program's splash has been drawn.
        const qsizetype drawn = r.err.indexOf("First frame drawn");
        QVERIFY2(drawn >= 0 && r.err.indexOf("fake app: engine made") > drawn, r.err.constData());
    }

    // ---- one program per shop ------------------------------------------------------------
    // A second start on the same shop leaves at once, quietly, without a
    // window, and the running program's window comes forward (restored from
    // minimized). A program killed leaves nothing behind that stops the
    // next start.
    void secondStartBringsTheRunningWindowForward()
    {
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        Running first;
        startShown(first, program, home);

        const Run second = run(program, {}, {}, {QStringLiteral("HOME=") + home});
        QCOMPARE(second.status, QProcess::NormalExit);
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.record.isEmpty(), qPrintable(second.record.join(QLatin1Char('\n'))));
        QVERIFY2(!second.err.contains("First frame drawn"), second.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(first.record().contains(QStringLiteral("window restored")), 30000);
        QTRY_VERIFY2(first.err.contains("the window comes forward"), first.err.constData());
        QCOMPARE(first.process.state(), QProcess::Running);

        // Killed, as a crash ends it: the next start runs by itself.
        first.process.kill();
        QVERIFY(first.process.waitForFinished());
        const Run third = run(program, {}, {}, {QStringLiteral("HOME=") + home});
        QCOMPARE(third.exitCode, 0);
        QVERIFY2(third.record.contains(QStringLiteral("first-frame")),
                 qPrintable(third.record.join(QLatin1Char('\n'))));
    }

    // Another program holding what the guard uses, started before the
    // program (of this user, or of another user where the test may switch
    // users): the program still starts, and a second start still never opens
    // the shop: it hands over through a name the other program leaves free,
    // or, with none left, says the running program does not answer.
    void foreignHolderNeverStopsAStart_data()
    {
        QTest::addColumn<bool>("anotherUser");
        QTest::addColumn<bool>("locksTheFile");
        QTest::addColumn<int>("namesHeld"); // 0, 1 (after the path) or 2
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("this user's program on the shop's name") << false << false << 1 << true;
        QTest::newRow("this user's program on both names") << false << false << 2 << false;
        QTest::newRow("another user locking the shop's file") << true << true << 0 << true;
        QTest::newRow("another user on both names, locking the file") << true << true << 2 << false;
    }
    void foreignHolderNeverStopsAStart()
    {
        QFETCH(bool, anotherUser);
        QFETCH(bool, locksTheFile);
        QFETCH(int, namesHeld);
        QFETCH(bool, handsOver);
        if (anotherUser && geteuid() != 0)
            QSKIP("switching to another user needs root");
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
        QFile made(shop);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        // Another user may read the shop, as a folder open to all allows.
        for (const QString& path : {dir.path(), home, home + QStringLiteral("/Documents")})
            QVERIFY(QFile::setPermissions(path,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup));
        QStringList args;
        if (locksTheFile)
            args << QStringLiteral("--lock") << shop;
        for (const QString& name : SingleInstance::serverNames(shop).mid(0, namesHeld))
            args << QStringLiteral("--listen") << name;
        QProcess holder;
        if (anotherUser) {
            holder.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            });
        }
        holder.start(QStringLiteral(SHOP_HOLDER), args);
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        QVERIFY2(holder.waitForReadyRead(20000) && holder.readAllStandardOutput().contains("ready"),
                 holder.readAllStandardError().constData());

        Running first;
        startShown(first, program, home);
        QVERIFY2(first.record().contains(QStringLiteral("first-frame")), first.err.constData());

        if (handsOver) {
            const Run second = run(program, {}, {}, {QStringLiteral("HOME=") + home});
            QCOMPARE(second.exitCode, 0);
            QVERIFY2(second.record.isEmpty(), qPrintable(second.record.join(QLatin1Char('\n'))));
            QTRY_VERIFY_WITH_TIMEOUT(first.record().contains(QStringLiteral("window restored")), 30000);
        } else {
            // No name reaches the running program: the second start tells
            // the user so (its box stays until closed), the shop unopened.
            Running second;
            startStaying(second, program, home);
            QTRY_VERIFY2_WITH_TIMEOUT(second.err.contains("does not answer"), second.err.constData(), 30000);
            QVERIFY2(second.record().isEmpty(), qPrintable(second.record().join(QLatin1Char('\n'))));
        }
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // The shop reached through a link, from another home: one copy; the
    // later start brings the running window forward.
    void linksToTheShopGiveOneCopy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shopMade"); // or the first start makes it
        QTest::newRow("symbolic link to the file") << "file" << true;
        QTest::newRow("symbolic link to the folder") << "folder" << true;
        QTest::newRow("hard link in another folder") << "hard" << true;
        QTest::newRow("hard link to the file the first start made") << "hard" << false;
    }
    void linksToTheShopGiveOneCopy()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shopMade);
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString homeA = dir.filePath(QStringLiteral("home-a"));
        const QString homeB = dir.filePath(QStringLiteral("home-b"));
        const QString shop = homeA + QStringLiteral("/Documents/mervato.db.sqlite");
        if (shopMade) {
            QVERIFY(QDir().mkpath(homeA + QStringLiteral("/Documents")));
            QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        }
        Running first;
        startShown(first, program, homeA);
        QVERIFY(QFileInfo(shop).isFile());
        QVERIFY(QDir().mkpath(homeB));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QFile::link(homeA + QStringLiteral("/Documents"), homeB + QStringLiteral("/Documents")));
        } else {
            QVERIFY(QDir().mkpath(homeB + QStringLiteral("/Documents")));
            const QString there = homeB + QStringLiteral("/Documents/mervato.db.sqlite");
            if (kind == QLatin1String("file"))
                QVERIFY(QFile::link(shop, there));
            else
                QCOMPARE(::link(QFile::encodeName(shop).constData(), QFile::encodeName(there).constData()), 0);
        }
        const Run second = run(program, {}, {}, {QStringLiteral("HOME=") + homeB});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.record.isEmpty(), qPrintable(second.record.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(first.record().contains(QStringLiteral("window restored")), 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A start while the program is still closing (its window gone, its
    // library closing the data) waits for it to end, then runs.
    void startRightAfterACloseStarts()
    {
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        Running closing;
        closing.process.setProcessEnvironment(
            environment(closing.recordDir, {QStringLiteral("HOME=") + home, QStringLiteral("FAKE_APP_LINGER=1")}));
        closing.process.start(program);
        QTRY_VERIFY_WITH_TIMEOUT(closing.record().contains(QStringLiteral("destroy")), 30000);
        QCOMPARE(closing.process.state(), QProcess::Running);

        Running next;
        startStaying(next, program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(next.err.contains("waiting for it to answer or to close"), next.err.constData(),
                                  20000);
        QCOMPARE(next.process.state(), QProcess::Running);
        QVERIFY(next.record().isEmpty());
        closing.process.closeWriteChannel();
        QVERIFY(closing.process.waitForFinished(20000));
        QCOMPARE(closing.process.exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(next.record().contains(QStringLiteral("first-frame")), next.err.constData(), 30000);
        QVERIFY2(!next.err.contains("does not answer"), next.err.constData());
    }

    // Another user's home is another shop: both programs run.
    void programsOfTwoShopsRunSideBySide()
    {
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        Running first;
        startShown(first, program, dir.filePath(QStringLiteral("home-a")));
        const Run other = run(program, {}, {}, {QStringLiteral("HOME=") + dir.filePath(QStringLiteral("home-b"))});
        QCOMPARE(other.exitCode, 0);
        QVERIFY2(other.record.contains(QStringLiteral("first-frame")),
                 qPrintable(other.record.join(QLatin1Char('\n'))));
    }

    // Two starts at the same moment: one runs, the other hands over to it.
    void startsAtTheSameMomentRunOnce()
    {
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        Running a;
        Running b;
        startStaying(a, program, home);
        startStaying(b, program, home);
        QTRY_VERIFY_WITH_TIMEOUT(a.process.state() == QProcess::NotRunning || b.process.state() == QProcess::NotRunning,
                                 30000);
        Running& left = a.process.state() == QProcess::NotRunning ? a : b;
        Running& stayed = &left == &a ? b : a;
        QCOMPARE(left.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(left.process.exitCode(), 0);
        QVERIFY(left.record().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(stayed.record().contains(QStringLiteral("first-frame")), 30000);
        QCOMPARE(stayed.process.state(), QProcess::Running);
    }

    // The names and the lock file are the shop's, however its path is
    // written: through a symbolic link to its folder or to the file, or with
    // relative parts. A hard link under another name in another folder is
    // the same file: its name after the file is the same.
    void shopNames()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("Documents")));
        QDir().mkpath(dir.filePath(QStringLiteral("other")));
        QFile::link(dir.filePath(QStringLiteral("Documents")), dir.filePath(QStringLiteral("linked")));
        const QString shop = dir.filePath(QStringLiteral("Documents/mervato.db.sqlite"));
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        QFile::link(shop, dir.filePath(QStringLiteral("other/link-to-file.sqlite")));
        QVERIFY(::link(QFile::encodeName(shop).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("other/hard.sqlite"))).constData())
                == 0);
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.first(), SingleInstance::serverName(shop));
        QVERIFY(names[0] != names[1]);
        for (const QString& same :
             {QStringLiteral("linked/mervato.db.sqlite"), QStringLiteral("Documents/../Documents/mervato.db.sqlite"),
              QStringLiteral("other/link-to-file.sqlite")}) {
            QCOMPARE(SingleInstance::serverNames(dir.filePath(same)), names);
            QCOMPARE(SingleInstance::lockFilePath(dir.filePath(same)), SingleInstance::lockFilePath(shop));
        }
        const QStringList hard = SingleInstance::serverNames(dir.filePath(QStringLiteral("other/hard.sqlite")));
        QCOMPARE(hard.size(), 2);
        QVERIFY(hard[0] != names[0]);
        QCOMPARE(hard[1], names[1]);
        // A shop not made yet has the name after its path only.
        const QString later = dir.filePath(QStringLiteral("new/mervato.db.sqlite"));
        QCOMPARE(SingleInstance::serverNames(later), QStringList{SingleInstance::serverName(later)});
        QVERIFY(SingleInstance::serverName(later) != names[0]);
    }

    // What a start decides from what holds the shop. Only a lock of this
    // user's stops it; a listener on the shop's names alone holds nothing.
    void claimOfAHeldShop_data()
    {
        QTest::addColumn<QString>("locked"); // "", "file", "beside"
        QTest::addColumn<bool>("listener"); // a silent listener on the shop's names
        QTest::addColumn<SingleInstance::Claim>("expected");
        QTest::newRow("nothing") << "" << false << SingleInstance::Claim::First;
        QTest::newRow("a silent listener, no lock") << "" << true << SingleInstance::Claim::First;
        QTest::newRow("the file locked, nobody listening") << "file" << false << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the lock beside held, nobody listening") << "beside" << false << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the file locked by a silent listener") << "file" << true << SingleInstance::Claim::NoAnswer;
    }
    void claimOfAHeldShop()
    {
        QFETCH(QString, locked);
        QFETCH(bool, listener);
        QFETCH(SingleInstance::Claim, expected);
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("Documents/mervato.db.sqlite"));
        QDir().mkpath(dir.filePath(QStringLiteral("Documents")));
        int held = -1;
        const auto release = qScopeGuard([&held] {
            if (held >= 0)
                ::close(held);
        });
        if (!locked.isEmpty()) {
            const QString file = locked == QLatin1String("file") ? shop : SingleInstance::lockFilePath(shop);
            held = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        }
        if (listener)
            QVERIFY(QFile(shop).open(QIODevice::Append)); // its name after the file needs the file
        std::vector<std::unique_ptr<QLocalServer>> silent;
        for (const QString& name : listener ? SingleInstance::serverNames(shop) : QStringList()) {
            silent.push_back(std::make_unique<QLocalServer>());
            silent.back()->setSocketOptions(QLocalServer::AbstractNamespaceOption);
            QVERIFY(silent.back()->listen(name));
        }
        SingleInstance start(shop);
        QCOMPARE(start.claim(std::chrono::milliseconds(300)), expected);
        // The first start makes the shop's file, empty, as SQLite would.
        QVERIFY(QFileInfo(shop).isFile());
    }

    // A later start hands over to the start that holds the shop, also once
    // a restore has put a new file in the place of the one it opened.
    void laterClaimHandsOver_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("the same file") << false;
        QTest::newRow("the file replaced by a rename") << true;
    }
    void laterClaimHandsOver()
    {
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        SingleInstance first(shop);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        int asked = 0;
        connect(&first, &SingleInstance::activationRequested, this, [&asked] { ++asked; });
        if (replaced) {
            const QString restored = dir.filePath(QStringLiteral("restored"));
            QVERIFY(QFile(restored).open(QIODevice::WriteOnly));
            QVERIFY(std::rename(QFile::encodeName(restored).constData(), QFile::encodeName(shop).constData()) == 0);
        }
        // The later start asks from a thread of its own while this one serves.
        SingleInstance::Claim claimed = SingleInstance::Claim::First;
        const std::unique_ptr<QThread> later(
            QThread::create([&claimed, shop] { claimed = SingleInstance(shop).claim(); }));
        later->start();
        QTRY_VERIFY_WITH_TIMEOUT(later->isFinished(), 20000);
        QCOMPARE(claimed, SingleInstance::Claim::HandedOver);
        QCOMPARE(asked, 1);
    }

    // The running program answers its own question only: any other line
    // brings no window forward and gets no answer.
    void handOverAnswersOnlyItsOwnQuestion_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("answered");
        QTest::newRow("its own question") << QByteArray("mervato: come forward\n") << true;
        QTest::newRow("another line") << QByteArray("hello\n") << false;
        QTest::newRow("an empty line") << QByteArray("\n") << false;
        QTest::newRow("the question cut short") << QByteArray("mervato: come\n") << false;
        QTest::newRow("the question and more") << QByteArray("mervato: come forward now\n") << false;
        QTest::newRow("the answer sent back") << QByteArray("forward\n") << false;
    }
    void handOverAnswersOnlyItsOwnQuestion()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, answered);
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        SingleInstance running(shop);
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        int asked = 0;
        connect(&running, &SingleInstance::activationRequested, this, [&asked] { ++asked; });
        for (const QString& name : SingleInstance::serverNames(shop)) {
            QLocalSocket socket;
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
            socket.connectToServer(name);
            QVERIFY2(socket.waitForConnected(5000), qPrintable(name));
            QByteArray heard;
            connect(&socket, &QLocalSocket::readyRead, &socket, [&] { heard += socket.readAll(); });
            socket.write(line);
            // Served by this thread's event loop; the talk ends either way.
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 20000);
            heard += socket.readAll();
            QCOMPARE(heard, answered ? QByteArray("forward\n") : QByteArray());
        }
        QCOMPARE(asked, answered ? 2 : 0);
    }

    void loadsFromProgramFolderNotWorkingFolder()
    {
        // A library in the working folder must never be picked up.
        QTemporaryDir dir;
        const QString program = layOut(dir, QString());
        QDir().mkpath(dir.filePath(QStringLiteral("cwd/data")));
        QFile::copy(QStringLiteral(FAKE_APP_LIBRARY), dir.filePath(QStringLiteral("cwd/data/libapp.so")));
        const Run r = run(program, {}, dir.filePath(QStringLiteral("cwd")));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.record.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
