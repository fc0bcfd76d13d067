import QtQuick
import Mervato

// The shop's suppliers: what the shop owes them in all and how many they
// are, a search with a sort sheet and the A4 balances report, and one card
// per supplier that opens the supplier's account. The people list page with
// the supplier's side of the directory.
CustomersView {
    objectName: "suppliersView"
    personType: "supplier"
}
