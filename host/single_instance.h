#pragma once
// One running program per shop. The first start on a shop listens on a local
// socket named after the shop's file; a later start finds it there, asks it
// to bring its window forward and leaves without a window of its own.
//
// The socket lives in the kernel's abstract namespace: it is no file, and it
// goes with the process that holds it however that process ends (closed,
// crashed, killed), so no lock is ever left behind to fool the next start.
// Two starts at the same moment cannot both hold it: the kernel lets one
// name be bound once.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process runs the shop now (also when the socket cannot be
        // had at all: the program then runs unguarded rather than not at all).
        First,
        // A running program on the shop was asked to come forward and said
        // it did.
        HandedOver,
        // A running program holds the shop but did not answer in time.
        NoAnswer,
    };

    // `shopFile`: the shop's database file, whether or not it exists yet.
    explicit SingleInstance(const QString& shopFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for a shop: the user's id and a digest of the
    // file's canonical path (the same file reached through a link or a
    // relative path gives the same name).
    static QString serverName(const QString& shopFile);

    // Hands over to the program running on the shop, or holds the shop for
    // this process. Waits at most `wait` for the running program's answer.
    Claim claim(std::chrono::milliseconds wait = std::chrono::seconds(10));

signals:
    // Another start on this shop asks for the window (only after First).
    void activationRequested();

private:
    Claim handOver(QLocalSocket& socket, std::chrono::milliseconds wait);
    void serve(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
};

// Tells the user, in a box of its own, that the shop is open in a program
// that does not answer now (and writes the same to stderr).
void sayAlreadyRunning();

} // namespace host
