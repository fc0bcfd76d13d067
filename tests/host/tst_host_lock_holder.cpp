// Who holds the shop's lock: the system's list of locks read on every file
// system (btrfs names a file by another device), another user's lock, and
// a claim on a held shop that waits and then rests.
#include "host_fixture.h"

#include <linux/magic.h>
#include <sys/statfs.h>

class TestHostLockHolder : public HostFixture {
    Q_OBJECT

private:
    // The stand-in program (shop_holder) beside a test, ended with it.
    struct StandIn {
        QProcess process;
        QByteArray said; // what it printed so far
        ~StandIn()
        {
            process.kill();
            process.waitForFinished();
        }
        // Starts it with `args` (as `nobody` when `anotherUser`; with the
        // variables `environment` sets, "NAME=value") and waits for the
        // line that says how it began: "ready", or what a claim gave. That
        // line; empty when none came (why() says why).
        QByteArray start(const QStringList& args, bool anotherUser = false, const QStringList& environment = {})
        {
            if (anotherUser)
                asAnotherUser(process);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& variable : environment)
                env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(SHOP_HOLDER), args);
            const bool claims = args.contains(QStringLiteral("--claim")) || args.contains(QStringLiteral("--holder"));
            for (;;) {
                const QList<QByteArray> lines = said.split('\n');
                for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                    if (claims || lines[i] == "ready")
                        return lines[i];
                }
                if (!process.waitForReadyRead(20000))
                    return {};
                said += process.readAllStandardOutput();
            }
        }
        QByteArray why() { return process.readAllStandardError(); }
    };

    // Two new disks mounted in `dir` ("one" and "two"), each holding one
    // file that every user may read, of the same inode number; `why` says
    // why not when they could not be had so.
    struct SameInodeOnTwoDisks {
        testsupport::PrivateMount one;
        testsupport::PrivateMount two;
        QString other; // on "one"
        QString mine; // on "two"
        struct stat otherFile { };
        struct stat myFile { };
        QString why;

        explicit SameInodeOnTwoDisks(const QDir& dir)
            : one(testsupport::PrivateMount::Kind::OtherDisk, dir.filePath(QStringLiteral("one")))
            , two(testsupport::PrivateMount::Kind::OtherDisk, dir.filePath(QStringLiteral("two")))
            , other(dir.filePath(QStringLiteral("one/file")))
            , mine(dir.filePath(QStringLiteral("two/file")))
        {
            if (!one.isMounted() || !two.isMounted()) {
                why = one.reason() + two.reason();
                return;
            }
            for (const QString& file : {other, mine}) {
                QFile made(file);
                if (!made.open(QIODevice::WriteOnly) || ::chmod(QFile::encodeName(file).constData(), 0644) != 0)
                    why = QStringLiteral("%1 could not be made").arg(file);
            }
            if (!why.isEmpty() || !openToOthers({QFileInfo(other).path(), QFileInfo(mine).path()})
                || ::stat(QFile::encodeName(other).constData(), &otherFile) != 0
                || ::stat(QFile::encodeName(mine).constData(), &myFile) != 0)
                why = QStringLiteral("the two disks' files could not be made");
            else if (otherFile.st_ino != myFile.st_ino)
                why = QStringLiteral("the two new disks gave their first files different inode numbers");
        }
    };

    // A disk of the kind a row names, on `folder` while it lives: "this
    // disk" is the test's own temporary folder; "btrfs" an empty btrfs file
    // system made in a file and mounted (on a loop device) in the test's
    // own mount namespace. On btrfs the device /proc/locks names a file by
    // is not the st_dev stat gives. Where the machine cannot make one (not
    // root, no btrfs in the kernel, no mkfs.btrfs), `reason` says why.
    struct Disk {
        QTemporaryDir dir;
        QString folder;
        QString reason;
        bool mounted = false;
        explicit Disk(const QString& kind)
        {
            folder = dir.filePath(QStringLiteral("disk"));
            QDir().mkpath(folder);
            if (kind != QLatin1String("btrfs"))
                return;
            reason = mountBtrfs();
            if (!reason.isEmpty())
                folder.clear();
        }
        QString mountBtrfs()
        {
            if (geteuid() != 0)
                return QStringLiteral("mounting a btrfs disk needs root");
            if (const QString why = testsupport::enterPrivateMounts(); !why.isEmpty())
                return why;
            const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")};
            QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"));
            if (mkfs.isEmpty())
                mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"), sbin);
            if (mkfs.isEmpty())
                return QStringLiteral("no mkfs.btrfs (scripts/install-deps.sh installs btrfs-progs)");
            QFile known(QStringLiteral("/proc/filesystems"));
            if (known.open(QIODevice::ReadOnly) && !known.readAll().contains("\tbtrfs\n")) {
                QProcess::execute(QStringLiteral("modprobe"), {QStringLiteral("btrfs")});
                known.close();
                if (!known.open(QIODevice::ReadOnly) || !known.readAll().contains("\tbtrfs\n"))
                    return QStringLiteral("the kernel has no btrfs (modprobe btrfs did not load it)");
            }
            // The smallest btrfs mkfs.btrfs makes by default, as a sparse file.
            const QString image = dir.filePath(QStringLiteral("btrfs.img"));
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(128) << 20))
                return QStringLiteral("no room for the disk's file");
            file.close();
            const auto ran = [](const QString& program, const QStringList& args) {
                QProcess process;
                process.setProcessChannelMode(QProcess::MergedChannels);
                process.start(program, args);
                if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
                    || process.exitCode() != 0)
                    return QStringLiteral("%1 failed: %2")
                        .arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
                return QString();
            };
            if (const QString why = ran(mkfs, {QStringLiteral("-q"), QStringLiteral("-f"), image}); !why.isEmpty())
                return why;
            // mount(8) finds a free loop device and lets it go with the mount.
            if (const QString why = ran(QStringLiteral("mount"),
                                        {QStringLiteral("-t"), QStringLiteral("btrfs"), QStringLiteral("-o"),
                                         QStringLiteral("loop"), image, folder});
                !why.isEmpty())
                return why;
            mounted = true;
            struct statfs mountedHere { };
            if (::statfs(QFile::encodeName(folder).constData(), &mountedHere) != 0
                || mountedHere.f_type != BTRFS_SUPER_MAGIC)
                return QStringLiteral("the disk mounted is not btrfs");
            return QString();
        }
        ~Disk()
        {
            if (mounted)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        }
        // A new, empty file `name` on the disk that other users may read, as
        // a home open to others allows; empty when it cannot be made.
        QString fileOthersMayRead(const QString& name) const
        {
            const QString file = folder + QLatin1Char('/') + name;
            return QFile(file).open(QIODevice::WriteOnly) && openToOthers({dir.path(), folder})
                    && ::chmod(QFile::encodeName(file).constData(), 0644) == 0
                ? file
                : QString();
        }
    };

    // A start's claim on `shop` from a thread of its own while this thread's
    // events go on, the holder of a held lock found by `finder` (when given;
    // else as the program finds it). What it claimed, how long it took, how
    // often it looked for a holder, and whether it waited for a copy that
    // starts. A claim that does not end is given up (GivenUp): after 1,000
    // looks (far more than a wait of a few seconds gives, one look after
    // each pause), or 20 s past its wait; one that does not end even then
    // ends the test program. And the CPU time its thread spent in the claim.
    struct ClaimResult {
        SingleInstance::Claim claim = SingleInstance::Claim::GivenUp;
        std::chrono::milliseconds took{0};
        int looks = 0;
        bool waitedForAStart = false;
        std::chrono::microseconds cpu{0};
    };
    static std::chrono::microseconds threadCpuTime()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::microseconds(now.tv_nsec / 1000);
    }
    static ClaimResult claimInAThread(const QString& shop, std::chrono::milliseconds wait,
                                      const SingleInstance::HolderFinder& finder = {})
    {
        std::atomic<int> claimed{-1};
        std::atomic<int> looks{0};
        std::atomic<bool> waiting{false};
        std::atomic<SingleInstance*> start{nullptr};
        std::atomic<bool> release{false};
        std::atomic<qint64> took{0};
        std::atomic<qint64> cpu{0};
        QElapsedTimer since;
        const std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance instance(shop);
            instance.setHolderFinder([&](int fd, const QList<pid_t>& candidates) {
                // Called in the claim's own thread.
                if (++looks > 1000)
                    instance.giveUp();
                return finder ? finder(fd, candidates) : lockHolderOf(fd, candidates);
            });
            connect(
                &instance, &SingleInstance::waitingForAStart, &instance, [&waiting] { waiting = true; },
                Qt::DirectConnection);
            start = &instance;
            const std::chrono::microseconds cpuBefore = threadCpuTime();
            const SingleInstance::Claim result = instance.claim(wait);
            cpu = (threadCpuTime() - cpuBefore).count();
            took = since.elapsed();
            claimed = int(result);
            while (!release)
                QThread::msleep(5);
            start = nullptr;
        }));
        since.start();
        later->start();
        (void)QTest::qWaitFor([&claimed] { return claimed != -1; }, int(wait.count()) + 20000);
        if (claimed == -1) {
            if (SingleInstance* const waitingStart = start)
                QMetaObject::invokeMethod(waitingStart, &SingleInstance::giveUp, Qt::QueuedConnection);
            (void)QTest::qWaitFor([&claimed] { return claimed != -1; }, 20000);
            // One that is not even given up handles none of its events: its
            // thread cannot be ended, nor the test go on.
            if (claimed == -1)
                qFatal("The claim neither ended after its wait nor when given up: it loops without its events");
        }
        release = true;
        later->wait();
        return {SingleInstance::Claim(claimed.load()), std::chrono::milliseconds(took.load()), looks.load(),
                waiting.load(), std::chrono::microseconds(cpu.load())};
    }

private slots:
    void initTestCase() { initHost(); }

    // The system's list of locks, read for the flocks held on a file: only
    // its inode on one of the devices it may be named by counts (btrfs
    // names it by the file system's device, which is not stat's), only
    // locks held (not waited for), only flocks, each holder once. What
    // cannot be read is passed over.
    void flockHoldersInTheLockList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QList<dev_t>>("devices");
        QTest::addColumn<QList<pid_t>>("holders");
        const dev_t disk = ::makedev(0xfe, 0);
        const QByteArray held = "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF\n";
        QTest::newRow("held on the file's device") << held << QList<dev_t>{disk} << QList<pid_t>{4242};
        QTest::newRow("held shared") << QByteArray("7: FLOCK  ADVISORY  READ  4242 fe:00:1234 0 EOF\n")
                                     << QList<dev_t>{disk} << QList<pid_t>{4242};
        QTest::newRow("the same inode on another device")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF\n") << QList<dev_t>{disk} << QList<pid_t>{};
        QTest::newRow("another inode on the file's device")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 fe:00:12345 0 EOF\n") << QList<dev_t>{disk} << QList<pid_t>{};
        // btrfs: stat says 0:42, the list and the mount's line 0:41 (0x29).
        const QByteArray onBtrfs = "1: FLOCK  ADVISORY  WRITE 4242 00:29:1234 0 EOF\n";
        QTest::newRow("btrfs: named by the file system's device")
            << onBtrfs << QList<dev_t>{::makedev(0, 42), ::makedev(0, 41)} << QList<pid_t>{4242};
        QTest::newRow("btrfs: stat's device alone does not match")
            << onBtrfs << QList<dev_t>{::makedev(0, 42)} << QList<pid_t>{};
        QTest::newRow("devices past two hex digits")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 103:1a5:1234 0 EOF\n")
            << QList<dev_t>{::makedev(0x103, 0x1a5)} << QList<pid_t>{4242};
        QTest::newRow("any device when none is given")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF\n"
                          "2: FLOCK  ADVISORY  WRITE 4343 00:29:1234 0 EOF\n")
            << QList<dev_t>{} << QList<pid_t>{4242, 4343};
        QTest::newRow("a waiter holds nothing") << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF\n"
                                                              "1: -> FLOCK  ADVISORY  WRITE 4343 fe:00:1234 0 EOF\n")
                                                << QList<dev_t>{disk} << QList<pid_t>{4242};
        QTest::newRow("POSIX, OFD and lease locks are no flock")
            << QByteArray("1: POSIX  ADVISORY  WRITE 777 fe:00:1234 0 EOF\n"
                          "2: OFDLCK ADVISORY  WRITE -1 fe:00:1234 0 EOF\n"
                          "3: LEASE  ACTIVE    READ  778 fe:00:1234 0 EOF\n")
            << QList<dev_t>{disk} << QList<pid_t>{};
        QTest::newRow("shared by two, each once") << QByteArray("1: FLOCK  ADVISORY  READ  10 fe:00:1234 0 EOF\n"
                                                                "2: FLOCK  ADVISORY  READ  11 fe:00:1234 0 EOF\n"
                                                                "3: FLOCK  ADVISORY  READ  10 fe:00:1234 0 EOF\n")
                                                  << QList<dev_t>{disk} << QList<pid_t>{10, 11};
        QTest::newRow("the last line without its end") << QByteArray("1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF")
                                                       << QList<dev_t>{disk} << QList<pid_t>{4242};
        QTest::newRow("garbage lines around one that reads")
            << QByteArray("\n"
                          "garbage\n"
                          "1: FLOCK\n"
                          "1: FLOCK  ADVISORY  WRITE\n"
                          "1: FLOCK  ADVISORY  WRITE abc fe:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE -5 fe:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 0 fe:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 99999999999 fe:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 4242 <none>:0 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 4242 fe:00 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 4242 zz:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 4242 fe:00:-1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234x 0 EOF\n"
                          "1 FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF\n"
                          "1: FLOCK  MANDATORY WRITE 4242 fe:00:1234 0 EOF\n"
                          "1: FLOCK  ADVISORY  UNLCK 4242 fe:00:1234 0 EOF\n"
                          "\x01\xff\xfe 4242 fe:00:1234\n"
                          "9: FLOCK  ADVISORY  WRITE 5151 fe:00:1234 0 EOF\n")
            << QList<dev_t>{disk} << QList<pid_t>{5151};
        QTest::newRow("an empty list") << QByteArray() << QList<dev_t>{disk} << QList<pid_t>{};
    }
    void flockHoldersInTheLockList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QList<dev_t>, devices);
        QFETCH(QList<pid_t>, holders);
        QCOMPARE(flockHoldersIn(list, 1234, devices), holders);
    }

    // The device of the file system a mount shows, from its line in
    // /proc/self/mountinfo (decimal there), found by the mount's id.
    void fileSystemDeviceOfAMount_data()
    {
        QTest::addColumn<QByteArray>("mountInfo");
        QTest::addColumn<int>("mountId");
        QTest::addColumn<QString>("device"); // "major:minor"; empty: none
        const QByteArray mounts = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                  "680 28 0:99 / /other rw - tmpfs tmpfs rw\n"
                                  "68 47 0:41 / /tmp/btm rw,relatime - btrfs /dev/loop1 rw,subvol=/\n";
        QTest::newRow("the btrfs mount") << mounts << 68 << "0:41";
        QTest::newRow("the first line") << mounts << 28 << "254:0";
        QTest::newRow("no such mount (an id that begins another)") << mounts << 6 << "";
        QTest::newRow("a line that ends early") << QByteArray("68 47\n") << 68 << "";
        QTest::newRow("a device that does not read")
            << QByteArray("68 47 zero:41 / /mnt rw - btrfs x rw\n") << 68 << "";
        QTest::newRow("a device without its minor") << QByteArray("68 47 41 / /mnt rw - btrfs x rw\n") << 68 << "";
        QTest::newRow("nothing") << QByteArray() << 68 << "";
    }
    void fileSystemDeviceOfAMount()
    {
        QFETCH(QByteArray, mountInfo);
        QFETCH(int, mountId);
        QFETCH(QString, device);
        const std::optional<dev_t> found = fileSystemDeviceIn(mountInfo, mountId);
        QCOMPARE(found ? QStringLiteral("%1:%2").arg(::major(*found)).arg(::minor(*found)) : QString(), device);
    }

    // Who holds a flock on a file, found on every file system: a program
    // of this user (its process id), this process, another user's program
    // (a stranger), or nobody. On btrfs the system's list of locks names
    // the file by another device than stat: the holder is found all the
    // same, from the lock on the holder's own descriptor, and the list
    // matches by the device of the mount the file is on.
    void lockHolderOnEveryFileSystem_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("holder"); // "program", "this process", "another user", "nobody"
        for (const char* disk : {"this disk", "btrfs"}) {
            for (const char* holder : {"program", "this process", "another user", "nobody"})
                QTest::addRow("%s, %s", disk, holder) << QString::fromLatin1(disk) << QString::fromLatin1(holder);
        }
    }
    void lockHolderOnEveryFileSystem()
    {
        QFETCH(QString, disk);
        QFETCH(QString, holder);
        if (holder == QLatin1String("another user") && geteuid() != 0)
            QSKIP("switching to another user needs root");
        const Disk on(disk);
        if (on.folder.isEmpty())
            QSKIP(qPrintable(on.reason));
        const QString file = on.fileOthersMayRead(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(!file.isEmpty());
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        struct stat opened { };
        QVERIFY(::fstat(fd, &opened) == 0);

        QProcess program;
        const auto stopProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        int ownLock = -1;
        const auto releaseOwn = qScopeGuard([&ownLock] {
            if (ownLock >= 0)
                ::close(ownLock);
        });
        pid_t expectedPid = 0;
        if (holder == QLatin1String("program") || holder == QLatin1String("another user")) {
            if (holder == QLatin1String("another user")) {
                if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
                    QSKIP(qPrintable(why));
                asAnotherUser(program);
            }
            program.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--lock"), file});
            QVERIFY2(program.waitForReadyRead(20000) && program.readAllStandardOutput().contains("ready"),
                     program.readAllStandardError().constData());
            expectedPid = pid_t(program.processId());
        } else {
            ownLock = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(ownLock >= 0 && ::flock(ownLock, LOCK_EX | LOCK_NB) == 0);
            expectedPid = ::getpid();
            if (holder == QLatin1String("nobody")) {
                ::close(ownLock);
                ownLock = -1;
                expectedPid = 0;
            }
        }
        const bool strangers = holder == QLatin1String("another user");
        const bool held = expectedPid != 0;
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB) == 0, !held);
        if (!held)
            QVERIFY(::flock(fd, LOCK_UN) == 0);

        const LockHolder found = lockHolderOf(fd);
        QCOMPARE(found.kind, !held ? LockHolder::NotFound : strangers ? LockHolder::Stranger : LockHolder::ThisUser);
        QCOMPARE(found.pid, strangers ? 0 : expectedPid);
        // The lock on the holder's descriptor says it; no other process's.
        if (held)
            QCOMPARE(holdsFlockOn(expectedPid, opened), std::optional<bool>(true));
        if (expectedPid != ::getpid())
            QCOMPARE(holdsFlockOn(::getpid(), opened), std::optional<bool>(false));
        // The system's list names it by the device of the mount it is on;
        // on btrfs not by stat's.
        QFile locks(QStringLiteral("/proc/locks"));
        QVERIFY(locks.open(QIODevice::ReadOnly));
        const QByteArray list = locks.readAll();
        QCOMPARE(flockHoldersIn(list, opened.st_ino, lockListDevicesOf(fd)).contains(expectedPid), held);
        if (disk == QLatin1String("btrfs"))
            QVERIFY(!flockHoldersIn(list, opened.st_ino, {opened.st_dev}).contains(expectedPid));
    }

    // A program that holds a flock on another file of the same inode number
    // (on another disk) holds nothing of this file: the list names it on the
    // inode, its own descriptor's file says it is another.
    void aLockOnAnotherFileOfTheSameInodeIsNotTheHolders()
    {
        QTemporaryDir dir;
        const SameInodeOnTwoDisks disks(dir.path());
        if (!disks.why.isEmpty())
            QSKIP(qPrintable(disks.why));
        const QString& held = disks.other;
        const QString& mine = disks.mine;
        const struct stat& heldFile = disks.otherFile;
        const struct stat& myFile = disks.myFile;
        QProcess program;
        program.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--lock"), held});
        const auto stopProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QVERIFY2(program.waitForReadyRead(20000) && program.readAllStandardOutput().contains("ready"),
                 program.readAllStandardError().constData());
        const pid_t pid = pid_t(program.processId());
        QCOMPARE(holdsFlockOn(pid, heldFile), std::optional<bool>(true));
        QCOMPARE(holdsFlockOn(pid, myFile), std::optional<bool>(false));
        const int fd = ::open(QFile::encodeName(mine).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(lockHolderOf(fd).kind, LockHolder::NotFound);
    }

    // Another user's flock, whose descriptors the looking user cannot read,
    // counts by the system's list of locks alone, and only on the file's
    // own device: one on a file of the same inode number on another disk
    // is no holder of this file; one on this file is.
    void anotherUsersLockCountsOnlyOnTheFilesOwnDisk_data()
    {
        QTest::addColumn<bool>("onThisFile");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("the same inode number on another disk") << false << QByteArray("holder: none");
        QTest::newRow("this file") << true << QByteArray("holder: another user");
    }
    void anotherUsersLockCountsOnlyOnTheFilesOwnDisk()
    {
        QFETCH(bool, onThisFile);
        QFETCH(QByteArray, expected);
        if (geteuid() != 0)
            QSKIP("looking as another user needs root");
        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(openToOthers({dir.path()}));
        const SameInodeOnTwoDisks disks(dir.path());
        if (!disks.why.isEmpty())
            QSKIP(qPrintable(disks.why));

        // The holder: this test's own user (root), another user to the one
        // who looks (nobody), who cannot read its descriptors.
        StandIn holder;
        QVERIFY2(holder.start({QStringLiteral("--lock"), onThisFile ? disks.mine : disks.other}) == "ready",
                 holder.why().constData());
        StandIn looking;
        const QByteArray said = looking.start({QStringLiteral("--holder"), disks.mine}, true);
        QVERIFY2(!said.isEmpty(), looking.why().constData());
        QCOMPARE(said, expected);
    }

    // A start of a user who cannot read the descriptors of the shop's holder
    // (another user's) has the system's list of locks alone to go by, on
    // every file system: that list names the shop's file by the device of
    // the mount it is on, which on btrfs is not stat's. Another user's lock
    // on the shop's file stops no start; a lock of the start's own user's
    // does (its descriptors are its to read).
    void aStartThatCannotSeeTheHolderGoesByTheList_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("holderOfAnotherUser");
        QTest::addColumn<QByteArray>("expected");
        for (const char* disk : {"this disk", "btrfs"}) {
            QTest::addRow("%s, another user's lock", disk) << QString::fromLatin1(disk) << true << QByteArray("First");
            QTest::addRow("%s, a lock of the start's own user", disk)
                << QString::fromLatin1(disk) << false << QByteArray("NoAnswer");
        }
    }
    void aStartThatCannotSeeTheHolderGoesByTheList()
    {
        QFETCH(QString, disk);
        QFETCH(bool, holderOfAnotherUser);
        QFETCH(QByteArray, expected);
        if (geteuid() != 0)
            QSKIP("starting as another user needs root");
        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        const Disk on(disk);
        if (on.folder.isEmpty())
            QSKIP(qPrintable(on.reason));
        const QString shop = on.fileOthersMayRead(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(!shop.isEmpty());
        // The starting user's own runtime folder (`nobody`'s).
        QTemporaryDir places;
        const QString runtime = places.filePath(QStringLiteral("run"));
        QVERIFY(openToOthers({places.path()}) && QDir().mkpath(runtime));
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), 65534, 65534) == 0
                && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

        // The holder: this test's own user (root), another user to the
        // start; or the start's own user.
        StandIn holder;
        QVERIFY2(holder.start({QStringLiteral("--lock"), shop}, !holderOfAnotherUser) == "ready",
                 holder.why().constData());

        StandIn start;
        const QByteArray claimed =
            start.start({QStringLiteral("--claim"), shop}, true,
                        {QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("HOME=") + runtime});
        QVERIFY2(!claimed.isEmpty(), start.why().constData());
        QCOMPARE(claimed, expected);
    }

    // A second start on any file system ends: with the shop and the runtime
    // folders on the disk, a start hands over to the copy that holds the
    // shop where it can reach it (the same runtime folder), and where it
    // cannot (each started with a runtime folder of its own) gives up on it
    // once its wait is over, having looked again only after pauses.
    void aSecondStartEndsOnEveryFileSystem_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("sameRuntime");
        QTest::addColumn<SingleInstance::Claim>("expected");
        for (const char* disk : {"this disk", "btrfs"}) {
            QTest::addRow("%s, the same runtime folder", disk)
                << QString::fromLatin1(disk) << true << SingleInstance::Claim::HandedOver;
            QTest::addRow("%s, two runtime folders", disk)
                << QString::fromLatin1(disk) << false << SingleInstance::Claim::NoAnswer;
        }
    }
    void aSecondStartEndsOnEveryFileSystem()
    {
        QFETCH(QString, disk);
        QFETCH(bool, sameRuntime);
        QFETCH(SingleInstance::Claim, expected);
        const Disk on(disk);
        if (on.folder.isEmpty())
            QSKIP(qPrintable(on.reason));
        const QString shop = on.folder + QStringLiteral("/mervato.db.sqlite");
        const QString first = on.folder + QStringLiteral("/runtime-first");
        const QString second = sameRuntime ? first : on.folder + QStringLiteral("/runtime-second");
        for (const QString& runtime : {first, second})
            QVERIFY(QDir().mkpath(runtime) && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), first);
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--claim"), shop});
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        QVERIFY2(holder.waitForReadyRead(20000) && holder.readAllStandardOutput().trimmed() == "First",
                 holder.readAllStandardError().constData());
        holder.write("started\n");
        // It answers from now on where it listens.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SingleInstance::serverNames(shop, first + "/mervato").value(0)),
                                 20000);

        const EnvironmentSet runtime("XDG_RUNTIME_DIR", second);
        constexpr std::chrono::milliseconds wait(500);
        const ClaimResult result = claimInAThread(shop, wait);
        QCOMPARE(result.claim, expected);
        if (expected == SingleInstance::Claim::NoAnswer)
            QVERIFY2(result.took >= wait, qPrintable(QString::number(result.took.count())));
    }

    // A start that finds the shop held ends once its wait is over, "no
    // answer", and rests between its looks meanwhile (its CPU time while it
    // waits is a small part of the time it waits; a loop without a pause
    // takes a whole core), whatever holds the shop:
    // - nobody found (whichever lock is held: the shop's file, or either of
    //   the lock files only a copy of this user's can hold), a look after
    //   each pause;
    // - a program of this user that never answers: not listening, or
    //   taking the question and leaving it unanswered;
    // - copies that end as they are looked at, another taking the shop at
    //   once: the lock freed at every look, and held again by the file at
    //   its path. A few such looks go in a row without a pause, then a
    //   pause each time, and a few more once the wait is over.
    void aClaimOnAHeldShopEndsAfterItsWaitAndRests_data()
    {
        QTest::addColumn<QString>("holder"); // "nobody found", "silent", "listening", "replaced at every look"
        QTest::addColumn<int>("held"); // -1: the shop's file; else the lock after name 0 or 1
        QTest::newRow("nobody found, the shop's file held") << "nobody found" << -1;
        QTest::newRow("nobody found, the lock after the path held") << "nobody found" << 0;
        QTest::newRow("nobody found, the lock after the file held") << "nobody found" << 1;
        QTest::newRow("a program that never answers, not listening") << "silent" << 0;
        QTest::newRow("a program that takes the question and never answers") << "listening" << 0;
        QTest::newRow("the lock freed and taken again at every look") << "replaced at every look" << 0;
    }
    void aClaimOnAHeldShopEndsAfterItsWaitAndRests()
    {
        QFETCH(QString, holder);
        QFETCH(int, held);
        if (holder == QLatin1String("replaced at every look") && geteuid() != 0)
            QSKIP("watching the opens of a folder needs root");
        const OwnRuntime runtime;
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        const QString locked = held < 0 ? shop : names[held].chopped(7) + QStringLiteral(".lock");

        int fd = -1;
        const auto release = qScopeGuard([&fd] {
            if (fd >= 0)
                ::close(fd);
        });
        StandIn program;
        SingleInstance::HolderFinder finder;
        if (holder == QLatin1String("nobody found")) {
            fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
            finder = [](int, const QList<pid_t>&) { return LockHolder{}; };
        } else {
            QStringList args{QStringLiteral("--replace-when-opened"), locked};
            if (holder != QLatin1String("replaced at every look")) {
                QVERIFY(QFile(locked).open(QIODevice::WriteOnly));
                args = QStringList{QStringLiteral("--lock"), locked};
            }
            if (holder == QLatin1String("listening"))
                args << QStringLiteral("--listen-path") << names[0] << QStringLiteral("--listen-path") << names[1];
            if (program.start(args) != "ready") {
                program.process.waitForFinished(20000);
                const QByteArray why = program.why();
                if (holder == QLatin1String("replaced at every look") && why.contains("no watch on opens"))
                    QSKIP(why.constData());
                QFAIL(why.constData());
            }
        }

        constexpr std::chrono::milliseconds wait(500);
        const ClaimResult result = claimInAThread(shop, wait, finder);
        // How often it looked: for a holder (the finder asked), or, where
        // the lock is replaced, at the lock's file.
        int looks = result.looks;
        const bool replaced = holder == QLatin1String("replaced at every look");
        if (replaced) {
            program.process.closeWriteChannel();
            QVERIFY(program.process.waitForFinished(20000));
            const QByteArray said = program.process.readAllStandardOutput();
            QVERIFY2(said.contains("looks: "), said.constData());
            looks = said.mid(said.indexOf("looks: ") + 7).trimmed().toInt();
        }
        const QString seen = QStringLiteral("%1 ms, %2 ms of CPU, %3 looks")
                                 .arg(result.took.count())
                                 .arg(double(result.cpu.count()) / 1000.0)
                                 .arg(looks);
        QCOMPARE(result.claim, SingleInstance::Claim::NoAnswer);
        QVERIFY2(result.took >= wait && result.took < wait + std::chrono::seconds(3), qPrintable(seen));
        // At rest while it waits: a quarter of the time at most (a loop
        // that never pauses spends all of it, or all it is given).
        QVERIFY2(result.cpu * 4 < result.took, qPrintable(seen));
        // A look after each pause of 20 ms at most (a timer may end a little
        // early), a few in a row where the lock was freed as it was looked
        // at, and a few once the wait is over.
        const int pauses = int(wait.count() / 20);
        if (holder == QLatin1String("nobody found"))
            QVERIFY2(looks >= 2 && looks <= 2 * pauses + 4, qPrintable(seen));
        QVERIFY2(looks <= 2 * pauses + 12, qPrintable(seen));
        // Every look found the lock freed, and the start kept looking.
        if (replaced)
            QVERIFY2(looks >= pauses / 2, qPrintable(seen));
    }

    // A copy killed while it was starting leaves its line ("starting" and
    // its process id) in its lock files; a process of this user then holds
    // the shop's file only. A line counts only when it names the process
    // that holds the lock: a later start does not wait for any other as
    // for a copy that starts, and ends, "no answer", once its wait is over.
    // Nor does a start take the system's list of locks at its word: the
    // process it names took the lock, but it may have handed its
    // descriptor on since (here to the holder) and ended, or live on
    // holding nothing. Whatever a line or the list names, a holder that is
    // not found is no copy that starts.
    void aLineThatIsNotTheHoldersIsNotWaitedFor_data()
    {
        QTest::addColumn<QString>("line"); // whose line: "a killed copy", "the taker", "an idle process"
        QTest::addColumn<QString>("taker"); // who took the holder's lock: "" (itself), "gone", "idle"
        QTest::newRow("a killed copy's line, a program holding the shop's file") << "a killed copy"
                                                                                 << "";
        QTest::newRow("a killed copy's line, the lock's taker gone") << "a killed copy"
                                                                     << "gone";
        QTest::newRow("the line of the lock's taker, gone") << "the taker"
                                                            << "gone";
        QTest::newRow("the line of the lock's taker, which holds nothing now") << "the taker"
                                                                               << "idle";
        QTest::newRow("the line of a live process that holds nothing, the lock's taker gone") << "an idle process"
                                                                                              << "gone";
    }
    void aLineThatIsNotTheHoldersIsNotWaitedFor()
    {
        QFETCH(QString, line);
        QFETCH(QString, taker);
        const OwnRuntime runtime;
        QTemporaryDir dir;
        const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
        QProcess killed;
        killed.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--claim"), shop});
        QVERIFY2(killed.waitForReadyRead(20000) && killed.readAllStandardOutput().trimmed() == "First",
                 killed.readAllStandardError().constData());
        const QByteArray killedLine = "starting " + QByteArray::number(killed.processId()) + '\n';
        killed.kill();
        QVERIFY(killed.waitForFinished());
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        QStringList lockFiles;
        for (const QString& name : names) {
            lockFiles << name.chopped(7) + QStringLiteral(".lock");
            QFile lockFile(lockFiles.last());
            QVERIFY(lockFile.open(QIODevice::ReadOnly));
            QCOMPARE(lockFile.readAll(), killedLine);
        }

        StandIn holder;
        QStringList holds{QStringLiteral("--lock"), shop};
        if (!taker.isEmpty())
            holds = QStringList{QStringLiteral("--taken-by-child"), taker} + holds;
        QVERIFY2(holder.start(holds) == "ready", holder.why().constData());
        qint64 takerPid = 0;
        if (!taker.isEmpty()) {
            takerPid = holder.said.mid(holder.said.indexOf("taker: ") + 7).split('\n').value(0).toLongLong();
            QVERIFY2(takerPid > 0, holder.said.constData());
            // The list names the taker, not the process that holds the lock.
            QFile locks(QStringLiteral("/proc/locks"));
            QVERIFY(locks.open(QIODevice::ReadOnly));
            struct stat file { };
            QVERIFY(::stat(QFile::encodeName(shop).constData(), &file) == 0);
            const QList<pid_t> listed = flockHoldersIn(locks.readAll(), file.st_ino, {});
            QVERIFY(listed.contains(pid_t(takerPid)) && !listed.contains(pid_t(holder.process.processId())));
            QCOMPARE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(takerPid)), taker == QLatin1String("idle"));
        }
        StandIn idle;
        qint64 named = 0;
        if (line == QLatin1String("the taker")) {
            named = takerPid;
        } else if (line == QLatin1String("an idle process")) {
            QVERIFY2(idle.start({}) == "ready", idle.why().constData());
            named = idle.process.processId();
        }
        for (const QString& path : named ? lockFiles : QStringList()) {
            QFile lockFile(path);
            QVERIFY(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(lockFile.write("starting " + QByteArray::number(named) + '\n') > 0);
        }

        constexpr std::chrono::milliseconds wait(500);
        const ClaimResult result = claimInAThread(shop, wait);
        QCOMPARE(result.claim, SingleInstance::Claim::NoAnswer);
        QVERIFY(!result.waitedForAStart);
        QVERIFY2(result.took < wait + std::chrono::seconds(3), qPrintable(QString::number(result.took.count())));
    }
};

QTEST_GUILESS_MAIN(TestHostLockHolder)
#include "tst_host_lock_holder.moc"
