pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of the add-customer sheet (and, with personType "supplier",
// of the add-supplier sheet): name (with the import from the
// phone book), dialling code and phone, address and opening balance. The
// directory checks and stores; the sheet closes once it has accepted.
Item {
    id: sheet
    // "customer" or "supplier": whom the sheet adds.
    property string personType: "customer"
    readonly property bool isSupplier: personType === "supplier"

    required property PeopleController people

    width: parent ? parent.width : 560
    implicitHeight: form.implicitHeight + 32
    height: implicitHeight

    readonly property var countries: Countries.all

    function importContact(): void {
        people.pickContact()
    }

    function fillFromContact(contact: var): void {
        nameField.text = contact.name
        const phone = String(contact.phone)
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

    function save(): void {
        const code = countries[dialCode.currentIndex].dialCode
        if (people.addPersonFromForm(nameField.text, code, phoneField.text, sheet.personType, addressField.text,
                                     openingField.text))
            AppBottomSheets.close(true)
    }

    Connections {
        target: sheet.people
        function onContactPicked(contact) { sheet.fillFromContact(contact) }
        function onContactPermissionRequested(title, message, cancelText, confirmText) {
            const dialog = AppDialogs.confirmAction(sheet, title, message, confirmText, AppTheme.accent,
                                                    function () { }, { icon: "contacts" }) as AppDialog
            if (!dialog) {
                sheet.people.answerContactPermission(false)
                return
            }
            dialog.resolved.connect(function (result) { sheet.people.answerContactPermission(result === true) })
        }
    }

    ColumnLayout {
        id: form
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 14

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: sheet.isSupplier ? "إضافة مورد جديد" : "إضافة عميل جديد"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppTextField {
                id: nameField
                objectName: "customerNameField"
                Layout.fillWidth: true
                label: sheet.isSupplier ? "اسم المورد" : "اسم العميل *"
                placeholderText: sheet.isSupplier ? "أدخل اسم المورد هنا" : "أدخل اسم العميل هنا"
                iconName: "person"
            }
            AppButton {
                objectName: "importContactButton"
                Layout.alignment: Qt.AlignBottom
                variant: "outlined"
                iconName: "contacts"
                text: "استيراد"
                onClicked: sheet.importContact()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                spacing: 6
                Label {
                    text: "الرمز"
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                ComboBox {
                    id: dialCode
                    objectName: "dialCodePicker"
                    Layout.preferredWidth: 130
                    implicitHeight: 48
                    model: sheet.countries
                    currentIndex: 0
                    font.family: AppTheme.fontFamily
                    displayText: sheet.countries[currentIndex].flag + " " + sheet.countries[currentIndex].dialCode
                    delegate: ItemDelegate {
                        id: countryRow
                        required property var modelData
                        required property int index
                        width: dialCode.width
                        text: modelData.flag + " " + modelData.dialCode
                        font.family: AppTheme.fontFamily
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
                objectName: "customerPhoneField"
                Layout.fillWidth: true
                label: "رقم الهاتف"
                placeholderText: "000 000 000"
                iconName: "phone"
                inputMethodHints: Qt.ImhDialableCharactersOnly
            }
        }

        AppTextField {
            id: addressField
            objectName: "customerAddressField"
            Layout.fillWidth: true
            label: "العنوان (اختياري)"
            placeholderText: "المدينة، الشارع..."
            iconName: "location_on"
        }

        AppTextField {
            id: openingField
            objectName: "openingBalanceField"
            Layout.fillWidth: true
            label: "الرصيد الافتتاحي (دين عليه)"
            iconName: "account_balance_wallet"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }

        AppButton {
            objectName: "saveCustomerButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            accent: AppTheme.success
            iconName: "save"
            text: "حفظ البيانات"
            onClicked: sheet.save()
        }
    }
}
