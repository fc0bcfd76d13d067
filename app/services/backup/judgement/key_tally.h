#pragma once
// What the rows holding a unique key come to, as one tally that the pass
// over a table's rows (row_pass.h) and the walk of the file's index over
// the key (key_walk.h) both take: an index whose entries come to the
// table's own tally holds the table's rows. Each row is hashed with a seed
// of the judgement's own, which no file can know.
#include <QList>
#include <QtGlobal>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace mervato::restore {

// A 64-bit mix of `x` (splitmix64's finaliser).
inline quint64 mixed(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A value as a key holds it, hashed with `seed`: numbers by their value (1
// and 1.0 are one value to SQLite), texts and bytes by their bytes.
inline quint64 valueHash(sqlite3_value* value, quint64 seed)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_FLOAT) {
        const double v = sqlite3_value_double(value);
        if (v == std::trunc(v) && std::fabs(v) < 9.2e18)
            return mixed(seed ^ 1 ^ mixed(quint64(qint64(v))));
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return mixed(seed ^ 2 ^ mixed(bits));
    }
    if (type == SQLITE_INTEGER)
        return mixed(seed ^ 1 ^ mixed(quint64(sqlite3_value_int64(value))));
    const auto* bytes = static_cast<const unsigned char*>(
        type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value));
    const auto size = size_t(sqlite3_value_bytes(value));
    // Eight bytes at a time, each word mixed into the one before.
    quint64 h = mixed(seed ^ quint64(type) ^ (quint64(size) << 8));
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, 8);
        h = mixed(h ^ word);
    }
    if (at < size) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, size - at);
        h = mixed(h ^ word);
    }
    return h;
}

// What a key's rows come to: how many rows hold it whole (none of its
// columns empty) and the sum of their rows' hashes (rowid and key): a table
// and an index holding the same entries come to the same tally.
struct KeyTally {
    qint64 rows = 0;
    quint64 sum = 0;

    void add(qint64 rowid, sqlite3_value* const* values, const QList<int>& positions, quint64 seed)
    {
        quint64 h = mixed(seed + quint64(rowid));
        for (qsizetype i = 0; i < positions.size(); ++i)
            h = mixed(h ^ valueHash(values[positions.at(i)], seed + quint64(i) + 1));
        ++rows;
        sum += h;
    }
    bool operator==(const KeyTally&) const = default;
};

} // namespace mervato::restore
