// The pre-update hook is declared only for builds that ask for it (the
// system's SQLite is built with it).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "data/database/date_rules.h"

#include "core/design_system/date_bounds.h"
#include "data/database/database_error.h"
#include "data/database/value_kinds.h"

#include <SQLiteCpp/Statement.h>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace mervato::db {

qint64 earliestDate()
{
    return QDateTime(QDate(DateBounds::kMinYear, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

qint64 latestDate()
{
    return QDateTime(QDate(DateBounds::kMaxYear, 12, 31), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
}

QString invalidDateText()
{
    return QStringLiteral("التاريخ غير صالح، اختر تاريخاً صحيحاً");
}

namespace {

// The year of the local day `date` falls on. Compared with the years the
// file keeps, it says what earliestDate() and latestDate() say without
// asking the zone's rules for them on every write (two mktime calls, each
// reading the zone's file again).
int localYear(const QDateTime& date)
{
    return date.toLocalTime().date().year();
}

} // namespace

QString dateOutsideText(const QDateTime& date)
{
    // The year reads left to right inside the Arabic sentence (a year
    // before 1 carries its minus sign).
    const QString year = QChar(0x2066) + QString::number(localYear(date)) + QChar(0x2069);
    return QStringLiteral("التاريخ يجب أن يكون بين سنة %1 وسنة %2، والتاريخ المدخل في سنة %3")
        .arg(QString::number(DateBounds::kMinYear), QString::number(DateBounds::kMaxYear), year);
}

std::optional<QString> dateRefusal(const QDateTime& date)
{
    if (!date.isValid())
        return invalidDateText();
    // The year of the date at its own offset is the local one or a
    // neighbour of it (the two offsets lie within two days): a year
    // strictly inside the bounds needs no look at the zone's rules.
    if (const int given = date.date().year(); given > DateBounds::kMinYear && given < DateBounds::kMaxYear)
        return std::nullopt;
    const int year = localYear(date);
    if (year < DateBounds::kMinYear || year > DateBounds::kMaxYear)
        return dateOutsideText(date);
    return std::nullopt;
}

std::optional<QString> dateRefusal(const QDate& day)
{
    if (!day.isValid())
        return invalidDateText();
    return dateRefusal(day.startOfDay(Qt::LocalTime));
}

void checkDate(const QDateTime& date)
{
    if (const std::optional<QString> refused = dateRefusal(date))
        throw DatabaseError(DatabaseError::Kind::OutOfBounds, *refused);
}

void checkDates(const std::vector<SlotView>& views)
{
    for (const SlotView& slot : views) {
        if (slot.state != SlotView::State::Present || slot.column->kind != ColumnKind::DateTime)
            continue;
        // An invalid date reaches a slot as no value (dbvalue::toVariant).
        if (!slot.value.isValid()) {
            if (!slot.column->nullable)
                throw DatabaseError(DatabaseError::Kind::OutOfBounds, invalidDateText());
            continue;
        }
        checkDate(slot.value.toDateTime());
    }
}

namespace {

// The shop's tables that have a date column, by their SQL name.
const TableInfo* tableWithDates(const char* name)
{
    static const std::vector<std::pair<std::string, const TableInfo*>> withDates = [] {
        std::vector<std::pair<std::string, const TableInfo*>> found;
        for (const TableInfo* table : tables::all()) {
            for (const ColumnInfo& c : table->columns()) {
                if (c.kind == ColumnKind::DateTime) {
                    found.emplace_back(table->actualTableName().toStdString(), table);
                    break;
                }
            }
        }
        return found;
    }();
    for (const auto& [sqlName, table] : withDates) {
        if (sqlName == name)
            return table;
    }
    return nullptr;
}

bool sameValue(sqlite3_value* a, sqlite3_value* b)
{
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b))
        return false;
    switch (type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: {
        const double x = sqlite3_value_double(a);
        const double y = sqlite3_value_double(b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: {
        const int bytes = sqlite3_value_bytes(a);
        if (bytes != sqlite3_value_bytes(b))
            return false;
        return bytes == 0 || std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), size_t(bytes)) == 0;
    }
    }
}

} // namespace

struct WrittenDates::Seen {
    // A value written into a column that no date column may hold: the
    // first one of its column.
    struct Value {
        int type = SQLITE_NULL;
        qint64 integer = 0;
    };
    struct Table {
        const TableInfo* info = nullptr;
        // By the column's place in the file's table.
        std::vector<std::optional<Value>> columns;
    };

    qint64 earliest = earliestDate();
    qint64 latest = latestDate();
    std::vector<Table> tables;

    Table& tableFor(const TableInfo* info, int count)
    {
        for (Table& t : tables) {
            if (t.info == info) {
                if (int(t.columns.size()) < count)
                    t.columns.resize(size_t(count));
                return t;
            }
        }
        tables.push_back(Table{info, std::vector<std::optional<Value>>(size_t(count))});
        return tables.back();
    }

    bool isDate(sqlite3_value* value) const
    {
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL: return true; // where none is allowed, SQLite refuses it itself
        case SQLITE_INTEGER: {
            const qint64 seconds = sqlite3_value_int64(value);
            return seconds >= earliest && seconds <= latest;
        }
        default: return false;
        }
    }

    // Called by SQLite before each row the statement inserts, updates or
    // deletes. Only the values each column has not yet shown are looked at.
    static void onChange(void* self, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64,
                         sqlite3_int64)
    {
        if (op == SQLITE_DELETE || !schema || std::strcmp(schema, "main") != 0)
            return;
        const TableInfo* info = tableWithDates(table);
        if (!info)
            return;
        auto* seen = static_cast<Seen*>(self);
        const int count = sqlite3_preupdate_count(db);
        Table& t = seen->tableFor(info, count);
        for (int i = 0; i < count; ++i) {
            if (t.columns[size_t(i)])
                continue;
            sqlite3_value* value = nullptr;
            if (sqlite3_preupdate_new(db, i, &value) != SQLITE_OK || !value || seen->isDate(value))
                continue;
            if (op == SQLITE_UPDATE) {
                sqlite3_value* before = nullptr;
                if (sqlite3_preupdate_old(db, i, &before) == SQLITE_OK && before && sameValue(before, value))
                    continue;
            }
            const int type = sqlite3_value_type(value);
            t.columns[size_t(i)] = Value{type, type == SQLITE_INTEGER ? qint64(sqlite3_value_int64(value)) : 0};
        }
    }
};

WrittenDates::WrittenDates(SQLite::Database& db)
    : m_db(db)
    , m_seen(std::make_unique<Seen>())
{
    sqlite3_preupdate_hook(m_db.getHandle(), &Seen::onChange, m_seen.get());
}

WrittenDates::~WrittenDates()
{
    sqlite3_preupdate_hook(m_db.getHandle(), nullptr, nullptr);
}

std::optional<QString> WrittenDates::refusal()
{
    for (const Seen::Table& t : m_seen->tables) {
        const bool any = std::any_of(t.columns.cbegin(), t.columns.cend(), [](const auto& v) { return v.has_value(); });
        if (!any)
            continue;
        // The file's own order of the columns: an upgraded file keeps the
        // columns it gained at the end.
        std::vector<QString> names(t.columns.size());
        SQLite::Statement columns(m_db, "SELECT cid, name FROM pragma_table_info(?, 'main')");
        columns.bind(1, t.info->actualTableName().toStdString());
        while (columns.executeStep()) {
            const int cid = columns.getColumn(0).getInt();
            if (cid >= 0 && size_t(cid) < names.size())
                names[size_t(cid)] = QString::fromUtf8(columns.getColumn(1).getText());
        }
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (!t.columns[i])
                continue;
            const ColumnInfo* column = t.info->column(names[i]);
            if (!column || column->kind != ColumnKind::DateTime)
                continue;
            const Seen::Value& v = *t.columns[i];
            // A number of seconds the calendar still holds names its year.
            constexpr qint64 kCalendar = 8'000'000'000'000'000LL / 1000;
            if (v.type == SQLITE_INTEGER && v.integer > -kCalendar && v.integer < kCalendar) {
                const QDateTime date = dbvalue::fromEpochSeconds(v.integer);
                return dateRefusal(date).value_or(invalidDateText());
            }
            return invalidDateText();
        }
    }
    return std::nullopt;
}

std::optional<QString> missingDateRefusal(const SQLite::Exception& failure)
{
    if (failure.getExtendedErrorCode() != SQLITE_CONSTRAINT_NOTNULL)
        return std::nullopt;
    // "NOT NULL constraint failed: <table>.<column>"
    const QString message = QString::fromUtf8(failure.what());
    const qsizetype colon = message.lastIndexOf(QLatin1String(": "));
    if (colon < 0)
        return std::nullopt;
    const QString where = message.mid(colon + 2).trimmed();
    const qsizetype dot = where.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const TableInfo* table = tables::byName(where.left(dot));
    const ColumnInfo* column = table ? table->column(where.mid(dot + 1)) : nullptr;
    if (!column || column->kind != ColumnKind::DateTime)
        return std::nullopt;
    return invalidDateText();
}

} // namespace mervato::db
