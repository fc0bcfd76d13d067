/*
 * Turns the texts and variants a form holds into optional typed values, and fills a form the other
 * way round from a product.
 */
#include "product_form.h"

#include "core/utils/number_reader.h"

namespace mervato {

std::optional<QDateTime> ProductForm::expiry() const
{
    if (!expiryDate.isValid() || expiryDate.isNull())
        return std::nullopt;
    // Tried before the plain date because toDate() would drop a time of day.
    const QDateTime when = expiryDate.toDateTime();
    if (when.isValid())
        return when;
    const QDate day = expiryDate.toDate();
    if (!day.isValid())
        return std::nullopt;
    // The first moment that exists on that day in local time, which need not be 00:00 where a
    // clock change skips midnight.
    return day.startOfDay();
}

std::optional<qint64> ProductForm::supplier() const
{
    if (!supplierId.isValid() || supplierId.isNull())
        return std::nullopt;
    bool ok = false;
    // Text such as "abc" converts to 0, so `ok` is what keeps it from passing as supplier 0.
    const qint64 id = supplierId.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<ProductForm::Numbers> ProductForm::numbers(const QString& quantityLabel, QString* refusal) const
{
    QString refused;
    // Once a field is refused the later ones are not read, so with both price and quantity
    // unreadable the notice names the price.
    const auto read = [&refused](const QString& typed, const QString& label) {
        return refused.isEmpty() ? NumberReader::field(typed, label, &refused) : std::nullopt;
    };
    Numbers n;
    n.costPrice = read(costPrice, QStringLiteral("سعر التكلفة"));
    n.price = read(price, QStringLiteral("سعر بيع التجزئة"));
    n.priceHalfWholesale = read(priceHalfWholesale, QStringLiteral("سعر بيع نصف الجملة"));
    n.priceWholesale = read(priceWholesale, QStringLiteral("سعر بيع الجملة"));
    n.conversionFactor = read(conversionFactor, QStringLiteral("معامل التحويل"));
    n.customAlertThreshold = read(customAlertThreshold, QStringLiteral("تنبيه المخزون المخصص"));
    n.quantity = read(quantity, quantityLabel);
    n.subUnitPrice = read(subUnitPrice, QStringLiteral("سعر الوحدة الكبرى"));
    // An empty field also reads as none, so the notice decides, not the values.
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        return std::nullopt;
    }
    return n;
}

ProductForm ProductForm::suggestedBy(const ProductModel& product, QString (*price)(double))
{
    // Fields not named here stay empty or null; the named ones must follow their declaration
    // order.
    return {
        .name = product.name,
        .category = product.category,
        .unit = product.unit.value_or(QString()),
        .costPrice = price(product.costPrice),
        .price = price(product.price),
        .subUnitName = product.subUnitName.value_or(QString()),
        .conversionFactor = QString::number(product.conversionFactor),
        .barcode = product.barcode.value_or(QString()),
    };
}

} // namespace mervato
