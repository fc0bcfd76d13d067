pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A right-to-left table: a header row and one ListView row per model row,
// the first column at the right. Built on ListView (not TableView, which
// does not mirror), so it scrolls thousands of rows while creating only the
// visible ones.
//
// columns: a list of {title, role, width, flex, minWidth, align, sortable}.
//   width fixes a column in pixels; otherwise the column takes a `flex`
//   share (default 1) of the space left, never less than minWidth.
//   align: "start" (default), "center" or "end".
// model: a QAbstractItemModel or ListModel (values read by role name), or a
//   JS array of objects (read by key).
// cellDelegate: optional Component for the cells. Its root item is loaded
//   inside an AppTableCell (its parent) and reads from it value, row,
//   column (the column object), columnIndex and rowData (the row's model
//   object).
// Sorting is the model's business: a click on a sortable header emits
//   sortRequested(column, ascending); show the order with sortColumn and
//   sortAscending.
Item {
    id: table

    property var model
    property var columns: []
    property Component cellDelegate: null
    property int sortColumn: -1
    property bool sortAscending: true
    property real rowHeight: AppTheme.tableRowHeight
    property real headerHeight: 44
    property bool striped: true
    property string emptyText: "لا توجد بيانات"
    property alias currentIndex: list.currentIndex
    property alias count: list.count
    readonly property alias listView: list
    readonly property var columnWidths: computeWidths(columns, width)

    signal rowClicked(int row)
    signal rowDoubleClicked(int row)
    signal sortRequested(int column, bool ascending)

    implicitWidth: 600
    implicitHeight: 400

    function computeWidths(cols: var, total: real): var {
        const out = []
        if (!cols)
            return out
        let fixed = 0
        let flexSum = 0
        for (let i = 0; i < cols.length; ++i) {
            if (cols[i].width !== undefined)
                fixed += cols[i].width
            else
                flexSum += (cols[i].flex !== undefined ? cols[i].flex : 1)
        }
        const free = Math.max(0, total - fixed)
        for (let i = 0; i < cols.length; ++i) {
            const c = cols[i]
            if (c.width !== undefined) {
                out.push(c.width)
            } else {
                const share = flexSum > 0 ? free * (c.flex !== undefined ? c.flex : 1) / flexSum : 0
                out.push(Math.max(c.minWidth !== undefined ? c.minWidth : 0, share))
            }
        }
        return out
    }

    function alignmentOf(col: var): int {
        // The cells are laid out without mirroring, so the start is the right.
        if (col.align === "center")
            return Text.AlignHCenter
        if (col.align === "end")
            return Text.AlignLeft
        return Text.AlignRight
    }

    function valueOf(rowData: var, role: var): var {
        if (!rowData || role === undefined)
            return undefined
        const v = rowData[role]
        if (v !== undefined)
            return v
        return rowData.modelData !== undefined && rowData.modelData !== null ? rowData.modelData[role] : undefined
    }

    Component {
        id: defaultCell
        Label {
            readonly property AppTableCell cell: parent as AppTableCell
            text: !cell || cell.value === undefined || cell.value === null ? "" : String(cell.value)
            textFormat: Text.PlainText
            horizontalAlignment: cell ? table.alignmentOf(cell.column) : Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontBody - 1
            color: AppTheme.textPrimary
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.radiusSm
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
    }

    // The column titles, above the rows (not the list's header, which
    // Qt 6.4 cannot make from a bound component).
    Rectangle {
        id: headerRow
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 1
        z: 2
        height: table.headerHeight
        color: AppTheme.tableHeader
        radius: AppTheme.radiusSm - 1
        Rectangle { // square lower corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Row {
            anchors.fill: parent
            layoutDirection: Qt.RightToLeft
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            Repeater {
                model: table.columns
                delegate: Item {
                    id: headerCell
                    // Untyped: callers pass their columns as JS objects, each key optional.
                    required property var modelData
                    required property int index
                    width: table.columnWidths[index] || 0
                    height: table.headerHeight
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: AppTheme.spacingSmPlus
                        anchors.rightMargin: AppTheme.spacingSmPlus
                        layoutDirection: Qt.RightToLeft
                        spacing: AppTheme.spacingXs
                        Label {
                            objectName: "headerTitle_" + headerCell.index
                            width: parent.width - (arrow.visible ? arrow.width + 4 : 0)
                            height: parent.height
                            text: headerCell.modelData.title || ""
                            textFormat: Text.PlainText
                            horizontalAlignment: table.alignmentOf(headerCell.modelData)
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontSmall + 1
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                        AppIcon {
                            id: arrow
                            name: table.sortColumn === headerCell.index
                                  ? (table.sortAscending ? "arrow_upward" : "arrow_downward") : ""
                            size: AppTheme.iconSizeXs
                            color: AppTheme.accent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: headerCell.modelData.sortable === true
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: table.sortRequested(headerCell.index,
                                                       table.sortColumn === headerCell.index ? !table.sortAscending : true)
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.border
        }
    }

    ListView {
        id: list
        anchors.top: headerRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        anchors.topMargin: 0
        clip: true
        model: table.model
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        ScrollBar.vertical: AppScrollBar { }

        delegate: Rectangle {
            id: rowItem
            required property int index
            required property var model
            width: list.width
            height: table.rowHeight
            color: list.currentIndex === index ? AppTheme.selection
                 : rowMouse.containsMouse ? AppTheme.hover
                 : table.striped && index % 2 === 1 ? AppTheme.tableStripe : "transparent"

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    list.currentIndex = rowItem.index
                    table.rowClicked(rowItem.index)
                }
                onDoubleClicked: table.rowDoubleClicked(rowItem.index)
            }

            Row {
                anchors.fill: parent
                layoutDirection: Qt.RightToLeft
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                Repeater {
                    model: table.columns
                    delegate: Item {
                        id: cell
                        // Untyped: a column as its caller wrote it (see headerCell).
                        required property var modelData
                        required property int index
                        width: table.columnWidths[index] || 0
                        height: rowItem.height
                        AppTableCell {
                            anchors.fill: parent
                            anchors.leftMargin: AppTheme.spacingSmPlus
                            anchors.rightMargin: AppTheme.spacingSmPlus
                            column: cell.modelData
                            columnIndex: cell.index
                            row: rowItem.index
                            rowData: rowItem.model
                            value: table.valueOf(rowItem.model, cell.modelData.role)
                            sourceComponent: table.cellDelegate ? table.cellDelegate : defaultCell
                        }
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.divider
            }

        }

        Label {
            anchors.centerIn: parent
            visible: list.count === 0
            text: table.emptyText
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
    }
}
