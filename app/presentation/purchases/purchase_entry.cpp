/*
 * Opens the purchase sheet over a given item, for a new purchase or to edit a stored one, and
 * follows it with the dialogs shown after a save. A request first gets a model, either the
 * caller's or one made for this sheet, which is then emptied or filled from the stored purchase
 * before the sheet is created. The model's signals then drive closing the sheet and opening the
 * dialogs. A request that starts from a supplier goes to that supplier's page when there is one,
 * else straight to the sheet.
 */
#include "purchase_entry.h"

#include "core/design_system/popup_presenter.h"
#include "core/utils/dialog_helper.h"
#include "core/utils/log_categories.h"
#include "new_purchase_sheet_model.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/page_files.h"
#include "presentation/shell/app_shell.h"

#include <QTimer>
#include <memory>

namespace mervato {

namespace {

// A purchase id from QML: null, undefined or anything but a number is none.
std::optional<qint64> idOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // Text that reads as a whole number passes too: "12" gives 12, while "abc" leaves ok false and
    // gives none.
    const qint64 id = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

const QString kSupplierPage = QStringLiteral("SupplierDetailsView");

} // namespace

PurchaseEntry& PurchaseEntry::instance()
{
    static PurchaseEntry* entry = new PurchaseEntry; // lives as long as the process
    return *entry;
}

PurchaseEntry* PurchaseEntry::create(QQmlEngine*, QJSEngine*)
{
    PurchaseEntry* entry = &instance();
    // The engine must not delete this object, because C++ callers reach the same one through
    // instance().
    QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    return entry;
}

void PurchaseEntry::open(QQuickItem* context, const PersonModel& supplier, const QVariant& purchaseId,
                         NewPurchaseSheetModel* model)
{
    runAction(openTask(context, supplier, idOf(purchaseId), model), lcPurchases, QStringLiteral("openPurchase"));
}

// The item and the model come as QPointers because either can be destroyed while the stored
// purchase loads. The result is null when no sheet was opened.
QCoro::Task<QObject*> PurchaseEntry::openTask(QPointer<QQuickItem> context, PersonModel supplier,
                                              std::optional<qint64> purchaseId, QPointer<NewPurchaseSheetModel> model)
{
    if (!context)
        co_return nullptr;
    // The page's own model keeps its cart; else one lives with the sheet.
    std::unique_ptr<NewPurchaseSheetModel> made;
    QPointer<NewPurchaseSheetModel> target = model;
    if (!target) {
        made = std::make_unique<NewPurchaseSheetModel>(supplier);
        target = made.get();
    } else if (supplier.id) {
        // A supplier without an id leaves the model's own supplier in place.
        target->setSupplier(supplier);
    }
    if (purchaseId) {
        PurchaseModel purchase;
        purchase.id = purchaseId;
        const bool loaded = co_await target->startEditingPurchaseTask(purchase);
        // Both pointers are checked again after the wait. Returning here also deletes a model made
        // above, since `made` still owns it.
        if (!loaded || !target || !context)
            co_return nullptr;
    } else {
        target->clearCart();
    }
    QObject* sheet = show(context, target);
    // Ownership passes to the sheet only once it exists; without a sheet, `made` deletes the model
    // on return.
    if (sheet && made)
        made.release()->setParent(sheet);
    co_return sheet;
}

// Both connections use the sheet as their context object, so they end with it and a model that
// outlives several sheets doesn't answer for the old ones.
QObject* PurchaseEntry::show(QQuickItem* context, NewPurchaseSheetModel* model)
{
    if (!context || !model)
        return nullptr;
    QObject* sheet = kit::createPopup(context, kSheetFile, {{QStringLiteral("model"), QVariant::fromValue(model)}});
    if (!sheet)
        return nullptr;
    QPointer<QQuickItem> where(context);
    QPointer<QObject> shown(sheet);
    QPointer<NewPurchaseSheetModel> cart(model);

    // A save closes the sheet (while it shows) and offers the documents; a
    // model that lived with the sheet goes on with the dialog.
    connect(model, &NewPurchaseSheetModel::purchaseSaved, sheet,
            [where, shown, cart](const PurchaseModel& purchase, const QString& numberText) {
                if (!shown || !cart || !shown->property("opened").toBool())
                    return;
                QMetaObject::invokeMethod(shown, "finish", Q_ARG(QVariant, QVariant::fromValue(purchase)));
                QObject* dialog = where ? kit::createPopup(where, kSavedDialogFile,
                                                           {{QStringLiteral("model"), QVariant::fromValue(cart.data())},
                                                            {QStringLiteral("purchase"), QVariant::fromValue(purchase)},
                                                            {QStringLiteral("numberText"), numberText}})
                                        : nullptr;
                // The model must change parent before the sheet is destroyed, or it would be
                // deleted with it while the dialog still uses it. A model with another parent
                // stays where it is.
                if (dialog && cart->parent() == shown)
                    cart->setParent(dialog);
            });
    // The edit's success dialog comes over the documents dialog, which
    // opens on the same save.
    connect(model, &NewPurchaseSheetModel::successDialogRequested, sheet,
            [where](const QString& message, const QString& title) {
                // The zero timer waits for the event loop, so the handlers of the current save
                // finish first and this dialog lands on top.
                QTimer::singleShot(0, [where, message, title] {
                    if (where)
                        DialogHelper().showSuccessDialog(where, message, title);
                });
            });
    return sheet;
}

bool PurchaseEntry::hasSupplierPage()
{
    return !pageUrl(kSupplierPage).isEmpty();
}

void PurchaseEntry::openSupplier(QQuickItem* context, const PersonModel& supplier, const QVariant& purchaseId)
{
    const std::optional<qint64> id = idOf(purchaseId);
    if (!hasSupplierPage()) {
        runAction(openTask(context, supplier, id), lcPurchases, QStringLiteral("openPurchase"));
        return;
    }
    QVariantMap properties{{QStringLiteral("supplier"), QVariant::fromValue(supplier)}};
    // Without a valid id the property is left out altogether, not passed as null.
    if (id)
        properties.insert(QStringLiteral("editPurchaseId"), *id);
    AppShell::instance().openPage(kSupplierPage, properties);
}

} // namespace mervato
