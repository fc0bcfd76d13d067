pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The settings tab of the main screen. Every row shows a value held by a
// long-lived service and changes it there at once: currency, paper width,
// thermal footer, report font size, stock and display options, the theme.
// From here open the shop profile, categories, security, backup and the
// about page, and the program is locked.
Item {
    id: view

    // Set by the main screen.
    property string tabTitle
    property string tabIcon

    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property ThemeService theme: Registry.isRegistered("ThemeService")
                                          ? Registry.get("ThemeService") as ThemeService : null
    readonly property CurrencyService currency: Registry.isRegistered("CurrencyService")
                                                ? Registry.get("CurrencyService") as CurrencyService : null
    readonly property bool darkMode: theme ? theme.darkMode : AppTheme.dark
    readonly property alias controller: controller

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    SettingsController {
        id: controller
        objectName: "settingsController"
    }

    function _showCurrencyPicker(): QtObject {
        return AppBottomSheets.show(view, currencySheet)
    }

    function _showThermalFooterDialog(): QtObject {
        return AppDialogs.open(view, footerDialog, {})
    }

    function _showA4FontSizePicker(): QtObject {
        return AppDialogs.open(view, fontSizeDialog, {})
    }

    function _showLowStockThresholdPicker(): QtObject {
        return AppDialogs.open(view, lowStockDialog, {})
    }

    function _showLogoutConfirmation(): QtObject {
        return AppDialogs.confirmAction(view, "تأكيد قفل التطبيق",
            "هل أنت متأكد أنك تريد قفل التطبيق؟ ستحتاج لكلمة المرور للدخول مجدداً.",
            "قفل الآن", AppTheme.warning, function () { controller.lockApp() }, { icon: "lock" })
    }

    function _toggleTheme(): void {
        if (theme)
            theme.switchTheme()
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        contentWidth: width
        // Room under the last card for the floating tab bar.
        contentHeight: column.implicitHeight + 24 + 120
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            width: Math.min(860, scroller.width) - 32
            x: (scroller.width - width) / 2
            y: 16
            spacing: AppTheme.spacingLgPlus

            // ---- the company card ---------------------------------------------------
            AbstractButton {
                id: companyCard
                objectName: "companyCard"
                Layout.fillWidth: true
                implicitHeight: 86
                hoverEnabled: true
                onClicked: AppShell.openPage("CompanySettingsView")

                background: Rectangle {
                    radius: AppTheme.radiusLg
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppTheme.accentSoft }
                        GradientStop { position: 1; color: AppTheme.accent }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: companyCard.down ? AppTheme.pressShade : companyCard.hovered ? AppTheme.hoverGlow : "transparent"
                    }
                }

                contentItem: RowLayout {
                    spacing: AppTheme.spacingMdPlus
                    Item { Layout.preferredWidth: 4 }
                    Rectangle {
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 50
                        radius: 14
                        color: Qt.rgba(1, 1, 1, 0.2)
                        RoundedImage {
                            objectName: "companyLogo"
                            anchors.fill: parent
                            radius: 14
                            visible: String(controller.companyLogoUrl).length > 0
                            source: controller.companyLogoUrl
                            fallbackIcon: "image"
                            fallbackColor: "white"
                        }
                        AppIcon {
                            objectName: "companyLogoIcon"
                            anchors.centerIn: parent
                            visible: String(controller.companyLogoUrl).length === 0
                            name: "image"
                            size: AppTheme.iconSizeXl
                            color: "white"
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: "بيانات الشركة"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Label {
                            objectName: "companyName"
                            Layout.fillWidth: true
                            text: controller.companyName
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontBody
                            color: Qt.rgba(1, 1, 1, 0.92)
                        }
                        Label {
                            objectName: "companyPhone"
                            Layout.fillWidth: true
                            visible: controller.companyPhone.length > 0
                            text: controller.companyPhone
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontSmall
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                    }
                    AppIcon {
                        name: "chevron_left"
                        size: AppTheme.iconSizeXl
                        color: "white"
                    }
                    Item { Layout.preferredWidth: 4 }
                }
            }

            // ---- system ---------------------------------------------------------------
            SettingsSection {
                Layout.fillWidth: true
                title: "إعدادات النظام"
                SettingsTile {
                    objectName: "currencyRow"
                    iconName: "payments"
                    text: "العملة"
                    subtitle: "تغيير العملة"
                    onClicked: view._showCurrencyPicker()
                    Label {
                        objectName: "currencyValue"
                        text: view.currency ? view.currency.symbol + " (" + view.currency.code + ")" : ""
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    AppIcon { name: "chevron_left"; size: AppTheme.iconSizeMd; color: AppTheme.textSecondary }
                }
                SettingsTile {
                    objectName: "categoriesRow"
                    iconName: "category"
                    text: "إدارة التصنيفات"
                    subtitle: "تعديل وحذف تصنيفات المنتجات والمصروفات"
                    divider: false
                    onClicked: AppShell.openPage("CategoryManagementView")
                }
            }

            // ---- stock and printing ---------------------------------------------------
            SettingsSection {
                Layout.fillWidth: true
                title: "إعدادات المخزون والطباعة"
                SettingsTile {
                    objectName: "paperSizeRow"
                    iconName: "receipt_long"
                    text: "مقاس الفاتورة الحرارية"
                    subtitle: "تحديد عرض الصورة الناتجة للمشاركة"
                    ComboBox {
                        id: paperSize
                        objectName: "paperSizeBox"
                        implicitWidth: 110
                        implicitHeight: 38
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        textRole: "text"
                        valueRole: "value"
                        model: [{ text: "80mm", value: 80 }, { text: "58mm", value: 58 }]
                        currentIndex: controller.paperSize === 58 ? 1 : 0
                        onActivated: (index) => {
                            controller.setPaperSize(index === 1 ? 58 : 80)
                            // The box keeps showing the stored width.
                            currentIndex = Qt.binding(() => controller.paperSize === 58 ? 1 : 0)
                        }
                        background: Rectangle {
                            radius: AppTheme.radiusXs
                            color: AppTheme.inputFill
                            border.width: 1
                            border.color: AppTheme.border
                        }
                        contentItem: Label {
                            leftPadding: AppTheme.spacingMd
                            rightPadding: AppTheme.spacingMd
                            text: paperSize.displayText
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                    }
                }
                SettingsTile {
                    objectName: "footerRow"
                    iconName: "short_text"
                    text: "تذييل الفاتورة الحرارية"
                    subtitle: "تعديل الترويسة السفلى للفاتورة الحرارية"
                    onClicked: view._showThermalFooterDialog()
                }
                SettingsTile {
                    objectName: "a4FontSizeRow"
                    iconName: "format_size"
                    text: "حجم خط التقارير "
                    subtitle: "التحكم في حجم الخط للتقارير"
                    onClicked: view._showA4FontSizePicker()
                    Label {
                        objectName: "a4FontSizeValue"
                        text: view.settings ? controller.fontSizeText(view.settings.a4FontSize) : ""
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    AppIcon { name: "chevron_left"; size: AppTheme.iconSizeMd; color: AppTheme.textSecondary }
                }
                SettingsTile {
                    objectName: "pdfBoldRow"
                    iconName: "format_bold"
                    text: "خط الفاتورة العريض"
                    subtitle: "جعل خطوط فاتورة الـ PDF عريضة (Bold)"
                    onClicked: if (view.settings) view.settings.togglePdfBoldFont(!view.settings.pdfBoldFont)
                    SettingsSwitch {
                        objectName: "pdfBoldSwitch"
                        on: view.settings ? view.settings.pdfBoldFont : false
                        onFlipped: (value) => { if (view.settings) view.settings.togglePdfBoldFont(value) }
                    }
                }
                SettingsTile {
                    objectName: "negativeStockRow"
                    iconName: "remove_shopping_cart"
                    text: "البيع بالسالب"
                    subtitle: "السماح ببيع كمية أكبر من المتوفر بالمخزون"
                    onClicked: if (view.settings) view.settings.toggleAllowNegativeStock(!view.settings.allowNegativeStock)
                    SettingsSwitch {
                        objectName: "negativeStockSwitch"
                        on: view.settings ? view.settings.allowNegativeStock : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleAllowNegativeStock(value) }
                    }
                }
                SettingsTile {
                    objectName: "outOfStockRow"
                    iconName: "inventory"
                    text: "إظهار المنتجات المنتهية"
                    subtitle: "عرض المنتجات التي نفدت من المخزون في نقطة البيع"
                    onClicked: if (view.settings) view.settings.toggleShowOutOfStockInPos(!view.settings.showOutOfStockInPos)
                    SettingsSwitch {
                        objectName: "outOfStockSwitch"
                        on: view.settings ? view.settings.showOutOfStockInPos : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleShowOutOfStockInPos(value) }
                    }
                }
                SettingsTile {
                    objectName: "deletedRow"
                    iconName: "history"
                    text: "إظهار العمليات الملغية"
                    subtitle: "عرض الفواتير والسندات التي تم إلغاؤها أو أرشفتها"
                    onClicked: if (view.settings) view.settings.toggleShowDeletedTransactions(!view.settings.showDeletedTransactions)
                    SettingsSwitch {
                        objectName: "deletedSwitch"
                        on: view.settings ? view.settings.showDeletedTransactions : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleShowDeletedTransactions(value) }
                    }
                }
                SettingsTile {
                    objectName: "lowStockRow"
                    iconName: "warning_amber"
                    text: "تنبيه المخزون المنخفض"
                    subtitle: "تحديد الكمية التي يبدأ عندها التحذير"
                    divider: false
                    onClicked: view._showLowStockThresholdPicker()
                    Label {
                        objectName: "lowStockValue"
                        text: view.settings ? view.settings.lowStockThreshold + " قطع" : ""
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    AppIcon { name: "chevron_left"; size: AppTheme.iconSizeMd; color: AppTheme.textSecondary }
                }
            }

            // ---- display -----------------------------------------------------------------
            SettingsSection {
                Layout.fillWidth: true
                title: "تفضيلات العرض"
                SettingsTile {
                    objectName: "darkModeRow"
                    iconName: view.darkMode ? "dark_mode" : "light_mode"
                    text: "الوضع الليلي"
                    subtitle: view.darkMode ? "مفعل" : "معطل"
                    onClicked: view._toggleTheme()
                    SettingsSwitch {
                        objectName: "darkModeSwitch"
                        on: view.darkMode
                        onFlipped: view._toggleTheme()
                    }
                }
                SettingsTile {
                    objectName: "timeFormatRow"
                    iconName: "schedule"
                    text: "تنسيق الوقت"
                    subtitle: view.settings && view.settings.is24Hour ? "نظام 24 ساعة" : "نظام 12 ساعة (AM/PM)"
                    onClicked: if (view.settings) view.settings.toggleTimeFormat(!view.settings.is24Hour)
                    SettingsSwitch {
                        objectName: "timeFormatSwitch"
                        on: view.settings ? view.settings.is24Hour : false
                        onFlipped: (value) => { if (view.settings) view.settings.toggleTimeFormat(value) }
                    }
                }
                SettingsTile {
                    objectName: "calculatorRow"
                    iconName: "calculate"
                    text: "الآلة الحاسبة العائمة"
                    subtitle: "إظهار آلة حاسبة سريعة في زاوية التطبيق"
                    onClicked: if (view.settings) view.settings.toggleFloatingCalculator(!view.settings.isFloatingCalculatorEnabled)
                    SettingsSwitch {
                        objectName: "calculatorSwitch"
                        on: view.settings ? view.settings.isFloatingCalculatorEnabled : true
                        onFlipped: (value) => { if (view.settings) view.settings.toggleFloatingCalculator(value) }
                    }
                }
                SettingsTile {
                    objectName: "productImagesRow"
                    iconName: "image"
                    text: "إظهار صور المنتجات"
                    subtitle: "عرض صور المنتجات في واجهة نقطة البيع"
                    divider: false
                    onClicked: if (view.settings) view.settings.toggleShowProductImages(!view.settings.showProductImages)
                    SettingsSwitch {
                        objectName: "productImagesSwitch"
                        on: view.settings ? view.settings.showProductImages : true
                        onFlipped: (value) => { if (view.settings) view.settings.toggleShowProductImages(value) }
                    }
                }
            }

            // ---- security ------------------------------------------------------------------
            SettingsSection {
                Layout.fillWidth: true
                title: "الأمان"
                SettingsTile {
                    objectName: "securityRow"
                    iconName: "security"
                    text: "الأمان والخصوصية"
                    subtitle: "إعدادات الوصول والحماية"
                    onClicked: AppShell.openPage("SecurityPrivacyView")
                }
                SettingsTile {
                    objectName: "backupRow"
                    iconName: "cloud_sync"
                    text: "النسخ الاحتياطي والاستعادة"
                    subtitle: "إدارة النسخ الاحتياطي للبيانات"
                    onClicked: AppShell.openPage("BackupSettingsView")
                }
                SettingsTile {
                    objectName: "lockRow"
                    iconName: "lock"
                    titleColor: AppTheme.orange
                    tintTitle: true
                    text: "قفل التطبيق"
                    subtitle: "الخروج والقفل بكلمة المرور"
                    divider: false
                    onClicked: view._showLogoutConfirmation()
                }
            }

            // ---- about -------------------------------------------------------------------
            SettingsSection {
                Layout.fillWidth: true
                title: "حول التطبيق"
                SettingsTile {
                    objectName: "aboutRow"
                    iconName: "info_outline"
                    text: "عن التطبيق"
                    subtitle: "معلومات عن الإصدار والمميزات والتواصل"
                    divider: false
                    onClicked: AppShell.openPage("AboutAppView")
                }
            }
        }
    }

    // ---- the currency picker ---------------------------------------------------------------
    Component {
        id: currencySheet
        Item {
            id: sheetContent
            readonly property real available: parent && (parent as AppSheetSlot)
                                              ? (parent as AppSheetSlot).availableHeight : 600
            width: parent ? parent.width : 500
            implicitHeight: Math.min(sheetTitle.height + list.contentHeight + 24, available)
            height: implicitHeight

            Label {
                id: sheetTitle
                x: 20
                width: parent.width - 40
                height: 44
                text: "اختر عملة المتجر"
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            ListView {
                id: list
                objectName: "currencyList"
                anchors.top: sheetTitle.bottom
                anchors.bottom: parent.bottom
                anchors.bottomMargin: AppTheme.spacingMd
                width: parent.width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: controller.currencyChoices
                ScrollBar.vertical: AppScrollBar { }
                delegate: ItemDelegate {
                    id: currencyRow
                    required property currencyInfo modelData
                    required property int index
                    readonly property bool chosen: view.currency !== null && view.currency.code === modelData.code
                                                   && view.currency.symbol === modelData.symbol
                    objectName: "currency_" + modelData.code
                    width: ListView.view.width
                    height: 52
                    leftPadding: AppTheme.spacingLgPlus
                    rightPadding: AppTheme.spacingLgPlus
                    highlighted: chosen
                    // The sheet goes first: a notice that the choice could
                    // not be kept must stay (closing the top dialog would
                    // take the notice instead).
                    onClicked: {
                        AppDialogs.closeTopDialog()
                        if (view.currency)
                            view.currency.updateCurrency(modelData.symbol, modelData.code)
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSm
                        Label {
                            Layout.fillWidth: true
                            text: currencyRow.modelData.name
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBody
                            font.weight: currencyRow.chosen ? Font.Bold : Font.Normal
                            color: currencyRow.chosen ? AppTheme.accent : AppTheme.textPrimary
                        }
                        Label {
                            text: currencyRow.modelData.symbol
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: currencyRow.chosen ? AppTheme.accent : AppTheme.textPrimary
                        }
                    }
                    background: Rectangle {
                        color: currencyRow.chosen ? AppTheme.selection
                             : currencyRow.hovered ? AppTheme.hover : "transparent"
                    }
                }
            }
        }
    }

    // ---- the thermal footer dialog -------------------------------------------------------
    Component {
        id: footerDialog
        AppDialog {
            id: dialog
            objectName: "footerDialog"
            maxWidth: 480
            unsavedWork: typedInput

            function save(): void {
                controller.saveThermalFooter(footerField.text)
            }

            Connections {
                target: controller
                function onFooterSaved() { dialog.close() }
            }

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMdPlus

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXl
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "تذييل الفاتورة الحرارية"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "اكتب النص الذي ترغب في ظهوره في أسفل الفاتورة الحرارية بدلاً من (ميرفاتو - Mervato):"
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                TextArea {
                    id: footerField
                    objectName: "footerField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    // One to three lines show; more scroll inside.
                    Layout.preferredHeight: Math.min(Math.max(contentHeight, font.pixelSize * 1.4),
                                                     font.pixelSize * 4.2) + topPadding + bottomPadding
                    // The stored footer once, when the dialog opens.
                    Component.onCompleted: text = controller.thermalFooter
                    placeholderText: "مثال: ميرفاتو - Mervato / أو اسم محلكم ورقم التواصل"
                    placeholderTextColor: AppTheme.textSecondary
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignLeft
                    focus: true
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textPrimary
                    padding: AppTheme.spacingMd
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: AppTheme.inputFill
                        border.width: footerField.activeFocus ? 1.5 : 0
                        border.color: AppTheme.accent
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingMd
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "footerCancelButton"
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "footerSaveButton"
                        text: "حفظ"
                        loading: controller.savingFooter
                        onClicked: dialog.save()
                    }
                }
            }
        }
    }

    // ---- the A4 font size dialog ----------------------------------------------------------
    Component {
        id: fontSizeDialog
        AppDialog {
            id: dialog
            objectName: "fontSizeDialog"
            maxWidth: 440

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMd

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXl
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "حجم خط تقارير A4"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "سيتم تطبيق هذا الحجم على جميع تقارير وفواتير A4."
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "fontSizeShown"
                    Layout.alignment: Qt.AlignHCenter
                    text: controller.fontSizeText(slider.value)
                    font.pixelSize: AppTheme.fontDisplay
                    font.weight: Font.Bold
                    color: AppTheme.accent
                }
                Slider {
                    id: slider
                    objectName: "fontSizeSlider"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    from: 8
                    to: 16
                    stepSize: 0.5
                    snapMode: Slider.SnapAlways
                    // The stored size once, when the dialog opens.
                    Component.onCompleted: value = view.settings ? view.settings.a4FontSize : 10.5
                    ToolTip.visible: pressed
                    ToolTip.text: controller.fontSizeText(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingMd
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "fontSizeCancelButton"
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "fontSizeSaveButton"
                        text: "حفظ"
                        onClicked: {
                            controller.saveA4FontSize(slider.value)
                            dialog.close()
                        }
                    }
                }
            }
        }
    }

    // ---- the low-stock dialog -------------------------------------------------------------
    Component {
        id: lowStockDialog
        AppDialog {
            id: dialog
            objectName: "lowStockDialog"
            maxWidth: 440
            unsavedWork: typedInput

            function save(): void {
                if (controller.saveLowStockThreshold(limitField.text))
                    dialog.close()
            }

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMdPlus

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXl
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "تحديد حد المخزون المنخفض"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "أدخل الكمية التي ترغب في استلام تنبيه عند وصول المخزون إليها:"
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                TextField {
                    id: limitField
                    objectName: "lowStockField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    implicitHeight: 60
                    horizontalAlignment: TextInput.AlignHCenter
                    inputMethodHints: Qt.ImhDigitsOnly
                    focus: true
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontHeadline
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    rightPadding: 56
                    leftPadding: 56
                    onAccepted: dialog.save()
                    // The stored limit once, focused and selected, when the dialog opens.
                    Component.onCompleted: {
                        text = view.settings ? String(view.settings.lowStockThreshold) : ""
                        forceActiveFocus()
                        selectAll()
                    }
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: AppTheme.inputFill
                        border.width: limitField.activeFocus ? 1.5 : 0
                        border.color: AppTheme.accent
                    }
                    // The unit at the field's end.
                    Label {
                        anchors.right: parent.right
                        anchors.rightMargin: AppTheme.spacingLg
                        anchors.verticalCenter: parent.verticalCenter
                        text: "قطع"
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingMd
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "lowStockCancelButton"
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "lowStockSaveButton"
                        text: "حفظ"
                        onClicked: dialog.save()
                    }
                }
            }
        }
    }
}
