#pragma once
// The key-value store: one JSON map kept as a file in the user's Documents
// folder, with a backup copy beside it. Reads answer from memory. Each change
// is one commit: the main file, then its backup, each replaced atomically
// and synced, written on the store's own thread in the order the changes
// were made, so that no change waits for the disk on the thread that makes
// it. A main file that cannot be read falls back to the backup.
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

namespace mervato {

class KeyValueStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFileName = "mervato_store.json";
    static constexpr auto kBackupSuffix = ".bak";

    // What became of one change.
    struct Commit {
        // The main file holds the change.
        bool stored = true;
        // When it does not: why, in the user's words (core/utils/write_causes.h).
        QString cause;
    };

    // The program's store (the default container).
    static KeyValueStore& instance();

    explicit KeyValueStore(QObject* parent = nullptr);
    // Every change handed in is committed (or refused) first.
    ~KeyValueStore() override;

    // Loads the store from `directory` (Documents when empty), creating the
    // folder when missing, once every change handed in before is written.
    // Returns false only when neither file could be read and the folder
    // cannot be written; the store is then empty but usable.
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

    // A change: the reads above give it at once, and it is committed after
    // every change made before it (the last change of an entry is the one
    // the file keeps). The answer comes on this thread once the commit is
    // done. A change the file did not take is taken back: its entries read
    // again as the file holds them, unless a later change of the same entry
    // is still being written. A store never opened keeps its changes for
    // this run (stored). Wait for an answer with co_await or flush(), never
    // with a blocking wait on this thread: the answer is given here.
    QFuture<Commit> write(const QString& key, const QJsonValue& value);
    QFuture<Commit> write(const QString& key, const QVariant& value)
    {
        return write(key, QJsonValue::fromVariant(value));
    }
    // Several entries in one commit.
    QFuture<Commit> write(const QJsonObject& entries);
    QFuture<Commit> remove(const QString& key);

    // Whether a change of `key` is still being written.
    bool writing(const QString& key) const { return m_writing.contains(key); }
    // Waits until every change handed in is committed or refused, and gives
    // their answers.
    void flush();

signals:
    void changed(const QString& key);

private:
    struct Change;
    class Writer;

    QFuture<Commit> change(const QJsonObject& set, const QStringList& removed);
    // Gives the answers of the changes the writer has done with.
    void answer();
    static bool readFile(const QString& path, QJsonObject* out);

    QString m_path;
    QJsonObject m_data;
    bool m_open = false;
    bool m_recovered = false;
    // How many changes of each entry are not answered yet.
    QHash<QString, int> m_writing;
    std::unique_ptr<Writer> m_writer;
};

} // namespace mervato
