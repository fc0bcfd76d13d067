pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The root of everything the window shows: the splash while the services
// start, then the first screen (onboarding, main or login) chosen by the
// shell, with the pages, dialogs and notices above it.
Item {
    id: root
    anchors.fill: parent

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    readonly property string screen: AppShell.firstScreen

    // One step back, whatever has the focus: the floating notice first, then
    // the top page by its own way back (its back button's goBack(): the
    // quotation page asks while its cart holds lines), then the first
    // screen's own back (the main screen goes to its home tab, then asks to
    // leave). An open dialog or sheet takes Escape itself (it blocks this
    // shortcut), so this runs only when none is open; the app lock and the
    // restart's wait are modal too.
    function back(): void {
        if (AppSnackbar.showing) {
            AppSnackbar.dismiss()
            return
        }
        if (pages.depth > 1) {
            const page = pages.currentItem
            if (page && typeof page.goBack === "function")
                page.goBack()
            else
                popPage()
            return
        }
        const first = current.item
        if (first && typeof first.handleBack === "function")
            first.handleBack()
    }

    // Leaves the top page. The last one goes at once, without the page
    // stack's slide: while a page slides the stack drops every press, and
    // the main screen under it (the point of sale, a tab button) must
    // answer the first tap that follows, however slow the slide runs.
    function popPage(): void {
        if (pages.depth > 2)
            pages.pop()
        else if (pages.depth === 2)
            pages.pop(null, StackView.Immediate)
    }

    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: AppState.servicesReady && !AppShell.restarting && RestoreProgress.mode === "none"
        onActivated: root.back()
    }

    // The window's close button on the main screen asks what back asks
    // there ("هل ترغب بالمغادرة؟"): a cart or a form in progress is not
    // lost to a stray click. While the app lock shows it opens nothing
    // (only the unlock closes the lock, and the keyboard stays in its
    // password field): a notice says why the program stays. Elsewhere (the
    // splash, the sign-in, a failed start, a restart under way) the window
    // closes at once.
    Connections {
        target: root.Window.window
        function onClosing(close: CloseEvent) {
            const lock = lockSlot.item as AppLockOverlay
            if (lock && lock.showing) {
                close.accepted = false
                console.info("The window's close button: the app lock shows, nothing opens")
                AppSnackbar.notify(AppSnackbar.Warning, "تنبيه", "التطبيق مقفل: أدخل كلمة المرور قبل إغلاق البرنامج")
                return
            }
            const first = current.item as MainView
            if (!first || current.shown !== "main" || !AppState.servicesReady || AppShell.restarting)
                return
            close.accepted = false
            console.info("The window's close button: asking whether to leave")
            first.askToLeave()
        }
    }

    // The program ends while the first screens' files may still be loading
    // (the window closed during start-up): they are let go, so that none of
    // them, once loaded, calls into this view after it has gone. The
    // library calls this before it destroys the view.
    function letGoOfScreens(): void {
        for (const name in screenComponents)
            (screenComponents[name] as Component).statusChanged.disconnect(root.screenLoaded)
        screenComponents = ({})
    }

    // The first screen and each page hold the keyboard while they show
    // (KeyboardKeeper): what a page or popup leaves behind goes back to the
    // one on top.
    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: firstScreenArea
        onCurrentItemChanged: KeyboardKeeper.holdWhileShown(pages.currentItem)
    }

    // A focus scope: when the last page is popped, the page stack gives it
    // the focus, which must go on down to the screen's own focused item (a
    // plain item would keep it, and no key would reach the screen again).
    FocusScope {
        id: firstScreenArea
        Component.onCompleted: KeyboardKeeper.holdWhileShown(firstScreenArea)

        // The chosen screen. A change cross-fades over 500 ms: the old screen
        // fades out (taking no input) while the new one fades in, and the old
        // one goes when its fade ends. To and from the splash there is no fade.
        FocusScope {
            id: current
            objectName: "firstScreen"
            anchors.fill: parent
            focus: true
            // The screen shown now, and its name.
            property Item item: null
            property string shown: ""
            // The screen fading out.
            property Item leaving: null

            // A screen asked for while its file was still loading, or
            // waiting for the splash's words to be drawn.
            property string pending: ""
            // The frames waited for have been drawn.
            property bool framePassed: false
            property int framesToWait: 0

            Connections {
                id: nextFrame
                target: null
                function onFrameSwapped() {
                    if (--current.framesToWait > 0)
                        return
                    nextFrame.target = null
                    current.framePassed = true
                    if (current.pending !== "")
                        current.show(current.pending)
                }
            }

            // Shows the screen `name` whatever state its component is in:
            // ready, it is made; loading, it is shown once its file has
            // loaded (screenLoaded), unless another screen is asked for
            // meanwhile; never loaded (or no longer), its file is loaded
            // anew and waited for the same way; failed, or made as nothing,
            // the failure screen says what failed, and the next time the
            // screen is asked for its file is loaded again.
            function show(name: string): void {
                let component = root.componentFor(name)
                if (component.status === Component.Null)
                    component = root.reloadScreen(name, component)
                if (component.status === Component.Loading) {
                    pending = name
                    return
                }
                // Leaving the splash while it says the program is still
                // starting: its words name the first screen's making, and
                // are drawn before that making holds the screen thread (a
                // big screen takes seconds on a busy computer). A window
                // that draws nothing (minimized) is not waited for.
                if (shown === "splash" && name !== "splash" && AppState.stillStarting && !framePassed
                        && root.Window.window && root.Window.window.visibility !== Window.Minimized
                        && root.Window.window.visibility !== Window.Hidden) {
                    pending = name
                    // The frame being drawn now may hold the words before.
                    framesToWait = 2
                    nextFrame.target = root.Window.window
                    return
                }
                framePassed = false
                pending = ""
                const fade = shown !== "" && shown !== "splash" && name !== "splash"
                if (crossFade.running) {
                    crossFade.stop()
                    if (item)
                        item.opacity = 1
                }
                if (leaving) {
                    leaving.destroy()
                    leaving = null
                }
                const old = item
                const sized = { width: current.width, height: current.height, opacity: fade ? 0 : 1 }
                let next = component.status === Component.Ready ? component.createObject(current, sized) as Item : null
                if (!next) {
                    // The engine's own words go to the debug line; the
                    // screen says in the user's words what failed.
                    const failed = component.status === Component.Error
                    const detail = failed ? component.errorString().trim() : "nothing was made of its file"
                    console.log("Screen not shown: " + name + " (" + detail + ")")
                    root.forgetScreen(name, component)
                    sized.reason = root.screenFailureText(name, failed)
                    next = screenFailureComponent.createObject(current, sized) as Item
                }
                next.anchors.fill = current
                item = next
                shown = name
                AppState.shownScreen = name
                next.focus = true
                if (!old)
                    return
                if (fade) {
                    old.enabled = false
                    old.z = -1
                    leaving = old
                    crossFade.restart()
                } else {
                    old.destroy()
                }
            }

            Component.onCompleted: show(root.screen)
            Component.onDestruction: AppState.shownScreen = ""

            ParallelAnimation {
                id: crossFade
                NumberAnimation {
                    target: current.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 500
                    easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: current.leaving
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: 500
                    easing.type: Easing.InOutQuad
                }
                onFinished: {
                    if (current.leaving) {
                        current.leaving.destroy()
                        current.leaving = null
                    }
                }
            }
        }

        // The floating calculator over the first screen (not the splash);
        // pages, dialogs and sheets cover it. Its state outlives the screens
        // and a restart of the services. Made after the first frame.
        FloatingCalculatorState { id: calculatorState }
        AppLoader {
            id: calculatorSlot
            anchors.fill: parent
            readonly property bool shown: AppState.servicesReady && root.screen !== "splash" && root.screen !== "failed"
            active: root.firstFrameDrawn || shown
            sourceComponent: Component {
                FloatingCalculator {
                    objectName: "floatingCalculator"
                    calculator: calculatorState
                    shown: calculatorSlot.shown
                }
            }
        }
    }

    onScreenChanged: current.show(screen)

    // What the splash does not show waits for the first frame: the screens
    // after it are made from their files (loading a file loads every type
    // it uses, so none of them is named here), loaded in the background
    // from then on; the floating calculator and the notices' host are made
    // then. The library calls loadAfterFirstFrame() once the first frame is
    // drawn; a screen asked for before then is loaded when asked, a notice
    // makes its host when it shows.
    property bool firstFrameDrawn: false
    readonly property var screenFiles: ({
        "onboarding": "presentation/shell/OnboardingView.qml",
        "main": "presentation/shell/MainView.qml",
        "login": "presentation/shell/LoginView.qml"
    })
    property var screenComponents: ({})

    function loadAfterFirstFrame(): void {
        for (const name in screenFiles)
            screenComponent(name)
        firstFrameDrawn = true
    }

    function screenComponent(name: string): Component {
        let component = screenComponents[name] as Component
        if (!component) {
            component = Qt.createComponent(screenFiles[name], Component.Asynchronous)
            component.statusChanged.connect(root.screenLoaded)
            screenComponents[name] = component
        }
        return component
    }

    function screenLoaded(): void {
        if (current.pending !== "" && root.componentFor(current.pending).status !== Component.Loading)
            current.show(current.pending)
    }

    // A screen's component left with nothing loaded: its file is loaded
    // again, once. The new component is loading or, read from the engine's
    // cache, ready or failed already.
    function reloadScreen(name: string, stale: Component): Component {
        return forgetScreen(name, stale) ? screenComponent(name) : stale
    }

    // Drops `component` as the screen's own; false when it is not one.
    function forgetScreen(name: string, component: Component): bool {
        if (!(name in screenFiles) || screenComponents[name] !== component)
            return false
        delete screenComponents[name]
        return true
    }

    function componentFor(name: string): Component {
        switch (name) {
        case "splash": return splashComponent
        case "onboarding":
        case "main":
        case "login": return screenComponent(name)
        case "failed": return failedComponent
        default: return placeholderComponent
        }
    }

    Component {
        id: splashComponent
        SplashLoadingScreen { darkMode: AppShell.darkMode }
    }

    // The app-lock page exists only while the services are ready, so a
    // restart builds it anew with the new authentication service.
    AppLoader {
        id: lockSlot
        anchors.fill: parent
        active: AppState.servicesReady
        sourceComponent: Component { AppLockOverlay { } }
    }

    // A first screen that could not be made: what failed, and a way to try
    // again (its file is loaded anew).
    // Shows the screen again once the failure screen's press has returned
    // (making the screen takes the failure screen away).
    Timer {
        id: retryScreen
        interval: 0
        onTriggered: current.show(root.screen)
    }

    // What the failure screen says of the first screen `name` that could
    // not be made: its file did not load (`failed`), or gave nothing.
    function screenFailureText(name: string, failed: bool): string {
        let title = "الشاشة"
        switch (name) {
        case "onboarding": title = "شاشة التعريف بالبرنامج"; break
        case "main": title = "الشاشة الرئيسية"; break
        case "login": title = "شاشة تسجيل الدخول"; break
        }
        const what = failed ? "تعذر تحميل " + title + " من ملفات البرنامج، فقد يكون أحدها ناقصاً أو تالفاً."
                            : "لم يُنشأ شيء من ملف " + title + "."
        return what + " اضغط «إعادة المحاولة»، وإن تكرر ذلك فأعد تثبيت البرنامج."
    }

    Component {
        id: screenFailureComponent
        Rectangle {
            id: failure
            objectName: "screenFailure"
            required property string reason
            color: AppTheme.pageBackground
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * AppTheme.spacingXl, 520)
                spacing: AppTheme.spacingMd
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "error_outline"
                    size: 40
                    color: AppTheme.danger
                }
                Label {
                    Layout.fillWidth: true
                    text: "تعذر عرض الشاشة"
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontTitleLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "screenFailureReason"
                    Layout.fillWidth: true
                    text: failure.reason
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                AppButton {
                    objectName: "screenRetryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "إعادة المحاولة"
                    // After the press: the screen made replaces this one.
                    onClicked: retryScreen.start()
                }
            }
        }
    }

    Component {
        id: placeholderComponent
        Rectangle {
            color: AppTheme.pageBackground
            Label {
                anchors.centerIn: parent
                text: "ميرفاتو"
                font.pixelSize: 28
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
    }

    // The shop's data file could not be opened: nothing else starts, and the
    // message says what happened and that the file was left as it was.
    Component {
        id: failedComponent
        Rectangle {
            color: AppTheme.pageBackground
            Component.onCompleted: failureDialog.open()

            AppDialog {
                id: failureDialog
                objectName: "startupFailureDialog"
                maxWidth: 520
                // Neither Escape nor a tap outside sends it away.
                escapeCloses: false
                closePolicy: Popup.NoAutoClose

                contentItem: ColumnLayout {
                    LayoutMirroring.enabled: true
                    LayoutMirroring.childrenInherit: true
                    spacing: 0

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: AppTheme.spacingXlPlus
                        width: 70
                        height: 70
                        radius: 35
                        color: Qt.rgba(0xEF / 255, 0x44 / 255, 0x44 / 255, 0.1)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "error_outline"
                            size: 32
                            color: AppTheme.danger
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 18
                        Layout.leftMargin: AppTheme.spacingXl
                        Layout.rightMargin: AppTheme.spacingXl
                        text: "تعذر فتح بيانات المحل"
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: AppTheme.fontTitleLarge
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        objectName: "startupFailureMessage"
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingMd
                        Layout.leftMargin: AppTheme.spacingXl
                        Layout.rightMargin: AppTheme.spacingXl
                        text: AppState.startupFailure
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        lineHeight: 1.4
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                    }
                    AppButton {
                        objectName: "quitAfterFailureButton"
                        Layout.fillWidth: true
                        Layout.margins: AppTheme.spacingXl
                        Layout.topMargin: AppTheme.spacingXl
                        accent: AppTheme.danger
                        text: "إغلاق البرنامج"
                        onClicked: AppShell.quitProgram()
                    }
                }
            }
        }
    }

    Connections {
        target: AppShell
        function onPdfPreviewRequested(controller) {
            // Asked from a dialog or sheet that stays open: the preview
            // covers it, and it is there again, as it was, once the preview
            // is left. (One that is closing makes way for a page.)
            if (AppDialogs.topStayingDialog()) {
                AppDialogs.open(root, Qt.createComponent("presentation/documents/PdfPreviewDialog.qml"),
                                { controller: controller })
                return
            }
            const page = pages.push(Qt.resolvedUrl("presentation/documents/PdfPreviewView.qml"), { controller: controller })
            page.backRequested.connect(function() { root.popPage() })
        }
        function onThermalPreviewRequested(preview) {
            // Made for one use and destroyed after it closes (AppDialogs).
            AppDialogs.open(root, Qt.createComponent("presentation/sales/ThermalReceiptPreviewDialog.qml"),
                            { preview: preview })
        }
        function onPageRequested(url, properties) {
            // A page whose file does not load is not pushed (the stack would
            // keep an empty page in its place): the failure notice says so.
            // The engine keeps the loaded file, so the push reads it again
            // at no cost.
            const check = Qt.createComponent(url)
            const loaded = check.status === Component.Ready
            const reason = loaded ? "" : check.errorString()
            check.destroy()
            if (!loaded) {
                AppShell.pageFailed(url, reason)
                return
            }
            const page = pages.push(url, properties)
            if (!page) {
                AppShell.pageFailed(url, "")
                return
            }
            if (page.backRequested)
                page.backRequested.connect(function() { root.popPage() })
            if (page.movementsRequested)
                page.movementsRequested.connect(function(product) {
                    AppShell.openPage("ItemMovementsView", { product: product })
                })
            if (page.categoriesRequested)
                page.categoriesRequested.connect(function() { AppShell.openPage("CategoryManagementView") })
        }
        function onCloseAllRequested() {
            // Every popup leaves with its own animation; nothing here waits.
            AppDialogs.closeAll()
            pages.pop(null, StackView.Immediate)
        }
    }

    Connections {
        target: AppDialogs
        function onClosePageRequested() {
            root.popPage()
        }
    }

    // The wait dialog of a restart after a restore: nothing can dismiss it.
    Rectangle {
        anchors.fill: parent
        visible: AppShell.restarting
        color: AppTheme.scrim
        z: 1000
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        Rectangle {
            anchors.centerIn: parent
            width: 220
            height: column.implicitHeight + 48
            radius: 32
            color: AppTheme.card
            Column {
                id: column
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: AppTheme.spacingMd
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 45
                    height: 45
                    running: AppShell.restarting
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "جاري تحديث البيانات"
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "يرجى الانتظار للحظات..."
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }
    }

    // A restore's progress (or its cloud download): modal, nothing can
    // dismiss it while the database file is being replaced.
    Rectangle {
        id: restoreOverlay
        objectName: "restoreOverlay"
        anchors.fill: parent
        visible: RestoreProgress.mode !== "none"
        // It takes every key while it shows (back must not leave the page or
        // close the program mid-restore); the KeyboardKeeper hands the
        // keyboard back when it goes: to the item that had it, or to the
        // first screen after a restart.
        Keys.onPressed: (event) => event.accepted = true
        Keys.onShortcutOverride: (event) => event.accepted = true
        Component.onCompleted: KeyboardKeeper.holdWhileShown(restoreOverlay, true)
        color: AppTheme.scrim
        z: 999
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        Rectangle {
            anchors.centerIn: parent
            width: 300
            height: restoreColumn.implicitHeight + 48
            radius: AppTheme.radiusDialog
            color: AppTheme.card
            Column {
                id: restoreColumn
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: AppTheme.spacingMdPlus
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 45
                    height: 45
                    running: RestoreProgress.mode !== "none"
                }
                Label {
                    objectName: "restoreStatus"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: RestoreProgress.mode === "download" ? "جاري تحميل الملف من جوجل درايف..." : RestoreProgress.status
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBodyPlus
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                ProgressBar {
                    width: parent.width
                    visible: RestoreProgress.mode === "restore"
                    from: 0
                    to: 1
                    value: RestoreProgress.fraction
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: RestoreProgress.mode === "download" ? "يرجى عدم إغلاق التطبيق" : "يرجى عدم إغلاق التطبيق أثناء العملية"
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }
    }

    AppLoader {
        active: root.firstFrameDrawn || AppSnackbar.showing
        sourceComponent: Component { AppSnackbarHost { } }
    }
}
