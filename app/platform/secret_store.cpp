#include "platform/secret_store.h"

#include "core/utils/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace mervato::platform {

namespace {
constexpr QFileDevice::Permissions kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kDirPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr qint64 kMaxSecretSize = 1024 * 1024;
} // namespace

FileSecretStore::FileSecretStore(QString directory)
    : m_directory(std::move(directory))
{
    if (m_directory.isEmpty())
        m_directory =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("secrets"));
}

bool FileSecretStore::isValidKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 128 || key.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : key) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!allowed)
            return false;
    }
    return true;
}

QString FileSecretStore::filePath(const QString& key) const
{
    return isValidKey(key) ? QDir(m_directory).filePath(key) : QString();
}

bool FileSecretStore::ensureDirectory() const
{
    if (!QDir().mkpath(m_directory))
        return false;
    // Tightened on every write, also when the folder was made by someone else.
    return QFile::setPermissions(m_directory, kDirPermissions);
}

std::optional<QByteArray> FileSecretStore::read(const QString& key)
{
    const QString path = filePath(key);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (file.size() > kMaxSecretSize || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlatform).noquote() << "Secret store: cannot read" << key;
        return std::nullopt;
    }
    return file.readAll();
}

bool FileSecretStore::write(const QString& key, const QByteArray& bytes)
{
    const QString path = filePath(key);
    if (path.isEmpty() || !ensureDirectory())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the final permissions before any byte is in it.
    if (!file.setPermissions(kFilePermissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, kFilePermissions);
}

bool FileSecretStore::remove(const QString& key)
{
    const QString path = filePath(key);
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

} // namespace mervato::platform
