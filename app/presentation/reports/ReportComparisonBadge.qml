import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A figure against the period before: green with a rising arrow from 0
// up, red with a falling one below; the change without its sign, in whole
// percent.
Rectangle {
    id: badge

    property real change: 0
    readonly property color tint: change >= 0 ? AppTheme.success : AppTheme.danger

    implicitWidth: badgeRow.implicitWidth + 12
    implicitHeight: 22
    radius: 11
    color: AppTheme.alpha(tint, 0.12)

    Row {
        id: badgeRow
        anchors.centerIn: parent
        spacing: AppTheme.spacingXxs
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: badge.change >= 0 ? "arrow_upward" : "arrow_downward"
            size: AppTheme.iconSizeXxs
            color: badge.tint
        }
        Label {
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: SmartFormatter.formatFixed(Math.abs(badge.change), 0) + "%"
            font.pixelSize: AppTheme.fontCaption + 1
            font.weight: Font.Bold
            color: badge.tint
        }
    }
}
