pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The categories of products and of expenses, one tab each: add, rename
// (with every record that carries the name) and delete. Pushed on the root
// StackView, it pops itself on back; elsewhere it emits backRequested().
Rectangle {
    id: view

    readonly property CategoryController controller: Registry.get("CategoryController") as CategoryController
    readonly property int currentTab: tabs.currentIndex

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

    // The type is fixed when the sheet opens.
    function _showAddDialog(): QtObject {
        addSheet.type = currentTab === 0 ? "product" : "expense"
        return AppBottomSheets.show(view, addSheet.component)
    }

    function _showEditDialog(category: categoryModel): QtObject {
        editSheet.category = category
        return AppBottomSheets.show(view, editSheet.component)
    }

    function _confirmDelete(category: categoryModel): QtObject {
        return AppDialogs.confirmDelete(view,
            "هل أنت متأكد من حذف تصنيف \"" + category.name + "\"؟\nملاحظة: لن يتم حذف البيانات المرتبطة به ولكن سيتم إلغاء ربطها بالتصنيف.",
            function () { view.controller.deleteCategory(category) },
            { title: "حذف التصنيف", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(view, message, title) }
    }

    // ---- header and tabs -------------------------------------------------------------
    Column {
        id: header
        width: parent.width
        Item {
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
                text: "إدارة التصنيفات"
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 520)
            height: 48
            radius: 24
            color: AppTheme.segmentFill
            TabBar {
                id: tabs
                objectName: "categoryTabs"
                anchors.fill: parent
                anchors.margins: AppTheme.spacingXs
                currentIndex: swipe.currentIndex
                background: Item { }
                Repeater {
                    model: [
                        { caption: "المنتجات", iconName: "inventory_2" },
                        { caption: "المصروفات", iconName: "account_balance_wallet" }
                    ]
                    delegate: TabButton {
                        id: tab
                        required property var modelData
                        readonly property string caption: modelData.caption
                        readonly property string iconName: modelData.iconName
                        required property int index
                        objectName: "tab" + index
                        height: tabs.height
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        font.weight: checked ? Font.Bold : Font.Medium
                        contentItem: Row {
                            spacing: AppTheme.spacingXsPlus
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: tab.iconName
                                size: AppTheme.iconSizeSmPlus
                                color: tab.checked ? "white" : AppTheme.textSecondary
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.caption
                                textFormat: Text.PlainText
                                font: tab.font
                                color: tab.checked ? "white" : AppTheme.textSecondary
                            }
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: tab.checked ? AppTheme.accent : "transparent"
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        SwipeView {
            id: swipe
            objectName: "categorySwipe"
            anchors.fill: parent
            clip: true
            currentIndex: tabs.currentIndex
            Repeater {
                model: 2
                delegate: Item {
                    id: page
                    required property int index
                    readonly property var categories: view.controller
                        ? (index === 0 ? view.controller.productCategories : view.controller.expenseCategories) : []

                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: view.controller && view.controller.isLoading
                        running: visible
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: AppTheme.spacingSmPlus
                        visible: view.controller && !view.controller.isLoading && page.categories.length === 0
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 96
                            height: 96
                            radius: 48
                            color: AppTheme.alpha(AppTheme.accent, 0.08)
                            AppIcon { anchors.centerIn: parent; name: "local_offer"; size: 48; color: AppTheme.alpha(AppTheme.accent, 0.6) }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "لا توجد تصنيفات حالياً"
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "اضغط على زر + لإضافة تصنيف جديد"
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textSecondary
                        }
                    }
                    ListView {
                        objectName: "categoryList" + page.index
                        anchors.fill: parent
                        anchors.leftMargin: AppTheme.spacingLg
                        anchors.rightMargin: AppTheme.spacingLg
                        visible: view.controller && !view.controller.isLoading
                        clip: true
                        spacing: AppTheme.spacingSm
                        // Room for the floating button under the last row.
                        bottomMargin: 96
                        model: page.categories
                        delegate: Rectangle {
                            id: row
                            required property categoryModel modelData
                            width: ListView.view.width
                            height: 64
                            radius: AppTheme.radiusCard
                            color: AppTheme.card
                            border.color: AppTheme.border
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: AppTheme.spacingMd
                                anchors.rightMargin: AppTheme.spacingSm
                                spacing: AppTheme.spacingMd
                                Rectangle {
                                    width: 40
                                    height: 40
                                    radius: AppTheme.radiusXs
                                    color: AppTheme.alpha(AppTheme.accent, 0.1)
                                    AppIcon { anchors.centerIn: parent; name: "local_offer"; size: AppTheme.iconSize; color: AppTheme.accent }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    elide: Text.ElideRight
                                    font.pixelSize: AppTheme.fontBodyLarge
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                AppIconButton {
                                    objectName: "editCategory"
                                    iconName: "edit"
                                    iconColor: AppTheme.info
                                    filled: true
                                    onClicked: view._showEditDialog(row.modelData)
                                }
                                AppIconButton {
                                    objectName: "deleteCategory"
                                    iconName: "delete"
                                    iconColor: AppTheme.danger
                                    filled: true
                                    onClicked: view._confirmDelete(row.modelData)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The floating button stands at the end of the row, bottom left in the
    // right-to-left layout (anchors are mirrored).
    AppButton {
        objectName: "addCategoryButton"
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.margins: AppTheme.spacingXl
        implicitHeight: 52
        iconName: "add"
        text: "إضافة تصنيف"
        onClicked: view._showAddDialog()
    }

    // ---- sheets ------------------------------------------------------------------------
    QtObject {
        id: addSheet
        property string type: "product"
        property Component component: Component {
            Item {
                id: addContent
                // A form: what was typed into it is unsaved work.
                property AppBottomSheet hostSheet: null
                readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput
                // Enter adds, through the same check as the button.
                readonly property Item defaultButton: addNowButton
                width: parent ? parent.width : 480
                implicitHeight: addColumn.implicitHeight + 24
                height: implicitHeight
                Component.onCompleted: nameField.forceActiveFocus()
                Connections {
                    target: view.controller
                    function onAddFinished(ok) { if (ok) AppBottomSheets.close(true) }
                }
                ColumnLayout {
                    id: addColumn
                    x: 20
                    width: parent.width - 40
                    spacing: AppTheme.spacingMdPlus
                    Label {
                        text: "إضافة تصنيف جديد"
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppTextField {
                        id: nameField
                        objectName: "categoryNameField"
                        Layout.fillWidth: true
                        label: "اسم التصنيف"
                        placeholderText: "مثال: ملابس، إلكترونيات، إيجار..."
                        iconName: "local_offer"
                    }
                    AppButton {
                        id: addNowButton
                        objectName: "addCategoryNow"
                        Layout.fillWidth: true
                        iconName: "check"
                        text: "إضافة التصنيف الآن"
                        onClicked: {
                            if (nameField.text.trim().length === 0) {
                                AppSnackbar.notify(AppSnackbar.Warning, "تنبيه", "يرجى إدخال اسم التصنيف")
                                return
                            }
                            view.controller.addCategory(nameField.text, addSheet.type)
                        }
                    }
                }
            }
        }
    }

    QtObject {
        id: editSheet
        property categoryModel category
        property Component component: Component {
            Item {
                readonly property Item defaultButton: saveRenameButton
                // A form: what was typed into it is unsaved work.
                property AppBottomSheet hostSheet: null
                readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput
                width: parent ? parent.width : 480
                implicitHeight: editColumn.implicitHeight + 24
                height: implicitHeight
                Component.onCompleted: {
                    renameField.text = editSheet.category.name
                    renameField.forceActiveFocus()
                }
                Connections {
                    target: view.controller
                    function onRenameFinished(ok) { if (ok) AppBottomSheets.close(true) }
                }
                ColumnLayout {
                    id: editColumn
                    x: 20
                    width: parent.width - 40
                    spacing: AppTheme.spacingMdPlus
                    Label {
                        text: "تعديل التصنيف"
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppTextField {
                        id: renameField
                        objectName: "categoryRenameField"
                        Layout.fillWidth: true
                        label: "اسم التصنيف الجديد"
                        iconName: "edit"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "تنبيه: سيتم تحديث هذا التصنيف في كافة السجلات الحالية."
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WordWrap
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.orange
                    }
                    AppButton {
                        id: saveRenameButton
                        objectName: "saveCategoryButton"
                        Layout.fillWidth: true
                        iconName: "save"
                        text: "حفظ التعديلات"
                        onClicked: {
                            if (renameField.text.trim().length === 0)
                                return
                            view.controller.renameCategory(editSheet.category, renameField.text)
                        }
                    }
                }
            }
        }
    }
}
