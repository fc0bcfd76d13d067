pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// The saved quotations, newest first, each with its thermal and A4 print,
// its conversion into a sale at the point of sale and its deletion, from
// its card or its details sheet; the floating button opens the creation
// screen. The quotations controller belongs to this screen: it is made when
// the screen opens and disposed when it closes.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    readonly property QuotationsController controller:
        scope.controller("QuotationsController") as QuotationsController
    readonly property SalesController sales: Registry.get("SalesController") as SalesController
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property bool clock24: settings ? settings.is24Hour : true

    // What the details sheet shows.
    property saleModel detailsQuotation
    property var detailsLines: []
    property var detailsCustomer: null
    // The details sheet while it is open.
    property QtObject detailsSheet: null
    // The buttons under every quotation; a tone names an AppTheme colour.
    readonly property var cardActions: [
        { key: "thermal", label: "طباعة حراري", glyph: "receipt", tone: "orange" },
        { key: "a4", label: "طباعة A4", glyph: "print", tone: "info" },
        { key: "convert", label: "تحويل لبيع", glyph: "shopping_cart", tone: "success" },
        { key: "delete", label: "حذف", glyph: "delete_outline", tone: "danger" }
    ]

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }


    // The date and time by the 24-hour setting. `is24` is the setting as the
    // calling binding read it, so that the binding follows its changes.
    function dateTimeText(value: date, is24: bool): string {
        void is24
        return settings ? settings.formatDateTime(value) : SmartFormatter.formatDateTime(value)
    }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function openCreateScreen(): Item {
        if (StackView.view)
            return StackView.view.push(createPage)
        return null
    }

    // Reads the quotation's lines and customer; the sheet opens when they
    // are in (quotationDetailsReady).
    function _showQuotationDetails(quotation: saleModel): void {
        controller.openQuotationDetails(quotation)
    }

    function _showDeleteConfirm(id: var): QtObject {
        // The notice follows only once the quotation is archived.
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من حذف عرض السعر هذا؟ لا يمكن التراجع عن هذا الإجراء.",
                                        function () { view.controller.deleteQuotation(id) })
    }

    // The quotation's lines go into the point of sale's cart, which shows;
    // this screen closes once the handler that asked has returned.
    function _importIntoCart(quotation: saleModel, lines: var, fromDetails: bool): void {
        sales.checkout.importQuotation(quotation, lines)
        if (fromDetails) {
            const sheet = detailsSheet as T.Popup
            if (sheet)
                sheet.close()
            AppSnackbar.notify(AppSnackbar.Success, "تم بنجاح", "تم تحويل عرض السعر إلى سلة المبيعات",
                               { snackPosition: "bottom" })
        } else {
            AppSnackbar.show("نجاح", "تم استيراد العناصر إلى سلة المبيعات")
        }
        Qt.callLater(view.goBack)
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onQuotationDetailsReady(quotation: saleModel, lines: var, customer: var) {
            view.detailsQuotation = quotation
            view.detailsLines = lines
            view.detailsCustomer = customer
            view.detailsSheet = AppBottomSheets.show(view, detailsSheetComponent)
        }
        function onImportRequested(quotation: saleModel, lines: var) {
            view._importIntoCart(quotation, lines, false)
        }
    }

    // ---- header -----------------------------------------------------------------------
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
            text: "عروض الأسعار"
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

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            spacing: AppTheme.spacingMdPlus
            visible: view.controller !== null && quotationList.count === 0
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "request_quote"
                size: 80
                color: AppTheme.textDisabled
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "لا توجد عروض أسعار مسجلة"
                font.pixelSize: AppTheme.fontBodyLarge
                color: AppTheme.textSecondary
            }
        }

        ListView {
            id: quotationList
            objectName: "quotationList"
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            clip: true
            spacing: AppTheme.spacingMd
            bottomMargin: 96
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: view.controller ? view.controller.savedQuotations : null
            ScrollBar.vertical: AppScrollBar { }
            delegate: quotationCard
        }
    }

    AppButton {
        id: createButton
        objectName: "createQuotationButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingXl
        height: 52
        iconName: "add"
        text: "إنشاء عرض جديد"
        onClicked: view.openCreateScreen()
    }

    // ---- one quotation ----------------------------------------------------------------------
    Component {
        id: quotationCard
        Rectangle {
            id: card
            required property saleModel sale
            required property date date
            required property double total
            required property int itemsCount

            objectName: "quotationCard_" + (sale.id !== undefined && sale.id !== null ? sale.id : "")
            width: ListView.view ? ListView.view.width : 600
            height: cardColumn.implicitHeight + 28
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.border

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view._showQuotationDetails(card.sale)
            }

            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: AppTheme.spacingMdPlus
                spacing: AppTheme.spacingSmPlus
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: 46
                        Layout.preferredHeight: 46
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(AppTheme.accent, 0.12)
                        AppIcon { anchors.centerIn: parent; name: "request_quote"; size: AppTheme.iconSizeLg; color: AppTheme.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXs
                        Label {
                            objectName: "quotationTitle"
                            Layout.fillWidth: true
                            text: "عرض سعر " + view.controller.quotationNumber(card.sale)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: view.dateTimeText(card.date, view.clock24) + "  •  " + card.itemsCount + " أصناف"
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                    Label {
                        objectName: "quotationTotal"
                        text: SmartFormatter.money(card.total, view.currencySymbol)
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                }
                MouseHorizontalScroll {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 38
                    flickable: actions
                    ListView {
                        id: actions
                        anchors.fill: parent
                        orientation: ListView.Horizontal
                        spacing: AppTheme.spacingSm
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: view.cardActions
                        delegate: AppButton {
                            required property var modelData
                            readonly property string key: modelData.key
                            readonly property string label: modelData.label
                            readonly property string glyph: modelData.glyph
                            readonly property string tone: modelData.tone
                            readonly property color tint: AppTheme[tone]
                            objectName: "quotation_" + key
                            height: 38
                            variant: "tonal"
                            accent: tint
                            iconName: glyph
                            text: label
                            onClicked: {
                                switch (key) {
                                case "thermal": view.controller.printThermalQuotation(card.sale); break
                                case "a4": view.controller.printQuotationA4(card.sale); break
                                case "convert": view.controller.convertToSale(card.sale); break
                                case "delete": view._showDeleteConfirm(card.sale.id); break
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- sheets and pages ----------------------------------------------------------------------
    Component {
        id: detailsSheetComponent
        QuotationDetailsPanel {
            quotation: view.detailsQuotation
            lines: view.detailsLines
            customer: view.detailsCustomer
            currencySymbol: view.currencySymbol
            controller: view.controller
            onConvertRequested: view._importIntoCart(view.detailsQuotation, view.detailsLines, true)
            onPrintA4Requested: view.controller.printQuotationA4(view.detailsQuotation)
            onPrintThermalRequested: view.controller.printThermalQuotation(view.detailsQuotation)
            onDeleteRequested: {
                const id = view.detailsQuotation.id
                const sheet = view.detailsSheet as T.Popup
                if (sheet)
                    sheet.close()
                view._showDeleteConfirm(id)
            }
        }
    }

    Component {
        id: createPage
        QuotationCreateView { }
    }
}
