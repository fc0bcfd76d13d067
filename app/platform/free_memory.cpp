/*
 * Runs the installed replacement if there is one, otherwise trims glibc's heap; one mutex guards
 * the stored function.
 */
#include "platform/free_memory.h"

#include <QMutex>
#include <QMutexLocker>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mervato::platform {

namespace {
QMutex g_mutex;
std::function<void()>& replacement()
{
    static std::function<void()> release;
    return release;
}
} // namespace

void releaseFreeMemory()
{
    std::function<void()> release;
    {
        // Copied under the lock but called after it: a replacement that itself calls
        // setFreeMemoryRelease would otherwise deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_mutex);
        release = replacement();
    }
    if (release) {
        release();
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void setFreeMemoryRelease(std::function<void()> release)
{
    QMutexLocker lock(&g_mutex);
    replacement() = std::move(release);
}

} // namespace mervato::platform
