// Inventory writes that span several rows: thin jobs over dataops.
#include "database_service.h"

#include "data/database/statement_reuse.h"
#include "services/data/ops_common.h"
#include "services/data/ops_inventory.h"
#include "services/database/write_job.h"

#include <SQLiteCpp/Transaction.h>
#include <memory>
#include <string>
#include <utility>

namespace mervato {

namespace {
// How the connection is set for an import while one lives, then as before;
// made outside any transaction.
// - Temporary storage in memory: a row's savepoint keeps the pages it
//   changes in a journal of its own, which SQLite holds in memory up to 64
//   KB and then in a temporary file; every later row of the batch wrote its
//   pages there, some 14 writes a row. Held in memory, it is a copy of the
//   few pages a row changes. The connection keeps no temporary tables that
//   the change would drop.
// - A page cache of kImportCacheKiB: the sync ids of a batch's products and
//   movements land anywhere in their indexes, and with the default 2 MB
//   the pages a batch changes were written out and read back again before
//   its commit. A million new products in batches of 10,000 took 173 s
//   with the default, 152 s with 16 MB and 115 s with 32 MB; in batches of
//   20,000, 113 s with 32 MB and 108 s with 48 MB, the import's memory the
//   same (bench/import_floor). The cache is given back at the end.
class ImportSettings {
public:
    explicit ImportSettings(SQLite::Database& c)
        : m_c(c)
        , m_tempStore(c.execAndGet("PRAGMA temp_store").getInt())
        , m_cacheSize(c.execAndGet("PRAGMA cache_size").getInt64())
    {
        m_c.exec("PRAGMA temp_store = MEMORY");
        m_c.exec("PRAGMA cache_size = " + std::to_string(-kImportCacheKiB));
    }
    ~ImportSettings()
    {
        try {
            m_c.exec("PRAGMA cache_size = " + std::to_string(m_cacheSize));
            m_c.exec("PRAGMA temp_store = " + std::to_string(m_tempStore));
        } catch (...) {
            // The connection goes on as the import left it.
        }
    }
    ImportSettings(const ImportSettings&) = delete;
    ImportSettings& operator=(const ImportSettings&) = delete;

private:
    static constexpr qint64 kImportCacheKiB = 48 * 1024;
    SQLite::Database& m_c;
    const int m_tempStore;
    const qint64 m_cacheSize;
};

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

QCoro::Task<QList<dataops::ImportFailure>> DatabaseService::importProducts(
    qsizetype count, std::function<ProductModel(qsizetype)> productAt)
{
    // Let go of on the worker once the rows are written, before the caller
    // hears of it: what it holds (a whole workbook) can go then.
    auto source = std::make_shared<std::function<ProductModel(qsizetype)>>(std::move(productAt));
    auto job = db().run([count, source](SQLite::Database& c) {
        const std::function<ProductModel(qsizetype)> productAt = std::exchange(*source, {});
        // Every row writes the same few statements: each is parsed once.
        db::StatementReuse reuse(c);
        const ImportSettings settings(c);
        // The times each row stores, without reading the zone's file for
        // each.
        const LocalTimeOncePerSecond clock;
        QList<dataops::ImportFailure> failures;
        for (qsizetype from = 0; from < count; from += kImportBatchRows) {
            const qsizetype to = std::min(count, from + kImportBatchRows);
            try {
                SQLite::Transaction tx(c, SQLite::TransactionBehavior::IMMEDIATE);
                const QList<dataops::ImportFailure> failed = dataops::upsertProductsEach(c, from, to, productAt);
                tx.commit();
                failures += failed;
            } catch (...) {
                // Nothing of this batch reached the file.
                const QString why = dataops::failureText(std::current_exception());
                for (qsizetype i = from; i < to; ++i)
                    failures.append({i, why});
            }
        }
        return failures;
    });
    std::exception_ptr failure;
    try {
        const QList<dataops::ImportFailure> failures = co_await job;
        co_return failures;
    } catch (...) {
        failure = std::current_exception();
    }
    // The database could not run the job at all: every row failed.
    const QString why = dataops::failureText(failure);
    QList<dataops::ImportFailure> failures;
    failures.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        failures.append({i, why});
    co_return failures;
}

QCoro::Task<QList<WriteResult<void>>> DatabaseService::importProducts(QList<ProductModel> products)
{
    const qsizetype count = products.size();
    const QList<dataops::ImportFailure> failures =
        co_await importProducts(count, [products](qsizetype i) { return products.at(i); });
    QList<WriteResult<void>> results(count, WriteResult<void>::done());
    for (const dataops::ImportFailure& failure : failures)
        results[failure.index] = WriteResult<void>::failed(failure.text);
    co_return results;
}

} // namespace mervato
