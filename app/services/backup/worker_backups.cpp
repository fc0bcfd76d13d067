#include "services/backup/worker_backups.h"

#include "data/database/app_database.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace mervato::backup {

namespace {
// How long a step that met another program's lock lets it be before it
// looks again (the worker takes other jobs meanwhile).
constexpr std::chrono::milliseconds kLockedLookAgain{10};
} // namespace

WorkerBackups::WorkerBackups(QObject* parent)
    : QObject(parent)
{
}

void WorkerBackups::useConnection(AppDatabase* database)
{
    m_database = database;
    ++m_connection;
}

void WorkerBackups::endAll()
{
    QList<std::shared_ptr<Backup>> running;
    for (const std::weak_ptr<Backup>& weak : std::as_const(m_running)) {
        if (std::shared_ptr<Backup> backup = weak.lock())
            running << backup;
    }
    m_running.clear();
    if (running.isEmpty() || !m_database || m_database->isClosed())
        return;
    try {
        m_database->run([running](SQLite::Database& c) {
            for (const std::shared_ptr<Backup>& backup : running)
                backup->abandon(c);
        });
    } catch (const std::exception&) {
        // The worker takes no job: nothing was begun on it.
    }
}

QCoro::Task<Result> WorkerBackups::take(QString shopPath, QString target, Options options)
{
    const Hooks hooks = m_hooks;
    options.stepPages = m_stepPages;
    options.lockWait = m_lockWait;
    options.afterFileStep = hooks.afterFileStep;
    if (m_disk)
        options.disk = m_disk;
    if (hooks.now)
        options.now = hooks.now;
    // The wait for another program's lock counts from now, the moment the
    // user asked: other jobs ahead of the first step may wait on the same
    // lock before it.
    options.askedAt = options.now();
    auto finishing = [hooks](std::shared_ptr<Backup> backup) {
        return QtConcurrent::run([hooks, backup] {
            // The last step's pages go to the disk while the backup is checked.
            backup->writeBack();
            if (hooks.beforeFinish)
                hooks.beforeFinish();
            return backup->finish();
        });
    };

    if (m_database && !m_database->isClosed()) {
        QPointer<WorkerBackups> self(this);
        const quint64 connection = m_connection;
        QFuture<std::shared_ptr<Backup>> preparing =
            QtConcurrent::run([shopPath, target, options] { return Backup::prepare(shopPath, target, options); });
        const std::shared_ptr<Backup> backup = co_await preparing;
        bool stepped = false;
        if (self && self->m_connection == connection) {
            self->m_running << backup;
            for (;;) {
                if (!self || self->m_connection != connection)
                    break; // the connection closed, and ended the backup first
                QFuture<Backup::Progress> stepping = self->m_database->run(
                    [backup, afterStep = hooks.afterStep, beforeStep = hooks.beforeStep](SQLite::Database& c) {
                        if (beforeStep)
                            beforeStep();
                        const Backup::Progress progress = backup->step(c);
                        if (afterStep)
                            afterStep(progress);
                        return progress;
                    });
                // Beside the step: what the steps before it wrote goes to
                // the disk, and the next step waits for it.
                QFuture<void> writing = QtConcurrent::run([backup] { backup->writeBack(); });
                Backup::Progress progress = Backup::Progress::Failed;
                bool ran = true;
                try {
                    progress = co_await stepping;
                    stepped = true;
                } catch (const std::exception&) {
                    // The worker could not take the job (the file never
                    // opened, or the connection closed).
                    ran = false;
                }
                co_await writing;
                if (!ran)
                    break;
                if (progress == Backup::Progress::Locked) {
                    QTimer wait;
                    wait.setSingleShot(true);
                    wait.start(kLockedLookAgain);
                    co_await wait;
                    continue;
                }
                if (progress != Backup::Progress::More)
                    break;
            }
            if (self)
                self->m_running.removeIf([&backup](const std::weak_ptr<Backup>& weak) {
                    const std::shared_ptr<Backup> held = weak.lock();
                    return !held || held == backup;
                });
        }
        QFuture<Result> checking = finishing(backup);
        const Result taken = co_await checking;
        if (stepped)
            co_return taken;
        // No step ran on the worker: the file is read on a connection of
        // its own.
    }
    QFuture<Result> taking =
        QtConcurrent::run([shopPath, target, options] { return writeFromFile(shopPath, target, options); });
    co_return co_await taking;
}

} // namespace mervato::backup
