import QtQuick

// Put inside a GridView over a long list (`grid: theGrid`). A GridView
// scrolled down such a list whose every card a change takes away makes a
// card for every row from the first down to where it stood (thousands on a
// big shop, for seconds, and memory it keeps). Before rows go that hold
// every card on screen (a search typed while scrolled, products a sale sold
// out), the guard sends the grid to its top, where that costs a screenful.
QtObject {
    id: guard

    required property GridView grid

    readonly property Connections watch: Connections {
        target: guard.grid ? guard.grid.model : null

        function onRowsAboutToBeRemoved(parent: var, first: int, last: int) {
            guard.keepCards(first, last)
        }
    }

    function keepCards(first: int, last: int): void {
        const g = guard.grid
        if (g.contentY - g.originY < g.height)
            return
        // What was told before these rows go, laid out where the grid
        // stands: the cards shown are the rows' own.
        g.forceLayout()
        const top = g.contentY - g.originY
        // The columns as the grid lays its cells out.
        const columns = Math.max(1, Math.floor(g.width / g.cellWidth))
        const firstShown = Math.floor(top / g.cellHeight) * columns
        const lastShown = Math.min(g.count - 1, Math.ceil((top + g.height) / g.cellHeight) * columns - 1)
        if (first <= firstShown && last >= lastShown)
            g.positionViewAtBeginning()
    }
}
