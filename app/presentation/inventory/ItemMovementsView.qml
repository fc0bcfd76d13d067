pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The item movements of one product, newest first: a range of days to
// narrow them, an A4 report of what shows, and, while the movements do not
// add up to the product's stock, the repair of the opening movement. The
// page's controller is registered for the product and disposed with the
// page.
Rectangle {
    id: view

    required property productModel product
    readonly property ItemMovementsController controller:
        scope.controller("ItemMovementsController", ItemMovementsPages.registerFor(view.product)) as ItemMovementsController
    readonly property var tones: ({
        blue: AppTheme.info, red: AppTheme.danger, green: AppTheme.success,
        orange: AppTheme.orange, purple: AppTheme.materialPurple, grey: AppTheme.materialGrey
    })

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function pickRange(): QtObject {
        const options = { minimumDate: new Date(2000, 0, 1), maximumDate: new Date(2101, 0, 1) }
        if (controller.hasDateRange) {
            options.initialStart = controller.startDate
            options.initialEnd = controller.endDate
        }
        return AppDatePickers.pickDateRange(view, options, function (range) {
            view.controller.setDateRange(range.start, range.end)
        })
    }

    function confirmRepair(): QtObject {
        return AppDialogs.confirmAction(view, "تصحيح الرصيد الافتتاحي",
                                        controller.repairMessage(), "تصحيح", AppTheme.accent,
                                        function () { view.controller.fixOpeningBalance() }, { icon: "build" })
    }

    Keys.onEscapePressed: goBack()

    // ---- header ------------------------------------------------------------------
    Item {
        id: header
        width: parent.width
        height: 60
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_forward"
            iconColor: AppTheme.textPrimary
            toolTip: "رجوع"
            onClicked: view.goBack()
        }
        Label {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 220)
            elide: Text.ElideRight
            text: "حركة الصنف: " + (view.controller ? view.controller.productName : "")
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingXs
            AppIconButton {
                objectName: "dateFilterButton"
                iconName: "calendar_today"
                iconColor: AppTheme.accent
                toolTip: "تصفية بالتاريخ"
                onClicked: view.pickRange()
            }
            AppIconButton {
                objectName: "printButton"
                iconName: "print"
                iconColor: AppTheme.accent
                toolTip: "معاينة / طباعة"
                onClicked: view.controller.printReport()
            }
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        BusyIndicator {
            anchors.centerIn: parent
            visible: view.controller && view.controller.isLoading
            running: visible
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingSmPlus
            visible: view.controller && !view.controller.isLoading

            // Period band.
            Rectangle {
                objectName: "periodBand"
                visible: view.controller && view.controller.hasDateRange
                Layout.fillWidth: true
                implicitHeight: 44
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.08)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingMd
                    anchors.rightMargin: AppTheme.spacingXs
                    spacing: AppTheme.spacingSm
                    AppIcon { name: "filter_alt"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
                    Label {
                        Layout.fillWidth: true
                        text: "الفترة: " + (view.controller ? view.controller.periodText : "")
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    AppIconButton {
                        objectName: "clearRangeButton"
                        iconName: "close"
                        iconColor: AppTheme.accent
                        onClicked: view.controller.clearDateRange()
                    }
                }
            }

            AppButton {
                objectName: "repairButton"
                visible: view.controller && view.controller.isHistoryCorrupted
                Layout.fillWidth: true
                accent: AppTheme.warning
                iconName: "build"
                text: "تصحيح الرصيد الافتتاحي المفقود"
                loading: view.controller && view.controller.isRepairing
                onClicked: view.confirmRepair()
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Label {
                    objectName: "noMovements"
                    anchors.centerIn: parent
                    visible: movementList.count === 0
                    text: "لا توجد حركات في هذه الفترة"
                    font.pixelSize: AppTheme.fontBodyLarge
                    color: AppTheme.textSecondary
                }
                ListView {
                    id: movementList
                    objectName: "movementList"
                    anchors.fill: parent
                    clip: true
                    spacing: AppTheme.spacingSm
                    bottomMargin: AppTheme.spacingXl
                    reuseItems: true
                    model: view.controller ? view.controller.filteredMovements : null
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: Rectangle {
                        id: card
                        required property string label
                        required property string tone
                        required property string iconName
                        required property string notes
                        required property string quantityText
                        required property bool positive
                        required property string dateText
                        readonly property color tint: view.tones[tone] || AppTheme.materialGrey
                        width: ListView.view.width
                        height: 72
                        radius: AppTheme.radiusCard
                        color: AppTheme.card
                        border.color: AppTheme.border
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: AppTheme.spacingMd
                            spacing: AppTheme.spacingMd
                            Rectangle {
                                Layout.preferredWidth: AppTheme.iconTileSize
                                Layout.preferredHeight: AppTheme.iconTileSize
                                radius: AppTheme.radiusSm
                                color: AppTheme.alpha(card.tint, 0.12)
                                AppIcon { anchors.centerIn: parent; name: card.iconName; size: AppTheme.iconSizeMd; color: card.tint }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: AppTheme.spacingXxs
                                Label {
                                    Layout.fillWidth: true
                                    text: card.label
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                    font.pixelSize: AppTheme.fontBody
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: card.notes.length > 0
                                    text: card.notes
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.textSecondary
                                }
                            }
                            ColumnLayout {
                                spacing: AppTheme.spacingXxs
                                Label {
                                    Layout.alignment: Qt.AlignRight
                                    text: SmartFormatter.ltr(card.quantityText)
                                    textFormat: Text.PlainText
                                    font.pixelSize: AppTheme.fontBodyLarge
                                    font.weight: Font.Bold
                                    color: card.positive ? AppTheme.success : AppTheme.danger
                                }
                                RowLayout {
                                    Layout.alignment: Qt.AlignRight
                                    spacing: AppTheme.spacingXs
                                    AppIcon { name: "schedule"; size: AppTheme.iconSizeXxs; color: AppTheme.textSecondary }
                                    Label {
                                        text: card.dateText
                                        textFormat: Text.PlainText
                                        font.pixelSize: AppTheme.fontCaption
                                        color: AppTheme.textSecondary
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
