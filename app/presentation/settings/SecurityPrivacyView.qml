pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Security and privacy: the password (its own screen), protected actions,
// the app lock, the recovery question, privacy mode, and the reset of all
// business data after a password check. Pushed on the root StackView, it
// pops itself on back; elsewhere it emits backRequested().
Rectangle {
    id: view

    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property alias controller: controller
    // The modal wait dialog while it shows.
    property AppDialog waitDialog: null
    // The reset dialog while it shows.
    property AppDialog resetDialog: null

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function _showSecurityQuestionDialog(): void {
        // The dialog opens once the stored question is read.
        controller.loadSecurityQuestion()
    }

    function _showResetDataConfirmation(): QtObject {
        const dialog = AppDialogs.open(view, resetDialogComponent, {}) as AppDialog
        resetDialog = dialog
        return dialog
    }

    function _updateWaitDialog(): void {
        if (controller.waiting && !waitDialog) {
            waitDialog = AppDialogs.open(view, waitDialogComponent, {}) as AppDialog
        } else if (!controller.waiting && waitDialog) {
            const dialog = waitDialog
            waitDialog = null
            dialog.close()
        }
    }

    SecurityPrivacyController {
        id: controller
        objectName: "securityController"
        onWaitingChanged: view._updateWaitDialog()
        onQuestionLoaded: (question) => AppDialogs.open(view, questionDialogComponent, { question: question })
        onResetFinished: (outcome) => {
            if (outcome !== SecurityPrivacyController.Stopped && view.resetDialog) {
                view.resetDialog.close()
                view.resetDialog = null
            }
        }
    }

    Keys.onEscapePressed: goBack()

    // Title bar.
    Item {
        id: titleBar
        width: parent.width
        height: 60
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_forward"
            iconColor: AppTheme.textPrimary
            toolTip: "رجوع"
            onClicked: view.goBack()
        }
        Label {
            anchors.centerIn: parent
            text: "الأمان والخصوصية"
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
            width: Math.min(860, scroller.width) - 32
            x: (scroller.width - width) / 2
            y: 12
            spacing: AppTheme.spacingXl

            SettingsSection {
                Layout.fillWidth: true
                title: "الحساب والوصول"
                SettingsTile {
                    objectName: "changePasswordRow"
                    iconName: "password"
                    text: "تغيير كلمة المرور"
                    subtitle: "تحديث كلمة مرور الحساب"
                    onClicked: AppShell.openPage("ChangePasswordView")
                }
                // On the switch rows only the switch acts.
                SettingsTile {
                    objectName: "protectedActionsRow"
                    iconName: "fingerprint"
                    text: "حماية العمليات"
                    subtitle: "طلب البصمة أو الرمز قبل الحذف أو تصفير البيانات"
                    hoverEnabled: false
                    down: false
                    SettingsSwitch {
                        objectName: "protectedActionsSwitch"
                        on: view.settings ? view.settings.isProtectedActionsEnabled : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleProtectedActions(value) }
                    }
                }
                SettingsTile {
                    objectName: "appLockRow"
                    iconName: "lock_clock"
                    text: "قفل التطبيق"
                    subtitle: "طلب البصمة أو الرمز عند الدخول للتطبيق"
                    hoverEnabled: false
                    down: false
                    SettingsSwitch {
                        objectName: "appLockSwitch"
                        on: view.settings ? view.settings.isAppLockEnabled : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleAppLock(value) }
                    }
                }
                SettingsTile {
                    objectName: "securityQuestionRow"
                    iconName: "help_outline"
                    text: "سؤال الأمان"
                    subtitle: "ضبط سؤال لاستعادة كلمة المرور في حال نسيانها"
                    divider: false
                    onClicked: view._showSecurityQuestionDialog()
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                title: "الخصوصية"
                SettingsTile {
                    objectName: "privacyModeRow"
                    iconName: "visibility_off"
                    text: "وضع الخصوصية"
                    subtitle: "إخفاء الأرقام والمبالغ المالية من الواجهة"
                    divider: false
                    hoverEnabled: false
                    down: false
                    SettingsSwitch {
                        objectName: "privacyModeSwitch"
                        on: view.settings ? view.settings.isPrivacyModeEnabled : false
                        onFlipped: (value) => { if (view.settings) view.settings.togglePrivacyMode(value) }
                    }
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                title: "منطقة الخطر"
                titleColor: AppTheme.danger
                SettingsTile {
                    objectName: "resetRow"
                    iconName: "delete_forever"
                    titleColor: AppTheme.danger
                    text: "تصفير كل البيانات"
                    subtitle: "مسح شامل لكافة البيانات المخزنة (لا يمكن التراجع)"
                    divider: false
                    onClicked: view._showResetDataConfirmation()
                }
            }
        }
    }

    // ---- the recovery question -------------------------------------------------------------
    Component {
        id: questionDialogComponent
        AppDialog {
            id: dialog
            objectName: "securityQuestionDialog"
            property string question: ""
            maxWidth: 400
            // A tap outside does not close it; Escape does (AppDialog).
            tapOutsideCloses: false
            unsavedWork: typedInput

            function save(): void {
                controller.saveSecurityQuestion(questionField.text, answerField.text, passwordField.text)
            }

            Connections {
                target: controller
                function onQuestionSaved() { dialog.close() }
            }

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMdPlus

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 18
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingMd
                    Label {
                        Layout.fillWidth: true
                        text: "إعداد سؤال الأمان"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppIconButton {
                        objectName: "closeQuestionButton"
                        iconName: "close"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "يستخدم هذا السؤال لاستعادة الحساب في حال نسيان كلمة المرور."
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                AppTextField {
                    id: questionField
                    objectName: "questionField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    label: "سؤال الأمان"
                    placeholderText: "مثال: ما هو اسم حي طفولتك؟"
                    iconName: "help_outline"
                    text: dialog.question
                    focus: true
                }
                // The answer is a secret like a password: hidden, with the
                // same show/hide button.
                PasswordField {
                    id: answerField
                    objectName: "answerField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    label: "الإجابة السرية"
                    placeholderText: "أدخل إجابة تتذكرها جيداً"
                    iconName: "question_answer"
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    height: 1
                    color: AppTheme.divider
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "تأكيد الهوية"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                PasswordField {
                    id: passwordField
                    objectName: "currentPasswordField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    label: "كلمة المرور الحالية"
                    placeholderText: "أدخل كلمة المرور للحفظ"
                    iconName: "lock_outline"
                    onAccepted: dialog.save()
                }
                AppButton {
                    objectName: "saveQuestionButton"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: AppTheme.spacingXl
                    Layout.topMargin: AppTheme.spacingXs
                    implicitHeight: 48
                    text: "حفظ التغييرات"
                    loading: controller.busy
                    onClicked: dialog.save()
                }
            }
        }
    }

    // ---- the reset of all data --------------------------------------------------------------
    Component {
        id: resetDialogComponent
        AppDialog {
            id: dialog
            objectName: "resetDialog"
            maxWidth: 440

            function confirm(): void {
                controller.resetAllData(passwordField.text)
            }

            // At the program's end it closes as it goes with this screen,
            // when the screen is gone already.
            onClosed: if (view && view.resetDialog === dialog) view.resetDialog = null

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMdPlus

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXl
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    spacing: AppTheme.spacingSmPlus
                    AppIcon {
                        name: "warning_amber"
                        size: AppTheme.iconSizeXl
                        color: AppTheme.danger
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "تصفير كل البيانات؟"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.danger
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "سيتم مسح كافة المنتجات، المبيعات، المشتريات، والعمليات المالية نهائياً. يرجى إدخال كلمة المرور للتأكيد:"
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                PasswordField {
                    id: passwordField
                    objectName: "resetPasswordField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    label: "كلمة مرور الحساب"
                    iconName: "lock_outline"
                    focus: true
                    onAccepted: dialog.confirm()
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingMd
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "resetCancelButton"
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "resetConfirmButton"
                        accent: AppTheme.danger
                        text: "نعم، صفّر الآن"
                        enabled: !controller.busy
                        onClicked: dialog.confirm()
                    }
                }
            }
        }
    }

    // ---- the wait dialog ---------------------------------------------------------------------
    Component {
        id: waitDialogComponent
        AppDialog {
            objectName: "securityWaitDialog"
            maxWidth: 120
            closePolicy: Popup.NoAutoClose
            contentItem: Item {
                implicitHeight: 120
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 48
                    height: 48
                    running: true
                }
            }
        }
    }
}
