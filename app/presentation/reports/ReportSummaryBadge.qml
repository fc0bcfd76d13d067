import QtQuick
import QtQuick.Controls.Basic
import Mervato

// How many products one stock-alert list holds, in a round badge with the
// list's short label.
Rectangle {
    id: summaryBadge

    property int count: 0
    property string label
    property color tint: AppTheme.danger

    implicitWidth: badgeContent.implicitWidth + 20
    implicitHeight: 38
    radius: 19
    color: AppTheme.alpha(tint, 0.10)
    border.width: 1
    border.color: AppTheme.alpha(tint, 0.3)

    Row {
        id: badgeContent
        anchors.centerIn: parent
        spacing: AppTheme.spacingSm
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(24, countLabel.implicitWidth + 10)
            height: 24
            radius: 12
            color: summaryBadge.tint
            Label {
                id: countLabel
                objectName: "badgeCount"
                anchors.centerIn: parent
                text: summaryBadge.count
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: "white"
            }
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: summaryBadge.label
            font.pixelSize: AppTheme.fontSmall + 1
            font.weight: Font.Bold
            color: summaryBadge.tint
        }
    }
}
