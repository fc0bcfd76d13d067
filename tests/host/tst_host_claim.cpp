// A start's claim on a shop another start holds: what it decides from what
// holds the shop, the hand-over to the holder's window, a holder that is
// still starting.
#include "host_fixture.h"

#include <QLocalServer>
#include <QLocalSocket>

class TestHostClaim : public HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initHost(); }

    // What a start decides from what holds the shop. Only a lock of this
    // user's stops it; a listener on the shop's names alone holds nothing
    // (its names are taken back).
    void claimOfAHeldShop_data()
    {
        QTest::addColumn<QString>("locked"); // "", "file", "path lock", "file lock"
        QTest::addColumn<bool>("listener"); // a silent listener on the shop's names
        QTest::addColumn<SingleInstance::Claim>("expected");
        QTest::newRow("nothing") << "" << false << SingleInstance::Claim::First;
        QTest::newRow("a silent listener, no lock") << "" << true << SingleInstance::Claim::First;
        QTest::newRow("the file locked, nobody listening") << "file" << false << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the lock after the path held, nobody listening")
            << "path lock" << false << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the lock after the file held, nobody listening")
            << "file lock" << false << SingleInstance::Claim::NoAnswer;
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
        QVERIFY(QFile(shop).open(QIODevice::Append));
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        int held = -1;
        const auto release = qScopeGuard([&held] {
            if (held >= 0)
                ::close(held);
        });
        if (!locked.isEmpty()) {
            QString file = shop;
            if (locked != QLatin1String("file"))
                file = names[locked == QLatin1String("path lock") ? 0 : 1].chopped(7) + QStringLiteral(".lock");
            held = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        }
        const qsizetype before = descriptorsOf().size();
        std::vector<std::unique_ptr<QLocalServer>> silent;
        for (const QString& name : listener ? names : QStringList()) {
            silent.push_back(std::make_unique<QLocalServer>());
            QVERIFY(silent.back()->listen(name));
        }
        {
            SingleInstance start(shop);
            QCOMPARE(start.claim(std::chrono::milliseconds(300)), expected);
            QCOMPARE(descriptorsOn(QStringLiteral("/proc/locks")), 0);
        }
        // Whatever it found, the start gives back every descriptor it took
        // (the listeners, and what they took, go first).
        silent.clear();
        QCOMPARE(descriptorsOf().size(), before);
    }

    // A start that waited for a copy that was closing (the shop held by a
    // process of this user, here this one, that answers nothing), then
    // opened the shop once it was freed, keeps no descriptor of its wait.
    void aStartThatWaitedKeepsNoDescriptors()
    {
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        const qsizetype before = descriptorsOf().size();
        const int held = ::open(QFile::encodeName(shop).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        {
            SingleInstance start(shop);
            QCOMPARE(start.claim(std::chrono::milliseconds(300)), SingleInstance::Claim::NoAnswer);
            ::close(held);
            QCOMPARE(start.claim(), SingleInstance::Claim::First);
            const QStringList open = descriptorsOf();
            QVERIFY2(!open.contains(QStringLiteral("/proc/locks")), qPrintable(open.join(QLatin1Char('\n'))));
        }
        QCOMPARE(descriptorsOf().size(), before);
    }

    // What the holder says counts only when it is the program's own answer,
    // whole: a wrong line, or one cut short before its end, is no hand-over.
    // And only the process that holds the lock is believed: another program
    // of this user's that answers "forward" on the names is not a hand-over.
    // Behind the folder's permissions the start believes no other user
    // either: in the last row that wall is opened on purpose (the lock's
    // holder turned into another user, so that it is not known for this
    // user's process, and its listener bound while the folder was open for
    // a moment, its socket file then given to this user).
    void onlyTheHoldersRightAnswerHandsOver_data()
    {
        QTest::addColumn<QString>("answerer"); // "holder", "another program", "another user"
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<SingleInstance::Claim>("expected");
        QTest::newRow("\"forward\"") << "holder" << QByteArray("forward\n") << SingleInstance::Claim::HandedOver;
        QTest::newRow("a wrong line") << "holder" << QByteArray("no\n") << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the answer cut short") << "holder" << QByteArray("forw") << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the answer without its line's end")
            << "holder" << QByteArray("forward") << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the answer and more on its line")
            << "holder" << QByteArray("forwarded\n") << SingleInstance::Claim::NoAnswer;
        QTest::newRow("\"forward\" from another program of this user's, the holder silent")
            << "another program" << QByteArray("forward\n") << SingleInstance::Claim::NoAnswer;
        QTest::newRow("\"forward\" from another user, the folder's wall opened")
            << "another user" << QByteArray("forward\n") << SingleInstance::Claim::NoAnswer;
    }
    void onlyTheHoldersRightAnswerHandsOver()
    {
        QFETCH(QString, answerer);
        QFETCH(QByteArray, answer);
        QFETCH(SingleInstance::Claim, expected);
        const bool anotherUser = answerer == QLatin1String("another user");
        if (anotherUser && geteuid() != 0)
            QSKIP("switching to another user needs root");
        const OwnRuntime runtime;
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        const QString lock = names[0].chopped(7) + QStringLiteral(".lock");
        QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
        const QStringList answers{QStringLiteral("--answer-with"), QString::fromLatin1(answer),
                                  QStringLiteral("--listen-path"), names[0],
                                  QStringLiteral("--listen-path"), names[1]};
        QList<QStringList> programs;
        if (answerer == QLatin1String("holder")) {
            programs << QStringList{QStringLiteral("--lock"), lock} + answers;
        } else if (answerer == QLatin1String("another program")) {
            programs << QStringList{QStringLiteral("--lock"), lock} << answers;
        } else {
            programs << QStringList{QStringLiteral("--lock"), lock, QStringLiteral("--become"), QStringLiteral("65534")}
                    + answers.mid(0, 4);
            for (const QString& open : {runtime.dir.path(), runtime.folder()})
                QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        }
        std::vector<std::unique_ptr<QProcess>> running;
        const auto stop = qScopeGuard([&running] {
            for (const std::unique_ptr<QProcess>& p : running) {
                p->kill();
                p->waitForFinished();
            }
        });
        for (const QStringList& args : programs) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(QStringLiteral(SHOP_HOLDER), args);
            QVERIFY2(running.back()->waitForReadyRead(20000)
                         && running.back()->readAllStandardOutput().contains("ready"),
                     running.back()->readAllStandardError().constData());
        }
        if (answerer == QLatin1String("another program")) {
            // The answerer does answer whoever asks.
            QProcess asker;
            asker.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--ask"), names[0]});
            QVERIFY(asker.waitForFinished(20000));
            QCOMPARE(asker.readAllStandardOutput().trimmed(), QByteArray("heard: forward"));
        } else if (anotherUser) {
            for (const QString& closed : {runtime.dir.path(), runtime.folder()})
                QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0700) == 0);
            struct stat socket { };
            QVERIFY(::lstat(QFile::encodeName(names[0]).constData(), &socket) == 0 && socket.st_uid == 65534);
            QVERIFY(::lchown(QFile::encodeName(names[0]).constData(), geteuid(), getegid()) == 0);
        }

        // Handed over as soon as it is answered; else once the wait is over.
        SingleInstance start(shop);
        QCOMPARE(start.claim(std::chrono::milliseconds(expected == SingleInstance::Claim::HandedOver ? 20000 : 500)),
                 expected);
    }

    // A copy removes its lock files as it ends. A start that opened them
    // meanwhile takes the files at their paths, not the ones removed, so
    // that a third start still finds the shop held: here with another
    // user's lock on the shop's file, which stops nothing.
    void removedLockFilesGiveNoSecondCopy()
    {
        if (geteuid() != 0)
            QSKIP("switching to another user needs root");
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        QVERIFY(openToOthers({dir.path()}));
        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess stranger;
        asAnotherUser(stranger);
        stranger.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--lock"), shop});
        const auto stopStranger = qScopeGuard([&stranger] {
            stranger.kill();
            stranger.waitForFinished();
        });
        QVERIFY2(stranger.waitForReadyRead(20000) && stranger.readAllStandardOutput().contains("ready"),
                 stranger.readAllStandardError().constData());

        auto first = std::make_unique<SingleInstance>(shop);
        QCOMPARE(first->claim(), SingleInstance::Claim::First);
        first->stopHandOver(); // closing: it answers no more
        QStringList lockFiles;
        for (const QString& name : SingleInstance::serverNames(shop))
            lockFiles << name.chopped(7) + QStringLiteral(".lock");

        std::atomic<int> claimed{-1};
        std::atomic<bool> release{false};
        const std::unique_ptr<QThread> second(QThread::create([&] {
            SingleInstance start(shop);
            claimed = int(start.claim(std::chrono::seconds(20)));
            start.markStarted();
            while (!release)
                QThread::msleep(5);
        }));
        second->start();
        const auto endSecond = qScopeGuard([&] {
            release = true;
            second->wait();
        });
        // The second start waits, its lock files open.
        QTRY_VERIFY2_WITH_TIMEOUT(descriptorsOn(lockFiles[0]) == 2 && descriptorsOn(lockFiles[1]) == 2,
                                  qPrintable(descriptorsOf().join(QLatin1Char('\n'))), 20000);
        QCOMPARE(claimed.load(), -1);
        first.reset();
        QTRY_COMPARE_WITH_TIMEOUT(claimed.load(), int(SingleInstance::Claim::First), 20000);
        SingleInstance third(shop);
        QVERIFY(third.claim(std::chrono::milliseconds(300)) != SingleInstance::Claim::First);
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
        first.markStarted();
        int asked = 0;
        connect(&first, &SingleInstance::activationRequested, this, [&asked] { ++asked; });
        if (replaced) {
            const QString restored = dir.filePath(QStringLiteral("restored"));
            QVERIFY(QFile(restored).open(QIODevice::WriteOnly));
            QVERIFY(std::rename(QFile::encodeName(restored).constData(), QFile::encodeName(shop).constData()) == 0);
        }
        // The later start asks from a thread of its own while this one serves.
        QCOMPARE(laterClaim(shop), SingleInstance::Claim::HandedOver);
        QCOMPARE(asked, 1);
    }

    // A start that finds the shop held by a copy still starting (busy, its
    // events waiting, as on a machine under heavy load) waits for it past
    // its wait for an answer, and says so once. What ends the wait: the
    // copy has started (it answers then: handed over), it was killed (the
    // shop is this start's), it closes before it has started (then at most
    // the wait for an answer), or the wait is given up.
    void claimWhileTheHolderStarts_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<SingleInstance::Claim>("expected");
        QTest::newRow("it starts, after the wait for an answer") << "started" << SingleInstance::Claim::HandedOver;
        QTest::newRow("it is killed while it starts") << "kill" << SingleInstance::Claim::First;
        QTest::newRow("it closes before it has started") << "close" << SingleInstance::Claim::NoAnswer;
        QTest::newRow("the wait given up") << "give up" << SingleInstance::Claim::GivenUp;
    }
    void claimWhileTheHolderStarts()
    {
        QFETCH(QString, then);
        QFETCH(SingleInstance::Claim, expected);
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QProcess holder;
        holder.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--claim"), shop});
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        QVERIFY2(holder.waitForReadyRead(20000) && holder.readAllStandardOutput().trimmed() == "First",
                 holder.readAllStandardError().constData());

        // Short, as the test waits past it; long enough for a copy that has
        // started to answer on a busy machine.
        constexpr std::chrono::milliseconds wait(1000);
        std::atomic<bool> waiting{false};
        std::atomic<int> claimed{-1};
        std::atomic<SingleInstance*> start{nullptr};
        std::atomic<bool> release{false};
        QElapsedTimer since;
        since.start();
        const std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance instance(shop);
            connect(
                &instance, &SingleInstance::waitingForAStart, &instance, [&waiting] { waiting = true; },
                Qt::DirectConnection);
            start = &instance;
            claimed = int(instance.claim(wait));
            while (!release)
                QThread::msleep(5);
            start = nullptr;
        }));
        later->start();
        const auto endLater = qScopeGuard([&] {
            // A claim still waiting (the test failed) is ended too.
            if (SingleInstance* const waitingStart = start)
                QMetaObject::invokeMethod(waitingStart, &SingleInstance::giveUp, Qt::QueuedConnection);
            release = true;
            later->wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(waiting || claimed != -1, 20000);
        QVERIFY2(waiting, "the start did not wait for the copy that starts");
        // Past its wait for an answer, it still waits.
        QTRY_VERIFY_WITH_TIMEOUT(since.hasExpired(2 * wait.count()), 20000);
        QCOMPARE(claimed.load(), -1);

        if (then == QLatin1String("kill"))
            holder.kill();
        else if (then == QLatin1String("give up"))
            QMetaObject::invokeMethod(start.load(), &SingleInstance::giveUp, Qt::QueuedConnection);
        else
            holder.write(then.toLatin1() + '\n');
        QTRY_COMPARE_WITH_TIMEOUT(claimed.load(), int(expected), 20000);
    }

    // The real program started while another copy of it is still starting
    // (held in its start, its window's events waiting): it waits, its own
    // splash saying so, loads nothing, and once the other has started
    // brings it forward and leaves with 0.
    void aStartWhileTheProgramStartsWaitsForIt()
    {
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        Running first;
        startStaying(first, program, home, {QStringLiteral("FAKE_APP_HOLD=1")});
        QTRY_VERIFY2_WITH_TIMEOUT(first.err.contains("fake app: held in its start"), first.err.constData(), 30000);

        Running second;
        startStaying(second, program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(
            second.err.contains("still starting; the splash says: " + waitingSplashStatus().toUtf8()),
            second.err.constData(), 30000);
        QCOMPARE(second.process.state(), QProcess::Running);
        QVERIFY(second.record().isEmpty());

        first.process.write("\n");
        QTRY_COMPARE_WITH_TIMEOUT(second.process.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(second.record().isEmpty(), qPrintable(second.record().join(QLatin1Char('\n'))));
        QVERIFY2(!second.err.contains("does not answer"), second.err.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(first.err.contains("the window comes forward"), first.err.constData(), 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.record().contains(QStringLiteral("first-frame")));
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
};

QTEST_GUILESS_MAIN(TestHostClaim)
#include "tst_host_claim.moc"
