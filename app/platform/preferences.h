#pragma once
// The preferences file: a small JSON map in the application-data folder for
// device settings that do not belong in the database (the thermal paper
// width). Writes replace the file atomically.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace mervato {

class Preferences {
public:
    static constexpr auto kFileName = "preferences.json";

    // The program's preferences, in the application-data folder.
    static Preferences& instance();

    explicit Preferences(QString filePath);

    QString filePath() const { return m_path; }
    // Reads the file again. A missing file is an empty map; a file that
    // cannot be read or parsed gives false (with `error`, why in the user's
    // words) and an empty map. What stands at the name and is no regular
    // file (a pipe, a device, a socket) is never opened: it counts as a
    // file that cannot be read, and is moved aside as the key-value store
    // moves its own ("preferences.json.corrupt", then "….corrupt-2"...).
    bool reload(QString* error = nullptr);
    std::optional<int> intValue(const QString& key) const;
    // Stores and writes at once; false (with `error`) when the file could not
    // be written (the value is kept in memory all the same). Never writes
    // over what is no regular file: that is moved aside first.
    bool setInt(const QString& key, int value, QString* error = nullptr);

private:
    bool ensureLoaded(QString* error);

    QString m_path;
    QJsonObject m_data;
    bool m_loaded = false;
};

} // namespace mervato
