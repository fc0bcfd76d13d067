pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The product: name and version, what it is, its main features, first
// steps, a guide to each area, the privacy policy and the maker's contact
// card. Pushed on the root StackView, it pops itself on back; elsewhere it
// emits backRequested().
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

    AboutController {
        id: controller
        objectName: "aboutController"
    }

    Keys.onEscapePressed: goBack()

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: AppTheme.spacingSm
        Layout.leftMargin: AppTheme.spacingXs
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBodyLarge
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }

    component Card: Rectangle {
        id: card
        default property alias content: cardColumn.data
        property real padding: 18
        property color borderColor: AppTheme.border
        property alias spacing: cardColumn.spacing
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * padding
        radius: AppTheme.radiusLg
        color: AppTheme.card
        border.width: 1
        border.color: card.borderColor
        ColumnLayout {
            id: cardColumn
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: AppTheme.spacingMd
        }
    }

    component Body: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        lineHeight: 1.5
        font.pixelSize: AppTheme.fontBody
        color: AppTheme.textSecondary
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
            text: "عن التطبيق"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    Flickable {
        id: scroller
        objectName: "aboutScroller"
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
            spacing: AppTheme.spacingMdPlus

            // ---- header ----------------------------------------------------------------
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacingSm
                spacing: AppTheme.spacingLg
                Rectangle {
                    width: 65
                    height: 65
                    radius: 18
                    color: AppTheme.card
                    border.width: 1
                    border.color: AppTheme.border
                    RoundedImage {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 17
                        zoom: 1.08
                        source: "qrc:/Mervato/assets/images/logo.png"
                    }
                }
                ColumnLayout {
                    spacing: 0
                    Label {
                        text: "Mervato"
                        font.pixelSize: 34
                        font.weight: Font.Black
                        font.letterSpacing: 1
                        color: AppTheme.textPrimary
                    }
                    Label {
                        text: "ميرفاتو"
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                }
            }

            // ---- what it is ---------------------------------------------------------------
            Card {
                Label {
                    Layout.fillWidth: true
                    text: "ما هو ميرفاتو؟"
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.accent
                }
                Body {
                    text: "ميرفاتو هو رفيقك الذكي لإدارة تجارتك بسهولة واحترافية. صُمم التطبيق ليكون بسيطاً وقوياً في آن واحد، ليلبي احتياجات أصحاب الأنشطة التجارية الصغيرة والمتوسطة."
                }
            }

            // ---- features -----------------------------------------------------------------
            Heading { text: "مميزات التطبيق" }
            Card {
                Repeater {
                    model: [
                        { label: "إصدار فواتير احترافية", glyph: "receipt_long", tone: "info" },
                        { label: "إحصائيات وتقارير دقيقة", glyph: "insights", tone: "green" },
                        { label: "نسخ احتياطي سحابي (تلقائي)", glyph: "cloud_done", tone: "orange" }
                    ]
                    delegate: RowLayout {
                        id: feature
                        required property var modelData
                        readonly property string label: modelData.label
                        readonly property string glyph: modelData.glyph
                        readonly property string tone: modelData.tone
                        readonly property color tint: AppTheme[tone]
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            width: 36
                            height: 36
                            radius: 10
                            color: AppTheme.alpha(feature.tint, 0.12)
                            AppIcon {
                                anchors.centerIn: parent
                                name: feature.glyph
                                size: AppTheme.iconSize
                                color: feature.tint
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: feature.label
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Medium
                            color: AppTheme.textPrimary
                        }
                    }
                }
            }

            // ---- first steps --------------------------------------------------------------
            Heading { text: "طريقة الاستخدام" }
            Card {
                spacing: AppTheme.spacingSmPlus
                Repeater {
                    model: [
                        "قم بإضافة منتجاتك وتصنيفاتها من صفحة المخزن.",
                        "ابدأ عمليات البيع بإضافة المنتجات يدوياً أو البحث عنها.",
                        "تابع تقاريرك المالية وحركة المخزن من لوحة التحكم.",
                        "فعّل النسخ الاحتياطي لضمان سلامة بياناتك دائماً."
                    ]
                    delegate: ColumnLayout {
                        id: step
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSmPlus
                        Rectangle {
                            visible: step.index > 0
                            Layout.fillWidth: true
                            height: 1
                            color: AppTheme.divider
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingMd
                            Rectangle {
                                width: 28
                                height: 28
                                radius: 14
                                color: AppTheme.accent
                                Label {
                                    anchors.centerIn: parent
                                    text: String(step.index + 1)
                                    font.pixelSize: AppTheme.fontSmall
                                    font.weight: Font.Bold
                                    color: "white"
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: step.modelData
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.Wrap
                                font.pixelSize: AppTheme.fontBody
                                color: AppTheme.textPrimary
                            }
                        }
                    }
                }
            }

            // ---- the guide ----------------------------------------------------------------
            Heading { text: "دليل المستخدم التفصيلي" }
            Repeater {
                model: [
                    {
                        tone: "info", glyph: "point_of_sale", title: "نظام المبيعات ونقاط البيع",
                        body: "يتيح لك النظام إضافة المنتجات للسلة بسرعة عبر البحث أو الباركود. يمكنك إصدار فواتير فورية، وحفظ عروض أسعار للعملاء للرجوع إليها لاحقاً."
                    },
                    {
                        tone: "orange", glyph: "local_shipping", title: "إدارة المشتريات والموردين",
                        body: "سجل مشترياتك من الموردين لزيادة المخزون تلقائياً. يتيح لك النظام متابعة ديون الموردين بدقة ومعرفة رصيد كل مورد في أي لحظة."
                    },
                    {
                        tone: "green", glyph: "payments", title: "مرونة طرق الدفع",
                        body: "يدعم التطبيق الدفع (نقداً) الذي يضاف للخزينة مباشرة، أو (آجلاً) الذي يضاف لمديونية العميل، أو (جزئياً) الذي يجمع بينهما."
                    },
                    {
                        tone: "materialRed", glyph: "assignment_return", title: "نظام المرتجعات المتقدم",
                        body: "يمكنك إرجاع فاتورة بالكامل لاسترداد الكميات والمبالغ، أو إجراء (مرتجع جزئي) لأصناف محددة داخل الفاتورة مع تحديث الأرصدة فوراً."
                    },
                    {
                        tone: "materialPurple", glyph: "inventory_2", title: "المخزون والتحكم في الكميات",
                        body: "يتم خصم الكميات من المخزن عند البيع وإضافتها عند الشراء. ينبهك التطبيق عند نفاد الكمية، ويدعم البحث السريع بالباركود."
                    },
                    {
                        tone: "materialTeal", glyph: "account_balance_wallet", title: "الخزينة وحسابات الأرصدة",
                        body: "خزينة ذكية تسجل كل حركة مالية داخل التطبيق. يمكنك تسجيل المصاريف والإيرادات الأخرى ومتابعة صافي الربح والسيولة المتوفرة."
                    },
                    {
                        tone: "materialAmber", glyph: "backup", title: "النسخ الاحتياطي والأمان",
                        body: "بياناتك في أمان تام مع ميزة النسخ الاحتياطي التلقائي على Google Drive، مما يسمح لك باستعادة بياناتك عند تغيير الهاتف."
                    }
                ]
                delegate: Card {
                    id: guide
                    required property var modelData
                    readonly property string title: modelData.title
                    readonly property string body: modelData.body
                    readonly property string glyph: modelData.glyph
                    readonly property string tone: modelData.tone
                    readonly property color tint: AppTheme[tone]
                    required property int index
                    objectName: "guide_" + index
                    borderColor: AppTheme.alpha(guide.tint, 0.45)
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSmPlus
                        AppIcon {
                            name: guide.glyph
                            size: AppTheme.iconSizeLg
                            color: guide.tint
                        }
                        Label {
                            Layout.fillWidth: true
                            text: guide.title
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                    }
                    Body { text: guide.body }
                }
            }

            // ---- privacy -------------------------------------------------------------------
            AbstractButton {
                id: privacyCard
                objectName: "privacyCard"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingSm
                implicitHeight: 72
                hoverEnabled: true
                onClicked: DialogHelper.showPrivacyPolicyDialog(view)
                background: Rectangle {
                    radius: AppTheme.radiusLg
                    color: privacyCard.hovered ? Qt.darker(AppTheme.card, AppTheme.dark ? 0.9 : 1.03) : AppTheme.card
                    border.width: 1
                    border.color: AppTheme.alpha(AppTheme.info, 0.4)
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingMd
                    Item { Layout.preferredWidth: 4 }
                    Rectangle {
                        width: 42
                        height: 42
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(AppTheme.info, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "shield"
                            size: AppTheme.iconSizeMd
                            color: AppTheme.info
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: "سياسة الخصوصية الأمان"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "كيف نحمي بياناتك التجارية"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                    AppIcon {
                        name: "chevron_left"
                        size: AppTheme.iconSizeLg
                        color: AppTheme.textSecondary
                    }
                    Item { Layout.preferredWidth: 4 }
                }
            }

            // ---- the maker -----------------------------------------------------------------
            Card {
                objectName: "contactCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        width: 50
                        height: 50
                        radius: 14
                        color: AppTheme.alpha(AppTheme.accent, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            name: "code"
                            size: AppTheme.iconSizeXl
                            color: AppTheme.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: "تارفيلو - Tarvelo"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "للحلول البرمجية المتكاملة"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Repeater {
                        model: [
                            { key: "chatButton", label: "واتساب", glyph: "chat", tone: "chatGreen" },
                            { key: "pageButton", label: "فيسبوك", glyph: "public", tone: "pageBlue" }
                        ]
                        delegate: AbstractButton {
                            id: contact
                            required property var modelData
                            readonly property string key: modelData.key
                            readonly property string label: modelData.label
                            readonly property string glyph: modelData.glyph
                            readonly property string tone: modelData.tone
                            readonly property color tint: AppTheme[tone]
                            objectName: key
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 72
                            hoverEnabled: true
                            onClicked: {
                                if (contact.key === "chatButton")
                                    controller.openChat()
                                else
                                    controller.openPage()
                            }
                            background: Rectangle {
                                radius: AppTheme.radiusSm
                                color: AppTheme.alpha(contact.tint, contact.hovered ? 0.16 : 0.08)
                            }
                            contentItem: Column {
                                spacing: AppTheme.spacingXs
                                topPadding: AppTheme.spacingSmPlus
                                AppIcon {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    name: contact.glyph
                                    size: AppTheme.iconSizeXl
                                    color: contact.tint
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: contact.label
                                    font.pixelSize: AppTheme.fontSmall
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "versionLabel"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacingXs
                text: controller.versionText
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }
    }
}
