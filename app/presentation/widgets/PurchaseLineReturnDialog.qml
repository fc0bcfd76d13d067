import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// How much of one purchase line goes back to the supplier. Opened from a
// purchase invoice sheet with the line as shown there; "تأكيد الإرجاع"
// hands the typed quantity to the purchases controller, which refuses a
// quantity that is not above 0 and within what is left (with its notice,
// the dialog staying open) and otherwise starts the return and closes this.
AppDialog {
    id: dialog
    objectName: "purchaseLineReturnDialog"

    property PurchasesController controller: null
    property purchaseItemModel line

    readonly property real available: controller ? controller.returnableQuantity(line) : 0
    readonly property color orange: "#F97316"

    // A quantity as plain decimal text, always with a fraction ("6.0").
    function plainDecimal(value: real): string {
        return Number.isInteger(value) ? value.toFixed(1) : String(value)
    }

    // A typed number, NaN when the text is not one (an empty text too).
    function typedNumber(text: string): real {
        return NumberReader.readOr(text, NaN)
    }

    function confirm(): void {
        if (controller && controller.confirmPartialReturn(line, typedNumber(quantityField.text)))
            dialog.close()
    }

    maxWidth: 400
    onOpened: quantityField.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 12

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
            objectName: "returnProductName"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: dialog.line.productName
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "returnAvailable"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: "الكمية المتاحة للإرجاع: " + dialog.plainDecimal(dialog.available)
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        AppTextField {
            id: quantityField
            objectName: "returnQuantityField"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            label: "الكمية المراد إرجاعها"
            text: "1"
            validator: RegularExpressionValidator {
                regularExpression: /^[0-9٠-٩۰-۹]*[.٫]?[0-9٠-٩۰-۹]*$/
            }
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.confirm()
            // The line's unit at the end of the field.
            Label {
                parent: quantityField.field
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.line.unit ? String(dialog.line.unit) : "وحدة"
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 8
            spacing: 12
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
                accent: dialog.orange
                text: "تأكيد الإرجاع"
                onClicked: dialog.confirm()
            }
        }
    }
}
