/*
 * Turns each settings call into a job for the data service's database and awaits its future. Reads
 * and writes throw a Closed error when the service is gone, while cannotWriteText answers without
 * throwing. The service is watched by a QPointer, not owned, so it is tested at the start of each
 * call, before the job is queued.
 */
#include "database_setting_rows.h"

#include "core/registry/service_registry.h"
#include "services/database/database_service.h"

namespace mervato {

DatabaseSettingRows::DatabaseSettingRows(DatabaseService* service)
    : m_service(service)
{
}

std::shared_ptr<SettingRows> DatabaseSettingRows::fromRegistry()
{
    return std::make_shared<DatabaseSettingRows>(ServiceRegistry::instance().find<DatabaseService>());
}

QCoro::Task<std::optional<QString>> DatabaseSettingRows::getSetting(const QString& key)
{
    if (!m_service)
        throw DatabaseError(DatabaseError::Kind::Closed, QStringLiteral("The data service is gone"));
    // The job is a named local: GCC 12 destroys temporaries of a co_await
    // expression twice.
    auto job = [key](SQLite::Database& c) {
        // The key is copied into the job before the first suspension, since the caller's string
        // may be gone by the time the job runs.
        return db::select<SystemSetting>(c, QStringLiteral("\"key\" = ?"), {key}, {}, 1);
    };
    QFuture<QList<SystemSetting>> pending = m_service->db().run(std::move(job));
    const QList<SystemSetting> rows = co_await pending;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first().value();
}

QCoro::Task<bool> DatabaseSettingRows::holdsText(const QString& key)
{
    if (!m_service)
        throw DatabaseError(DatabaseError::Kind::Closed, QStringLiteral("The data service is gone"));
    auto job = [key](SQLite::Database& c) {
        return db::scalar(c, QStringLiteral("SELECT typeof(value) FROM system_settings WHERE \"key\" = ?"), {key});
    };
    QFuture<QVariant> pending = m_service->db().run(std::move(job));
    const QVariant type = co_await pending;
    // An invalid variant counts as text, the answer for a missing row. A blob gives "blob" and an
    // SQL NULL gives "null", so both return false.
    co_return !type.isValid() || type.toString() == QLatin1String("text");
}

QCoro::Task<> DatabaseSettingRows::saveSetting(const QString& key, const QString& value)
{
    if (!m_service)
        throw DatabaseError(DatabaseError::Kind::Closed, QStringLiteral("The data service is gone"));
    auto job = [key, value](SQLite::Database& c) {
        db::insertOrUpdate(c, SystemSettingsCompanion::insert(key, value));
    };
    QFuture<void> pending = m_service->db().run(std::move(job));
    co_await pending;
}

std::optional<QString> DatabaseSettingRows::cannotWriteText() const
{
    return m_service ? m_service->cannotWriteText() : std::nullopt;
}

} // namespace mervato
