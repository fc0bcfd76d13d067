import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The per-supplier report's card on the reports centre: what the report
// tells, the suppliers' total profit of the period, and a tap that opens
// the report (`openRequested`).
AppCard {
    id: card

    property AnalyticsController controller: null
    property string symbol

    signal openRequested()

    padding: AppTheme.spacingLg
    color: AppTheme.dark ? AppTheme.card : Qt.tint(AppTheme.card, AppTheme.alpha(AppTheme.accent, 0.05))

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.14)
                AppIcon {
                    anchors.centerIn: parent
                    name: "local_shipping"
                    size: AppTheme.iconSizeMd
                    color: AppTheme.accent
                }
            }
            Label {
                Layout.fillWidth: true
                text: "مبيعات وأرباح المنتجات حسب الموردين"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppBadge { label: "ميزة جديدة"; tint: AppTheme.accent }
        }
        Label {
            Layout.fillWidth: true
            text: "تحليل تفصيلي يوضح مبيعات كل مورد مع تفاصيل أرباح الأصناف وإجمالي أرباح المورد"
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontSmall + 1
            color: AppTheme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                readonly property real profit: card.controller ? card.controller.totalSupplierReportProfit : 0
                objectName: "supplierFeatureProfit"
                Layout.fillWidth: true
                // The amount with its own sign in front: "+1,200" or "-500".
                text: card.controller ? "إجمالي أرباح الموردين: "
                      + SmartFormatter.ltr((profit >= 0 ? "+" : "") + SmartFormatter.format(profit)) + " " + card.symbol : ""
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: profit < 0 ? AppTheme.danger : AppTheme.success
            }
            Label {
                text: "عرض التقرير"
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.accent
            }
            AppIcon { name: "chevron_left"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
        }
    }
    // Handlers, not items: the card sizes itself to its one content item.
    TapHandler { onTapped: card.openRequested() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
