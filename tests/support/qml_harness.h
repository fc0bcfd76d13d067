#pragma once
// Loads a QML screen the way the program does and collects every warning
// printed meanwhile: a screen test fails on any of them.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace testsupport {

// Records warnings and errors while alive (and forwards them to the default
// handler so they show in the test log).
class WarningCatcher {
public:
    WarningCatcher();
    ~WarningCatcher();
    QStringList messages() const;
    void clear();
};

struct LoadedView {
    // The engine outlives the window: the window's items (popups and their
    // dimmers included) are QML objects that still run bindings while they
    // are torn down.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* item = nullptr;
    QStringList warnings;
    QString error;
};

// Loads `url` ("qrc:/Mervato/...") into a 1280x720 window with the same
// engine set-up as the program, shows it, waits for a first frame (up to
// `settleMs`), and returns what was printed meanwhile.
LoadedView loadView(const QString& url, const QVariantMap& initialProperties = {}, int settleMs = 200);

} // namespace testsupport

// Fails the current test when the view did not load or printed any warning.
#define MERVATO_VERIFY_CLEAN_VIEW(view)                                                                                \
    do {                                                                                                               \
        QVERIFY2((view).item != nullptr, qPrintable((view).error));                                                    \
        QVERIFY2((view).warnings.isEmpty(), qPrintable((view).warnings.join(QLatin1Char('\n'))));                      \
    } while (false)
