import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The warning before a sale whose net amount is below its total cost:
// "متابعة" closes with true, "تعديل" with false, a tap outside with nothing.
AppDialog {
    id: dialog
    // A scan while the sale waits for this answer is not added to its
    // cart: the KeyboardKeeper answers it with a notice instead.
    readonly property bool holdsScans: true
    defaultButton: editButton
    property real totalCost: 0
    property real netSale: 0
    readonly property color orange: AppTheme.orange
    readonly property color red: AppTheme.materialRed
    // Only dimmed: the cashier keeps the sale in sight.
    blurRadius: 0

    component AmountRow: RowLayout {
        property string label
        property real amount
        property color amountColor
        property bool bold: false
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: parent.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 13
            color: AppTheme.textSecondary
        }
        Label {
            text: SmartFormatter.formatFixed(parent.amount, 2)
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontBodyPlus
            font.weight: parent.bold ? Font.Bold : Font.DemiBold
            color: parent.amountColor
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMdPlus

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingXl
            width: 80
            height: 80
            radius: 40
            color: AppTheme.alpha(dialog.orange, 0.1)
            AppIcon {
                anchors.centerIn: parent
                name: "warning"
                size: 40
                color: dialog.orange
            }
        }
        Label {
            Layout.fillWidth: true
            text: "تنبيه: بيع بخسارة!"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: dialog.orange
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: "إجمالي سعر البيع بعد الخصم أقل من إجمالي التكلفة.\nسيؤدي هذا الإجراء إلى خسارة في هذه الفاتورة."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            implicitHeight: rows.implicitHeight + 28
            radius: AppTheme.radiusCard
            color: "transparent"
            border.width: 1
            border.color: AppTheme.border
            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.margins: AppTheme.spacingMdPlus
                spacing: AppTheme.spacingSm
                AmountRow { objectName: "costRow"; label: "إجمالي التكلفة:"; amount: dialog.totalCost; amountColor: dialog.red }
                AmountRow { objectName: "netRow"; label: "صافي البيع:"; amount: dialog.netSale; amountColor: AppTheme.green }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.border }
                AmountRow {
                    objectName: "lossRow"
                    label: "صافي الخسارة:"
                    amount: dialog.totalCost - dialog.netSale
                    amountColor: dialog.red
                    bold: true
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.spacingXl
            spacing: AppTheme.spacingMd
            AppButton {
                id: editButton
                objectName: "editButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "text"
                accent: AppTheme.textSecondary
                text: "تعديل"
                onClicked: dialog.finish(false)
            }
            AppButton {
                objectName: "continueButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: dialog.orange
                text: "متابعة"
                onClicked: dialog.finish(true)
            }
        }
    }
}
