import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// How much of one purchase line goes back to the supplier, from the
// purchases history's invoice sheet or the supplier account's. "تأكيد
// الإرجاع" hands the typed text to the purchases controller, which reads it
// with the one number reader (what is no number counts as 0) and refuses
// what is not above 0 and within what is left with its notice, the dialog
// staying open with what was typed; otherwise it starts the return and this
// closes.
AppDialog {
    id: dialog
    objectName: "purchaseLineReturnDialog"

    property PurchasesController controller: null
    property purchaseItemModel line

    readonly property real available: controller ? controller.returnableQuantity(line) : 0

    unsavedWork: typedInput

    // A quantity as plain decimal text, always with a fraction ("6.0").
    function plainDecimal(value: real): string {
        return Number.isInteger(value) ? value.toFixed(1) : String(value)
    }

    function confirm(): void {
        if (controller && controller.confirmPartialReturnText(line, quantityField.text))
            dialog.close()
    }

    maxWidth: 420
    // At the start of the opening: what is typed while the dialog comes in
    // goes to the field, and focus is not taken back when it has come.
    onAboutToShow: quantityField.field.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            spacing: AppTheme.spacingSmPlus
            AppIcon { name: "redo"; size: AppTheme.iconSizeLg; color: AppTheme.alert }
            Label {
                Layout.fillWidth: true
                text: "مرتجع جزئي (شراء)"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
        Label {
            objectName: "returnProductName"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: dialog.line.productName
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "availableText"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: "الكمية المتاحة للإرجاع: " + dialog.plainDecimal(dialog.available)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        AppTextField {
            id: quantityField
            objectName: "returnQuantityField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            label: "الكمية المراد إرجاعها"
            text: "1"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.confirm()
            // The line's unit at the end of the field.
            Label {
                parent: quantityField.field
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingMdPlus
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.line.unit ? String(dialog.line.unit) : "وحدة"
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            Layout.topMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingMd
            AppButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmReturnButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: AppTheme.alert
                text: "تأكيد الإرجاع"
                onClicked: dialog.confirm()
            }
        }
    }
}
