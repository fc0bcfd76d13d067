pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A card of at most five names with their figures, or "لا توجد بيانات".
// Its parts are named after the card ("<name>_empty", "<name>_row<i>").
AppCard {
    id: listCard

    property string title
    property string iconName
    property color tint: AppTheme.accent
    property AmountListModel model: null

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 290

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSmPlus
        ReportCardTitle { title: listCard.title; iconName: listCard.iconName; tint: listCard.tint }
        Label {
            objectName: listCard.objectName + "_empty"
            visible: !listCard.model || listCard.model.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: "لا توجد بيانات"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        Repeater {
            model: listCard.model
            delegate: RowLayout {
                id: listRow
                required property int index
                required property string name
                required property real amount
                objectName: listCard.objectName + "_row" + index
                visible: index < 5
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                Rectangle {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    radius: 12
                    color: AppTheme.alpha(listCard.tint, 0.12)
                    Label {
                        anchors.centerIn: parent
                        text: listRow.index + 1
                        font.pixelSize: AppTheme.fontCaption + 1
                        font.weight: Font.Bold
                        color: listCard.tint
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: listRow.name
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "figure"
                    text: SmartFormatter.money(listRow.amount)
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
        }
        Item { Layout.fillHeight: true; visible: listCard.model !== null && listCard.model.count > 0 }
    }
}
