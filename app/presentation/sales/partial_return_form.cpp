/*
 * Works out how much of one sold line can be taken back and passes a checked quantity to the sales
 * history. The maximum, the labels and the piece price are not stored: they are computed from the
 * line, the product and the chosen unit on each read, and the setters share one changed() signal
 * that makes bindings read them again. Confirming goes from text to number, to the range check, to
 * the history call that fits the unit in force.
 */
#include "partial_return_form.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/number_reader.h"
#include "core/utils/plain_decimal.h"
#include "presentation/sales/sales_history_controller.h"
#include "services/data/ops_sale_returns.h"

namespace mervato {

PartialReturnForm::PartialReturnForm(QObject* parent)
    : QObject(parent)
{
}

// A new line starts in the larger unit again, whatever was chosen for the one before.
void PartialReturnForm::setLine(const SaleItemModel& line)
{
    m_line = line;
    m_largerUnitMode = true;
    emit changed();
}

void PartialReturnForm::setProduct(const std::optional<ProductModel>& product)
{
    m_product = product;
    m_largerUnitMode = true;
    emit changed();
}

void PartialReturnForm::setQmlProduct(const QVariant& product)
{
    if (product.canConvert<ProductModel>() && !product.isNull())
        setProduct(product.value<ProductModel>());
    else
        setProduct(std::nullopt);
}

SalesHistoryController* PartialReturnForm::history() const
{
    if (m_history)
        return m_history.data();
    return ServiceRegistry::instance().findOrNull<SalesHistoryController>();
}

void PartialReturnForm::setHistory(SalesHistoryController* history)
{
    if (history == m_history)
        return;
    m_history = history;
    emit changed();
}

bool PartialReturnForm::isLargerUnitLine() const
{
    // A factor of 1 or less counts as an ordinary line, product or not.
    return m_line.isSubUnit && m_product && m_product->conversionFactor > 1;
}

void PartialReturnForm::setLargerUnitMode(bool on)
{
    m_largerUnitMode = on;
    emit changed();
    emit resetQuantity();
}

qint64 PartialReturnForm::factor() const
{
    return isLargerUnitLine() ? m_product->conversionFactor : 1;
}

QString PartialReturnForm::largerUnitLabel() const
{
    return m_line.unit && !m_line.unit->isEmpty() ? *m_line.unit : kDefaultLargerUnit;
}

QString PartialReturnForm::pieceLabel() const
{
    if (isLargerUnitLine() && m_product->unit && !m_product->unit->isEmpty())
        return *m_product->unit;
    return kDefaultPiece;
}

// In pieces the rest is multiplied by the factor: 3 cartons sold and 1 returned with a factor of
// 12 leave 2 cartons, or 24 pieces.
double PartialReturnForm::maximum() const
{
    return largerUnitMode() ? available() : available() * double(factor());
}

QString PartialReturnForm::unitLabel() const
{
    return largerUnitMode() ? largerUnitLabel() : pieceLabel();
}

QString PartialReturnForm::availableText() const
{
    return QStringLiteral("المتاح للإرجاع: %1 %2").arg(formatPlainDecimal(maximum()), unitLabel());
}

QString PartialReturnForm::piecePriceText() const
{
    if (largerUnitMode())
        return QString();
    // Piece mode implies a factor above 1, so the division is never by zero; a price of 60 with
    // factor 12 shows 5.00.
    return QStringLiteral("سعر القطعة: ") + QString::number(m_line.price / double(factor()), 'f', 2);
}

std::optional<QString> PartialReturnForm::problemWith(double quantity) const
{
    // The epsilon admits a full return that binary rounding puts just above the maximum: 0.3 sold
    // less 0.1 returned gives slightly under 0.2.
    if (quantity > 0 && quantity <= maximum() + dataops::returns::kQuantityEpsilon)
        return std::nullopt;
    return QStringLiteral("يرجى إدخال كمية صحيحة (بين 1 و %1 %2)").arg(formatPlainDecimal(maximum()), unitLabel());
}

bool PartialReturnForm::confirm(double quantity)
{
    // NaN and infinity become 0, which problemWith() refuses, so they end in the range notice too.
    if (!std::isfinite(quantity))
        quantity = 0;
    if (const std::optional<QString> problem = problemWith(quantity)) {
        AppSnackbar::instance().show(notices::kErrorTitle, *problem);
        return false;
    }
    SalesHistoryController* sales = history();
    if (!sales)
        return false;
    if (largerUnitMode())
        sales->processItemPartialReturn(m_line, quantity);
    else
        sales->processSubUnitPartialReturn(m_line, factor(), pieceLabel(), quantity);
    return true;
}

bool PartialReturnForm::confirmText(const QString& typed)
{
    // The reader gives no number for a text beyond the bound either: it is
    // above the maximum (or below 0) all the same and gets the range.
    return confirm(NumberReader::decimal(typed).value_or(0.0));
}

} // namespace mervato
