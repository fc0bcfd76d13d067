import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A row that shows a chosen day ("yyyy-MM-dd", or the form the screen
// gives in `dateText`) behind a calendar icon; pressing it asks for another.
AbstractButton {
    id: row

    property var date: new Date()
    property string dateText: SmartFormatter.formatDate(row.date)
    property color tint: AppTheme.accent

    implicitHeight: AppTheme.fieldHeight
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: AppTheme.spacingSmPlus
        AppIcon { Layout.leftMargin: AppTheme.spacingMdPlus; name: "calendar_today"; size: AppTheme.iconSizeSmPlus; color: row.tint }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            objectName: "dateText"
            text: "\u2066" + row.dateText + "\u2069"
            font.pixelSize: AppTheme.fontBody
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppIcon { Layout.rightMargin: AppTheme.spacingMdPlus; name: "edit_calendar"; size: AppTheme.iconSizeSmPlus; color: AppTheme.textSecondary }
    }
    background: Rectangle {
        radius: AppTheme.radiusSm
        color: row.hovered ? AppTheme.alpha(row.tint, 0.08) : AppTheme.inputFill
    }
}
