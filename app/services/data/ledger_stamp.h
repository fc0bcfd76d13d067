#pragma once
// What tells whether a copy of the sales ledger kept beside the database
// file still describes it, read from outside the shop's tables: the file's
// identity on its disk (device and inode), its size, its times of last
// modification and last change, and the hundred bytes SQLite keeps at its
// head (among them the change counter that every commit of a
// rollback-journal file raises, the page count and the schema cookie).
//
// A write by this program or by any other, a crash after a write, a file
// copied or restored over it and another shop's file each change one of
// them. Where the file cannot tell, there is no stamp and the ledger is read
// from the tables: a file kept with a write-ahead log (its commits leave the
// head as it was), one moved or replaced while open, one in memory, one
// whose head or times cannot be read.
#include <QByteArray>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

struct LedgerStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    QByteArray header; // the file's first 100 bytes
    friend bool operator==(const LedgerStamp&, const LedgerStamp&) = default;
};

inline constexpr int kLedgerStampHeaderBytes = 100;

// The stamp of the connection's main file as committed now, or none when
// the file cannot tell. Read under a shared lock (in the caller's read
// transaction, else one of its own), so that no commit of another
// connection falls between the head and the times. Never called after a
// write of the same transaction: the head on disk does not hold it yet.
std::optional<LedgerStamp> readLedgerStamp(SQLite::Database& db);

// Older builds kept the stamp inside the file: a table ledger_stamp and
// nine triggers on sales, sale_items and products. Drops whichever of them
// the file still holds, inside the caller's transaction, leaving
// user_version as it is; writes nothing to a file without them.
void dropRetiredLedgerStamp(SQLite::Database& db);
// Whether a schema entry is that table or one of those triggers, exactly as
// older builds made them (a backup they made holds them; they are left
// behind when it is restored).
bool isRetiredLedgerStampEntry(const QString& type, const QString& name, const QString& sql);

} // namespace mervato::dataops
