#include "database_service.h"

#include "services/data/ops_common.h"

#include <QDebug>

namespace mervato {

DatabaseService::DatabaseService(QString databasePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(databasePath))
{
    openDatabase();
}

DatabaseService::~DatabaseService()
{
    onClose();
}

void DatabaseService::openDatabase()
{
    m_db = m_path.isEmpty() ? std::make_unique<AppDatabase>() : std::make_unique<AppDatabase>(m_path);
    // The first job after the file opens: the indexes the reads rely on.
    m_db->run([](SQLite::Database& c) { dataops::ensureQueryIndexes(c); });
}

void DatabaseService::onInit()
{
    m_db->open();
    autoLinkProductsToSuppliers();
    fixSupplierBalancesAndDuplicatePurchaseTxs();
}

void DatabaseService::onClose()
{
    if (m_db && !m_db->isClosed())
        m_db->close().waitForFinished();
}

QFuture<void> DatabaseService::ready()
{
    return m_db->open();
}

QFuture<void> DatabaseService::flush()
{
    return m_db->run([](SQLite::Database&) {});
}

QCoro::Task<QString> DatabaseService::getDatabasePath()
{
    co_return m_db->getDatabasePath();
}

QCoro::Task<> DatabaseService::reInitDatabase()
{
    try {
        co_await m_db->close();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Note during db.close in reInitDatabase: %1").arg(QString::fromUtf8(e.what()));
    }
    openDatabase();
    co_await m_db->open();
    co_await fixSupplierBalancesAndDuplicatePurchaseTxs();
}

QCoro::Task<std::optional<QString>> DatabaseService::resetAllData()
{
    try {
        co_await m_db->transaction([](SQLite::Database& c) {
            c.exec("PRAGMA foreign_keys = OFF");
            for (const TableInfo* table : AppDatabase::allSchemaEntities()) {
                if (table->actualTableName() != QLatin1String("system_settings"))
                    db::deleteWhere(c, *table);
            }
            c.exec("DELETE FROM sqlite_sequence");
            c.exec("PRAGMA foreign_keys = ON");
        });
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace mervato
