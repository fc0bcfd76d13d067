#pragma once
// What a backup is told to do and tells of itself, beside its Result
// (result.h): how it is checked before it takes the target's name (Check),
// and the steps it takes on the file system, in order (FileStep). Code that
// names no more than these includes this header, not backup.h.

namespace mervato::backup {

// How a backup is checked before it takes the target's name.
enum class Check {
    // It reads back whole (SQLite's quick check): the safety copy a
    // restore keeps of the shop it replaces, whose only use is to be put
    // back as it was.
    Whole,
    // The program's own restore takes it back (which reads it whole too):
    // every backup the user keeps.
    AsARestoreTakesIt,
};

// The steps a backup takes on the file system once it is made, in order
// (tests end a backup between two of them).
enum class FileStep {
    Made, // its empty file, where it will be copied
    Synced, // copied, and on the disk
    Checked, // checked, nothing else touched yet
    Beside, // its file beside the target, under a hidden name
    Judged, // what the rename would meet known, the older file held, nothing touched yet
    OldSettled, // the target's own journal or log played into it
    SideFilesRemoved, // nothing left beside the target
    Renamed, // the file has the target's name (its folder not synced yet)
    OldCutDown, // the first piece of the older file it replaced freed (after "done", on the freeing thread)
};

} // namespace mervato::backup
