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
// from the tables. A commit of another connection (another program) is not
// seen by the hook either: PRAGMA data_version tells of it, and the content
// is then read whole again, beside the worker (below).
//
// A big shop's whole read can also be made on a connection of its own
// (readAllFrom, on any thread, in short reads so that a writer on the
// worker's connection never waits long behind it) while the worker goes
// on: awaitContent() first has the worker's ledger note every write, and
// adopt() then takes the content read and applies the writes noted since.
// A content already held goes on serving meanwhile (catchUp), with the
// writes noted applied to it as well. Reads are numbered as they begin, and
// figures asked for after another connection's commit wait for the first
// read begun after it (readTicket), not for a content that misses no commit
// at all: commits made one after another cannot hold them back for ever.
//
// What the ledger holds is also kept in a copy beside the database file
// (saveCopy at close, loadCopy at the next opening instead of the whole
// read), taken only when the file still carries the stamp the copy was
// saved under (ledger_stamp.h), read when the ledger began to note writes.
//
// Used only on the connection's worker (but for readAllFrom and loadCopy on
// a ledger of its own). The ledger must outlive its connection, or be detached on the
// worker before it goes.
#include "services/data/ledger_stamp.h"
#include "services/data/ops_stats.h"

#include <QString>
#include <QUtf8StringView>
#include <SQLiteCpp/Database.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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

    // A sale line as the figures read it (made from the compact form the
    // ledger keeps, see StoredLine).
    struct Line {
        qint32 name = kNoText;
        qint32 category = kNoText;
        qint32 unit = kNoText;
        bool deleted = false;
        double price = 0.0;
        double cost = 0.0;
        double quantity = 0.0;
        double returned = 0.0;
    };
    // A sale; its date and flags are in its SaleKey, at the same place.
    struct Sale {
        qint64 id = 0;
        qint64 customerId = 0; // valid only with the key's Customer flag
        double total = 0.0;
        double discount = 0.0;
        // Its lines: `lineCount` of them from `firstLine` in the ledger's
        // line store, in id order.
        quint32 firstLine = 0;
        quint32 lineCount = 0;
    };
    // What the ledger uses of a product (no image or prices by the larger
    // unit). The expiry date and own alert threshold, which few products
    // have, are kept apart: expiryDate() and alertThreshold(); the barcode's
    // bytes sit in one buffer of the ledger (barcode()).
    struct Product {
        qint64 id = 0;
        double price = 0.0;
        double cost = 0.0;
        double stock = 0.0;
        qint64 supplierId = 0; // valid only with hasSupplier
        qint64 updatedAt = 0; // valid only with hasUpdatedAt
        qint32 name = kNoText;
        // The name without surrounding white space (the same number when
        // there is none).
        qint32 trimmedName = kNoText;
        qint32 category = kNoText;
        qint32 unit = kNoText;
        // The barcode's place in the ledger's barcode buffer, with hasBarcode.
        quint32 barcodeStart = 0;
        quint32 barcodeSize = 0;
        bool deleted = false;
        bool hasBarcode = false;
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
    void invalidate()
    {
        m_stale = true;
        m_awaitingContent = false;
        m_awaitedStamp.reset();
        m_changesForAdopt.clear();
    }
    // Applies the writes noted since the last call (attaching to `db` first
    // when needed); reads everything again when another connection has
    // committed since the content was read (missedOtherCommits). Throws on a
    // read error; the ledger is then read whole on the next call.
    void bringUpToDate(SQLite::Database& db);

    // Reading on another connection. On the worker: follows `db` and notes
    // every write from now on, for a content read from this moment on
    // (numbered: readTicket). Without content, also reads the file's stamp
    // of this moment (see copyStampToTake); a content held goes on serving
    // until the read is adopted. A read awaited already is kept when no
    // other connection has committed since it began to be awaited. False
    // (nothing changed) when the ledger holds a content in step with every
    // commit and awaits none. Not inside a transaction that has written.
    bool awaitContent(SQLite::Database& db);
    // The number of the first read whose content holds every commit made
    // to the file so far: the content held or awaited when it does, else a
    // read still to be begun by awaitContent.
    quint64 readTicket(SQLite::Database& db) const;
    // The numbers of the read awaited and of the content held.
    quint64 awaitedRead() const { return m_awaitSeq; }
    quint64 heldRead() const { return m_contentSeq; }
    // Whether the read awaited now is numbered `ticket` or later.
    bool awaitsRead(quint64 ticket) const { return m_awaitingContent && m_awaitSeq >= ticket; }
    // On the worker, for figures asked for with `ticket` (readTicket): when
    // the content held is that read's or a later one, or in step with every
    // commit, applies the writes noted since the last call and is true;
    // false (nothing read) when the figures must wait for a read elsewhere.
    // Never reads the content whole. Throws on a read error; the content is
    // then read again.
    bool catchUp(SQLite::Database& db, quint64 ticket);
    // While the content is awaited: the stamp the file carried when the
    // ledger began to note writes, under which a copy may give the content
    // (the writes noted since are applied on adopt). None when the file
    // could not tell, a content was held then, or another connection has
    // committed since: the content is then read from the tables.
    std::optional<LedgerStamp> copyStampToTake(SQLite::Database& db) const;
    // Whether a content is held and no other connection has committed since
    // its read began (PRAGMA data_version), which the change hook cannot see.
    bool followsEveryCommit(SQLite::Database& db) const;
    // Whether the content was read and another connection (another program)
    // has committed since: what it wrote is not in the content, which must
    // be read whole again (bringUpToDate does so; readAllFrom can do it
    // beside the worker, after awaitContent).
    bool missedOtherCommits(SQLite::Database& db) const { return !m_stale && !followsEveryCommit(db); }
    // The connection's PRAGMA data_version: it moves with every commit of
    // another connection to the file, and only with those. None when it
    // cannot be read.
    static std::optional<qint64> dataVersion(sqlite3* handle);
    // On a ledger of its own, any thread: reads the whole content from
    // `db` in reads of at most `chunkRows` rows each (every one a read of
    // its own, so the file is never held for long). False when `cancel`
    // was set meanwhile. Throws on a read error.
    bool readAllFrom(SQLite::Database& db, int chunkRows, const std::atomic<bool>& cancel);
    // On the worker, after awaitContent: takes the content of `read` (made
    // by readAllFrom) and applies the writes noted since awaitContent (those
    // applied to the content held meanwhile included). False
    // (and `read` left alone) when the ledger no longer waits for it: it was
    // read whole meanwhile, invalidated, or had too many writes to note.
    // Throws on a read error; the ledger is then read whole on the next
    // bringUpToDate.
    bool adopt(SalesLedger& read, SQLite::Database& db);
    // Whether the ledger waits for a content read elsewhere.
    bool awaitsContent() const { return m_awaitingContent; }

    // The copy kept beside the database file, so that an opening need not
    // read every line again. saveCopy writes what the ledger holds under
    // `stamp` (the file's stamp as of the content, see ledger_stamp.h);
    // false when it could not be written. loadCopy, on a ledger of its own (any
    // thread), takes the content of a copy made under exactly `stamp`; false
    // (the ledger left as it was) when the copy carries another stamp, was
    // written by another build, or does not read back whole and sound.
    bool saveCopy(const QString& path, const LedgerStamp& stamp) const;
    bool loadCopy(const QString& path, const LedgerStamp& stamp);
    // Whether this content can be brought in step with the file for a save:
    // read whole (or taken from a copy) and followed on the connection since,
    // with no commit made by another connection meanwhile (PRAGMA
    // data_version), which the change hook cannot see.
    bool inStepForCopy(SQLite::Database& db) const;
    // The stamp of the copy the content was taken from, while no write was
    // applied since (a save under the same stamp would write it again).
    const std::optional<LedgerStamp>& takenFromCopy() const { return m_copyStamp; }

    // In id order.
    const std::vector<Sale>& sales() const { return m_sales; }
    // The date and flags of each sale, beside sales() (same places), small
    // enough to pass over every sale quickly.
    enum SaleFlag : quint8 {
        Deleted = 1,
        Return = 2,
        Quotation = 4,
        Cash = 8, // payment type "cash"
        Customer = 16, // has a customer
        UpdatedAt = 32, // has an update time (kept for returns only, see returnUpdatedAt)
    };
    struct SaleKey {
        qint64 date = 0; // whole seconds since the epoch, as stored
        quint8 flags = 0;
        bool invoice() const { return (flags & (Deleted | Return | Quotation)) == 0; }
        bool counted() const { return invoice(); }
        bool has(SaleFlag flag) const { return (flags & flag) != 0; }
    };
    const std::vector<SaleKey>& saleKeys() const { return m_keys; }
    // The update time of a return (the time it was taken back), when stored.
    std::optional<qint64> returnUpdatedAt(qint64 saleId) const;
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

    // How a sale line is kept, in 24 bytes: its id's low 32 bits (see
    // applyChanges); the number of its (name, category, unit) in a pool of
    // distinct triples, shifted past two flags (deleted; figures kept
    // apart); price and cost in hundredths and the quantities as floats,
    // each only where that gives back the stored double bit for bit. A line
    // where one does not keeps its four doubles apart, `price` holding their
    // place there.
    struct StoredLine {
        quint32 id = 0;
        quint32 textsAndFlags = 0;
        qint32 price = 0;
        qint32 cost = 0;
        float quantity = 0.0f;
        float returned = 0.0f;
    };
    static constexpr quint32 kLineDeleted = 1;
    static constexpr quint32 kFiguresApart = 2;
    static constexpr int kTextsShift = 2;
    struct LineFigures {
        double price = 0.0;
        double cost = 0.0;
        double quantity = 0.0;
        double returned = 0.0;
    };
    LineFigures figuresOf(const StoredLine& line) const
    {
        if (line.textsAndFlags & kFiguresApart)
            return m_apartFigures[size_t(quint32(line.price))];
        return LineFigures{double(line.price) / 100.0, double(line.cost) / 100.0, double(line.quantity),
                           double(line.returned)};
    }
    // A sale's lines, read as Line values.
    class LineRange {
    public:
        class iterator {
        public:
            using value_type = Line;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const SalesLedger* ledger, const StoredLine* at)
                : m_ledger(ledger)
                , m_at(at)
            {
            }
            Line operator*() const { return m_ledger->lineOf(*m_at); }
            iterator& operator++()
            {
                ++m_at;
                return *this;
            }
            iterator operator++(int)
            {
                iterator was = *this;
                ++m_at;
                return was;
            }
            bool operator==(const iterator& other) const { return m_at == other.m_at; }

        private:
            const SalesLedger* m_ledger = nullptr;
            const StoredLine* m_at = nullptr;
        };
        LineRange(const SalesLedger* ledger, const StoredLine* first, size_t count)
            : m_ledger(ledger)
            , m_first(first)
            , m_count(count)
        {
        }
        iterator begin() const { return iterator(m_ledger, m_first); }
        iterator end() const { return iterator(m_ledger, m_first + m_count); }
        size_t size() const { return m_count; }

    private:
        const SalesLedger* m_ledger;
        const StoredLine* m_first;
        size_t m_count;
    };
    LineRange lines(const Sale& sale) const { return LineRange(this, m_lines.data() + sale.firstLine, sale.lineCount); }
    // Hands visit(sale, lines(sale)) every sale of `sales`, in that order.
    // The sales a few places on, then their lines, then their texts, are
    // fetched ahead: sales taken out of their stored order (newest first)
    // put their lines far apart, and a line's texts are anywhere in the
    // pool, so a plain walk mostly waits for memory.
    template <class Visit>
    void forEachSale(std::span<const Sale* const> sales, Visit&& visit) const
    {
        constexpr size_t kSaleAhead = 24;
        constexpr size_t kLinesAhead = 12;
        constexpr size_t kTextsAhead = 6;
        const size_t count = sales.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kSaleAhead < count)
                __builtin_prefetch(sales[i + kSaleAhead]);
            if (i + kLinesAhead < count)
                prefetchLines(*sales[i + kLinesAhead]);
            if (i + kTextsAhead < count)
                prefetchTexts(*sales[i + kTextsAhead]);
            visit(*sales[i], lines(*sales[i]));
        }
    }
    // Hands visit(line) every line of `sales`, in that order (a sale's lines
    // in id order), as forEachSale reads them.
    template <class Visit>
    void forEachLine(std::span<const Sale* const> sales, Visit&& visit) const
    {
        forEachSale(sales, [&visit](const Sale&, const LineRange& lines) {
            for (const Line& line : lines)
                visit(line);
        });
    }
    // What a sale's lines add up to: every line, or the live ones only (as
    // the lists read them back).
    SaleLineTotals lineTotals(const Sale& sale, bool liveOnly) const;
    const std::vector<Product>& products() const { return m_products; }
    // A product's expiry date (whole seconds) and own alert threshold,
    // valid only with its hasExpiryDate and hasAlertThreshold.
    qint64 expiryDate(const Product& product) const;
    double alertThreshold(const Product& product) const;
    // A product's barcode; none when it has none. barcodeAt() makes it from
    // the product's barcodeStart and barcodeSize.
    std::optional<QString> barcode(const Product& product) const;
    QString barcodeAt(quint32 start, quint32 size) const;

    qint32 textCount() const { return qint32(m_textEnds.size()); }
    const QString& text(qint32 id) const;
    // Fetch ahead what a copy of text(id) touches: where the text is kept;
    // with that at hand, the shared header of its characters, just before
    // them (a copy counts itself there). Hints only: nothing is read from
    // them.
    void prefetchText(qint32 id) const
    {
        if (id >= 0 && size_t(id) < m_texts.size())
            __builtin_prefetch(&m_texts[size_t(id)]);
    }
    void prefetchTextHeader(qint32 id) const
    {
        if (id >= 0 && size_t(id) < m_texts.size())
            __builtin_prefetch(reinterpret_cast<const char*>(m_texts[size_t(id)].constData()) - sizeof(QArrayData), 1);
    }
    // The number of a text kept by the ledger, kNoText when it holds none.
    qint32 findText(const QString& text) const;

    // Tests: run at the end of every whole read of the tables, before its
    // content is taken in (on the reading thread).
    void setAfterWholeRead(std::function<void()> hook) { m_afterWholeRead = std::move(hook); }

    // How many full reads and row re-reads were made, and how many times
    // the content was taken from a copy (tests, benchmarks).
    int fullReads() const { return m_fullReads; }
    int copyLoads() const { return m_copyLoads; }
    qint64 rowReads() const { return m_rowReads; }
    // What the ledger holds, in bytes (benchmarks).
    size_t heldBytes() const;

private:
    enum class Table : std::uint8_t { Sales, SaleItems, Products };
    struct Change {
        Table table;
        int op;
        qint64 rowid;
    };
    struct Triple {
        qint32 name = kNoText;
        qint32 category = kNoText;
        qint32 unit = kNoText;
    };
    // A product's rarely set fields.
    struct ProductExtra {
        qint64 id = 0;
        qint64 expiryDate = 0;
        double alertThreshold = 0.0;
    };

    static void onChange(void* self, int op, const char* database, const char* table, long long rowid);
    void readAll(SQLite::Database& db);
    // Reads the whole content; with `chunkRows` > 0 each table in reads of
    // that many rows (by id), checking `cancel` between them (false when
    // set).
    bool readContent(sqlite3* handle, int chunkRows, const std::atomic<bool>* cancel);
    // Exchanges everything read with `other` (not the connection, the hook
    // or the noted writes).
    void swapContent(SalesLedger& other);
    // The texts read so far as QStrings (a whole read keeps only their bytes
    // until its lines are in).
    void materialiseTexts();
    void applyChanges(SQLite::Database& db, std::vector<Change> changes);
    void refreshSale(SQLite::Database& db, qint64 saleId);
    void refreshProduct(SQLite::Database& db, qint64 productId);
    qint32 intern(const char* data, int size);
    // The place of a text's slot, the text kept first when new.
    size_t internSlot(const char* data, int size);
    size_t internSlot(const char* data, int size, quint32 hash);
    // Fetches ahead what looking up a text of this hash reads: its slot;
    // with the slot at hand, the text's end; with both, its bytes. Hints
    // only: nothing is read from them.
    void prefetchSlot(quint32 hash) const;
    void prefetchEnd(quint32 hash) const;
    void prefetchBytes(quint32 hash) const;
    // A text met again and again (a category, a unit): `last` is tried first.
    qint32 internRepeated(const char* data, int size, qint32& last);
    quint32 internTriple(const Triple& triple);
    // One line from a row of kLineColumns; one product from a row of
    // kProductColumns (its rare fields go to `extra`, which it tells of).
    StoredLine readLine(sqlite3_stmt* statement);
    // A line from its values; its texts' bytes (null data for NULL) are
    // interned in the order category, unit, name. `nameHash` is the hash of
    // the name's bytes.
    struct LineTexts {
        const char* name = nullptr;
        int nameSize = 0;
        quint32 nameHash = 0;
        const char* category = nullptr;
        int categorySize = 0;
        const char* unit = nullptr;
        int unitSize = 0;
    };
    StoredLine storedLine(qint64 id, bool deleted, const LineFigures& figures, const LineTexts& texts);
    Product readProduct(sqlite3_stmt* statement, ProductExtra& extra);
    void setExtra(const Product& product, const ProductExtra& extra);
    Line lineOf(const StoredLine& stored) const
    {
        const Triple& texts = m_triples[stored.textsAndFlags >> kTextsShift];
        const LineFigures figures = figuresOf(stored);
        return Line{texts.name,    texts.category, texts.unit,       (stored.textsAndFlags & kLineDeleted) != 0,
                    figures.price, figures.cost,   figures.quantity, figures.returned};
    }
    // Fetches ahead a sale's stored lines; the texts of its lines (their
    // stored lines fetched already). Hints only: nothing is read for them
    // but what they name.
    void prefetchLines(const Sale& sale) const
    {
        const char* at = reinterpret_cast<const char*>(m_lines.data() + sale.firstLine);
        const char* end = reinterpret_cast<const char*>(m_lines.data() + sale.firstLine + sale.lineCount);
        for (; at < end; at += 64)
            __builtin_prefetch(at);
        if (sale.lineCount > 0)
            __builtin_prefetch(end - 1);
    }
    void prefetchTexts(const Sale& sale) const
    {
        const StoredLine* line = m_lines.data() + sale.firstLine;
        for (const StoredLine* end = line + sale.lineCount; line != end; ++line)
            __builtin_prefetch(&m_triples[line->textsAndFlags >> kTextsShift]);
    }
    // The line's figures put in `line`, compactly when they fit.
    void setFigures(StoredLine& line, const LineFigures& figures);
    // The place of a text's slot; kNoSlot when it is not kept.
    static constexpr size_t kNoSlot = ~size_t(0);
    size_t findSlot(std::string_view text, quint32 hash) const;
    std::string_view bytesOf(qint32 id) const
    {
        const size_t start = id == 0 ? 0 : m_textEnds[size_t(id) - 1];
        return std::string_view(m_textBytes.data() + start, m_textEnds[size_t(id)] - start);
    }
    void growTextSlots();
    void growTripleSlots();
    Sale* findSale(qint64 id);
    void appendLine(const StoredLine& line);
    // Puts the lines of every sale next to each other again, in sale order.
    void compactLines();
    void setReturnUpdatedAt(qint64 saleId, std::optional<qint64> at);

    sqlite3* m_handle = nullptr;
    bool m_stale = true;
    // Waiting for a content read elsewhere: writes are noted though stale.
    bool m_awaitingContent = false;
    std::vector<Change> m_changes;
    std::vector<Sale> m_sales;
    std::vector<SaleKey> m_keys;
    // The update times of returns, by sale id.
    std::vector<std::pair<qint64, qint64>> m_returnUpdatedAt;
    // Every sale's lines; a sale read again puts its lines at the end, and
    // the lines it left are dropped by the next compactLines.
    std::vector<StoredLine> m_lines;
    size_t m_droppedLines = 0;
    // Whether a line read since the last full read has an id past 32 bits.
    bool m_wideLineIds = false;
    // The figures of lines that do not fit their compact places.
    std::vector<LineFigures> m_apartFigures;
    std::vector<Product> m_products;
    // Expiry dates and own thresholds, by product id.
    std::vector<ProductExtra> m_productExtras;
    // The products' barcodes, one after another (a product read again puts
    // its barcode at the end; the bytes it left count as dropped until the
    // buffer is packed again).
    std::string m_barcodeBytes;
    size_t m_droppedBarcodeBytes = 0;
    void dropBarcode(const Product& product);
    mutable std::vector<const Product*> m_listOrder;
    mutable bool m_listOrderValid = false;
    double m_countedTotal = 0.0;
    double m_countedProfit = 0.0;
    double m_expectedProfit = 0.0;
    void sumAll();
    // Texts, each once, with an open-addressing table of (hash of its UTF-8
    // bytes, number). The bytes of all of them sit in one buffer (text i
    // ends at m_textEnds[i], starts where i - 1 ends) and are what a text
    // read is compared with; m_texts holds them as QStrings, made for all
    // at once after a whole read's lines (m_textsPending until then).
    std::string m_textBytes;
    std::vector<quint32> m_textEnds;
    bool m_textsPending = false;
    std::vector<QString> m_texts;
    std::vector<bool> m_padded;
    struct TextSlot {
        quint32 hash = 0;
        qint32 id = kNoText;
        // The triple of the last line read with this name: most lines of a
        // name repeat its category and unit.
        qint32 triple = -1;
    };
    std::vector<TextSlot> m_textSlots;
    // The distinct (name, category, unit) triples of the lines, with an
    // open-addressing table of their numbers (-1 empty).
    std::vector<Triple> m_triples;
    std::vector<qint32> m_tripleSlots;
    // The last category and unit met: most lines repeat them.
    qint32 m_lastCategory = kNoText;
    qint32 m_lastUnit = kNoText;
    int m_fullReads = 0;
    int m_copyLoads = 0;
    qint64 m_rowReads = 0;
    // The connection's PRAGMA data_version when the content held began to
    // be read (none while stale): another connection's commit changes it.
    std::optional<qint64> m_followedSince;
    // The same for the content awaited.
    std::optional<qint64> m_awaitedSince;
    // Reads are numbered from 1 as they begin (a whole read on the worker,
    // or awaitContent): the last number given, the content held's and the
    // content awaited's.
    quint64 m_readSeq = 0;
    quint64 m_contentSeq = 0;
    quint64 m_awaitSeq = 0;
    // Writes noted and applied to the content held while another is
    // awaited: the awaited content is owed them too.
    std::vector<Change> m_changesForAdopt;
    // Applies the writes noted to the content held.
    void applyNoted(SQLite::Database& db);
    // The file's stamp when the content began to be awaited.
    std::optional<LedgerStamp> m_awaitedStamp;
    std::optional<LedgerStamp> m_copyStamp;
    std::function<void()> m_afterWholeRead;
    // Whether the content read from a copy holds together (every number
    // names something held), so that no figure reads past a store.
    bool holdsTogether() const;
};

} // namespace mervato::dataops
