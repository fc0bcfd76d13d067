pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet's first tab: the products to pick from, searched
// by name or barcode (typed or scanned), each opening the quantity dialog,
// and the button of the new-product form, which starts from the search
// text. The sheet opens what the tab asks for.
Item {
    id: tab

    property NewPurchaseSheetModel model: null

    // A product of the list was tapped.
    signal productPicked(product: productModel)
    // The new-product form, starting with `name`.
    signal newProductAsked(name: string)
    // The barcode sheet, for the search.
    signal scanAsked()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.topMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingSmPlus

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm

            TextField {
                id: searchField
                objectName: "purchaseSearchField"
                // A reader's codes are typed here (KeyboardKeeper).
                readonly property bool takesCodes: true
                Layout.fillWidth: true
                implicitHeight: AppTheme.fieldHeight
                readonly property real endSpace: 10 + scanButton.width + (clearSearch.visible ? clearSearch.width : 0)
                placeholderText: "ابحث بالاسم أو الباركود..."
                text: tab.model ? tab.model.searchController : ""
                onTextEdited: if (tab.model) tab.model.searchController = searchField.text
                font.family: AppTheme.fontFamily
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textPrimary
                placeholderTextColor: AppTheme.textSecondary
                horizontalAlignment: TextInput.AlignLeft
                verticalAlignment: TextInput.AlignVCenter
                // The start (the search icon) is on the right.
                leftPadding: LayoutMirroring.enabled ? endSpace : 42
                rightPadding: LayoutMirroring.enabled ? 42 : endSpace
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: AppTheme.inputFill
                    border.width: searchField.activeFocus ? 1.5 : 0
                    border.color: AppTheme.success
                }
                AppIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: AppTheme.spacingMdPlus
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: AppTheme.iconSize
                    color: AppTheme.textSecondary
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: AppTheme.spacingXs
                    anchors.verticalCenter: parent.verticalCenter
                    AppIconButton {
                        id: clearSearch
                        objectName: "purchaseSearchClear"
                        visible: searchField.text.length > 0
                        width: 34
                        height: 34
                        iconName: "close"
                        iconSize: AppTheme.iconSizeSmPlus
                        focusPolicy: Qt.NoFocus
                        onClicked: if (tab.model) tab.model.searchController = ""
                    }
                    AppIconButton {
                        id: scanButton
                        objectName: "purchaseScanButton"
                        width: 34
                        height: 34
                        iconName: "qr_code_scanner"
                        iconSize: AppTheme.iconSize
                        iconColor: AppTheme.accent
                        toolTip: "مسح الباركود"
                        focusPolicy: Qt.NoFocus
                        onClicked: tab.scanAsked()
                    }
                }
            }

            AppIconButton {
                objectName: "newProductButton"
                width: 48
                height: 48
                filled: true
                iconName: "add_box"
                iconColor: AppTheme.success
                toolTip: "منتج جديد"
                onClicked: tab.newProductAsked(searchField.text)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListShimmer {
                anchors.fill: parent
                visible: tab.model !== null && tab.model.isLoading && productList.count === 0
                itemHeight: 56
                itemCount: 5
            }

            Column {
                objectName: "noMatchingProducts"
                anchors.centerIn: parent
                spacing: AppTheme.spacingSmPlus
                visible: tab.model !== null && !tab.model.isLoading && productList.count === 0
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "search_off"
                    size: 56
                    color: AppTheme.textDisabled
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "لا توجد منتجات مطابقة"
                    font.pixelSize: AppTheme.fontBodyLarge
                    color: AppTheme.textSecondary
                }
            }

            ListView {
                id: productList
                objectName: "purchaseProductList"
                anchors.fill: parent
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: tab.model ? tab.model.filteredProducts : null
                ScrollBar.vertical: AppScrollBar { }
                delegate: ItemDelegate {
                    id: productRow
                    required property int index
                    required property productModel product
                    required property string name
                    required property string category
                    required property double costPrice

                    objectName: "purchaseProduct_" + index
                    width: ListView.view ? ListView.view.width : 400
                    implicitHeight: 62
                    hoverEnabled: true
                    leftPadding: AppTheme.spacingMd
                    rightPadding: AppTheme.spacingMd
                    onClicked: tab.productPicked(productRow.product)

                    background: Rectangle {
                        color: productRow.down ? AppTheme.selection : productRow.hovered ? AppTheme.hover : "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: AppTheme.divider
                        }
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmPlus
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                text: productRow.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: productRow.category + " | التكلفة: " + SmartFormatter.format(productRow.costPrice)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        AppIcon { name: "add_circle_outline"; size: AppTheme.iconSizeLg; color: AppTheme.success }
                    }
                }
            }
        }
    }
}
