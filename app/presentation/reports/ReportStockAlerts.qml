pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Mervato

// The stock alerts: "all is well" while no list holds a product, else a
// strip of badges (how many products each list holds) over the four lists
// themselves: expired, expiring soon, run out, at their minimum. A list
// without products shows neither its badge nor its card.
ColumnLayout {
    id: alertsSection

    property AnalyticsController controller: null
    readonly property bool calm: controller === null
        || (controller.expiringProducts.count === 0 && controller.lowStockProducts.count === 0
            && controller.outOfStockProducts.count === 0)

    spacing: AppTheme.spacingMd

    // A badge of the strip: as wide as it is while its list holds products,
    // else nothing.
    component AlertBadge: Item {
        id: slot
        property string key
        property AlertProductListModel model: null
        property alias label: badge.label
        property alias tint: badge.tint
        readonly property int count: model ? model.count : 0
        width: count > 0 ? badge.implicitWidth : 0
        height: ListView.view ? ListView.view.height : implicitHeight
        implicitHeight: badge.implicitHeight
        visible: count > 0
        ReportSummaryBadge {
            id: badge
            objectName: "badge_" + slot.key
            anchors.verticalCenter: parent.verticalCenter
            count: slot.count
        }
    }

    ReportSectionHeader { title: "التنبيهات والمتابعة"; iconName: "notifications_active"; tint: AppTheme.danger }

    AppCard {
        objectName: "alertsCalm"
        visible: alertsSection.calm
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingXsPlus
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "verified"
                size: 40
                color: AppTheme.success
            }
            Label {
                Layout.fillWidth: true
                text: "كل شيء بحالة جيدة ✅"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: "لا يوجد تنبيهات للمخزن حالياً"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }
        }
    }

    MouseHorizontalScroll {
        visible: !alertsSection.calm
        Layout.fillWidth: true
        Layout.preferredHeight: 42
        flickable: badges
        ListView {
            id: badges
            objectName: "alertBadges"
            anchors.fill: parent
            orientation: ListView.Horizontal
            spacing: AppTheme.spacingSm
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ObjectModel {
                AlertBadge {
                    key: "expired"
                    label: "منتهية"
                    tint: AppTheme.danger
                    model: alertsSection.controller ? alertsSection.controller.expiredProducts : null
                }
                AlertBadge {
                    key: "expiring"
                    label: "قاربت الانتهاء"
                    tint: AppTheme.orange
                    model: alertsSection.controller ? alertsSection.controller.expiringSoonProducts : null
                }
                AlertBadge {
                    key: "out"
                    label: "نفذت"
                    tint: AppTheme.danger
                    model: alertsSection.controller ? alertsSection.controller.outOfStockProducts : null
                }
                AlertBadge {
                    key: "low"
                    label: "قاربت النفاد"
                    tint: AppTheme.info
                    model: alertsSection.controller ? alertsSection.controller.lowStockProducts : null
                }
            }
        }
    }

    ReportAlertCard {
        objectName: "alert_expired"
        controller: alertsSection.controller
        title: "أصناف منتهية الصلاحية"
        tint: AppTheme.danger
        isExpiry: true
        model: alertsSection.controller ? alertsSection.controller.expiredProducts : null
    }
    ReportAlertCard {
        objectName: "alert_expiring"
        controller: alertsSection.controller
        title: "أصناف قاربت صلاحيتها على الانتهاء"
        tint: AppTheme.orange
        isExpiry: true
        model: alertsSection.controller ? alertsSection.controller.expiringSoonProducts : null
    }
    ReportAlertCard {
        objectName: "alert_out"
        controller: alertsSection.controller
        title: "أصناف منتهية (نفذت حالياً)"
        tint: AppTheme.danger
        model: alertsSection.controller ? alertsSection.controller.outOfStockProducts : null
    }
    ReportAlertCard {
        objectName: "alert_low"
        controller: alertsSection.controller
        title: "أصناف وصلت للحد الأدنى"
        tint: AppTheme.info
        model: alertsSection.controller ? alertsSection.controller.lowStockProducts : null
    }
}
