#pragma once
// Opens the purchase entry sheet of one supplier, in one call, from any
// screen:
//
//   PurchaseEntry.open(view, supplier)               // a new purchase
//   PurchaseEntry.open(view, supplier, purchaseId)   // a stored one to change
//   PurchaseEntry.open(view, supplier, null, model)  // on the page's own cart
//
// The sheet edits the cart of a NewPurchaseSheetModel. A supplier's page
// that keeps one (so that a sheet closed unsaved leaves its cart there)
// passes it; without one, a model is made for the sheet and goes once the
// sheet, and the dialog offered after a save, have closed. After a save the
// sheet closes and the dialog offering the three documents opens.
#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <optional>

namespace mervato {

class NewPurchaseSheetModel;

class PurchaseEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Classes declared above but needed whole by this file's moc code.
    Q_MOC_INCLUDE("presentation/purchases/new_purchase_sheet_model.h")
public:
    static PurchaseEntry& instance();
    static PurchaseEntry* create(QQmlEngine*, QJSEngine*);

    // Without `purchaseId`: the cart emptied, then the sheet. With the id of
    // a stored purchase: that purchase loaded into the cart, then the sheet
    // (a purchase that cannot be changed gets the model's notice and no
    // sheet). `context` is any item of the window.
    Q_INVOKABLE void open(QQuickItem* context, const mervato::PersonModel& supplier, const QVariant& purchaseId = {},
                          mervato::NewPurchaseSheetModel* model = nullptr);
    // The same for C++ callers and tests: the sheet once shown, or null.
    QCoro::Task<QObject*> openTask(QPointer<QQuickItem> context, PersonModel supplier, std::optional<qint64> purchaseId,
                                   QPointer<NewPurchaseSheetModel> model = {});

    // The sheet over `model`'s cart as it stands (a page that loaded a
    // purchase into its cart itself). Returns the sheet.
    Q_INVOKABLE QObject* show(QQuickItem* context, mervato::NewPurchaseSheetModel* model);

    // A supplier's account page, with a purchase to change when
    // `purchaseId` is given. While the program has no such page, the
    // purchase entry sheet for that supplier (and that purchase).
    Q_INVOKABLE void openSupplier(QQuickItem* context, const mervato::PersonModel& supplier,
                                  const QVariant& purchaseId = {});
    // Whether the program has the supplier's account page.
    static bool hasSupplierPage();

    // The sheet's file and the dialog's, inside the app module.
    static inline const QString kSheetFile = QStringLiteral("presentation/purchases/NewPurchaseSheet.qml");
    static inline const QString kSavedDialogFile = QStringLiteral("presentation/purchases/PurchaseSavedDialog.qml");

private:
    explicit PurchaseEntry(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

} // namespace mervato
