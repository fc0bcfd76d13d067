pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A new customer without leaving the point of sale: name (required, with
// an import from the phone book), dial code and phone, address and opening
// balance. "حفظ البيانات" (or Enter) stores it through the controller, which
// selects the stored customer; the sheet then closes (SalesView closes it on
// quickCustomerAdded). A refusal or a failed store keeps it open with what
// was typed.
PosSheetContent {
    id: sheet
    // A form: what was typed into it is unsaved work.
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property PeopleController people: Registry.isRegistered("PeopleController")
                                               ? Registry.get("PeopleController") as PeopleController : null
    readonly property Item defaultButton: saveButton

    objectName: "quickCustomerSheet"
    width: parent ? parent.width : 600
    implicitHeight: Math.min(flick.contentHeight, Math.max(240, (Window.height > 0 ? Window.height : 720) * 0.9 - 24))
    height: implicitHeight

    function save(): void {
        const c = controller
        if (!c || c.checkout.isAddingCustomer)
            return
        const openingText = openingField.text.trim()
        const opening = openingText.length === 0 ? 0 : pos.readNumber(openingText)
        if (opening === undefined) {
            pos.refuseNumber(openingText, "الرصيد الافتتاحي")
            return
        }
        const dial = dialCode.currentIndex >= 0 ? Countries.all[dialCode.currentIndex].dialCode : "+20"
        c.checkout.addQuickCustomer(addressField.text, nameField.text, dial + phoneField.text, opening)
    }

    // A contact from the phone book: its name, and its number split into a
    // known dial code and the rest.
    function fill(contact: var): void {
        nameField.text = contact.name ? String(contact.name) : ""
        const phone = contact.phone ? String(contact.phone) : ""
        if (phone.length === 0)
            return
        const split = Countries.splitDialCode(phone)
        if (split.country >= 0) {
            dialCode.currentIndex = split.country
            phoneField.text = split.rest
        }
        if (phoneField.text.length === 0)
            phoneField.text = phone
    }

    Connections {
        target: sheet.people
        function onContactPicked(contact: var) { sheet.fill(contact) }
        function onContactPermissionRequested(title: string, message: string, cancelText: string,
                                              confirmText: string) {
            const people = sheet.people
            const dialog = AppDialogs.confirmAction(sheet, title, message, confirmText, AppTheme.accent,
                                                    function () { }, { icon: "contacts" })
            if (!dialog) {
                people.answerContactPermission(false)
                return
            }
            dialog.resolved.connect(function (result) {
                if (people)
                    people.answerContactPermission(result === true)
            })
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 24
            width: flick.width - 48
            spacing: AppTheme.spacingMdPlus

            PosSheetTitle {
                Layout.fillWidth: true
                iconName: "person_add"
                text: "إضافة عميل جديد"
            }

            // The name, with the phone-book import beside its label.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXsPlus
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: "اسم العميل *"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: AppTheme.textSecondary
                    }
                    AppButton {
                        objectName: "importContactButton"
                        implicitHeight: 30
                        variant: "outlined"
                        iconName: "contact_page"
                        text: "استيراد"
                        font.pixelSize: AppTheme.fontSmall
                        onClicked: if (sheet.people) sheet.people.pickContact()
                    }
                }
                AppTextField {
                    id: nameField
                    objectName: "quickCustomerName"
                    Layout.fillWidth: true
                    placeholderText: "أدخل اسم العميل هنا"
                    iconName: "person"
                    onAccepted: sheet.save()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                ColumnLayout {
                    Layout.preferredWidth: 130
                    spacing: AppTheme.spacingXsPlus
                    Label {
                        text: "الرمز"
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: AppTheme.textSecondary
                    }
                    ComboBox {
                        id: dialCode
                        objectName: "dialCodeBox"
                        Layout.fillWidth: true
                        implicitHeight: AppTheme.fieldHeight
                        focusPolicy: Qt.NoFocus
                        model: Countries.all
                        currentIndex: 0
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        displayText: currentIndex >= 0
                                     ? Countries.all[currentIndex].flag + " \u2066" + Countries.all[currentIndex].dialCode + "\u2069"
                                     : ""
                        delegate: ItemDelegate {
                            id: entry
                            required property country modelData
                            required property int index
                            width: dialCode.width
                            font: dialCode.font
                            text: entry.modelData.flag + " \u2066" + entry.modelData.dialCode + "\u2069"
                            highlighted: dialCode.highlightedIndex === index
                        }
                        background: Rectangle {
                            radius: AppTheme.radiusSm
                            color: AppTheme.inputFill
                        }
                    }
                }
                AppTextField {
                    id: phoneField
                    objectName: "quickCustomerPhone"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    label: "رقم الهاتف"
                    placeholderText: "000 000 000"
                    iconName: "phone"
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    onAccepted: sheet.save()
                }
            }

            AppTextField {
                id: addressField
                objectName: "quickCustomerAddress"
                Layout.fillWidth: true
                label: "العنوان (اختياري)"
                placeholderText: "المدينة، الشارع..."
                iconName: "location_on"
                onAccepted: sheet.save()
            }
            AppTextField {
                id: openingField
                objectName: "quickCustomerOpening"
                Layout.fillWidth: true
                label: "الرصيد الافتتاحي (عليه)"
                placeholderText: "0.00"
                iconName: "account_balance_wallet"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onAccepted: sheet.save()
            }

            AppButton {
                id: saveButton
                objectName: "saveCustomerButton"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingXs
                iconName: "save"
                text: "حفظ البيانات"
                loading: sheet.controller !== null && sheet.controller.checkout.isAddingCustomer
                onClicked: sheet.save()
            }
        }
    }
}
