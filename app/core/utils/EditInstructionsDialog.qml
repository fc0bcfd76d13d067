import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The explanation shown before a saved invoice is opened for editing.
// "متابعة التعديل" closes with true; "إلغاء" closes with nothing.
AppDialog {
    id: dialog
    defaultButton: continueButton
    readonly property color orange: AppTheme.orange

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0
        AppDialogHeader {
            Layout.fillWidth: true
            accent: dialog.orange
            iconName: "edit_note"
            iconSize: 30
            title: "تعليمات تعديل الفاتورة"
            titleSize: AppTheme.fontTitleLarge
            radius: dialog.radius
        }
        Label {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            text: "عند الضغط على متابعة، سيتم نقل محتويات هذه الفاتورة إلى شاشة المعالجة (السلة). يمكنك تعديل الكميات، إضافة أصناف جديدة، أو حذف أصناف. بعد الانتهاء، قم بإتمام العملية ليتم تحديث الفاتورة الأصلية وحسابات الأرصدة."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.5
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.spacingXl
            spacing: AppTheme.spacingMd
            AppButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                id: continueButton
                objectName: "continueButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: dialog.orange
                text: "متابعة التعديل"
                onClicked: dialog.finish(true)
            }
        }
    }
}
