import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One equal-width card of an account page's totals: the icon in the tint,
// the label in small grey type, the amount in bold type shrunk to fit.
Rectangle {
    id: card

    property color tint: AppTheme.accent
    property string iconName
    property string label
    property string amountText

    implicitHeight: column.implicitHeight + 20
    radius: AppTheme.radiusSm
    color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.04) : AppTheme.alpha(tint, 0.05)
    border.width: 1
    border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : AppTheme.alpha(tint, 0.1)

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: AppTheme.spacingXs
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: card.iconName; size: AppTheme.iconSize; color: card.tint }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.label
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.textSecondary
        }
        Label {
            objectName: "summaryAmount"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.amountText
            textFormat: Text.PlainText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: card.tint
        }
    }
}
