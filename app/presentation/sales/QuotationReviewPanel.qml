pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The review sheet of the quotation being written: the customer it is for,
// its validity in days, the lines with their quantities and prices, the
// total and the save. It holds only its field's text; the rest lives in the
// quotations controller.
Item {
    id: panel

    property QuotationsController controller: null
    property string currencySymbol: SmartFormatter.currencySymbol

    signal priceEditRequested(CartItem line)

    readonly property real maxHeight: (Window.height > 0 ? Window.height : 720) * 0.8
    readonly property bool hasCustomer: controller !== null && controller.selectedCustomer !== null
                                        && controller.selectedCustomer !== undefined

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 20
    height: Math.min(implicitHeight, maxHeight)


    // Saves the quotation, unless the validity holds no number (or one
    // beyond the bound): then the words of every number field.
    function save(): void {
        const refusal = NumberReader.fieldRefusal(validity.text, "مدة صلاحية العرض")
        if (refusal.length > 0) {
            AppSnackbar.notify(AppSnackbar.Info, "تنبيه", refusal)
            return
        }
        panel.controller.saveQuotation()
    }

    // Whole days, or null when the entry is empty or not a whole number.
    function typedDays(text: string): var {
        const value = NumberReader.read(text)
        return Number.isInteger(value) ? value : null
    }

    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        height: panel.height - 20
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            AppIcon { name: "list_alt"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
            Label {
                Layout.fillWidth: true
                text: "بنود عرض السعر"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "reviewCloseButton"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }

        // ---- customer ---------------------------------------------------------------------------
        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            Label {
                text: "العميل المستهدف"
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXsPlus
                ComboBox {
                    id: customerBox
                    objectName: "customerChoice"
                    Layout.fillWidth: true
                    implicitHeight: AppTheme.fieldHeight
                    model: panel.controller ? panel.controller.customers : null
                    textRole: "name"
                    currentIndex: -1
                    displayText: panel.hasCustomer ? String(panel.controller.selectedCustomer.name) : "اختر العميل"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontBody
                    onActivated: (index) => panel.controller.selectedCustomer = panel.controller.customers.get(index)
                    contentItem: Label {
                        leftPadding: AppTheme.spacingMdPlus
                        rightPadding: customerBox.indicator.width + 8
                        text: customerBox.displayText
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font: customerBox.font
                        color: panel.hasCustomer ? AppTheme.textPrimary : AppTheme.textSecondary
                    }
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: AppTheme.inputFill
                        border.width: customerBox.activeFocus ? 1.5 : 0
                        border.color: AppTheme.accent
                    }
                    delegate: ItemDelegate {
                        id: choice
                        required property int index
                        required property string name
                        width: customerBox.width
                        highlighted: customerBox.highlightedIndex === index
                        contentItem: Label {
                            text: choice.name
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.family: AppTheme.fontFamily
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textPrimary
                        }
                        background: Rectangle { color: choice.highlighted ? AppTheme.hover : "transparent" }
                    }
                    popup.background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: AppTheme.dialogBackground
                        border.color: AppTheme.border
                    }
                }
                AppIconButton {
                    objectName: "clearCustomerButton"
                    visible: panel.hasCustomer
                    iconName: "close"
                    toolTip: "إلغاء اختيار العميل"
                    onClicked: panel.controller.selectedCustomer = null
                }
            }
        }

        // ---- validity ---------------------------------------------------------------------------
        AppTextField {
            id: validity
            objectName: "validityField"
            Layout.fillWidth: true
            label: "مدة صلاحية العرض (بالأيام)"
            placeholderText: "مثال: 30"
            iconName: "timer"
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: panel.controller.validityDays = panel.typedDays(validity.text)
        }

        // ---- lines -----------------------------------------------------------------------------
        ListView {
            id: lines
            objectName: "reviewLines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60
            Layout.preferredHeight: Math.max(60, contentHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: panel.controller ? panel.controller.cart : null
            ScrollBar.vertical: AppScrollBar { }
            delegate: Item {
                id: row
                required property int index
                required property CartItem item
                required property string productName
                required property double quantity
                required property double price
                width: ListView.view ? ListView.view.width : 400
                height: 62
                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: AppTheme.divider
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: AppTheme.spacingSm
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: row.productName
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        AbstractButton {
                            objectName: "editPriceButton"
                            implicitWidth: priceRow.implicitWidth
                            implicitHeight: priceRow.implicitHeight + 4
                            onClicked: panel.priceEditRequested(row.item)
                            contentItem: Row {
                                id: priceRow
                                spacing: AppTheme.spacingXs
                                Label {
                                    objectName: "linePrice"
                                    text: SmartFormatter.money(row.price, panel.currencySymbol)
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                AppIcon {
                                    name: "edit"
                                    size: 13
                                    color: AppTheme.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                    AppIconButton {
                        objectName: "minusButton"
                        width: 34
                        height: 34
                        iconName: "remove"
                        iconColor: AppTheme.danger
                        filled: true
                        onClicked: panel.controller.updateQuantity(row.item, -1)
                    }
                    Label {
                        objectName: "lineQuantity"
                        Layout.minimumWidth: 36
                        horizontalAlignment: Text.AlignHCenter
                        text: SmartFormatter.format(row.quantity)
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppIconButton {
                        objectName: "plusButton"
                        width: 34
                        height: 34
                        iconName: "add"
                        iconColor: AppTheme.success
                        filled: true
                        onClicked: panel.controller.updateQuantity(row.item, 1)
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "الإجمالي النهائي"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                objectName: "reviewTotal"
                text: SmartFormatter.money(panel.controller ? panel.controller.cartTotal : 0, panel.currencySymbol)
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.accent
            }
        }

        AppButton {
            objectName: "saveQuotationButton"
            Layout.fillWidth: true
            Layout.bottomMargin: AppTheme.spacingXs
            iconName: "save"
            text: "حفظ عرض السعر"
            loading: panel.controller !== null && panel.controller.isSaving
            onClicked: panel.save()
        }
    }
}
