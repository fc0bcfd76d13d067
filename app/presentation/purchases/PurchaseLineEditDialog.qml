pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet's edit of one value of a cart line of `model`:
// `kind` names the value ("quantity", "cost", "price", "half",
// "wholesale"), `line` the line; the field starts with `startText`.
AppDialog {
    id: dialog
    objectName: "purchaseLineEditDialog"

    property NewPurchaseSheetModel model: null
    property string title
    property string startText
    property string kind
    property int line: -1

    maxWidth: 380
    unsavedWork: typedInput

    // The field's name in a refusal.
    readonly property string fieldLabel: ({ quantity: "الكمية", cost: "سعر التكلفة", price: "سعر بيع التجزئة",
                                             half: "سعر بيع نصف الجملة", wholesale: "سعر بيع الجملة" })[kind] ?? title

    // One edit of the line; an empty text or a value out of range changes
    // nothing.
    function apply(text: string): void {
        const value = NumberReader.read(text)
        if (!model || value === undefined)
            return
        switch (kind) {
        case "quantity": model.setLineQuantity(line, value); break
        case "cost": model.setLineCostPrice(line, value); break
        case "price": model.setLinePrice(line, value); break
        case "half": model.setLinePriceHalfWholesale(line, value); break
        case "wholesale": model.setLinePriceWholesale(line, value); break
        }
    }

    // "حفظ" or Enter: an empty text changes nothing; the dialog closes. A
    // text that is no number (or a number beyond the bound) is refused with
    // the words of every number field, and the dialog stays open with it.
    function save(): void {
        const refusal = NumberReader.fieldRefusal(valueField.text, fieldLabel)
        if (refusal.length > 0) {
            AppSnackbar.notify(AppSnackbar.WarningTint, "تنبيه", refusal)
            return
        }
        apply(valueField.text)
        dialog.close()
    }

    // At the start of the opening: what is typed while the dialog comes in
    // goes to the field, and focus is not taken back when it has come.
    onAboutToShow: valueField.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingLg
        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLgPlus
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: dialog.title
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        TextField {
            id: valueField
            objectName: "lineValueField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            implicitHeight: 60
            text: dialog.startText
            focus: true
            validator: RegularExpressionValidator {
                regularExpression: /^[0-9٠-٩۰-۹]*[.٫]?[0-9٠-٩۰-۹]*$/
            }
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            font.family: AppTheme.fontFamily
            font.pixelSize: AppTheme.fontHeadline
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            selectionColor: AppTheme.alpha(AppTheme.success, 0.35)
            selectedTextColor: AppTheme.textPrimary
            onAccepted: dialog.save()
            background: Rectangle {
                radius: AppTheme.radiusSm
                color: AppTheme.inputFill
                border.width: valueField.activeFocus ? 1.5 : 0
                border.color: AppTheme.success
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            Layout.topMargin: 0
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
                objectName: "saveLineButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: AppTheme.success
                text: "حفظ"
                onClicked: dialog.save()
            }
        }
    }
}
