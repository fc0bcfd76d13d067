import QtQuick
import Mervato

// The frame of a dialog that starts one act of an account (a payment, a
// discount, a debt, the correction of an entry, a full return): it holds
// the account's controller, closes once the act it started is stored, and
// stays open with what was typed on a refusal or a failure. `supplier`
// tells whose account it is, for the words of its side.
AppDialog {
    id: dialog

    required property AccountDetailsController controller
    readonly property bool supplier: controller.side === AccountDetailsController.Supplier
    // The day the act is dated, in the dialogs that show one: the moment the
    // dialog opened until another day is picked (a picked day starts at midnight).
    property var chosenDate: new Date()
    // This dialog started the write now running.
    property bool waiting: false

    maxWidth: 460
    // What was typed (an amount, notes, a reason) is unsaved work.
    unsavedWork: typedInput

    // Runs `write`, a submit of the controller that answers whether its
    // write still runs. The dialog waits from before the call: a write the
    // worker ends before the call returns asks for the close meanwhile.
    function submit(write: var): void {
        waiting = true
        waiting = write()
    }

    function pickDate(): void {
        const options = dialog.controller.paymentDateBounds()
        options.initialDate = chosenDate
        AppDatePickers.pickDate(dialog.contentItem, options, function (date) { dialog.chosenDate = date })
    }

    Connections {
        target: dialog.controller
        function onCloseDialogRequested() {
            if (dialog.waiting)
                dialog.finish(true)
        }
        function onIsSavingChanged() {
            if (!dialog.controller.isSaving)
                dialog.waiting = false
        }
    }
}
