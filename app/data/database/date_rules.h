#pragma once
// The dates the shop's file keeps. Every write of a date keeps them, and
// the restore of a backup refuses a file holding a date outside them: so
// every backup the program writes restores. They are the years the program
// shows (DateBounds), read as local times.
//
// Where the rule is kept: the typed writes (db::insert, db::update,
// db::insertOrUpdate) check each date slot with checkDates, db::execute
// checks each date among its values, and a statement prepared by hand
// checks each date it writes with checkDate before it binds it (or writes
// only dates a write above has checked). A refused date throws
// DatabaseError (Kind::OutOfBounds) whose text is the Arabic refusal; the
// caller's transaction then writes nothing.
#include "data/database/companions.h"
#include "data/database/table_info.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mervato::db {

// The first and the last second a stored date may hold, in whole seconds
// since 1970-01-01 UTC: 0001-01-01 00:00:00 and 9999-12-31 23:59:59 local
// time.
qint64 earliestDate();
qint64 latestDate();

// The refusal of a date that is no date (what a typed field left empty or
// unreadable gives).
QString invalidDateText();
// The refusal of a date outside the years the file keeps.
QString dateOutsideText(const QDateTime& date);

// The Arabic refusal of `date` as a stored value: none when it may be
// stored.
std::optional<QString> dateRefusal(const QDateTime& date);
// Throws DatabaseError (Kind::OutOfBounds) with dateRefusal's text.
void checkDate(const QDateTime& date);
// checkDate for every present date slot of a change set; a column that
// requires a value also refuses a date that is no date (which would be
// stored as none).
void checkDates(const std::vector<SlotView>& views);

} // namespace mervato::db
