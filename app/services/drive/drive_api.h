#pragma once
// The cloud drive's REST API (version 3), through the client of a sign-in:
// the account's address, listing, deleting, uploading and downloading files.
// Uploads stream from a file and downloads stream into one.
#include "services/drive/authorized_client.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mervato::drive {

struct DriveFile {
    QString id;
    std::optional<QString> name;
    std::optional<QDateTime> createdTime;
};

class DriveApi {
public:
    explicit DriveApi(std::shared_ptr<AuthorizedClient> client);

    std::shared_ptr<AuthorizedClient> client() const { return m_client; }

    // A file id the drive gave goes into a request path as one step: "",
    // "." and "..", and ids holding a slash or backslash, are refused.
    static bool isPlainFileId(const QString& id);

    // The "about" resource's user(emailAddress); empty when the answer has none.
    QCoro::Task<QString> aboutEmail();
    // One list request on "files" (first page only); an answer without its
    // list of files is an error.
    QCoro::Task<QList<DriveFile>> listFiles(QString orderBy, QString spaces, QString fields);
    // Both throw DriveError for an id that is not plain, before any request.
    QCoro::Task<> deleteFile(QString id);
    // Creates a file with `name` in `parents`, its content streamed from
    // `sourcePath` (a resumable upload sent in one piece). Returns the new id.
    QCoro::Task<QString> createFile(QString name, QStringList parents, QString sourcePath);
    // Streams the file's content into `targetPath`, replacing any earlier
    // file; a failed download leaves no file there.
    QCoro::Task<> downloadFile(QString id, QString targetPath);

private:
    std::shared_ptr<AuthorizedClient> m_client;
    DriveEndpoints m_endpoints;
};

} // namespace mervato::drive
