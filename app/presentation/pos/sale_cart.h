#pragma once
// The point of sale's cart, a part of SalesController the screens reach as
// its `cart`: its lines (CartItem objects, in the order they were added) and
// the rules that keep them within the stock. A product's piece and
// larger-unit lines count together against its stock as loaded now (the
// face's product list, through setProductLookup), plus what the sale being
// edited gives back (addEditCredit); a quantity or a tap the stock does not
// allow is refused with a notice, unless negative stock is allowed. Quick
// items (no product record) are never checked. A notice tells every
// refusal; the functions answer whether the cart changed.
//
// The checkout form, the recording of a sale, edits and quotation imports
// work over it (SaleCheckout); a change of many lines at once (emptied,
// filled from a stored sale or a quotation) is told once, through announce().
#include "data/models.h"
#include "presentation/pos/cart_list_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <functional>

namespace mervato {

class SettingsService;

class SaleCart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SalesController")
    Q_PROPERTY(mervato::CartListModel* cartItems READ model CONSTANT)
    Q_PROPERTY(double cartTotal READ total NOTIFY totalsChanged)
    // Number of lines, not of pieces.
    Q_PROPERTY(int totalItems READ totalItems NOTIFY totalsChanged)
public:
    static inline const QString kQuickSaleCategory = QStringLiteral("بيع سريع");
    // The unit a larger-unit line is stored with when its product names none.
    static inline const QString kLargerUnitFallback = QStringLiteral("وحدة كبرى");
    // Stock of a quick item (never checked).
    static constexpr double kQuickItemStock = 999999;
    // Pieces compared with a stock carry rounding noise far below any real
    // quantity (2.08 larger units of 12).
    static constexpr double kTolerance = 1e-9;

    explicit SaleCart(QPointer<SettingsService> settings);
    ~SaleCart() override;

    // The line as a sale or a quotation stores it: the product's name and
    // category; the line's price, cost of one unit, quantity, price tier
    // and kind of unit; the product's unit, or on a larger-unit line the
    // name of its larger unit (kLargerUnitFallback when blank or none).
    static SaleItemModel storedLine(const CartItem& line);

    // The product as loaded now for a screen's or a line's copy of it.
    void setProductLookup(std::function<ProductModel(const ProductModel&)> lookup) { m_lookup = std::move(lookup); }
    ProductModel currentProduct(const ProductModel& shown) const;
    bool allowNegativeStock() const;

    const QList<CartItem*>& lines() const { return m_lines; }
    CartListModel* model() { return &m_model; }
    int totalItems() const { return int(m_lines.size()); }
    // Sum of price x quantity, and of the products' cost per piece x pieces.
    double total() const;
    double cost() const;

    // Adds one piece (or one larger unit) of the product: a new line, or
    // one more on its line when the stock allows (a notice otherwise).
    // True when the cart changed.
    Q_INVOKABLE bool addToCart(const mervato::ProductModel& product, bool isSubUnit = false);
    // Sets a line's quantity (0 or less removes it); false when refused for
    // stock or for a value that is not a number.
    Q_INVOKABLE bool setQuantity(mervato::CartItem* line, double quantity);
    Q_INVOKABLE bool updateQuantity(mervato::CartItem* line, double change);
    // A line's unit price (a tier button, or the price sheet).
    Q_INVOKABLE bool setLinePrice(mervato::CartItem* line, double price);
    // A quick item (no product record): refused with a notice when the
    // trimmed name is empty, the price is not a number of 0 or more or the
    // quantity not above 0. True when added.
    Q_INVOKABLE bool addCustomProductToCart(const QString& name, const QString& unit, double costPrice, double price,
                                            double quantity);
    // A new line of the product, whatever the stock (a stored sale's or a
    // quotation's line).
    CartItem* appendLine(const ProductModel& product, bool isSubUnit);
    // Every line goes (the edit credit stays: see clearEditCredit), untold.
    void clear();
    // Tells a change of many lines at once (linesChanged, totalsChanged).
    void announce();

    // Pieces of a product the sale being edited gives back when rewritten.
    double editCredit(qint64 productId) const { return m_editCredit.value(productId, 0.0); }
    void addEditCredit(qint64 productId, double pieces) { m_editCredit[productId] += pieces; }
    void clearEditCredit() { m_editCredit.clear(); }

    // ---- product cards and rows, and the unit choice
    // A tap on a product: refused with the out-of-stock notice (of a card, or
    // with `fromList` of a row) while negative stock is not allowed; else
    // added, or "unitChoice" returned when the screen must ask for the unit
    // first ("" otherwise).
    Q_INVOKABLE QString tapProduct(const mervato::ProductModel& product, bool fromList = false);
    // conversionFactor above 1, or a unit holding "كرتونة" or "صندوق".
    Q_INVOKABLE static bool soldInTwoUnits(const mervato::ProductModel& product);
    // What the unit choice shows: factor, smallUnitName, largerUnitName,
    // smallUnitPrice, largerUnitPrice, wholeLargerUnits, stock.
    Q_INVOKABLE QVariantMap unitChoice(const mervato::ProductModel& product) const;
    // The larger-unit tile: refused with a notice when not one whole larger
    // unit is in stock (negative stock not allowed), else added.
    Q_INVOKABLE bool addLargerUnit(const mervato::ProductModel& product);
    // The quantity sheet's stock line: whole larger units and their name, or
    // the pieces and the unit.
    Q_INVOKABLE QString availableStockText(mervato::CartItem* line) const;
    // A number in its plain decimal form ("12.0", "2.5").
    Q_INVOKABLE static QString decimalText(double value);

signals:
    void linesChanged();
    void totalsChanged();

private:
    // Pieces a product may still give to `line`: its stock (with the edit
    // credit) less the pieces of its other lines.
    double piecesAvailableFor(const ProductModel& product, const CartItem* line) const;
    CartItem* findLine(const ProductModel& product, bool isSubUnit) const;
    void removeLine(CartItem* line);

    QPointer<SettingsService> m_settings;
    std::function<ProductModel(const ProductModel&)> m_lookup;
    QList<CartItem*> m_lines;
    CartListModel m_model;
    QHash<qint64, double> m_editCredit;
};

} // namespace mervato
