// What the date pickers may offer between their bounds.
#include "core/design_system/date_bounds.h"
#include "test_support.h"

using mervato::CalendarDay;
using mervato::DateBounds;
using mervato::DatePickerLogic;

namespace {
// Counts the days a grid really offers; a grid also carries cells of the neighbouring months,
// which are shown but not enabled.
int enabledCount(const QList<mervato::DayCell>& cells)
{
    // std::count_if returns the iterator's signed difference type; the cast brings it to the int
    // of the expected values it is compared with.
    return int(std::count_if(cells.cbegin(), cells.cend(), [](const auto& c) { return c.enabled; }));
}
} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row and reads its columns by name with QFETCH. The tests share no state: each builds
// its own bounds from literal dates.
class TestDateBounds : public QObject {
    Q_OBJECT
private slots:
    void normalisedEnds_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("expectedFirst");
        QTest::addColumn<QDate>("expectedLast");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no ends take the defaults")
            << QDate() << QDate() << QDate(1900, 1, 1) << QDate(2100, 12, 31) << false;
        QTest::newRow("given ends kept") << QDate(2000, 1, 1) << QDate(2100, 1, 1) << QDate(2000, 1, 1)
                                         << QDate(2100, 1, 1) << false;
        // QDate accepts years before 1, so the lower limit has to be applied by the bounds
        // themselves: 15 March of year -44 becomes 1 January of year 1, while the other end,
        // already in range, stays as given.
        QTest::newRow("years before 1 pulled in")
            << QDate(-44, 3, 15) << QDate(5, 1, 1) << QDate(1, 1, 1) << QDate(5, 1, 1) << false;
        // Each end is limited on its own: 1 June 12000 drops to 31 December 9999 and the first day
        // does not move.
        QTest::newRow("years after 9999 pulled in")
            << QDate(9990, 1, 1) << QDate(12000, 6, 1) << QDate(9990, 1, 1) << QDate(9999, 12, 31) << false;
        // Crossed ends are reported as given, neither swapped nor moved together; isEmpty() is
        // what tells that no day lies between them.
        QTest::newRow("first after last offers nothing")
            << QDate(2024, 5, 2) << QDate(2024, 5, 1) << QDate(2024, 5, 2) << QDate(2024, 5, 1) << true;
        // Both ends are inclusive, so equal ends still hold one day and are not empty.
        QTest::newRow("one day") << QDate(2024, 5, 1) << QDate(2024, 5, 1) << QDate(2024, 5, 1) << QDate(2024, 5, 1)
                                 << false;
    }
    void normalisedEnds()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, expectedFirst);
        QFETCH(QDate, expectedLast);
        QFETCH(bool, empty);
        const DateBounds b(first, last);
        QCOMPARE(b.first(), expectedFirst);
        QCOMPARE(b.last(), expectedLast);
        QCOMPARE(b.isEmpty(), empty);
        QVERIFY(b.first().year() >= 1);
        // In the crossed row 1 May 2024 is itself the last end, yet it is not enabled. With no day
        // to fall back on, clamp() answers with an invalid date, which callers have to check for.
        if (empty) {
            QVERIFY(b.years().isEmpty());
            QVERIFY(!b.clamp(QDate(2024, 5, 1)).isValid());
            QCOMPARE(enabledCount(b.monthGrid(2024, 5)), 0);
        }
    }

    void clamp_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("inside") << QDate(2024, 6, 15) << QDate(2024, 6, 15);
        // One day outside on either side is enough to be moved, and it moves to the nearest bound:
        // the first day here, the last day in the next row.
        QTest::newRow("before") << QDate(1999, 12, 31) << QDate(2000, 1, 1);
        QTest::newRow("after") << QDate(2100, 1, 2) << QDate(2100, 1, 1);
        // A missing date is replaced by the current day, which comes back unchanged as long as it
        // lies within the bounds of 2000 to 2100.
        QTest::newRow("no date means today") << QDate() << QDate::currentDate();
    }
    void clamp()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, expected);
        QCOMPARE(DateBounds(QDate(2000, 1, 1), QDate(2100, 1, 1)).clamp(date), expected);
    }

    void expiryPickerStartsAfterItsInitialDay()
    {
        // GIVEN an expiry picker from today, to start after its initial day
        const QDate today(2024, 5, 10);
        // The arguments are the two bounds, the initial day and the flag that asks for days after
        // it. With the flag set, first becomes the later of the given bound and the initial day
        // plus one, here 11 May.
        const DateBounds b = DateBounds::forPicker(today, QDate(2100, 1, 1), today, true);
        // THEN the first day offered is tomorrow, and today is not offered
        QCOMPARE(b.first(), QDate(2024, 5, 11));
        QVERIFY(!b.contains(today));
        const auto cells = b.monthGrid(2024, 5);
        for (const auto& cell : cells)
            QCOMPARE(cell.enabled, cell.inMonth && cell.date >= QDate(2024, 5, 11));
        // 11 to 31 May, both included, is 31 - 11 + 1 = 21 days.
        QCOMPARE(enabledCount(cells), 21);
        // AND a stored day before the bounds opens on the first allowed day
        QCOMPARE(b.clamp(QDate(2023, 1, 1)), QDate(2024, 5, 11));
    }

    void afterInitialOnTheLastDayLeavesNothing()
    {
        // The day after the initial one is 2 January 2100, already past the last bound, so the
        // ends cross and even the last day itself is no longer offered.
        const DateBounds b = DateBounds::forPicker(QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2100, 1, 1), true);
        QVERIFY(b.isEmpty());
        QVERIFY(!b.contains(QDate(2100, 1, 1)));
        QVERIFY(!b.containsMonth(2100, 1));
    }

    void afterInitialDoesNotWidenBounds()
    {
        // An initial day long before the first bound keeps the first bound.
        const DateBounds b = DateBounds::forPicker(QDate(2024, 1, 1), QDate(2025, 1, 1), QDate(2010, 1, 1), true);
        // The day after the initial one is 2 January 2010; the given first bound is later, so it
        // wins.
        QCOMPARE(b.first(), QDate(2024, 1, 1));
    }

    void monthGrid_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("firstCell");
        QTest::addColumn<int>("daysInMonth");
        // 1 February 2024 is a Thursday, so the week that starts on Saturday begins five days
        // earlier, on 27 January.
        QTest::newRow("leap February") << 2024 << 2 << QDate(2024, 1, 27) << 29;
        QTest::newRow("common February") << 2023 << 2 << QDate(2023, 1, 28) << 28;
        // The 1st is itself a Saturday, so no cell comes before it and all 42 - 30 = 12 spare
        // cells fall after the month.
        QTest::newRow("month starting on Saturday") << 2024 << 6 << QDate(2024, 6, 1) << 30;
        // 2100 divides by 100 but not by 400, so its February has 28 days.
        QTest::newRow("century not leap") << 2100 << 2 << QDate(2100, 1, 30) << 28;
    }
    void monthGrid()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QDate, firstCell);
        QFETCH(int, daysInMonth);
        // The bounds cover each month of the table in full, so the enabled count must equal the
        // length of the month.
        const auto cells = DateBounds(QDate(1900, 1, 1), QDate(2100, 12, 31)).monthGrid(year, month);
        // Six full weeks of seven days, whatever the month's length or first weekday, so the grid
        // keeps its size from month to month.
        QCOMPARE(cells.size(), 42);
        QCOMPARE(cells.first().date, firstCell);
        QCOMPARE(cells.first().date.dayOfWeek(), int(Qt::Saturday));
        QCOMPARE(enabledCount(cells), daysInMonth);
        // Starts at 1 because each cell is compared with the one before it: the days run on
        // without a gap or a repeat across the month's edges.
        for (int i = 1; i < cells.size(); ++i)
            QCOMPARE(cells.at(i - 1).date.addDays(1), cells.at(i).date);
        for (const auto& cell : cells)
            QVERIFY(!cell.enabled || (cell.inMonth && cell.date.isValid()));
    }

    void monthGridOfTheFirstYearOffersNoDayBeforeIt()
    {
        // The first end is pulled up to 1 January of year 1, a Monday. A grid that starts on
        // Saturday therefore has two cells before it, which must not be enabled.
        const DateBounds b(QDate(-10, 1, 1), QDate(3, 1, 1));
        const auto cells = b.monthGrid(1, 1);
        QCOMPARE(cells.size(), 42);
        for (const auto& cell : cells)
            QVERIFY(!cell.enabled || cell.date.year() >= 1);
        QCOMPARE(enabledCount(cells), 31);
        QVERIFY(!b.hasPreviousMonth(1, 1));
        // QDate has no year 0: the year before 1 is -1. A month of year 0 therefore cannot be laid
        // out, and its grid comes back empty instead of with 42 disabled cells.
        QVERIFY(!b.containsYear(0));
        QVERIFY(!b.containsMonth(0, 12));
        QVERIFY(b.monthGrid(0, 1).isEmpty());
        QCOMPARE(b.years().first(), 1);
    }

    void partialMonthAtTheBounds()
    {
        const DateBounds b(QDate(2024, 2, 10), QDate(2024, 2, 20));
        const auto cells = b.monthGrid(2024, 2);
        // 10 to 20 February, both included, is 11 days. The neighbouring months hold no allowed
        // day, so navigation stops on both sides.
        QCOMPARE(enabledCount(cells), 11);
        QVERIFY(!b.hasPreviousMonth(2024, 2));
        QVERIFY(!b.hasNextMonth(2024, 2));
        QCOMPARE(enabledCount(b.monthGrid(2024, 3)), 0);
    }

    void monthNavigation_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("first month") << 2000 << 1 << false << true;
        QTest::newRow("inside") << 2050 << 6 << true << true;
        // The next month crosses into a new year, and January 2100 holds a single allowed day, the
        // last bound itself. One day is enough to make a month reachable.
        QTest::newRow("month before the last") << 2099 << 12 << true << true;
        QTest::newRow("last month") << 2100 << 1 << true << false;
    }
    void monthNavigation()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        const DateBounds b(QDate(2000, 1, 1), QDate(2100, 1, 1));
        QCOMPARE(b.hasPreviousMonth(year, month), previous);
        QCOMPARE(b.hasNextMonth(year, month), next);
    }

    void allowedMonthsAndYears()
    {
        // Each end leaves just one day in its month, 30 November and 1 March, and both months
        // still count as allowed.
        const DateBounds b(QDate(2023, 11, 30), QDate(2025, 3, 1));
        // Twelve flags with January at index 0, so November and December are at 10 and 11.
        QCOMPARE(b.allowedMonths(2023),
                 (QList<bool>{false, false, false, false, false, false, false, false, false, false, true, true}));
        QCOMPARE(b.allowedMonths(2024), QList<bool>(12, true));
        QCOMPARE(b.allowedMonths(2025),
                 (QList<bool>{true, true, true, false, false, false, false, false, false, false, false, false}));
        // A year outside the bounds still gets all twelve flags, so a caller can index them by
        // month without checking the size.
        QCOMPARE(b.allowedMonths(2026), QList<bool>(12, false));
        QCOMPARE(b.years(), (QList<int>{2023, 2024, 2025}));
        QVERIFY(!b.containsYear(2022));
        QVERIFY(b.containsYear(2025));
    }

    void nextRange_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("tapped");
        QTest::addColumn<QDate>("newStart");
        QTest::addColumn<QDate>("newEnd");
        const QDate d5(2024, 5, 5), d9(2024, 5, 9), d1(2024, 5, 1);
        // A null end marks a range that is still open. Whether the tap closes it or starts a new
        // one depends on that and on whether the tapped day comes before the start.
        QTest::newRow("first tap starts") << QDate() << QDate() << d5 << d5 << QDate();
        QTest::newRow("second tap ends") << d5 << QDate() << d9 << d5 << d9;
        QTest::newRow("same day is a one-day range") << d5 << QDate() << d5 << d5 << d5;
        QTest::newRow("tap before the start restarts") << d5 << QDate() << d1 << d1 << QDate();
        QTest::newRow("tap after a finished range restarts") << d5 << d9 << d1 << d1 << QDate();
    }
    void nextRange()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, tapped);
        QFETCH(QDate, newStart);
        QFETCH(QDate, newEnd);
        const auto [s, e] = DateBounds::nextRange(start, end, tapped);
        QCOMPARE(s, newStart);
        QCOMPARE(e, newEnd);
    }

    void qmlSideSpeaksLocalMidnights()
    {
        DatePickerLogic logic;
        // The time of day is there to be dropped: 15:30 must not shift the day or show up in the
        // results.
        const QDateTime first = QDateTime(QDate(2024, 5, 10), QTime(15, 30));
        const QDateTime last = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        const QVariantMap b = logic.bounds(first, last, first, true);
        // startOfDay() gives the first moment of the day in local time, which also holds on days
        // when a clock change skips midnight.
        QCOMPARE(b.value("first").toDateTime(), QDate(2024, 5, 11).startOfDay());
        QCOMPARE(b.value("empty").toBool(), false);
        const QVariantList grid = logic.monthGrid(2024, 5, b.value("first").toDateTime(), last);
        QCOMPARE(grid.size(), 42);
        const CalendarDay cell = grid.at(16).value<CalendarDay>(); // Saturday 27 April + 16 days
        QCOMPARE(cell.date, QDate(2024, 5, 13).startOfDay());
        QCOMPARE(cell.day, 13);
        QVERIFY(cell.enabled);
        // Cell 13 is 10 May, one day before the adjusted first bound, so it is present but
        // disabled; cell 14 is 11 May and is the first enabled one.
        QCOMPARE(grid.at(13).value<CalendarDay>().date, QDate(2024, 5, 10).startOfDay());
        QVERIFY(!grid.at(13).value<CalendarDay>().enabled);
        QVERIFY(grid.at(14).value<CalendarDay>().enabled);
    }

    void namesInArabic()
    {
        QCOMPARE(DatePickerLogic::monthNames().size(), 12);
        QCOMPARE(DatePickerLogic::monthNames().first(), QStringLiteral("يناير"));
        QCOMPARE(DatePickerLogic::monthTitle(2024, 3), QStringLiteral("مارس 2024"));
        // The argument is the weekday to start from, so a list that starts on Saturday has to end
        // on Friday, in step with the grid's columns.
        const QStringList days = DatePickerLogic::weekdayNames(Qt::Saturday);
        QCOMPARE(days.first(), QStringLiteral("سبت"));
        QCOMPARE(days.last(), QStringLiteral("جمعة"));
        // Dates that do not exist give an invalid result instead of rolling over: 29 February 2023
        // does not become 1 March.
        QVERIFY(!DatePickerLogic::dateOf(0, 1, 1).isValid());
        QVERIFY(!DatePickerLogic::dateOf(2023, 2, 29).isValid());
        QCOMPARE(DatePickerLogic::dateOf(2024, 2, 29), QDate(2024, 2, 29).startOfDay());
    }
};

MERVATO_TEST_MAIN(TestDateBounds)
#include "tst_date_bounds.moc"
