import QtQuick
import QtQuick.Layouts
import Mervato

// The foot of an account act's dialog: "إلغاء", and the confirm that shows
// the wait while the account's act runs.
RowLayout {
    id: buttons

    required property AccountDetailsController controller
    property string confirmName
    property string confirmText
    property color tint: AppTheme.accent
    property string confirmVariant: "filled"
    property string cancelVariant: "text"
    // Both buttons as wide as each other (else each as wide as its text asks).
    property bool evenWidths: false

    signal confirmed()

    Layout.fillWidth: true
    Layout.margins: AppTheme.dialogMargin
    spacing: AppTheme.spacingSmPlus

    AppButton {
        objectName: "cancelButton"
        Layout.fillWidth: true
        Layout.preferredWidth: buttons.evenWidths ? 1 : -1
        variant: buttons.cancelVariant
        accent: AppTheme.textSecondary
        text: "إلغاء"
        onClicked: AppDialogs.closeTopDialog()
    }
    AppButton {
        objectName: buttons.confirmName
        Layout.fillWidth: true
        Layout.preferredWidth: buttons.evenWidths ? 1 : -1
        variant: buttons.confirmVariant
        accent: buttons.tint
        text: buttons.confirmText
        loading: buttons.controller.isSaving
        onClicked: buttons.confirmed()
    }
}
