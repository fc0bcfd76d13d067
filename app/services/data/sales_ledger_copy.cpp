// The sales ledger's copy beside the database file: what the ledger holds,
// store by store as it sits in memory, after a header that names the build's
// layout and the file's stamp, each store followed by a checksum of its
// bytes. A copy that carries another stamp, was made by a build with another
// layout, ends early, fails a checksum or names something it does not hold
// is not taken.
#include "core/utils/whole_file.h"
#include "services/data/sales_ledger.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <type_traits>

namespace mervato::dataops {

namespace {

constexpr char kMagic[8] = {'M', 'V', 'L', 'E', 'D', 'G', 'E', 'R'};
// Raised whenever what a store holds changes meaning.
constexpr quint32 kFormat = 2;

// A fast 64-bit checksum of a store's bytes (four independent lanes of
// multiply and rotate over 8-byte words, then the tail).
quint64 checksum(const char* data, size_t size)
{
    constexpr quint64 p1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 p2 = 0xC2B2AE3D27D4EB4FULL;
    const auto rotl = [](quint64 v, int r) { return (v << r) | (v >> (64 - r)); };
    quint64 lanes[4] = {p1 + p2, p2, 0, 0 - p1};
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int l = 0; l < 4; ++l) {
            quint64 word;
            std::memcpy(&word, data + at + size_t(l) * 8, 8);
            lanes[l] = rotl(lanes[l] + word * p2, 31) * p1;
        }
    }
    quint64 h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18) + quint64(size);
    for (; at < size; ++at)
        h = rotl(h ^ (quint64(quint8(data[at])) * p1), 11) * p2;
    h ^= h >> 33;
    h *= p2;
    h ^= h >> 29;
    return h;
}

// The sizes of what the copy holds as bytes: a build that lays them out
// otherwise writes another signature.
quint64 layoutSignature()
{
    using L = SalesLedger;
    const quint64 sizes[] = {sizeof(L::Sale),        sizeof(L::SaleKey), sizeof(L::StoredLine),
                             sizeof(L::LineFigures), sizeof(L::Product), sizeof(std::pair<qint64, qint64>),
                             sizeof(qint32)};
    return checksum(reinterpret_cast<const char*>(sizes), sizeof sizes);
}

// What is written and read as its bytes: plain values (a pair of numbers
// included, which the standard does not call trivially copyable).
template <class T>
constexpr bool kPlain =
    std::is_trivially_copy_constructible_v<T>&& std::is_trivially_destructible_v<T>&& std::is_standard_layout_v<T>;

class Writer {
public:
    explicit Writer(QIODevice& out)
        : m_out(out)
    {
    }
    void raw(const void* data, size_t size)
    {
        if (m_ok && size > 0)
            m_ok = m_out.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    }
    template <class T>
    void value(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        raw(&v, sizeof v);
    }
    // A store: its element count, its bytes, their checksum.
    void store(const void* data, size_t count, size_t elementSize)
    {
        const size_t bytes = count * elementSize;
        value(quint64(count));
        raw(data, bytes);
        value(checksum(static_cast<const char*>(data), bytes));
    }
    template <class T>
    void store(const std::vector<T>& v)
    {
        static_assert(kPlain<T>);
        store(v.data(), v.size(), sizeof(T));
    }
    void store(const std::string& s) { store(s.data(), s.size(), 1); }
    bool ok() const { return m_ok; }

private:
    QIODevice& m_out;
    bool m_ok = true;
};

class Reader {
public:
    explicit Reader(QIODevice& in)
        : m_in(in)
        , m_left(in.size() - in.pos())
    {
    }
    bool raw(void* data, size_t size)
    {
        if (!m_ok || qint64(size) > m_left) {
            m_ok = false;
            return false;
        }
        if (size > 0 && m_in.read(static_cast<char*>(data), qint64(size)) != qint64(size))
            m_ok = false;
        m_left -= qint64(size);
        return m_ok;
    }
    template <class T>
    bool value(T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return raw(&v, sizeof v);
    }
    template <class Container>
    bool store(Container& c)
    {
        using T = typename Container::value_type;
        static_assert(kPlain<T>);
        quint64 count = 0;
        if (!value(count) || count > quint64(m_left) / sizeof(T)) {
            m_ok = false;
            return false;
        }
        c.resize(size_t(count));
        quint64 sum = 0;
        if (!raw(c.data(), size_t(count) * sizeof(T)) || !value(sum)
            || sum != checksum(reinterpret_cast<const char*>(c.data()), size_t(count) * sizeof(T)))
            m_ok = false;
        return m_ok;
    }
    bool atEnd() const { return m_ok && m_left == 0; }

private:
    QIODevice& m_in;
    qint64 m_left;
    bool m_ok = true;
};

void writeStamp(Writer& w, const LedgerStamp& stamp)
{
    w.value(stamp.device);
    w.value(stamp.inode);
    w.value(stamp.size);
    w.value(stamp.modifiedNs);
    w.value(stamp.changedNs);
    w.store(stamp.header.constData(), size_t(stamp.header.size()), 1);
}

bool readStamp(Reader& r, LedgerStamp& stamp)
{
    return r.value(stamp.device) && r.value(stamp.inode) && r.value(stamp.size) && r.value(stamp.modifiedNs)
        && r.value(stamp.changedNs) && r.store(stamp.header);
}

bool isPowerOfTwoOrNone(size_t n)
{
    return (n & (n - 1)) == 0;
}

} // namespace

bool SalesLedger::saveCopy(const QString& path, const LedgerStamp& stamp) const
{
    QSaveFile file(path);
    if (!wholefile::openToReplace(file))
        return false;
    Writer w(file);
    w.raw(kMagic, sizeof kMagic);
    w.value(kFormat);
    w.value(layoutSignature());
    writeStamp(w, stamp);
    w.store(m_sales);
    w.store(m_keys);
    w.store(m_returnUpdatedAt);
    w.store(m_lines);
    w.store(m_apartFigures);
    w.store(m_products);
    w.store(m_productExtras);
    w.store(m_barcodeBytes);
    w.store(m_textBytes);
    w.store(m_textEnds);
    w.store(m_textSlots);
    w.store(m_triples);
    w.store(m_tripleSlots);
    w.value(quint64(m_droppedLines));
    w.value(quint64(m_droppedBarcodeBytes));
    w.value(quint8(m_wideLineIds));
    if (!w.ok()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SalesLedger::loadCopy(const QString& path, const LedgerStamp& stamp)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Reader r(file);
    char magic[sizeof kMagic] = {};
    quint32 format = 0;
    quint64 layout = 0;
    LedgerStamp stored;
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !r.value(format)
        || format != kFormat || !r.value(layout) || layout != layoutSignature() || !readStamp(r, stored))
        return false;
    if (stored != stamp)
        return false;
    SalesLedger read;
    quint64 droppedLines = 0;
    quint64 droppedBarcodeBytes = 0;
    quint8 wideLineIds = 0;
    if (!r.store(read.m_sales) || !r.store(read.m_keys) || !r.store(read.m_returnUpdatedAt) || !r.store(read.m_lines)
        || !r.store(read.m_apartFigures) || !r.store(read.m_products) || !r.store(read.m_productExtras)
        || !r.store(read.m_barcodeBytes) || !r.store(read.m_textBytes) || !r.store(read.m_textEnds)
        || !r.store(read.m_textSlots) || !r.store(read.m_triples) || !r.store(read.m_tripleSlots)
        || !r.value(droppedLines) || !r.value(droppedBarcodeBytes) || !r.value(wideLineIds) || !r.atEnd())
        return false;
    read.m_droppedLines = size_t(droppedLines);
    read.m_droppedBarcodeBytes = size_t(droppedBarcodeBytes);
    read.m_wideLineIds = wideLineIds != 0;
    if (!read.holdsTogether())
        return false;
    read.m_texts.clear();
    read.m_padded.clear();
    read.materialiseTexts();
    read.sumAll();
    read.m_copyStamp = stamp;
    swapContent(read);
    return true;
}

bool SalesLedger::holdsTogether() const
{
    const size_t texts = m_textEnds.size();
    const auto isText = [texts](qint32 id) { return id == kNoText || (id >= 0 && size_t(id) < texts); };
    for (size_t i = 0; i < texts; ++i) {
        if (m_textEnds[i] < (i == 0 ? 0 : m_textEnds[i - 1]))
            return false;
    }
    if ((texts == 0 ? 0 : m_textEnds.back()) != m_textBytes.size())
        return false;
    // Open addressing needs a power of two with a free slot.
    if (!isPowerOfTwoOrNone(m_textSlots.size()) || !isPowerOfTwoOrNone(m_tripleSlots.size()))
        return false;
    if (!m_textSlots.empty() && texts >= m_textSlots.size())
        return false;
    if (m_textSlots.empty() && texts > 0)
        return false;
    for (const TextSlot& slot : m_textSlots) {
        if (!isText(slot.id) || slot.triple < -1 || (slot.triple >= 0 && size_t(slot.triple) >= m_triples.size()))
            return false;
    }
    for (const Triple& t : m_triples) {
        if (!isText(t.name) || !isText(t.category) || !isText(t.unit))
            return false;
    }
    if (!m_tripleSlots.empty() ? m_triples.size() >= m_tripleSlots.size() : !m_triples.empty())
        return false;
    for (qint32 slot : m_tripleSlots) {
        if (slot < -1 || (slot >= 0 && size_t(slot) >= m_triples.size()))
            return false;
    }
    if (m_sales.size() != m_keys.size() || m_droppedLines > m_lines.size()
        || m_droppedBarcodeBytes > m_barcodeBytes.size())
        return false;
    for (size_t i = 0; i < m_sales.size(); ++i) {
        const Sale& sale = m_sales[i];
        if ((i > 0 && m_sales[i - 1].id >= sale.id) || quint64(sale.firstLine) + sale.lineCount > m_lines.size())
            return false;
    }
    for (const StoredLine& line : m_lines) {
        if ((line.textsAndFlags >> kTextsShift) >= m_triples.size())
            return false;
        if ((line.textsAndFlags & kFiguresApart) && quint32(line.price) >= m_apartFigures.size())
            return false;
    }
    for (size_t i = 0; i < m_products.size(); ++i) {
        const Product& p = m_products[i];
        if ((i > 0 && m_products[i - 1].id >= p.id) || !isText(p.name) || !isText(p.trimmedName) || !isText(p.category)
            || !isText(p.unit) || (p.hasBarcode && quint64(p.barcodeStart) + p.barcodeSize > m_barcodeBytes.size()))
            return false;
    }
    const auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    const auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
    return std::is_sorted(m_productExtras.begin(), m_productExtras.end(), byId)
        && std::is_sorted(m_returnUpdatedAt.begin(), m_returnUpdatedAt.end(), byFirst);
}

std::optional<qint64> SalesLedger::dataVersion(sqlite3* handle)
{
    sqlite3_stmt* st = nullptr;
    std::optional<qint64> version;
    if (sqlite3_prepare_v2(handle, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

bool SalesLedger::inStepForCopy(SQLite::Database& db) const
{
    return !m_stale && !m_awaitingContent && followsEveryCommit(db);
}

} // namespace mervato::dataops
