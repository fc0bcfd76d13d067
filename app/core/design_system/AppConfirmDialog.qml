import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A question with a tinted header, a message and two buttons of equal
// width: cancel (no result) at the start and the confirm button, which
// closes with true.
AppDialog {
    id: dialog
    defaultButton: confirmButton

    property string title
    property string message
    property string confirmText: "تأكيد"
    property string cancelText: "إلغاء"
    property color accent: AppTheme.accent
    property string iconName: "info_outline"
    property real headerIconSize: 24

    readonly property color messageColor: AppTheme.textSecondary

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0

        AppDialogHeader {
            Layout.fillWidth: true
            accent: dialog.accent
            iconName: dialog.iconName
            iconSize: dialog.headerIconSize
            title: dialog.title
            radius: dialog.radius
        }

        Label {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingXl
            text: dialog.message
            // Messages quote stored names (a category, a backup's file name
            // from the drive): never read as markup.
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.5
            font.pixelSize: AppTheme.fontBody
            color: dialog.messageColor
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
                accent: dialog.messageColor
                text: dialog.cancelText
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                id: confirmButton
                objectName: "confirmButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: dialog.accent
                text: dialog.confirmText
                onClicked: dialog.finish(true)
            }
        }
    }
}
