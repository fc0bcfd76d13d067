// Where the one-program guard keeps the shop's names and lock files: the
// same names however the shop's path is written, a folder of this user's
// own, and nothing planted in a folder open to others counts.
#include "host_fixture.h"

class TestHostShopNames : public HostFixture {
    Q_OBJECT

private:
    // A /tmp of the test's own while it lives: an empty file system mounted
    // on it in the test's own mount namespace, seen by the programs it
    // starts. What the guard keeps in /tmp is then the test's, whatever
    // other programs on the machine keep in the real one. Folders made
    // before it are hidden under it: make the test's after.
    struct PrivateTmp {
        QString reason;
        bool mounted = false;
        PrivateTmp()
        {
            reason = testsupport::enterPrivateMounts();
            if (!reason.isEmpty())
                return;
            // The programs the tests start (and their libraries) are in the
            // build tree: when that lies under /tmp, its top folder is
            // mounted again at its own path in the new /tmp.
            const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
            QByteArray kept;
            if (program.startsWith("/tmp/"))
                kept = "/tmp/" + program.mid(5).split('/').value(0);
            const int keptFolder = kept.isEmpty() ? -1 : ::open(kept.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const auto closeKept = qScopeGuard([keptFolder] {
                if (keptFolder >= 0)
                    ::close(keptFolder);
            });
            if (::mount("mervato-tmp", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=256m") != 0) {
                reason = QStringLiteral("no file system of its own on /tmp (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            mounted = true;
            if (keptFolder >= 0) {
                const QByteArray from = "/proc/self/fd/" + QByteArray::number(keptFolder);
                if (::mkdir(kept.constData(), 0755) != 0
                    || ::mount(from.constData(), kept.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                    reason = QStringLiteral("the build tree under /tmp could not be kept (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
                    ::umount2("/tmp", MNT_DETACH);
                    mounted = false;
                }
            }
        }
        ~PrivateTmp()
        {
            if (mounted)
                ::umount2("/tmp", MNT_DETACH);
        }
    };

    // The entries of `folder` and their owners ("name:uid"), sorted.
    static QStringList ownedEntries(const QString& folder)
    {
        QStringList entries;
        const QDir dir(folder);
        for (const QString& name :
             dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            struct stat entry { };
            ::lstat(QFile::encodeName(dir.filePath(name)).constData(), &entry);
            entries << name + QLatin1Char(':') + QString::number(entry.st_uid);
        }
        entries.sort();
        return entries;
    }

private slots:
    void initTestCase() { initHost(); }

    // The names (and the lock files named alike) are the shop's, however
    // its path is written: through a symbolic link to its folder or to the
    // file, or with relative parts. A hard link under another name in another
    // folder is the same file: its name after the file is the same. They
    // live in this user's own folder, never beside the shop.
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
        const QString own = m_runtime.filePath(QStringLiteral("mervato"));
        QCOMPARE(SingleInstance::ownFolder(), own);
        const QStringList names = SingleInstance::serverNames(shop);
        QCOMPARE(names.size(), 2);
        QVERIFY(names[0] != names[1]);
        for (const QString& name : names)
            QCOMPARE(QFileInfo(name).absolutePath(), own);
        for (const QString& same :
             {QStringLiteral("linked/mervato.db.sqlite"), QStringLiteral("Documents/../Documents/mervato.db.sqlite"),
              QStringLiteral("other/link-to-file.sqlite")})
            QCOMPARE(SingleInstance::serverNames(dir.filePath(same)), names);
        const QStringList hard = SingleInstance::serverNames(dir.filePath(QStringLiteral("other/hard.sqlite")));
        QCOMPARE(hard.size(), 2);
        QVERIFY(hard[0] != names[0]);
        QCOMPARE(hard[1], names[1]);
        // A shop not made yet has the name after its path only.
        const QString later = dir.filePath(QStringLiteral("new/mervato.db.sqlite"));
        const QStringList laterNames = SingleInstance::serverNames(later);
        QCOMPARE(laterNames.size(), 1);
        QVERIFY(laterNames[0] != names[0]);
        // In another folder of this user's own, the same names there.
        QCOMPARE(SingleInstance::serverNames(shop, dir.path()).first(), dir.filePath(QFileInfo(names[0]).fileName()));
    }

    // This user's own folder for the guard: a real folder of this user's
    // that no one else may write in, in a folder no other user may rename
    // it in. Anything else is refused and left as it was. What other users
    // put in it (while it was open to them, or left) goes, whatever it is,
    // before it is used; what this user made there stays.
    void ownFolderCases_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("mode"); // of the folder, where the setup makes it; of the base, "open base"
        QTest::addColumn<bool>("planted"); // another user's entries in it
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing: made") << "missing" << 0 << false << true;
        QTest::newRow("this user's, open to others: closed") << "made" << 0777 << false << true;
        QTest::newRow("this user's, open to all, another user's entries in it") << "made" << 0777 << true << true;
        QTest::newRow("this user's, open to all and sticky, another user's entries in it")
            << "made" << 01777 << true << true;
        QTest::newRow("this user's, open to its group, another user's entries in it") << "made" << 0770 << true << true;
        QTest::newRow("this user's, open to others but not its group, another user's entries in it")
            << "made" << 0703 << true << true;
        QTest::newRow("this user's, closed, another user's entries left in it") << "made" << 0700 << true << true;
        QTest::newRow("in a sticky folder open to all") << "sticky base" << 0 << false << true;
        QTest::newRow("a link to a folder of this user's") << "link" << 0 << false << false;
        QTest::newRow("a file in its place") << "file" << 0 << false << false;
        QTest::newRow("another user's folder") << "other owner" << 0 << false << false;
        QTest::newRow("in a folder open to all, not sticky") << "open base" << 0777 << false << false;
        QTest::newRow("in a folder open to others but not its group, not sticky")
            << "open base" << 0703 << false << false;
        QTest::newRow("in another user's folder") << "other base" << 0 << false << false;
        QTest::newRow("no folder to be in") << "no base" << 0 << false << false;
    }
    void ownFolderCases()
    {
        QFETCH(QString, setup);
        QFETCH(int, mode);
        QFETCH(bool, planted);
        QFETCH(bool, accepted);
        if ((planted || setup.startsWith(QLatin1String("other"))) && geteuid() != 0)
            QSKIP("making another user's files needs root");
        QTemporaryDir dir;
        QString base = dir.filePath(QStringLiteral("base"));
        QVERIFY(QDir().mkpath(base));
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0700) == 0);
        const QString folder = base + QStringLiteral("/mervato");
        const QByteArray raw = QFile::encodeName(folder);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
        if (setup == QLatin1String("made")) {
            QVERIFY(::mkdir(raw.constData(), 0700) == 0 && ::chmod(raw.constData(), mode_t(mode)) == 0);
        } else if (setup == QLatin1String("sticky base")) {
            QVERIFY(::chmod(QFile::encodeName(base).constData(), 01777) == 0);
        } else if (setup == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (setup == QLatin1String("file")) {
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("other owner")) {
            QVERIFY(::mkdir(raw.constData(), 0700) == 0 && ::chown(raw.constData(), 65534, 65534) == 0);
        } else if (setup == QLatin1String("open base")) {
            QVERIFY(::chmod(QFile::encodeName(base).constData(), mode_t(mode)) == 0);
        } else if (setup == QLatin1String("other base")) {
            QVERIFY(::chown(QFile::encodeName(base).constData(), 65534, 65534) == 0);
        } else if (setup == QLatin1String("no base")) {
            base = dir.filePath(QStringLiteral("none"));
        }
        QStringList kept;
        if (planted) {
            // This user's lock file stays; another user's lock file, link,
            // pipe and folder (with a file in it) go, and so does a second
            // name made for a file of this user's elsewhere (the file stays).
            const QDir in(folder);
            QVERIFY(QFile(in.filePath(QStringLiteral("shop-mine.lock"))).open(QIODevice::WriteOnly));
            kept << QStringLiteral("shop-mine.lock:%1").arg(geteuid());
            const QByteArray lock = QFile::encodeName(in.filePath(QStringLiteral("shop-planted.lock")));
            QVERIFY(QFile(QFile::decodeName(lock)).open(QIODevice::WriteOnly));
            const QByteArray link = QFile::encodeName(in.filePath(QStringLiteral("file-planted.socket")));
            QVERIFY(::symlink("/etc/passwd", link.constData()) == 0);
            const QByteArray pipe = QFile::encodeName(in.filePath(QStringLiteral("shop-pipe.lock")));
            QVERIFY(::mkfifo(pipe.constData(), 0666) == 0);
            const QByteArray inner = QFile::encodeName(in.filePath(QStringLiteral("inner")));
            QVERIFY(::mkdir(inner.constData(), 0700) == 0);
            QVERIFY(QFile(QFile::decodeName(inner) + QStringLiteral("/x")).open(QIODevice::WriteOnly));
            for (const QByteArray& path : {lock, pipe, inner, inner + "/x"})
                QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
            QVERIFY(::lchown(link.constData(), 65534, 65534) == 0);
            const QByteArray mine = QFile::encodeName(elsewhere + QStringLiteral("/mine"));
            QVERIFY(QFile(QFile::decodeName(mine)).open(QIODevice::WriteOnly));
            QVERIFY(
                ::link(mine.constData(), QFile::encodeName(in.filePath(QStringLiteral("file-1-2.lock"))).constData())
                == 0);
            QCOMPARE(ownedEntries(folder).size(), 6);
        }
        QFileInfo before(folder);
        const QString got = SingleInstance::ownFolderIn(base, QStringLiteral("mervato"));
        if (!accepted) {
            QCOMPARE(got, QString());
            // Left as it was: nothing made, no mode changed.
            QCOMPARE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(), before.exists() || before.isSymLink());
            if (before.exists() && !before.isSymLink())
                QCOMPARE(QFileInfo(folder).permissions(), before.permissions());
            return;
        }
        QCOMPARE(got, folder);
        struct stat made { };
        QVERIFY(::lstat(raw.constData(), &made) == 0);
        QVERIFY(S_ISDIR(made.st_mode));
        QCOMPARE(made.st_uid, geteuid());
        QCOMPARE(made.st_mode & 07777, 0700u);
        QCOMPARE(ownedEntries(folder), kept);
        if (planted)
            QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/mine")));
    }

    // The guard's folder found open to others (0777, 1777 as /tmp is, or
    // 0703: others but not its group), in each place it can be (the runtime
    // folder, /tmp, the home's cache, the places before it refused as a link
    // or another user's): another user put there, while it was open, lock
    // files named after the shop and holds them, listens on the shop's names
    // answering "forward", and locks the shop's file too. None of it counts:
    // the first start closes the folder and holds the shop in files of its
    // own, and a second start hands over to it. What stood at the places
    // refused is left as it was.
    void plantedInAnOpenFolderCountsForNothing_data()
    {
        QTest::addColumn<QString>("place"); // "runtime", "tmp", "cache"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("refused"); // what stands at a place before it
        QTest::newRow("$XDG_RUNTIME_DIR/mervato open to all") << "runtime" << 0777 << "";
        QTest::newRow("$XDG_RUNTIME_DIR/mervato open to all, sticky") << "runtime" << 01777 << "";
        QTest::newRow("/tmp/mervato-<uid> open to all") << "tmp" << 0777 << "";
        QTest::newRow("/tmp/mervato-<uid> open to all, sticky") << "tmp" << 01777 << "";
        QTest::newRow("/tmp/mervato-<uid> open to others but not its group") << "tmp" << 0703 << "";
        QTest::newRow("/tmp/mervato-<uid> open to all, $XDG_RUNTIME_DIR/mervato a link")
            << "tmp" << 0777 << "runtime link";
        QTest::newRow("/tmp/mervato-<uid> open to all, $XDG_RUNTIME_DIR/mervato another user's")
            << "tmp" << 0777 << "runtime other";
        QTest::newRow("~/.cache/mervato-run open to all, /tmp/mervato-<uid> a link") << "cache" << 0777 << "tmp link";
        QTest::newRow("~/.cache/mervato-run open to all and sticky, /tmp/mervato-<uid> another user's")
            << "cache" << 01777 << "tmp other";
    }
    void plantedInAnOpenFolderCountsForNothing()
    {
        QFETCH(QString, place);
        QFETCH(int, mode);
        QFETCH(QString, refused);
        if (geteuid() != 0)
            QSKIP("another user's files and programs need root");
        const PrivateTmp tmp;
        if (!tmp.mounted)
            QSKIP(qPrintable(tmp.reason));
        QTemporaryDir dir;
        QVERIFY(openToOthers({dir.path()}));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString documents = home + QStringLiteral("/Documents");
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(documents) && QDir().mkpath(runtime));
        // Each place's base may be read by others (not written).
        QVERIFY(openToOthers({home, documents, runtime}));
        const EnvironmentSet setHome("HOME", home);
        const EnvironmentSet setRuntime(
            "XDG_RUNTIME_DIR",
            place == QLatin1String("runtime") || refused.startsWith(QLatin1String("runtime")) ? runtime : QString());
        const QString atTmp = QStringLiteral("/tmp/mervato-%1").arg(geteuid());
        const QString placeFolder = place == QLatin1String("runtime") ? runtime + QStringLiteral("/mervato")
            : place == QLatin1String("tmp")                           ? atTmp
                                                                      : home + QStringLiteral("/.cache/mervato-run");
        // What stands before it.
        const QString refusedFolder =
            refused.startsWith(QLatin1String("runtime")) ? runtime + QStringLiteral("/mervato") : atTmp;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
        if (refused.endsWith(QLatin1String("link"))) {
            QVERIFY(QFile::link(elsewhere, refusedFolder));
        } else if (refused.endsWith(QLatin1String("other"))) {
            QVERIFY(QDir().mkpath(refusedFolder));
            QVERIFY(::chown(QFile::encodeName(refusedFolder).constData(), 65534, 65534) == 0);
        }
        // What a refused place is: a link and where it leads, or a folder,
        // its owner and mode.
        const auto standing = [&refusedFolder] {
            struct stat at { };
            ::lstat(QFile::encodeName(refusedFolder).constData(), &at);
            return QStringList{QFile::symLinkTarget(refusedFolder), QString::number(at.st_uid),
                               QString::number(at.st_mode, 8)};
        };
        const QStringList refusedBefore = standing();

        QVERIFY(QDir().mkpath(placeFolder));
        QVERIFY(::chmod(QFile::encodeName(placeFolder).constData(), mode_t(mode)) == 0);
        const QString shop = documents + QStringLiteral("/mervato.db.sqlite");
        QVERIFY(QFile(shop).open(QIODevice::WriteOnly));
        const QStringList names = SingleInstance::serverNames(shop, placeFolder);
        QCOMPARE(names.size(), 2);
        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess stranger;
        asAnotherUser(stranger);
        stranger.start(QStringLiteral(SHOP_HOLDER),
                       {QStringLiteral("--make-lock"), names[0].chopped(7) + QStringLiteral(".lock"),
                        QStringLiteral("--make-lock"), names[1].chopped(7) + QStringLiteral(".lock"),
                        QStringLiteral("--lock"), shop, QStringLiteral("--answer"), QStringLiteral("--listen-path"),
                        names[0], QStringLiteral("--listen-path"), names[1]});
        const auto stopStranger = qScopeGuard([&stranger] {
            stranger.kill();
            stranger.waitForFinished();
        });
        QVERIFY2(stranger.waitForReadyRead(20000) && stranger.readAllStandardOutput().contains("ready"),
                 stranger.readAllStandardError().constData());
        QCOMPARE(ownedEntries(placeFolder).filter(QStringLiteral(":65534")).size(), 4);

        SingleInstance first(shop);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.markStarted();
        int asked = 0;
        connect(&first, &SingleInstance::activationRequested, this, [&asked] { ++asked; });
        QCOMPARE(laterClaim(shop), SingleInstance::Claim::HandedOver);
        QCOMPARE(asked, 1);

        // The folder used is the one found open, closed now, and holds what
        // this user made only; what stood before it is as it was.
        QCOMPARE(SingleInstance::ownFolder(), placeFolder);
        struct stat folder { };
        QVERIFY(::lstat(QFile::encodeName(placeFolder).constData(), &folder) == 0);
        QCOMPARE(folder.st_mode & 07777, 0700u);
        QStringList own;
        for (const QString& name : names) {
            own << QFileInfo(name).fileName() + QStringLiteral(":%1").arg(geteuid())
                << QFileInfo(name).completeBaseName() + QStringLiteral(".lock:%1").arg(geteuid());
        }
        own.sort();
        QCOMPARE(ownedEntries(placeFolder), own);
        if (!refused.isEmpty())
            QCOMPARE(standing(), refusedBefore);
    }

    // A user who is not root cannot empty what another user made in a
    // folder of its own while it was open (that user's folder, closed to
    // others): the folder is then not used at all.
    void aFolderThatCannotBeEmptiedIsNotUsed()
    {
        if (geteuid() != 0)
            QSKIP("making two other users' files needs root");
        QTemporaryDir dir;
        QVERIFY(openToOthers({dir.path()}));
        const QString base = dir.filePath(QStringLiteral("base"));
        const QString folder = base + QStringLiteral("/mervato");
        const QString inner = folder + QStringLiteral("/inner");
        QVERIFY(QDir().mkpath(inner));
        QVERIFY(QFile(inner + QStringLiteral("/x")).open(QIODevice::WriteOnly));
        // The folder is the user nobody's (65534), open to all; what is in it
        // another user's (65533), closed to nobody.
        for (const QString& path : {base, folder})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        for (const QString& path : {inner, inner + QStringLiteral("/x")})
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65533, 65533) == 0);
        QVERIFY(::chmod(QFile::encodeName(inner).constData(), 0700) == 0);

        if (const QString why = testsupport::whyOthersCannotRun(QStringLiteral(SHOP_HOLDER)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess asNobody;
        asAnotherUser(asNobody);
        asNobody.start(QStringLiteral(SHOP_HOLDER), {QStringLiteral("--own-folder"), folder});
        QVERIFY(asNobody.waitForFinished(20000));
        QCOMPARE(asNobody.readAllStandardOutput().trimmed(), QByteArray("own:"));
        QVERIFY(QFileInfo::exists(inner + QStringLiteral("/x")));
        // As root, who may remove it, the same folder is emptied of it
        // (root's folder here: made root's).
        QVERIFY(::chown(QFile::encodeName(base).constData(), geteuid(), getegid()) == 0);
        QVERIFY(::chown(QFile::encodeName(folder).constData(), geteuid(), getegid()) == 0);
        QCOMPARE(SingleInstance::ownFolderIn(base, QStringLiteral("mervato")), folder);
        QCOMPARE(ownedEntries(folder), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHostShopNames)
#include "tst_host_shop_names.moc"
