/*
 * Keeps one process-wide set of operating-system layers and lets callers use their blocking calls
 * without blocking. The default asynchronous forms queue the blocking call on the application's
 * event loop and, when it runs, first test whether the layer still exists. The functions returning
 * futures deliver the same answers through a promise that is fulfilled once. Layers arrive by
 * plug-in name or through the setters; both write the same slots, so a later call replaces and
 * destroys the earlier layer. Pointers from the getters are borrowed and end with that
 * replacement.
 */
#include "platform.h"

#include "linux_platform.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

namespace mervato::platform {

namespace {

// Runs `work` on the next turn of the event loop.
void later(std::function<void()> work)
{
    // The application object as context makes the work run on that object's thread, and drops it
    // if the application is destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

// A future and the callback that fulfils it once.
template <typename T>
std::pair<QFuture<T>, std::function<void(const T&)>> promised()
{
    // Shared because QPromise can only be moved, while std::function needs a callable it can copy.
    // If the last copy goes unfulfilled, the promise's destructor cancels the future, so a waiter
    // is not left hanging.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    auto fulfil = [promise](const T& value) {
        // A second call finds the future finished and is ignored, so the first value stands.
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    return {future, fulfil};
}

} // namespace

// The deferred defaults ask the layer only while it still exists.
void FileSelector::openFileAsync(const QString& title, const QStringList& filters, Done done)
{
    // `this` is captured raw, so the token must be tested before the layer is touched. If the
    // selector is replaced between the request and this turn of the loop, `done` gets an empty
    // string, which reads as cancelled. The strings are copied because the caller's references may
    // be gone by then.
    later([this, alive = std::weak_ptr<int>(m_alive), title, filters, done = std::move(done)] {
        done(alive.expired() ? QString() : openFile(title, filters));
    });
}

void FileSelector::saveFileAsync(const QString& title, const QString& suggestedName, const QStringList& filters,
                                 Done done)
{
    later([this, alive = std::weak_ptr<int>(m_alive), title, suggestedName, filters, done = std::move(done)] {
        done(alive.expired() ? QString() : saveFile(title, suggestedName, filters));
    });
}

void FileSelector::pickDirectoryAsync(const QString& title, Done done)
{
    later([this, alive = std::weak_ptr<int>(m_alive), title, done = std::move(done)] {
        done(alive.expired() ? QString() : pickDirectory(title));
    });
}

// Goes through the virtual openFileAsync(), so a layer with its own asynchronous dialog is used
// here too. A cancelled dialog finishes the future normally with an empty string; the future
// itself is not cancelled.
QFuture<QString> openFileLater(FileSelector& selector, const QString& title, const QStringList& filters)
{
    const auto promise = promised<QString>();
    QFuture<QString> future = promise.first;
    const auto fulfil = promise.second;
    selector.openFileAsync(title, filters, fulfil);
    return future;
}

QFuture<QString> saveFileLater(FileSelector& selector, const QString& title, const QString& suggestedName,
                               const QStringList& filters)
{
    const auto promise = promised<QString>();
    QFuture<QString> future = promise.first;
    const auto fulfil = promise.second;
    selector.saveFileAsync(title, suggestedName, filters, fulfil);
    return future;
}

QFuture<QString> pickDirectoryLater(FileSelector& selector, const QString& title)
{
    const auto promise = promised<QString>();
    QFuture<QString> future = promise.first;
    const auto fulfil = promise.second;
    selector.pickDirectoryAsync(title, fulfil);
    return future;
}

QFuture<Printing::Result> Printing::printImagesLater(const QList<QImage>& pages, const QString& jobName, int dpi,
                                                     const QPageSize& pageSize)
{
    const auto promise = promised<Result>();
    QFuture<Result> future = promise.first;
    const auto fulfil = promise.second;
    // The pages are held by value until the job runs. QList and QImage share their data
    // implicitly, so this copies no pixels.
    later([this, alive = std::weak_ptr<int>(m_alive), pages, jobName, dpi, pageSize, fulfil] {
        // A layer that is gone reports Cancelled, not Failed, since nothing was tried.
        fulfil(alive.expired() ? Result::Cancelled : printImages(pages, jobName, dpi, pageSize));
    });
    return future;
}

QFuture<Sharing::Result> Sharing::shareFilesLater(const QStringList& paths, const QString& subject)
{
    const auto promise = promised<Result>();
    QFuture<Result> future = promise.first;
    const auto fulfil = promise.second;
    later([this, alive = std::weak_ptr<int>(m_alive), paths, subject, fulfil] {
        fulfil(alive.expired() ? Result::Cancelled : shareFiles(paths, subject));
    });
    return future;
}

namespace {
// Owner of the layers. `registered` is only a record of names: the setters leave it alone, and
// clearing it frees no layer.
struct Layers {
    std::unique_ptr<FileSelector> fileSelector;
    std::unique_ptr<UserVerification> userVerification;
    std::unique_ptr<PermissionHandler> permissionHandler;
    std::unique_ptr<Printing> printing;
    std::unique_ptr<Sharing> sharing;
    std::unique_ptr<SqliteLibrary> sqliteLibrary;
    std::unique_ptr<UrlLauncher> urlLauncher;
    QStringList registered;
};

Layers& layers()
{
    static Layers l;
    return l;
}
} // namespace

FileSelector* Platform::fileSelector()
{
    return layers().fileSelector.get();
}
UserVerification* Platform::userVerification()
{
    return layers().userVerification.get();
}
PermissionHandler* Platform::permissionHandler()
{
    return layers().permissionHandler.get();
}
Printing* Platform::printing()
{
    return layers().printing.get();
}
Sharing* Platform::sharing()
{
    return layers().sharing.get();
}
SqliteLibrary* Platform::sqliteLibrary()
{
    return layers().sqliteLibrary.get();
}
UrlLauncher* Platform::urlLauncher()
{
    return layers().urlLauncher.get();
}

// The old layer is destroyed at once, which expires its token and turns its pending default calls
// into cancelled ones. Passing null empties the slot.
void Platform::setFileSelector(std::unique_ptr<FileSelector> l)
{
    layers().fileSelector = std::move(l);
}
void Platform::setUserVerification(std::unique_ptr<UserVerification> l)
{
    layers().userVerification = std::move(l);
}
void Platform::setPermissionHandler(std::unique_ptr<PermissionHandler> l)
{
    layers().permissionHandler = std::move(l);
}
void Platform::setPrinting(std::unique_ptr<Printing> l)
{
    layers().printing = std::move(l);
}
void Platform::setSharing(std::unique_ptr<Sharing> l)
{
    layers().sharing = std::move(l);
}
void Platform::setSqliteLibrary(std::unique_ptr<SqliteLibrary> l)
{
    layers().sqliteLibrary = std::move(l);
}
void Platform::setUrlLauncher(std::unique_ptr<UrlLauncher> l)
{
    layers().urlLauncher = std::move(l);
}

// Names are compared exactly, case included. An unknown name changes neither a slot nor the list.
bool Platform::registerPlugin(const QString& name)
{
    auto& l = layers();
    if (name == QLatin1String("FileSelector"))
        l.fileSelector = std::make_unique<DialogFileSelector>();
    else if (name == QLatin1String("UserVerification"))
        l.userVerification = std::make_unique<UnavailableUserVerification>();
    else if (name == QLatin1String("PermissionHandler"))
        l.permissionHandler = std::make_unique<DesktopPermissionHandler>();
    else if (name == QLatin1String("Printing"))
        l.printing = std::make_unique<DialogPrinting>();
    else if (name == QLatin1String("Sharing"))
        // Sharing asks the file selector for the folder, whichever is registered then.
        l.sharing = std::make_unique<SaveCopySharing>();
    else if (name == QLatin1String("SqliteLibrary"))
        l.sqliteLibrary = std::make_unique<SystemSqliteLibrary>();
    else if (name == QLatin1String("UrlLauncher"))
        l.urlLauncher = std::make_unique<DesktopUrlLauncher>();
    else
        return false;
    // Registering "Printing" twice leaves one layer, the newer, but two entries in the list.
    l.registered.append(name);
    return true;
}

QStringList Platform::registeredPlugins()
{
    return layers().registered;
}
// Forgets the names only; the layers stay in their slots and keep working.
void Platform::clearRegisteredPlugins()
{
    layers().registered.clear();
}

} // namespace mervato::platform
