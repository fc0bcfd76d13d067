pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The A4/A5 document preview: the pages one under another, sharing the PDF
// and printing it as page images. `controller` comes from
// PdfService.showPdfPreview; the screen closes it when it goes away.
Page {
    id: root

    required property PdfPreviewController controller
    // Asks the navigation to close the screen.
    signal backRequested()

    background: Rectangle { color: AppTheme.pageBackground }

    Component.onDestruction: if (root.controller) root.controller.close()

    header: Rectangle {
        implicitHeight: 56
        color: AppTheme.card
        border.color: AppTheme.border

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingSm
            anchors.rightMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingXs

            AppIconButton {
                objectName: "backButton"
                iconName: "arrow_forward"
                toolTip: "رجوع"
                onClicked: root.backRequested()
            }
            Label {
                Layout.fillWidth: true
                text: root.controller ? root.controller.title : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                font.family: AppTheme.fontFamily
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "shareButton"
                visible: root.controller && root.controller.canShare
                iconName: "share"
                toolTip: "مشاركة"
                onClicked: root.controller.share()
            }
            Item {
                implicitWidth: 40
                implicitHeight: 40
                AppIconButton {
                    objectName: "printButton"
                    anchors.fill: parent
                    visible: !(root.controller && root.controller.isPrinting)
                    enabled: root.controller && !root.controller.isPrinting
                    iconName: "print"
                    toolTip: "طباعة"
                    onClicked: root.controller.printAsImage()
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    visible: root.controller && root.controller.isPrinting
                    running: visible
                }
            }
        }
    }

    ListView {
        id: pages
        anchors.fill: parent
        clip: true
        spacing: AppTheme.spacingLg
        topMargin: AppTheme.spacingLg
        bottomMargin: AppTheme.spacingLg
        model: root.controller ? root.controller.pageCount : 0
        ScrollBar.vertical: AppScrollBar {}
        // Pages get their height once the view has its width: start at the
        // top once the width has settled.
        onWidthChanged: toTop.restart()
        Timer {
            id: toTop
            interval: 0
            onTriggered: pages.positionViewAtBeginning()
        }

        delegate: Item {
            id: pageSlot
            required property int index
            readonly property size points: root.controller.pagePointSize(index)
            width: pages.width
            height: card.height

            Rectangle {
                id: card
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(pages.width - 2 * AppTheme.spacingLg, 900)
                height: pageSlot.points.width > 0 ? width * pageSlot.points.height / pageSlot.points.width : 0
                color: "white"
                border.color: AppTheme.border

                PageImageItem {
                    anchors.fill: parent
                    anchors.margins: 1
                    source: root.controller
                    page: pageSlot.index
                    pixelWidth: Math.round(card.width * Screen.devicePixelRatio)
                }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: root.controller !== null && pages.count === 0 && root.controller.pageCount > 0
        visible: running
    }
}
