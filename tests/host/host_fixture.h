// What the tests of the program itself (tests/host/tst_host_*.cpp) share:
// a copy of the program laid out with a stand-in library and run beside
// the test, another user, the runtime folder, and a later claim on a shop.
// Each test program derives its class from HostFixture and calls
// initHost() from its initTestCase().
#pragma once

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
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace host;

class HostFixture : public QObject {
protected:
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
    // This user's runtime folder for the whole test, shared by every program
    // it starts (and by this process's own guards).
    QTemporaryDir m_runtime;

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

    // Before any thread, the process enters a mount namespace of its own
    // (the tests that need /tmp of their own mount it there), and every
    // program it starts shares its runtime folder.
    void initHost()
    {
        testsupport::enterPrivateMounts();
        QVERIFY(m_runtime.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
};
