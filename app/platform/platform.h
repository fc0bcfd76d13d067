#pragma once
// Small layers over what the operating system gives. Each has a real Linux
// implementation (registered by the program at start, in a fixed order) and
// can be replaced by a fake in tests.
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;

namespace mervato::platform {

// Open and save dialogs. An empty result means the user cancelled.
//
// Screens and controllers use the asynchronous forms (openFileLater() and
// the others below): the dialog opens after the caller has returned, and no
// event loop runs inside a handler of a screen object that could be
// destroyed meanwhile. The blocking forms are what a layer implements at
// least; the default asynchronous ones run them on the next turn of the
// event loop.
class FileSelector {
public:
    using Done = std::function<void(const QString&)>;
    virtual ~FileSelector() = default;
    // `filters` like "Excel (*.xlsx *.xls)".
    virtual QString openFile(const QString& title, const QStringList& filters) = 0;
    virtual QString saveFile(const QString& title, const QString& suggestedName, const QStringList& filters) = 0;
    virtual QString pickDirectory(const QString& title) = 0;

    // Without blocking: `done` runs later with the choice (empty when
    // cancelled), from the event loop.
    virtual void openFileAsync(const QString& title, const QStringList& filters, Done done);
    virtual void saveFileAsync(const QString& title, const QString& suggestedName, const QStringList& filters,
                               Done done);
    virtual void pickDirectoryAsync(const QString& title, Done done);

protected:
    // Expires with the layer: a deferred call of a layer destroyed
    // meanwhile answers "cancelled".
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The same as futures a coroutine can co_await.
QFuture<QString> openFileLater(FileSelector& selector, const QString& title, const QStringList& filters);
QFuture<QString> saveFileLater(FileSelector& selector, const QString& title, const QString& suggestedName,
                               const QStringList& filters);
QFuture<QString> pickDirectoryLater(FileSelector& selector, const QString& title);

// Operating-system user verification (fingerprint, face, PIN).
class UserVerification {
public:
    enum class Result { Verified, Failed, Cancelled, NotAvailable };
    virtual ~UserVerification() = default;
    virtual bool isAvailable() = 0;
    // Fails closed: anything but an explicit success is not Verified.
    virtual Result verify(const QString& reason) = 0;
};

// Runtime permissions.
class PermissionHandler {
public:
    enum class Permission { Contacts };
    enum class Status { Granted, Denied, PermanentlyDenied, Restricted };
    virtual ~PermissionHandler() = default;
    virtual Status status(Permission permission) = 0;
    virtual Status request(Permission permission) = 0;
};

// Printing through the system's print dialog.
class Printing {
public:
    enum class Result { Printed, Cancelled, Failed };
    virtual ~Printing() = default;
    // Prints page images (already flattened on white) at `dpi`, one page each.
    virtual Result printImages(const QList<QImage>& pages, const QString& jobName, int dpi,
                               const QPageSize& pageSize) = 0;
    // Without blocking (see FileSelector): the default runs printImages() on
    // the next turn of the event loop.
    virtual QFuture<Result> printImagesLater(const QList<QImage>& pages, const QString& jobName, int dpi,
                                             const QPageSize& pageSize);

protected:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // as FileSelector's
};

// Handing files to the user. Here: "save a copy" into a folder the user picks.
class Sharing {
public:
    enum class Result { Shared, Cancelled, Failed };
    virtual ~Sharing() = default;
    virtual Result shareFiles(const QStringList& paths, const QString& subject) = 0;
    // Where the last share put its copies.
    virtual QStringList lastSharedPaths() const = 0;
    // Without blocking (see FileSelector): the default runs shareFiles() on
    // the next turn of the event loop.
    virtual QFuture<Result> shareFilesLater(const QStringList& paths, const QString& subject);

protected:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // as FileSelector's
};

// The SQLite library the program runs on.
class SqliteLibrary {
public:
    virtual ~SqliteLibrary() = default;
    virtual QString version() const = 0;
    virtual bool threadSafe() const = 0;
};

// Opening links in the system's browser or handler.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl& url) = 0;
    virtual bool launch(const QUrl& url) = 0;
};

// The registered layers. A layer not registered yet is null.
class Platform {
public:
    static FileSelector* fileSelector();
    static UserVerification* userVerification();
    static PermissionHandler* permissionHandler();
    static Printing* printing();
    static Sharing* sharing();
    static SqliteLibrary* sqliteLibrary();
    static UrlLauncher* urlLauncher();

    static void setFileSelector(std::unique_ptr<FileSelector> layer);
    static void setUserVerification(std::unique_ptr<UserVerification> layer);
    static void setPermissionHandler(std::unique_ptr<PermissionHandler> layer);
    static void setPrinting(std::unique_ptr<Printing> layer);
    static void setSharing(std::unique_ptr<Sharing> layer);
    static void setSqliteLibrary(std::unique_ptr<SqliteLibrary> layer);
    static void setUrlLauncher(std::unique_ptr<UrlLauncher> layer);

    // Registers the real Linux layer for a plug-in name the program sends.
    // Returns false for an unknown name. Names are kept in arrival order.
    static bool registerPlugin(const QString& name);
    static QStringList registeredPlugins();
    static void clearRegisteredPlugins();
};

} // namespace mervato::platform
