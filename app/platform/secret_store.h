#pragma once
// Protected storage for secrets of the current user (tokens and the like).
// Each secret is a named blob; names are short identifiers made of letters,
// digits, '_', '-' and '.'.
#include <QByteArray>
#include <QString>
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

} // namespace mervato::platform
