pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One invoice of an account: a customer's sale (`sale`) or a supplier's
// purchase (`purchase`), the one of the controller's side. Its state,
// total, item count and date, the prints (thermal, A4, share), the edit and
// the full return, and its lines as they were read when the sheet opened,
// each live line with a partial return (the point of sale's dialog for a
// sale, the purchases' for a purchase). The sheet closes with "edit" or
// "return" for the page to go on with.
Item {
    id: sheet

    required property AccountDetailsController controller
    property saleModel sale
    property purchaseModel purchase
    required property string currencySymbol

    readonly property bool supplier: controller.side === AccountDetailsController.Supplier
    readonly property CustomerDetailsController customerAccount: supplier ? null : controller as CustomerDetailsController
    readonly property SupplierDetailsController supplierAccount: supplier ? controller as SupplierDetailsController : null

    // What the sheet shows of the invoice, whichever side it is.
    readonly property bool isReturn: supplier ? purchase.isReturn : sale.isReturn
    readonly property bool isDeleted: supplier ? purchase.isDeleted : sale.isDeleted
    readonly property bool live: !isReturn && !isDeleted
    readonly property real total: supplier ? purchase.total : sale.total
    readonly property int itemsCount: supplier ? supplierAccount.itemsCountOf(purchase)
                                               : customerAccount.itemsCountOf(sale)
    readonly property string dateText: controller.dateOnlyText(supplier ? purchase.date : sale.date)
    readonly property string number: supplier ? supplierAccount.invoiceLabelOf(purchase)
                                              : customerAccount.invoiceNumberOf(sale)
    readonly property string state_: supplier ? supplierAccount.purchaseState(purchase)
                                              : customerAccount.saleState(sale)
    readonly property string stateLabel: supplier ? supplierAccount.purchaseStateLabel(purchase)
                                                  : customerAccount.saleStateLabel(sale)
    readonly property color stateColor: isReturn ? AppTheme.danger
                                      : state_ === "credit" ? AppTheme.orange
                                      : state_ === "partial" ? AppTheme.purple : AppTheme.success
    readonly property string returnIcon: supplier ? "undo" : "assignment_return"

    readonly property real windowHeight: Window.window ? Window.window.height : 720

    width: parent ? parent.width : 560
    implicitHeight: windowHeight * 0.85
    height: implicitHeight

    // The lines, read once when the sheet opens (archived lines too): a
    // sale's through the account, a purchase's through the purchases history.
    readonly property SaleInvoiceLines saleLines: SaleInvoiceLines {
        controller: sheet.customerAccount
        sale: sheet.sale
    }
    readonly property PurchaseInvoiceDetails purchaseDetails: PurchaseInvoiceDetails {
        controller: sheet.supplier && Registry.isRegistered("PurchasesController")
                    ? Registry.get("PurchasesController") as PurchasesController : null
        purchase: sheet.purchase
    }
    readonly property bool linesLoading: supplier ? purchaseDetails.isLoading : saleLines.loading
    readonly property bool linesLoaded: supplier ? !purchaseDetails.isLoading : saleLines.loaded
    Component.onCompleted: {
        if (!supplier)
            saleLines.load()
    }

    // How much of a line comes back: the point of sale's dialog for a sale
    // (with the product of the line's name when the shop still has it), the
    // purchases' quantity dialog for a purchase.
    function returnSaleLine(line: saleItemModel): QtObject {
        const history = Registry.isRegistered("SalesHistoryController")
                ? Registry.get("SalesHistoryController") as SalesHistoryController : null
        return PartialReturnDialogs.showSalesPartialReturnDialog(sheet, line, history, saleLines.productFor(line))
    }
    function returnPurchaseLine(line: purchaseItemModel): QtObject {
        const purchases = Registry.isRegistered("PurchasesController")
                ? Registry.get("PurchasesController") as PurchasesController : null
        return PartialReturnDialogs.showPurchasesPartialReturnDialog(sheet, line, purchases)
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
        color: AppTheme.alpha(tint, sheet.supplier ? 0.08 : 0.1)
        border.color: AppTheme.alpha(tint, 0.2)
        Column {
            id: chipColumn
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: AppTheme.spacingXxs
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
                font.pixelSize: sheet.supplier ? AppTheme.fontSmall : AppTheme.fontBody
                font.weight: Font.Bold
                color: chip.tint
            }
        }
    }

    // One line: the product, its quantity and price (or cost), what came
    // back of it, its value, and its partial return while some is left.
    component LineRow: Item {
        id: row
        required property int index
        property string productName
        property string detail
        property string returnedNote
        property real amount
        property bool returnable
        readonly property bool struck: sheet.isDeleted
        signal returnPressed()
        width: ListView.view.width
        height: 62
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider }
        RowLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingSmPlus
            AppIcon { name: "inventory_2"; size: AppTheme.iconSizeSmPlus; color: AppTheme.textSecondary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: row.productName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.DemiBold
                    font.strikeout: row.struck
                    color: row.struck ? AppTheme.archived : AppTheme.textPrimary
                }
                RowLayout {
                    spacing: AppTheme.spacingSm
                    Label {
                        text: row.detail
                        font.pixelSize: sheet.supplier ? 11 : AppTheme.fontSmall
                        font.strikeout: row.struck
                        color: row.struck ? AppTheme.archived : AppTheme.textSecondary
                    }
                    Rectangle {
                        visible: row.returnedNote.length > 0
                        implicitWidth: returnedLabel.implicitWidth + 12
                        implicitHeight: returnedLabel.implicitHeight + 4
                        radius: 6
                        color: AppTheme.alpha(AppTheme.danger, 0.12)
                        Label {
                            id: returnedLabel
                            anchors.centerIn: parent
                            text: row.returnedNote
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
                    text: SmartFormatter.format(row.amount)
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    font.strikeout: row.struck
                    color: row.struck ? AppTheme.archived : sheet.supplier ? AppTheme.info : AppTheme.success
                }
                AppIconButton {
                    objectName: "lineReturnButton_" + row.index
                    Layout.alignment: Qt.AlignRight
                    visible: row.returnable
                    iconName: sheet.supplier ? "undo" : "keyboard_return"
                    iconColor: sheet.supplier ? AppTheme.orange : AppTheme.warning
                    iconSize: AppTheme.iconSizeSm
                    implicitWidth: 28
                    implicitHeight: 24
                    toolTip: "مرتجع جزئي"
                    onClicked: row.returnPressed()
                }
            }
        }
    }

    Component {
        id: saleLine
        LineRow {
            id: saleRow
            required property string quantityText
            required property double price
            required property double lineTotal
            required property string returnedText
            required property saleItemModel line
            required property bool canReturn
            productName: line.productName
            detail: "الكمية: \u2066" + quantityText + "\u2069 | السعر: " + SmartFormatter.money(price, sheet.currencySymbol)
            returnedNote: returnedText.length > 0 ? "مرتجع: \u2066" + returnedText + "\u2069" : ""
            amount: lineTotal
            returnable: canReturn
            onReturnPressed: sheet.returnSaleLine(saleRow.line)
        }
    }
    Component {
        id: purchaseLine
        LineRow {
            id: purchaseRow
            required property purchaseItemModel item
            required property string quantityText
            required property double costPrice
            required property double lineAmount
            required property string returnedText
            required property double leftQuantity
            productName: item.productName
            detail: "الكمية: \u2066" + quantityText + "\u2069 | التكلفة: " + SmartFormatter.money(costPrice, sheet.currencySymbol)
            returnedNote: returnedText
            amount: lineAmount
            returnable: sheet.live && leftQuantity > 0
            onReturnPressed: sheet.returnPurchaseLine(purchaseRow.item)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.bottomMargin: AppTheme.spacingMd
        spacing: AppTheme.spacingSmPlus

        // ---- header
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMd
            Rectangle {
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusXs
                color: AppTheme.alpha(sheet.stateColor, 0.12)
                AppIcon {
                    anchors.centerIn: parent
                    name: sheet.isReturn ? sheet.returnIcon : sheet.supplier ? "receipt_long" : "payments"
                    size: AppTheme.iconSizeMd
                    color: sheet.stateColor
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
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
                    text: sheet.stateLabel
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: sheet.supplier ? Font.DemiBold : Font.Bold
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
            spacing: AppTheme.spacingSm
            SummaryChip { tint: AppTheme.skyBlue; label: "الإجمالي"; value: SmartFormatter.money(sheet.total, sheet.currencySymbol) }
            SummaryChip { tint: AppTheme.purple; label: "المنتجات"; value: String(sheet.itemsCount) }
            SummaryChip { tint: AppTheme.teal; label: "التاريخ"; value: "\u2066" + sheet.dateText + "\u2069" }
        }

        // ---- prints
        RowLayout {
            Layout.fillWidth: true
            visible: !sheet.isDeleted
            spacing: AppTheme.spacingSm
            AppButton {
                objectName: "thermalButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                accent: AppTheme.info
                iconName: "receipt"
                text: sheet.supplier ? "طباعة حرارية" : "حرارية"
                enabled: !sheet.controller.isPrinting
                onClicked: sheet.supplier ? sheet.supplierAccount.printThermalInvoice(sheet.purchase)
                                          : sheet.customerAccount.printThermalInvoice(sheet.sale)
            }
            AppButton {
                objectName: "a4Button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                iconName: "description"
                text: sheet.supplier ? "طباعة A4" : "A4"
                onClicked: sheet.supplier ? sheet.supplierAccount.printInvoice(sheet.purchase)
                                          : sheet.customerAccount.printInvoice(sheet.sale)
            }
            AppButton {
                objectName: "shareButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                iconName: "share"
                text: "مشاركة"
                onClicked: sheet.supplier ? sheet.supplierAccount.shareInvoice(sheet.purchase)
                                          : sheet.customerAccount.shareInvoice(sheet.sale)
            }
        }

        // ---- edit and return
        RowLayout {
            Layout.fillWidth: true
            visible: sheet.live
            spacing: AppTheme.spacingSm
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
                iconName: sheet.returnIcon
                text: "إرجاع"
                onClicked: AppBottomSheets.close("return")
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        RowLayout {
            spacing: AppTheme.spacingXsPlus
            AppIcon { name: sheet.supplier ? "inventory_2" : "list"; size: AppTheme.iconSizeSmPlus; color: AppTheme.textSecondary }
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
                running: sheet.linesLoading
                visible: sheet.linesLoading
            }
            Column {
                objectName: "noLines"
                anchors.centerIn: parent
                spacing: AppTheme.spacingXsPlus
                visible: sheet.linesLoaded && lineList.count === 0
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "inventory_2"; size: 48; color: AppTheme.textDisabled }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "لا تتوفر تفاصيل لهذه الفاتورة"
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: sheet.supplier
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
                visible: sheet.linesLoaded
                model: sheet.supplier ? sheet.purchaseDetails.lines : sheet.saleLines
                delegate: sheet.supplier ? purchaseLine : saleLine
                ScrollBar.vertical: AppScrollBar { }
            }
        }
    }
}
