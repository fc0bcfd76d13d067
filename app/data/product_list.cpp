/*
 * Stores products compactly: names and barcodes run together in one text buffer, while rows hold
 * numbers, flags and indexes into a string pool and a side table of rarely set fields. Products
 * are appended from models, UTF-8 bytes or another list, and finish() must follow the last append,
 * because it trims the buffers and prepares the lower-cased search text. Reads slice views from
 * the buffer through the offsets in m_starts. Reordering moves texts and rows alike and ends in
 * finish() too. A hash index finds positions by name or trimmed barcode, reading its keys from the
 * list.
 */
#include "product_list.h"

#include "core/utils/barcode_code.h"
#include "core/utils/permutation.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace mervato {

namespace {
// A match found in the joined text cannot run from one field or product into the next unless the
// sought text itself holds one of these characters.
constexpr QChar kFieldSeparator(0x1F);
constexpr QChar kProductSeparator(0x1E);

// Whether QString::toLower leaves `text` as it is: ASCII without capitals
// and Arabic letters (which have no case) are checked by their codes, any
// other text through toLower itself.
bool lowerIsSame(QStringView text)
{
    const auto* in = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    bool plain = true;
    bool capital = false;
    // Branch-free, so that the compiler can vectorise it.
    for (qsizetype i = 0; i < n; ++i) {
        // The subtraction wraps in 16 bits, so one comparison tests both ends of the range: 0x0627
        // gives 0x27 and passes, while 0x05D0 wraps to 0xFFD0 and fails.
        plain &= in[i] < 0x80 || char16_t(in[i] - 0x0600) < 0x100;
        capital |= char16_t(in[i] - u'A') < 26;
    }
    if (plain)
        return !capital;
    return text.toString().toLower() == text;
}

// Appends `field` lower-cased exactly as QString::toLower gives it. A field
// of ASCII and Arabic letters is copied and its ASCII capitals lowered in
// place, without a temporary string; any other field goes through toLower
// (some letters lower to two characters).
void appendLower(QString& text, QStringView field)
{
    const qsizetype n = field.size();
    const auto* in = reinterpret_cast<const char16_t*>(field.data());
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i)
        plain &= in[i] < 0x80 || char16_t(in[i] - 0x0600) < 0x100;
    if (!plain) {
        text += field.toString().toLower();
        return;
    }
    // `field` must not view `text` itself, since the resize may move the characters that `in`
    // points to.
    const qsizetype from = text.size();
    text.resize(from + n);
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + from;
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(in[i] + (char16_t(in[i] - u'A') < 26 ? u'a' - u'A' : 0));
}

// Compares representations, not values: 0.0 and -0.0 differ here although == calls them equal, so
// needsExtra gives a -0.0 price a slot and at() returns it with its sign.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Narrows a text offset, a length or a slot number to the 32 bits kept in the rows and start
// tables. It throws for negative values and for 4294967295 and above instead of wrapping round to
// another product's text.
quint32 checkedOffset(qsizetype at)
{
    if (at < 0 || quint64(at) >= quint64(std::numeric_limits<quint32>::max()))
        throw std::length_error("too many product texts");
    return quint32(at);
}
} // namespace

ProductList::ProductList(const QList<ProductModel>& products)
{
    reserve(products.size());
    for (const ProductModel& product : products)
        append(product);
    finish();
}

// ---- reading -----------------------------------------------------------------------

std::optional<qint64> ProductList::id(qsizetype i) const
{
    const Row& row = m_rows[size_t(i)];
    return row.flags & HasId ? std::optional<qint64>(row.id) : std::nullopt;
}

// The view points into m_text, so it is valid only until the texts are next appended to or
// reordered.
QStringView ProductList::name(qsizetype i) const
{
    return QStringView(m_text).mid(textStart(i), m_rows[size_t(i)].nameLength);
}

// Found by lengths, not by looking for separators, so a separator character inside a name does no
// harm. "Tea" with barcode "12" at offset 0 takes 7 characters: from is 0 + 3 + 1 = 4 and the
// length is 7 - 1 - 4 = 2. A missing barcode and an empty one both read as empty; hasBarcode tells
// them apart.
QStringView ProductList::barcode(qsizetype i) const
{
    if (!hasBarcode(i))
        return {};
    const qsizetype from = textStart(i) + m_rows[size_t(i)].nameLength + 1;
    // The barcode ends before the product's closing separator.
    return QStringView(m_text).mid(from, textStart(i + 1) - 1 - from);
}

std::optional<QString> ProductList::unit(qsizetype i) const
{
    const quint32 unit = m_rows[size_t(i)].unit;
    return unit == kNone ? std::nullopt : std::optional<QString>(m_pool[unit]);
}

// Empty in two cases: the product has no slot in m_extras, or it has one for the sake of some
// other rare field. The expiry date and image URL work the same way.
std::optional<double> ProductList::customAlertThreshold(qsizetype i) const
{
    const quint32 extra = m_rows[size_t(i)].extra;
    return extra == kNone ? std::nullopt : m_extras[extra].customAlertThreshold;
}

std::optional<QDateTime> ProductList::expiryDate(qsizetype i) const
{
    const quint32 extra = m_rows[size_t(i)].extra;
    return extra == kNone ? std::nullopt : m_extras[extra].expiryDate;
}

std::optional<QString> ProductList::imageUrl(qsizetype i) const
{
    const quint32 extra = m_rows[size_t(i)].extra;
    return extra == kNone ? std::nullopt : m_extras[extra].imageUrl;
}

// Maps an offset in the search text to its product: the last one starting at or before the offset.
// With starts 0, 7, 12, offset 7 finds 12 as the first larger start, at index 2, and gives product
// 1. Products before `from` are skipped to shorten the search, so `offset` must not lie before the
// start of `from`.
qsizetype ProductList::searchProductAt(qsizetype offset, qsizetype from) const
{
    const std::vector<quint32>& starts = m_loweredStarts.empty() ? m_starts : m_loweredStarts;
    const auto it = std::upper_bound(starts.begin() + from, starts.end(), quint64(offset),
                                     [](quint64 at, quint32 start) { return at < start; });
    return qsizetype(it - starts.begin()) - 1;
}

// An empty m_loweredStarts is the sign that lowering changed nothing, and then the original texts
// and offsets serve the search as well.
QStringView ProductList::loweredName(qsizetype i) const
{
    if (m_loweredStarts.empty())
        return name(i);
    return QStringView(m_lowered).mid(searchStart(i), m_loweredNameLengths[size_t(i)]);
}

QStringView ProductList::loweredBarcode(qsizetype i) const
{
    if (m_loweredStarts.empty())
        return barcode(i);
    const qsizetype from = searchStart(i) + qsizetype(m_loweredNameLengths[size_t(i)]) + 1;
    return QStringView(m_lowered).mid(from, searchStart(i + 1) - 1 - from);
}

// Optional fields are set only where a flag, an index or a slot says they exist; the rest keep the
// defaults of ProductModel. The barcode comes back in the canonical form it was stored in, which
// may differ from the one appended.
ProductModel ProductList::at(qsizetype i) const
{
    const Row& row = m_rows[size_t(i)];
    ProductModel p;
    if (row.flags & HasId)
        p.id = row.id;
    p.name = name(i).toString();
    p.price = row.price;
    p.costPrice = row.costPrice;
    p.stock = row.stock;
    p.category = m_pool[row.category];
    if (row.unit != kNone)
        p.unit = m_pool[row.unit];
    if (row.flags & HasBarcode)
        p.barcode = barcode(i).toString();
    if (row.flags & HasSupplier)
        p.supplierId = row.supplierId;
    p.isDeleted = row.flags & Deleted;
    p.priceWholesale = row.priceWholesale;
    p.priceHalfWholesale = row.priceHalfWholesale;
    if (row.extra != kNone) {
        const Extra& e = m_extras[row.extra];
        p.imageUrl = e.imageUrl;
        p.syncId = e.syncId;
        p.updatedAt = e.updatedAt;
        p.expiryDate = e.expiryDate;
        p.subUnitName = e.subUnitName;
        p.conversionFactor = e.conversionFactor;
        p.isSubUnit = e.isSubUnit;
        p.subUnitPrice = e.subUnitPrice;
        p.customAlertThreshold = e.customAlertThreshold;
    }
    return p;
}

QList<ProductModel> ProductList::toList() const
{
    QList<ProductModel> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

// ---- building ----------------------------------------------------------------------

bool ProductList::needsExtra(const ProductModel& p)
{
    // A product without a slot gets these fields back from at() as ProductModel's defaults, so
    // each value tested here must equal the default there. A new rare field has to be added here,
    // in extraOf and in at().
    return p.imageUrl || p.syncId || p.updatedAt || p.expiryDate || p.subUnitName || p.conversionFactor != 1
        || p.isSubUnit || !sameBits(p.subUnitPrice, 0.0) || p.customAlertThreshold;
}

ProductList::Extra ProductList::extraOf(const ProductModel& p)
{
    return Extra{.imageUrl = p.imageUrl,
                 .syncId = p.syncId,
                 .updatedAt = p.updatedAt,
                 .expiryDate = p.expiryDate,
                 .subUnitName = p.subUnitName,
                 .conversionFactor = p.conversionFactor,
                 .isSubUnit = p.isSubUnit,
                 .subUnitPrice = p.subUnitPrice,
                 .customAlertThreshold = p.customAlertThreshold};
}

// Returns the number of `text` in m_pool, adding it if new, so that equal categories and units are
// stored once. Numbers are valid only with this list's pool or a copy of it.
quint32 ProductList::pooled(const QString& text)
{
    const QChar* data = text.constData();
    // A buffer met before is recognised by its address, without hashing its characters. The size
    // is compared too, since strings of different lengths can begin at the same address.
    const auto known = m_poolByData.constFind(data);
    if (known != m_poolByData.cend()) {
        const QString& pooledText = m_pool[*known];
        if (pooledText.constData() == data && pooledText.size() == text.size())
            return *known;
    }
    quint32 number = 0;
    const auto it = m_poolIndex.constFind(text);
    if (it != m_poolIndex.cend()) {
        number = quint32(*it);
    } else {
        number = quint32(m_pool.size());
        m_pool.push_back(text);
        m_poolIndex.insert(text, int(number));
    }
    // Only characters of a counted buffer that the pool's own copy shares
    // stay where they are while the list lives (not a literal's, nor raw
    // data someone else frees).
    if (text.data_ptr().isMutable() && m_pool[number].constData() == data)
        m_poolByData.insert(data, number);
    return number;
}

// Brings the row's slot in line with the product: dropped, newly made, or overwritten in place. It
// reads row.extra first, so that must already be kNone or a valid slot number.
void ProductList::setExtra(Row& row, const ProductModel& product)
{
    if (!needsExtra(product)) {
        // A slot left behind is not reused: few products ever drop theirs.
        row.extra = kNone;
        return;
    }
    if (row.extra == kNone) {
        row.extra = checkedOffset(qsizetype(m_extras.size()));
        m_extras.push_back(extraOf(product));
    } else {
        m_extras[row.extra] = extraOf(product);
    }
}

// The figures of a row that are the product's own numbers.
void ProductList::copyFigures(Row& row, const ProductModel& p)
{
    // The 0 for a missing id or supplier is only a filler. HasId and HasSupplier decide whether it
    // counts, so a real id of 0 is still told from none.
    row.id = p.id.value_or(0);
    row.price = p.price;
    row.costPrice = p.costPrice;
    row.stock = p.stock;
    row.priceWholesale = p.priceWholesale;
    row.priceHalfWholesale = p.priceHalfWholesale;
    row.supplierId = p.supplierId.value_or(0);
}

// Fills all but the texts: nameLength and HasBarcode are left to the code that writes the name and
// barcode into the buffer.
ProductList::Row ProductList::rowOf(const ProductModel& p)
{
    Row row;
    copyFigures(row, p);
    row.category = pooled(p.category);
    row.unit = p.unit ? pooled(*p.unit) : kNone;
    row.flags = quint8((p.id ? HasId : 0) | (p.supplierId ? HasSupplier : 0) | (p.isDeleted ? Deleted : 0));
    setExtra(row, p);
    return row;
}

void ProductList::reserve(qsizetype products, qsizetype textChars)
{
    m_rows.reserve(size_t(products));
    // One entry more than there are products, because the end of the last product is kept as a
    // start too.
    m_starts.reserve(size_t(products) + 1);
    if (textChars > 0)
        m_text.reserve(textChars);
}

// Writes name, separator, barcode, separator, then the row and the offset where the next product
// will begin. m_rows and m_starts must grow together, or the later products would read each
// other's texts.
void ProductList::appendTexts(Row& row, QStringView name, const QString* barcode)
{
    m_text.append(name);
    row.nameLength = checkedOffset(name.size());
    m_text.append(kFieldSeparator);
    if (barcode) {
        const qsizetype from = m_text.size();
        m_text.append(*barcode);
        // Rewritten in place within the same length, and only after the append, which may have
        // moved the buffer. A null barcode leaves the flag unset, while an empty one sets it.
        barcodes::canonicalize(m_text.data() + from, m_text.data() + m_text.size());
        row.flags |= HasBarcode;
    }
    m_text.append(kProductSeparator);
    m_rows.push_back(row);
    m_starts.push_back(checkedOffset(m_text.size()));
}

void ProductList::append(const ProductModel& product)
{
    append(product, product.name, product.barcode ? &*product.barcode : nullptr);
}

void ProductList::append(const ProductModel& product, QStringView name, const QString* barcode)
{
    Row row = rowOf(product);
    appendTexts(row, name, barcode);
}

// Takes the name and barcode from the bytes and ignores those in `product`, which saves making
// temporary strings. A null barcodeData means no barcode; a null nameData stands for an empty name
// and needs a nameSize of 0.
void ProductList::appendUtf8(const ProductModel& product, const char* nameData, qsizetype nameSize,
                             const char* barcodeData, qsizetype barcodeSize)
{
    Row row = rowOf(product);
    // Decoded straight into the buffer, as QString::fromUtf8 decodes (a
    // leading byte order mark is dropped, a bad byte becomes U+FFFD).
    const auto decode = [this](const char* data, qsizetype size) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const qsizetype from = m_text.size();
        // requiredSpace is an upper bound, so the buffer is first grown to it and then cut back to
        // where the decoder stopped. The characters actually written are the length returned.
        m_text.resize(from + utf8.requiredSpace(size));
        QChar* end = utf8.appendToBuffer(m_text.data() + from, QByteArrayView(data, size));
        m_text.resize(end - m_text.constData());
        return m_text.size() - from;
    };
    row.nameLength = checkedOffset(decode(nameData ? nameData : "", nameSize));
    m_text.append(kFieldSeparator);
    if (barcodeData) {
        const qsizetype length = decode(barcodeData, barcodeSize);
        barcodes::canonicalize(m_text.data() + m_text.size() - length, m_text.data() + m_text.size());
        row.flags |= HasBarcode;
    }
    m_text.append(kProductSeparator);
    m_rows.push_back(row);
    m_starts.push_back(checkedOffset(m_text.size()));
}

void ProductList::appendFrom(const ProductList& other, qsizetype i)
{
    Row row = other.m_rows[size_t(i)];
    // appendTexts sets the flag again if there is a barcode.
    row.flags &= quint8(~HasBarcode);
    // Pool and slot numbers mean something only within their own list, so both are translated: the
    // strings are pooled here and the rare fields copied to a new slot.
    row.category = pooled(other.m_pool[row.category]);
    if (row.unit != kNone)
        row.unit = pooled(other.m_pool[row.unit]);
    if (row.extra != kNone) {
        const Extra& extra = other.m_extras[row.extra];
        row.extra = checkedOffset(qsizetype(m_extras.size()));
        m_extras.push_back(extra);
    }
    const QString barcode = other.barcode(i).toString();
    appendTexts(row, other.name(i), other.hasBarcode(i) ? &barcode : nullptr);
}

// Copies each product's whole slice, separators included, and builds matching starts from 0.
// Position k of the result holds the product that was at order[k].
std::pair<QString, std::vector<quint32>> ProductList::textsInOrder(const std::vector<qsizetype>& order) const
{
    std::pair<QString, std::vector<quint32>> out;
    auto& [text, starts] = out;
    text.reserve(m_text.size());
    starts.reserve(order.size() + 1);
    starts.push_back(0);
    for (const qsizetype from : order) {
        text.append(QStringView(m_text).mid(textStart(from), textStart(from + 1) - textStart(from)));
        starts.push_back(checkedOffset(text.size()));
    }
    return out;
}

// Makes a new list and leaves this one as it was. `order` may name only some of the products; the
// pool and the rare fields are still copied whole, so that the numbers in the rows stay right.
ProductList ProductList::reordered(const std::vector<qsizetype>& order) const
{
    ProductList out;
    // The same numbers for categories, units and rare fields.
    out.m_pool = m_pool;
    out.m_poolIndex = m_poolIndex;
    out.m_extras = m_extras;
    out.m_rows.reserve(order.size());
    for (const qsizetype from : order)
        out.m_rows.push_back(m_rows[size_t(from)]);
    std::tie(out.m_text, out.m_starts) = textsInOrder(order);
    out.finish();
    return out;
}

// Unlike reordered, this needs `order` to hold each position exactly once; the assertion checks
// only the count, and only in debug builds. Views taken earlier are no longer valid afterwards.
void ProductList::putInOrder(const std::vector<qsizetype>& order)
{
    Q_ASSERT(order.size() == m_rows.size());
    m_lowered.clear();
    std::tie(m_text, m_starts) = textsInOrder(order);
    // The rows must follow the same order as the texts just rebuilt, since nameLength is read
    // against the new starts.
    permuteInPlace(m_rows, order.size(), [&order](size_t i) { return order[i]; });
    finish();
}

// Safe to repeat, as the search data is rebuilt from m_text each time. The text is squeezed before
// it is shared, so both strings keep the same trimmed buffer.
void ProductList::finish()
{
    m_rows.shrink_to_fit();
    m_starts.shrink_to_fit();
    m_extras.shrink_to_fit();
    m_text.squeeze();
    m_lowered.clear();
    m_loweredStarts.clear();
    m_loweredNameLengths.clear();
    // Lowering changes nothing in most shops: the search text is the
    // buffer itself, sharing its characters.
    bool same = true;
    for (qsizetype i = 0; same && i < size(); ++i)
        same = lowerIsSame(name(i)) && lowerIsSame(barcode(i));
    if (same) {
        m_lowered = m_text;
        return;
    }
    m_lowered.reserve(m_text.size());
    // Lowering can lengthen a text, so offsets may drift away from those in m_text and the search
    // text needs starts and name lengths of its own.
    m_loweredStarts.reserve(m_rows.size() + 1);
    m_loweredStarts.push_back(0);
    m_loweredNameLengths.reserve(m_rows.size());
    for (qsizetype i = 0; i < size(); ++i) {
        appendLower(m_lowered, name(i));
        // Measured before the separator is added, from the start of this product to the end of its
        // lowered name.
        m_loweredNameLengths.push_back(checkedOffset(m_lowered.size() - qsizetype(m_loweredStarts.back())));
        m_lowered.append(kFieldSeparator);
        appendLower(m_lowered, barcode(i));
        m_lowered.append(kProductSeparator);
        m_loweredStarts.push_back(checkedOffset(m_lowered.size()));
    }
    m_lowered.squeeze();
}

// ---- in place ----------------------------------------------------------------------

bool ProductList::sameTexts(qsizetype i, const ProductModel& p) const
{
    const Row& row = m_rows[size_t(i)];
    return name(i) == p.name && hasBarcode(i) == p.barcode.has_value() && (!p.barcode || barcode(i) == *p.barcode)
        && m_pool[row.category] == p.category && (row.unit != kNone) == p.unit.has_value()
        && (!p.unit || m_pool[row.unit] == *p.unit);
}

// HasBarcode is carried over from the row because the text in the buffer stays; the other flags
// are taken from `p`. The search text needs no rebuilding.
void ProductList::setValues(qsizetype i, const ProductModel& p)
{
    Row& row = m_rows[size_t(i)];
    copyFigures(row, p);
    row.flags = quint8((row.flags & HasBarcode) | (p.id ? HasId : 0) | (p.supplierId ? HasSupplier : 0)
                       | (p.isDeleted ? Deleted : 0));
    setExtra(row, p);
}

// An estimate from capacities: the two hash tables of the pool are not counted.
size_t ProductList::heldBytes() const
{
    size_t bytes = m_rows.capacity() * sizeof(Row) + m_starts.capacity() * sizeof(quint32)
        + size_t(m_text.capacity()) * sizeof(QChar) + m_extras.capacity() * sizeof(Extra)
        + m_pool.capacity() * sizeof(QString)
        + (m_loweredStarts.capacity() + m_loweredNameLengths.capacity()) * sizeof(quint32);
    // When finish() found nothing to lower, both strings share one buffer, which must be counted
    // once.
    if (m_lowered.constData() != m_text.constData())
        bytes += size_t(m_lowered.capacity()) * sizeof(QChar);
    for (const QString& text : m_pool)
        bytes += size_t(text.capacity()) * sizeof(QChar);
    for (const Extra& extra : m_extras) {
        for (const auto* text : {&extra.imageUrl, &extra.syncId, &extra.subUnitName})
            bytes += *text ? size_t((*text)->capacity()) * sizeof(QChar) : 0;
    }
    return bytes;
}

// ---- positions by text -------------------------------------------------------------

ProductTextIndex::ProductTextIndex(const ProductList& list, Key key)
    : m_list(&list)
    , m_key(key)
{
    // A power of two lets the mask replace a division, and at least twice the product count leaves
    // half the slots free, which is what ends the probing loops. For 20 products, 16 doubles to 32
    // and then 64, as 40 are needed.
    size_t room = 16;
    while (room < size_t(list.size()) * 2)
        room *= 2;
    m_slots.assign(room, -1);
    const size_t mask = room - 1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (key == Key::TrimmedBarcode && !list.hasBarcode(i))
            continue;
        const QStringView text = keyOf(i);
        if (key == Key::TrimmedBarcode && text.isEmpty())
            continue;
        for (size_t at = qHash(text) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] < 0) {
                m_slots[at] = qint32(i);
                break;
            }
            if (keyOf(m_slots[at]) == text)
                break; // the first product with that text stays
        }
    }
}

QStringView ProductTextIndex::keyOf(qsizetype position) const
{
    return m_key == Key::Name ? m_list->name(position) : m_list->barcode(position).trimmed();
}

// Returns the position, or -1 if there is none or the index was built without a list. A free slot
// ends the search, because the constructor would have put the text there. `text` is compared as
// given, so a barcode must be trimmed by the caller.
int ProductTextIndex::find(QStringView text) const
{
    if (!m_list || m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = qHash(text) & mask; m_slots[at] >= 0; at = (at + 1) & mask) {
        if (keyOf(m_slots[at]) == text)
            return m_slots[at];
    }
    return -1;
}

} // namespace mervato
