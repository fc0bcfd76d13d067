import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Replaces the program's password: the current one and the new one twice,
// checked when the button is pressed. A successful change closes the
// screen (closeRequested(), and a pop when it sits in a StackView).
Rectangle {
    id: view

    readonly property alias controller: controller

    signal closeRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    function close(): void {
        closeRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // Back (the button, Escape): leaves at once; what was typed goes with
    // the screen.
    function goBack(): void {
        close()
    }

    function submit(): void {
        controller.changePassword(currentField.text, newField.text, confirmField.text)
    }

    ChangePasswordController {
        id: controller
        objectName: "changePasswordController"
        onChanged: view.close()
    }

    Keys.onEscapePressed: view.goBack()
    Keys.onBackPressed: view.goBack()

    // Title bar.
    Rectangle {
        id: titleBar
        width: parent.width
        height: 60
        color: AppTheme.dark ? "transparent" : AppTheme.pageBackground
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            // Back points to the right in a right-to-left layout.
            iconName: "arrow_forward"
            iconColor: AppTheme.textPrimary
            onClicked: view.goBack()
        }
        Label {
            anchors.centerIn: parent
            text: "تغيير كلمة المرور"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    Flickable {
        id: scroller
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            width: Math.min(480, scroller.width) - 48
            x: (scroller.width - width) / 2
            y: 24
            spacing: AppTheme.spacingLg

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 110
                height: 110
                radius: 55
                color: AppTheme.alpha(AppTheme.accent, 0.1)
                AppIcon {
                    anchors.centerIn: parent
                    name: "lock_open"
                    size: 56
                    color: AppTheme.accent
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: AppTheme.spacingSm
                text: "قم بتحديث كلمة المرور الخاصة بك لتأمين حسابك بشكل أفضل."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontBodyLarge
                color: AppTheme.textSecondary
            }

            PasswordField {
                id: currentField
                objectName: "currentField"
                Layout.fillWidth: true
                label: "كلمة المرور الحالية"
                iconName: "lock_outline"
                errorText: controller.currentError
                focus: true
            }

            PasswordField {
                id: newField
                objectName: "newField"
                Layout.fillWidth: true
                label: "كلمة المرور الجديدة"
                iconName: "lock"
                errorText: controller.newError
            }

            PasswordField {
                id: confirmField
                objectName: "confirmField"
                Layout.fillWidth: true
                label: "تأكيد كلمة المرور الجديدة"
                iconName: "verified_user"
                errorText: controller.confirmError
                onAccepted: view.submit()
            }

            AppButton {
                objectName: "changeButton"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingSm
                implicitHeight: 50
                text: "تحديث كلمة المرور"
                loading: controller.busy
                onClicked: view.submit()
            }
        }
    }
}
