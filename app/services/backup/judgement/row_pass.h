#pragma once
// One pass over a table's rows as they lie (in rowid order, no index read
// for them), each row's values judged in C by the table's rules
// (schema_rules.h): the first value the new file's schema refuses (missing
// where one is required, a CHECK the row fails), the first the program's
// own rules refuse (a whole number, a date, an amount), and the tally of
// each unique key (key_tally.h). A refusal names the table, the row and the
// column in Arabic.
#include "services/backup/judgement/key_tally.h"
#include "services/backup/result.h"

#include <QList>
#include <QString>
#include <optional>

namespace SQLite {
class Database;
}

namespace mervato {
class TableInfo;
}

namespace mervato::restore {

struct TableRules;

// What is wrong with a value.
enum Problem : int {
    kNone = 0,
    kMissing = 1, // none where one is required
    kBrokenCheck = 2, // a CHECK of the schema that the row fails (a flag other than 0 or 1)
    kNotANumber = 3, // a text or bytes where a number belongs
    kNotWhole = 4, // a fraction where a whole number belongs
    kOutside = 5, // a date outside the years, an amount beyond its bound or sign
};

// The first row of a table (in rowid order) holding a value that breaks a
// rule: its rowid, the column and the problem.
struct BrokenValue {
    qint64 rowid = 0;
    QString column;
    Problem problem = kNone;
};

// What one pass over a table's rows found: the first row breaking what the
// new file's schema refuses (NOT NULL, CHECK), the first breaking the
// program's own rules, and the tally of each unique key.
struct RowsPass {
    std::optional<BrokenValue> constraint;
    std::optional<BrokenValue> value;
    QList<KeyTally> keys;
};

// One pass over the rows of `table` as they lie in the table itself (no
// index read for them), in rowid order; the keys are tallied with `seed`
// when `tallyKeys`.
RowsPass passOver(SQLite::Database& db, const TableInfo& table, const TableRules& rules, bool tallyKeys, quint64 seed);
// The refusal of the value `broken` names, in the restore's words.
Refusal valueRefusal(SQLite::Database& db, const TableInfo& table, const BrokenValue& broken);

// The first value of `table` that breaks one of the program's own rules,
// over the values as a file of the program's schema holds them (a whole
// number where an integer belongs, a date the data service's writes keep,
// as data/database/date_rules.h gives them, amounts within their bound and
// sign, as data/database/amount_rules.h gives them), named by table, row
// and column.
std::optional<Refusal> unsoundValue(SQLite::Database& db, const TableInfo& table);
// The first value of `table` that is missing where the program's schema
// requires one (SQLite reads a REAL whose bits are no number as none),
// named by table, row and column.
std::optional<Refusal> missingValue(SQLite::Database& db, const TableInfo& table);

} // namespace mervato::restore
