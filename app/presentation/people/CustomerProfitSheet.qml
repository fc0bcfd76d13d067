pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The profit made on the customer: totals over the live invoices, then one
// card per invoice that opens to the profit of each line. Read once when the
// sheet opens. With no invoices, a button starts the customer's first one
// (the sheet closes with "newInvoice").
Item {
    id: sheet

    required property CustomerDetailsController controller
    required property string currencySymbol
    readonly property real windowHeight: Window.window ? Window.window.height : 720

    width: parent ? parent.width : 560
    implicitHeight: sheet.breakdown.loaded && sheet.breakdown.count > 0 ? windowHeight * 0.85 : content.implicitHeight + 32
    height: implicitHeight


    // Read once, when the sheet opens.
    readonly property CustomerProfitBreakdown breakdown: CustomerProfitBreakdown {
        controller: sheet.controller
    }
    Component.onCompleted: breakdown.load()

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: sheet.breakdown.loaded && sheet.breakdown.count > 0 ? parent.bottom : undefined
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.bottomMargin: AppTheme.spacingMd
        spacing: AppTheme.spacingMd

        // ---- waiting
        Item {
            objectName: "profitLoading"
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            visible: !sheet.breakdown.loaded
            BusyIndicator { anchors.centerIn: parent; running: parent.visible }
        }

        // ---- heading
        RowLayout {
            Layout.fillWidth: true
            visible: sheet.breakdown.loaded
            spacing: AppTheme.spacingMd
            Rectangle {
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusXs
                color: AppTheme.alpha(AppTheme.success, 0.12)
                AppIcon { anchors.centerIn: parent; name: "insights"; size: AppTheme.iconSizeLg; color: AppTheme.success }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "تحليل أرباح: " + sheet.controller.customerName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "صافي الأرباح المحققة بعد خصم المرتجعات والخصومات"
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }

        // ---- no invoices
        AppCard {
            objectName: "profitEmpty"
            Layout.fillWidth: true
            visible: sheet.breakdown.loaded && sheet.breakdown.count === 0
            ColumnLayout {
                anchors.fill: parent
                spacing: AppTheme.spacingSmPlus
                AppIcon { Layout.alignment: Qt.AlignHCenter; name: "receipt_long"; size: 64; color: AppTheme.textDisabled }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "لا توجد فواتير بيع مسجلة لهذا العميل"
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "لم يتم تسجيل أي عمليات بيع لصالح " + sheet.controller.customerName + " حتى الآن.\n"
                          + "بمجرد إنشاء فواتير بيع، ستظهر هنا جميع إحصائيات الأرباح ونسب الهوامش."
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                AppButton {
                    objectName: "firstInvoiceButton"
                    Layout.fillWidth: true
                    accent: AppTheme.success
                    iconName: "add_shopping_cart"
                    text: "إنشاء فاتورة بيع جديدة للعميل"
                    onClicked: AppBottomSheets.close("newInvoice")
                }
            }
        }

        // ---- analysis
        GridLayout {
            Layout.fillWidth: true
            visible: sheet.breakdown.loaded && sheet.breakdown.count > 0
            columns: 2
            columnSpacing: AppTheme.spacingSmPlus
            rowSpacing: AppTheme.spacingSmPlus
            AppInfoCard {
                objectName: "profitTotalSales"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "point_of_sale"
                label: "إجمالي المبيعات"
                value: SmartFormatter.money(sheet.breakdown.totalSales, sheet.currencySymbol)
                valueColor: AppTheme.info
            }
            AppInfoCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "receipt_long"
                label: "عدد الفواتير"
                value: sheet.breakdown.count + " فاتورة"
                valueColor: AppTheme.violet
            }
            AppInfoCard {
                objectName: "profitTotal"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "savings"
                label: "صافي الأرباح"
                value: SmartFormatter.money(sheet.breakdown.totalProfit, sheet.currencySymbol)
                valueColor: sheet.breakdown.totalProfit >= 0 ? AppTheme.success : AppTheme.danger
            }
            AppInfoCard {
                objectName: "profitMargin"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "percent"
                label: "هامش الربح"
                value: sheet.breakdown.marginText
                valueColor: AppTheme.success
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: sheet.breakdown.loaded && sheet.breakdown.count > 0
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: "سجل فواتير العميل وأرباحها"
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                text: sheet.breakdown.count + " فاتورة"
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }
        ListView {
            objectName: "profitInvoices"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.breakdown.loaded && sheet.breakdown.count > 0
            clip: true
            spacing: AppTheme.spacingSm
            model: sheet.breakdown
            ScrollBar.vertical: AppScrollBar { }
            delegate: Rectangle {
                id: invoice
                required property string title
                required property var date
                required property double total
                required property double profit
                required property string profitText
                required property string marginText
                required property double effectiveDiscount
                required property bool hasPartialReturn
                required property var items
                property bool expanded: false
                readonly property color tint: profit >= 0 ? AppTheme.success : AppTheme.danger
                width: ListView.view.width
                height: invoiceColumn.implicitHeight + 20
                radius: AppTheme.radiusSm
                color: AppTheme.card
                border.color: AppTheme.border
                MouseArea { anchors.fill: parent; onClicked: invoice.expanded = !invoice.expanded }
                ColumnLayout {
                    id: invoiceColumn
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: AppTheme.spacingSm
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSmPlus
                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: AppTheme.radiusXs
                            color: AppTheme.alpha(invoice.tint, 0.12)
                            AppIcon {
                                objectName: "invoiceTrend"
                                anchors.centerIn: parent
                                name: invoice.profit >= 0 ? "trending_up" : "trending_down"
                                size: AppTheme.iconSize
                                color: invoice.tint
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            RowLayout {
                                spacing: AppTheme.spacingXsPlus
                                Label {
                                    text: invoice.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: AppTheme.fontBody
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                AppBadge {
                                    visible: invoice.hasPartialReturn
                                    label: "مرتجع جزئي"
                                    tint: AppTheme.amber
                                }
                            }
                            Label {
                                text: "\u2066" + SmartFormatter.formatDate(invoice.date) + "\u2069 • مبيعات: "
                                      + SmartFormatter.money(invoice.total, sheet.currencySymbol)
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            spacing: AppTheme.spacingXxs
                            Label {
                                objectName: "invoiceProfit"
                                Layout.alignment: Qt.AlignRight
                                text: invoice.profitText + " " + sheet.currencySymbol
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: invoice.tint
                            }
                            Label {
                                objectName: "invoiceMargin"
                                Layout.alignment: Qt.AlignRight
                                text: "هامش " + invoice.marginText
                                font.pixelSize: AppTheme.fontCaption
                                color: AppTheme.textSecondary
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: invoice.expanded
                        spacing: AppTheme.spacingXsPlus
                        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: invoice.effectiveDiscount > 0
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: "خصم الفاتورة الفعال:"
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.pink
                            }
                            Label {
                                text: SmartFormatter.ltr("-" + SmartFormatter.format(invoice.effectiveDiscount)) + " " + sheet.currencySymbol
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.pink
                            }
                        }
                        Repeater {
                            model: invoice.items
                            delegate: RowLayout {
                                id: item
                                required property profitLine modelData
                                Layout.fillWidth: true
                                spacing: AppTheme.spacingSm
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 4
                                    spacing: 1
                                    Label {
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignLeft
                                        text: item.modelData.productName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: AppTheme.fontSmall
                                        font.weight: Font.DemiBold
                                        color: AppTheme.textPrimary
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignLeft
                                        text: "سعر: " + SmartFormatter.format(item.modelData.price) + " | تكلفة: "
                                              + SmartFormatter.format(item.modelData.costPrice)
                                        font.pixelSize: AppTheme.fontCaption
                                        color: AppTheme.textSecondary
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 3
                                    spacing: 1
                                    Label {
                                        text: SmartFormatter.ltr(SmartFormatter.format(item.modelData.netQuantity)) + " " + item.modelData.unit
                                        textFormat: Text.PlainText
                                        font.pixelSize: AppTheme.fontSmall
                                        font.weight: Font.Bold
                                        color: AppTheme.textPrimary
                                    }
                                    Label {
                                        visible: item.modelData.returnedQuantity > 0
                                        text: "مرتجع: " + SmartFormatter.format(item.modelData.returnedQuantity)
                                        font.pixelSize: AppTheme.fontCaption
                                        font.weight: Font.Bold
                                        color: AppTheme.amber
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 3
                                    horizontalAlignment: Text.AlignRight
                                    text: item.modelData.profitText + " " + sheet.currencySymbol
                                    font.pixelSize: AppTheme.fontSmall
                                    font.weight: Font.Bold
                                    color: item.modelData.profit >= 0 ? AppTheme.success : AppTheme.danger
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
