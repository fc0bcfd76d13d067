// Inventory writes that span several rows: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_inventory.h"
#include "services/write_job.h"

#include <SQLiteCpp/Transaction.h>

namespace mervato {

namespace {
// Rows of an import committed together: one disk sync per batch instead of
// one per row, while a failed batch never takes more than its own rows.
constexpr qsizetype kImportBatch = 250;
} // namespace

QCoro::Task<WriteResult<void>> DatabaseService::renameCategory(CategoryModel category, QString newName)
{
    return writeResultOf(
        db().transaction([category, newName](SQLite::Database& c) { dataops::renameCategory(c, category, newName); }));
}

QCoro::Task<WriteResult<dataops::OpeningRepair>> DatabaseService::repairOpeningBalance(qint64 productId, double stock,
                                                                                       double costPrice)
{
    const QDateTime now = nowLocalSeconds();
    return writeResultOf(db().transaction([productId, stock, costPrice, now](SQLite::Database& c) {
        return dataops::repairOpeningBalance(c, productId, stock, costPrice, now);
    }));
}

QCoro::Task<QList<WriteResult<void>>> DatabaseService::importProducts(QList<ProductModel> products)
{
    auto job = db().run([products](SQLite::Database& c) {
        QList<WriteResult<void>> results;
        results.reserve(products.size());
        for (qsizetype from = 0; from < products.size(); from += kImportBatch) {
            const QList<ProductModel> batch = products.mid(from, kImportBatch);
            try {
                SQLite::Transaction tx(c, SQLite::TransactionBehavior::IMMEDIATE);
                const QList<std::optional<QString>> written = dataops::upsertProductsEach(c, batch);
                tx.commit();
                for (const std::optional<QString>& error : written)
                    results.append(error ? WriteResult<void>::failed(*error) : WriteResult<void>::done());
            } catch (...) {
                // Nothing of this batch reached the file.
                const QString why = dataops::failureText(std::current_exception());
                for (qsizetype i = 0; i < batch.size(); ++i)
                    results.append(WriteResult<void>::failed(why));
            }
        }
        return results;
    });
    std::exception_ptr failure;
    try {
        const QList<WriteResult<void>> results = co_await job;
        co_return results;
    } catch (...) {
        failure = std::current_exception();
    }
    // The database could not run the job at all: every row failed.
    const QString why = dataops::failureText(failure);
    co_return QList<WriteResult<void>>(products.size(), WriteResult<void>::failed(why));
}

} // namespace mervato
