pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The picker of the supplier's purchase invoices for the detailed report:
// each row ticks or unticks its purchase; the footer counts the picked ones
// and adds up their totals, and prints them while the sheet stays open.
Item {
    id: sheet

    required property SupplierDetailsController controller
    required property string currencySymbol
    readonly property real windowHeight: Window.window ? Window.window.height : 720

    width: parent ? parent.width : 560
    implicitHeight: windowHeight * 0.75
    height: implicitHeight

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.bottomMargin: AppTheme.spacingMd
        spacing: AppTheme.spacingSm

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: "اختيار الفواتير للطباعة"
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "closePickerButton"
                iconName: "close"
                onClicked: AppBottomSheets.close(null)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AccountEmptyState {
                objectName: "noInvoices"
                anchors.centerIn: parent
                visible: invoices.count === 0
                message: "لا توجد فواتير متاحة"
            }
            ListView {
                id: invoices
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                model: sheet.controller.purchases
                ScrollBar.vertical: AppScrollBar { }
                delegate: ItemDelegate {
                    id: row
                    required property purchaseModel purchase
                    required property var date
                    required property double total
                    required property bool isReturn
                    readonly property bool picked: sheet.controller.selectedCount >= 0 && sheet.controller.isSelected(purchase)
                    width: ListView.view.width
                    height: 64
                    onClicked: sheet.controller.toggleInvoiceSelection(row.purchase)
                    background: Rectangle {
                        color: row.hovered ? AppTheme.hover : "transparent"
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider }
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        CheckBox {
                            objectName: "pickBox"
                            checked: row.picked
                            onClicked: sheet.controller.toggleInvoiceSelection(row.purchase)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: "فاتورة " + sheet.controller.invoiceLabelOf(row.purchase)
                                textFormat: Text.PlainText
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.DemiBold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                text: "\u2066" + sheet.controller.dateOnlyText(row.date) + "\u2069"
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            spacing: 0
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: SmartFormatter.money(row.total, sheet.currencySymbol)
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.skyBlue
                            }
                            Label {
                                Layout.alignment: Qt.AlignRight
                                visible: row.isReturn
                                text: "مرتجع"
                                font.pixelSize: AppTheme.fontCaption
                                font.weight: Font.Bold
                                color: AppTheme.danger
                            }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMd
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    objectName: "pickedCount"
                    text: "تم اختيار " + sheet.controller.selectedCount + " فواتير"
                    font.pixelSize: 13
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "pickedTotal"
                    text: "الإجمالي: " + SmartFormatter.money(sheet.controller.selectedTotal, sheet.currencySymbol)
                    font.pixelSize: AppTheme.fontBodyPlus
                    font.weight: Font.Bold
                    color: AppTheme.skyBlue
                }
            }
            AppButton {
                objectName: "printPickedButton"
                accent: AppTheme.skyBlue
                iconName: "print"
                text: "طباعة المختار"
                onClicked: sheet.controller.printSelectedInvoices()
            }
        }
    }
}
