// Inventory writes that span several rows: thin jobs over dataops.
#include "database_service.h"

#include "data/database/statement_reuse.h"
#include "services/data/ops_common.h"
#include "services/data/ops_inventory.h"
#include "services/database/write_job.h"

#include <SQLiteCpp/Transaction.h>
#include <memory>
#include <utility>

namespace mervato {

namespace {
// Rows of an import committed together: one disk sync per batch instead of
// one per row, while a failed batch never takes more than its own rows. A
// batch writes the pages of the indexes it touches (the sync ids' land
// anywhere) once however many of its rows share them: 2,000 rows write a
// hundred thousand in 12 s where 250 took 20 s, and 10,000 only 11 s.
constexpr qsizetype kImportBatch = 2000;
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
        QList<dataops::ImportFailure> failures;
        for (qsizetype from = 0; from < count; from += kImportBatch) {
            const qsizetype to = std::min(count, from + kImportBatch);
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
