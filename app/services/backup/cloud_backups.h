#pragma once
// The cloud drive as the backup service reaches it (backup_service.h): a
// plain client that is signed in or not, puts a file in, streams one out,
// lists the backups and deletes one. By default the registered cloud-drive
// service (RegisteredDrive); tests hand the backup service a fake of their
// own. Where the drive gives a message, it is shown as it is.
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace mervato {

class GoogleDriveService;

class CloudBackups {
public:
    // A download that failed without the drive's own words.
    static inline const QString kDownloadFailed = QStringLiteral("فشل تحميل الملف من جوجل درايف");

    virtual ~CloudBackups() = default;

    // Whether an account is linked.
    virtual bool isSignedIn() const = 0;
    // Whether the drive has closed: nothing starts on it any more.
    virtual bool isClosed() const = 0;
    // Puts the file at `path` into the drive as `name`: nothing once it is
    // there, else the message.
    virtual QCoro::Task<std::optional<QString>> upload(QString name, QString path) = 0;
    // Streams the backup `id` into `target`: nothing once it is there whole,
    // else the message.
    virtual QCoro::Task<std::optional<QString>> download(QString id, QString target) = 0;
    // The ids of the drive's backups, newest first; empty when it has none
    // or gave no list.
    virtual QCoro::Task<QStringList> backupIds() = 0;
    // Deletes the backup `id`: nothing once it is gone, else why not.
    virtual QCoro::Task<std::optional<QString>> remove(QString id) = 0;
    // Has `closing` called, in `context`, when the drive closes; for as long
    // as the connection it gives back stands.
    virtual QMetaObject::Connection whenClosing(QObject* context, std::function<void()> closing) = 0;
};

// The cloud-drive service `find` gives, taken afresh at each use, so that
// an operation goes on safely whatever is disposed while it waits (none:
// no drive, and each operation says so).
class RegisteredDrive final : public CloudBackups {
public:
    using Find = std::function<GoogleDriveService*()>;
    explicit RegisteredDrive(Find find);

    bool isSignedIn() const override;
    bool isClosed() const override;
    QCoro::Task<std::optional<QString>> upload(QString name, QString path) override;
    QCoro::Task<std::optional<QString>> download(QString id, QString target) override;
    QCoro::Task<QStringList> backupIds() override;
    QCoro::Task<std::optional<QString>> remove(QString id) override;
    QMetaObject::Connection whenClosing(QObject* context, std::function<void()> closing) override;

private:
    Find m_find;
};

} // namespace mervato
