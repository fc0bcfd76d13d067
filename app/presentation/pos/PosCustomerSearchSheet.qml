pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The customer search of the cart sheet, 75% of the window high: the field
// (focused, empty on each opening) filters by name or phone; a tap on a
// customer chooses them and closes the sheet; "عميل جديد" closes it and
// opens the quick add.
PosSheetContent {
    id: sheet

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property var chosen: controller ? controller.checkout.selectedCustomer : null
    readonly property var chosenId: chosen !== null && chosen !== undefined ? chosen.id : null

    objectName: "customerSearchSheet"
    width: parent ? parent.width : 600
    implicitHeight: Math.max(320, (Window.height > 0 ? Window.height : 720) * 0.75 - 24)
    height: implicitHeight

    Component.onCompleted: search.field.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLgPlus
        anchors.rightMargin: AppTheme.spacingLgPlus
        anchors.bottomMargin: AppTheme.spacingMd
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "اختيار العميل"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppButton {
                objectName: "newCustomerButton"
                variant: "text"
                iconName: "add"
                text: "عميل جديد"
                onClicked: {
                    const view = sheet.pos
                    sheet.closeSheet(undefined)
                    view.addCustomer()
                }
            }
        }

        AppTextField {
            id: search
            objectName: "customerSearchField"
            Layout.fillWidth: true
            iconName: "search"
            clearButton: true
            placeholderText: "ابحث عن عميل (الاسم أو الهاتف)..."
            onTextEdited: sheet.controller.customerSearchQuery = search.text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "noCustomers"
                anchors.centerIn: parent
                spacing: AppTheme.spacingMd
                visible: customers.count === 0
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "people_outline"
                    size: 72
                    color: AppTheme.textDisabled
                }
                Label {
                    text: "لا يوجد عملاء بهذا الاسم"
                    font.pixelSize: AppTheme.fontBodyLarge
                    color: AppTheme.textSecondary
                }
            }

            ListView {
                id: customers
                objectName: "customerList"
                anchors.fill: parent
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.controller ? sheet.controller.filteredCustomers : null
                ScrollBar.vertical: AppScrollBar { }
                delegate: ItemDelegate {
                    id: row
                    required property personModel person
                    required property var personId
                    required property string name
                    required property string phone
                    required property double balance
                    readonly property bool chosen: sheet.chosenId !== null && personId === sheet.chosenId

                    objectName: "customerRow"
                    width: ListView.view ? ListView.view.width : 400
                    implicitHeight: 64
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        sheet.controller.checkout.selectedCustomer = row.person
                        sheet.closeSheet(true)
                    }
                    background: Rectangle {
                        color: row.chosen ? AppTheme.alpha(AppTheme.primary, 0.08)
                             : row.hovered ? AppTheme.hover : "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: AppTheme.divider
                        }
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 20
                            color: AppTheme.alpha(AppTheme.primary, 0.14)
                            Label {
                                anchors.centerIn: parent
                                text: row.name.length > 0 ? row.name.charAt(0).toUpperCase() : ""
                                textFormat: Text.PlainText
                                font.pixelSize: AppTheme.fontBodyLarge
                                font.weight: Font.Bold
                                color: AppTheme.primary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontBody
                                font.weight: row.chosen ? Font.Bold : Font.Medium
                                color: AppTheme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.phone.length > 0
                                text: "\u2066" + row.phone + "\u2069"
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: sheet.pos ? sheet.pos.amount(row.balance) : ""
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: row.balance > 0 ? AppTheme.danger : AppTheme.success
                            }
                            AppIcon {
                                Layout.alignment: Qt.AlignHCenter
                                visible: row.chosen
                                name: "check_circle"
                                size: AppTheme.iconSizeSmPlus
                                color: AppTheme.primary
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                visible: !row.chosen
                                text: "رصيد"
                                font.pixelSize: AppTheme.fontCaption
                                color: AppTheme.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }
}
