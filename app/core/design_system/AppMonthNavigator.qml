import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A title between a "previous" button (at the start, right) and a "next"
// button; each is disabled when the bounds allow nothing that way.
RowLayout {
    id: nav

    property string title
    property bool canGoBack: true
    property bool canGoForward: true
    property real titleSize: AppTheme.fontBodyLarge

    signal back()
    signal forward()

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    spacing: AppTheme.spacingXs

    AppIconButton {
        objectName: "previousButton"
        iconName: "chevron_right"
        enabled: nav.canGoBack
        onClicked: nav.back()
    }
    Label {
        Layout.fillWidth: true
        text: nav.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: nav.titleSize
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }
    AppIconButton {
        objectName: "nextButton"
        iconName: "chevron_left"
        enabled: nav.canGoForward
        onClicked: nav.forward()
    }
}
