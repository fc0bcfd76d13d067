#pragma once
// Creation of a new file at the current schema version and the upgrade of a
// file written by an earlier release, step by step. Each upgrade step runs in
// its own transaction together with its own user_version bump, so a step that
// fails leaves the file at the last finished step and the next opening
// resumes there.
#include <QList>
#include <SQLiteCpp/Database.h>

namespace mervato::migration {

inline constexpr int kSchemaVersion = 31;

// The version check run when a file is opened: creates a new file (version
// 0), upgrades an older one, leaves a current one alone. A file above
// kSchemaVersion is left untouched and DatabaseError (Kind::SchemaTooNew) is
// thrown. Any other failure is thrown as it comes (SQLite::Exception).
void migrate(SQLite::Database& db);

// The eleven tables with their current definitions, in one transaction that
// also writes user_version = kSchemaVersion.
void createSchema(SQLite::Database& db);

// Runs every step above `fromVersion`, each in its own transaction.
void upgrade(SQLite::Database& db, int fromVersion);

// The upgrade steps that exist, ascending (2, 3, 5, 8, ..., 31).
QList<int> upgradeSteps();

} // namespace mervato::migration
