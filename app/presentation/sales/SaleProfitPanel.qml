pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of a sale's profit sheet: what each remaining line brought
// in, cost and earned, with the totals and the margin of the sale. The
// figures come from SaleProfitSheet; this only shows them.
Item {
    id: panel

    property saleModel sale
    property string currencySymbol: SmartFormatter.currencySymbol

    readonly property real maxHeight: (Window.height > 0 ? Window.height : 720) * 0.88
    readonly property color tone: profit.isLoss ? AppTheme.danger : AppTheme.success

    width: parent ? parent.width : 600
    implicitHeight: profit.loading ? 300 : column.implicitHeight + 20
    height: Math.min(implicitHeight, maxHeight)


    SaleProfitSheet {
        id: profit
        sale: panel.sale
    }

    BusyIndicator {
        objectName: "profitLoading"
        anchors.centerIn: parent
        visible: profit.loading
        running: visible
    }

    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        height: panel.height - 20
        visible: !profit.loading
        spacing: AppTheme.spacingMd

        Rectangle {
            objectName: "returnedNotice"
            Layout.fillWidth: true
            visible: profit.isReturned
            implicitHeight: noticeLabel.implicitHeight + 20
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.danger, 0.1)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.danger, 0.3)
            Label {
                id: noticeLabel
                anchors.fill: parent
                anchors.margins: AppTheme.spacingSmPlus
                text: "هذه الفاتورة مرتجعة بالكامل — الأرقام تمثل الربح الأصلي قبل الإرجاع، والربح الفعلي = صفر."
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.danger
            }
        }

        // ---- header ---------------------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                readonly property color iconTone: profit.isReturned ? AppTheme.textSecondary : panel.tone
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(iconTone, 0.12)
                AppIcon { anchors.centerIn: parent; name: "insights"; size: AppTheme.iconSizeLg; color: parent.iconTone }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    text: "تحليل الربح"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    text: "فاتورة رقم: " + profit.documentNumber
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            AppIconButton {
                objectName: "profitCloseButton"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }

        // ---- summary -----------------------------------------------------------------------
        Rectangle {
            objectName: "profitSummary"
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 32
            radius: AppTheme.radiusCard
            color: AppTheme.alpha(panel.tone, 0.1)
            border.width: 1
            border.color: AppTheme.alpha(panel.tone, 0.3)
            ColumnLayout {
                id: summary
                anchors.fill: parent
                anchors.margins: AppTheme.spacingLg
                spacing: AppTheme.spacingSm
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "profitTitle"
                        Layout.fillWidth: true
                        text: profit.title
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: panel.tone
                    }
                    Rectangle {
                        implicitWidth: marginRow.implicitWidth + 16
                        implicitHeight: marginRow.implicitHeight + 6
                        radius: height / 2
                        color: panel.tone
                        Row {
                            id: marginRow
                            anchors.centerIn: parent
                            spacing: AppTheme.spacingXs
                            AppIcon {
                                name: profit.isLoss ? "trending_down" : "trending_up"
                                size: AppTheme.iconSizeXs
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                objectName: "profitMargin"
                                text: SmartFormatter.ltr(profit.marginText)
                                font.pixelSize: AppTheme.fontSmall
                                font.weight: Font.Bold
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
                Label {
                    objectName: "profitAmount"
                    text: SmartFormatter.money(profit.profitAmount, panel.currencySymbol)
                    font.pixelSize: AppTheme.fontDisplay
                    font.weight: Font.Black
                    color: panel.tone
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Figure { objectName: "totalCostFigure"; title: "إجمالي التكلفة"; amount: profit.totalCost }
                    Figure { objectName: "totalSalesFigure"; title: "إجمالي البيع"; amount: profit.totalSales }
                }
            }
        }

        Rectangle {
            objectName: "missingCostNote"
            Layout.fillWidth: true
            visible: profit.missingCost
            implicitHeight: missingRow.implicitHeight + 16
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.warning, 0.1)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.warning, 0.3)
            RowLayout {
                id: missingRow
                anchors.fill: parent
                anchors.margins: AppTheme.spacingSm
                spacing: AppTheme.spacingSm
                AppIcon { name: "warning"; size: AppTheme.iconSizeSmPlus; color: AppTheme.warning }
                Label {
                    Layout.fillWidth: true
                    text: "بعض الأصناف لم يُسجَّل لها سعر تكلفة، مما قد يؤثر على دقة الحساب."
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.warning
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                text: "تفصيل الأرباح"
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppBadge {
                objectName: "profitRowCount"
                label: rowsList.count + " أصناف"
                tint: AppTheme.accent
            }
            Item { Layout.fillWidth: true }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 70
            Layout.preferredHeight: rowsList.count === 0 ? 80 : rowsList.contentHeight

            Label {
                objectName: "noProfitRows"
                anchors.centerIn: parent
                visible: rowsList.count === 0
                text: "لا توجد أصناف لعرض أرباحها."
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }

            ListView {
                id: rowsList
                objectName: "profitRows"
                anchors.fill: parent
                clip: true
                spacing: AppTheme.spacingSm
                boundsBehavior: Flickable.StopAtBounds
                model: profit.rows
                ScrollBar.vertical: AppScrollBar { }
                delegate: Rectangle {
                    id: rowCard
                    required property string name
                    required property string unit
                    required property string quantityText
                    required property double price
                    required property double costPrice
                    required property double profit
                    required property bool hasCost
                    required property string marginText
                    required property double barFill

                    readonly property color rowTone: profit < 0 ? AppTheme.danger : AppTheme.success

                    width: ListView.view ? ListView.view.width : 400
                    height: rowColumn.implicitHeight + 20
                    radius: AppTheme.radiusSm
                    color: AppTheme.insetFill
                    border.width: 1
                    border.color: AppTheme.border

                    ColumnLayout {
                        id: rowColumn
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacingSmPlus
                        spacing: AppTheme.spacingXsPlus
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingSm
                            Label {
                                Layout.fillWidth: true
                                text: rowCard.name
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            AppBadge {
                                objectName: "rowProfitChip"
                                label: rowCard.hasCost
                                       ? SmartFormatter.signedMoney(rowCard.profit, panel.currencySymbol)
                                       : "بدون تكلفة"
                                tint: rowCard.hasCost ? rowCard.rowTone : AppTheme.warning
                            }
                        }
                        Label {
                            objectName: "rowDetail"
                            Layout.fillWidth: true
                            text: rowCard.quantityText + " " + rowCard.unit + "  ×  بيع " + SmartFormatter.format(rowCard.price)
                                  + "  |  تكلفة " + (rowCard.hasCost ? SmartFormatter.format(rowCard.costPrice) : "غير محدد")
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: rowCard.hasCost
                            spacing: AppTheme.spacingSm
                            Rectangle {
                                Layout.fillWidth: true
                                height: 6
                                radius: 3
                                color: AppTheme.alpha(rowCard.rowTone, 0.15)
                                Rectangle {
                                    anchors.left: parent.left
                                    height: parent.height
                                    width: parent.width * rowCard.barFill
                                    radius: 3
                                    color: rowCard.rowTone
                                }
                            }
                            Label {
                                text: SmartFormatter.ltr(rowCard.marginText)
                                font.pixelSize: AppTheme.fontCaption
                                font.weight: Font.Bold
                                color: rowCard.rowTone
                            }
                        }
                    }
                }
            }
        }
    }

    component Figure: ColumnLayout {
        id: figure
        property string title
        property real amount
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: AppTheme.spacingXxs
        Label {
            text: figure.title
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.textSecondary
        }
        Label {
            objectName: "figureAmount"
            text: SmartFormatter.money(figure.amount, panel.currencySymbol)
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }
}
