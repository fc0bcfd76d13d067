#include "key_value_store.h"

#include "core/utils/log_categories.h"
#include "core/utils/whole_file.h"
#include "core/utils/write_causes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mervato {

struct KeyValueStore::Change {
    QJsonObject set;
    QStringList removed;
    QPromise<Commit> promise;
    // The writer's: what became of it, and for a change the file did not
    // take, its entries as the file holds them (a missing one: none).
    Commit commit;
    QJsonObject onDisk;

    QStringList keys() const { return set.keys() + removed; }
};

// The store's own thread: it holds the map as the main file holds it and
// commits the changes one after another, in the order they were handed in.
class KeyValueStore::Writer {
public:
    explicit Writer(KeyValueStore* store)
        : m_store(store)
    {
    }
    ~Writer() { stop(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A new file and what it holds; only while nothing is being written.
    void reset(const QString& path, const QJsonObject& onDisk)
    {
        const std::lock_guard lock(m_mutex);
        m_path = path;
        m_disk = onDisk;
    }

    void hand(std::unique_ptr<Change> change)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(change));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_one();
    }

    std::vector<std::unique_ptr<Change>> takeDone()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_done, {});
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::unique_ptr<Change> change = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            commit(*change);
            lock.lock();
            m_busy = false;
            const bool first = m_done.empty();
            m_done.push_back(std::move(change));
            // One call gives every answer done by the time it runs.
            if (first)
                QMetaObject::invokeMethod(
                    m_store, [store = m_store] { store->answer(); }, Qt::QueuedConnection);
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    static bool writeWhole(const QString& path, const QByteArray& bytes, QFileDevice::FileError* error)
    {
        QSaveFile file(path);
        bool ok = wholefile::openToReplace(file);
        if (ok && file.write(bytes) != bytes.size()) {
            ok = false;
            file.cancelWriting();
        }
        ok = ok && file.commit();
        *error = file.error();
        return ok;
    }

    void commit(Change& change)
    {
        QJsonObject next = m_disk;
        for (auto it = change.set.constBegin(); it != change.set.constEnd(); ++it)
            next.insert(it.key(), it.value());
        for (const QString& key : std::as_const(change.removed))
            next.remove(key);
        const QByteArray bytes = QJsonDocument(next).toJson(QJsonDocument::Compact);
        // The main file first: should the backup's write fail, the old
        // backup still holds an earlier whole state.
        QFileDevice::FileError error = QFileDevice::NoError;
        if (!writeWhole(m_path, bytes, &error)) {
            qCDebug(lcPlatform).noquote() << "Key-value store: write failed for" << m_path;
            change.commit = {false, causes::ofFileWrite(m_path, error)};
            for (const QString& key : change.keys()) {
                if (m_disk.contains(key))
                    change.onDisk.insert(key, m_disk.value(key));
            }
            return;
        }
        m_disk = next;
        change.commit = {};
        const QString backup = m_path + QLatin1String(kBackupSuffix);
        if (!writeWhole(backup, bytes, &error))
            qCDebug(lcPlatform).noquote() << "Key-value store: backup copy not written:" << backup;
    }

    KeyValueStore* m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<Change>> m_queue;
    std::vector<std::unique_ptr<Change>> m_done;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
    // The thread's own while it commits; set only while it is idle.
    QString m_path;
    QJsonObject m_disk;
};

KeyValueStore& KeyValueStore::instance()
{
    static KeyValueStore store;
    return store;
}

KeyValueStore::KeyValueStore(QObject* parent)
    : QObject(parent)
    , m_writer(std::make_unique<Writer>(this))
{
}

KeyValueStore::~KeyValueStore()
{
    m_writer->waitUntilIdle();
    m_writer->stop();
    // Whoever waits is answered; nothing here is shown any more.
    for (const std::unique_ptr<Change>& change : m_writer->takeDone()) {
        change->promise.addResult(change->commit);
        change->promise.finish();
    }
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
    // What was handed in for the file open until now lands there.
    flush();
    QString dir = directory;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(QLatin1String(kFileName));
    m_data = {};
    m_recovered = false;
    m_open = true;

    if (readFile(m_path, &m_data)) {
        m_writer->reset(m_path, m_data);
        return true;
    }
    const bool mainExists = QFile::exists(m_path);
    if (readFile(backupPath(), &m_data)) {
        m_recovered = mainExists;
        if (mainExists)
            qCDebug(lcPlatform).noquote() << "Key-value store: main file unreadable, restored from its backup copy";
        // Both files are written whole again (a change of nothing).
        m_writer->reset(m_path, m_data);
        change({}, {});
        return true;
    }
    if (mainExists) {
        // Keep the unreadable file aside rather than overwrite it.
        const QString aside = m_path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        qCDebug(lcPlatform).noquote() << "Key-value store: unreadable file kept as" << aside;
    }
    m_writer->reset(m_path, m_data);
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

QFuture<KeyValueStore::Commit> KeyValueStore::write(const QString& key, const QJsonValue& value)
{
    return change(QJsonObject{{key, value}}, {});
}

QFuture<KeyValueStore::Commit> KeyValueStore::write(const QJsonObject& entries)
{
    return change(entries, {});
}

QFuture<KeyValueStore::Commit> KeyValueStore::remove(const QString& key)
{
    if (!m_data.contains(key) && !writing(key))
        return QtFuture::makeReadyFuture(Commit{});
    return change({}, {key});
}

QFuture<KeyValueStore::Commit> KeyValueStore::change(const QJsonObject& set, const QStringList& removed)
{
    for (auto it = set.constBegin(); it != set.constEnd(); ++it)
        m_data.insert(it.key(), it.value());
    for (const QString& key : removed)
        m_data.remove(key);
    auto change = std::make_unique<Change>();
    change->set = set;
    change->removed = removed;
    const QStringList keys = change->keys();
    QFuture<Commit> answer = QtFuture::makeReadyFuture(Commit{});
    if (!m_path.isEmpty()) {
        change->promise.start();
        answer = change->promise.future();
        for (const QString& key : keys)
            ++m_writing[key];
        m_writer->hand(std::move(change));
    }
    for (const QString& key : keys)
        emit changed(key);
    return answer;
}

void KeyValueStore::answer()
{
    for (const std::unique_ptr<Change>& change : m_writer->takeDone()) {
        const QStringList keys = change->keys();
        QStringList takenBack;
        for (const QString& key : keys) {
            auto it = m_writing.find(key);
            if (it != m_writing.end() && --it.value() <= 0)
                m_writing.erase(it);
            if (change->commit.stored || writing(key))
                continue;
            // Refused, and no later change of it is on its way: the entry
            // reads as the file holds it.
            const QJsonValue onDisk = change->onDisk.value(key);
            const bool present = change->onDisk.contains(key);
            if (present == m_data.contains(key) && (!present || m_data.value(key) == onDisk))
                continue;
            if (present)
                m_data.insert(key, onDisk);
            else
                m_data.remove(key);
            takenBack.append(key);
        }
        for (const QString& key : std::as_const(takenBack))
            emit changed(key);
        change->promise.addResult(change->commit);
        change->promise.finish();
    }
}

void KeyValueStore::flush()
{
    m_writer->waitUntilIdle();
    answer();
}

} // namespace mervato
