/*
 * Keeps the lines of a sale in progress and compares their quantities with the stock in pieces,
 * whichever unit a line is sold in. A tap or an addition first swaps the caller's product for the
 * current one through currentProduct(); findLine() then decides between raising a line and making
 * one with appendLine(). m_lines and m_model hold the same pointers, so each addition or removal
 * must touch both, while the cart owns the objects. Removed lines are disconnected and deleted
 * later. clear() sends no signal, so a batch change that starts with it must end with announce().
 */
#include "sale_cart.h"

#include "core/design_system/notices.h"
#include "core/utils/name_limit.h"
#include "data/database/value_kinds.h"
#include "services/settings/settings_service.h"

#include <cmath>

namespace mervato {

namespace {

// A name made of blanks counts as none, which is why the test trims; the name itself is returned
// as stored.
QString largerUnitName(const ProductModel& product)
{
    return product.subUnitName && !product.subUnitName->trimmed().isEmpty() ? *product.subUnitName
                                                                            : QStringLiteral("كرتونة");
}

QString smallUnitName(const ProductModel& product)
{
    // A product whose own unit is the carton word would give both choices the same name, so it
    // falls through to the word for a piece.
    if (product.unit && !product.unit->isEmpty() && *product.unit != QLatin1String("كرتونة"))
        return *product.unit;
    return QStringLiteral("قطعة");
}

// Counts complete larger units. The tolerance is added before the floor so that rounding noise
// does not lose a unit: 35.99999999999 pieces with a factor of 12 give 3, not 2, while 35 pieces
// still give 2. The factor must not be zero.
qint64 wholeUnits(double pieces, qint64 factor)
{
    return qint64(std::floor(pieces / double(factor) + SaleCart::kTolerance));
}

} // namespace

SaleCart::SaleCart(QPointer<SettingsService> settings)
    : m_settings(std::move(settings))
{
}

SaleItemModel SaleCart::storedLine(const CartItem& line)
{
    const ProductModel& p = line.product();
    SaleItemModel item;
    item.productName = p.name;
    item.price = line.price();
    item.costPrice = line.effectiveCostPrice();
    item.quantity = line.quantity();
    item.category = p.category;
    if (line.isSubUnit())
        item.unit = p.subUnitName && !p.subUnitName->isEmpty() ? *p.subUnitName : kLargerUnitFallback;
    else
        item.unit = p.unit;
    item.priceType = line.priceType();
    // Stored beside the unit text because a sale loaded again picks the kind of line from this
    // flag, not from the name.
    item.isSubUnit = line.isSubUnit();
    return item;
}

// Deletes the lines while the lists that point to them still exist. They are also children of the
// cart, but QObject would delete those only after the members are gone.
SaleCart::~SaleCart()
{
    qDeleteAll(m_lines);
}

double SaleCart::cost() const
{
    double cost = 0;
    // The cost price is per piece, so it is multiplied by pieces and not by the line's quantity:
    // 36 pieces at 2 add 72, however they are packed.
    for (const CartItem* line : m_lines)
        cost += line->product().costPrice * line->pieces();
    return cost;
}

void SaleCart::announce()
{
    emit linesChanged();
    emit totalsChanged();
}

void SaleCart::clear()
{
    // Both lists are emptied before a line is let go, so neither still offers a line that is
    // waiting for deletion. The disconnect keeps late signals of such a line from reaching the
    // cart.
    const QList<CartItem*> lines = m_lines;
    m_lines.clear();
    m_model.clear();
    for (CartItem* line : lines) {
        line->disconnect(this);
        line->deleteLater();
    }
}

double SaleCart::total() const
{
    double total = 0;
    for (const CartItem* line : m_lines)
        total += line->total();
    return total;
}

bool SaleCart::allowNegativeStock() const
{
    // When the settings service is gone the answer is no, so the stock limits apply.
    return m_settings && m_settings->allowNegativeStock();
}

ProductModel SaleCart::currentProduct(const ProductModel& shown) const
{
    return m_lookup ? m_lookup(shown) : shown;
}

double SaleCart::piecesAvailableFor(const ProductModel& product, const CartItem* line) const
{
    // Stock 30, an edit credit of 12 and another line holding 24 pieces leave 18 for this line.
    // Its own pieces are not subtracted, because the caller compares its whole new quantity with
    // the result.
    double available = currentProduct(product).stock;
    if (product.id)
        available += m_editCredit.value(*product.id, 0.0);
    for (const CartItem* other : m_lines) {
        // Two missing ids compare equal, so this needs a product with an id; both callers make
        // sure of that first.
        if (other != line && other->product().id == product.id)
            available -= other->pieces();
    }
    return available;
}

CartItem* SaleCart::findLine(const ProductModel& product, bool isSubUnit) const
{
    if (!product.id)
        return nullptr; // lines of products without an id never merge
    // The first match wins. appendLine() does not look for an existing line, so a loaded sale can
    // hold two lines of the same product and kind.
    for (CartItem* line : m_lines) {
        if (line->product().id == product.id && line->isSubUnit() == isSubUnit)
            return line;
    }
    return nullptr;
}

CartItem* SaleCart::appendLine(const ProductModel& product, bool isSubUnit)
{
    auto* line = new CartItem(product, this);
    // Set before the signals are connected, so the cart tells nothing about a line that is not yet
    // in its lists.
    line->setIsSubUnit(isSubUnit);
    connect(line, &CartItem::totalChanged, this, &SaleCart::totalsChanged);
    connect(line, &CartItem::piecesChanged, this, &SaleCart::totalsChanged);
    m_lines.append(line);
    m_model.append(line);
    announce();
    return line;
}

void SaleCart::removeLine(CartItem* line)
{
    // Doubles as the guard: a pointer that is not in the cart changes nothing and sends no signal.
    if (!m_lines.removeOne(line))
        return;
    m_model.remove(line);
    line->disconnect(this);
    line->deleteLater();
    announce();
}

bool SaleCart::addToCart(const ProductModel& shown, bool isSubUnit)
{
    // A screen's copy of a product may predate a sale: the list's own is current.
    const ProductModel product = currentProduct(shown);
    if (CartItem* line = findLine(product, isSubUnit)) {
        const double available = piecesAvailableFor(product, line);
        const qint64 factor = line->unitFactor();
        // Compared in pieces: going from 2 to 3 larger units of 12 needs 36, so 36 available
        // pieces pass and 35 are refused.
        if (allowNegativeStock() || (line->quantity() + 1) * double(factor) <= available + kTolerance) {
            line->setQuantity(line->quantity() + 1);
            return true;
        }
        if (isSubUnit)
            notices::refusal(QStringLiteral("تنبيه"),
                             QStringLiteral("الكمية تتجاوز المتوفر (%1 %2)")
                                 .arg(wholeUnits(available, factor))
                                 .arg(largerUnitName(product)));
        else
            notices::refusal(
                QStringLiteral("تنبيه"),
                QStringLiteral("الكمية المضافة تتجاوز المتوفر في المخزون (%1)").arg(decimalText(available)));
        return false;
    }
    // Both prices are per piece, whatever the unit asked for.
    if (product.price < product.costPrice)
        notices::warning(QStringLiteral("تنبيه الربح"),
                         QStringLiteral("سعر بيع المنتج %1 أقل من سعر تكلفته").arg(product.name));
    CartItem* line = appendLine(product, isSubUnit);
    if (isSubUnit) {
        // The wholesale price counts only when above 0, else the retail price is used. A line's
        // price is for its own unit, so 1.5 per piece with a factor of 12 becomes 18.
        const double perPiece = product.priceWholesale > 0 ? product.priceWholesale : product.price;
        line->setPrice(perPiece * double(product.unitFactor()));
    }
    return true;
}

bool SaleCart::setQuantity(CartItem* line, double quantity)
{
    // contains() compares addresses only, so the line is not read before it is known to be in the
    // cart. A NaN must stop here, since it would pass both comparisons below.
    if (!line || !m_lines.contains(line) || !std::isfinite(quantity))
        return false;
    if (quantity <= 0) {
        removeLine(line);
        return true;
    }
    const ProductModel& product = line->product();
    if (product.id && !allowNegativeStock()) {
        const double available = piecesAvailableFor(product, line);
        const qint64 factor = line->unitFactor();
        // 2.5 larger units of 12 ask for 30 pieces: 30 available pass, 29 are refused and the
        // notice then speaks of 2 whole units.
        if (quantity * double(factor) > available + kTolerance) {
            const QString message = line->isSubUnit()
                ? QStringLiteral("عفواً، يتوفر فقط %1 %2 من %3")
                      .arg(wholeUnits(available, factor))
                      .arg(largerUnitName(product), product.name)
                : QStringLiteral("عفواً، يتوفر فقط %1 قطع من %2").arg(decimalText(available), product.name);
            notices::refusal(QStringLiteral("تنبيه المتوفر"), message);
            return false;
        }
    }
    return line->setQuantity(quantity);
}

bool SaleCart::updateQuantity(CartItem* line, double change)
{
    if (!line || !m_lines.contains(line))
        return false;
    // Taking 1 from a quantity of 1 gives 0, which removes the line.
    return setQuantity(line, line->quantity() + change);
}

bool SaleCart::setLinePrice(CartItem* line, double price)
{
    if (!line || !m_lines.contains(line) || !std::isfinite(price))
        return false;
    return line->setPrice(price);
}

bool SaleCart::addCustomProductToCart(const QString& name, const QString& unit, double costPrice, double price,
                                      double quantity)
{
    const QString itemName = name.trimmed();
    if (itemName.isEmpty() || !std::isfinite(price) || price < 0) {
        notices::refusal(QStringLiteral("تنبيه"), QStringLiteral("يرجى إكمال البيانات الأساسية"));
        return false;
    }
    if (!std::isfinite(quantity) || quantity <= 0) {
        notices::refusal(QStringLiteral("تنبيه"), QStringLiteral("الكمية يجب أن تكون أكبر من صفر"));
        return false;
    }
    if (const std::optional<QString> tooLong = names::refusal(itemName, names::kProductLabel)) {
        notices::refusal(QStringLiteral("تنبيه"), *tooLong);
        return false;
    }
    const QString unitName = unit.trimmed();
    // The id stays unset, and that is what makes this a quick item: findLine() never merges it and
    // setQuantity() skips the stock check.
    ProductModel item;
    item.name = itemName;
    item.price = price;
    // A cost that is not a number is taken as 0 rather than refused, so it cannot spoil the sum in
    // cost().
    item.costPrice = std::isfinite(costPrice) ? costPrice : 0.0;
    item.stock = kQuickItemStock;
    item.category = kQuickSaleCategory;
    item.unit = unitName.isEmpty() ? std::nullopt : std::optional<QString>(unitName);
    CartItem* line = appendLine(item, false);
    line->setQuantity(quantity);
    AppSnackbar::instance().show(QStringLiteral("تم"), QStringLiteral("إضافة %1 للسلة").arg(itemName));
    return true;
}

bool SaleCart::soldInTwoUnits(const ProductModel& product)
{
    const QString unit = product.unit.value_or(QString());
    return product.conversionFactor > 1 || unit.contains(QStringLiteral("كرتونة"))
        || unit.contains(QStringLiteral("صندوق"));
}

QVariantMap SaleCart::unitChoice(const ProductModel& shown) const
{
    // A screen's copy of a product may predate a sale: the list's own is current.
    const ProductModel product = currentProduct(shown);
    const qint64 factor = product.unitFactor();
    // The same rule as in addToCart(), so the price shown is the one the new line gets.
    const double largerPrice = (product.priceWholesale > 0 ? product.priceWholesale : product.price) * double(factor);
    return {
        {QStringLiteral("factor"), factor},
        {QStringLiteral("smallUnitName"), smallUnitName(product)},
        {QStringLiteral("largerUnitName"), largerUnitName(product)},
        {QStringLiteral("smallUnitPrice"), product.price},
        {QStringLiteral("largerUnitPrice"), largerPrice},
        {QStringLiteral("wholeLargerUnits"), wholeUnits(product.stock, factor)},
        {QStringLiteral("stock"), product.stock},
    };
}

QString SaleCart::tapProduct(const ProductModel& shown, bool fromList)
{
    // A screen's copy of a product may predate a sale: the list's own is current.
    const ProductModel product = currentProduct(shown);
    if (product.stock <= 0 && !allowNegativeStock()) {
        QVariantMap bottom{{QStringLiteral("snackPosition"), QStringLiteral("bottom")}};
        if (fromList) {
            notices::failure(notices::kWarningTitle, QStringLiteral("المنتج غير متوفر في المخزون"), bottom);
        } else {
            bottom.insert(QStringLiteral("iconData"), QStringLiteral("error"));
            notices::failure(QStringLiteral("نفاد الكمية"), QStringLiteral("هذا المنتج غير متوفر في المخزون حالياً"),
                             bottom);
        }
        return {};
    }
    if (soldInTwoUnits(product))
        return QStringLiteral("unitChoice");
    // The empty text below means only that no question is needed; a refusal has already been told
    // by addToCart().
    addToCart(product);
    return {};
}

bool SaleCart::addLargerUnit(const ProductModel& shown)
{
    // A screen's copy of a product may predate a sale: the list's own is current.
    const ProductModel product = currentProduct(shown);
    // With a factor of 12, 11 pieces make 0 whole units and are refused, while 12 make 1.
    if (wholeUnits(product.stock, product.unitFactor()) < 1 && !allowNegativeStock()) {
        notices::failure(QStringLiteral("نفاد المخزون"),
                         QStringLiteral("لا تتوفر كرتونات كاملة (المتوفر: %1 %2)")
                             .arg(decimalText(product.stock), smallUnitName(product)));
        return false;
    }
    return addToCart(product, true);
}

QString SaleCart::availableStockText(CartItem* line) const
{
    if (!line)
        return {};
    // Shows the stock as loaded; pieces already in the cart are not taken off.
    const ProductModel product = currentProduct(line->product());
    if (line->isSubUnit())
        return QStringLiteral("%1 %2")
            .arg(wholeUnits(product.stock, product.unitFactor()))
            .arg(largerUnitName(product));
    return QStringLiteral("%1 %2").arg(
        decimalText(product.stock), product.unit && !product.unit->isEmpty() ? *product.unit : QStringLiteral("قطعة"));
}

QString SaleCart::decimalText(double value)
{
    return dbvalue::realText(value);
}

} // namespace mervato
