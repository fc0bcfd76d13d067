pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// After a sale: four ways to hand the invoice to the customer (a thermal
// receipt, an A4 invoice, the invoice as text through the messaging service,
// the A4 invoice as a PDF file to share). An option leaves the dialog open
// (the thermal receipt replaces it: SalesView closes it then); a tap outside
// does not close it, "إغلاق" does. A scan while it shows is the next
// customer's first item: it goes to the new cart under the dialog, which
// stays open, so the last customer's receipt can still be printed.
AppDialog {
    id: dialog

    property PosContext pos
    property saleModel sale
    // The customer chosen for the sale (a personModel), or null.
    property var customer: null
    readonly property SalesController controller: pos ? pos.controller : null

    objectName: "postSaleOptions"
    maxWidth: 440
    closePolicy: Popup.CloseOnEscape

    // It comes after every sale, and the next customer waits: it opens in
    // half the time of the other dialogs, the same way.
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 80 }
        NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: 100; easing.type: Easing.OutBack }
    }

    component OptionRow: AbstractButton {
        id: option
        property color tint
        property string iconName
        property string label
        Layout.fillWidth: true
        implicitHeight: 56
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusSm
            color: option.down ? AppTheme.alpha(option.tint, 0.14)
                 : option.hovered ? AppTheme.alpha(option.tint, 0.08) : "transparent"
            border.width: 1
            border.color: AppTheme.alpha(option.tint, 0.3)
        }
        contentItem: RowLayout {
            spacing: AppTheme.spacingMd
            AppIcon { Layout.leftMargin: AppTheme.spacingMdPlus; name: option.iconName; size: AppTheme.iconSizeLg; color: option.tint }
            Label {
                Layout.fillWidth: true
                text: option.label
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIcon { Layout.rightMargin: AppTheme.spacingMdPlus; name: "chevron_left"; size: AppTheme.iconSizeMd; color: AppTheme.textSecondary }
        }
    }

    contentItem: ColumnLayout {
        objectName: "postSaleDialog"
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingSmPlus

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingXl
            name: "check_circle"
            size: 64
            color: AppTheme.success
        }
        Label {
            Layout.fillWidth: true
            text: "تمت عملية البيع بنجاح"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "postSaleNumber"
            Layout.fillWidth: true
            text: "فاتورة رقم " + "\u2066" + (dialog.controller ? dialog.controller.documents.documentNumber(dialog.sale) : "") + "\u2069"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.topMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingSmPlus
            OptionRow {
                objectName: "option_thermal"
                tint: AppTheme.info
                iconName: "receipt"
                label: "صورة الفاتورة الحرارية"
                onClicked: dialog.controller.documents.printThermalInvoice(dialog.sale)
            }
            OptionRow {
                objectName: "option_a4"
                tint: AppTheme.blueGrey
                iconName: "description"
                label: "طباعة عادية (A4)"
                onClicked: dialog.controller.documents.printInvoice(dialog.sale)
            }
            OptionRow {
                objectName: "option_text"
                tint: AppTheme.chatGreen
                iconName: "chat"
                label: "إرسال نصي (واتساب)"
                onClicked: dialog.controller.documents.sendInvoiceText(dialog.sale, dialog.customer)
            }
            OptionRow {
                objectName: "option_pdf"
                tint: AppTheme.danger
                iconName: "picture_as_pdf"
                label: "إرسال PDF (واتساب)"
                onClicked: dialog.controller.documents.shareInvoicePdf(dialog.sale, dialog.customer)
            }
        }

        AppButton {
            objectName: "postSaleClose"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: AppTheme.spacingLg
            variant: "text"
            accent: AppTheme.textSecondary
            text: "إغلاق"
            onClicked: AppDialogs.closeTopDialog()
        }
    }
}
