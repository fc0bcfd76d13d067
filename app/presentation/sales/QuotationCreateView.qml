pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// Where a quotation is written: a product search with category chips and
// barcode entry, a grid of product cards (a tap adds one), a summary bar,
// and the review sheet with the customer, the validity, the lines with
// their quantities and prices, and the save. Everything shown lives in the
// quotations controller of the saved quotations screen, so the search, the
// category and the lines are still there when the screen opens again.
Rectangle {
    id: view

    readonly property QuotationsController controller:
        scope.controller("QuotationsController") as QuotationsController
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property bool hasLines: controller !== null && controller.totalItems > 0
    readonly property int columns: width > 900 ? 5 : width > 600 ? 3 : 2

    // The line whose price the price dialog changes.
    property CartItem editedLine: null
    // The review sheet while it is open.
    property QtObject reviewSheet: null

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }


    function close(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // Back: with lines in the cart only after the question, which empties it.
    function goBack(): QtObject {
        if (!hasLines) {
            close()
            return null
        }
        return AppDialogs.confirmAction(view, "تنبيه", "هل أنت متأكد من الخروج؟ سيتم فقدان التغييرات.", "خروج",
                                        AppTheme.danger, function () {
                                            view.controller.clearCart()
                                            view.close()
                                        }, { icon: "warning" })
    }

    function _confirmClearCart(): QtObject {
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من حذف جميع المنتجات من السلة؟",
                                        function () { view.controller.clearCart() },
                                        { title: "تفريغ السلة", confirmText: "تفريغ", cancelText: "إلغاء" })
    }

    function _showCartBottomSheet(): QtObject {
        reviewSheet = AppBottomSheets.show(view, reviewSheetComponent)
        return reviewSheet
    }

    function _showEditPriceDialog(line: CartItem): QtObject {
        editedLine = line
        return AppDialogs.open(view, priceDialog, {})
    }

    function openBarcodeSheet(): QtObject {
        return AppBottomSheets.show(view, scannerSheet, function (code) {
            if (code !== undefined && code !== null)
                view.controller.applyScannedBarcode(code)
        })
    }

    Keys.onEscapePressed: goBack()

    // Closes the screen once the handler that asked has returned.
    Timer {
        id: closeLater
        interval: 0
        onTriggered: view.close()
    }

    Connections {
        target: view.controller
        function onBarcodeScannerRequested() { view.openBarcodeSheet() }
        // The review sheet, then this screen, close; the controller says so.
        function onQuotationSaved() {
            const sheet = view.reviewSheet as T.Popup
            if (sheet)
                sheet.close()
            closeLater.start()
        }
    }

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- header --------------------------------------------------------------------------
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
            text: "إنشاء عرض سعر جديد"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppIconButton {
            objectName: "clearCartButton"
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            visible: view.hasLines
            iconName: "delete_sweep"
            iconColor: AppTheme.danger
            toolTip: "إفراغ السلة"
            onClicked: view._confirmClearCart()
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: summaryBar.visible ? summaryBar.top : parent.bottom
        width: parent.width
        maxWidth: 1200

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingSmPlus

            AppTextField {
                id: search
                objectName: "quotationSearchField"
                // A reader's codes are typed here (KeyboardKeeper).
                readonly property bool takesCodes: true
                Layout.fillWidth: true
                iconName: "search"
                placeholderText: "ابحث عن منتج للإضافة للعرض..."
                text: view.controller ? view.controller.searchText : ""
                onTextEdited: view.controller.searchText = search.text
                Row {
                    parent: search.field
                    anchors.right: parent.right
                    anchors.rightMargin: AppTheme.spacingXsPlus
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    AppIconButton {
                        objectName: "quotationSearchClear"
                        visible: view.controller !== null && view.controller.searchQuery.length > 0
                        width: 34
                        height: 34
                        iconName: "clear"
                        iconSize: AppTheme.iconSizeSmPlus
                        onClicked: view.controller.searchText = ""
                    }
                    AppIconButton {
                        objectName: "quotationScanButton"
                        width: 34
                        height: 34
                        iconName: "qr_code_scanner"
                        iconColor: AppTheme.accent
                        iconSize: AppTheme.iconSize
                        toolTip: "مسح الباركود"
                        onClicked: view.controller.openBarcodeScanner()
                    }
                }
            }

            MouseHorizontalScroll {
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                flickable: chips
                ListView {
                    id: chips
                    objectName: "quotationCategoryChips"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: AppTheme.spacingSm
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.categories : []
                    delegate: AppChip {
                        required property string modelData
                        objectName: "category_" + modelData
                        text: modelData
                        selected: view.controller !== null && view.controller.selectedCategory === modelData
                        onClicked: if (!selected) view.controller.selectedCategory = modelData
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Column {
                    objectName: "noProducts"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: grid.count === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search"
                        size: 64
                        color: AppTheme.textDisabled
                    }
                    Label {
                        text: "لم يتم العثور على منتجات"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                GridView {
                    id: grid
                    objectName: "quotationProducts"
                    anchors.fill: parent
                    clip: true
                    cellWidth: width / view.columns
                    cellHeight: 176
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.filteredProducts : null
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: productCard

                    ScrolledGridGuard { grid: grid }
                    // Another search or category shows its products from the
                    // first, however far the grid was scrolled.
                    Connections {
                        target: view.controller
                        function onProductSearchAboutToChange() {
                            grid.positionViewAtBeginning()
                        }
                    }
                }
            }
        }
    }

    // ---- summary bar ---------------------------------------------------------------------------
    Rectangle {
        id: summaryBar
        objectName: "quotationSummaryBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 76
        visible: view.hasLines
        color: AppTheme.card
        Rectangle { width: parent.width; height: 1; color: AppTheme.border }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLgPlus
            anchors.rightMargin: AppTheme.spacingLgPlus
            spacing: AppTheme.spacingLg
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    text: "إجمالي العرض المتوقع"
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "quotationCartTotal"
                    text: SmartFormatter.money(view.controller ? view.controller.cartTotal : 0, view.currencySymbol)
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.accent
                }
            }
            AppButton {
                objectName: "reviewQuotationButton"
                iconName: "list"
                text: "مراجعة العرض (" + (view.controller ? view.controller.totalItems : 0) + ")"
                onClicked: view._showCartBottomSheet()
            }
        }
    }

    // ---- one product -----------------------------------------------------------------------------
    Component {
        id: productCard
        Item {
            id: cell
            required property productModel product
            required property string name
            required property var unit
            required property string category
            required property double stock
            required property double price
            readonly property bool out: stock <= 0

            width: grid.cellWidth
            height: grid.cellHeight

            Rectangle {
                id: card
                objectName: "quotationProduct_" + cell.name
                anchors.fill: parent
                anchors.margins: AppTheme.spacingXsPlus
                radius: AppTheme.radiusCard
                color: cell.out ? AppTheme.alpha(AppTheme.danger, 0.06) : AppTheme.card
                border.width: cell.out ? 1.5 : 1
                border.color: cell.out ? AppTheme.danger : AppTheme.border

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.controller.addToCart(cell.product)
                }

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: AppTheme.spacingMd
                    spacing: AppTheme.spacingXsPlus
                    RowLayout {
                        Layout.fillWidth: true
                        Rectangle {
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            radius: 10
                            color: AppTheme.alpha(AppTheme.accent, 0.1)
                            AppIcon { anchors.centerIn: parent; name: "inventory_2"; size: AppTheme.iconSize; color: AppTheme.accent }
                        }
                        Item { Layout.fillWidth: true }
                        Rectangle {
                            objectName: "stockBadge"
                            implicitWidth: stockRow.implicitWidth + 12
                            implicitHeight: stockRow.implicitHeight + 6
                            radius: AppTheme.radiusXs
                            color: AppTheme.alpha(cell.out ? AppTheme.danger : AppTheme.success, 0.12)
                            Row {
                                id: stockRow
                                anchors.centerIn: parent
                                spacing: 3
                                AppIcon {
                                    name: cell.out ? "warning" : "inventory"
                                    size: AppTheme.iconSizeXxs
                                    color: cell.out ? AppTheme.danger : AppTheme.success
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Label {
                                    text: cell.out ? "نفد (0)" : SmartFormatter.ltr(SmartFormatter.format(cell.stock))
                                    font.pixelSize: AppTheme.fontCaption
                                    font.weight: Font.Bold
                                    color: cell.out ? AppTheme.danger : AppTheme.success
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: cell.name
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: cell.category + " • " + (cell.unit ? String(cell.unit) : "")
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textSecondary
                    }
                    Item { Layout.fillHeight: true }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: SmartFormatter.money(cell.price, view.currencySymbol)
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.accent
                        }
                        AppIcon { name: "add_circle"; size: AppTheme.iconSizeMd; color: AppTheme.accent }
                    }
                }
            }
        }
    }

    // ---- sheets and dialogs ----------------------------------------------------------------------
    Component {
        id: reviewSheetComponent
        QuotationReviewPanel {
            controller: view.controller
            currencySymbol: view.currencySymbol
            onPriceEditRequested: (line) => view._showEditPriceDialog(line)
        }
    }

    Component {
        id: scannerSheet
        BarcodeScannerSheet { }
    }

    Component {
        id: priceDialog
        AppDialog {
            id: dialog
            maxWidth: 380
            unsavedWork: typedInput
            // The typed price; an empty field leaves the price. A text that
            // is no number (or a number beyond the bound) is refused with
            // the words of every number field, and the dialog stays open.
            function save(): void {
                const refusal = NumberReader.fieldRefusal(priceField.text, "السعر الجديد")
                if (refusal.length > 0) {
                    AppSnackbar.notify(AppSnackbar.Info, "تنبيه", refusal)
                    return
                }
                const value = NumberReader.read(priceField.text)
                if (value !== undefined && view.editedLine)
                    view.controller.setLinePrice(view.editedLine, value)
                dialog.close()
            }
            onAboutToShow: priceField.field.forceActiveFocus()
            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingMdPlus
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "تعديل سعر البيع"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppTextField {
                    id: priceField
                    objectName: "newPriceField"
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    label: "السعر الجديد"
                    text: view.editedLine ? SmartFormatter.formatEdit(view.editedLine.price) : ""
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onAccepted: dialog.save()
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    Layout.bottomMargin: 22
                    spacing: AppTheme.spacingMd
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "cancelButton"
                        variant: "text"
                        accent: AppTheme.textSecondary
                        text: "إلغاء"
                        onClicked: AppDialogs.closeTopDialog()
                    }
                    AppButton {
                        objectName: "savePriceButton"
                        text: "حفظ"
                        onClicked: dialog.save()
                    }
                }
            }
        }
    }
}
