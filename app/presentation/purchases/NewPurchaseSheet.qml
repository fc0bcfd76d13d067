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
// the tabs, the dialogs and the new-product form each have their own file.
AppBottomSheet {
    id: sheet
    objectName: "newPurchaseSheet"

    property NewPurchaseSheetModel model: null

    readonly property string currencySymbol: SmartFormatter.currencySymbol
    // The open tab: 0 products, 1 cart, 2 checkout.
    property int currentTab: 0

    // Work done here since the sheet opened, which leaving would throw away
    // (the next new purchase starts with an empty cart; an edit opened again
    // starts from the stored purchase): a line added, changed or removed, or
    // an entry of the checkout changed. A stored purchase opened and closed
    // unchanged loses nothing: its cart stays with the account as it was.
    property bool edited: false
    unsavedWork: edited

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

    // The barcode sheet: a code read, not empty, becomes the search text.
    function scanIntoSearch(): QtObject {
        return AppBottomSheets.show(sheet.contentItemLoaded, scannerComponent, function (code) {
            if (code !== undefined && code !== null && String(code).length > 0 && sheet.model)
                sheet.model.searchController = String(code)
        })
    }

    content: body
    Component.onCompleted: {
        if (model)
            model.beginSheet()
        // The sheet's own fresh state is no work.
        edited = false
    }

    Connections {
        target: sheet.model ? sheet.model.cartItems : null
        function onLinesChanged() { sheet.edited = true }
    }
    Connections {
        target: sheet.model
        function onInvoiceDateChanged() { sheet.edited = true }
        function onInvoiceNumberControllerChanged() { sheet.edited = true }
        function onPaymentTypeChanged() { sheet.edited = true }
        function onPaidAmountControllerChanged() { sheet.edited = true }
        function onPaymentMethodChanged() { sheet.edited = true }
        function onPaymentMethodControllerChanged() { sheet.edited = true }
        function onDiscountChanged() { sheet.edited = true }
        function onDiscountControllerChanged() { sheet.edited = true }
        function onNotesControllerChanged() { sheet.edited = true }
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
                anchors.bottomMargin: AppTheme.spacingMd
                spacing: AppTheme.spacingSm

                // Header.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingLgPlus
                    Layout.rightMargin: AppTheme.spacingMd
                    spacing: AppTheme.spacingSmPlus
                    Rectangle {
                        width: 40
                        height: 40
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(AppTheme.success, 0.12)
                        AppIcon { anchors.centerIn: parent; name: "shopping_cart"; size: AppTheme.iconSizeMd; color: AppTheme.success }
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
                    // The sheet's tab is the one shown. A swipe changes it; the
                    // list's own change of its current page when its size
                    // changes (right to left, it can step to the next page)
                    // does not: the tab's page is put back in place.
                    Component.onCompleted: currentIndex = sheet.currentTab
                    Connections {
                        target: sheet
                        function onCurrentTabChanged() {
                            if (pages.currentIndex !== sheet.currentTab)
                                pages.currentIndex = sheet.currentTab
                        }
                    }
                    onCurrentIndexChanged: {
                        if (moving)
                            sheet.currentTab = currentIndex
                        else if (currentIndex !== sheet.currentTab)
                            realign.restart()
                    }
                    onMovementEnded: sheet.currentTab = currentIndex
                    // After a change of size, once the pages have taken it, the
                    // tab's page stands in place again.
                    Timer {
                        id: realign
                        interval: 0
                        onTriggered: {
                            pages.forceLayout()
                            if (pages.moving)
                                return
                            if (pages.currentIndex !== sheet.currentTab)
                                pages.currentIndex = sheet.currentTab
                            const page = pages.itemAtIndex(sheet.currentTab)
                            if (page && pages.contentX !== page.x)
                                pages.contentX = page.x
                        }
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

    Component {
        id: newProductSheet
        PurchaseNewProductSheet { model: sheet.model }
    }
}
