import QtQuick
import Mervato

// Where an AppBottomSheet holds its content. The content keeps its own
// height up to `availableHeight` (what is left of the window under the
// sheet's handle); a content that fits itself to it reads it through
// `parent as AppSheetSlot`.
AppLoader {
    property real availableHeight
}
