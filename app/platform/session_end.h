#pragma once
// The end of a session: the desktop logging out or the system shutting down
// (SIGTERM, and SIGHUP beside it), a terminal closed (SIGHUP), Ctrl+C
// (SIGINT). Left to their defaults these end the process at once, and what
// is still queued for the disk (the key-value store's changes) is lost. Here
// they make the program leave its event loop instead, as when its window
// closes, so that everything on the normal way out runs: the services close
// the shop's file, the key-value store writes what is queued.
namespace mervato::platform {

// Installs the handlers, once, on the application object's thread after it
// is made. The handler only writes a byte to a pipe (all it may safely do);
// the event loop reads it and asks the application to exit. A second signal
// of the same kind while the program ends takes its default course: it ends
// the process at once.
void endOnSessionSignals();

} // namespace mervato::platform
