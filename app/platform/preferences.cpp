#include "preferences.h"
#include "core/utils/whole_file.h"
#include "core/utils/write_causes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace mervato {

Preferences& Preferences::instance()
{
    static Preferences prefs(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QLatin1String(kFileName)));
    return prefs;
}

Preferences::Preferences(QString filePath)
    : m_path(std::move(filePath))
{
}

bool Preferences::reload(QString* error)
{
    m_loaded = true;
    m_data = QJsonObject();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            const QFileInfo info(m_path);
            *error = info.isDir() ? causes::kIsAFolder
                : !info.isReadable() ? QStringLiteral("النظام لا يسمح للبرنامج بقراءة الملف")
                                     : causes::kUnknown;
        }
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("محتوى الملف ليس بالصيغة التي يحفظها البرنامج فيه");
        return false;
    }
    m_data = doc.object();
    return true;
}

bool Preferences::ensureLoaded(QString* error)
{
    return m_loaded || reload(error);
}

std::optional<int> Preferences::intValue(const QString& key) const
{
    const QJsonValue v = m_data.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != double(int(d)))
        return std::nullopt;
    return int(d);
}

bool Preferences::setInt(const QString& key, int value, QString* error)
{
    QString readError;
    ensureLoaded(&readError); // an unreadable file is replaced
    m_data.insert(key, value);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(QFileInfo(m_path).absolutePath());
        return false;
    }
    const QByteArray bytes = QJsonDocument(m_data).toJson(QJsonDocument::Compact);
    QSaveFile file(m_path);
    if (!wholefile::openToReplace(file) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace mervato
