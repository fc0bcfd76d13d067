#pragma once
// Protected storage for secrets of the current user (tokens and the like):
// the desktop's secret service where there is one, else files only the user
// can open. Each secret is a named blob; names are short identifiers made of
// letters, digits, '_', '-' and '.'.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mervato::platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored bytes, or nothing when there is no such secret or it
    // cannot be read.
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    // True once the bytes are safely stored (replacing any earlier value).
    virtual bool write(const QString& key, const QByteArray& bytes) = 0;
    // True when no secret of that name remains (also when there was none).
    virtual bool remove(const QString& key) = 0;
};

// Linux: one file per secret in a folder only the user can open (0700),
// each file readable and writable by the user alone (0600), replaced
// atomically on every write.
class FileSecretStore final : public SecretStore {
public:
    // `directory` empty: the application-data folder's "secrets".
    explicit FileSecretStore(QString directory = {});

    QString directory() const { return m_directory; }
    // The file of `key`; empty when the name is not allowed.
    QString filePath(const QString& key) const;

    std::optional<QByteArray> read(const QString& key) override;
    bool write(const QString& key, const QByteArray& bytes) override;
    bool remove(const QString& key) override;

    static bool isValidKey(const QString& key);

private:
    bool ensureDirectory() const;

    QString m_directory;
};

// The desktop's secret service, one named secret at a time. Every call has
// an answer within a time limit: a service that is missing, locked or slow
// gives Failed instead of holding the program up.
class KeychainBackend {
public:
    enum class Status { Found, NotFound, Failed };
    struct Answer {
        Status status = Status::Failed;
        QByteArray data; // read: the secret
        QString error; // Failed: why (never the secret)
    };
    virtual ~KeychainBackend() = default;
    virtual Answer read(const QString& key) = 0;
    // Found once stored.
    virtual Answer write(const QString& key, const QByteArray& bytes) = 0;
    // Found or NotFound: no such secret remains.
    virtual Answer remove(const QString& key) = 0;
};

// The secret service through QtKeychain (libsecret, the GNOME keyring or
// KWallet, whichever the desktop has). Its requests run on a thread of their
// own; the caller waits at most `timeout` for each answer.
class QtKeychainBackend final : public KeychainBackend {
public:
    static inline const QString kTimedOut = QStringLiteral("the secret service did not answer in time");

    explicit QtKeychainBackend(QString service = QStringLiteral("Mervato"),
                               std::chrono::milliseconds timeout = std::chrono::seconds(5));

    Answer read(const QString& key) override;
    Answer write(const QString& key, const QByteArray& bytes) override;
    Answer remove(const QString& key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

// Secrets kept in the desktop's secret service, with the user-only files of
// FileSecretStore as the fallback: where there is no secret service, and
// from its first failure on for the rest of the run (logged once, without
// the secret). A record found only in the files (written while there was no
// secret service) moves into the service when it is read. Removing a secret
// removes it from both.
class SystemSecretStore final : public SecretStore {
public:
    // `keychain` null: the files alone.
    SystemSecretStore(std::unique_ptr<KeychainBackend> keychain, std::unique_ptr<FileSecretStore> files);

    // The program's store: the secret service when this session has a
    // message bus to reach it by, else the files alone.
    static std::unique_ptr<SystemSecretStore> createDefault();
    // Whether the session has a message bus (its address is set, or its
    // socket is in the runtime folder). Without one no secret service is
    // asked, so none is started either.
    static bool sessionBusAvailable();

    bool usesKeychain() const { return m_keychain != nullptr; }
    FileSecretStore& files() { return *m_files; }

    std::optional<QByteArray> read(const QString& key) override;
    bool write(const QString& key, const QByteArray& bytes) override;
    bool remove(const QString& key) override;

private:
    void failOver(const QString& why);

    std::unique_ptr<KeychainBackend> m_keychain;
    std::unique_ptr<FileSecretStore> m_files;
};

} // namespace mervato::platform
