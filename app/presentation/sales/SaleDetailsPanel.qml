pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of a stored sale's details sheet: number, date, payment,
// customer, the lines with their returns, the total, and the door to every
// action on the sale (documents, the reports of partial returns, editing,
// full return, a line's partial return, the profit). What it shows and
// which actions it offers come from SaleDetailsSheet; the actions that need
// a dialog of the history screen are asked for by signals.
Item {
    id: panel

    property saleModel sale
    property SalesHistoryController history: null
    property string currencySymbol: SmartFormatter.currencySymbol

    signal profitRequested()
    signal editRequested()
    signal returnRequested()
    signal partialReturnRequested(saleItemModel line, var product)

    readonly property real maxHeight: (Window.height > 0 ? Window.height : 720) * 0.85

    width: parent ? parent.width : 600
    implicitHeight: fixedPart.implicitHeight + 20
    height: Math.min(implicitHeight, maxHeight)

    // What the lines would take whole; they scroll in what is left.
    readonly property real linesHeight: details.linesLoading ? 3 * 56 + 32
                                        : lines.count === 0 ? 80 : lines.contentHeight


    SaleDetailsSheet {
        id: details
        sale: panel.sale
    }

    ColumnLayout {
        id: fixedPart
        x: 20
        width: parent.width - 40
        height: panel.height - 20
        spacing: AppTheme.spacingMd

        // ---- header ----------------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.12)
                AppIcon { anchors.centerIn: parent; name: "receipt_long"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    text: "تفاصيل الفاتورة"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "detailsNumber"
                    Layout.fillWidth: true
                    text: "رقم: " + details.documentNumber
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            AppIconButton {
                objectName: "detailsCloseButton"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }

        // ---- date and payment --------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            DetailCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                iconName: "event"
                title: "التاريخ والوقت"
                value: SmartFormatter.formatDateTime(panel.sale.date)
            }
            DetailCard {
                objectName: "paymentCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                iconName: "payments"
                title: "الدفع"
                value: details.paymentTypeText
                tint: details.isCash ? AppTheme.success : AppTheme.orange
            }
        }

        // ---- customer -----------------------------------------------------------------
        Rectangle {
            objectName: "customerBlock"
            Layout.fillWidth: true
            visible: details.hasCustomer
            implicitHeight: customerRow.implicitHeight + 20
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.accent, 0.06)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.accent, 0.15)
            RowLayout {
                id: customerRow
                anchors.fill: parent
                anchors.margins: AppTheme.spacingSmPlus
                spacing: AppTheme.spacingSmPlus
                AppIcon { name: "person"; size: AppTheme.iconSizeMd; color: AppTheme.accent }
                Label {
                    text: "العميل"
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "customerName"
                    Layout.fillWidth: true
                    text: details.customerText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
        }

        // ---- lines -------------------------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                text: "المنتجات"
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppBadge {
                label: details.itemsCount + " أصناف"
                tint: AppTheme.accent
            }
            Item { Layout.fillWidth: true }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60
            Layout.preferredHeight: panel.linesHeight

            ListShimmer {
                anchors.fill: parent
                visible: details.linesLoading
                itemCount: 3
                itemHeight: 44
            }

            Label {
                objectName: "noLines"
                anchors.centerIn: parent
                visible: !details.linesLoading && lines.count === 0
                text: "لا توجد منتجات."
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }

            ListView {
                id: lines
                objectName: "detailsLines"
                anchors.fill: parent
                visible: !details.linesLoading
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: details.lines
                ScrollBar.vertical: AppScrollBar { }
                delegate: Item {
                    id: row
                    required property int index
                    required property saleItemModel line
                    required property string productName
                    required property string quantityText
                    required property string unitText
                    required property double price
                    required property double amount
                    required property string returnedText
                    required property bool canPartialReturn

                    readonly property bool struck: details.isArchived
                    readonly property color ink: struck ? AppTheme.textSecondary : AppTheme.textPrimary

                    width: ListView.view ? ListView.view.width : 400
                    height: Math.max(56, rowLayout.implicitHeight + 16)

                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: 1
                        color: AppTheme.divider
                    }

                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.topMargin: AppTheme.spacingSm
                        anchors.bottomMargin: AppTheme.spacingSm
                        spacing: AppTheme.spacingSm
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Label {
                                Layout.fillWidth: true
                                text: row.productName
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                font.strikeout: row.struck
                                color: row.ink
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.quantityText + " " + row.unitText + " * " + SmartFormatter.format(row.price)
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontSmall
                                font.strikeout: row.struck
                                color: AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            spacing: 3
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: SmartFormatter.money(row.amount, panel.currencySymbol)
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                font.strikeout: row.struck
                                color: row.struck ? AppTheme.textSecondary : AppTheme.success
                            }
                            AppBadge {
                                objectName: "returnedChip"
                                Layout.alignment: Qt.AlignRight
                                visible: row.returnedText.length > 0
                                label: row.returnedText
                                tint: AppTheme.danger
                            }
                        }
                        AppIconButton {
                            objectName: "partialReturnButton"
                            visible: row.canPartialReturn
                            width: 34
                            height: 34
                            iconName: "undo"
                            iconSize: AppTheme.iconSizeSmPlus
                            iconColor: AppTheme.orange
                            filled: true
                            toolTip: "مرتجع جزئي"
                            onClicked: panel.partialReturnRequested(row.line, details.productFor(row.line))
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        // ---- total ---------------------------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "إجمالي الفاتورة"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                objectName: "detailsTotal"
                text: SmartFormatter.money(panel.sale.total, panel.currencySymbol)
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.success
            }
        }

        // ---- actions ---------------------------------------------------------------------------
        ColumnLayout {
            objectName: "detailsActions"
            Layout.fillWidth: true
            visible: details.showActions
            spacing: AppTheme.spacingSm

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppButton {
                    objectName: "thermalButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "tonal"
                    iconName: "receipt"
                    text: "طباعة حرارية"
                    onClicked: panel.history.documents.printThermalInvoice(panel.sale)
                }
                AppButton {
                    objectName: "a4Button"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "tonal"
                    iconName: "print"
                    text: "طباعة A4"
                    onClicked: panel.history.documents.printSaleInvoice(panel.sale)
                }
                AppButton {
                    objectName: "shareButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "tonal"
                    iconName: "share"
                    text: "مشاركة"
                    onClicked: panel.history.documents.shareInvoice(panel.sale)
                }
            }

            RowLayout {
                objectName: "returnReportsRow"
                Layout.fillWidth: true
                visible: details.showReturnReports
                spacing: AppTheme.spacingSm
                AppButton {
                    objectName: "thermalReturnReportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "tonal"
                    accent: AppTheme.orange
                    iconName: "receipt"
                    text: "مرتجع (حراري)"
                    onClicked: panel.history.printThermalPartialReturnReport(panel.sale)
                }
                AppButton {
                    objectName: "a4ReturnReportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "tonal"
                    accent: AppTheme.orange
                    iconName: "print"
                    text: "مرتجع (A4)"
                    onClicked: panel.history.printPartialReturnReport(panel.sale)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppButton {
                    objectName: "editSaleButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    accent: AppTheme.orange
                    iconName: "edit"
                    text: "تعديل"
                    onClicked: panel.editRequested()
                }
                AppButton {
                    objectName: "returnSaleButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: details.canReturn
                    accent: AppTheme.danger
                    iconName: "assignment_return"
                    text: "إرجاع"
                    onClicked: panel.returnRequested()
                }
            }

            AppButton {
                objectName: "profitButton"
                Layout.fillWidth: true
                accent: panel.sale.isReturn ? AppTheme.textSecondary : AppTheme.success
                iconName: "insights"
                text: details.profitButtonText
                onClicked: panel.profitRequested()
            }
        }
    }

    // One small information card: icon and title on a row, the value below,
    // shrunk to fit.
    component DetailCard: Rectangle {
        id: card
        property string iconName
        property string title
        property string value
        property color tint: AppTheme.info
        implicitHeight: cardColumn.implicitHeight + 20
        radius: AppTheme.radiusSm
        color: AppTheme.insetFill
        border.width: 1
        border.color: AppTheme.border
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: AppTheme.spacingSmPlus
            spacing: AppTheme.spacingXs
            RowLayout {
                spacing: AppTheme.spacingXsPlus
                AppIcon { name: card.iconName; size: AppTheme.iconSizeSm; color: card.tint }
                Label {
                    text: card.title
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: valueLabel.implicitHeight
                Label {
                    id: valueLabel
                    objectName: "detailValue"
                    anchors.left: parent.left
                    text: card.value
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    transformOrigin: Item.Right
                    scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                }
            }
        }
    }
}
