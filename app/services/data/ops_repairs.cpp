/*
 * Mends stored rows over one SQLite connection: it links products to suppliers, rebuilds supplier
 * balances and replaces a wrong cost price. The linking reads both its lists in full and only then
 * writes product by product. The balance repair is split so that a caller first fetches the
 * supplier ids and then passes them back one by one, each rebuild standing or falling alone in its
 * savepoint. The other repairs open no transaction, so a caller that wants the linking all or
 * nothing must supply one.
 */
#include "services/data/ops_repairs.h"

#include "data/database/table_ops.h"
#include "data/models.h"
#include "services/data/ops_people.h"

#include <QHash>
#include <exception>

namespace mervato::dataops {

namespace historicalCost {
QDateTime cutoff()
{
    return QDateTime(QDate(2026, 9, 11), QTime(14, 40), Qt::LocalTime);
}
} // namespace historicalCost

namespace {

// SAVEPOINT ... RELEASE, rolled back when left by an exception; works inside
// or outside a surrounding transaction.
class Savepoint {
public:
    explicit Savepoint(SQLite::Database& db)
        : m_db(db)
    {
        m_db.exec("SAVEPOINT repair");
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack, so RELEASE has to
    // follow it. Errors are swallowed because an exception leaving a destructor ends the program.
    ~Savepoint()
    {
        if (m_open) {
            try {
                m_db.exec("ROLLBACK TO repair");
                m_db.exec("RELEASE repair");
            } catch (...) {
            }
        }
    }
    void release()
    {
        m_db.exec("RELEASE repair");
        // Cleared only once RELEASE has succeeded: if RELEASE throws, the destructor still rolls
        // back.
        m_open = false;
    }

private:
    SQLite::Database& m_db;
    bool m_open = true;
};

} // namespace

int autoLinkProductsToSuppliers(SQLite::Database& db)
{
    struct Unlinked {
        qint64 id;
        QString name;
    };
    QList<Unlinked> unlinked;
    db::forEachRow(db, QStringLiteral("SELECT id, name FROM products WHERE supplier_id IS NULL AND is_deleted = 0"), {},
                   [&](const SQLite::Statement& st) {
                       unlinked.append({st.getColumn(0).getInt64(), QString::fromUtf8(st.getColumn(1).getText())});
                   });
    if (unlinked.isEmpty())
        return 0;

    // One pass over the purchase lines, newest purchase first: the first
    // supplier met for a name is that name's newest.
    QHash<QString, qint64> newestSupplier;
    db::forEachRow(db,
                   QStringLiteral("SELECT pi.product_name, p.supplier_id FROM purchase_items pi "
                                  "JOIN purchases p ON p.id = pi.purchase_id "
                                  "WHERE p.is_deleted = 0 AND p.supplier_id IS NOT NULL "
                                  "ORDER BY p.date DESC, p.id DESC"),
                   {}, [&](const SQLite::Statement& st) {
                       const QString name = QString::fromUtf8(st.getColumn(0).getText());
                       // Names are compared exactly, so a difference in case or spacing leaves a
                       // product unlinked. For purchases of one name from supplier 4 in May and
                       // supplier 9 in March, the May row comes first and 4 stays.
                       if (!newestSupplier.contains(name))
                           newestSupplier.insert(name, st.getColumn(1).getInt64());
                   });

    int linked = 0;
    // Read once, so that the products linked in one run share the same updated_at.
    const QDateTime now = nowLocalSeconds();
    for (const Unlinked& product : unlinked) {
        const auto found = newestSupplier.constFind(product.name);
        if (found == newestSupplier.constEnd())
            continue;
        db::execute(db, QStringLiteral("UPDATE products SET supplier_id = ?, updated_at = ? WHERE id = ?"),
                    {QVariant::fromValue<qlonglong>(*found), now, QVariant::fromValue<qlonglong>(product.id)});
        ++linked;
    }
    return linked;
}

QList<qint64> suppliersToRebuild(SQLite::Database& db)
{
    QList<qint64> suppliers;
    db::forEachRow(db, QStringLiteral("SELECT id FROM persons WHERE type = 'supplier' AND is_deleted = 0 ORDER BY id"),
                   {}, [&](const SQLite::Statement& st) { suppliers.append(st.getColumn(0).getInt64()); });
    return suppliers;
}

void rebuildSupplierBalance(SQLite::Database& db, qint64 supplierId)
{
    // Outside a transaction the savepoint is one of its own, which writes
    // to the disk only when the rebuild changed something (a balance
    // already right is not written again).
    Savepoint savepoint(db);
    recalculatePersonBalance(db, supplierId);
    savepoint.release();
}

int fixHistoricalSaleItemsCost(SQLite::Database& db)
{
    using namespace historicalCost;
    // The test on the old cost makes a second run harmless: a line set to 375 no longer matches
    // 380. The values are bound in the order of the question marks, new cost first and old cost
    // last. A sale dated exactly at the cutoff is left alone.
    return db::execute(db,
                       QStringLiteral("UPDATE sale_items SET cost_price = ? "
                                      "WHERE sale_id IN (SELECT id FROM sales WHERE date < ? AND is_deleted = 0) "
                                      "AND (product_name LIKE ? OR product_name LIKE ?) AND cost_price = ?"),
                       {kRightCost, cutoff(), kNamePatterns.at(0), kNamePatterns.at(1), kWrongCost});
}

} // namespace mervato::dataops
