/*
 * Makes each dialog from its QML file through kit::createPopup, passing texts and numbers as named
 * properties. Where a caller gives a callback, kit::whenResolved ties it to the new dialog before
 * the dialog is returned.
 */
#include "dialog_helper.h"

#include "core/design_system/popup_presenter.h"

namespace mervato {

QObject* DialogHelper::showSuccessDialog(QQuickItem* context, const QString& message, const QString& title)
{
    return kit::createPopup(context, QStringLiteral("core/utils/SuccessDialog.qml"),
                            {{QStringLiteral("message"), message}, {QStringLiteral("title"), title}});
}

QObject* DialogHelper::showLossWarningDialog(QQuickItem* context, double totalCost, double netSale,
                                             const QJSValue& onResult)
{
    QObject* dialog =
        kit::createPopup(context, QStringLiteral("core/utils/LossWarningDialog.qml"),
                         {{QStringLiteral("totalCost"), totalCost}, {QStringLiteral("netSale"), netSale}});
    kit::whenResolved(dialog, onResult);
    return dialog;
}

QObject* DialogHelper::showEditInstructionsDialog(QQuickItem* context, const QJSValue& onContinue)
{
    QObject* dialog = kit::createPopup(context, QStringLiteral("core/utils/EditInstructionsDialog.qml"), {});
    // isConsent keeps an outside tap from counting as a yes, and the lambda swaps the result for
    // an empty QVariant, as onContinue needs no answer passed to it.
    kit::whenResolved(dialog, onContinue, kit::isConsent, [](const QVariant&) { return QVariant(); });
    return dialog;
}

QObject* DialogHelper::buildConfirmationDialog(QQuickItem* context, const QString& message)
{
    // The last argument leaves the dialog closed, so the caller can connect to resolved before an
    // answer can come.
    return kit::createPopup(context, QStringLiteral("core/utils/ExistingProductDialog.qml"),
                            {{QStringLiteral("message"), message}}, false);
}

QObject* DialogHelper::showPrivacyPolicyDialog(QQuickItem* context)
{
    return kit::createPopup(context, QStringLiteral("core/utils/PrivacyPolicyDialog.qml"), {});
}

} // namespace mervato
