/*
 * Maps each kind of write to the controller reloads that bring the screens up to date.
 * refreshAfter looks up the write's row by its position in the table and passes each target, in
 * the row's order, to the service registry by class and method name. Targets tagged per person
 * also need the person's id. Because the names are plain strings, renaming a controller or a
 * reload method calls for the same change here, and the compiler will not point it out.
 */
#include "refresh_after_writes.h"

#include "core/registry/service_registry.h"

#include <QMetaEnum>

namespace mervato::refresh {

namespace {

// Each reload, named once.
const Target kCategories{"CategoryController", "fetchCategories"};
const Target kFinance{"FinanceController", "fetchData"};
const Target kDashboard{"DashboardController", "fetchStats"};
const Target kInventory{"InventoryController", "fetchProducts"};
// After a sale only the few products it changed are read again, not the
// whole catalogue.
const Target kInventoryChanged{"InventoryController", "refreshChangedProducts"};
const Target kPeople{"PeopleController", "fetchPeople"};
const Target kPurchases{"PurchasesController", "fetchPurchases"};
const Target kSaleProducts{"SalesController", "loadProducts"};
// The sales history only when a screen has read it.
const Target kSaleList{"SalesHistoryController", "refreshSales"};
const Target kSaleCustomers{"SalesController", "loadCustomers"};
// Used only by the row for a full data reset; the other rows that reach this controller name the
// narrower loadProducts or loadCustomers.
const Target kSalesEverything{"SalesController", "loadData"};
// The account pages register their controllers per person while they are open.
const Target kCustomerAccount{"CustomerDetailsController", "fetchData", Tag::Person};
// Without the tag the reload is requested whether or not the write names a person, and the id is
// not passed on. A row may list both forms, as SaleRecorded does for the customer account.
const Target kUntaggedCustomerAccount{"CustomerDetailsController", "fetchData"};
const Target kSupplierAccount{"SupplierDetailsController", "fetchData", Tag::Person};
const Target kUntaggedSupplierAccount{"SupplierDetailsController", "fetchData"};
// The reports screen registers its controller while it is open.
const Target kReports{"AnalyticsController", "loadAllReports"};
const Target kQuotations{"QuotationsController", "loadInitialData"};

// What a corrected or archived account entry changes: the vault, the
// balances in the lists and the figures.
const QList<Target> kEntryChanged{kFinance, kPeople, kDashboard};

// One row for each kind, in the order the Write values are declared, because targetsOf uses the
// value as an index. A new kind needs its row at the matching place; a row out of order would hand
// one write the targets of another. kEntryChanged is shared by the customer and the supplier entry
// rows, so editing it alters both.
QList<Rule> makeTable()
{
    return {
        {Write::ProductSaved, {kCategories, kInventory, kDashboard, kSaleProducts}},
        {Write::ProductDeleted, {kInventory, kDashboard, kSaleProducts}},
        {Write::ProductsImported, {kDashboard, kSaleProducts}},
        {Write::ProductCategoryRenamed, {kInventory, kSaleProducts}},

        {Write::SaleRecorded,
         {kCategories, kFinance, kDashboard, kInventoryChanged, kPeople, kCustomerAccount, kUntaggedCustomerAccount,
          kUntaggedSupplierAccount}},
        {Write::SaleCancelled, {kFinance, kPeople, kDashboard, kInventory}},
        {Write::CustomerBalanceRecomputed, {kCustomerAccount}},

        {Write::CustomerPaymentReceived, {kCategories, kFinance, kPeople, kDashboard, kSaleList}},
        {Write::CustomerDebtAdded, {kCategories, kFinance, kPeople, kDashboard}},
        {Write::CustomerDiscountGranted, {kFinance, kPeople, kDashboard, kSaleList}},
        {Write::CustomerEntryChanged, kEntryChanged},
        {Write::CustomerSaleReturned, {kCategories, kFinance, kSaleList, kDashboard, kInventory, kPeople}},
        {Write::CustomerEdited, {kPeople, kSaleCustomers}},
        {Write::CustomerArchived, {kPeople}},

        {Write::PurchaseChanged,
         {kCategories, kFinance, kDashboard, kInventory, kSaleProducts, kSaleList, kPeople, kSupplierAccount,
          kUntaggedSupplierAccount, kUntaggedCustomerAccount}},
        {Write::SupplierBalanceRecomputed, {kSupplierAccount}},

        {Write::SupplierAccountChanged,
         {kCategories, kFinance, kPurchases, kSaleProducts, kSaleList, kInventory, kDashboard, kPeople}},
        {Write::PurchaseSaved,
         {kSupplierAccount, kCategories, kFinance, kPurchases, kSaleProducts, kSaleList, kInventory, kDashboard,
          kPeople}},
        {Write::SupplierEntryEdited, kEntryChanged},
        {Write::SupplierEdited, {kPeople, kPurchases}},
        {Write::SupplierArchived, {kPeople}},

        {Write::IncomeAdded, {kFinance, kDashboard}},
        {Write::ExpenseChanged, {kFinance, kDashboard, kReports}},
        {Write::ExpenseCategoryStored, {kCategories}},
        {Write::ExpenseCategoryRenamed, {kFinance}},

        {Write::AllDataReset,
         {kDashboard, kFinance, kSalesEverything, kSaleList, kPurchases, kInventory, kPeople, kQuotations}},
    };
}

} // namespace

const QList<Rule>& table()
{
    // Built on the first call and kept until the program ends, so the references that table and
    // targetsOf hand out stay valid.
    static const QList<Rule> rules = makeTable();
    return rules;
}

const QList<Target>& targetsOf(Write write)
{
    // The table lists the kinds in their order (checked by its test).
    const qsizetype index = qsizetype(write);
    // Q_ASSERT is compiled out of ordinary release builds, which leaves the table's order as the
    // only thing that makes the lookup right there.
    Q_ASSERT(index >= 0 && index < table().size() && table().at(index).write == write);
    return table().at(index).targets;
}

QString nameOf(Write write)
{
    // valueToKey returns null for a number that is no declared Write value, and the name is then a
    // null string.
    return QString::fromLatin1(QMetaEnum::fromType<Write>().valueToKey(int(write)));
}

void refreshAfter(Write write, std::optional<qint64> personId)
{
    auto& registry = ServiceRegistry::instance();
    for (const Target& target : targetsOf(write)) {
        const QString className = QString::fromLatin1(target.className);
        // An untagged target is requested in every case. A tagged one is requested under the
        // person's id written in decimal, and skipped without a message when no id was given:
        // CustomerBalanceRecomputed, whose only target is tagged, then refreshes nothing.
        if (target.tag == Tag::None)
            registry.invokeIfRegistered(className, target.method);
        else if (personId)
            registry.invokeIfRegistered(className, target.method, QString::number(*personId));
    }
}

} // namespace mervato::refresh
