#include "product_form.h"

#include "core/utils/number_reader.h"

namespace mervato {

std::optional<QDateTime> ProductForm::expiry() const
{
    if (!expiryDate.isValid() || expiryDate.isNull())
        return std::nullopt;
    const QDateTime when = expiryDate.toDateTime();
    if (when.isValid())
        return when;
    const QDate day = expiryDate.toDate();
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay();
}

std::optional<qint64> ProductForm::supplier() const
{
    if (!supplierId.isValid() || supplierId.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 id = supplierId.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<double> ProductForm::number(const QString& typed, const QString& label, QString* refusal)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = NumberReader::decimal(typed);
    if (!value) {
        *refusal = NumberReader::refusalText(
            typed, QStringLiteral("القيمة في خانة «%1» ليست رقماً، اكتب رقماً مثل 15 أو 2.5").arg(label));
    }
    return value;
}

ProductForm ProductForm::suggestedBy(const ProductModel& product, QString (*price)(double))
{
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
