// Products, stock, item movements and categories: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_categories.h"
#include "services/data/ops_common.h"
#include "services/data/ops_products.h"
#include "services/database/logged_read.h"
#include "services/database/write_job.h"

#include <sqlite3.h>

namespace mervato {

// A failure is logged and becomes an empty list, which the caller can't tell from a shop without
// products. Callers that must know the difference need a read that throws, as getProductsByIds
// does.
QCoro::Task<QList<ProductModel>> DatabaseService::getProducts(std::optional<qint64> supplierId)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([supplierId](SQLite::Database& c) { return dataops::getProducts(c, supplierId); });
        const QList<ProductModel> products = co_await job;
        co_return products;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getProducts", failure);
    co_return QList<ProductModel>{};
}

// Hands the future to loggedJob in place of the try and catch written out in getProducts.
QCoro::Task<ProductList> DatabaseService::getProductList()
{
    return loggedJob<ProductList>("getProducts",
                                  db().run([](SQLite::Database& c) { return dataops::getProductList(c); }));
}

// A cheap mark for telling whether the database changed between two calls: equal pairs mean no row
// was written here and no other connection committed. For example (120, 3) becomes (122, 3) after
// two rows are updated on this connection, while a commit by another program changes the second
// number instead. Compare only marks from the same open connection, as both numbers have no
// meaning outside it.
QCoro::Task<std::optional<std::pair<qint64, qint64>>> DatabaseService::writeMark()
{
    std::exception_ptr failure;
    try {
        auto job = db().run([](SQLite::Database& c) {
            // Counts rows inserted, updated or deleted through this connection since it was
            // opened. It doesn't see other connections, which is why the second number is needed.
            const qint64 written = sqlite3_total_changes64(c.getHandle());
            // Changes when another connection commits, but stays the same for this connection's
            // own commits, so it can't replace the first number.
            const qint64 others = c.execAndGet("PRAGMA data_version").getInt64();
            return std::make_pair(written, others);
        });
        const std::pair<qint64, qint64> mark = co_await job;
        co_return mark;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("writeMark", failure);
    // None means the mark is unknown, not that nothing changed; two of them compare equal, so
    // check for a value before comparing.
    co_return std::nullopt;
}

// The notes come before the type and both are optional strings, so swapped arguments would compile
// unnoticed. Absent values are handed on as they are; what they lead to is decided in dataops.
QCoro::Task<WriteResult<void>> DatabaseService::upsertProduct(ProductModel product,
                                                              std::optional<QString> movementNotes,
                                                              std::optional<QString> movementType,
                                                              std::optional<qint64> referenceId)
{
    // The stored row, its movement and its category are written together:
    // a product never changes stock without the movement that explains it.
    return writeResultOf(db().transaction([product, movementNotes, movementType, referenceId](SQLite::Database& c) {
        dataops::upsertProduct(c, product, movementNotes, movementType, referenceId);
    }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deleteProduct(qint64 productId)
{
    return writeResultOf(db().run([productId](SQLite::Database& c) { dataops::deleteProduct(c, productId); }));
}

// A failed read throws to the caller and isn't logged here, unlike getProducts.
QCoro::Task<QList<ProductModel>> DatabaseService::getProductsByIds(QList<qint64> ids)
{
    auto job = db().run([ids](SQLite::Database& c) { return dataops::getProductsByIds(c, ids); });
    const QList<ProductModel> products = co_await job;
    co_return products;
}

QCoro::Task<QList<ItemMovementModel>> DatabaseService::getProductMovements(qint64 productId)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([productId](SQLite::Database& c) { return dataops::getProductMovements(c, productId); });
        const QList<ItemMovementModel> movements = co_await job;
        co_return movements;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getProductMovements", failure);
    co_return QList<ItemMovementModel>{};
}

// Zero is also the answer after a failure, so a caller can't take it as proof that no profit is
// expected.
QCoro::Task<double> DatabaseService::getExpectedProfit()
{
    std::exception_ptr failure;
    try {
        auto job = db().run([](SQLite::Database& c) { return dataops::getExpectedProfit(c); });
        const double profit = co_await job;
        co_return profit;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getExpectedProfit", failure);
    co_return 0.0;
}

QCoro::Task<QList<CategoryModel>> DatabaseService::getCategories(QString type)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([type](SQLite::Database& c) { return dataops::getCategories(c, type); });
        const QList<CategoryModel> categories = co_await job;
        co_return categories;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getCategories", failure);
    co_return QList<CategoryModel>{};
}

// run opens no transaction of its own (importProducts begins one inside it), so a statement added
// beside this call would not be undone together with it. Use transaction for that, as
// upsertProduct does.
QCoro::Task<WriteResult<void>> DatabaseService::upsertCategory(CategoryModel category)
{
    return writeResultOf(db().run([category](SQLite::Database& c) { dataops::upsertCategory(c, category); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deleteCategory(qint64 categoryId)
{
    return writeResultOf(db().run([categoryId](SQLite::Database& c) { dataops::deleteCategory(c, categoryId); }));
}

// The new name comes first: moving links from Tea to Drinks is a call with Drinks, then Tea. Both
// are plain strings, so the reverse order compiles too.
QCoro::Task<WriteResult<void>> DatabaseService::updateCategoryLinks(QString newName, QString oldName, QString type)
{
    return writeResultOf(db().run(
        [newName, oldName, type](SQLite::Database& c) { dataops::updateCategoryLinks(c, newName, oldName, type); }));
}

// One transaction covers the whole migration, so an error leaves the categories as they were. The
// error is only logged and the task still finishes normally, so awaiting it doesn't prove that the
// migration took place.
QCoro::Task<> DatabaseService::migrateExistingCategories()
{
    std::exception_ptr failure;
    try {
        auto job = db().transaction([](SQLite::Database& c) { dataops::migrateExistingCategories(c); });
        co_await job;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("migrateExistingCategories", failure);
}

} // namespace mervato
