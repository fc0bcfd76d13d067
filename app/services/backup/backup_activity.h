#pragma once
// The one busy guard of backup work: a restore, an upload to the cloud drive
// (made by hand or by the schedule) and the reset of all data each hold a
// ticket while they run. The automatic backup starts only when no ticket is
// held, and an upload asked for meanwhile is refused, so no two of them
// ever run over the same database file at once.
//
// It outlives the service registry: a restore rebuilds every service while
// its own ticket is still held.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace mervato {

class BackupActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // "restore", "upload", "reset", or "" while idle (the oldest work running).
    Q_PROPERTY(QString current READ current NOTIFY busyChanged)
public:
    enum class Kind { Restore, Upload, Reset };

    // Held while one piece of work runs; released when it goes out of scope.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        bool isHeld() const { return m_id != 0; }
        void release();

    private:
        friend class BackupActivity;
        explicit Ticket(quint64 id)
            : m_id(id)
        {
        }
        quint64 m_id = 0;
    };

    static BackupActivity& instance();
    static BackupActivity* create(QQmlEngine*, QJSEngine*);

    bool busy() const { return !m_running.isEmpty(); }
    QString current() const;
    bool isRunning(Kind kind) const;

    // Registers work of `kind`; held until the ticket goes.
    [[nodiscard]] Ticket begin(Kind kind);

    static QString nameOf(Kind kind);

signals:
    void busyChanged();

private:
    explicit BackupActivity(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    void end(quint64 id);

    struct Work {
        quint64 id;
        Kind kind;
    };
    QList<Work> m_running;
    quint64 m_nextId = 1;
};

} // namespace mervato
