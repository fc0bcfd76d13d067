pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet of one supplier, over the cart of `model`: three
// tabs, the products to pick from (search by name or barcode, the barcode
// sheet, a new product), the lines in the cart with their quantity, cost
// and sale prices, and the checkout (date, invoice number, payment, discount,
// notes, totals, save). Opened through PurchaseEntry, which also closes it
// after a save and offers the documents. Every value lives in the model;
// the sheet reads typed numbers and hands them over (NaN for a text that is
// not a number).
AppBottomSheet {
    id: sheet
    objectName: "newPurchaseSheet"

    property NewPurchaseSheetModel model: null

    readonly property CurrencyService currency: Registry.isRegistered("CurrencyService")
                                                ? Registry.get("CurrencyService") as CurrencyService : null
    readonly property string currencySymbol: currency ? currency.symbol : "ج.م"
    // The new-product form lays its fields side by side from this width.
    readonly property bool wideWindow: windowWidth >= 650
    // The open tab: 0 products, 1 cart, 2 checkout.
    property int currentTab: 0

    // A typed number, NaN when the text is not one (an empty text too).
    function typedNumber(text: string): real {
        return NumberReader.readOr(text, NaN)
    }

    // A form field: null when left empty, else the number read (NaN when
    // the text is not one).
    function formNumber(text: string): var {
        return String(text).trim().length === 0 ? null : typedNumber(text)
    }

    // The quantity dialog that adds `product` to the cart.
    function openQuantityDialog(product: productModel): QtObject {
        return AppDialogs.open(sheet.contentItemLoaded, quantityDialog, { product: product })
    }

    // The dialog that changes one value of cart line `line`.
    function openEditDialog(title: string, startText: string, kind: string, line: int): QtObject {
        return AppDialogs.open(sheet.contentItemLoaded, editDialog,
                               { title: title, startText: startText, kind: kind, line: line })
    }

    // The form that stores a new product (or updates one) and adds it.
    function openNewProductForm(name: string): QtObject {
        return AppDialogs.open(sheet.contentItemLoaded, newProductSheet, { startName: name })
    }

    // The barcode sheet; `onCode` receives a code that is not empty.
    function scanBarcode(context: Item, onCode: var): QtObject {
        return AppBottomSheets.show(context, scannerComponent, function (code) {
            if (code !== undefined && code !== null && String(code).length > 0)
                onCode(String(code))
        })
    }

    function scanIntoSearch(): QtObject {
        return scanBarcode(sheet.contentItemLoaded, function (code) {
            if (sheet.model)
                sheet.model.searchController = code
        })
    }

    content: body
    Component.onCompleted: if (model) model.beginSheet()

    // A small caption above its content, in a framed box.
    component SectionTitle: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }

    Component {
        id: scannerComponent
        BarcodeScannerSheet { }
    }

    // ---- the sheet ---------------------------------------------------------------------------
    Component {
        id: body
        Item {
            id: frame
            width: parent ? parent.width : 600
            implicitHeight: sheet.windowHeight * 0.9 - 24
            height: implicitHeight

            ColumnLayout {
                anchors.fill: parent
                anchors.bottomMargin: 12
                spacing: 8

                // Header.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 12
                    spacing: 10
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 12
                        color: AppTheme.alpha(AppTheme.success, 0.12)
                        AppIcon { anchors.centerIn: parent; name: "shopping_cart"; size: 22; color: AppTheme.success }
                    }
                    Label {
                        objectName: "purchaseSheetTitle"
                        Layout.fillWidth: true
                        text: sheet.model ? sheet.model.title : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppIconButton {
                        objectName: "purchaseSheetClose"
                        iconName: "close"
                        toolTip: "إغلاق"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                }

                AppTabBar {
                    id: tabs
                    objectName: "purchaseSheetTabs"
                    Layout.fillWidth: true
                    accent: AppTheme.success
                    currentIndex: sheet.currentTab
                    onCurrentIndexChanged: sheet.currentTab = currentIndex
                    AppTabButton { objectName: "tabProducts"; text: "بيانات المنتج" }
                    AppTabButton { objectName: "tabCart"; text: "المنتجات المضافة" }
                    AppTabButton { objectName: "tabCheckout"; text: "بيانات الدفع" }
                }

                // The three pages side by side, one at a time, changed by the
                // tabs or by a swipe. A list rather than a SwipeView: right to
                // left, a SwipeView jumps to another page when resized.
                ListView {
                    id: pages
                    objectName: "purchaseSheetPages"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    preferredHighlightBegin: 0
                    preferredHighlightEnd: width
                    highlightMoveDuration: 250
                    boundsBehavior: Flickable.StopAtBounds
                    cacheBuffer: width * 3
                    currentIndex: sheet.currentTab
                    onCurrentIndexChanged: sheet.currentTab = currentIndex
                    // After a change of size, once the pages have taken it, the
                    // current one stands in place again.
                    Timer {
                        id: realign
                        interval: 0
                        onTriggered: pages.positionViewAtIndex(pages.currentIndex, ListView.Beginning)
                    }
                    onWidthChanged: realign.restart()
                    onHeightChanged: realign.restart()
                    model: ObjectModel {
                        PurchaseProductsTab {
                            width: pages.width
                            height: pages.height
                            model: sheet.model
                            onProductPicked: (product) => sheet.openQuantityDialog(product)
                            onNewProductAsked: (name) => sheet.openNewProductForm(name)
                            onScanAsked: sheet.scanIntoSearch()
                        }
                        PurchaseCartTab {
                            width: pages.width
                            height: pages.height
                            model: sheet.model
                            onLineEditAsked: (title, startText, kind, line) => sheet.openEditDialog(title, startText, kind, line)
                        }
                        PurchaseCheckoutTab {
                            width: pages.width
                            height: pages.height
                            cart: sheet.model
                            currencySymbol: sheet.currencySymbol
                        }
                    }
                }
            }
        }
    }

    Component {
        id: quantityDialog
        PurchaseQuantityDialog { model: sheet.model }
    }

    Component {
        id: editDialog
        PurchaseLineEditDialog { model: sheet.model }
    }

    // ---- new-product form -------------------------------------------------------------------------
    Component {
        id: newProductSheet
        AppBottomSheet {
            id: formSheet
            objectName: "newProductSheet"
            property string startName
            content: Component {
                Item {
                    id: form
                    readonly property bool wide: sheet.wideWindow
                    property var expiryDate: null
                    property purchaseProductForm values

                    width: parent ? parent.width : 600
                    implicitHeight: sheet.windowHeight * 0.88 - 24
                    height: implicitHeight

                    function fillFrom(name: string): void {
                        const found = sheet.model ? sheet.model.formFromProduct(name) : null
                        if (found === null || found === undefined)
                            return
                        const filled = found
                        categoryField.text = filled.category
                        unitField.text = filled.unit
                        subUnitField.text = filled.subUnitName
                        costField.text = SmartFormatter.formatEdit(filled.costPrice)
                        retailField.text = SmartFormatter.formatEdit(filled.price)
                        barcodeField.text = filled.barcode
                        factorField.text = SmartFormatter.formatEdit(filled.conversionFactor)
                        halfField.text = filled.priceHalfWholesale === null ? "" : SmartFormatter.formatEdit(filled.priceHalfWholesale)
                        wholesaleField.text = filled.priceWholesale === null ? "" : SmartFormatter.formatEdit(filled.priceWholesale)
                    }

                    function submit(updateExisting: bool): void {
                        if (!sheet.model)
                            return
                        values.name = nameField.text
                        values.category = categoryField.text
                        values.unit = unitField.text
                        values.costPrice = sheet.formNumber(costField.text)
                        values.price = sheet.formNumber(retailField.text)
                        values.priceHalfWholesale = sheet.formNumber(halfField.text)
                        values.priceWholesale = sheet.formNumber(wholesaleField.text)
                        values.subUnitName = subUnitField.text
                        values.conversionFactor = sheet.formNumber(factorField.text)
                        values.quantity = sheet.formNumber(quantityField.text)
                        values.barcode = barcodeField.text
                        values.expiryDate = form.expiryDate
                        values.customAlertThreshold = sheet.formNumber(thresholdField.text)
                        sheet.model.submitNewProduct(values, updateExisting)
                    }

                    function pickExpiry(): void {
                        const today = new Date()
                        today.setHours(0, 0, 0, 0)
                        AppDatePickers.pickDate(form, { minimumDate: today, maximumDate: new Date(2100, 0, 1),
                                                        initialDate: form.expiryDate ? form.expiryDate : today,
                                                        title: "تاريخ الصلاحية" },
                                                function (date) { form.expiryDate = date })
                    }

                    Connections {
                        target: sheet.model
                        // A product of that name is stored: ask whether to update it.
                        function onExistingProductQuestion(message: string) {
                            const question = DialogHelper.buildConfirmationDialog(form, message) as AppDialog
                            if (!question)
                                return
                            question.resolved.connect(function (result) {
                                if (result === true)
                                    form.submit(true)
                            })
                            question.open()
                        }
                        function onNewProductAdded() { AppBottomSheets.close(true) }
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.bottomMargin: 16
                        spacing: 10

                        // Fixed top.
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 12
                            spacing: 10
                            Rectangle {
                                width: 40
                                height: 40
                                radius: 12
                                color: AppTheme.alpha(AppTheme.success, 0.12)
                                AppIcon { anchors.centerIn: parent; name: "add_shopping_cart"; size: 22; color: AppTheme.success }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    text: "إضافة منتج جديد يدوياً"
                                    font.pixelSize: AppTheme.fontTitle
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: "أدخل بيانات المنتج للشراء وأضفه إلى الفاتورة مباشرة"
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.textSecondary
                                }
                            }
                            AppIconButton {
                                objectName: "newProductClose"
                                iconName: "close"
                                toolTip: "إغلاق"
                                onClicked: AppDialogs.closeTopDialog()
                            }
                        }

                        Flickable {
                            id: formScroll
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            contentWidth: width
                            contentHeight: formColumn.implicitHeight + 8
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar { }

                            ColumnLayout {
                                id: formColumn
                                x: 20
                                width: formScroll.width - 40
                                spacing: 12

                                SectionTitle { text: "البيانات الأساسية للمنتج" }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: form.wide ? 4 : 1
                                    columnSpacing: 10
                                    rowSpacing: 10
                                    PremiumAutocompleteField {
                                        id: nameField
                                        objectName: "newProductName"
                                        Layout.fillWidth: true
                                        Layout.columnSpan: form.wide ? 2 : 1
                                        Layout.preferredWidth: 2
                                        label: "اسم المنتج *"
                                        iconName: "inventory_2"
                                        text: formSheet.startName
                                        options: sheet.model ? sheet.model.matchingNames(nameField.text, 50) : []
                                        onSelected: (option) => form.fillFrom(option)
                                    }
                                    PremiumAutocompleteField {
                                        id: categoryField
                                        objectName: "newProductCategory"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "التصنيف *"
                                        iconName: "category"
                                        options: sheet.model ? sheet.model.categorySuggestions : []
                                    }
                                    PremiumAutocompleteField {
                                        id: unitField
                                        objectName: "newProductUnit"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "الوحدة* (قطعة، لتر، كيلو)"
                                        iconName: "straighten"
                                        options: sheet.model ? sheet.model.unitSuggestions : []
                                    }
                                }

                                SectionTitle { text: "أسعار البيع للقطعة/الوحدة" }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: form.wide ? 4 : 1
                                    columnSpacing: 10
                                    rowSpacing: 10
                                    NumberField {
                                        id: costField
                                        objectName: "newProductCost"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: form.wide ? "سعر التكلفة *" : "سعر الشراء *"
                                    }
                                    NumberField {
                                        id: retailField
                                        objectName: "newProductPrice"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "سعر بيع التجزئة *"
                                    }
                                    NumberField {
                                        id: halfField
                                        objectName: "newProductHalfWholesale"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "سعر بيع نصف الجملة"
                                    }
                                    NumberField {
                                        id: wholesaleField
                                        objectName: "newProductWholesale"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "سعر بيع الجملة"
                                    }
                                }

                                SectionTitle { text: "التعبئة والكمية والصلاحية" }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: form.wide ? 3 : 1
                                    columnSpacing: 10
                                    rowSpacing: 10
                                    AppTextField {
                                        id: subUnitField
                                        objectName: "newProductSubUnit"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: form.wide ? "اسم الوحدة الكبرى (كرتونة)" : "اسم الوحدة الكبرى (كرتونة، صندوق)"
                                    }
                                    NumberField {
                                        id: factorField
                                        objectName: "newProductFactor"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "معامل التحويل (عدد الوحدات بالكرتونة)"
                                    }
                                    NumberField {
                                        id: quantityField
                                        objectName: "newProductQuantity"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "الكمية *"
                                    }
                                }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: form.wide ? 2 : 1
                                    columnSpacing: 10
                                    rowSpacing: 10
                                    AppTextField {
                                        id: barcodeField
                                        objectName: "newProductBarcode"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "الباركود (اختياري)"
                                        AppIconButton {
                                            objectName: "newProductScan"
                                            parent: barcodeField.field
                                            anchors.right: parent.right
                                            anchors.rightMargin: 6
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 34
                                            height: 34
                                            iconName: "qr_code_scanner"
                                            iconSize: 20
                                            iconColor: AppTheme.accent
                                            toolTip: "مسح الباركود"
                                            focusPolicy: Qt.NoFocus
                                            onClicked: sheet.scanBarcode(form, function (code) { barcodeField.text = code })
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        spacing: 6
                                        Label {
                                            text: "تاريخ الصلاحية (اختياري)"
                                            font.pixelSize: AppTheme.fontSmall
                                            font.weight: Font.Bold
                                            color: AppTheme.textSecondary
                                        }
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: 6
                                            AbstractButton {
                                                id: expiryBox
                                                objectName: "newProductExpiry"
                                                Layout.fillWidth: true
                                                implicitHeight: 48
                                                hoverEnabled: true
                                                onClicked: form.pickExpiry()
                                                background: Rectangle {
                                                    radius: AppTheme.radiusSm
                                                    color: expiryBox.hovered ? AppTheme.hover : AppTheme.inputFill
                                                }
                                                contentItem: RowLayout {
                                                    spacing: 8
                                                    AppIcon { Layout.leftMargin: 14; name: "event"; size: 18; color: AppTheme.accent }
                                                    Label {
                                                        Layout.fillWidth: true
                                                        text: form.expiryDate ? SmartFormatter.formatDate(form.expiryDate) : "لم يتم التحديد"
                                                        horizontalAlignment: Text.AlignLeft
                                                        font.pixelSize: AppTheme.fontBody
                                                        color: form.expiryDate ? AppTheme.textPrimary : AppTheme.textSecondary
                                                    }
                                                }
                                            }
                                            AppIconButton {
                                                objectName: "newProductExpiryClear"
                                                visible: form.expiryDate !== null
                                                iconName: "close"
                                                iconColor: AppTheme.danger
                                                toolTip: "مسح"
                                                onClicked: form.expiryDate = null
                                            }
                                        }
                                    }
                                }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: form.wide ? 2 : 1
                                    columnSpacing: 10
                                    NumberField {
                                        id: thresholdField
                                        objectName: "newProductThreshold"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "تنبيه المخزون المخصص (اختياري)"
                                    }
                                    Item {
                                        visible: form.wide
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                    }
                                }
                            }
                        }

                        // Fixed buttons.
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 20
                            spacing: 12
                            AppButton {
                                objectName: "cancelButton"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                variant: "outlined"
                                accent: AppTheme.textSecondary
                                text: "إلغاء"
                                onClicked: AppDialogs.closeTopDialog()
                            }
                            AppButton {
                                objectName: "addNewProductButton"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 2
                                accent: AppTheme.success
                                iconName: "add_shopping_cart"
                                text: "إضافة منتج جديد للسلة"
                                onClicked: form.submit(false)
                            }
                        }
                    }
                }
            }
        }
    }
}
