/*
 * Turns a search, a category chip and a sort choice into positions in the shared product list, and
 * hands list and positions to the list model. take() stores a new list and refreshes the chips,
 * and show() then picks the rows through rowsFor(). Under the rules with barcodes, stock and
 * sorting the rows come from m_index, otherwise from one pass in nameRows(). Positions refer to
 * the list last taken, so index, model and m_products must all speak of the same list. The static
 * functions work on plain lists without this state.
 */
#include "catalogue_filter.h"

#include "core/utils/barcode_code.h"

#include <QSet>
#include <algorithm>

namespace mervato {

namespace {

// Plain character-code order, no language rules.
bool nameBefore(QStringView a, QStringView b)
{
    // Upper-case Latin letters come before lower-case ones: "Z" sorts before "a". The searches
    // below ignore case, this order does not.
    return a.compare(b, Qt::CaseSensitive) < 0;
}

} // namespace

CatalogueFilter::CatalogueFilter(Rules rules, QObject* parent)
    : QObject(parent)
    , m_rules(rules)
{
}

const ProductList& CatalogueFilter::list() const
{
    // Gives the returned reference something to refer to while no list has been taken.
    static const ProductList none;
    return m_products ? *m_products : none;
}

bool CatalogueFilter::take(ProductCatalogue::List products)
{
    m_products = std::move(products);
    if (m_rules.barcodesStockAndSort)
        m_index.rebuild(m_products);
    // Goes through list() and not the pointer, so a null list gives just the kAll chip.
    QStringList chips = categoryChips(list());
    if (chips == m_categories)
        return false;
    m_categories = std::move(chips);
    return true;
}

// No rows are picked here. A product whose stock goes from 1 to 0 is judged again at the next
// show(), while the index already holds the new value. Chips depend on texts alone and stay as
// they are.
void CatalogueFilter::valuesChanged(const std::vector<int>& positions)
{
    if (m_rules.barcodesStockAndSort)
        m_index.valuesChanged(positions);
    m_model.valuesChanged(positions);
}

void CatalogueFilter::show(const Search& search)
{
    if (!m_products) {
        m_model.setContent({}, {});
        return;
    }
    std::vector<int> rows = rowsFor(search);
    // An empty m_shown differs from any search, so the first one enters here too. Showing the same
    // search again, as after a new list, emits nothing. m_shown is set before the signal, so a
    // slot already finds the new search recorded.
    if (search != m_shown) {
        const bool first = !m_shown;
        m_shown = search;
        if (!first || m_rules.tellFirstSearch)
            emit searchAboutToChange();
    }
    m_model.setContent(m_products, std::move(rows));
}

std::vector<int> CatalogueFilter::rowsFor(const Search& search)
{
    // Under these rules the search's sort and outOfStock have no effect.
    if (!m_rules.barcodesStockAndSort)
        return nameRows(*m_products, search.query, search.category);
    // The sort choices as index orders; any other choice keeps the loaded order.
    ProductIndex::Sort sort = ProductIndex::Sort::Loaded;
    bool ascending = true;
    const QString& option = search.sort;
    if (option == QLatin1String("name_asc") || option == QLatin1String("name_desc")) {
        sort = ProductIndex::Sort::Name;
        ascending = option == QLatin1String("name_asc");
    } else if (option == QLatin1String("price_asc") || option == QLatin1String("price_desc")) {
        sort = ProductIndex::Sort::Price;
        ascending = option == QLatin1String("price_asc");
    } else if (option == QLatin1String("stock_asc") || option == QLatin1String("stock_desc")) {
        sort = ProductIndex::Sort::Stock;
        ascending = option == QLatin1String("stock_asc");
    }
    // No value means every category. An empty text is a real category and still filters. The last
    // argument is negated because the index is told to leave out-of-stock products out, while the
    // search says whether they show.
    const std::optional<QString> category =
        search.category == kAll ? std::nullopt : std::optional<QString>(search.category);
    return m_index.filter(category, search.query, sort, ascending, !search.outOfStock);
}

// ---- the rules ---------------------------------------------------------------------------------

QStringList CatalogueFilter::categoryChips(const ProductList& products)
{
    QStringList chips{kAll};
    // Starting with kAll in the set keeps a product category of that same text from adding a
    // second chip. Categories A, B, A and an empty text give kAll, A, B and the empty text.
    QSet<QString> seen{kAll};
    // Equal categories share one number in the list: each number is looked
    // at once.
    std::vector<char> seenNumber(size_t(products.poolSize()), 0);
    for (qsizetype i = 0; i < products.size(); ++i) {
        char& met = seenNumber[size_t(products.categoryNumber(i))];
        if (met)
            continue;
        met = 1;
        const QString& category = products.category(i);
        if (!seen.contains(category)) {
            seen.insert(category);
            chips.append(category);
        }
    }
    return chips;
}

std::vector<int> CatalogueFilter::productRows(const ProductList& products, const QString& query,
                                              const QString& category, bool showOutOfStock, const QString& sortOption)
{
    const QString q = query.toLower();
    const bool anyCategory = category == kAll;
    std::vector<int> rows;
    rows.reserve(size_t(products.size()));
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (!anyCategory && products.category(i) != category)
            continue;
        // Negative stock counts as out of stock, just as zero does.
        if (!showOutOfStock && !(products.stock(i) > 0))
            continue;
        // An empty query matches every product. Otherwise the name or the barcode must contain it;
        // the barcode is compared with the query's canonical form, the name with the lowered text
        // as typed.
        if (!q.isEmpty() && !products.name(i).toString().toLower().contains(q)
            && !(products.hasBarcode(i) && products.barcode(i).toString().toLower().contains(barcodes::canonical(q))))
            continue;
        rows.push_back(int(i));
    }

    // Equal keys keep the list's order in both directions, because descending swaps the compared
    // products instead of reversing the result. Prices 5, 3, 5 give rows 1, 0, 2 ascending and 0,
    // 2, 1 descending. An unknown option sorts nothing.
    const auto sortBy = [&rows](auto before) { std::stable_sort(rows.begin(), rows.end(), before); };
    const ProductList& p = products;
    if (sortOption == QLatin1String("name_asc"))
        sortBy([&p](int a, int b) { return nameBefore(p.name(a), p.name(b)); });
    else if (sortOption == QLatin1String("name_desc"))
        sortBy([&p](int a, int b) { return nameBefore(p.name(b), p.name(a)); });
    else if (sortOption == QLatin1String("price_asc"))
        sortBy([&p](int a, int b) { return p.price(a) < p.price(b); });
    else if (sortOption == QLatin1String("price_desc"))
        sortBy([&p](int a, int b) { return p.price(b) < p.price(a); });
    else if (sortOption == QLatin1String("stock_desc"))
        sortBy([&p](int a, int b) { return p.stock(b) < p.stock(a); });
    else if (sortOption == QLatin1String("stock_asc"))
        sortBy([&p](int a, int b) { return p.stock(a) < p.stock(b); });
    return rows;
}

std::vector<int> CatalogueFilter::nameRows(const ProductList& products, const QString& query, const QString& category)
{
    const QString q = query.toLower();
    const bool anyCategory = category == kAll;
    std::vector<int> rows;
    rows.reserve(size_t(products.size()));
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (!anyCategory && products.category(i) != category)
            continue;
        // The list supplies names already in lower case, so only the query is lowered here, once
        // before the loop.
        if (!q.isEmpty() && !products.loweredName(i).contains(q))
            continue;
        rows.push_back(int(i));
    }
    return rows;
}

} // namespace mervato
