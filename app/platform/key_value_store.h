#pragma once
// The key-value store: one JSON map kept as a file in the user's Documents
// folder, with a backup copy beside it. Reads answer from memory. Changes
// are written on the store's own thread in the order they were made, so that
// no change waits for the disk on the thread that makes it. A commit writes
// the main file, then its backup, each replaced atomically and synced; it
// writes the state after every change queued by the time it starts, so the
// changes made while one commit is written cost one more commit, not one
// each, and the files never hold part of a change. A main file that cannot
// be read falls back to the backup; when neither can be read, every entry
// is back at its default, the unreadable files are moved aside (each
// incident's under names of its own), and the words that say so wait for
// the person to see them (takeLossNotice). What stands at either name and
// is no regular file (a pipe, a device) is never opened: it counts as
// unreadable and is moved aside too. Opening removes the temporary files a
// commit stopped by a kill left beside the two files (beside the files they
// lead to, when they are links): only names of the store's own (hidden,
// with ".saving-" and six ASCII letters or digits), never a copy a person
// made.
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace mervato {

class KeyValueStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFileName = "mervato_store.json";
    static constexpr auto kBackupSuffix = ".bak";
    // An unreadable file is moved aside under its name and this; the files
    // of a later incident add "-2", "-3"... (asidePath).
    static constexpr auto kAsideSuffix = ".corrupt";
    // Where the `incident`-th unreadable `path` is kept (the first: 1).
    static QString asidePath(const QString& path, int incident);

    // What became of one change.
    struct Commit {
        // The main file holds the change, or what a later change of the
        // same entries, written in the same commit, made of it.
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
    // When the last open could read neither the file nor its backup (and
    // one of them was there), the words that tell the person the choices
    // are back at their defaults, given once: empty after that, and empty
    // when nothing was lost.
    QString takeLossNotice();
    // Called on the store's thread before each commit, with how many
    // changes it writes together. For tests: a hook that waits holds the
    // writer, and the changes made meanwhile queue for the next commit.
    void setBeforeCommit(std::function<void(qsizetype changes)> hook);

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
    // is still being written. Changes written together that the file does
    // not take as one (a large value on a nearly full disk) are tried one by
    // one, in order, so that one refused change does not refuse the others. A store never opened keeps its changes for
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
    // Moves each of `paths` aside (asidePath) under names no earlier
    // incident's copies hold; the names it kept them under.
    static QStringList moveAside(const QStringList& paths);
    static QString lossNotice(const QString& path, const QStringList& keptAside);

    QString m_path;
    QJsonObject m_data;
    bool m_open = false;
    bool m_recovered = false;
    QString m_lossNotice;
    // How many changes of each entry are not answered yet.
    QHash<QString, int> m_writing;
    std::unique_ptr<Writer> m_writer;
};

} // namespace mervato
