pragma ComponentBehavior: Bound

import QtQuick
import Mervato

// What a modal dialog shows behind itself: the window's screens blurred by
// `blurRadius` (the blur's deviation, in logical pixels) under the dimming
// colour. The blur needs the scene graph on the GPU: under the software
// renderer the dimming alone is drawn. A dialog opened over another dialog
// or sheet only dims, so the one beneath stays in sight.
Item {
    id: backdrop

    property real blurRadius: 5
    property color dimColor: AppTheme.scrim

    // The root view: the window's content beside the popups' overlay (this
    // item's parent), so the blur never takes in a dialog or itself.
    readonly property Item scene: {
        const overlay = backdrop.parent
        const content = overlay ? overlay.parent : null
        if (!content)
            return null
        const items = content.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i] !== overlay && items[i].visible)
                return items[i]
        }
        return null
    }
    // Dialogs and sheets already open when this one started to open (-1
    // until this backdrop is made).
    property int openBeneath: -1
    readonly property bool blurred: blurRadius > 0 && openBeneath === 0 && scene !== null
                                    && GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

    Behavior on opacity { NumberAnimation { duration: 150 } }

    Component.onCompleted: openBeneath = AppDialogs.openCount

    // The blur's file, with the effects module it imports, is loaded the
    // first time a dialog is blurred.
    Loader {
        objectName: "backdropBlur"
        anchors.fill: parent
        active: backdrop.blurred
        Component.onCompleted: setSource("effects/AppBackdropBlur.qml", { "backdrop": backdrop })
    }

    Rectangle {
        anchors.fill: parent
        color: backdrop.dimColor
    }
}
