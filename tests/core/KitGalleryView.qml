pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Every piece of the design system on one page, in both themes: for
// checking the look by eye and in screenshots. `openOnStart` opens one of
// the dialogs once the page shows ("confirm", "delete", "loss", "success",
// "edit", "existing", "privacy", "sheet", "day", "range", "month", "year",
// "snackbar").
Rectangle {
    id: page

    property string openOnStart: ""

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    component SectionTitle: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontTitle
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }

    function openDialog(which: string): void {
        const today = new Date()
        switch (which) {
        case "confirm":
            AppDialogs.confirmAction(page, "تأكيد العملية", "هل تريد حفظ التغييرات على هذه الفاتورة؟", "حفظ",
                                     AppTheme.accent, function () { AppSnackbar.success("تم", "تم حفظ التغييرات") })
            break
        case "delete":
            AppDialogs.confirmDelete(page, "سيتم حذف هذا المنتج نهائياً. هل أنت متأكد؟", function () { },
                                     { successMessage: "تم حذف المنتج" })
            break
        case "loss":
            DialogHelper.showLossWarningDialog(page, 120, 100, function (result) {
                if (result === true)
                    AppSnackbar.show("تنبيه", "تم تسجيل البيع بخسارة")
            })
            break
        case "success":
            DialogHelper.showSuccessDialog(page, "تم تسجيل الدفعة بنجاح", "نجاح")
            break
        case "edit":
            DialogHelper.showEditInstructionsDialog(page, function () { })
            break
        case "existing": {
            const d = DialogHelper.buildConfirmationDialog(page,
                "المنتج \"سكر أبيض\" موجود بالفعل في النظام.\nهل تريد تحديث بياناته وإضافته للفاتورة، أم تريد تغيير الاسم ليكون منتجاً جديداً؟")
            if (d)
                d.open()
            break
        }
        case "privacy":
            DialogHelper.showPrivacyPolicyDialog(page)
            break
        case "sheet":
            AppBottomSheets.show(page, sheetContent, function (result) {
                if (result !== undefined)
                    AppSnackbar.show("اختيار", "اخترت: " + result)
            })
            break
        case "day":
            AppDatePickers.pickDate(page, { minimumDate: today, maximumDate: new Date(2100, 0, 1),
                                            initialDate: today, startAfterInitial: true,
                                            title: "تاريخ الصلاحية" },
                                    function (date) { dayResult.text = SmartFormatter.formatDate(date) })
            break
        case "range":
            AppDatePickers.pickDateRange(page, { minimumDate: new Date(2000, 0, 1), maximumDate: new Date(2100, 0, 1) },
                                         function (r) {
                                             dayResult.text = SmartFormatter.formatDate(r.start) + " ← " + SmartFormatter.formatDate(r.end)
                                         })
            break
        case "month":
            AppDatePickers.pickMonth(page, { initialDate: today },
                                     function (date) { dayResult.text = SmartFormatter.formatDate(date) })
            break
        case "year":
            AppDatePickers.pickYear(page, { initialDate: today, yearMode: "grid" },
                                    function (date) { dayResult.text = SmartFormatter.formatDate(date) })
            break
        case "snackbar":
            // Long enough to be caught by a screenshot.
            AppSnackbar.show("نجاح", "تم حفظ الفاتورة رقم 1024 بنجاح",
                             { backgroundColor: "#10B981", iconData: "check_circle", duration: 60000 })
            break
        }
    }

    Component {
        id: sheetContent
        Column {
            id: sheetColumn
            spacing: 0
            Label {
                width: parent.width
                padding: 16
                text: "اختر المورد لإنشاء الفاتورة"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Repeater {
                model: ["شركة النور للتوريدات", "مؤسسة الأمل التجارية", "مخازن الفجر"]
                delegate: AppListRow {
                    required property string modelData
                    width: sheetColumn.width
                    iconName: "person"
                    text: modelData
                    onClicked: AppBottomSheets.close(modelData)
                }
            }
            AppButton {
                x: 16
                width: parent.width - 32
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            Item { width: 1; height: 16 }
        }
    }

    ListModel { id: tableModel }

    Component.onCompleted: {
        const names = ["سكر أبيض", "أرز مصري", "زيت ذرة", "شاي أحمر", "مكرونة", "عدس أصفر", "دقيق فاخر", "سمن بلدي"]
        for (let i = 0; i < 300; ++i) {
            const qty = (i * 7) % 23 + 1
            const price = 12.5 + (i * 13) % 97 + ((i % 3) * 0.25)
            tableModel.append({ serial: i + 1, name: names[i % names.length], qty: qty, price: price, total: qty * price })
        }
        if (openOnStart.length > 0)
            openTimer.start()
    }

    Timer {
        id: openTimer
        interval: 100
        onTriggered: page.openDialog(page.openOnStart)
    }

    AppSnackbarHost { }

    Rectangle {
        id: topBar
        width: parent.width
        height: 60
        color: AppTheme.card
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            Label {
                Layout.fillWidth: true
                text: "معرض مكونات التصميم"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppButton {
                objectName: "themeButton"
                variant: "tonal"
                iconName: AppTheme.dark ? "light_mode" : "dark_mode"
                text: AppTheme.dark ? "الوضع الفاتح" : "الوضع الداكن"
                onClicked: AppTheme.dark = !AppTheme.dark
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.border }
    }

    Flickable {
        id: scroller
        objectName: "galleryScroller"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: content.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ResponsiveContent {
            id: content
            y: 24
            width: scroller.width
            height: grid.implicitHeight
            maxWidth: 1200

            GridLayout {
                id: grid
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                columns: width > 900 ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16

                // Buttons
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "الأزرار" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            AppButton { text: "حفظ"; iconName: "save" }
                            AppButton { text: "إضافة"; variant: "tonal"; iconName: "add" }
                            AppButton { text: "تصدير"; variant: "outlined"; iconName: "file_download" }
                            AppButton { text: "إلغاء"; variant: "text" }
                            AppButton { text: "حذف"; accent: AppTheme.danger; iconName: "delete" }
                            AppButton { text: "معطل"; enabled: false }
                            AppButton { text: "جاري الحفظ"; loading: true }
                        }
                        Row {
                            spacing: 8
                            AppIconButton { iconName: "search"; toolTip: "بحث" }
                            AppIconButton { iconName: "print"; filled: true; iconColor: AppTheme.accent }
                            AppIconButton { iconName: "delete"; iconColor: AppTheme.danger }
                            AppIconButton { iconName: "storefront"; iconColor: AppTheme.success; filled: true }
                        }
                    }
                }

                // Fields
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "الحقول" }
                        AppTextField {
                            Layout.fillWidth: true
                            label: "اسم العميل"
                            iconName: "person"
                            placeholderText: "اكتب اسم العميل"
                            clearButton: true
                            text: "محمد أحمد"
                        }
                        AppTextField {
                            Layout.fillWidth: true
                            label: "المبلغ"
                            iconName: "payments"
                            text: "12a"
                            errorText: "يرجى إدخال مبلغ صحيح"
                        }
                        PremiumAutocompleteField {
                            objectName: "unitField"
                            Layout.fillWidth: true
                            label: "الوحدة"
                            iconName: "straighten"
                            options: ["قطعة", "كيلو", "لتر", "علبة", "كرتونة"]
                        }
                    }
                }

                // Chips
                AppCard {
                    Layout.fillWidth: true
                    Layout.columnSpan: grid.columns
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "الشرائح (عجلة الفأرة تمرر أفقياً)" }
                        MouseHorizontalScroll {
                            objectName: "chipScroll"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 44
                            flickable: chips
                            ListView {
                                id: chips
                                objectName: "chipStrip"
                                anchors.fill: parent
                                orientation: ListView.Horizontal
                                spacing: 8
                                clip: true
                                property string active: "all"
                                model: [
                                    { key: "all", label: "الكل", icon: "grid_view" },
                                    { key: "today", label: "اليوم", icon: "wb_sunny" },
                                    { key: "yesterday", label: "أمس", icon: "history" },
                                    { key: "week", label: "هذا الأسبوع", icon: "date_range" },
                                    { key: "month", label: "هذا الشهر", icon: "calendar_month" },
                                    { key: "year", label: "هذه السنة", icon: "event" },
                                    { key: "pick_month", label: "اختر شهراً", icon: "touch_app" },
                                    { key: "pick_year", label: "اختر سنة", icon: "tune" },
                                    { key: "custom_range", label: "اختر فترة", icon: "date_range" },
                                    { key: "a", label: "المرتجعات", icon: "undo" },
                                    { key: "b", label: "الآجل", icon: "schedule" },
                                    { key: "c", label: "المدفوع", icon: "paid" }
                                ]
                                delegate: AppChip {
                                    required property var modelData
                                    text: modelData.label
                                    iconName: modelData.icon
                                    selected: chips.active === modelData.key
                                    dropDown: modelData.key.indexOf("pick") === 0 || modelData.key === "custom_range"
                                    onClicked: chips.active = modelData.key
                                }
                            }
                        }
                    }
                }

                // Cards, rows, badges
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    padding: 0
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0
                        SectionTitle { text: "البطاقات والصفوف"; Layout.margins: 16 }
                        AppListRow {
                            Layout.fillWidth: true
                            iconName: "receipt_long"
                            text: "فاتورة رقم 1024"
                            subtitle: "2024-03-05 09:05 PM"
                            trailingText: SmartFormatter.format(2468.5) + " ج.م"
                            trailingColor: AppTheme.success
                        }
                        AppListRow {
                            Layout.fillWidth: true
                            iconName: "person"
                            iconColor: AppTheme.warning
                            text: "أحمد محمود"
                            subtitle: "رصيد مستحق"
                            trailingText: SmartFormatter.format(-2500)
                            trailingColor: AppTheme.danger
                            trailingIcon: "chevron_left"
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.margins: 16
                            spacing: 8
                            AppInfoCard { Layout.fillWidth: true; iconName: "calendar_today"; label: "التاريخ"; value: "2024-03-05" }
                            AppInfoCard { Layout.fillWidth: true; iconName: "timer"; label: "مدة الصلاحية"; value: "30 يوم"; valueColor: "#F59E0B" }
                            AppInfoCard { Layout.fillWidth: true; iconName: "list"; label: "الأصناف"; value: "12" }
                        }
                        Row {
                            Layout.margins: 16
                            Layout.topMargin: 0
                            spacing: 8
                            AppBadge { label: "مرتجع جزئي"; tint: "#F59E0B" }
                            AppBadge { label: "مدفوع"; tint: AppTheme.success }
                            AppBadge { label: "ملغاة"; tint: AppTheme.danger }
                        }
                    }
                }

                // Tabs and placeholders
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "التبويبات والتحميل" }
                        AppTabBar {
                            id: tabs
                            Layout.fillWidth: true
                            AppTabButton { text: "المشتريات"; iconName: "shopping_cart" }
                            AppTabButton { text: "المرتجعات والملغاة"; iconName: "assignment_return" }
                        }
                        ListShimmer {
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            itemCount: 2
                            itemHeight: 56
                        }
                        CardShimmer {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 90
                        }
                    }
                }

                // Table
                AppCard {
                    Layout.fillWidth: true
                    Layout.columnSpan: grid.columns
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "الجدول (300 صف)" }
                        AppTable {
                            id: table
                            objectName: "galleryTable"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 300
                            model: tableModel
                            columns: [
                                { title: "#", role: "serial", width: 60, align: "center", sortable: true },
                                { title: "المنتج", role: "name", flex: 2, sortable: true },
                                { title: "الكمية", role: "qty", flex: 1, align: "center" },
                                { title: "السعر", role: "price", flex: 1, align: "end" },
                                { title: "الإجمالي", role: "total", flex: 1, align: "end" }
                            ]
                            cellDelegate: Component {
                                Label {
                                    readonly property AppTableCell cell: parent as AppTableCell
                                    readonly property int columnIndex: cell ? cell.columnIndex : -1
                                    readonly property bool money: columnIndex >= 3
                                    text: !cell ? "" : money ? SmartFormatter.money(cell.value) : String(cell.value)
                                    textFormat: Text.PlainText
                                    horizontalAlignment: cell ? table.alignmentOf(cell.column) : Text.AlignRight
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    font.pixelSize: AppTheme.fontBody - 1
                                    font.weight: columnIndex === 4 ? Font.Bold : Font.Normal
                                    color: columnIndex === 4 ? AppTheme.accent : AppTheme.textPrimary
                                }
                            }
                            onSortRequested: (column, ascending) => {
                                sortColumn = column
                                sortAscending = ascending
                            }
                        }
                    }
                }

                // Dates
                AppCard {
                    Layout.fillWidth: true
                    Layout.columnSpan: grid.columns
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "التواريخ" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 24
                            AppDayPicker {
                                objectName: "galleryDayPicker"
                                width: 300
                                minimumDate: new Date()
                                initialDate: new Date()
                                startAfterInitial: true
                                onPicked: (date) => dayResult.text = SmartFormatter.formatDate(date)
                            }
                            AppDateRangePicker {
                                width: 300
                                initialStart: new Date(2026, 11, 3)
                                initialEnd: new Date(2026, 11, 9)
                                minimumDate: new Date(2000, 0, 1)
                                maximumDate: new Date(2100, 0, 1)
                                accent: AppTheme.teal
                            }
                            Column {
                                spacing: 16
                                AppMonthPicker { width: 300 }
                                AppYearPicker { width: 300; mode: "grid"; years: [2025, 2024, 2023, 2022, 2021, 2020]; initialDate: new Date(2024, 5, 1) }
                            }
                        }
                        Label {
                            id: dayResult
                            objectName: "dayResult"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: "لم يتم التحديد"
                            color: AppTheme.textSecondary
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            AppButton { variant: "outlined"; text: "تاريخ الصلاحية"; iconName: "event"; onClicked: page.openDialog("day") }
                            AppButton { variant: "outlined"; text: "اختر فترة"; iconName: "date_range"; onClicked: page.openDialog("range") }
                            AppButton { variant: "outlined"; text: "اختر شهراً"; iconName: "calendar_month"; onClicked: page.openDialog("month") }
                            AppButton { variant: "outlined"; text: "اختر سنة"; iconName: "event_note"; onClicked: page.openDialog("year") }
                        }
                    }
                }

                // Notices and dialogs
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 12
                        SectionTitle { text: "الإشعارات والحوارات" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            AppButton { variant: "tonal"; text: "إشعار"; onClicked: AppSnackbar.show("تنبيه", "يرجى إدخال مبلغ صحيح", { iconData: "info" }) }
                            AppButton { variant: "tonal"; accent: AppTheme.success; text: "نجاح"; onClicked: AppSnackbar.success("نجاح", "تم حفظ الفاتورة") }
                            AppButton { variant: "tonal"; accent: AppTheme.danger; text: "خطأ"; onClicked: AppSnackbar.error("خطأ", "تعذر حفظ الفاتورة") }
                            AppButton { variant: "outlined"; text: "تأكيد"; onClicked: page.openDialog("confirm") }
                            AppButton { variant: "outlined"; accent: AppTheme.danger; text: "حذف"; onClicked: page.openDialog("delete") }
                            AppButton { variant: "outlined"; text: "ورقة سفلية"; onClicked: page.openDialog("sheet") }
                            AppButton { variant: "outlined"; accent: "#4CAF50"; text: "نجاح العملية"; onClicked: page.openDialog("success") }
                            AppButton { variant: "outlined"; accent: "#FF9800"; text: "بيع بخسارة"; onClicked: page.openDialog("loss") }
                            AppButton { variant: "outlined"; accent: "#FF9800"; text: "تعديل فاتورة"; onClicked: page.openDialog("edit") }
                            AppButton { variant: "outlined"; accent: "#4CAF50"; text: "منتج موجود"; onClicked: page.openDialog("existing") }
                            AppButton { variant: "outlined"; accent: "#2196F3"; text: "سياسة الخصوصية"; onClicked: page.openDialog("privacy") }
                        }
                    }
                }

                // Numbers, dates and countries
                AppCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        SectionTitle { text: "الأرقام والدول" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: [1000000, 2468.5, 12.345, 999.999, -2500, 0.005]
                                delegate: AppBadge {
                                    required property real modelData
                                    label: SmartFormatter.format(modelData)
                                    tint: AppTheme.accent
                                }
                            }
                            AppBadge { label: SmartFormatter.formatDateTime(new Date(2024, 2, 5, 21, 5)); tint: AppTheme.teal }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: Countries.all
                                delegate: Rectangle {
                                    id: country
                                    required property var modelData
                                    width: countryRow.implicitWidth + 16
                                    height: 28
                                    radius: 14
                                    color: AppTheme.alpha(AppTheme.accent, 0.06)
                                    // Flag, name and code each in its own label, so the
                                    // code keeps its plus sign in front.
                                    Row {
                                        id: countryRow
                                        anchors.centerIn: parent
                                        spacing: 4
                                        Label { text: country.modelData.flag; font.pixelSize: AppTheme.fontSmall }
                                        Label { text: country.modelData.name; font.pixelSize: AppTheme.fontSmall; color: AppTheme.textPrimary }
                                        Label { text: country.modelData.dialCode; font.pixelSize: AppTheme.fontSmall; color: AppTheme.textSecondary }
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
