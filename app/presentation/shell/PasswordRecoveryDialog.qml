import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Recovery of a forgotten password: the stored security question, the
// answer and a new password. A tap outside does not close it; the cross
// does, and so does a successful reset.
AppDialog {
    id: dialog

    // The sign-in screen's controller, which runs the reset.
    property LoginController controller
    property string question: ""

    maxWidth: 400
    // A tap outside does not close it; Escape does (AppDialog).
    tapOutsideCloses: false
    unsavedWork: typedInput

    function submit(): void {
        if (controller)
            controller.resetPassword(answerField.text, newPasswordField.text)
    }

    Connections {
        target: dialog.controller
        function onRecoveryCompleted() { dialog.close() }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingLg

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLgPlus
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingMd
            Label {
                Layout.fillWidth: true
                text: "استعادة الوصول"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "closeRecoveryButton"
                iconName: "close"
                onClicked: AppDialogs.closeTopDialog()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            implicitHeight: questionColumn.implicitHeight + 28
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.accent, 0.06)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.accent, 0.3)

            Column {
                id: questionColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: AppTheme.spacingMdPlus
                spacing: AppTheme.spacingSm
                Row {
                    spacing: AppTheme.spacingSm
                    AppIcon {
                        name: "help_outline"
                        size: AppTheme.iconSize
                        color: AppTheme.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: "سؤال الأمان الخاص بك"
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: AppTheme.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Label {
                    objectName: "questionLabel"
                    width: parent.width
                    text: dialog.question
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Medium
                    color: AppTheme.textPrimary
                }
            }
        }

        AppTextField {
            id: answerField
            objectName: "answerField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            label: "الإجابة"
            placeholderText: "أدخل الإجابة التي قمت بضبطها"
            iconName: "question_answer"
            focus: true
        }

        PasswordField {
            id: newPasswordField
            objectName: "newPasswordField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            label: "كلمة المرور الجديدة"
            placeholderText: "أدخل 4 أرقام أو أحرف على الأقل"
            iconName: "lock_outline"
            onAccepted: dialog.submit()
        }

        AppButton {
            objectName: "resetButton"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.spacingXl
            Layout.topMargin: AppTheme.spacingXs
            implicitHeight: 50
            text: "إعادة تعيين والدخول"
            loading: dialog.controller ? dialog.controller.recoveryBusy : false
            onClicked: dialog.submit()
        }
    }
}
