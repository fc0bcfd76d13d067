#pragma once
// The inventory's product list for screens: a filter-and-sort index over
// the loaded products, and a list model that shows the products the index
// picked, in its order, without copying them.
#include "data/models.h"
#include "data/product_list.h"
#include "presentation/common/row_list_model.h"

#include <QHash>
#include <QQmlEngine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mervato {

// Stock state of a product: out when the stock is 0 or less; low when above
// 0 and not above the product's own limit, or the shop's limit for a product
// without one; else normal.
enum class StockState { Out, Low, Normal };
StockState stockStateOf(const ProductModel& product, double shopThreshold);
StockState stockStateOf(double stock, const std::optional<double>& ownThreshold, double shopThreshold);
QString stockStateName(StockState state); // "out", "low", "normal"

// Expiry state: none without a date; expired before `now`; expiring before
// `now` + 30 days; else later.
enum class ExpiryState { None, Expired, Expiring, Later };
ExpiryState expiryStateOf(const ProductModel& product, const QDateTime& now);
ExpiryState expiryStateOf(const std::optional<QDateTime>& expiryDate, const QDateTime& now);
QString expiryStateName(ExpiryState state); // "", "expired", "expiring", "later"

// Filters and sorts a product list fast enough to run on every keystroke
// over a big catalogue. Names and barcodes are searched in the list's own
// lower-cased search text, categories once per distinct category; each
// sort order is computed once per load (on its first use) and filtering
// keeps its order, so a keystroke or a chip change never sorts.
class ProductIndex {
public:
    enum class Sort { Loaded, Name, Stock, Price };

    struct Options {
        // The category text is searched besides the name and the barcode.
        bool searchCategory = true;
        // A descending order keeps products with equal keys in their loaded
        // order (as a stable sort by the reversed key does) instead of
        // reversing them with the rest.
        bool stableDescending = false;
    };

    using Products = std::shared_ptr<const ProductList>;

    ProductIndex();
    explicit ProductIndex(Options options);

    // Indexes a loaded list (kept alive by the index).
    void rebuild(Products products);
    // The indexed list was changed in place at `positions`, only in values
    // that are not searched (stock, prices, ...): names, barcodes and
    // categories are the same. Cheaper than rebuild() after a sale.
    void valuesChanged(const std::vector<int>& positions);

    // Positions in the product list, in display order. No `category`
    // means every category; `query` is matched lower-cased against the
    // lower-cased name, barcode and (with searchCategory) category, not
    // trimmed; against the barcode its digits count in any script. Names
    // compare by character code, stocks and prices as numbers.
    // `inStockOnly` keeps the products whose stock is above 0. Sort::Loaded
    // ignores `ascending`.
    std::vector<int> filter(const std::optional<QString>& category, const QString& query, Sort sort, bool ascending,
                            bool inStockOnly = false);

    qsizetype size() const { return m_products ? m_products->size() : 0; }

private:
    static constexpr int kSorts = 4;
    // Positions in display order for a sort and direction, and whether
    // walking it backwards gives that order instead.
    std::pair<const std::vector<int>*, bool> order(Sort sort, bool ascending);
    // `barcodeNeedle`: the needle with ASCII digits when it holds digits of
    // another script, else empty (see filter()).
    bool textMatches(int position, const QString& needle, const QString& barcodeNeedle,
                     const std::vector<char>& categoryHits) const;
    bool fieldsMatch(int position, const QString& needle, const QString& barcodeNeedle) const;
    bool barcodeHolds(int position, const QString& barcodeNeedle) const;
    // Per category number of the list: whether the category holds `needle`
    // (all false without searchCategory).
    std::vector<char> categoriesHolding(const QString& needle) const;

    Options m_options;
    Products m_products;
    std::vector<char> m_inStock; // stock above 0, per product
    std::vector<int> m_loaded;
    // The categories lower-cased, by their number in the list.
    std::vector<QString> m_loweredCategories;
    // Per sort key: the ascending order, and with stableDescending the
    // descending one; both made on the key's first use.
    std::vector<int> m_ascending[kSorts], m_descending[kSorts];
    bool m_haveAscending[kSorts] = {};

    // The last result, reused while the query only grows.
    std::optional<QString> m_lastCategory;
    QString m_lastQuery;
    Sort m_lastSort = Sort::Loaded;
    bool m_lastAscending = true;
    bool m_lastInStockOnly = false;
    bool m_haveLast = false;
    std::vector<int> m_last;
};

// What the product forms suggest from a product list: its distinct names
// in list order (kept as the positions of their first products, not as
// copies of the texts), then names added apart; and its distinct units.
class ProductSuggestions {
public:
    // Over `list` (kept alive); units without an empty one when
    // `skipEmptyUnits`.
    void rebuild(std::shared_ptr<const ProductList> list, bool skipEmptyUnits);
    bool containsName(const QString& name) const;
    // A name after the list's own (not checked for repeats).
    void addName(const QString& name) { m_addedNames.append(name); }
    QStringList names() const;
    // At most `limit` (every one for a negative limit) of names() that hold
    // `text`, letter case aside, in their order.
    QStringList matchingNames(const QString& text, int limit) const;
    const QStringList& units() const { return m_units; }
    void addUnit(const QString& unit) { m_units.append(unit); }

private:
    std::shared_ptr<const ProductList> m_list;
    std::vector<int> m_namePositions;
    QStringList m_addedNames;
    QStringList m_units;
};

// The base is named in full: the QML type registration resolves it by that
// name.
class ProductListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        ProductRole = Qt::UserRole + 1,
        ProductIdRole,
        NameRole,
        UnitRole,
        CategoryRole,
        StockRole,
        StockTextRole,
        StockStateRole,
        PriceRole,
        ExpiryDateRole,
        ExpiryStateRole,
        ImageSourceRole,
    };

    explicit ProductListModel(QObject* parent = nullptr);

    // Shows `rows` (positions in `source`, which the model keeps alive). A
    // new filter over the same list tells the views the rows that went and
    // came; the rows that stay keep their delegates.
    void setContent(std::shared_ptr<const ProductList> source, std::vector<int> rows);
    // The products at these positions of the shown list changed in place
    // (stock or prices after a sale): their rows are told.
    void valuesChanged(const std::vector<int>& positions);
    const std::vector<int>& rows() const { return m_rows.rows; }
    // The shop's low-stock limit; rows are told their stock state changed.
    void setLowStockThreshold(double threshold);

    int count() const override { return m_rows.size(); }
    ProductModel at(int row) const { return m_rows.at(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<ProductModel, ProductList> m_rows;
    double m_threshold = 10;
};

} // namespace mervato
