import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Asked when a product entered as new already exists: "تحديث الموجود"
// closes with true, "تغيير الاسم" with false, a tap outside with nothing.
AppDialog {
    id: dialog
    defaultButton: updateButton
    property string message

    radius: AppTheme.radiusSheet

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0
        AppDialogHeader {
            Layout.fillWidth: true
            accent: AppTheme.green
            filledDisc: false
            iconName: "help_outline"
            iconSize: 40
            title: "منتج موجود مسبقاً"
            radius: dialog.radius
        }
        Label {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            text: dialog.message
            textFormat: Text.PlainText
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
                objectName: "renameButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "text"
                accent: AppTheme.textSecondary
                text: "تغيير الاسم"
                onClicked: dialog.finish(false)
            }
            AppButton {
                id: updateButton
                objectName: "updateButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: AppTheme.green
                text: "تحديث الموجود"
                onClicked: dialog.finish(true)
            }
        }
    }
}
