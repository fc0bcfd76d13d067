pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The three-page introduction of a first run. Finishing or skipping it
// clears the first-run flag for good; the root view then moves on by itself.
Rectangle {
    id: view

    // A tone names an AppTheme colour.
    readonly property var pages: [
        {
            title: "إدارة ذكية",
            description: "أدر مبيعاتك ومشترياتك ومخزونك بكل احترافية وبساطة متناهية.",
            glyph: "trending_up", tone: "accent"
        },
        {
            title: "تقارير دقيقة",
            description: "احصل على إحصائيات فورية وتحليلات عميقة تساعدك في اتخاذ قراراتك.",
            glyph: "request_quote", tone: "violetBright"
        },
        {
            title: "خصوصية وأمان",
            description: "بياناتك محفوظة محلياً على جهازك بأمان تام، مع نظام صلاحيات يحمي خصوصيتك.",
            glyph: "security", tone: "indigoDeep"
        }
    ]
    readonly property alias currentIndex: pager.currentIndex
    // Typed text the screen does not take (KeyboardKeeper): no point of
    // sale opens before the introduction and the sign-in.
    readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: أكمل التعريف بالبرنامج وسجّل الدخول ثم أعد المسح"
    readonly property bool lastPage: pager.currentIndex === pages.length - 1
    readonly property color pageColor: AppTheme[pages[Math.max(0, pager.currentIndex)].tone]
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null

    // The first-run flag has been cleared.
    signal finished()

    function finish(): void {
        if (settings)
            settings.setFirstRunCompleted()
        finished()
    }

    function next(): void {
        if (lastPage)
            finish()
        else
            pager.goTo(pager.currentIndex + 1)
    }

    color: AppTheme.pageBackground
    clip: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // A large faint circle in the page's colour, cut by the top corner.
    Rectangle {
        width: 460
        height: 460
        radius: 230
        x: view.width - 300
        y: -220
        color: AppTheme.alpha(view.pageColor, AppTheme.dark ? 0.14 : 0.08)
        Behavior on color { ColorAnimation { duration: 300 } }
    }

    ResponsiveContent {
        anchors.fill: parent
        maxWidth: 520

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: AppTheme.spacingXl
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "skipButton"
                    visible: !view.lastPage
                    variant: "text"
                    accent: AppTheme.textSecondary
                    text: "تخطي"
                    onClicked: view.finish()
                }
            }

            // The pages, side by side in reading order (the next page lies to
            // the left in a right-to-left layout); dragged by hand or slid.
            Item {
                id: pager
                objectName: "pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                property int currentIndex: 0
                // Where the pages stand, in pages (0 shows the first).
                property real position: 0
                property real dragStart: 0
                readonly property int count: view.pages.length
                readonly property bool mirrored: LayoutMirroring.enabled

                function goTo(index: int): void {
                    const target = Math.max(0, Math.min(count - 1, index))
                    currentIndex = target
                    slide.stop()
                    slide.from = position
                    slide.to = target
                    slide.start()
                }

                NumberAnimation {
                    id: slide
                    target: pager
                    property: "position"
                    duration: 500
                    easing.type: Easing.InOutQuad
                }

                DragHandler {
                    id: drag
                    target: null
                    yAxis.enabled: false
                    onActiveChanged: {
                        if (active) {
                            slide.stop()
                            pager.dragStart = pager.position
                            return
                        }
                        // A drag of a fifth of a page turns it.
                        const moved = pager.position - pager.currentIndex
                        const step = moved > 0.2 ? 1 : moved < -0.2 ? -1 : 0
                        pager.goTo(pager.currentIndex + step)
                    }
                    onTranslationChanged: {
                        if (!active || pager.width <= 0)
                            return
                        const pages = (pager.mirrored ? translation.x : -translation.x) / pager.width
                        pager.position = Math.max(-0.15, Math.min(pager.count - 0.85, pager.dragStart + pages))
                    }
                }

                Repeater {
                    model: view.pages
                    delegate: Item {
                        id: pageItem
                        required property var modelData
                        readonly property string title: modelData.title
                        readonly property string description: modelData.description
                        readonly property string glyph: modelData.glyph
                        readonly property string tone: modelData.tone
                        readonly property color tint: AppTheme[tone]
                        required property int index
                        // Made fresh when first shown: the icon then rises into place.
                        property bool shown: false
                        readonly property bool current: index === pager.currentIndex
                        onCurrentChanged: if (current) shown = true
                        Component.onCompleted: if (current) shown = true

                        width: pager.width
                        height: pager.height
                        x: (pager.mirrored ? pager.position - index : index - pager.position) * pager.width
                        visible: Math.abs(pager.position - index) < 1

                        Column {
                            width: parent.width - 16
                            anchors.centerIn: parent
                            spacing: 0

                            Item {
                                width: parent.width
                                height: 200
                                Rectangle {
                                    objectName: "pageIcon"
                                    width: 180
                                    height: 180
                                    radius: 90
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    // Fades in while rising 50 into place.
                                    y: pageItem.shown ? 0 : 50
                                    opacity: pageItem.shown ? 1 : 0
                                    Behavior on y { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
                                    Behavior on opacity { NumberAnimation { duration: 600 } }
                                    color: AppTheme.alpha(pageItem.tint, 0.12)
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 124
                                        height: 124
                                        radius: 62
                                        color: AppTheme.alpha(pageItem.tint, 0.18)
                                    }
                                    AppIcon {
                                        anchors.centerIn: parent
                                        name: pageItem.glyph
                                        size: 80
                                        color: pageItem.tint
                                    }
                                }
                            }

                            Label {
                                width: parent.width
                                topPadding: AppTheme.spacingXxl
                                text: pageItem.title
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                font.pixelSize: AppTheme.fontDisplay
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }

                            Label {
                                width: parent.width
                                topPadding: AppTheme.spacingLg
                                text: pageItem.description
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                lineHeight: 1.4
                                font.pixelSize: AppTheme.fontBodyLarge
                                color: AppTheme.textSecondary
                            }
                        }
                    }
                }
            }

            Row {
                objectName: "dots"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacingLg
                Layout.bottomMargin: AppTheme.spacingXl
                spacing: AppTheme.spacingSm
                Repeater {
                    model: view.pages.length
                    delegate: Rectangle {
                        required property int index
                        readonly property bool current: index === pager.currentIndex
                        width: current ? 24 : 8
                        height: 8
                        radius: 4
                        color: current ? view.pageColor : AppTheme.textDisabled
                        Behavior on width { NumberAnimation { duration: 300 } }
                        Behavior on color { ColorAnimation { duration: 300 } }
                    }
                }
            }

            AppButton {
                objectName: "nextButton"
                Layout.fillWidth: true
                implicitHeight: 56
                accent: view.pageColor
                text: view.lastPage ? "ابدأ الآن" : "التالي"
                onClicked: view.next()
            }
        }
    }
}
