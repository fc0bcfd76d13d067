pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet's form for a product bought for the first time:
// the fields of a product and the quantity bought, laid side by side from
// a window 650 pixels wide. "إضافة منتج جديد للسلة" hands them to `model`,
// which checks them, stores the product (asking first when one of that
// name is stored) and adds it to the cart; the form closes once it was
// added. Opened with `startName` as the product's name.
AppBottomSheet {
    id: formSheet
    objectName: "newProductSheet"

    property NewPurchaseSheetModel model: null
    property string startName

    // What was typed (or filled from a suggestion) is unsaved work.
    unsavedWork: typedInput

    // A small caption above a group of fields.
    component SectionTitle: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }

    content: Component {
        Item {
            id: form
            readonly property bool wide: formSheet.windowWidth >= 650
            property var expiryDate: null
            property productForm values

            width: parent ? parent.width : 600
            implicitHeight: formSheet.windowHeight * 0.88 - 24
            height: implicitHeight

            function fillFrom(name: string): void {
                if (!formSheet.model)
                    return
                const filled = formSheet.model.formFromProduct(name)
                if (filled.name.length === 0)
                    return
                categoryField.text = filled.category
                unitField.text = filled.unit
                subUnitField.text = filled.subUnitName
                costField.text = filled.costPrice
                retailField.text = filled.price
                barcodeField.text = filled.barcode
                factorField.text = filled.conversionFactor
                halfField.text = filled.priceHalfWholesale
                wholesaleField.text = filled.priceWholesale
            }

            function submit(updateExisting: bool): void {
                if (!formSheet.model)
                    return
                values.name = nameField.text
                values.category = categoryField.text
                values.unit = unitField.text
                values.costPrice = costField.text
                values.price = retailField.text
                values.priceHalfWholesale = halfField.text
                values.priceWholesale = wholesaleField.text
                values.subUnitName = subUnitField.text
                values.conversionFactor = factorField.text
                values.quantity = quantityField.text
                values.barcode = barcodeField.text
                values.expiryDate = form.expiryDate
                values.customAlertThreshold = thresholdField.text
                formSheet.model.submitNewProduct(values, updateExisting)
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
                target: formSheet.model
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
                anchors.bottomMargin: AppTheme.spacingLg
                spacing: AppTheme.spacingSmPlus

                // Fixed top.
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
                        AppIcon { anchors.centerIn: parent; name: "add_shopping_cart"; size: AppTheme.iconSizeMd; color: AppTheme.success }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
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
                    ScrollBar.vertical: AppScrollBar { }

                    ColumnLayout {
                        id: formColumn
                        x: 20
                        width: formScroll.width - 40
                        spacing: AppTheme.spacingMd

                        SectionTitle { text: "البيانات الأساسية للمنتج" }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: form.wide ? 4 : 1
                            columnSpacing: AppTheme.spacingSmPlus
                            rowSpacing: AppTheme.spacingSmPlus
                            PremiumAutocompleteField {
                                id: nameField
                                objectName: "newProductName"
                                Layout.fillWidth: true
                                Layout.columnSpan: form.wide ? 2 : 1
                                Layout.preferredWidth: 2
                                label: "اسم المنتج *"
                                iconName: "inventory_2"
                                text: formSheet.startName
                                options: formSheet.model ? formSheet.model.matchingNames(nameField.text, 50) : []
                                onSelected: (option) => form.fillFrom(option)
                            }
                            PremiumAutocompleteField {
                                id: categoryField
                                objectName: "newProductCategory"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: "التصنيف *"
                                iconName: "category"
                                options: formSheet.model ? formSheet.model.categorySuggestions : []
                            }
                            PremiumAutocompleteField {
                                id: unitField
                                objectName: "newProductUnit"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: "الوحدة* (قطعة، لتر، كيلو)"
                                iconName: "straighten"
                                options: formSheet.model ? formSheet.model.unitSuggestions : []
                            }
                        }

                        SectionTitle { text: "أسعار البيع للقطعة/الوحدة" }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: form.wide ? 4 : 1
                            columnSpacing: AppTheme.spacingSmPlus
                            rowSpacing: AppTheme.spacingSmPlus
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
                            columnSpacing: AppTheme.spacingSmPlus
                            rowSpacing: AppTheme.spacingSmPlus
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
                            columnSpacing: AppTheme.spacingSmPlus
                            rowSpacing: AppTheme.spacingSmPlus
                            BarcodeTextField {
                                id: barcodeField
                                objectName: "newProductBarcode"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: "الباركود (اختياري)"
                                scanButtonName: "newProductScan"
                                scanToolTip: "مسح الباركود"
                                scanFocusPolicy: Qt.NoFocus
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                spacing: AppTheme.spacingXsPlus
                                Label {
                                    text: "تاريخ الصلاحية (اختياري)"
                                    font.pixelSize: AppTheme.fontSmall
                                    font.weight: Font.Bold
                                    color: AppTheme.textSecondary
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: AppTheme.spacingXsPlus
                                    AbstractButton {
                                        id: expiryBox
                                        objectName: "newProductExpiry"
                                        Layout.fillWidth: true
                                        implicitHeight: AppTheme.fieldHeight
                                        hoverEnabled: true
                                        onClicked: form.pickExpiry()
                                        background: Rectangle {
                                            radius: AppTheme.radiusSm
                                            color: expiryBox.hovered ? AppTheme.hover : AppTheme.inputFill
                                        }
                                        contentItem: RowLayout {
                                            spacing: AppTheme.spacingSm
                                            AppIcon { Layout.leftMargin: AppTheme.spacingMdPlus; name: "event"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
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
                            columnSpacing: AppTheme.spacingSmPlus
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
                    Layout.leftMargin: AppTheme.spacingLgPlus
                    Layout.rightMargin: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingMd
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
