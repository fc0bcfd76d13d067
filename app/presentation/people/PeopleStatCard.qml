import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A summary card of a people list: an icon in the colour and the title, over
// the value in bold, an amount with the currency or, for a count, the whole
// number alone.
AppCard {
    id: card

    property string title
    property string iconName
    property color tint: AppTheme.accent
    property string currency
    property real value: 0
    property bool isCount: false

    padding: AppTheme.spacingMdPlus
    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingXsPlus
        RowLayout {
            spacing: AppTheme.spacingXsPlus
            AppIcon { name: card.iconName; size: AppTheme.iconSizeSmPlus; color: card.tint }
            Label {
                text: card.title
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }
        Label {
            objectName: "statValue"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: card.isCount ? String(Math.trunc(card.value)) : SmartFormatter.money(card.value, card.currency)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }
}
