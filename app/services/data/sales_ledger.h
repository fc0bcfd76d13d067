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
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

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
        std::vector<Line> lines; // in id order
    };
    struct Product {
        qint64 id = 0;
        bool deleted = false;
        double price = 0.0;
        double cost = 0.0;
        double stock = 0.0;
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
    Sale* findSale(qint64 id);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    sqlite3* m_handle = nullptr;
    bool m_stale = true;
    std::vector<Change> m_changes;
    std::vector<Sale> m_sales;
    std::vector<Product> m_products;
    std::vector<QString> m_texts;
    std::unordered_map<std::string, qint32, Hash, std::equal_to<>> m_textIds;
    int m_fullReads = 0;
    qint64 m_rowReads = 0;
};

} // namespace mervato::dataops
