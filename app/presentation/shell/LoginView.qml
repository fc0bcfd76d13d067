pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The sign-in screen: the program's password, the system user verification
// while the app lock is on, and recovery of a forgotten password. It has no
// navigation of its own: once the user is signed in the root view replaces it.
Rectangle {
    id: view

    readonly property alias controller: controller
    readonly property alias passwordText: passwordField.text
    // Typed text no field of the screen took (KeyboardKeeper): no point of
    // sale opens before the sign-in.
    readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: سجّل الدخول أولاً ثم أعد المسح"

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    function signIn(): void {
        controller.signIn(passwordField.text)
    }

    LoginController {
        id: controller
        objectName: "loginController"
        onRecoveryRequested: (question) => {
            AppDialogs.open(view, recoveryDialog, { controller: controller, question: question })
        }
    }

    Component {
        id: recoveryDialog
        PasswordRecoveryDialog { objectName: "recoveryDialog" }
    }

    // The verification prompt comes once, after the first frame.
    Timer {
        objectName: "verificationPrompt"
        interval: 0
        running: true
        onTriggered: controller.checkBiometricLogin()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            width: Math.min(400, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 0

            // Logo on a circular plate.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 134
                height: 134
                radius: width / 2
                color: AppTheme.card
                border.width: 1
                border.color: AppTheme.border
                RoundedImage {
                    anchors.centerIn: parent
                    width: 110
                    height: 110
                    zoom: 1.08
                    source: "qrc:/Mervato/assets/images/logo.png"
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingXlPlus
                text: "مرحباً بك مجدداً"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.fontDisplay - 4
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingSm
                text: "أدخل كلمة المرور للدخول إلى ميرفاتو"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontBodyLarge
                color: AppTheme.textSecondary
            }

            // The initial password, always shown.
            Rectangle {
                objectName: "hintCard"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingXl
                implicitHeight: hintRow.implicitHeight + 28
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, AppTheme.dark ? 0.14 : 0.07)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.accent, 0.25)

                RowLayout {
                    id: hintRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: AppTheme.spacingMdPlus
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        Layout.alignment: Qt.AlignVCenter
                        width: 36
                        height: 36
                        radius: 18
                        color: AppTheme.alpha(AppTheme.accent, 0.14)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "vpn_key"
                            size: AppTheme.iconSizeSmPlus
                            color: AppTheme.accent
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXs
                        Label {
                            objectName: "initialPasswordLabel"
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.StyledText
                            text: "كلمة المرور الافتراضية: <b>" + controller.initialPassword + "</b>"
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textPrimary
                        }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            text: "نوصي بتغييرها من الإعدادات لتعزيز الأمان"
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }

            AppCard {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingLg
                padding: AppTheme.spacingLgPlus

                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppTheme.spacingMdPlus

                    PasswordField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        placeholderText: "كلمة المرور"
                        iconName: "lock"
                        focus: true
                        // The cashier types the password straight away (once
                        // the screen is complete).
                        Timer {
                            interval: 0
                            running: true
                            onTriggered: passwordField.field.forceActiveFocus()
                        }
                        // Enter is not held back by the busy flag.
                        onAccepted: view.signIn()
                    }

                    AppButton {
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        implicitHeight: 50
                        text: "تسجيل الدخول"
                        iconName: "arrow_back"
                        loading: controller.busy
                        onClicked: view.signIn()
                    }

                    AppIconButton {
                        objectName: "fingerprintButton"
                        Layout.alignment: Qt.AlignHCenter
                        visible: controller.appLockEnabled
                        implicitWidth: 64
                        implicitHeight: 64
                        iconName: "fingerprint"
                        iconSize: 40
                        iconColor: AppTheme.accent
                        filled: true
                        toolTip: "التعرف على البصمة / الوجه"
                        onClicked: controller.checkBiometricLogin()
                    }

                    AppButton {
                        objectName: "forgotButton"
                        Layout.alignment: Qt.AlignHCenter
                        variant: "text"
                        text: "نسيت كلمة المرور؟"
                        onClicked: controller.forgotPassword()
                    }
                }
            }
        }
    }
}
