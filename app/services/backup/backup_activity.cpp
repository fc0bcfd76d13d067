/*
 * Keeps the backup work under way in one list, oldest first. begin() appends an entry and returns
 * a ticket with its id; releasing the ticket drops that entry through end(). begin() refuses
 * nothing, so callers that must run alone check busy() first.
 */
#include "services/backup/backup_activity.h"

namespace mervato {

BackupActivity& BackupActivity::instance()
{
    static BackupActivity* activity = new BackupActivity(); // lives as long as the process
    return *activity;
}

BackupActivity* BackupActivity::create(QQmlEngine*, QJSEngine*)
{
    // Otherwise the QML engine would own the object and delete it while C++ still uses it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QString BackupActivity::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Restore: return QStringLiteral("restore");
    case Kind::Upload: return QStringLiteral("upload");
    case Kind::Reset: return QStringLiteral("reset");
    }
    return {};
}

QString BackupActivity::current() const
{
    return m_running.isEmpty() ? QString() : nameOf(m_running.first().kind);
}

bool BackupActivity::isRunning(Kind kind) const
{
    for (const Work& work : m_running) {
        if (work.kind == kind)
            return true;
    }
    return false;
}

BackupActivity::Ticket BackupActivity::begin(Kind kind)
{
    const quint64 id = m_nextId++;
    m_running.append({id, kind});
    emit busyChanged();
    return Ticket(id);
}

void BackupActivity::end(quint64 id)
{
    const qsizetype before = m_running.size();
    m_running.removeIf([id](const Work& work) { return work.id == id; });
    // Ending one of two works also emits: busy() stays true, but current() may change.
    if (before != m_running.size())
        emit busyChanged();
}

BackupActivity::Ticket::Ticket(Ticket&& other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

BackupActivity::Ticket& BackupActivity::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        // Ends the work held so far, which would otherwise stay listed for good.
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

BackupActivity::Ticket::~Ticket()
{
    release();
}

void BackupActivity::Ticket::release()
{
    // The id is zeroed before end() emits, so a slot releasing this ticket again does nothing.
    if (m_id != 0)
        BackupActivity::instance().end(std::exchange(m_id, 0));
}

} // namespace mervato
