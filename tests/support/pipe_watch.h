#pragma once
// Named pipes a test puts where the program looks, and whether anyone
// opened one.
//
// Each pipe is watched for an open (inotify: every open that returned, by
// any process, however soon it was closed again), under whatever name it
// is moved to. A pipe opened to wait (a reader with no writer) would hold
// the thread that opened it until QtTest's watchdog ends the whole test
// minutes later: the watch's own thread opens the writing end of each pipe,
// without waiting, as soon as a reader is there (which only a reader makes
// possible) and closes it again, which lets that reader go at once with
// nothing read. Either way the pipe counts as opened, and the test fails
// in its own time.
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class PipeWatch {
public:
    PipeWatch()
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_thread = std::thread([this] { letReadersGo(); });
    }
    ~PipeWatch()
    {
        m_stop = true;
        m_thread.join();
        for (const Pipe& pipe : m_pipes)
            ::close(pipe.handle);
        if (m_inotify >= 0)
            ::close(m_inotify);
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Makes a pipe at `path` and watches it; false when either failed.
    bool make(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        if (m_inotify < 0 || ::mkfifo(native.constData(), 0600) != 0)
            return false;
        // A handle that is no open of the pipe: its ends are opened
        // through it wherever the pipe is moved.
        const int handle = ::open(native.constData(), O_PATH | O_CLOEXEC);
        const int watch = ::inotify_add_watch(m_inotify, native.constData(), IN_OPEN);
        if (handle < 0 || watch < 0) {
            if (handle >= 0)
                ::close(handle);
            return false;
        }
        const std::lock_guard lock(m_mutex);
        m_pipes.push_back({path, handle, watch});
        return true;
    }

    // The pipes (by the names they were made at) that were opened so far.
    QStringList opened()
    {
        const std::lock_guard lock(m_mutex);
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                for (const Pipe& pipe : m_pipes) {
                    if (pipe.watch == event->wd && (event->mask & IN_OPEN))
                        m_opened[pipe.path] = true;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opened.keys();
    }

private:
    struct Pipe {
        QString path;
        int handle = -1;
        int watch = -1;
    };

    void letReadersGo()
    {
        using namespace std::chrono_literals;
        while (!m_stop) {
            {
                const std::lock_guard lock(m_mutex);
                for (const Pipe& pipe : m_pipes) {
                    const QByteArray end = "/proc/self/fd/" + QByteArray::number(pipe.handle);
                    // Without waiting: refused while no reader is there.
                    const int fd = ::open(end.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        m_opened[pipe.path] = true;
                    }
                }
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    int m_inotify = -1;
    std::mutex m_mutex;
    std::vector<Pipe> m_pipes;
    QMap<QString, bool> m_opened;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace testsupport
