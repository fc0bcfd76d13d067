import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The customer card of the cart sheet: "اختر العميل" while none is chosen;
// else the customer's name, phone and balance (as loaded) with a button that
// drops the choice. A tap opens the customer search with the whole list.
AbstractButton {
    id: card

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property var customer: controller ? controller.checkout.selectedCustomer : null
    readonly property bool chosen: customer !== null && customer !== undefined
    readonly property personModel person: chosen ? customer : emptyPerson
    property personModel emptyPerson

    objectName: "customerSelector"
    implicitHeight: 68
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: pos.chooseCustomer()

    background: Rectangle {
        radius: AppTheme.radiusSm
        color: card.hovered ? AppTheme.hover : card.chosen ? AppTheme.alpha(AppTheme.primary, 0.06) : AppTheme.inputFill
        border.width: card.chosen ? 1.5 : 1
        border.color: card.chosen ? AppTheme.primary : AppTheme.border
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMd
        Rectangle {
            Layout.leftMargin: AppTheme.spacingMd
            Layout.preferredWidth: AppTheme.iconTileSize
            Layout.preferredHeight: AppTheme.iconTileSize
            radius: 22
            color: card.chosen ? AppTheme.alpha(AppTheme.primary, 0.14) : AppTheme.alpha(AppTheme.textSecondary, 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: card.chosen ? "how_to_reg" : "person_add"
                size: AppTheme.iconSizeLg
                color: card.chosen ? AppTheme.primary : AppTheme.textSecondary
            }
        }
        Label {
            visible: !card.chosen
            Layout.fillWidth: true
            text: "اختر العميل"
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBodyLarge
            color: AppTheme.textSecondary
        }
        ColumnLayout {
            visible: card.chosen
            Layout.fillWidth: true
            spacing: AppTheme.spacingXxs
            Label {
                objectName: "selectedCustomerName"
                Layout.fillWidth: true
                text: card.person.name
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXsPlus
                AppNameLabel {
                    objectName: "selectedCustomerPhone"
                    // The phone isolated, so the Arabic around it cannot reorder it.
                    text: card.person.phone.length > 0 ? "\u2066" + card.person.phone + "\u2069" : "بدون رقم هاتف"
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Rectangle { width: 4; height: 4; radius: 2; color: AppTheme.textSecondary }
                Label {
                    objectName: "selectedCustomerBalance"
                    text: "الرصيد: " + (card.pos ? card.pos.amount(card.person.balance) : "")
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: card.person.balance > 0 ? AppTheme.danger : AppTheme.success
                }
                Item { Layout.fillWidth: true }
            }
        }
        AppIconButton {
            objectName: "clearCustomerButton"
            visible: card.chosen
            Layout.rightMargin: AppTheme.spacingXsPlus
            width: 32
            height: 32
            iconName: "close"
            iconSize: AppTheme.iconSizeSmPlus
            focusPolicy: Qt.NoFocus
            onClicked: card.controller.checkout.selectedCustomer = null
        }
        AppIcon {
            visible: !card.chosen
            Layout.rightMargin: AppTheme.spacingMdPlus
            name: "chevron_left"
            size: AppTheme.iconSizeLg
            color: AppTheme.textSecondary
        }
    }
}
