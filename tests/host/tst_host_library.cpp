// The program and its library: what it does without one, with a broken one
// or one that cannot make its view; its exit codes; its splash handed over
// to the library's first frame; a library only from its own folder.
#include "host_fixture.h"

class TestHostLibrary : public HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initHost(); }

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

QTEST_GUILESS_MAIN(TestHostLibrary)
#include "tst_host_library.moc"
