pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The account of one supplier (the shared account page: the balance and
// the totals, the entries, the payment, the discount, the statement and the
// prints), with the supplier's own: the purchases and products tabs, a new
// purchase, a purchase's edit and full return. The page registers the
// supplier's account controller under the supplier's id (the name when
// there is none) and disposes it when it closes; everything it shows comes
// from that controller.
//
// Opened with editPurchaseId, the account opens that purchase for editing
// once it has loaded. The purchase entry sheet is opened through
// purchaseSheetRequested(controller.purchaseSheet): the screen that owns the
// sheet connects to it (openPurchaseSheet is the one place it is asked for).
AccountPage {
    id: view

    required property personModel supplier
    // The purchase to open for editing once the account has loaded, or null.
    property var editPurchaseId: null
    readonly property SupplierDetailsController controller:
        scope.controller("SupplierDetailsController", SupplierAccounts.registerFor(view.supplier, view.editPurchaseId)) as SupplierDetailsController

    // The purchase entry sheet is to open over this model (a new purchase
    // with an empty cart, or a stored purchase loaded to edit).
    signal purchaseSheetRequested(NewPurchaseSheetModel model)

    account: controller
    moreActions: [
        { key: "statement", title: "كشف حساب المورد", glyph: "description", tone: "purple" },
        { key: "discount", title: "تسجيل خصم مكتسب", glyph: "local_offer", tone: "pink" }
    ]
    onNewInvoiceClicked: view.controller.startNewPurchase()

    PageScope { id: scope }

    // ---- what the page opens ------------------------------------------------------------
    function openPurchaseSheet(): void {
        purchaseSheetRequested(view.controller.purchaseSheet)
        // The sheet works on this page's cart: closed unsaved, the cart
        // stays here for the next time.
        PurchaseEntry.show(view, view.controller.purchaseSheet)
    }
    function _confirmFullReturn(purchase: purchaseModel): QtObject {
        return AppDialogs.confirmAction(view, "تأكيد الإرجاع",
                                        "هل أنت متأكد من إرجاع الفاتورة " + view.controller.invoiceLabelOf(purchase) + " بالكامل؟\n"
                                        + "سيتم تخفيض الدين بمبلغ " + SmartFormatter.format(purchase.total) + ".",
                                        "نعم، إرجاع", AppTheme.danger,
                                        function () { view.controller.processReturn(purchase) }, { icon: "undo" })
    }
    function _showInvoiceDetails(purchase: purchaseModel): QtObject {
        view.shownPurchase = purchase
        return view._openInvoiceSheet(function () { view._showEditInstructions(purchase) },
                                      function () { view._confirmFullReturn(purchase) })
    }
    function _showEditInstructions(purchase: purchaseModel): QtObject {
        return DialogHelper.showEditInstructionsDialog(view, function () { view.controller.startEditingPurchase(purchase) })
    }
    function _showEditSupplierBottomSheet(): QtObject {
        return view._showEditPersonBottomSheet()
    }

    Connections {
        target: view.controller
        function onPurchaseSheetRequested() { view.openPurchaseSheet() }
    }

    SupplierPurchasesList {
        objectName: "purchasesTab"
        controller: view.controller
        currencySymbol: view.currencySymbol
        onPurchaseOpened: purchase => view._showInvoiceDetails(purchase)
        onCancelRequested: purchase => view._showProfessionalDeleteDialog(function () { view.controller.deletePurchase(purchase) })
    }
    // ---- the products tab
    Item {
        objectName: "productsTab"
        ListShimmer {
            anchors.fill: parent
            visible: view.controller.isLoading
            itemHeight: 120
            itemCount: 9
        }
        AccountEmptyState {
            objectName: "noProducts"
            anchors.centerIn: parent
            visible: !view.controller.isLoading && productGrid.count === 0
            message: "لا توجد منتجات مرتبطة"
        }
        GridView {
            id: productGrid
            objectName: "productsGrid"
            anchors.fill: parent
            visible: !view.controller.isLoading
            clip: true
            cellWidth: width / 3
            cellHeight: (cellWidth - 10) / 0.72 + 10
            boundsBehavior: Flickable.StopAtBounds
            model: view.controller.supplierProducts
            ScrollBar.vertical: AppScrollBar { }
            delegate: Item {
                id: cell
                required property string name
                required property productModel product
                required property string stockText
                width: productGrid.cellWidth
                height: productGrid.cellHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 5
                    radius: AppTheme.radiusSm
                    color: AppTheme.card
                    border.color: AppTheme.border
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: parent.height * 3 / 8
                            radius: AppTheme.radiusSm
                            color: AppTheme.alpha(AppTheme.skyBlue, 0.08)
                            AppIcon { anchors.centerIn: parent; name: "inventory_2"; size: AppTheme.iconSizeXl; color: AppTheme.skyBlue }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.margins: AppTheme.spacingSm
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: cell.name
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontSmall
                                font.weight: Font.DemiBold
                                color: AppTheme.textPrimary
                            }
                            Item { Layout.fillHeight: true }
                            Label {
                                text: SmartFormatter.money(cell.product.costPrice, view.currencySymbol)
                                font.pixelSize: AppTheme.fontSmall
                                font.weight: Font.Bold
                                color: AppTheme.skyBlue
                            }
                            RowLayout {
                                spacing: 3
                                AppIcon { name: "view_in_ar"; size: AppTheme.iconSizeXxs; color: AppTheme.textSecondary }
                                Label {
                                    text: "\u2066" + cell.stockText + "\u2069"
                                    font.pixelSize: AppTheme.fontCaption
                                    color: AppTheme.textSecondary
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
