import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One medal of the top customers' podium: gold with a trophy, silver with
// a medal, bronze with a ribbon; the name and the amount in `symbol`.
AppCard {
    id: medal

    property int rank: 1
    property string name
    property real amount: 0
    property string symbol
    readonly property color metal: rank === 1 ? AppTheme.medalGold : rank === 2 ? AppTheme.medalSilver : AppTheme.medalBronze

    Layout.fillWidth: true
    Layout.preferredWidth: rank === 1 ? 1.25 : 1
    Layout.alignment: Qt.AlignBottom
    padding: rank === 1 ? AppTheme.spacingLg : AppTheme.spacingMd
    color: AppTheme.dark ? AppTheme.card : Qt.tint(AppTheme.card, AppTheme.alpha(metal, 0.07))

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: medal.rank === 1 ? 54 : 44
            Layout.preferredHeight: Layout.preferredWidth
            radius: width / 2
            color: AppTheme.alpha(medal.metal, 0.18)
            border.width: 2
            border.color: medal.metal
            AppIcon {
                anchors.centerIn: parent
                name: medal.rank === 1 ? "emoji_events" : medal.rank === 2 ? "military_tech" : "workspace_premium"
                size: medal.rank === 1 ? 28 : 22
                color: medal.metal
            }
        }
        Label {
            Layout.fillWidth: true
            text: medal.name
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: medal.rank === 1 ? AppTheme.fontBodyLarge : AppTheme.fontBody
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "medalAmount"
            Layout.fillWidth: true
            text: SmartFormatter.money(medal.amount, medal.symbol)
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            font.pixelSize: AppTheme.fontSmall + 1
            font.weight: Font.Bold
            color: medal.rank === 1 ? AppTheme.warning : AppTheme.textSecondary
        }
    }
}
