pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// How the point of sale shows its products: the layout (three grids or a
// list; a tap changes it at once and the sheet stays open) and the order (a
// tap sets it and closes the sheet). The order highlighted is the one in
// force when the sheet opened.
PosSheetContent {
    id: sheet

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property SettingsService settings: pos ? pos.settings : null
    property string sortAtOpening: ""

    objectName: "displaySettingsSheet"
    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    Component.onCompleted: sortAtOpening = controller ? controller.sortOption : ""

    ColumnLayout {
        id: column
        x: 24
        width: parent.width - 48
        spacing: AppTheme.spacingMd

        Label {
            text: "نمط عرض المنتجات"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        MouseHorizontalScroll {
            Layout.fillWidth: true
            Layout.preferredHeight: 86
            flickable: layouts
            ListView {
                id: layouts
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: AppTheme.spacingSmPlus
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: [
                    { code: "grid2", caption: "شبكة (2)", iconName: "grid_view" },
                    { code: "grid3", caption: "شبكة (3)", iconName: "apps" },
                    { code: "grid4", caption: "شبكة (4)", iconName: "view_comfy" },
                    { code: "list", caption: "قائمة", iconName: "view_list" }
                ]
                delegate: AbstractButton {
                    id: tile
                    required property var modelData
                    readonly property string code: modelData.code
                    readonly property string caption: modelData.caption
                    readonly property string iconName: modelData.iconName
                    readonly property bool chosen: sheet.settings !== null
                                                   && sheet.settings.posLayoutMode === tile.code
                    objectName: "layout_" + tile.code
                    width: 110
                    height: 84
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    onClicked: if (sheet.settings) sheet.settings.setPosLayoutMode(tile.code)
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: tile.chosen ? AppTheme.alpha(AppTheme.primary, 0.1)
                             : tile.hovered ? AppTheme.hover : AppTheme.inputFill
                        border.width: tile.chosen ? 2 : 1
                        border.color: tile.chosen ? AppTheme.primary : AppTheme.border
                    }
                    contentItem: Column {
                        spacing: AppTheme.spacingXsPlus
                        topPadding: AppTheme.spacingMdPlus
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tile.iconName
                            size: 28
                            color: tile.chosen ? AppTheme.primary : AppTheme.textSecondary
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.caption
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: tile.chosen ? Font.Bold : Font.Normal
                            color: tile.chosen ? AppTheme.primary : AppTheme.textPrimary
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        Label {
            text: "ترتيب المنتجات حسب"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Repeater {
            model: [
                { code: "name_asc", caption: "الاسم (أ-ي)", iconName: "sort_by_alpha" },
                { code: "name_desc", caption: "الاسم (ي-أ)", iconName: "sort_by_alpha" },
                { code: "price_asc", caption: "السعر (الأقل أولاً)", iconName: "trending_up" },
                { code: "price_desc", caption: "السعر (الأعلى أولاً)", iconName: "trending_down" }
            ]
            delegate: AbstractButton {
                id: sortRow
                required property var modelData
                readonly property string code: modelData.code
                readonly property string caption: modelData.caption
                readonly property string iconName: modelData.iconName
                readonly property bool chosen: sheet.sortAtOpening === sortRow.code
                objectName: "sort_" + sortRow.code
                Layout.fillWidth: true
                implicitHeight: 52
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                onClicked: {
                    sheet.controller.sortOption = sortRow.code
                    sheet.closeSheet(sortRow.code)
                }
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: sortRow.chosen ? AppTheme.alpha(AppTheme.primary, 0.08)
                         : sortRow.hovered ? AppTheme.hover : "transparent"
                    border.width: sortRow.chosen ? 1.5 : 0
                    border.color: AppTheme.primary
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingMd
                    AppIcon {
                        Layout.leftMargin: AppTheme.spacingMd
                        name: sortRow.iconName
                        size: AppTheme.iconSizeMd
                        color: sortRow.chosen ? AppTheme.primary : AppTheme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: sortRow.caption
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: sortRow.chosen ? Font.Bold : Font.Normal
                        color: sortRow.chosen ? AppTheme.primary : AppTheme.textPrimary
                    }
                    AppIcon {
                        Layout.rightMargin: AppTheme.spacingMd
                        visible: sortRow.chosen
                        name: "check"
                        size: AppTheme.iconSize
                        color: AppTheme.primary
                    }
                }
            }
        }
    }
}
