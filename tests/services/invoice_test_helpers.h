#pragma once
// Helpers for the tests of sales, purchases, invoice edits and repairs:
// products and people arranged through the real data operations, stored rows
// read back, and the two invariants every invoice write must keep.
#include "data_test_helpers.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"

#include <cmath>

namespace invoicetest {

using namespace mervato;

// QCoro 0.8's waitFor never returns when the task throws; these wait for a
// task that may fail and rethrow its failure here.
template <class T>
QCoro::Task<> catchInto(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error)
{
    try {
        T result = co_await std::move(task);
        value.emplace(std::move(result));
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<> catchInto(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
template <class T>
T awaitOrThrow(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(catchInto(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void awaitOrThrow(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor(catchInto(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
// The failure text of a task that must fail ("" when it did not).
template <class Task>
QString failureOf(Task&& task)
{
    try {
        awaitOrThrow(std::forward<Task>(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Every row of a table that the condition selects, in id order.
template <class Row>
QList<Row> rows(testsupport::ServiceFixture& f, const QString& where = {}, const QVariantList& binds = {})
{
    auto job = f.database->db().run(
        [where, binds](SQLite::Database& c) { return db::select<Row>(c, where, binds, QStringLiteral("id")); });
    return job.result();
}

inline int count(testsupport::ServiceFixture& f, const QString& table, const QString& where = {},
                 const QVariantList& binds = {})
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1%2")
                            .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    return f.scalar(sql, binds).toInt();
}

struct ProductFixture {
    QString name;
    double stock = 0;
    double cost = 0;
    double price = 0;
    qint64 factor = 1;
    std::optional<qint64> supplierId;
    QString category;
};

// Stores a product (with its opening movement) and returns its id.
inline qint64 addProduct(testsupport::ServiceFixture& f, const ProductFixture& wanted)
{
    ProductModel p;
    p.name = wanted.name;
    p.stock = wanted.stock;
    p.costPrice = wanted.cost;
    p.price = wanted.price;
    p.conversionFactor = wanted.factor;
    p.supplierId = wanted.supplierId;
    p.category = wanted.category;
    p.subUnitName = wanted.factor > 1 ? std::optional<QString>(QStringLiteral("كرتونة")) : std::nullopt;
    auto job = f.database->db().transaction([p](SQLite::Database& c) { return dataops::upsertProduct(c, p); });
    return job.result();
}

inline ProductModel product(testsupport::ServiceFixture& f, qint64 id)
{
    auto job = f.database->db().run([id](SQLite::Database& c) { return dataops::getProduct(c, id); });
    const auto found = job.result();
    if (!found)
        qFatal("no product %lld", static_cast<long long>(id));
    return *found;
}

inline double stock(testsupport::ServiceFixture& f, qint64 productId)
{
    return product(f, productId).stock;
}

inline double storedBalance(testsupport::ServiceFixture& f, qint64 personId)
{
    return f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {personId}).toDouble();
}

// Live movements of a product, oldest first.
inline QList<ItemMovement> movements(testsupport::ServiceFixture& f, qint64 productId)
{
    return rows<ItemMovement>(f, QStringLiteral("product_id = ? AND is_deleted = 0"), {productId});
}

// Products whose stock differs from the sum of their live movements
// ("<name>: <stock> != <sum>"); empty when every product is in step.
inline QStringList stockOutOfStep(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        QStringList out;
        db::forEachRow(
            c,
            QStringLiteral("SELECT p.name, p.stock, (SELECT COALESCE(SUM(m.quantity), 0) FROM "
                           "item_movements m WHERE m.product_id = p.id AND m.is_deleted = 0) FROM products p"),
            {}, [&](const SQLite::Statement& st) {
                const double stored = st.getColumn(1).getDouble();
                const double sum = st.getColumn(2).getDouble();
                if (std::abs(stored - sum) > 1e-6)
                    out << QStringLiteral("%1: %2 != %3")
                               .arg(QString::fromUtf8(st.getColumn(0).getText()))
                               .arg(stored)
                               .arg(sum);
            });
        return out;
    });
    return job.result();
}

// Live people whose stored balance differs from a fresh rebuild (the rebuild
// is rolled back, so nothing changes).
inline QStringList balancesOutOfStep(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        QStringList out;
        QList<std::pair<qint64, double>> stored;
        db::forEachRow(c, QStringLiteral("SELECT id, balance FROM persons WHERE is_deleted = 0"), {},
                       [&](const SQLite::Statement& st) {
                           stored.append({st.getColumn(0).getInt64(), st.getColumn(1).getDouble()});
                       });
        c.exec("SAVEPOINT check_balances");
        for (const auto& [id, balance] : stored) {
            const double rebuilt = dataops::recalculatePersonBalance(c, id);
            if (std::abs(rebuilt - balance) > 1e-6)
                out << QStringLiteral("person %1: %2 != %3").arg(id).arg(balance).arg(rebuilt);
        }
        c.exec("ROLLBACK TO check_balances");
        c.exec("RELEASE check_balances");
        return out;
    });
    return job.result();
}

inline QStringList stockOutOfStep(testsupport::ServiceFixture& f)
{
    return stockOutOfStep(*f.database);
}
inline QStringList balancesOutOfStep(testsupport::ServiceFixture& f)
{
    return balancesOutOfStep(*f.database);
}

// Makes every later update of `table` fail (a trigger that aborts).
inline void failUpdatesOf(testsupport::ServiceFixture& f, const QString& table)
{
    f.exec(QStringLiteral("CREATE TRIGGER fail_update_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
               .arg(table));
}

// Every row of the business tables as text, to show that a failed or
// refused write left the file exactly as it was.
inline QStringList snapshot(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        QStringList out;
        for (const char* table : {"purchases", "purchase_items", "products", "item_movements", "vault_transactions",
                                  "persons", "sales", "sale_items", "categories", "expenses"}) {
            db::forEachRow(c, QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)), {},
                           [&](const SQLite::Statement& st) {
                               QStringList cells;
                               for (int i = 0; i < st.getColumnCount(); ++i)
                                   cells << QString::fromUtf8(st.getColumn(i).getText());
                               out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
                           });
        }
        return out;
    });
    return job.result();
}
inline QStringList snapshot(testsupport::ServiceFixture& f)
{
    return snapshot(*f.database);
}

inline SaleItemModel saleLine(const QString& name, double quantity, double price, double cost = 0,
                              bool isSubUnit = false)
{
    SaleItemModel line;
    line.productName = name;
    line.quantity = quantity;
    line.price = price;
    line.costPrice = cost;
    line.isSubUnit = isSubUnit;
    return line;
}

inline QDateTime day(int d)
{
    return QDateTime(QDate(2024, 5, d), QTime(10, 0));
}

} // namespace invoicetest
