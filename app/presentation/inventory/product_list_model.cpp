/*
 * Works on positions in a shared product list instead of on copied products: the index filters and
 * sorts positions, and the list model reads the products behind them in place. rebuild() has to
 * come before filter() can return anything; it prepares the stock flags and lower-cased
 * categories, while each sort order waits for its first use. filter() marks the products that hold
 * the query, walks a cached order past those marks, and remembers the result so a longer query can
 * narrow it. valuesChanged() drops what depends on stock or price. The suggestions keep positions
 * of first-seen names in the same way, and the free functions turn stock and dates into the state
 * names shown to views.
 */
#include "product_list_model.h"

#include "core/utils/barcode_code.h"
#include "core/utils/plain_decimal.h"

#include <QFileInfo>
#include <QSet>
#include <QStringMatcher>
#include <QUrl>
#include <algorithm>
#include <numeric>

namespace mervato {

namespace {
// filter() looks for these two control characters in a needle, and only a needle free of both is
// searched in the joined text of all products.
constexpr QChar kFieldSeparator(0x1F);
constexpr QChar kProductSeparator(0x1E);
// 2,592,000 seconds. The span is added as seconds, not as calendar days, so it is the same length
// across a clock change.
constexpr qint64 kExpiringSeconds = 30LL * 24 * 60 * 60;
} // namespace

StockState stockStateOf(const ProductModel& product, double shopThreshold)
{
    return stockStateOf(product.stock, product.customAlertThreshold, shopThreshold);
}

StockState stockStateOf(double stock, const std::optional<double>& ownThreshold, double shopThreshold)
{
    // Tested before the limit, so stock at 0 or below is out whatever the limit is. With a limit
    // of 10, a stock of 0 is out, 10 is low and 10.5 is normal.
    if (stock <= 0)
        return StockState::Out;
    // Only an absent threshold falls back to the shop's. An own threshold of 0 counts as set, and
    // such a product goes from normal straight to out.
    const double limit = ownThreshold.value_or(shopThreshold);
    return stock <= limit ? StockState::Low : StockState::Normal;
}

QString stockStateName(StockState state)
{
    // Normal leaves the switch and shares the last return, so the function has a result for each
    // path without a default label that would hide a newly added state from compiler warnings.
    switch (state) {
    case StockState::Out: return QStringLiteral("out");
    case StockState::Low: return QStringLiteral("low");
    case StockState::Normal: break;
    }
    return QStringLiteral("normal");
}

ExpiryState expiryStateOf(const ProductModel& product, const QDateTime& now)
{
    return expiryStateOf(product.expiryDate, now);
}

ExpiryState expiryStateOf(const std::optional<QDateTime>& expiryDate, const QDateTime& now)
{
    // A date that is present but invalid counts as no date and never reaches the comparisons
    // below.
    if (!expiryDate || !expiryDate->isValid())
        return ExpiryState::None;
    // Has to come before the expiring test, which an expired date would pass too. Both comparisons
    // are strict: a date equal to `now` is expiring, and one exactly 30 days ahead is later.
    if (*expiryDate < now)
        return ExpiryState::Expired;
    if (*expiryDate < now.addSecs(kExpiringSeconds))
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

// Stable ascending order of the positions 0..n-1 by `keys`, into `up`;
// into `down` (when given) the descending order that keeps equal keys in
// position order, as a stable sort by the reversed key gives.
template <class Key, class Less>
void sortByKeys(const std::vector<Key>& keys, Less less, std::vector<int>& up, std::vector<int>* down)
{
    // Keys are sorted together with their positions, so the comparison reads no second array and
    // the positions fall out in sorted order.
    const size_t n = keys.size();
    std::vector<std::pair<Key, int>> pairs;
    pairs.reserve(n);
    for (size_t i = 0; i < n; ++i)
        pairs.emplace_back(keys[i], int(i));
    // The pairs went in by position, so a stable sort leaves equal keys in position order. `less`
    // has to be a strict weak order; plain < on doubles is one as long as no key is NaN.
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
    // Keys 5, 3, 5, 1 at positions 0 to 3 give `up` = 3, 1, 0, 2. The runs taken from the end are
    // {0, 2}, {1}, {3}, so `down` = 0, 2, 1, 3, where a plain reversal would give 2, 0, 1, 3.
    size_t end = n;
    while (end > 0) {
        size_t begin = end - 1;
        // The pairs are sorted, so a neighbour that is not less than the one after it has an equal
        // key and belongs to the same run.
        while (begin > 0 && !less(pairs[begin - 1].first, pairs[begin].first))
            --begin;
        for (size_t i = begin; i < end; ++i)
            down->push_back(pairs[i].second);
        end = begin;
    }
}

// The positions 0..n-1 of `list` in ascending name order (by character
// code, equal names in position order, as a stable sort gives) into `up`;
// into `down` (when given) the descending order that keeps equal names in
// position order. Each name's first characters are packed into numbers that
// compare as the texts do, so most comparisons never reach the texts (a
// shorter name is padded with zeros: it sorts first, as a prefix does;
// equal numbers fall back to the whole names).
void sortByName(const ProductList& list, std::vector<int>& up, std::vector<int>* down)
{
    constexpr int kWords = 4; // 16 characters
    struct Key {
        quint64 words[kWords];
        int position;
    };
    const qsizetype n = list.size();
    std::vector<Key> keys(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView name = list.name(i);
        Key& key = keys[size_t(i)];
        for (int w = 0; w < kWords; ++w) {
            // The first character ends up in the top 16 bits, which makes the number compare as
            // the text does: "AB" packs to 0x0041004200000000 and "A" to 0x0041000000000000, the
            // smaller of the two.
            quint64 word = 0;
            for (int c = 0; c < 4; ++c) {
                const qsizetype at = qsizetype(w) * 4 + c;
                word = (word << 16) | (at < name.size() ? name[at].unicode() : 0);
            }
            key.words[w] = word;
        }
        key.position = int(i);
    }
    // Whole names compared only past the packed characters, and only when
    // both go on beyond them.
    const auto compare = [&list](const Key& a, const Key& b) {
        for (int w = 0; w < kWords; ++w) {
            if (a.words[w] != b.words[w])
                return a.words[w] < b.words[w] ? -1 : 1;
        }
        const QStringView x = list.name(a.position);
        const QStringView y = list.name(b.position);
        // With equal words and both names within 16 characters, the names can differ only in zero
        // characters at the end, which look like padding. The length then decides, and compare()
        // stays exact.
        if (x.size() <= kWords * 4 && y.size() <= kWords * 4)
            return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
        // A name that ends within the packed part has an empty rest here, and an empty text sorts
        // before a longer one.
        return x.mid(kWords * 4).compare(y.mid(kWords * 4), Qt::CaseSensitive);
    };
    // std::sort is not stable. Falling back to the position makes each pair of keys distinct and
    // so gives the order a stable sort would.
    std::sort(keys.begin(), keys.end(), [&compare](const Key& a, const Key& b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.position < b.position;
    });
    up.resize(size_t(n));
    for (size_t i = 0; i < size_t(n); ++i)
        up[i] = keys[i].position;
    if (!down)
        return;
    // The runs of equal names, last run first, each in its own order.
    down->clear();
    down->reserve(size_t(n));
    size_t end = size_t(n);
    while (end > 0) {
        size_t begin = end - 1;
        // Asks compare() and not the sort's own comparison: with the position as tie-break no two
        // keys would be equal, and each run would hold a single name.
        while (begin > 0 && compare(keys[begin - 1], keys[begin]) == 0)
            --begin;
        for (size_t i = begin; i < end; ++i)
            down->push_back(keys[i].position);
        end = begin;
    }
}

} // namespace

ProductIndex::ProductIndex() = default;

ProductIndex::ProductIndex(Options options)
    : m_options(options)
{
}

// Takes over the list and discards what was derived from the one before. A null list leaves an
// empty index, for which filter() returns nothing.
void ProductIndex::rebuild(Products products)
{
    m_products = std::move(products);
    const ProductList* list = m_products.get();
    const qsizetype n = list ? list->size() : 0;
    // The flags and the loaded order are sized before the null check, so they become empty for a
    // null list instead of keeping the old list's entries.
    m_inStock.assign(size_t(n), 0);
    m_loaded.resize(size_t(n));
    std::iota(m_loaded.begin(), m_loaded.end(), 0);
    for (int s = 0; s < kSorts; ++s) {
        m_ascending[s].clear();
        m_descending[s].clear();
        m_haveAscending[s] = false;
    }
    // The remembered positions belong to the old list. Narrowing them against the new one would
    // give other products or reach past its end. m_last keeps its contents, as this flag alone
    // decides whether it is read.
    m_haveLast = false;
    m_loweredCategories.clear();
    if (!list)
        return;
    for (qsizetype i = 0; i < n; ++i)
        m_inStock[size_t(i)] = list->stock(i) > 0;
    // Indexed by pool number, the same number categoryNumber() gives for a product. Units are
    // looked up in this pool as well, so an entry here need not be the category of any product.
    if (m_options.searchCategory) {
        m_loweredCategories.reserve(size_t(list->poolSize()));
        for (int c = 0; c < list->poolSize(); ++c)
            m_loweredCategories.push_back(list->poolText(c).toLower());
    }
}

void ProductIndex::valuesChanged(const std::vector<int>& positions)
{
    if (!m_products)
        return;
    for (int i : positions) {
        // Positions outside the indexed list are skipped, negative ones included.
        if (i >= 0 && size_t(i) < m_inStock.size())
            m_inStock[size_t(i)] = m_products->stock(i) > 0;
    }
    // The orders by stock and by price are made again on their next use.
    for (const Sort sort : {Sort::Stock, Sort::Price}) {
        // The name order stays, since names do not change here. Keeping it saves the costliest
        // sort after a sale.
        m_ascending[int(sort)].clear();
        m_descending[int(sort)].clear();
        m_haveAscending[int(sort)] = false;
    }
    // A new stock or price can move a product in the order or across the in-stock limit, so the
    // last result may no longer be narrowed.
    m_haveLast = false;
}

// The returned pointer leads to a member vector and is good until the next rebuild() or
// valuesChanged(). For a sort other than Loaded a list must be set, which filter() checks before
// it calls this.
std::pair<const std::vector<int>*, bool> ProductIndex::order(Sort sort, bool ascending)
{
    if (sort == Sort::Loaded)
        return {&m_loaded, false};
    const ProductList& list = *m_products;
    const int s = int(sort);
    if (!m_haveAscending[s]) {
        // Both directions at once: the descending one is a walk over the
        // sorted keys. Names compare by character code.
        std::vector<int>* down = m_options.stableDescending ? &m_descending[s] : nullptr;
        if (sort == Sort::Name) {
            sortByName(list, m_ascending[s], down);
        } else {
            std::vector<double> keys;
            keys.reserve(size_t(list.size()));
            for (qsizetype i = 0; i < list.size(); ++i)
                keys.push_back(sort == Sort::Stock ? list.stock(i) : list.price(i));
            // The comparison is by plain number; stock and price differ only in which value was
            // gathered above.
            sortByKeys(
                keys, [](double a, double b) { return a < b; }, m_ascending[s], down);
        }
        m_haveAscending[s] = true;
    }
    if (ascending)
        return {&m_ascending[s], false};
    // One vector serves both directions here, at the price that equal keys come out reversed too:
    // equal prices at positions 0 and 2 are listed as 2, 0.
    if (!m_options.stableDescending)
        return {&m_ascending[s], true};
    return {&m_descending[s], false};
}

// Tests one product while a result is being narrowed. Fit only for needles without a separator,
// because it searches the product's joined text.
bool ProductIndex::textMatches(int position, const QString& needle, const QString& barcodeNeedle,
                               const std::vector<char>& categoryHits) const
{
    const qsizetype from = m_products->searchStart(position);
    // The product's text runs up to where the next one's starts, so for the last product this asks
    // for the start one past the end of the list.
    const qsizetype to = m_products->searchStart(position + 1);
    return m_products->searchText().mid(from, to - from).contains(needle)
        || (!categoryHits.empty() && categoryHits[size_t(m_products->categoryNumber(position))])
        || barcodeHolds(position, barcodeNeedle);
}

// The slower check for needles with a separator: each field is lowered and searched on its own, so
// a match cannot run from one field into the next.
bool ProductIndex::fieldsMatch(int position, const QString& needle, const QString& barcodeNeedle) const
{
    const ProductList& list = *m_products;
    return list.name(position).toString().toLower().contains(needle)
        || (m_options.searchCategory && list.category(position).toLower().contains(needle))
        || (list.hasBarcode(position) && list.barcode(position).toString().toLower().contains(needle))
        || barcodeHolds(position, barcodeNeedle);
}

bool ProductIndex::barcodeHolds(int position, const QString& barcodeNeedle) const
{
    // The empty test matters: each text contains the empty string, so without it a query with no
    // digits of another script would match all products that have a barcode.
    return !barcodeNeedle.isEmpty() && m_products->hasBarcode(position)
        && m_products->loweredBarcode(position).contains(barcodeNeedle);
}

std::vector<char> ProductIndex::categoriesHolding(const QString& needle) const
{
    std::vector<char> hits;
    if (!m_options.searchCategory || needle.isEmpty())
        return hits;
    hits.assign(m_loweredCategories.size(), 0);
    bool any = false;
    for (size_t c = 0; c < m_loweredCategories.size(); ++c) {
        hits[c] = m_loweredCategories[c].contains(needle);
        any |= bool(hits[c]);
    }
    // An empty vector tells callers that no category holds the needle, which spares them the pass
    // over the products. They have to test for it before indexing by category number.
    if (!any)
        hits.clear();
    return hits;
}

// Works in one of two ways: it narrows the remembered result, or it marks the text hits over the
// whole list and walks a sort order past the marks. Either way the result is in display order and
// is remembered for the next call.
std::vector<int> ProductIndex::filter(const std::optional<QString>& category, const QString& query, Sort sort,
                                      bool ascending, bool inStockOnly)
{
    std::vector<int> out;
    if (!m_products)
        return out;
    const ProductList& list = *m_products;
    // The loaded order has one direction. Fixing the flag here also lets a change of direction
    // alone keep the last result usable.
    if (sort == Sort::Loaded)
        ascending = true;
    const qsizetype n = list.size();
    const QString needle = query.toLower();
    // A needle holding a separator could match across fields: such a query
    // (which no one types) is checked field by field.
    const bool plainNeedle = !needle.contains(kFieldSeparator) && !needle.contains(kProductSeparator);
    // Barcodes are held with ASCII digits: a needle with digits of another
    // script finds them by their ASCII form too (names only as typed).
    const QString barcodeNeedle = barcodes::hasOtherDigits(needle) ? barcodes::canonical(needle) : QString();

    int categoryNumber = -1;
    const bool allCategories = !category;
    if (!allCategories) {
        // The category text is looked up once; after that products are compared by number.
        categoryNumber = list.poolNumber(*category);
        if (categoryNumber < 0) {
            m_haveLast = false;
            return out; // no product carries that category
        }
    }
    // The categories that hold the needle: their products match whatever
    // their names and barcodes.
    const std::vector<char> categoryHits = plainNeedle ? categoriesHolding(needle) : std::vector<char>();

    // A query that extends the last one only narrows the last result.
    if (m_haveLast && plainNeedle && !needle.isEmpty() && !m_lastQuery.isEmpty() && needle.startsWith(m_lastQuery)
        && category == m_lastCategory && sort == m_lastSort && ascending == m_lastAscending
        && inStockOnly == m_lastInStockOnly) {
        // A text that holds the longer needle holds the shorter one too, so "mil" after "mi" tests
        // just the products "mi" left. They are already in order and already past the category and
        // stock filters. Repeating the same query takes this path as well.
        out.reserve(m_last.size());
        for (int i : m_last) {
            if (textMatches(i, needle, barcodeNeedle, categoryHits))
                out.push_back(i);
        }
    } else {
        // Stays empty for an empty query, which take() reads as no text filter.
        std::vector<char> keep;
        if (!needle.isEmpty()) {
            keep.assign(size_t(n), 0);
            if (plainNeedle) {
                // One letter (the first keystroke, the slowest) is found by
                // the vectorised character search; longer texts skip ahead.
                const QStringView text = list.searchText();
                const QStringMatcher matcher(needle);
                const QChar first = needle.at(0);
                const bool single = needle.size() == 1;
                auto next = [&](qsizetype from) {
                    return single ? text.indexOf(first, from) : matcher.indexIn(text, from);
                };
                qsizetype at = next(0);
                qsizetype hint = 0;
                while (at >= 0) {
                    // Hits come in text order: search on from the last product.
                    hint = list.searchProductAt(at, hint);
                    keep[size_t(hint)] = 1;
                    // Jumps over the rest of the product just marked, so several hits in one
                    // product cost one step. A needle found in products 2 and 7 takes three
                    // searches, the third returning -1.
                    at = next(list.searchStart(hint + 1));
                }
                // Categories are matched by number and added to the marks, because the text search
                // above covers names and barcodes.
                if (!categoryHits.empty()) {
                    for (qsizetype i = 0; i < n; ++i)
                        keep[size_t(i)] |= categoryHits[size_t(list.categoryNumber(i))];
                }
                if (!barcodeNeedle.isEmpty()) {
                    for (qsizetype i = 0; i < n; ++i)
                        keep[size_t(i)] |= barcodeHolds(int(i), barcodeNeedle);
                }
            } else {
                for (qsizetype i = 0; i < n; ++i)
                    keep[size_t(i)] = fieldsMatch(int(i), needle, barcodeNeedle);
            }
        }
        // The order is already sorted, so filtering it in one walk gives a sorted result without
        // sorting the hits.
        const auto [ordered, backwards] = order(sort, ascending);
        // A starting capacity, not a limit: the vector grows past 64 hits.
        out.reserve(needle.isEmpty() ? size_t(n) : 64);
        auto take = [&](int i) {
            if (!allCategories && list.categoryNumber(i) != categoryNumber)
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
    // A result from the field-by-field check is not narrowed later, as textMatches() cannot judge
    // such needles. An empty query is remembered but not narrowed either, because of the test on
    // m_lastQuery.
    m_haveLast = plainNeedle;
    m_lastCategory = category;
    m_lastQuery = needle;
    m_lastSort = sort;
    m_lastAscending = ascending;
    m_lastInStockOnly = inStockOnly;
    // A copy, since the caller owns `out` and may move it into the model.
    m_last = out;
    return out;
}

// ---- suggestions ---------------------------------------------------------------

void ProductSuggestions::rebuild(std::shared_ptr<const ProductList> list, bool skipEmptyUnits)
{
    // Names and units added by hand go as well, so they have to be added again after a rebuild.
    m_list = std::move(list);
    m_namePositions.clear();
    m_addedNames.clear();
    m_units.clear();
    if (!m_list)
        return;
    const ProductList& products = *m_list;
    // A name is new where the index finds it first.
    const ProductTextIndex byName(products, ProductTextIndex::Key::Name);
    std::vector<char> unitSeen(size_t(products.poolSize()), 0);
    QSet<QString> units;
    for (qsizetype i = 0; i < products.size(); ++i) {
        // find() gives the first position of a name, so a repeated name is taken at its first
        // product only.
        if (byName.find(products.name(i)) == i)
            m_namePositions.push_back(int(i));
        const std::optional<QString> unit = products.unit(i);
        if (!unit || (skipEmptyUnits && unit->isEmpty()))
            continue;
        // The pool number lets a repeated unit be skipped without hashing its text. The set
        // decides for a unit that the pool gives no number.
        const int number = products.poolNumber(*unit);
        if (number >= 0 && unitSeen[size_t(number)])
            continue;
        if (number >= 0)
            unitSeen[size_t(number)] = 1;
        if (!units.contains(*unit)) {
            units.insert(*unit);
            m_units.append(*unit);
        }
    }
    m_namePositions.shrink_to_fit();
}

bool ProductSuggestions::containsName(const QString& name) const
{
    // Looked up before the list, as added names count even when there is no list. Both lookups are
    // exact, letter case included.
    if (m_addedNames.contains(name))
        return true;
    if (!m_list)
        return false;
    return std::any_of(m_namePositions.cbegin(), m_namePositions.cend(),
                       [&](int i) { return m_list->name(i) == name; });
}

QStringList ProductSuggestions::names() const
{
    QStringList out;
    out.reserve(qsizetype(m_namePositions.size()) + m_addedNames.size());
    // Without a list there are no positions, so the null list is not touched here.
    for (int i : m_namePositions)
        out.append(m_list->name(i).toString());
    out.append(m_addedNames);
    return out;
}

QStringList ProductSuggestions::matchingNames(const QString& text, int limit) const
{
    const QString needle = text.toLower();
    QStringList out;
    // Asked before each append, so a limit of 0 gives an empty result.
    const auto full = [&] { return limit >= 0 && out.size() >= limit; };
    for (int i : m_namePositions) {
        if (full())
            return out;
        // An empty text takes each name without lowering it first.
        if (needle.isEmpty() || m_list->loweredName(i).contains(needle))
            out.append(m_list->name(i).toString());
    }
    for (const QString& name : m_addedNames) {
        if (full())
            return out;
        if (needle.isEmpty() || name.toLower().contains(needle))
            out.append(name);
    }
    return out;
}

// ---- model -------------------------------------------------------------------

ProductListModel::ProductListModel(QObject* parent)
    : RowListModel(parent)
{
}

void ProductListModel::setContent(std::shared_ptr<const ProductList> source, std::vector<int> rows)
{
    // List and rows are handed over together: the positions mean something only in the list they
    // were made from.
    update(m_rows, std::move(source), std::move(rows));
}

void ProductListModel::valuesChanged(const std::vector<int>& positions)
{
    tellChanged(m_rows, positions);
}

void ProductListModel::setLowStockThreshold(double threshold)
{
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    // With no rows there is no valid last index to report. Only the stock state role is named,
    // since the threshold affects nothing else that data() returns.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {StockStateRole});
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    // Read from the list in place: only the product role makes a whole model.
    const ProductList& list = *m_rows.source;
    const int i = m_rows.position(index.row());
    switch (role) {
    case ProductRole: return QVariant::fromValue(list.at(i));
    case ProductIdRole: return optionalToVariant(list.id(i));
    case Qt::DisplayRole:
    case NameRole: return list.name(i).toString();
    case UnitRole: return optionalToVariant(list.unit(i));
    case CategoryRole: return list.category(i);
    case StockRole: return list.stock(i);
    case StockTextRole: return formatPlainDecimal(list.stock(i));
    // Worked out at each read from the current stock and threshold, so a change of either needs no
    // stored state updated, only the rows told.
    case StockStateRole: return stockStateName(stockStateOf(list.stock(i), list.customAlertThreshold(i), m_threshold));
    case PriceRole: return list.price(i);
    case ExpiryDateRole: return optionalToVariant(list.expiryDate(i));
    // Judged against the clock at the moment a view asks.
    case ExpiryStateRole: return expiryStateName(expiryStateOf(list.expiryDate(i), QDateTime::currentDateTime()));
    case ImageSourceRole: {
        // Checked on disk each time a row is shown: only visible rows ask.
        const std::optional<QString> image = list.imageUrl(i);
        // No image, an empty path and a file that is gone give the same empty string, so a view
        // has one case to handle.
        if (!image || image->isEmpty() || !QFileInfo::exists(*image))
            return QString();
        // A view needs a URL here: in a bare path a character such as '#' would be read as the
        // start of a fragment.
        return QUrl::fromLocalFile(*image).toString();
    }
    default: return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one means changing the views with it.
    // Qt::DisplayRole has no name here, though data() answers it.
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
