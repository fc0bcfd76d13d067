#include "preferences.h"
#include "core/utils/log_categories.h"
#include "core/utils/whole_file.h"
#include "core/utils/write_causes.h"
#include "platform/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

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

namespace {

// The words for what stands at the file's name and is no regular file (a
// pipe, a device, a socket): never opened; kept aside under `keptAs`, or
// left where it is when it could not be moved.
QString noFileCause(const std::optional<QString>& keptAs)
{
    const QString what =
        QStringLiteral("في مكان الملف ملف خاص بالنظام (أنبوب أو جهاز أو مقبس) وليس ملفاً عادياً، فلم يفتحه البرنامج");
    if (!keptAs)
        return what + QStringLiteral(" وتركه في مكانه");
    return what + QStringLiteral(" ونقله جانباً باسم %1").arg(causes::pathInText(QFileInfo(*keptAs).fileName()));
}

} // namespace

bool Preferences::reload(QString* error)
{
    m_loaded = true;
    m_data = QJsonObject();
    // Looked at before it is opened: what is no regular file is never
    // opened (a pipe would hold the screen's thread for good), and is
    // moved aside as the key-value store moves its own, so that the next
    // write puts a file of its own in its place instead of replacing it.
    const settingsfile::Read read = settingsfile::read(m_path);
    switch (read.kind) {
    case settingsfile::Read::Kind::Missing: return true;
    case settingsfile::Read::Kind::Read: break;
    case settingsfile::Read::Kind::NotAFile: {
        const std::optional<QString> keptAs = settingsfile::moveAside(m_path);
        qCDebug(lcPlatform).noquote() << "Preferences: not a regular file," << (keptAs ? "kept as" : "left in place:")
                                      << keptAs.value_or(m_path);
        if (error)
            *error = noFileCause(keptAs);
        return false;
    }
    case settingsfile::Read::Kind::Folder:
        if (error)
            *error = causes::kIsAFolder;
        return false;
    case settingsfile::Read::Kind::Failed:
        if (error)
            *error = read.error == EACCES || read.error == EPERM
                ? QStringLiteral("النظام لا يسمح للبرنامج بقراءة الملف")
                : causes::ofSystemError(read.error).value_or(causes::kUnknown);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &parse);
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
    // What is no regular file is never written over: moved aside first, or
    // the write is refused.
    if (settingsfile::isNoFile(m_path) && !settingsfile::moveAside(m_path)) {
        if (error)
            *error = noFileCause(std::nullopt);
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
