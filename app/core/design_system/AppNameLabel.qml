import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A stored name on one line inside a row of a list (a product, a customer,
// a supplier): as wide as the name when the row has room for it, so that
// what follows stands right beside it, and cut with "…" only when the row
// has not. Plain text: a name shows as it was typed.
Label {
    Layout.fillWidth: true
    // Whole pixels: a layout rounds a fractional width down, and a name laid
    // out even a fraction of a pixel narrower than itself loses its last
    // letter to the ellipsis.
    Layout.maximumWidth: Math.ceil(implicitWidth)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
    maximumLineCount: 1
}
