/*
 * Supplies the current local time in whole seconds, copies product and sale records with selected
 * fields replaced, and keeps a cart line's computed values in step with its inputs. The time
 * lookup shares thread-local state with a scope object, which switches it to a cached UTC offset
 * while it lives. In the cart line, setters whose input feeds computed values snapshot them, store
 * the input, emit its own signal, then compare the snapshot with fresh values and signal the
 * differences.
 */
#include "data/models.h"

#include "core/utils/log_categories.h"

#include <cmath>
#include <limits>
#include <utility>

namespace mervato {

namespace {
// The thread's innermost LocalTimeOncePerSecond, and the second it last
// looked up with the offset it found.
thread_local LocalTimeOncePerSecond* t_oncePerSecond = nullptr;
// The minimum is a second the clock does not reach, so the first comparison fails and the offset
// is looked up before it is used.
thread_local qint64 t_second = std::numeric_limits<qint64>::min();
thread_local int t_offset = 0;
} // namespace

QDateTime nowLocalSeconds()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With no holder on this thread the result is an ordinary local time, and the cached pair is
    // neither read nor written.
    if (!t_oncePerSecond)
        return QDateTime::fromSecsSinceEpoch(now);
    // The offset is keyed to the exact second, so a daylight-saving change is picked up at the
    // next second.
    if (now != t_second) {
        t_offset = QDateTime::fromSecsSinceEpoch(now).offsetFromUtc();
        t_second = now;
    }
    return QDateTime::fromSecsSinceEpoch(now, Qt::OffsetFromUTC, t_offset);
}

LocalTimeOncePerSecond::LocalTimeOncePerSecond()
    : m_outer(std::exchange(t_oncePerSecond, this))
{
    // Drops the offset left by an earlier or outer holder, so a new scope begins with a fresh
    // lookup.
    t_second = std::numeric_limits<qint64>::min();
}

LocalTimeOncePerSecond::~LocalTimeOncePerSecond()
{
    // Holders must end in reverse order of creation, on the thread that made them, or this would
    // reinstate the wrong pointer.
    t_oncePerSecond = m_outer;
}

namespace {
template <class T>
void replaceIfGiven(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}
// Chosen for fields that are themselves optional; deduction of T fails for the other overload
// there, and for this one on plain fields.
template <class T>
void replaceIfGiven(std::optional<T>& field, const std::optional<T>& value)
{
    if (value)
        field = value;
}
} // namespace

size_t detail::hashRecordId(const std::optional<qint64>& id, size_t seed) noexcept
{
    // Equal records (equal ids, or both unsaved) hash equal; that an unsaved
    // record may share a hash with some stored id is harmless.
    return id ? ::qHash(*id, seed) : ::qHash(QStringView(u"unsaved"), seed);
}

ProductModel ProductModel::copyWith(double newStock, const ProductChanges& c) const
{
    ProductModel copy = *this;
    copy.stock = newStock;
    replaceIfGiven(copy.name, c.name);
    replaceIfGiven(copy.price, c.price);
    replaceIfGiven(copy.costPrice, c.costPrice);
    replaceIfGiven(copy.category, c.category);
    replaceIfGiven(copy.unit, c.unit);
    replaceIfGiven(copy.barcode, c.barcode);
    replaceIfGiven(copy.supplierId, c.supplierId);
    replaceIfGiven(copy.imageUrl, c.imageUrl);
    replaceIfGiven(copy.updatedAt, c.updatedAt);
    replaceIfGiven(copy.expiryDate, c.expiryDate);
    replaceIfGiven(copy.isDeleted, c.isDeleted);
    replaceIfGiven(copy.priceWholesale, c.priceWholesale);
    replaceIfGiven(copy.priceHalfWholesale, c.priceHalfWholesale);
    replaceIfGiven(copy.subUnitName, c.subUnitName);
    replaceIfGiven(copy.conversionFactor, c.conversionFactor);
    replaceIfGiven(copy.isSubUnit, c.isSubUnit);
    replaceIfGiven(copy.subUnitPrice, c.subUnitPrice);
    replaceIfGiven(copy.customAlertThreshold, c.customAlertThreshold);
    return copy;
}

SaleModel SaleModel::copyWith(const QDateTime& newDate, double newTotal, double newDiscount, double newAmountPaid,
                              qint64 newItemsCount, const QString& newPaymentType,
                              const std::optional<QDateTime>& newUpdatedAt, const SaleChanges& c) const
{
    SaleModel copy = *this;
    copy.date = newDate;
    copy.total = newTotal;
    copy.discount = newDiscount;
    copy.amountPaid = newAmountPaid;
    copy.itemsCount = newItemsCount;
    copy.paymentType = newPaymentType;
    copy.updatedAt = newUpdatedAt;
    // From here an empty change keeps the old value, so an edit cannot detach the customer or
    // clear the notes through this call.
    replaceIfGiven(copy.customerId, c.customerId);
    replaceIfGiven(copy.invoiceNumber, c.invoiceNumber);
    replaceIfGiven(copy.previousBalance, c.previousBalance);
    replaceIfGiven(copy.notes, c.notes);
    replaceIfGiven(copy.paymentMethod, c.paymentMethod);
    return copy;
}

// ---------------------------------------------------------------- CartItem

CartItem::CartItem(const ProductModel& product, QObject* parent)
    : QObject(parent)
    , m_product(product)
    , m_price(product.price)
{
}

bool CartItem::setQuantity(double quantity)
{
    // Tested before equality because NaN equals nothing and would otherwise be stored, spreading
    // into the total and pieces.
    if (!std::isfinite(quantity)) {
        qCWarning(lcSales) << "CartItem: refused quantity" << quantity << "for" << m_product.name;
        return false;
    }
    if (quantity == m_quantity)
        return true;
    // Must be taken before the assignment. Going from 2 to 3 at price 5 moves the total from 10 to
    // 15 and is signalled, while the unchanged unit cost is not.
    const Derived before = derived();
    m_quantity = quantity;
    emit quantityChanged();
    notifyDerived(before);
    return true;
}

bool CartItem::setPrice(double price)
{
    if (!std::isfinite(price)) {
        qCWarning(lcSales) << "CartItem: refused price" << price << "for" << m_product.name;
        return false;
    }
    if (price == m_price)
        return true;
    const Derived before = derived();
    m_price = price;
    emit priceChanged();
    // Tier prices do not depend on the line's price, so only the total and the tier state can
    // differ here.
    notifyDerived(before);
    return true;
}

void CartItem::setPriceType(const QString& priceType)
{
    // No computed value reads the price type, so no snapshot is needed; the price itself is left
    // alone.
    if (priceType == m_priceType)
        return;
    m_priceType = priceType;
    emit priceTypeChanged();
}

void CartItem::setIsSubUnit(bool isSubUnit)
{
    if (isSubUnit == m_isSubUnit)
        return;
    // The line's price is not converted. With factor 12 and product price 5, the retail tier goes
    // from 5 to 60 while a line price of 5 stays, so retail stops being active until the price is
    // set.
    const Derived before = derived();
    m_isSubUnit = isSubUnit;
    emit isSubUnitChanged();
    notifyDerived(before);
}

void CartItem::setCustomCostPrice(std::optional<double> cost)
{
    if (cost == m_customCostPrice)
        return;
    const Derived before = derived();
    m_customCostPrice = cost;
    emit customCostPriceChanged();
    notifyDerived(before);
}

double CartItem::effectiveCostPrice() const
{
    // A fixed cost is already per unit of the line and is not multiplied: 50 stays 50 on a
    // larger-unit line, whereas a product cost of 4 with factor 12 gives 48.
    if (m_customCostPrice)
        return *m_customCostPrice;
    if (m_isSubUnit)
        return m_product.costPrice * static_cast<double>(m_product.unitFactor());
    return m_product.costPrice;
}

CartItem::Derived CartItem::derived() const
{
    // One bit per tier: retail 1, half-wholesale 2, wholesale 4, so retail and wholesale together
    // give 5. The custom-price flag follows from these three, so comparing this number covers it
    // too.
    const int tierState = int(retailActive()) | int(halfWholesaleActive()) << 1 | int(wholesaleActive()) << 2;
    return {total(),           effectiveCostPrice(),     unitFactor(),         pieces(),
            retailTierPrice(), halfWholesaleTierPrice(), wholesaleTierPrice(), tierState};
}

void CartItem::notifyDerived(const Derived& before)
{
    // Exact comparison of doubles works because both snapshots use the same formulas.
    const Derived now = derived();
    if (now.total != before.total)
        emit totalChanged();
    if (now.effectiveCost != before.effectiveCost)
        emit effectiveCostPriceChanged();
    if (now.unitFactor != before.unitFactor)
        emit unitFactorChanged();
    if (now.pieces != before.pieces)
        emit piecesChanged();
    if (now.retail != before.retail || now.halfWholesale != before.halfWholesale || now.wholesale != before.wholesale)
        emit tierPricesChanged();
    if (now.tierState != before.tierState)
        emit tierStateChanged();
}

} // namespace mervato
