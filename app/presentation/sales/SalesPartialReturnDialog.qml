pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// How much of one sale line comes back: the quantity in the line's unit or,
// for a line sold by a larger unit, in pieces. The form checks it against
// what is left; a valid quantity closes the dialog and starts the sales
// history's return, whose notices tell the outcome.
AppDialog {
    id: dialog

    property saleItemModel line
    // The line's product (a productModel), or null.
    property var product: null
    property SalesHistoryController history: null


    maxWidth: 420
    unsavedWork: typedInput

    PartialReturnForm {
        id: form
        line: dialog.line
        product: dialog.product
        history: dialog.history
        onResetQuantity: quantityField.text = "1"
    }

    // What is no number counts as 0; the form checks the quantity against
    // what is left and tells a refusal itself.
    function confirm(): void {
        if (form.confirmText(quantityField.text))
            dialog.close()
    }

    // At the start of the opening: what is typed while the dialog comes in
    // goes to the field, and focus is not taken back when it has come.
    onAboutToShow: quantityField.field.forceActiveFocus()

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMdPlus

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            spacing: AppTheme.spacingSmPlus
            AppIcon { name: "undo"; size: AppTheme.iconSizeLg; color: AppTheme.orange }
            Label {
                Layout.fillWidth: true
                text: "مرتجع جزئي"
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
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        // By the larger unit or by the piece.
        Rectangle {
            objectName: "unitChoice"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            visible: form.isLargerUnitLine
            implicitHeight: 44
            radius: AppTheme.radiusSm
            color: AppTheme.chipFill
            RowLayout {
                anchors.fill: parent
                anchors.margins: AppTheme.spacingXs
                spacing: AppTheme.spacingXs
                Repeater {
                    model: [
                        { caption: "بالكرتونة", iconName: "inventory_2", larger: true, code: "largerUnitButton" },
                        { caption: "بالقطعة", iconName: "category", larger: false, code: "pieceButton" }
                    ]
                    delegate: Rectangle {
                        id: toggle
                        required property var modelData
                        readonly property string caption: modelData.caption
                        readonly property string iconName: modelData.iconName
                        readonly property bool larger: modelData.larger
                        readonly property string code: modelData.code
                        readonly property bool selected: form.largerUnitMode === toggle.larger
                        objectName: toggle.code
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        radius: AppTheme.radiusXs
                        color: selected ? AppTheme.orange : "transparent"
                        Behavior on color { ColorAnimation { duration: 180 } }
                        Row {
                            anchors.centerIn: parent
                            spacing: AppTheme.spacingXsPlus
                            AppIcon {
                                name: toggle.iconName
                                size: AppTheme.iconSizeSmPlus
                                color: toggle.selected ? "white" : AppTheme.textSecondary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                text: toggle.caption
                                font.pixelSize: AppTheme.fontBody
                                font.weight: toggle.selected ? Font.Bold : Font.Normal
                                color: toggle.selected ? "white" : AppTheme.textSecondary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: form.largerUnitMode = toggle.larger
                        }
                    }
                }
            }
        }

        Label {
            objectName: "availableText"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: form.availableText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }

        Label {
            objectName: "piecePriceText"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            visible: form.piecePriceText.length > 0
            text: form.piecePriceText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.orange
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
            // The unit in force, at the field's end.
            Label {
                parent: quantityField.field
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingMdPlus
                anchors.verticalCenter: parent.verticalCenter
                text: form.unitLabel
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.dialogMargin
            Layout.topMargin: AppTheme.spacingXs
            spacing: AppTheme.spacingMd
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "cancelButton"
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmReturnButton"
                accent: AppTheme.orange
                text: "تأكيد الإرجاع"
                onClicked: dialog.confirm()
            }
        }
    }
}
