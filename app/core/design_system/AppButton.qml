import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The button of every screen. Variants: "filled" (accent background, white
// text), "tonal" (accent tint), "outlined" (accent border) and "text".
Button {
    id: control

    property string variant: "filled"
    property color accent: AppTheme.accent
    property string iconName: ""
    property bool loading: false
    readonly property color foreground: variant === "filled" ? "white" : accent

    implicitHeight: AppTheme.controlHeight
    leftPadding: variant === "text" ? AppTheme.spacingMd : AppTheme.spacingLgPlus
    rightPadding: variant === "text" ? AppTheme.spacingMd : AppTheme.spacingLgPlus
    topPadding: 0
    bottomPadding: 0
    font.family: AppTheme.fontFamily
    font.pixelSize: AppTheme.fontBody
    font.weight: Font.Bold
    hoverEnabled: true
    // A button at work takes no second press.
    enabled: !loading

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: AppTheme.spacingSm
            ProgressRing {
                visible: control.loading
                color: control.foreground
                width: AppTheme.iconSizeSmPlus
                height: AppTheme.iconSizeSmPlus
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                name: control.loading ? "" : control.iconName
                size: AppTheme.iconSizeSmPlus
                color: control.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.foreground
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        implicitWidth: 88
        implicitHeight: AppTheme.controlHeight
        radius: AppTheme.radiusSm
        opacity: control.enabled || control.loading ? 1 : 0.45
        color: {
            switch (control.variant) {
            case "filled":
                return control.down ? Qt.darker(control.accent, 1.15)
                                    : control.hovered ? Qt.darker(control.accent, 1.06) : control.accent
            case "tonal":
                return AppTheme.alpha(control.accent, control.down ? 0.22 : control.hovered ? 0.16 : 0.12)
            default:
                return control.down ? AppTheme.alpha(control.accent, 0.14)
                                    : control.hovered ? AppTheme.alpha(control.accent, 0.07) : "transparent"
            }
        }
        border.width: control.variant === "outlined" ? 1.2 : 0
        border.color: control.accent
    }
}
