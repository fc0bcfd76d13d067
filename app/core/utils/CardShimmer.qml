import QtQuick
import Mervato

// One placeholder card, full width and 140 high, while a card loads.
Rectangle {
    implicitWidth: 400
    implicitHeight: 140
    radius: AppTheme.radiusDialog
    color: AppTheme.card
    border.width: 1
    border.color: AppTheme.alpha(AppTheme.materialGrey, 0.2)
    ProgressRing {
        anchors.centerIn: parent
    }
}
