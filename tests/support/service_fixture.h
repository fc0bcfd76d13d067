#pragma once
// A real data service on a fresh database file, registered in the program's
// registry, plus a fresh key-value store: what services and controllers are
// tested against.
#include "core/registry/service_registry.h"
#include "platform/key_value_store.h"
#include "services/data/ops_products.h"
#include "services/database/database_service.h"
#include "test_support.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QSemaphore>

#include <memory>

namespace testsupport {

// Stores one item movement exactly as given (any date, type and quantity)
// on the data service's worker: how a test arranges a product's history.
inline void storeMovement(mervato::DatabaseService& database, const mervato::ItemMovementModel& movement)
{
    database.db()
        .run([movement](SQLite::Database& c) { mervato::dataops::logItemMovement(c, movement); })
        .waitForFinished();
}

// Keeps the data service's worker busy until the returned gate is released:
// what is handed in meanwhile waits behind it, in the order it came.
inline std::shared_ptr<QSemaphore> holdWorker(mervato::DatabaseService& database)
{
    auto gate = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    database.db().run([gate, started](SQLite::Database&) {
        started->release();
        gate->acquire();
    });
    started->acquire();
    return gate;
}

struct ServiceFixture {
    QString dir;
    QString dbPath;
    mervato::DatabaseService* database = nullptr;
    mervato::KeyValueStore store;

    ServiceFixture()
        : ServiceFixture(freshDir(QStringLiteral("fixture")))
    {
    }
    // The shop's file in `folder` (a folder on a mount of its own, say).
    explicit ServiceFixture(const QString& folder)
    {
        mervato::ServiceRegistry::instance().reset();
        dir = folder;
        dbPath = QDir(dir).filePath(QStringLiteral("mervato.db.sqlite"));
        store.open(dir);
        database = mervato::ServiceRegistry::instance().put(std::make_unique<mervato::DatabaseService>(dbPath));
        database->ready().waitForFinished();
    }
    ~ServiceFixture() { mervato::ServiceRegistry::instance().reset(); }

    // Raw SQL on the service's worker, for arranging and checking rows.
    int exec(const QString& sql, const QVariantList& binds = {})
    {
        auto done =
            database->db().run([sql, binds](SQLite::Database& c) { return mervato::db::execute(c, sql, binds); });
        return done.result();
    }
    QVariant scalar(const QString& sql, const QVariantList& binds = {})
    {
        auto done =
            database->db().run([sql, binds](SQLite::Database& c) { return mervato::db::scalar(c, sql, binds); });
        return done.result();
    }
    QVariant settingRow(const QString& key)
    {
        return scalar(QStringLiteral("SELECT value FROM system_settings WHERE \"key\" = ?"), {key});
    }
    int settingRowCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM system_settings")).toInt(); }
    void setRow(const QString& key, const QString& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO system_settings(\"key\", value) VALUES(?, ?)"), {key, value});
    }
    // Keeps the database's worker busy until the returned gate is released,
    // so a test can look at a write while it is certainly still pending.
    std::shared_ptr<QSemaphore> holdWorker() { return testsupport::holdWorker(*database); }
    // Lets writes that were started without waiting reach the file.
    void settle()
    {
        QCoreApplication::processEvents();
        database->flush().waitForFinished();
        QCoreApplication::processEvents();
        database->flush().waitForFinished();
    }
};

} // namespace testsupport
