#pragma once
// The calls through which a backup's file reaches the disk: the writeback
// of what was written to it as the copy goes, and its sync. A backup makes
// them through the DiskCalls its options name (backup.h, Options::disk):
// the system's own (SystemDisk) unless a test or a benchmark hands it
// another, one that gives an error where the disk gave none, or watches
// the syncs.
#include <QtGlobal>
#include <memory>

namespace mervato::backup {

class DiskCalls {
public:
    virtual ~DiskCalls() = default;

    // Syncs the file open as `fd` to disk; 0, or the error number. The
    // system tells an error of a write it made from the cache once to each
    // descriptor open when it happened, and to a descriptor opened later
    // only while no one has seen it: a file whose writes must all be on the
    // disk is synced through a descriptor opened before its first write,
    // and every error an earlier writeback or sync gave through it is kept.
    virtual int sync(int fd) const = 0;
    // Writes to disk what was written to the file open as `fd` from byte
    // `from` on and is not there yet, a megabyte at a time, each once the
    // one before it is there. 0, or the first error the disk gave, which no
    // later sync of the file through this descriptor tells again.
    virtual int writeBack(int fd, qint64 from) const = 0;
};

// The system's own calls (fsync, sync_file_range).
class SystemDisk : public DiskCalls {
public:
    int sync(int fd) const override;
    int writeBack(int fd, qint64 from) const override;
};

// The one SystemDisk every backup uses unless told otherwise.
const std::shared_ptr<const DiskCalls>& systemDisk();

} // namespace mervato::backup
