pragma ComponentBehavior: Bound

import QtQuick
import Mervato

// A labelled field for a barcode with a scan button at its end: a code read
// by the barcode sheet replaces the text; a dismissed sheet leaves it.
AppTextField {
    id: root

    // A reader's codes are typed here (KeyboardKeeper).
    readonly property bool takesCodes: true
    property string scanButtonName: ""
    property string scanToolTip: ""
    property int scanFocusPolicy: Qt.TabFocus

    function scan(): void {
        AppBottomSheets.show(root, scannerComponent, function (code) {
            if (code !== undefined && code !== null && String(code).length > 0)
                root.text = String(code)
        })
    }

    Component {
        id: scannerComponent
        BarcodeScannerSheet { }
    }

    AppIconButton {
        objectName: root.scanButtonName
        parent: root.field
        anchors.right: parent.right
        anchors.rightMargin: AppTheme.spacingXsPlus
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        iconName: "qr_code_scanner"
        iconSize: AppTheme.iconSize
        iconColor: AppTheme.accent
        toolTip: root.scanToolTip
        focusPolicy: root.scanFocusPolicy
        onClicked: root.scan()
    }
}
