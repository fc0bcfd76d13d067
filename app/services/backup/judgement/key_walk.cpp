#include "services/backup/judgement/key_walk.h"

#include "data/database/table_info.h"
#include "services/backup/judgement/own_function.h"
#include "services/backup/judgement/refusal_words.h"
#include "services/backup/judgement/schema_rules.h"
#include "services/backup/sqlite_file.h"
#include "services/data/ops_common.h"

#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace mervato::restore {

namespace {

using backup::quoted;

// A value of a key kept from the row before, to be compared with the next.
struct HeldValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;

    void hold(sqlite3_value* value)
    {
        type = sqlite3_value_type(value);
        if (type == SQLITE_INTEGER) {
            integer = sqlite3_value_int64(value);
        } else if (type == SQLITE_FLOAT) {
            real = sqlite3_value_double(value);
        } else if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            bytes.assign(text ? text : "", size_t(sqlite3_value_bytes(value)));
        } else if (type == SQLITE_BLOB) {
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
            bytes.assign(blob ? blob : "", size_t(sqlite3_value_bytes(value)));
        }
    }
};

int typeClass(int type)
{
    switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
    }
}

// -1, 0 or 1 as `a` comes before, with or after `b`.
template <typename T>
int ordered(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// A held number against a stored one, by value however each is stored.
int compareNumbers(const HeldValue& held, sqlite3_value* value, int type)
{
    if (held.type == SQLITE_INTEGER && type == SQLITE_INTEGER)
        return ordered<qint64>(held.integer, sqlite3_value_int64(value));
    // long double holds every 64-bit integer exactly.
    const long double a = held.type == SQLITE_INTEGER ? (long double)held.integer : (long double)held.real;
    const long double b =
        type == SQLITE_INTEGER ? (long double)sqlite3_value_int64(value) : (long double)sqlite3_value_double(value);
    return ordered(a, b);
}

// A held text or byte string against a stored one of the same class, byte
// by byte (the BINARY collation), the shorter first where one begins the
// other.
int compareBytes(const HeldValue& held, sqlite3_value* value, int type)
{
    const void* bytes =
        type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
    const auto size = size_t(sqlite3_value_bytes(value));
    const int c = std::memcmp(held.bytes.data(), bytes ? bytes : "", std::min(held.bytes.size(), size));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ordered(held.bytes.size(), size);
}

// A held value against another, in SQLite's order with the BINARY collation
// (the new file's): empty values, then numbers by value, texts, bytes.
int compareValues(const HeldValue& held, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    const int heldClass = typeClass(held.type);
    const int valueClass = typeClass(type);
    if (heldClass != valueClass)
        return ordered(heldClass, valueClass);
    switch (valueClass) {
    case 0: return 0;
    case 1: return compareNumbers(held, value, type);
    default: return compareBytes(held, value, type);
    }
}

// A walk over a key's rows in key order, a row at a time (its rowid, then
// the key's columns in the key's order), each compared with the one before
// in the order of the key's columns `order` (positions in the key). An
// index's entries are walked `checking`, trusted for nothing: they must
// come in order, and are tallied as the pass over the table's rows tallies
// its rows.
class KeyWalker {
public:
    KeyWalker(QList<int> order, bool checking, quint64 seed)
        : m_order(std::move(order))
        , m_checking(checking)
        , m_seed(seed)
        , m_before(static_cast<size_t>(m_order.size()))
    {
        for (int i = 0; i < m_order.size(); ++i)
            m_keyOrder << i;
    }

    // Takes the next row; false once the walk has its answer (two rows
    // holding one key, or rows out of order).
    bool take(qint64 rowid, sqlite3_value* const* values)
    {
        if (m_rows > 0) {
            const int c = compareWithBefore(values);
            if (c == 0) {
                m_shared = SharedKey{std::min(m_rowidBefore, rowid), std::max(m_rowidBefore, rowid)};
                return false;
            }
            if (c > 0 && m_checking) {
                m_outOfOrder = true;
                return false;
            }
        }
        for (qsizetype i = 0; i < m_order.size(); ++i)
            m_before[size_t(i)].hold(values[i]);
        m_rowidBefore = rowid;
        ++m_rows;
        if (m_checking)
            m_seen.add(rowid, values, m_keyOrder, m_seed);
        return true;
    }
    bool finished() const { return m_outOfOrder || m_shared; }
    bool outOfOrder() const { return m_outOfOrder; }
    const std::optional<SharedKey>& shared() const { return m_shared; }
    const KeyTally& seen() const { return m_seen; }
    qsizetype size() const { return m_order.size(); }

private:
    // The row against the one before, column by column in `m_order`.
    int compareWithBefore(sqlite3_value* const* values) const
    {
        for (const int at : m_order) {
            if (const int c = compareValues(m_before[size_t(at)], values[at]); c != 0)
                return c;
        }
        return 0;
    }

    QList<int> m_order;
    QList<int> m_keyOrder;
    bool m_checking;
    quint64 m_seed;
    std::vector<HeldValue> m_before;
    qint64 m_rowidBefore = 0;
    qint64 m_rows = 0;
    bool m_outOfOrder = false;
    std::optional<SharedKey> m_shared;
    KeyTally m_seen;
};

// mervato_walk(rowid, key value...): takes one entry into the walk
// (KeyWalker) while it has no answer; returns 0.
void walkFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* walker = static_cast<KeyWalker*>(sqlite3_user_data(context));
    if (count != 1 + walker->size()) {
        sqlite3_result_error(context, "mervato_walk: wrong arguments", -1);
        return;
    }
    if (!walker->finished())
        walker->take(sqlite3_value_int64(values[0]), values + 1);
    sqlite3_result_int(context, 0);
}

// The file's index over exactly the columns of `key` (each a column of the
// table, ascending, compared as the new file compares them: BINARY): its
// name and its columns in its own order.
struct KeyIndex {
    QString name;
    QStringList columns;
};

std::optional<KeyIndex> indexOver(SQLite::Database& db, const QString& table, const QStringList& key)
{
    SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?)");
    indexes.bind(1, table.toStdString());
    const QSet<QString> wanted(key.cbegin(), key.cend());
    while (indexes.executeStep()) {
        const std::string name = indexes.getColumn(0).getString();
        SQLite::Statement columns(db,
                                  "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 "
                                  "ORDER BY seqno");
        columns.bind(1, name);
        KeyIndex index{QString::fromStdString(name), {}};
        bool usable = true;
        while (columns.executeStep()) {
            usable = usable && columns.getColumn(0).getInt() >= 0 && columns.getColumn(2).getInt() == 0
                && QString::fromUtf8(columns.getColumn(3).getText()).compare(u"BINARY", Qt::CaseInsensitive) == 0;
            index.columns << QString::fromUtf8(columns.getColumn(1).getText());
        }
        if (usable && index.columns.size() == key.size()
            && QSet<QString>(index.columns.cbegin(), index.columns.cend()) == wanted)
            return index;
    }
    return std::nullopt;
}

// Whether the rows `shared` names hold the same key in the table itself.
bool sameKeyInTable(SQLite::Database& db, const QString& table, const QStringList& key, SharedKey shared)
{
    QStringList columns;
    for (const QString& column : key)
        columns << quoted(column);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid = ?")
                               .arg(columns.join(QStringLiteral(", ")), quoted(table))
                               .toUtf8();
    dataops::FastQuery row(db, sql.constData());
    row.bind(1, shared.first);
    if (!row.step())
        return false;
    std::vector<HeldValue> first(size_t(key.size()));
    for (qsizetype i = 0; i < key.size(); ++i)
        first[size_t(i)].hold(row.value(int(i)));
    row.reset();
    row.bind(1, shared.second);
    if (!row.step())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (compareValues(first[size_t(i)], row.value(int(i))) != 0)
            return false;
    }
    return true;
}

// Walks the file's index over `key` (indexOver), one pass and no sort.
IndexWalk walkIndex(SQLite::Database& db, const QString& table, const QStringList& key, quint64 seed)
{
    const std::optional<KeyIndex> index = indexOver(db, table, key);
    if (!index)
        return {};
    QStringList columns;
    QStringList present;
    for (const QString& column : key) {
        columns << quoted(column);
        present << quoted(column) + QStringLiteral(" IS NOT NULL");
    }
    QList<int> order;
    for (const QString& column : index->columns)
        order << int(key.indexOf(column));
    KeyWalker walker(order, true, seed);
    const OwnFunction function(db, "mervato_walk", &walker, &walkFunction);
    std::optional<SQLite::Statement> entries;
    try {
        entries.emplace(db,
                        QStringLiteral("SELECT count(mervato_walk(rowid, %1)) FROM %2 INDEXED BY %3 WHERE %4")
                            .arg(columns.join(QStringLiteral(", ")), quoted(table), quoted(index->name),
                                 present.join(QStringLiteral(" AND ")))
                            .toStdString());
    } catch (const SQLite::Exception&) {
        // A partial index over other rows than those holding the key.
        return {};
    }
    entries->executeStep();
    return IndexWalk{true, walker.outOfOrder(), walker.shared(), walker.seen()};
}

} // namespace

QList<QList<IndexWalk>> walkIndexes(SQLite::Database& db, quint64 seed)
{
    QList<QList<IndexWalk>> walks;
    for (const TableInfo* table : tables::all()) {
        QList<IndexWalk> keys;
        for (const QStringList& key : uniqueKeys(*table)) {
            try {
                keys << walkIndex(db, table->actualTableName(), key, seed);
            } catch (const SQLite::Exception& e) {
                // A read the system failed says nothing of the index.
                if (backup::diskRefusalOn(&db, backup::codeOf(e)))
                    throw;
                keys << IndexWalk{};
            } catch (const std::exception&) {
                if (backup::diskRefusalOn(&db, SQLITE_CORRUPT))
                    throw;
                keys << IndexWalk{};
            }
        }
        walks << keys;
    }
    return walks;
}

std::optional<SharedKey> sharedKey(SQLite::Database& db, const QString& table, const QStringList& key,
                                   const IndexWalk& walk, const KeyTally& tally)
{
    if (walk.walked && !walk.outOfOrder) {
        if (walk.shared) {
            if (sameKeyInTable(db, table, key, *walk.shared))
                return walk.shared;
        } else if (walk.seen == tally) {
            return std::nullopt;
        }
    }
    QStringList columns;
    QStringList present;
    QStringList sorted;
    QList<int> order;
    for (qsizetype i = 0; i < key.size(); ++i) {
        columns << quoted(key.at(i));
        present << quoted(key.at(i)) + QStringLiteral(" IS NOT NULL");
        sorted << quoted(key.at(i)) + QStringLiteral(" COLLATE BINARY");
        order << int(i);
    }
    const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE %3 ORDER BY %4, rowid")
                               .arg(columns.join(QStringLiteral(", ")), quoted(table),
                                    present.join(QStringLiteral(" AND ")), sorted.join(QStringLiteral(", ")))
                               .toUtf8();
    dataops::FastQuery rows(db, sql.constData());
    KeyWalker walker(order, false, 0);
    std::vector<sqlite3_value*> values(static_cast<size_t>(key.size()));
    while (rows.step()) {
        for (qsizetype i = 0; i < key.size(); ++i)
            values[size_t(i)] = rows.value(int(i) + 1);
        if (!walker.take(sqlite3_value_int64(rows.value(0)), values.data()))
            break;
    }
    return walker.shared();
}

Refusal sharedKeyRefusal(SQLite::Database& db, const TableInfo& table, const QStringList& key, SharedKey shared)
{
    const QString tableName = table.actualTableName();
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    QStringList columns;
    QStringList labels;
    for (const QString& column : key) {
        columns << quoted(column);
        labels << QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, column), column);
    }
    SQLite::Statement row(db,
                          QStringLiteral("SELECT %1, %2 FROM %3 NOT INDEXED WHERE rowid = ?")
                              .arg(hasId ? QStringLiteral("id") : QStringLiteral("rowid"),
                                   columns.join(QStringLiteral(", ")), quoted(tableName))
                              .toStdString());
    row.bind(1, static_cast<int64_t>(shared.first));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    const QString firstRow = valueText(row.getColumn(0));
    row.reset();
    row.bind(1, static_cast<int64_t>(shared.second));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    QStringList values;
    for (int i = 0; i < key.size(); ++i)
        values << valueText(row.getColumn(i + 1));
    const QString what = key.size() == 1
        ? QStringLiteral("قيمة %1 %2 هي قيمة الصف رقم %3 نفسها").arg(labels.first(), values.first(), firstRow)
        : QStringLiteral("قيم %1 (%2) هي قيم الصف رقم %3 نفسها")
              .arg(labels.join(QStringLiteral(" و")), values.join(QStringLiteral("، ")), firstRow);
    return unsound(
        QStringLiteral("%1: %2، ولا يقبل البرنامج تكرارها").arg(inRow(tableName, valueText(row.getColumn(0))), what));
}

std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table)
{
    const QStringList present = tableColumns(db, table.actualTableName());
    for (const QStringList& key : uniqueKeys(table)) {
        const bool whole = std::all_of(key.cbegin(), key.cend(), [&](const QString& c) { return present.contains(c); });
        if (!whole)
            continue;
        if (const std::optional<SharedKey> shared = sharedKey(db, table.actualTableName(), key, IndexWalk{}, {}))
            return sharedKeyRefusal(db, table, key, *shared);
    }
    return std::nullopt;
}

} // namespace mervato::restore
