#include "services/backup/disk/disk_kind.h"

#include <QtGlobal>
#include <sys/vfs.h>

namespace mervato::backup {

namespace {

struct KnownDisk {
    quint32 type;
    bool keepsCase;
};

constexpr KnownDisk kKnownDisks[] = {
    {0xEF53u, true}, // ext2, ext3, ext4
    {0x58465342u, true}, // xfs
    {0x9123683Eu, true}, // btrfs
    {0x01021994u, true}, // tmpfs
    {0xF2F52010u, true}, // f2fs
    {0xCA451A4Eu, true}, // bcachefs
    {0x52654973u, true}, // reiserfs
    {0x3153464Au, true}, // jfs
    {0x794C7630u, true}, // overlayfs, a container's root over this computer's disks
    {0x4D44u, false}, // vfat and msdos, the kernel's own driver
    {0x2011BAB0u, false}, // exfat, the kernel's own driver
};

} // namespace

DiskKind diskKindOf(int fd)
{
    struct statfs disk { };
    if (::fstatfs(fd, &disk) != 0)
        return {};
    for (const KnownDisk& known : kKnownDisks) {
        if (known.type == quint32(disk.f_type))
            return {true, known.keepsCase};
    }
    return {};
}

} // namespace mervato::backup
