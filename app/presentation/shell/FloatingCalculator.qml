pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A small calculator floating over the screen it covers: a round bubble
// that can be dragged anywhere in the window and opens the calculator in
// place on a tap. It is drawn only while the setting for it is on; its
// display, pending operation and place live in `calculator`, which outlives
// the screens. It covers the whole area but takes no input outside the
// bubble and the open calculator.
Item {
    id: overlay

    required property FloatingCalculatorState calculator
    // Whether the screen under it may carry it (not the splash); the
    // settings are looked up again each time it turns on, as after a
    // restart of the services.
    property bool shown: true
    readonly property SettingsService settings: shown && Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property bool enabledBySetting: settings ? settings.isFloatingCalculatorEnabled : false
    readonly property color indigoDeep: AppTheme.indigoDeep
    readonly property real keySize: 55
    readonly property real wideKeySize: 120

    visible: shown && enabledBySetting

    // ---- the bubble ------------------------------------------------------------------
    Item {
        id: bubbleArea
        objectName: "calculatorBubble"
        x: overlay.calculator.position.x
        y: overlay.calculator.position.y
        width: 60
        height: width
        visible: !overlay.calculator.expanded
        // The bubble leaves its place while its copy is dragged.
        opacity: drag.dragging ? 0 : 1

        Bubble { anchors.fill: parent; strongShadow: false }

        MouseArea {
            id: drag
            property bool dragging: false
            property point grab
            anchors.fill: parent
            cursorShape: dragging ? Qt.ClosedHandCursor : Qt.PointingHandCursor
            onPressed: (mouse) => {
                grab = Qt.point(mouse.x, mouse.y)
                dragging = false
            }
            onPositionChanged: (mouse) => {
                const p = mapToItem(overlay, mouse.x, mouse.y)
                if (!dragging && Math.abs(mouse.x - grab.x) + Math.abs(mouse.y - grab.y) < 6)
                    return
                dragging = true
                // The point grabbed stays under the pointer.
                ghost.x = p.x - grab.x
                ghost.y = p.y - grab.y
            }
            onReleased: {
                if (dragging)
                    overlay.calculator.dropAt(ghost.x, ghost.y, overlay.width, overlay.height)
                else
                    overlay.calculator.expanded = true
                dragging = false
            }
            onCanceled: dragging = false
        }
    }

    // The copy that follows the pointer while the bubble is dragged.
    Bubble {
        id: ghost
        width: 60
        height: width
        visible: drag.dragging
        strongShadow: true
    }

    component Bubble: Item {
        id: bubble
        property bool strongShadow: false
        Rectangle {
            anchors.fill: parent
            anchors.margins: bubble.strongShadow ? -6 : -3
            anchors.topMargin: bubble.strongShadow ? 0 : 1
            radius: width / 2
            color: AppTheme.alpha(AppTheme.accent, bubble.strongShadow ? 0.35 : 0.22)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: AppTheme.accentSoft }
                GradientStop { position: 1; color: overlay.indigoDeep }
            }
            AppIcon {
                anchors.centerIn: parent
                name: "calculate"
                size: 30
                color: "white"
            }
        }
    }

    // ---- the open calculator --------------------------------------------------------------
    Rectangle {
        id: panel
        objectName: "calculatorPanel"
        x: overlay.calculator.position.x
        y: overlay.calculator.position.y
        width: 280
        height: panelColumn.implicitHeight + 24
        visible: overlay.calculator.expanded
        radius: AppTheme.radiusLg
        color: AppTheme.dark ? Qt.rgba(0x1E / 255, 0x29 / 255, 0x3B / 255, 0.85) : Qt.rgba(1, 1, 1, 0.9)
        border.width: 1
        border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)
        // Laid out left to right whatever the interface's direction.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        // Clicks on the panel stay on it.
        MouseArea { anchors.fill: parent }

        Rectangle { // soft shadow without shader effects
            z: -1
            anchors.fill: parent
            anchors.margins: -3
            anchors.topMargin: AppTheme.spacingXxs
            anchors.bottomMargin: -8
            radius: parent.radius + 3
            color: AppTheme.floatShadow
        }

        Column {
            id: panelColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: AppTheme.spacingSmPlus

            RowLayout {
                width: parent.width
                spacing: AppTheme.spacingXs
                AppIconButton {
                    objectName: "calculatorClose"
                    width: 32
                    height: 32
                    iconName: "close"
                    iconSize: AppTheme.iconSizeSmPlus
                    iconColor: AppTheme.textSecondary
                    onClicked: overlay.calculator.expanded = false
                }
                Label {
                    Layout.fillWidth: true
                    text: "آلة حاسبة سريعة"
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppIconButton {
                    objectName: "calculatorCopy"
                    width: 32
                    height: 32
                    iconName: "content_copy"
                    iconSize: AppTheme.iconSizeSmPlus
                    iconColor: AppTheme.accent
                    toolTip: "نسخ الناتج"
                    onClicked: overlay.calculator.copyToClipboard()
                }
            }

            // One line, at its right end, scrolling sideways when long.
            Rectangle {
                width: parent.width
                height: 64
                radius: AppTheme.radiusSm
                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.03)
                Flickable {
                    id: displayScroll
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingSmPlus
                    anchors.rightMargin: AppTheme.spacingSmPlus
                    clip: true
                    contentWidth: Math.max(width, displayRow.implicitWidth)
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    contentX: Math.max(0, contentWidth - width)
                    Row {
                        id: displayRow
                        objectName: "calculatorDisplay"
                        anchors.right: parent.right
                        height: displayScroll.height
                        spacing: 0
                        Label {
                            objectName: "calculatorFirstOperand"
                            anchors.baseline: mainNumber.baseline
                            visible: overlay.calculator.firstOperand.length > 0
                            text: overlay.calculator.firstOperand + " "
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "calculatorOperation"
                            anchors.baseline: mainNumber.baseline
                            visible: overlay.calculator.operation.length > 0
                            text: overlay.calculator.operation + " "
                            font.pixelSize: AppTheme.fontTitle
                            font.weight: Font.Bold
                            color: AppTheme.accent
                        }
                        Label {
                            id: mainNumber
                            objectName: "calculatorMainNumber"
                            anchors.verticalCenter: parent.verticalCenter
                            text: overlay.calculator.mainNumber
                            font.family: "Tajawal"
                            font.pixelSize: AppTheme.fontDisplay
                            font.weight: Font.Black
                            color: AppTheme.textPrimary
                        }
                    }
                }
            }

            Repeater {
                // Each row's keys, separated by spaces.
                model: [
                    { keys: "AC ← ÷" },
                    { keys: "7 8 9 ×" },
                    { keys: "4 5 6 -" },
                    { keys: "1 2 3 +" },
                    { keys: "0 . =" }
                ]
                delegate: Row {
                    id: keyRow
                    required property var modelData
                    readonly property string keys: modelData.keys
                    readonly property list<string> labels: keys.split(" ")
                    readonly property real used: {
                        let sum = 0
                        for (let i = 0; i < labels.length; ++i)
                            sum += (labels[i] === "AC" || labels[i] === "0") ? overlay.wideKeySize : overlay.keySize
                        return sum
                    }
                    // Spread across the width.
                    spacing: labels.length > 1 ? (panelColumn.width - used) / (labels.length - 1) : 0
                    Repeater {
                        model: keyRow.labels
                        delegate: CalculatorKey { }
                    }
                }
            }
        }
    }

    component CalculatorKey: AbstractButton {
        id: key
        required property string modelData
        readonly property bool isOperator: modelData === "÷" || modelData === "×" || modelData === "-" || modelData === "+"
                                          || modelData === "="
        // The pending operator while the second number is awaited.
        readonly property bool marked: modelData === overlay.calculator.operation && overlay.calculator.waitingForOperand
        readonly property color face: modelData === "AC" ? AppTheme.danger
                                    : modelData === "←" ? AppTheme.keyFill
                                    : isOperator ? (marked ? "white" : AppTheme.accent)
                                    : AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : "white"
        readonly property color ink: modelData === "AC" ? "white"
                                   : modelData === "←" ? AppTheme.textPrimary
                                   : isOperator ? (marked ? AppTheme.accent : "white")
                                   : AppTheme.textPrimary
        objectName: "calcKey_" + modelData
        width: modelData === "AC" || modelData === "0" ? overlay.wideKeySize : overlay.keySize
        height: overlay.keySize
        focusPolicy: Qt.NoFocus
        onClicked: overlay.calculator.press(modelData)
        background: Rectangle {
            radius: AppTheme.radiusSm
            color: key.down ? Qt.darker(key.face, 1.1) : key.face
            border.width: key.marked || (!key.isOperator && key.modelData !== "AC") ? 1 : 0
            border.color: key.marked ? AppTheme.accent : AppTheme.border
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                visible: key.modelData === "←"
                name: key.modelData === "←" ? "backspace" : ""
                size: AppTheme.iconSizeMd
                color: key.ink
            }
            Label {
                anchors.centerIn: parent
                visible: key.modelData !== "←"
                text: key.modelData
                font.pixelSize: 22
                font.weight: Font.Bold
                color: key.ink
            }
        }
    }
}
