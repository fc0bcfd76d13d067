#pragma once
// Where a page's QML file lies in the program's module. The screens live in
// their subsystem's folder under presentation/ (pos/SalesView.qml,
// settings/SettingsView.qml); whatever opens a page by its file's name
// ("SalesView") asks here, so no caller knows the folders.
#include <QString>
#include <QUrl>

namespace mervato {

// "qrc:/Mervato/presentation/pos/SalesView.qml" for "SalesView"; an empty
// URL when this build has no QML file of that name under presentation/.
QUrl pageUrl(const QString& name);

} // namespace mervato
