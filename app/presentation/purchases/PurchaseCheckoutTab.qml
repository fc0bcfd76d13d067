pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet's third tab: the invoice date and number, the
// payment (type, method, paid amount), the discount, the notes with their
// quick chips, the totals and the save. Every value lives in the model; a
// typed number is handed over as read (NaN for a text that is not one).
Flickable {
    id: checkout

    property NewPurchaseSheetModel cart: null
    property string currencySymbol
    readonly property string paymentType: cart && cart.paymentType ? String(cart.paymentType) : ""

    function pickInvoiceDate(): QtObject {
        return AppDatePickers.pickDate(checkout, {
            minimumDate: new Date(2000, 0, 1), maximumDate: new Date(2100, 0, 1),
            initialDate: cart.invoiceDate, accent: AppTheme.success, title: "تاريخ الفاتورة"
        }, function (date) {
            if (checkout.cart)
                checkout.cart.invoiceDate = date
        })
    }

    // A small caption above its content.
    component SectionTitle: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }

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

    contentWidth: width
    contentHeight: checkoutColumn.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: AppScrollBar { }

    ColumnLayout {
        id: checkoutColumn
        x: 16
        y: 8
        width: checkout.width - 32
        spacing: AppTheme.spacingMdPlus

        // Invoice date.
        AbstractButton {
            id: dateBox
            objectName: "invoiceDateBox"
            Layout.fillWidth: true
            implicitHeight: 58
            hoverEnabled: true
            onClicked: checkout.pickInvoiceDate()
            background: Rectangle {
                radius: AppTheme.radiusSm
                color: dateBox.hovered ? AppTheme.hover : AppTheme.inputFill
            }
            contentItem: RowLayout {
                spacing: AppTheme.spacingSmPlus
                AppIcon { Layout.leftMargin: AppTheme.spacingMdPlus; name: "calendar_today"; size: AppTheme.iconSize; color: AppTheme.success }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXxs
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
                AppIcon { Layout.rightMargin: AppTheme.spacingMdPlus; name: "edit_calendar"; size: AppTheme.iconSizeSmPlus; color: AppTheme.textSecondary }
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
            spacing: AppTheme.spacingSmPlus
            Repeater {
                model: [
                    { code: "cash", caption: "نقداً", iconName: "payments" },
                    { code: "credit", caption: "آجل", iconName: "schedule" },
                    { code: "partial", caption: "جزئي", iconName: "pie_chart_outline" }
                ]
                delegate: AbstractButton {
                    id: payCard
                    required property var modelData
                    readonly property string code: modelData.code
                    readonly property string caption: modelData.caption
                    readonly property string iconName: modelData.iconName
                    readonly property bool chosen: checkout.paymentType === code
                    objectName: "payment_" + code
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 72
                    hoverEnabled: true
                    onClicked: if (checkout.cart) checkout.cart.paymentType = payCard.code
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: payCard.chosen ? AppTheme.alpha(AppTheme.success, 0.08)
                             : payCard.hovered ? AppTheme.hover : AppTheme.card
                        border.width: payCard.chosen ? 2 : 1
                        border.color: payCard.chosen ? AppTheme.success : AppTheme.border
                    }
                    contentItem: Column {
                        spacing: AppTheme.spacingXs
                        topPadding: AppTheme.spacingSmPlus
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: payCard.iconName
                            size: AppTheme.iconSizeLg
                            color: payCard.chosen ? AppTheme.success : AppTheme.textSecondary
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: payCard.caption
                            font.pixelSize: AppTheme.fontBody
                            font.weight: payCard.chosen ? Font.Bold : Font.Medium
                            color: payCard.chosen ? AppTheme.success : AppTheme.textPrimary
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
                checkout.cart.paidAmount = NumberReader.read(paidField.text) ?? NaN
            }
        }

        Rectangle {
            objectName: "paymentMethodBox"
            visible: checkout.paymentType === "cash" || checkout.paymentType === "partial"
            Layout.fillWidth: true
            implicitHeight: methodColumn.implicitHeight + 24
            radius: AppTheme.radiusSm
            color: AppTheme.insetFill
            border.width: 1
            border.color: AppTheme.border
            ColumnLayout {
                id: methodColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: AppTheme.spacingSmPlus
                Label {
                    text: "طريقة السداد / الدفع للمورد"
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingSm
                    Repeater {
                        model: checkout.cart ? checkout.cart.paymentMethods : []
                        delegate: AppChip {
                            required property string modelData
                            objectName: "method_" + modelData
                            implicitHeight: 34
                            accent: AppTheme.success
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
            spacing: AppTheme.spacingSmPlus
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
                    checkout.cart.discountValue = NumberReader.read(discountField.text) ?? NaN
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
                    anchors.margins: AppTheme.spacingXs
                    Repeater {
                        // An amount in the currency, or a percentage.
                        model: [false, true]
                        delegate: AbstractButton {
                            id: toggle
                            // Whether this is the percentage.
                            required property bool modelData
                            readonly property bool chosen: checkout.cart !== null
                                                           && checkout.cart.isPercentDiscount === modelData
                            objectName: modelData ? "discountPercent" : "discountAmount"
                            width: 62
                            height: 40
                            onClicked: if (checkout.cart) checkout.cart.isPercentDiscount = toggle.modelData
                            background: Rectangle {
                                radius: AppTheme.radiusXs
                                color: toggle.chosen ? AppTheme.success : "transparent"
                            }
                            contentItem: Label {
                                text: toggle.modelData ? "%" : checkout.currencySymbol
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
            color: AppTheme.insetFill
            border.width: 1
            border.color: AppTheme.border
            ColumnLayout {
                id: notesColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: AppTheme.spacingSm
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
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
                    leftPadding: AppTheme.spacingMd
                    rightPadding: AppTheme.spacingMd
                    background: Rectangle {
                        radius: AppTheme.radiusXs
                        color: AppTheme.inputFill
                        border.width: notesField.activeFocus ? 1.5 : 0
                        border.color: AppTheme.success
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
                        spacing: AppTheme.spacingSm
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
            value: checkout.cart ? SmartFormatter.money(checkout.cart.subtotal, checkout.currencySymbol) : ""
        }
        SummaryRow {
            objectName: "summaryDiscount"
            visible: checkout.cart !== null && checkout.cart.totalDiscount > 0
            caption: "الخصم"
            value: checkout.cart ? SmartFormatter.ltr("- " + SmartFormatter.format(checkout.cart.totalDiscount)) + " "
                                 + checkout.currencySymbol : ""
            tint: AppTheme.orange
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        SummaryRow {
            objectName: "summaryNet"
            caption: "الصافي"
            value: checkout.cart ? SmartFormatter.money(checkout.cart.netTotal, checkout.currencySymbol) : ""
            tint: AppTheme.success
            large: true
        }
        SummaryRow {
            objectName: "summaryPaid"
            visible: checkout.paymentType === "partial"
            caption: "المدفوع:"
            value: checkout.cart ? SmartFormatter.money(checkout.cart.paidAmount, checkout.currencySymbol) : ""
            tint: AppTheme.info
        }
        SummaryRow {
            objectName: "summaryRemaining"
            visible: checkout.paymentType === "partial"
            caption: "المتبقي:"
            value: checkout.cart ? SmartFormatter.money(checkout.cart.remainingAmount, checkout.currencySymbol) : ""
            tint: AppTheme.danger
        }

        AppButton {
            objectName: "savePurchaseButton"
            Layout.fillWidth: true
            implicitHeight: 56
            accent: AppTheme.success
            iconName: "check"
            text: "حفظ الفاتورة"
            onClicked: if (checkout.cart) checkout.cart.save()
        }
    }
}
