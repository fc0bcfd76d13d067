// People and balance rebuilds through the real data service on a fresh
// database file.
#include "data_test_helpers.h"
#include "write_result_checks.h"

using namespace mervato;
using datatest::await;
using testsupport::doneValue;

namespace {
// One invoice of a data row, stored as a sale or a purchase depending on the person's type. The
// rows name their fields, and C++ wants those names in the order of declaration, so moving a field
// here breaks the rows.
struct Inv {
    double total = 0;
    double paid = 0;
    bool isReturn = false;
    bool isDeleted = false;
    bool isQuotation = false; // sales only
    std::optional<QString> invoiceNumber;
};
// One vault entry of a data row. The rows fill it by position, as in {"payment", 70, -1, true}, so
// the order of the fields is part of its use.
struct Ent {
    QString type;
    double amount = 0;
    int invoice = -1; // index into the invoices: titled as this system titles its payment
    bool isDeleted = false;
};
using Invs = QList<Inv>;
using Ents = QList<Ent>;

// Payments are tied to invoices by title, so these must match the service's wording to the letter.
// With another text the rebuild would not recognise the entries and would add its own.
const QString kSalePrefix = QStringLiteral("عملية بيع #");
const QString kPurchasePrefix = QStringLiteral("فاتورة شراء #");

// Counts archived entries as well, since is_deleted is not looked at. An entry that was only
// archived would therefore still be counted, and only real removal lowers the number.
qint64 vaultCount(testsupport::ServiceFixture& f, qint64 personId)
{
    return f.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE person_id = ?"), {personId})
        .toLongLong();
}
} // namespace

class TestDataPeople : public QObject {
    Q_OBJECT

private slots:
    // A customer's balance is the opening balance plus the totals of sales that count, minus the
    // entries, with debt_increase added instead. For other persons the entries are added as
    // signed, with debt_decrease subtracted. First row: 100 + 500 - 200 = 400.
    void balanceRebuild_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("opening");
        QTest::addColumn<Invs>("invoices");
        QTest::addColumn<Ents>("entries");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("entriesAdded");

        QTest::newRow("customer: sale with its payment")
            << "customer" << 100.0 << Invs{{.total = 500, .paid = 200}} << Ents{{"sale", 200, 0}} << 400.0 << 0;
        QTest::newRow("customer: debt entries and a payment")
            << "customer" << 100.0 << Invs{{.total = 500, .paid = 200}}
            << Ents{{"sale", 200, 0}, {"debt_increase", 50}, {"payment", 30}, {"debt_decrease", 20}} << 400.0 << 0;
        QTest::newRow("customer: discounted sale counts its total")
            << "customer" << 0.0 << Invs{{.total = 90, .paid = 0}} << Ents{} << 90.0 << 0;
        // The total of a returned sale is left out: 50 - 300 + 300 = 50, the payment and its
        // refund cancelling out. Counting the total would give 350.
        QTest::newRow("customer: returned sale with its refund")
            << "customer" << 50.0 << Invs{{.total = 300, .paid = 300, .isReturn = true}}
            << Ents{{"sale", 300, 0}, {"refund", -300}} << 50.0 << 0;
        // The quotation and the deleted sale both carry a paid amount, yet no payment entry is
        // added for either.
        QTest::newRow("customer: quotation, deleted sale and entry do not count")
            << "customer" << 0.0
            << Invs{{.total = 999, .paid = 999, .isQuotation = true}, {.total = 500, .paid = 100, .isDeleted = true}}
            << Ents{{"payment", 70, -1, true}} << 0.0 << 0;
        // The missing payment of 200 is added as an entry first and then counted, so the balance
        // is 500 - 200 = 300 and not 500.
        QTest::newRow("customer: paid sale without its entry")
            << "customer" << 0.0 << Invs{{.total = 500, .paid = 200}} << Ents{} << 300.0 << 1;
        QTest::newRow("customer: negative opening balance")
            << "customer" << -40.0 << Invs{{.total = 100, .paid = 0}} << Ents{{"payment", 10}} << 50.0 << 0;
        QTest::newRow("supplier: purchase with its payment")
            << "supplier" << 0.0 << Invs{{.total = 1000, .paid = 400}} << Ents{{"purchase", -400, 0}} << 600.0 << 0;
        QTest::newRow("supplier: paid purchase without its entry")
            << "supplier" << 10.0 << Invs{{.total = 1000, .paid = 400}} << Ents{} << 610.0 << 1;
        // Neither total counts, so what remains is the refund of 200, which raises a supplier's
        // balance because its sign is kept.
        QTest::newRow("supplier: returned and deleted purchases add no total")
            << "supplier" << 0.0 << Invs{{.total = 200, .isReturn = true}, {.total = 300, .isDeleted = true}}
            << Ents{{"refund", 200}} << 200.0 << 0;
        QTest::newRow("customer: debt types and others")
            << "customer" << 0.0 << Invs{} << Ents{{"debt_increase", 50}, {"debt_decrease", 20}, {"payment", 30}} << 0.0
            << 0;
        // The same entries as in the row above give 50 - 20 + 30 = 60 here and 50 - 20 - 30 = 0
        // for a customer: the payment changes its sign with the type of person.
        QTest::newRow("other type is a supplier")
            << "vendor" << 0.0 << Invs{} << Ents{{"debt_increase", 50}, {"debt_decrease", 20}, {"payment", 30}} << 60.0
            << 0;
    }
    void balanceRebuild()
    {
        QFETCH(QString, type);
        QFETCH(double, opening);
        QFETCH(Invs, invoices);
        QFETCH(Ents, entries);
        QFETCH(double, expected);
        QFETCH(int, entriesAdded);

        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const bool customer = type == QStringLiteral("customer");
        // The stored balance starts at 12345, far from each expected value, so a rebuild that
        // returned the right number without writing it would be noticed.
        const qint64 person = datatest::insertPerson(f, QStringLiteral("س"), type, opening, 12345);
        // A mark that must survive: rebuilding the balance does not count as an edit of the
        // person, so updated_at stays at 77.
        f.exec(QStringLiteral("UPDATE persons SET updated_at = 77 WHERE id = ?"), {person});
        // Holds the row ids in the order of the invoices, so the index in an entry leads to the id
        // that goes into its title.
        QList<qint64> ids;
        for (const Inv& inv : invoices) {
            ids << (customer ? datatest::insertSale(f,
                                                    {.customerId = person,
                                                     .total = inv.total,
                                                     .amountPaid = inv.paid,
                                                     .isReturn = inv.isReturn,
                                                     .isQuotation = inv.isQuotation,
                                                     .isDeleted = inv.isDeleted,
                                                     .invoiceNumber = inv.invoiceNumber})
                             : datatest::insertPurchase(f,
                                                        {.supplierId = person,
                                                         .total = inv.total,
                                                         .amountPaid = inv.paid,
                                                         .isReturn = inv.isReturn,
                                                         .isDeleted = inv.isDeleted,
                                                         .invoiceNumber = inv.invoiceNumber}));
        }
        for (const Ent& e : entries) {
            // An entry without an invoice gets a neutral title that names none, so it counts in
            // the balance but is not taken for the payment of an invoice.
            const QString title = e.invoice < 0
                ? QStringLiteral("قيد")
                : (customer ? kSalePrefix : kPurchasePrefix) + QString::number(ids[e.invoice]);
            datatest::insertEntry(
                f, {.personId = person, .title = title, .amount = e.amount, .type = e.type, .isDeleted = e.isDeleted});
        }
        // Taken after the set-up entries are in, so the difference later on is what the rebuild
        // itself added.
        const qint64 before = vaultCount(f, person);

        QCOMPARE(doneValue(await(s.recalculatePersonBalance(person))), expected);
        QCOMPARE(f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {person}).toDouble(), expected);
        QCOMPARE(f.scalar(QStringLiteral("SELECT updated_at FROM persons WHERE id = ?"), {person}).toInt(), 77);
        QCOMPARE(vaultCount(f, person) - before, qint64(entriesAdded));

        // A second rebuild finds everything in place.
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(person))), expected);
        QCOMPARE(vaultCount(f, person) - before, qint64(entriesAdded));
    }

    // Customer 9 has a paid sale but no row in persons. The rebuild answers zero as a finished
    // write and adds no payment entry, although the same sale would get one for a known customer.
    void unknownPersonIsZero()
    {
        testsupport::ServiceFixture f;
        datatest::insertSale(f, {.customerId = 9, .total = 100, .amountPaid = 100});
        QCOMPARE(doneValue(await(f.database->recalculatePersonBalance(9))), 0.0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions")).toInt(), 0);
    }

    // The entry added for a paid invoice: titled by the trimmed invoice number,
    // or by the id when the number is none or blank, dated like the invoice.
    void addedPaymentEntry_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<std::optional<QString>>("invoiceNumber");
        // "#id" cannot be written as a real title here, since the row's id is not known until the
        // invoice is stored. The test replaces it with that id.
        QTest::addColumn<QString>("key"); // "#id" for the id
        QTest::newRow("sale, no number") << true << std::optional<QString>() << "#id";
        QTest::newRow("sale, blank number") << true << std::optional<QString>(QStringLiteral("  ")) << "#id";
        QTest::newRow("sale, padded number") << true << std::optional<QString>(QStringLiteral(" A-7 ")) << "A-7";
        QTest::newRow("purchase, empty number") << false << std::optional<QString>(QStringLiteral("")) << "#id";
        QTest::newRow("purchase, number") << false << std::optional<QString>(QStringLiteral("INV-9")) << "INV-9";
    }
    // Runs sales and purchases through the same checks. Both end at 30: a sale as 80 - 50 with an
    // entry of +50, a purchase as 80 + (-50) with an entry of -50.
    void addedPaymentEntry()
    {
        QFETCH(bool, customer);
        QFETCH(std::optional<QString>, invoiceNumber);
        QFETCH(QString, key);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 person = datatest::insertPerson(
            f, QStringLiteral("س"), customer ? QStringLiteral("customer") : QStringLiteral("supplier"));
        const qint64 id = customer
            ? datatest::insertSale(
                f, {.customerId = person, .total = 80, .amountPaid = 50, .invoiceNumber = invoiceNumber, .day = 9})
            : datatest::insertPurchase(
                f, {.supplierId = person, .total = 80, .amountPaid = 50, .invoiceNumber = invoiceNumber, .day = 9});
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(person))), 30.0);
        const QList<VaultTransactionModel> list = await(s.getTransactions(person));
        QCOMPARE(list.size(), 1);
        const VaultTransactionModel& e = list.first();
        // A padded number such as " A-7 " is titled "A-7", while blanks and an empty text fall
        // back to the id just as a missing number does.
        const QString expectedKey = key == QStringLiteral("#id") ? QString::number(id) : key;
        QCOMPARE(e.title, (customer ? kSalePrefix : kPurchasePrefix) + expectedKey);
        QCOMPARE(e.amount, customer ? 50.0 : -50.0);
        QCOMPARE(e.type, customer ? QStringLiteral("sale") : QStringLiteral("purchase"));
        QCOMPARE(e.date.toSecsSinceEpoch(), datatest::dateSeconds(9));
        QCOMPARE(e.personId, std::optional(person));
        QCOMPARE(e.notes, std::nullopt);
        // 36 characters is the length of a UUID written with its hyphens, so the added entry has a
        // sync id like any other row.
        QVERIFY(e.syncId && e.syncId->size() == 36);
        // It is found again: no second entry.
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(person))), 30.0);
        QCOMPARE(await(s.getTransactions(person)).size(), 1);
    }

    // Surplus payment entries of a purchase: the one nearest the amount paid
    // stays, near-equal ones prefer notes, then the older entry; only entries
    // titled exactly for this purchase and naming no other one are removed.
    void duplicatePurchasePayments_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("suffixes"); // appended to the exact title
        // Must be in ascending order, because the ids built from it are compared with a sorted
        // list.
        QTest::addColumn<QList<int>>("kept"); // indexes of the entries that stay
        QTest::newRow("nearest the amount paid")
            << QList<double>{-300, -500} << QStringList{"", ""} << QStringList{"", ""} << QList<int>{1};
        // The amounts are 0.0005 apart, which counts as equal. The notes then decide, even though
        // the other entry matches the paid 500 exactly.
        QTest::newRow("near-equal: the one with notes")
            << QList<double>{-500, -499.9995} << QStringList{"", "دفعة"} << QStringList{"", ""} << QList<int>{1};
        QTest::newRow("near-equal, blank notes count as none")
            << QList<double>{-500, -499.9995} << QStringList{"  ", ""} << QStringList{"", ""} << QList<int>{0};
        // Again 0.0005 apart and neither has notes, so age decides: the older entry stays although
        // the newer one is exact, and the balance is 1000 - 499.9995 = 500.0005.
        QTest::newRow("near-equal, no notes: the older")
            << QList<double>{-499.9995, -500} << QStringList{"", ""} << QStringList{"", ""} << QList<int>{0};
        QTest::newRow("three copies") << QList<double>{-500, -500, -500} << QStringList{"", "", ""}
                                      << QStringList{"", "", ""} << QList<int>{0};
        // Neither entry is surplus here, so both count: 1000 - 500 - 300 = 200.
        QTest::newRow("a suffixed title is not removed")
            << QList<double>{-500, -300} << QStringList{"", ""} << QStringList{"", " - دفعة ثانية"} << QList<int>{0, 1};
    }
    void duplicatePurchasePayments()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, suffixes);
        QFETCH(QList<int>, kept);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), QStringLiteral("supplier"));
        const qint64 purchase = datatest::insertPurchase(f, {.supplierId = supplier, .total = 1000, .amountPaid = 500});
        QList<qint64> ids;
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            // The purchase has no invoice number, so its exact title ends in its id. An empty note
            // is stored as none, while a note of blanks is stored as it stands, which is what the
            // blank-notes row needs.
            ids << datatest::insertEntry(f,
                                         {.personId = supplier,
                                          .title = kPurchasePrefix + QString::number(purchase) + suffixes[i],
                                          .amount = amounts[i],
                                          .type = QStringLiteral("purchase"),
                                          .notes = notes[i].isEmpty() ? std::nullopt : std::optional(notes[i])});
        }
        // Total plus the signed amounts that stay. An entry that is removed must be gone from the
        // balance too, so with -300 and -500 the result is 500 and not 200.
        double expected = 1000;
        for (int k : kept)
            expected += amounts[k];
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(supplier))), expected);
        QList<qint64> remaining;
        // Asks for archived entries too, so one that was merely flagged would still show up and
        // fail the comparison.
        for (const VaultTransactionModel& e : await(s.getTransactions(supplier, true)))
            remaining.prepend(*e.id);
        QList<qint64> expectedIds;
        for (int k : kept)
            expectedIds << ids[k];
        std::sort(remaining.begin(), remaining.end());
        QCOMPARE(remaining, expectedIds); // removed for good, not archived
    }

    // Purchase 12 and another purchase whose invoice number is "12" both read
    // "فاتورة شراء #12": each entry may be either's payment, so none is removed.
    void sharedTitleIsNeverRemoved()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), QStringLiteral("supplier"));
        // AUTOINCREMENT takes the number after the stored one, so the next purchase gets id 12.
        // The check on "first" confirms this before the rest relies on it.
        f.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('purchases', 11)"));
        const qint64 first = datatest::insertPurchase(f, {.supplierId = supplier, .total = 100, .amountPaid = 100});
        QCOMPARE(first, 12);
        // This purchase has another id but "12" as its number, so its payment is titled exactly
        // like that of the first one.
        datatest::insertPurchase(
            f, {.supplierId = supplier, .total = 70, .amountPaid = 70, .invoiceNumber = QStringLiteral("12")});
        datatest::insertEntry(f,
                              {.personId = supplier,
                               .title = kPurchasePrefix + QStringLiteral("12"),
                               .amount = -100,
                               .type = QStringLiteral("purchase")});
        datatest::insertEntry(f,
                              {.personId = supplier,
                               .title = kPurchasePrefix + QStringLiteral("12"),
                               .amount = -70,
                               .type = QStringLiteral("purchase")});
        // Both payments count and none is added: 100 + 70 - 100 - 70 = 0.
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(supplier))), 0.0);
        QCOMPARE(vaultCount(f, supplier), 2);
    }

    // Two equal payments under one sale's title both stay, though the sale says 50 was paid. The
    // balance is then 100 - 50 - 50 = 0. The clearing of surplus entries applies to purchases.
    void customerPaymentsAreNeverRemoved()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        const qint64 sale = datatest::insertSale(f, {.customerId = customer, .total = 100, .amountPaid = 50});
        for (int i = 0; i < 2; ++i)
            datatest::insertEntry(f,
                                  {.personId = customer,
                                   .title = kSalePrefix + QString::number(sale),
                                   .amount = 50,
                                   .type = QStringLiteral("sale")});
        QCOMPARE(doneValue(await(s.recalculatePersonBalance(customer))), 0.0);
        QCOMPARE(vaultCount(f, customer), 2);
    }

    // Two rebuilds of one person started together are two whole jobs: the
    // missing entry is added once.
    void overlappingRebuildsAddOneEntry()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        datatest::insertSale(f, {.customerId = customer, .total = 100, .amountPaid = 60});
        // Both tasks are created before either is awaited, so the second is asked for while the
        // first may still be under way. Awaiting one before creating the other would not test an
        // overlap.
        QCoro::Task<WriteResult<double>> a = s.recalculatePersonBalance(customer);
        QCoro::Task<WriteResult<double>> b = s.recalculatePersonBalance(customer);
        // A task can be moved but not copied, so it is handed over to await and must not be used
        // afterwards.
        QCOMPARE(doneValue(await(std::move(a))), 40.0);
        QCOMPARE(doneValue(await(std::move(b))), 40.0);
        // No entry was set up here, so the single one is the payment of 60 that the rebuild added.
        QCOMPARE(vaultCount(f, customer), 1);
    }

    // A rebuild that fails part-way leaves nothing of itself behind.
    void failedRebuildChangesNothing()
    {
        // Gives the rebuild something to remove, the surplus -40 of the first purchase, and
        // something to add, the missing payment of the second. The insert is made to fail, so the
        // removal must be undone with it.
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), QStringLiteral("supplier"), 0, 7);
        const qint64 p1 = datatest::insertPurchase(f, {.supplierId = supplier, .total = 100, .amountPaid = 100});
        datatest::insertPurchase(f, {.supplierId = supplier, .total = 50, .amountPaid = 50});
        for (double amount : {-100.0, -40.0})
            datatest::insertEntry(f,
                                  {.personId = supplier,
                                   .title = kPurchasePrefix + QString::number(p1),
                                   .amount = amount,
                                   .type = QStringLiteral("purchase")});
        // Comes after the set-up entries, which go into the same table and would fail as well.
        datatest::failInsertsInto(f, QStringLiteral("vault_transactions"));
        QVERIFY(await(s.recalculatePersonBalance(supplier)).isFailed());
        QCOMPARE(vaultCount(f, supplier), 2); // the duplicate is still there
        // 7 is the balance the person was stored with, so the failed rebuild has not written a new
        // one.
        QCOMPARE(f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {supplier}).toDouble(), 7.0);
    }

    void peopleListSaveAndDelete()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Carries no id, so upsertPerson stores a new row each time.
        const auto person = [](const QString& name, const QString& type) {
            return PersonModel{
                .name = name, .phone = QStringLiteral("0100"), .type = type, .openingBalance = 5, .balance = 5};
        };
        VERIFY_DONE(await(s.upsertPerson(person(QStringLiteral("ب"), QStringLiteral("customer")))));
        VERIFY_DONE(await(s.upsertPerson(person(QStringLiteral("B"), QStringLiteral("customer")))));
        VERIFY_DONE(await(s.upsertPerson(person(QStringLiteral("أ"), QStringLiteral("supplier")))));
        QStringList names;
        for (const PersonModel& p : await(s.getPersons()))
            names << p.name;
        // The list is sorted by name and not by the order of saving: the Latin "B" comes before
        // the Arabic letters, and of those "أ" before "ب".
        QCOMPARE(names, (QStringList{QStringLiteral("B"), QStringLiteral("أ"), QStringLiteral("ب")}));
        QCOMPARE(await(s.getPersons(QStringLiteral("supplier"))).size(), 1);

        PersonModel b = await(s.getPersons(QStringLiteral("customer"))).first();
        QVERIFY(b.syncId && b.syncId->size() == 36);
        // updatePerson: name, phone, address, balance; not type nor opening balance.
        b.name = QStringLiteral("B2");
        b.address = QStringLiteral("القاهرة");
        b.balance = 99;
        // Type and opening balance are changed in the model so that the read below can show
        // updatePerson leaving them alone. The model keeps these values and the upsert further
        // down writes them.
        b.type = QStringLiteral("supplier");
        b.openingBalance = 1000;
        VERIFY_DONE(await(s.updatePerson(b)));
        std::optional<PersonModel> back = await(s.getPerson(*b.id));
        QVERIFY(back);
        QCOMPARE(back->name, QStringLiteral("B2"));
        QCOMPARE(back->address, std::optional<QString>(QStringLiteral("القاهرة")));
        QCOMPARE(back->balance, 99.0);
        QCOMPARE(back->type, QStringLiteral("customer"));
        QCOMPARE(back->openingBalance, 5.0);
        // An update without an id is reported as done but touches no row and adds none, so there
        // are still three persons.
        PersonModel noId = b;
        noId.id.reset();
        VERIFY_DONE(await(s.updatePerson(noId))); // nothing
        QCOMPARE(await(s.getPersons()).size(), 3);

        // upsertPerson with an id rewrites everything it writes, sync id kept.
        b.balance = 1;
        VERIFY_DONE(await(s.upsertPerson(b)));
        back = await(s.getPerson(*b.id));
        QCOMPARE(back->type, QStringLiteral("supplier"));
        QCOMPARE(back->openingBalance, 1000.0);
        QCOMPARE(back->syncId, b.syncId);

        // Deleting sets a flag: the person drops out of the list, and the row can still be read by
        // its id.
        VERIFY_DONE(await(s.deletePerson(*b.id)));
        QCOMPARE(await(s.getPersons()).size(), 2);
        QVERIFY(await(s.getPerson(*b.id)).has_value()); // read by id ignores the flag
        QVERIFY(!await(s.getPerson(4242)).has_value());

        // addPerson stores a new row whatever id the model carries, and gives
        // back the new row's id.
        PersonModel fresh = person(QStringLiteral("ج"), QStringLiteral("customer"));
        // The id of the deleted person is used on purpose. If addPerson honoured it, it would
        // overwrite that row; the checks below see a new id and the old name "B2" still in place.
        fresh.id = b.id;
        const WriteResult<qint64> added = await(s.addPerson(fresh));
        VERIFY_DONE(added);
        QVERIFY(added.value() != *b.id);
        QCOMPARE(await(s.getPerson(added.value()))->name, QStringLiteral("ج"));
        QCOMPARE(await(s.getPerson(*b.id))->name, QStringLiteral("B2"));
        QCOMPARE(await(s.getPersons()).size(), 3);
    }

    // With the database closed, each kind of call shows its own way of failing: the list logs a
    // message and comes back empty, the writes return a failed result, and reading one person
    // throws. Callers depend on which of these they get.
    void failureConventions()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        s.db().close().waitForFinished();
        // Must stand before the call that logs. Qt Test also fails the test if the expected
        // message does not arrive, so this checks that the error is logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getPersons error: .+")));
        QVERIFY(await(s.getPersons()).isEmpty());
        QVERIFY(await(s.upsertPerson(PersonModel{.name = QStringLiteral("x")})).isFailed());
        QVERIFY(await(s.addPerson(PersonModel{.name = QStringLiteral("x")})).isFailed());
        QVERIFY_THROWS_EXCEPTION(std::exception, await(s.getPerson(1)));
        QVERIFY(await(s.recalculatePersonBalance(1)).isFailed());
        QVERIFY(await(s.deletePerson(1)).isFailed());
    }
};

MERVATO_TEST_MAIN(TestDataPeople)
#include "tst_data_people.moc"
