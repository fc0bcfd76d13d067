/*
 * Writes and reads the one-line stage note that tells another process how far this one is. Both
 * directions share one word table indexed by the enum, so its order must match CopyStage.
 */
#include "copy_stage.h"

#include <QByteArray>
#include <QFile>
#include <QScopeGuard>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
// The word of each stage, as written.
constexpr const char* kStageWords[] = {"", "starting", "started", "closing"};
} // namespace

void noteStage(int fd, CopyStage stage)
{
    const QByteArray line = QByteArray(kStageWords[int(stage)]) + ' ' + QByteArray::number(qint64(::getpid())) + '\n';
    // Written before cutting, so the file is never empty in between. "started 4242" over "starting
    // 4242" leaves one spare newline until the cut, which the reader ignores.
    if (::pwrite(fd, line.constData(), size_t(line.size()), 0) == line.size())
        (void)::ftruncate(fd, line.size());
}

std::optional<NotedStage> notedStageIn(const QString& path)
{
    // O_NONBLOCK keeps a pipe at this path from stalling the open; the type and owner are then
    // checked on the descriptor itself.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat file { };
    char text[64] = {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != geteuid()
        || ::pread(fd, text, sizeof text - 1, 0) <= 0)
        return std::nullopt;
    char word[16] = {};
    long pid = 0;
    // The width 15 leaves room for the terminator in `word`.
    if (std::sscanf(text, "%15s %ld", word, &pid) != 2 || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    for (const CopyStage stage : {CopyStage::Starting, CopyStage::Started, CopyStage::Closing}) {
        if (std::strcmp(word, kStageWords[int(stage)]) == 0)
            return NotedStage{stage, pid_t(pid)};
    }
    return std::nullopt;
}

} // namespace host
