import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mervato

// A modal wait indicator over the whole window while `active`: a small card
// with a spinning ring in the middle. A tap outside or Escape does not close
// it; it goes when `active` turns false.
Popup {
    id: wait

    property bool active: false

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: AppTheme.spacingLgPlus
    visible: active

    T.Overlay.modal: Rectangle { color: AppTheme.scrim }

    background: Rectangle {
        radius: AppTheme.radiusCard
        color: AppTheme.dialogBackground
    }
    contentItem: ProgressRing {
        implicitWidth: 36
        implicitHeight: 36
        color: AppTheme.accent
    }
}
