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
    // A form: what was typed into it is unsaved work.
    property AppBottomSheet hostSheet: null
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput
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

    // The sheet's accent: sky blue for a supplier, the program's own for a customer.
    readonly property color tint: isSupplier ? AppTheme.skyBlue : AppTheme.accent

    ColumnLayout {
        id: form
        x: 20
        y: 8
        width: parent.width - 40
        spacing: AppTheme.spacingMdPlus

        // Heading: a customer's centred title; a supplier's with its
        // user-plus badge.
        RowLayout {
            objectName: "addPersonHeading"
            Layout.alignment: sheet.isSupplier ? Qt.AlignLeft : Qt.AlignHCenter
            spacing: AppTheme.spacingMd
            Rectangle {
                objectName: "addSupplierBadge"
                visible: sheet.isSupplier
                Layout.preferredWidth: AppTheme.iconTileSize
                Layout.preferredHeight: AppTheme.iconTileSize
                radius: AppTheme.radiusXs
                color: AppTheme.alpha(sheet.tint, 0.12)
                AppIcon { anchors.centerIn: parent; name: "person_add"; size: AppTheme.iconSizeLg; color: sheet.tint }
            }
            Label {
                objectName: "addPersonTitle"
                text: sheet.isSupplier ? "إضافة مورد جديد" : "إضافة عميل جديد"
                font.pixelSize: sheet.isSupplier ? 22 : AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }

        // The name, with the import from the phone book at the end of its label.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: sheet.isSupplier ? "اسم المورد" : "اسم العميل *"
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
                AppButton {
                    objectName: "importContactButton"
                    implicitHeight: 34
                    variant: "outlined"
                    accent: sheet.tint
                    iconName: "contacts"
                    text: "استيراد"
                    onClicked: sheet.importContact()
                }
            }
            AppTextField {
                id: nameField
                objectName: "customerNameField"
                Layout.fillWidth: true
                placeholderText: sheet.isSupplier ? "أدخل اسم المورد هنا" : "أدخل اسم العميل هنا"
                iconName: "person"
                iconColor: sheet.tint
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            ColumnLayout {
                spacing: AppTheme.spacingXsPlus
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
                    implicitHeight: AppTheme.fieldHeight
                    model: sheet.countries
                    currentIndex: 0
                    font.family: AppTheme.fontFamily
                    displayText: sheet.countries[currentIndex].flag + " " + sheet.countries[currentIndex].dialCode
                    delegate: ItemDelegate {
                        id: countryRow
                        required property country modelData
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
                iconColor: sheet.tint
                inputMethodHints: Qt.ImhDialableCharactersOnly
            }
        }

        AppTextField {
            id: addressField
            objectName: "customerAddressField"
            Layout.fillWidth: true
            label: sheet.isSupplier ? "العنوان" : "العنوان (اختياري)"
            placeholderText: "المدينة، الشارع..."
            iconName: "location_on"
            iconColor: sheet.tint
        }

        // A supplier's opening balance is what the shop owes it; a
        // customer's is what the customer owes the shop.
        AppTextField {
            id: openingField
            objectName: "openingBalanceField"
            Layout.fillWidth: true
            label: sheet.isSupplier ? "الرصيد الافتتاحي" : "الرصيد الافتتاحي (دين عليه)"
            placeholderText: sheet.isSupplier ? "0.00" : ""
            iconName: "account_balance_wallet"
            iconColor: sheet.tint
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }

        AppButton {
            objectName: "saveCustomerButton"
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingXs
            implicitHeight: sheet.isSupplier ? 56 : AppTheme.controlHeight
            accent: sheet.isSupplier ? sheet.tint : AppTheme.success
            iconName: "save"
            text: "حفظ البيانات"
            font.pixelSize: sheet.isSupplier ? 16 : AppTheme.fontBody
            onClicked: sheet.save()
        }
    }
}
