#include "key_value_store.h"

#include "core/utils/log_categories.h"
#include "core/utils/serial_queue.h"
#include "core/utils/write_causes.h"
#include "platform/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mervato {

namespace {

// A commit writes each file whole under a name of its own beside it (beside
// the file a link at the store's name leads to), then renames it over the
// file: hidden, named after the file and kSaving, then six ASCII letters or
// digits. No person names a copy so, and only a name of that form is ever
// removed as what a stopped commit left (the names earlier builds gave
// their temporaries, the file's name, a dot and six letters or digits, are
// names a person gives a copy too: they stay).
constexpr auto kSaving = ".saving-";
constexpr int kRandomLetters = 6;

QString temporaryName(const QString& of)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QLatin1Char('.') + of + QLatin1String(kSaving);
    for (int i = 0; i < kRandomLetters; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
    return name;
}

// Whether `name` is a name temporaryName gives for `of`: its letters and
// digits are ASCII ones only (a name with Arabic-Indic digits is a
// person's).
bool isTemporaryOf(const QString& name, const QString& of)
{
    const QString start = QLatin1Char('.') + of + QLatin1String(kSaving);
    if (name.size() != start.size() + kRandomLetters || !name.startsWith(start))
        return false;
    for (qsizetype i = start.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

// The file a write of `path` replaces: the one a link there leads to
// (link after link), or `path` itself.
QFileInfo writtenFile(const QString& path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file;
}

// Whether a process this user may look at (this one included) holds the
// file `st` open: a writer at work on it right now, which keeps its
// temporary open until the rename.
bool heldOpen(const struct stat& st)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true; // nobody can be told apart: nothing is removed
    bool held = false;
    while (const dirent* process = ::readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        const QByteArray fds = QByteArray("/proc/") + process->d_name + "/fd";
        DIR* open = ::opendir(fds.constData());
        if (!open)
            continue;
        while (const dirent* fd = ::readdir(open)) {
            struct stat target { };
            const QByteArray path = fds + '/' + fd->d_name;
            if (fd->d_name[0] != '.' && ::stat(path.constData(), &target) == 0 && target.st_dev == st.st_dev
                && target.st_ino == st.st_ino) {
                held = true;
                break;
            }
        }
        ::closedir(open);
        if (held)
            break;
    }
    ::closedir(proc);
    return held;
}

// Removes from `dir` the temporaries of `names` that a killed commit left
// behind: regular files no process holds open.
void removeLeftTemporaries(const QString& dir, const QStringList& names)
{
    // Only names of that form are listed (the folder is the user's own,
    // often full), unsorted.
    QStringList forms;
    for (const QString& n : names)
        forms << QLatin1Char('.') + n + QLatin1String(kSaving) + QString(kRandomLetters, QLatin1Char('?'));
    const QStringList entries =
        QDir(dir).entryList(forms, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::NoSort);
    for (const QString& entry : entries) {
        if (std::none_of(names.cbegin(), names.cend(), [&](const QString& n) { return isTemporaryOf(entry, n); }))
            continue;
        const QString path = QDir(dir).filePath(entry);
        const QByteArray native = QFile::encodeName(path);
        struct stat st { };
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || heldOpen(st))
            continue;
        if (::unlink(native.constData()) == 0)
            qCDebug(lcPlatform).noquote() << "Key-value store: removed what a stopped commit left:" << path;
    }
}

// Writes all of `bytes` to `fd`: 0, or the error number.
int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

// Replaces the file at `path` (the file a link there leads to) with
// `bytes`, whole: written under a temporary name of the store's own beside
// it (temporaryName) with the file's permissions, synced, then renamed over
// it. A file this user may not write is left as it is. 0, or the
// error number; the temporary goes whatever fails.
int replaceWhole(const QString& path, const QByteArray& bytes)
{
    const QFileInfo file = writtenFile(path);
    const QByteArray target = QFile::encodeName(file.filePath());
    struct stat existing { };
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;
    if (exists && ::access(target.constData(), W_OK) != 0)
        return errno;
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(QDir(file.absolutePath()).filePath(temporaryName(file.fileName())));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = writeAll(fd, bytes);
    // The file's permissions, where its file system keeps them (FAT keeps
    // none of its own, and says so).
    if (error == 0 && exists)
        (void)::fchmod(fd, existing.st_mode & 07777);
    // A file system that keeps no sync of its own says so (EINVAL).
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.constData());
    return error;
}

// Whether anything (a link to nowhere too) is at `path`.
bool taken(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Removes what stopped commits left of the files at `paths` (the store's
// and its backup's): beside each, and beside the file a link there leads
// to, where the commits write their temporaries.
void removeLeftTemporaries(const QStringList& paths)
{
    QHash<QString, QStringList> namesIn; // a folder, and the files whose temporaries it may hold
    QStringList folders; // in the order met
    const auto add = [&](const QFileInfo& file) {
        const QString folder = QDir::cleanPath(file.absolutePath());
        if (!folders.contains(folder))
            folders << folder;
        if (!namesIn[folder].contains(file.fileName()))
            namesIn[folder] << file.fileName();
    };
    for (const QString& path : paths) {
        add(QFileInfo(path));
        add(writtenFile(path));
    }
    for (const QString& folder : std::as_const(folders))
        removeLeftTemporaries(folder, namesIn.value(folder));
}

} // namespace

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
// One commit job at a time waits on the thread; when it runs it takes every
// change queued by then.
class KeyValueStore::Writer {
public:
    explicit Writer(KeyValueStore* store)
        : m_store(store)
        , m_thread("mervato-store", lcPlatform)
    {
    }
    ~Writer() { stop(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A new file and what it holds, for the commits handed in after.
    void reset(const QString& path, const QJsonObject& onDisk)
    {
        m_thread.call([&] {
            m_path = path;
            m_disk = onDisk;
        });
    }

    void hand(std::unique_ptr<Change> change)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(change));
        if (!std::exchange(m_commitWaiting, true))
            m_thread.post([this] { commitQueued(); });
    }

    void setBeforeCommit(std::function<void(qsizetype)> hook)
    {
        const std::lock_guard lock(m_mutex);
        m_beforeCommit = std::move(hook);
    }

    std::vector<std::unique_ptr<Change>> takeDone()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_done, {});
    }

    void waitUntilIdle() { m_thread.waitForIdle(); }

    // Commits what is queued, then ends the thread.
    void stop() { m_thread.stop(); }

private:
    // Whatever is queued by now is written together, as one state: the
    // changes made while the last commit was being written cost one
    // commit, however many they are.
    void commitQueued()
    {
        std::unique_lock lock(m_mutex);
        std::vector<std::unique_ptr<Change>> batch = std::exchange(m_queue, {});
        m_commitWaiting = false;
        const std::function<void(qsizetype)> beforeCommit = m_beforeCommit;
        lock.unlock();
        if (beforeCommit)
            beforeCommit(qsizetype(batch.size()));
        commit(batch);
        lock.lock();
        const bool first = m_done.empty();
        for (std::unique_ptr<Change>& change : batch)
            m_done.push_back(std::move(change));
        // One call gives every answer done by the time it runs.
        if (first)
            QMetaObject::invokeMethod(
                m_store, [store = m_store] { store->answer(); }, Qt::QueuedConnection);
    }

    static void apply(const Change& change, QJsonObject* map)
    {
        for (auto it = change.set.constBegin(); it != change.set.constEnd(); ++it)
            map->insert(it.key(), it.value());
        for (const QString& key : std::as_const(change.removed))
            map->remove(key);
    }

    // Writes `next` over the main file, then over its backup. 0, or the
    // main file's error number when the main file did not take it.
    int writeState(const QJsonObject& next)
    {
        const QByteArray bytes = QJsonDocument(next).toJson(QJsonDocument::Compact);
        // The main file first: should the backup's write fail, the old
        // backup still holds an earlier whole state.
        if (const int error = replaceWhole(m_path, bytes)) {
            qCDebug(lcPlatform).noquote()
                << "Key-value store: write failed for" << m_path << ":" << QString::fromLocal8Bit(std::strerror(error));
            return error;
        }
        m_disk = next;
        const QString backup = m_path + QLatin1String(kBackupSuffix);
        if (replaceWhole(backup, bytes) != 0)
            qCDebug(lcPlatform).noquote() << "Key-value store: backup copy not written:" << backup;
        return 0;
    }

    // The file did not take `change` (the error number `error`): why, and
    // its entries as the file holds them.
    void refuse(Change& change, int error)
    {
        change.commit = {
            false, causes::ofSystemError(error, m_path).value_or(causes::ofPath(m_path).value_or(causes::kUnknown))};
        for (const QString& key : change.keys()) {
            if (m_disk.contains(key))
                change.onDisk.insert(key, m_disk.value(key));
        }
    }

    // One commit of every change of `batch`, applied in the order they were
    // made: the files hold the state after the last of them, never a part
    // of one change.
    void commit(std::vector<std::unique_ptr<Change>>& batch)
    {
        QJsonObject next = m_disk;
        for (const std::unique_ptr<Change>& change : batch)
            apply(*change, &next);
        int error = writeState(next);
        if (error == 0) {
            for (const std::unique_ptr<Change>& change : batch)
                change->commit = {};
            return;
        }
        if (batch.size() == 1) {
            refuse(*batch.front(), error);
            return;
        }
        // A change the file cannot take (a large value on a disk nearly
        // full) does not take the others with it: each is tried on its own,
        // in order, over what the file holds.
        for (const std::unique_ptr<Change>& change : batch) {
            next = m_disk;
            apply(*change, &next);
            error = writeState(next);
            if (error == 0)
                change->commit = {};
            else
                refuse(*change, error);
        }
    }

    KeyValueStore* m_store;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Change>> m_queue;
    // A commit job is posted and has not taken the queue yet.
    bool m_commitWaiting = false;
    std::vector<std::unique_ptr<Change>> m_done;
    std::function<void(qsizetype)> m_beforeCommit;
    // The thread's own: read and written by its jobs only.
    QString m_path;
    QJsonObject m_disk;
    // Last: it ends (its queued commits done) before what they use goes.
    SerialQueue m_thread;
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
    // Looked at before it is opened, and opened only when it is a regular
    // file: a pipe or a device put at its name is never opened (a program
    // waiting to write into the pipe stays waiting, the start never does).
    const settingsfile::Read read = settingsfile::read(path);
    if (read.kind != settingsfile::Read::Kind::Read)
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

QStringList KeyValueStore::moveAside(const QStringList& paths)
{
    int incident = 1;
    while (std::any_of(paths.cbegin(), paths.cend(),
                       [incident](const QString& path) { return taken(asidePath(path, incident)); }))
        ++incident;
    QStringList keptAside;
    for (const QString& path : paths) {
        const QString aside = asidePath(path, incident);
        // A rename alone: what is there is never opened, nor copied.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
            keptAside << QFileInfo(aside).fileName();
            qCDebug(lcPlatform).noquote() << "Key-value store: unreadable file kept as" << aside;
        } else {
            qCDebug(lcPlatform).noquote() << "Key-value store: unreadable file left in place:" << path;
        }
    }
    return keptAside;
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
    removeLeftTemporaries({m_path, backupPath()});
    m_data = {};
    m_recovered = false;
    m_lossNotice.clear();
    m_open = true;

    // What stands at either name and is no regular file (a pipe, a device)
    // is not the store's: it is kept aside rather than written over by the
    // next commit.
    const auto keepAsideWhatIsNoFile = [](const QString& path) {
        if (settingsfile::isNoFile(path))
            moveAside({path});
    };
    if (readFile(m_path, &m_data)) {
        keepAsideWhatIsNoFile(backupPath());
        m_writer->reset(m_path, m_data);
        return true;
    }
    const bool mainExists = QFile::exists(m_path);
    if (readFile(backupPath(), &m_data)) {
        m_recovered = mainExists;
        if (mainExists)
            qCDebug(lcPlatform).noquote() << "Key-value store: main file unreadable, restored from its backup copy";
        keepAsideWhatIsNoFile(m_path);
        // Both files are written whole again (a change of nothing).
        m_writer->reset(m_path, m_data);
        change({}, {});
        return true;
    }
    if (mainExists || QFile::exists(backupPath())) {
        // Neither copy could be read: every entry is back at its default.
        // What could not be read is moved aside, under names no earlier
        // incident's copies hold (those stay as they are), and the person is
        // told once.
        QStringList unreadable;
        for (const QString& path : {m_path, backupPath()}) {
            if (QFile::exists(path))
                unreadable << path;
        }
        m_lossNotice = lossNotice(m_path, moveAside(unreadable));
        qCDebug(lcPlatform).noquote()
            << "Key-value store: neither the file nor its backup could be read; defaults used";
    }
    m_writer->reset(m_path, m_data);
    return QFileInfo(dir).isWritable();
}

QString KeyValueStore::asidePath(const QString& path, int incident)
{
    return settingsfile::asidePath(path, incident);
}

QString KeyValueStore::lossNotice(const QString& path, const QStringList& keptAside)
{
    QString text = QStringLiteral("تعذرت قراءة ملف الاختيارات %1 ونسخته الاحتياطية، فعادت الاختيارات المحفوظة فيه "
                                  "(المظهر والعملة وترتيب القوائم وغيرها) إلى قيمها الأولى. بيانات المحل لم تتأثر.")
                       .arg(causes::pathInText(path));
    if (!keptAside.isEmpty()) {
        QStringList names;
        for (const QString& name : keptAside)
            names << causes::pathInText(name);
        text += QStringLiteral(" حُفظ ما تعذرت قراءته جانباً في المجلد نفسه: %1.").arg(names.join(QStringLiteral("، ")));
    }
    return text;
}

QString KeyValueStore::takeLossNotice()
{
    return std::exchange(m_lossNotice, QString());
}

void KeyValueStore::setBeforeCommit(std::function<void(qsizetype)> hook)
{
    m_writer->setBeforeCommit(std::move(hook));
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
