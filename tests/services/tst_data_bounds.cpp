// Money and quantities at and beyond their bound, through the data
// service's writes: a value within the bound is stored as given; one beyond
// it, one that is no number, or a price or line quantity below zero is
// refused with its Arabic words and nothing of the write is stored. And
// balances summed from bounded amounts do not overflow. Dates keep the
// years a restore takes back, and names are stored trimmed within theirs.
#include "core/utils/amount_limit.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "data/database/amount_rules.h"
#include "data_test_helpers.h"
#include "invoice_test_helpers.h"
#include "services/backup/restore_rebuild.h"
#include "services/data/ops_customer_account.h"
#include "services/data/ops_finance.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"
#include "services/database/database_service.h"

#include <QDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

constexpr double kBound = amounts::kLimit;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kEndless = std::numeric_limits<double>::infinity();

// Every row the writes below may add, over all their tables.
int rowCount(testsupport::ServiceFixture& f)
{
    int rows = 0;
    for (const char* table : {"products", "sales", "sale_items", "purchases", "purchase_items", "expenses",
                              "vault_transactions", "persons", "item_movements"})
        rows += f.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(QLatin1String(table))).toInt();
    return rows;
}

// The rows of each table below name what they write by one of these
// enums, never by a text: a row the test does not know cannot be made, and
// every switch over them names each value (and ends in qFatal).

// A field of money or quantity that a write of the data service stores.
enum class Amount {
    ProductPrice,
    ProductCost,
    ProductWholesalePrice,
    ProductStock,
    SaleLinePrice,
    SaleLineQuantity,
    SaleTotal,
    SaleDiscount,
    SaleAmountPaid,
    PurchaseLineCost,
    PurchaseLineQuantity,
    VaultEntry,
    Expense,
    OpeningBalance,
    Balance,
};

// One write of the data service with `value` in the field `what`; the
// error's text, empty when it was stored.
QString writeWith(testsupport::ServiceFixture& f, Amount what, double value)
{
    DatabaseService& s = *f.database;
    switch (what) {
    case Amount::ProductPrice:
    case Amount::ProductCost:
    case Amount::ProductWholesalePrice:
    case Amount::ProductStock: {
        ProductModel p;
        p.name = u"منتج"_s;
        p.price = 5;
        if (what == Amount::ProductPrice)
            p.price = value;
        else if (what == Amount::ProductCost)
            p.costPrice = value;
        else if (what == Amount::ProductStock)
            p.stock = value;
        else
            p.priceWholesale = value;
        return QCoro::waitFor(s.upsertProduct(p)).text();
    }
    case Amount::SaleLinePrice:
    case Amount::SaleLineQuantity:
    case Amount::SaleTotal:
    case Amount::SaleDiscount:
    case Amount::SaleAmountPaid: {
        SaleItemModel line;
        line.productName = u"منتج حر"_s;
        line.price = what == Amount::SaleLinePrice ? value : 2;
        line.quantity = what == Amount::SaleLineQuantity ? value : 1;
        SaleModel header;
        header.date = QDateTime::currentDateTime();
        header.total = what == Amount::SaleTotal ? value : 2;
        header.discount = what == Amount::SaleDiscount ? value : 0;
        header.amountPaid = what == Amount::SaleAmountPaid ? value : 0;
        header.itemsCount = 1;
        return datatest::await(s.recordSale(header, {dataops::SaleLine{line, std::nullopt, true}})).text();
    }
    case Amount::PurchaseLineCost:
    case Amount::PurchaseLineQuantity: {
        PurchaseItemModel line;
        line.productName = u"بضاعة"_s;
        line.costPrice = what == Amount::PurchaseLineCost ? value : 3;
        line.salePrice = 4;
        line.quantity = what == Amount::PurchaseLineQuantity ? value : 1;
        PurchaseModel header;
        header.date = QDateTime::currentDateTime();
        header.total = 3;
        header.itemsCount = 1;
        return datatest::await(s.recordPurchase(header, {dataops::PurchaseLine{line, ProductModel{}}})).text();
    }
    case Amount::VaultEntry: {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = value;
        return datatest::await(s.addTransaction(entry)).text();
    }
    case Amount::Expense: {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = value;
        expense.date = QDateTime::currentDateTime();
        return QCoro::waitFor(s.recordExpense(expense)).text();
    }
    case Amount::OpeningBalance:
    case Amount::Balance: {
        PersonModel person;
        person.name = u"عميل"_s;
        person.type = u"customer"_s;
        if (what == Amount::OpeningBalance)
            person.openingBalance = value;
        person.balance = value;
        return QCoro::waitFor(s.upsertPerson(person)).text();
    }
    }
    qFatal("unknown write");
}

// An edit of stored data past a bound or against a rule of money.
enum class Edit {
    ExpenseEdited,
    ExpenseRewritten,
    VaultEntryRewritten,
    CustomerPaymentBeyond,
    SupplierPaymentBeyond,
    CustomerPaymentTheOtherWay,
    SupplierPaymentTheOtherWay,
    ProductStockSet,
    PurchaseRaisingAStock,
    PurchaseEdited,
    SaleCancelled,
    SaleTakenBackWhole,
    SaleLineTakenBack,
    SaleEditedAtTheCheckout,
    SaleEditedInTheHistory,
    SaleUpdatedPaid,
    SaleUpdatedDiscount,
    SaleUpdatedTotal,
    SaleAddedPaid,
    QuotationSavedDiscount,
    SaleEditedAtTheCheckoutWithTotal,
};

// The edit `what`, arranged in `f` first: the write to try, giving why
// nothing was stored (empty when it was).
std::function<QString()> arrangeEdit(testsupport::ServiceFixture& f, Edit what)
{
    DatabaseService& s = *f.database;
    const QDateTime now = QDateTime::currentDateTime();
    switch (what) {
    case Edit::ExpenseEdited:
    case Edit::ExpenseRewritten: {
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 5e11;
        expense.date = now;
        const qint64 id = *testsupport::doneValue(QCoro::waitFor(s.recordExpense(expense))).id;
        if (what == Edit::ExpenseEdited) {
            return [&s, id, now] {
                const dataops::ExpenseEdit edit{
                    .title = u"إيجار"_s, .amount = kBound + 1, .date = now, .category = u"عام"_s, .changedAt = now};
                return QCoro::waitFor(s.changeExpense(id, edit)).text();
            };
        }
        return [&s, id, expense] {
            ExpenseModel changed = expense;
            changed.id = id;
            changed.amount = kBound + 1;
            return datatest::await(s.updateExpense(changed)).text();
        };
    }
    case Edit::VaultEntryRewritten: {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = 5e11;
        const VaultTransactionModel stored = testsupport::doneValue(datatest::await(s.addTransaction(entry)));
        return [&s, stored] {
            VaultTransactionModel changed = stored;
            changed.amount = kBound + 1;
            return datatest::await(s.updateTransaction(changed)).text();
        };
    }
    case Edit::CustomerPaymentBeyond:
    case Edit::SupplierPaymentBeyond:
    case Edit::CustomerPaymentTheOtherWay:
    case Edit::SupplierPaymentTheOtherWay: {
        const bool customer = what == Edit::CustomerPaymentBeyond || what == Edit::CustomerPaymentTheOtherWay;
        const bool beyond = what == Edit::CustomerPaymentBeyond || what == Edit::SupplierPaymentBeyond;
        const qint64 person =
            datatest::insertPerson(f, u"صاحب حساب"_s, customer ? u"customer"_s : u"supplier"_s, 100.0, 100.0);
        const auto paid = datatest::await(customer ? s.receiveCustomerPayment(person, 5e11, {}, std::nullopt)
                                                   : s.paySupplier(person, 5e11, {}, std::nullopt));
        const qint64 entry = *testsupport::doneValue(paid).entry.id;
        // The stored sign of the entry: money in from a customer, out to a supplier.
        const double sign = customer ? 1.0 : -1.0;
        const double amount = beyond ? sign * (kBound + 1) : -sign * 5.0;
        return [&s, entry, amount] { return datatest::await(s.correctAccountEntry(entry, u"دفعة"_s, amount)).text(); };
    }
    case Edit::ProductStockSet: {
        const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 5, .price = 2});
        return [&f, &s, id] {
            ProductModel product = invoicetest::product(f, id);
            product.stock = kBound + 1;
            return QCoro::waitFor(s.upsertProduct(product)).text();
        };
    }
    case Edit::PurchaseRaisingAStock:
    case Edit::PurchaseEdited: {
        const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 6e11, .price = 2});
        PurchaseItemModel line;
        line.productName = u"صنف"_s;
        line.costPrice = 1;
        line.salePrice = 2;
        line.quantity = what == Edit::PurchaseRaisingAStock ? 4e11 + 1 : 1;
        PurchaseModel header;
        header.date = now;
        header.total = line.quantity;
        header.itemsCount = 1;
        if (what == Edit::PurchaseRaisingAStock)
            return [&f, &s, line, header, id] {
                return datatest::await(
                           s.recordPurchase(header, {dataops::PurchaseLine{line, invoicetest::product(f, id)}}))
                    .text();
            };
        const qint64 purchase =
            *testsupport::doneValue(
                 datatest::await(s.recordPurchase(header, {dataops::PurchaseLine{line, invoicetest::product(f, id)}})))
                 .purchase.id;
        // The stock raised meanwhile to the bound.
        f.exec(u"UPDATE products SET stock = ? WHERE id = ?"_s, {kBound, id});
        return [&s, purchase] {
            const PurchaseModel old = *datatest::await(s.getPurchase(purchase));
            QList<PurchaseItemModel> lines = datatest::await(s.getPurchaseItems(purchase));
            lines[0].quantity = 2;
            return datatest::await(s.performAtomicPurchaseUpdate(lines, old, old)).text();
        };
    }
    case Edit::SaleCancelled:
    case Edit::SaleTakenBackWhole:
    case Edit::SaleLineTakenBack:
    case Edit::SaleEditedAtTheCheckout:
    case Edit::SaleEditedInTheHistory:
    case Edit::SaleUpdatedPaid:
    case Edit::SaleUpdatedDiscount:
    case Edit::SaleUpdatedTotal:
    case Edit::SaleAddedPaid:
    case Edit::QuotationSavedDiscount:
    case Edit::SaleEditedAtTheCheckoutWithTotal: break;
    }

    // A sale of 5 pieces, after which the stock stands at the bound.
    const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 10, .price = 2});
    SaleModel header;
    header.date = now;
    header.total = 10;
    header.amountPaid = 10;
    header.itemsCount = 1;
    const dataops::RecordedSale sold = testsupport::doneValue(
        datatest::await(s.recordSale(header, {dataops::SaleLine{invoicetest::saleLine(u"صنف"_s, 5, 2), id}})));
    const qint64 sale = *sold.sale.id;
    f.exec(u"UPDATE products SET stock = ? WHERE id = ?"_s, {kBound, id});
    // The sale's own money, below zero.
    SaleModel belowZero = sold.sale;
    switch (what) {
    case Edit::SaleCancelled: return [&s, sale] { return datatest::await(s.cancelSale(sale)).text(); };
    case Edit::SaleTakenBackWhole:
        return
            [&s, sale] { return datatest::await(s.returnSale(sale, dataops::FullReturnSource::PointOfSale)).text(); };
    case Edit::SaleLineTakenBack:
        return [&s, line = *sold.items.first().id] {
            return datatest::await(s.returnSaleLine({.lineId = line, .quantity = 2})).text();
        };
    case Edit::SaleEditedAtTheCheckout:
        return [&s, stored = sold.sale] {
            SaleItemModel other = invoicetest::saleLine(u"خدمة"_s, 1, 10);
            return datatest::await(s.editSaleAtCheckout(stored, {dataops::SaleLine{other, std::nullopt, true}}, false))
                .text();
        };
    case Edit::SaleEditedInTheHistory:
        return [&s, stored = sold.sale] {
            return datatest::await(s.performAtomicSaleUpdate({invoicetest::saleLine(u"خدمة"_s, 1, 10)}, stored, stored))
                .text();
        };
    case Edit::SaleUpdatedPaid:
    case Edit::SaleUpdatedDiscount:
    case Edit::SaleUpdatedTotal:
        if (what == Edit::SaleUpdatedPaid)
            belowZero.amountPaid = -1;
        else if (what == Edit::SaleUpdatedDiscount)
            belowZero.discount = -1;
        else
            belowZero.total = -1;
        return [&s, belowZero] { return datatest::await(s.updateSale(belowZero)).text(); };
    case Edit::SaleAddedPaid:
        belowZero.amountPaid = -1;
        belowZero.id.reset();
        return [&s, belowZero] { return datatest::await(s.addSale(belowZero)).text(); };
    case Edit::QuotationSavedDiscount:
        belowZero.discount = -1;
        return [&s, belowZero] {
            return datatest::await(s.saveQuotation(belowZero, {invoicetest::saleLine(u"صنف"_s, 1, 2)})).text();
        };
    case Edit::SaleEditedAtTheCheckoutWithTotal:
        belowZero.total = -1;
        return [&s, belowZero] {
            return datatest::await(
                       s.editSaleAtCheckout(
                           belowZero, {dataops::SaleLine{invoicetest::saleLine(u"صنف"_s, 5, 2), std::nullopt}}, false))
                .text();
        };
    default: break;
    }
    qFatal("unknown edit");
}

// A write of the data service that stores a date.
enum class DateWrite {
    ExpenseRecorded,
    CustomerPayment,
    CustomerDebt,
    VaultEntryAdded,
    SaleRecorded,
    ExpenseEdited,
    ExpenseRewritten,
    VaultEntryRewritten,
};

// One write of a date through the data service, on a shop with one
// customer and one expense and one vault entry already stored; why nothing
// was stored, empty when it was.
QString writeDate(testsupport::ServiceFixture& f, DateWrite what, const QDateTime& date)
{
    DatabaseService& s = *f.database;
    const auto customer = [&f] { return f.scalar(u"SELECT id FROM persons WHERE type = 'customer'"_s).toLongLong(); };
    const auto expenseId = [&f] { return f.scalar(u"SELECT id FROM expenses"_s).toLongLong(); };
    switch (what) {
    case DateWrite::ExpenseRecorded: {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = 40;
        expense.date = date;
        return QCoro::waitFor(s.recordExpense(expense)).text();
    }
    case DateWrite::CustomerPayment: return datatest::await(s.receiveCustomerPayment(customer(), 25, {}, date)).text();
    case DateWrite::CustomerDebt:
        return datatest::await(s.increaseCustomerDebt(customer(), 25, u"سلفة"_s, date)).text();
    case DateWrite::VaultEntryAdded: {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = 60;
        entry.date = date;
        return datatest::await(s.addTransaction(entry)).text();
    }
    case DateWrite::SaleRecorded: {
        SaleModel header;
        header.date = date;
        header.total = 2;
        header.amountPaid = 2;
        header.itemsCount = 1;
        return datatest::await(
                   s.recordSale(header,
                                {dataops::SaleLine{invoicetest::saleLine(u"خدمة"_s, 1, 2), std::nullopt, true}}))
            .text();
    }
    case DateWrite::ExpenseEdited: {
        const dataops::ExpenseEdit edit{
            .title = u"إيجار"_s, .amount = 70, .date = date, .category = u"عام"_s, .changedAt = date};
        return QCoro::waitFor(s.changeExpense(expenseId(), edit)).text();
    }
    case DateWrite::ExpenseRewritten: {
        ExpenseModel changed;
        changed.id = expenseId();
        changed.title = u"إيجار"_s;
        changed.amount = 50;
        changed.date = date;
        return datatest::await(s.updateExpense(changed)).text();
    }
    case DateWrite::VaultEntryRewritten: {
        const qint64 entryId = f.scalar(u"SELECT id FROM vault_transactions WHERE person_id IS NULL"_s).toLongLong();
        VaultTransactionModel changed;
        changed.id = entryId;
        changed.title = u"إيداع"_s;
        changed.amount = 80;
        changed.date = date;
        return datatest::await(s.updateTransaction(changed)).text();
    }
    }
    qFatal("unknown write");
}

// A write of the data service that stores a name (or a category).
enum class NameWrite {
    NewProduct,
    ProductRenamed,
    CustomerAdded,
    SupplierAdded,
    CustomerRenamed,
    SupplierUpdated,
    CustomerDetailsEdited,
    SupplierDetailsEdited,
    CategoryAdded,
    CategoryRenamed,
    // A longer name stored before the bound, written again as it is.
    ProductKept,
    CustomerKept,
    CustomerDetailsKept,
    // The category given with a product, with an expense.
    ProductCategory,
    ExpenseCategory,
};

// The field a name write's refusal names.
QString labelOf(NameWrite what)
{
    switch (what) {
    case NameWrite::NewProduct:
    case NameWrite::ProductRenamed:
    case NameWrite::ProductKept: return names::kProductLabel;
    case NameWrite::CustomerAdded:
    case NameWrite::CustomerRenamed:
    case NameWrite::CustomerDetailsEdited:
    case NameWrite::CustomerKept:
    case NameWrite::CustomerDetailsKept: return names::kCustomerLabel;
    case NameWrite::SupplierAdded:
    case NameWrite::SupplierUpdated:
    case NameWrite::SupplierDetailsEdited: return names::kSupplierLabel;
    case NameWrite::CategoryAdded:
    case NameWrite::CategoryRenamed:
    case NameWrite::ProductCategory:
    case NameWrite::ExpenseCategory: return names::kCategoryLabel;
    }
    qFatal("unknown write");
}

// The writes of a name typed into a form, with their rows' names.
const struct {
    NameWrite write;
    const char* row;
} kTypedNames[] = {
    {NameWrite::NewProduct, "new product"},
    {NameWrite::ProductRenamed, "product renamed"},
    {NameWrite::CustomerAdded, "customer added"},
    {NameWrite::SupplierAdded, "supplier added"},
    {NameWrite::CustomerRenamed, "customer renamed"},
    {NameWrite::SupplierUpdated, "supplier updated"},
    {NameWrite::CustomerDetailsEdited, "customer details edited"},
    {NameWrite::SupplierDetailsEdited, "supplier details edited"},
    {NameWrite::CategoryAdded, "category added"},
    {NameWrite::CategoryRenamed, "category renamed"},
};

// What a name write left: why nothing was stored (empty when it was), and
// the query that counts the rows holding a given name where it is kept.
struct NameWritten {
    QString text;
    QString count;
};

// A shop holding one product, one customer, one supplier and one product
// category, where `name` is stored by hand for a kept name (the bound would
// not let it in).
struct NameShop {
    qint64 productId = 0;
    qint64 customerId = 0;
    qint64 supplierId = 0;
};
NameShop arrangeNames(testsupport::ServiceFixture& f, NameWrite what, const QString& name)
{
    NameShop shop;
    shop.productId = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 1, .price = 2});
    shop.customerId = datatest::insertPerson(f, u"صاحب حساب"_s, u"customer"_s);
    shop.supplierId = datatest::insertPerson(f, u"مورد"_s, u"supplier"_s);
    testsupport::doneValue(
        QCoro::waitFor(f.database->upsertCategory(CategoryModel{.name = u"مشروبات"_s, .type = u"product"_s})));
    if (what == NameWrite::ProductKept || what == NameWrite::CustomerKept || what == NameWrite::CustomerDetailsKept) {
        f.exec(u"UPDATE products SET name = ? WHERE id = ?"_s, {name, shop.productId});
        f.exec(u"UPDATE persons SET name = ? WHERE id = ?"_s, {name, shop.customerId});
    }
    return shop;
}

// The write `what` of `name` on that shop.
NameWritten writeName(testsupport::ServiceFixture& f, const NameShop& shop, NameWrite what, const QString& name)
{
    DatabaseService& s = *f.database;
    const auto [productId, customerId, supplierId] = shop;
    const QString products = u"SELECT COUNT(*) FROM products WHERE name = ?"_s;
    const QString persons = u"SELECT COUNT(*) FROM persons WHERE name = ?"_s;
    const QString categories = u"SELECT COUNT(*) FROM categories WHERE name = ?"_s;
    const auto person = [&](const QString& type, std::optional<qint64> id) {
        PersonModel p;
        p.id = id;
        p.name = name;
        p.type = type;
        p.phone = u"0100"_s;
        return p;
    };
    const auto details = [&](dataops::AccountSide side, qint64 id) {
        return QCoro::waitFor(s.editPersonDetails(side, id, name, u"0100"_s, {})).text();
    };
    switch (what) {
    case NameWrite::NewProduct:
    case NameWrite::ProductRenamed:
    case NameWrite::ProductKept: {
        ProductModel p = what == NameWrite::NewProduct ? ProductModel{} : invoicetest::product(f, productId);
        p.name = name;
        p.price = 7;
        return {QCoro::waitFor(s.upsertProduct(p)).text(), products};
    }
    case NameWrite::CustomerAdded:
        return {QCoro::waitFor(s.addPerson(person(u"customer"_s, std::nullopt))).text(), persons};
    case NameWrite::SupplierAdded:
        return {QCoro::waitFor(s.addPerson(person(u"supplier"_s, std::nullopt))).text(), persons};
    case NameWrite::CustomerRenamed:
    case NameWrite::CustomerKept:
        return {QCoro::waitFor(s.upsertPerson(person(u"customer"_s, customerId))).text(), persons};
    case NameWrite::SupplierUpdated:
        return {QCoro::waitFor(s.updatePerson(person(u"supplier"_s, supplierId))).text(), persons};
    case NameWrite::CustomerDetailsEdited:
    case NameWrite::CustomerDetailsKept: return {details(dataops::AccountSide::Customer, customerId), persons};
    case NameWrite::SupplierDetailsEdited: return {details(dataops::AccountSide::Supplier, supplierId), persons};
    case NameWrite::CategoryAdded:
        return {QCoro::waitFor(s.upsertCategory(CategoryModel{.name = name, .type = u"product"_s})).text(), categories};
    case NameWrite::CategoryRenamed: {
        const QList<CategoryModel> stored = QCoro::waitFor(s.getCategories(u"product"_s));
        if (stored.size() != 1)
            return {u"%1 categories stored, not one"_s.arg(stored.size()), {}};
        return {QCoro::waitFor(s.renameCategory(stored.first(), name)).text(), categories};
    }
    case NameWrite::ProductCategory: {
        ProductModel p;
        p.name = u"شاي"_s;
        p.price = 3;
        p.category = name;
        return {QCoro::waitFor(s.upsertProduct(p)).text(),
                u"SELECT COUNT(*) FROM products WHERE name = 'شاي' AND category = ?"_s};
    }
    case NameWrite::ExpenseCategory: {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = 10;
        expense.date = QDateTime::currentDateTime();
        expense.category = name;
        return {QCoro::waitFor(s.recordExpense(expense)).text(), u"SELECT COUNT(*) FROM expenses WHERE category = ?"_s};
    }
    }
    qFatal("unknown write");
}

// A backup of the shop as it stands restores: a copy staged as the restore
// stages one, and rebuilt by the restore's own rules.
void aBackupOfTheShopRestores(testsupport::ServiceFixture& f)
{
    const QString staged = QDir(f.dir).filePath(u"staged.sqlite"_s);
    const QString rebuilt = QDir(f.dir).filePath(u"rebuilt.sqlite"_s);
    f.settle();
    QVERIFY(restore::stageCopy(f.dbPath, staged, *backup::systemDisk()).isDone());
    const std::optional<restore::Refusal> refused = restore::rebuild(staged, rebuilt);
    QVERIFY2(!refused, qPrintable(refused ? refused->detail : QString()));
}

// A statement run through db::execute with one date bound to it.
enum class Statement {
    Insert, // a new expense
    Update, // every expense's date
    UpdateCaught, // the same, in a transaction whose job catches the refusal and commits
    Expiry, // every product's expiry date, which may be none
    Replace, // a new expense, by REPLACE
    AfterALineComment, // the update, after a "--" comment
    AfterABlockComment, // the update, after a "/* */" comment
    AfterAWithClause, // the update, after a WITH clause
};

QString sqlOf(Statement statement)
{
    switch (statement) {
    case Statement::Insert: return u"INSERT INTO expenses (title, amount, date) VALUES ('كهرباء', 40, ?)"_s;
    case Statement::Update:
    case Statement::UpdateCaught: return u"UPDATE expenses SET date = ?"_s;
    case Statement::Expiry: return u"UPDATE products SET expiry_date = ?"_s;
    case Statement::Replace: return u"REPLACE INTO expenses (title, amount, date) VALUES ('كهرباء', 40, ?)"_s;
    case Statement::AfterALineComment: return u"-- the date of every expense\nUPDATE expenses SET date = ?"_s;
    case Statement::AfterABlockComment: return u"/* the date of every expense */ UPDATE expenses SET date = ?"_s;
    case Statement::AfterAWithClause:
        return u"WITH chosen AS (SELECT id FROM expenses) UPDATE expenses SET date = ? "
               "WHERE id IN (SELECT id FROM chosen)"_s;
    }
    qFatal("unknown statement");
}

} // namespace

Q_DECLARE_METATYPE(Amount)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(DateWrite)
Q_DECLARE_METATYPE(NameWrite)
Q_DECLARE_METATYPE(Statement)

class TestDataBounds : public QObject {
    Q_OBJECT

    // A row of the name tables (write, name, refusal, stored): the write
    // refused with its words and nothing stored, or the name stored as
    // `stored` and not as typed when that differs.
    static void nameWriteLeavesWhatTheRowSays()
    {
        QFETCH(NameWrite, write);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        testsupport::ServiceFixture f;
        const NameShop shop = arrangeNames(f, write, name);
        const QStringList before = invoicetest::snapshot(f);
        const QString categoriesBefore =
            f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString();

        const NameWritten written = writeName(f, shop, write, name);

        QCOMPARE(written.text, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            QCOMPARE(f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString(),
                     categoriesBefore);
            return;
        }
        QCOMPARE(f.scalar(written.count, {stored}).toInt(), 1);
        QCOMPARE(f.scalar(written.count, {name}).toInt(), name == stored ? 1 : 0);
    }

private slots:
    void writes_data()
    {
        QTest::addColumn<Amount>("write");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const auto noNumber = [](const char* label) { return amounts::notANumberText(QString::fromUtf8(label)); };
        const auto negative = [](const char* label) { return amounts::negativeText(QString::fromUtf8(label)); };
        struct Field {
            Amount write;
            const char* name;
            const char* label;
            QString belowZero; // the refusal of -1 and of the bound below zero; none: stored below zero
            amounts::Bound bound = amounts::amountBound();
        };
        const Field fields[] = {
            {Amount::ProductPrice, "product price", "السعر", negative("السعر")},
            {Amount::ProductCost, "product cost", "سعر التكلفة", negative("سعر التكلفة")},
            {Amount::ProductWholesalePrice, "product wholesale price", "سعر الجملة", negative("سعر الجملة")},
            {Amount::ProductStock, "product stock", "المخزون", {}},
            {Amount::SaleLinePrice, "sale line price", "السعر", negative("السعر")},
            {Amount::SaleLineQuantity, "sale line quantity", "الكمية", negative("الكمية")},
            // A sale's money, in the checkout's words.
            {Amount::SaleTotal, "sale total", "الإجمالي", dataops::sales::kNegativeTotal},
            {Amount::SaleDiscount, "sale discount", "الخصم", dataops::sales::kNegativeDiscount},
            {Amount::SaleAmountPaid, "sale amount paid", "المبلغ المدفوع", dataops::sales::kNegativePaid},
            {Amount::PurchaseLineCost, "purchase line cost", "سعر التكلفة", negative("سعر التكلفة")},
            {Amount::PurchaseLineQuantity, "purchase line quantity", "الكمية", negative("الكمية")},
            {Amount::VaultEntry, "vault entry", "المبلغ", {}},
            // An expense in the expense sheet's words.
            {Amount::Expense, "expense", "المبلغ", db::kExpenseNotAnAmount},
            {Amount::OpeningBalance, "opening balance", "الرصيد الافتتاحي", {}},
            // A balance is a sum of bounded amounts: the bound of sums.
            {Amount::Balance, "balance", "الرصيد", {}, amounts::sumBound()},
        };
        for (const Field& f : fields) {
            const double bound = f.bound.limit;
            const QString beyondIt = amounts::beyondLimitText(QString::fromUtf8(f.label), f.bound);
            QTest::addRow("%s at the bound", f.name) << f.write << bound << QString();
            QTest::addRow("%s beyond", f.name) << f.write << std::nextafter(bound, kEndless) << beyondIt;
            QTest::addRow("%s endless", f.name) << f.write << kEndless << beyondIt;
            QTest::addRow("%s no number", f.name) << f.write << kNaN << noNumber(f.label);
            QTest::addRow("%s beyond below zero", f.name) << f.write << -std::nextafter(bound, kEndless) << beyondIt;
            if (f.belowZero.isEmpty()) {
                QTest::addRow("%s at the bound below zero", f.name) << f.write << -bound << QString();
            } else {
                QTest::addRow("%s below zero", f.name) << f.write << -1.0 << f.belowZero;
                QTest::addRow("%s at the bound below zero", f.name) << f.write << -bound << f.belowZero;
            }
        }
        // What a sale's total, worked out, may carry below zero of rounding
        // is stored; a thousandth more is refused.
        QTest::newRow("sale total a rounding below zero") << Amount::SaleTotal << -1e-9 << QString();
        QTest::newRow("sale total just beyond a rounding below zero")
            << Amount::SaleTotal << -0.0011 << dataops::sales::kNegativeTotal;
        QTest::newRow("expense of 5 below zero") << Amount::Expense << -5.0 << db::kExpenseNotAnAmount;
        QTest::newRow("a balance of 1e300")
            << Amount::Balance << 1e300 << amounts::beyondLimitText(u"الرصيد"_s, amounts::sumBound());
    }
    void writes()
    {
        QFETCH(Amount, write);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        testsupport::ServiceFixture f;
        const int rowsBefore = rowCount(f);

        const QString error = writeWith(f, write, value);

        QCOMPARE(error, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(rowCount(f), rowsBefore);
            return;
        }
        QVERIFY(rowCount(f) > rowsBefore);
        // Stored as given, at the bound itself.
        const QString stored =
            f.scalar(u"SELECT group_concat(v) FROM ("
                     "SELECT price AS v FROM products UNION ALL SELECT cost_price FROM products "
                     "UNION ALL SELECT stock FROM products UNION ALL SELECT price_wholesale FROM products "
                     "UNION ALL SELECT price FROM sale_items UNION ALL SELECT quantity FROM sale_items "
                     "UNION ALL SELECT total FROM sales UNION ALL SELECT discount FROM sales "
                     "UNION ALL SELECT amount_paid FROM sales UNION ALL SELECT cost_price FROM purchase_items "
                     "UNION ALL SELECT quantity FROM purchase_items UNION ALL SELECT amount FROM "
                     "vault_transactions UNION ALL SELECT amount FROM expenses UNION ALL SELECT "
                     "opening_balance FROM persons UNION ALL SELECT balance FROM persons) WHERE v = ?"_s,
                     {value})
                .toString();
        QVERIFY2(!stored.isEmpty(), QTest::currentDataTag());
    }

    // A customer's balance is summed from bounded amounts: ten debts at the
    // bound come to ten times the bound, not a wrapped-around number; and a
    // sale on credit at the bound moves it by exactly that.
    void balancesAtTheBound()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, u"عميل كبير"_s, u"customer"_s);
        for (int i = 0; i < 10; ++i) {
            const WriteResult<dataops::AccountWritten> debt =
                datatest::await(s.increaseCustomerDebt(customer, kBound, u"دين"_s, std::nullopt));
            QVERIFY(debt.isDone());
        }
        QCOMPARE(testsupport::doneValue(datatest::await(s.recalculatePersonBalance(customer))), 10 * kBound);

        SaleItemModel line;
        line.productName = u"بضاعة"_s;
        line.price = kBound;
        line.quantity = 1;
        SaleModel header;
        header.date = QDateTime::currentDateTime();
        header.total = kBound;
        header.itemsCount = 1;
        header.customerId = customer;
        header.paymentType = u"credit"_s;
        VERIFY_DONE(datatest::await(s.recordSale(header, {dataops::SaleLine{line, std::nullopt, true}})));
        QCOMPARE(f.scalar(u"SELECT balance FROM persons WHERE id = ?"_s, {customer}).toDouble(), 11 * kBound);
        QCOMPARE(testsupport::doneValue(datatest::await(s.recalculatePersonBalance(customer))), 11 * kBound);

        // A debt beyond the bound is refused, and the balance stays.
        QCOMPARE(datatest::await(s.increaseCustomerDebt(customer, kBound * 5, u"دين"_s, std::nullopt)).failedText(),
                 amounts::beyondLimitText(u"المبلغ"_s));
        QCOMPARE(testsupport::doneValue(datatest::await(s.recalculatePersonBalance(customer))), 11 * kBound);
    }

    // Edits and stock raises keep the bound (and a sale's money and an
    // account entry's direction their rules) as inserts do: each is refused
    // with its words and the file stays exactly as it was.
    void editsKeepTheRules_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("refusal");
        const QString amount = amounts::beyondLimitText(u"المبلغ"_s);
        const QString stock = amounts::beyondLimitText(u"المخزون"_s);
        const QString notAnAmount = u"يرجى إدخال مبلغ صحيح"_s;
        QTest::newRow("an expense edited from 5e11 to 1e12 + 1") << Edit::ExpenseEdited << amount;
        QTest::newRow("an expense row rewritten to 1e12 + 1") << Edit::ExpenseRewritten << amount;
        QTest::newRow("a vault entry rewritten to 1e12 + 1") << Edit::VaultEntryRewritten << amount;
        QTest::newRow("a customer's payment corrected to 1e12 + 1")
            << Edit::CustomerPaymentBeyond << NumberReader::kBeyondLimit;
        QTest::newRow("a supplier's payment corrected to -(1e12 + 1)")
            << Edit::SupplierPaymentBeyond << NumberReader::kBeyondLimit;
        QTest::newRow("a customer's payment turned into money out") << Edit::CustomerPaymentTheOtherWay << notAnAmount;
        QTest::newRow("a supplier's payment turned into money in") << Edit::SupplierPaymentTheOtherWay << notAnAmount;
        QTest::newRow("a product's stock set to 1e12 + 1") << Edit::ProductStockSet << stock;
        QTest::newRow("a purchase raising a stock past the bound") << Edit::PurchaseRaisingAStock << stock;
        QTest::newRow("a purchase edited to raise a stock past the bound") << Edit::PurchaseEdited << stock;
        QTest::newRow("a sale cancelled, its goods back past the bound") << Edit::SaleCancelled << stock;
        QTest::newRow("a sale taken back whole past the bound") << Edit::SaleTakenBackWhole << stock;
        QTest::newRow("a sale line taken back past the bound") << Edit::SaleLineTakenBack << stock;
        QTest::newRow("a sale edited at the checkout, its goods back past the bound")
            << Edit::SaleEditedAtTheCheckout << stock;
        QTest::newRow("a sale edited in the history, its goods back past the bound")
            << Edit::SaleEditedInTheHistory << stock;
        QTest::newRow("a sale updated with its paid amount below zero")
            << Edit::SaleUpdatedPaid << dataops::sales::kNegativePaid;
        QTest::newRow("a sale updated with its discount below zero")
            << Edit::SaleUpdatedDiscount << dataops::sales::kNegativeDiscount;
        QTest::newRow("a sale updated with its total below zero")
            << Edit::SaleUpdatedTotal << dataops::sales::kNegativeTotal;
        QTest::newRow("a sale added with its paid amount below zero")
            << Edit::SaleAddedPaid << dataops::sales::kNegativePaid;
        QTest::newRow("a quotation saved with its discount below zero")
            << Edit::QuotationSavedDiscount << dataops::sales::kNegativeDiscount;
        QTest::newRow("a sale edited at the checkout with its total below zero")
            << Edit::SaleEditedAtTheCheckoutWithTotal << dataops::sales::kNegativeTotal;
    }
    void editsKeepTheRules()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, refusal);
        testsupport::ServiceFixture f;
        const std::function<QString()> write = arrangeEdit(f, edit);
        const QStringList before = invoicetest::snapshot(f);

        QCOMPARE(write(), refusal);
        QCOMPARE(invoicetest::snapshot(f), before);
    }

    // Names keep their bound at every write of the data service as in the
    // forms: a new or changed name is stored without the blanks around it;
    // one longer than 200 characters once trimmed, a blank one, or one of
    // nothing but direction marks is refused in the words of the form that
    // names it, and nothing is stored. A character beyond the basic plane
    // (an emoji, two UTF-16 units) counts as one. A longer name stored
    // before the bound, written again as it is (an edit of the price, a
    // customer's phone), is kept.
    void namesKeepTheirBound_data()
    {
        QTest::addColumn<NameWrite>("write");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<QString>("stored"); // the name as stored
        const QString at = QString(200, u'ع');
        const QString past = QString(201, u'ع');
        const QString padded = u"  "_s + at + u"   "_s; // 205 characters
        const QString marks = u"\u200F\u200E \u061C\u2067\u2069\u200B"_s;
        const QString blanks(201, u' ');
        const QString emoji = QString::fromUcs4(U"\U0001F34E");
        const QString emojiAt = QString(199, u'ع') + emoji; // 201 UTF-16 units
        const QString emojiPast = at + emoji;
        const QString emojiOnly = emoji.repeated(200); // 400 UTF-16 units
        for (const auto& [write, row] : kTypedNames) {
            const QString label = labelOf(write);
            const QString tooLong = label + u" أطول من 200 حرف، اختصره"_s;
            QTest::addRow("%s, 200 characters", row) << write << at << QString() << at;
            QTest::addRow("%s, 201 characters", row) << write << past << tooLong << QString();
            QTest::addRow("%s, 199 letters and an emoji", row) << write << emojiAt << QString() << emojiAt;
            QTest::addRow("%s, 200 letters and an emoji", row) << write << emojiPast << tooLong << QString();
            QTest::addRow("%s, 200 emoji", row) << write << emojiOnly << QString() << emojiOnly;
            QTest::addRow("%s, empty", row) << write << QString() << u"يرجى إدخال "_s + label << QString();
            if (label == names::kCustomerLabel || label == names::kSupplierLabel) {
                // A person's name is kept as typed: a name of blanks is a
                // name, and the bound counts the blanks stored with it.
                QTest::addRow("%s, 200 characters in blanks to 205", row) << write << padded << tooLong << QString();
                QTest::addRow("%s, blanks around a short name", row)
                    << write << u" \t شاي أخضر \n"_s << QString() << u" \t شاي أخضر \n"_s;
                QTest::addRow("%s, blanks only", row) << write << u"   "_s << QString() << u"   "_s;
                QTest::addRow("%s, 201 blanks", row) << write << blanks << tooLong << QString();
                QTest::addRow("%s, direction marks only", row) << write << marks << QString() << marks;
                continue;
            }
            QTest::addRow("%s, 200 characters in blanks to 205", row) << write << padded << QString() << at;
            QTest::addRow("%s, blanks around a short name", row)
                << write << u" \t شاي أخضر \n"_s << QString() << u"شاي أخضر"_s;
            QTest::addRow("%s, blanks only", row) << write << u"   "_s << u"يرجى إدخال "_s + label << QString();
            // Empty once trimmed, however long: refused as empty, not as
            // too long.
            QTest::addRow("%s, 201 blanks", row) << write << blanks << u"يرجى إدخال "_s + label << QString();
            QTest::addRow("%s, direction marks only", row) << write << marks << u"يرجى إدخال "_s + label << QString();
        }
        const QString longer = QString(260, u'ع');
        QTest::newRow("a longer stored product name kept by an edit")
            << NameWrite::ProductKept << longer << QString() << longer;
        QTest::newRow("a longer stored customer name kept by an edit")
            << NameWrite::CustomerKept << longer << QString() << longer;
        QTest::newRow("a longer stored customer name kept by an edit of the details")
            << NameWrite::CustomerDetailsKept << longer << QString() << longer;
    }
    void namesKeepTheirBound() { nameWriteLeavesWhatTheRowSays(); }

    // A product's barcode keeps the bound of a name at every write: a new or
    // changed code longer than 200 characters once trimmed is refused in
    // the words of the forms and the import, nothing stored; a longer code
    // stored before the bound, written again with the product (an edit of
    // its price), is kept.
    void barcodesKeepTheBoundOfNames_data()
    {
        QTest::addColumn<QString>("before"); // the code stored by hand first, or none
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QString at(200, u'7');
        const QString past(201, u'7');
        const QString tooLong = u"الباركود أطول من 200 حرف، اختصره"_s;
        QTest::newRow("200 characters") << QString() << at << QString();
        QTest::newRow("200 characters between blanks") << QString() << u"  "_s + at + u" "_s << QString();
        QTest::newRow("201 characters") << QString() << past << tooLong;
        QTest::newRow("201 Arabic-Indic digits") << QString() << QString(201, QChar(0x0667)) << tooLong;
        QTest::newRow("a longer code stored before, kept") << past << past << QString();
        QTest::newRow("a longer code stored before, changed") << past << past + u'1' << tooLong;
    }
    void barcodesKeepTheBoundOfNames()
    {
        QFETCH(QString, before);
        QFETCH(QString, barcode);
        QFETCH(QString, refusal);
        testsupport::ServiceFixture f;
        const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 1, .price = 2});
        if (!before.isEmpty())
            f.exec(u"UPDATE products SET barcode = ? WHERE id = ?"_s, {before, id});
        const QStringList snapshot = invoicetest::snapshot(f);
        for (const bool edit : {true, false}) {
            ProductModel p = edit ? invoicetest::product(f, id) : ProductModel{.name = u"صنف جديد"_s};
            p.barcode = barcode;
            p.price = 7;
            const QString written = QCoro::waitFor(f.database->upsertProduct(p)).text();
            if (!edit && !before.isEmpty()) {
                // A new product has no stored code to keep.
                QCOMPARE(written, u"الباركود أطول من 200 حرف، اختصره"_s);
                continue;
            }
            QCOMPARE(written, refusal);
            if (!refusal.isEmpty()) {
                QCOMPARE(invoicetest::snapshot(f), snapshot);
                continue;
            }
            QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM products WHERE barcode = ?"_s, {barcode}).toInt(), edit ? 1 : 2);
        }
    }

    // A product's or an expense's category is a name too: stored without the
    // blanks around it, on the row and as the category the lists offer; a
    // blank one is none.
    void categoriesOfWritesAreTrimmed()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ProductModel product;
        product.name = u"شاي"_s;
        product.price = 3;
        product.category = u"  مشروبات "_s;
        VERIFY_DONE(QCoro::waitFor(s.upsertProduct(product)));
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = 10;
        expense.date = QDateTime::currentDateTime();
        expense.category = u"\u200F "_s;
        VERIFY_DONE(QCoro::waitFor(s.recordExpense(expense)));

        QCOMPARE(f.scalar(u"SELECT category FROM products"_s).toString(), u"مشروبات"_s);
        QCOMPARE(f.scalar(u"SELECT group_concat(name || '/' || type) FROM categories"_s).toString(),
                 u"مشروبات/product"_s);
        QCOMPARE(f.scalar(u"SELECT category FROM expenses"_s).toString(), QString());
    }

    // A product's or a category's name that draws nothing (fillers and blank
    // symbols, controls, Unicode's default-ignorable characters, a combining
    // mark with no letter) is refused in the field's words, as is text that
    // is not well-formed (it would be stored with "?" in its place), and
    // nothing is stored. A customer's or a supplier's name is refused as
    // products' are when it is not well-formed, though one that draws
    // nothing is a name. A product's or an expense's category that draws
    // nothing is none; one that is not well-formed refuses the write.
    void namesThatDrawNothingAreRefused_data()
    {
        QTest::addColumn<NameWrite>("write");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<QString>("stored"); // the name (or category) as stored
        const QString high(QChar(0xD83C));
        const QString low(QChar(0xDF4E));
        const QString pair = high + low;
        const struct {
            const char* row;
            QString text;
        } drawNothing[] = {
            {"Hangul filler", u"\u3164"_s},
            {"Braille blank", u"\u2800"_s},
            {"Hangul lead and vowel fillers", u"\u115F\u1160"_s},
            {"halfwidth Hangul filler", u"\uFFA0"_s},
            {"NUL", QString(QChar(0))},
            {"controls and blanks", u"\u0001 \u007F\t\u0085"_s},
            {"a lone fatha", u"\u064E"_s},
            {"a tag character", QString::fromUcs4(U"\U000E0041")},
        };
        const struct {
            const char* row;
            QString text;
        } malformed[] = {
            {"a lone high surrogate at the end", u"شاي"_s + high},
            {"a lone low surrogate in the middle", u"شا"_s + low + u"ي"_s},
            {"a pair the wrong way round", low + high},
        };
        for (const auto& [write, row] : kTypedNames) {
            const QString label = labelOf(write);
            const bool person = label == names::kCustomerLabel || label == names::kSupplierLabel;
            for (const auto& [kind, text] : drawNothing) {
                QTest::addRow("%s, %s", row, kind)
                    << write << text << (person ? QString() : u"يرجى إدخال "_s + label) << (person ? text : QString());
            }
            for (const auto& [kind, text] : malformed) {
                QTest::addRow("%s, %s", row, kind)
                    << write << text << label + u" فيه رموز غير صالحة، اكتبه من جديد"_s << QString();
            }
            QTest::addRow("%s, a pair the right way round", row)
                << write << u"تفاح "_s + pair << QString() << u"تفاح "_s + pair;
            QTest::addRow("%s, a letter with its fatha", row) << write << u"بَن"_s << QString() << u"بَن"_s;
        }
        for (const auto& [write, row] : {std::pair{NameWrite::ProductCategory, "a product's category"},
                                         std::pair{NameWrite::ExpenseCategory, "an expense's category"}}) {
            QTest::addRow("%s drawing nothing", row) << write << u"\u3164\u2800\u064E"_s << QString() << QString();
            QTest::addRow("%s, a lone surrogate", row)
                << write << QString(QChar(0xD800)) << u"اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"_s << QString();
            QTest::addRow("%s, a pair the right way round", row) << write << pair << QString() << pair;
        }
    }
    void namesThatDrawNothingAreRefused() { nameWriteLeavesWhatTheRowSays(); }

    // Every write of a date keeps the years a restore takes back: the first
    // and the last second of years 1 to 9999 are stored, and a backup of
    // the shop holding them restores; a date beyond them, before them, or
    // no date at all is refused in Arabic and nothing is stored.
    void datesKeepTheirBound_data()
    {
        QTest::addColumn<DateWrite>("write");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QDateTime first(QDate(1, 1, 1), QTime(0, 0));
        const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59));
        const QString beyond = u"التاريخ يجب أن يكون بين سنة 1 وسنة 9999، والتاريخ المدخل في سنة \u206610000\u2069"_s;
        const QString before = u"التاريخ يجب أن يكون بين سنة 1 وسنة 9999، والتاريخ المدخل في سنة \u2066-1\u2069"_s;
        const QString noDate = u"التاريخ غير صالح، اختر تاريخاً صحيحاً"_s;
        const struct {
            DateWrite write;
            const char* row;
        } writes[] = {
            {DateWrite::ExpenseRecorded, "expense recorded"},
            {DateWrite::CustomerPayment, "customer payment"},
            {DateWrite::CustomerDebt, "customer debt"},
            {DateWrite::VaultEntryAdded, "vault entry added"},
            {DateWrite::SaleRecorded, "sale recorded"},
            {DateWrite::ExpenseEdited, "expense edited"},
            {DateWrite::ExpenseRewritten, "expense rewritten"},
            {DateWrite::VaultEntryRewritten, "vault entry rewritten"},
        };
        for (const auto& [write, row] : writes) {
            QTest::addRow("%s, the first second of year 1", row) << write << first << QString();
            QTest::addRow("%s, the last second of year 9999", row) << write << last << QString();
            QTest::addRow("%s, the first second of year 10000", row) << write << last.addSecs(1) << beyond;
            QTest::addRow("%s, year -1", row) << write << QDateTime(QDate(-1, 6, 1), QTime(12, 0)) << before;
            QTest::addRow("%s, no date", row) << write << QDateTime() << noDate;
        }
    }
    void datesKeepTheirBound()
    {
        QFETCH(DateWrite, write);
        QFETCH(QDateTime, date);
        QFETCH(QString, refusal);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        datatest::insertPerson(f, u"عميل"_s, u"customer"_s);
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 50;
        expense.date = QDateTime::currentDateTime();
        VERIFY_DONE(QCoro::waitFor(s.recordExpense(expense)));
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = 80;
        VERIFY_DONE(datatest::await(s.addTransaction(entry)));
        const QStringList before = invoicetest::snapshot(f);

        QCOMPARE(writeDate(f, write, date), refusal);

        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            return;
        }
        QVERIFY(invoicetest::snapshot(f) != before);
        // A backup of the shop as it now stands restores.
        aBackupOfTheShopRestores(f);
    }

    // A statement run through db::execute keeps the same years, whatever a
    // date is bound as (a time, a day, seconds, a text, a real, nothing):
    // what it writes into a date column is a date the file keeps, or it is
    // refused in Arabic and undone, though its job is no transaction or its
    // caller goes on; and a backup of the shop holding what was stored
    // restores.
    void executeKeepsTheDatesItWrites_data()
    {
        QTest::addColumn<Statement>("statement");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const auto outside = [](qint64 year) {
            return u"التاريخ يجب أن يكون بين سنة 1 وسنة 9999، والتاريخ المدخل في سنة \u2066%1\u2069"_s.arg(year);
        };
        const QString noDate = u"التاريخ غير صالح، اختر تاريخاً صحيحاً"_s;
        const QDateTime first(QDate(1, 1, 1), QTime(0, 0));
        const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59));
        const auto seconds = [](qint64 s) { return QVariant::fromValue<qlonglong>(s); };
        const qint64 most = std::numeric_limits<qint64>::max();
        const qint64 least = std::numeric_limits<qint64>::min();

        QTest::newRow("a time, the first second of year 1") << Statement::Insert << QVariant(first) << QString();
        QTest::newRow("a time, the last second of year 9999") << Statement::Insert << QVariant(last) << QString();
        QTest::newRow("a time in year 10000") << Statement::Insert << QVariant(last.addSecs(1)) << outside(10000);
        QTest::newRow("a time that is none") << Statement::Insert << QVariant(QDateTime()) << noDate;
        QTest::newRow("a day of year 1") << Statement::Insert << QVariant(QDate(1, 1, 1)) << QString();
        QTest::newRow("the last day of year 9999") << Statement::Insert << QVariant(QDate(9999, 12, 31)) << QString();
        QTest::newRow("a day of year 10000") << Statement::Insert << QVariant(QDate(10000, 1, 1)) << outside(10000);
        QTest::newRow("a day that is none") << Statement::Insert << QVariant(QDate()) << noDate;
        QTest::newRow("seconds, the first kept") << Statement::Insert << seconds(db::earliestDate()) << QString();
        QTest::newRow("seconds, the last kept") << Statement::Insert << seconds(db::latestDate()) << QString();
        QTest::newRow("seconds, one before the first")
            << Statement::Insert << seconds(db::earliestDate() - 1) << outside(-1);
        QTest::newRow("seconds, one past the last")
            << Statement::Insert << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("seconds, the most a number holds") << Statement::Insert << seconds(most) << noDate;
        QTest::newRow("seconds, the least a number holds") << Statement::Insert << seconds(least) << noDate;
        QTest::newRow("the text NaN") << Statement::Insert << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("a date written as text") << Statement::Insert << QVariant(u"2024-05-01"_s) << noDate;
        QTest::newRow("whole seconds written as text") << Statement::Insert << QVariant(u"1700000000"_s) << QString();
        QTest::newRow("whole seconds as a real") << Statement::Insert << QVariant(1700000000.0) << QString();
        QTest::newRow("a real between two seconds") << Statement::Insert << QVariant(1700000000.5) << noDate;
        QTest::newRow("bytes") << Statement::Insert << QVariant(QByteArray("\x01\x02")) << noDate;
        QTest::newRow("nothing, where a date is required") << Statement::Insert << QVariant() << noDate;
        QTest::newRow("an update to NaN") << Statement::Update << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("an update past the last second")
            << Statement::Update << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("an update to a day") << Statement::Update << QVariant(QDate(2024, 5, 1)) << QString();
        QTest::newRow("an update to nothing, where a date is required") << Statement::Update << QVariant() << noDate;
        QTest::newRow("an expiry date emptied") << Statement::Expiry << QVariant() << QString();
        QTest::newRow("an expiry date of NaN") << Statement::Expiry << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("NaN, its refusal caught in a transaction that goes on")
            << Statement::UpdateCaught << QVariant(u"NaN"_s) << noDate;
        // Whatever the statement's text begins with, SQLite says it writes.
        QTest::newRow("a REPLACE past the last second")
            << Statement::Replace << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("a REPLACE of NaN") << Statement::Replace << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("a REPLACE of a day") << Statement::Replace << QVariant(QDate(2024, 5, 1)) << QString();
        QTest::newRow("an update after a line comment, past the last second")
            << Statement::AfterALineComment << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("an update after a line comment, to a day")
            << Statement::AfterALineComment << QVariant(QDate(2024, 5, 1)) << QString();
        QTest::newRow("an update after a block comment, to NaN")
            << Statement::AfterABlockComment << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("an update after a WITH clause, to nothing")
            << Statement::AfterAWithClause << QVariant() << noDate;
        // A value SQLite itself takes: only the savepoint around a statement
        // judged as writing undoes it.
        QTest::newRow("an update after a WITH clause, past the last second")
            << Statement::AfterAWithClause << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("an update after a WITH clause, to NaN")
            << Statement::AfterAWithClause << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("an update after a WITH clause, to a day")
            << Statement::AfterAWithClause << QVariant(QDate(2024, 5, 1)) << QString();
    }
    void executeKeepsTheDatesItWrites()
    {
        QFETCH(Statement, statement);
        QFETCH(QVariant, value);
        QFETCH(QString, refusal);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 50;
        expense.date = QDateTime::currentDateTime();
        VERIFY_DONE(QCoro::waitFor(s.recordExpense(expense)));
        ProductModel product;
        product.name = u"حليب"_s;
        product.price = 20;
        product.expiryDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
        VERIFY_DONE(QCoro::waitFor(s.upsertProduct(product)));
        const QStringList before = invoicetest::snapshot(f);

        const QString sql = sqlOf(statement);
        const auto write = [sql, value](SQLite::Database& c) -> QString {
            try {
                db::execute(c, sql, {value});
            } catch (const DatabaseError& e) {
                return e.kind() == DatabaseError::Kind::OutOfBounds ? e.message() : u"not a refusal: "_s + e.message();
            }
            return {};
        };
        // Outside a transaction, or inside one whose job goes on to commit.
        auto job = write;
        const QString said = statement == Statement::UpdateCaught ? s.db().transaction(std::move(job)).result()
                                                                  : s.db().run(std::move(job)).result();

        QCOMPARE(said, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            return;
        }
        QVERIFY(invoicetest::snapshot(f) != before);
        aBackupOfTheShopRestores(f);
    }

    // db::execute runs one statement: a text that goes on past it with
    // more SQL (which SQLite would leave unrun) is refused before any of it
    // runs, in a transaction whose job goes on to commit as outside one;
    // blanks, semicolons and comments after it are no statement.
    void executeRunsOneStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inATransaction");
        QTest::addColumn<int>("changed"); // -1: refused
        const QString first = u"UPDATE expenses SET title = 'كهرباء'"_s;
        QTest::newRow("two updates") << first + u"; UPDATE expenses SET amount = 7"_s << false << -1;
        QTest::newRow("two updates, in a transaction that goes on")
            << first + u"; UPDATE expenses SET amount = 7"_s << true << -1;
        QTest::newRow("an update, then a date past the last second")
            << first + u";\nUPDATE expenses SET date = 253402300800"_s << false << -1;
        QTest::newRow("an update, then a select") << first + u"; SELECT 1"_s << false << -1;
        QTest::newRow("an update, then a comment and an update")
            << first + u"; -- and\nDELETE FROM expenses"_s << false << -1;
        QTest::newRow("an update, then words that are no SQL") << first + u"; not a statement"_s << false << -1;
        QTest::newRow("an update alone") << first << false << 1;
        QTest::newRow("an update and its semicolon") << first + u";"_s << false << 1;
        QTest::newRow("an update, then blanks and semicolons") << first + u" ;  ;\n\t"_s << false << 1;
        QTest::newRow("an update, then a line comment") << first + u"; -- the title"_s << false << 1;
        QTest::newRow("an update, then a block comment") << first + u" /* the title */ ;"_s << true << 1;
    }
    void executeRunsOneStatement()
    {
        QFETCH(QString, sql);
        QFETCH(bool, inATransaction);
        QFETCH(int, changed);
        testsupport::ServiceFixture f;
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 50;
        expense.date = QDateTime::currentDateTime();
        VERIFY_DONE(QCoro::waitFor(f.database->recordExpense(expense)));
        const QStringList before = invoicetest::snapshot(f);

        const auto write = [sql](SQLite::Database& c) -> int {
            try {
                return db::execute(c, sql);
            } catch (const DatabaseError& e) {
                return e.kind() == DatabaseError::Kind::Sqlite && e.sqliteCode() == SQLITE_MISUSE ? -1 : -2;
            }
        };
        auto job = write;
        const int said = inATransaction ? f.database->db().transaction(std::move(job)).result()
                                        : f.database->db().run(std::move(job)).result();

        QCOMPARE(said, changed);
        if (changed < 0) {
            QCOMPARE(invoicetest::snapshot(f), before);
            return;
        }
        QCOMPARE(f.scalar(u"SELECT title || '/' || amount FROM expenses"_s).toString(), u"كهرباء/50.0"_s);
    }

    // A date a row already holds that the file does not keep (another
    // program wrote it) does not stop a statement that leaves it as it is.
    void executeLooksOnlyAtWhatItWrites()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 50;
        expense.date = QDateTime::currentDateTime();
        VERIFY_DONE(QCoro::waitFor(s.recordExpense(expense)));
        f.settle();
        {
            SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE expenses SET date = 'NaN'");
        }
        const int changed = s.db()
                                .run([](SQLite::Database& c) {
                                    return db::execute(c, u"UPDATE expenses SET title = ?"_s, {u"كهرباء"_s});
                                })
                                .result();
        QCOMPARE(changed, 1);
        QCOMPARE(f.scalar(u"SELECT title || '/' || date FROM expenses"_s).toString(), u"كهرباء/NaN"_s);
    }
};

MERVATO_TEST_MAIN(TestDataBounds)
#include "tst_data_bounds.moc"
