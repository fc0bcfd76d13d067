#include "host_splash.h"
#include "host_utils.h"
#include "lock_holder.h"
#include "plugin_registrant.h"
#include "single_instance.h"
#include "title_bar.h"

#include "../support/read_only_mount.h"
#include "../support/unreadable_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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
    // Its runtime folder is this test's (initTestCase), the same for every
    // program a test starts, as a user's session gives one to every program.
    static QProcessEnvironment environment(const QTemporaryDir& recordDir, const QStringList& extraEnv)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FAKE_APP_RECORD"), recordDir.filePath(QStringLiteral("record.txt")));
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
    static void startStaying(Running& running, const QString& program, const QString& home,
                             const QStringList& extraEnv = {})
    {
        running.process.setProcessEnvironment(
            environment(running.recordDir,
                        QStringList{QStringLiteral("HOME=") + home, QStringLiteral("FAKE_APP_STAY=1")} + extraEnv));
        QObject::connect(&running.process, &QProcess::readyReadStandardError, &running.process,
                         [&running] { running.err += running.process.readAllStandardError(); });
        running.process.start(program);
    }
    // Started as above, and on screen (minimized) once this returns.
    static void startShown(Running& running, const QString& program, const QString& home,
                           const QStringList& extraEnv = {})
    {
        startStaying(running, program, home, extraEnv);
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

    // ---- another user ------------------------------------------------------------------
    // Runs a child process as `nobody` (only root may switch users).
    static void asAnotherUser(QProcess& process)
    {
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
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
    // Opens `paths` (folders) to other users' reads, as a home shared with
    // others allows.
    static bool openToOthers(const QStringList& paths)
    {
        for (const QString& path : paths) {
            if (::chmod(QFile::encodeName(path).constData(), 0755) != 0)
                return false;
        }
        return true;
    }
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

    // ---- the real program on a plain X server -------------------------------------------
    // One X server (Xvfb) for the tests that need a window manager's close
    // button; started on first use, on a display number it chooses itself.
    std::unique_ptr<QProcess> m_xServer;
    QString m_display;

    // The display, or empty with `why` set when the tests cannot have one.
    QString xDisplay(QString* why)
    {
        if (!m_display.isEmpty())
            return m_display;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
            return {};
        }
        if (QByteArray(X_WINDOW).isEmpty()) {
            *why = QStringLiteral("x_window was not built: no xcb headers (libxcb1-dev)");
            return {};
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            *why = QStringLiteral("xdotool is not installed (scripts/install-deps.sh installs it)");
            return {};
        }
        m_xServer = std::make_unique<QProcess>();
        m_xServer->setProcessChannelMode(QProcess::SeparateChannels);
        m_xServer->start(xvfb,
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // It writes its display number once it takes connections.
        QByteArray number;
        while (!number.contains('\n') && m_xServer->waitForReadyRead(30000))
            number += m_xServer->readAllStandardOutput();
        if (!number.contains('\n')) {
            *why = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_xServer->readAllStandardError());
            m_xServer.reset();
            return {};
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        // For the helpers that act on it (x_window, xdotool).
        qputenv("DISPLAY", m_display.toLatin1());
        return m_display;
    }

    // The real program (build/mervato with its library) on the X server, on
    // the shop in `home`, its log lines kept as they come.
    struct RealProgram {
        QProcess process;
        QByteArray err;
        bool said(const QByteArray& line) const { return err.contains(line); }
        ~RealProgram()
        {
            process.kill();
            process.waitForFinished();
        }
    };
    void startReal(RealProgram& program, const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("HOME"), home);
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.remove(QLatin1String(xdg));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        program.process.setProcessEnvironment(env);
        QObject::connect(&program.process, &QProcess::readyReadStandardError, &program.process,
                         [&program] { program.err += program.process.readAllStandardError(); });
        program.process.start(QStringLiteral(MERVATO_BINARY));
    }
    // What x_window says of the program's window; false while the program
    // has no window on the screen (or no button of that colour shows).
    static bool xWindow(const QProcess& program, const QStringList& args, QByteArray* said = nullptr)
    {
        QProcess helper;
        helper.start(QStringLiteral(X_WINDOW),
                     QStringList{args.first(), QString::number(program.processId())} + args.mid(1));
        const bool ok =
            helper.waitForFinished(20000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
        if (said)
            *said = helper.readAllStandardOutput();
        return ok;
    }
    // The window manager's close button on the program's window.
    static bool pressClose(const QProcess& program) { return xWindow(program, {QStringLiteral("close")}); }
    // Whether a warning notice shows on the program's window: the wide
    // orange box, white words on it, that says why the program stays.
    static bool noticeShows(const QProcess& program)
    {
        return xWindow(program, {QStringLiteral("find"), QStringLiteral("FF9800")});
    }
    // Presses "خروج" in the exit question, once it shows: the only wide
    // button in the danger red. The pointer is moved off it first (an
    // earlier press may have left it there): a button under the pointer is
    // drawn in another red.
    static bool chooseLeave(const QProcess& program)
    {
        QProcess away;
        away.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        if (!away.waitForFinished(20000) || away.exitCode() != 0)
            return false;
        QByteArray at;
        const auto redButton = [&] {
            return xWindow(program, {QStringLiteral("find"), QStringLiteral("EF4444")}, &at);
        };
        if (!QTest::qWaitFor(redButton, 30000))
            return false;
        const QList<QByteArray> xy = at.trimmed().split(' ');
        QProcess press;
        press.start(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::fromLatin1(xy.value(0)), QString::fromLatin1(xy.value(1)),
                     QStringLiteral("click"), QStringLiteral("1")});
        return press.waitForFinished(20000) && press.exitCode() == 0;
    }
    // Types as a person types on the program's window (its keys 150 ms
    // apart), then presses Enter.
    static bool typeAndEnter(const QString& text)
    {
        QProcess typing;
        typing.start(QStringLiteral("xdotool"),
                     {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text});
        if (!typing.waitForFinished(20000) || typing.exitCode() != 0)
            return false;
        QProcess enter;
        enter.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return enter.waitForFinished(20000) && enter.exitCode() == 0;
    }
    // A row of the shop's settings as another program reads it (empty when
    // there is none).
    static QByteArray settingOf(const QString& shop, const char* key)
    {
        sqlite3* db = nullptr;
        QByteArray value;
        if (sqlite3_open_v2(QFile::encodeName(shop).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM system_settings WHERE key = ?", -1, &statement, nullptr)
                    == SQLITE_OK
                && sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }
    // Sets rows of the shop's settings as another program would.
    static bool setSetting(const QString& shop, const char* key, const char* value)
    {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(QFile::encodeName(shop).constData(), &db) == SQLITE_OK;
        sqlite3_stmt* statement = nullptr;
        ok = ok
            && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO system_settings (key, value) VALUES (?, ?)", -1,
                                  &statement, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_bind_text(statement, 2, value, -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return ok;
    }

    // The key-value store the program reads at start, in the shop's folder.
    static bool writeStore(const QString& home, const QByteArray& json)
    {
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QFile store(home + QStringLiteral("/Documents/mervato_store.json"));
        return store.open(QIODevice::WriteOnly) && store.write(json) == json.size();
    }

    // This user's runtime folder for the whole test, shared by every program
    // it starts (and by this process's own guards).
    QTemporaryDir m_runtime;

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

    // Sets (or, with a null value, unsets) an environment variable of this
    // process, and the programs it starts, while it lives.
    struct EnvironmentSet {
        QByteArray name;
        std::optional<QByteArray> old;
        EnvironmentSet(const char* variable, const QString& value)
            : name(variable)
        {
            if (qEnvironmentVariableIsSet(variable))
                old = qgetenv(variable);
            if (value.isNull())
                qunsetenv(variable);
            else
                qputenv(variable, QFile::encodeName(value));
        }
        ~EnvironmentSet()
        {
            if (old)
                qputenv(name.constData(), *old);
            else
                qunsetenv(name.constData());
        }
    };

    // A runtime folder of the test's own (mode 0700) while it lives.
    struct OwnRuntime {
        QTemporaryDir dir;
        std::optional<EnvironmentSet> set;
        OwnRuntime()
        {
            ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
            set.emplace("XDG_RUNTIME_DIR", dir.path());
        }
        QString folder() const { return dir.filePath(QStringLiteral("mervato")); }
    };

    // What a later start on `shop` claims, from a thread of its own while
    // this thread's events go on (a copy this thread holds serves it).
    static SingleInstance::Claim laterClaim(const QString& shop)
    {
        std::atomic<int> claimed{-1};
        const std::unique_ptr<QThread> later(
            QThread::create([&claimed, shop] { claimed = int(SingleInstance(shop).claim()); }));
        later->start();
        (void)QTest::qWaitFor([&later] { return later->isFinished(); }, 20000);
        later->wait();
        return SingleInstance::Claim(claimed.load());
    }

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

    // The descriptors process `pid` has open (this process: 0), and of
    // them those open on `path`.
    static QStringList descriptorsOf(qint64 pid = 0)
    {
        const QDir fds(pid == 0 ? QStringLiteral("/proc/self/fd") : QStringLiteral("/proc/%1/fd").arg(pid));
        QStringList targets;
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            targets << QFile::symLinkTarget(fds.filePath(fd));
        return targets;
    }
    static qsizetype descriptorsOn(const QString& path, qint64 pid = 0) { return descriptorsOf(pid).count(path); }

    // A shop past its introduction, signed in, in `home`: made by a first
    // start of the real program, closed at the sign-in (which closes at
    // once).
    void makeSignedInShop(const QString& home)
    {
        QVERIFY(writeStore(home, R"({"isFirstRun": false})"));
        RealProgram first;
        startReal(first, home);
        QTRY_VERIFY2_WITH_TIMEOUT(first.said("Screen shown: login"), first.err.constData(), 60000);
        QVERIFY(pressClose(first.process));
        QVERIFY2(first.process.waitForFinished(60000), first.err.constData());
        QCOMPARE(first.process.exitCode(), 0);
        QVERIFY(setSetting(home + QStringLiteral("/Documents/mervato.db.sqlite"), "is_logged_in", "true"));
    }
    // The same with its app lock on.
    void makeLockedShop(const QString& home)
    {
        makeSignedInShop(home);
        if (!QTest::currentTestFailed())
            QVERIFY(setSetting(home + QStringLiteral("/Documents/mervato.db.sqlite"), "isAppLockEnabled", "true"));
    }

private slots:
    void initTestCase()
    {
        // Before any thread: the tests that need /tmp of their own mount it
        // in this namespace.
        testsupport::enterPrivateMounts();
        QVERIFY(m_runtime.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void cleanupTestCase()
    {
        if (m_xServer) {
            m_xServer->kill();
            m_xServer->waitForFinished();
        }
    }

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
    // before the app is loaded: the main file, else its backup copy. A pipe
    // at either name is not read (no one writes to it: a read would wait
    // for good).
    void storedDarkThemeCases_data()
    {
        QTest::addColumn<QByteArray>("main"); // "-": no file, "|": a pipe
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
        QTest::newRow("a pipe at the main file's name, dark backup")
            << QByteArray("|") << QByteArray(R"({"isDarkMode": true})") << true;
        QTest::newRow("pipes at both names") << QByteArray("|") << QByteArray("|") << false;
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
            if (bytes == "|") {
                QCOMPARE(::mkfifo(QFile::encodeName(documents.filePath(name)).constData(), 0600), 0);
                return;
            }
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

    // ---- the real program, its window closed as a window manager closes it ----------------
    // The window manager's close button on the main screen asks
    // "هل ترغب بالمغادرة؟" (the program notes it in its log) and leaves the
    // window open, however often it is pressed; the program ends only
    // through "خروج", its shop's file closed.
    void closeButtonOnTheMainScreenAsks()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        makeSignedInShop(home);
        if (QTest::currentTestFailed())
            return;

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(pressClose(program.process));
            // The question, or the program gone without one.
            QTRY_VERIFY_WITH_TIMEOUT(program.err.count("asking whether to leave") == press
                                         || program.process.state() == QProcess::NotRunning,
                                     30000);
            QVERIFY2(program.err.count("asking whether to leave") == press, program.err.constData());
        }
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY(chooseLeave(program.process));
        QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.said("Services closed"), program.err.constData());
        QVERIFY2(!program.said("TypeError"), program.err.constData());
    }

    // With the app lock showing (a signed-in shop opens on it), the window
    // manager's close button opens nothing under it, however
    // often it is pressed (a notice says the password comes first, each
    // time): the program stays, the lock stays, and the keyboard stays in
    // its password field, where the password a person types unlocks; then
    // the close asks as on the main screen. A program
    // that ends while the lock shows (killed, as the end of a session kills
    // it) starts again on the sign-in, never on the shop.
    void closeButtonWhileTheAppLockShows()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
        // A shop past its introduction, signed in, with the app lock on.
        makeLockedShop(home);
        if (QTest::currentTestFailed())
            return;
        const QByteArray nothingOpens = "the app lock shows, nothing opens";

        for (const bool killed : {false, true}) {
            const QByteArray road = killed ? "killed while locked" : "unlocked";
            RealProgram program;
            startReal(program, home);
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
            // The lock from the start; the window given the keyboard.
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 30000);
            QVERIFY(xWindow(program.process, {QStringLiteral("focus")}));
            for (int press = 1; press <= 2; ++press) {
                // The notice of the press before has gone (it shows 3 s).
                QTRY_VERIFY_WITH_TIMEOUT(!noticeShows(program.process), 30000);
                QVERIFY(pressClose(program.process));
                QTRY_VERIFY_WITH_TIMEOUT(
                    program.err.count(nothingOpens) == press || program.process.state() == QProcess::NotRunning, 30000);
                QVERIFY2(program.err.count(nothingOpens) == press, program.err.constData());
                // What the person sees: the notice that the password comes first.
                QTRY_VERIFY2_WITH_TIMEOUT(noticeShows(program.process), road.constData(), 30000);
            }
            QVERIFY2(!program.said("asking whether to leave"), road.constData());
            QCOMPARE(program.process.state(), QProcess::Running);
            QVERIFY2(!program.said("The app lock has gone"), road.constData());
            if (killed) {
                // Stored as signed out while the lock shows.
                QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("false"), 30000);
                program.process.kill();
                QVERIFY(program.process.waitForFinished(30000));
                continue;
            }
            // The keyboard is the password field's.
            QVERIFY(typeAndEnter(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS)));
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock has gone"), program.err.constData(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("true"), 30000);
            QVERIFY(pressClose(program.process));
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("asking whether to leave"), program.err.constData(), 30000);
            QVERIFY(chooseLeave(program.process));
            QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
            QCOMPARE(program.process.exitCode(), 0);
        }

        // After the kill: the sign-in, and no screen of the shop.
        RealProgram next;
        startReal(next, home);
        QTRY_VERIFY2_WITH_TIMEOUT(next.said("Screen shown: login"), next.err.constData(), 60000);
        QVERIFY2(!next.said("Screen shown: main"), next.err.constData());
        QVERIFY(pressClose(next.process));
        QVERIFY2(next.process.waitForFinished(60000), next.err.constData());
        QCOMPARE(next.process.exitCode(), 0);
        QVERIFY2(!next.said("Screen shown: main"), next.err.constData());
    }

    // A shop past its introduction, signed in, with its app lock on, started
    // on a display with no window manager, its window never made active (no
    // click, no keyboard): it opens on the lock, asked for at start, and the
    // password typed into it (the window given the keyboard only now)
    // unlocks it.
    void aLockedShopOpensOnTheLockWithItsWindowNeverActive()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
        makeLockedShop(home);
        if (QTest::currentTestFailed())
            return;

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 60000);
        QVERIFY2(program.said("The app lock is asked for (at start)"), program.err.constData());
        QVERIFY2(!program.said("The app lock is asked for (back in the foreground)"), program.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("false"), 30000);

        QVERIFY(xWindow(program.process, {QStringLiteral("focus")}));
        QVERIFY(typeAndEnter(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS)));
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock has gone"), program.err.constData(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("true"), 30000);
        // The window's coming to the front right then shows no second lock.
        QVERIFY2(program.err.count("The app lock shows") == 1, program.err.constData());
    }

    // A shop past its introduction, signed in, with its app lock on, started
    // on one core that three busy loops share while its settings are read,
    // the program at a small share of it (nice 17: as beside a hundred busy
    // threads), its window given the keyboard as a desktop gives it: the
    // settings take longer than the splash's patience, and the start waits
    // for them. It opens on the main screen under the lock, never on the
    // introduction. (A computer fast enough to read them within the patience
    // even so tests the lock at the start alone: the log says which.)
    void aStartOnABusyCoreOpensOnTheLock()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        makeLockedShop(home);
        if (QTest::currentTestFailed())
            return;

        // The last core this test may run on.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int core = CPU_SETSIZE - 1;
        while (core > 0 && !CPU_ISSET(core, &allowed))
            --core;
        const auto onTheCore = [core](int niceness) {
            return [core, niceness] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                if (::sched_setaffinity(0, sizeof one, &one) != 0 || ::nice(niceness) == -1 || ::setpgid(0, 0) != 0)
                    ::_exit(3);
            };
        };
        RealProgram program;
        program.process.setChildProcessModifier(onTheCore(17));
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Initializing background services"), program.err.constData(), 60000);
        // The loops, in a process group of their own (each ends by itself
        // after 5 minutes should this test not end them).
        QProcess loops;
        loops.setChildProcessModifier(onTheCore(0));
        loops.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("for i in 1 2 3; do timeout --foreground 300 sh -c 'while :; do :; done' & "
                                    "done; wait")});
        QVERIFY(loops.waitForStarted());
        const pid_t group = pid_t(loops.processId());
        QVERIFY(group > 1);
        bool looping = true;
        const auto stopLoops = [&] {
            if (std::exchange(looping, false)) {
                ::kill(-group, SIGKILL);
                loops.waitForFinished();
            }
        };
        const auto stopped = qScopeGuard(stopLoops);
        QTRY_VERIFY_WITH_TIMEOUT(xWindow(program.process, {QStringLiteral("focus")}), 60000);
        // The loops end once the settings are read (or the first screen
        // shows without them).
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock is asked for") || program.said("Screen shown: "),
                                  program.err.constData(), 180000);
        stopLoops();
        qInfo() << (program.said("SLOW: تهيئة الإعدادات...") ? "The settings were read past the patience."
                                                             : "The settings were read within the patience.");

        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: "), program.err.constData(), 120000);
        QVERIFY2(!program.said("Screen shown: onboarding"), program.err.constData());
        QVERIFY2(program.said("Screen shown: main"), program.err.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 60000);
    }

    // The window of a start that waits for a copy still starting, closed as
    // a window manager closes it: that start ends with 0, having loaded
    // nothing, and the other copy goes on to run.
    void closingTheWaitingWindowEndsThatStart()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QStringList onX{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + m_display};
        Running first;
        startStaying(first, program, home, QStringList{QStringLiteral("FAKE_APP_HOLD=1")} + onX);
        QTRY_VERIFY2_WITH_TIMEOUT(first.err.contains("fake app: held in its start"), first.err.constData(), 30000);
        Running second;
        startStaying(second, program, home, onX);
        QTRY_VERIFY2_WITH_TIMEOUT(second.err.contains("still starting"), second.err.constData(), 30000);

        QTRY_VERIFY_WITH_TIMEOUT(pressClose(second.process), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(second.process.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(second.record().isEmpty());
        QVERIFY2(!second.err.contains("does not answer"), second.err.constData());

        first.process.write("\n");
        QTRY_VERIFY2_WITH_TIMEOUT(first.record().contains(QStringLiteral("first-frame")), first.err.constData(), 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A close at any moment of the start-up ends the program cleanly: exit
    // code 0, no crash, the shop's file closed by the data service (no
    // journal left beside it), and the next start opens the shop. Each
    // moment is reached by a line the program writes (or by its window
    // showing), several times, each on a shop of its own.
    void closeAtAnyMomentOfStartUp_data()
    {
        QTest::addColumn<QByteArray>("moment"); // the line said before the close; none: the window shows
        QTest::addColumn<bool>("signedOut"); // a shop past its introduction, else a new one
        QTest::addColumn<bool>("libraryClosed"); // the library was loaded, and closes its services
        QTest::newRow("the splash") << QByteArray() << false << false;
        QTest::newRow("the library's load") << QByteArray("First frame drawn") << false << true;
        QTest::newRow("the QML's load") << QByteArray("The app's view drawn") << false << true;
        QTest::newRow("the services' start") << QByteArray("fixHistoricalSaleItemsCost completed") << false << true;
        QTest::newRow("the introduction") << QByteArray("Screen shown: onboarding") << false << true;
        QTest::newRow("the sign-in") << QByteArray("Screen shown: login") << true << true;
    }
    void closeAtAnyMomentOfStartUp()
    {
        QFETCH(QByteArray, moment);
        QFETCH(bool, signedOut);
        QFETCH(bool, libraryClosed);
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        for (int run = 1; run <= 3; ++run) {
            const QString home = dir.filePath(QStringLiteral("home-%1").arg(run));
            const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
            if (signedOut)
                QVERIFY(writeStore(home, R"({"isFirstRun": false})"));
            {
                RealProgram program;
                startReal(program, home);
                if (moment.isEmpty()) {
                    QTRY_VERIFY_WITH_TIMEOUT(pressClose(program.process), 60000);
                } else {
                    QTRY_VERIFY2_WITH_TIMEOUT(program.said(moment), program.err.constData(), 60000);
                    QVERIFY(pressClose(program.process));
                }
                QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
                QVERIFY2(program.process.exitStatus() == QProcess::NormalExit, program.err.constData());
                QCOMPARE(program.process.exitCode(), 0);
                if (libraryClosed)
                    QVERIFY2(program.said("Services closed"), program.err.constData());
                QVERIFY(!QFileInfo::exists(shop + QStringLiteral("-journal")));
            }
            // The next start opens the shop.
            RealProgram next;
            startReal(next, home);
            const QByteArray first = signedOut ? "Screen shown: login" : "Screen shown: onboarding";
            QTRY_VERIFY2_WITH_TIMEOUT(next.said(first), next.err.constData(), 60000);
            QVERIFY(pressClose(next.process));
            QVERIFY2(next.process.waitForFinished(60000), next.err.constData());
            QCOMPARE(next.process.exitCode(), 0);
        }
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
