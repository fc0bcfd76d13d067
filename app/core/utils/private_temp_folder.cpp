/*
 * Keeps one QTemporaryDir in a function-local static, so calls share a folder and its removal
 * waits for the program's static destruction.
 */
#include "private_temp_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace mervato {

QString privateTempFolder(QString* error)
{
    static std::unique_ptr<QTemporaryDir> folder;
    // isValid() only tells that the folder was once made; the look at the disk notices a later
    // removal.
    if (!folder || !folder->isValid() || !QDir(folder->path()).exists()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        folder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("mervato-XXXXXX")));
        if (!folder->isValid()) {
            if (error)
                *error = folder->errorString();
            // Dropped only after the message is copied out, since errorString() belongs to this
            // object.
            folder.reset();
            return QString();
        }
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder->path();
}

} // namespace mervato
