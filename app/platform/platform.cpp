#include "platform.h"

#include "linux_platform.h"

namespace mervato::platform {

namespace {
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
    l.registered.append(name);
    return true;
}

QStringList Platform::registeredPlugins()
{
    return layers().registered;
}
void Platform::clearRegisteredPlugins()
{
    layers().registered.clear();
}

} // namespace mervato::platform
