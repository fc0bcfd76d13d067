#pragma once
// The end of the program's display: the X server goes away under it (a
// log-out, a remote session closed, the display server restarted). Qt's
// xcb plug-in then warns "The X11 connection broke" and calls exit(1) from
// inside its event loop: no stack is unwound, and the static objects of the
// program, its library and Qt are destroyed while the application, the
// window and the app's view still live, whose handlers then run against
// what is half gone (a QML TypeError, then a segmentation fault). Its
// warning is taken as the cue instead: the program ends there and then the
// way it ends when its window closes (the app's view goes, the services
// close the shop's file, the settings still queued are written), then
// leaves with Qt's status, 1, destroying nothing more.
#include <QString>
#include <functional>

namespace host {

class DisplayEnd {
public:
    // From now until this object is destroyed, on the application object's
    // thread: `end` closes what the program runs (it is called once, when
    // the display has gone), then the process exits with status 1. The
    // messages go on to the handler there was before.
    explicit DisplayEnd(std::function<void()> end);
    ~DisplayEnd();
    DisplayEnd(const DisplayEnd&) = delete;
    DisplayEnd& operator=(const DisplayEnd&) = delete;

    // Whether `message`, a warning of Qt's, says that the display has gone.
    static bool saysTheDisplayHasGone(const QString& message);
};

} // namespace host
