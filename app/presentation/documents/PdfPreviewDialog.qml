pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Mervato

// The document preview asked for from an open dialog or sheet (an invoice's
// sheet, the options after a sale or a purchase): the preview screen over
// the whole window, above everything; back closes it, and what was open
// under it shows again as it was. Over a plain screen the preview is a page
// of the page stack instead.
AppDialog {
    id: dialog

    required property PdfPreviewController controller

    width: T.Overlay.overlay ? T.Overlay.overlay.width : 800
    height: T.Overlay.overlay ? T.Overlay.overlay.height : 600
    maxWidth: width
    maxHeight: height
    radius: 0
    blurRadius: 0
    dim: false
    // A screen, not a dialog: it neither zooms in nor fades.
    enter: null
    exit: null
    // Only its back button (or Escape) closes it.
    closePolicy: T.Popup.NoAutoClose

    contentItem: PdfPreviewView {
        controller: dialog.controller
        onBackRequested: dialog.close()
    }
}
