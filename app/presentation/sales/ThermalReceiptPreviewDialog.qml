pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The thermal receipt preview: the receipt's pictures, then print or share.
// Both actions close the dialog first; a click outside closes it too. The
// receipt is dropped when the dialog closes.
AppDialog {
    id: dialog
    defaultButton: printReceiptButton

    required property ThermalReceiptPreview preview

    maxWidth: 420

    onClosed: if (dialog.preview) dialog.preview.close()

    Connections {
        target: dialog.preview
        function onCloseRequested() { dialog.close() }
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 56
            radius: AppTheme.radiusDialog
            color: AppTheme.alpha(AppTheme.accent, 0.08)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingSm
                anchors.rightMargin: AppTheme.spacingLg
                spacing: AppTheme.spacingSm
                AppIcon { name: "receipt_long"; color: AppTheme.accent; size: AppTheme.iconSizeLg }
                Label {
                    Layout.fillWidth: true
                    text: "معاينة الفاتورة"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppIconButton {
                    iconName: "close"
                    toolTip: "إغلاق"
                    onClicked: dialog.close()
                }
            }
        }

        AppScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(560, pageColumn.implicitHeight + 2 * AppTheme.spacingLg)
            clip: true
            contentWidth: availableWidth

            Column {
                id: pageColumn
                width: scroller.availableWidth
                topPadding: AppTheme.spacingLg
                bottomPadding: AppTheme.spacingLg
                spacing: AppTheme.spacingMd

                Repeater {
                    model: dialog.preview ? dialog.preview.pageCount : 0
                    delegate: Rectangle {
                        id: pageCard
                        required property int index
                        readonly property size pixels: dialog.preview.pageSize(index)
                        x: (pageColumn.width - width) / 2
                        width: Math.min(pixels.width, pageColumn.width - 2 * AppTheme.spacingLg)
                        height: pixels.width > 0 ? width * pixels.height / pixels.width : 0
                        color: "white"
                        border.color: AppTheme.border
                        PageImageItem {
                            anchors.fill: parent
                            source: dialog.preview
                            page: pageCard.index
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLg
            spacing: AppTheme.spacingSm
            AppButton {
                id: printReceiptButton
                objectName: "printReceiptButton"
                Layout.fillWidth: true
                text: "طباعة الفاتورة"
                iconName: "print"
                onClicked: dialog.preview.print()
            }
            AppButton {
                objectName: "shareReceiptButton"
                variant: "outlined"
                text: "مشاركة"
                iconName: "share"
                onClicked: dialog.preview.share()
            }
        }
    }
}
