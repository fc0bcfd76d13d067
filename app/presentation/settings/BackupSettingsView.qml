pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Backup and restore: the cloud drive (the linked account, a backup now,
// the list of cloud backups with restore, the automatic daily or weekly
// backup) and local files (export a copy, restore from one). Pushed on the
// root StackView, it pops itself on back; elsewhere it emits backRequested().
Rectangle {
    id: view

    readonly property alias controller: controller
    readonly property color driveGreen: AppTheme.driveGreen
    readonly property color linkedGreen: AppTheme.success
    readonly property color unlinkedGrey: AppTheme.textSecondary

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

    function _showGoogleDriveBackupsDialog(): QtObject {
        const dialog = AppDialogs.open(view, backupsDialog, {})
        controller.listBackups()
        return dialog
    }

    function _confirmCloudRestore(fileId: string, name: string): QtObject {
        return AppDialogs.confirmAction(view, "تأكيد الاستعادة",
            "هل أنت متأكد من استعادة النسخة (" + name + ")؟\n\n⚠️ تنبيه: سيتم حذف كافة البيانات الحالية واستبدالها ببيانات هذه النسخة.",
            "استعادة الآن", AppTheme.danger, function () { controller.restoreFromDrive(fileId) },
            { icon: "cloud_download" })
    }

    function _confirmSignOut(): QtObject {
        return AppDialogs.confirmAction(view, "قطع ربط الحساب",
            "هل أنت متأكد من قطع ربط حساب جوجل؟ سيتم إيقاف النسخ الاحتياطي التلقائي على درايف.",
            "قطع الربط", AppTheme.danger, function () { controller.signOut() }, { icon: "link_off" })
    }

    function _confirmLocalRestore(): QtObject {
        return AppDialogs.confirmAction(view, "تأكيد الاستعادة",
            "هل أنت متأكد من استعادة قاعدة البيانات؟ سيؤدي ذلك إلى حذف كافة البيانات الحالية وتعويضها بالنسخة المختارة.",
            "استعادة الآن", AppTheme.danger, function () { controller.restoreLocal() }, { icon: "restore" })
    }

    BackupSettingsController {
        id: controller
        objectName: "backupController"
    }

    Keys.onEscapePressed: goBack()

    component SectionTitle: Label {
        Layout.fillWidth: true
        Layout.leftMargin: AppTheme.spacingSm
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Bold
        color: AppTheme.textSecondary
    }

    component Card: Rectangle {
        id: card
        default property alias content: cardColumn.data
        property alias spacing: cardColumn.spacing
        property real padding: 18
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * padding
        radius: AppTheme.radiusLg
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
        ColumnLayout {
            id: cardColumn
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: AppTheme.spacingMdPlus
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
            text: "النسخ الاحتياطي والاستعادة"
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
            spacing: AppTheme.spacingLg

            // ---- information ----------------------------------------------------------
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: infoRow.implicitHeight + 32
                radius: AppTheme.radiusLg
                color: AppTheme.alpha(AppTheme.accent, AppTheme.dark ? 0.16 : 0.08)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.accent, 0.25)
                RowLayout {
                    id: infoRow
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: AppTheme.spacingMdPlus
                    AppIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "verified_user"
                        size: 30
                        color: AppTheme.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXsPlus
                        Label {
                            Layout.fillWidth: true
                            text: "أمان بياناتك، خيارك الأول"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "يمكنك الآن حماية سجلاتك عبر مزامنتها سحابياً مع Google Drive أو حفظ نسخ محلية. نوصي بشدة بتفعيل النسخ التلقائي لضمان استمرارية عملك وحماية بياناتك من أي فقدان مفاجئ."
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            lineHeight: 1.4
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }

            // ---- the cloud card ------------------------------------------------------------
            SectionTitle { text: "النسخ السحابي (Google Drive)" }
            Card {
                objectName: "cloudCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        width: 44
                        height: 44
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(view.driveGreen, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "cloud_upload"
                            size: AppTheme.iconSizeLg
                            color: view.driveGreen
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: "النسخ الاحتياطي السحابي"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "عبر Google Drive"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                }

                // The account row: green while linked, grey otherwise.
                Rectangle {
                    id: accountBox
                    Layout.fillWidth: true
                    implicitHeight: accountRow.implicitHeight + 24
                    radius: AppTheme.radiusSm
                    readonly property color tone: controller.isSignedIn ? view.linkedGreen : view.unlinkedGrey
                    color: AppTheme.alpha(tone, 0.08)
                    border.width: 1
                    border.color: AppTheme.alpha(tone, 0.3)
                    RowLayout {
                        id: accountRow
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: AppTheme.spacingSmPlus
                        AppIcon {
                            name: controller.isSignedIn ? "check_circle" : "account_circle"
                            size: AppTheme.iconSizeLg
                            color: accountBox.tone
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXxs
                            Label {
                                objectName: "accountState"
                                Layout.fillWidth: true
                                text: controller.isSignedIn ? "حساب مرتبط" : "لا يوجد حساب مرتبط"
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: controller.isSignedIn ? view.linkedGreen : AppTheme.textSecondary
                            }
                            Label {
                                objectName: "accountEmail"
                                Layout.fillWidth: true
                                visible: controller.isSignedIn && controller.userEmail.length > 0
                                text: controller.userEmail
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        AppButton {
                            objectName: "unlinkButton"
                            visible: controller.isSignedIn
                            variant: "text"
                            accent: AppTheme.danger
                            implicitHeight: 34
                            font.pixelSize: AppTheme.fontSmall
                            text: "قطع الربط"
                            onClicked: view._confirmSignOut()
                        }
                    }
                }

                AppButton {
                    objectName: "linkButton"
                    Layout.fillWidth: true
                    visible: !controller.isSignedIn
                    implicitHeight: 48
                    iconName: "link"
                    text: "ربط حساب جوجل"
                    onClicked: controller.signIn()
                }

                // Only while an account is linked.
                ColumnLayout {
                    objectName: "linkedPart"
                    Layout.fillWidth: true
                    visible: controller.isSignedIn
                    spacing: AppTheme.spacingMd

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        AppIcon {
                            name: "history"
                            size: AppTheme.iconSize
                            color: AppTheme.textSecondary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "آخر نسخة على Google Drive"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "lastBackupText"
                            text: controller.lastBackupText
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                    }
                    AppButton {
                        objectName: "uploadButton"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        accent: view.driveGreen
                        iconName: "cloud_upload"
                        text: controller.isUploading ? "جاري الرفع..." : "نسخ احتياطي الآن"
                        loading: controller.isUploading
                        onClicked: controller.uploadNow()
                    }
                    AppButton {
                        objectName: "driveRestoreButton"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        variant: "outlined"
                        iconName: "cloud_download"
                        text: "استعادة نسخة من Google Drive"
                        onClicked: view._showGoogleDriveBackupsDialog()
                    }

                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: AppTheme.spacingXsPlus
                        text: "النسخ التلقائي على Google Drive"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingMd
                        Label {
                            Layout.fillWidth: true
                            text: "تفعيل النسخ التلقائي"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textPrimary
                        }
                        SettingsSwitch {
                            objectName: "autoBackupSwitch"
                            on: controller.autoBackupEnabled
                            accent: view.driveGreen
                            onFlipped: (value) => controller.setAutoBackupEnabled(value)
                        }
                    }
                    RowLayout {
                        objectName: "frequencyOptions"
                        Layout.fillWidth: true
                        visible: controller.autoBackupEnabled
                        spacing: AppTheme.spacingMd
                        Repeater {
                            model: [
                                { caption: "يومياً", code: "daily" },
                                { caption: "أسبوعياً", code: "weekly" }
                            ]
                            delegate: AbstractButton {
                                id: option
                                required property var modelData
                                readonly property string caption: modelData.caption
                                readonly property string code: modelData.code
                                readonly property bool selected: controller.frequency === option.code
                                objectName: "frequency_" + option.code
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 44
                                hoverEnabled: true
                                onClicked: controller.setFrequency(option.code)
                                background: Rectangle {
                                    radius: AppTheme.radiusSm
                                    color: option.selected ? view.driveGreen
                                         : option.hovered ? AppTheme.hover : "transparent"
                                    border.width: option.selected ? 0 : 1
                                    border.color: AppTheme.border
                                }
                                contentItem: Label {
                                    text: option.caption
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: AppTheme.fontBody
                                    font.weight: option.selected ? Font.Bold : Font.Normal
                                    color: option.selected ? "white" : AppTheme.textPrimary
                                }
                            }
                        }
                    }
                }
            }

            // ---- the local card -------------------------------------------------------------
            SectionTitle { text: "النسخ المحلي (ملفات)" }
            Card {
                objectName: "localCard"
                padding: AppTheme.spacingXs
                spacing: 0
                SettingsTile {
                    objectName: "exportRow"
                    Layout.fillWidth: true
                    iconName: "save_alt"
                    text: "تصدير نسخة احتياطية"
                    subtitle: "حفظ ملف قاعدة البيانات على الجهاز أو ذاكرة خارجية"
                    onClicked: controller.exportLocal()
                }
                SettingsTile {
                    objectName: "restoreRow"
                    Layout.fillWidth: true
                    iconName: "settings_backup_restore"
                    titleColor: AppTheme.orange
                    text: "استعادة من نسخة سابقة"
                    subtitle: "تنبيه: سيتم استبدال البيانات الحالية بالكامل"
                    divider: false
                    onClicked: view._confirmLocalRestore()
                }
            }
        }
    }

    // ---- the list of cloud backups ---------------------------------------------------------
    Component {
        id: backupsDialog
        AppDialog {
            id: dialog
            objectName: "backupsDialog"
            maxWidth: 480
            property var rows: []
            property bool listed: false
            // Why the drive gave no list; empty when it listed its backups.
            property string listError: ""

            Connections {
                target: controller
                function onBackupsListed(rows: var, error: string) {
                    dialog.rows = rows
                    dialog.listError = error
                    dialog.listed = true
                }
            }

            contentItem: ColumnLayout {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                spacing: AppTheme.spacingSm

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    Layout.leftMargin: AppTheme.spacingXl
                    Layout.rightMargin: AppTheme.spacingXl
                    text: "النسخ المتاحة على درايف"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120
                    visible: controller.listing || !dialog.listed
                    BusyIndicator {
                        objectName: "backupsSpinner"
                        anchors.centerIn: parent
                        running: parent.visible
                    }
                }

                Label {
                    objectName: "listError"
                    Layout.fillWidth: true
                    Layout.margins: AppTheme.spacingXl
                    visible: dialog.listed && !controller.listing && dialog.listError.length > 0
                    text: dialog.listError
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.error
                }

                Label {
                    objectName: "noBackups"
                    Layout.fillWidth: true
                    Layout.margins: AppTheme.spacingXl
                    visible: dialog.listed && !controller.listing && dialog.listError.length === 0
                             && dialog.rows.length === 0
                    text: "لا توجد نسخ احتياطية متاحة حالياً"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }

                ListView {
                    id: list
                    objectName: "backupsList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 360)
                    visible: dialog.listed && !controller.listing && dialog.rows.length > 0
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.rows
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: ItemDelegate {
                        id: row
                        required property listedBackup modelData
                        required property int index
                        objectName: "backup_" + index
                        width: ListView.view.width
                        leftPadding: AppTheme.spacingXl
                        rightPadding: AppTheme.spacingXl
                        topPadding: AppTheme.spacingSmPlus
                        bottomPadding: AppTheme.spacingSmPlus
                        onClicked: {
                            const id = row.modelData.id
                            const name = row.modelData.name
                            dialog.close()
                            view._confirmCloudRestore(id, name)
                        }
                        contentItem: ColumnLayout {
                            spacing: AppTheme.spacingXxs
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.dateText
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        background: Rectangle {
                            color: row.hovered ? AppTheme.hover : "transparent"
                            Rectangle {
                                visible: row.index > 0
                                anchors.top: parent.top
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: AppTheme.spacingXl
                                anchors.rightMargin: AppTheme.spacingXl
                                height: 1
                                color: AppTheme.divider
                            }
                        }
                    }
                }

                AppButton {
                    objectName: "closeBackupsButton"
                    // At the dialog's end.
                    Layout.alignment: Qt.AlignRight
                    Layout.rightMargin: AppTheme.spacingLg
                    Layout.bottomMargin: AppTheme.spacingLg
                    variant: "text"
                    text: "إغلاق"
                    onClicked: AppDialogs.closeTopDialog()
                }
            }
        }
    }
}
