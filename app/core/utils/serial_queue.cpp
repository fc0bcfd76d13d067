#include "serial_queue.h"

#include <exception>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace mervato {

namespace {

// The queue whose job runs on this thread, if any.
thread_local const SerialQueue* t_runningQueue = nullptr;

} // namespace

SerialQueue::SerialQueue(std::string name, QMessageLogger::CategoryFunction area)
    : m_name(std::move(name))
    , m_area(area)
{
}

SerialQueue::~SerialQueue()
{
    if (onItsThread())
        qFatal("The serial queue %s is ended by one of its own jobs", m_name.c_str());
    stop();
}

bool SerialQueue::onItsThread() const
{
    return t_runningQueue == this;
}

bool SerialQueue::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            // Started before the job is taken: a thread that cannot start
            // leaves no job behind that would never run.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return true;
        }
    }
    // Refused: what the job holds is let go on this thread, outside the lock.
    return false;
}

void SerialQueue::waitForIdle()
{
    if (onItsThread())
        return; // every job taken before this one has run
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

void SerialQueue::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (onItsThread())
        return; // the thread ends after this job and those taken before stop()
    const std::lock_guard joining(m_joining);
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::run()
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
#endif
    t_runningQueue = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            break; // stopped, every job taken has run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            qCCritical(m_area).noquote() << "A job on the thread" << m_name.c_str() << "threw:" << e.what();
        } catch (...) {
            qCCritical(m_area).noquote() << "A job on the thread" << m_name.c_str() << "threw an unknown exception";
        }
        // What the job holds goes before the queue reads idle.
        job = nullptr;
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    t_runningQueue = nullptr;
}

} // namespace mervato
