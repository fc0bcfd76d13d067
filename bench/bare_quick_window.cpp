// The floor of the program's first frame: a bare Qt Quick window of the
// program's size, made the way the program makes its own (a QApplication, a
// QQuickWindow, a QML engine and a root item loaded into it), showing one
// rectangle. It writes "First frame drawn" once the first frame has been
// swapped, as the program writes its first start-up line then, and quits.
// bench/start-time.sh runs it beside the program.
#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <utility>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QQuickWindow window;
    window.setGeometry(10, 10, 1280, 720);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"white\" }", QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window] {
            static bool seen = false;
            if (std::exchange(seen, true))
                return;
            QMetaObject::invokeMethod(
                &window,
                [] {
                    qInfo("First frame drawn");
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    window.show();
    return QApplication::exec();
}
