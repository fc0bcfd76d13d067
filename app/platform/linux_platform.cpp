#include "linux_platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <sqlite3.h>

namespace mervato::platform {

QString DialogFileSelector::openFile(const QString& title, const QStringList& filters)
{
    return QFileDialog::getOpenFileName(nullptr, title,
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                        filters.join(QStringLiteral(";;")));
}

QString DialogFileSelector::saveFile(const QString& title, const QString& suggestedName, const QStringList& filters)
{
    const QString start =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
    return QFileDialog::getSaveFileName(nullptr, title, start, filters.join(QStringLiteral(";;")));
}

QString DialogFileSelector::pickDirectory(const QString& title)
{
    return QFileDialog::getExistingDirectory(nullptr, title,
                                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

Printing::Result DialogPrinting::printImages(const QList<QImage>& pages, const QString& jobName, int dpi,
                                             const QPageSize& pageSize)
{
    if (pages.isEmpty())
        return Result::Failed;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setResolution(dpi);
    printer.setPageSize(pageSize);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(jobName);
    if (dialog.exec() != QDialog::Accepted)
        return Result::Cancelled;
    QPainter painter;
    if (!painter.begin(&printer))
        return Result::Failed;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return Result::Failed;
        const QRect target = painter.viewport();
        const QImage& page = pages.at(i);
        const QSize fitted = page.size().scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(target.topLeft(), fitted), page);
    }
    return painter.end() ? Result::Printed : Result::Failed;
}

QStringList SaveCopySharing::copyInto(const QStringList& paths, const QString& folder)
{
    QStringList written;
    QDir dir(folder);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QString target = dir.filePath(info.fileName());
        for (int n = 2; QFile::exists(target); ++n) {
            const QString suffix = info.completeSuffix();
            const QString name = suffix.isEmpty()
                ? QStringLiteral("%1 (%2)").arg(info.baseName()).arg(n)
                : QStringLiteral("%1 (%2).%3").arg(info.baseName()).arg(n).arg(suffix);
            target = dir.filePath(name);
        }
        if (QFile::copy(path, target))
            written.append(target);
    }
    return written;
}

Sharing::Result SaveCopySharing::shareFiles(const QStringList& paths, const QString& subject)
{
    m_last.clear();
    FileSelector* selector = m_selector ? m_selector : Platform::fileSelector();
    if (!selector || paths.isEmpty())
        return Result::Failed;
    const QString folder = selector->pickDirectory(subject);
    if (folder.isEmpty())
        return Result::Cancelled;
    m_last = copyInto(paths, folder);
    return m_last.size() == paths.size() ? Result::Shared : Result::Failed;
}

QString SystemSqliteLibrary::version() const
{
    return QString::fromLatin1(sqlite3_libversion());
}

bool SystemSqliteLibrary::threadSafe() const
{
    return sqlite3_threadsafe() != 0;
}

bool DesktopUrlLauncher::canLaunch(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("tel")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace mervato::platform
