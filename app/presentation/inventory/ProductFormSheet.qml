pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The product form, as the content of a bottom sheet: "add" creates a
// product or raises the stock of the product with exactly the typed name;
// "edit" changes every field of `product` and sets its stock. The sheet
// holds only its field texts, the chosen expiry day and supplier; the
// picked image lives in the controller. Saving hands the texts to the
// controller, which checks them, writes, and closes the sheet (formSaved)
// only once the write succeeded.
Item {
    id: sheet
    // A form: what was typed into it is unsaved work.
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property InventoryController controller: null
    property string mode: "add"
    property productModel product
    readonly property bool editing: mode === "edit"

    // State of the open sheet.
    property var expiryDate: null
    property var supplierId: null
    property bool largerUnitOpen: false
    property string subUnitPrice: ""

    readonly property string nameText: editing ? nameEdit.text : nameAuto.text
    readonly property alias saveButton: saveButton
    // Enter saves, through the same checks as the button.
    readonly property Item defaultButton: saveButton
    // The sheet showing this form (set by AppBottomSheet).
    property AppBottomSheet hostSheet: null

    // The fields as typed, for the controller.
    property productForm values
    function formValues(): productForm {
        values.name = sheet.nameText
        values.category = categoryField.text
        values.unit = unitField.text
        values.costPrice = costField.text
        values.price = priceField.text
        values.priceHalfWholesale = halfField.text
        values.priceWholesale = wholesaleField.text
        values.subUnitName = subUnitField.text
        values.conversionFactor = factorField.text
        values.customAlertThreshold = thresholdField.text
        values.quantity = quantityField.text
        values.barcode = barcodeField.text
        values.subUnitPrice = sheet.subUnitPrice
        values.expiryDate = sheet.expiryDate
        values.supplierId = sheet.supplierId
        return values
    }

    function save(): void {
        if (!controller)
            return
        if (editing)
            controller.saveEditForm(formValues(), product)
        else
            controller.saveAddForm(formValues())
    }

    // A name chosen from the suggestions fills what the product holds.
    function fillFromSuggestion(name: string): void {
        if (!controller)
            return
        const fill = controller.suggestionFill(name)
        if (fill.name.length === 0)
            return
        costField.text = fill.costPrice
        priceField.text = fill.price
        categoryField.text = fill.category
        barcodeField.text = fill.barcode
        unitField.text = fill.unit
        subUnitField.text = fill.subUnitName
        factorField.text = fill.conversionFactor
    }

    function pickExpiry(): void {
        // Never opens before its first selectable day, today.
        const today = new Date()
        today.setHours(0, 0, 0, 0)
        const start = controller.expiryPickerStart(sheet.expiryDate)
        AppDatePickers.pickDate(sheet, { minimumDate: today,
                                         maximumDate: new Date(2100, 0, 1), initialDate: start,
                                         title: "تاريخ الصلاحية" },
                                function (date) { sheet.expiryDate = date })
    }

    Component.onCompleted: {
        if (editing && controller) {
            const f = controller.editFormFields(product)
            nameEdit.text = f.name
            categoryField.text = f.category
            unitField.text = f.unit
            costField.text = f.costPrice
            priceField.text = f.price
            halfField.text = f.priceHalfWholesale
            wholesaleField.text = f.priceWholesale
            subUnitField.text = f.subUnitName
            factorField.text = f.conversionFactor
            thresholdField.text = f.customAlertThreshold
            quantityField.text = f.quantity
            barcodeField.text = f.barcode
            sheet.subUnitPrice = f.subUnitPrice
            sheet.expiryDate = f.expiryDate
            sheet.supplierId = f.supplierId
        }
    }

    Connections {
        target: sheet.controller
        function onFormSaved() {
            if (sheet.hostSheet)
                sheet.hostSheet.finish(true)
            else
                AppBottomSheets.close(true)
        }
    }

    width: parent ? parent.width : 600
    // Fitted to what the sheet leaves free (the form scrolls inside).
    readonly property AppSheetSlot slot: parent as AppSheetSlot
    implicitHeight: Math.min(column.implicitHeight + 24, slot && slot.availableHeight > 0 ? slot.availableHeight : 100000)
    height: implicitHeight

    // A row of two fields: side by side from 400 pixels on, else stacked.
    component AdaptiveRow: GridLayout {
        Layout.fillWidth: true
        columns: width >= 400 ? 2 : 1
        columnSpacing: AppTheme.spacingMd
        rowSpacing: AppTheme.spacingMd
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            x: 20
            width: scroller.width - 40
            spacing: AppTheme.spacingMdPlus

            // Header.
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: sheet.editing ? "تعديل بيانات المنتج" : "إضافة منتج أو زيادة مخزون"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppIconButton {
                    objectName: "formCloseButton"
                    iconName: "close"
                    onClicked: AppDialogs.closeTopDialog()
                }
            }

            // Image.
            Label {
                text: "صورة المنتج"
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingLg
                Rectangle {
                    width: 80
                    height: 80
                    radius: AppTheme.radiusSm
                    color: AppTheme.inputFill
                    clip: true
                    Image {
                        id: preview
                        objectName: "imagePreview"
                        anchors.fill: parent
                        visible: String(source).length > 0
                        source: sheet.controller ? sheet.controller.pickedImageSource : ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        cache: false
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !preview.visible
                        name: "image"
                        size: 32
                        color: AppTheme.textDisabled
                    }
                }
                ColumnLayout {
                    spacing: AppTheme.spacingSm
                    RowLayout {
                        spacing: AppTheme.spacingSm
                        Repeater {
                            model: [
                                { iconName: "photo_camera", caption: "كاميرا", source: "camera" },
                                { iconName: "photo_library", caption: "المعرض", source: "gallery" }
                            ]
                            delegate: AbstractButton {
                                id: imageSourceButton
                                required property var modelData
                                readonly property string iconName: modelData.iconName
                                readonly property string caption: modelData.caption
                                readonly property string source: modelData.source
                                implicitWidth: 76
                                implicitHeight: 56
                                hoverEnabled: true
                                onClicked: sheet.controller.pickImage(imageSourceButton.source)
                                background: Rectangle {
                                    radius: AppTheme.radiusSm
                                    color: imageSourceButton.hovered ? AppTheme.alpha(AppTheme.accent, 0.14) : AppTheme.alpha(AppTheme.accent, 0.08)
                                }
                                contentItem: Column {
                                    spacing: AppTheme.spacingXxs
                                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: imageSourceButton.iconName; size: AppTheme.iconSize; color: AppTheme.accent }
                                    Label {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: imageSourceButton.caption
                                        textFormat: Text.PlainText
                                        font.pixelSize: AppTheme.fontCaption
                                        color: AppTheme.accent
                                    }
                                }
                            }
                        }
                    }
                    AppButton {
                        objectName: "removeImageButton"
                        visible: sheet.controller && sheet.controller.pickedImagePath.length > 0
                        variant: "text"
                        accent: AppTheme.danger
                        iconName: "delete"
                        text: "حذف الصورة"
                        implicitHeight: 32
                        onClicked: sheet.controller.pickedImagePath = ""
                    }
                }
                Item { Layout.fillWidth: true }
            }

            // Name.
            PremiumAutocompleteField {
                id: nameAuto
                objectName: "nameAutocomplete"
                visible: !sheet.editing
                Layout.fillWidth: true
                label: "اسم المنتج *"
                iconName: "inventory_2"
                // The names matching what is typed, from the controller: a
                // big catalogue's full list never crosses into the screen.
                options: sheet.controller ? sheet.controller.matchingNames(nameAuto.text, 50) : []
                onSelected: (option) => sheet.fillFromSuggestion(option)
            }
            AppTextField {
                id: nameEdit
                objectName: "nameEditField"
                visible: sheet.editing
                Layout.fillWidth: true
                label: "اسم المنتج *"
                iconName: "inventory_2"
            }

            AdaptiveRow {
                PremiumAutocompleteField {
                    id: categoryField
                    objectName: "categoryField"
                    Layout.fillWidth: true
                    label: "التصنيف *"
                    iconName: "category"
                    options: sheet.controller ? sheet.controller.categorySuggestions : []
                }
                PremiumAutocompleteField {
                    id: unitField
                    objectName: "unitField"
                    Layout.fillWidth: true
                    label: sheet.editing ? "الوحدة *  (قطعة، لتر، كيلو، علبة)" : "الوحدة* (قطعة، لتر، كيلو، علبة)"
                    iconName: "straighten"
                    options: sheet.controller ? sheet.controller.unitSuggestions : []
                }
            }
            AdaptiveRow {
                AppTextField {
                    id: costField
                    objectName: "costField"
                    Layout.fillWidth: true
                    label: "سعر التكلفة *"
                    iconName: "payments"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                AppTextField {
                    id: priceField
                    objectName: "priceField"
                    Layout.fillWidth: true
                    label: "سعر بيع التجزئة *"
                    iconName: "sell"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
            }
            AdaptiveRow {
                AppTextField {
                    id: halfField
                    objectName: "halfWholesaleField"
                    Layout.fillWidth: true
                    label: "سعر بيع نصف الجملة للقطعة (اختياري)"
                    iconName: "sell"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                AppTextField {
                    id: wholesaleField
                    objectName: "wholesaleField"
                    Layout.fillWidth: true
                    label: "سعر بيع الجملة للقطعة (اختياري)"
                    iconName: "sell"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
            }

            // Larger unit.
            AbstractButton {
                id: largerUnitStrip
                objectName: "largerUnitStrip"
                Layout.fillWidth: true
                implicitHeight: 44
                hoverEnabled: true
                onClicked: sheet.largerUnitOpen = !sheet.largerUnitOpen
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: AppTheme.alpha(AppTheme.accent, largerUnitStrip.hovered ? 0.1 : 0.06)
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingSm
                    AppIcon { Layout.leftMargin: AppTheme.spacingMd; name: "inventory"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
                    Label {
                        Layout.fillWidth: true
                        text: "تعبئة الكرتونة / الوحدة الكبرى (اختياري)"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Medium
                        color: AppTheme.accent
                    }
                    AppIcon {
                        Layout.rightMargin: AppTheme.spacingMd
                        // Down while open, sideways (towards the reading end) while closed.
                        name: sheet.largerUnitOpen ? "keyboard_arrow_down" : "keyboard_arrow_left"
                        size: AppTheme.iconSize
                        color: AppTheme.accent
                    }
                }
            }
            ColumnLayout {
                visible: sheet.largerUnitOpen
                Layout.fillWidth: true
                spacing: AppTheme.spacingMd
                AdaptiveRow {
                    AppTextField {
                        id: subUnitField
                        Layout.fillWidth: true
                        label: "اسم الوحدة الكبرى (اختياري: كرتونة، صندوق)"
                        iconName: "inventory"
                    }
                    AppTextField {
                        id: factorField
                        objectName: "factorField"
                        Layout.fillWidth: true
                        label: "معامل التحويل (عدد الوحدات بالكرتونة)"
                        iconName: "calculate"
                        inputMethodHints: Qt.ImhDigitsOnly
                    }
                }
                AppTextField {
                    id: thresholdField
                    objectName: "thresholdField"
                    Layout.fillWidth: true
                    label: "تنبيه المخزون المخصص (اختياري)"
                    iconName: "notifications"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
            }

            AdaptiveRow {
                AppTextField {
                    id: quantityField
                    objectName: "quantityField"
                    Layout.fillWidth: true
                    label: sheet.editing ? "الكمية الحالية *" : "الكمية المضافة *"
                    iconName: "numbers"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                BarcodeTextField {
                    id: barcodeField
                    objectName: "barcodeFormField"
                    Layout.fillWidth: true
                    label: "باركود (اختياري)"
                    iconName: "qr_code"
                    scanButtonName: "formScanButton"
                }
            }

            // Expiry date.
            Rectangle {
                objectName: "expiryTile"
                Layout.fillWidth: true
                implicitHeight: 60
                radius: AppTheme.radiusSm
                color: AppTheme.inputFill
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.pickExpiry()
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingMdPlus
                    anchors.rightMargin: AppTheme.spacingSm
                    spacing: AppTheme.spacingSmPlus
                    AppIcon { name: "event"; size: AppTheme.iconSize; color: AppTheme.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            text: "تاريخ الصلاحية (اختياري)"
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "expiryText"
                            text: sheet.expiryDate ? SmartFormatter.formatDate(sheet.expiryDate) : "لم يتم التحديد"
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                    }
                    AppIconButton {
                        objectName: "clearExpiryButton"
                        visible: !!sheet.expiryDate
                        iconName: "close"
                        iconColor: AppTheme.danger
                        onClicked: sheet.expiryDate = null
                    }
                }
            }

            // Supplier.
            ColumnLayout {
                visible: sheet.controller && sheet.controller.suppliers.length > 0
                Layout.fillWidth: true
                spacing: AppTheme.spacingXsPlus
                Label {
                    text: "المورد (اختياري)"
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                ComboBox {
                    id: supplierBox
                    objectName: "supplierBox"
                    Layout.fillWidth: true
                    implicitHeight: AppTheme.fieldHeight
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.fontBody
                    readonly property var entries: {
                        const list = [{ name: "بدون مورد", id: null }]
                        const suppliers = sheet.controller ? sheet.controller.suppliers : []
                        for (let i = 0; i < suppliers.length; ++i)
                            list.push({ name: suppliers[i].name, id: suppliers[i].id })
                        return list
                    }
                    // The names, in the order of `entries`.
                    model: entries.map(entry => entry.name)
                    currentIndex: {
                        for (let i = 0; i < entries.length; ++i)
                            if (entries[i].id === sheet.supplierId)
                                return i
                        return -1
                    }
                    // A stored supplier that is no longer listed is kept
                    // until another entry is chosen.
                    displayText: currentIndex < 0 ? "---" : entries[currentIndex].name
                    onActivated: (index) => sheet.supplierId = entries[index].id
                    // Supplier names are shown as typed, never as markup.
                    delegate: ItemDelegate {
                        id: supplierEntry
                        required property string modelData
                        required property int index
                        // A popup lives in the window's overlay, outside the
                        // screen's mirrored layout: the row mirrors itself.
                        LayoutMirroring.enabled: true
                        LayoutMirroring.childrenInherit: true
                        width: supplierBox.width
                        highlighted: supplierBox.highlightedIndex === index
                        contentItem: Label {
                            text: supplierEntry.modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font: supplierBox.font
                            color: AppTheme.textPrimary
                        }
                    }
                    background: Rectangle { radius: AppTheme.radiusSm; color: AppTheme.inputFill }
                    contentItem: Label {
                        // Padding does not mirror: the gap stands where the text starts.
                        leftPadding: supplierBox.mirrored ? 0 : AppTheme.spacingMdPlus
                        rightPadding: supplierBox.mirrored ? AppTheme.spacingMdPlus : 0
                        text: supplierBox.displayText
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                        font: supplierBox.font
                        color: AppTheme.textPrimary
                    }
                }
            }

            AppButton {
                id: saveButton
                objectName: "saveProductButton"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingXsPlus
                implicitHeight: 50
                text: sheet.editing ? "تحديث البيانات" : "حفظ البيانات"
                iconName: "save"
                loading: sheet.controller && sheet.controller.formBusy
                onClicked: sheet.save()
            }
            Item { Layout.preferredHeight: 8 }
        }
    }
}
