#include "services/data/sales_ledger.h"

#include <QHash>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <unordered_set>

namespace mervato::dataops {

namespace {
// Past this many noted changes (a bulk write) reading everything again is
// cheaper than reading each row.
constexpr size_t kMaxNotedChanges = 100000;

const char* const kSaleColumns = "id, date, updated_at, total, discount, customer_id, payment_type, is_deleted, "
                                 "is_return, is_quotation";
const char* const kLineColumns =
    "id, sale_id, product_name, category, unit, price, cost_price, quantity, returned_quantity, is_deleted";

} // namespace

void SalesLedger::attach(SQLite::Database& db)
{
    sqlite3* handle = db.getHandle();
    if (handle == m_handle)
        return;
    sqlite3_update_hook(handle, &SalesLedger::onChange, this);
    m_handle = handle;
    m_changes.clear();
    m_stale = true;
}

void SalesLedger::detach(SQLite::Database& db)
{
    if (db.getHandle() != m_handle)
        return;
    sqlite3_update_hook(m_handle, nullptr, nullptr);
    m_handle = nullptr;
    m_changes.clear();
    m_stale = true;
}

void SalesLedger::onChange(void* self, int op, const char* database, const char* table, long long rowid)
{
    auto* ledger = static_cast<SalesLedger*>(self);
    if (ledger->m_stale || std::strcmp(database, "main") != 0)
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
    if (ledger->m_changes.size() >= kMaxNotedChanges) {
        ledger->m_changes.clear();
        ledger->m_stale = true;
        return;
    }
    ledger->m_changes.push_back(Change{kind, op, rowid});
}

void SalesLedger::bringUpToDate(SQLite::Database& db)
{
    attach(db);
    try {
        if (m_stale) {
            readAll(db);
            return;
        }
        if (m_changes.empty())
            return;
        std::vector<Change> changes;
        changes.swap(m_changes);
        applyChanges(db, std::move(changes));
    } catch (...) {
        m_stale = true;
        throw;
    }
}

const QString& SalesLedger::text(qint32 id) const
{
    static const QString none;
    return id >= 0 && id < qint32(m_texts.size()) ? m_texts[size_t(id)] : none;
}

qint32 SalesLedger::findText(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    const auto it = m_textIds.find(std::string_view(utf8.constData(), size_t(utf8.size())));
    return it == m_textIds.end() ? kNoText : it->second;
}

qint32 SalesLedger::intern(const char* data, int size)
{
    if (!data)
        return kNoText;
    const std::string_view key(data, size_t(size));
    auto it = m_textIds.find(key);
    if (it == m_textIds.end()) {
        const qint32 id = qint32(m_texts.size());
        m_texts.push_back(QString::fromUtf8(data, size));
        it = m_textIds.emplace(std::string(key), id).first;
    }
    return it->second;
}

SalesLedger::Sale* SalesLedger::findSale(qint64 id)
{
    auto it = std::lower_bound(m_sales.begin(), m_sales.end(), id,
                               [](const Sale& sale, qint64 saleId) { return sale.id < saleId; });
    return it != m_sales.end() && it->id == id ? &*it : nullptr;
}

namespace {
// A text column as it is stored: bytes and length, null for NULL.
struct RawText {
    const char* data = nullptr;
    int size = 0;
};
RawText rawText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {data ? data : "", sqlite3_column_bytes(statement, column)};
}

// Reads sale headers and lines with SQLite's own calls (the volume of a
// whole shop makes the per-value cost of the row layer show).
class Reader {
public:
    Reader(sqlite3* db, const std::string& sql)
        : m_db(db)
    {
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_statement, nullptr);
        if (rc != SQLITE_OK) {
            const SQLite::Exception error(m_db, rc);
            sqlite3_finalize(m_statement);
            throw error;
        }
    }
    ~Reader() { sqlite3_finalize(m_statement); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    void reset() { sqlite3_reset(m_statement); }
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
        if (sqlite3_column_type(m_statement, column) == SQLITE_FLOAT)
            return qint64(sqlite3_column_double(m_statement, column));
        return sqlite3_column_int64(m_statement, column);
    }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    bool cash(int column) const
    {
        const RawText text = rawText(m_statement, column);
        return text.data && text.size == 4 && std::memcmp(text.data, "cash", 4) == 0;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

void readSaleHeader(const Reader& r, SalesLedger::Sale& sale)
{
    sale.id = r.integer(0);
    sale.date = r.integer(1);
    sale.hasUpdatedAt = !r.isNull(2);
    sale.updatedAt = sale.hasUpdatedAt ? r.integer(2) : 0;
    sale.total = r.real(3);
    sale.discount = r.real(4);
    sale.hasCustomer = !r.isNull(5);
    sale.customerId = sale.hasCustomer ? r.integer(5) : 0;
    sale.cash = r.cash(6);
    sale.deleted = r.integer(7) != 0;
    sale.isReturn = r.integer(8) != 0;
    sale.isQuotation = r.integer(9) != 0;
}
} // namespace

void SalesLedger::readAll(SQLite::Database& db)
{
    sqlite3* handle = db.getHandle();
    // Held for the whole read: every value read below re-enters the
    // connection's recursive mutex at almost no cost.
    sqlite3_mutex_enter(sqlite3_db_mutex(handle));
    struct Leave {
        sqlite3* handle;
        ~Leave() { sqlite3_mutex_leave(sqlite3_db_mutex(handle)); }
    } leave{handle};

    m_sales.clear();
    m_products.clear();
    m_changes.clear();
    {
        Reader sales(handle, std::string("SELECT ") + kSaleColumns + " FROM sales ORDER BY id");
        while (sales.step())
            readSaleHeader(sales, m_sales.emplace_back());
    }
    {
        // Lines in table order, which is id order; each finds its sale from
        // where the last one landed (a sale's lines are written together).
        Reader lines(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items");
        size_t at = 0;
        while (lines.step()) {
            const qint64 saleId = lines.integer(1);
            if (at >= m_sales.size() || m_sales[at].id != saleId) {
                auto it = std::lower_bound(m_sales.begin(), m_sales.end(), saleId,
                                           [](const Sale& sale, qint64 id) { return sale.id < id; });
                if (it == m_sales.end() || it->id != saleId)
                    continue; // a line without its sale counts nowhere
                at = size_t(it - m_sales.begin());
            }
            sqlite3_stmt* st = lines.statement();
            const RawText name = rawText(st, 2);
            const RawText category = rawText(st, 3);
            const RawText unit = rawText(st, 4);
            m_sales[at].lines.push_back(Line{
                .id = lines.integer(0),
                .name = intern(name.data ? name.data : "", name.size),
                .category = intern(category.data, category.size),
                .unit = intern(unit.data, unit.size),
                .deleted = lines.integer(9) != 0,
                .price = lines.real(5),
                .cost = lines.real(6),
                .quantity = lines.real(7),
                .returned = lines.real(8),
            });
        }
    }
    {
        Reader products(handle, "SELECT id, is_deleted, price, cost_price, stock FROM products ORDER BY id");
        while (products.step()) {
            m_products.push_back(Product{.id = products.integer(0),
                                         .deleted = products.integer(1) != 0,
                                         .price = products.real(2),
                                         .cost = products.real(3),
                                         .stock = products.real(4)});
        }
    }
    m_stale = false;
    ++m_fullReads;
}

void SalesLedger::applyChanges(SQLite::Database& db, std::vector<Change> changes)
{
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
            if (change.op == SQLITE_DELETE)
                unplacedLines.insert(change.rowid);
            else
                changedLines.push_back(change.rowid);
            if (change.op == SQLITE_UPDATE)
                updatedLines.insert(change.rowid);
            break;
        }
    }
    std::sort(changedLines.begin(), changedLines.end());
    changedLines.erase(std::unique(changedLines.begin(), changedLines.end()), changedLines.end());
    if (!changedLines.empty()) {
        Reader owner(db.getHandle(), "SELECT sale_id FROM sale_items WHERE id = ?");
        for (qint64 lineId : changedLines) {
            owner.reset();
            owner.bind(1, lineId);
            ++m_rowReads;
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
            const bool known = sale && std::any_of(sale->lines.begin(), sale->lines.end(), [lineId](const Line& line) {
                                   return line.id == lineId;
                               });
            if (!known)
                unplacedLines.insert(lineId);
        }
    }
    if (!unplacedLines.empty()) {
        // The sales marked already are the likely holders; look through every
        // sale only for what they do not hold.
        std::sort(dirtySales.begin(), dirtySales.end());
        dirtySales.erase(std::unique(dirtySales.begin(), dirtySales.end()), dirtySales.end());
        for (qint64 saleId : dirtySales) {
            if (const Sale* sale = findSale(saleId)) {
                for (const Line& line : sale->lines)
                    unplacedLines.erase(line.id);
            }
        }
        if (!unplacedLines.empty()) {
            for (const Sale& sale : m_sales) {
                for (const Line& line : sale.lines) {
                    if (unplacedLines.count(line.id)) {
                        dirtySales.push_back(sale.id);
                        break;
                    }
                }
            }
        }
    }
    std::sort(dirtySales.begin(), dirtySales.end());
    dirtySales.erase(std::unique(dirtySales.begin(), dirtySales.end()), dirtySales.end());
    for (qint64 saleId : dirtySales)
        refreshSale(db, saleId);
    std::sort(dirtyProducts.begin(), dirtyProducts.end());
    dirtyProducts.erase(std::unique(dirtyProducts.begin(), dirtyProducts.end()), dirtyProducts.end());
    for (qint64 productId : dirtyProducts)
        refreshProduct(db, productId);
}

void SalesLedger::refreshSale(SQLite::Database& db, qint64 saleId)
{
    sqlite3* handle = db.getHandle();
    ++m_rowReads;
    Sale fresh;
    bool exists = false;
    {
        Reader header(handle, std::string("SELECT ") + kSaleColumns + " FROM sales WHERE id = ?");
        header.bind(1, saleId);
        if (header.step()) {
            readSaleHeader(header, fresh);
            exists = true;
        }
    }
    auto it = std::lower_bound(m_sales.begin(), m_sales.end(), saleId,
                               [](const Sale& sale, qint64 id) { return sale.id < id; });
    const bool held = it != m_sales.end() && it->id == saleId;
    if (!exists) {
        if (held)
            m_sales.erase(it);
        return;
    }
    Reader lines(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items WHERE sale_id = ? ORDER BY id");
    lines.bind(1, saleId);
    while (lines.step()) {
        sqlite3_stmt* st = lines.statement();
        const RawText name = rawText(st, 2);
        const RawText category = rawText(st, 3);
        const RawText unit = rawText(st, 4);
        fresh.lines.push_back(Line{
            .id = lines.integer(0),
            .name = intern(name.data ? name.data : "", name.size),
            .category = intern(category.data, category.size),
            .unit = intern(unit.data, unit.size),
            .deleted = lines.integer(9) != 0,
            .price = lines.real(5),
            .cost = lines.real(6),
            .quantity = lines.real(7),
            .returned = lines.real(8),
        });
    }
    if (held)
        *it = std::move(fresh);
    else
        m_sales.insert(it, std::move(fresh));
}

void SalesLedger::refreshProduct(SQLite::Database& db, qint64 productId)
{
    ++m_rowReads;
    Reader row(db.getHandle(), "SELECT id, is_deleted, price, cost_price, stock FROM products WHERE id = ?");
    row.bind(1, productId);
    auto it = std::lower_bound(m_products.begin(), m_products.end(), productId,
                               [](const Product& product, qint64 id) { return product.id < id; });
    const bool held = it != m_products.end() && it->id == productId;
    if (!row.step()) {
        if (held)
            m_products.erase(it);
        return;
    }
    const Product fresh{.id = row.integer(0),
                        .deleted = row.integer(1) != 0,
                        .price = row.real(2),
                        .cost = row.real(3),
                        .stock = row.real(4)};
    if (held)
        *it = fresh;
    else
        m_products.insert(it, fresh);
}

} // namespace mervato::dataops
