import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One figure of the period: its icon and title, the value shrunk to fit
// (never cut) and, when `change` is given, its badge against the period
// before. Its parts are named after the card ("<name>_value",
// "<name>_badge").
AppCard {
    id: stat

    property string title
    property string iconName
    property color tint: AppTheme.accent
    property string value
    // The change in percent, or undefined for no badge.
    property var change: undefined
    readonly property bool hasChange: change !== undefined && change !== null

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    padding: AppTheme.spacingMdPlus

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            AppIcon { name: stat.iconName; size: 17; color: stat.tint }
            Label {
                Layout.fillWidth: true
                text: stat.title
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
            ReportComparisonBadge {
                objectName: stat.objectName + "_badge"
                visible: stat.hasChange
                change: stat.hasChange ? stat.change : 0
            }
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: statValue.implicitHeight
            Label {
                id: statValue
                objectName: stat.objectName + "_value"
                anchors.left: parent.left
                transformOrigin: Item.Right
                scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                text: stat.value
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
    }
}
