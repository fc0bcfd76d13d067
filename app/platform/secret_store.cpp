/*
 * Keeps named secrets in the desktop's secret service or, failing that, in one file per key. The
 * combined store looks for a file first, then asks the service; the first failed request drops the
 * service, and that same store object then uses files alone. Service requests are posted to one
 * dedicated thread while the caller blocks on a semaphore until the answer or the time limit. Both
 * sides share a reference-counted record, so either may finish first.
 */
#include "platform/secret_store.h"

#include "core/utils/log_categories.h"
#include "core/utils/whole_file.h"
#include <QCoreApplication>
#include <QDebug>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace mervato::platform {

namespace {
constexpr QFileDevice::Permissions kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit on a folder is what lets its owner reach the files inside; without it they could
// not be opened.
constexpr QFileDevice::Permissions kDirPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr qint64 kMaxSecretSize = 1024 * 1024;
} // namespace

// The default path depends on the application's name, so that must be set before a store is built.
// Nothing is created on disk here; the folder is made by the first write.
FileSecretStore::FileSecretStore(QString directory)
    : m_directory(std::move(directory))
{
    if (m_directory.isEmpty())
        m_directory =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("secrets"));
}

// The key becomes a file name as it stands, so these rules also keep it inside the folder:
// "auth.token-2" passes, while "a/b" fails at the slash.
bool FileSecretStore::isValidKey(const QString& key)
{
    // The leading dot is refused to rule out "." and ".." as well as hidden files. A key of 128
    // characters passes, one of 129 does not.
    if (key.isEmpty() || key.size() > 128 || key.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : key) {
        // Plain ASCII ranges, so an accented letter is refused. Each allowed character takes one
        // byte in a file name, which keeps 128 characters at 128 bytes.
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
    // The empty path is the sign of a refused key; read(), write() and remove() test for it before
    // they touch the disk.
    return isValidKey(key) ? QDir(m_directory).filePath(key) : QString();
}

bool FileSecretStore::ensureDirectory() const
{
    // mkpath() also succeeds when the folder already exists.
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
    // The size is tested before the file is opened, so an oversized file is never loaded. The
    // limit is 1024 * 1024 = 1048576 bytes; a file of exactly that size is still read.
    if (file.size() > kMaxSecretSize || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlatform).noquote() << "Secret store: cannot read" << key;
        return std::nullopt;
    }
    // An empty file gives an empty array, which differs from nullopt: the secret exists and has no
    // bytes.
    return file.readAll();
}

bool FileSecretStore::write(const QString& key, const QByteArray& bytes)
{
    const QString path = filePath(key);
    if (path.isEmpty() || !ensureDirectory())
        return false;
    // QSaveFile fills a temporary file and renames it on commit(), so a failure before that leaves
    // the earlier secret as it was.
    QSaveFile file(path);
    if (!wholefile::openToReplace(file))
        return false;
    // The temporary file gets the final permissions before any byte is in it.
    if (!file.setPermissions(kFilePermissions)) {
        file.cancelWriting();
        return false;
    }
    // Catches a short write as well as the -1 of a failed one.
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
    // SystemSecretStore::remove() relies on this, as it calls here even for a secret held only by
    // the service.
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

// ---- the desktop's secret service ------------------------------------------

namespace {

// The thread QtKeychain's requests run on, one for the whole run: its job
// queue belongs to the thread that first used it. Ended when the
// application object goes.
QObject* keychainContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("secret-service"));
        thread->start();
        auto* object = new QObject;
        // Work queued to this object runs on the new thread. It has no parent, since Qt refuses to
        // move an object that has one.
        object->moveToThread(thread);
        // The nested keychainContext() call is fine here, because the static is long initialised
        // when the routine runs. quit() must come before wait(), and the 2000 ms bound keeps a
        // stuck request from holding up the exit for longer.
        qAddPostRoutine([] {
            QThread* running = keychainContext()->thread();
            running->quit();
            running->wait(2000);
        });
        return object;
    }();
    return context;
}

enum class JobKind { Read, Write, Remove };

// One request, answered on the keychain thread; the caller waits at most
// `timeout` and then gives up on it (a late answer is dropped).
KeychainBackend::Answer runJob(JobKind kind, const QString& service, const QString& key, const QByteArray& bytes,
                               std::chrono::milliseconds timeout)
{
    // Held by shared_ptr on both sides: after a timeout the caller is gone, and a late answer
    // still needs somewhere valid to write.
    struct Pending {
        QSemaphore done;
        QMutex mutex;
        KeychainBackend::Answer answer;
    };
    auto pending = std::make_shared<Pending>();
    // The job is created on the keychain thread, whose event loop delivers its answer while the
    // caller is blocked. The arguments are copied because the request can outlive this call.
    // Calling runJob() from the keychain thread itself would only time out, as the queued work
    // could not start.
    QMetaObject::invokeMethod(
        keychainContext(),
        [pending, kind, service, key, bytes] {
            QKeychain::Job* job = nullptr;
            if (kind == JobKind::Read) {
                job = new QKeychain::ReadPasswordJob(service);
            } else if (kind == JobKind::Write) {
                auto* write = new QKeychain::WritePasswordJob(service);
                write->setBinaryData(bytes);
                job = write;
            } else {
                job = new QKeychain::DeletePasswordJob(service);
            }
            job->setKey(key);
            job->setAutoDelete(true);
            // Never the plain settings file QtKeychain could fall back to.
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, [pending, kind](QKeychain::Job* finished) {
                KeychainBackend::Answer answer;
                switch (finished->error()) {
                case QKeychain::NoError:
                    // Found stands for success in all three kinds; only a read carries data. The
                    // cast below holds because this kind created a ReadPasswordJob.
                    answer.status = KeychainBackend::Status::Found;
                    if (kind == JobKind::Read)
                        answer.data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
                    break;
                case QKeychain::EntryNotFound: answer.status = KeychainBackend::Status::NotFound; break;
                default:
                    answer.status = KeychainBackend::Status::Failed;
                    answer.error = finished->errorString();
                    if (answer.error.isEmpty())
                        answer.error = QStringLiteral("error %1").arg(int(finished->error()));
                    break;
                }
                QMutexLocker lock(&pending->mutex);
                pending->answer = answer;
                // Released only after the answer is filled in, so a caller that wakes finds it
                // complete.
                pending->done.release();
            });
            job->start();
        },
        Qt::QueuedConnection);
    // The limit is in milliseconds, 5000 by default. It must not be negative, which QSemaphore
    // takes as waiting without end.
    if (!pending->done.tryAcquire(1, int(timeout.count())))
        return {KeychainBackend::Status::Failed, {}, QtKeychainBackend::kTimedOut};
    QMutexLocker lock(&pending->mutex);
    return pending->answer;
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{
}

KeychainBackend::Answer QtKeychainBackend::read(const QString& key)
{
    return runJob(JobKind::Read, m_service, key, {}, m_timeout);
}

KeychainBackend::Answer QtKeychainBackend::write(const QString& key, const QByteArray& bytes)
{
    return runJob(JobKind::Write, m_service, key, bytes, m_timeout);
}

KeychainBackend::Answer QtKeychainBackend::remove(const QString& key)
{
    return runJob(JobKind::Remove, m_service, key, {}, m_timeout);
}

// ---- secret service first, files as the fallback -------------------------------

SystemSecretStore::SystemSecretStore(std::unique_ptr<KeychainBackend> keychain, std::unique_ptr<FileSecretStore> files)
    : m_keychain(std::move(keychain))
    , m_files(files ? std::move(files) : std::make_unique<FileSecretStore>())
{
}

bool SystemSecretStore::sessionBusAvailable()
{
    // A variable that is set but empty counts as missing. The fallback looks for the socket by
    // path: a runtime folder of /run/user/1000 gives /run/user/1000/bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

std::unique_ptr<SystemSecretStore> SystemSecretStore::createDefault()
{
    std::unique_ptr<KeychainBackend> keychain;
    if (sessionBusAvailable())
        keychain = std::make_unique<QtKeychainBackend>();
    return std::make_unique<SystemSecretStore>(std::move(keychain), std::make_unique<FileSecretStore>());
}

// A one-way step: nothing sets m_keychain again, and the guard keeps the message to one per store.
// `why` must not belong to the backend, which is destroyed before the text is logged; callers pass
// the string of their own Answer.
void SystemSecretStore::failOver(const QString& why)
{
    if (!m_keychain)
        return;
    m_keychain.reset();
    qCDebug(lcPlatform).noquote()
        << QStringLiteral("Secret service not used (%1): secrets stay in the user's own file").arg(why);
}

std::optional<QByteArray> SystemSecretStore::read(const QString& key)
{
    // A file is written only while the secret service cannot be used, so a
    // record there is the newest one: it moves into the service, and the
    // file goes once the service holds it.
    std::optional<QByteArray> stored = m_files->read(key);
    if (!m_keychain)
        return stored;
    if (stored) {
        const KeychainBackend::Answer moved = m_keychain->write(key, *stored);
        if (moved.status == KeychainBackend::Status::Found)
            m_files->remove(key);
        else
            failOver(moved.error);
        // Returned whether or not the move worked, so a failing service costs the caller nothing.
        return stored;
    }
    const KeychainBackend::Answer answer = m_keychain->read(key);
    if (answer.status == KeychainBackend::Status::Found)
        return answer.data;
    // NotFound is an ordinary answer and keeps the service in use; only Failed drops it. The files
    // were already searched above, so there is no second look.
    if (answer.status == KeychainBackend::Status::Failed)
        failOver(answer.error);
    return std::nullopt;
}

bool SystemSecretStore::write(const QString& key, const QByteArray& bytes)
{
    if (m_keychain) {
        const KeychainBackend::Answer answer = m_keychain->write(key, bytes);
        if (answer.status == KeychainBackend::Status::Found) {
            // No older copy is left behind in a file.
            m_files->remove(key);
            return true;
        }
        // Falls through to the file, so the call that meets the failure can still store its bytes.
        failOver(answer.error);
    }
    return m_files->write(key, bytes);
}

bool SystemSecretStore::remove(const QString& key)
{
    bool removed = true;
    if (m_keychain) {
        const KeychainBackend::Answer answer = m_keychain->remove(key);
        if (answer.status == KeychainBackend::Status::Failed) {
            // It may still be there: say so, so the caller can tell.
            removed = false;
            failOver(answer.error);
        }
    }
    // The file removal stands first on purpose: with the operands swapped, a failed service would
    // short-circuit and leave the file behind. If the service fails and the file goes, the result
    // is true && false, so false.
    return m_files->remove(key) && removed;
}

} // namespace mervato::platform
