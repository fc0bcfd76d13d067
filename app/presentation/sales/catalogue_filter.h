#pragma once
// The catalogue a selling screen sells from (the point of sale, the
// quotation being written): the program's one product list, its category
// chips, and the products a search, a chip and an order pick, shown in a
// list model. One filter for both screens; each tells it its rules:
//  - Rules::posRules(): the text is looked for in the name and the barcode,
//    out-of-stock products show only when asked, and the products come in
//    the chosen order (an index keeps the orders, so a keystroke never
//    sorts).
//  - Rules::nameRules(): the text is looked for in the name alone, every
//    product shows, in the list's order.
// Before the products of another search show, searchAboutToChange() is
// told, so that the screen shows them from the first.
#include "data/product_list.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_list_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mervato {

class CatalogueFilter : public QObject {
    Q_OBJECT
public:
    static inline const QString kAll = QStringLiteral("الكل");

    struct Rules {
        // The barcode is searched besides the name, out-of-stock products
        // can be left out and the sort is followed.
        bool barcodesStockAndSort = true;
        // The first products shown are told as a new search too.
        bool tellFirstSearch = true;

        static constexpr Rules posRules() { return {.barcodesStockAndSort = true, .tellFirstSearch = true}; }
        static constexpr Rules nameRules() { return {.barcodesStockAndSort = false, .tellFirstSearch = false}; }
    };

    // What the shown products are picked by.
    struct Search {
        QString query;
        QString category = kAll; // a chip; kAll is every category
        QString sort; // "name_asc", "price_desc", …; any other keeps the list's order
        bool outOfStock = true; // out-of-stock products show
        bool operator==(const Search&) const = default;
    };

    explicit CatalogueFilter(Rules rules, QObject* parent = nullptr);

    // The list as last taken (null before the first).
    const ProductCatalogue::List& products() const { return m_products; }
    // The same, empty before the first.
    const ProductList& list() const;
    const QStringList& categories() const { return m_categories; }
    ProductListModel* model() { return &m_model; }

    // Takes the catalogue's list (a new one: read again, or texts changed);
    // true when the chips changed. Shows nothing yet: show() follows.
    bool take(ProductCatalogue::List products);
    // The list changed values (not texts) in place at `positions`.
    void valuesChanged(const std::vector<int>& positions);
    // Shows the products `search` picks (none without a list).
    void show(const Search& search);

    // ---- the rules, on plain lists
    // "الكل", then each distinct category text in order of first appearance
    // (an empty text is a chip of its own).
    static QStringList categoryChips(const ProductList& products);
    // The point of sale's positions, in display order, by one pass and one
    // stable sort (show() gives the same through an index).
    static std::vector<int> productRows(const ProductList& products, const QString& query, const QString& category,
                                        bool showOutOfStock, const QString& sortOption);
    // The name-only positions, in the list's order: the name holds the
    // query, letter case aside, and the category is the chip's (any for
    // "الكل").
    static std::vector<int> nameRows(const ProductList& products, const QString& query, const QString& category);

signals:
    // The products of another search are about to show, before the list
    // model changes.
    void searchAboutToChange();

private:
    std::vector<int> rowsFor(const Search& search);

    Rules m_rules;
    ProductCatalogue::List m_products;
    // Gives what productRows gives, without a pass and a sort per filter
    // (posRules only).
    ProductIndex m_index{ProductIndex::Options{.searchCategory = false, .stableDescending = true}};
    ProductListModel m_model;
    QStringList m_categories{kAll};
    // What the shown products were picked by (none before the first list).
    std::optional<Search> m_shown;
};

} // namespace mervato
