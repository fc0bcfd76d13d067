import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A green confirmation that an operation is done, with one "حسناً" button.
AppDialog {
    id: dialog
    defaultButton: okButton
    property string title
    property string message

    radius: AppTheme.radiusSheet

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.8; to: 1; duration: 350; easing.type: Easing.OutBack }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0
        AppDialogHeader {
            Layout.fillWidth: true
            accent: AppTheme.green
            iconName: "check"
            iconSize: 32
            title: dialog.title
            titleSize: AppTheme.fontTitleLarge
            titleColor: AppTheme.dialogTitle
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
            color: AppTheme.dialogText
        }
        AppButton {
            id: okButton
            objectName: "okButton"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.spacingXl
            accent: AppTheme.green
            text: "حسناً"
            font.pixelSize: AppTheme.fontBodyLarge
            onClicked: dialog.finish(true)
        }
    }
}
