/*
 * Judges a file as a whole from its version number and its sqlite_master entries, before its rows
 * are looked at. The quick check comes first, then the version, then the objects. The comparison
 * with the current tables stays apart from these, because a file of an earlier version is accepted
 * here and upgraded before its tables are compared. Both schema scans let the retired ledger stamp
 * through.
 */
#include "services/backup/judgement/version_and_objects.h"

#include "data/database/migrations.h"
#include "data/database/table_info.h"
#include "services/backup/judgement/schema_rules.h"
#include "services/backup/sqlite_file.h"
#include "services/data/ledger_stamp.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace mervato::restore {

bool hasForeignObjects(SQLite::Database& db)
{
    // A virtual table has the type 'table' like an ordinary one, so only its SQL text tells it
    // apart.
    SQLite::Statement st(db,
                         "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view') "
                         "OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%')");
    while (st.executeStep()) {
        if (!dataops::isRetiredLedgerStampEntry(QString::fromUtf8(st.getColumn(0).getText()),
                                                QString::fromUtf8(st.getColumn(1).getText()),
                                                QString::fromUtf8(st.getColumn(2).getText())))
            return true;
    }
    return false;
}

bool hasCurrentSchema(SQLite::Database& db)
{
    QStringList present;
    // Unescaped, the underscore would match any character, and a table named sqlitex would escape
    // the comparison. SQLite's own tables, such as sqlite_sequence, are left out.
    SQLite::Statement st(db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\'");
    while (st.executeStep()) {
        const QString name = QString::fromStdString(st.getColumn(0).getString());
        if (!dataops::isRetiredLedgerStampEntry(QStringLiteral("table"), name,
                                                QString::fromUtf8(st.getColumn(1).getText())))
            present << name;
    }
    QStringList expected;
    for (const TableInfo* table : tables::all())
        expected << table->actualTableName();
    // Sorted, the lists compare equal whatever order they were made in, and one table too many or
    // too few fails.
    present.sort();
    expected.sort();
    if (present != expected)
        return false;
    for (const TableInfo* table : tables::all()) {
        const QStringList columns = tableColumns(db, table->actualTableName());
        // Columns beyond the expected ones are accepted; a missing one is not.
        for (const ColumnInfo& column : table->columns()) {
            if (!columns.contains(column.name))
                return false;
        }
    }
    return true;
}

std::optional<Refusal> quickCheckRefusal(SQLite::Database& db)
{
    return backup::refusalReading(db, [&db] { return backup::quickCheck(db); });
}

std::optional<Refusal> refusalAsItLies(SQLite::Database& db)
{
    if (std::optional<Refusal> refused = quickCheckRefusal(db))
        return refused;
    return checkVersionAndObjects(db);
}

std::optional<Refusal> checkVersionAndObjects(SQLite::Database& db)
{
    return backup::refusalReading(db, [&db]() -> std::optional<Refusal> {
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        // Tested before the objects, so a newer file with products and sales is called newer even
        // if it holds a view.
        if (version > migration::kSchemaVersion)
            return Refusal{hasTable(db, "products") && hasTable(db, "sales") ? Refusal::Kind::Newer
                                                                             : Refusal::Kind::NotABackup,
                           {}};
        // SQLite reports version 0 for a database whose user_version was never set.
        if (version < 1 || hasForeignObjects(db))
            return Refusal{Refusal::Kind::NotABackup, {}};
        return std::nullopt;
    });
}

} // namespace mervato::restore
