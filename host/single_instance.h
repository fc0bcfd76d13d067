#pragma once
// One running program per shop. claim() holds the shop for this process by
// flock(2) locks, which the system frees when the process ends however it
// ends, on two lock files in this user's own folder (own_folder.h) and on
// the shop's file itself; or asks the copy of this user that holds them
// (lock_holder.h) to bring its window forward, through a local socket in
// the same folder, believing only the process that holds the lock; or
// waits for that copy while it starts (copy_stage.h). A lock of another
// user's never stops a start. The locks, the folder and the steps in
// order: docs/one-program-per-shop.md.
#include "copy_stage.h"
#include "lock_holder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <sys/types.h>

class QDeadlineTimer;
class QEventLoop;
class QLocalServer;
class QLocalSocket;

namespace host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process runs the shop now (also when no lock can be had at
        // all: the program then runs unguarded rather than not at all).
        First,
        // The program running on the shop was asked to come forward and
        // said it did.
        HandedOver,
        // A program of this user holds the shop and did not answer in time
        // (nor ended).
        NoAnswer,
        // The wait for a program still starting was given up (giveUp()).
        GivenUp,
    };
    Q_ENUM(Claim)

    // `shopFile`: the shop's database file, whether or not it exists yet
    // (a missing one is made, empty, as SQLite would make it).
    explicit SingleInstance(const QString& shopFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // This user's own folder for the program's locks and sockets (made when
    // missing); empty when there is none to be had.
    static QString ownFolder();
    // `name` in `base`, made mode 0700 when missing: its path when it is a
    // folder (not a link) of this user's that no one else may write in, and
    // `base` is one no other user may rename it in; else empty.
    static QString ownFolderIn(const QString& base, const QString& name);

    // The names the running program answers on, as socket paths in `folder`
    // (this user's own folder when empty): one after the shop file's real
    // path (the same file reached through a symbolic link or a relative path
    // gives the same name), one after the file itself (device and inode: a
    // hard link gives the same name); the second only when the file exists.
    // The lock files are the same names with ".lock" for ".socket".
    static QStringList serverNames(const QString& shopFile, const QString& folder = {});

    // Holds the shop for this process, or hands over to the program of this
    // user that holds it. While that program is still starting it is waited
    // for (waitingForAStart()); otherwise, and when it is closing (one that
    // is closing frees the shop in a moment), at most `wait` from when it was
    // last seen starting for it to answer or to end. This thread's events are
    // handled while it waits.
    Claim claim(std::chrono::milliseconds wait = std::chrono::seconds(10));

    // After First, what later starts read of this program: still starting
    // (from First on, and again while its own start holds its events: it
    // answers once they run), or started (its events run: it answers a
    // question at once).
    void markStarting();
    void markStarted();

    // The program is closing: later starts are no longer answered, and wait
    // for this process to end instead.
    void stopHandOver();

    // Ends a claim that waits (from this thread's events): it returns GivenUp.
    void giveUp();

    // How the holder of a lock this process could not take is found: from
    // the descriptor of the lock's file, asking first the processes given
    // (lockHolderOf). Replaced by tests that give an answer of their own.
    using HolderFinder = std::function<LockHolder(int fd, const QList<pid_t>& candidates)>;
    void setHolderFinder(HolderFinder finder);

signals:
    // Another start on this shop asks for the window (only after First).
    void activationRequested();
    // Sent once by a claim that found the shop held by a program that is
    // still starting: it waits for that program as long as it starts.
    void waitingForAStart();

private:
    struct Held;
    struct Lock;
    enum class Outcome { Answered, Silent, Unreachable };

    bool openFiles();
    Held tryHold();
    Held tryHold(Lock& lock);
    void releaseAll();
    void listen();
    void note(CopyStage stage);
    QList<NotedStage> notedCopies() const;
    CopyStage stageOf(pid_t holder) const;
    bool holderStarting(pid_t holder);
    Outcome handOver(const QString& name, pid_t holder, QDeadlineTimer& deadline, std::chrono::milliseconds wait);
    void serve(QLocalSocket* socket);
    void waitFor(std::chrono::milliseconds time, QLocalSocket* socket = nullptr);

    QString m_shopFile;
    QString m_folder;
    // The shop's file, then the lock files in this user's own folder.
    QList<Lock*> m_locks;
    QList<QLocalServer*> m_servers;
    HolderFinder m_findHolder;
    // What a claim waits in now (giveUp() ends it), and whether it was given up.
    QEventLoop* m_waiting = nullptr;
    bool m_givenUp = false;
    bool m_toldStarting = false;
    // Closing: later starts are answered no more.
    bool m_stopped = false;
};

} // namespace host
