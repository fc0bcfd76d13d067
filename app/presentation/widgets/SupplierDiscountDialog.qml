import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A settlement discount the supplier grants: lowers what the shop owes
// without touching the cash vault. The account controller refuses an amount
// that is not above zero and closes the dialog once the discount is stored.
AppDialog {
    id: dialog

    required property SupplierDetailsController controller
    property bool waiting: false

    maxWidth: 460

    function confirm(): void {
        waiting = controller.submitDiscount(notes.text, amount.text)
    }

    Connections {
        target: dialog.controller
        function onCloseDialogRequested() {
            if (dialog.waiting)
                dialog.finish(true)
        }
        function onIsSavingChanged() {
            if (!dialog.controller.isSaving)
                dialog.waiting = false
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "هذا الخصم سيقلل مديونية المورد دون التأثير على الخزينة النقدية (خصم مكتسب غير نقدي)."
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.textSecondary
        }
        AppTextField {
            id: amount
            objectName: "discountAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            label: "الملاحظات (اختياري)"
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            spacing: 10
            AppButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outlined"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmDiscountButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: AppTheme.pink
                text: "تأكيد الخصم"
                loading: dialog.controller.isSaving
                onClicked: dialog.confirm()
            }
        }
    }
}
