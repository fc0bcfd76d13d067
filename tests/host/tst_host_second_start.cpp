// One program per shop: a second start on the same shop leaves and brings
// the running window forward; what never stops a start (another user's
// programs, links to the shop, a close just before, another shop).
#include "host_fixture.h"

class TestHostSecondStart : public HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initHost(); }

    // A second start on the same shop leaves at once, quietly, without a
    // window, and the running program's window comes forward (restored from
    // minimized). A program killed leaves nothing behind that stops the
    // next start.
    // The guard's folder is the session's runtime folder or, without a
    // usable one (none, or one open to others), a folder of this user's own
    // in /tmp.
    void secondStartBringsTheRunningWindowForward_data()
    {
        QTest::addColumn<QString>("runtime"); // "test": this test's; "": none; "open": one open to others
        QTest::newRow("in the runtime folder") << "test";
        QTest::newRow("no runtime folder") << "";
        QTest::newRow("a runtime folder open to others") << "open";
    }
    void secondStartBringsTheRunningWindowForward()
    {
        QFETCH(QString, runtime);
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        QString runtimeDir = m_runtime.path();
        if (runtime == QLatin1String("open")) {
            runtimeDir = dir.filePath(QStringLiteral("open-runtime"));
            QVERIFY(QDir().mkpath(runtimeDir));
            QVERIFY(::chmod(QFile::encodeName(runtimeDir).constData(), 0777) == 0);
        } else if (runtime.isEmpty()) {
            runtimeDir.clear();
        }
        const QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir};
        Running first;
        startShown(first, program, home, env);
        // Where the guard lives: nothing of it in a folder open to others.
        const QString own = runtime == QLatin1String("test") ? m_runtime.filePath(QStringLiteral("mervato"))
                                                             : QStringLiteral("/tmp/mervato-%1").arg(geteuid());
        const QStringList names =
            SingleInstance::serverNames(home + QStringLiteral("/Documents/mervato.db.sqlite"), own);
        QCOMPARE(names.size(), 2);
        for (const QString& name : names) {
            QVERIFY2(QFileInfo(name).isSymLink() == false && QFileInfo::exists(name), qPrintable(name));
            QVERIFY2(QFileInfo(name.chopped(7) + QStringLiteral(".lock")).isFile(), qPrintable(name));
        }
        if (runtime == QLatin1String("open"))
            QVERIFY(QDir(runtimeDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        const Run second = run(program, {}, {}, QStringList{QStringLiteral("HOME=") + home} + env);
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
        const Run third = run(program, {}, {}, QStringList{QStringLiteral("HOME=") + home} + env);
        QCOMPARE(third.exitCode, 0);
        QVERIFY2(third.record.contains(QStringLiteral("first-frame")),
                 qPrintable(third.record.join(QLatin1Char('\n'))));
    }

    // Another program holding or taking what the guard uses, before the
    // program starts (of this user, or of another user where the test may
    // switch users): the program still starts, and a second start never
    // opens the shop: it brings the running window forward. The guard's
    // names and locks live in this user's own folder, where another user
    // can neither listen nor lock; what another user holds beside the shop
    // (its file locked, a lock file made first in a folder open to all, the
    // names in the abstract namespace taken and answered) stops nothing.
    void foreignHolderNeverStopsAStart_data()
    {
        QTest::addColumn<bool>("anotherUser");
        QTest::addColumn<bool>("sharedFolder"); // the shop in a folder open to all (1777)
        QTest::addColumn<QStringList>("holds"); // shop_holder's arguments
        QTest::addColumn<bool>("refused"); // the holder cannot have what it asks for
        const QString shop = QStringLiteral("{shop}");
        QTest::newRow("this user's program listening on the program's names")
            << false << false << QStringList{"--listen-path", "{name0}", "--listen-path", "{name1}"} << false;
        QTest::newRow("another user locking the shop's file") << true << false << QStringList{"--lock", shop} << false;
        QTest::newRow("another user in a folder open to all: the lock file beside made first, the file locked")
            << true << true << QStringList{"--make-lock", "{beside}", "--lock", shop} << false;
        QTest::newRow("another user answering on the names in the abstract namespace, the file locked")
            << true << false << QStringList{"--lock", shop, "--answer", "--listen", "{name0}", "--listen", "{name1}"}
            << false;
        QTest::newRow("another user listening on the program's name")
            << true << false << QStringList{"--answer", "--listen-path", "{name0}"} << true;
    }
    void foreignHolderNeverStopsAStart()
    {
        QFETCH(bool, anotherUser);
        QFETCH(bool, sharedFolder);
        QFETCH(QStringList, holds);
        QFETCH(bool, refused);
        if (anotherUser && geteuid() != 0)
            QSKIP("switching to another user needs root");
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString documents = home + QStringLiteral("/Documents");
        const QString shop = documents + QStringLiteral("/mervato.db.sqlite");
        QVERIFY(QDir().mkpath(documents));
        QFile made(shop);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        // Another user may read the shop, as a home open to others allows.
        QVERIFY(openToOthers({dir.path(), home, documents}));
        if (sharedFolder)
            QVERIFY(::chmod(QFile::encodeName(documents).constData(), 01777) == 0);
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        for (QString& arg : holds) {
            arg.replace(QLatin1String("{shop}"), shop)
                .replace(QLatin1String("{beside}"), documents + QStringLiteral("/.mervato.db.sqlite.lock"))
                .replace(QLatin1String("{name0}"), names[0])
                .replace(QLatin1String("{name1}"), names[1]);
        }
        if (anotherUser) {
            if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QProcess holder;
        if (anotherUser)
            asAnotherUser(holder);
        holder.start(QStringLiteral(SHOP_HOLDER), holds);
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        if (refused) {
            // This user's own folder is closed to it: nothing taken.
            QVERIFY(holder.waitForFinished(20000));
            QCOMPARE(holder.exitCode(), 2);
            QVERIFY2(holder.readAllStandardError().contains("shop_holder: listen"), "the listen did not fail");
            QVERIFY(!QFileInfo::exists(names[0]));
        } else {
            QVERIFY2(holder.waitForReadyRead(20000) && holder.readAllStandardOutput().contains("ready"),
                     holder.readAllStandardError().constData());
        }

        Running first;
        startShown(first, program, home);
        QVERIFY2(first.record().contains(QStringLiteral("first-frame")), first.err.constData());

        const Run second = run(program, {}, {}, {QStringLiteral("HOME=") + home});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.record.isEmpty(), qPrintable(second.record.join(QLatin1Char('\n'))));
        QVERIFY2(!second.err.contains("does not answer"), second.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(first.record().contains(QStringLiteral("window restored")), 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // Another user, while the program runs, reaches none of its names: the
    // program's exact question sent on either is refused before it is sent
    // (no window comes forward), and a listener on the program's name
    // cannot be had, so that nothing it answered could count as a hand-over.
    // This user's next start still hands over.
    // Behind the folder, the program itself hears no other user: in the
    // rows with the wall opened on purpose (this user's own folder and the
    // socket file open to all), the question gets through and is hung up
    // on, unanswered.
    void anotherUserReachesNoName_data()
    {
        QTest::addColumn<QString>("action"); // shop_holder's option
        QTest::addColumn<int>("name");
        QTest::addColumn<bool>("wallOpen");
        QTest::newRow("the question on the name after the path") << "--ask" << 0 << false;
        QTest::newRow("the question on the name after the file") << "--ask" << 1 << false;
        QTest::newRow("answering \"forward\" on the name after the path") << "--listen-path" << 0 << false;
        QTest::newRow("answering \"forward\" on the name after the file") << "--listen-path" << 1 << false;
        QTest::newRow("the question on the name after the path, the wall opened") << "--ask" << 0 << true;
        QTest::newRow("the question on the name after the file, the wall opened") << "--ask" << 1 << true;
    }
    void anotherUserReachesNoName()
    {
        QFETCH(QString, action);
        QFETCH(int, name);
        QFETCH(bool, wallOpen);
        if (geteuid() != 0)
            QSKIP("switching to another user needs root");
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
        Running first;
        startShown(first, program, home);
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        QVERIFY(QFileInfo::exists(names[name]));
        // Everything on the way to the name is open to the other user but
        // this user's own folder.
        const QString own = QFileInfo(names[name]).path();
        QVERIFY(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0755) == 0);
        const auto closeAgain = qScopeGuard([this, own] {
            ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
            ::chmod(QFile::encodeName(own).constData(), 0700);
        });
        if (wallOpen) {
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(names[name]).constData(), 0777) == 0);
        }

        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess other;
        asAnotherUser(other);
        other.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--answer"), action, names[name]});
        QVERIFY(other.waitForFinished(20000));
        const QByteArray said = other.readAllStandardOutput() + other.readAllStandardError();
        if (wallOpen) {
            QCOMPARE(other.exitCode(), 0);
            QCOMPARE(said.trimmed(), QByteArray("heard:"));
        } else if (action == QLatin1String("--ask")) {
            QCOMPARE(other.exitCode(), 0);
            QVERIFY2(said.startsWith("refused: ") && said.contains("access error"), said.constData());
        } else {
            QCOMPARE(other.exitCode(), 2);
            QVERIFY2(said.contains("shop_holder: listen"), said.constData());
        }
        QVERIFY2(!first.err.contains("comes forward"), first.err.constData());
        QVERIFY(!first.record().contains(QStringLiteral("window restored")));

        const Run second = run(program, {}, {}, {QStringLiteral("HOME=") + home});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.record.isEmpty(), qPrintable(second.record.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(first.record().contains(QStringLiteral("window restored")), 30000);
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
        // Nothing of its wait stays open for the rest of its run.
        QCOMPARE(descriptorsOn(QStringLiteral("/proc/locks"), next.process.processId()), 0);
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
};

QTEST_GUILESS_MAIN(TestHostSecondStart)
#include "tst_host_second_start.moc"
