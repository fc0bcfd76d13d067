/*
 * Offers each listed plug-in to the engine in turn.
 */
#include "plugin_registrant.h"

#include <cstdio>

namespace host {

void RegisterPlugins(PluginRegistrar& engine)
{
    // A refusal is only logged, so later names still get their turn.
    for (const char* name : kPluginOrder) {
        if (!engine.registerPlugin(name))
            std::fprintf(stderr, "Plug-in %s could not be registered\n", name);
    }
}

} // namespace host
