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
    readonly property color green: "#10B981"
    // The new-product form lays its fields side by side from this width.
    readonly property bool wideWindow: windowWidth >= 650
    // The open tab: 0 products, 1 cart, 2 checkout.
    property int currentTab: 0

    function money(value: real): string {
        return SmartFormatter.money(value, currencySymbol)
    }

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

    // One edit of a cart line; an empty text or a value out of range
    // changes nothing.
    function applyEdit(kind: string, line: int, text: string): void {
        if (!model || String(text).trim().length === 0)
            return
        const value = typedNumber(text)
        switch (kind) {
        case "quantity": model.setLineQuantity(line, value); break
        case "cost": model.setLineCostPrice(line, value); break
        case "price": model.setLinePrice(line, value); break
        case "half": model.setLinePriceHalfWholesale(line, value); break
        case "wholesale": model.setLinePriceWholesale(line, value); break
        }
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

    function pickInvoiceDate(): QtObject {
        return AppDatePickers.pickDate(sheet.contentItemLoaded, {
            minimumDate: new Date(2000, 0, 1), maximumDate: new Date(2100, 0, 1),
            initialDate: model.invoiceDate, accent: green, title: "تاريخ الفاتورة"
        }, function (date) {
            if (sheet.model)
                sheet.model.invoiceDate = date
        })
    }

    content: body
    Component.onCompleted: if (model) model.beginSheet()

    // A number field: digits (Arabic ones too) with at most one point.
    component NumberField: AppTextField {
        validator: RegularExpressionValidator {
            regularExpression: /^[0-9٠-٩۰-۹]*[.٫]?[0-9٠-٩۰-۹]*$/
        }
        inputMethodHints: Qt.ImhFormattedNumbersOnly
    }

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
                        color: AppTheme.alpha(sheet.green, 0.12)
                        AppIcon { anchors.centerIn: parent; name: "shopping_cart"; size: 22; color: sheet.green }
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
                    accent: sheet.green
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

                    Item {
                        id: productsPage
                        width: pages.width
                        height: pages.height

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            anchors.topMargin: 8
                            spacing: 10

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8

                                TextField {
                                    id: searchField
                                    objectName: "purchaseSearchField"
                                    Layout.fillWidth: true
                                    implicitHeight: 48
                                    readonly property real endSpace: 10 + scanButton.width + (clearSearch.visible ? clearSearch.width : 0)
                                    placeholderText: "ابحث بالاسم أو الباركود..."
                                    text: sheet.model ? sheet.model.searchController : ""
                                    onTextEdited: if (sheet.model) sheet.model.searchController = searchField.text
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textPrimary
                                    placeholderTextColor: AppTheme.textSecondary
                                    horizontalAlignment: TextInput.AlignLeft
                                    verticalAlignment: TextInput.AlignVCenter
                                    // The start (the search icon) is on the right.
                                    leftPadding: LayoutMirroring.enabled ? endSpace : 42
                                    rightPadding: LayoutMirroring.enabled ? 42 : endSpace
                                    background: Rectangle {
                                        radius: AppTheme.radiusSm
                                        color: AppTheme.inputFill
                                        border.width: searchField.activeFocus ? 1.5 : 0
                                        border.color: sheet.green
                                    }
                                    AppIcon {
                                        anchors.left: parent.left
                                        anchors.leftMargin: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "search"
                                        size: 20
                                        color: AppTheme.textSecondary
                                    }
                                    Row {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 4
                                        anchors.verticalCenter: parent.verticalCenter
                                        AppIconButton {
                                            id: clearSearch
                                            objectName: "purchaseSearchClear"
                                            visible: searchField.text.length > 0
                                            width: 34
                                            height: 34
                                            iconName: "close"
                                            iconSize: 18
                                            focusPolicy: Qt.NoFocus
                                            onClicked: if (sheet.model) sheet.model.searchController = ""
                                        }
                                        AppIconButton {
                                            id: scanButton
                                            objectName: "purchaseScanButton"
                                            width: 34
                                            height: 34
                                            iconName: "qr_code_scanner"
                                            iconSize: 20
                                            iconColor: AppTheme.accent
                                            toolTip: "مسح الباركود"
                                            focusPolicy: Qt.NoFocus
                                            onClicked: sheet.scanIntoSearch()
                                        }
                                    }
                                }

                                AppIconButton {
                                    objectName: "newProductButton"
                                    width: 48
                                    height: 48
                                    filled: true
                                    iconName: "add_box"
                                    iconColor: sheet.green
                                    toolTip: "منتج جديد"
                                    onClicked: sheet.openNewProductForm(searchField.text)
                                }
                            }

                            Item {
                                Layout.fillWidth: true
                                Layout.fillHeight: true

                                ListShimmer {
                                    anchors.fill: parent
                                    visible: sheet.model !== null && sheet.model.isLoading && productList.count === 0
                                    itemHeight: 56
                                    itemCount: 5
                                }

                                Column {
                                    objectName: "noMatchingProducts"
                                    anchors.centerIn: parent
                                    spacing: 10
                                    visible: sheet.model !== null && !sheet.model.isLoading && productList.count === 0
                                    AppIcon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: "search_off"
                                        size: 56
                                        color: AppTheme.textDisabled
                                    }
                                    Label {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "لا توجد منتجات مطابقة"
                                        font.pixelSize: AppTheme.fontBodyLarge
                                        color: AppTheme.textSecondary
                                    }
                                }

                                ListView {
                                    id: productList
                                    objectName: "purchaseProductList"
                                    anchors.fill: parent
                                    clip: true
                                    reuseItems: true
                                    boundsBehavior: Flickable.StopAtBounds
                                    model: sheet.model ? sheet.model.filteredProducts : null
                                    ScrollBar.vertical: ScrollBar { }
                                    delegate: ItemDelegate {
                                        id: productRow
                                        required property int index
                                        required property productModel product
                                        required property string name
                                        required property string category
                                        required property double costPrice

                                        objectName: "purchaseProduct_" + index
                                        width: ListView.view ? ListView.view.width : 400
                                        implicitHeight: 62
                                        hoverEnabled: true
                                        leftPadding: 12
                                        rightPadding: 12
                                        onClicked: sheet.openQuantityDialog(productRow.product)

                                        background: Rectangle {
                                            color: productRow.down ? AppTheme.selection : productRow.hovered ? AppTheme.hover : "transparent"
                                            Rectangle {
                                                anchors.bottom: parent.bottom
                                                width: parent.width
                                                height: 1
                                                color: AppTheme.divider
                                            }
                                        }
                                        contentItem: RowLayout {
                                            spacing: 10
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 2
                                                Label {
                                                    Layout.fillWidth: true
                                                    text: productRow.name
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    horizontalAlignment: Text.AlignLeft
                                                    font.pixelSize: AppTheme.fontBody
                                                    font.weight: Font.Bold
                                                    color: AppTheme.textPrimary
                                                }
                                                Label {
                                                    Layout.fillWidth: true
                                                    text: productRow.category + " | التكلفة: " + SmartFormatter.format(productRow.costPrice)
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    horizontalAlignment: Text.AlignLeft
                                                    font.pixelSize: AppTheme.fontSmall
                                                    color: AppTheme.textSecondary
                                                }
                                            }
                                            AppIcon { name: "add_circle_outline"; size: 24; color: sheet.green }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Item {
                        id: cartPage
                        width: pages.width
                        height: pages.height

                        Column {
                            objectName: "emptyPurchaseCart"
                            anchors.centerIn: parent
                            spacing: 8
                            visible: cartList.count === 0
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "shopping_basket"
                                size: 64
                                color: AppTheme.textDisabled
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "السلة فارغة"
                                font.pixelSize: AppTheme.fontTitle
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "قم بإضافة منتجات من التبويب الأول"
                                font.pixelSize: AppTheme.fontBody
                                color: AppTheme.textSecondary
                            }
                        }

                        ListView {
                            id: cartList
                            objectName: "purchaseCartList"
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            anchors.topMargin: 8
                            clip: true
                            spacing: 10
                            bottomMargin: 12
                            boundsBehavior: Flickable.StopAtBounds
                            model: sheet.model ? sheet.model.cartItems : null
                            ScrollBar.vertical: ScrollBar { }
                            delegate: Rectangle {
                                id: card
                                required property int index
                                required property string name
                                required property string quantityText
                                required property double quantity
                                required property double costPrice
                                required property double price
                                required property double priceHalfWholesale
                                required property double priceWholesale
                                required property double lineTotal

                                objectName: "cartLine_" + index
                                width: ListView.view ? ListView.view.width : 500
                                implicitHeight: cardColumn.implicitHeight + 24
                                radius: AppTheme.radiusCard
                                color: AppTheme.card
                                border.width: 1
                                border.color: AppTheme.border

                                ColumnLayout {
                                    id: cardColumn
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 10

                                    RowLayout {
                                        Layout.fillWidth: true
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Label {
                                                Layout.fillWidth: true
                                                text: card.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                horizontalAlignment: Text.AlignLeft
                                                font.pixelSize: AppTheme.fontBodyLarge
                                                font.weight: Font.Bold
                                                color: AppTheme.textPrimary
                                            }
                                            Label {
                                                objectName: "lineTotal"
                                                text: "الإجمالي: " + SmartFormatter.format(card.lineTotal)
                                                font.pixelSize: AppTheme.fontSmall
                                                font.weight: Font.Bold
                                                color: sheet.green
                                            }
                                        }
                                        AppIconButton {
                                            objectName: "removeLineButton"
                                            iconName: "delete_outline"
                                            iconColor: AppTheme.danger
                                            toolTip: "حذف"
                                            onClicked: if (sheet.model) sheet.model.removeFromCart(card.index)
                                        }
                                    }

                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 10
                                        ValueBox {
                                            objectName: "editQuantity"
                                            Layout.fillWidth: true
                                            Layout.preferredWidth: 1
                                            caption: "الكمية"
                                            value: card.quantityText
                                            onClicked: sheet.openEditDialog("تعديل الكمية", SmartFormatter.formatEdit(card.quantity), "quantity", card.index)
                                        }
                                        ValueBox {
                                            objectName: "editCost"
                                            Layout.fillWidth: true
                                            Layout.preferredWidth: 1
                                            caption: "سعر التكلفة"
                                            value: SmartFormatter.format(card.costPrice)
                                            onClicked: sheet.openEditDialog("سعر التكلفة", SmartFormatter.formatEdit(card.costPrice), "cost", card.index)
                                        }
                                    }

                                    Rectangle {
                                        Layout.fillWidth: true
                                        implicitHeight: pricesColumn.implicitHeight + 20
                                        radius: AppTheme.radiusSm
                                        color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.03) : "#F8FAFC"
                                        border.width: 1
                                        border.color: AppTheme.border
                                        ColumnLayout {
                                            id: pricesColumn
                                            x: 10
                                            y: 10
                                            width: parent.width - 20
                                            spacing: 8
                                            Label {
                                                text: "أسعار البيع"
                                                font.pixelSize: AppTheme.fontSmall
                                                font.weight: Font.Bold
                                                color: AppTheme.textSecondary
                                            }
                                            RowLayout {
                                                Layout.fillWidth: true
                                                spacing: 8
                                                PriceChip {
                                                    objectName: "editPrice"
                                                    caption: "تجزئة ★"
                                                    tint: "#2196F3"
                                                    amount: card.price
                                                    onClicked: sheet.openEditDialog("سعر بيع التجزئة", SmartFormatter.formatEdit(card.price), "price", card.index)
                                                }
                                                PriceChip {
                                                    objectName: "editHalfWholesale"
                                                    caption: "نصف جملة"
                                                    tint: "#9C27B0"
                                                    amount: card.priceHalfWholesale
                                                    onClicked: sheet.openEditDialog("سعر بيع نصف الجملة", SmartFormatter.formatEdit(card.priceHalfWholesale), "half", card.index)
                                                }
                                                PriceChip {
                                                    objectName: "editWholesale"
                                                    caption: "جملة"
                                                    tint: AppTheme.teal
                                                    amount: card.priceWholesale
                                                    onClicked: sheet.openEditDialog("سعر بيع الجملة", SmartFormatter.formatEdit(card.priceWholesale), "wholesale", card.index)
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Flickable {
                        id: checkout
                        width: pages.width
                        height: pages.height
                        readonly property NewPurchaseSheetModel cart: sheet.model
                        readonly property string paymentType: cart && cart.paymentType ? String(cart.paymentType) : ""
                        contentWidth: width
                        contentHeight: checkoutColumn.implicitHeight + 24
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar { }

                        ColumnLayout {
                            id: checkoutColumn
                            x: 16
                            y: 8
                            width: checkout.width - 32
                            spacing: 14

                            // Invoice date.
                            AbstractButton {
                                id: dateBox
                                objectName: "invoiceDateBox"
                                Layout.fillWidth: true
                                implicitHeight: 58
                                hoverEnabled: true
                                onClicked: sheet.pickInvoiceDate()
                                background: Rectangle {
                                    radius: AppTheme.radiusSm
                                    color: dateBox.hovered ? AppTheme.hover : AppTheme.inputFill
                                }
                                contentItem: RowLayout {
                                    spacing: 10
                                    AppIcon { Layout.leftMargin: 14; name: "calendar_today"; size: 20; color: sheet.green }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label {
                                            Layout.fillWidth: true
                                            text: "تاريخ الفاتورة"
                                            horizontalAlignment: Text.AlignLeft
                                            font.pixelSize: AppTheme.fontSmall
                                            color: AppTheme.textSecondary
                                        }
                                        Label {
                                            objectName: "invoiceDateText"
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignLeft
                                            text: checkout.cart ? SmartFormatter.formatDate(checkout.cart.invoiceDate) : ""
                                            font.pixelSize: AppTheme.fontBodyLarge
                                            font.weight: Font.Bold
                                            color: AppTheme.textPrimary
                                        }
                                    }
                                    AppIcon { Layout.rightMargin: 14; name: "edit_calendar"; size: 18; color: AppTheme.textSecondary }
                                }
                            }

                            AppTextField {
                                id: invoiceNumber
                                objectName: "invoiceNumberField"
                                Layout.fillWidth: true
                                label: "رقم الفاتورة (اختياري)"
                                iconName: "tag"
                                text: checkout.cart ? checkout.cart.invoiceNumberController : ""
                                onTextEdited: if (checkout.cart) checkout.cart.invoiceNumberController = invoiceNumber.text
                            }

                            // Payment.
                            SectionTitle { text: "طريقة الدفع" }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Repeater {
                                    model: [{ code: "cash", label: "نقداً", icon: "payments" },
                                            { code: "credit", label: "آجل", icon: "schedule" },
                                            { code: "partial", label: "جزئي", icon: "pie_chart_outline" }]
                                    delegate: AbstractButton {
                                        id: payCard
                                        required property var modelData
                                        readonly property bool chosen: checkout.paymentType === modelData.code
                                        objectName: "payment_" + modelData.code
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        implicitHeight: 72
                                        hoverEnabled: true
                                        onClicked: if (checkout.cart) checkout.cart.paymentType = payCard.modelData.code
                                        background: Rectangle {
                                            radius: AppTheme.radiusSm
                                            color: payCard.chosen ? AppTheme.alpha(sheet.green, 0.08)
                                                 : payCard.hovered ? AppTheme.hover : AppTheme.card
                                            border.width: payCard.chosen ? 2 : 1
                                            border.color: payCard.chosen ? sheet.green : AppTheme.border
                                        }
                                        contentItem: Column {
                                            spacing: 4
                                            topPadding: 10
                                            AppIcon {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                name: payCard.modelData.icon
                                                size: 24
                                                color: payCard.chosen ? sheet.green : AppTheme.textSecondary
                                            }
                                            Label {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                text: payCard.modelData.label
                                                font.pixelSize: AppTheme.fontBody
                                                font.weight: payCard.chosen ? Font.Bold : Font.Medium
                                                color: payCard.chosen ? sheet.green : AppTheme.textPrimary
                                            }
                                        }
                                    }
                                }
                            }

                            NumberField {
                                id: paidField
                                objectName: "paidAmountField"
                                visible: checkout.paymentType === "partial"
                                Layout.fillWidth: true
                                label: "المبلغ المدفوع"
                                iconName: "price_check"
                                text: checkout.cart ? checkout.cart.paidAmountController : ""
                                onTextEdited: {
                                    if (!checkout.cart)
                                        return
                                    checkout.cart.paidAmountController = paidField.text
                                    checkout.cart.paidAmount = sheet.typedNumber(paidField.text)
                                }
                            }

                            Rectangle {
                                objectName: "paymentMethodBox"
                                visible: checkout.paymentType === "cash" || checkout.paymentType === "partial"
                                Layout.fillWidth: true
                                implicitHeight: methodColumn.implicitHeight + 24
                                radius: AppTheme.radiusSm
                                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.03) : "#F8FAFC"
                                border.width: 1
                                border.color: AppTheme.border
                                ColumnLayout {
                                    id: methodColumn
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 10
                                    Label {
                                        text: "طريقة السداد / الدفع للمورد"
                                        font.pixelSize: AppTheme.fontSmall
                                        font.weight: Font.Bold
                                        color: AppTheme.textSecondary
                                    }
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        Repeater {
                                            model: checkout.cart ? checkout.cart.paymentMethods : []
                                            delegate: AppChip {
                                                required property string modelData
                                                objectName: "method_" + modelData
                                                implicitHeight: 34
                                                accent: sheet.green
                                                text: modelData
                                                selected: checkout.cart !== null && checkout.cart.paymentMethod === modelData
                                                onClicked: if (checkout.cart) checkout.cart.choosePaymentMethod(modelData)
                                            }
                                        }
                                    }
                                    AppTextField {
                                        id: methodField
                                        objectName: "paymentMethodField"
                                        Layout.fillWidth: true
                                        label: "طريقة السداد / التفاصيل"
                                        placeholderText: "مثال: نقداً من الخزينة، تحويل بنكي الأهلي، فودافون كاش..."
                                        iconName: "account_balance_wallet"
                                        text: checkout.cart ? checkout.cart.paymentMethodController : ""
                                        onTextEdited: if (checkout.cart) checkout.cart.paymentMethodController = methodField.text
                                    }
                                }
                            }

                            // Discount.
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                NumberField {
                                    id: discountField
                                    objectName: "discountField"
                                    Layout.fillWidth: true
                                    label: "الخصم"
                                    iconName: "local_offer"
                                    text: checkout.cart ? checkout.cart.discountController : ""
                                    onTextEdited: {
                                        if (!checkout.cart)
                                            return
                                        checkout.cart.discountController = discountField.text
                                        checkout.cart.discountValue = sheet.typedNumber(discountField.text)
                                    }
                                }
                                Rectangle {
                                    Layout.alignment: Qt.AlignBottom
                                    implicitWidth: 132
                                    implicitHeight: 48
                                    radius: AppTheme.radiusSm
                                    color: AppTheme.inputFill
                                    Row {
                                        anchors.fill: parent
                                        anchors.margins: 4
                                        Repeater {
                                            model: [{ percent: false, label: sheet.currencySymbol }, { percent: true, label: "%" }]
                                            delegate: AbstractButton {
                                                id: toggle
                                                required property var modelData
                                                readonly property bool chosen: checkout.cart !== null
                                                                               && checkout.cart.isPercentDiscount === modelData.percent
                                                objectName: modelData.percent ? "discountPercent" : "discountAmount"
                                                width: 62
                                                height: 40
                                                onClicked: if (checkout.cart) checkout.cart.isPercentDiscount = toggle.modelData.percent
                                                background: Rectangle {
                                                    radius: AppTheme.radiusXs
                                                    color: toggle.chosen ? sheet.green : "transparent"
                                                }
                                                contentItem: Label {
                                                    text: toggle.modelData.label
                                                    horizontalAlignment: Text.AlignHCenter
                                                    verticalAlignment: Text.AlignVCenter
                                                    font.pixelSize: AppTheme.fontBody
                                                    font.weight: Font.Bold
                                                    color: toggle.chosen ? "white" : AppTheme.textSecondary
                                                }
                                            }
                                        }
                                    }
                                }
                            }

                            // Notes.
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: notesColumn.implicitHeight + 24
                                radius: AppTheme.radiusSm
                                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.03) : "#F8FAFC"
                                border.width: 1
                                border.color: AppTheme.border
                                ColumnLayout {
                                    id: notesColumn
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 8
                                    RowLayout {
                                        Layout.fillWidth: true
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Label {
                                                text: "ملاحظات الفاتورة (اختياري)"
                                                font.pixelSize: AppTheme.fontBody
                                                font.weight: Font.Bold
                                                color: AppTheme.textPrimary
                                            }
                                            Label {
                                                text: "تظهر في أسفل الفاتورة عند الطباعة"
                                                font.pixelSize: AppTheme.fontCaption
                                                color: AppTheme.textSecondary
                                            }
                                        }
                                        AppIconButton {
                                            objectName: "clearNotesButton"
                                            visible: checkout.cart !== null && checkout.cart.notesController.length > 0
                                            iconName: "clear_all"
                                            iconColor: AppTheme.danger
                                            toolTip: "مسح"
                                            onClicked: checkout.cart.notesController = ""
                                        }
                                    }
                                    TextArea {
                                        id: notesField
                                        objectName: "notesField"
                                        Layout.fillWidth: true
                                        // One line, growing to two.
                                        Layout.preferredHeight: Math.min(Math.max(contentHeight, font.pixelSize * 1.6), font.pixelSize * 3.2)
                                                                + topPadding + bottomPadding
                                        wrapMode: TextEdit.Wrap
                                        placeholderText: "اكتب أي شروط توريد، رقم إذن الاستلام، أو ملاحظات الفاتورة..."
                                        text: checkout.cart ? checkout.cart.notesController : ""
                                        onTextChanged: if (checkout.cart && checkout.cart.notesController !== notesField.text) checkout.cart.notesController = notesField.text
                                        textFormat: TextEdit.PlainText
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: AppTheme.fontBody
                                        color: AppTheme.textPrimary
                                        placeholderTextColor: AppTheme.textSecondary
                                        horizontalAlignment: TextEdit.AlignLeft
                                        leftPadding: 12
                                        rightPadding: 12
                                        background: Rectangle {
                                            radius: AppTheme.radiusXs
                                            color: AppTheme.inputFill
                                            border.width: notesField.activeFocus ? 1.5 : 0
                                            border.color: sheet.green
                                        }
                                    }
                                    MouseHorizontalScroll {
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: 34
                                        flickable: quickNotes
                                        ListView {
                                            id: quickNotes
                                            objectName: "quickNotes"
                                            anchors.fill: parent
                                            orientation: ListView.Horizontal
                                            spacing: 8
                                            clip: true
                                            model: checkout.cart ? checkout.cart.quickNotes : []
                                            delegate: AppChip {
                                                required property string modelData
                                                objectName: "quickNote_" + modelData
                                                implicitHeight: 32
                                                text: "+ " + modelData
                                                onClicked: if (checkout.cart) checkout.cart.addQuickNote(modelData)
                                            }
                                        }
                                    }
                                }
                            }

                            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

                            // Summary.
                            SummaryRow {
                                objectName: "summarySubtotal"
                                caption: "الإجمالي"
                                value: checkout.cart ? sheet.money(checkout.cart.subtotal) : ""
                            }
                            SummaryRow {
                                objectName: "summaryDiscount"
                                visible: checkout.cart !== null && checkout.cart.totalDiscount > 0
                                caption: "الخصم"
                                value: checkout.cart ? SmartFormatter.ltr("- " + SmartFormatter.format(checkout.cart.totalDiscount)) + " "
                                                     + sheet.currencySymbol : ""
                                tint: AppTheme.orange
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                            SummaryRow {
                                objectName: "summaryNet"
                                caption: "الصافي"
                                value: checkout.cart ? sheet.money(checkout.cart.netTotal) : ""
                                tint: sheet.green
                                large: true
                            }
                            SummaryRow {
                                objectName: "summaryPaid"
                                visible: checkout.paymentType === "partial"
                                caption: "المدفوع:"
                                value: checkout.cart ? sheet.money(checkout.cart.paidAmount) : ""
                                tint: AppTheme.info
                            }
                            SummaryRow {
                                objectName: "summaryRemaining"
                                visible: checkout.paymentType === "partial"
                                caption: "المتبقي:"
                                value: checkout.cart ? sheet.money(checkout.cart.remainingAmount) : ""
                                tint: AppTheme.danger
                            }

                            AppButton {
                                objectName: "savePurchaseButton"
                                Layout.fillWidth: true
                                implicitHeight: 56
                                accent: sheet.green
                                iconName: "check"
                                text: "حفظ الفاتورة"
                                onClicked: if (checkout.cart) checkout.cart.save()
                            }
                        }
                    }
                    }
                }
            }
        }
    }

    // ---- products tab ---------------------------------------------------------------------------

    // ---- cart tab -------------------------------------------------------------------------------


    // One value of a cart line with an edit icon.
    component ValueBox: AbstractButton {
        id: box
        property string caption
        property string value
        implicitHeight: 58
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusSm
            color: box.hovered ? AppTheme.hover : AppTheme.inputFill
        }
        contentItem: RowLayout {
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                spacing: 2
                Label {
                    text: box.caption
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    Layout.fillWidth: true
                    text: box.value
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
            AppIcon { Layout.rightMargin: 12; name: "edit"; size: 18; color: AppTheme.accent }
        }
    }

    // A sale price of a cart line: its label, the price and an edit icon.
    component PriceChip: AbstractButton {
        id: chip
        property string caption
        property color tint: AppTheme.accent
        property real amount
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 54
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusXs
            color: AppTheme.alpha(chip.tint, chip.hovered ? 0.16 : 0.1)
            border.width: 1
            border.color: AppTheme.alpha(chip.tint, 0.3)
        }
        contentItem: Column {
            spacing: 2
            topPadding: 6
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: chip.caption
                font.pixelSize: AppTheme.fontCaption
                font.weight: Font.Bold
                color: chip.tint
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Label {
                    text: SmartFormatter.format(chip.amount)
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppIcon { name: "edit"; size: 13; color: chip.tint; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    // ---- checkout tab --------------------------------------------------------------------------

    component SummaryRow: RowLayout {
        id: summary
        property string caption
        property string value
        property color tint: AppTheme.textPrimary
        property bool large: false
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: summary.caption
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: summary.large ? AppTheme.fontTitle : AppTheme.fontBody
            font.weight: summary.large ? Font.Bold : Font.Medium
            color: AppTheme.textSecondary
        }
        Label {
            objectName: "value"
            text: summary.value
            font.pixelSize: summary.large ? AppTheme.fontTitleLarge : AppTheme.fontBody
            font.weight: Font.Bold
            color: summary.tint
        }
    }

    // ---- quantity dialog -------------------------------------------------------------------------
    Component {
        id: quantityDialog
        AppDialog {
            id: dialog
            objectName: "purchaseQuantityDialog"
            property productModel product

            maxWidth: sheet.windowWidth > 650 ? 550 : sheet.windowWidth * 0.9

            function add(): void {
                if (!sheet.model)
                    return
                if (sheet.model.addProductToCart(dialog.product, sheet.typedNumber(quantityField.text),
                                                 sheet.typedNumber(costField.text), sheet.typedNumber(retailField.text),
                                                 sheet.typedNumber(halfField.text), sheet.typedNumber(wholesaleField.text)))
                    dialog.close()
            }

            onOpened: quantityField.forceActiveFocus()

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: "إضافة منتج: " + dialog.product.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }

                Flickable {
                    id: quantityScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: fields.implicitHeight
                    contentWidth: width
                    contentHeight: fields.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { }
                    ColumnLayout {
                        id: fields
                        x: 24
                        width: quantityScroll.width - 48
                        spacing: 12
                        NumberField {
                            id: quantityField
                            objectName: "quantityField"
                            Layout.fillWidth: true
                            label: "الكمية المشتراة"
                            text: "1"
                            onAccepted: dialog.add()
                        }
                        NumberField {
                            id: costField
                            objectName: "costField"
                            Layout.fillWidth: true
                            label: "سعر التكلفة"
                            text: SmartFormatter.formatEdit(dialog.product.costPrice)
                            onAccepted: dialog.add()
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                        Label {
                            text: "أسعار البيع الجديدة:"
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                        NumberField {
                            id: retailField
                            objectName: "retailField"
                            Layout.fillWidth: true
                            label: "سعر بيع التجزئة *"
                            text: SmartFormatter.formatEdit(dialog.product.price)
                            onAccepted: dialog.add()
                        }
                        NumberField {
                            id: halfField
                            objectName: "halfWholesaleField"
                            Layout.fillWidth: true
                            label: "سعر بيع نصف الجملة"
                            text: SmartFormatter.formatEdit(dialog.product.priceHalfWholesale)
                            onAccepted: dialog.add()
                        }
                        NumberField {
                            id: wholesaleField
                            objectName: "wholesaleField"
                            Layout.fillWidth: true
                            label: "سعر بيع الجملة"
                            text: SmartFormatter.formatEdit(dialog.product.priceWholesale)
                            onAccepted: dialog.add()
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 24
                    Layout.topMargin: 4
                    spacing: 12
                    AppButton {
                        objectName: "cancelButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "addToCartButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        accent: sheet.green
                        iconName: "add_shopping_cart"
                        text: "إضافة للسلة"
                        onClicked: dialog.add()
                    }
                }
            }
        }
    }

    // ---- edit dialog of one value of a cart line -----------------------------------------------
    Component {
        id: editDialog
        AppDialog {
            id: dialog
            objectName: "purchaseLineEditDialog"
            property string title
            property string startText
            property string kind
            property int line: -1

            maxWidth: 380

            // "حفظ" or Enter: an empty text changes nothing; the dialog closes.
            function save(): void {
                sheet.applyEdit(dialog.kind, dialog.line, valueField.text)
                dialog.close()
            }

            onOpened: valueField.forceActiveFocus()

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: dialog.title
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                TextField {
                    id: valueField
                    objectName: "lineValueField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    implicitHeight: 60
                    text: dialog.startText
                    focus: true
                    validator: RegularExpressionValidator {
                        regularExpression: /^[0-9٠-٩۰-۹]*[.٫]?[0-9٠-٩۰-۹]*$/
                    }
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontHeadline
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    selectionColor: AppTheme.alpha(sheet.green, 0.35)
                    selectedTextColor: AppTheme.textPrimary
                    onAccepted: dialog.save()
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: AppTheme.inputFill
                        border.width: valueField.activeFocus ? 1.5 : 0
                        border.color: sheet.green
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 24
                    Layout.topMargin: 0
                    spacing: 12
                    AppButton {
                        objectName: "cancelButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "saveLineButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        accent: sheet.green
                        text: "حفظ"
                        onClicked: dialog.save()
                    }
                }
            }
        }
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
                                color: AppTheme.alpha(sheet.green, 0.12)
                                AppIcon { anchors.centerIn: parent; name: "add_shopping_cart"; size: 22; color: sheet.green }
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
                                accent: sheet.green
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
