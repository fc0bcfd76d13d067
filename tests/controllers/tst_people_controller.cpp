// The people directory on a real database: loading split by type, the
// search and sort rules of both lists, the sort choices kept in the
// key-value store across instances and runs, the latest-movement order,
// adding a person, and the phone-book path with its permission steps.
#include "core/utils/number_reader.h"
#include "pdf_test_helpers.h"
#include "people_fixture.h"
#include "platform/platform.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QSignalSpy>

using namespace mervato;
using peopletest::Fixture;
using peopletest::namesOf;

namespace {

using Status = platform::PermissionHandler::Status;

// Scripted permission layer for the phone-book tests. The state before asking and the answer to a
// request are separate fields, so a test can start denied and be granted on request. request()
// does not change current, so status() reports the old state even after a grant.
class FakePermissions final : public platform::PermissionHandler {
public:
    Status current = Status::Denied;
    Status onRequest = Status::Denied;
    // Counts the calls of request(), so a test can prove that the system was not asked when the
    // user said no or the permission was already there.
    int requests = 0;
    Status status(Permission) override { return current; }
    Status request(Permission) override
    {
        ++requests;
        return onRequest;
    }
};

// Builds a record in memory only, with the fields the search and sort rules need. The type is
// fixed to customer, and the fields not set here keep the model's defaults.
PersonModel person(qint64 id, const QString& name, const QString& phone, double balance)
{
    PersonModel p;
    p.id = id;
    p.name = name;
    p.phone = phone;
    p.type = codes::kCustomer;
    p.balance = balance;
    return p;
}

// Five people in the order they were loaded, with their latest movements.
QList<PersonModel> samplePeople()
{
    // The values are chosen for their ties and near misses: 1 and 5 share the balance 50, 2 and 3
    // differ in the case of the first letter, and 4 has no phone and a zero balance.
    return {person(1, QStringLiteral("سامي"), QStringLiteral("01012345"), 50),
            person(2, QStringLiteral("basma"), QStringLiteral("0222"), -20),
            person(3, QStringLiteral("Basem"), QStringLiteral("777123"), 300),
            person(4, QStringLiteral("زياد"), QString(), 0),
            person(5, QStringLiteral("أمل"), QStringLiteral("0123"), 50)};
}

// Latest movement by person id, handed to filterAndSort beside the list. A person may be absent
// from the map, and the order must still be defined for them.
QHash<qint64, QDateTime> sampleDates()
{
    // 1 and 5 carry the same moment, so both date orders also show what happens on a tie.
    return {{1, QDateTime(QDate(2024, 5, 1), QTime(10, 0))},
            {2, QDateTime(QDate(2023, 1, 1), QTime(9, 0))},
            // 3 never moved: counts as 2000-01-01 00:00.
            {4, QDateTime(QDate(1999, 6, 1), QTime(0, 0))},
            {5, QDateTime(QDate(2024, 5, 1), QTime(10, 0))}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name. The tests that need a database or a controller build their own Fixture, so no
// stored rows pass from one to the next.
class TestPeopleController : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and after every data row. The permission handler and the snackbar
    // belong to the process, not to the Fixture. A notice left showing would fail the next
    // pickContactPaths row that expects none.
    void cleanup()
    {
        platform::Platform::setPermissionHandler(nullptr);
        AppSnackbar::instance().dismiss();
    }

    // ---- loading ------------------------------------------------------------------------
    void loadsLivePeopleSplitByType()
    {
        Fixture f;
        f.addCustomer(QStringLiteral("مها"), QStringLiteral("0100"), 40);
        f.addSupplier(QStringLiteral("شركة النور"), QStringLiteral("0200"), -15);
        f.addCustomer(QStringLiteral("ahmed"));
        f.addPerson(QStringLiteral("موظف"), QStringLiteral("employee"));
        const PersonModel gone = f.addSupplier(QStringLiteral("مورد قديم"));
        // The supplier is stored first and then removed through the database's own deletePerson,
        // before the controller starts, so the first load already has to leave it out.
        testsupport::doneValue(QCoro::waitFor(f.database->deletePerson(*gone.id)));

        // Everything above is stored before this call, and the checks below read the lists
        // directly. They rely on the first load being finished when it returns, which the
        // isLoading() check confirms.
        f.startPeople();

        // In the order read (by name); another type is in neither list, an
        // archived person in none.
        QCOMPARE(namesOf(f.people->customers()), (QStringList{QStringLiteral("ahmed"), QStringLiteral("مها")}));
        QCOMPARE(namesOf(f.people->suppliers()), QStringList{QStringLiteral("شركة النور")});
        // A negative balance arrives with its sign: -15 stored, -15 read.
        QCOMPARE(f.people->suppliers().first().balance, -15.0);
        QCOMPARE(f.people->customerCount(), 2);
        QVERIFY(!f.people->isLoading());
        // With no search set the filtered model holds the full customer list, filled by the load
        // itself without any setter being called.
        QCOMPARE(f.people->filteredCustomersModel()->count(), 2);
    }

    void reloadReplacesBothListsAndTellsWatchers()
    {
        Fixture f;
        f.addCustomer(QStringLiteral("أ"));
        f.startPeople();
        // The spies are attached after the first load, so the counts below belong to the reload
        // alone.
        QSignalSpy customers(f.people, &PeopleController::customersChanged);
        QSignalSpy suppliers(f.people, &PeopleController::suppliersChanged);

        // The fixture adds this supplier behind the controller's back, so the list can only learn
        // of it through the fetch that follows.
        f.addSupplier(QStringLiteral("ب"));
        QCoro::waitFor(f.people->fetchPeopleTask());

        // The customers did not change, yet their signal is still sent once: a reload replaces
        // both lists and tells both kinds of watcher.
        QCOMPARE(customers.count(), 1);
        QCOMPARE(suppliers.count(), 1);
        QCOMPARE(namesOf(f.people->suppliers()), QStringList{QStringLiteral("ب")});
    }

    // ---- search and sort ------------------------------------------------------------------
    void searchAndSort_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");

        // The Arabic names are told apart by their first letters: U+0623 for amal, U+0632 for ziad
        // and U+0633 for sami. That gives amal, ziad, sami wherever the order is by name.
        const QString sami = QStringLiteral("سامي");
        const QString basma = QStringLiteral("basma");
        const QString basem = QStringLiteral("Basem");
        const QString ziad = QStringLiteral("زياد");
        const QString amal = QStringLiteral("أمل");

        // Code units: capitals before small letters, Latin before Arabic.
        QTest::newRow("name") << ""
                              << "name" << QStringList{basem, basma, amal, ziad, sami};
        QTest::newRow("unknown key orders by name") << ""
                                                    << "newest_first" << QStringList{basem, basma, amal, ziad, sami};
        QTest::newRow("empty key orders by name") << ""
                                                  << "" << QStringList{basem, basma, amal, ziad, sami};
        // Equal balances keep the loaded order.
        QTest::newRow("balance high first") << ""
                                            << "balance_desc" << QStringList{basem, sami, amal, ziad, basma};
        // The balances run -20, 0, 50, 50, 300. Sami stays before amal on the tie although amal
        // comes first by name, so there is no second ordering by name.
        QTest::newRow("balance low first") << ""
                                           << "balance_asc" << QStringList{basma, ziad, sami, amal, basem};
        // Never moved counts as 2000-01-01; a movement in 1999 comes after it.
        QTest::newRow("latest movement first") << ""
                                               << "last_transaction" << QStringList{sami, amal, basma, basem, ziad};
        QTest::newRow("oldest movement first") << ""
                                               << "oldest_transaction" << QStringList{ziad, basem, basma, sami, amal};
        // The case is ignored when matching but not when ordering: both names match, and the
        // capital B still puts basem first.
        QTest::newRow("capitals find small letters") << "BAS"
                                                     << "name" << QStringList{basem, basma};
        // The plain alef of the query is U+0627, as in sami. Amal begins with the hamza form
        // U+0623, which is not treated as the same letter, so it is not found.
        QTest::newRow("arabic name part") << QStringLiteral("ام") << "name" << QStringList{sami};
        // The phones 01012345, 777123 and 0123 all contain 123. Basma's 0222 does not, and ziad
        // has no phone. The three found then come in name order.
        QTest::newRow("digits find phones in order") << "123"
                                                     << "name" << QStringList{basem, amal, sami};
        QTest::newRow("digits out of order find nothing") << "321"
                                                          << "name" << QStringList{};
        // The same three people are found as by name, now with the balances 300, 50 and 50. The
        // tie keeps sami before amal, so filtering leaves the loaded order intact for the sort.
        QTest::newRow("search then sort") << "123"
                                          << "balance_desc" << QStringList{basem, sami, amal};
        // Nothing is trimmed.
        QTest::newRow("leading space") << " bas"
                                       << "name" << QStringList{};
    }

    void searchAndSort()
    {
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        // filterAndSort is called on the class with all its input passed in, so these rows need
        // neither a database nor a running controller.
        QCOMPARE(namesOf(PeopleController::filterAndSort(samplePeople(), query, sort, sampleDates())), expected);
    }

    void eachListHasItsOwnSearchAndSort()
    {
        Fixture f;
        // The balances go against the names for the customers: b has 5 and a has 1. Ordering by
        // balance from the high end therefore gives b, a, which name order could not give.
        f.addCustomer(QStringLiteral("b-customer"), {}, 5);
        f.addCustomer(QStringLiteral("a-customer"), {}, 1);
        f.addSupplier(QStringLiteral("b-supplier"), {}, 1);
        f.addSupplier(QStringLiteral("a-supplier"), {}, 5);
        f.startPeople();
        // Attached after the start, so the load's own signals are not counted. Only the two
        // setters below can raise it.
        QSignalSpy shownCustomers(f.people, &PeopleController::filteredCustomersChanged);

        f.people->setCustomerSortOption(PeopleController::kSortBalanceDesc);
        // The capital A also checks that the suppliers' search ignores case.
        f.people->setSupplierSearchQuery(QStringLiteral("A-"));

        // One signal for two setter calls: the customer sort raised it, and the supplier search
        // left the customer list alone.
        QCOMPARE(shownCustomers.count(), 1);
        QCOMPARE(namesOf(f.people->filteredCustomers()),
                 (QStringList{QStringLiteral("b-customer"), QStringLiteral("a-customer")}));
        QCOMPARE(namesOf(f.people->filteredSuppliers()), QStringList{QStringLiteral("a-supplier")});

        // Clearing empties the stored query and also recomputes the list, so both suppliers are
        // back without a reload.
        f.people->clearSupplierSearch();
        QCOMPARE(f.people->supplierSearchQuery(), QString());
        QCOMPARE(f.people->filteredSuppliers().size(), 2);
    }

    // ---- stored sort choices -----------------------------------------------------------------
    void sortChoicesStoredAndReadBack()
    {
        Fixture f;
        f.startPeople();
        // First start: "name" for both, nothing written yet.
        QCOMPARE(f.people->customerSortOption(), QStringLiteral("name"));
        QCOMPARE(f.people->supplierSortOption(), QStringLiteral("name"));
        // Starting with the default must not write it. A missing key means that the user never
        // chose.
        QVERIFY(!f.store.contains(PeopleController::kCustomerSortKey));
        QVERIFY(!f.store.contains(PeopleController::kSupplierSortKey));

        // The setter writes to the store at once and only under its own list's key, so the
        // supplier key is still absent after it.
        f.people->setCustomerSortOption(QStringLiteral("balance_desc"));
        QCOMPARE(f.store.readString(PeopleController::kCustomerSortKey), QStringLiteral("balance_desc"));
        QVERIFY(!f.store.contains(PeopleController::kSupplierSortKey));
        f.people->setSupplierSortOption(QStringLiteral("oldest_transaction"));
        QCOMPARE(f.store.readString(PeopleController::kSupplierSortKey), QStringLiteral("oldest_transaction"));

        // A new instance reads both back; its searches start empty.
        f.people->setCustomerSearchQuery(QStringLiteral("x"));
        // The controller is replaced over the same store. f.people must be read again after this
        // call, as the next lines do, and a pointer kept from before must not be used.
        f.restartPeople();
        QCOMPARE(f.people->customerSortOption(), QStringLiteral("balance_desc"));
        QCOMPARE(f.people->supplierSortOption(), QStringLiteral("oldest_transaction"));
        QCOMPARE(f.people->customerSearchQuery(), QString());

        // And they are on disk for the next run.
        f.store.flush();
        // A second store opened on the same folder stands for the next run of the program. It can
        // only see what the flush above has put on disk.
        KeyValueStore nextRun;
        QVERIFY(nextRun.open(f.dir));
        QCOMPARE(nextRun.readString(PeopleController::kCustomerSortKey), QStringLiteral("balance_desc"));
        QCOMPARE(nextRun.readString(PeopleController::kSupplierSortKey), QStringLiteral("oldest_transaction"));
    }

    void unknownStoredChoiceOrdersByName()
    {
        Fixture f;
        // Written before the controller starts, because the choice is read at the start.
        f.store.write(PeopleController::kCustomerSortKey, QJsonValue(QStringLiteral("by_colour")));
        f.addCustomer(QStringLiteral("b"), {}, 100);
        f.addCustomer(QStringLiteral("a"), {}, 1);
        f.startPeople();
        // The unknown key is reported as it was stored. Only the ordering falls back to names, so
        // the balances 100 and 1 play no part in the result below.
        QCOMPARE(f.people->customerSortOption(), QStringLiteral("by_colour"));
        QCOMPARE(namesOf(f.people->filteredCustomers()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Reading it back wrote nothing.
        QCOMPARE(f.store.readString(PeopleController::kCustomerSortKey), QStringLiteral("by_colour"));
    }

    // ---- latest movements ---------------------------------------------------------------------
    void latestMovementCountsOnlyLiveRecords()
    {
        Fixture f;
        const PersonModel x = f.addCustomer(QStringLiteral("x"));
        const PersonModel y = f.addCustomer(QStringLiteral("y"));
        const PersonModel z = f.addCustomer(QStringLiteral("z"));
        const PersonModel s = f.addSupplier(QStringLiteral("s"));
        const QDateTime march(QDate(2024, 3, 1), QTime(12, 0));
        f.addSale(*x.id, march);
        // An archived sale and a quotation are no movement.
        f.addSale(*x.id, QDateTime(QDate(2025, 1, 1), QTime(12, 0)), false, true);
        // Both excluded sales are dated 2025, later than the one in March 2024. Counting either of
        // them would move the latest date of x and fail the check below.
        f.addSale(*x.id, QDateTime(QDate(2025, 2, 1), QTime(12, 0)), true);
        const QDateTime june(QDate(2024, 6, 1), QTime(8, 0));
        f.addVaultEntry(*y.id, june);
        // The excluded vault entry is dated 2026, after the June one, so it would win if it were
        // counted.
        f.addVaultEntry(*y.id, QDateTime(QDate(2026, 1, 1), QTime(8, 0)), true);
        PurchaseModel p;
        // A purchase reaches its person through supplierId, while the sales and vault entries
        // above are added by the person's id. All three sources end up in one map of dates.
        p.supplierId = s.id;
        p.date = QDateTime(QDate(2024, 7, 1), QTime(9, 0));
        f.addPurchase(p);

        f.startPeople();

        QCOMPARE(f.people->lastTransactionDates().value(*x.id), march);
        QCOMPARE(f.people->lastTransactionDates().value(*y.id), june);
        // A person without movements has no entry at all. The date 2000-01-01 is used only while
        // ordering and never appears in the map.
        QVERIFY(!f.people->lastTransactionDates().contains(*z.id));
        QCOMPARE(f.people->lastTransactionDates().value(*s.id), p.date);
        // The single lookup takes and returns variants, and gives a null value rather than an
        // invalid date for somebody who never moved.
        QCOMPARE(f.people->lastTransactionDate(QVariant::fromValue(*z.id)), QVariant::fromValue(nullptr));

        f.people->setCustomerSortOption(PeopleController::kSortLastTransaction);
        // y moved in June and x in March 2024. z has no date and counts as 2000-01-01, so it comes
        // last here and first in the opposite order.
        QCOMPARE(namesOf(f.people->filteredCustomers()), (QStringList{"y", "x", "z"}));
        f.people->setCustomerSortOption(PeopleController::kSortOldestTransaction);
        QCOMPARE(namesOf(f.people->filteredCustomers()), (QStringList{"z", "x", "y"}));
    }

    // ---- adding --------------------------------------------------------------------------------
    void addPersonStoresOpeningBalanceAsBalanceAndReloads()
    {
        Fixture f;
        f.startPeople();
        // The task covers the save. The reload that shows the new supplier can still be running
        // when it ends, hence settleLoads() and the polling check at the end.
        QCoro::waitFor(f.people->addPersonTask(QStringLiteral("مورد جديد"), QStringLiteral("0111"), codes::kSupplier,
                                               QString(), 150.5));
        f.settleLoads();

        const qint64 id = f.lastId(QStringLiteral("persons"));
        const QVariantList binds{QVariant::fromValue(id)};
        QCOMPARE(f.scalar(QStringLiteral("SELECT opening_balance FROM persons WHERE id = ?"), binds).toDouble(), 150.5);
        // The new account's running balance starts at the opening balance: both columns hold 150.5
        // before any movement.
        QCOMPARE(f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), binds).toDouble(), 150.5);
        QCOMPARE(f.scalar(QStringLiteral("SELECT type FROM persons WHERE id = ?"), binds).toString(), codes::kSupplier);
        // An empty address stays an empty text, not a missing one.
        const QVariant address = f.scalar(QStringLiteral("SELECT address FROM persons WHERE id = ?"), binds);
        QVERIFY(!address.isNull());
        QCOMPARE(address.toString(), QString());
        // Polls while events run, because the list is refreshed by the reload and not by the
        // insert itself.
        QTRY_COMPARE(namesOf(f.people->suppliers()), QStringList{QStringLiteral("مورد جديد")});
        QVERIFY(f.people->customers().isEmpty());
    }

    // The add sheets' save: the name required and at most a name's length,
    // the phone as code and number, an empty opening balance opens the
    // account at 0; one that is no number, or beyond the bound, is refused
    // with the words of every number field and nothing is stored.
    void addPersonFromForm_data()
    {
        // The refusal names the field and gives examples. It is built once because each text that
        // cannot be read as a number must give the very same words.
        const QString notANumber =
            QStringLiteral("القيمة في خانة «الرصيد الافتتاحي» ليست رقماً، اكتب رقماً مثل 15 أو 2.5");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<double>("stored");
        QTest::newRow("empty name refused") << ""
                                            << "100"
                                            << "5" << QStringLiteral("الاسم حقل مطلوب") << 0.0;
        // The name is not trimmed before the required check, so two spaces pass. The phone is
        // empty as well, and the stored phone is then the country code alone.
        QTest::newRow("a name of spaces is a name") << "  "
                                                    << ""
                                                    << "" << QString() << 0.0;
        // Each U+0639 is one QChar, so this row sits exactly on the limit and the next one, with
        // 201, is the first to be refused.
        QTest::newRow("a name of 200 characters") << QString(200, QChar(0x0639)) << "100"
                                                  << "" << QString() << 0.0;
        QTest::newRow("a name past 200 characters")
            << QString(201, QChar(0x0639)) << "100"
            << "" << QStringLiteral("اسم العميل أطول من 200 حرف، اختصره") << 0.0;
        QTest::newRow("plain") << "علي"
                               << "100"
                               << "250.5" << QString() << 250.5;
        // Arabic-Indic digits are read like Latin ones: ٢٥ is stored as 25.
        QTest::newRow("Arabic digits") << "علي"
                                       << "100"
                                       << "٢٥" << QString() << 25.0;
        // Blanks alone count as an empty field and open the account at 0, unlike the name above,
        // where spaces count as content.
        QTest::newRow("blanks") << "علي"
                                << "100"
                                << "   " << QString() << 0.0;
        // The comma is refused outright, so 1,000 can become neither 1 nor 1000 by accident.
        QTest::newRow("thousands separator") << "علي"
                                             << "100"
                                             << "1,000" << notANumber << 0.0;
        // NaN and Infinity are refused as text that is no number, so neither can reach the balance
        // columns.
        QTest::newRow("NaN") << "علي"
                             << "100"
                             << "NaN" << notANumber << 0.0;
        QTest::newRow("Infinity") << "علي"
                                  << "100"
                                  << "Infinity" << notANumber << 0.0;
        // These digits do form a number, so the refusal is the bound's own message and not the one
        // for unreadable text.
        QTest::newRow("beyond the bound")
            << "علي"
            << "100" << QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠") << NumberReader::kBeyondLimit << 0.0;
    }
    void addPersonFromForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, opening);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        Fixture f;
        f.startPeople();
        // The return value only tells whether the form was accepted, which must agree with the row
        // having no refusal text. The save itself is waited for in the next step.
        QCOMPARE(f.people->addPersonFromForm(name, QStringLiteral("+966"), phone, codes::kCustomer, QString(), opening),
                 refusal.isEmpty());
        f.settleLoads();
        if (!refusal.isEmpty()) {
            QCOMPARE(AppSnackbar::instance().message(), refusal);
            // The count comes from the table and not from the controller's lists, so a refused
            // person stored by mistake would be seen here.
            QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 0);
            return;
        }
        const QVariantList binds{QVariant::fromValue(f.lastId(QStringLiteral("persons")))};
        // The code and the number are joined with nothing between them: +966 and 100 give +966100.
        QCOMPARE(f.scalar(QStringLiteral("SELECT phone FROM persons WHERE id = ?"), binds).toString(),
                 QStringLiteral("+966") + phone);
        QCOMPARE(f.scalar(QStringLiteral("SELECT opening_balance FROM persons WHERE id = ?"), binds).toDouble(),
                 stored);
        QCOMPARE(f.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), binds).toDouble(), stored);
    }

    // A person that could not be stored is told, not silently dropped.
    void failedAddIsReported()
    {
        Fixture f;
        f.startPeople();
        // The trigger makes SQLite abort each insert into persons with the text 'refused'. This
        // produces a real database error without any change to the program's code.
        f.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON persons BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QCoro::waitFor(f.people->addPersonTask(QStringLiteral("علي"), QString(), codes::kCustomer, QString(), 0));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        // The notice is a fixed beginning followed by the database's reason, so the test checks
        // the beginning here and the trigger's word separately below.
        QVERIFY2(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل في حفظ البيانات: ")),
                 qPrintable(AppSnackbar::instance().message()));
        QVERIFY(AppSnackbar::instance().message().contains(QStringLiteral("refused")));
    }

    // ---- calling and chatting -------------------------------------------------------------------
    void telLinkKeepsOnlyThePlusAndDigits_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        // The leading plus and the digits 20, 100, 123 and 45 remain and are joined to
        // +2010012345.
        QTest::newRow("spaces, hyphens, brackets") << "+20 (100) 123-45"
                                                   << "tel:+2010012345";
        QTest::newRow("Arabic digits") << "٠١٠٠١٢"
                                       << "tel:010012";
        // A plus counts only at the beginning. Between digits it is dropped and the digits close
        // up.
        QTest::newRow("a plus inside is dropped") << "20+100"
                                                  << "tel:20100";
        // The semicolon, question mark and hash would begin a parameter, a query or a fragment in
        // a link. They are dropped along with the letters, but the 1 after ext= is a digit, so 010
        // becomes 0101.
        QTest::newRow("what a link could carry") << "010;ext=1?x#y"
                                                 << "tel:0101";
        QTest::newRow("letters only") << "abc"
                                      << "";
        // A plus without any digit gives an empty link, not a bare tel:+.
        QTest::newRow("a plus alone") << "+"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void telLinkKeepsOnlyThePlusAndDigits()
    {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        const QUrl url = PeopleController::telLink(phone);
        QCOMPARE(url.toString(), link);
        // An empty link has no scheme to check.
        if (!link.isEmpty())
            QCOMPARE(url.scheme(), QStringLiteral("tel"));
    }

    void chatLinkTakesTheDigits()
    {
        const QUrl url = PeopleController::chatLinkFor(QStringLiteral("+20 (100) 123"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // Unlike the tel link, the chat link drops the plus too: +20 (100) 123 becomes 20100123.
        // Only the end of the address is checked, so the rest of it may change without touching
        // this test.
        QVERIFY2(url.toString().endsWith(QStringLiteral("20100123")), qPrintable(url.toString()));
        QVERIFY(PeopleController::chatLinkFor(QStringLiteral("no digits")).isEmpty());
    }

    // ---- balances report --------------------------------------------------------------------------
    void balancesReportPrintsTheListAsShown()
    {
        Fixture f;
        // The PDF service has to be registered before a report is printed. The test finds the same
        // registered service further down to watch its previews.
        ServiceRegistry::instance().lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        f.addCustomer(QStringLiteral("Ali"), QStringLiteral("0100"), 100);
        f.addCustomer(QStringLiteral("Basem"), QStringLiteral("0200"), -40);
        f.addSupplier(QStringLiteral("Supplier"), QStringLiteral("0300"), 700);
        f.startPeople();
        // Matches Basem and not Ali, so the printed page shows whether the report takes the
        // filtered list or the full one.
        f.people->setCustomerSearchQuery(QStringLiteral("bas"));
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(f.people->printBalancesReportTask(codes::kCustomer)));
        QCOMPARE(preview.size(), 1);
        // The preview signal carries its controller as the first argument, and the finished PDF
        // bytes are read from there.
        auto* shown = preview.first().first().value<PdfPreviewController*>();
        QCOMPARE(shown->title(), QStringLiteral("تقرير الأرصدة"));
        const QString text = pdftest::text(shown->pdfBytes());
        QVERIFY2(pdftest::has(text, QStringLiteral("Basem")) && !pdftest::has(text, QStringLiteral("Ali")),
                 qPrintable(text));
        // The Arabic heading goes through fixArabic before it is searched for, because the page
        // holds the text in that form and not as it is typed here.
        QVERIFY(pdftest::has(text, pdf::fixArabic(QStringLiteral("تقرير أرصدة العملاء"))));
        QVERIFY(!f.people->isPrintingReport());

        QVERIFY(QCoro::waitFor(f.people->printBalancesReportTask(codes::kSupplier)));
        // The spy still holds the customers' preview as its first entry, so the second report is
        // the last one. The customer search is still set to bas, yet the supplier is printed,
        // since each list keeps its own search.
        const QString suppliers = pdftest::text(preview.last().first().value<PdfPreviewController*>()->pdfBytes());
        QVERIFY(pdftest::has(suppliers, pdf::fixArabic(QStringLiteral("تقرير أرصدة الموردين"))));
        QVERIFY(pdftest::has(suppliers, QStringLiteral("Supplier")));
    }

    // ---- phone book -----------------------------------------------------------------------------
    void contactMap_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");

        QTest::newRow("plain") << "Ali" << QStringList{"0100123"} << "Ali"
                               << "0100123";
        // The tab goes as well as the spaces, brackets and hyphen. The parts +20, 100, 123, 45 and
        // 67 join to +201001234567.
        QTest::newRow("spaces, hyphens, brackets; plus kept")
            << QStringLiteral("سعيد") << QStringList{"+20 (100) 123-45\t67"} << QStringLiteral("سعيد")
            << "+201001234567";
        QTest::newRow("first number only") << "A" << QStringList{"111", "222"} << "A"
                                           << "111";
        // A contact without numbers still gives a phone entry, holding an empty text, so the map
        // has the same two keys in every row.
        QTest::newRow("no numbers") << "A" << QStringList{} << "A"
                                    << "";
        QTest::newRow("no name") << "" << QStringList{"5"} << ""
                                 << "5";
    }

    void contactMap()
    {
        QFETCH(QString, fullName);
        QFETCH(QStringList, phones);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        // The number the user tapped is not the one taken.
        const QVariantMap map = PeopleController::contactMap({fullName, phones, QStringLiteral("999")});
        QCOMPARE(map.value(QStringLiteral("name")).toString(), name);
        QCOMPARE(map.value(QStringLiteral("phone")).toString(), phone);
        QCOMPARE(map.size(), 2);
    }

    void pickContactPaths_data()
    {
        // The columns follow the path of a pick: the current permission, the screen's question,
        // the user's answer, the system's answer, then the picker. A row that stops early still
        // says "pick", so reaching the picker by mistake would give a result.
        QTest::addColumn<bool>("alreadyGranted");
        QTest::addColumn<bool>("screenListens");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("grantedOnRequest");
        QTest::addColumn<QString>("picker"); // "none", "cancel", "fail", "pick"
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("noticeTitle"); // empty: no notice
        QTest::addColumn<QString>("pickedPhone"); // empty: no result

        const QString warn = QStringLiteral("تنبيه");
        const QString error = QStringLiteral("خطأ");
        // With nobody listening to the question the task ends without a result and without a
        // notice. Otherwise it would wait for an answer that cannot come.
        QTest::newRow("no screen to ask") << false << false << true << true << "pick" << 0 << 0 << ""
                                          << "";
        // A no in the program's own dialog ends the path before the system is asked, so there is 1
        // dialog and 0 requests.
        QTest::newRow("user says no") << false << true << false << true << "pick" << 1 << 0 << ""
                                      << "";
        QTest::newRow("permission refused") << false << true << true << false << "pick" << 1 << 1 << warn << "";
        QTest::newRow("granted on request, picks") << false << true << true << true << "pick" << 1 << 1 << ""
                                                   << "0100";
        // With the permission already there both the dialog and the request are skipped, although
        // a screen is listening.
        QTest::newRow("already granted, picks") << true << true << true << true << "pick" << 0 << 0 << ""
                                                << "0100";
        QTest::newRow("already granted, cancels") << true << true << true << true << "cancel" << 0 << 0 << ""
                                                  << "";
        // A picker that throws and a picker that was never set end in the same error notice.
        // Cancelling, in the row above, is an ordinary outcome and stays quiet.
        QTest::newRow("picker fails") << true << true << true << true << "fail" << 0 << 0 << error << "";
        QTest::newRow("no picker on this system") << true << true << true << true << "none" << 0 << 0 << error << "";
    }

    void pickContactPaths()
    {
        QFETCH(bool, alreadyGranted);
        QFETCH(bool, screenListens);
        QFETCH(bool, answer);
        QFETCH(bool, grantedOnRequest);
        QFETCH(QString, picker);
        QFETCH(int, dialogs);
        QFETCH(int, requests);
        QFETCH(QString, noticeTitle);
        QFETCH(QString, pickedPhone);

        Fixture f;
        f.startPeople();
        auto permissions = std::make_unique<FakePermissions>();
        // Ownership moves to Platform a few lines below, so a plain pointer is kept to read the
        // request count. It is valid until cleanup() replaces the handler.
        FakePermissions* fake = permissions.get();
        fake->current = alreadyGranted ? Status::Granted : Status::Denied;
        fake->onRequest = grantedOnRequest ? Status::Granted : Status::PermanentlyDenied;
        platform::Platform::setPermissionHandler(std::move(permissions));

        int asked = 0;
        if (screenListens) {
            // The dialog answers after the request, as a real one does.
            connect(f.people, &PeopleController::contactPermissionRequested, f.people,
                    [&asked, people = f.people, answer](const QString& title, const QString&, const QString& cancel,
                                                        const QString& confirm) {
                        ++asked;
                        QCOMPARE(title, PeopleController::kPermissionTitle);
                        QCOMPARE(cancel, QStringLiteral("إلغاء"));
                        QCOMPARE(confirm, QStringLiteral("موافق"));
                        // The answer is posted to the event loop, so it arrives after the signal
                        // has returned. With people as the context object the call is dropped if
                        // the controller is gone by then.
                        QTimer::singleShot(0, people, [people, answer] { people->answerContactPermission(answer); });
                    });
        }
        if (picker == QLatin1String("pick")) {
            // The picker lambdas are coroutines and capture nothing, so no captured value can go
            // out of scope while one of them is suspended.
            f.people->setContactPicker([]() -> QCoro::Task<std::optional<PickedContact>> {
                // The hyphen shows that the result passes through contactMap: 01-00 is picked and
                // 0100 is expected.
                co_return PickedContact{QStringLiteral("علي"), {QStringLiteral("01-00")}, {}};
            });
        } else if (picker == QLatin1String("cancel")) {
            f.people->setContactPicker([]() -> QCoro::Task<std::optional<PickedContact>> { co_return std::nullopt; });
        } else if (picker == QLatin1String("fail")) {
            f.people->setContactPicker([]() -> QCoro::Task<std::optional<PickedContact>> {
                throw std::runtime_error("picker crashed");
                // Never reached, but it must stay: the co_return makes this lambda a coroutine, so
                // the exception is carried by the task instead of leaving the call directly.
                co_return std::nullopt;
            });
        }

        // Waiting this way keeps events running, which the dialog's posted answer needs in order
        // to arrive.
        const std::optional<QVariantMap> result = QCoro::waitFor(f.people->pickContactTask());

        QCOMPARE(asked, dialogs);
        QCOMPARE(fake->requests, requests);
        if (noticeTitle.isEmpty()) {
            QVERIFY(!AppSnackbar::instance().isShowing());
        } else {
            QVERIFY(AppSnackbar::instance().isShowing());
            QCOMPARE(AppSnackbar::instance().title(), noticeTitle);
            QVERIFY(!AppSnackbar::instance().atBottom());
            QCOMPARE(AppSnackbar::instance().textColor(), QColor(Qt::white));
            // The title tells the two notices apart: the refusal is a warning in orange, the
            // picker's failure an error in red. Position and text colour are the same for both.
            if (noticeTitle == QStringLiteral("تنبيه")) {
                QCOMPARE(AppSnackbar::instance().message(), PeopleController::kPermissionRefused);
                QCOMPARE(AppSnackbar::instance().backgroundColor(), QColor(0xFF, 0x98, 0x00));
            } else {
                QCOMPARE(AppSnackbar::instance().message(), PeopleController::kPickerFailed);
                QCOMPARE(AppSnackbar::instance().backgroundColor(), QColor(0xEF, 0x44, 0x44));
            }
        }
        // An empty phone in the row stands for no result at all, whether by refusal, cancelling or
        // failure, and not for a contact without a number.
        if (pickedPhone.isEmpty()) {
            QVERIFY(!result);
        } else {
            QVERIFY(result);
            QCOMPARE(result->value(QStringLiteral("name")).toString(), QStringLiteral("علي"));
            QCOMPARE(result->value(QStringLiteral("phone")).toString(), pickedPhone);
        }
    }

    void pickContactOnThisSystemEndsInRefusalNotice()
    {
        // The program's own permission layer never grants the phone book.
        Fixture f;
        f.startPeople();
        // cleanup() clears the handler after each test, so the program's own one is put in place
        // by name here.
        QVERIFY(platform::Platform::registerPlugin(QStringLiteral("PermissionHandler")));
        // The answer is given inside the signal itself, before it returns. The controller must
        // accept an answer this early as well as the delayed one in pickContactPaths.
        connect(f.people, &PeopleController::contactPermissionRequested, f.people,
                [people = f.people] { people->answerContactPermission(true); });
        QSignalSpy picked(f.people, &PeopleController::contactPicked);

        f.people->pickContact();

        QTRY_VERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QCOMPARE(AppSnackbar::instance().message(), PeopleController::kPermissionRefused);
        // Checked only after the notice has appeared, when the path has reached its end, so a zero
        // count is not merely a signal still to come.
        QCOMPARE(picked.count(), 0);
    }

    void pickedContactReachesTheScreen()
    {
        Fixture f;
        f.startPeople();
        auto permissions = std::make_unique<FakePermissions>();
        // Set before the handler is handed over, since this test keeps no pointer to it
        // afterwards.
        permissions->current = Status::Granted;
        platform::Platform::setPermissionHandler(std::move(permissions));
        f.people->setContactPicker([]() -> QCoro::Task<std::optional<PickedContact>> {
            co_return PickedContact{QStringLiteral("نور"), {QStringLiteral("(010) 55")}, {}};
        });
        QSignalSpy picked(f.people, &PeopleController::contactPicked);

        // The screen's entry point returns at once and delivers the contact by signal, unlike
        // pickContactTask(), whose result is awaited. The test therefore polls for the signal.
        f.people->pickContact();

        QTRY_COMPARE(picked.count(), 1);
        const QVariantMap map = picked.first().first().toMap();
        QCOMPARE(map.value(QStringLiteral("name")).toString(), QStringLiteral("نور"));
        // The brackets and the space are removed on this path too: (010) 55 arrives as 01055.
        QCOMPARE(map.value(QStringLiteral("phone")).toString(), QStringLiteral("01055"));
    }
};

// The test class is declared in this source file with Q_OBJECT, so its generated moc code has to
// be included below, after the class is complete.
MERVATO_TEST_MAIN(TestPeopleController)
#include "tst_people_controller.moc"
