import QtQuick
import QtQuick.Layouts
import Mervato

// "عرض الكل" while collapsed, "عرض أقل" while expanded.
AppButton {
    property bool expanded: false

    Layout.alignment: Qt.AlignHCenter
    implicitHeight: 34
    variant: "text"
    text: expanded ? "عرض أقل" : "عرض الكل"
    iconName: expanded ? "expand_less" : "expand_more"
}
