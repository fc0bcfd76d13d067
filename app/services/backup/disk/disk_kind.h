#pragma once

namespace mervato::backup {

// What the program knows of the file system a file or folder lies on, read
// from its type.
struct DiskKind {
    // One of this computer's own disks, of a type the program knows: every
    // program that opens a file there opens it through this system. A share
    // (FUSE of any kind, NFS, SMB, 9p) or an unknown type is not.
    bool local = false;
    // A type that keeps letter case (a folder may still be set to fold it).
    bool keepsCase = false;
};

// The kind of the disk under the open file or folder `fd`; a disk whose
// type cannot be read is neither local nor known to keep case.
DiskKind diskKindOf(int fd);

} // namespace mervato::backup
