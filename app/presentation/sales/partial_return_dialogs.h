#pragma once
// The two quantity dialogs through which part of one invoice line is taken
// back: a line of a sale (the sales history's partial return, by the line's
// unit or, for a line sold by a larger unit, by pieces) and a line of a
// purchase. Each opens over `context` and returns at once; the outcome comes
// from the controller's notices and refreshes.
#include "data/models.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

namespace mervato {

class SalesHistoryController;
class PurchasesController;

class PartialReturnDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Classes declared above but needed whole by this file's moc code.
    Q_MOC_INCLUDE("presentation/sales/sales_history_controller.h")
    Q_MOC_INCLUDE("presentation/purchases/purchases_controller.h")
public:
    explicit PartialReturnDialogs(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // `product`: the line's product (a productModel), or null when none has
    // the line's name. `history`: the sales history that takes the return
    // (the registered point of sale's when null).
    Q_INVOKABLE QObject* showSalesPartialReturnDialog(QQuickItem* context, const mervato::SaleItemModel& line,
                                                      mervato::SalesHistoryController* history,
                                                      const QVariant& product);
    Q_INVOKABLE QObject* showPurchasesPartialReturnDialog(QQuickItem* context, const mervato::PurchaseItemModel& line,
                                                          mervato::PurchasesController* controller);
};

} // namespace mervato
