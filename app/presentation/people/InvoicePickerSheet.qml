pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The picker of invoices for the detailed report: the account's sales, each
// row marking whether it is picked; the print button counts the picked ones
// and closes the sheet with "print".
Item {
    id: sheet

    required property CustomerDetailsController controller
    required property string currencySymbol
    readonly property real windowHeight: Window.window ? Window.window.height : 720

    width: parent ? parent.width : 560
    implicitHeight: windowHeight * 0.75
    height: implicitHeight

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.bottomMargin: AppTheme.spacingLg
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
                onClicked: AppDialogs.closeTopDialog()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: AppTheme.spacingSm
                visible: invoices.count === 0
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "inbox"; size: 64; color: AppTheme.textDisabled }
                Label { text: "لا توجد فواتير متاحة"; font.pixelSize: AppTheme.fontBody; color: AppTheme.textSecondary }
            }
            ListView {
                id: invoices
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                model: sheet.controller.sales
                ScrollBar.vertical: AppScrollBar { }
                delegate: ItemDelegate {
                    id: row
                    required property saleModel sale
                    required property string documentNumber
                    required property var date
                    required property double total
                    required property bool isReturn
                    readonly property bool picked: sheet.controller.selectedCount >= 0 && sheet.controller.isSelected(sale)
                    width: ListView.view.width
                    height: 64
                    onClicked: sheet.controller.toggleInvoiceSelection(row.sale)
                    background: Rectangle {
                        color: row.hovered ? AppTheme.hover : "transparent"
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider }
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: AppTheme.radiusXs
                            color: row.picked ? AppTheme.alpha(AppTheme.success, 0.14) : AppTheme.alpha(AppTheme.archived, 0.14)
                            AppIcon {
                                anchors.centerIn: parent
                                name: row.isReturn ? "assignment_return" : "receipt_long"
                                size: AppTheme.iconSize
                                color: row.picked ? AppTheme.success : AppTheme.archived
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: (row.isReturn ? "مرتجع" : "فاتورة") + " " + row.documentNumber
                                textFormat: Text.PlainText
                                font.pixelSize: AppTheme.fontBody
                                font.weight: row.picked ? Font.Bold : Font.Normal
                                color: AppTheme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: "\u2066" + SmartFormatter.formatDate(row.date) + "\u2069 | "
                                      + SmartFormatter.money(row.total, sheet.currencySymbol)
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        AppIcon {
                            name: row.picked ? "check_circle" : "radio_button_unchecked"
                            size: AppTheme.iconSizeLg
                            color: row.picked ? AppTheme.success : AppTheme.archived
                        }
                    }
                }
            }
        }

        AppButton {
            objectName: "printPickedButton"
            Layout.fillWidth: true
            accent: AppTheme.success
            iconName: "print"
            enabled: sheet.controller.selectedCount > 0
            text: sheet.controller.selectedCount > 0 ? "طباعة المحدد (" + sheet.controller.selectedCount + ")"
                                                     : "يرجى اختيار فواتير"
            onClicked: AppBottomSheets.close("print")
        }
    }
}
