pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Shown after a purchase was saved (new or changed): the thermal receipt,
// the A4 invoice and the shared PDF of it, each as often as wanted, until
// "إغلاق". A tap beside it does not close it. The A4 invoice's preview opens
// above it, and it is there again once the preview is left.
AppDialog {
    id: dialog
    objectName: "purchaseSavedDialog"

    property NewPurchaseSheetModel model: null
    property purchaseModel purchase
    property string numberText

    maxWidth: 420
    closePolicy: Popup.CloseOnEscape

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingXlPlus
            width: 72
            height: 72
            radius: 36
            color: AppTheme.alpha(AppTheme.success, 0.12)
            AppIcon { anchors.centerIn: parent; name: "check_circle"; size: 44; color: AppTheme.success }
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLg
            text: "تمت عملية الشراء بنجاح"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "savedNumber"
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingXsPlus
            text: "فاتورة رقم " + dialog.numberText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLgPlus
            spacing: AppTheme.spacingSm
            Repeater {
                model: [
                    { key: "thermal", label: "صورة الفاتورة الحرارية", glyph: "receipt_long", tone: "alert" },
                    { key: "a4", label: "طباعة عادية (A4)", glyph: "print", tone: "info" },
                    { key: "share", label: "مشاركة الفاتورة (PDF)", glyph: "share", tone: "success" }
                ]
                delegate: AppListRow {
                    id: option
                    required property var modelData
                    readonly property string key: modelData.key
                    readonly property string label: modelData.label
                    readonly property string glyph: modelData.glyph
                    readonly property string tone: modelData.tone
                    readonly property color tint: AppTheme[tone]
                    objectName: "savedOption_" + key
                    Layout.fillWidth: true
                    iconName: glyph
                    iconColor: tint
                    text: label
                    trailingIcon: "chevron_left"
                    divider: false
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: option.hovered ? AppTheme.hover : AppTheme.inputFill
                    }
                    onClicked: {
                        const model = dialog.model
                        if (!model)
                            return
                        switch (option.key) {
                        case "thermal": model.printThermalPurchaseInvoice(dialog.purchase); break
                        case "share": model.sharePurchaseInvoicePdf(dialog.purchase); break
                        case "a4": model.printPurchaseInvoice(dialog.purchase); break
                        }
                    }
                }
            }
        }

        AppButton {
            objectName: "savedCloseButton"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingLgPlus
            Layout.rightMargin: AppTheme.spacingLgPlus
            Layout.bottomMargin: AppTheme.spacingLgPlus
            variant: "tonal"
            accent: AppTheme.textSecondary
            text: "إغلاق"
            onClicked: dialog.close()
        }
    }
}
