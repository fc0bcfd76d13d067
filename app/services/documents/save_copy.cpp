#include "save_copy.h"

#include "core/design_system/notices.h"
#include "core/utils/write_causes.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace mervato {

namespace {

// A file's name keeps its own direction inside the Arabic notice (an
// Arabic name reads right to left, a Latin one left to right).
QString isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace

QString savedCopiesMessage(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    QStringList names;
    for (const QString& path : paths)
        names.append(QStringLiteral("«") + isolated(QFileInfo(path).fileName()) + QStringLiteral("»"));
    const QString folder = causes::pathInText(QFileInfo(paths.constFirst()).absolutePath());
    if (paths.size() == 1)
        return QStringLiteral("تم حفظ الملف %1 في المجلد: %2").arg(names.constFirst(), folder);
    return QStringLiteral("تم حفظ %1 ملفات (%2) في المجلد: %3")
        .arg(paths.size())
        .arg(names.join(QStringLiteral("، ")), folder);
}

QCoro::Task<SavedCopies> saveCopies(QStringList paths, QString subject)
{
    SavedCopies out;
    platform::Sharing* sharing = platform::Platform::sharing();
    if (!sharing) {
        out.error = QStringLiteral("sharing is not available");
        co_return out;
    }
    QFuture<platform::Sharing::Result> shared = sharing->shareFilesLater(paths, subject);
    out.result = co_await shared;
    switch (out.result) {
    case platform::Sharing::Result::Shared:
        // The layer may have been replaced while the dialog showed.
        if (platform::Sharing* now = platform::Platform::sharing())
            out.paths = now->lastSharedPaths();
        if (out.paths.isEmpty())
            out.paths = paths;
        notices::success(kSavedCopiesTitle, savedCopiesMessage(out.paths));
        break;
    case platform::Sharing::Result::Cancelled: break;
    case platform::Sharing::Result::Failed: out.error = QStringLiteral("the file could not be saved"); break;
    }
    co_return out;
}

} // namespace mervato
