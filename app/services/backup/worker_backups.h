#pragma once
// The backups the data worker copies: each step of a backup's copy is a job
// of its own on the worker (backup.h), so that other jobs run between two
// steps; the writeback (Backup::writeBack, which the next step waits for),
// the check and the rename run beside the worker. Owned by the data
// service, which hands it each connection it opens and has it end the
// backups still copying before that connection closes.
#include "services/backup/backup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace mervato {
class AppDatabase;
}

namespace mervato::backup {

class WorkerBackups : public QObject {
public:
    struct Hooks {
        // On the worker, after each step of a backup's copy, with what it said.
        std::function<void(Backup::Progress)> afterStep;
        // On the thread that checks the backup and gives it its name, first.
        std::function<void()> beforeFinish;
        // After each step on the file system (FileStep), where it is taken.
        std::function<void(FileStep)> afterFileStep;
        // The clock the wait for another program's lock is counted on.
        ElapsedClock now;
        // On the worker, before each step of a backup's copy.
        std::function<void()> beforeStep;
    };

    explicit WorkerBackups(QObject* parent = nullptr);

    // The connection the steps run on from now on: the data service's new
    // one (each opening), or none.
    void useConnection(AppDatabase* database);
    // Ends the backups still copying on the connection (they fail), on its
    // worker; before the connection closes.
    void endAll();

    // Writes a backup of the shop's file at `shopPath` to `target` as
    // `options` say (their pace and wait are this object's): through the
    // connection's worker, step by step, or when no step can run there (the
    // file never opened), on a read-only connection of its own.
    QCoro::Task<Result> take(QString shopPath, QString target, Options options);

    // Tests and benchmarks: the pages of one step and the wait for other
    // programs' locks; what runs at each step and before the finish.
    void setPace(int stepPages, std::chrono::milliseconds lockWait)
    {
        m_stepPages = stepPages;
        m_lockWait = lockWait;
    }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Tests and benchmarks: the calls through which each backup's file
    // reaches the disk (Options::disk); none: the system's own.
    void setDisk(std::shared_ptr<const DiskCalls> disk) { m_disk = std::move(disk); }

private:
    AppDatabase* m_database = nullptr;
    // Each connection counts one: a backup begun on one never steps on the next.
    quint64 m_connection = 0;
    QList<std::weak_ptr<Backup>> m_running;
    int m_stepPages = kStepPages;
    std::chrono::milliseconds m_lockWait = kLockWait;
    Hooks m_hooks;
    std::shared_ptr<const DiskCalls> m_disk;
};

} // namespace mervato::backup
