// The one date filter of the four lists that narrow by date (the sales
// history, the purchases, the expenses and the vault), each chip tapped
// through its own controller with the clock of Cairo fixed at a night the
// clocks change: just after the spring night that lost an hour (Friday
// 2024-04-26 was 23 hours long) and late on the day after the autumn night
// that gained one (Thursday 2024-10-31 was 25 hours long). Every chip keeps
// whole calendar days, "أمس" the day before today, and its line names
// them; counted in hours, these chips land on the wrong day.
#include "core/registry/service_registry.h"
#include "presentation/common/date_filter.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "service_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>
#include <memory>
#include <set>

using namespace mervato;

namespace {

// A shop with one sale, one purchase, one expense and one vault entry at
// 00:30, 12:00 and 23:30 of every day from a month before `now` to the day
// after it (a time the night skipped is left out), and the four lists'
// controllers reading their time from `now`.
struct Shop : testsupport::ServiceFixture {
    // The controllers' clocks read this member through the shop's address, so they follow it if it
    // changes, and the shop must outlive them and stay where it is in memory.
    QDateTime now;
    // With the day after `now` included, 33 days are seeded: 27 March to 28 April for the spring
    // night, 1 October to 2 November for the autumn one. The days before a 30-day period and the
    // one after today are there to show a filter that reaches too far on either side.
    QDate firstDay;
    QDate lastDay;
    // The three controllers belong to the registry, which builds them from the factories given in
    // the constructor; these are borrowed pointers.
    SalesHistoryController* sales = nullptr;
    PurchasesController* purchases = nullptr;
    FinanceController* finance = nullptr;

    // Order matters: services first, then the stored entries, then the controllers, so that the
    // lists are read from a complete database and with the fixed clock.
    explicit Shop(const QDateTime& moment)
        : now(moment)
        , firstDay(moment.date().addDays(-31))
        , lastDay(moment.date().addDays(1))
    {
        auto& r = ServiceRegistry::instance();
        auto* settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
        r.put(std::make_unique<CurrencyService>(&store));
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);

        // Both ends are included. The times 00:30 and 23:30 lie half an hour from midnight, so a
        // limit that is one hour off takes in or loses an entry of a neighbouring day; noon gives
        // each day an entry that no clock change touches.
        for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
            for (const QTime& time : {QTime(0, 30), QTime(12, 0), QTime(23, 30)}) {
                const QDateTime at(day, time);
                // A skipped time may come back invalid or moved to another time, so both are
                // tested. In the spring shop this drops only 00:30 on 26 April; that day still has
                // its noon and 23:30 entries.
                if (!at.isValid() || at.time() != time)
                    continue;
                // Each write is awaited before the next. The amounts play no part in the checks,
                // which compare only days, chip keys and labels.
                testsupport::doneValue(
                    QCoro::waitFor(database->addSale(SaleModel{.date = at, .total = 100, .amountPaid = 100})));
                PurchaseModel purchase;
                purchase.date = at;
                purchase.total = 50;
                purchase.amountPaid = 50;
                purchase.paymentType = codes::kPaymentCash;
                testsupport::doneValue(QCoro::waitFor(database->addPurchase(purchase)));
                ExpenseModel expense;
                expense.title = QStringLiteral("كهرباء");
                expense.amount = 10;
                expense.date = at;
                expense.category = QStringLiteral("مرافق");
                testsupport::doneValue(QCoro::waitFor(database->addExpense(expense)));
                VaultTransactionModel entry;
                entry.title = QStringLiteral("إيداع");
                entry.amount = 20;
                entry.date = at;
                entry.type = QStringLiteral("add_cash");
                testsupport::doneValue(QCoro::waitFor(database->addTransaction(entry)));
            }
        }

        // Captures the shop and not a copy of the time; each call returns the current value of
        // `now`.
        const WallClock clock = [this] { return now; };
        // The factory sets the clock before it hands the controller over, so whoever finds the
        // controller gets one that already runs on the fixed time.
        r.lazyPut<SalesHistoryController>(
            [clock] {
                auto c = std::make_unique<SalesHistoryController>();
                c->setClock(clock);
                return c;
            },
            {}, true);
        r.lazyPut<PurchasesController>(
            [clock] {
                auto c = std::make_unique<PurchasesController>();
                c->setClock(clock);
                return c;
            },
            {}, true);
        r.lazyPut<FinanceController>(
            [clock] {
                auto c = std::make_unique<FinanceController>();
                c->setClock(clock);
                return c;
            },
            {}, true);
        sales = r.find<SalesHistoryController>();
        purchases = r.find<PurchasesController>();
        finance = r.find<FinanceController>();
        // Each round settles pending work and then waits up to five seconds for the purchases and
        // finance loads. On a timeout the macro returns from the constructor, so the sales load
        // below is not reached.
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!purchases->isLoading() && !finance->isLoading(), 5000);
        }
        // The sales list is not part of the wait above; awaiting its load here fills it before the
        // first chip is tapped.
        QCoro::waitFor(sales->loadSalesTask());
    }

    // The days the screen's list keeps after the chip; its chosen chip and
    // its line (the vault shows neither: its period's first and last day).
    struct Shown {
        // A set folds a day's three entries into one and sorts the days, so one entry is enough to
        // list a day: a filter starting at 23:00 the evening before would add that whole extra day
        // through its 23:30 entry.
        std::set<QDate> days;
        QString key;
        QString label;
    };

    // The three lists are read straight after the tap, so their filters must be applied by the
    // time the call returns; the vault reads its figures asynchronously and is waited for. Any
    // screen name other than the first three is taken as the vault.
    Shown tap(const QString& screen, const QString& chip)
    {
        Shown out;
        if (screen == QLatin1String("sales")) {
            sales->applyQuickFilter(chip);
            for (int i = 0; i < sales->filteredSales()->count(); ++i)
                out.days.insert(sales->filteredSales()->at(i).dateTime().date());
            out.key = sales->activeFilterKey();
            out.label = sales->activeFilterLabel();
        } else if (screen == QLatin1String("purchases")) {
            purchases->applyQuickFilter(chip);
            for (const PurchaseModel& p : purchases->activePurchases())
                out.days.insert(p.date.date());
            out.key = purchases->activeFilterKey();
            out.label = purchases->activeFilterLabel();
        } else if (screen == QLatin1String("expenses")) {
            finance->applyExpenseQuickFilter(chip);
            for (const ExpenseModel& e : finance->filteredExpenseList())
                out.days.insert(e.date.date());
            out.key = finance->expenseQuickFilterKey();
            out.label = finance->expenseFilterLabel();
        } else {
            // The spy is set up before the tap so that a signal sent during the call is counted
            // too. With no signal in five seconds, or no period dates, the result stays empty and
            // the caller's comparison of days fails.
            QSignalSpy read(finance, &FinanceController::vaultFiguresChanged);
            finance->filterQuickPeriod(chip);
            if (!QTest::qWaitFor([&read] { return read.count() > 0; }, 5000) || !finance->vaultStartDate()
                || !finance->vaultEndDate())
                return out;
            for (const VaultTransactionModel& e : finance->filteredTransactionList())
                out.days.insert(e.date.date());
            // The chip is echoed to satisfy the key check shared by all screens; after the early
            // return above it stays empty.
            out.key = chip;
            // The format must match the one the vault rows build in
            // chipsAcrossAClockChange_data(), since the two texts are compared as they are.
            out.label = QStringLiteral("%1 - %2").arg(finance->vaultStartDate()->date().toString(Qt::ISODate),
                                                      finance->vaultEndDate()->date().toString(Qt::ISODate));
        }
        return out;
    }

    // The seeded days from `first` to `last` (either invalid: open).
    std::set<QDate> daysFrom(const QDate& first, const QDate& last) const
    {
        // The expected period is clipped to the seeded days: April 1 to 30 gives 1 to 28 April in
        // the spring shop, and a whole year gives just the 33 seeded days.
        std::set<QDate> out;
        for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
            if ((!first.isValid() || day >= first) && (!last.isValid() || day <= last))
                out.insert(day);
        }
        return out;
    }
};

// As text, a failed comparison prints the days themselves. The year can be left out because the
// seeded days span little more than a month.
QString listed(const std::set<QDate>& days)
{
    QStringList out;
    for (const QDate& d : days)
        out << d.toString(QStringLiteral("MM-dd"));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestDateFilters : public QObject {
    Q_OBJECT

    std::unique_ptr<Shop> m_shop;

    // Seeding is slow work, so rows with the same `now` share one shop and a chip is tapped on top
    // of the filter the previous row left. The returned reference holds until a call with another
    // time.
    Shop& shopAt(const QDateTime& now)
    {
        if (!m_shop || m_shop->now != now) {
            // The old shop goes before the new one is built; a plain assignment would build the
            // new one first, and both would use the single registry instance at once.
            m_shop.reset();
            m_shop = std::make_unique<Shop>(now);
        }
        return *m_shop;
    }

private slots:
    void initTestCase()
    {
        // This must come before any local time is made. Qt Test runs initTestCase() ahead of the
        // data functions, so the dates in the rows are already Cairo times.
        qputenv("TZ", "Africa/Cairo");
        tzset();
        // The zone's own nights: Friday 2024-04-26 began at 01:00, and
        // Thursday 2024-10-31 lasted 25 hours.
        QCOMPARE(QDate(2024, 4, 26).startOfDay().time(), QTime(1, 0));
        // If the system's zone data lacks these two changes, the failure here stops the run before
        // any row is tried.
        QCOMPARE(QDate(2024, 10, 31).startOfDay().secsTo(QDate(2024, 11, 1).startOfDay()), qint64(25 * 3600));
    }

    void cleanupTestCase() { m_shop.reset(); }

    void chipsAcrossAClockChange_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QDate>("first"); // invalid: the first day seeded
        QTest::addColumn<QDate>("last"); // invalid: no end
        QTest::addColumn<QString>("label");

        // The lines are UTF-8 literals, which is why the rows pass them through
        // QString::fromUtf8() before filling in %1.
        struct List {
            const char* screen;
            const char* day; // the line of a day, %1 its d/m/yyyy
            const char* week;
            const char* month; // %1 the month's name and year
            const char* year; // %1 the year
        };
        const List lists[] = {
            {"sales", "مبيعات يوم %1", "مبيعات هذا الأسبوع", "مبيعات شهر %1", "مبيعات سنة %1"},
            {"purchases", "عرض مشتريات يوم %1", "عرض مشتريات هذا الأسبوع", "عرض مشتريات شهر %1", "عرض مشتريات سنة %1"},
            {"expenses", "عرض مصروفات يوم %1", "عرض مصروفات هذا الأسبوع", "عرض مصروفات شهر %1", "عرض مصروفات سنة %1"},
        };
        // What counting hours would do: 24 hours before Saturday 27 April 00:30 is Thursday 25
        // April 23:30, not Friday. In autumn, six times 24 hours before 1 November 23:30 is 27
        // October 00:30, one day short of the 26th.
        struct Night {
            const char* name;
            QDateTime now;
            QDate yesterday;
            // The lists' week begins on Saturday, so in spring it begins today. Its rows give no
            // end, so the seeded day after today is expected as well: 27 and 28 April.
            QDate weekStart;
            QString month;
            // Today counts as one of the days: 21 to 27 April are seven, and 29 March to 27 April
            // are thirty.
            QDate last7;
            QDate last30;
        };
        const Night nights[] = {
            // Saturday 00:30, the night after Friday lost its first hour.
            {"spring", QDateTime(QDate(2024, 4, 27), QTime(0, 30)), QDate(2024, 4, 26), QDate(2024, 4, 27),
             QStringLiteral("أبريل 2024"), QDate(2024, 4, 21), QDate(2024, 3, 29)},
            // Friday 23:30, after Thursday's 25 hours.
            {"autumn", QDateTime(QDate(2024, 11, 1), QTime(23, 30)), QDate(2024, 10, 31), QDate(2024, 10, 26),
             QStringLiteral("نوفمبر 2024"), QDate(2024, 10, 26), QDate(2024, 10, 3)},
        };
        // Day and month carry no leading zero, as in 26/4/2024.
        const auto dmy = [](const QDate& d) {
            return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
        };
        for (const Night& n : nights) {
            const QDate today = n.now.date();
            const QDate monthFirst(today.year(), today.month(), 1);
            const QDate monthLast = monthFirst.addMonths(1).addDays(-1);
            for (const List& l : lists) {
                // newRow() returns a reference to a row that cannot be copied, and a lambda with a
                // deduced return type would try to copy it; hence the pointer, dereferenced at
                // each use.
                const auto row = [&](const char* chip) {
                    return &QTest::newRow(
                        qPrintable(QStringLiteral("%1 %2 %3")
                                       .arg(QLatin1String(n.name), QLatin1String(l.screen), QLatin1String(chip))));
                };
                *row("all") << n.now << l.screen << "all" << QDate() << QDate() << "";
                *row("today") << n.now << l.screen << "today" << today << today
                              << QString::fromUtf8(l.day).arg(dmy(today));
                *row("yesterday") << n.now << l.screen << "yesterday" << n.yesterday << n.yesterday
                                  << QString::fromUtf8(l.day).arg(dmy(n.yesterday));
                *row("week") << n.now << l.screen << "week" << n.weekStart << QDate() << QString::fromUtf8(l.week);
                *row("month") << n.now << l.screen << "month" << monthFirst << monthLast
                              << QString::fromUtf8(l.month).arg(n.month);
                *row("year") << n.now << l.screen << "year" << QDate(2024, 1, 1) << QDate(2024, 12, 31)
                             << QString::fromUtf8(l.year).arg(2024);
            }
            // The vault's periods: the line gives the period's first and last day.
            const auto vault = [&](const char* chip, const QDate& first, const QDate& last) {
                // Unlike the lists' week, these periods all have an end: those ending today must
                // drop the seeded day after it, while thisMonth runs to the month's last day and
                // keeps it.
                QTest::newRow(qPrintable(QStringLiteral("%1 vault %2").arg(QLatin1String(n.name), QLatin1String(chip))))
                    << n.now << "vault" << chip << first << last
                    << QStringLiteral("%1 - %2").arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
            };
            vault("today", today, today);
            vault("yesterday", n.yesterday, n.yesterday);
            vault("last7", n.last7, today);
            vault("last30", n.last30, today);
            vault("thisMonth", monthFirst, monthLast);
        }
    }

    void chipsAcrossAClockChange()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, screen);
        QFETCH(QString, chip);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, label);
        Shop& shop = shopAt(now);
        const Shop::Shown shown = shop.tap(screen, chip);
        // The days are compared first, so a wrong period is reported as such before its key or
        // label is looked at.
        QCOMPARE(listed(shown.days), listed(shop.daysFrom(first, last)));
        QCOMPARE(shown.key, chip);
        QCOMPARE(shown.label, label);
    }

    // The reports' periods count calendar days as the lists do: "أمس" and
    // the week's Monday across the same nights, and the last 30 days from
    // this time of day 30 days back.
    void reportPeriodsAcrossAClockChange_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDateTime spring(QDate(2024, 4, 27), QTime(0, 30));
        const QDateTime autumn(QDate(2024, 11, 1), QTime(23, 30));
        // The end is the day's last whole second, without milliseconds, and is compared exactly.
        const auto endOf = [](const QDate& day) { return QDateTime(day, QTime(23, 59, 59)); };
        // startOfDay() is needed for the expected value, because 26 April has no midnight and
        // begins at 01:00.
        QTest::newRow("spring yesterday")
            << spring << "yesterday" << QDate(2024, 4, 26).startOfDay() << endOf(QDate(2024, 4, 26));
        // The reports' week begins on Monday and ends today, so it differs from the lists' week on
        // the same night.
        QTest::newRow("spring this week")
            << spring << "this_week" << QDate(2024, 4, 22).startOfDay() << endOf(QDate(2024, 4, 27));
        // Thirty calendar days back at the same time of day, one day earlier than the vault's
        // last30. Counted as 720 hours, the start would be 27 March 23:30.
        QTest::newRow("spring last 30 days")
            << spring << "last30" << QDateTime(QDate(2024, 3, 28), QTime(0, 30)) << endOf(QDate(2024, 4, 27));
        QTest::newRow("autumn yesterday")
            << autumn << "yesterday" << QDate(2024, 10, 31).startOfDay() << endOf(QDate(2024, 10, 31));
        QTest::newRow("autumn this week")
            << autumn << "this_week" << QDate(2024, 10, 28).startOfDay() << endOf(QDate(2024, 11, 1));
        QTest::newRow("autumn last 30 days")
            << autumn << "last30" << QDateTime(QDate(2024, 10, 2), QTime(23, 30)) << endOf(QDate(2024, 11, 1));
    }
    void reportPeriodsAcrossAClockChange()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, preset);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // Called for its effect only: it puts the services and stored data of this night in place
        // for the controller.
        shopAt(now);
        auto& r = ServiceRegistry::instance();
        r.lazyPut<AnalyticsController>(
            [now] {
                auto c = std::make_unique<AnalyticsController>();
                // The time is copied into the clock, since the controller may live on in the
                // registry after this function's local has gone.
                c->setClock([now] { return now; });
                return c;
            },
            {}, true);
        auto* analytics = r.find<AnalyticsController>();
        QVERIFY(analytics);
        analytics->setPresetDateRange(preset);
        QCOMPARE(analytics->startDate(), start);
        QCOMPARE(analytics->endDate(), end);
        // The dates are set at once, but the report is still being read; waiting here keeps that
        // read from running into the next row, which may tear the shop down.
        QTRY_VERIFY(!analytics->isLoading());
    }
};

MERVATO_TEST_MAIN(TestDateFilters)
#include "tst_date_filters.moc"
