pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The products screen: stock figures, search, category chips and one card
// per product, and the door to the product sheets, the spreadsheet import
// and export, the stock-count report, the sort sheet and a product's item
// movements. It keeps no state: everything shown comes from
// InventoryController, and every control forwards to it.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested() and movementsRequested(product).
Rectangle {
    id: view

    readonly property InventoryController controller: Registry.get("InventoryController") as InventoryController
    readonly property string currencySymbol: SmartFormatter.currencySymbol

    // The product of the open edit sheet.
    property productModel editingProduct

    signal backRequested()
    signal movementsRequested(productModel product)

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true


    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function openMovements(product: productModel): Item {
        if (StackView.view)
            return StackView.view.push(movementsPage, { product: product })
        movementsRequested(product)
        return null
    }

    function _showAddProductDialog(): QtObject {
        controller.pickedImagePath = ""
        return AppBottomSheets.show(view, addSheet)
    }

    function _showEditProductDialog(product: productModel): QtObject {
        controller.pickedImagePath = product.imageUrl ? product.imageUrl : ""
        editingProduct = product
        return AppBottomSheets.show(view, editSheet)
    }

    function _confirmDeleteProduct(product: productModel): QtObject {
        const id = product.id
        // The success dialog comes from the controller once the row is gone.
        return AppDialogs.confirmDelete(view,
            "هل أنت متأكد من حذف \"" + product.name + "\"؟ سيتوقف ظهوره في المخزن والتقارير ولا يمكن التراجع عن هذا الإجراء.",
            function () { view.controller.deleteProduct(id) },
            { title: "حذف منتج", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }

    function _showSortBottomSheet(): QtObject {
        return AppBottomSheets.show(view, sortSheet)
    }

    // "استيراد" closes the instructions with true; the import (and its file
    // dialog) starts only once the dialog has gone.
    function _showImportInstructionsDialog(): QtObject {
        const dialog = AppDialogs.open(view, importDialog, {}) as AppDialog
        if (dialog) {
            dialog.resolved.connect(function (result) {
                if (result === true)
                    view.controller.importFromExcel()
            })
        }
        return dialog
    }

    // Whether the stock-count report prints the column `key`.
    function reportPrints(key: string): bool {
        const columns = view.controller.reportColumns
        for (let i = 0; i < columns.length; ++i) {
            if (columns[i] === key)
                return true
        }
        return false
    }

    function openBarcodeSheet(): QtObject {
        return AppBottomSheets.show(view, scannerSheet, function (code) {
            if (code !== undefined && code !== null)
                view.controller.applyScannedBarcode(code)
        })
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onBarcodeScannerRequested() { view.openBarcodeSheet() }
        function onReportChooserRequested() { AppBottomSheets.show(view, reportSheet) }
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(view, message, title) }
    }

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- header ----------------------------------------------------------------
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
            text: "المخزون"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingMd

            // ---- search row ----------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppTextField {
                    id: search
                    objectName: "searchField"
                    // A reader's codes are typed here (KeyboardKeeper).
                    readonly property bool takesCodes: true
                    Layout.fillWidth: true
                    iconName: "search"
                    placeholderText: "ابحث عن منتج أو تصنيف..."
                    clearButton: true
                    text: view.controller ? view.controller.searchQuery : ""
                    onTextEdited: view.controller.searchQuery = search.text
                    AppIconButton {
                        objectName: "scanButton"
                        parent: search.field
                        visible: view.controller && view.controller.searchQuery.length === 0
                        anchors.right: parent.right
                        anchors.rightMargin: AppTheme.spacingXsPlus
                        anchors.verticalCenter: parent.verticalCenter
                        width: 34
                        height: 34
                        iconName: "qr_code_scanner"
                        iconColor: AppTheme.accent
                        iconSize: AppTheme.iconSize
                        toolTip: "مسح الباركود"
                        onClicked: view.controller.openBarcodeScanner()
                    }
                }
                AppIconButton {
                    objectName: "addButton"
                    Layout.alignment: Qt.AlignBottom
                    width: 48
                    height: 48
                    filled: true
                    iconName: "add"
                    iconColor: AppTheme.accent
                    toolTip: "منتج جديد"
                    onClicked: view._showAddProductDialog()
                }
                AppIconButton {
                    id: moreButton
                    objectName: "moreButton"
                    Layout.alignment: Qt.AlignBottom
                    width: 48
                    height: 48
                    filled: true
                    iconName: "more_vert"
                    iconColor: AppTheme.textSecondary
                    onClicked: moreMenu.openBelow(moreButton)
                }
            }

            // ---- stat cards -------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                Repeater {
                    model: [
                        { key: "count", title: "عدد المنتجات", glyph: "inventory_2", tone: "accent" },
                        { key: "sale", title: "قيمة البيع", glyph: "sell", tone: "success" },
                        { key: "cost", title: "قيمة الشراء", glyph: "payments", tone: "warning" }
                    ]
                    delegate: AppCard {
                        id: statCard
                        required property var modelData
                        readonly property string key: modelData.key
                        readonly property string title: modelData.title
                        readonly property string glyph: modelData.glyph
                        readonly property string tone: modelData.tone
                        readonly property color tint: AppTheme[tone]
                        objectName: "stat_" + key
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        padding: AppTheme.spacingMd
                        readonly property string value: {
                            const c = view.controller
                            if (!c)
                                return ""
                            if (statCard.key === "count")
                                return String(c.totalProducts)
                            return SmartFormatter.money(statCard.key === "sale" ? c.totalSaleValue : c.totalCostValue, view.currencySymbol)
                        }
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: AppTheme.spacingXsPlus
                            RowLayout {
                                spacing: AppTheme.spacingXsPlus
                                AppIcon { name: statCard.glyph; size: AppTheme.iconSizeSm; color: statCard.tint }
                                Label {
                                    text: statCard.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.textSecondary
                                }
                            }
                            // Scaled down to fit, never cut.
                            Item {
                                Layout.fillWidth: true
                                implicitHeight: valueLabel.implicitHeight
                                Label {
                                    id: valueLabel
                                    objectName: "statValue"
                                    text: statCard.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: AppTheme.fontTitle
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                    // At the start (right), shrinking towards it.
                                    transformOrigin: Item.Right
                                    anchors.left: parent.left
                                    scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                                }
                            }
                        }
                    }
                }
            }

            // ---- category chips ------------------------------------------------------------
            MouseHorizontalScroll {
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                flickable: chips
                ListView {
                    id: chips
                    objectName: "categoryChips"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: AppTheme.spacingSm
                    clip: true
                    model: view.controller ? view.controller.categories : []
                    delegate: AppChip {
                        required property string modelData
                        text: modelData
                        selected: view.controller && view.controller.selectedCategory === modelData
                        onClicked: if (!selected) view.controller.selectedCategory = modelData
                    }
                }
            }

            // ---- list ----------------------------------------------------------------------------
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListShimmer {
                    anchors.fill: parent
                    visible: view.controller && view.controller.isLoading
                    itemHeight: 100
                    itemCount: 6
                }

                Column {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: view.controller && !view.controller.isLoading && productList.count === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "inventory_2"
                        size: 80
                        color: AppTheme.textDisabled
                    }
                    Label {
                        text: "لا توجد منتجات مطابقة للبحث"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                ListView {
                    id: productList
                    objectName: "productList"
                    anchors.fill: parent
                    visible: view.controller && !view.controller.isLoading
                    clip: true
                    spacing: AppTheme.spacingSmPlus
                    bottomMargin: AppTheme.spacingXl
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.filteredProducts : null
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: productCard
                }
            }
        }
    }

    // ---- product card -----------------------------------------------------------------------
    Component {
        id: productCard
        Rectangle {
            id: card
            required property int index
            required property productModel product
            required property string name
            required property var unit
            required property string category
            required property string stockText
            required property string stockState
            required property double price
            required property var expiryDate
            required property string expiryState
            required property string imageSource

            readonly property color stateColor: stockState === "out" ? AppTheme.danger
                                              : stockState === "low" ? AppTheme.orange : AppTheme.info
            readonly property color expiryColor: expiryState === "expired" ? AppTheme.danger
                                               : expiryState === "expiring" ? AppTheme.orange : AppTheme.textSecondary

            width: ListView.view ? ListView.view.width : 600
            height: 96
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: stockState === "out" ? 1.5 : 1
            border.color: stockState === "out" ? AppTheme.danger : AppTheme.border

            RowLayout {
                anchors.fill: parent
                anchors.margins: AppTheme.spacingMd
                spacing: AppTheme.spacingMd

                // Picture, or the stock state's icon.
                Rectangle {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: AppTheme.radiusSm
                    color: AppTheme.alpha(card.stateColor, 0.12)
                    clip: true
                    Image {
                        id: picture
                        anchors.centerIn: parent
                        width: 50
                        height: 50
                        visible: card.imageSource.length > 0
                        source: card.imageSource
                        sourceSize.width: 100
                        sourceSize.height: 100
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !picture.visible
                        name: card.stockState === "out" ? "cancel" : card.stockState === "low" ? "error_outline" : "inventory_2"
                        size: 28
                        color: card.stateColor
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXs
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXsPlus
                        AppNameLabel {
                            objectName: "productName"
                            text: card.name
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            visible: card.unit !== null && card.unit !== undefined && String(card.unit).length > 0
                            text: "(" + card.unit + ")"
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                        Item { Layout.fillWidth: true }
                    }
                    RowLayout {
                        spacing: AppTheme.spacingXsPlus
                        Rectangle {
                            visible: card.category.length > 0
                            Layout.maximumWidth: 160
                            implicitWidth: categoryLabel.implicitWidth + 14
                            implicitHeight: categoryLabel.implicitHeight + 6
                            radius: 6
                            color: AppTheme.alpha(AppTheme.textSecondary, 0.12)
                            Label {
                                id: categoryLabel
                                anchors.fill: parent
                                anchors.leftMargin: 7
                                anchors.rightMargin: 7
                                verticalAlignment: Text.AlignVCenter
                                text: card.category
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontCaption
                                color: AppTheme.textSecondary
                            }
                        }
                        AppBadge {
                            objectName: "stockBadge"
                            label: card.stockState === "out" ? "نفد من المخزون" : "مخزون: " + card.stockText
                            tint: card.stockState === "out" ? AppTheme.danger
                                : card.stockState === "low" ? AppTheme.orange : AppTheme.success
                        }
                    }
                    RowLayout {
                        visible: card.expiryState.length > 0
                        spacing: AppTheme.spacingXs
                        AppIcon { name: "event"; size: 13; color: card.expiryColor }
                        Label {
                            // The date isolated, so the Arabic around it cannot reorder it.
                            text: "صلاحية: \u2066" + SmartFormatter.formatDate(card.expiryDate) + "\u2069"
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.fontCaption
                            font.weight: card.expiryState === "expiring" ? Font.Bold : Font.Normal
                            color: card.expiryColor
                        }
                    }
                }

                ColumnLayout {
                    spacing: AppTheme.spacingXxs
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: SmartFormatter.money(card.price, view.currencySymbol)
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    Row {
                        Layout.alignment: Qt.AlignRight
                        spacing: 0
                        AppIconButton {
                            objectName: "movementsButton"
                            width: 34; height: 34; iconSize: 19
                            iconName: "history"
                            iconColor: AppTheme.info
                            toolTip: "حركة الصنف"
                            onClicked: view.openMovements(card.product)
                        }
                        AppIconButton {
                            objectName: "editButton"
                            width: 34; height: 34; iconSize: 19
                            iconName: "edit"
                            iconColor: AppTheme.accent
                            toolTip: "تعديل"
                            onClicked: view._showEditProductDialog(card.product)
                        }
                        AppIconButton {
                            objectName: "deleteButton"
                            width: 34; height: 34; iconSize: 19
                            iconName: "delete"
                            iconColor: AppTheme.danger
                            toolTip: "حذف"
                            onClicked: view._confirmDeleteProduct(card.product)
                        }
                    }
                }
            }
        }
    }

    // ---- more-actions menu --------------------------------------------------------------------
    AppMenu {
        id: moreMenu
        objectName: "moreMenu"
        entries: [
            { key: "sort", label: "خيارات الفرز", glyph: "sort" },
            { key: "print", label: "طباعة تقرير", glyph: "print" },
            { key: "import", label: "استيراد إكسيل", glyph: "file_upload" },
            { key: "export", label: "تصدير إكسيل", glyph: "file_download" }
        ]
        onChosen: (entryId) => {
            switch (entryId) {
            case "sort": view._showSortBottomSheet(); break
            case "print": view.controller.printReport(); break
            case "import": view._showImportInstructionsDialog(); break
            case "export": view.controller.exportToExcel(); break
            }
        }
    }

    // ---- sheets and dialogs --------------------------------------------------------------------
    Component {
        id: addSheet
        ProductFormSheet { controller: view.controller; mode: "add" }
    }
    Component {
        id: editSheet
        ProductFormSheet { controller: view.controller; mode: "edit"; product: view.editingProduct }
    }
    Component {
        id: scannerSheet
        BarcodeScannerSheet { }
    }
    Component {
        id: movementsPage
        ItemMovementsView { }
    }

    Component {
        id: sortSheet
        Item {
            width: parent ? parent.width : 500
            implicitHeight: sortColumn.implicitHeight + 24
            height: implicitHeight
            ColumnLayout {
                id: sortColumn
                x: 20
                width: parent.width - 40
                spacing: AppTheme.spacingSm
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: "ترتيب المنتجات حسب"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppIconButton { iconName: "close"; onClicked: AppDialogs.closeTopDialog() }
                }
                Repeater {
                    model: [
                        { caption: "الاسم", glyph: "sort_by_alpha" },
                        { caption: "العدد", glyph: "format_list_numbered" }
                    ]
                    delegate: AppListRow {
                        id: sortEntry
                        required property var modelData
                        readonly property string caption: modelData.caption
                        readonly property string glyph: modelData.glyph
                        objectName: "sort_" + sortEntry.caption
                        Layout.fillWidth: true
                        readonly property bool marked: view.controller.sortOption === sortEntry.caption
                        iconName: sortEntry.glyph
                        iconColor: marked ? AppTheme.accent : AppTheme.textSecondary
                        text: sortEntry.caption
                        trailingIcon: marked ? "check" : ""
                        trailingColor: AppTheme.accent
                        highlighted: marked
                        onClicked: view.controller.sortOption = sortEntry.caption
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                Label {
                    text: "اتجاه الترتيب"
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingSmPlus
                    Repeater {
                        model: [
                            { caption: "تصاعدي", ascending: true, glyph: "arrow_upward" },
                            { caption: "تنازلي", ascending: false, glyph: "arrow_downward" }
                        ]
                        delegate: AppButton {
                            id: directionEntry
                            required property var modelData
                            readonly property string caption: modelData.caption
                            readonly property bool ascending: modelData.ascending
                            readonly property string glyph: modelData.glyph
                            objectName: "direction_" + directionEntry.caption
                            Layout.fillWidth: true
                            readonly property bool marked: view.controller.isAscending === directionEntry.ascending
                            variant: marked ? "filled" : "outlined"
                            iconName: directionEntry.glyph
                            text: directionEntry.caption
                            onClicked: view.controller.isAscending = directionEntry.ascending
                        }
                    }
                }
            }
        }
    }

    Component {
        id: reportSheet
        Item {
            readonly property Item defaultButton: printReportButton
            width: parent ? parent.width : 500
            implicitHeight: reportColumn.implicitHeight + 24
            height: implicitHeight
            ColumnLayout {
                id: reportColumn
                x: 20
                width: parent.width - 40
                spacing: AppTheme.spacingSm
                RowLayout {
                    spacing: AppTheme.spacingSmPlus
                    AppIcon { name: "view_column"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
                    Label {
                        text: "أعمدة التقرير"
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "حدد الأعمدة التي تريد إظهارها في تقرير جرد المخزون"
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Repeater {
                    model: view.controller.reportColumnChoices
                    delegate: CheckDelegate {
                        id: choice
                        required property reportColumnChoice modelData
                        objectName: "column_" + modelData.key
                        Layout.fillWidth: true
                        readonly property bool fixed: modelData.key === "name"
                        text: modelData.label
                        checked: view.reportPrints(modelData.key)
                        enabled: !fixed
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        font.weight: fixed ? Font.Bold : Font.Normal
                        onToggled: {
                            view.controller.toggleReportColumn(modelData.key)
                            checked = Qt.binding(function () { return view.reportPrints(choice.modelData.key) })
                        }
                        contentItem: Label {
                            text: choice.text
                            textFormat: Text.PlainText
                            font: choice.font
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            color: choice.fixed ? AppTheme.primary : AppTheme.textPrimary
                        }
                    }
                }
                AppButton {
                    id: printReportButton
                    objectName: "printReportButton"
                    Layout.fillWidth: true
                    text: "طباعة التقرير"
                    iconName: "print"
                    onClicked: {
                        AppBottomSheets.close(true)
                        view.controller.printChosenReport()
                    }
                }
            }
        }
    }

    Component {
        id: importDialog
        AppDialog {
            id: dialog
            objectName: "importDialog"
            maxWidth: 450
            defaultButton: importButton
            readonly property var columns: ["1. الاسم", "2. سعر الشراء", "3. سعر البيع", "4. التصنيف", "5. الوحدة",
                                            "6. سعر الجملة", "7. سعر نصف الجملة", "8. الوحدة الكبرى",
                                            "9. معامل التحويل", "10. الكمية", "11. الباركود"]
            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: AppTheme.spacingLgPlus
                    width: 64
                    height: 64
                    radius: 32
                    color: AppTheme.alpha(AppTheme.success, 0.12)
                    AppIcon { anchors.centerIn: parent; name: "upload_file"; size: 32; color: AppTheme.success }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "تعليمات استيراد المنتجات"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLgPlus
                    Layout.rightMargin: AppTheme.spacingLgPlus
                    text: "يرجى التأكد من أن ملف الإكسيل يحتوي على الأعمدة بالترتيب التالي. حقل \"الاسم\" هو الحقل الإجباري الوحيد، وسيتم تخطي أي صف لا يحتوي عليه."
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLgPlus
                    Layout.rightMargin: AppTheme.spacingLgPlus
                    implicitHeight: note.implicitHeight + 16
                    radius: AppTheme.radiusXs
                    color: AppTheme.alpha(AppTheme.orange, 0.1)
                    border.color: AppTheme.alpha(AppTheme.orange, 0.3)
                    Label {
                        id: note
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacingSm
                        text: "هذه العملية تقوم بتحديث المخزون فقط، ولا تؤثر على حسابات الموردين أو الخزينة."
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: AppTheme.orange
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLgPlus
                    Layout.rightMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingXsPlus
                    Repeater {
                        model: dialog.columns.length
                        delegate: AppBadge {
                            required property int index
                            label: dialog.columns[index]
                            tint: AppTheme.columnTints[index]
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingSmPlus
                    AppButton {
                        Layout.fillWidth: true
                        variant: "outlined"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: dialog.close()
                    }
                    AppButton {
                        id: importButton
                        objectName: "importButton"
                        Layout.fillWidth: true
                        accent: AppTheme.success
                        iconName: "file_upload"
                        text: "استيراد"
                        onClicked: dialog.finish(true)
                    }
                }
            }
        }
    }
}
