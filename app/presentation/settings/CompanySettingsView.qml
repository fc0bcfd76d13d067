pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The shop profile that documents print: name, address, phone, the thermal
// footer, the tax and register numbers with their switches, and the logo.
// The fields are read once when the screen opens; "حفظ كافة البيانات"
// stores them. Pushed on the root StackView, it pops itself on back;
// elsewhere it emits backRequested().
Rectangle {
    id: view

    readonly property alias controller: controller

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

    CompanySettingsController {
        id: controller
        objectName: "companyController"
    }

    Keys.onEscapePressed: goBack()

    component SectionCard: Rectangle {
        id: card
        property string title
        default property alias rows: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 36
        radius: AppTheme.radiusCard
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
        ColumnLayout {
            id: cardColumn
            x: 18
            y: 18
            width: parent.width - 36
            spacing: AppTheme.spacingMdPlus
            Label {
                Layout.fillWidth: true
                text: card.title
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.accent
            }
        }
    }

    component SwitchRow: RowLayout {
        id: switchRow
        property string text
        property bool on
        signal flipped(bool value)
        Layout.fillWidth: true
        spacing: AppTheme.spacingMd
        Label {
            Layout.fillWidth: true
            text: switchRow.text
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontBody
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            MouseArea {
                anchors.fill: parent
                onClicked: switchRow.flipped(!switchRow.on)
            }
        }
        SettingsSwitch {
            objectName: switchRow.objectName + "Switch"
            on: switchRow.on
            onFlipped: (value) => switchRow.flipped(value)
        }
    }

    // Title bar.
    Item {
        id: titleBar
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
            text: "بيانات الشركة"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    Flickable {
        id: scroller
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            width: Math.min(860, scroller.width) - 32
            x: (scroller.width - width) / 2
            y: 12
            spacing: AppTheme.spacingLgPlus

            // The logo box: the picture, or an add-photo icon and caption.
            AbstractButton {
                id: logoBox
                objectName: "logoBox"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 120
                implicitHeight: 120
                hoverEnabled: true
                onClicked: controller.pickLogo()
                background: Rectangle {
                    radius: AppTheme.radiusDialog
                    color: AppTheme.card
                    border.width: 2
                    border.color: logoBox.hovered ? AppTheme.accent : AppTheme.alpha(AppTheme.accent, 0.35)
                }
                contentItem: Item {
                    RoundedImage {
                        objectName: "logoImage"
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacingXxs
                        radius: 22
                        visible: controller.logoShown
                        source: controller.logoUrl
                        fallbackIcon: "add_a_photo"
                    }
                    Column {
                        anchors.centerIn: parent
                        visible: !controller.logoShown
                        spacing: AppTheme.spacingXsPlus
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "add_a_photo"
                            size: 36
                            color: AppTheme.accent
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "شعار الشركة"
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }

            SectionCard {
                title: "البيانات الأساسية"
                AppTextField {
                    objectName: "shopNameField"
                    Layout.fillWidth: true
                    label: "اسم الشركة"
                    iconName: "storefront"
                    text: controller.shopName
                    onTextEdited: controller.shopName = text
                }
                AppTextField {
                    objectName: "shopAddressField"
                    Layout.fillWidth: true
                    label: "العنوان الكامل"
                    iconName: "location_on"
                    text: controller.shopAddress
                    onTextEdited: controller.shopAddress = text
                }
                AppTextField {
                    objectName: "phoneField"
                    Layout.fillWidth: true
                    label: "رقم هاتف التواصل"
                    iconName: "phone"
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    text: controller.phone
                    onTextEdited: controller.phone = text
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXsPlus
                    Label {
                        Layout.fillWidth: true
                        text: "تذييل الفاتورة الحرارية (بديل ميرفاتو - Mervato)"
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: AppTheme.textSecondary
                    }
                    TextArea {
                        id: footerField
                        objectName: "footerField"
                        Layout.fillWidth: true
                        // Two lines show; more scroll inside.
                        Layout.preferredHeight: font.pixelSize * 2.9 + topPadding + bottomPadding
                        text: controller.thermalFooter
                        onTextChanged: controller.thermalFooter = text
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: TextEdit.AlignLeft
                        font.family: AppTheme.fontFamily
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textPrimary
                        padding: AppTheme.spacingMd
                        background: Rectangle {
                            radius: AppTheme.radiusSm
                            color: AppTheme.inputFill
                            border.width: footerField.activeFocus ? 1.5 : 0
                            border.color: AppTheme.accent
                        }
                    }
                }
            }

            SectionCard {
                title: "البيانات القانونية والضريبية"
                SwitchRow {
                    objectName: "taxRow"
                    text: "تفعيل الرقم الضريبي"
                    on: controller.taxEnabled
                    onFlipped: (value) => controller.taxEnabled = value
                }
                AppTextField {
                    objectName: "taxNumberField"
                    Layout.fillWidth: true
                    visible: controller.taxEnabled
                    label: "الرقم الضريبي"
                    iconName: "receipt"
                    text: controller.taxNumber
                    onTextEdited: controller.taxNumber = text
                }
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: AppTheme.divider
                }
                SwitchRow {
                    objectName: "crRow"
                    text: "تفعيل السجل التجاري"
                    on: controller.crEnabled
                    onFlipped: (value) => controller.crEnabled = value
                }
                AppTextField {
                    objectName: "crNumberField"
                    Layout.fillWidth: true
                    visible: controller.crEnabled
                    label: "رقم السجل التجاري"
                    iconName: "assignment"
                    text: controller.crNumber
                    onTextEdited: controller.crNumber = text
                }
            }

            AppButton {
                objectName: "saveProfileButton"
                Layout.fillWidth: true
                implicitHeight: 52
                text: "حفظ كافة البيانات"
                iconName: "save"
                loading: controller.isSaving
                onClicked: controller.saveSettings()
            }
        }
    }
}
