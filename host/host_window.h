#pragma once
#include "app_library.h"

#include <QQuickWindow>

namespace host {

// The single main window. It holds the engine of the app library, which draws
// everything inside it.
class HostWindow : public QQuickWindow {
    Q_OBJECT
public:
    HostWindow(AppLibrary& library, QList<QByteArray> entryArguments);
    ~HostWindow() override;

    // Places the window on `rect` (logical units), maximized when asked,
    // creates the engine and shows the window. False when the engine cannot
    // be made; the window is then never shown.
    bool open(const QString& title, const QRect& rect, bool maximized = false);
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }

protected:
    bool onCreated();
    void onDestroyed();
    bool event(QEvent* event) override;

private:
    AppLibrary& m_library;
    QList<QByteArray> m_arguments;
    bool m_quitOnClose = false;
    bool m_firstFrameSeen = false;
};

} // namespace host
