#pragma once
// The real layers on Linux.
#include "platform.h"

namespace mervato::platform {

// The desktop's own file dialog where its platform theme has one (GTK,
// portals), else Qt's dialog laid out right to left for Arabic. The
// asynchronous forms show a modal dialog and return at once.
class DialogFileSelector final : public FileSelector {
public:
    QString openFile(const QString& title, const QStringList& filters) override;
    QString saveFile(const QString& title, const QString& suggestedName, const QStringList& filters) override;
    QString pickDirectory(const QString& title) override;
    void openFileAsync(const QString& title, const QStringList& filters, Done done) override;
    void saveFileAsync(const QString& title, const QString& suggestedName, const QStringList& filters,
                       Done done) override;
    void pickDirectoryAsync(const QString& title, Done done) override;
};

// Linux has no system-wide user verification the program can ask for: it says
// "not available" and never verifies.
class UnavailableUserVerification final : public UserVerification {
public:
    bool isAvailable() override { return false; }
    Result verify(const QString&) override { return Result::NotAvailable; }
};

// There is no phone book to grant access to: contacts are never granted.
class DesktopPermissionHandler final : public PermissionHandler {
public:
    Status status(Permission) override { return Status::Denied; }
    Status request(Permission) override { return Status::Denied; }
};

class DialogPrinting final : public Printing {
public:
    Result printImages(const QList<QImage>& pages, const QString& jobName, int dpi, const QPageSize& pageSize) override;
    QFuture<Result> printImagesLater(const QList<QImage>& pages, const QString& jobName, int dpi,
                                     const QPageSize& pageSize) override;
};

class SaveCopySharing final : public Sharing {
public:
    explicit SaveCopySharing(FileSelector* selector = nullptr)
        : m_selector(selector)
    {
    }
    Result shareFiles(const QStringList& paths, const QString& subject) override;
    QFuture<Result> shareFilesLater(const QStringList& paths, const QString& subject) override;
    QStringList lastSharedPaths() const override { return m_last; }
    // Copies `paths` into `folder`, keeping names and never overwriting: a
    // clash gets " (2)", " (3)"... before the extension.
    static QStringList copyInto(const QStringList& paths, const QString& folder);

private:
    FileSelector* m_selector;
    QStringList m_last;
};

class SystemSqliteLibrary final : public SqliteLibrary {
public:
    QString version() const override;
    bool threadSafe() const override;
};

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) override;
    bool launch(const QUrl& url) override;
};

} // namespace mervato::platform
