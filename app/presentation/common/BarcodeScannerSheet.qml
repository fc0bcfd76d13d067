import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The one sheet that takes a barcode: from a reader that types like a
// keyboard (the code, then Enter) or from the user's own typing. Shown as
// the content of AppBottomSheets.show(); it closes with the trimmed code,
// or with no result by its close button. Only the first submission counts,
// so a reader's Enter and a press of the button together hand back one code.
// Both close the sheet itself, never another popup that happens to be on top.
Item {
    id: sheet

    property bool _isSubmitted: false
    readonly property alias field: codeField
    // The sheet showing this content (set by AppBottomSheet).
    property AppBottomSheet hostSheet: null
    // Enter anywhere in the sheet submits, as the confirm button does.
    readonly property Item defaultButton: confirmButton

    function _submitBarcode(text: string): void {
        const code = String(text).trim()
        if (code.length === 0 || _isSubmitted)
            return
        _isSubmitted = true
        if (hostSheet)
            hostSheet.finish(code)
        else
            AppBottomSheets.close(code)
    }

    function _close(): void {
        if (hostSheet)
            hostSheet.close()
        else
            AppDialogs.closeTopDialog()
    }

    width: parent ? parent.width : 480
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight

    Component.onCompleted: codeField.forceActiveFocus()

    ColumnLayout {
        id: column
        x: 24
        width: parent.width - 48
        spacing: AppTheme.spacingLg

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                width: 44
                height: 44
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.12)
                AppIcon { anchors.centerIn: parent; name: "qr_code_scanner"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
            }
            Label {
                Layout.fillWidth: true
                text: "مسح أو إدخال الباركود"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "barcodeCloseButton"
                iconName: "close"
                onClicked: sheet._close()
            }
        }

        Label {
            Layout.fillWidth: true
            text: "وجه قارئ الباركود (USB / Wireless) نحو السلعة، أو اكتب الكود واضغط Enter:"
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }

        TextField {
            id: codeField
            objectName: "barcodeField"
            // A reader's codes are typed here (KeyboardKeeper).
            readonly property bool takesCodes: true
            Layout.fillWidth: true
            implicitHeight: 52
            focus: true
            placeholderText: "بانتظار قراءة الباركود أو الإدخال اليدوي..."
            font.family: AppTheme.fontFamily
            font.pixelSize: AppTheme.fontBodyLarge
            color: AppTheme.textPrimary
            placeholderTextColor: AppTheme.textSecondary
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeyDone
            leftPadding: 44
            rightPadding: 52
            onAccepted: sheet._submitBarcode(text)
            background: Rectangle {
                radius: AppTheme.radiusSm
                color: AppTheme.inputFill
                border.width: codeField.activeFocus ? 1.5 : 0
                border.color: AppTheme.accent
            }
            AppIcon {
                anchors.left: parent.left
                anchors.leftMargin: AppTheme.spacingMdPlus
                anchors.verticalCenter: parent.verticalCenter
                name: "qr_code_scanner"
                size: AppTheme.iconSize
                color: AppTheme.accent
            }
            AppIconButton {
                objectName: "barcodeArrowButton"
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingXsPlus
                anchors.verticalCenter: parent.verticalCenter
                iconName: "arrow_back"
                iconColor: AppTheme.accent
                toolTip: "تأكيد الإدخال"
                focusPolicy: Qt.NoFocus
                onClicked: sheet._submitBarcode(codeField.text)
            }
        }

        AppButton {
            id: confirmButton
            objectName: "barcodeConfirmButton"
            Layout.fillWidth: true
            text: "تأكيد وإضافة السلعة"
            iconName: "check"
            focusPolicy: Qt.NoFocus
            onClicked: sheet._submitBarcode(codeField.text)
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: tip.implicitHeight + 20
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.warning, 0.1)
            RowLayout {
                id: tip
                anchors.fill: parent
                anchors.margins: AppTheme.spacingSmPlus
                spacing: AppTheme.spacingSm
                AppIcon { name: "lightbulb"; size: AppTheme.iconSizeSmPlus; color: AppTheme.warning; Layout.alignment: Qt.AlignTop }
                Label {
                    Layout.fillWidth: true
                    text: "أجهزة قراءة الباركود (USB / Wireless) المتصلة بالكمبيوتر تعمل كلوحة مفاتيح وتقوم بإرسال الكود فوراً وبدقة."
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }
    }
}
