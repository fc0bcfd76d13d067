#include "page_files.h"

#include <QDirIterator>
#include <QHash>

namespace mervato {

namespace {

// Every QML file under presentation/ by its name, read once from the
// module's resources (names are unique: each is a QML type of the module).
QHash<QString, QString> presentationFiles()
{
    QHash<QString, QString> files;
    QDirIterator it(QStringLiteral(":/Mervato/presentation"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(it.fileInfo().completeBaseName(), path.mid(1));
    }
    return files;
}

} // namespace

QUrl pageUrl(const QString& name)
{
    static const QHash<QString, QString> files = presentationFiles();
    const auto found = files.constFind(name);
    if (found == files.constEnd())
        return {};
    return QUrl(QStringLiteral("qrc:") + found.value());
}

} // namespace mervato
