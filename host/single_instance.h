#pragma once
// One running program per shop.
//
// What decides is a lock the system frees when the process ends, however it
// ends (closed, crashed, killed): flock(2) on two files, held for the
// process's life through descriptors of its own.
//   - The shop's file itself, opened through whatever links lead to it: a
//     symbolic link or a hard link under another name, in another folder,
//     reaches the same file and the same lock.
//   - A lock file beside the shop's file (its real path, links resolved),
//     readable by this user only: it stays with the shop's path when a
//     restore puts a new file in the old one's place.
// flock locks are apart from the byte-range locks SQLite takes on the same
// file, in this process or another: neither sees the other.
//
// A lock another user holds (anyone who can read the shop's file can lock
// it) is none of ours: it never stops a start. A lock held by a process of
// this user is another copy of the program: the start asks it, through a
// local socket, to bring its window forward, and leaves. That socket only
// brings the window forward: a name held by another program means no window
// comes forward, never that the shop is free or taken; and the answer is
// trusted only from the very process that holds the lock.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>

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
    };
    Q_ENUM(Claim)

    // `shopFile`: the shop's database file, whether or not it exists yet
    // (a missing one is made, empty, as SQLite would make it).
    explicit SingleInstance(const QString& shopFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The names the running program answers on: one after the shop file's
    // real path (the same file reached through a symbolic link or a relative
    // path gives the same name), one after the file itself (device and
    // inode: a hard link gives the same name); the second only when the file
    // exists.
    static QString serverName(const QString& shopFile);
    static QStringList serverNames(const QString& shopFile);
    // The lock file beside the shop's file (links resolved).
    static QString lockFilePath(const QString& shopFile);

    // Holds the shop for this process, or hands over to the program of this
    // user that holds it. Waits at most `wait` for that program to answer
    // or to end (one that is closing frees the shop in a moment).
    Claim claim(std::chrono::milliseconds wait = std::chrono::seconds(10));

    // The program is closing: later starts are no longer answered, and wait
    // for this process to end instead.
    void stopHandOver();

signals:
    // Another start on this shop asks for the window (only after First).
    void activationRequested();

private:
    struct Held;
    enum class Outcome { Answered, Silent, Unreachable };

    bool openFiles();
    Held tryHold();
    void releaseAll();
    void listen();
    Outcome handOver(const QString& name, pid_t holder, std::chrono::milliseconds wait);
    void serve(QLocalSocket* socket);

    QString m_shopFile;
    // flock descriptors: the shop's file, the lock file beside it (-1: none).
    int m_shopFd = -1;
    int m_lockFd = -1;
    bool m_shopHeld = false;
    bool m_lockHeld = false;
    QList<QLocalServer*> m_servers;
};

// Tells the user, in a box of its own, that the shop is open in a program
// that does not answer now (and writes the same to stderr).
void sayAlreadyRunning();

} // namespace host
