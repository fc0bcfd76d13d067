#include "services/backup/disk/disk_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::backup {

int SystemDisk::sync(int fd) const
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int SystemDisk::writeBack(int fd, qint64 from) const
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return errno;
#ifdef __linux__
    // A megabyte at a time, each once the one before is on the disk: what
    // the disk has queued from the backup stays that small. The first error
    // stops it: the system has counted it as seen, and tells it no more.
    constexpr qint64 kChunk = 1 << 20;
    for (qint64 at = std::max<qint64>(0, from) / kChunk * kChunk; at < st.st_size; at += kChunk) {
        if (::sync_file_range(fd, at, kChunk,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            != 0)
            return errno;
    }
#else
    Q_UNUSED(from);
#endif
    return 0;
}

const std::shared_ptr<const DiskCalls>& systemDisk()
{
    static const std::shared_ptr<const DiskCalls> disk = std::make_shared<SystemDisk>();
    return disk;
}

} // namespace mervato::backup
