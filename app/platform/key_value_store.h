#pragma once
// The key-value store: one JSON map kept as a file in the user's Documents
// folder, with a backup copy beside it. Every write replaces both files
// atomically; a main file that cannot be read falls back to the backup.
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

namespace mervato {

class KeyValueStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFileName = "mervato_store.json";
    static constexpr auto kBackupSuffix = ".bak";

    // The program's store (the default container).
    static KeyValueStore& instance();

    explicit KeyValueStore(QObject* parent = nullptr);

    // Loads the store from `directory` (Documents when empty), creating the
    // folder when missing. Returns false only when neither file could be read
    // and the folder cannot be written; the store is then empty but usable.
    bool open(const QString& directory = {});
    bool isOpen() const { return m_open; }
    QString filePath() const { return m_path; }
    QString backupPath() const { return m_path + QLatin1String(kBackupSuffix); }
    // Whether the last open had to use the backup copy.
    bool recoveredFromBackup() const { return m_recovered; }

    QJsonValue value(const QString& key) const { return m_data.value(key); }
    QVariant read(const QString& key) const;
    QString readString(const QString& key, const QString& fallback = {}) const;
    bool readBool(const QString& key, bool fallback = false) const;
    double readNumber(const QString& key, double fallback = 0) const;
    bool contains(const QString& key) const { return m_data.contains(key); }
    QStringList keys() const { return m_data.keys(); }

    // Each write is on disk when it returns; false when the file could not be
    // written (the value is kept in memory all the same).
    bool write(const QString& key, const QJsonValue& value);
    bool write(const QString& key, const QVariant& value) { return write(key, QJsonValue::fromVariant(value)); }
    bool remove(const QString& key);
    bool erase();

signals:
    void changed(const QString& key);

private:
    bool persist();
    static bool readFile(const QString& path, QJsonObject* out);

    QString m_path;
    QJsonObject m_data;
    bool m_open = false;
    bool m_recovered = false;
};

} // namespace mervato
