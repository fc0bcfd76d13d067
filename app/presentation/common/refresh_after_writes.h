#pragma once
// The reloads other screens need after a write, written once. For each kind
// of write the table names the controllers to reload, in order: the class
// as the registry knows it, the method it is asked to run (an invokable or
// slot without arguments) and which registration is meant: the one without
// a tag, or the account controller registered under the person's id as text.
//
// A controller that wrote calls refreshAfter() once, when its write has
// succeeded. Nothing is awaited: each reload runs on by itself. A controller
// the registry does not know is skipped; one registered to be made on first
// use is made by the request.
//
// Targets whose classes are still to be written are marked pending. The
// table's test fails when any other target names a class the program does
// not register or a method the class does not have, and when a pending
// class appears (then it must have the method and lose the mark).
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace mervato::refresh {
Q_NAMESPACE

// What was written. The person id refreshAfter() takes is named where a
// kind uses it.
enum class Write {
    // ---- inventory
    // A product saved from the product form or a sheet.
    ProductSaved,
    // A product archived.
    ProductDeleted,
    // Products imported from a spreadsheet, once the import has itself
    // reloaded the products and the categories.
    ProductsImported,
    // A product category renamed (with every product that carried its old
    // name), once the categories have been read again.
    ProductCategoryRenamed,

    // ---- point of sale (the sale's customer id, else the selected customer's)
    // A sale stored or edited, returned in full, or one of its lines returned.
    SaleRecorded,
    // A sale cancelled and archived (its customer's account reloads itself).
    SaleCancelled,
    // A customer's balance recomputed in the middle of an operation (the
    // customer id): that customer's open account reloads at once.
    CustomerBalanceRecomputed,

    // ---- customer account (the customer id)
    CustomerPaymentReceived,
    CustomerDebtAdded,
    CustomerDiscountGranted,
    // An account entry corrected or archived.
    CustomerEntryChanged,
    // A sale returned in full from the customer's account.
    CustomerSaleReturned,
    CustomerEdited,
    CustomerArchived,

    // ---- purchases history (the supplier id)
    // A purchase returned in full or in part, or cancelled and archived.
    PurchaseChanged,
    // A supplier's balance recomputed in the middle of an operation (the
    // supplier id): that supplier's open account reloads at once.
    SupplierBalanceRecomputed,

    // ---- supplier account
    // A purchase invoice saved (new or edited), a payment to the supplier, a
    // settlement discount from the supplier, an entry archived, a purchase
    // returned from the account.
    SupplierAccountChanged,
    // A purchase invoice saved from the purchase entry sheet (new or
    // edited): the supplier's own page first, then the other screens.
    PurchaseSaved,
    // An account entry corrected.
    SupplierEntryEdited,
    SupplierEdited,
    SupplierArchived,

    // ---- finance
    // Money put into the cash vault by hand.
    IncomeAdded,
    // An expense added, changed or archived.
    ExpenseChanged,
    // An expense named a category, which was stored with it.
    ExpenseCategoryStored,
    // An expense category renamed (with every expense that carried its old
    // name), once the categories have been read again.
    ExpenseCategoryRenamed,

    // ---- settings
    // Every business table emptied.
    AllDataReset,
};
Q_ENUM_NS(Write)

// Which registration of the class is reloaded.
enum class Tag {
    // The one registered without a tag.
    None,
    // The one registered under the person id given to refreshAfter() (as
    // decimal text); skipped without an id.
    Person,
};

// Whether the class exists yet.
enum class Status {
    Exists,
    // Its screen is still to come; until then the registry never knows it.
    Pending,
};

struct Target {
    const char* className;
    const char* method;
    Tag tag = Tag::None;
    Status status = Status::Exists;
};

struct Rule {
    Write write;
    QList<Target> targets;
};

// The whole table, one rule per kind of write, in the order of Write.
const QList<Rule>& table();
// The targets of one kind of write, in the order they are reloaded.
const QList<Target>& targetsOf(Write write);
// "SaleRecorded" for Write::SaleRecorded.
QString nameOf(Write write);

// Starts the reloads `write` calls for (see the table), none awaited.
void refreshAfter(Write write, std::optional<qint64> personId = std::nullopt);

} // namespace mervato::refresh
