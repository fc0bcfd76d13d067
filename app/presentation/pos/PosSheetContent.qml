import QtQuick
import Mervato

// The content of a point-of-sale sheet. The screen that shows it hands it
// its sheet (hostSheet), so that it closes itself, with a result, while a
// notice shows too. A sheet closed in the moment it rises (a reader's Enter,
// a quick tap) closes as soon as it has risen: Qt 6.4's popup ignores a
// close during its entry transition.
Item {
    id: content

    property AppBottomSheet hostSheet: null
    property bool closePending: false
    property var pendingResult: undefined

    function closeSheet(value: var): void {
        if (!hostSheet) {
            AppBottomSheets.close(value)
        } else if (hostSheet.opened) {
            hostSheet.finish(value)
        } else {
            pendingResult = value
            closePending = true
        }
    }

    Timer {
        id: pendingClose
        interval: 0
        onTriggered: {
            content.closePending = false
            if (content.hostSheet)
                content.hostSheet.finish(content.pendingResult)
        }
    }

    Connections {
        target: content.hostSheet
        function onOpened() {
            // Once the entry has quite ended: a close from inside it is lost too.
            if (content.closePending)
                pendingClose.start()
        }
    }
}
