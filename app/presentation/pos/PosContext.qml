import QtQuick
import Mervato

// What the point of sale's cards, rows, sheets and dialogs share with the
// screen that made them: its controller and settings, the ways it writes
// amounts and reads typed numbers, and its requests to open a sheet, which
// the screen answers.
QtObject {
    id: context

    property SalesController controller: null
    property SettingsService settings: null
    property string currencySymbol: SmartFormatter.currencySymbol
    readonly property bool allowNegativeStock: settings ? settings.allowNegativeStock : false
    readonly property bool showImages: settings ? settings.showProductImages : true

    signal cartSheetRequested()
    signal quantitySheetRequested(CartItem line)
    signal priceSheetRequested(CartItem line)
    signal customerSearchRequested()
    signal quickCustomerRequested()
    signal productTapped(productModel product, bool fromList)


    function amount(value: real): string {
        return SmartFormatter.ltr(SmartFormatter.format(value))
    }

    // A number typed in a field (in any script), or undefined when the
    // text is not a number.
    function readNumber(text: string): var {
        return NumberReader.read(text)
    }

    // A refused entry: the deeper red with an error icon.
    function refuse(title: string, message: string): void {
        AppSnackbar.notify(AppSnackbar.Refusal, title, message)
    }

    // A typed number that was not read: the words of every number field
    // (no number, or beyond the bound), naming the field by `label`.
    function refuseNumber(text: string, label: string): void {
        refuse("تنبيه", NumberReader.fieldRefusal(text, label))
    }

    function openCart(): void { cartSheetRequested() }
    function editQuantity(line: CartItem): void { quantitySheetRequested(line) }
    function editPrice(line: CartItem): void { priceSheetRequested(line) }
    function chooseCustomer(): void { customerSearchRequested() }
    function addCustomer(): void { quickCustomerRequested() }
    function tapProduct(product: productModel, fromList: bool): void { productTapped(product, fromList) }
}
