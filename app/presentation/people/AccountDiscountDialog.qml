import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A settlement discount: lowers what a customer owes, or what the shop owes
// a supplier, without touching the cash vault. The account controller
// refuses an amount that is not above zero and closes the dialog once the
// discount is stored.
AccountActDialog {
    id: dialog

    function confirm(): void {
        submit(() => controller.submitDiscount(notes.text, amount.text))
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMd

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingXl
            width: 72
            height: 72
            radius: 36
            color: AppTheme.alpha(AppTheme.pink, 0.12)
            AppIcon { anchors.centerIn: parent; name: "local_offer"; size: 36; color: AppTheme.pink }
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "إضافة خصم رصيد (تسوية)"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.supplier
                  ? "هذا الخصم سيقلل مديونية المورد دون التأثير على الخزينة النقدية (خصم مكتسب غير نقدي)."
                  : "هذا الخصم سيقلل مديونية العميل دون التأثير على الخزينة النقدية (خصم غير نقدي)."
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.textSecondary
        }
        AppTextField {
            id: amount
            objectName: "discountAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "قيمة الخصم"
            iconName: "remove_circle_outline"
            iconColor: AppTheme.pink
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Component.onCompleted: amount.forceActiveFocus()
        }
        NotesField {
            id: notes
            objectName: "discountNotesField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "الملاحظات (اختياري)"
        }
        AccountActButtons {
            controller: dialog.controller
            confirmName: "confirmDiscountButton"
            confirmText: "تأكيد الخصم"
            tint: AppTheme.pink
            cancelVariant: "outlined"
            evenWidths: true
            onConfirmed: dialog.confirm()
        }
    }
}
