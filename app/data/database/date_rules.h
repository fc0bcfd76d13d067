#pragma once
// The dates the shop's file keeps. Every write of a date keeps them, and
// the restore of a backup refuses a file holding a date outside them: so
// every backup the program writes restores. They are the years the program
// shows (DateBounds), read as local times.
//
// Where the rule is kept: the typed writes (db::insert, db::update,
// db::insertOrUpdate) check each date slot with checkDates; db::execute
// checks each date among its values (QDateTime, QDate) and, whatever its
// values, what its statement wrote into a date column (WrittenDates, a
// required date left empty included) and undoes the statement when one is
// refused; a statement prepared by hand checks each date it writes with
// checkDate before it binds it (or writes only dates a write above has
// checked). A refused date throws DatabaseError (Kind::OutOfBounds) whose
// text is the Arabic refusal; the caller's transaction then writes nothing.
#include "data/database/companions.h"
#include "data/database/table_info.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <memory>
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
// The same for a day, stored as the first second of it, local time.
std::optional<QString> dateRefusal(const QDate& day);
// Throws DatabaseError (Kind::OutOfBounds) with dateRefusal's text.
void checkDate(const QDateTime& date);
// checkDate for every present date slot of a change set; a column that
// requires a value also refuses a date that is no date (which would be
// stored as none).
void checkDates(const std::vector<SlotView>& views);

// What one statement writes into the date columns of the shop's tables,
// watched while this lives (the connection's pre-update hook, on its
// thread). A date column keeps a whole number of seconds within the years
// above, or nothing where it may be empty: refusal() is the Arabic refusal
// of the first value the statement wrote into one that is anything else (a
// text such as "NaN", a real, a number past either bound), none when every
// one is a date. What an update left as the row held it is not looked at.
class WrittenDates {
public:
    explicit WrittenDates(SQLite::Database& db);
    ~WrittenDates();
    WrittenDates(const WrittenDates&) = delete;
    WrittenDates& operator=(const WrittenDates&) = delete;

    // Reads the file's columns of the tables written to (call it once the
    // statement has run).
    std::optional<QString> refusal();

    struct Seen;

private:
    SQLite::Database& m_db;
    std::unique_ptr<Seen> m_seen;
};

// The refusal of a required date left empty, from SQLite's failure of the
// statement ("NOT NULL constraint failed: <table>.<column>"); none for any
// other failure.
std::optional<QString> missingDateRefusal(const SQLite::Exception& failure);

} // namespace mervato::db
