#pragma once
// A thread of its own that runs the jobs handed to it one at a time, in the
// order it took them (for jobs posted from one thread, the order they were
// posted), so that a job that waits for a disk or a file never holds up the
// thread that posts it.
//
// The thread starts with the first job. stop() takes no more jobs, runs
// those waiting and returns once the thread has ended; the queue's end does
// the same, on whichever thread the queue goes. A posted job gives its
// result back by its own means (a promise it fulfils, a call queued to its
// owner's thread); what it throws is logged in its owner's category, and the
// next job runs. call() waits for its job and gives back what it returns or
// throws.
//
// From one of the queue's own jobs nothing waits for the queue, since the
// jobs behind can only run once that job ends: call() runs its work at once,
// in place; waitForIdle() returns at once (every job taken before has run);
// stop() refuses later jobs and returns, the thread ending after those
// already taken. Only the queue's end may not come from one of its jobs (the
// thread cannot join itself): that stops the program with a message.
// Two queues whose jobs call() each other can still wait for each other.
#include <QLoggingCategory>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

namespace mervato {

class SerialQueue {
public:
    // What call() throws once the queue is stopped: its work did not run.
    class Stopped : public std::runtime_error {
    public:
        Stopped()
            : std::runtime_error("the serial queue is stopped")
        {
        }
    };

    // `name` names the thread in the system's tools (up to 15 bytes of it);
    // `area` is the owner's logging category.
    SerialQueue(std::string name, QMessageLogger::CategoryFunction area);
    // stop().
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `job` behind the jobs taken before it. False once stop() has
    // begun: the job is then let go here, not run.
    bool post(std::function<void()> job);

    // Runs `work` on the queue's thread once every job taken before it has
    // run, waits for it, and returns what it returned or throws what it
    // threw (nothing is logged). From one of the queue's own jobs, runs it
    // at once. Throws Stopped, `work` unrun, once stop() has begun.
    template <class F>
    std::invoke_result_t<F&> call(F&& work);

    // Returns once no job is waiting or running.
    void waitForIdle();
    // Takes no more jobs, runs every job taken before, and returns once the
    // thread has ended. A second call waits for the same end.
    void stop();
    // Whether this is one of the queue's jobs running.
    bool onItsThread() const;

private:
    void run();

    const std::string m_name;
    const QMessageLogger::CategoryFunction m_area;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    // Set under m_mutex until stop() begins, joined under m_joining after.
    std::thread m_thread;
    std::mutex m_joining;
};

template <class F>
std::invoke_result_t<F&> SerialQueue::call(F&& work)
{
    using R = std::invoke_result_t<F&>;
    if (onItsThread())
        return std::invoke(work);
    // The caller waits for the result, so `work` stays where it is; the
    // task is shared with the job, which may still be leaving it as the
    // caller returns.
    auto task = std::make_shared<std::packaged_task<R()>>([&work]() -> R { return std::invoke(work); });
    std::future<R> result = task->get_future();
    if (!post([task] { (*task)(); }))
        throw Stopped();
    return result.get();
}

} // namespace mervato
