/*
 * Brings an opened file to the schema the program works with, choosing the path by the
 * user_version number kept in the file. A file at 0 gets the current tables at once; an older one
 * goes through a map of numbered steps, ascending, from the first number above its own. Apart from
 * a few written out in a step, definitions come from the current TableInfo data, so an early step
 * adds a column in its present form and a later one may find its work done. The helpers differ in
 * how they take a failure: some end the upgrade, others drop or log it.
 */
#include "data/database/migrations.h"

#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "data/database/table_info.h"
#include "data/database/table_ops.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <functional>
#include <map>

namespace mervato::migration {

namespace {

using Step = std::function<void(SQLite::Database&)>;

void exec(SQLite::Database& db, const QString& sql)
{
    db.exec(sql.toStdString());
}

// table_info is used as a table-valued function, so the table name can be bound like any value. An
// unknown table gives no rows and so false.
bool columnExists(SQLite::Database& db, const QString& table, const QString& column)
{
    return db::scalar(db, QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column})
        .isValid();
}

QStringList tableColumns(SQLite::Database& db, const QString& table)
{
    QStringList names;
    db::forEachRow(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
                   [&](const SQLite::Statement& st) { names << QString::fromUtf8(st.getColumn(0).getText()); });
    return names;
}

// The definition is the one of the current schema, whichever step asks for it. The column must be
// part of that schema, as the pointer is used without another check.
QString columnDefinition(const TableInfo& table, const QString& column)
{
    const ColumnInfo* c = table.column(column);
    Q_ASSERT(c);
    return c->definitionSql();
}

// SQLite takes a NOT NULL column here only with a non-null default, and a PRIMARY KEY or UNIQUE
// column not at all, so the definition passed in has to keep to that.
QString addColumnSql(const QString& table, const QString& definition)
{
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + definition;
}

// A column that is already there is left alone, so a step can run again
// after an interruption; a real failure ends the upgrade.
void addPlain(SQLite::Database& db, const TableInfo& table, const QString& column)
{
    if (columnExists(db, table.actualTableName(), column))
        return;
    exec(db, addColumnSql(table.actualTableName(), columnDefinition(table, column)));
}

// Like addPlain, but a failure is ignored.
void addQuiet(SQLite::Database& db, const QString& table, const QString& column, const QString& definition)
{
    if (columnExists(db, table, column))
        return;
    // tryExec returns SQLite's result code instead of throwing, and the code is dropped here. The
    // step goes on and its version is still written.
    db.tryExec(addColumnSql(table, definition).toStdString());
}

void addQuiet(SQLite::Database& db, const TableInfo& table, const QString& column)
{
    addQuiet(db, table.actualTableName(), column, columnDefinition(table, column));
}

// Adds a column; a column that exists already or any error is written as a
// debug line and the upgrade goes on.
void safeAddColumn(SQLite::Database& db, const QString& table, const QString& column, const QString& definition)
{
    QString error;
    if (columnExists(db, table, column)) {
        error = QStringLiteral("duplicate column name: ") + column;
    } else {
        // A failed ALTER TABLE normally undoes only itself, so after the catch the step can carry
        // on in the same transaction.
        try {
            exec(db, addColumnSql(table, definition));
            return;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    qCDebug(lcData).noquote()
        << QStringLiteral("Skipping addColumn %1 on %2: Already exists or error: %3").arg(column, table, error);
}

void safeAddColumn(SQLite::Database& db, const TableInfo& table, const QString& column)
{
    safeAddColumn(db, table.actualTableName(), column, columnDefinition(table, column));
}

const QStringList kSyncTables{QStringLiteral("products"),  QStringLiteral("persons"),
                              QStringLiteral("sales"),     QStringLiteral("sale_items"),
                              QStringLiteral("purchases"), QStringLiteral("purchase_items"),
                              QStringLiteral("expenses"),  QStringLiteral("vault_transactions")};

// Rebuilds a table into its current definition. Rows are copied column by
// column; a NOT NULL column with a DEFAULT takes that default where the old
// table held NULL (sub_unit_price was nullable before). Indexes and triggers
// of the table are created again afterwards.
void rebuildTable(SQLite::Database& db, const TableInfo& table, const QStringList& newColumns)
{
    // Relies on the transaction of the calling step: a failure between the drop and the rename
    // then brings the old table back.
    const QString name = table.actualTableName();
    // Read before the drop, because dropping a table also removes its indexes and triggers from
    // sqlite_master.
    QStringList restore;
    db::forEachRow(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;"), {name},
                   [&](const SQLite::Statement& st) {
                       // The table is recreated from its definition. Entries without SQL are the
                       // indexes SQLite makes for UNIQUE and PRIMARY KEY constraints; they come
                       // back with the new table and cannot be created by hand.
                       if (st.getColumn(0).getString() == "table" || st.getColumn(2).isNull())
                           return;
                       restore << QString::fromUtf8(st.getColumn(2).getText());
                   });

    const TableInfo temporary = table.createAlias(QStringLiteral("tmp_for_copy_") + name);
    // A copy table left by an interrupted run of an older release.
    exec(db, QStringLiteral("DROP TABLE IF EXISTS \"%1\";").arg(temporary.aliasedName()));
    exec(db, temporary.createTableSql());

    // A column that only the new definition has is left out of the INSERT and gets its default;
    // one that only the old table has is lost with the drop.
    const QStringList oldColumns = tableColumns(db, name);
    QStringList target;
    QStringList source;
    for (const ColumnInfo& c : table.columns()) {
        if (newColumns.contains(c.name) || !oldColumns.contains(c.name))
            continue;
        const QString quotedName = QLatin1Char('"') + c.name + QLatin1Char('"');
        target << quotedName;
        // Without COALESCE a single NULL in such a column would break the NOT NULL constraint and
        // end the whole copy.
        source << ((!c.nullable && c.hasDefault())
                       ? QStringLiteral("COALESCE(%1, %2)").arg(quotedName, c.defaultLiteral)
                       : quotedName);
    }
    exec(db,
         QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"%4\";")
             .arg(temporary.aliasedName(), target.join(QStringLiteral(", ")), source.join(QStringLiteral(", ")), name));
    // The id counter goes with the dropped table; keep it so that ids of rows
    // removed earlier are not given out again.
    const QVariant lastId = db::scalar(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {name});
    exec(db, QStringLiteral("DROP TABLE \"%1\";").arg(name));

    // With the newer rename behaviour SQLite re-reads the triggers and views of the schema, and
    // one that names the table just dropped would make the rename fail. The legacy setting avoids
    // that. It belongs to the connection, not to the transaction, so the value found here is put
    // back afterwards.
    const bool legacyAlter = db::scalar(db, QStringLiteral("PRAGMA legacy_alter_table")).toLongLong() != 0;
    if (!legacyAlter)
        exec(db, QStringLiteral("pragma legacy_alter_table = 1;"));
    exec(db, QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\";").arg(temporary.aliasedName(), name));
    if (!legacyAlter)
        exec(db, QStringLiteral("pragma legacy_alter_table = 0;"));

    if (lastId.isValid()) {
        // sqlite_sequence has no unique key, so INSERT OR IGNORE would add a second row; the NOT
        // EXISTS test prevents that. If the copy wrote ids, a row is already there, since the
        // rename takes the temporary table's counter along.
        db::execute(db,
                    QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                    {name, name});
        // This only raises the counter. With rows up to id 5 left and an old counter of 9, the
        // copy sets 5 and this line makes it 9, so the next row gets 10.
        db::execute(db, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"),
                    {lastId, name, lastId});
    }

    // Done after the rename, because the stored statements name the table by its final name.
    // Indexes made in step 15 survive the rebuild of step 26 this way.
    for (const QString& sql : restore)
        exec(db, sql);
}

// Each key is the version a file has once its step is done. The highest key has to equal
// kSchemaVersion: with a lower one an upgraded file would never reach the current version, with a
// higher one the next opening would refuse it as too new. Numbers without a step, such as 4 or 13,
// are passed over.
const std::map<int, Step>& steps()
{
    using namespace tables;
    static const std::map<int, Step> all{
        {2,
         [](SQLite::Database& db) {
             addPlain(db, products(), QStringLiteral("barcode"));
             addPlain(db, saleItems(), QStringLiteral("barcode"));
             addPlain(db, purchaseItems(), QStringLiteral("barcode"));
         }},
        {3,
         [](SQLite::Database& db) {
             addPlain(db, sales(), QStringLiteral("payment_type"));
             addPlain(db, sales(), QStringLiteral("amount_paid"));
         }},
        {5, [](SQLite::Database& db) { addPlain(db, vaultTransactions(), QStringLiteral("notes")); }},
        {8,
         [](SQLite::Database& db) {
             addQuiet(db, sales(), QStringLiteral("is_points_sale"));
             addQuiet(db, sales(), QStringLiteral("validity_days"));
         }},
        {9,
         [](SQLite::Database& db) {
             addPlain(db, purchases(), QStringLiteral("discount"));
             addPlain(db, purchases(), QStringLiteral("amount_paid"));
         }},
        {10, [](SQLite::Database& db) { exec(db, systemSettings().createTableSql()); }},
        {11, [](SQLite::Database& db) { addQuiet(db, sales(), QStringLiteral("discount")); }},
        {12,
         [](SQLite::Database& db) {
             // Plain nullable text first; step 15 gives it its uniqueness.
             for (const QString& table : kSyncTables)
                 safeAddColumn(db, table, QStringLiteral("sync_id"), QStringLiteral("\"sync_id\" TEXT NULL"));
         }},
        {14,
         [](SQLite::Database& db) {
             for (const TableInfo* t : {&saleItems(), &purchaseItems(), &products(), &persons(), &sales(), &purchases(),
                                        &expenses(), &vaultTransactions()})
                 safeAddColumn(db, *t, QStringLiteral("updated_at"));
         }},
        {15,
         [](SQLite::Database& db) {
             // Duplicates have to go first, as the unique index could not be built over them. Of
             // rows 4, 9 and 12 with one sync_id, 9 and 12 each find an earlier row and are
             // deleted while 4 stays. This loop stands outside the try, so a failure here ends the
             // step.
             for (const QString& table : kSyncTables) {
                 exec(db,
                      QStringLiteral("DELETE FROM %1 WHERE sync_id IS NOT NULL AND EXISTS (SELECT 1 FROM %1 AS "
                                     "earlier WHERE earlier.sync_id = %1.sync_id AND earlier.id < %1.id);")
                          .arg(table));
             }
             for (const QString& table : kSyncTables) {
                 // Caught per table, so that one index that cannot be built does not stop the
                 // others.
                 try {
                     exec(db,
                          QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_sync_id ON %1 (sync_id) "
                                         "WHERE sync_id IS NOT NULL;")
                              .arg(table));
                 } catch (const std::exception& e) {
                     qCDebug(lcData).noquote()
                         << QStringLiteral("Error creating index on %1: %2").arg(table, QString::fromUtf8(e.what()));
                 }
             }
         }},
        {16, [](SQLite::Database& db) { safeAddColumn(db, products(), QStringLiteral("expiry_date")); }},
        {18,
         [](SQLite::Database& db) {
             try {
                 exec(db, categories().createTableSql());
             } catch (const SQLite::Exception&) {
                 // Keeps the lowest id of each name and type: of ids 3 and 7 with the same pair, 3
                 // stays. The unique index needs this done first.
                 exec(db,
                      QStringLiteral("DELETE FROM categories WHERE id NOT IN (SELECT MIN(id) FROM categories "
                                     "GROUP BY name, type);"));
                 exec(db,
                      QStringLiteral(
                          "CREATE UNIQUE INDEX IF NOT EXISTS idx_categories_name_type ON categories (name, type);"));
             }
         }},
        {19,
         [](SQLite::Database& db) {
             safeAddColumn(db, saleItems(), QStringLiteral("returned_quantity"));
             safeAddColumn(db, purchaseItems(), QStringLiteral("returned_quantity"));
         }},
        {20,
         [](SQLite::Database& db) {
             // The update that follows throws without this column and so ends the step. With sales
             // 1 and 3 and quotation 2, the rows get the serials 1, 2 and 1.
             safeAddColumn(db, sales(), QStringLiteral("serial_number"));
             // Sales and quotations are numbered apart, in id order.
             exec(db,
                  QStringLiteral("UPDATE sales SET serial_number = (SELECT COUNT(*) FROM sales AS other "
                                 "WHERE other.is_quotation = sales.is_quotation AND other.id <= sales.id);"));
         }},
        {21,
         [](SQLite::Database& db) {
             safeAddColumn(db, products(), QStringLiteral("price_wholesale"));
             safeAddColumn(db, products(), QStringLiteral("price_half_wholesale"));
             safeAddColumn(db, products(), QStringLiteral("sub_unit_name"));
             safeAddColumn(db, products(), QStringLiteral("conversion_factor"));
             safeAddColumn(db, saleItems(), QStringLiteral("price_type"));
             safeAddColumn(db, saleItems(), QStringLiteral("is_sub_unit"));
             safeAddColumn(db, purchaseItems(), QStringLiteral("sale_price_wholesale"));
             safeAddColumn(db, purchaseItems(), QStringLiteral("sale_price_half_wholesale"));
         }},
        {22,
         [](SQLite::Database& db) {
             safeAddColumn(db, purchaseItems(), QStringLiteral("is_sub_unit"));
             safeAddColumn(db, purchaseItems(), QStringLiteral("conversion_factor"));
         }},
        {23, [](SQLite::Database& db) { safeAddColumn(db, products(), QStringLiteral("is_sub_unit")); }},
        {24, [](SQLite::Database& db) { exec(db, itemMovements().createTableSql()); }},
        {25,
         [](SQLite::Database& db) {
             // Nullable with a default for now; the rebuild of step 26 gives it its current definition.
             addQuiet(db, QStringLiteral("products"), QStringLiteral("sub_unit_price"),
                      QStringLiteral("sub_unit_price REAL DEFAULT 0.0"));
         }},
        {26,
         [](SQLite::Database& db) {
             // The rebuild already creates this column, because the current definition has it.
             // Step 29 then finds it present and only logs that.
             rebuildTable(db, products(), {QStringLiteral("custom_alert_threshold")});
             rebuildTable(db, saleItems(), {});
             rebuildTable(db, purchaseItems(), {});
             rebuildTable(db, itemMovements(), {});
         }},
        {27,
         [](SQLite::Database& db) {
             safeAddColumn(db, sales(), QStringLiteral("invoice_number"));
             safeAddColumn(db, purchases(), QStringLiteral("invoice_number"));
         }},
        {28,
         [](SQLite::Database& db) {
             safeAddColumn(db, sales(), QStringLiteral("previous_balance"));
             safeAddColumn(db, purchases(), QStringLiteral("previous_balance"));
         }},
        {29, [](SQLite::Database& db) { safeAddColumn(db, products(), QStringLiteral("custom_alert_threshold")); }},
        {30,
         [](SQLite::Database& db) {
             safeAddColumn(db, sales(), QStringLiteral("notes"));
             safeAddColumn(db, sales(), QStringLiteral("payment_method"));
         }},
        {31,
         [](SQLite::Database& db) {
             safeAddColumn(db, purchases(), QStringLiteral("notes"));
             safeAddColumn(db, purchases(), QStringLiteral("payment_method"));
         }},
    };
    return all;
}

void setUserVersion(SQLite::Database& db, int version)
{
    exec(db, QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

} // namespace

QList<int> upgradeSteps()
{
    QList<int> list;
    for (const auto& [number, step] : steps())
        list << number;
    return list;
}

void createSchema(SQLite::Database& db)
{
    // IMMEDIATE takes the write lock at the start, so a file held by another writer fails here,
    // before any table is made. Leaving without commit rolls everything back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const TableInfo* table : tables::all())
        exec(db, table->createTableSql());
    // Were this outside the transaction, an interruption could leave tables in a file still marked
    // 0, and the next opening would set out to create them again.
    setUserVersion(db, kSchemaVersion);
    transaction.commit();
}

void upgrade(SQLite::Database& db, int fromVersion)
{
    // A file at 12 starts with step 14; one at 30 runs only step 31.
    for (const auto& [number, step] : steps()) {
        if (number <= fromVersion)
            continue;
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        step(db);
        setUserVersion(db, number);
        transaction.commit();
    }
}

void migrate(SQLite::Database& db)
{
    const int version = db::userVersion(db);
    if (version == 0) {
        createSchema(db);
        return;
    }
    // Has to come before the upgrade test: upgrade would find no step above such a version, and
    // the file would be opened as if it were current.
    if (version > kSchemaVersion) {
        throw DatabaseError(DatabaseError::Kind::SchemaTooNew, DatabaseError::schemaTooNewText(version, kSchemaVersion),
                            0, version);
    }
    if (version != kSchemaVersion)
        upgrade(db, version);
}

} // namespace mervato::migration
