#pragma once
#include <array>

namespace host {

// What the engine offers for plug-in registration.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    // Registers the named platform plug-in; false when the engine refused it.
    virtual bool registerPlugin(const char* name) = 0;
};

// The seven platform plug-ins, in the fixed order they are registered.
inline constexpr std::array<const char*, 7> kPluginOrder = {
    "FileSelector", "UserVerification", "PermissionHandler", "Printing", "Sharing", "SqliteLibrary", "UrlLauncher",
};

void RegisterPlugins(PluginRegistrar& engine);

} // namespace host
