pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// The main screen of a signed-in user: an app bar with the current tab's
// title, the theme switch and the logo; the current tab's page, which
// cross-fades on a change of tab; and a floating tab bar. Back (Escape)
// returns to the home tab first, then asks whether to leave; the window's
// close button asks at once.
FocusScope {
    id: view

    readonly property MainController controller: Registry.get("MainController") as MainController
    readonly property ThemeService themeService: Registry.isRegistered("ThemeService")
                                                 ? Registry.get("ThemeService") as ThemeService : null
    readonly property bool darkMode: themeService ? themeService.darkMode : AppTheme.dark
    readonly property int currentIndex: controller ? controller.currentIndex : 0
    readonly property var tabs: [
        { title: "الرئيسية", glyph: "home" },
        { title: "نقطة البيع", glyph: "point_of_sale" },
        { title: "الإعدادات", glyph: "settings" }
    ]
    // Height the floating tab bar covers at the bottom of the body; pages
    // keep this much room free under their last row.
    readonly property real tabBarSpace: tabBar.height + tabBar.anchors.bottomMargin + 8
    // The exit dialog while it shows.
    property AppDialog exitDialog: null

    focus: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // The platform's back action while this screen is on top.
    function handleBack(): void {
        if (controller && controller.handleBack())
            _showExitConfirmation()
    }

    // The window's close button: the same question as back on the home tab,
    // whichever tab shows.
    function askToLeave(): void {
        _showExitConfirmation()
    }

    function _showExitConfirmation(): void {
        if (exitDialog)
            return
        const dialog = AppDialogs.open(view, exitDialogComponent, {}) as AppDialog
        if (!dialog)
            return
        exitDialog = dialog
        // Back asks again as soon as the question has gone. At the
        // program's end the question closes as it goes with this screen,
        // when the screen is gone already.
        dialog.closed.connect(function () {
            if (view)
                view.exitDialog = null
        })
        dialog.resolved.connect(function (result) {
            if (result === true && view && view.controller)
                view.controller.exitApplication()
        })
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            view.handleBack()
        }
    }

    Component.onCompleted: forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Body: one slot per tab, made on its first visit and kept; the current
    // one fades in over the one it replaces. It runs on under the tab bar.
    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Repeater {
            model: view.tabs
            delegate: AppLoader {
                id: slot
                required property int index
                required property var modelData
                readonly property string title: modelData.title
                readonly property string glyph: modelData.glyph
                readonly property bool current: index === view.currentIndex
                readonly property url pageUrl: view.controller ? view.controller.pageSource(index) : ""
                property bool visited: current

                objectName: "tabPage" + index
                anchors.fill: parent
                active: visited
                opacity: current ? 1 : 0
                // Shown from the moment it is chosen (the keys typed then
                // are its own), hidden once it has faded out.
                visible: current || opacity > 0
                enabled: current
                focus: current
                z: current ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                onCurrentChanged: if (current) visited = true

                // A tab whose screen the program does not have yet shows its
                // title on an empty page.
                sourceComponent: String(pageUrl).length > 0 ? Qt.createComponent(pageUrl) : placeholderPage
                onLoaded: {
                    if (item && item.hasOwnProperty("tabTitle"))
                        item.tabTitle = slot.title
                    if (item && item.hasOwnProperty("tabIcon"))
                        item.tabIcon = slot.glyph
                    // A page that scrolls keeps its last row clear of the tab bar.
                    if (item && item.hasOwnProperty("bottomInset"))
                        item.bottomInset = Qt.binding(function () { return view.tabBarSpace })
                }
            }
        }
    }

    Component {
        id: placeholderPage
        Item {
            id: placeholder
            property string tabTitle
            property string tabIcon
            Column {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -view.tabBarSpace / 2
                spacing: AppTheme.spacingMd
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: placeholder.tabIcon
                    size: 56
                    color: AppTheme.textDisabled
                }
                Label {
                    objectName: "placeholderTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: placeholder.tabTitle
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontTitleLarge
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
            }
        }
    }

    // App bar.
    Rectangle {
        id: appBar
        width: parent.width
        height: 64
        color: AppTheme.headerBackground

        AppIconButton {
            objectName: "themeButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingMd
            anchors.verticalCenter: parent.verticalCenter
            iconName: view.darkMode ? "light_mode" : "dark_mode"
            iconColor: AppTheme.themeToggleIcon
            onClicked: {
                if (view.themeService)
                    view.themeService.switchTheme()
            }
        }

        Label {
            objectName: "appBarTitle"
            anchors.centerIn: parent
            text: view.controller ? view.controller.currentTitle : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        Rectangle {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingLg
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.border
            RoundedImage {
                anchors.fill: parent
                anchors.margins: 1
                radius: 15
                zoom: 1.08
                source: "qrc:/Mervato/assets/images/logo.png"
            }
        }
    }

    // Floating tab bar.
    Item {
        id: tabBar
        objectName: "tabBar"
        z: 2
        width: Math.min(560, view.width - 32)
        height: 68
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: AppTheme.spacingLg

        // A soft shadow drawn without shader effects.
        Repeater {
            model: 3
            delegate: Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 4
                radius: 24 + (index + 1) * 2
                color: Qt.rgba(0, 0, 0, view.darkMode ? 0.10 : 0.035)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: AppTheme.radiusDialog
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.border
        }

        RowLayout {
            anchors.fill: parent
            anchors.margins: AppTheme.spacingSm
            spacing: AppTheme.spacingSm
            Repeater {
                model: view.tabs
                delegate: AbstractButton {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property string title: modelData.title
                    readonly property string glyph: modelData.glyph
                    readonly property bool selected: index === view.currentIndex
                    readonly property color foreground: selected ? AppTheme.primary
                        : (view.darkMode ? Qt.rgba(1, 1, 1, 0.75) : AppTheme.textSecondary)

                    objectName: "tab" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    onClicked: if (view.controller) view.controller.navigateTo(index)

                    background: Rectangle {
                        radius: 18
                        color: tab.selected ? AppTheme.alpha(AppTheme.primary, view.darkMode ? 0.18 : 0.12)
                             : tab.hovered ? AppTheme.hover : "transparent"
                        Behavior on color { ColorAnimation { duration: 300 } }
                    }
                    contentItem: Column {
                        spacing: AppTheme.spacingXxs
                        topPadding: AppTheme.spacingXsPlus
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tab.glyph
                            size: AppTheme.iconSizeLg
                            color: tab.foreground
                            Behavior on color { ColorAnimation { duration: 300 } }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.title
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: tab.selected ? Font.Bold : Font.Medium
                            color: tab.foreground
                            Behavior on color { ColorAnimation { duration: 300 } }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: exitDialogComponent

        AppDialog {
            id: dialog
            objectName: "exitDialog"
            // Enter keeps the program open: a barcode reader's Enter must
            // never end it.
            defaultButton: stayButton
            radius: 35
            maxWidth: 400
            T.Overlay.modal: AppBackdrop { dimColor: Qt.rgba(0, 0, 0, 0.3) }

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: 0

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: AppTheme.spacingXxl
                    width: 70
                    height: 70
                    radius: 35
                    color: Qt.rgba(0xEF / 255, 0x44 / 255, 0x44 / 255, 0.1)
                    AppIcon {
                        anchors.centerIn: parent
                        name: "power_settings_new"
                        size: 28
                        color: AppTheme.danger
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingLgPlus
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "هل ترغب بالمغادرة؟"
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontTitleLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingSmPlus
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "سيتم إغلاق التطبيق. هل أنت متأكد من رغبتك في الخروج الآن؟"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: AppTheme.spacingXl
                    Layout.topMargin: AppTheme.spacingXlPlus
                    spacing: AppTheme.spacingMd
                    AppButton {
                        id: stayButton
                        objectName: "stayButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        variant: "tonal"
                        accent: AppTheme.textSecondary
                        text: "بقاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "leaveButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        accent: AppTheme.danger
                        text: "خروج"
                        onClicked: dialog.finish(true)
                    }
                }
            }
        }
    }
}
