pragma ComponentBehavior: Bound

import QtQuick
import Mervato

// Placeholder rows shown while a list loads: `itemCount` blocks of
// `itemHeight`, each with a small spinning ring, 16 around the list.
Item {
    id: shimmer
    property real itemHeight: 100
    property int itemCount: 6

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: AppTheme.spacingMd
        Repeater {
            model: shimmer.itemCount
            delegate: Rectangle {
                width: column.width
                height: shimmer.itemHeight
                radius: AppTheme.radiusLg
                color: AppTheme.card
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.materialGrey, 0.2)
                ProgressRing {
                    anchors.centerIn: parent
                }
            }
        }
    }
}
