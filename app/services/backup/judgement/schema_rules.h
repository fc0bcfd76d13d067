#pragma once
// The program's schema as one pass over a file's rows judges it, taken
// from the tables' descriptors (table_info.h) so that a constraint added to
// the schema is judged too: each table's unique keys, the rules of its
// columns (required, an integer's wholeness, an amount's bound and sign, a
// date's years) and the CHECKs the pass reads; and the tables and columns a
// file's own schema holds.
#include "data/database/value_kinds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace SQLite {
class Database;
}

namespace mervato {
class TableInfo;
}

namespace mervato::restore {

// The columns of `table` in the file `db`, as its schema declares them.
QStringList tableColumns(SQLite::Database& db, const QString& table);
// Whether the file `db` holds a table named `name`.
bool hasTable(SQLite::Database& db, const char* name);

// The sets of columns the program's schema keeps unique in `table`, as its
// descriptor gives them (its UNIQUE keys, its primary key but an
// autoincrement id, which is the table's rowid, and every column declared
// UNIQUE): a key added to the schema later is judged with the others.
QList<QStringList> uniqueKeys(const TableInfo& table);

// What a stored value of a column may not be, by the program's rules,
// looked at in C over each row's values (one call a row): the new file's
// NOT NULL (SQLite reads a REAL whose bits are no number as none, and its
// quick check, which looks at how a value is stored, lets it pass), and the
// program's own rules over numbers and dates.
struct ColumnRule {
    ColumnKind kind = ColumnKind::Text;
    bool required = false;
    // Reals: the bound of their absolute value, and the least they may be.
    double bound = 0;
    std::optional<double> least;
    // Dates: the first and the last second they may hold.
    qint64 earliest = 0;
    qint64 latest = 0;
};

// A CHECK of the program's schema that keeps a column of numbers among
// whole numbers ("\"x\" IN (0, 1)"), looked at in C as SQLite compares
// them.
struct CheckRule {
    int column = 0; // among TableRules::columns
    QList<qint64> among;
};

// The constraints and rules of a table that one pass over its rows judges,
// all taken from its descriptor: the columns passed (every column but a
// text one that may be empty and is in no CHECK and no key), their rules,
// the CHECKs of the schema, and its unique keys (positions among the
// columns passed). A CHECK of another form than the pass reads leaves the
// table's rows to the restore's new file, which enforces it
// (liesAsTheNewFileWouldHoldIt).
struct TableRules {
    QStringList columns;
    QList<ColumnRule> rules;
    QList<CheckRule> checks;
    bool unreadCheck = false;
    QList<QStringList> keys;
    QList<QList<int>> keyColumns;
};

TableRules tableRules(const TableInfo& table);

} // namespace mervato::restore
