#pragma once
// DatabaseService: the one way to the shop's data. It owns the open
// AppDatabase; every public operation is one job on its worker, and every
// business operation that writes several rows is one job in one transaction.
//
// Operations are grouped by topic, each topic in its own source file
// (database_service_<topic>.cpp); keep this header's sections in step.
#include "data/database/app_database.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <memory>

namespace mervato {

class DatabaseService : public QObject {
    Q_OBJECT
public:
    // `databasePath` empty: Documents/mervato.db.sqlite.
    explicit DatabaseService(QString databasePath = {}, QObject* parent = nullptr);
    ~DatabaseService() override;

    // ---- frame ---------------------------------------------------------
    // Opens the database (on its worker) and starts the two start-up repairs
    // without waiting.
    void onInit();
    // Closes the connection and stops its worker (the registry disposes us).
    void onClose();

    // The open database; replaced (never cleared) by reInitDatabase.
    AppDatabase& db() { return *m_db; }
    // Settles when the file is open, created or upgraded (with its error otherwise).
    QFuture<void> ready();
    QCoro::Task<QString> getDatabasePath();
    // Reopens the database after its file was replaced.
    QCoro::Task<> reInitDatabase();
    // Empties every table but system_settings in one transaction; no value on
    // success, else the error's text.
    QCoro::Task<std::optional<QString>> resetAllData();
    // Settles once every job handed in so far has run.
    QFuture<void> flush();

    // Start-up repairs (run at open, and again by the start-up).
    QCoro::Task<> autoLinkProductsToSuppliers();
    QCoro::Task<> fixHistoricalSaleItemsCost();
    QCoro::Task<> fixSupplierBalancesAndDuplicatePurchaseTxs();

private:
    void openDatabase();

    QString m_path;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace mervato
