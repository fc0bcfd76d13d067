import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// How much of one purchase line goes back to the supplier. The purchases
// controller checks the quantity against what is left; a valid one closes
// the dialog and starts its return, whose notices tell the outcome.
AppDialog {
    id: dialog

    property purchaseItemModel line
    property PurchasesController controller: null

    readonly property color orange: AppTheme.orange
    readonly property color grey: AppTheme.dark ? "#94A3B8" : "#64748B"
    readonly property string unitText: dialog.line.unit ? String(dialog.line.unit) : "وحدة"

    readonly property real available: controller ? controller.returnableQuantity(line) : 0

    maxWidth: 420

    // A quantity in its plain decimal form: "6.0", "2.5".
    function decimalText(value: real): string {
        return Number.isInteger(value) ? value.toFixed(1) : String(value)
    }

    // The number the field holds; a text that is not one counts as 0.
    function typedQuantity(): real {
        const value = NumberReader.read(quantityField.text)
        return isNaN(value) ? 0 : value
    }

    function confirm(): void {
        if (controller && controller.confirmPartialReturn(line, typedQuantity()))
            dialog.close()
    }

    onOpened: quantityField.field.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 22
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 10
            AppIcon { name: "redo"; size: 24; color: dialog.orange }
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
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: dialog.line.productName
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        Label {
            objectName: "availableText"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: "الكمية المتاحة للإرجاع: " + dialog.decimalText(dialog.available)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            color: dialog.grey
        }

        AppTextField {
            id: quantityField
            objectName: "returnQuantityField"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            label: "الكمية المراد إرجاعها"
            text: "1"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.confirm()
            Label {
                parent: quantityField.field
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.unitText
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: dialog.grey
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 22
            Layout.topMargin: 4
            spacing: 12
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "cancelButton"
                variant: "text"
                accent: dialog.grey
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmReturnButton"
                accent: dialog.orange
                text: "تأكيد الإرجاع"
                onClicked: dialog.confirm()
            }
        }
    }
}
