/*
 * Loads the app library with dlopen, resolves its C entry points and drives the one engine it
 * creates through them. A library object reaches the caller only when every entry point was found
 * and the interface version matches, so the later calls use the function pointers unchecked.
 * Plugins and the first frame need an engine, so createEngine comes before them.
 */
#include "app_library.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <vector>

namespace host {

// `error` may be null, and it is left untouched when the file exists.
bool AppLibrary::present(const QString& absolutePath, QString* error)
{
    QString why;
    if (!QDir::isAbsolutePath(absolutePath))
        why = QStringLiteral("The app library path is not absolute: %1").arg(absolutePath);
    else if (!QFileInfo::exists(absolutePath))
        why = QStringLiteral("The app library is missing: %1").arg(absolutePath);
    if (error && !why.isEmpty())
        *error = why;
    return why.isEmpty();
}

std::unique_ptr<AppLibrary> AppLibrary::load(const QString& absolutePath, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::unique_ptr<AppLibrary>();
    };
    if (!present(absolutePath, error))
        return nullptr;

    // A path with a slash makes dlopen take the file as named, never a search.
    void* handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    // dlerror() describes the latest failure, so it is read before another dl call can replace it.
    if (!handle)
        return fail(QStringLiteral("The app library could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));

    // The constructor is private, out of reach of std::make_unique. A return on failure below
    // destroys this object, which has no engine yet to destroy.
    std::unique_ptr<AppLibrary> lib(new AppLibrary);
    lib->m_handle = handle;
    auto resolve = [&](const char* name) -> void* {
        dlerror();
        return dlsym(handle, name);
    };
    const char* missing = nullptr;
    auto abiVersion = reinterpret_cast<MervatoAbiVersionFn>(resolve(MERVATO_SYM_ABI_VERSION));
    lib->m_create = reinterpret_cast<MervatoEngineCreateFn>(resolve(MERVATO_SYM_ENGINE_CREATE));
    lib->m_registerPlugin =
        reinterpret_cast<MervatoEngineRegisterPluginFn>(resolve(MERVATO_SYM_ENGINE_REGISTER_PLUGIN));
    lib->m_firstFrame = reinterpret_cast<MervatoEngineFirstFrameFn>(resolve(MERVATO_SYM_ENGINE_FIRST_FRAME));
    lib->m_destroy = reinterpret_cast<MervatoEngineDestroyFn>(resolve(MERVATO_SYM_ENGINE_DESTROY));
    if (!abiVersion)
        missing = MERVATO_SYM_ABI_VERSION;
    else if (!lib->m_create)
        missing = MERVATO_SYM_ENGINE_CREATE;
    else if (!lib->m_registerPlugin)
        missing = MERVATO_SYM_ENGINE_REGISTER_PLUGIN;
    else if (!lib->m_firstFrame)
        missing = MERVATO_SYM_ENGINE_FIRST_FRAME;
    else if (!lib->m_destroy)
        missing = MERVATO_SYM_ENGINE_DESTROY;
    if (missing)
        return fail(QStringLiteral("The app library has no entry point %1").arg(QLatin1StringView(missing)));
    // Checked before the engine entry points are ever called, since their signatures are only
    // agreed for an equal version.
    if (abiVersion() != MERVATO_ABI_VERSION)
        return fail(QStringLiteral("The app library speaks interface %1, the program %2")
                        .arg(abiVersion())
                        .arg(MERVATO_ABI_VERSION));
    return lib;
}

AppLibrary::~AppLibrary()
{
    destroyEngine();
    // The library stays mapped: Qt keeps pointers into it (metatypes,
    // resources) until the process ends.
}

// An engine from an earlier call is destroyed first. The argument pointers borrow the bytes of
// `arguments`, and the array itself ends with this call. The closing null is not counted: two
// arguments give a count of 2 and three entries.
bool AppLibrary::createEngine(QQuickWindow* window, const QList<QByteArray>& arguments)
{
    destroyEngine();
    std::vector<const char*> argv;
    argv.reserve(size_t(arguments.size()) + 1);
    for (const QByteArray& a : arguments)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    m_engine = m_create(window, int(arguments.size()), argv.data());
    return m_engine != nullptr;
}

// The entry point reports success as 0; without an engine it is not called and the answer is
// false.
bool AppLibrary::registerPlugin(const char* name)
{
    return m_engine && m_registerPlugin(m_engine, name) == 0;
}

void AppLibrary::firstFrameDrawn()
{
    if (m_engine)
        m_firstFrame(m_engine);
}

void AppLibrary::destroyEngine()
{
    if (m_engine) {
        void* engine = m_engine;
        // Cleared before the call, so a nested or repeated destroyEngine() finds nothing to
        // destroy.
        m_engine = nullptr;
        m_destroy(engine);
    }
}

} // namespace host
