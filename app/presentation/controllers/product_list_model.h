#pragma once
// The inventory's product list for screens: a filter-and-sort index over
// the loaded products, and a list model that shows the products the index
// picked, in its order, without copying them.
#include "data/models.h"
#include "presentation/controllers/row_list_model.h"

#include <QHash>
#include <QQmlEngine>
#include <map>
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
QString stockStateName(StockState state); // "out", "low", "normal"

// Expiry state: none without a date; expired before `now`; expiring before
// `now` + 30 days; else later.
enum class ExpiryState { None, Expired, Expiring, Later };
ExpiryState expiryStateOf(const ProductModel& product, const QDateTime& now);
QString expiryStateName(ExpiryState state); // "", "expired", "expiring", "later"

// Filters and sorts a product list fast enough to run on every keystroke
// over a big catalogue. Texts are searched in one lower-cased buffer; each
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

    using Products = std::shared_ptr<const QList<ProductModel>>;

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
    // trimmed. Names compare by character code, stocks and prices as
    // numbers. `inStockOnly` keeps the products whose stock is above 0.
    // Sort::Loaded ignores `ascending`.
    std::vector<int> filter(const std::optional<QString>& category, const QString& query, Sort sort, bool ascending,
                            bool inStockOnly = false);

    qsizetype size() const { return m_products ? m_products->size() : 0; }

private:
    static constexpr int kSorts = 4;
    // Positions in display order for a sort and direction, and whether
    // walking it backwards gives that order instead.
    std::pair<const std::vector<int>*, bool> order(Sort sort, bool ascending);
    int categoryId(const QString& category);
    bool textMatches(int position, const QString& needle) const;
    bool fieldsMatch(const ProductModel& p, const QString& needle) const;

    Options m_options;
    Products m_products;
    // "name\x1Fcategory\x1Fbarcode\x1E" per product, lower-cased (no
    // category part without searchCategory).
    QString m_text;
    std::vector<qsizetype> m_starts; // start of each product's text; one extra at the end
    std::vector<int> m_categoryOf; // category id per product
    std::vector<char> m_inStock; // stock above 0, per product
    QHash<QString, int> m_categoryIds;
    std::map<std::pair<const QChar*, qsizetype>, int> m_categoryAt; // by the address and length of a text
    std::vector<int> m_loaded;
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
    void setContent(std::shared_ptr<const QList<ProductModel>> source, std::vector<int> rows);
    // The products at these positions of the shown list changed in place
    // (stock or prices after a sale): their rows are told.
    void valuesChanged(const std::vector<int>& positions);
    const std::vector<int>& rows() const { return m_rows.rows; }
    // The shop's low-stock limit; rows are told their stock state changed.
    void setLowStockThreshold(double threshold);

    int count() const override { return m_rows.size(); }
    const ProductModel& at(int row) const { return m_rows.at(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<ProductModel> m_rows;
    double m_threshold = 10;
};

} // namespace mervato
