pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One purchase of the supplier's account: its state, total, line count and
// date, the prints (thermal, A4, share), the edit and the full return, and
// its lines as they were read when the sheet opened, each live line with a
// partial return. The sheet closes with "edit" or "return" for the page to
// go on with; a line's partial return is handed to the page
// (partialReturnRequested).
Item {
    id: sheet

    required property SupplierDetailsController controller
    required property purchaseModel purchase
    required property string currencySymbol
    readonly property real windowHeight: Window.window ? Window.window.height : 720
    readonly property string state_: controller.purchaseState(purchase)
    readonly property color stateColor: state_ === "return" ? AppTheme.danger
                                      : state_ === "credit" ? AppTheme.orange
                                      : state_ === "partial" ? AppTheme.purple : AppTheme.success
    readonly property bool live: !purchase.isReturn && !purchase.isDeleted

    signal partialReturnRequested(purchaseItemModel line)

    width: parent ? parent.width : 560
    implicitHeight: windowHeight * 0.85
    height: implicitHeight

    function money(value: real): string {
        return SmartFormatter.money(value, currencySymbol)
    }

    // Read once, when the sheet opens (archived lines too).
    readonly property PurchaseInvoiceDetails details: PurchaseInvoiceDetails {
        controller: Registry.isRegistered("PurchasesController") ? Registry.get("PurchasesController") as PurchasesController : null
        purchase: sheet.purchase
    }

    component SummaryChip: Rectangle {
        id: chip
        property color tint
        property string label
        property string value
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: chipColumn.implicitHeight + 16
        radius: AppTheme.radiusSm
        color: AppTheme.alpha(tint, 0.08)
        border.color: AppTheme.alpha(tint, 0.2)
        Column {
            id: chipColumn
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 2
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.label
                font.pixelSize: 10
                color: AppTheme.textSecondary
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.value
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: Font.Bold
                color: chip.tint
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 12
        spacing: 10

        // ---- header
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: AppTheme.radiusXs
                color: AppTheme.alpha(sheet.stateColor, 0.12)
                AppIcon {
                    anchors.centerIn: parent
                    name: sheet.purchase.isReturn ? "undo" : "receipt_long"
                    size: 22
                    color: sheet.stateColor
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "invoiceTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "فاتورة " + sheet.controller.invoiceLabelOf(sheet.purchase)
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "invoiceState"
                    text: sheet.controller.purchaseStateLabel(sheet.purchase)
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: sheet.stateColor
                }
            }
            AppIconButton {
                objectName: "closeInvoiceButton"
                iconName: "close"
                onClicked: AppBottomSheets.close(null)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        // ---- chips
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SummaryChip { tint: AppTheme.skyBlue; label: "الإجمالي"; value: sheet.money(sheet.purchase.total) }
            SummaryChip { tint: AppTheme.purple; label: "المنتجات"; value: String(sheet.controller.itemsCountOf(sheet.purchase)) }
            SummaryChip {
                tint: AppTheme.teal
                label: "التاريخ"
                value: "\u2066" + sheet.controller.dateOnlyText(sheet.purchase.date) + "\u2069"
            }
        }

        // ---- prints
        RowLayout {
            Layout.fillWidth: true
            visible: !sheet.purchase.isDeleted
            spacing: 8
            AppButton {
                objectName: "thermalButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                accent: AppTheme.info
                iconName: "receipt"
                text: "طباعة حرارية"
                enabled: !sheet.controller.isPrinting
                onClicked: sheet.controller.printThermalInvoice(sheet.purchase)
            }
            AppButton {
                objectName: "a4Button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                iconName: "description"
                text: "طباعة A4"
                onClicked: sheet.controller.printInvoice(sheet.purchase)
            }
            AppButton {
                objectName: "shareButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                iconName: "share"
                text: "مشاركة"
                onClicked: sheet.controller.shareInvoice(sheet.purchase)
            }
        }

        // ---- edit and return
        RowLayout {
            Layout.fillWidth: true
            visible: sheet.live
            spacing: 8
            AppButton {
                objectName: "editInvoiceButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "tonal"
                accent: AppTheme.orange
                iconName: "edit"
                text: "تعديل"
                onClicked: AppBottomSheets.close("edit")
            }
            AppButton {
                objectName: "returnInvoiceButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "tonal"
                accent: AppTheme.danger
                iconName: "undo"
                text: "إرجاع"
                onClicked: AppBottomSheets.close("return")
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        RowLayout {
            spacing: 6
            AppIcon { name: "inventory_2"; size: 18; color: AppTheme.textSecondary }
            Label {
                text: "المنتجات"
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }

        // ---- lines
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: sheet.details.isLoading
                visible: sheet.details.isLoading
            }
            Column {
                objectName: "noLines"
                anchors.centerIn: parent
                spacing: 6
                visible: !sheet.details.isLoading && lineList.count === 0
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "inventory_2"; size: 40; color: AppTheme.textDisabled }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "لا تتوفر تفاصيل لهذه الفاتورة"
                    font.pixelSize: 14
                    color: AppTheme.textSecondary
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "(الفواتير القديمة لا تحتوي على تفاصيل مرتبطة)"
                    font.pixelSize: 11
                    color: AppTheme.textSecondary
                }
            }
            ListView {
                id: lineList
                objectName: "invoiceLines"
                anchors.fill: parent
                clip: true
                visible: !sheet.details.isLoading
                model: sheet.details.lines
                ScrollBar.vertical: ScrollBar { }
                delegate: Item {
                    id: lineRow
                    required property purchaseItemModel item
                    required property string productName
                    required property string quantityText
                    required property double costPrice
                    required property double lineAmount
                    required property string returnedText
                    required property double leftQuantity
                    readonly property bool struck: sheet.purchase.isDeleted
                    width: ListView.view.width
                    height: 64
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider }
                    RowLayout {
                        anchors.fill: parent
                        spacing: 10
                        AppIcon { name: "inventory_2"; size: 18; color: AppTheme.textSecondary }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: lineRow.productName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.DemiBold
                                font.strikeout: lineRow.struck
                                color: lineRow.struck ? AppTheme.archived : AppTheme.textPrimary
                            }
                            RowLayout {
                                spacing: 8
                                Label {
                                    text: "الكمية: \u2066" + lineRow.quantityText + "\u2069 | التكلفة: " + sheet.money(lineRow.costPrice)
                                    font.pixelSize: 11
                                    font.strikeout: lineRow.struck
                                    color: lineRow.struck ? AppTheme.archived : AppTheme.textSecondary
                                }
                                Rectangle {
                                    visible: lineRow.returnedText.length > 0
                                    implicitWidth: returnedLabel.implicitWidth + 12
                                    implicitHeight: returnedLabel.implicitHeight + 4
                                    radius: 6
                                    color: AppTheme.alpha(AppTheme.danger, 0.12)
                                    Label {
                                        id: returnedLabel
                                        anchors.centerIn: parent
                                        text: lineRow.returnedText
                                        font.pixelSize: AppTheme.fontCaption
                                        font.weight: Font.Bold
                                        color: AppTheme.danger
                                    }
                                }
                            }
                        }
                        ColumnLayout {
                            spacing: 0
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: SmartFormatter.format(lineRow.lineAmount)
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                font.strikeout: lineRow.struck
                                color: lineRow.struck ? AppTheme.archived : AppTheme.info
                            }
                            AppIconButton {
                                objectName: "partialReturnButton"
                                Layout.alignment: Qt.AlignRight
                                visible: sheet.live && lineRow.leftQuantity > 0
                                width: 30
                                height: 30
                                iconName: "undo"
                                iconSize: 16
                                iconColor: AppTheme.orange
                                toolTip: "مرتجع جزئي"
                                onClicked: sheet.partialReturnRequested(lineRow.item)
                            }
                        }
                    }
                }
            }
        }
    }
}
