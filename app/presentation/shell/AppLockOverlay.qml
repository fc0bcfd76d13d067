pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// The app-lock page. Place one in the root view (while the services are
// ready): when the authentication service asks for the lock it covers the
// whole window, dialogs included, and goes away only when the user passes
// the system user verification or types the program's password. When it
// has gone the service is told, which starts the 2-second grace period.
Item {
    id: overlay

    readonly property AuthService auth: Registry.isRegistered("AuthService")
                                        ? Registry.get("AuthService") as AuthService : null
    readonly property bool showing: page.visible

    // Whether the page fades in as it shows: over the screens the program
    // comes back to, yes; at start, no: no frame shows the shop under it.
    property bool fadeIn: true

    function show(fade: bool): void {
        if (page.visible)
            return
        overlay.fadeIn = fade
        page.open()
    }

    Connections {
        target: overlay.auth
        function onLockRequested() { overlay.show(true) }
    }
    // The lock asked for before this page was made (at start, while the
    // services started) shows as soon as it is, with the first screen.
    Component.onCompleted: {
        if (overlay.auth && overlay.auth.isLockShowing)
            overlay.show(false)
    }

    // While it shows, the keyboard is the lock's alone: a screen made under
    // it (the first screen, made after the lock at start, takes the focus
    // as it comes) gives it back at once.
    Connections {
        target: page.visible ? overlay.Window.window : null
        function onActiveFocusItemChanged() { overlay.keepTheKeyboard() }
    }

    function keepTheKeyboard(): void {
        const window = overlay.Window.window
        const focused = window ? window.activeFocusItem : null
        if (!page.visible || !focused)
            return
        for (let item = focused; item; item = item.parent) {
            if (item === pageLoader)
                return
        }
        pageLoader.forceActiveFocus()
    }

    Transition {
        id: fading
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250 }
    }

    Popup {
        id: page
        objectName: "appLockPage"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 2000
        modal: true
        dim: false
        focus: true
        padding: 0
        // Every request to go back is refused: only an unlock closes it.
        closePolicy: Popup.NoAutoClose
        // Read by the KeyboardKeeper when typed text (a reader's code) is
        // not taken: closing this page is not the way out.
        readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: التطبيق مقفل، أدخل كلمة المرور ثم أعد المسح"

        enter: overlay.fadeIn ? fading : null

        background: Rectangle { color: AppTheme.pageBackground }

        // A fresh page (empty field, no error) every time it shows.
        contentItem: AppLoader {
            id: pageLoader
            active: page.visible
            focus: true
            sourceComponent: lockPage
        }

        // The keyboard is the lock's while it shows, and goes back to what
        // had it when it has gone.
        Component.onCompleted: KeyboardKeeper.holdWhileOpen(page)
        onOpened: console.info("The app lock shows")
        onClosed: {
            console.info("The app lock has gone")
            // At the program's end the page closes as it goes with the
            // overlay, when the overlay is gone already.
            if (overlay && overlay.auth)
                overlay.auth.lockPageClosed()
        }
    }

    Component {
        id: lockPage

        // Takes the loader's focus, so the password field has the keyboard
        // as soon as the page shows.
        FocusScope {
            id: lock
            focus: true
            readonly property alias controller: controller
            readonly property alias passwordField: passwordField

            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            Keys.onEscapePressed: (event) => event.accepted = true
            Keys.onBackPressed: (event) => event.accepted = true

            function attemptPassword(): void {
                controller.attemptPasswordAuth(passwordField.text)
            }

            AppLockController {
                id: controller
                objectName: "appLockController"
                onUnlocked: page.close()
            }

            // The verification prompt comes by itself after the first frame.
            Timer {
                interval: 0
                running: true
                onTriggered: controller.attemptBiometricAuth()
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

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: 120
                        height: 120
                        radius: 60
                        color: AppTheme.alpha(AppTheme.accent, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "lock"
                            size: 60
                            color: AppTheme.accent
                        }
                    }

                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingXlPlus
                        text: "تم قفل التطبيق"
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: AppTheme.fontDisplay - 4
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }

                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingSm
                        text: "الرجاء تأكيد هويتك للعودة"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }

                    PasswordField {
                        id: passwordField
                        objectName: "lockPasswordField"
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingXxl
                        label: "كلمة مرور التطبيق"
                        placeholderText: "أدخل كلمة المرور"
                        iconName: "vpn_key"
                        errorText: controller.errorText
                        focus: true
                        // Enter is not held back by the busy flag.
                        onAccepted: lock.attemptPassword()
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingLgPlus
                        spacing: AppTheme.spacingMd
                        AppButton {
                            objectName: "unlockButton"
                            Layout.fillWidth: true
                            implicitHeight: 50
                            text: "دخول"
                            loading: controller.busy
                            onClicked: lock.attemptPassword()
                        }
                        AppIconButton {
                            objectName: "lockFingerprintButton"
                            implicitWidth: 50
                            implicitHeight: 50
                            enabled: !controller.busy
                            iconName: "fingerprint"
                            iconSize: 28
                            iconColor: AppTheme.accent
                            filled: true
                            toolTip: "التعرف على البصمة / الوجه"
                            onClicked: controller.attemptBiometricAuth()
                        }
                    }
                }
            }
        }
    }
}
