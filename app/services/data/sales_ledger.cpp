/*
 * Keeps the sales, sale lines and products of one SQLite connection in memory, level with their
 * tables. An update hook notes the ids of written rows; bringUpToDate and catchUp read those rows
 * again, and bringUpToDate reads everything when the ledger is stale or another connection has
 * committed. awaitContent and adopt let a second ledger do the whole read, with writes noted
 * meanwhile applied on top. Each sale points at a run of compact lines whose texts are interned
 * numbers, and sums are adjusted as rows are replaced. Sales, products and their side lists stay
 * sorted by id, since lookups are binary searches.
 */
#include "services/data/sales_ledger.h"

#include <QHash>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <unordered_set>

namespace mervato::dataops {

namespace {
// Past this many noted changes (a bulk write) reading everything again is
// cheaper than reading each row.
constexpr size_t kMaxNotedChanges = 100000;

// Read by position in readSaleHeader, so a column added or moved here must be matched there.
const char* const kSaleColumns = "id, date, updated_at, total, discount, customer_id, payment_type, is_deleted, "
                                 "is_return, is_quotation";
// Read by position in readProduct, from column 0 for the id to column 12 for the barcode.
const char* const kProductColumns = "id, is_deleted, price, cost_price, stock, name, category, unit, supplier_id, "
                                    "updated_at, expiry_date, custom_alert_threshold, barcode";
// Read by position in two places, readLine for one sale and readContent for the whole table; both
// must follow a change here.
const char* const kLineColumns =
    "id, sale_id, product_name, category, unit, price, cost_price, quantity, returned_quantity, is_deleted";

} // namespace

namespace {
// A text column as it is stored: bytes and length, null for NULL.
struct RawText {
    // Borrowed from SQLite: the bytes are gone once the statement steps, resets or is finalized,
    // so they are interned or copied before that.
    const char* data = nullptr;
    int size = 0;
};
// Tells NULL from an empty text: NULL gives null data, while an empty value gives a non-null
// pointer with size 0.
RawText rawText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length is asked for after the text, because fetching the text may convert the value and
    // the length is that of the converted bytes.
    return {data ? data : "", sqlite3_column_bytes(statement, column)};
}

// Reads sale headers and lines with SQLite's own calls (the volume of a
// whole shop makes the per-value cost of the row layer show).
class Reader {
public:
    // Prepares the statement once; callers that look up many rows reset and bind it again instead
    // of building a new Reader.
    Reader(sqlite3* db, const std::string& sql)
        : m_db(db)
    {
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_statement, nullptr);
        if (rc != SQLITE_OK) {
            // The error is built first, while the connection still holds the message of the failed
            // prepare. The finalize is needed here because a constructor that throws never gets
            // its destructor run.
            const SQLite::Exception error(m_db, rc);
            sqlite3_finalize(m_statement);
            throw error;
        }
    }
    ~Reader() { sqlite3_finalize(m_statement); }
    // Not copyable, since two Readers would finalize the same statement.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Parameter numbers start at 1. A statement that has been stepped must be reset before it is
    // bound again.
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    void reset() { sqlite3_reset(m_statement); }
    // True with a row to read, false at the end of the rows. Everything else, a busy database
    // included, throws, so a loop over step() cannot take a failure for the end.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SQLite::Exception(m_db, rc);
    }
    sqlite3_stmt* statement() const { return m_statement; }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const
    {
        // A number stored as REAL is cut toward zero, so 12.9 reads as 12. NULL reads as 0, so
        // callers that must tell the two apart ask isNull first.
        if (sqlite3_column_type(m_statement, column) == SQLITE_FLOAT)
            return qint64(sqlite3_column_double(m_statement, column));
        return sqlite3_column_int64(m_statement, column);
    }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    bool cash(int column) const
    {
        // An exact comparison of bytes: "Cash" or "cash " does not count, and neither does NULL.
        const RawText text = rawText(m_statement, column);
        return text.data && text.size == 4 && std::memcmp(text.data, "cash", 4) == 0;
    }

private:
    // Borrowed, and used for error messages; the connection must outlive the Reader, which owns
    // only the statement.
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// The header of a sale: the sale, its key, and its update time when stored.
std::optional<qint64> readSaleHeader(const Reader& r, SalesLedger::Sale& sale, SalesLedger::SaleKey& key)
{
    using L = SalesLedger;
    sale.id = r.integer(0);
    key.date = r.integer(1);
    const bool hasUpdatedAt = !r.isNull(2);
    sale.total = r.real(3);
    sale.discount = r.real(4);
    const bool hasCustomer = !r.isNull(5);
    // A sale without a customer gets 0 here; the Customer flag below is what tells it from a sale
    // whose stored customer id is 0.
    sale.customerId = hasCustomer ? r.integer(5) : 0;
    // Each yes-or-no column becomes one bit, with any non-zero number taken as yes.
    key.flags = quint8((r.integer(7) != 0 ? L::Deleted : 0) | (r.integer(8) != 0 ? L::Return : 0)
                       | (r.integer(9) != 0 ? L::Quotation : 0) | (r.cash(6) ? L::Cash : 0)
                       | (hasCustomer ? L::Customer : 0) | (hasUpdatedAt ? L::UpdatedAt : 0));
    // Handed back instead of kept in the sale: callers store it only for returns, in
    // m_returnUpdatedAt.
    return hasUpdatedAt ? std::optional<qint64>(r.integer(2)) : std::nullopt;
}

// Cut to 32 bits to keep the slots small. Different texts may share a hash, so findSlot also
// compares the bytes.
quint32 hashOf(std::string_view text)
{
    return quint32(std::hash<std::string_view>{}(text));
}

// Whether a line id is whole in the 32 bits the ledger keeps of it.
bool fitsLow(qint64 id)
{
    // Negative ids do not fit: the low bits of -1 are those of 4294967295, so the two could not be
    // told apart.
    return id >= 0 && id <= qint64(std::numeric_limits<quint32>::max());
}
} // namespace

// Installs the update hook on the connection and drops what was known of an earlier one. SQLite
// keeps a single update hook per connection, so another one set on it would cut the ledger off.
// The hook holds `this`, so the ledger must not move or die while attached. A repeated call for
// the same connection changes nothing, which lets each update start with it.
void SalesLedger::attach(SQLite::Database& db)
{
    sqlite3* handle = db.getHandle();
    if (handle == m_handle)
        return;
    sqlite3_update_hook(handle, &SalesLedger::onChange, this);
    m_handle = handle;
    m_changes.clear();
    invalidate();
}

// Does nothing for a connection the ledger is not attached to. Otherwise the hook goes first, so
// that no write is noted after the handle is forgotten.
void SalesLedger::detach(SQLite::Database& db)
{
    if (db.getHandle() != m_handle)
        return;
    sqlite3_update_hook(m_handle, nullptr, nullptr);
    m_handle = nullptr;
    m_changes.clear();
    invalidate();
}

// Runs inside SQLite while a row is being written, when the connection must not be used, so it
// only notes the row. The note says that the row changed, not how: the row is read again later, so
// a note left by a write that was rolled back costs one read and does no harm.
void SalesLedger::onChange(void* self, int op, const char* database, const char* table, long long rowid)
{
    auto* ledger = static_cast<SalesLedger*>(self);
    // A stale ledger will be read whole, which covers every write so far. While a content is
    // awaited the notes are still needed, because adopt applies them on top of it.
    if ((ledger->m_stale && !ledger->m_awaitingContent) || std::strcmp(database, "main") != 0)
        return;
    Table kind;
    if (std::strcmp(table, "sales") == 0)
        kind = Table::Sales;
    else if (std::strcmp(table, "sale_items") == 0)
        kind = Table::SaleItems;
    else if (std::strcmp(table, "products") == 0)
        kind = Table::Products;
    else
        return;
    // Both lists count toward the limit, since adopt applies them together. At the limit the notes
    // are dropped and invalidate() is called in their place.
    if (ledger->m_changes.size() + ledger->m_changesForAdopt.size() >= kMaxNotedChanges) {
        ledger->m_changes.clear();
        ledger->invalidate();
        return;
    }
    // The rowid is later used as the row's id in "WHERE id = ?", which relies on id being the
    // integer primary key of these tables.
    ledger->m_changes.push_back(Change{kind, op, rowid});
}

// The blocking way to a current ledger: it reads the noted rows, or everything when that is not
// enough. A whole read also covers the noted writes, so applyNoted is skipped after it.
void SalesLedger::bringUpToDate(SQLite::Database& db)
{
    attach(db);
    try {
        // What another connection committed is in no noted change.
        if (missedOtherCommits(db))
            m_stale = true;
        if (m_stale) {
            readAll(db);
            return;
        }
        applyNoted(db);
    } catch (...) {
        // The notes were already taken out of m_changes and may be half applied; only a whole read
        // can put that right.
        m_stale = true;
        throw;
    }
}

// The cheap way: it never reads everything. It returns false when the content is stale, or is
// older than the ticket and may lack another connection's commit. With content number 4 and ticket
// 5 it succeeds only while followsEveryCommit holds. Otherwise the noted rows are applied and the
// ledger can be used.
bool SalesLedger::catchUp(SQLite::Database& db, quint64 ticket)
{
    attach(db);
    if (m_stale || (m_contentSeq < ticket && !followsEveryCommit(db)))
        return false;
    try {
        applyNoted(db);
    } catch (...) {
        m_stale = true;
        throw;
    }
    return true;
}

// Brings the held content level with this connection's own writes. It leaves m_changes empty even
// when it throws, so its callers mark the ledger stale on failure.
void SalesLedger::applyNoted(SQLite::Database& db)
{
    if (m_changes.empty())
        return;
    std::vector<Change> changes;
    // Taken out by swap, so the batch is not handed out twice.
    changes.swap(m_changes);
    // The content awaited may have been read before these writes.
    if (m_awaitingContent)
        m_changesForAdopt.insert(m_changesForAdopt.end(), changes.begin(), changes.end());
    applyChanges(db, std::move(changes));
}

// The number of the oldest content that holds every commit up to now, to be passed to catchUp
// later. That is the held content while it follows every commit, the awaited one if no other
// connection has committed since it was asked for, or else the next read to begin. With m_readSeq
// at 7 and read 7 awaited, the answer is 7, or 8 once another connection has committed.
quint64 SalesLedger::readTicket(SQLite::Database& db) const
{
    if (followsEveryCommit(db))
        return m_contentSeq;
    if (m_awaitingContent && m_awaitedSince && dataVersion(db.getHandle()) == m_awaitedSince)
        return m_awaitSeq;
    return m_readSeq + 1;
}

// An unknown number or kNoText gives an empty string, so NULL and empty look alike here. The
// reference lasts only until another text is added, as that may move m_texts.
const QString& SalesLedger::text(qint32 id) const
{
    static const QString none;
    return id >= 0 && id < qint32(m_texts.size()) ? m_texts[size_t(id)] : none;
}

// Looks a text up without adding it. kNoText means no row read so far had it; a number does not
// prove that some row still has it, because refreshing rows takes no text out.
qint32 SalesLedger::findText(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    const size_t slot = findSlot(key, hashOf(key));
    return slot == kNoSlot ? kNoText : m_textSlots[slot].id;
}

// Linear probing from the hash's low bits. The table size is a power of two, so the mask replaces
// a division: hash 5000 in 1024 slots starts at 904. The loop has no other bound than an empty
// slot, so the table must never fill up; internSlot sees to that.
size_t SalesLedger::findSlot(std::string_view text, quint32 hash) const
{
    if (m_textSlots.empty())
        return kNoSlot;
    const size_t mask = m_textSlots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const TextSlot& slot = m_textSlots[at];
        if (slot.id == kNoText)
            return kNoSlot;
        if (slot.hash == hash && bytesOf(slot.id) == text)
            return at;
    }
}

// Starts at 1024 slots and then doubles, which keeps the size a power of two. Each slot carries
// its hash, so no text is hashed again, and its remembered triple moves with it. Slot positions
// found earlier are no longer valid.
void SalesLedger::growTextSlots()
{
    std::vector<TextSlot> table(std::max<size_t>(1024, m_textSlots.size() * 2));
    const size_t mask = table.size() - 1;
    for (const TextSlot& slot : m_textSlots) {
        if (slot.id == kNoText)
            continue;
        size_t at = slot.hash & mask;
        while (table[at].id != kNoText)
            at = (at + 1) & mask;
        table[at] = slot;
    }
    m_textSlots.swap(table);
}

// NULL becomes kNoText while an empty text gets a number of its own, so the two stay apart in the
// store.
qint32 SalesLedger::intern(const char* data, int size)
{
    return data ? m_textSlots[internSlot(data, size)].id : kNoText;
}

size_t SalesLedger::internSlot(const char* data, int size)
{
    return internSlot(data, size, hashOf(std::string_view(data, size_t(size))));
}

// Only a hint to the processor: it fetches the first slot a lookup will probe and changes no
// result.
void SalesLedger::prefetchSlot(quint32 hash) const
{
    if (!m_textSlots.empty())
        __builtin_prefetch(&m_textSlots[hash & (m_textSlots.size() - 1)]);
}

// The second step of a lookup: it reads the slot prefetchSlot asked for and fetches the place
// where the text's bytes start. When the first slot holds another text it does nothing, and the
// lookup probes on by itself.
void SalesLedger::prefetchEnd(quint32 hash) const
{
    if (m_textSlots.empty())
        return;
    const TextSlot& slot = m_textSlots[hash & (m_textSlots.size() - 1)];
    // A text starts where the one before it ends. Number 0 starts at byte 0 and has no earlier end
    // to fetch, hence the test for above 0.
    if (slot.id > 0 && slot.hash == hash)
        __builtin_prefetch(&m_textEnds[size_t(slot.id) - 1]);
}

// The third step, once prefetchEnd has had time to work: it fetches the bytes that findSlot will
// compare.
void SalesLedger::prefetchBytes(quint32 hash) const
{
    if (m_textSlots.empty())
        return;
    const TextSlot& slot = m_textSlots[hash & (m_textSlots.size() - 1)];
    if (slot.id > 0 && slot.hash == hash)
        __builtin_prefetch(m_textBytes.data() + m_textEnds[size_t(slot.id) - 1]);
}

// Finds the text or adds it, and returns its slot, not its number. The position holds only until
// the next text is added, since growing the table moves the slots.
size_t SalesLedger::internSlot(const char* data, int size, quint32 hash)
{
    const std::string_view key(data, size_t(size));
    const size_t found = findSlot(key, hash);
    if (found != kNoSlot)
        return found;
    // Kept at most half full, so probes stay short.
    if ((m_textEnds.size() + 1) * 2 > m_textSlots.size())
        growTextSlots();
    const auto id = qint32(m_textEnds.size());
    // Ends are kept in 32 bits, so the bytes of all texts together must stay below 4 GiB. Checked
    // before anything is added, so a throw leaves the texts as they were.
    if (m_textBytes.size() + key.size() > std::numeric_limits<quint32>::max())
        throw std::length_error("too many sale line texts");
    m_textBytes.append(key);
    m_textEnds.push_back(quint32(m_textBytes.size()));
    if (!m_textsPending)
        materialiseTexts();
    // Computed here and not before growTextSlots, which changes the size. With 1024 slots the
    // 513th text makes them grow, as 513 * 2 is more than 1024.
    const size_t mask = m_textSlots.size() - 1;
    size_t at = hash & mask;
    while (m_textSlots[at].id != kNoText)
        at = (at + 1) & mask;
    // The -1 says that no line with this name has been stored yet; storedLine fills in the triple.
    m_textSlots[at] = TextSlot{hash, id, -1};
    return at;
}

// A shortcut for columns that repeat from row to row: a text equal to the last one is answered by
// one comparison, without hashing. Categories and units each pass their own `last`. NULL leaves
// `last` as it is, so a gap does not lose the repeated value.
qint32 SalesLedger::internRepeated(const char* data, int size, qint32& last)
{
    if (!data)
        return kNoText;
    if (last != kNoText && bytesOf(last) == std::string_view(data, size_t(size)))
        return last;
    last = intern(data, size);
    return last;
}

// Makes the QStrings, and their marks for outer white space, for every text whose bytes are stored
// but which has none yet. Calling it with nothing to do is harmless and also ends the pending
// state.
void SalesLedger::materialiseTexts()
{
    // Room is reserved only when several texts are missing. When they come one at a time,
    // reserving exactly would copy the whole list for each of them.
    if (m_texts.size() + 1 < m_textEnds.size()) {
        m_texts.reserve(m_textEnds.size());
        m_padded.reserve(m_textEnds.size());
    }
    for (auto id = qint32(m_texts.size()); id < qint32(m_textEnds.size()); ++id) {
        const std::string_view bytes = bytesOf(id);
        m_texts.push_back(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        const QString& text = m_texts.back();
        // Marks the few texts that trimming would change, so readProduct trims only those.
        m_padded.push_back(!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    }
    m_textsPending = false;
}

namespace {
// The casts through quint32 stop a negative number from being sign-extended. The last shift brings
// high bits down, because the table's mask looks only at the low ones.
quint32 tripleHash(qint32 name, qint32 category, qint32 unit)
{
    quint64 h = quint64(quint32(name)) * 0x9E3779B97F4A7C15ULL;
    h ^= (quint64(quint32(category)) + 0x7F4A7C15ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= (quint64(quint32(unit)) + 0x165667B1ULL) * 0x165667B19E3779F9ULL;
    return quint32(h ^ (h >> 29));
}
} // namespace

// The slots hold bare numbers, so each place is worked out again from the triples themselves; -1
// marks an empty slot.
void SalesLedger::growTripleSlots()
{
    std::vector<qint32> table(std::max<size_t>(1024, m_tripleSlots.size() * 2), -1);
    const size_t mask = table.size() - 1;
    for (qint32 id = 0; id < qint32(m_triples.size()); ++id) {
        const Triple& t = m_triples[size_t(id)];
        size_t at = tripleHash(t.name, t.category, t.unit) & mask;
        while (table[at] != -1)
            at = (at + 1) & mask;
        table[at] = id;
    }
    m_tripleSlots.swap(table);
}

// Gives each distinct name, category and unit one number, so a line keeps one number for its three
// texts. Triples are not removed when their lines go, so a number once given stays valid.
quint32 SalesLedger::internTriple(const Triple& triple)
{
    const quint32 hash = tripleHash(triple.name, triple.category, triple.unit);
    if (!m_tripleSlots.empty()) {
        const size_t mask = m_tripleSlots.size() - 1;
        for (size_t at = hash & mask; m_tripleSlots[at] != -1; at = (at + 1) & mask) {
            const Triple& held = m_triples[size_t(m_tripleSlots[at])];
            if (held.name == triple.name && held.category == triple.category && held.unit == triple.unit)
                return quint32(m_tripleSlots[at]);
        }
    }
    // The number shares a 32-bit place with the line's flags.
    if (m_triples.size() >= (size_t(1) << (32 - kTextsShift)))
        throw std::length_error("too many distinct sale line texts");
    if ((m_triples.size() + 1) * 2 > m_tripleSlots.size())
        growTripleSlots();
    const auto id = qint32(m_triples.size());
    m_triples.push_back(triple);
    // Taken after a possible growth; the mask used for the search above may belong to the smaller
    // table.
    const size_t mask = m_tripleSlots.size() - 1;
    size_t at = hash & mask;
    while (m_tripleSlots[at] != -1)
        at = (at + 1) & mask;
    m_tripleSlots[at] = id;
    return quint32(id);
}

// Reads one line in kLineColumns order. Its sale id is not kept, because a line belongs to the
// sale whose run it lies in. A NULL name is taken as empty, but a NULL category or unit stays
// NULL. SQLite's text pointers are still valid here, as storedLine stores the bytes before the
// next step.
SalesLedger::StoredLine SalesLedger::readLine(sqlite3_stmt* st)
{
    const RawText name = rawText(st, 2);
    const RawText category = rawText(st, 3);
    const RawText unit = rawText(st, 4);
    const auto integer = [st](int column) {
        if (sqlite3_column_type(st, column) == SQLITE_FLOAT)
            return qint64(sqlite3_column_double(st, column));
        return qint64(sqlite3_column_int64(st, column));
    };
    const char* nameData = name.data ? name.data : "";
    return storedLine(integer(0), integer(9) != 0,
                      LineFigures{sqlite3_column_double(st, 5), sqlite3_column_double(st, 6),
                                  sqlite3_column_double(st, 7), sqlite3_column_double(st, 8)},
                      LineTexts{.name = nameData,
                                .nameSize = name.size,
                                .nameHash = hashOf(std::string_view(nameData, size_t(name.size))),
                                .category = category.data,
                                .categorySize = category.size,
                                .unit = unit.data,
                                .unitSize = unit.size});
}

// Turns one row into its compact form: a triple number for the texts, the low 32 bits of the id,
// flags, and packed figures. Category and unit must be interned before the name, because adding a
// text can grow the slot table and make the name's slot position wrong.
SalesLedger::StoredLine SalesLedger::storedLine(qint64 id, bool deleted, const LineFigures& figures,
                                                const LineTexts& texts)
{
    const qint32 categoryId = internRepeated(texts.category, texts.categorySize, m_lastCategory);
    const qint32 unitId = internRepeated(texts.unit, texts.unitSize, m_lastUnit);
    // The name's slot remembers the triple of its last line.
    const size_t slot = internSlot(texts.name, texts.nameSize, texts.nameHash);
    qint32 triple = m_textSlots[slot].triple;
    // A name mostly comes back with the same category and unit, and then the triple table is not
    // searched at all. internTriple adds no text, so `slot` is still right after it.
    if (triple < 0 || m_triples[size_t(triple)].category != categoryId || m_triples[size_t(triple)].unit != unitId) {
        triple = qint32(internTriple(Triple{m_textSlots[slot].id, categoryId, unitId}));
        m_textSlots[slot].triple = triple;
    }
    StoredLine line;
    // Only the low 32 bits are kept: 4294967301 is stored as 5. m_wideLineIds then records that
    // ids can no longer be trusted to name one line, which applyChanges takes into account.
    line.id = quint32(quint64(id));
    if (!fitsLow(id))
        m_wideLineIds = true;
    // The triple's number fills the bits above kTextsShift and the flags those below. This comes
    // before setFigures, which sets or clears a flag in the same place.
    line.textsAndFlags = quint32(triple) << kTextsShift | (deleted ? kLineDeleted : 0U);
    setFigures(line, figures);
    return line;
}

namespace {
bool sameBits(double a, double b)
{
    // Stricter than ==: it tells 0.0 from -0.0 and finds a NaN equal to itself, so a packed figure
    // comes back exactly as stored.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// `value` in hundredths, when that gives it back exactly.
bool inHundredths(double value, qint32& out)
{
    // Written as a negation so that NaN is refused too. Below 2.0e7 the hundredths stay under
    // 2,000,000,000, which fits a qint32.
    if (!(std::abs(value) < 2.0e7))
        return false;
    const auto hundredths = qint32(std::nearbyint(value * 100.0));
    // 12.34 becomes 1234 and divides back to the same double, so it fits; 12.345 does not come
    // back and is refused, as is -0.0.
    if (!sameBits(double(hundredths) / 100.0, value))
        return false;
    out = hundredths;
    return true;
}
// `value` as a float, when that gives it back exactly.
bool inFloat(double value, float& out)
{
    // Refuses NaN, the infinities and whatever is too large for a float, so the cast below is well
    // defined.
    if (!(std::abs(value) <= double(std::numeric_limits<float>::max())))
        return false;
    const auto single = float(value);
    // 2.5 passes; 0.1 does not, because its nearest float is a different number.
    if (!sameBits(double(single), value))
        return false;
    out = single;
    return true;
}
} // namespace

// Packs price and cost as hundredths and the quantities as floats when all four come back exactly;
// otherwise all four go to m_apartFigures in full. A quantity of 0.1 is enough to send a line
// there. A test that fails half way may have written some fields, and the code below overwrites
// them.
void SalesLedger::setFigures(StoredLine& line, const LineFigures& figures)
{
    if (inHundredths(figures.price, line.price) && inHundredths(figures.cost, line.cost)
        && inFloat(figures.quantity, line.quantity) && inFloat(figures.returned, line.returned)) {
        line.textsAndFlags &= ~kFiguresApart;
        return;
    }
    // Its place shares the 32 bits of the price.
    if (m_apartFigures.size() >= size_t(std::numeric_limits<quint32>::max()))
        throw std::length_error("too many sale lines with figures kept apart");
    line.textsAndFlags |= kFiguresApart;
    // For such a line the price field holds a place in m_apartFigures, not a price. Figures must
    // therefore be read through figuresOf, and code that moves apart figures must rewrite this
    // place.
    line.price = qint32(quint32(m_apartFigures.size()));
    line.cost = 0;
    line.quantity = line.returned = 0.0f;
    m_apartFigures.push_back(figures);
}

// Sums a sale's run of lines; deleted lines count unless liveOnly is set, and the ledger's own
// sums include them. With price 10, cost 6, quantity 5 and 2 returned, the gross value is 50, the
// net value 30, the profit 12 and the kept cost 18.
SaleLineTotals SalesLedger::lineTotals(const Sale& sale, bool liveOnly) const
{
    SaleLineTotals totals;
    const StoredLine* stored = m_lines.data() + sale.firstLine;
    for (const StoredLine* end = stored + sale.lineCount; stored != end; ++stored) {
        if (liveOnly && (stored->textsAndFlags & kLineDeleted))
            continue;
        const LineFigures line = figuresOf(*stored);
        const double net = line.quantity - line.returned;
        ++totals.lineCount;
        totals.grossValue += line.price * line.quantity;
        totals.netValue += line.price * net;
        // A line returned in full, or beyond, adds no profit and no kept cost, while the net value
        // above takes it as it is.
        if (net > 0) {
            totals.lineProfit += (line.price - line.cost) * net;
            totals.keptCost += line.cost * net;
        }
    }
    return totals;
}

// With 8,000,000 lines full, room is made for 9,001,024. Growing may move the store, so pointers
// into it do not outlast this call, while a sale's firstLine does.
void SalesLedger::appendLine(const StoredLine& line)
{
    // A big store grows by an eighth, not twice its size.
    if (m_lines.size() == m_lines.capacity())
        m_lines.reserve(m_lines.size() + m_lines.size() / 8 + 1024);
    m_lines.push_back(line);
}

// Drops the lines no sale points to any more, by copying each sale's run in turn. Every firstLine
// and every place in m_apartFigures changes, so nothing taken from them earlier may be used
// afterwards. Both new stores are finished before they are swapped in.
void SalesLedger::compactLines()
{
    std::vector<StoredLine> packed;
    packed.reserve(m_lines.size() - m_droppedLines);
    std::vector<LineFigures> apart;
    for (Sale& sale : m_sales) {
        const auto first = quint32(packed.size());
        packed.insert(packed.end(), m_lines.begin() + sale.firstLine,
                      m_lines.begin() + sale.firstLine + sale.lineCount);
        sale.firstLine = first;
    }
    // The figures kept apart follow their lines; those of dropped lines go.
    for (StoredLine& line : packed) {
        if (line.textsAndFlags & kFiguresApart) {
            // The line's place is read while it still refers to the old list, then replaced by its
            // place in the new one.
            apart.push_back(m_apartFigures[size_t(quint32(line.price))]);
            line.price = qint32(quint32(apart.size() - 1));
        }
    }
    m_lines.swap(packed);
    m_apartFigures.swap(apart);
    m_droppedLines = 0;
    // Packing changes no sum; adding up afresh sheds the rounding left by many small additions and
    // subtractions.
    sumAll();
}

// Holds an entry only for returns with a stored update time, so nullopt can also mean that the
// sale is not a return.
std::optional<qint64> SalesLedger::returnUpdatedAt(qint64 saleId) const
{
    auto it = std::lower_bound(m_returnUpdatedAt.begin(), m_returnUpdatedAt.end(), saleId,
                               [](const auto& entry, qint64 id) { return entry.first < id; });
    if (it != m_returnUpdatedAt.end() && it->first == saleId)
        return it->second;
    return std::nullopt;
}

// Sets, replaces or, given nullopt, removes the entry. Inserting at the found place keeps the list
// sorted, which both searches need.
void SalesLedger::setReturnUpdatedAt(qint64 saleId, std::optional<qint64> at)
{
    auto it = std::lower_bound(m_returnUpdatedAt.begin(), m_returnUpdatedAt.end(), saleId,
                               [](const auto& entry, qint64 id) { return entry.first < id; });
    const bool held = it != m_returnUpdatedAt.end() && it->first == saleId;
    if (!at) {
        if (held)
            m_returnUpdatedAt.erase(it);
    } else if (held) {
        it->second = *at;
    } else {
        m_returnUpdatedAt.insert(it, {saleId, *at});
    }
}

// Works out the three running sums from nothing. refreshSale and refreshProduct later add and
// subtract the same expressions, so a change to one of them must be made in all of these places.
void SalesLedger::sumAll()
{
    m_countedTotal = 0.0;
    m_countedProfit = 0.0;
    for (size_t i = 0; i < m_sales.size(); ++i) {
        if (m_keys[i].counted()) {
            const Sale& sale = m_sales[i];
            m_countedTotal += sale.total;
            m_countedProfit += saleProfit(sale.discount, lineTotals(sale, false));
        }
    }
    m_expectedProfit = 0.0;
    for (const Product& product : m_products) {
        // A product with price 10, cost 6 and stock 3 adds 12; deleted products add nothing.
        if (!product.deleted)
            m_expectedProfit += (product.price - product.cost) * product.stock;
    }
    // The list order holds pointers into m_products, which may just have been read anew.
    m_listOrderValid = false;
}

// Null when the ledger holds no such sale. The pointer is good only until a sale is inserted or
// erased.
SalesLedger::Sale* SalesLedger::findSale(qint64 id)
{
    auto it = std::lower_bound(m_sales.begin(), m_sales.end(), id,
                               [](const Sale& sale, qint64 saleId) { return sale.id < saleId; });
    return it != m_sales.end() && it->id == id ? &*it : nullptr;
}

namespace {
// The rows of a table, to size a store once.
size_t rowCount(sqlite3* handle, const char* table)
{
    // The table's name goes into the SQL as it is, so callers pass fixed names.
    Reader count(handle, std::string("SELECT COUNT(*) FROM ") + table);
    // Used only to reserve room: in a read by chunks the table may change after the count, and the
    // vectors simply grow.
    return count.step() ? size_t(std::max<qint64>(0, count.integer(0))) : 0;
}
} // namespace

namespace {
// Steps through the rows of `select` (a "SELECT id, ... FROM table") in id
// order, handing each to `row`: in one statement when `chunkRows` is 0,
// else in statements of at most `chunkRows` rows, each a read of its own
// (`cancel` is looked at between them: false when it was set).
template <class F>
bool readById(sqlite3* handle, const std::string& select, int chunkRows, const std::atomic<bool>* cancel, F&& row)
{
    // One statement sees a single state of the table. With chunks, a write to a row already passed
    // is not seen, so whoever uses the result must make up for it.
    if (chunkRows <= 0) {
        Reader rows(handle, select + " ORDER BY id");
        while (rows.step())
            row(rows);
        return true;
    }
    Reader rows(handle, select + " WHERE id > ? ORDER BY id LIMIT ?");
    // The smallest qint64, so negative ids are read too.
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        // SQLite refuses to bind a statement that is still running, so the reset comes first.
        rows.reset();
        rows.bind(1, last);
        rows.bind(2, chunkRows);
        int count = 0;
        while (rows.step()) {
            // Noted before the row is handed over, so a row the callback skips still moves the
            // next chunk on.
            last = rows.integer(0);
            ++count;
            row(rows);
        }
        // A short chunk is the last one. With chunks of 1000, 2500 rows take three reads, and 2000
        // rows also take three, the last one empty.
        if (count < chunkRows)
            return true;
    }
}
} // namespace

// Reads everything on this connection in one go. The notes are dropped because the read covers
// them, and a content still awaited is given up, so a later adopt returns false.
void SalesLedger::readAll(SQLite::Database& db)
{
    m_changes.clear();
    m_changesForAdopt.clear();
    m_awaitingContent = false;
    m_awaitedStamp.reset();
    // Set before the read and cleared only after it, so a read that throws leaves the ledger
    // stale.
    m_stale = true;
    // Taken before the rows are read: a commit made by another connection in between then shows as
    // a changed version and leads to another read, instead of being missed.
    m_followedSince = dataVersion(db.getHandle());
    m_contentSeq = ++m_readSeq;
    readContent(db.getHandle(), 0, nullptr);
    m_stale = false;
    ++m_fullReads;
}

// Fills only the content, without a hook, a sequence number or a change to the stale flag; adopt
// supplies those in the ledger that takes it over. After false the content is incomplete and must
// not be adopted.
bool SalesLedger::readAllFrom(SQLite::Database& db, int chunkRows, const std::atomic<bool>& cancel)
{
    return readContent(db.getHandle(), chunkRows, &cancel);
}

// Announces that another ledger will read the whole content, and returns false when none is
// needed. From here on the hook's notes are also kept for adopt, so it must be called before that
// read begins.
bool SalesLedger::awaitContent(SQLite::Database& db)
{
    attach(db);
    if (!m_stale && !m_awaitingContent && followsEveryCommit(db))
        return false;
    sqlite3* handle = db.getHandle();
    // A read awaited since no other connection committed holds everything
    // (and keeps the stamp a copy may be taken under).
    if (m_awaitingContent && m_awaitedSince && dataVersion(handle) == m_awaitedSince)
        return true;
    // Everything noted so far is committed, so in any read begun from now:
    // a content to come is owed nothing of it (a content held still is).
    if (m_stale)
        m_changes.clear();
    // These notes belonged to an earlier awaited read, which this one replaces.
    m_changesForAdopt.clear();
    m_awaitingContent = true;
    m_awaitSeq = ++m_readSeq;
    m_awaitedStamp.reset();
    // The stamp and the data version of one moment: no other connection
    // commits between them.
    const bool own = sqlite3_get_autocommit(handle) != 0;
    if (own)
        db.exec("BEGIN DEFERRED");
    try {
        // Only a stale ledger gets a stamp, so copyStampToTake gives nothing while a held content
        // is merely being replaced.
        if (m_stale)
            m_awaitedStamp = readLedgerStamp(db);
        m_awaitedSince = dataVersion(handle);
    } catch (...) {
        // The read still goes ahead. Without a version, adopt leaves m_followedSince empty, so the
        // content never counts as following every commit.
        m_awaitedStamp.reset();
        m_awaitedSince.reset();
        if (own)
            db.exec("ROLLBACK");
        return true;
    }
    if (own)
        db.exec("COMMIT");
    return true;
}

// The stamp under which a stored copy may stand in for the awaited read. It is withheld as soon as
// another connection has committed, since the stamp then describes an older state.
std::optional<LedgerStamp> SalesLedger::copyStampToTake(SQLite::Database& db) const
{
    if (!m_awaitingContent || !m_awaitedSince || db.getHandle() != m_handle || dataVersion(m_handle) != m_awaitedSince)
        return std::nullopt;
    return m_awaitedStamp;
}

// True when nothing can be missing except this connection's own writes, which are in the notes. An
// unknown version counts as not following.
bool SalesLedger::followsEveryCommit(SQLite::Database& db) const
{
    return !m_stale && db.getHandle() == m_handle && m_followedSince && dataVersion(m_handle) == m_followedSince;
}

// Takes over the content read by another ledger, then applies the writes noted since awaitContent.
// The old content ends up in `read`. False, with nothing changed, when no content is awaited or
// the connection is not the attached one.
bool SalesLedger::adopt(SalesLedger& read, SQLite::Database& db)
{
    if (!m_awaitingContent || db.getHandle() != m_handle)
        return false;
    swapContent(read);
    m_awaitingContent = false;
    m_awaitedStamp.reset();
    // The version from before the read, not the present one, so a commit made by another
    // connection during the read is still noticed.
    m_followedSince = m_awaitedSince;
    m_contentSeq = m_awaitSeq;
    m_stale = false;
    // The stamp came over with the content and tells a loaded copy from a read of the tables. It
    // must be looked at before applyChanges, which clears it.
    if (m_copyStamp)
        ++m_copyLoads;
    else
        ++m_fullReads;
    try {
        std::vector<Change> changes;
        changes.swap(m_changesForAdopt);
        // Writes already applied to the old content come first, then those still waiting. Some may
        // be in the new content already; reading a row twice gives the same result.
        changes.insert(changes.end(), m_changes.begin(), m_changes.end());
        m_changes.clear();
        if (!changes.empty())
            applyChanges(db, std::move(changes));
    } catch (...) {
        m_stale = true;
        throw;
    }
    return true;
}

// Exchanges what was read, and leaves the hook, the notes, the sequence numbers and the counters
// with their owners. A new member that holds content must be added here, or adopt would mix two
// contents.
void SalesLedger::swapContent(SalesLedger& other)
{
    using std::swap;
    swap(m_sales, other.m_sales);
    swap(m_keys, other.m_keys);
    swap(m_returnUpdatedAt, other.m_returnUpdatedAt);
    swap(m_lines, other.m_lines);
    swap(m_droppedLines, other.m_droppedLines);
    swap(m_wideLineIds, other.m_wideLineIds);
    swap(m_apartFigures, other.m_apartFigures);
    swap(m_products, other.m_products);
    swap(m_productExtras, other.m_productExtras);
    swap(m_barcodeBytes, other.m_barcodeBytes);
    swap(m_droppedBarcodeBytes, other.m_droppedBarcodeBytes);
    // Its pointers stay good, because swapping two vectors leaves their elements where they are,
    // and m_products is swapped along with it.
    swap(m_listOrder, other.m_listOrder);
    swap(m_listOrderValid, other.m_listOrderValid);
    swap(m_countedTotal, other.m_countedTotal);
    swap(m_countedProfit, other.m_countedProfit);
    swap(m_expectedProfit, other.m_expectedProfit);
    swap(m_textBytes, other.m_textBytes);
    swap(m_textEnds, other.m_textEnds);
    swap(m_textsPending, other.m_textsPending);
    swap(m_texts, other.m_texts);
    swap(m_padded, other.m_padded);
    swap(m_textSlots, other.m_textSlots);
    swap(m_triples, other.m_triples);
    swap(m_tripleSlots, other.m_tripleSlots);
    swap(m_lastCategory, other.m_lastCategory);
    swap(m_lastUnit, other.m_lastUnit);
    swap(m_copyStamp, other.m_copyStamp);
}

// Reads sales, then lines, then products. Lines need the sorted sales to find their owner, and
// products need the finished texts. Interned texts and triples are kept from an earlier content,
// so their numbers still hold. It returns false when cancelled, with the content incomplete.
bool SalesLedger::readContent(sqlite3* handle, int chunkRows, const std::atomic<bool>* cancel)
{
    // Held for the whole read: every value read below re-enters the
    // connection's recursive mutex at almost no cost.
    sqlite3_mutex_enter(sqlite3_db_mutex(handle));
    // Releases the mutex on each way out, be it the end, a cancel or an exception.
    struct Leave {
        sqlite3* handle;
        ~Leave() { sqlite3_mutex_leave(sqlite3_db_mutex(handle)); }
    } leave{handle};

    // Given back, not only emptied: each store is sized to the shop below.
    std::vector<Sale>().swap(m_sales);
    std::vector<SaleKey>().swap(m_keys);
    std::vector<StoredLine>().swap(m_lines);
    m_wideLineIds = false;
    std::vector<LineFigures>().swap(m_apartFigures);
    std::vector<Product>().swap(m_products);
    std::string().swap(m_barcodeBytes);
    m_droppedBarcodeBytes = 0;
    m_returnUpdatedAt.clear();
    m_productExtras.clear();
    m_listOrderValid = false;
    m_copyStamp.reset();
    // A read that threw among the lines may have left texts without their QStrings; this makes
    // them and ends the pending state.
    materialiseTexts();
    {
        m_sales.reserve(rowCount(handle, "sales"));
        m_keys.reserve(m_sales.capacity());
        const bool whole = readById(handle, std::string("SELECT ") + kSaleColumns + " FROM sales", chunkRows, cancel,
                                    [this](const Reader& sales) {
                                        Sale& sale = m_sales.emplace_back();
                                        SaleKey& key = m_keys.emplace_back();
                                        const std::optional<qint64> updatedAt = readSaleHeader(sales, sale, key);
                                        // Sales come in id order, so appending keeps this list
                                        // sorted.
                                        if (updatedAt && key.has(Return))
                                            m_returnUpdatedAt.emplace_back(sale.id, *updatedAt);
                                    });
        if (!whole)
            return false;
        m_sales.shrink_to_fit();
        m_keys.shrink_to_fit();
        m_returnUpdatedAt.shrink_to_fit();
    }
    {
        // Lines in table order, which is id order; each finds its sale from
        // where the last one landed (a sale's lines are mostly written
        // together). Lines are read into the store in table order with the
        // place of their sale beside them; they are regrouped only when some
        // sale's lines were not written together.
        std::vector<quint32> owners;
        bool grouped = true;
        quint32 lastOwner = 0;
        const size_t expected = rowCount(handle, "sale_items");
        m_lines.reserve(expected);
        owners.reserve(expected);
        // Only the texts' bytes are kept while the lines come in; they
        // are made QStrings once, after the last line.
        m_textsPending = true;
        // The lines are taken in a batch at a time: as they are read, their
        // values are put aside with a copy of their texts' bytes; then their
        // names are looked up in order, with what the lookups of the next
        // names read fetched ahead, so that those reads of memory overlap
        // instead of each waiting for the last (most of a big shop's read).
        struct Staged {
            qint64 id = 0;
            quint32 owner = 0;
            bool deleted = false;
            LineFigures figures;
            // Places of the texts' bytes in `bytes`; a size below 0 for NULL.
            quint32 name = 0;
            int nameSize = 0;
            quint32 nameHash = 0;
            quint32 category = 0;
            int categorySize = -1;
            quint32 unit = 0;
            int unitSize = -1;
        };
        constexpr size_t kBatch = 1024;
        std::vector<Staged> staged;
        staged.reserve(kBatch);
        std::string bytes;
        // Copies the bytes, since SQLite's own are lost at the next row. It records an offset, not
        // a pointer, because `bytes` may move as it grows; a size of -1 keeps NULL apart from an
        // empty text.
        const auto keep = [&bytes](const RawText& text, quint32& place, int& size) {
            place = quint32(bytes.size());
            size = text.data ? text.size : -1;
            if (text.data)
                bytes.append(text.data, size_t(text.size));
        };
        // Moves the staged lines into the store. A lookup reads a slot, then an end, then bytes,
        // each found through the one before; fetching them 24, 16 and 8 lines ahead gives each
        // read time to arrive before the next needs it.
        const auto takeIn = [&] {
            // How far ahead each of the three reads of a lookup is fetched.
            constexpr size_t kSlotAhead = 24;
            constexpr size_t kEndAhead = 16;
            constexpr size_t kBytesAhead = 8;
            const size_t n = staged.size();
            // The loop below fetches slots only from the 25th line on, so the first ones are
            // fetched here.
            for (size_t i = 0; i < std::min(n, kSlotAhead); ++i)
                prefetchSlot(staged[i].nameHash);
            for (size_t i = 0; i < n; ++i) {
                if (i + kSlotAhead < n)
                    prefetchSlot(staged[i + kSlotAhead].nameHash);
                if (i + kEndAhead < n)
                    prefetchEnd(staged[i + kEndAhead].nameHash);
                if (i + kBytesAhead < n)
                    prefetchBytes(staged[i + kBytesAhead].nameHash);
                const Staged& line = staged[i];
                Sale& sale = m_sales[line.owner];
                // A sale's first line fixes where its run starts. If lines belong to sales A, B,
                // A, the third finds A already started and B last, so the runs are broken and the
                // lines must be regrouped.
                if (sale.lineCount == 0)
                    sale.firstLine = quint32(m_lines.size());
                else if (line.owner != lastOwner)
                    grouped = false;
                lastOwner = line.owner;
                ++sale.lineCount;
                const auto text = [&bytes](quint32 place, int size) {
                    return size < 0 ? nullptr : bytes.data() + place;
                };
                m_lines.push_back(storedLine(line.id, line.deleted, line.figures,
                                             LineTexts{.name = bytes.data() + line.name,
                                                       .nameSize = line.nameSize,
                                                       .nameHash = line.nameHash,
                                                       .category = text(line.category, line.categorySize),
                                                       .categorySize = std::max(line.categorySize, 0),
                                                       .unit = text(line.unit, line.unitSize),
                                                       .unitSize = std::max(line.unitSize, 0)}));
                owners.push_back(line.owner);
            }
            staged.clear();
            bytes.clear();
        };
        // The place of the last line's sale, tried first; it stays across chunks.
        size_t at = 0;
        const bool whole =
            readById(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items", chunkRows, cancel,
                     [&](const Reader& rows) {
                         const qint64 saleId = rows.integer(1);
                         if (at >= m_sales.size() || m_sales[at].id != saleId) {
                             auto it = std::lower_bound(m_sales.begin(), m_sales.end(), saleId,
                                                        [](const Sale& sale, qint64 id) { return sale.id < id; });
                             if (it == m_sales.end() || it->id != saleId)
                                 return; // a line without its sale counts nowhere
                             at = size_t(it - m_sales.begin());
                         }
                         sqlite3_stmt* st = rows.statement();
                         Staged& line = staged.emplace_back();
                         line.id = rows.integer(0);
                         line.owner = quint32(at);
                         line.deleted = rows.integer(9) != 0;
                         line.figures = LineFigures{rows.real(5), rows.real(6), rows.real(7), rows.real(8)};
                         RawText name = rawText(st, 2);
                         if (!name.data)
                             name = RawText{"", 0};
                         keep(name, line.name, line.nameSize);
                         // Hashed here, while the bytes are at hand; the prefetching needs the
                         // hash before the name is looked up.
                         line.nameHash = hashOf(std::string_view(name.data, size_t(name.size)));
                         keep(rawText(st, 3), line.category, line.categorySize);
                         keep(rawText(st, 4), line.unit, line.unitSize);
                         if (staged.size() == kBatch)
                             takeIn();
                     });
        // The last batch is rarely full and has not been taken in yet.
        if (whole)
            takeIn();
        // Done after a cancel as well, so that each stored text has its QString.
        materialiseTexts();
        if (!whole)
            return false;
        if (!grouped) {
            // Counting the places: each sale gets a run as long as its line count, then the lines
            // are dealt out in table order, so each run stays in id order. For owners A, B, A the
            // runs start at 0 and 2, and the third line goes to place 1. Figures kept apart stay
            // where they are, since each line carries its place along.
            std::vector<StoredLine> packed(m_lines.size());
            std::vector<quint32> filled(m_sales.size(), 0);
            quint32 next = 0;
            for (Sale& sale : m_sales) {
                sale.firstLine = next;
                next += sale.lineCount;
            }
            for (size_t i = 0; i < m_lines.size(); ++i) {
                Sale& sale = m_sales[owners[i]];
                packed[sale.firstLine + filled[owners[i]]++] = m_lines[i];
            }
            m_lines.swap(packed);
        }
        m_lines.shrink_to_fit();
        m_apartFigures.shrink_to_fit();
        m_droppedLines = 0;
    }
    {
        // Must follow materialiseTexts: readProduct looks at a name's QString and its mark for
        // white space.
        m_products.reserve(rowCount(handle, "products"));
        ProductExtra extra;
        const bool whole = readById(handle, std::string("SELECT ") + kProductColumns + " FROM products", chunkRows,
                                    cancel, [&](const Reader& products) {
                                        m_products.push_back(readProduct(products.statement(), extra));
                                        if (m_products.back().hasExpiryDate || m_products.back().hasAlertThreshold)
                                            m_productExtras.push_back(extra);
                                    });
        if (!whole)
            return false;
        m_products.shrink_to_fit();
        m_productExtras.shrink_to_fit();
        m_barcodeBytes.shrink_to_fit();
    }
    m_texts.shrink_to_fit();
    m_textEnds.shrink_to_fit();
    m_textBytes.shrink_to_fit();
    m_triples.shrink_to_fit();
    sumAll();
    // Called only after a complete read, with the sums done and the connection's mutex still held.
    if (m_afterWholeRead)
        m_afterWholeRead();
    return true;
}

// Turns notes into the sets of sales and products to read again, then refreshes each once. A
// changed line marks its sale; a line that was deleted or moved also marks the sale still holding
// it here. The notes may repeat and may be out of date, since only the tables' present state
// counts.
void SalesLedger::applyChanges(SQLite::Database& db, std::vector<Change> changes)
{
    // The content is about to differ from the copy it may have come from.
    m_copyStamp.reset();
    std::vector<qint64> dirtySales;
    std::vector<qint64> dirtyProducts;
    std::vector<qint64> changedLines;
    // Lines only ever inserted in this batch: a new id is held by no sale yet.
    std::unordered_set<qint64> updatedLines;
    // Lines whose holder in the ledger must be found: deleted ones, and any
    // that no longer sit where the table says.
    std::unordered_set<qint64> unplacedLines;
    for (const Change& change : changes) {
        switch (change.table) {
        case Table::Sales: dirtySales.push_back(change.rowid); break;
        case Table::Products: dirtyProducts.push_back(change.rowid); break;
        case Table::SaleItems:
            // The table no longer knows which sale a deleted line belonged to, so its holder must
            // be found in the ledger.
            if (change.op == SQLITE_DELETE)
                unplacedLines.insert(change.rowid);
            else
                changedLines.push_back(change.rowid);
            if (change.op == SQLITE_UPDATE)
                updatedLines.insert(change.rowid);
            break;
        }
    }
    // The ledger keeps the low 32 bits of a line's id. While every id it
    // holds fits, a line is found by them for sure. Once one does not, no
    // line is taken as found by them: every sale holding a line with the
    // same low bits is read again.
    const auto holds = [this](const Sale& sale, qint64 lineId) {
        const auto low = quint32(quint64(lineId));
        const StoredLine* line = m_lines.data() + sale.firstLine;
        return std::any_of(line, line + sale.lineCount, [low](const StoredLine& l) { return l.id == low; });
    };
    std::sort(changedLines.begin(), changedLines.end());
    changedLines.erase(std::unique(changedLines.begin(), changedLines.end()), changedLines.end());
    if (!changedLines.empty()) {
        Reader owner(db.getHandle(), "SELECT sale_id FROM sale_items WHERE id = ?");
        for (qint64 lineId : changedLines) {
            owner.reset();
            owner.bind(1, lineId);
            ++m_rowReads;
            // The line was written and then deleted, or its insert was undone; a sale here may
            // still hold it.
            if (!owner.step()) {
                unplacedLines.insert(lineId);
                continue;
            }
            const qint64 saleId = owner.integer(0);
            dirtySales.push_back(saleId);
            if (!updatedLines.count(lineId))
                continue;
            // A line the ledger holds under another sale has moved.
            const Sale* sale = findSale(saleId);
            if (m_wideLineIds || !fitsLow(lineId) || !sale || !holds(*sale, lineId))
                unplacedLines.insert(lineId);
        }
    }
    if (!unplacedLines.empty()) {
        // The sales marked already are the likely holders; look through every
        // sale only for what they do not hold.
        std::sort(dirtySales.begin(), dirtySales.end());
        dirtySales.erase(std::unique(dirtySales.begin(), dirtySales.end()), dirtySales.end());
        // With wide ids in the ledger a match proves nothing, so this shortcut is skipped and
        // every sale is searched.
        for (qint64 saleId : m_wideLineIds ? std::vector<qint64>() : dirtySales) {
            if (const Sale* sale = findSale(saleId)) {
                // Only an id that fits is erased by its low bits.
                for (const StoredLine *line = m_lines.data() + sale->firstLine, *end = line + sale->lineCount;
                     line != end; ++line)
                    unplacedLines.erase(qint64(line->id));
            }
        }
        if (!unplacedLines.empty()) {
            // By low bits: a wide id matches every line sharing them.
            std::unordered_set<quint32> lows;
            for (qint64 id : unplacedLines)
                lows.insert(quint32(quint64(id)));
            // One pass over all held lines, however many ids are sought. It must come before the
            // refreshes, which move and drop lines.
            for (const Sale& sale : m_sales) {
                const StoredLine* line = m_lines.data() + sale.firstLine;
                if (std::any_of(line, line + sale.lineCount, [&lows](const StoredLine& l) { return lows.count(l.id); }))
                    dirtySales.push_back(sale.id);
            }
        }
    }
    std::sort(dirtySales.begin(), dirtySales.end());
    dirtySales.erase(std::unique(dirtySales.begin(), dirtySales.end()), dirtySales.end());
    // From here on the line store changes, so all questions about the old content have been
    // answered above.
    for (qint64 saleId : dirtySales)
        refreshSale(db, saleId);
    std::sort(dirtyProducts.begin(), dirtyProducts.end());
    dirtyProducts.erase(std::unique(dirtyProducts.begin(), dirtyProducts.end()), dirtyProducts.end());
    for (qint64 productId : dirtyProducts)
        refreshProduct(db, productId);
}

// Replaces one sale, or removes it when its row is gone. New lines are appended and the old run is
// left behind as dropped lines, so no other sale has to move.
void SalesLedger::refreshSale(SQLite::Database& db, qint64 saleId)
{
    sqlite3* handle = db.getHandle();
    ++m_rowReads;
    Sale fresh;
    SaleKey freshKey;
    std::optional<qint64> updatedAt;
    bool exists = false;
    {
        Reader header(handle, std::string("SELECT ") + kSaleColumns + " FROM sales WHERE id = ?");
        header.bind(1, saleId);
        if (header.step()) {
            updatedAt = readSaleHeader(header, fresh, freshKey);
            exists = true;
        }
    }
    auto it = std::lower_bound(m_sales.begin(), m_sales.end(), saleId,
                               [](const Sale& sale, qint64 id) { return sale.id < id; });
    const bool held = it != m_sales.end() && it->id == saleId;
    // One index serves m_sales and m_keys, which must be inserted into and erased from together.
    const auto place = it - m_sales.begin();
    if (held) {
        // The old share is taken out of the sums while the old header and its lines are still
        // there to compute it from.
        m_droppedLines += it->lineCount;
        if (m_keys[size_t(place)].counted()) {
            m_countedTotal -= it->total;
            m_countedProfit -= saleProfit(it->discount, lineTotals(*it, false));
        }
    }
    // Also removes the entry when the sale is gone or is no longer a return.
    setReturnUpdatedAt(saleId, exists && freshKey.has(Return) ? updatedAt : std::nullopt);
    if (!exists) {
        if (held) {
            m_keys.erase(m_keys.begin() + place);
            m_sales.erase(it);
        }
        return;
    }
    // The sale's lines go to the end of the store.
    fresh.firstLine = quint32(m_lines.size());
    Reader rows(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items WHERE sale_id = ? ORDER BY id");
    rows.bind(1, saleId);
    // Deleted lines are read as well, because the ledger's sums include them.
    while (rows.step())
        appendLine(readLine(rows.statement()));
    fresh.lineCount = quint32(m_lines.size() - fresh.firstLine);
    if (freshKey.counted()) {
        m_countedTotal += fresh.total;
        m_countedProfit += saleProfit(fresh.discount, lineTotals(fresh, false));
    }
    if (held) {
        *it = fresh;
        m_keys[size_t(place)] = freshKey;
    } else {
        m_sales.insert(it, fresh);
        m_keys.insert(m_keys.begin() + place, freshKey);
    }
    // Must come after the sale is in m_sales, or its new lines would be packed away. 5000 dropped
    // lines out of 9000 lead to packing, 5000 out of 20000 do not.
    if (m_droppedLines > 4096 && m_droppedLines * 2 > m_lines.size())
        compactLines();
}

// Replaces one product, or removes it when its row is gone. The old share of the sum and the old
// barcode are taken out first, while the old entry still describes them.
void SalesLedger::refreshProduct(SQLite::Database& db, qint64 productId)
{
    ++m_rowReads;
    Reader row(db.getHandle(), std::string("SELECT ") + kProductColumns + " FROM products WHERE id = ?");
    row.bind(1, productId);
    auto it = std::lower_bound(m_products.begin(), m_products.end(), productId,
                               [](const Product& product, qint64 id) { return product.id < id; });
    const bool held = it != m_products.end() && it->id == productId;
    // Inserting or erasing moves products, and the list order points at them.
    m_listOrderValid = false;
    if (held && !it->deleted)
        m_expectedProfit -= (it->price - it->cost) * it->stock;
    // Must come before readProduct appends the new barcode, because packing goes by the entries in
    // m_products and would lose bytes that belong to none of them.
    if (held)
        dropBarcode(*it);
    if (!row.step()) {
        if (held) {
            // A copy with both flags cleared makes setExtra erase the product's entry.
            Product gone = *it;
            gone.hasExpiryDate = gone.hasAlertThreshold = false;
            setExtra(gone, {});
            m_products.erase(it);
        }
        return;
    }
    ProductExtra extra;
    Product fresh = readProduct(row.statement(), extra);
    setExtra(fresh, extra);
    if (!fresh.deleted)
        m_expectedProfit += (fresh.price - fresh.cost) * fresh.stock;
    if (held)
        *it = fresh;
    else
        m_products.insert(it, fresh);
}

// Counts the product's barcode bytes as unused, and packs the store once more than 65536 bytes and
// more than half of it are unused. 70000 dropped bytes out of 100000 lead to packing.
void SalesLedger::dropBarcode(const Product& product)
{
    if (!product.hasBarcode)
        return;
    m_droppedBarcodeBytes += product.barcodeSize;
    if (m_droppedBarcodeBytes <= 65536 || m_droppedBarcodeBytes * 2 <= m_barcodeBytes.size())
        return;
    // Mostly dropped bytes: the barcodes kept are packed again (the one
    // dropped goes with them, its product being read again).
    std::string packed;
    packed.reserve(m_barcodeBytes.size() - m_droppedBarcodeBytes);
    for (Product& held : m_products) {
        if (!held.hasBarcode)
            continue;
        // Views the old bytes, which stay in place until the swap, so starts can be rewritten
        // along the way.
        const std::string_view bytes(m_barcodeBytes.data() + held.barcodeStart, held.barcodeSize);
        held.barcodeStart = quint32(packed.size());
        packed.append(bytes);
    }
    m_barcodeBytes.swap(packed);
    // The dropped product is still in m_products, so its bytes were packed too and remain counted
    // as unused.
    m_droppedBarcodeBytes = product.barcodeSize;
}

// A stored empty barcode gives an empty string, and only NULL gives nullopt.
std::optional<QString> SalesLedger::barcode(const Product& product) const
{
    if (!product.hasBarcode)
        return std::nullopt;
    return barcodeAt(product.barcodeStart, product.barcodeSize);
}

QString SalesLedger::barcodeAt(quint32 start, quint32 size) const
{
    return QString::fromUtf8(m_barcodeBytes.data() + start, qsizetype(size));
}

// Keeps an entry only for products with an expiry date or an alert threshold, so the others take
// no room. The flags in `product` decide, not the values in `extra`.
void SalesLedger::setExtra(const Product& product, const ProductExtra& extra)
{
    auto it = std::lower_bound(m_productExtras.begin(), m_productExtras.end(), product.id,
                               [](const ProductExtra& e, qint64 id) { return e.id < id; });
    const bool held = it != m_productExtras.end() && it->id == product.id;
    if (!product.hasExpiryDate && !product.hasAlertThreshold) {
        if (held)
            m_productExtras.erase(it);
    } else if (held) {
        *it = extra;
    } else {
        m_productExtras.insert(it, extra);
    }
}

// 0 stands for no date; a caller that must tell it from a stored 0 looks at hasExpiryDate.
qint64 SalesLedger::expiryDate(const Product& product) const
{
    if (!product.hasExpiryDate)
        return 0;
    auto it = std::lower_bound(m_productExtras.begin(), m_productExtras.end(), product.id,
                               [](const ProductExtra& e, qint64 id) { return e.id < id; });
    return it != m_productExtras.end() && it->id == product.id ? it->expiryDate : 0;
}

// As with the expiry date, 0.0 can also be a stored threshold; hasAlertThreshold tells the
// difference.
double SalesLedger::alertThreshold(const Product& product) const
{
    if (!product.hasAlertThreshold)
        return 0.0;
    auto it = std::lower_bound(m_productExtras.begin(), m_productExtras.end(), product.id,
                               [](const ProductExtra& e, qint64 id) { return e.id < id; });
    return it != m_productExtras.end() && it->id == product.id ? it->alertThreshold : 0.0;
}

// Reads one product in kProductColumns order and appends its barcode to the shared bytes. The two
// rarer values go to `extra`, which the caller stores only when one of them is present.
SalesLedger::Product SalesLedger::readProduct(sqlite3_stmt* st, ProductExtra& extra)
{
    const auto isNull = [st](int column) { return sqlite3_column_type(st, column) == SQLITE_NULL; };
    const auto integer = [st](int column) {
        if (sqlite3_column_type(st, column) == SQLITE_FLOAT)
            return qint64(sqlite3_column_double(st, column));
        return qint64(sqlite3_column_int64(st, column));
    };
    const RawText name = rawText(st, 5);
    const RawText category = rawText(st, 6);
    const RawText unit = rawText(st, 7);
    Product p;
    p.id = integer(0);
    p.deleted = integer(1) != 0;
    p.price = sqlite3_column_double(st, 2);
    p.cost = sqlite3_column_double(st, 3);
    p.stock = sqlite3_column_double(st, 4);
    p.name = intern(name.data ? name.data : "", name.size);
    p.trimmedName = p.name;
    if (isPadded(p.name)) {
        // The trimmed bytes are a copy of their own, as interning them may move m_texts. A name
        // with outer spaces thus shares its trimmedName with the same name written without them.
        const QByteArray trimmed = text(p.name).trimmed().toUtf8();
        p.trimmedName = intern(trimmed.constData(), int(trimmed.size()));
    }
    // A NULL category becomes the empty text here, while sale lines keep it as kNoText, so
    // comparing the two numbers does not match them. A NULL unit stays kNoText in both.
    p.category = internRepeated(category.data ? category.data : "", category.size, m_lastCategory);
    p.unit = internRepeated(unit.data, unit.size, m_lastUnit);
    p.hasSupplier = !isNull(8);
    p.supplierId = p.hasSupplier ? integer(8) : 0;
    p.hasUpdatedAt = !isNull(9);
    p.updatedAt = p.hasUpdatedAt ? integer(9) : 0;
    // Starts afresh for each row, as readContent passes the same object for all products.
    extra = ProductExtra{.id = p.id};
    p.hasExpiryDate = !isNull(10);
    extra.expiryDate = p.hasExpiryDate ? integer(10) : 0;
    p.hasAlertThreshold = !isNull(11);
    extra.alertThreshold = p.hasAlertThreshold ? sqlite3_column_double(st, 11) : 0.0;
    const RawText barcode = rawText(st, 12);
    p.hasBarcode = barcode.data != nullptr;
    if (p.hasBarcode) {
        // Starts are kept in 32 bits; dropped bytes count toward the limit until they are packed
        // away.
        if (m_barcodeBytes.size() + size_t(barcode.size) > std::numeric_limits<quint32>::max())
            throw std::length_error("too many barcode bytes");
        p.barcodeStart = quint32(m_barcodeBytes.size());
        p.barcodeSize = quint32(barcode.size);
        m_barcodeBytes.append(barcode.data, size_t(barcode.size));
    }
    return p;
}

// Builds the order on first use and keeps it until a product or the content changes. It is const
// but writes shared members. The pointers lead into m_products and are good only until the next
// refresh.
const std::vector<const SalesLedger::Product*>& SalesLedger::liveProductsInListOrder() const
{
    if (m_listOrderValid)
        return m_listOrder;
    m_listOrder.clear();
    m_listOrder.reserve(m_products.size());
    for (const Product& product : m_products) {
        if (!product.deleted)
            m_listOrder.push_back(&product);
    }
    // Latest update first, then products without an update time. The sort is stable, so equal ones
    // stay in id order: with 1 undated, 2 updated at 50 and 3 at 90, the order is 3, 2, 1.
    std::stable_sort(m_listOrder.begin(), m_listOrder.end(), [](const Product* a, const Product* b) {
        if (a->hasUpdatedAt != b->hasUpdatedAt)
            return a->hasUpdatedAt;
        return a->hasUpdatedAt && a->updatedAt > b->updatedAt;
    });
    m_listOrderValid = true;
    return m_listOrder;
}

// An estimate of the memory in use, from capacities and not sizes, so reserved room counts too.
// The noted changes are left out.
size_t SalesLedger::heldBytes() const
{
    // m_padded is counted at a bit per text, and sizeof does not evaluate the [0], so an empty
    // list is no problem.
    size_t bytes = m_sales.capacity() * sizeof(Sale) + m_keys.capacity() * sizeof(SaleKey)
        + m_returnUpdatedAt.capacity() * sizeof(m_returnUpdatedAt[0]) + m_lines.capacity() * sizeof(StoredLine)
        + m_apartFigures.capacity() * sizeof(LineFigures) + m_products.capacity() * sizeof(Product)
        + m_productExtras.capacity() * sizeof(ProductExtra) + m_listOrder.capacity() * sizeof(const Product*)
        + m_texts.capacity() * sizeof(QString) + m_padded.capacity() / 8 + m_textSlots.capacity() * sizeof(TextSlot)
        + m_triples.capacity() * sizeof(Triple) + m_tripleSlots.capacity() * sizeof(qint32) + m_textBytes.capacity()
        + m_textEnds.capacity() * sizeof(quint32) + m_barcodeBytes.capacity();
    for (const QString& text : m_texts)
        bytes += sizeof(QArrayData) + size_t(text.capacity() + 1) * sizeof(QChar);
    return bytes;
}

} // namespace mervato::dataops
