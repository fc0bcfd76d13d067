import QtQuick
import QtQuick.Controls.Basic

// A ScrollView whose two bars are the kit's AppScrollBar. The Basic style's
// own bars linger with a PauseAnimation, which can stop Qt's animation clock
// while it is the only animation running (see AppScrollBar.qml); placed as
// the Basic ScrollView places its bars.
ScrollView {
    id: control

    ScrollBar.vertical: AppScrollBar {
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.ScrollBar.horizontal.active
    }

    ScrollBar.horizontal: AppScrollBar {
        parent: control
        x: control.leftPadding
        y: control.height - height
        width: control.availableWidth
        active: control.ScrollBar.vertical.active
    }
}
