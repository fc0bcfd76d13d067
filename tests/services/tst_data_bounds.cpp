// Money and quantities at and beyond their bound, through the data
// service's writes: a value within the bound is stored as given; one beyond
// it, one that is no number, or a price or line quantity below zero is
// refused with its Arabic words and nothing of the write is stored. And
// balances summed from bounded amounts do not overflow.
#include "core/utils/amount_limit.h"
#include "data_test_helpers.h"
#include "services/data/ops_customer_account.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"
#include "services/database_service.h"

#include <cmath>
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
        return QCoro::waitFor(s.upsertProduct(p)).failedText();
    }
    if (what.startsWith(u"sale "_s)) {
        SaleItemModel line;
        line.productName = u"منتج حر"_s;
        line.price = what == u"sale line price"_s ? value : 2;
        line.quantity = what == u"sale line quantity"_s ? value : 1;
        SaleModel header;
        header.date = QDateTime::currentDateTime();
        header.total = what == u"sale total"_s ? value : 2;
        header.amountPaid = 0;
        header.itemsCount = 1;
        return datatest::await(s.recordSale(header, {dataops::SaleLine{line, std::nullopt, true}})).failedText();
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
        return datatest::await(s.recordPurchase(header, {dataops::PurchaseLine{line, ProductModel{}}})).failedText();
    }
    if (what == u"vault entry"_s) {
        VaultTransactionModel entry;
        entry.title = u"إيداع"_s;
        entry.amount = value;
        return datatest::await(s.addTransaction(entry)).failedText();
    }
    if (what == u"expense"_s) {
        ExpenseModel expense;
        expense.title = u"كهرباء"_s;
        expense.amount = value;
        expense.date = QDateTime::currentDateTime();
        return QCoro::waitFor(s.recordExpense(expense)).failedText();
    }
    if (what == u"opening balance"_s) {
        PersonModel person;
        person.name = u"عميل"_s;
        person.type = u"customer"_s;
        person.openingBalance = value;
        person.balance = value;
        return QCoro::waitFor(s.upsertPerson(person)).failedText();
    }
    qFatal("unknown write");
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
        const auto beyond = [](const char* label) { return amounts::beyondLimitText(QString::fromUtf8(label)); };
        const auto noNumber = [](const char* label) { return amounts::notANumberText(QString::fromUtf8(label)); };
        const auto negative = [](const char* label) { return amounts::negativeText(QString::fromUtf8(label)); };
        struct Field {
            const char* write;
            const char* label;
            bool signedValue; // may be stored below zero
        };
        const Field fields[] = {
            {"product price", "السعر", false},
            {"product cost", "سعر التكلفة", false},
            {"product wholesale price", "سعر الجملة", false},
            {"product stock", "المخزون", true},
            {"sale line price", "السعر", false},
            {"sale line quantity", "الكمية", false},
            {"sale total", "الإجمالي", true},
            {"purchase line cost", "سعر التكلفة", false},
            {"purchase line quantity", "الكمية", false},
            {"vault entry", "المبلغ", true},
            {"expense", "المبلغ", true},
            {"opening balance", "الرصيد الافتتاحي", true},
        };
        for (const Field& f : fields) {
            QTest::addRow("%s at the bound", f.write) << f.write << kBound << QString();
            QTest::addRow("%s one beyond", f.write) << f.write << kBound + 1 << beyond(f.label);
            QTest::addRow("%s endless", f.write) << f.write << kEndless << beyond(f.label);
            QTest::addRow("%s no number", f.write) << f.write << kNaN << noNumber(f.label);
            if (f.signedValue) {
                QTest::addRow("%s at the bound below zero", f.write) << f.write << -kBound << QString();
                QTest::addRow("%s beyond below zero", f.write) << f.write << -kBound - 1 << beyond(f.label);
            } else {
                QTest::addRow("%s below zero", f.write) << f.write << -1.0 << negative(f.label);
            }
        }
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
                     "UNION ALL SELECT total FROM sales UNION ALL SELECT cost_price FROM purchase_items "
                     "UNION ALL SELECT quantity FROM purchase_items UNION ALL SELECT amount FROM "
                     "vault_transactions UNION ALL SELECT amount FROM expenses UNION ALL SELECT "
                     "opening_balance FROM persons) WHERE v = ?"_s,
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
};

MERVATO_TEST_MAIN(TestDataBounds)
#include "tst_data_bounds.moc"
