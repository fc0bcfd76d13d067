import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The empty state of an account's tab: an inbox in a pale circle above the message.
Column {
    id: empty

    property string message

    spacing: AppTheme.spacingMd
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 80
        height: 80
        radius: 40
        color: AppTheme.alpha(AppTheme.archived, 0.08)
        AppIcon { anchors.centerIn: parent; name: "inbox"; size: 40; color: AppTheme.alpha(AppTheme.archived, 0.4) }
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.message
        font.pixelSize: AppTheme.fontBodyPlus
        color: AppTheme.textSecondary
    }
}
