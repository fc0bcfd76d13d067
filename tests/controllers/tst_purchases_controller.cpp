// The purchases history on a real database: loading with supplier names,
// the names following the people directory, search by id and supplier
// name after the typing pause, the date filters (weeks start on Saturday),
// the two tabs and the four figures, the "show deleted" reload, the reads
// of one purchase, the previous balance its documents print, and the
// reloads of the other controllers after a write.
#include "people_fixture.h"
#include "presentation/inventory/category_controller.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QSignalSpy>

using namespace mervato;
using peopletest::Fixture;
using peopletest::labelsOf;

namespace peopletest {

// Stand-ins for the account pages, known to the registry by class name.
class SupplierDetailsController : public QObject {
    Q_OBJECT
public:
    // Shows which of several registered pages were reached and how often, as each instance keeps
    // its own count.
    int fetches = 0;
    Q_INVOKABLE void fetchData() { ++fetches; }
};

// A refresh has to reach an open customer's page as well as a supplier's, hence a second class
// with the same callable method.
class CustomerDetailsController : public QObject {
    Q_OBJECT
public:
    int fetches = 0;
    Q_INVOKABLE void fetchData() { ++fetches; }
};

} // namespace peopletest

namespace {

// Builds a purchase without storing it. The label goes into the invoice number, so lists can be
// compared by readable names. By default it is a cash purchase with nothing recorded as paid and
// no supplier, so tests about figures must pass the paid amount themselves.
PurchaseModel purchase(const QString& label, const QDateTime& when, double total = 100,
                       const QString& paymentType = codes::kPaymentCash, double paid = 0)
{
    PurchaseModel p;
    p.invoiceNumber = label;
    p.date = when;
    p.total = total;
    p.paymentType = paymentType;
    p.amountPaid = paid;
    return p;
}

// A local time, noon unless told otherwise, which keeps it clear of both ends of the day. Tests
// about the edges give the time in full.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Purchases around the week of Saturday 2024-05-04.
void addDatedPurchases(Fixture& f)
{
    // The first and the last second of the Saturday. Together with the neighbours one second
    // before and one second after, they catch a filter that drops an end of the day or takes in
    // too much.
    f.addPurchase(purchase("sat-start", at(2024, 5, 4, 0, 0, 0)));
    f.addPurchase(purchase("sat-end", at(2024, 5, 4, 23, 59, 59)));
    f.addPurchase(purchase("fri-before", at(2024, 5, 3, 23, 59, 59)));
    f.addPurchase(purchase("sun", at(2024, 5, 5, 0, 0, 0)));
    f.addPurchase(purchase("fri-after", at(2024, 5, 10)));
    f.addPurchase(purchase("june", at(2024, 6, 15)));
    // The same day and month as the Saturday, one year earlier, so a filter that compares the
    // month or the day without the year would wrongly keep it.
    f.addPurchase(purchase("last-year", at(2023, 5, 4)));
    f.addPurchase(purchase("sat-before", at(2024, 4, 27, 10)));
}

// Takes the list by value and returns the sorted copy, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Each test fills a Fixture of its own and then starts the history, so the first load sees the
// prepared rows. Changes made after that have to be brought in by a fetch, a signal or a setting,
// and this is what several of the tests are about.
class TestPurchasesController : public QObject {
    Q_OBJECT

private slots:
    // ---- loading ---------------------------------------------------------------------------
    void loadsNewestFirstWithSupplierNames()
    {
        Fixture f;
        const PersonModel nour = f.addSupplier(QStringLiteral("النور"));
        const PersonModel gone = f.addSupplier(QStringLiteral("مورد مؤرشف"));
        testsupport::doneValue(QCoro::waitFor(f.database->deletePerson(*gone.id)));
        // A customer shares the people directory with the suppliers, and must not turn up among
        // the supplier names counted below.
        f.addCustomer(QStringLiteral("عميل"));
        PurchaseModel older = purchase("older", at(2024, 1, 1));
        older.supplierId = nour.id;
        f.addPurchase(older);
        f.addPurchase(purchase("newer", at(2024, 2, 1)));
        // Given the latest date on purpose: if archived rows were loaded, this one would come
        // first in the list.
        f.addPurchase(purchase("archived", at(2024, 3, 1)), true);

        f.startPurchases();

        // Archived purchases stay out while the setting is off.
        QCOMPARE(labelsOf(f.purchases->allPurchases()), (QStringList{"newer", "older"}));
        QCOMPARE(labelsOf(f.purchases->activePurchases()), (QStringList{"newer", "older"}));
        QVERIFY(f.purchases->returnedPurchases().isEmpty());
        // Only live suppliers are named.
        QCOMPARE(f.purchases->supplierNames().size(), 1);
        QCOMPARE(f.purchases->supplierNames().value(*nour.id), QStringLiteral("النور"));
        // Takes a QVariant, the form in which an optional supplier id reaches it from the screens.
        QCOMPARE(f.purchases->supplierNameOf(QVariant::fromValue(*nour.id)), QStringLiteral("النور"));
        // The keys are the ids as text, because a QVariantMap cannot have numbers as keys.
        QCOMPARE(f.purchases->supplierNamesVariant().value(QString::number(*nour.id)).toString(),
                 QStringLiteral("النور"));
        QCOMPARE(f.purchases->filterType(), QStringLiteral("all"));
        QVERIFY(!f.purchases->selectedDate());
        QVERIFY(!f.purchases->isLoading());
    }

    void supplierNamesFollowThePeopleDirectory()
    {
        Fixture f;
        f.startPurchases();
        // Starting the history has brought the people directory into being as well, which the
        // reloads below depend on.
        QVERIFY(f.people);
        PurchaseModel p = purchase("p", at(2024, 1, 1));
        const PersonModel s = f.addSupplier(QStringLiteral("قديم"));
        p.supplierId = s.id;
        f.addPurchase(p);
        // The purchase was stored after the history had started, so it has to be fetched before
        // the search below can find it.
        QCoro::waitFor(f.purchases->fetchPurchasesTask());

        // A rename reaches the history through the directory's reload alone.
        f.exec(QStringLiteral("UPDATE persons SET name = ? WHERE id = ?"),
               {QStringLiteral("Modern Trade"), QVariant::fromValue(*s.id)});
        // The rename was plain SQL and told nobody. The history is not fetched again here, so a
        // new name in it must come from the directory's own reload.
        QCoro::waitFor(f.people->fetchPeopleTask());
        QCOMPARE(f.purchases->supplierNames().value(*s.id), QStringLiteral("Modern Trade"));
        f.purchases->setSearchQuery(QStringLiteral("modern"));
        // Applies the query at once instead of waiting for the typing pause. Finding "modern" in
        // "Modern Trade" also shows that the search works on the new name and not on one kept from
        // the first load.
        f.purchases->filterPurchases();
        QCOMPARE(labelsOf(f.purchases->activePurchases()), QStringList{"p"});

        // So does a new supplier, and after the directory is made anew.
        ServiceRegistry::instance().dispose<PeopleController>();
        // Asking the registry makes a new directory and replaces the fixture's pointer to the
        // disposed one. The history must follow the new object, as a connection to the old one
        // ended with it.
        f.people = ServiceRegistry::instance().find<PeopleController>();
        const PersonModel added = f.addSupplier(QStringLiteral("جديد"));
        QCoro::waitFor(f.people->fetchPeopleTask());
        QCOMPARE(f.purchases->supplierNames().value(*added.id), QStringLiteral("جديد"));
        QCOMPARE(f.purchases->supplierNames().size(), 2);
    }

    // ---- search -------------------------------------------------------------------------------
    void searchMatchesIdAndSupplierName_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty keeps all") << "" << QStringList{"id12", "id112", "id120", "id7", "id8", "id9"};
        // Three purchases match by their ids. The fourth, id7, matches because its supplier's name
        // ends in 12, so one query looks in both places.
        QTest::newRow("digits in ids and names") << "12" << QStringList{"id12", "id112", "id120", "id7"};
        // Matches "Big Shop" only if the spaces around the query are dropped and capitals are
        // ignored.
        QTest::newRow("trimmed, capitals in supplier name") << "  SHOP " << QStringList{"id8"};
        QTest::newRow("arabic supplier name") << QStringLiteral("الأمل") << QStringList{"id9"};
        // The supplier's invoice number is not searched.
        QTest::newRow("invoice number") << "INV-55" << QStringList{};
        QTest::newRow("no match") << "999" << QStringList{};
    }

    void searchMatchesIdAndSupplierName()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        Fixture f;
        // The names are chosen so that each query has one reason to match: digits in a name, Latin
        // letters with capitals, and an Arabic word.
        const PersonModel twelve = f.addSupplier(QStringLiteral("مورد 12"));
        const PersonModel shop = f.addSupplier(QStringLiteral("Big Shop"));
        const PersonModel amal = f.addSupplier(QStringLiteral("شركة الأمل"));
        const QList<std::pair<qint64, std::optional<qint64>>> wanted{
            {12, std::nullopt}, {112, std::nullopt}, {120, std::nullopt}, {7, twelve.id}, {8, shop.id}, {9, amal.id}};
        // The database gives out ids of its own, so each row is stored first and then renumbered.
        // It is parked at 1000 above the wanted id (12 becomes 1012) until all six rows exist.
        for (const auto& [id, supplier] : wanted) {
            PurchaseModel p = purchase(QStringLiteral("id%1").arg(id), at(2024, 1, 1));
            p.supplierId = supplier;
            // Only this purchase gets the number that the "INV-55" query looks for, so an empty
            // result there means that invoice numbers were passed over.
            if (id == 8)
                p.invoiceNumber = QStringLiteral("INV-55");
            const PurchaseModel stored = f.addPurchase(p);
            f.renumberPurchase(*stored.id, id + 1000);
        }
        // Ids in place only after all rows exist, so none collide.
        for (const auto& [id, supplier] : wanted)
            f.renumberPurchase(id + 1000, id);
        f.startPurchases();

        f.purchases->setSearchQuery(query);
        f.purchases->filterPurchases();
        QStringList shown;
        for (const PurchaseModel& p : f.purchases->activePurchases())
            shown << QStringLiteral("id%1").arg(*p.id);
        // Every purchase has the same date, so the order among them is not part of what is tested
        // and both lists are sorted first.
        QCOMPARE(sorted(shown), sorted(expected));
    }

    void searchAppliesAfterTheTypingPause()
    {
        Fixture f;
        f.addPurchase(purchase("a", at(2024, 1, 1)));
        f.addPurchase(purchase("b", at(2024, 1, 2)));
        f.startPurchases();
        // Set up after the first load, so the change signalled by loading is not counted.
        QSignalSpy filtered(f.purchases, &PurchasesController::activePurchasesChanged);

        // Two settings in a row stand for two keystrokes. The second has to restart the wait, or
        // the list would be filtered twice.
        f.purchases->setSearchQuery(QStringLiteral("x"));
        f.purchases->setSearchQuery(QStringLiteral("xy"));
        // Not at the keystroke…
        QCOMPARE(f.purchases->activePurchases().size(), 2);
        QCOMPARE(filtered.count(), 0);
        // …but once typing pauses, and once for both keystrokes.
        QTRY_VERIFY(f.purchases->activePurchases().isEmpty());
        // Lets a second signal that is already queued arrive before the count is checked, which
        // would otherwise pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(filtered.count(), 1);
    }

    // ---- date filters ----------------------------------------------------------------------------
    void weekStartsOnSaturday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        // 2024-05-04 is a Saturday.
        for (int i = 0; i < 7; ++i) {
            // Runs from Saturday the 4th to Friday the 10th. All seven days must give the 4th, so
            // the Saturday is its own start and the Friday still belongs to it.
            const QDate day(2024, 5, 4 + i);
            QTest::newRow(qPrintable(day.toString(Qt::ISODate))) << day << QDate(2024, 5, 4);
        }
        // One day earlier than the loop's first day and already a week further back: Friday the
        // 3rd belongs to Saturday 27 April.
        QTest::newRow("friday before") << QDate(2024, 5, 3) << QDate(2024, 4, 27);
        // 2 January 2025 is a Thursday, five days after its Saturday, so the start falls on 28
        // December of the year before.
        QTest::newRow("across a year") << QDate(2025, 1, 2) << QDate(2024, 12, 28);
    }

    void weekStartsOnSaturday()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        QCOMPARE(datefilter::weekStart(today), start);
    }

    void dateFilters_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("key");
        // An invalid date stands for an argument that is left out, and is turned into an empty
        // QVariant before the call.
        QTest::addColumn<QDate>("day"); // invalid: none
        QTest::addColumn<QDate>("from"); // invalid: no range
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");

        const QDate saturday(2024, 5, 4);
        const QDate none;
        // Newest first, the order in which the history lists them. The expected lists are compared
        // without sorting, so each filter must keep this order.
        const QStringList all{"june",      "fri-after",  "sun",        "sat-end",
                              "sat-start", "fri-before", "sat-before", "last-year"};
        // The week has a start and no end: it holds everything from Saturday's midnight on, even
        // the purchase of 15 June.
        const QStringList thisWeek{"june", "fri-after", "sun", "sat-end", "sat-start"};

        QTest::newRow("all") << saturday << "all" << none << none << none << all;
        // A later purchase (next month) stays in the week.
        QTest::newRow("week on its saturday") << saturday << "week" << none << none << none << thisWeek;
        // Friday the 10th is the last day of the same week, so the result equals that of its
        // Saturday.
        QTest::newRow("week on its friday") << QDate(2024, 5, 10) << "week" << none << none << none << thisWeek;
        // With today on Friday the 3rd, the week starts on 27 April. That takes in both the
        // purchase of that Saturday and the one from the last second of the 3rd.
        QTest::newRow("week from the saturday before")
            << QDate(2024, 5, 3) << "week" << none << none << none
            << QStringList{"june", "fri-after", "sun", "sat-end", "sat-start", "fri-before", "sat-before"};
        QTest::newRow("day") << saturday << "day" << saturday << none << none << QStringList{"sat-end", "sat-start"};
        // The key is taken over, but without a day there is nothing to compare with, so all
        // purchases stay. The range without dates in the last row behaves alike.
        QTest::newRow("day without a day") << saturday << "day" << none << none << none << all;
        // Any day of the month will do, here the 20th. Month and year must both agree: the
        // purchase of 4 May 2023 stays out.
        QTest::newRow("month") << saturday << "month" << QDate(2024, 5, 20) << none << none
                               << QStringList{"fri-after", "sun", "sat-end", "sat-start", "fri-before"};
        // The day given is 31 December, yet the purchase of May 2023 is found, since the year
        // alone counts.
        QTest::newRow("year") << saturday << "year" << QDate(2023, 12, 31) << none << none << QStringList{"last-year"};
        // One day: both of its ends kept, the next midnight dropped.
        QTest::newRow("range of one day")
            << saturday << "custom_range" << none << saturday << saturday << QStringList{"sat-end", "sat-start"};
        // The last day counts up to its final second, so the purchase of 3 May at 23:59:59 is
        // kept, and the one a second later is not.
        QTest::newRow("range over a week") << saturday << "custom_range" << none << QDate(2024, 4, 27)
                                           << QDate(2024, 5, 3) << QStringList{"fri-before", "sat-before"};
        // From the 5th to the 4th is read as from the 4th to the 5th. Taken literally, such a
        // range would be empty.
        QTest::newRow("range picked backwards") << saturday << "custom_range" << none << QDate(2024, 5, 5) << saturday
                                                << QStringList{"sun", "sat-end", "sat-start"};
        QTest::newRow("range without a range") << saturday << "custom_range" << none << none << none << all;
    }

    void dateFilters()
    {
        QFETCH(QDate, today);
        QFETCH(QString, key);
        QFETCH(QDate, day);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);

        Fixture f;
        // The fixture supplies the current day to the history. It is set before the start so that
        // the week is counted from the same day on whatever date the test runs.
        f.today = today;
        addDatedPurchases(f);
        f.startPurchases();
        QSignalSpy filtered(f.purchases, &PurchasesController::activePurchasesChanged);

        if (key == QLatin1String("custom_range"))
            f.purchases->filterPurchasesByDateRange(from, to);
        else
            f.purchases->filterPurchasesByDate(key, day.isValid() ? QVariant(day) : QVariant());

        QCOMPARE(f.purchases->filterType(), key);
        // "all" is the filter already in force at the start, so a signal is not asked for there.
        // The other keys must give exactly one, as a second would make the screen redraw for
        // nothing.
        if (key != QLatin1String("all"))
            QCOMPARE(filtered.count(), 1); // at once, no pause
        QCOMPARE(labelsOf(f.purchases->activePurchases()), expected);
    }

    void dateSettersClearEachOther()
    {
        Fixture f;
        f.startPurchases();
        // A day and a range exclude each other. This starts with a range, moves to a day and comes
        // back to a range, so both directions of the clearing are tried.
        f.purchases->filterPurchasesByDateRange(QDate(2024, 1, 1), QDate(2024, 1, 31));
        QVERIFY(f.purchases->selectedDateRange());
        QVERIFY(!f.purchases->selectedDate());
        QCOMPARE(f.purchases->rangeStartVariant().toDate(), QDate(2024, 1, 1));

        f.purchases->filterPurchasesByDate(QStringLiteral("day"), QDate(2024, 2, 2));
        QCOMPARE(f.purchases->filterType(), QStringLiteral("day"));
        QCOMPARE(*f.purchases->selectedDate(), QDate(2024, 2, 2));
        QVERIFY(!f.purchases->selectedDateRange());
        // The screen reads the variant form. It has to be null once the range is gone, or a picker
        // would open on the old date.
        QVERIFY(f.purchases->rangeStartVariant().isNull());

        f.purchases->filterPurchasesByDateRange(QDate(2024, 3, 1), QDate(2024, 3, 2));
        QVERIFY(!f.purchases->selectedDate());
        QVERIFY(f.purchases->selectedDateVariant().isNull());
    }

    // The chip the history highlights and the line telling the filter, as
    // the quick chips and the pickers set the filter (today is Saturday
    // 2024-05-04).
    void activeFilterChipAndLine_data()
    {
        QTest::addColumn<QString>("chip"); // a quick chip, or "" to set the filter below
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("day");
        // Used for a range, in which case the day column holds its start.
        QTest::addColumn<QDate>("rangeEnd");
        QTest::addColumn<QString>("filterType");
        // A day or month that has no quick chip of its own is shown under "pick_month", and such a
        // year under "pick_year".
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QString>("line");
        const QDate none;
        QTest::newRow("all") << "all"
                             << "" << none << none << "all"
                             << "all"
                             << "";
        QTest::newRow("today") << "today"
                               << "" << none << none << "day"
                               << "today"
                               << "عرض مشتريات يوم 4/5/2024";
        QTest::newRow("yesterday") << "yesterday"
                                   << "" << none << none << "day"
                                   << "yesterday"
                                   << "عرض مشتريات يوم 3/5/2024";
        QTest::newRow("week") << "week"
                              << "" << none << none << "week"
                              << "week"
                              << "عرض مشتريات هذا الأسبوع";
        QTest::newRow("month") << "month"
                               << "" << none << none << "month"
                               << "month"
                               << "عرض مشتريات شهر مايو 2024";
        QTest::newRow("year") << "year"
                              << "" << none << none << "year"
                              << "year"
                              << "عرض مشتريات سنة 2024";
        // A day left in place for two days is no longer today or yesterday.
        QTest::newRow("an older day") << ""
                                      << "day" << QDate(2024, 5, 2) << none << "day"
                                      << "pick_month"
                                      << "عرض مشتريات يوم 2/5/2024";
        // December 2023 is not the current month, so the picker's chip lights up in place of the
        // month chip.
        QTest::newRow("another month") << ""
                                       << "month" << QDate(2023, 12, 1) << none << "month"
                                       << "pick_month"
                                       << "عرض مشتريات شهر ديسمبر 2023";
        // Picked by hand, but it is the current month, so the quick chip lights up. The highlight
        // depends on the date that is set and not on the way it was set.
        QTest::newRow("this month, picked") << ""
                                            << "month" << QDate(2024, 5, 1) << none << "month"
                                            << "month"
                                            << "عرض مشتريات شهر مايو 2024";
        QTest::newRow("another year") << ""
                                      << "year" << QDate(2021, 1, 1) << none << "year"
                                      << "pick_year"
                                      << "عرض مشتريات سنة 2021";
        QTest::newRow("range") << ""
                               << "custom_range" << QDate(2024, 3, 1) << QDate(2024, 3, 9) << "custom_range"
                               << "custom_range"
                               << "المشتريات من 1/3/2024 إلى 9/3/2024";
        // A range of one day stays a range, though it covers today: it lights the range chip and
        // names both ends.
        QTest::newRow("range of one day") << ""
                                          << "custom_range" << QDate(2024, 5, 4) << QDate(2024, 5, 4) << "custom_range"
                                          << "custom_range"
                                          << "المشتريات من 4/5/2024 إلى 4/5/2024";
        // The filter type says "day", but no day is set and nothing is filtered out. The chip and
        // the line therefore tell what the list shows, which is everything.
        QTest::newRow("day without a day") << ""
                                           << "day" << none << none << "day"
                                           << "all"
                                           << "";
        // This chip needs a date from the picker first, so pressing it must leave the filter in
        // force as it is.
        QTest::newRow("picker chip sets nothing") << "pick_month"
                                                  << "" << none << none << "all"
                                                  << "all"
                                                  << "";
    }
    void activeFilterChipAndLine()
    {
        QFETCH(QString, chip);
        QFETCH(QString, key);
        QFETCH(QDate, day);
        QFETCH(QDate, rangeEnd);
        QFETCH(QString, filterType);
        QFETCH(QString, highlighted);
        QFETCH(QString, line);
        Fixture f;
        // Fixes which dates count as today, yesterday, this month and this year. The chips compare
        // with this day, so it has to be in place before they are read.
        f.today = QDate(2024, 5, 4);
        f.startPurchases();
        QSignalSpy changed(f.purchases, &PurchasesController::activeFilterChanged);
        if (!chip.isEmpty())
            f.purchases->applyQuickFilter(chip);
        else if (key == QLatin1String("custom_range"))
            f.purchases->filterPurchasesByDateRange(day, rangeEnd);
        else
            f.purchases->filterPurchasesByDate(key, day.isValid() ? QVariant(day) : QVariant());
        QCOMPARE(f.purchases->filterType(), filterType);
        QCOMPARE(f.purchases->activeFilterKey(), highlighted);
        QCOMPARE(f.purchases->activeFilterLabel(), line);
        // One signal for each real change of the filter, although chip and line both depend on it.
        // The row "day without a day" signals too, since its type changes even though the chip
        // does not.
        QCOMPARE(changed.count(), filterType == QLatin1String("all") ? 0 : 1);
    }

    // A JavaScript Date from the pickers is a local midnight; whatever its
    // time zone setting, the day meant is the local one.
    void pickedDatesAreLocalDays()
    {
        Fixture f;
        f.startPurchases();
        // Passed on in UTC below. In a zone two hours ahead, this midnight is 22:00 on 29 February
        // in UTC, so taking the date without converting back would pick the wrong month.
        const QDateTime localMidnight(QDate(2024, 3, 1), QTime(0, 0));
        f.purchases->filterPurchasesByDate(QStringLiteral("month"), localMidnight.toUTC());
        QCOMPARE(*f.purchases->selectedDate(), QDate(2024, 3, 1));
        // Both ends of a range go through the same conversion as a single date. If one were
        // missed, the range would start or end a day off in zones ahead of UTC.
        f.purchases->filterPurchasesByDateRange(QVariant(localMidnight.toUTC()),
                                                QVariant(QDateTime(QDate(2024, 3, 9), QTime(0, 0)).toUTC()));
        QCOMPARE(f.purchases->selectedDateRange()->start, QDate(2024, 3, 1));
        QCOMPARE(f.purchases->selectedDateRange()->end, QDate(2024, 3, 9));
        // Anything but dates clears the range.
        f.purchases->filterPurchasesByDateRange(QVariant(), QVariant(QStringLiteral("x")));
        QVERIFY(!f.purchases->selectedDateRange());
    }

    // ---- new purchase: the supplier picker ------------------------------------------------------------
    void supplierPickerListsSuppliersByName()
    {
        Fixture f;
        // Added in reverse order of the names, so the sorted result below cannot come from the
        // order of storing.
        const PersonModel zain = f.addSupplier(QStringLiteral("زين"));
        const PersonModel amal = f.addSupplier(QStringLiteral("أمل"));
        f.addCustomer(QStringLiteral("عميل"));
        f.startPurchases();
        // Waits for a complete reload, so that the choices are read from finished data.
        QCoro::waitFor(f.purchases->fetchPurchasesTask());
        const QVariantList choices = f.purchases->supplierChoices();
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices.at(0).value<SupplierChoice>().name, QStringLiteral("أمل"));
        QCOMPARE(choices.at(0).value<SupplierChoice>().id, *amal.id);
        QCOMPARE(choices.at(1).value<SupplierChoice>().name, QStringLiteral("زين"));

        // A choice reads the supplier afresh; an id without a row gives nothing.
        QSignalSpy chosen(f.purchases, &PurchasesController::supplierChosen);
        // The result tells whether a supplier was found, and the signal carries the person who was
        // read.
        QVERIFY(QCoro::waitFor(f.purchases->chooseSupplierTask(*zain.id)));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).value<PersonModel>().name, QStringLiteral("زين"));
        // An unknown id and no id at all both end without a signal, so nothing is opened for a
        // supplier that cannot be shown.
        QVERIFY(!QCoro::waitFor(f.purchases->chooseSupplierTask(987654)));
        QVERIFY(!QCoro::waitFor(f.purchases->chooseSupplierTask(std::nullopt)));
        QCOMPARE(chosen.count(), 1);
    }

    // The card of a purchase: its title and its short date.
    void purchaseCardTexts_data()
    {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("title");
        QTest::newRow("invoice number") << "N-7" << false << "فاتورة شراء N-7";
        // The id is not known until the row is stored, so the title holds a placeholder that the
        // test fills in later.
        QTest::newRow("no number: the id") << "" << false << "فاتورة شراء %1";
        QTest::newRow("archived") << "N-7" << true << "[ملغاة] فاتورة شراء N-7";
    }
    void purchaseCardTexts()
    {
        QFETCH(QString, invoiceNumber);
        QFETCH(bool, archived);
        QFETCH(QString, title);
        Fixture f;
        // Without this setting the archived purchase would not be loaded, and its row would find
        // an empty list.
        f.settings->toggleShowDeletedTransactions(true);
        PurchaseModel p = purchase(invoiceNumber, at(2026, 3, 5, 9));
        // An empty text in the row means that no number is stored at all. The field is optional,
        // so it is emptied instead of being given an empty string.
        if (invoiceNumber.isEmpty())
            p.invoiceNumber.reset();
        p.discount = 15;
        p.itemsCount = 4;
        const PurchaseModel stored = f.addPurchase(p, archived);
        f.startPurchases();
        QCoro::waitFor(f.purchases->fetchPurchasesTask());
        // An archived purchase is listed in the second tab together with the returned ones, so its
        // card is looked for in that tab's model.
        PurchaseListModel* list =
            archived ? f.purchases->returnedPurchasesModel() : f.purchases->activePurchasesModel();
        QCOMPARE(list->count(), 1);
        const QModelIndex row = list->index(0);
        // A title without an invoice number names the purchase by its id.
        const QString expected = title.contains(QLatin1String("%1")) ? title.arg(*stored.id) : title;
        QCOMPARE(row.data(PurchaseListModel::TitleRole).toString(), expected);
        // Day, month and year without leading zeros: 5 March 2026 is written 5/3/2026.
        QCOMPARE(row.data(PurchaseListModel::DateTextRole).toString(), QStringLiteral("5/3/2026"));
        QCOMPARE(row.data(PurchaseListModel::DiscountRole).toDouble(), 15.0);
        QCOMPARE(row.data(PurchaseListModel::ItemsCountRole).toLongLong(), 4);
        PurchaseModel none;
        // A new model has neither number nor id, and the title falls back to dashes instead of
        // reading an empty id.
        QCOMPARE(PurchaseListModel::titleOf(none), QStringLiteral("فاتورة شراء ---"));
    }

    // ---- tabs and figures --------------------------------------------------------------------------
    void tabsAndFigures()
    {
        Fixture f;
        // Set before the start, so the first load brings in the archived purchase and the tests of
        // both tabs have it.
        f.settings->toggleShowDeletedTransactions(true);
        f.addPurchase(purchase("cash", at(2024, 1, 1), 300, codes::kPaymentCash, 300));
        f.addPurchase(purchase("credit", at(2024, 1, 2), 500, codes::kPaymentCredit, 0));
        f.addPurchase(purchase("partial", at(2024, 1, 3), 1000, codes::kPaymentPartial, 400));
        // Its 999, like the 777 of the archived one below, would visibly upset each total it
        // slipped into.
        PurchaseModel returned = purchase("returned", at(2024, 1, 4), 999, codes::kPaymentCash, 999);
        returned.isReturn = true;
        f.addPurchase(returned);
        f.addPurchase(purchase("archived", at(2024, 1, 5), 777, codes::kPaymentCredit), true);

        f.startPurchases();

        QCOMPARE(labelsOf(f.purchases->activePurchases()), (QStringList{"partial", "credit", "cash"}));
        QCOMPARE(labelsOf(f.purchases->returnedPurchases()), (QStringList{"archived", "returned"}));
        QCOMPARE(f.purchases->purchasesCount(), 3);
        // 300 + 500 + 1000 from the first tab. The partial purchase counts with its full total
        // here and is split only in the figures for credit.
        QCOMPARE(f.purchases->totalPurchases(), 1800.0);
        // The partial purchase adds only what is left unpaid, and no cash.
        QCOMPARE(f.purchases->cashPurchases(), 300.0);
        // All 500 of the credit purchase, and from the partial one 1000 − 400 = 600.
        QCOMPARE(f.purchases->creditPurchases(), 500.0 + 600.0);
        QCOMPARE(f.purchases->activePurchasesModel()->count(), 3);
        // The screens read the same rows through the tabs' models.
        const PurchaseListModel* returnedTab = f.purchases->returnedPurchasesModel();
        QCOMPARE(returnedTab->count(), 2);
        QCOMPARE(returnedTab->data(returnedTab->index(0), PurchaseListModel::InvoiceNumberRole).toString(),
                 QStringLiteral("archived"));
        QVERIFY(returnedTab->data(returnedTab->index(0), PurchaseListModel::IsDeletedRole).toBool());
        QVERIFY(returnedTab->data(returnedTab->index(1), PurchaseListModel::IsReturnRole).toBool());
        // Gives the whole purchase for a row, in the same order as the roles: row 0 is the
        // archived one, row 1 the returned one.
        QCOMPARE(returnedTab->get(1).value<PurchaseModel>().total, 999.0);

        // The figures follow the filter.
        f.purchases->filterPurchasesByDate(QStringLiteral("day"), QDate(2024, 1, 3));
        QCOMPARE(f.purchases->purchasesCount(), 1);
        QCOMPARE(f.purchases->totalPurchases(), 1000.0);
        QCOMPARE(f.purchases->cashPurchases(), 0.0);
        // Only the partial purchase is left on this day. Its 400 paid do not show as cash, as the
        // line above confirms, so cash and credit need not add up to the total.
        QCOMPARE(f.purchases->creditPurchases(), 600.0);
        // A day without purchases has to bring the figures back to 0. Were they worked out for
        // filled lists alone, those of the day before would stay on the screen.
        f.purchases->filterPurchasesByDate(QStringLiteral("day"), QDate(2024, 1, 9));
        QCOMPARE(f.purchases->purchasesCount(), 0);
        QCOMPARE(f.purchases->totalPurchases(), 0.0);
        QCOMPARE(f.purchases->creditPurchases(), 0.0);
    }

    void showDeletedSettingReloads()
    {
        Fixture f;
        f.addPurchase(purchase("live", at(2024, 1, 1)));
        f.addPurchase(purchase("archived", at(2024, 1, 2)), true);
        f.startPurchases();
        QCOMPARE(labelsOf(f.purchases->allPurchases()), QStringList{"live"});
        // Made after the first load, so each count below stands for one reload caused by the
        // setting.
        QSignalSpy reloaded(f.purchases, &PurchasesController::allPurchasesChanged);

        // The test makes no fetch after this. The history has to notice the change of the setting
        // and read again, since the archived rows are not in memory.
        f.settings->toggleShowDeletedTransactions(true);
        QTRY_COMPARE(reloaded.count(), 1);
        // The signal for the list can come before the loading has finished altogether, so the rest
        // is waited for before the tabs are compared.
        f.settleLoads();
        QCOMPARE(labelsOf(f.purchases->allPurchases()), (QStringList{"archived", "live"}));
        QCOMPARE(labelsOf(f.purchases->returnedPurchases()), QStringList{"archived"});
        QCOMPARE(labelsOf(f.purchases->activePurchases()), QStringList{"live"});

        f.settings->toggleShowDeletedTransactions(false);
        // Two in all: each switch of the setting causes one reload, in either direction.
        QTRY_COMPARE(reloaded.count(), 2);
        f.settleLoads();
        QVERIFY(f.purchases->returnedPurchases().isEmpty());
    }

    // ---- one purchase ------------------------------------------------------------------------------
    void invoiceItemsAndSupplier()
    {
        Fixture f;
        const PersonModel s = f.addSupplier(QStringLiteral("مورد"), {}, 250);
        PurchaseModel p = purchase("p", at(2024, 1, 1));
        p.supplierId = s.id;
        const PurchaseModel stored = f.addPurchase(p);
        for (const QString& name : {QStringLiteral("سكر"), QStringLiteral("أرز")}) {
            PurchaseItemModel line;
            line.purchaseId = *stored.id;
            line.productName = name;
            line.quantity = 2;
            line.costPrice = 5;
            QVERIFY(!QCoro::waitFor(f.database->addPurchaseItem(line)).isFailed());
        }
        // Archives one of the two lines, so that the two readings below must differ: one line by
        // default, two when archived ones are asked for.
        f.exec(QStringLiteral("UPDATE purchase_items SET is_deleted = 1 WHERE product_name = ?"),
               {QStringLiteral("أرز")});
        testsupport::doneValue(QCoro::waitFor(f.database->deletePerson(*s.id)));
        f.startPurchases();

        const QList<PurchaseItemModel> live = QCoro::waitFor(f.purchases->getInvoiceItems(*stored.id));
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first().productName, QStringLiteral("سكر"));
        // The second argument asks for archived lines too, as is needed to show a purchase that
        // was archived with its lines.
        QCOMPARE(QCoro::waitFor(f.purchases->getInvoiceItems(*stored.id, true)).size(), 2);

        // An archived supplier is still found; no id or no row gives none.
        const std::optional<PersonModel> found = QCoro::waitFor(f.purchases->getSupplier(s.id));
        QVERIFY(found);
        // The balance is read along with the person. The documents need it for the previous
        // balance, even when the supplier has been archived since.
        QCOMPARE(found->balance, 250.0);
        QVERIFY(!QCoro::waitFor(f.purchases->getSupplier(std::nullopt)));
        QVERIFY(!QCoro::waitFor(f.purchases->getSupplier(99999)));

        // A failed read gives no lines rather than an error.
        f.exec(QStringLiteral("ALTER TABLE purchase_items RENAME TO purchase_items_away"));
        // The table has been renamed, so the query fails for certain. The caller gets an empty
        // list, the same as for a purchase without lines, and has no error to handle.
        QVERIFY(QCoro::waitFor(f.purchases->getInvoiceItems(*stored.id)).isEmpty());
        f.exec(QStringLiteral("ALTER TABLE purchase_items_away RENAME TO purchase_items"));
    }

    void previousBalanceOnDocuments_data()
    {
        QTest::addColumn<bool>("hasSupplier");
        // An invalid QVariant stands for a purchase that has no previous balance stored, which
        // differs from a stored 0.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QVariant>("expected");

        // Supplier balance 1000; purchase total 300 with 100 paid.
        QTest::newRow("stored value") << true << QVariant(640.0) << false << QVariant(640.0);
        // A stored 0 is an answer and has to be printed as such. Testing the value instead of its
        // presence would fall back to the calculation and print 800.
        QTest::newRow("stored zero") << true << QVariant(0.0) << false << QVariant(0.0);
        // The unpaid part is 300 − 100 = 200. The supplier's balance of 1000 already contains it,
        // so 1000 − 200 = 800 was owed before this purchase.
        QTest::newRow("balance less unpaid") << true << QVariant() << false << QVariant(800.0);
        // A return has lowered the balance by the same 200, so looking back means adding it: 1000
        // + 200 = 1200.
        QTest::newRow("return adds it back") << true << QVariant() << true << QVariant(1200.0);
        // Without a supplier no previous balance is printed, even though 640 is stored.
        QTest::newRow("no supplier") << false << QVariant(640.0) << false << QVariant();
    }

    void previousBalanceOnDocuments()
    {
        QFETCH(bool, hasSupplier);
        QFETCH(QVariant, stored);
        QFETCH(bool, isReturn);
        QFETCH(QVariant, expected);

        PurchaseModel p = purchase("p", at(2024, 1, 1), 300, codes::kPaymentPartial, 100);
        p.isReturn = isReturn;
        if (stored.isValid())
            p.previousBalance = stored.toDouble();
        // Stays empty for the row without a supplier. The calculation is static and takes all it
        // needs as arguments, so this test needs neither database nor fixture.
        std::optional<PersonModel> supplier;
        if (hasSupplier) {
            supplier = PersonModel{};
            supplier->id = 1;
            supplier->balance = 1000;
        }
        const std::optional<double> printed = PurchasesController::previousBalanceFor(p, supplier);
        // Presence is compared before the value, so that a missing balance and a balance of 0
        // cannot pass for each other.
        QCOMPARE(printed.has_value(), expected.isValid());
        if (printed)
            QCOMPARE(*printed, expected.toDouble());
    }

    // ---- reloads after a write ---------------------------------------------------------------------
    void refreshReachesRegisteredControllers()
    {
        Fixture f;
        auto& r = ServiceRegistry::instance();
        // Registers how to make the controller without making it. This is the case of a screen
        // that has not been opened yet when a purchase changes.
        r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
        // Two pages tagged with different suppliers, one page without a tag and one customer's
        // page: together they show whom a refresh for supplier 7 reaches and whom it leaves alone.
        auto* page7 = r.put(std::make_unique<peopletest::SupplierDetailsController>(), QStringLiteral("7"));
        auto* page8 = r.put(std::make_unique<peopletest::SupplierDetailsController>(), QStringLiteral("8"));
        auto* untagged = r.put(std::make_unique<peopletest::SupplierDetailsController>());
        auto* customerPage = r.put(std::make_unique<peopletest::CustomerDetailsController>());
        f.startPurchases();
        // Confirms that starting the history did not make the controller already, as otherwise the
        // check after the refresh would prove nothing.
        QVERIFY(!r.hasInstance<CategoryController>());
        QSignalSpy peopleReloaded(f.people, &PeopleController::suppliersChanged);
        QSignalSpy ownReload(f.purchases, &PurchasesController::allPurchasesChanged);

        f.purchases->refreshControllers(7);

        QCOMPARE(page7->fetches, 1);
        // The page of another supplier is left alone, because its figures cannot have changed
        // through a purchase from supplier 7.
        QCOMPARE(page8->fetches, 0);
        QCOMPARE(untagged->fetches, 1);
        QCOMPARE(customerPage->fetches, 1);
        // A registered controller without an instance is made by the request.
        QVERIFY(r.hasInstance<CategoryController>());
        // The directory reloads in its own time after the call has returned, so its signal is
        // waited for, while the calls to the pages could be checked at once.
        QTRY_COMPARE(peopleReloaded.count(), 1);
        f.settleLoads();
        // Refreshing the others does not reload the history itself. A write has to do that as a
        // step of its own.
        QCOMPARE(ownReload.count(), 0);

        // Without a supplier no tagged page is meant, so page 7 keeps its count of 1, while the
        // page without a tag is fetched again.
        f.purchases->refreshControllers(std::nullopt);
        QCOMPARE(page7->fetches, 1);
        QCOMPARE(untagged->fetches, 2);
    }
};

// As this source file defines classes with Q_OBJECT, the moc output is included at its end, once
// all of them are known to the compiler.
MERVATO_TEST_MAIN(TestPurchasesController)
#include "tst_purchases_controller.moc"
