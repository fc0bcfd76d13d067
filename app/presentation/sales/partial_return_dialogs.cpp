/*
 * Turns each call into a property map and a QML path for kit::createPopup, whose new popup object
 * goes back to the caller; no state is kept between calls.
 */
#include "partial_return_dialogs.h"

#include "core/design_system/popup_presenter.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/sales_history_controller.h"

namespace mervato {

QObject* PartialReturnDialogs::showSalesPartialReturnDialog(QQuickItem* context, const SaleItemModel& line,
                                                            SalesHistoryController* history, const QVariant& product)
{
    // A missing product is passed as a nullptr variant, because an invalid QVariant would reach
    // QML as undefined instead of null.
    QVariantMap properties{{QStringLiteral("line"), QVariant::fromValue(line)},
                           {QStringLiteral("product"), product.isValid() ? product : QVariant::fromValue(nullptr)}};
    // A null history is left out of the map, so the dialog's own default for that property stays
    // in force.
    if (history)
        properties.insert(QStringLiteral("history"), QVariant::fromValue(history));
    return kit::createPopup(context, QStringLiteral("presentation/sales/SalesPartialReturnDialog.qml"), properties);
}

QObject* PartialReturnDialogs::showPurchasesPartialReturnDialog(QQuickItem* context, const PurchaseItemModel& line,
                                                                PurchasesController* controller)
{
    return kit::createPopup(context, QStringLiteral("presentation/purchases/PurchaseLineReturnDialog.qml"),
                            {{QStringLiteral("line"), QVariant::fromValue(line)},
                             {QStringLiteral("controller"), QVariant::fromValue(controller)}});
}

} // namespace mervato
