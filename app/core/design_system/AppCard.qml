import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A rounded card on the page background; its children are the content.
Pane {
    id: card

    property real radius: AppTheme.radiusCard
    property color color: AppTheme.card
    property bool outlined: true

    padding: AppTheme.spacingLg

    background: Item {
        // A soft drop shadow drawn without shader effects.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: AppTheme.spacingXxs
            anchors.bottomMargin: -2
            radius: card.radius
            color: AppTheme.cardShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: card.color
            border.width: card.outlined ? 1 : 0
            border.color: AppTheme.border
        }
    }
}
