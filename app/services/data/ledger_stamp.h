#pragma once
// What tells whether a copy of the sales ledger kept beside the database
// file still describes it: a generation that triggers on every table the
// ledger follows raise with each row written (by this program or by any
// other, in any transaction), and a random token written into the file
// each time the copy is saved. The copy is taken only when both are the
// file's, so a write after the save, a file copied back or restored, a
// crash after writes and another shop's file never match it.
//
// The table and its triggers are made when the data service opens a file;
// a file that lacked any of the triggers gets a new token at once (rows
// may have been written without raising the generation).
#include <QByteArray>
#include <QString>
#include <SQLiteCpp/Database.h>

namespace mervato::dataops {

struct LedgerStamp {
    qint64 generation = 0;
    QByteArray token;
    int schemaVersion = 0;
    friend bool operator==(const LedgerStamp&, const LedgerStamp&) = default;
};

// The stamp's table with its one row and the triggers, where missing.
void ensureLedgerStamp(SQLite::Database& db);
// Drops the triggers (a table emptied whole is quicker without a trigger
// per row); ensureLedgerStamp, in the same transaction, makes them again
// with a new token.
void dropLedgerStampTriggers(SQLite::Database& db);
// The file's stamp now.
LedgerStamp readLedgerStamp(SQLite::Database& db);
// Writes a new random token into the file (before a save) and gives the
// stamp the copy must carry.
LedgerStamp renewLedgerToken(SQLite::Database& db);
// Whether a schema entry is the stamp's table or one of its triggers, with
// exactly the definition made here (a backup of the program's own file
// holds them; their rows are never restored).
bool isLedgerStampEntry(const QString& type, const QString& name, const QString& sql);
inline constexpr const char* kLedgerStampTable = "ledger_stamp";

} // namespace mervato::dataops
