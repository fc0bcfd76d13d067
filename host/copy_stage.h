#pragma once
// How far a copy of the program that holds a shop is, as it writes it in
// its lock files for a later start: one line, a word and its process id
// ("starting 4242"). A copy is starting from the moment it holds the shop
// until its events run, and again while its own start holds them (it
// answers once they run); started while they run (it answers at once);
// closing once its window has closed (it answers no more, and ends soon).
#include <QString>
#include <optional>
#include <sys/types.h>

namespace host {

enum class CopyStage { Unknown, Starting, Started, Closing };

// A line read from a lock file: the stage, and the process that wrote it.
struct NotedStage {
    CopyStage stage = CopyStage::Unknown;
    pid_t pid = 0;
};

// Writes this process's line for `stage` in the lock file open for writing
// as `fd`, over the old one, then cut to the new one: a later start reads
// one line or the other.
void noteStage(int fd, CopyStage stage);

// The line in the lock file at `path` (never through a link); none when it
// is not a file of this user's, or holds no line that reads.
std::optional<NotedStage> notedStageIn(const QString& path);

} // namespace host
