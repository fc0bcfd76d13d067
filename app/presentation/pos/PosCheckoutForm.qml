pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The checkout form of the cart sheet: the invoice date, the optional
// invoice number, the customer, the payment type with the amount paid and
// the collection method, the discount and the invoice notes. Every control
// writes straight into the sales controller's checkout part.
ColumnLayout {
    id: form

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property string paymentType: controller && controller.checkout.paymentType ? String(controller.checkout.paymentType) : ""
    readonly property string symbol: pos ? pos.currencySymbol : ""

    spacing: AppTheme.spacingMdPlus

    // ---- invoice date ----------------------------------------------------------------
    AbstractButton {
        id: dateBox
        objectName: "invoiceDateBox"
        Layout.fillWidth: true
        implicitHeight: 60
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        onClicked: {
            const c = form.controller
            AppDatePickers.pickDate(form, {
                minimumDate: new Date(2000, 0, 1),
                maximumDate: new Date(2100, 0, 1),
                initialDate: c.checkout.invoiceDate
            }, function (date) { c.checkout.invoiceDate = date })
        }
        background: Rectangle {
            radius: AppTheme.radiusSm
            color: dateBox.hovered ? AppTheme.hover : AppTheme.inputFill
            border.width: 1
            border.color: AppTheme.border
        }
        contentItem: RowLayout {
            spacing: AppTheme.spacingMd
            AppIcon { Layout.leftMargin: AppTheme.spacingMdPlus; name: "calendar_today"; size: AppTheme.iconSizeMd; color: AppTheme.accent }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    text: "تاريخ الفاتورة"
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "invoiceDateText"
                    text: form.controller ? SmartFormatter.formatDate(form.controller.checkout.invoiceDate) : ""
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
            AppIcon { Layout.rightMargin: AppTheme.spacingMdPlus; name: "edit_calendar"; size: AppTheme.iconSizeMd; color: AppTheme.textSecondary }
        }
    }

    // ---- invoice number ----------------------------------------------------------------
    AppTextField {
        id: invoiceNumber
        objectName: "invoiceNumberField"
        Layout.fillWidth: true
        label: "رقم الفاتورة (اختياري)"
        iconName: "receipt"
        text: form.controller ? form.controller.checkout.invoiceNumberText : ""
        onTextEdited: form.controller.checkout.invoiceNumberText = invoiceNumber.text
    }

    // ---- customer --------------------------------------------------------------------
    PosCustomerSelector {
        Layout.fillWidth: true
        pos: form.pos
    }

    // ---- payment ----------------------------------------------------------------------
    Label {
        text: "نوع الدفع"
        font.pixelSize: AppTheme.fontSmall
        font.weight: Font.Bold
        color: AppTheme.textSecondary
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingSmPlus
        Repeater {
            model: [
                { caption: "نقدي", code: "cash", iconName: "payments" },
                { caption: "آجل", code: "credit", iconName: "schedule" },
                { caption: "جزئي", code: "partial", iconName: "call_split" }
            ]
            delegate: AbstractButton {
                id: card
                required property var modelData
                readonly property string caption: modelData.caption
                readonly property string code: modelData.code
                readonly property string iconName: modelData.iconName
                readonly property bool chosen: form.paymentType === card.code
                objectName: "payment_" + card.code
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 74
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                onClicked: form.controller.checkout.paymentType = card.code
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: card.chosen ? AppTheme.alpha(AppTheme.primary, 0.12)
                         : card.hovered ? AppTheme.hover : AppTheme.inputFill
                    border.width: card.chosen ? 2 : 1
                    border.color: card.chosen ? AppTheme.primary : AppTheme.border
                    Behavior on color { ColorAnimation { duration: 200 } }
                    Behavior on border.color { ColorAnimation { duration: 200 } }
                }
                contentItem: Column {
                    spacing: AppTheme.spacingXs
                    topPadding: AppTheme.spacingSmPlus
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: card.iconName
                        size: AppTheme.iconSizeLg
                        color: card.chosen ? AppTheme.primary : AppTheme.textSecondary
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.caption
                        font.pixelSize: AppTheme.fontBody
                        font.weight: card.chosen ? Font.Bold : Font.Medium
                        color: card.chosen ? AppTheme.primary : AppTheme.textPrimary
                    }
                }
            }
        }
    }

    AppTextField {
        id: amountPaid
        objectName: "amountPaidField"
        Layout.fillWidth: true
        visible: form.paymentType === "partial"
        label: "المبلغ المدفوع"
        iconName: "payments"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: form.controller ? form.controller.checkout.amountPaidText : ""
        errorText: NumberReader.fieldRefusal(amountPaid.text, "المبلغ المدفوع")
        onTextEdited: {
            const c = form.controller
            c.checkout.amountPaidText = amountPaid.text
            const value = form.pos.readNumber(amountPaid.text)
            c.checkout.amountPaid = value === undefined ? 0 : value
        }
    }

    // The collection method, for cash and partial payments.
    Rectangle {
        objectName: "collectionBox"
        Layout.fillWidth: true
        visible: form.paymentType === "cash" || form.paymentType === "partial"
        implicitHeight: collection.implicitHeight + 28
        radius: AppTheme.radiusSm
        color: "transparent"
        border.width: 1
        border.color: AppTheme.border
        ColumnLayout {
            id: collection
            x: 14
            y: 14
            width: parent.width - 28
            spacing: AppTheme.spacingSmPlus
            Label {
                text: "طريقة التحصيل"
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Flow {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                Repeater {
                    model: form.controller ? form.controller.checkout.paymentMethods : []
                    delegate: AppChip {
                        required property string modelData
                        objectName: "method_" + modelData
                        implicitHeight: 34
                        focusPolicy: Qt.NoFocus
                        text: modelData
                        accent: AppTheme.primary
                        selected: form.controller && form.controller.checkout.paymentMethod === modelData
                        onClicked: form.controller.checkout.choosePaymentMethod(modelData)
                    }
                }
            }
            AppTextField {
                id: details
                objectName: "paymentDetailsField"
                Layout.fillWidth: true
                label: "طريقة التحصيل / التفاصيل"
                placeholderText: "مثال: نقداً، فودافون كاش، انستاباي..."
                iconName: "account_balance_wallet"
                text: form.controller ? form.controller.checkout.paymentDetailsText : ""
                onTextEdited: form.controller.checkout.paymentDetailsText = details.text
            }
        }
    }

    // ---- discount --------------------------------------------------------------------
    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingSmPlus
        AppTextField {
            id: discount
            objectName: "discountField"
            Layout.preferredWidth: 180
            label: "قيمة الخصم"
            placeholderText: "0"
            iconName: "discount"
            iconColor: AppTheme.orange
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: form.controller ? form.controller.checkout.discountText : ""
            errorText: NumberReader.fieldRefusal(discount.text, "قيمة الخصم")
            onTextEdited: {
                const c = form.controller
                c.checkout.discountText = discount.text
                const value = form.pos.readNumber(discount.text)
                c.checkout.discountValue = value === undefined ? 0 : value
            }
            Label {
                objectName: "discountSuffix"
                parent: discount.field
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingMd
                anchors.verticalCenter: parent.verticalCenter
                text: form.controller && form.controller.checkout.discountType === "percent" ? "%" : form.symbol
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
        }
        Row {
            Layout.alignment: Qt.AlignBottom
            Layout.bottomMargin: discount.errorText.length > 0 ? 22 : 0
            spacing: 0
            Repeater {
                model: [
                    { kind: "amount" },
                    { kind: "percent" }
                ]
                delegate: AbstractButton {
                    id: toggle
                    required property var modelData
                    required property int index
                    readonly property string kind: modelData.kind
                    readonly property bool chosen: form.controller && form.controller.checkout.discountType === toggle.kind
                    objectName: "discount_" + toggle.kind
                    implicitWidth: 56
                    implicitHeight: 48
                    focusPolicy: Qt.NoFocus
                    onClicked: form.controller.checkout.discountType = toggle.kind
                    background: Rectangle {
                        radius: AppTheme.radiusSm
                        color: toggle.chosen ? AppTheme.orange : AppTheme.inputFill
                        border.width: 1
                        border.color: toggle.chosen ? AppTheme.orange : AppTheme.border
                    }
                    contentItem: Label {
                        text: toggle.kind === "percent" ? "%" : form.symbol
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: toggle.chosen ? "white" : AppTheme.textPrimary
                    }
                }
            }
        }
        Item { Layout.fillWidth: true }
    }

    // ---- invoice notes -------------------------------------------------------------------
    Rectangle {
        objectName: "notesBox"
        Layout.fillWidth: true
        implicitHeight: notesColumn.implicitHeight + 28
        radius: AppTheme.radiusSm
        color: "transparent"
        border.width: 1
        border.color: AppTheme.border
        ColumnLayout {
            id: notesColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: AppTheme.spacingSm
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppIcon { name: "sticky_note_2"; size: AppTheme.iconSize; color: AppTheme.accent }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "ملاحظات الفاتورة (اختياري)"
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        text: "تظهر في أسفل الفاتورة عند الطباعة"
                        font.pixelSize: AppTheme.fontCaption + 1
                        color: AppTheme.textSecondary
                    }
                }
                AppIconButton {
                    objectName: "clearNotesButton"
                    visible: notes.text.length > 0
                    width: 30
                    height: 30
                    iconName: "close"
                    iconSize: AppTheme.iconSizeSm
                    onClicked: form.controller.checkout.notesText = ""
                }
            }
            FontMetrics { id: notesMetrics; font: notes.font }
            // One line, growing to two; longer notes scroll. The wheel
            // scrolls them only while they are longer than their box and can
            // still move that way; otherwise it scrolls the sheet.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(notes.implicitHeight,
                                                 2 * notesMetrics.lineSpacing + notes.topPadding + notes.bottomPadding)
                AppScrollView {
                    id: notesScroll
                    anchors.fill: parent
                    // The wheel is the area's below: neither the box nor its
                    // scroller takes it, even at their end.
                    wheelEnabled: false
                    Binding {
                        target: notesScroll.contentItem
                        property: "interactive"
                        value: false
                    }
                    TextArea {
                        id: notes
                        objectName: "notesField"
                        wrapMode: TextEdit.Wrap
                        placeholderText: "اكتب أي شروط أو ملاحظات خاصة بالعميل..."
                        placeholderTextColor: AppTheme.textSecondary
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textPrimary
                        horizontalAlignment: TextEdit.AlignLeft
                        topPadding: AppTheme.spacingSmPlus
                        bottomPadding: AppTheme.spacingSmPlus
                        text: form.controller ? form.controller.checkout.notesText : ""
                        onTextChanged: {
                            if (form.controller && form.controller.checkout.notesText !== notes.text)
                                form.controller.checkout.notesText = notes.text
                        }
                        background: Rectangle {
                            radius: AppTheme.radiusXs
                            color: AppTheme.inputFill
                            border.width: notes.activeFocus ? 1.5 : 0
                            border.color: AppTheme.accent
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    onWheel: (wheel) => {
                        const f = notesScroll.contentItem as Flickable
                        const most = f ? Math.max(0, f.contentHeight - f.height) : 0
                        const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y
                                                              : wheel.angleDelta.y / 120 * AppTheme.wheelScrollLines * 20
                        const next = Math.max(0, Math.min(most, f ? f.contentY - step : 0))
                        // At their end (to the pixel): the sheet's turn.
                        if (!f || most < 1 || step === 0 || Math.abs(next - f.contentY) < 1) {
                            wheel.accepted = false
                            return
                        }
                        f.contentY = next
                    }
                }
            }
            // Quick notes: the kit's strip, which an up-and-down wheel moves
            // sideways as a sideways wheel does; the sheet stays where it is.
            MouseHorizontalScroll {
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                flickable: quickNotes
                ListView {
                    id: quickNotes
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: AppTheme.spacingSm
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: form.controller ? form.controller.checkout.quickNotes : []
                    delegate: AppChip {
                        required property string modelData
                        required property int index
                        objectName: "quickNote_" + index
                        implicitHeight: 32
                        focusPolicy: Qt.NoFocus
                        text: "+ " + modelData
                        onClicked: {
                            form.controller.checkout.addQuickNote(modelData)
                            notes.cursorPosition = notes.length
                        }
                    }
                }
            }
        }
    }
}
