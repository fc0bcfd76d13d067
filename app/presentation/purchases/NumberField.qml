import QtQuick
import Mervato

// A labelled field for a number: digits (Arabic ones too) with at most one
// point. The text is read with the one number reader.
AppTextField {
    validator: RegularExpressionValidator {
        regularExpression: /^[0-9٠-٩۰-۹]*[.٫]?[0-9٠-٩۰-۹]*$/
    }
    inputMethodHints: Qt.ImhFormattedNumbersOnly
}
