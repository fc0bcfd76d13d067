pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The shop's customers: what they owe in all and how many they are, a search
// with a sort sheet and the A4 balances report, and one card per customer
// that opens the customer's account. Everything shown comes from
// PeopleController; adding a customer goes through its sheet. With
// personType "supplier" the same page lists the suppliers (SuppliersView).
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    // "customer" or "supplier": whose list the page shows.
    property string personType: "customer"
    readonly property bool isSupplier: personType === "supplier"
    readonly property PeopleController people: Registry.get("PeopleController") as PeopleController
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property var sortOptions: [
        { caption: "الاسم (أبجدي)", key: "name" },
        { caption: "الرصيد (الأعلى أولاً)", key: "balance_desc" },
        { caption: "الرصيد (الأقل أولاً)", key: "balance_asc" },
        { caption: "آخر عملية (الأحدث أولاً)", key: "last_transaction" },
        { caption: "أقدم حركة", key: "oldest_transaction" }
    ]

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function openAccount(person: personModel): void {
        if (isSupplier)
            AppShell.openPage("SupplierDetailsView", { supplier: person })
        else
            AppShell.openPage("CustomerDetailsView", { customer: person })
    }

    function _showAddDialog(): QtObject {
        return AppBottomSheets.show(view, addSheet)
    }

    function _showSortBottomSheet(): QtObject {
        return AppBottomSheets.show(view, sortSheet)
    }

    Keys.onEscapePressed: goBack()

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- header ------------------------------------------------------------------------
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
            text: view.isSupplier ? "الموردين" : "العملاء"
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

            // ---- summary ------------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                PeopleStatCard {
                    objectName: "receivablesCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: view.isSupplier ? "إجمالي الديون" : "إجمالي المستحقات"
                    iconName: "account_balance_wallet"
                    tint: view.isSupplier ? AppTheme.orange : AppTheme.success
                    currency: view.currencySymbol
                    value: !view.people ? 0 : view.isSupplier ? view.people.suppliersBalanceTotal
                                                              : view.people.customersBalanceTotal
                }
                PeopleStatCard {
                    objectName: "customerCountCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: view.isSupplier ? "عدد الموردين" : "عدد العملاء"
                    iconName: "groups"
                    tint: AppTheme.accent
                    isCount: true
                    value: !view.people ? 0 : view.isSupplier ? view.people.supplierCount : view.people.customerCount
                }
            }

            // ---- search row ---------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppTextField {
                    id: search
                    objectName: "customerSearchField"
                    Layout.fillWidth: true
                    iconName: "search"
                    placeholderText: view.isSupplier ? "بحث باسم المورد أو الهاتف..." : "بحث باسم العميل أو الهاتف..."
                    readonly property string query: !view.people ? ""
                                                    : view.isSupplier ? view.people.supplierSearchQuery
                                                                      : view.people.customerSearchQuery
                    text: query
                    onTextEdited: {
                        if (view.isSupplier)
                            view.people.supplierSearchQuery = search.text
                        else
                            view.people.customerSearchQuery = search.text
                    }
                    AppIconButton {
                        objectName: "clearSearchButton"
                        parent: search.field
                        visible: search.query.length > 0
                        anchors.right: parent.right
                        anchors.rightMargin: AppTheme.spacingXsPlus
                        anchors.verticalCenter: parent.verticalCenter
                        width: 34
                        height: 34
                        iconName: "close"
                        iconSize: AppTheme.iconSizeSmPlus
                        onClicked: view.isSupplier ? view.people.clearSupplierSearch() : view.people.clearCustomerSearch()
                    }
                }
                AppIconButton {
                    objectName: "sortButton"
                    width: 48
                    height: 48
                    filled: true
                    iconName: "sort"
                    iconColor: AppTheme.success
                    toolTip: "فرز حسب"
                    onClicked: view._showSortBottomSheet()
                }
                AppIconButton {
                    objectName: "printButton"
                    width: 48
                    height: 48
                    filled: true
                    enabled: view.people && !view.people.isPrintingReport
                    iconName: "print"
                    iconColor: AppTheme.info
                    toolTip: view.isSupplier ? "طباعة كشف الموردين (A4)" : "طباعة كشف العملاء (A4)"
                    onClicked: view.people.printBalancesReport(view.personType)
                }
            }

            // ---- list -----------------------------------------------------------------------
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListShimmer {
                    anchors.fill: parent
                    visible: view.people && view.people.isLoading
                    itemHeight: 120
                    itemCount: 6
                }

                Column {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: view.people && !view.people.isLoading && customerList.count === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "people_outline"
                        size: 80
                        color: AppTheme.textDisabled
                    }
                    Label {
                        text: view.isSupplier ? "لا يوجد موردين مضافين" : "لا يوجد عملاء حالياً"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                ListView {
                    id: customerList
                    objectName: "customerList"
                    anchors.fill: parent
                    visible: view.people && !view.people.isLoading
                    clip: true
                    spacing: AppTheme.spacingMd
                    // Room for the floating button under the last card.
                    bottomMargin: 96
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: !view.people ? null : view.isSupplier ? view.people.filteredSuppliers : view.people.filteredCustomers
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: PersonCard {
                        id: card
                        required property personModel person
                        required property var personId
                        width: ListView.view ? ListView.view.width : 600
                        name: person.name
                        phone: person.phone
                        balance: person.balance
                        currency: view.currencySymbol
                        // The list is made again when the latest movements arrive.
                        lastMovement: view.people ? view.people.lastTransactionDate(personId) : null
                        onOpened: view.openAccount(card.person)
                        onCallRequested: view.people.callPhone(card.person.phone)
                        onChatRequested: view.people.chatWithPhone(card.person.phone)
                    }
                }
            }
        }
    }

    AppButton {
        objectName: "addCustomerButton"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: AppTheme.spacingXl
        implicitHeight: 52
        accent: AppTheme.success
        iconName: "person_add"
        text: view.isSupplier ? "إضافة مورد" : "إضافة عميل"
        onClicked: view._showAddDialog()
    }

    // ---- sheets -------------------------------------------------------------------------
    Component {
        id: addSheet
        AddCustomerSheet { people: view.people; personType: view.personType }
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
                spacing: AppTheme.spacingXsPlus
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "فرز حسب"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Repeater {
                    model: view.sortOptions
                    delegate: AppListRow {
                        id: sortRow
                        required property var modelData
                        readonly property string key: modelData.key
                        readonly property string caption: modelData.caption
                        objectName: "sort_" + key
                        Layout.fillWidth: true
                        readonly property bool marked: view.people
                                                       && (view.isSupplier ? view.people.supplierSortOption
                                                                           : view.people.customerSortOption) === key
                        text: caption
                        iconName: "sort"
                        iconColor: marked ? AppTheme.success : AppTheme.textSecondary
                        trailingIcon: marked ? "check" : ""
                        trailingColor: AppTheme.success
                        highlighted: marked
                        onClicked: {
                            if (view.isSupplier)
                                view.people.supplierSortOption = sortRow.key
                            else
                                view.people.customerSortOption = sortRow.key
                            AppBottomSheets.close(true)
                        }
                    }
                }
            }
        }
    }
}
