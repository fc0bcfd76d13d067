#include "database_service.h"

#include "core/utils/log_categories.h"
#include "services/data/ops_common.h"
#include "services/data/sales_ledger.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // The old connection (after a restore) is closed before its ledger goes.
    m_db = m_path.isEmpty() ? std::make_unique<AppDatabase>() : std::make_unique<AppDatabase>(m_path);
    m_ledger = std::make_shared<dataops::SalesLedger>();
    // The first job after the file opens: the indexes the reads rely on.
    m_db->run([](SQLite::Database& c) { dataops::ensureQueryIndexes(c); });
    // The sales ledger reads the shop on readLedgerAhead() or on the first
    // figures asked for, and follows every later write from then on.
}

void DatabaseService::readLedgerAhead()
{
    m_db->run([ledger = m_ledger](SQLite::Database& c) {
        try {
            ledger->bringUpToDate(c);
        } catch (...) {
            // The next figures asked for read it again and report the error.
            dataops::logOperationError("readLedgerAhead", std::current_exception());
        }
    });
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

namespace {
bool copyFileReplacing(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return in.error() == QFileDevice::NoError && out.commit();
}
} // namespace

QCoro::Task<bool> DatabaseService::copyDatabaseFileTo(QString target)
{
    const QString source = m_db->getDatabasePath();
    if (m_db->isClosed())
        co_return copyFileReplacing(source, target);
    QFuture<bool> copied = m_db->run([source, target](SQLite::Database&) { return copyFileReplacing(source, target); });
    try {
        const bool ok = co_await copied;
        co_return ok;
    } catch (const std::exception&) {
        // The worker could not take the job (the file never opened): a plain
        // copy is all there is.
    }
    co_return copyFileReplacing(source, target);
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
        qCDebug(lcData).noquote()
            << QStringLiteral("Note during db.close in reInitDatabase: %1").arg(QString::fromUtf8(e.what()));
    }
    openDatabase();
    co_await m_db->open();
    co_await fixSupplierBalancesAndDuplicatePurchaseTxs();
}

QCoro::Task<std::optional<QString>> DatabaseService::resetAllData()
{
    try {
        co_await m_db->transaction([ledger = m_ledger](SQLite::Database& c) {
            c.exec("PRAGMA foreign_keys = OFF");
            for (const TableInfo* table : AppDatabase::allSchemaEntities()) {
                if (table->actualTableName() != QLatin1String("system_settings"))
                    db::deleteWhere(c, *table);
            }
            c.exec("DELETE FROM sqlite_sequence");
            c.exec("PRAGMA foreign_keys = ON");
            // Tables emptied in one statement bypass the ledger's change hook.
            ledger->invalidate();
        });
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace mervato
