pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of a saved quotation's details sheet: its date, validity and
// number of lines, its customer, the lines and the stored total, with the
// conversion into a sale, the two prints and the deletion, which the
// quotations screen carries out.
Item {
    id: panel

    property saleModel quotation
    // saleItemModel lines, as read when the sheet was asked for.
    property var lines: []
    // The customer (a personModel, archived ones too), or null.
    property var customer: null
    property string currencySymbol: SmartFormatter.currencySymbol
    property QuotationsController controller: null

    signal convertRequested()
    signal printA4Requested()
    signal printThermalRequested()
    signal deleteRequested()

    readonly property real maxHeight: (Window.height > 0 ? Window.height : 720) * 0.88
    readonly property bool hasValidity: quotation.validityDays !== undefined && quotation.validityDays !== null
    readonly property string phone: customer ? String(customer.phone) : ""

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 20
    height: Math.min(implicitHeight, maxHeight)


    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        height: panel.height - 20
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.12)
                AppIcon { anchors.centerIn: parent; name: "request_quote"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    text: "تفاصيل عرض السعر"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "quotationDetailsNumber"
                    text: "رقم: #" + (panel.controller ? panel.controller.quotationNumber(panel.quotation) : "")
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            AppIconButton {
                objectName: "quotationDetailsClose"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            AppInfoCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "event"
                label: "التاريخ"
                value: SmartFormatter.formatDate(panel.quotation.date)
            }
            AppInfoCard {
                objectName: "validityCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "timer"
                label: "مدة الصلاحية"
                value: panel.hasValidity ? panel.quotation.validityDays + " يوم" : "غير محدد"
                valueColor: panel.hasValidity ? AppTheme.warning : null
            }
            AppInfoCard {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconName: "list"
                label: "الأصناف"
                value: String(panel.lines.length)
            }
        }

        Rectangle {
            objectName: "quotationCustomer"
            Layout.fillWidth: true
            visible: panel.customer !== null && panel.customer !== undefined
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
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "quotationCustomerName"
                        Layout.fillWidth: true
                        text: panel.customer ? String(panel.customer.name) : ""
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: panel.phone.length > 0
                        text: panel.phone
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textSecondary
                    }
                }
                AppBadge { label: "العميل"; tint: AppTheme.accent }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                text: "الأصناف المرفقة"
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppBadge { label: panel.lines.length + " أصناف"; tint: AppTheme.accent }
            Item { Layout.fillWidth: true }
        }

        ListView {
            id: lineList
            objectName: "quotationLines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 56
            Layout.preferredHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: panel.lines
            ScrollBar.vertical: AppScrollBar { }
            delegate: Item {
                id: row
                required property int index
                required property saleItemModel modelData
                width: ListView.view ? ListView.view.width : 400
                height: 58
                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: AppTheme.divider
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: AppTheme.spacingSm
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.productName
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: SmartFormatter.format(row.modelData.quantity) + " "
                                  + (row.modelData.unit ? String(row.modelData.unit) : "") + " × "
                                  + SmartFormatter.money(row.modelData.price, panel.currencySymbol)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                    Label {
                        text: SmartFormatter.money(panel.controller ? panel.controller.lineTotal(row.modelData) : 0, panel.currencySymbol)
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 52
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.accent, 0.08)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMdPlus
                anchors.rightMargin: AppTheme.spacingMdPlus
                Label {
                    Layout.fillWidth: true
                    text: "إجمالي عرض السعر"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "quotationDetailsTotal"
                    text: SmartFormatter.money(panel.quotation.total, panel.currencySymbol)
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.accent
                }
            }
        }

        AppButton {
            objectName: "convertToSaleButton"
            Layout.fillWidth: true
            accent: AppTheme.success
            iconName: "shopping_cart"
            text: "تحويل إلى فاتورة بيع"
            onClicked: panel.convertRequested()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            AppButton {
                objectName: "detailsA4Button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                accent: AppTheme.info
                iconName: "print"
                text: "طباعة A4"
                onClicked: panel.printA4Requested()
            }
            AppButton {
                objectName: "detailsThermalButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                accent: AppTheme.orange
                iconName: "receipt"
                text: "طباعة حراري"
                onClicked: panel.printThermalRequested()
            }
        }

        AppButton {
            objectName: "deleteQuotationButton"
            Layout.alignment: Qt.AlignHCenter
            variant: "text"
            accent: AppTheme.danger
            iconName: "delete_outline"
            text: "حذف هذا العرض"
            onClicked: panel.deleteRequested()
        }
    }
}
