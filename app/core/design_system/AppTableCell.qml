import QtQuick
import Mervato

// One cell of an AppTable: loads the table's cellDelegate (or its plain
// text) and tells it where it stands. A cell delegate reads these through
// `parent as AppTableCell`.
AppLoader {
    // The column object ({title, role, ...}) and its place.
    property var column
    property int columnIndex: -1
    // The model row, and its data (the row's model object).
    property int row: -1
    property var rowData
    // The value of the column's role in the row.
    property var value
}
