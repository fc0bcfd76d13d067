#pragma once
#include "mervato_abi.h"
#include "plugin_registrant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QQuickWindow;

namespace host {

// libapp.so loaded from an absolute path, with its entry points resolved.
class AppLibrary final : public PluginRegistrar {
public:
    // Loads the library at `absolutePath` (never through a search path).
    // On failure returns null and sets `error` to one line for stderr.
    static std::unique_ptr<AppLibrary> load(const QString& absolutePath, QString* error);
    // Whether there is a file to load at `absolutePath`; when not, `error`
    // says why in one line.
    static bool present(const QString& absolutePath, QString* error);
    ~AppLibrary() override;

    // Builds the engine and root view in `window`; false when it could not.
    bool createEngine(QQuickWindow* window, const QList<QByteArray>& arguments);
    bool hasEngine() const { return m_engine != nullptr; }
    bool registerPlugin(const char* name) override;
    void firstFrameDrawn();
    void destroyEngine();

private:
    AppLibrary() = default;
    void* m_handle = nullptr;
    void* m_engine = nullptr;
    MervatoEngineCreateFn m_create = nullptr;
    MervatoEngineRegisterPluginFn m_registerPlugin = nullptr;
    MervatoEngineFirstFrameFn m_firstFrame = nullptr;
    MervatoEngineDestroyFn m_destroy = nullptr;
};

} // namespace host
