import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A labelled password field: every character shows as "•" while `hidden`
// is on, and the eye button at its end flips `hidden` (a crossed eye while
// the text is hidden).
AppTextField {
    id: root

    property bool hidden: true
    property string toggleToolTip: ""

    echoMode: hidden ? TextInput.Password : TextInput.Normal
    field.passwordCharacter: "•"
    // Room for the eye button at the end; the icon keeps its room at the start.
    field.leftPadding: 16 + (root.LayoutMirroring.enabled ? 34 : (root.iconName.length > 0 ? 26 : 0))
    field.rightPadding: 16 + (root.LayoutMirroring.enabled ? (root.iconName.length > 0 ? 26 : 0) : 34)

    AppIconButton {
        objectName: "eyeButton"
        parent: root.field
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: AppTheme.spacingXsPlus
        iconName: root.hidden ? "visibility_off" : "visibility"
        iconSize: AppTheme.iconSize
        toolTip: root.toggleToolTip
        onClicked: root.hidden = !root.hidden
    }
}
