// Stored balances against their rebuild. A sale moves its customer's stored
// balance by what it adds instead of rebuilding the whole account; that is
// only sound while the stored balance stays exactly (to the last bit) what
// the rebuild gives. A long random run of sales, payments, returns,
// cancellations and edits on a generated shop, through the data service's
// own operations, checks every person after every step.
#include "invoice_test_helpers.h"
#include "services/data/ops_edits.h"
#include "services/data/ops_sale_returns.h"
#include "services/data/ops_sales.h"
#include "services/data/ops_vault.h"

#include <random>

using namespace mervato;
using namespace invoicetest;

namespace {

// Every person (archived ones too) whose stored balance is not exactly its
// rebuild, "<id>: <stored> != <rebuilt>"; the rebuild is rolled back.
QStringList balancesNotExact(DatabaseService& service)
{
    auto job = service.db().run([](SQLite::Database& c) {
        QStringList out;
        QList<std::pair<qint64, double>> stored;
        db::forEachRow(c, QStringLiteral("SELECT id, balance FROM persons ORDER BY id"), {},
                       [&](const SQLite::Statement& st) {
                           stored.append({st.getColumn(0).getInt64(), st.getColumn(1).getDouble()});
                       });
        c.exec("SAVEPOINT exact_balances");
        for (const auto& [id, balance] : stored) {
            const double rebuilt = dataops::recalculatePersonBalance(c, id);
            if (rebuilt != balance)
                out << QStringLiteral("%1: %2 != %3").arg(id).arg(balance, 0, 'g', 17).arg(rebuilt, 0, 'g', 17);
        }
        c.exec("ROLLBACK TO exact_balances");
        c.exec("RELEASE exact_balances");
        return out;
    });
    return job.result();
}

// Prices and amounts with no exact binary form, so that sums taken in
// another order come out different unless the balance arithmetic is exact.
const QList<double> kPrices = {0.1, 0.2, 0.3, 1.15, 3.3, 7.05, 12.99, 19.7, 0.07, 250.45};

struct Product {
    qint64 id;
    QString name;
    double price;
};

class RandomShop {
public:
    explicit RandomShop(unsigned seed)
        : m_random(seed)
    {
        for (int i = 0; i < 12; ++i) {
            const double price = kPrices[i % kPrices.size()];
            const QString name = QStringLiteral("منتج %1").arg(i + 1);
            m_products.append(
                {addProduct(f, {.name = name, .stock = 1e6, .cost = price / 2, .price = price}), name, price});
        }
        for (int i = 0; i < 6; ++i) {
            PersonModel p;
            p.name = QStringLiteral("زبون %1").arg(i + 1);
            p.type = codes::kCustomer;
            p.openingBalance = i % 2 ? kPrices[i] : 0.0;
            p.balance = p.openingBalance;
            m_customers.append(testsupport::doneValue(datatest::await(f.database->addPerson(p))));
        }
        PersonModel supplier;
        supplier.name = QStringLiteral("مورد");
        supplier.type = codes::kSupplier;
        m_supplier = testsupport::doneValue(datatest::await(f.database->addPerson(supplier)));
    }

    testsupport::ServiceFixture f;
    QMap<QString, int> done; // operations that stored something, by kind

    void step()
    {
        const int pick = between(0, 99);
        if (pick < 40)
            sale();
        else if (pick < 50)
            payment();
        else if (pick < 58)
            fullReturn();
        else if (pick < 64)
            cancel();
        else if (pick < 76)
            lineReturn();
        else if (pick < 92)
            checkoutEdit();
        else
            atomicEdit();
    }

private:
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

    // Mostly one of the customers; now and then none, the supplier (a
    // stale choice), or a customer archived meanwhile.
    std::optional<qint64> someCustomer()
    {
        const int pick = between(0, 19);
        if (pick == 0)
            return std::nullopt;
        if (pick == 1)
            return m_supplier;
        if (pick == 2) {
            const qint64 id = m_customers.last();
            f.exec(QStringLiteral("UPDATE persons SET is_deleted = 1 WHERE id = ?"), {id});
            return id;
        }
        return m_customers[between(0, int(m_customers.size()) - 2)];
    }

    QList<dataops::SaleLine> someLines(double& total)
    {
        QList<dataops::SaleLine> lines;
        total = 0;
        const int n = between(1, 4);
        for (int i = 0; i < n; ++i) {
            const Product& p = m_products[between(0, int(m_products.size()) - 1)];
            SaleItemModel item;
            item.productName = p.name;
            item.price = p.price;
            item.costPrice = p.price / 2;
            item.quantity = between(1, 3);
            total += item.price * item.quantity;
            lines.append({item, p.id});
        }
        return lines;
    }

    // Nothing, all, a third (no exact form), a share too small for an entry,
    // or more than the total.
    double somePaid(double total)
    {
        switch (between(0, 5)) {
        case 0: return 0.0;
        case 1: return total;
        case 2: return total / 3;
        case 3: return 0.0005;
        case 4: return total + 0.1;
        default: return std::round(total * 40) / 100;
        }
    }

    // Mostly none; sometimes the id of another sale (its entries' titles then
    // name both), or a number in spaces.
    std::optional<QString> someInvoiceNumber()
    {
        const int pick = between(0, 9);
        if (pick == 0 && !m_sales.isEmpty())
            return QString::number(m_sales[between(0, int(m_sales.size()) - 1)]);
        if (pick == 1)
            return QStringLiteral(" %1 ").arg(between(1, 40));
        return std::nullopt;
    }

    SaleModel someHeader(double total)
    {
        SaleModel s;
        s.total = total;
        s.customerId = someCustomer();
        s.amountPaid = somePaid(total);
        s.invoiceNumber = someInvoiceNumber();
        s.paymentType = s.amountPaid <= 0 ? codes::kPaymentCredit
                                          : (s.amountPaid < total ? codes::kPaymentPartial : codes::kPaymentCash);
        s.paymentMethod = QStringLiteral("نقداً");
        return s;
    }

    std::optional<SaleModel> someLiveSale()
    {
        if (m_sales.isEmpty())
            return std::nullopt;
        const qint64 id = m_sales[between(0, int(m_sales.size()) - 1)];
        const auto sale = datatest::await(f.database->getSale(id));
        if (!sale || sale->isDeleted)
            return std::nullopt;
        return sale;
    }

    void sale()
    {
        double total = 0;
        const QList<dataops::SaleLine> lines = someLines(total);
        SaleModel header = someHeader(total);
        header.itemsCount = lines.size();
        const dataops::RecordedSale recorded =
            testsupport::doneValue(awaitOrThrow(f.database->recordSale(header, lines)));
        m_sales.append(*recorded.sale.id);
        ++done[QStringLiteral("sale")];
    }

    // A payment or a debt entry on the account, then the account's rebuild
    // as its screen does when it opens.
    void payment()
    {
        const std::optional<qint64> person = someCustomer();
        if (!person)
            return;
        VaultTransactionModel entry;
        entry.title = QStringLiteral("دفعة من الحساب");
        entry.amount = kPrices[between(0, int(kPrices.size()) - 1)];
        const int kind = between(0, 2);
        entry.type = kind == 0 ? dataops::vault::kSale
                               : (kind == 1 ? dataops::vault::kDebtIncrease : dataops::vault::kDebtDecrease);
        entry.personId = person;
        testsupport::doneValue(awaitOrThrow(f.database->addTransaction(entry)));
        testsupport::doneValue(awaitOrThrow(f.database->recalculatePersonBalance(*person)));
        ++done[QStringLiteral("payment")];
    }

    template <class T>
    void count(const QString& kind, const WriteResult<T>& outcome)
    {
        QVERIFY2(!outcome.isFailed(), qPrintable(outcome.failedText()));
        if (outcome.isDone())
            ++done[kind];
    }

    void fullReturn()
    {
        if (const auto sale = someLiveSale())
            count(QStringLiteral("return"),
                  awaitOrThrow(f.database->returnSale(*sale->id,
                                                      between(0, 1) ? dataops::FullReturnSource::PointOfSale
                                                                    : dataops::FullReturnSource::CustomerAccount)));
    }

    void cancel()
    {
        if (const auto sale = someLiveSale())
            count(QStringLiteral("cancel"), awaitOrThrow(f.database->cancelSale(*sale->id)));
    }

    void lineReturn()
    {
        const auto sale = someLiveSale();
        if (!sale)
            return;
        const QList<SaleItemModel> items = datatest::await(f.database->getSaleItems(*sale->id));
        if (items.isEmpty())
            return;
        const SaleItemModel& line = items[between(0, int(items.size()) - 1)];
        dataops::LineReturnRequest request;
        request.lineId = *line.id;
        request.quantity = 1;
        count(QStringLiteral("line return"), awaitOrThrow(f.database->returnSaleLine(request)));
    }

    // The point of sale's edit: new lines, customer and payment.
    void checkoutEdit()
    {
        const auto sale = someLiveSale();
        if (!sale || sale->isReturn)
            return;
        double total = 0;
        const QList<dataops::SaleLine> lines = someLines(total);
        SaleModel header = someHeader(total);
        header.id = sale->id;
        header.serialNumber = sale->serialNumber;
        header.date = sale->date;
        header.itemsCount = lines.size();
        // A sale no longer editable is refused.
        count(QStringLiteral("checkout edit"), awaitOrThrow(f.database->editSaleAtCheckout(header, lines, false)));
    }

    // The sales history's edit: the lines' quantities and the payment.
    void atomicEdit()
    {
        const auto sale = someLiveSale();
        if (!sale || sale->isReturn)
            return;
        QList<SaleItemModel> items = datatest::await(f.database->getSaleItems(*sale->id));
        double total = 0;
        for (SaleItemModel& item : items) {
            item.quantity = std::max(item.returnedQuantity, item.quantity + between(-1, 1));
            total += item.price * item.quantity;
        }
        SaleModel header = *sale;
        header.total = total;
        header.amountPaid = somePaid(total);
        header.customerId = between(0, 3) ? sale->customerId : someCustomer();
        testsupport::doneValue(awaitOrThrow(f.database->performAtomicSaleUpdate(items, header, *sale)));
        ++done[QStringLiteral("history edit")];
    }

    std::mt19937 m_random;
    QList<Product> m_products;
    QList<qint64> m_customers;
    qint64 m_supplier = 0;
    QList<qint64> m_sales;
};

} // namespace

class TestDataBalances : public QObject {
    Q_OBJECT

private slots:
    void storedBalanceIsTheRebuildAfterEveryStep_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("steps");
        QTest::newRow("seed 1") << 1u << 250;
        QTest::newRow("seed 7") << 7u << 250;
        QTest::newRow("seed 2024") << 2024u << 250;
    }
    void storedBalanceIsTheRebuildAfterEveryStep()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, steps);
        RandomShop shop(seed);
        QCOMPARE(balancesNotExact(*shop.f.database), QStringList());
        for (int i = 0; i < steps; ++i) {
            shop.step();
            if (QTest::currentTestFailed())
                return;
            const QStringList off = balancesNotExact(*shop.f.database);
            QVERIFY2(off.isEmpty(),
                     qPrintable(QStringLiteral("step %1 (%2): %3")
                                    .arg(i)
                                    .arg(QStringList(shop.done.keys()).join(QLatin1Char(',')))
                                    .arg(off.join(QStringLiteral("; ")))));
        }
        // The run did exercise every kind of operation.
        for (const QString& kind :
             {QStringLiteral("sale"), QStringLiteral("payment"), QStringLiteral("return"), QStringLiteral("cancel"),
              QStringLiteral("line return"), QStringLiteral("checkout edit"), QStringLiteral("history edit")})
            QVERIFY2(shop.done.value(kind) > 0, qPrintable(kind));
        QCOMPARE(stockOutOfStep(shop.f), QStringList());
    }

    // The cases where a sale cannot just add to the stored balance: the
    // result is the rebuild's, entry included.
    void saleTheRebuildWouldRepair_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("toSupplier");
        QTest::addColumn<int>("entries"); // payment entries of the sale afterwards
        QTest::newRow("paid below an entry's threshold") << 0.0005 << false << 1;
        QTest::newRow("a supplier chosen as customer") << 5.0 << true << 1;
        QTest::newRow("ordinary partly paid sale") << 5.0 << false << 1;
        QTest::newRow("unpaid sale") << 0.0 << false << 0;
    }
    void saleTheRebuildWouldRepair()
    {
        QFETCH(double, paid);
        QFETCH(bool, toSupplier);
        QFETCH(int, entries);
        testsupport::ServiceFixture f;
        PersonModel person;
        person.name = QStringLiteral("صاحب الحساب");
        person.type = toSupplier ? codes::kSupplier : codes::kCustomer;
        person.openingBalance = 0.1;
        person.balance = 0.1;
        const qint64 id = testsupport::doneValue(datatest::await(f.database->addPerson(person)));
        const qint64 product = addProduct(f, {.name = QStringLiteral("قلم"), .stock = 100, .cost = 0.1, .price = 0.3});
        SaleItemModel item;
        item.productName = QStringLiteral("قلم");
        item.price = 0.3;
        item.quantity = 3;
        SaleModel header;
        header.total = 0.9;
        header.amountPaid = paid;
        header.customerId = id;
        header.paymentType = codes::kPaymentPartial;
        const auto recorded = testsupport::doneValue(awaitOrThrow(f.database->recordSale(header, {{item, product}})));
        QCOMPARE(count(f, QStringLiteral("vault_transactions"), QStringLiteral("title = ? AND is_deleted = 0"),
                       {dataops::saleTransactionTitle(std::nullopt, *recorded.sale.id)}),
                 entries);
        QCOMPARE(balancesNotExact(*f.database), QStringList());
    }

    // Many sales to one customer, each moving the stored balance: it stays
    // the rebuild's to the last bit, however large (beyond some thousands of
    // millions a double no longer holds every millionth) and whatever the
    // fractions. The sales are recorded in one job, as the checkout records
    // each.
    void manySalesKeepTheStoredBalanceExact_data()
    {
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<int>("sales");
        QTest::addColumn<double>("expected"); // 0: the rebuild's alone
        QTest::newRow("10,000 credit sales of 9.99e11") << 0.0 << 9.99e11 << 0.0 << 10000 << 9.99e15;
        QTest::newRow("credit sales at the bound") << 0.0 << 1e12 << 0.0 << 3000 << 3e15;
        QTest::newRow("large sales with fractions, partly paid") << 0.0 << 9.99e11 + 0.37 << 0.05 << 600 << 0.0;
        QTest::newRow("sales with fractions past 2^33") << 8.6e9 + 0.1 << 123456.789 << 0.0 << 2000 << 0.0;
        QTest::newRow("tenths") << 0.0 << 0.1 << 0.0 << 3000 << 0.0;
    }
    void manySalesKeepTheStoredBalanceExact()
    {
        QFETCH(double, opening);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(int, sales);
        QFETCH(double, expected);
        testsupport::ServiceFixture f;
        PersonModel person;
        person.name = QStringLiteral("زبون كبير");
        person.type = codes::kCustomer;
        person.openingBalance = opening;
        person.balance = opening;
        const qint64 id = testsupport::doneValue(datatest::await(f.database->addPerson(person)));
        auto job = f.database->db().transaction([=](SQLite::Database& c) {
            SaleItemModel item;
            item.productName = QStringLiteral("بضاعة");
            item.price = total;
            item.quantity = 1;
            for (int i = 0; i < sales; ++i) {
                SaleModel header;
                header.total = total;
                header.amountPaid = paid;
                header.itemsCount = 1;
                header.customerId = id;
                header.paymentType = paid > 0 ? codes::kPaymentPartial : codes::kPaymentCredit;
                dataops::recordSale(c, header, {dataops::SaleLine{item, std::nullopt, true}});
            }
        });
        job.waitForFinished();
        const double stored = f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {id}).toDouble();
        const QStringList off = balancesNotExact(*f.database);
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
        if (expected != 0.0)
            QCOMPARE(qint64(stored), qint64(expected));
    }

    // A balance far past what 64 bits of millionths hold (about 9.2e12),
    // run up by invoices at the bound of an amount (1e12 each) on credit,
    // then one more small invoice: a sale to the customer, a purchase from
    // the supplier. The stored balance moves by exactly each invoice, as
    // its rebuild gives it, never wrapped around.
    void balancePastSixtyFourBitsMovesExactly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("large");
        QTest::addColumn<double>("last");
        QTest::newRow("customer, 1e13 then 100") << codes::kCustomer << 10 << 100.0;
        QTest::newRow("customer, 3e13 then 0.25") << codes::kCustomer << 30 << 0.25;
        QTest::newRow("supplier, 1e13 then 100") << codes::kSupplier << 10 << 100.0;
    }
    void balancePastSixtyFourBitsMovesExactly()
    {
        QFETCH(QString, type);
        QFETCH(int, large);
        QFETCH(double, last);
        testsupport::ServiceFixture f;
        PersonModel person;
        person.name = QStringLiteral("حساب كبير");
        person.type = type;
        const qint64 id = testsupport::doneValue(datatest::await(f.database->addPerson(person)));
        const auto invoice = [&f, &type, id](double total) {
            if (type == codes::kCustomer) {
                SaleModel header;
                header.total = total;
                header.itemsCount = 1;
                header.customerId = id;
                header.paymentType = codes::kPaymentCredit;
                SaleItemModel item;
                item.productName = QStringLiteral("بضاعة");
                item.price = total;
                item.quantity = 1;
                testsupport::doneValue(
                    datatest::await(f.database->recordSale(header, {dataops::SaleLine{item, std::nullopt, true}})));
                return;
            }
            PurchaseItemModel line;
            line.productName = QStringLiteral("بضاعة");
            line.costPrice = total;
            line.salePrice = total;
            line.quantity = 1;
            PurchaseModel header;
            header.date = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
            header.total = total;
            header.itemsCount = 1;
            header.supplierId = id;
            testsupport::doneValue(
                datatest::await(f.database->recordPurchase(header, {dataops::PurchaseLine{line, ProductModel{}}})));
        };
        for (int i = 0; i < large; ++i)
            invoice(1e12);
        QCOMPARE(storedBalance(f, id), large * 1e12);
        invoice(last);
        QCOMPARE(storedBalance(f, id), large * 1e12 + last);
        const QStringList off = balancesNotExact(*f.database);
        QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));
    }

    // A customer past 64 bits of millionths (1e13 on credit, then a sale of
    // 100), then one write that moves the balance: a sale on credit, a
    // payment, the small sale returned, or edited to twice its quantity.
    // The stored balance is exactly (to the last bit, not within a
    // tolerance) the write's figure and its rebuild; from there the next
    // sale on credit is moved onto the stored figure, not rebuilt from the
    // whole account, and lands exactly too.
    void balancePastSixtyFourBitsMovesThroughEveryWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<double>("after"); // the balance once written, beyond 1e13
        QTest::newRow("a sale on credit") << QStringLiteral("sale") << 100.25;
        QTest::newRow("a payment") << QStringLiteral("payment") << 70.0;
        QTest::newRow("a return") << QStringLiteral("return") << 0.0;
        QTest::newRow("an edit") << QStringLiteral("edit") << 200.0;
    }
    void balancePastSixtyFourBitsMovesThroughEveryWrite()
    {
        QFETCH(QString, write);
        QFETCH(double, after);
        testsupport::ServiceFixture f;
        PersonModel person;
        person.name = QStringLiteral("حساب كبير");
        person.type = codes::kCustomer;
        const qint64 id = testsupport::doneValue(datatest::await(f.database->addPerson(person)));
        const auto lines = [](double price, double quantity) {
            SaleItemModel item;
            item.productName = QStringLiteral("بضاعة");
            item.price = price;
            item.quantity = quantity;
            return QList<dataops::SaleLine>{dataops::SaleLine{item, std::nullopt, true}};
        };
        const auto onCredit = [id](double total) {
            SaleModel header;
            header.total = total;
            header.itemsCount = 1;
            header.customerId = id;
            header.paymentType = codes::kPaymentCredit;
            return header;
        };
        const auto sell = [&](double total) {
            return testsupport::doneValue(awaitOrThrow(f.database->recordSale(onCredit(total), lines(total, 1))));
        };
        // Exactly, and as its rebuild gives it.
        const auto exactly = [&](double expected, const char* when) {
            const double stored = storedBalance(f, id);
            QVERIFY2(stored == expected,
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(QLatin1String(when))
                                    .arg(stored, 0, 'f', 6)
                                    .arg(expected, 0, 'f', 6)));
            const QStringList off = balancesNotExact(*f.database);
            QVERIFY2(off.isEmpty(), qPrintable(QLatin1String(when) + QStringLiteral(": ") + off.join(u"; ")));
        };
        for (int i = 0; i < 10; ++i)
            sell(1e12);
        const dataops::RecordedSale small = sell(100);
        exactly(1e13 + 100, "run up");
        if (QTest::currentTestFailed())
            return;

        if (write == QLatin1String("sale")) {
            sell(0.25);
        } else if (write == QLatin1String("payment")) {
            testsupport::doneValue(
                awaitOrThrow(f.database->receiveCustomerPayment(id, 30, QStringLiteral("دفعة"), std::nullopt)));
        } else if (write == QLatin1String("return")) {
            testsupport::doneValue(
                awaitOrThrow(f.database->returnSale(*small.sale.id, dataops::FullReturnSource::PointOfSale)));
        } else {
            SaleModel header = onCredit(200);
            header.id = small.sale.id;
            header.serialNumber = small.sale.serialNumber;
            header.date = small.sale.date;
            testsupport::doneValue(awaitOrThrow(f.database->editSaleAtCheckout(header, lines(100, 2), false)));
        }
        exactly(1e13 + after, "after the write");
        if (QTest::currentTestFailed())
            return;

        // The stored figure says where the next sale takes it.
        const std::optional<double> moved = dataops::shiftedBalance(storedBalance(f, id), dataops::balanceUnits(0.25));
        QVERIFY2(moved, "the stored figure does not say where a sale of 0.25 takes it");
        QVERIFY2(*moved == 1e13 + after + 0.25, qPrintable(QString::number(*moved, 'f', 6)));
        sell(0.25);
        exactly(1e13 + after + 0.25, "after the next sale");
    }
};

QTEST_GUILESS_MAIN(TestDataBalances)
#include "tst_data_balances.moc"
