#pragma once
// Five dialogs with fixed texts and behaviour, shown alike on every screen.
// `context` is any item of the window. Only an explicit true is consent; a
// tap outside gives no result (undefined).
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>

#include <QQuickItem>

namespace mervato {

class DialogHelper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DialogHelper(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // A green confirmation with one "حسناً" button.
    Q_INVOKABLE QObject* showSuccessDialog(QQuickItem* context, const QString& message, const QString& title);
    // The warning before a sale below its cost; onResult(true) for "متابعة",
    // (false) for "تعديل", (undefined) for a tap outside.
    Q_INVOKABLE QObject* showLossWarningDialog(QQuickItem* context, double totalCost, double netSale,
                                               const QJSValue& onResult = {});
    // The explanation before an invoice is edited; onContinue runs after the
    // dialog has closed on "متابعة التعديل".
    Q_INVOKABLE QObject* showEditInstructionsDialog(QQuickItem* context, const QJSValue& onContinue);
    // The question about a product that already exists, made but not shown:
    // connect to its resolved(result) (true "تحديث الموجود", false "تغيير
    // الاسم", undefined outside) and call open().
    Q_INVOKABLE QObject* buildConfirmationDialog(QQuickItem* context, const QString& message);
    // The privacy policy.
    Q_INVOKABLE QObject* showPrivacyPolicyDialog(QQuickItem* context);
};

} // namespace mervato
