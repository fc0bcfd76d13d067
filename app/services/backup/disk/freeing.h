#pragma once
// Freeing the older backup a rename replaced, without holding up the disk
// or cutting what another program still reads.
#include <QString>
#include <functional>
#include <memory>

namespace mervato::backup {

class DiskCalls;

// Opens the regular file `name` of the folder open as `folder` to be freed
// once a rename has put another in its place (freeAfterward); -1 when it
// cannot (nothing there, not a regular file, not this user's to write):
// the rename lets it go then, as a plain rename does.
int holdToFree(int folder, const QString& name);

// Frees the file held as `fd` (holdToFree) afterwards, on a thread of its
// own (never the caller's, nor the screen's or the data worker's):
//  1. The file is cut down only when this program is provably its last
//     holder:
//     a. no name leads to it any more (another link of the user's, or
//        another file that took the name first, keeps it whole);
//     b. its disk is one of this computer's own, of a type the program
//        knows (ext4, xfs, btrfs, tmpfs and the like): on a share (FUSE of
//        any kind, NFS, SMB, 9p) or an unknown file system a program on the
//        other side or beneath the mount reads it unseen;
//     c. the system grants a write lease on it now, which it grants only
//        while no other open file of it exists, in any process, this one's
//        included (the caller closes its other descriptors of it first).
//     Otherwise it is only closed: it goes whole, as a plain rename lets it
//     go, once its last holder closes it.
//  2. It is cut a piece at a time from its end, each piece a small step of
//     its own for the file system, synced through `disk` on its own, so that
//     a commit of another file on the same disk waits for one piece at most,
//     never for the whole file. `afterFirstPiece` is told, on that thread,
//     once the first piece is freed.
//  3. Before each piece the lease is looked at: a program that opened the
//     file meanwhile broke it, and the cutting stops there.
//  4. An error of a piece ends the cutting and is logged, naming the file as
//     `what` (the freeing comes after "done", which it never takes back). A
//     program that ends meanwhile stops after the piece under way; the
//     system frees the rest, as it does after a kill.
void freeAfterward(int fd, const QString& what, std::shared_ptr<const DiskCalls> disk,
                   std::function<void()> afterFirstPiece = {});
// Tests and benchmarks: returns once every file handed to freeAfterward so
// far is freed or let go.
void waitUntilFreed();

} // namespace mervato::backup
