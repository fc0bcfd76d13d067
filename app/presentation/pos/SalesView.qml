pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The point of sale, tab 1 of the main screen: the search field with the
// barcode, display and quick-sale buttons, the category chips, the products
// as a grid of cards or a list of rows, and the quick summary of the cart
// with the door to the cart sheet. Everything shown comes from
// SalesController and the settings; every control forwards to them or opens
// a sheet.
//
// What a barcode reader or a person types on this screen goes into the
// search field wherever the keyboard focus was left (KeyboardWedge): its
// Enter adds the product at once, a code without Enter once the search has
// settled; so does a reader's code typed in a sheet or dialog opened here
// outside its fields (the cart sheet, the sale's options), the keyboard
// staying in the sheet, and the notice says the product went into the cart
// behind it. A person's typing there lands in no field. A tap that hits no
// control takes the focus from the field.
FocusScope {
    id: view

    readonly property SalesController controller: Registry.get("SalesController") as SalesController
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property string layoutMode: settings ? settings.posLayoutMode : "grid3"
    // Room the main screen's floating tab bar covers at the bottom.
    property real bottomInset: 0

    // What the sheets opened from here work on.
    property productModel unitProduct
    property CartItem editingLine: null
    // The sheets and dialogs that other events close: the cart sheet after a
    // recorded sale, the post-sale options when the thermal receipt opens,
    // the quick-add sheet once its customer is stored.
    property AppBottomSheet cartSheet: null
    property AppDialog postSaleDialog: null
    property AppBottomSheet quickCustomerSheet: null
    // The sale and customer of the post-sale options.
    property saleModel completedSale
    property var completedCustomer: null

    focus: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // What the cards, rows, sheets and dialogs share with this screen; their
    // requests to open a sheet come back here.
    PosContext {
        id: context
        controller: view.controller
        settings: view.settings
        currencySymbol: view.currencySymbol
        onCartSheetRequested: view._showCartBottomSheet()
        onQuantitySheetRequested: (line) => view._showQuantityEditDialog(line)
        onPriceSheetRequested: (line) => view._showEditPriceDialog(line)
        onCustomerSearchRequested: view._showCustomerSearchSheet()
        onQuickCustomerRequested: view._showQuickAddCustomerDialog()
        onProductTapped: (product, fromList) => view.tapProduct(product, fromList)
    }

    // ---- sheets and dialogs ------------------------------------------------------
    // Shows a sheet and hands a point-of-sale content its sheet.
    function showSheet(content: Component, onClosed: var): AppBottomSheet {
        const sheet = AppBottomSheets.show(view, content, onClosed) as AppBottomSheet
        const made = sheet ? sheet.contentItemLoaded : null
        if (made && made.hasOwnProperty("hostSheet"))
            made.hostSheet = sheet
        return sheet
    }

    function _showCartBottomSheet(): QtObject {
        if (cartSheet)
            return cartSheet
        const sheet = showSheet(cartSheetComponent, undefined)
        cartSheet = sheet
        // Once it begins to close, the next request opens a new sheet (it
        // lingers a moment longer before it is destroyed). At the program's
        // end the screen may be gone before the sheet hides.
        if (sheet)
            sheet.aboutToHide.connect(function () {
                if (view && view.cartSheet === sheet)
                    view.cartSheet = null
            })
        return sheet
    }

    function _showQuantityEditDialog(line: CartItem): QtObject {
        editingLine = line
        return showSheet(quantitySheetComponent, undefined)
    }

    function _showEditPriceDialog(line: CartItem): QtObject {
        editingLine = line
        return showSheet(priceSheetComponent, undefined)
    }

    function _showCustomerSearchSheet(): QtObject {
        controller.customerSearchQuery = ""
        return showSheet(customerSearchComponent, undefined)
    }

    function _showQuickAddCustomerDialog(): QtObject {
        quickCustomerSheet = showSheet(quickCustomerComponent, undefined)
        return quickCustomerSheet
    }

    function _showDisplaySettingsBottomSheet(): QtObject {
        return showSheet(displaySheetComponent, undefined)
    }

    function _showQuickSaleBottomSheet(): QtObject {
        return showSheet(quickSaleComponent, undefined)
    }

    function _showUnitSelectionDialog(product: productModel): QtObject {
        unitProduct = product
        return showSheet(unitSheetComponent, function (choice) {
            if (choice === "small")
                view.controller.cart.addToCart(view.unitProduct, false)
            else if (choice === "larger")
                view.controller.cart.addLargerUnit(view.unitProduct)
        })
    }

    function _showPostSaleOptionsDialog(sale: saleModel, customer: var): QtObject {
        completedSale = sale
        completedCustomer = customer
        postSaleDialog = AppDialogs.open(view, postSaleComponent, {}) as AppDialog
        return postSaleDialog
    }

    function openBarcodeSheet(): QtObject {
        return AppBottomSheets.show(view, scannerSheetComponent, function (code) {
            if (code !== undefined && code !== null)
                view.controller.applyScannedBarcode(code)
        })
    }

    // A tap on a product's card (or, fromList, row).
    function tapProduct(product: productModel, fromList: bool): void {
        if (controller.cart.tapProduct(product, fromList) === "unitChoice")
            _showUnitSelectionDialog(product)
    }

    // The cart sheet opens when the controller asks (a stored sale taken into
    // the cart for editing), once this screen shows and its frame is drawn.
    function openCartIfAsked(): void {
        if (!controller || !controller.shouldOpenCart || !view.visible)
            return
        controller.shouldOpenCart = false
        cartOpener.restart()
    }

    Timer {
        id: cartOpener
        interval: 0
        onTriggered: view._showCartBottomSheet()
    }

    Component.onCompleted: openCartIfAsked()
    onVisibleChanged: openCartIfAsked()

    Connections {
        target: view.controller
        function onShouldOpenCartChanged() { view.openCartIfAsked() }
        function onBarcodeScannerRequested() { view.openBarcodeSheet() }
    }

    Connections {
        target: view.controller ? view.controller.documents : null
        function onCloseDialogRequested() {
            if (view.postSaleDialog)
                view.postSaleDialog.close()
        }
    }

    Connections {
        target: view.controller ? view.controller.checkout : null
        function onLossWarningRequested(totalCost: real, netSale: real) {
            DialogHelper.showLossWarningDialog(view, totalCost, netSale, function (answer) {
                view.controller.checkout.answerLossWarning(answer)
            })
        }
        function onSaleCompleted(sale: saleModel, customer: var) {
            if (view.cartSheet)
                view.cartSheet.close()
            if (view.visible)
                view._showPostSaleOptionsDialog(sale, customer)
        }
        function onQuickCustomerAdded() {
            if (view.quickCustomerSheet)
                view.quickCustomerSheet.close()
        }
    }


    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Keys that no text field took are typed into the search field; a tap
    // that hits no control takes the focus from it.
    KeyboardWedge {
        screen: view
        field: search.field
    }

    // A code a reader types over a sheet or dialog opened here goes into
    // the cart: the notice says it went behind the popup when the cart is
    // hidden there, and not when the popup on top is the cart sheet, which
    // shows the new line.
    Binding {
        target: view.controller
        property: "covered"
        value: AppDialogs.openCount > 0 && AppDialogs.topDialog() !== view.cartSheet
    }

    ResponsiveContent {
        anchors.fill: parent
        anchors.bottomMargin: view.bottomInset
        maxWidth: 1350

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            anchors.topMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingSmPlus

            // ---- header: search and the three (four) buttons ---------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm

                AppTextField {
                    id: search
                    objectName: "posSearchField"
                    // A reader's codes are typed here (KeyboardKeeper).
                    readonly property bool takesCodes: true
                    Layout.fillWidth: true
                    iconName: "search"
                    placeholderText: "ابحث عن منتج..."
                    clearButton: true
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: view.controller ? view.controller.searchText : ""
                    onTextEdited: view.controller.searchText = search.text
                    // Enter: the text as a barcode, at once, reported when missing.
                    // A code that was not added stays, selected: the next
                    // key or scan replaces it.
                    onAccepted: {
                        const code = search.text.trim()
                        if (code.length > 0)
                            view.controller.checkBarcodeAndAdd(code, true)
                        search.field.selectAll()
                    }
                }
                PosHeaderButton {
                    objectName: "posBarcodeButton"
                    iconName: "qr_code_scanner"
                    toolTip: "مسح باركود"
                    onClicked: view.controller.openBarcodeScanner()
                }
                PosHeaderButton {
                    objectName: "posDisplayButton"
                    iconName: "tune"
                    toolTip: "إعدادات العرض والترتيب"
                    onClicked: view._showDisplaySettingsBottomSheet()
                }
                PosHeaderButton {
                    objectName: "posQuickSaleButton"
                    iconName: "bolt"
                    iconColor: AppTheme.warning
                    toolTip: "بيع سريع (منتج غير مسجل)"
                    onClicked: view._showQuickSaleBottomSheet()
                }
            }

            // ---- category chips ----------------------------------------------------------
            MouseHorizontalScroll {
                Layout.fillWidth: true
                Layout.preferredHeight: 45
                flickable: chips
                ListView {
                    id: chips
                    objectName: "categoryStrip"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: AppTheme.spacingSm
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.categories : []
                    delegate: AppChip {
                        required property string modelData
                        objectName: "categoryChip"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        focusPolicy: Qt.NoFocus
                        text: modelData
                        selected: view.controller && view.controller.selectedCategory === modelData
                        onClicked: view.controller.selectedCategory = modelData
                    }
                }
            }

            // ---- products ----------------------------------------------------------------
            Item {
                id: productArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property int productCount: view.controller ? view.controller.filteredProducts.count : 0
                readonly property bool listLayout: view.layoutMode === "list"

                Column {
                    objectName: "posEmptyState"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: productArea.productCount === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search"
                        size: 80
                        color: AppTheme.textDisabled
                    }
                    Label {
                        text: "لم يتم العثور على منتجات"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                // Another search shows its products from the first, however
                // far the grid or the list was scrolled: told before the
                // products change, so that they come in at the top.
                Connections {
                    target: view.controller
                    function onProductSearchAboutToChange() {
                        grid.positionViewAtBeginning()
                        list.positionViewAtBeginning()
                    }
                }

                GridView {
                    id: grid
                    objectName: "productGrid"
                    readonly property int columns: view.controller
                                                    ? view.controller.gridColumns(view.layoutMode, view.Window.width) : 3
                    readonly property string mode: view.layoutMode
                    anchors.fill: parent
                    anchors.leftMargin: -6
                    anchors.rightMargin: -6
                    visible: !productArea.listLayout && productArea.productCount > 0
                    model: visible && view.controller ? view.controller.filteredProducts : null
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    cellWidth: Math.floor(width / columns)
                    cellHeight: Math.round(cellWidth * 0.5) + (mode === "grid2" ? 104 : mode === "grid4" ? 62 : 78)
                    bottomMargin: AppTheme.spacingMd
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: PosProductCard {
                        width: grid.cellWidth
                        height: grid.cellHeight
                        pos: context
                        layoutMode: grid.mode
                    }

                    ScrolledGridGuard { grid: grid }
                }

                ListView {
                    id: list
                    objectName: "productList"
                    anchors.fill: parent
                    visible: productArea.listLayout && productArea.productCount > 0
                    model: visible && view.controller ? view.controller.filteredProducts : null
                    clip: true
                    spacing: AppTheme.spacingMd
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    bottomMargin: AppTheme.spacingMd
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: PosProductRow {
                        width: list.width
                        pos: context
                    }
                }
            }

            // ---- quick summary of the cart -------------------------------------------------
            PosQuickSummary {
                objectName: "quickSummary"
                Layout.fillWidth: true
                Layout.bottomMargin: AppTheme.spacingSm
                visible: view.controller && view.controller.cart.cartItems.count > 0
                pos: context
            }
        }
    }

    // ---- sheets and dialogs -------------------------------------------------------
    Component {
        id: cartSheetComponent
        PosCartSheet { pos: context }
    }
    Component {
        id: quantitySheetComponent
        PosQuantitySheet { pos: context; line: view.editingLine }
    }
    Component {
        id: priceSheetComponent
        PosPriceSheet { pos: context; line: view.editingLine }
    }
    Component {
        id: customerSearchComponent
        PosCustomerSearchSheet { pos: context }
    }
    Component {
        id: quickCustomerComponent
        PosQuickCustomerSheet { pos: context }
    }
    Component {
        id: displaySheetComponent
        PosDisplaySettingsSheet { pos: context }
    }
    Component {
        id: quickSaleComponent
        PosQuickSaleSheet { pos: context }
    }
    Component {
        id: unitSheetComponent
        PosUnitChoiceSheet { pos: context; product: view.unitProduct }
    }
    Component {
        id: scannerSheetComponent
        BarcodeScannerSheet { }
    }
    Component {
        id: postSaleComponent
        PosPostSaleDialog { pos: context; sale: view.completedSale; customer: view.completedCustomer }
    }
}
