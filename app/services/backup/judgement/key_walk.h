#pragma once
// The unique keys of a file's tables, as the new file's UNIQUE judges them,
// with no index of the file trusted: the file's index over a key is walked
// in its order (one pass, no sort) and its word taken only when its
// entries are the table's own rows (in order, and coming to the tally the
// pass over the rows takes: key_tally.h); else the table's rows are walked
// sorted by the key. Two rows holding one key are refused by table, row
// and column, the row holding it first named.
#include "services/backup/judgement/key_tally.h"
#include "services/backup/result.h"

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

// Two rows (by rowid) that hold one key, the first before the second.
struct SharedKey {
    qint64 first = 0;
    qint64 second = 0;
};

// What a walk over the file's index of a key found, in the index's order
// (that index not yet trusted for anything): whether an index was walked,
// its entries out of order, the first two sharing a key, their tally.
struct IndexWalk {
    bool walked = false;
    bool outOfOrder = false;
    std::optional<SharedKey> shared;
    KeyTally seen;
};

// The walks of every unique key of every table of the program's schema
// (tables::all(), uniqueKeys), on `db`; a walk that fails to read is none,
// unless the system failed the read (the disk's failure is thrown on: it
// says nothing of the index).
QList<QList<IndexWalk>> walkIndexes(SQLite::Database& db, quint64 seed);

// Two rows of `table` holding `key` whole and alike, which the new file's
// UNIQUE refuses. The word of the file's index over the key (`walk`) is
// taken when its entries are the table's rows: in order, coming to the
// table's own rows' `tally`, a key two share read again from the table.
// Else, and without `walk`, the table's own rows are walked sorted by the
// key. None when every row's key is its own.
std::optional<SharedKey> sharedKey(SQLite::Database& db, const QString& table, const QStringList& key,
                                   const IndexWalk& walk, const KeyTally& tally);

// The refusal of a key two rows of `table` share: the second row, the
// key's columns and values, and the first row holding them.
Refusal sharedKeyRefusal(SQLite::Database& db, const TableInfo& table, const QStringList& key, SharedKey shared);

// A unique key of the program's schema (table_info.h: its UNIQUE keys and
// columns, a primary key other than the rowid) that two rows of `table`
// share, as the new file's UNIQUE refuses the second: named by table, row
// and column, with the row holding it first. Found in the table's own rows,
// sorted, whatever its indexes say; a key whose columns the file's table
// lacks (an older version's, before its upgrade) is passed over.
std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table);

} // namespace mervato::restore
