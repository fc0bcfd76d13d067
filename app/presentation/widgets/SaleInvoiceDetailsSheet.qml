pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One sale of the customer's account: its state, total, item count and
// date, the prints (receipt, A4, share), the edit and the full return, and
// its lines as they were read when the sheet opened. The sheet closes with
// "edit" or "return" for the page to go on with.
Item {
    id: sheet

    required property CustomerDetailsController controller
    required property saleModel sale
    required property string currencySymbol

    // The point of sale's partial-return dialog for one line, with the
    // product of the line's name when the shop still has it.
    function returnPart(line: saleItemModel): QtObject {
        const sales = Registry.isRegistered("SalesController") ? Registry.get("SalesController") as SalesController : null
        return PartialReturnDialogs.showSalesPartialReturnDialog(sheet, line, sales, lines.productFor(line))
    }
    readonly property real windowHeight: Window.window ? Window.window.height : 720
    readonly property string state_: controller.saleState(sale)
    readonly property color stateColor: sale.isReturn ? AppTheme.danger
                                      : state_ === "credit" ? AppTheme.orange
                                      : state_ === "partial" ? AppTheme.purple : AppTheme.success
    readonly property string number: controller.invoiceNumberOf(sale)

    width: parent ? parent.width : 560
    implicitHeight: windowHeight * 0.85
    height: implicitHeight

    function money(value: real): string {
        return SmartFormatter.money(value, currencySymbol)
    }

    // Read once, when the sheet opens.
    readonly property SaleInvoiceLines lines: SaleInvoiceLines {
        controller: sheet.controller
        sale: sheet.sale
    }
    Component.onCompleted: lines.load()

    component SummaryChip: Rectangle {
        id: chip
        property color tint
        property string label
        property string value
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: chipColumn.implicitHeight + 16
        radius: AppTheme.radiusSm
        color: AppTheme.alpha(tint, 0.1)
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
                font.pixelSize: AppTheme.fontCaption
                color: AppTheme.textSecondary
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.value
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.fontBody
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
                    name: sheet.sale.isReturn ? "assignment_return" : "payments"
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
                    text: "فاتورة " + sheet.number
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "invoiceState"
                    text: sheet.controller.saleStateLabel(sheet.sale)
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: sheet.stateColor
                }
            }
            AppIconButton {
                objectName: "closeInvoiceButton"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        // ---- chips
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SummaryChip { tint: AppTheme.skyBlue; label: "الإجمالي"; value: sheet.money(sheet.sale.total) }
            SummaryChip { tint: AppTheme.purple; label: "المنتجات"; value: String(sheet.controller.itemsCountOf(sheet.sale)) }
            SummaryChip {
                tint: AppTheme.teal
                label: "التاريخ"
                value: "\u2066" + sheet.controller.dateOnlyText(sheet.sale.date) + "\u2069"
            }
        }

        // ---- prints
        RowLayout {
            Layout.fillWidth: true
            visible: !sheet.sale.isDeleted
            spacing: 8
            AppButton {
                objectName: "thermalButton"
                Layout.fillWidth: true
                variant: "outlined"
                accent: AppTheme.info
                iconName: "receipt"
                text: "حرارية"
                enabled: !sheet.controller.isPrinting
                onClicked: sheet.controller.printThermalInvoice(sheet.sale)
            }
            AppButton {
                objectName: "a4Button"
                Layout.fillWidth: true
                variant: "outlined"
                iconName: "description"
                text: "A4"
                onClicked: sheet.controller.printInvoice(sheet.sale)
            }
            AppButton {
                objectName: "shareButton"
                Layout.fillWidth: true
                variant: "outlined"
                iconName: "share"
                text: "مشاركة"
                onClicked: sheet.controller.shareInvoice(sheet.sale)
            }
        }

        // ---- edit and return
        RowLayout {
            Layout.fillWidth: true
            visible: !sheet.sale.isReturn && !sheet.sale.isDeleted
            spacing: 8
            AppButton {
                objectName: "editInvoiceButton"
                Layout.fillWidth: true
                variant: "tonal"
                accent: AppTheme.orange
                iconName: "edit"
                text: "تعديل"
                onClicked: AppBottomSheets.close("edit")
            }
            AppButton {
                objectName: "returnInvoiceButton"
                Layout.fillWidth: true
                variant: "tonal"
                accent: AppTheme.danger
                iconName: "assignment_return"
                text: "إرجاع"
                onClicked: AppBottomSheets.close("return")
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        RowLayout {
            spacing: 6
            AppIcon { name: "list"; size: 18; color: AppTheme.textSecondary }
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
                running: sheet.lines.loading
                visible: sheet.lines.loading
            }
            Column {
                objectName: "noLines"
                anchors.centerIn: parent
                spacing: 8
                visible: sheet.lines.loaded && lineList.count === 0
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "inventory_2"; size: 56; color: AppTheme.textDisabled }
                Label { text: "لا تتوفر تفاصيل لهذه الفاتورة"; font.pixelSize: AppTheme.fontBody; color: AppTheme.textSecondary }
            }
            ListView {
                id: lineList
                objectName: "invoiceLines"
                anchors.fill: parent
                clip: true
                visible: sheet.lines.loaded
                model: sheet.lines
                ScrollBar.vertical: ScrollBar { }
                delegate: Item {
                    id: lineRow
                    required property string productName
                    required property string quantityText
                    required property double price
                    required property double lineTotal
                    required property string returnedText
                    required property saleItemModel line
                    required property bool canReturn
                    required property int index
                    readonly property bool struck: sheet.sale.isDeleted
                    width: ListView.view.width
                    height: 60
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
                                    text: "الكمية: \u2066" + lineRow.quantityText + "\u2069 | السعر: " + sheet.money(lineRow.price)
                                    font.pixelSize: AppTheme.fontSmall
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
                                        text: "مرتجع: \u2066" + lineRow.returnedText + "\u2069"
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
                                Layout.alignment: Qt.AlignHCenter
                                text: SmartFormatter.format(lineRow.lineTotal)
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                font.strikeout: lineRow.struck
                                color: lineRow.struck ? AppTheme.archived : AppTheme.success
                            }
                            // What is left of the line may come back in part.
                            AppIconButton {
                                objectName: "lineReturnButton_" + lineRow.index
                                Layout.alignment: Qt.AlignHCenter
                                visible: lineRow.canReturn
                                iconName: "keyboard_return"
                                iconColor: AppTheme.warning
                                iconSize: 16
                                implicitWidth: 28
                                implicitHeight: 24
                                toolTip: "مرتجع جزئي"
                                onClicked: sheet.returnPart(lineRow.line)
                            }
                        }
                    }
                }
            }
        }
    }
}
