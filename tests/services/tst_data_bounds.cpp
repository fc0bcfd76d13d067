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
#include "services/data/ops_customer_account.h"
#include "services/data/ops_finance.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"
#include "services/database_service.h"
#include "services/restore_rebuild.h"

#include <QDir>
#include <SQLiteCpp/SQLiteCpp.h>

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

// One write of the data service with `value` in the named field; the
// error's text, empty when it was stored.
QString writeWith(testsupport::ServiceFixture& f, const QString& what, double value)
{
    DatabaseService& s = *f.database;
    if (what.startsWith(u"product "_s)) {
        ProductModel p;
        p.name = u"منتج"_s;
        p.price = 5;
        if (what == u"product price"_s)
            p.price = value;
        else if (what == u"product cost"_s)
            p.costPrice = value;
        else if (what == u"product stock"_s)
            p.stock = value;
        else if (what == u"product wholesale price"_s)
            p.priceWholesale = value;
        return QCoro::waitFor(s.upsertProduct(p)).text();
    }
    if (what.startsWith(u"sale "_s)) {
        SaleItemModel line;
        line.productName = u"منتج حر"_s;
        line.price = what == u"sale line price"_s ? value : 2;
        line.quantity = what == u"sale line quantity"_s ? value : 1;
        SaleModel header;
        header.date = QDateTime::currentDateTime();
        header.total = what == u"sale total"_s ? value : 2;
        header.discount = what == u"sale discount"_s ? value : 0;
        header.amountPaid = what == u"sale amount paid"_s ? value : 0;
        header.itemsCount = 1;
        return datatest::await(s.recordSale(header, {dataops::SaleLine{line, std::nullopt, true}})).text();
    }
    if (what.startsWith(u"purchase "_s)) {
        PurchaseItemModel line;
        line.productName = u"بضاعة"_s;
        line.costPrice = what == u"purchase line cost"_s ? value : 3;
        line.salePrice = 4;
        line.quantity = what == u"purchase line quantity"_s ? value : 1;
        PurchaseModel header;
        header.date = QDateTime::currentDateTime();
        header.total = 3;
        header.itemsCount = 1;
        return datatest::await(s.recordPurchase(header, {dataops::PurchaseLine{line, ProductModel{}}})).text();
    }
    if (what == u"vault entry"_s) {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = value;
        return datatest::await(s.addTransaction(entry)).text();
    }
    if (what == u"expense"_s) {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = value;
        expense.date = QDateTime::currentDateTime();
        return QCoro::waitFor(s.recordExpense(expense)).text();
    }
    if (what == u"opening balance"_s || what == u"balance"_s) {
        PersonModel person;
        person.name = u"عميل"_s;
        person.type = u"customer"_s;
        if (what == u"opening balance"_s)
            person.openingBalance = value;
        person.balance = value;
        return QCoro::waitFor(s.upsertPerson(person)).text();
    }
    qFatal("unknown write");
}

// An edit of stored data, arranged in `f` first: the write to try, giving
// why nothing was stored (empty when it was).
std::function<QString()> arrangeEdit(testsupport::ServiceFixture& f, const QString& what)
{
    DatabaseService& s = *f.database;
    const QDateTime now = QDateTime::currentDateTime();
    if (what.startsWith(u"expense"_s)) {
        ExpenseModel expense;
        expense.title = u"إيجار"_s;
        expense.amount = 5e11;
        expense.date = now;
        const qint64 id = *testsupport::doneValue(QCoro::waitFor(s.recordExpense(expense))).id;
        if (what == u"expense edited"_s) {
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
    if (what.startsWith(u"vault entry"_s)) {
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
    if (what.startsWith(u"customer payment"_s) || what.startsWith(u"supplier payment"_s)) {
        const bool customer = what.startsWith(u"customer"_s);
        const qint64 person =
            datatest::insertPerson(f, u"صاحب حساب"_s, customer ? u"customer"_s : u"supplier"_s, 100.0, 100.0);
        const auto paid = datatest::await(customer ? s.receiveCustomerPayment(person, 5e11, {}, std::nullopt)
                                                   : s.paySupplier(person, 5e11, {}, std::nullopt));
        const qint64 entry = *testsupport::doneValue(paid).entry.id;
        // The stored sign of the entry: money in from a customer, out to a supplier.
        const double sign = customer ? 1.0 : -1.0;
        const double amount = what.endsWith(u"beyond"_s) ? sign * (kBound + 1) : -sign * 5.0;
        return [&s, entry, amount] { return datatest::await(s.correctAccountEntry(entry, u"دفعة"_s, amount)).text(); };
    }
    if (what == u"product stock set"_s) {
        const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 5, .price = 2});
        return [&f, &s, id] {
            ProductModel product = invoicetest::product(f, id);
            product.stock = kBound + 1;
            return QCoro::waitFor(s.upsertProduct(product)).text();
        };
    }
    if (what.startsWith(u"purchase"_s)) {
        const qint64 id = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 6e11, .price = 2});
        PurchaseItemModel line;
        line.productName = u"صنف"_s;
        line.costPrice = 1;
        line.salePrice = 2;
        line.quantity = what == u"purchase raising a stock"_s ? 4e11 + 1 : 1;
        PurchaseModel header;
        header.date = now;
        header.total = line.quantity;
        header.itemsCount = 1;
        if (what == u"purchase raising a stock"_s)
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
    if (what == u"sale cancelled"_s)
        return [&s, sale] { return datatest::await(s.cancelSale(sale)).text(); };
    if (what == u"sale taken back whole"_s)
        return
            [&s, sale] { return datatest::await(s.returnSale(sale, dataops::FullReturnSource::PointOfSale)).text(); };
    if (what == u"sale line taken back"_s)
        return [&s, line = *sold.items.first().id] {
            return datatest::await(s.returnSaleLine({.lineId = line, .quantity = 2})).text();
        };
    if (what == u"sale edited at the checkout"_s)
        return [&s, stored = sold.sale] {
            SaleItemModel other = invoicetest::saleLine(u"خدمة"_s, 1, 10);
            return datatest::await(s.editSaleAtCheckout(stored, {dataops::SaleLine{other, std::nullopt, true}}, false))
                .text();
        };
    if (what == u"sale edited in the history"_s)
        return [&s, stored = sold.sale] {
            return datatest::await(s.performAtomicSaleUpdate({invoicetest::saleLine(u"خدمة"_s, 1, 10)}, stored, stored))
                .text();
        };
    // The sale's own money, below zero.
    return [&s, stored = sold.sale, what] {
        SaleModel changed = stored;
        if (what.endsWith(u"paid"_s))
            changed.amountPaid = -1;
        else if (what.endsWith(u"discount"_s))
            changed.discount = -1;
        else
            changed.total = -1;
        if (what.startsWith(u"sale updated"_s))
            return datatest::await(s.updateSale(changed)).text();
        if (what.startsWith(u"sale added"_s)) {
            changed.id.reset();
            return datatest::await(s.addSale(changed)).text();
        }
        if (what.startsWith(u"quotation saved"_s))
            return datatest::await(s.saveQuotation(changed, {invoicetest::saleLine(u"صنف"_s, 1, 2)})).text();
        return datatest::await(
                   s.editSaleAtCheckout(
                       changed, {dataops::SaleLine{invoicetest::saleLine(u"صنف"_s, 5, 2), std::nullopt}}, false))
            .text();
    };
}

// One write of a date through the data service, on a shop with one
// customer and one expense and one vault entry already stored; why nothing
// was stored, empty when it was.
QString writeDate(testsupport::ServiceFixture& f, const QString& what, const QDateTime& date)
{
    DatabaseService& s = *f.database;
    if (what == u"expense recorded"_s) {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = 40;
        expense.date = date;
        return QCoro::waitFor(s.recordExpense(expense)).text();
    }
    if (what == u"customer payment"_s) {
        const qint64 customer = f.scalar(u"SELECT id FROM persons WHERE type = 'customer'"_s).toLongLong();
        return datatest::await(s.receiveCustomerPayment(customer, 25, {}, date)).text();
    }
    if (what == u"customer debt"_s) {
        const qint64 customer = f.scalar(u"SELECT id FROM persons WHERE type = 'customer'"_s).toLongLong();
        return datatest::await(s.increaseCustomerDebt(customer, 25, u"سلفة"_s, date)).text();
    }
    if (what == u"vault entry added"_s) {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = 60;
        entry.date = date;
        return datatest::await(s.addTransaction(entry)).text();
    }
    if (what == u"sale recorded"_s) {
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
    const qint64 expenseId = f.scalar(u"SELECT id FROM expenses"_s).toLongLong();
    if (what == u"expense edited"_s) {
        const dataops::ExpenseEdit edit{
            .title = u"إيجار"_s, .amount = 70, .date = date, .category = u"عام"_s, .changedAt = date};
        return QCoro::waitFor(s.changeExpense(expenseId, edit)).text();
    }
    if (what == u"expense rewritten"_s) {
        ExpenseModel changed;
        changed.id = expenseId;
        changed.title = u"إيجار"_s;
        changed.amount = 50;
        changed.date = date;
        return datatest::await(s.updateExpense(changed)).text();
    }
    if (what == u"vault entry rewritten"_s) {
        const qint64 entryId = f.scalar(u"SELECT id FROM vault_transactions WHERE person_id IS NULL"_s).toLongLong();
        VaultTransactionModel changed;
        changed.id = entryId;
        changed.title = u"إيداع"_s;
        changed.amount = 80;
        changed.date = date;
        return datatest::await(s.updateTransaction(changed)).text();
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
    QVERIFY(restore::stageCopy(f.dbPath, staged));
    const std::optional<restore::Refusal> refused = restore::rebuild(staged, rebuilt);
    QVERIFY2(!refused, qPrintable(refused ? refused->detail : QString()));
}

} // namespace

class TestDataBounds : public QObject {
    Q_OBJECT

private slots:
    void writes_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const auto noNumber = [](const char* label) { return amounts::notANumberText(QString::fromUtf8(label)); };
        const auto negative = [](const char* label) { return amounts::negativeText(QString::fromUtf8(label)); };
        struct Field {
            const char* write;
            const char* label;
            QString belowZero; // the refusal of -1 and of the bound below zero; none: stored below zero
            amounts::Bound bound = amounts::amountBound();
        };
        const Field fields[] = {
            {"product price", "السعر", negative("السعر")},
            {"product cost", "سعر التكلفة", negative("سعر التكلفة")},
            {"product wholesale price", "سعر الجملة", negative("سعر الجملة")},
            {"product stock", "المخزون", {}},
            {"sale line price", "السعر", negative("السعر")},
            {"sale line quantity", "الكمية", negative("الكمية")},
            // A sale's money, in the checkout's words.
            {"sale total", "الإجمالي", dataops::sales::kNegativeTotal},
            {"sale discount", "الخصم", dataops::sales::kNegativeDiscount},
            {"sale amount paid", "المبلغ المدفوع", dataops::sales::kNegativePaid},
            {"purchase line cost", "سعر التكلفة", negative("سعر التكلفة")},
            {"purchase line quantity", "الكمية", negative("الكمية")},
            {"vault entry", "المبلغ", {}},
            // An expense in the expense sheet's words.
            {"expense", "المبلغ", db::kExpenseNotAnAmount},
            {"opening balance", "الرصيد الافتتاحي", {}},
            // A balance is a sum of bounded amounts: the bound of sums.
            {"balance", "الرصيد", {}, amounts::sumBound()},
        };
        for (const Field& f : fields) {
            const double bound = f.bound.limit;
            const QString beyondIt = amounts::beyondLimitText(QString::fromUtf8(f.label), f.bound);
            QTest::addRow("%s at the bound", f.write) << f.write << bound << QString();
            QTest::addRow("%s beyond", f.write) << f.write << std::nextafter(bound, kEndless) << beyondIt;
            QTest::addRow("%s endless", f.write) << f.write << kEndless << beyondIt;
            QTest::addRow("%s no number", f.write) << f.write << kNaN << noNumber(f.label);
            QTest::addRow("%s beyond below zero", f.write) << f.write << -std::nextafter(bound, kEndless) << beyondIt;
            if (f.belowZero.isEmpty()) {
                QTest::addRow("%s at the bound below zero", f.write) << f.write << -bound << QString();
            } else {
                QTest::addRow("%s below zero", f.write) << f.write << -1.0 << f.belowZero;
                QTest::addRow("%s at the bound below zero", f.write) << f.write << -bound << f.belowZero;
            }
        }
        // What a sale's total, worked out, may carry below zero of rounding
        // is stored; a thousandth more is refused.
        QTest::newRow("sale total a rounding below zero") << "sale total" << -1e-9 << QString();
        QTest::newRow("sale total just beyond a rounding below zero")
            << "sale total" << -0.0011 << dataops::sales::kNegativeTotal;
        QTest::newRow("expense of 5 below zero") << "expense" << -5.0 << db::kExpenseNotAnAmount;
        QTest::newRow("a balance of 1e300")
            << "balance" << 1e300 << amounts::beyondLimitText(u"الرصيد"_s, amounts::sumBound());
    }
    void writes()
    {
        QFETCH(QString, write);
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
        QVERIFY2(!stored.isEmpty(), qPrintable(write));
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
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("refusal");
        const QString amount = amounts::beyondLimitText(u"المبلغ"_s);
        const QString stock = amounts::beyondLimitText(u"المخزون"_s);
        const QString notAnAmount = u"يرجى إدخال مبلغ صحيح"_s;
        QTest::newRow("an expense edited from 5e11 to 1e12 + 1") << u"expense edited"_s << amount;
        QTest::newRow("an expense row rewritten to 1e12 + 1") << u"expense rewritten"_s << amount;
        QTest::newRow("a vault entry rewritten to 1e12 + 1") << u"vault entry rewritten"_s << amount;
        QTest::newRow("a customer's payment corrected to 1e12 + 1")
            << u"customer payment corrected beyond"_s << NumberReader::kBeyondLimit;
        QTest::newRow("a supplier's payment corrected to -(1e12 + 1)")
            << u"supplier payment corrected beyond"_s << NumberReader::kBeyondLimit;
        QTest::newRow("a customer's payment turned into money out")
            << u"customer payment corrected the other way"_s << notAnAmount;
        QTest::newRow("a supplier's payment turned into money in")
            << u"supplier payment corrected the other way"_s << notAnAmount;
        QTest::newRow("a product's stock set to 1e12 + 1") << u"product stock set"_s << stock;
        QTest::newRow("a purchase raising a stock past the bound") << u"purchase raising a stock"_s << stock;
        QTest::newRow("a purchase edited to raise a stock past the bound") << u"purchase edited"_s << stock;
        QTest::newRow("a sale cancelled, its goods back past the bound") << u"sale cancelled"_s << stock;
        QTest::newRow("a sale taken back whole past the bound") << u"sale taken back whole"_s << stock;
        QTest::newRow("a sale line taken back past the bound") << u"sale line taken back"_s << stock;
        QTest::newRow("a sale edited at the checkout, its goods back past the bound")
            << u"sale edited at the checkout"_s << stock;
        QTest::newRow("a sale edited in the history, its goods back past the bound")
            << u"sale edited in the history"_s << stock;
        QTest::newRow("a sale updated with its paid amount below zero")
            << u"sale updated paid"_s << dataops::sales::kNegativePaid;
        QTest::newRow("a sale updated with its discount below zero")
            << u"sale updated discount"_s << dataops::sales::kNegativeDiscount;
        QTest::newRow("a sale updated with its total below zero")
            << u"sale updated total"_s << dataops::sales::kNegativeTotal;
        QTest::newRow("a sale added with its paid amount below zero")
            << u"sale added paid"_s << dataops::sales::kNegativePaid;
        QTest::newRow("a quotation saved with its discount below zero")
            << u"quotation saved discount"_s << dataops::sales::kNegativeDiscount;
        QTest::newRow("a sale edited at the checkout with its total below zero")
            << u"sale edited at the checkout with total"_s << dataops::sales::kNegativeTotal;
    }
    void editsKeepTheRules()
    {
        QFETCH(QString, edit);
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
    // names it, and nothing is stored. A longer name stored before the
    // bound, written again as it is (an edit of the price, a customer's
    // phone), is kept.
    void namesKeepTheirBound_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<QString>("stored"); // the name as stored
        const QString at = QString(200, u'ع');
        const QString past = QString(201, u'ع');
        const QString padded = u"  "_s + at + u"   "_s; // 205 characters
        const QString marks = u"\u200F\u200E \u061C\u2067\u2069\u200B"_s;
        for (const char* write : {"new product", "product renamed", "customer added", "supplier added",
                                  "customer renamed", "supplier updated", "customer details edited",
                                  "supplier details edited", "category added", "category renamed"}) {
            const QByteArray field(write);
            const QString label = field.contains("product") ? u"اسم المنتج"_s
                : field.contains("category")                ? u"اسم التصنيف"_s
                : field.startsWith("customer")              ? u"اسم العميل"_s
                                                            : u"اسم المورد"_s;
            const QString tooLong = label + u" أطول من 200 حرف، اختصره"_s;
            QTest::addRow("%s, 200 characters", write) << write << at << QString() << at;
            QTest::addRow("%s, 201 characters", write) << write << past << tooLong << QString();
            QTest::addRow("%s, empty", write) << write << QString() << u"يرجى إدخال "_s + label << QString();
            if (label == u"اسم العميل"_s || label == u"اسم المورد"_s) {
                // A person's name is kept as typed: a name of blanks is a
                // name, and the bound counts the blanks stored with it.
                QTest::addRow("%s, 200 characters in blanks to 205", write) << write << padded << tooLong << QString();
                QTest::addRow("%s, blanks around a short name", write)
                    << write << u" \t شاي أخضر \n"_s << QString() << u" \t شاي أخضر \n"_s;
                QTest::addRow("%s, blanks only", write) << write << u"   "_s << QString() << u"   "_s;
                QTest::addRow("%s, direction marks only", write) << write << marks << QString() << marks;
                continue;
            }
            QTest::addRow("%s, 200 characters in blanks to 205", write) << write << padded << QString() << at;
            QTest::addRow("%s, blanks around a short name", write)
                << write << u" \t شاي أخضر \n"_s << QString() << u"شاي أخضر"_s;
            QTest::addRow("%s, blanks only", write) << write << u"   "_s << u"يرجى إدخال "_s + label << QString();
            QTest::addRow("%s, direction marks only", write) << write << marks << u"يرجى إدخال "_s + label << QString();
        }
        const QString longer = QString(260, u'ع');
        QTest::newRow("a longer stored product name kept by an edit")
            << u"product kept"_s << longer << QString() << longer;
        QTest::newRow("a longer stored customer name kept by an edit")
            << u"customer kept"_s << longer << QString() << longer;
        QTest::newRow("a longer stored customer name kept by an edit of the details")
            << u"customer details kept"_s << longer << QString() << longer;
    }
    void namesKeepTheirBound()
    {
        QFETCH(QString, write);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // What is stored before the write, by hand where the bound would not let it in.
        const qint64 productId = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 1, .price = 2});
        const qint64 customerId = datatest::insertPerson(f, u"صاحب حساب"_s, u"customer"_s);
        const qint64 supplierId = datatest::insertPerson(f, u"مورد"_s, u"supplier"_s);
        VERIFY_DONE(QCoro::waitFor(s.upsertCategory(CategoryModel{.name = u"مشروبات"_s, .type = u"product"_s})));
        if (write.endsWith(u"kept"_s)) {
            f.exec(u"UPDATE products SET name = ? WHERE id = ?"_s, {name, productId});
            f.exec(u"UPDATE persons SET name = ? WHERE id = ?"_s, {name, customerId});
        }
        const QStringList before = invoicetest::snapshot(f);
        const QString categoriesBefore =
            f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString();

        QString text;
        QString table = u"persons"_s;
        if (write.contains(u"product"_s)) {
            ProductModel p = write == u"new product"_s ? ProductModel{} : invoicetest::product(f, productId);
            p.name = name;
            p.price = 7;
            text = QCoro::waitFor(s.upsertProduct(p)).text();
            table = u"products"_s;
        } else if (write.startsWith(u"category"_s)) {
            table = u"categories"_s;
            if (write == u"category added"_s) {
                text = QCoro::waitFor(s.upsertCategory(CategoryModel{.name = name, .type = u"product"_s})).text();
            } else {
                const QList<CategoryModel> categories = QCoro::waitFor(s.getCategories(u"product"_s));
                QCOMPARE(categories.size(), 1);
                text = QCoro::waitFor(s.renameCategory(categories.first(), name)).text();
            }
        } else if (write.contains(u"details"_s)) {
            const bool customer = write.startsWith(u"customer"_s);
            text = QCoro::waitFor(
                       s.editPersonDetails(customer ? dataops::AccountSide::Customer : dataops::AccountSide::Supplier,
                                           customer ? customerId : supplierId, name, u"0100"_s, {}))
                       .text();
        } else {
            PersonModel p;
            p.name = name;
            p.type = write.startsWith(u"customer"_s) ? u"customer"_s : u"supplier"_s;
            p.phone = u"0100"_s;
            if (write.endsWith(u"added"_s)) {
                text = QCoro::waitFor(s.addPerson(p)).text();
            } else {
                p.id = customerId;
                text = write == u"supplier updated"_s ? QCoro::waitFor(s.updatePerson(p)).text()
                                                      : QCoro::waitFor(s.upsertPerson(p)).text();
            }
        }

        QCOMPARE(text, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            QCOMPARE(f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString(),
                     categoriesBefore);
            return;
        }
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM %1 WHERE name = ?"_s.arg(table), {stored}).toInt(), 1);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM %1 WHERE name = ?"_s.arg(table), {name}).toInt(),
                 name == stored ? 1 : 0);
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
    // nothing is stored. A product's category that draws nothing is none;
    // one that is not well-formed refuses the product.
    void namesThatDrawNothingAreRefused_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<QString>("stored"); // the name (or category) as stored
        const QString lone(QChar(0xD800));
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
        for (const char* write : {"new product", "product renamed", "category added", "category renamed"}) {
            const QString label = QByteArray(write).contains("product") ? u"اسم المنتج"_s : u"اسم التصنيف"_s;
            for (const auto& [row, text] : drawNothing)
                QTest::addRow("%s, %s", write, row) << write << text << u"يرجى إدخال "_s + label << QString();
            QTest::addRow("%s, a lone surrogate", write)
                << write << u"شاي"_s + lone << label + u" فيه رموز غير صالحة، اكتبه من جديد"_s << QString();
            QTest::addRow("%s, a letter with its fatha", write) << write << u"بَن"_s << QString() << u"بَن"_s;
        }
        QTest::newRow("a product's category drawing nothing")
            << u"product category"_s << u"\u3164\u2800\u064E"_s << QString() << QString();
        QTest::newRow("a product's category, a lone surrogate")
            << u"product category"_s << lone << u"اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"_s << QString();
    }
    void namesThatDrawNothingAreRefused()
    {
        QFETCH(QString, write);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 productId = invoicetest::addProduct(f, {.name = u"صنف"_s, .stock = 1, .price = 2});
        VERIFY_DONE(QCoro::waitFor(s.upsertCategory(CategoryModel{.name = u"مشروبات"_s, .type = u"product"_s})));
        const QStringList before = invoicetest::snapshot(f);
        const QString categoriesBefore =
            f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString();

        QString text;
        QString check;
        if (write == u"product category"_s) {
            ProductModel p;
            p.name = u"شاي"_s;
            p.price = 3;
            p.category = name;
            text = QCoro::waitFor(s.upsertProduct(p)).text();
            check = u"SELECT COUNT(*) FROM products WHERE name = 'شاي' AND category = ?"_s;
        } else if (write.contains(u"product"_s)) {
            ProductModel p = write == u"new product"_s ? ProductModel{} : invoicetest::product(f, productId);
            p.name = name;
            p.price = 7;
            text = QCoro::waitFor(s.upsertProduct(p)).text();
            check = u"SELECT COUNT(*) FROM products WHERE name = ?"_s;
        } else if (write == u"category added"_s) {
            text = QCoro::waitFor(s.upsertCategory(CategoryModel{.name = name, .type = u"product"_s})).text();
            check = u"SELECT COUNT(*) FROM categories WHERE name = ?"_s;
        } else {
            const QList<CategoryModel> categories = QCoro::waitFor(s.getCategories(u"product"_s));
            QCOMPARE(categories.size(), 1);
            text = QCoro::waitFor(s.renameCategory(categories.first(), name)).text();
            check = u"SELECT COUNT(*) FROM categories WHERE name = ?"_s;
        }

        QCOMPARE(text, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            QCOMPARE(f.scalar(u"SELECT group_concat(name || '|' || is_deleted, ',') FROM categories"_s).toString(),
                     categoriesBefore);
            return;
        }
        QCOMPARE(f.scalar(check, {stored}).toInt(), 1);
    }

    // Every write of a date keeps the years a restore takes back: the first
    // and the last second of years 1 to 9999 are stored, and a backup of
    // the shop holding them restores; a date beyond them, before them, or
    // no date at all is refused in Arabic and nothing is stored.
    void datesKeepTheirBound_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QDateTime first(QDate(1, 1, 1), QTime(0, 0));
        const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59));
        const QString beyond = u"التاريخ يجب أن يكون بين سنة 1 وسنة 9999، والتاريخ المدخل في سنة \u206610000\u2069"_s;
        const QString before = u"التاريخ يجب أن يكون بين سنة 1 وسنة 9999، والتاريخ المدخل في سنة \u2066-1\u2069"_s;
        const QString noDate = u"التاريخ غير صالح، اختر تاريخاً صحيحاً"_s;
        for (const char* write : {"expense recorded", "customer payment", "customer debt", "vault entry added",
                                  "sale recorded", "expense edited", "expense rewritten", "vault entry rewritten"}) {
            QTest::addRow("%s, the first second of year 1", write) << write << first << QString();
            QTest::addRow("%s, the last second of year 9999", write) << write << last << QString();
            QTest::addRow("%s, the first second of year 10000", write) << write << last.addSecs(1) << beyond;
            QTest::addRow("%s, year -1", write) << write << QDateTime(QDate(-1, 6, 1), QTime(12, 0)) << before;
            QTest::addRow("%s, no date", write) << write << QDateTime() << noDate;
        }
    }
    void datesKeepTheirBound()
    {
        QFETCH(QString, write);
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
        QTest::addColumn<QString>("statement");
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

        QTest::newRow("a time, the first second of year 1") << u"insert"_s << QVariant(first) << QString();
        QTest::newRow("a time, the last second of year 9999") << u"insert"_s << QVariant(last) << QString();
        QTest::newRow("a time in year 10000") << u"insert"_s << QVariant(last.addSecs(1)) << outside(10000);
        QTest::newRow("a time that is none") << u"insert"_s << QVariant(QDateTime()) << noDate;
        QTest::newRow("a day of year 1") << u"insert"_s << QVariant(QDate(1, 1, 1)) << QString();
        QTest::newRow("the last day of year 9999") << u"insert"_s << QVariant(QDate(9999, 12, 31)) << QString();
        QTest::newRow("a day of year 10000") << u"insert"_s << QVariant(QDate(10000, 1, 1)) << outside(10000);
        QTest::newRow("a day that is none") << u"insert"_s << QVariant(QDate()) << noDate;
        QTest::newRow("seconds, the first kept") << u"insert"_s << seconds(db::earliestDate()) << QString();
        QTest::newRow("seconds, the last kept") << u"insert"_s << seconds(db::latestDate()) << QString();
        QTest::newRow("seconds, one before the first") << u"insert"_s << seconds(db::earliestDate() - 1) << outside(-1);
        QTest::newRow("seconds, one past the last") << u"insert"_s << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("seconds, the most a number holds") << u"insert"_s << seconds(most) << noDate;
        QTest::newRow("seconds, the least a number holds") << u"insert"_s << seconds(least) << noDate;
        QTest::newRow("the text NaN") << u"insert"_s << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("a date written as text") << u"insert"_s << QVariant(u"2024-05-01"_s) << noDate;
        QTest::newRow("whole seconds written as text") << u"insert"_s << QVariant(u"1700000000"_s) << QString();
        QTest::newRow("whole seconds as a real") << u"insert"_s << QVariant(1700000000.0) << QString();
        QTest::newRow("a real between two seconds") << u"insert"_s << QVariant(1700000000.5) << noDate;
        QTest::newRow("bytes") << u"insert"_s << QVariant(QByteArray("\x01\x02")) << noDate;
        QTest::newRow("nothing, where a date is required") << u"insert"_s << QVariant() << noDate;
        QTest::newRow("an update to NaN") << u"update"_s << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("an update past the last second")
            << u"update"_s << seconds(db::latestDate() + 1) << outside(10000);
        QTest::newRow("an update to a day") << u"update"_s << QVariant(QDate(2024, 5, 1)) << QString();
        QTest::newRow("an update to nothing, where a date is required") << u"update"_s << QVariant() << noDate;
        QTest::newRow("an expiry date emptied") << u"expiry"_s << QVariant() << QString();
        QTest::newRow("an expiry date of NaN") << u"expiry"_s << QVariant(u"NaN"_s) << noDate;
        QTest::newRow("NaN, its refusal caught in a transaction that goes on")
            << u"caught"_s << QVariant(u"NaN"_s) << noDate;
    }
    void executeKeepsTheDatesItWrites()
    {
        QFETCH(QString, statement);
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

        QString sql = u"INSERT INTO expenses (title, amount, date) VALUES ('كهرباء', 40, ?)"_s;
        if (statement == u"update"_s || statement == u"caught"_s)
            sql = u"UPDATE expenses SET date = ?"_s;
        else if (statement == u"expiry"_s)
            sql = u"UPDATE products SET expiry_date = ?"_s;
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
        const QString said = statement == u"caught"_s ? s.db().transaction(std::move(job)).result()
                                                      : s.db().run(std::move(job)).result();

        QCOMPARE(said, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(invoicetest::snapshot(f), before);
            return;
        }
        QVERIFY(invoicetest::snapshot(f) != before);
        aBackupOfTheShopRestores(f);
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
