pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One purchase invoice of the purchases history, as a bottom sheet: header,
// date and payment, supplier, the lines (read when it opens, each with a
// return of part of it while something is left), the totals and the
// actions (thermal, A4, share; edit and full return for a live purchase).
// It shows the purchase as it was handed over; edit and return close it and
// ask the screen (editRequested, returnRequested), which asks for
// confirmation. A line return that succeeds closes it too.
AppBottomSheet {
    id: sheet
    objectName: "purchaseInvoiceSheet"

    property PurchasesController controller: null
    property purchaseModel purchase

    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property color teal: AppTheme.teal
    readonly property color amountColor: details.isReturned ? AppTheme.danger : teal

    signal editRequested(purchaseModel purchase)
    signal returnRequested(purchaseModel purchase)


    // The quantity dialog of a line return.
    function openLineReturn(line: purchaseItemModel): QtObject {
        return AppDialogs.open(sheet.contentItemLoaded, lineReturnDialog, { controller: sheet.controller, line: line })
    }

    function requestEdit(): void {
        const chosen = sheet.purchase
        sheet.close()
        sheet.editRequested(chosen)
    }

    function requestReturn(): void {
        const chosen = sheet.purchase
        sheet.close()
        sheet.returnRequested(chosen)
    }

    // A line return succeeded: this sheet closes.
    Connections {
        target: sheet.controller
        function onCloseSheetRequested() { sheet.close() }
    }

    PurchaseInvoiceDetails {
        id: details
        controller: sheet.controller
        purchase: sheet.purchase
    }

    content: body

    Component {
        id: lineReturnDialog
        PurchaseLineReturnDialog { }
    }

    // A small card: icon, label above, value below scaled to one line.
    component DetailCard: Rectangle {
        id: card
        property string iconName
        property string label
        property string value
        property color tint: AppTheme.teal
        implicitHeight: cardColumn.implicitHeight + 20
        radius: AppTheme.radiusSm
        color: AppTheme.insetFill
        border.width: 1
        border.color: AppTheme.insetBorder
        ColumnLayout {
            id: cardColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: AppTheme.spacingXs
            RowLayout {
                spacing: AppTheme.spacingXsPlus
                AppIcon { name: card.iconName; size: AppTheme.iconSizeSmPlus; color: card.tint }
                Label {
                    text: card.label
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: valueLabel.implicitHeight
                Label {
                    id: valueLabel
                    anchors.left: parent.left
                    text: card.value
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    transformOrigin: Item.Right
                    scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                }
            }
        }
    }

    component TotalRow: RowLayout {
        id: row
        property string caption
        property string value
        property color tint: AppTheme.textPrimary
        property bool large: false
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: row.caption
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: row.large ? AppTheme.fontBodyLarge : AppTheme.fontBody
            font.weight: row.large ? Font.Bold : Font.Medium
            color: AppTheme.textSecondary
        }
        Label {
            objectName: "value"
            text: row.value
            font.pixelSize: row.large ? AppTheme.fontTitleLarge : AppTheme.fontBody
            font.weight: Font.Bold
            color: row.tint
        }
    }

    Component {
        id: body
        Item {
            id: frame
            width: parent ? parent.width : 600
            // At most 88% of the window: the content scrolls beyond that.
            implicitHeight: Math.min(column.implicitHeight + 28, sheet.windowHeight * 0.88 - 24)
            height: implicitHeight

            Flickable {
                id: scroller
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.implicitHeight + 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: AppScrollBar { }

                ColumnLayout {
                    id: column
                    x: 20
                    width: scroller.width - 40
                    spacing: AppTheme.spacingMdPlus

                    // Header.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            width: 48
                            height: 48
                            radius: 24
                            color: AppTheme.alpha(details.isReturned ? AppTheme.danger : sheet.teal, 0.12)
                            AppIcon {
                                anchors.centerIn: parent
                                name: details.isReturned ? "assignment_return" : "shopping_bag"
                                size: AppTheme.iconSizeLg
                                color: details.isReturned ? AppTheme.danger : sheet.teal
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                objectName: "invoiceSheetTitle"
                                text: details.title
                                font.pixelSize: AppTheme.fontTitle
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                objectName: "invoiceSheetNumber"
                                Layout.fillWidth: true
                                text: details.numberText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        AppIconButton {
                            objectName: "invoiceSheetClose"
                            iconName: "close"
                            toolTip: "إغلاق"
                            onClicked: AppDialogs.closeTopDialog()
                        }
                    }

                    // Date and payment.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSmPlus
                        DetailCard {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            iconName: "schedule"
                            label: "التاريخ والوقت"
                            value: SmartFormatter.formatDateTime(sheet.purchase.date)
                        }
                        DetailCard {
                            objectName: "paymentCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            iconName: details.isCash ? "payments" : "schedule_send"
                            tint: details.isCash ? AppTheme.success : AppTheme.orange
                            label: "الدفع"
                            value: details.paymentLabel
                        }
                    }

                    // Supplier.
                    Rectangle {
                        objectName: "supplierBlock"
                        visible: details.supplierName.length > 0
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(sheet.teal, 0.06)
                        border.width: 1
                        border.color: AppTheme.alpha(sheet.teal, 0.2)
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: AppTheme.spacingMdPlus
                            anchors.rightMargin: AppTheme.spacingMdPlus
                            spacing: AppTheme.spacingSmPlus
                            AppIcon { name: "factory"; size: AppTheme.iconSizeMd; color: sheet.teal }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    text: "المورد"
                                    font.pixelSize: AppTheme.fontCaption
                                    color: AppTheme.textSecondary
                                }
                                Label {
                                    objectName: "supplierName"
                                    Layout.fillWidth: true
                                    text: details.supplierName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: AppTheme.fontBody
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                            }
                        }
                    }

                    // Lines.
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: "المنتجات"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        AppBadge {
                            objectName: "itemsCountChip"
                            label: details.itemsCountText
                            tint: sheet.teal
                        }
                    }

                    ListShimmer {
                        Layout.fillWidth: true
                        visible: details.isLoading
                        itemHeight: 56
                        itemCount: 3
                    }
                    Label {
                        objectName: "noInvoiceLines"
                        Layout.fillWidth: true
                        visible: !details.isLoading && lines.count === 0
                        text: "لا توجد منتجات."
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                    }
                    Column {
                        objectName: "invoiceLines"
                        Layout.fillWidth: true
                        visible: !details.isLoading
                        Repeater {
                            id: lines
                            model: details.lines
                            delegate: Item {
                                id: lineRow
                                required property int index
                                required property purchaseItemModel item
                                required property string productName
                                required property string quantityText
                                required property string unitText
                                required property double costPrice
                                required property double lineAmount
                                required property string returnedText
                                required property bool canReturn
                                required property bool isStruck

                                readonly property color struckGrey: AppTheme.textSecondary
                                objectName: "invoiceLine_" + index
                                width: parent ? parent.width : 400
                                implicitHeight: lineLayout.implicitHeight + 16

                                RowLayout {
                                    id: lineLayout
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: AppTheme.spacingSm
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: AppTheme.spacingXxs
                                        Label {
                                            Layout.fillWidth: true
                                            text: lineRow.productName
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            horizontalAlignment: Text.AlignLeft
                                            font.pixelSize: AppTheme.fontBody
                                            font.weight: Font.Bold
                                            font.strikeout: lineRow.isStruck
                                            color: lineRow.isStruck ? lineRow.struckGrey : AppTheme.textPrimary
                                        }
                                        Label {
                                            Layout.fillWidth: true
                                            text: lineRow.quantityText + " " + lineRow.unitText + " × "
                                                  + SmartFormatter.format(lineRow.costPrice)
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            horizontalAlignment: Text.AlignLeft
                                            font.pixelSize: AppTheme.fontSmall
                                            font.strikeout: lineRow.isStruck
                                            color: AppTheme.textSecondary
                                        }
                                    }
                                    ColumnLayout {
                                        spacing: AppTheme.spacingXxs
                                        Label {
                                            objectName: "lineAmount"
                                            Layout.alignment: Qt.AlignRight
                                            text: SmartFormatter.money(lineRow.lineAmount, sheet.currencySymbol)
                                            font.pixelSize: AppTheme.fontBody
                                            font.weight: Font.Bold
                                            font.strikeout: lineRow.isStruck
                                            color: lineRow.isStruck ? lineRow.struckGrey : sheet.amountColor
                                        }
                                        AppBadge {
                                            objectName: "returnedBadge"
                                            Layout.alignment: Qt.AlignRight
                                            visible: lineRow.returnedText.length > 0
                                            label: lineRow.returnedText
                                            tint: AppTheme.danger
                                        }
                                    }
                                    AppIconButton {
                                        objectName: "lineReturnButton"
                                        visible: lineRow.canReturn
                                        width: 36
                                        height: 36
                                        iconName: "assignment_return"
                                        iconSize: AppTheme.iconSize
                                        iconColor: AppTheme.orange
                                        toolTip: "مرتجع جزئي"
                                        onClicked: sheet.openLineReturn(lineRow.item)
                                    }
                                }
                                Rectangle {
                                    visible: lineRow.index < lines.count - 1
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 1
                                    color: AppTheme.divider
                                }
                            }
                        }
                    }

                    Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

                    // Totals.
                    TotalRow {
                        objectName: "totalBeforeDiscount"
                        visible: details.showDiscount
                        caption: "إجمالي قبل الخصم"
                        value: SmartFormatter.money(details.totalBeforeDiscount, sheet.currencySymbol)
                    }
                    TotalRow {
                        objectName: "discountRow"
                        visible: details.showDiscount
                        caption: "الخصم"
                        value: SmartFormatter.ltr("- " + SmartFormatter.format(details.discount)) + " " + sheet.currencySymbol
                        tint: AppTheme.orange
                    }
                    TotalRow {
                        objectName: "invoiceTotal"
                        caption: "إجمالي الفاتورة"
                        value: SmartFormatter.money(details.total, sheet.currencySymbol)
                        tint: sheet.amountColor
                        large: true
                    }
                    TotalRow {
                        objectName: "paidRow"
                        visible: details.showPaid
                        caption: "المدفوع"
                        value: SmartFormatter.money(details.amountPaid, sheet.currencySymbol)
                        tint: AppTheme.success
                    }
                    TotalRow {
                        objectName: "remainingRow"
                        visible: details.showPaid
                        caption: "المتبقي الآجل"
                        value: SmartFormatter.money(details.remaining, sheet.currencySymbol)
                        tint: AppTheme.orange
                    }

                    // Actions.
                    RowLayout {
                        objectName: "documentActions"
                        visible: details.showDocumentActions
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        AppButton {
                            objectName: "thermalButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            variant: "tonal"
                            accent: AppTheme.alert
                            iconName: "receipt_long"
                            text: "حرارية"
                            // The sheet closes; the screen shows a wait while the receipt is laid out.
                            onClicked: {
                                const chosen = sheet.purchase
                                const controller = sheet.controller
                                sheet.close()
                                if (controller)
                                    controller.printThermalInvoice(chosen)
                            }
                        }
                        AppButton {
                            objectName: "printA4Button"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            variant: "tonal"
                            accent: AppTheme.info
                            iconName: "print"
                            text: "طباعة A4"
                            // The preview opens as a page: the sheet makes way for it.
                            onClicked: {
                                const chosen = sheet.purchase
                                const controller = sheet.controller
                                sheet.close()
                                if (controller)
                                    controller.printInvoice(chosen)
                            }
                        }
                        AppButton {
                            objectName: "shareButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            variant: "tonal"
                            accent: AppTheme.success
                            iconName: "share"
                            text: "مشاركة"
                            onClicked: if (sheet.controller) sheet.controller.shareInvoice(sheet.purchase)
                        }
                    }
                    RowLayout {
                        objectName: "editActions"
                        visible: details.showEditActions
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        AppButton {
                            objectName: "editButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            accent: AppTheme.orange
                            iconName: "edit"
                            text: "تعديل"
                            onClicked: sheet.requestEdit()
                        }
                        AppButton {
                            objectName: "returnButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            accent: AppTheme.danger
                            iconName: "assignment_return"
                            text: "إرجاع"
                            onClicked: sheet.requestReturn()
                        }
                    }
                }
            }
        }
    }
}
