/*
 * Turns a loaded product list into the rows a screen shows: the index answers each filter with
 * positions, and the model reads its roles through such positions. rebuild() writes the searchable
 * text of all products into one buffer and notes where each product starts, so that the offset of
 * a hit leads back to a product. filter() marks the hits, then walks a cached sort order and keeps
 * what passes. The caches describe the list as it was when read, so a change of stock or price in
 * place needs valuesChanged(), and a change of names, barcodes or categories needs rebuild().
 */
#include "product_list_model.h"

#include "services/pdf/pdf_utils.h"

#include <QFileInfo>
#include <QStringMatcher>
#include <QUrl>
#include <algorithm>
#include <numeric>

namespace mervato {

namespace {
// One ends a field and the other a product in the search buffer, so a query without them cannot
// match across two neighbours.
constexpr QChar kFieldSeparator(0x1F);
constexpr QChar kProductSeparator(0x1E);
constexpr qint64 kExpiringSeconds = 30LL * 24 * 60 * 60;
} // namespace

StockState stockStateOf(const ProductModel& product, double shopThreshold)
{
    if (product.stock <= 0)
        return StockState::Out;
    // With a shop limit of 10, a stock of 5 is low, but a product whose own limit is 3 is normal
    // at 5.
    const double limit = product.customAlertThreshold.value_or(shopThreshold);
    return product.stock <= limit ? StockState::Low : StockState::Normal;
}

QString stockStateName(StockState state)
{
    // Without a default case the compiler can warn when a new state is not handled here.
    switch (state) {
    case StockState::Out: return QStringLiteral("out");
    case StockState::Low: return QStringLiteral("low");
    case StockState::Normal: break;
    }
    return QStringLiteral("normal");
}

ExpiryState expiryStateOf(const ProductModel& product, const QDateTime& now)
{
    if (!product.expiryDate || !product.expiryDate->isValid())
        return ExpiryState::None;
    if (*product.expiryDate < now)
        return ExpiryState::Expired;
    // Both comparisons are strict: a date equal to `now` is expiring, not expired, and one exactly
    // 30 days ahead is already later.
    if (*product.expiryDate < now.addSecs(kExpiringSeconds))
        return ExpiryState::Expiring;
    return ExpiryState::Later;
}

QString expiryStateName(ExpiryState state)
{
    switch (state) {
    case ExpiryState::None: return QString();
    case ExpiryState::Expired: return QStringLiteral("expired");
    case ExpiryState::Expiring: return QStringLiteral("expiring");
    case ExpiryState::Later: break;
    }
    return QStringLiteral("later");
}

// ---- index -------------------------------------------------------------------

namespace {

// Appends `field` lower-cased exactly as QString::toLower gives it. A field
// of ASCII and Arabic letters (which have no case) is copied and its ASCII
// capitals lowered in place, without a temporary string; any other field
// goes through toLower (some letters lower to two characters).
void appendLower(QString& text, const QString& field)
{
    const qsizetype n = field.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(field.constData());
    // Branch-free loops, so that the compiler can vectorise them.
    bool plain = true;
    // The cast wraps values below 0x0600 to large numbers, so one comparison tests both ends of
    // 0x0600..0x06FF: 0x05FF becomes 0xFFFF and fails.
    for (qsizetype i = 0; i < n; ++i)
        plain &= in[i] < 0x80 || char16_t(in[i] - 0x0600) < 0x100;
    if (!plain) {
        text += field.toLower();
        return;
    }
    // The pointer is taken after resize(), which may move the buffer.
    const qsizetype from = text.size();
    text.resize(from + n);
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + from;
    // The same wrap picks out the capitals: 'A' gives 0 and gains 32, 'a' gives 32 and stays, '@'
    // wraps to 0xFFFF and stays.
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(in[i] + (char16_t(in[i] - u'A') < 26 ? u'a' - u'A' : 0));
}

// Stable ascending order of the positions 0..n-1 by `keys`, into `up`;
// into `down` (when given) the descending order that keeps equal keys in
// position order, as a stable sort by the reversed key gives.
template <class Key, class Less>
void sortByKeys(const std::vector<Key>& keys, Less less, std::vector<int>& up, std::vector<int>* down)
{
    const size_t n = keys.size();
    // Each key travels with its position, so the sort compares without looking keys up by
    // position.
    std::vector<std::pair<Key, int>> pairs;
    pairs.reserve(n);
    for (size_t i = 0; i < n; ++i)
        pairs.emplace_back(keys[i], int(i));
    std::stable_sort(pairs.begin(), pairs.end(), [&less](const std::pair<Key, int>& a, const std::pair<Key, int>& b) {
        return less(a.first, b.first);
    });
    up.resize(n);
    for (size_t i = 0; i < n; ++i)
        up[i] = pairs[i].second;
    if (!down)
        return;
    // The runs of equal keys, last run first, each in its own order.
    down->clear();
    down->reserve(n);
    size_t end = n;
    while (end > 0) {
        size_t begin = end - 1;
        // In sorted order the left key is never the greater, so "not less" means equal. Keys 5, 7,
        // 5 sort to positions 0, 2, 1; the runs are {0, 2} and {1}, so `down` becomes 1, 0, 2,
        // where a plain reversal would give 1, 2, 0.
        while (begin > 0 && !less(pairs[begin - 1].first, pairs[begin].first))
            --begin;
        for (size_t i = begin; i < end; ++i)
            down->push_back(pairs[i].second);
        end = begin;
    }
}

} // namespace

ProductIndex::ProductIndex() = default;

ProductIndex::ProductIndex(Options options)
    : m_options(options)
{
}

// Drops every cache before the null check, so a null list leaves a valid empty index. m_categoryAt
// has to go with the old list, because its keys are addresses inside that list's texts and could
// be reused by other texts.
void ProductIndex::rebuild(Products products)
{
    m_products = std::move(products);
    const QList<ProductModel>* list = m_products.get();
    const qsizetype n = list ? list->size() : 0;
    m_text.clear();
    // The extra entry lets the text of product i run from m_starts[i] to m_starts[i + 1] for the
    // last product as well.
    m_starts.assign(size_t(n) + 1, 0);
    m_categoryOf.assign(size_t(n), 0);
    m_inStock.assign(size_t(n), 0);
    m_categoryIds.clear();
    m_categoryAt.clear();
    m_loaded.resize(size_t(n));
    std::iota(m_loaded.begin(), m_loaded.end(), 0);
    for (int s = 0; s < kSorts; ++s) {
        m_ascending[s].clear();
        m_descending[s].clear();
        m_haveAscending[s] = false;
    }
    m_haveLast = false;
    if (!list)
        return;
    // The 2 stands for the separator after the name and the one after the product. This is a
    // capacity only: lower-casing can lengthen a text, and the buffer then grows.
    qsizetype chars = 0;
    for (const ProductModel& p : *list)
        chars += p.name.size() + (m_options.searchCategory ? p.category.size() + 1 : 0)
            + (p.barcode ? p.barcode->size() : 0) + 2;
    m_text.reserve(chars);
    for (qsizetype i = 0; i < n; ++i) {
        const ProductModel& p = list->at(i);
        m_starts[size_t(i)] = m_text.size();
        appendLower(m_text, p.name);
        m_text += kFieldSeparator;
        if (m_options.searchCategory) {
            appendLower(m_text, p.category);
            m_text += kFieldSeparator;
        }
        if (p.barcode)
            appendLower(m_text, *p.barcode);
        m_text += kProductSeparator;
        // The id comes from the category as written, so the category filter minds case while the
        // text search does not.
        m_categoryOf[size_t(i)] = categoryId(p.category);
        m_inStock[size_t(i)] = p.stock > 0;
    }
    m_starts[size_t(n)] = m_text.size();
}

// Reads the new stock through the held list, so the change must already be in that list. Positions
// outside it are skipped. The search text and the order by name stay as they are.
void ProductIndex::valuesChanged(const std::vector<int>& positions)
{
    if (!m_products)
        return;
    for (int i : positions) {
        if (i >= 0 && size_t(i) < m_inStock.size())
            m_inStock[size_t(i)] = m_products->at(i).stock > 0;
    }
    // The orders by stock and by price are made again on their next use.
    for (const Sort sort : {Sort::Stock, Sort::Price}) {
        m_ascending[int(sort)].clear();
        m_descending[int(sort)].clear();
        m_haveAscending[int(sort)] = false;
    }
    // The last result may hold products that are now out of stock or in an outdated order, so it
    // must not be narrowed.
    m_haveLast = false;
}

int ProductIndex::categoryId(const QString& category)
{
    // Loaded lists share one text per distinct category: most products are
    // placed by the address and length of their text, without hashing it.
    // Equal texts held apart still meet in m_categoryIds. Addresses stay
    // valid while the list is held.
    const std::pair<const QChar*, qsizetype> at(category.constData(), category.size());
    const auto known = m_categoryAt.find(at);
    if (known != m_categoryAt.end())
        return known->second;
    auto it = m_categoryIds.constFind(category);
    // The id is the number of categories known so far: 0, then 1, and so on. Ids are thus never
    // negative, which leaves -1 and -2 free for filter().
    if (it == m_categoryIds.cend())
        it = m_categoryIds.insert(category, int(m_categoryIds.size()));
    // Stored for a text found by hash too, so the next product sharing that address skips the
    // hash.
    m_categoryAt.emplace(at, *it);
    return *it;
}

// The pointer leads into the index's own vectors, so use it before the next rebuild() or
// valuesChanged(). Except for Sort::Loaded a list must be held, which filter() checks first.
std::pair<const std::vector<int>*, bool> ProductIndex::order(Sort sort, bool ascending)
{
    if (sort == Sort::Loaded)
        return {&m_loaded, false};
    const QList<ProductModel>& list = *m_products;
    const int s = int(sort);
    if (!m_haveAscending[s]) {
        // Both directions at once: the descending one is a walk over the
        // sorted keys. Names compare by character code.
        std::vector<int>* down = m_options.stableDescending ? &m_descending[s] : nullptr;
        if (sort == Sort::Name) {
            // Views into the names of the held list: the sort copies no text.
            std::vector<QStringView> keys;
            keys.reserve(size_t(list.size()));
            for (const ProductModel& p : list)
                keys.emplace_back(p.name);
            sortByKeys(
                keys, [](QStringView a, QStringView b) { return a.compare(b, Qt::CaseSensitive) < 0; }, m_ascending[s],
                down);
        } else {
            std::vector<double> keys;
            keys.reserve(size_t(list.size()));
            for (const ProductModel& p : list)
                keys.push_back(sort == Sort::Stock ? p.stock : p.price);
            sortByKeys(
                keys, [](double a, double b) { return a < b; }, m_ascending[s], down);
        }
        // A flag, not the vector's size, tells that the order is made, since an empty list has an
        // empty order.
        m_haveAscending[s] = true;
    }
    if (ascending)
        return {&m_ascending[s], false};
    // One vector serves both directions here; walking it backwards also reverses products with
    // equal keys.
    if (!m_options.stableDescending)
        return {&m_ascending[s], true};
    return {&m_descending[s], false};
}

// Looks at one product's slice of the buffer, separators included, so the needle must be
// lower-cased and hold no separator.
bool ProductIndex::textMatches(int position, const QString& needle) const
{
    const qsizetype from = m_starts[size_t(position)];
    const qsizetype to = m_starts[size_t(position) + 1];
    return QStringView(m_text).mid(from, to - from).contains(needle);
}

// Lowers each field on its own, which is slower than the buffer but keeps a separator in the
// needle from matching one the index put there.
bool ProductIndex::fieldsMatch(const ProductModel& p, const QString& needle) const
{
    return p.name.toLower().contains(needle) || (m_options.searchCategory && p.category.toLower().contains(needle))
        || (p.barcode && p.barcode->toLower().contains(needle));
}

// Works in one of two ways: it narrows the last result, or it marks text hits over the whole
// buffer and walks the sort order past the category, stock and text tests. Neither sorts the
// result, since both keep an order already made. The outcome is then stored with its settings for
// the next call.
std::vector<int> ProductIndex::filter(const std::optional<QString>& category, const QString& query, Sort sort,
                                      bool ascending, bool inStockOnly)
{
    std::vector<int> out;
    if (!m_products)
        return out;
    // Fixing the direction also lets a repeated call that differs only in `ascending` match the
    // stored settings.
    if (sort == Sort::Loaded)
        ascending = true;
    const qsizetype n = m_products->size();
    const QString needle = query.toLower();
    // A needle holding a separator could match across fields: such a query
    // (which no one types) is checked field by field.
    const bool plainNeedle = !needle.contains(kFieldSeparator) && !needle.contains(kProductSeparator);

    int categoryId = -1;
    const bool allCategories = !category;
    if (!allCategories) {
        // -2 means an unknown category, as real ids start at 0. With m_haveLast off, the next call
        // makes a full pass instead of narrowing a result from before this one.
        categoryId = m_categoryIds.value(*category, -2);
        if (categoryId == -2) {
            m_haveLast = false;
            return out; // no product carries that category
        }
    }

    // A query that extends the last one only narrows the last result.
    if (m_haveLast && plainNeedle && !needle.isEmpty() && !m_lastQuery.isEmpty() && needle.startsWith(m_lastQuery)
        && category == m_lastCategory && sort == m_lastSort && ascending == m_lastAscending
        && inStockOnly == m_lastInStockOnly) {
        // A text that contains "milk" also contains "mil", so the longer query can find nothing
        // outside m_last. Category and stock were tested when m_last was made, and its order
        // carries over.
        out.reserve(m_last.size());
        for (int i : m_last) {
            if (textMatches(i, needle))
                out.push_back(i);
        }
    } else {
        // Left empty when there is no query, which take() reads as "no text test".
        std::vector<char> keep;
        if (!needle.isEmpty()) {
            keep.assign(size_t(n), 0);
            if (plainNeedle) {
                // One letter (the first keystroke, the slowest) is found by
                // the vectorised character search; longer texts skip ahead.
                const QStringMatcher matcher(needle);
                const QChar first = needle.at(0);
                const bool single = needle.size() == 1;
                auto next = [&](qsizetype from) {
                    return single ? m_text.indexOf(first, from) : matcher.indexIn(m_text, from);
                };
                qsizetype at = next(0);
                auto hint = m_starts.begin();
                while (at >= 0) {
                    // Hits come in text order: search on from the last product.
                    hint = std::upper_bound(hint, m_starts.end(), at);
                    // upper_bound gives the first start beyond the hit, so the product is the one
                    // before. With starts 0, 10, 25, 40 a hit at 12 stops at 25, which makes
                    // position 1, and the search resumes at 25. The extra last start lies beyond
                    // every hit, so the index stays in range.
                    const auto position = size_t(hint - m_starts.begin()) - 1;
                    keep[position] = 1;
                    at = next(m_starts[position + 1]);
                }
            } else {
                for (qsizetype i = 0; i < n; ++i)
                    keep[size_t(i)] = fieldsMatch(m_products->at(i), needle);
            }
        }
        const auto [ordered, backwards] = order(sort, ascending);
        out.reserve(needle.isEmpty() ? size_t(n) : 64);
        auto take = [&](int i) {
            if (!allCategories && m_categoryOf[size_t(i)] != categoryId)
                return;
            if (inStockOnly && !m_inStock[size_t(i)])
                return;
            if (!keep.empty() && !keep[size_t(i)])
                return;
            out.push_back(i);
        };
        if (backwards) {
            for (auto it = ordered->rbegin(); it != ordered->rend(); ++it)
                take(*it);
        } else {
            for (int i : *ordered)
                take(i);
        }
    }
    // A query with a separator is not kept for narrowing: a longer one would hold the separator
    // too and need the check by field.
    m_haveLast = plainNeedle;
    m_lastCategory = category;
    m_lastQuery = needle;
    m_lastSort = sort;
    m_lastAscending = ascending;
    m_lastInStockOnly = inStockOnly;
    // The index keeps its own copy, so the caller may change or move the returned vector.
    m_last = out;
    return out;
}

// ---- model -------------------------------------------------------------------

ProductListModel::ProductListModel(QObject* parent)
    : RowListModel(parent)
{
}

// `rows` must be positions in this same `source`, because data() looks each product up through
// them.
void ProductListModel::setContent(std::shared_ptr<const QList<ProductModel>> source, std::vector<int> rows)
{
    update(m_rows, std::move(source), std::move(rows));
}

void ProductListModel::valuesChanged(const std::vector<int>& positions)
{
    tellChanged(m_rows, positions);
}

// An empty model sends nothing, as its last row would be -1. Rows with their own limit are told as
// well, though their state stays the same.
void ProductListModel::setLowStockThreshold(double threshold)
{
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {StockStateRole});
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    // A row that is out of range gets an empty value and never reaches at().
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const ProductModel& p = at(index.row());
    switch (role) {
    case ProductRole: return QVariant::fromValue(p);
    case ProductIdRole: return p.qmlId();
    case Qt::DisplayRole:
    case NameRole: return p.name;
    case UnitRole: return p.qmlUnit();
    case CategoryRole: return p.category;
    case StockRole: return p.stock;
    case StockTextRole: return pdf::formatPlainDecimal(p.stock);
    case StockStateRole: return stockStateName(stockStateOf(p, m_threshold));
    case PriceRole: return p.price;
    case ExpiryDateRole: return p.qmlExpiryDate();
    // Worked out from the clock at each request, so the state is as fresh as the view's last read.
    case ExpiryStateRole: return expiryStateName(expiryStateOf(p, QDateTime::currentDateTime()));
    case ImageSourceRole: {
        // Checked on disk each time a row is shown: only visible rows ask.
        if (!p.imageUrl || p.imageUrl->isEmpty() || !QFileInfo::exists(*p.imageUrl))
            return QString();
        return QUrl::fromLocalFile(*p.imageUrl).toString();
    }
    default: return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks its bindings. Qt::DisplayRole has
    // no name here and is reached by number.
    return {{ProductRole, "product"},
            {ProductIdRole, "productId"},
            {NameRole, "name"},
            {UnitRole, "unit"},
            {CategoryRole, "category"},
            {StockRole, "stock"},
            {StockTextRole, "stockText"},
            {StockStateRole, "stockState"},
            {PriceRole, "price"},
            {ExpiryDateRole, "expiryDate"},
            {ExpiryStateRole, "expiryState"},
            {ImageSourceRole, "imageSource"}};
}

} // namespace mervato
