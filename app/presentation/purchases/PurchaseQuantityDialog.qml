pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// The purchase entry sheet's quantity dialog: adds `product` to the cart of
// `model` with the quantity bought, the cost and the three sale prices,
// each starting from the product's own; a field left empty gives its start
// value. A field that holds no number (or one beyond the bound) is refused
// with the words of every number field, and the dialog stays open with what
// was typed, as it does when the model refuses the quantity.
AppDialog {
    id: dialog
    objectName: "purchaseQuantityDialog"

    property NewPurchaseSheetModel model: null
    property productModel product
    readonly property real windowWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 800

    // A typed number, NaN for an empty field.
    function typedNumber(text: string): real {
        const value = NumberReader.read(text)
        return value === undefined ? NaN : value
    }

    // The first field that holds no number, refused aloud: true.
    function refusesAField(): bool {
        const fields = [quantityField, costField, retailField, halfField, wholesaleField]
        const labels = ["الكمية المشتراة", "سعر التكلفة", "سعر بيع التجزئة", "سعر بيع نصف الجملة", "سعر بيع الجملة"]
        for (let i = 0; i < fields.length; ++i) {
            const refusal = NumberReader.fieldRefusal(fields[i].text, labels[i])
            if (refusal.length > 0) {
                AppSnackbar.notify(AppSnackbar.WarningTint, "تنبيه", refusal)
                return true
            }
        }
        return false
    }

    function add(): void {
        if (!model || refusesAField())
            return
        if (model.addProductToCart(dialog.product, typedNumber(quantityField.text), typedNumber(costField.text),
                                   typedNumber(retailField.text), typedNumber(halfField.text),
                                   typedNumber(wholesaleField.text)))
            dialog.close()
    }

    maxWidth: windowWidth > 650 ? 550 : windowWidth * 0.9
    unsavedWork: typedInput

    // At the start of the opening: what is typed while the dialog comes in
    // goes to the field, and focus is not taken back when it has come.
    onAboutToShow: quantityField.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMd

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLgPlus
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: "إضافة منتج: " + dialog.product.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        Flickable {
            id: quantityScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: fields.implicitHeight
            contentWidth: width
            contentHeight: fields.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar { }
            ColumnLayout {
                id: fields
                x: 24
                width: quantityScroll.width - 48
                spacing: AppTheme.spacingMd
                NumberField {
                    id: quantityField
                    objectName: "quantityField"
                    Layout.fillWidth: true
                    label: "الكمية المشتراة"
                    text: "1"
                    onAccepted: dialog.add()
                }
                NumberField {
                    id: costField
                    objectName: "costField"
                    Layout.fillWidth: true
                    label: "سعر التكلفة"
                    text: SmartFormatter.formatEdit(dialog.product.costPrice)
                    onAccepted: dialog.add()
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                Label {
                    text: "أسعار البيع الجديدة:"
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                NumberField {
                    id: retailField
                    objectName: "retailField"
                    Layout.fillWidth: true
                    label: "سعر بيع التجزئة *"
                    text: SmartFormatter.formatEdit(dialog.product.price)
                    onAccepted: dialog.add()
                }
                NumberField {
                    id: halfField
                    objectName: "halfWholesaleField"
                    Layout.fillWidth: true
                    label: "سعر بيع نصف الجملة"
                    text: SmartFormatter.formatEdit(dialog.product.priceHalfWholesale)
                    onAccepted: dialog.add()
                }
                NumberField {
                    id: wholesaleField
                    objectName: "wholesaleField"
                    Layout.fillWidth: true
                    label: "سعر بيع الجملة"
                    text: SmartFormatter.formatEdit(dialog.product.priceWholesale)
                    onAccepted: dialog.add()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            Layout.topMargin: AppTheme.spacingXs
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
                objectName: "addToCartButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: AppTheme.success
                iconName: "add_shopping_cart"
                text: "إضافة للسلة"
                onClicked: dialog.add()
            }
        }
    }
}
