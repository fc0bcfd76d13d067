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
const char* const kProductColumns =
    "id, is_deleted, price, cost_price, stock, name, category, unit, barcode, supplier_id, updated_at, expiry_date, "
    "custom_alert_threshold";
const char* const kLineColumns =
    "id, sale_id, product_name, category, unit, price, cost_price, quantity, returned_quantity, is_deleted";

} // namespace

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
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    return lookUp(key, std::hash<std::string_view>{}(key));
}

qint32 SalesLedger::lookUp(std::string_view text, size_t hash) const
{
    if (m_textSlots.empty())
        return kNoText;
    const size_t mask = m_textSlots.size() - 1;
    const auto shortHash = quint32(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const TextSlot& slot = m_textSlots[at];
        if (slot.id == kNoText)
            return kNoText;
        if (slot.hash == shortHash) {
            const auto [offset, size] = m_textSpans[size_t(slot.id)];
            if (text == std::string_view(m_textBytes.data() + offset, size))
                return slot.id;
        }
    }
}

void SalesLedger::growTextSlots()
{
    std::vector<TextSlot> table(std::max<size_t>(1024, m_textSlots.size() * 2));
    const size_t mask = table.size() - 1;
    for (qint32 id = 0; id < qint32(m_textSpans.size()); ++id) {
        const auto [offset, size] = m_textSpans[size_t(id)];
        const size_t hash = std::hash<std::string_view>{}(std::string_view(m_textBytes.data() + offset, size));
        size_t at = hash & mask;
        while (table[at].id != kNoText)
            at = (at + 1) & mask;
        table[at] = TextSlot{quint32(hash), id};
    }
    m_textSlots.swap(table);
}

qint32 SalesLedger::intern(const char* data, int size)
{
    if (!data)
        return kNoText;
    const std::string_view key(data, size_t(size));
    const size_t hash = std::hash<std::string_view>{}(key);
    const qint32 found = lookUp(key, hash);
    if (found != kNoText)
        return found;
    // Kept at most half full, so probes stay short.
    if ((m_texts.size() + 1) * 2 > m_textSlots.size())
        growTextSlots();
    const auto id = qint32(m_texts.size());
    m_textSpans.emplace_back(quint32(m_textBytes.size()), quint32(key.size()));
    m_textBytes.append(key);
    m_texts.push_back(QString::fromUtf8(data, size));
    const QString& text = m_texts.back();
    m_padded.push_back(!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    const size_t mask = m_textSlots.size() - 1;
    size_t at = hash & mask;
    while (m_textSlots[at].id != kNoText)
        at = (at + 1) & mask;
    m_textSlots[at] = TextSlot{quint32(hash), id};
    return id;
}

qint32 SalesLedger::internRepeated(const char* data, int size, qint32& last)
{
    if (!data)
        return kNoText;
    if (last != kNoText) {
        const auto [offset, length] = m_textSpans[size_t(last)];
        if (std::string_view(data, size_t(size)) == std::string_view(m_textBytes.data() + offset, length))
            return last;
    }
    last = intern(data, size);
    return last;
}

SalesLedger::Line SalesLedger::readLine(sqlite3_stmt* st)
{
    const RawText name = rawText(st, 2);
    const RawText category = rawText(st, 3);
    const RawText unit = rawText(st, 4);
    const auto integer = [st](int column) {
        if (sqlite3_column_type(st, column) == SQLITE_FLOAT)
            return qint64(sqlite3_column_double(st, column));
        return qint64(sqlite3_column_int64(st, column));
    };
    return Line{
        .id = integer(0),
        .name = intern(name.data ? name.data : "", name.size),
        .category = internRepeated(category.data, category.size, m_lastCategory),
        .unit = internRepeated(unit.data, unit.size, m_lastUnit),
        .deleted = integer(9) != 0,
        .price = sqlite3_column_double(st, 5),
        .cost = sqlite3_column_double(st, 6),
        .quantity = sqlite3_column_double(st, 7),
        .returned = sqlite3_column_double(st, 8),
    };
}

void SalesLedger::sumLines(Sale& sale, std::span<const Line> lines)
{
    sale.allLines = {};
    sale.liveLines = {};
    for (const Line& line : lines) {
        const double net = line.quantity - line.returned;
        for (SaleLineTotals* totals : {&sale.allLines, line.deleted ? nullptr : &sale.liveLines}) {
            if (!totals)
                continue;
            ++totals->lineCount;
            totals->grossValue += line.price * line.quantity;
            totals->netValue += line.price * net;
            if (net > 0) {
                totals->lineProfit += (line.price - line.cost) * net;
                totals->keptCost += line.cost * net;
            }
        }
    }
}

void SalesLedger::compactLines()
{
    std::vector<Line> packed;
    packed.reserve(m_lines.size() - m_droppedLines);
    for (Sale& sale : m_sales) {
        const auto first = quint32(packed.size());
        packed.insert(packed.end(), m_lines.begin() + sale.firstLine,
                      m_lines.begin() + sale.firstLine + sale.lineCount);
        sale.firstLine = first;
    }
    m_lines.swap(packed);
    m_droppedLines = 0;
    sumAll();
}

SalesLedger::SaleKey SalesLedger::keyOf(const Sale& sale)
{
    return SaleKey{
        sale.date,
        quint8((sale.deleted ? Deleted : 0) | (sale.isReturn ? Return : 0) | (sale.isQuotation ? Quotation : 0))};
}

void SalesLedger::sumAll()
{
    m_countedTotal = 0.0;
    m_countedProfit = 0.0;
    for (const Sale& sale : m_sales) {
        if (!sale.deleted && !sale.isReturn && !sale.isQuotation) {
            m_countedTotal += sale.total;
            m_countedProfit += saleProfit(sale.discount, sale.allLines);
        }
    }
    m_expectedProfit = 0.0;
    for (const Product& product : m_products) {
        if (!product.deleted)
            m_expectedProfit += (product.price - product.cost) * product.stock;
    }
    m_listOrderValid = false;
}

SalesLedger::Sale* SalesLedger::findSale(qint64 id)
{
    auto it = std::lower_bound(m_sales.begin(), m_sales.end(), id,
                               [](const Sale& sale, qint64 saleId) { return sale.id < saleId; });
    return it != m_sales.end() && it->id == id ? &*it : nullptr;
}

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
    m_keys.clear();
    m_lines.clear();
    m_products.clear();
    m_listOrderValid = false;
    m_changes.clear();
    {
        Reader sales(handle, std::string("SELECT ") + kSaleColumns + " FROM sales ORDER BY id");
        while (sales.step())
            readSaleHeader(sales, m_sales.emplace_back());
    }
    {
        // Lines in table order, which is id order; each finds its sale from
        // where the last one landed (a sale's lines are mostly written
        // together), then they are grouped by sale, keeping that order.
        // Lines are read into the store in table order with the place of
        // their sale beside them; they are regrouped only when some sale's
        // lines were not written together.
        std::vector<quint32> owners;
        bool grouped = true;
        quint32 lastOwner = 0;
        Reader rows(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items");
        size_t at = 0;
        while (rows.step()) {
            const qint64 saleId = rows.integer(1);
            if (at >= m_sales.size() || m_sales[at].id != saleId) {
                auto it = std::lower_bound(m_sales.begin(), m_sales.end(), saleId,
                                           [](const Sale& sale, qint64 id) { return sale.id < id; });
                if (it == m_sales.end() || it->id != saleId)
                    continue; // a line without its sale counts nowhere
                at = size_t(it - m_sales.begin());
            }
            Sale& sale = m_sales[at];
            if (sale.lineCount == 0)
                sale.firstLine = quint32(m_lines.size());
            else if (quint32(at) != lastOwner)
                grouped = false;
            lastOwner = quint32(at);
            ++sale.lineCount;
            m_lines.push_back(readLine(rows.statement()));
            owners.push_back(quint32(at));
        }
        if (!grouped) {
            std::vector<Line> packed(m_lines.size());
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
        m_droppedLines = 0;
        for (Sale& sale : m_sales)
            sumLines(sale, lines(sale));
    }
    {
        Reader products(handle, std::string("SELECT ") + kProductColumns + " FROM products ORDER BY id");
        while (products.step())
            m_products.push_back(readProduct(products.statement()));
    }
    m_keys.clear();
    m_keys.reserve(m_sales.size());
    for (const Sale& sale : m_sales)
        m_keys.push_back(keyOf(sale));
    sumAll();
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
            const std::span<const Line> held = sale ? lines(*sale) : std::span<const Line>();
            const bool known =
                sale && std::any_of(held.begin(), held.end(), [lineId](const Line& line) { return line.id == lineId; });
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
                for (const Line& line : lines(*sale))
                    unplacedLines.erase(line.id);
            }
        }
        if (!unplacedLines.empty()) {
            for (const Sale& sale : m_sales) {
                for (const Line& line : lines(sale)) {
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
    const auto counted = [](const Sale& sale) { return !sale.deleted && !sale.isReturn && !sale.isQuotation; };
    if (held) {
        m_droppedLines += it->lineCount;
        if (counted(*it)) {
            m_countedTotal -= it->total;
            m_countedProfit -= saleProfit(it->discount, it->allLines);
        }
    }
    if (!exists) {
        if (held) {
            m_keys.erase(m_keys.begin() + (it - m_sales.begin()));
            m_sales.erase(it);
        }
        return;
    }
    // The sale's lines go to the end of the store.
    fresh.firstLine = quint32(m_lines.size());
    Reader rows(handle, std::string("SELECT ") + kLineColumns + " FROM sale_items WHERE sale_id = ? ORDER BY id");
    rows.bind(1, saleId);
    while (rows.step())
        m_lines.push_back(readLine(rows.statement()));
    fresh.lineCount = quint32(m_lines.size() - fresh.firstLine);
    sumLines(fresh, lines(fresh));
    if (counted(fresh)) {
        m_countedTotal += fresh.total;
        m_countedProfit += saleProfit(fresh.discount, fresh.allLines);
    }
    const auto place = it - m_sales.begin();
    if (held) {
        *it = fresh;
        m_keys[size_t(place)] = keyOf(fresh);
    } else {
        m_sales.insert(it, fresh);
        m_keys.insert(m_keys.begin() + place, keyOf(fresh));
    }
    if (m_droppedLines > 4096 && m_droppedLines * 2 > m_lines.size())
        compactLines();
}

void SalesLedger::refreshProduct(SQLite::Database& db, qint64 productId)
{
    ++m_rowReads;
    Reader row(db.getHandle(), std::string("SELECT ") + kProductColumns + " FROM products WHERE id = ?");
    row.bind(1, productId);
    auto it = std::lower_bound(m_products.begin(), m_products.end(), productId,
                               [](const Product& product, qint64 id) { return product.id < id; });
    const bool held = it != m_products.end() && it->id == productId;
    m_listOrderValid = false;
    if (held && !it->deleted)
        m_expectedProfit -= (it->price - it->cost) * it->stock;
    if (!row.step()) {
        if (held)
            m_products.erase(it);
        return;
    }
    Product fresh = readProduct(row.statement());
    if (!fresh.deleted)
        m_expectedProfit += (fresh.price - fresh.cost) * fresh.stock;
    if (held)
        *it = std::move(fresh);
    else
        m_products.insert(it, std::move(fresh));
}

SalesLedger::Product SalesLedger::readProduct(sqlite3_stmt* st)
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
    const RawText barcode = rawText(st, 8);
    Product p;
    p.id = integer(0);
    p.deleted = integer(1) != 0;
    p.price = sqlite3_column_double(st, 2);
    p.cost = sqlite3_column_double(st, 3);
    p.stock = sqlite3_column_double(st, 4);
    p.name = intern(name.data ? name.data : "", name.size);
    p.trimmedName = p.name;
    const QString& text = this->text(p.name);
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) {
        const QByteArray trimmed = text.trimmed().toUtf8();
        p.trimmedName = intern(trimmed.constData(), int(trimmed.size()));
    }
    p.category = internRepeated(category.data ? category.data : "", category.size, m_lastCategory);
    p.unit = internRepeated(unit.data, unit.size, m_lastUnit);
    if (barcode.data)
        p.barcode = QString::fromUtf8(barcode.data, barcode.size);
    p.hasSupplier = !isNull(9);
    p.supplierId = p.hasSupplier ? integer(9) : 0;
    p.hasUpdatedAt = !isNull(10);
    p.updatedAt = p.hasUpdatedAt ? integer(10) : 0;
    p.hasExpiryDate = !isNull(11);
    p.expiryDate = p.hasExpiryDate ? integer(11) : 0;
    p.hasAlertThreshold = !isNull(12);
    p.customAlertThreshold = p.hasAlertThreshold ? sqlite3_column_double(st, 12) : 0.0;
    return p;
}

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
    std::stable_sort(m_listOrder.begin(), m_listOrder.end(), [](const Product* a, const Product* b) {
        if (a->hasUpdatedAt != b->hasUpdatedAt)
            return a->hasUpdatedAt;
        return a->hasUpdatedAt && a->updatedAt > b->updatedAt;
    });
    m_listOrderValid = true;
    return m_listOrder;
}

} // namespace mervato::dataops
