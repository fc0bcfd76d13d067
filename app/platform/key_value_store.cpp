#include "key_value_store.h"

#include "core/utils/log_categories.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace mervato {

KeyValueStore& KeyValueStore::instance()
{
    static KeyValueStore store;
    return store;
}

KeyValueStore::KeyValueStore(QObject* parent)
    : QObject(parent)
{
}

bool KeyValueStore::readFile(const QString& path, QJsonObject* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

bool KeyValueStore::open(const QString& directory)
{
    QString dir = directory;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(QLatin1String(kFileName));
    m_data = {};
    m_recovered = false;
    m_open = true;

    if (readFile(m_path, &m_data))
        return true;
    const bool mainExists = QFile::exists(m_path);
    if (readFile(backupPath(), &m_data)) {
        m_recovered = mainExists;
        if (mainExists)
            qCDebug(lcPlatform).noquote() << "Key-value store: main file unreadable, restored from its backup copy";
        persist();
        return true;
    }
    if (mainExists) {
        // Keep the unreadable file aside rather than overwrite it.
        const QString aside = m_path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        qCDebug(lcPlatform).noquote() << "Key-value store: unreadable file kept as" << aside;
    }
    return QFileInfo(dir).isWritable();
}

QVariant KeyValueStore::read(const QString& key) const
{
    return m_data.contains(key) ? m_data.value(key).toVariant() : QVariant();
}

QString KeyValueStore::readString(const QString& key, const QString& fallback) const
{
    const QJsonValue v = m_data.value(key);
    return v.isString() ? v.toString() : fallback;
}

bool KeyValueStore::readBool(const QString& key, bool fallback) const
{
    const QJsonValue v = m_data.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double KeyValueStore::readNumber(const QString& key, double fallback) const
{
    const QJsonValue v = m_data.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

bool KeyValueStore::write(const QString& key, const QJsonValue& value)
{
    m_data.insert(key, value);
    const bool ok = persist();
    emit changed(key);
    return ok;
}

bool KeyValueStore::remove(const QString& key)
{
    if (!m_data.contains(key))
        return true;
    m_data.remove(key);
    const bool ok = persist();
    emit changed(key);
    return ok;
}

bool KeyValueStore::erase()
{
    m_data = {};
    return persist();
}

bool KeyValueStore::persist()
{
    if (m_path.isEmpty())
        return false;
    const QByteArray bytes = QJsonDocument(m_data).toJson(QJsonDocument::Compact);
    auto writeAtomically = [&bytes](const QString& path) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    };
    // The main file first: should the backup write fail, the old backup still
    // holds the previous good state.
    const bool mainOk = writeAtomically(m_path);
    const bool backupOk = mainOk && writeAtomically(backupPath());
    if (!mainOk || !backupOk)
        qCDebug(lcPlatform).noquote() << "Key-value store: write failed for" << m_path;
    return mainOk && backupOk;
}

} // namespace mervato
