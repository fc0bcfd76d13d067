#pragma once
// What the library sets up before any screen: Arabic right-to-left locale,
// Qt's Arabic texts, the fonts, the controls style, and the QML engine.
#include <QString>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace mervato {

// Lets the C library read the local time zone once instead of at every
// local date and time; called first thing at start.
void pinLocalTimeZone();
// What the screens need: the Arabic locale, right to left, Qt's Arabic
// texts, the fonts and the controls style. Idempotent. Needs the application
// object.
void prepareUiRuntime();

// What the services need, in order: the time zone, the Arabic locale, the
// key-value store in Documents, the shell, and the start-up registrations.
// `registerFirst` runs just before those registrations; what it registers
// stays (the registry keeps the first registration of a type), which is how a
// test puts a fake in place of a program service. Can run again after
// ServiceRegistry::reset(). The program starts its start-up task right after
// it, then prepares the screens' runtime (above) while the task waits for
// the database.
void prepareServices(const std::function<void()>& registerFirst = {});

// Everything the program does before it loads its root view: the services'
// preparation, then the screens' runtime.
void prepareProgram(const std::function<void()>& registerFirst = {});

// A QML engine that can import "Mervato".
std::unique_ptr<QQmlEngine> createQmlEngine();

// Loads the root view into `window`; null (with a line on stderr) on failure.
QQuickItem* loadRootView(QQmlEngine& engine, QQuickWindow* window, const QString& url);

inline constexpr auto kRootViewUrl = "qrc:/Mervato/MervatoApp.qml";

} // namespace mervato
