#pragma once
// The point of sale's cart behind SalesController: its lines (CartItem
// objects, in the order they were added) and the rules that keep them within
// the stock. A product's piece and larger-unit lines count together against
// its stock as loaded now (the face's product list, through
// setProductLookup), plus what the sale being edited gives back
// (addEditCredit); a quantity or a tap the stock does not allow is refused
// with a notice, unless negative stock is allowed. Quick items (no product
// record) are never checked. A notice tells every refusal; the functions
// answer whether the cart changed.
//
// SalesController owns one and forwards its own names to it; the checkout
// form, the recording of a sale, edits and quotation imports work over it
// (SaleCheckout). linesChanged and totalsChanged are the face's
// cartItemsChanged and totalsChanged.
#include "data/models.h"
#include "presentation/pos/cart_list_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace mervato {

class SettingsService;

class SaleCart : public QObject {
    Q_OBJECT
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
    // Sum of price x quantity, and of the products' cost per piece x pieces.
    double total() const;
    double cost() const;

    // Adds one piece (or one larger unit) of the product: a new line, or
    // one more on its line when the stock allows.
    bool addToCart(const ProductModel& product, bool isSubUnit = false);
    // 0 or less removes the line; refused for stock or a value that is not a number.
    bool setQuantity(CartItem* line, double quantity);
    bool updateQuantity(CartItem* line, double change);
    bool setLinePrice(CartItem* line, double price);
    // A quick item: refused when the trimmed name is empty, the price not a
    // number of 0 or more or the quantity not above 0.
    bool addCustomProductToCart(const QString& name, const QString& unit, double costPrice, double price,
                                double quantity);
    // A new line of the product, whatever the stock (a stored sale's or a
    // quotation's line).
    CartItem* appendLine(const ProductModel& product, bool isSubUnit);
    // Every line goes (the edit credit stays: see clearEditCredit).
    void clear();

    // Pieces of a product the sale being edited gives back when rewritten.
    double editCredit(qint64 productId) const { return m_editCredit.value(productId, 0.0); }
    void addEditCredit(qint64 productId, double pieces) { m_editCredit[productId] += pieces; }
    void clearEditCredit() { m_editCredit.clear(); }

    // ---- product cards and rows, and the unit choice
    // Refused with the out-of-stock notice (of a card, or with `fromList` of
    // a row); else added, or "unitChoice" when the screen must ask first.
    QString tapProduct(const ProductModel& product, bool fromList);
    // conversionFactor above 1, or a unit holding "كرتونة" or "صندوق".
    static bool soldInTwoUnits(const ProductModel& product);
    // factor, smallUnitName, largerUnitName, smallUnitPrice,
    // largerUnitPrice, wholeLargerUnits, stock.
    QVariantMap unitChoice(const ProductModel& product) const;
    // Refused when not one whole larger unit is in stock, else added.
    bool addLargerUnit(const ProductModel& product);
    // Whole larger units and their name, or the pieces and the unit.
    QString availableStockText(CartItem* line) const;
    // A number in its plain decimal form ("12.0", "2.5").
    static QString decimalText(double value);

signals:
    void linesChanged();
    void totalsChanged();

private:
    // Pieces a product may still give to `line`: its stock (with the edit
    // credit) less the pieces of its other lines.
    double piecesAvailableFor(const ProductModel& product, const CartItem* line) const;
    CartItem* findLine(const ProductModel& product, bool isSubUnit) const;
    void removeLine(CartItem* line);
    void emitTotals();

    QPointer<SettingsService> m_settings;
    std::function<ProductModel(const ProductModel&)> m_lookup;
    QList<CartItem*> m_lines;
    CartListModel m_model;
    QHash<qint64, double> m_editCredit;
};

} // namespace mervato
