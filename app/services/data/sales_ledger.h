#pragma once
// The figure columns of every sale, sale line and product, held in memory
// beside the connection so that the dashboard and the reports sum them
// without reading the tables again.
//
// The ledger follows every write made on its connection through SQLite's
// change hook: each insert, update or delete of a sales, sale_items or
// products row only notes the row's id; the next read (bringUpToDate) reads
// those rows again, so a rolled-back write leaves nothing behind and every
// write path of the program is followed without calling anything. What the
// hook cannot see (a table emptied in one statement, a file replaced or
// reopened) is told with invalidate(), which makes the next read start
// from the tables.
//
// Used only on the connection's worker. The ledger must outlive its
// connection, or be detached on the worker before it goes.
#include "services/data/ops_stats.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mervato::dataops {

class SalesLedger {
public:
    // Texts (product names, categories, units) are kept once and named by
    // their number; kNoText stands for NULL.
    static constexpr qint32 kNoText = -1;

    struct Line {
        qint64 id = 0;
        qint32 name = kNoText;
        qint32 category = kNoText;
        qint32 unit = kNoText;
        bool deleted = false;
        double price = 0.0;
        double cost = 0.0;
        double quantity = 0.0;
        double returned = 0.0;
    };
    struct Sale {
        qint64 id = 0;
        qint64 date = 0; // whole seconds since the epoch, as stored
        qint64 updatedAt = 0; // valid only with hasUpdatedAt
        qint64 customerId = 0; // valid only with hasCustomer
        double total = 0.0;
        double discount = 0.0;
        bool hasUpdatedAt = false;
        bool hasCustomer = false;
        bool deleted = false;
        bool isReturn = false;
        bool isQuotation = false;
        bool cash = false; // payment type "cash"
        // Its lines: `lineCount` of them from `firstLine` in the ledger's
        // line store, in id order.
        quint32 firstLine = 0;
        quint32 lineCount = 0;
        // Sums over every line (as the shop's statistics count them) and
        // over the live lines only (as the lists read them back).
        SaleLineTotals allLines;
        SaleLineTotals liveLines;
    };
    struct Product {
        qint64 id = 0;
        bool deleted = false;
        double price = 0.0;
        double cost = 0.0;
        double stock = 0.0;
        qint32 name = kNoText;
        // The name without surrounding white space (the same number when
        // there is none).
        qint32 trimmedName = kNoText;
        qint32 category = kNoText;
        qint32 unit = kNoText;
        QString barcode; // null for NULL
        qint64 supplierId = 0; // valid only with hasSupplier
        qint64 updatedAt = 0; // valid only with hasUpdatedAt
        qint64 expiryDate = 0; // valid only with hasExpiryDate
        double customAlertThreshold = 0.0; // valid only with hasAlertThreshold
        bool hasSupplier = false;
        bool hasUpdatedAt = false;
        bool hasExpiryDate = false;
        bool hasAlertThreshold = false;
    };

    SalesLedger() = default;
    SalesLedger(const SalesLedger&) = delete;
    SalesLedger& operator=(const SalesLedger&) = delete;

    // Follows `db` from now on (its change hook is taken) and reads
    // everything on the next bringUpToDate.
    void attach(SQLite::Database& db);
    // Gives the change hook back; the ledger is read again when attached anew.
    void detach(SQLite::Database& db);
    // The next bringUpToDate reads everything again.
    void invalidate() { m_stale = true; }
    // Applies the writes noted since the last call (attaching to `db` first
    // when needed). Throws on a read error; the ledger is then read whole
    // on the next call.
    void bringUpToDate(SQLite::Database& db);

    // In id order.
    const std::vector<Sale>& sales() const { return m_sales; }
    // What a period's filter reads of each sale, beside sales() (same
    // places), small enough to pass over every sale quickly.
    enum SaleFlag : quint8 { Deleted = 1, Return = 2, Quotation = 4 };
    struct SaleKey {
        qint64 date = 0;
        quint8 flags = 0;
        bool invoice() const { return (flags & (Deleted | Return | Quotation)) == 0; }
    };
    const std::vector<SaleKey>& saleKeys() const { return m_keys; }
    // Whether a text starts or ends with white space.
    bool isPadded(qint32 id) const { return id >= 0 && m_padded[size_t(id)]; }
    // The live products as the product list orders them: most recently
    // updated first, those never updated last, equal ones in id order.
    // Valid until the next bringUpToDate.
    const std::vector<const Product*>& liveProductsInListOrder() const;
    // Kept up to date with every change applied (no pass over the shop):
    // the totals and profit of the sales that count (live, not returns, not
    // quotations; every line counts), and the expected profit of the stock
    // over live products. Worked out whole again at every full read and
    // every compaction of the line store.
    double countedSalesTotal() const { return m_countedTotal; }
    double countedSalesProfit() const { return m_countedProfit; }
    double expectedProfit() const { return m_expectedProfit; }
    std::span<const Line> lines(const Sale& sale) const
    {
        return std::span<const Line>(m_lines.data() + sale.firstLine, sale.lineCount);
    }
    const std::vector<Product>& products() const { return m_products; }

    qint32 textCount() const { return qint32(m_texts.size()); }
    const QString& text(qint32 id) const;
    // The number of a text kept by the ledger, kNoText when it holds none.
    qint32 findText(const QString& text) const;

    // How many full reads and row re-reads were made (tests, benchmarks).
    int fullReads() const { return m_fullReads; }
    qint64 rowReads() const { return m_rowReads; }

private:
    enum class Table : std::uint8_t { Sales, SaleItems, Products };
    struct Change {
        Table table;
        int op;
        qint64 rowid;
    };

    static void onChange(void* self, int op, const char* database, const char* table, long long rowid);
    void readAll(SQLite::Database& db);
    void applyChanges(SQLite::Database& db, std::vector<Change> changes);
    void refreshSale(SQLite::Database& db, qint64 saleId);
    void refreshProduct(SQLite::Database& db, qint64 productId);
    qint32 intern(const char* data, int size);
    // A text met again and again (a category, a unit): `last` is tried first.
    qint32 internRepeated(const char* data, int size, qint32& last);
    // One line from a row of kLineColumns; one product from a row of
    // kProductColumns.
    Line readLine(sqlite3_stmt* statement);
    Product readProduct(sqlite3_stmt* statement);
    qint32 lookUp(std::string_view text, size_t hash) const;
    void growTextSlots();
    Sale* findSale(qint64 id);
    // Puts the lines of every sale next to each other again, in sale order.
    void compactLines();
    static void sumLines(Sale& sale, std::span<const Line> lines);

    sqlite3* m_handle = nullptr;
    bool m_stale = true;
    std::vector<Change> m_changes;
    std::vector<Sale> m_sales;
    std::vector<SaleKey> m_keys;
    static SaleKey keyOf(const Sale& sale);
    // Every sale's lines; a sale read again puts its lines at the end, and
    // the lines it left are dropped by the next compactLines.
    std::vector<Line> m_lines;
    size_t m_droppedLines = 0;
    std::vector<Product> m_products;
    mutable std::vector<const Product*> m_listOrder;
    mutable bool m_listOrderValid = false;
    double m_countedTotal = 0.0;
    double m_countedProfit = 0.0;
    double m_expectedProfit = 0.0;
    void sumAll();
    // Texts: their bytes one after another, where each starts and ends, the
    // strings handed out, and an open-addressing table of (hash, number).
    std::string m_textBytes;
    std::vector<std::pair<quint32, quint32>> m_textSpans;
    std::vector<QString> m_texts;
    std::vector<bool> m_padded;
    struct TextSlot {
        quint32 hash = 0;
        qint32 id = kNoText;
    };
    std::vector<TextSlot> m_textSlots;
    // The last category and unit met: most lines repeat them.
    qint32 m_lastCategory = kNoText;
    qint32 m_lastUnit = kNoText;
    int m_fullReads = 0;
    qint64 m_rowReads = 0;
};

} // namespace mervato::dataops
