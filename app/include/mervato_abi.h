#pragma once
// The few C entry points through which the program drives libapp.so.
// The program resolves each of them by name after loading the library from
// its own data folder; a missing one stops the start with exit code 1.

class QQuickWindow;

#define MERVATO_ABI_VERSION 1

extern "C" {
// Version of this interface, checked by the program before anything else.
typedef int (*MervatoAbiVersionFn)();
// Builds the engine and the root view inside `window`, which must have drawn
// a frame already (the program's splash): the app's start-up task begins
// here, before the root view is made. Returns an opaque engine, or null when
// the view cannot be made (a line goes to stderr).
typedef void* (*MervatoEngineCreateFn)(QQuickWindow* window, int argc, const char* const* argv);
// Registers one platform plug-in by name; returns 0 on success.
typedef int (*MervatoEngineRegisterPluginFn)(void* engine, const char* name);
// Called once after the window has drawn its first frame that holds the
// engine's root view.
typedef void (*MervatoEngineFirstFrameFn)(void* engine);
// Ends the engine and its view.
typedef void (*MervatoEngineDestroyFn)(void* engine);
}

#define MERVATO_SYM_ABI_VERSION "mervato_abi_version"
#define MERVATO_SYM_ENGINE_CREATE "mervato_engine_create"
#define MERVATO_SYM_ENGINE_REGISTER_PLUGIN "mervato_engine_register_plugin"
#define MERVATO_SYM_ENGINE_FIRST_FRAME "mervato_engine_first_frame"
#define MERVATO_SYM_ENGINE_DESTROY "mervato_engine_destroy"
