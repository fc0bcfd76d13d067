import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One full-width row of an action sheet: a tinted square holding the icon,
// the label, and a small forward arrow at the far end. Pressing it runs the
// action; the row does not close its sheet.
AbstractButton {
    id: row

    property color tint: AppTheme.accent
    property string iconName
    property string label

    implicitHeight: 64
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: AppTheme.spacingMdPlus
        Rectangle {
            Layout.leftMargin: AppTheme.spacingMd
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: AppTheme.radiusXs
            color: AppTheme.alpha(row.tint, 0.1)
            AppIcon { anchors.centerIn: parent; name: row.iconName; size: AppTheme.iconSizeMd; color: row.tint }
        }
        Label {
            Layout.fillWidth: true
            text: row.label
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontBodyPlus
            font.weight: Font.DemiBold
            color: AppTheme.textPrimary
        }
        AppIcon {
            Layout.rightMargin: AppTheme.spacingMd
            name: "chevron_left"
            size: AppTheme.iconSize
            color: AppTheme.textSecondary
        }
    }
    background: Rectangle {
        radius: AppTheme.radiusSm
        color: row.down ? AppTheme.alpha(row.tint, 0.1)
             : row.hovered ? AppTheme.hover
             : AppTheme.actionFill
        border.width: 1
        border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : AppTheme.border
    }
}
