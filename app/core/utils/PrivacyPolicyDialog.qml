import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Mervato

// The privacy policy: a header row with a close cross, the scrolling text
// and one "حسناً، فهمت" button.
AppDialog {
    id: dialog
    defaultButton: okButton
    readonly property color blue: AppTheme.info
    readonly property string policyText:
        "نحن في ميرفاتو (Mervato) نولي أهمية قصوى لخصوصية بياناتك."
        + "\n\n" + "1. تخزين البيانات: يتم تخزين جميع بيانات مبيعاتك، منتجاتك، وعملائك محلياً على جهازك فقط. نحن لا نقوم بجمع أو تخزين أي بيانات تجارية على خوادمنا."
        + "\n\n" + "2. النسخ الاحتياطي: عند استخدام خاصية النسخ الاحتياطي السحابي، يتم رفع البيانات مباشرة إلى حسابك الخاص في \"جوجل درايف\" ولا نملك صلاحية الوصول إليها إلا من خلال التطبيق وبطلب منك."
        + "\n\n" + "3. الأذونات: يحتاج التطبيق لبعض الأذونات مثل الكاميرا (لمسح الباركود) والتخزين (لحفظ الفواتير والنسخ الاحتياطي)، ويتم استخدامها فقط للأغراض المخصصة لها."
        + "\n\n" + "4. حماية البيانات: يُنصح بشدة باستخدام قفل التطبيق بكلمة مرور لضمان عدم وصول أي شخص غير مخول لبياناتك التجارية."
        + "\n\n" + "استخدامك للتطبيق يعني موافقتك على هذه السياسة."

    radius: AppTheme.radiusSheet
    maxWidth: 500
    // A stronger blur than the other dialogs'.
    blurRadius: 10
    maxHeight: Math.min(600, (T.Overlay.overlay ? T.Overlay.overlay.height : 700) - 48)
    height: maxHeight

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingLg

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLgPlus
            Layout.leftMargin: AppTheme.spacingLgPlus
            Layout.rightMargin: AppTheme.spacingLgPlus
            spacing: AppTheme.spacingMd
            Rectangle {
                width: 40
                height: 40
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(dialog.blue, 0.1)
                AppIcon {
                    anchors.centerIn: parent
                    name: "shield"
                    size: AppTheme.iconSize
                    color: dialog.blue
                }
            }
            Label {
                Layout.fillWidth: true
                text: "سياسة الخصوصية"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 22
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            AppIconButton {
                objectName: "closeButton"
                iconName: "close"
                onClicked: dialog.close()
            }
        }

        Flickable {
            id: scroller
            objectName: "policyScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            clip: true
            contentWidth: width
            contentHeight: policy.implicitHeight
            boundsBehavior: Flickable.DragAndOvershootBounds
            ScrollBar.vertical: AppScrollBar { }
            Label {
                id: policy
                objectName: "policyText"
                width: scroller.width
                text: dialog.policyText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeight: 1.8
                font.pixelSize: AppTheme.fontBodyPlus
                color: AppTheme.documentText
            }
        }

        AppButton {
            id: okButton
            objectName: "okButton"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            Layout.bottomMargin: AppTheme.spacingXl
            accent: AppTheme.accent
            text: "حسناً، فهمت"
            onClicked: dialog.close()
        }
    }
}
