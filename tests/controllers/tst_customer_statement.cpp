// A customer's account statement against a plain computation: a customer
// with thousands of generated movements (sales paid, unpaid and partly paid,
// with and without their payment entry, returned later or the same moment,
// archived; payments, debts, discounts, refunds) is stored in a real
// database and loaded by the account controller; for each period of a table
// the statement's lines, order, opening balance, final balance and items
// summary must be what the generator, which knows every record it wrote,
// expects. The whole-history balance must also be the balance the data
// service rebuilds from the same rows.
#include "core/registry/service_registry.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/customer_statement.h"
#include "service_fixture.h"
#include "services/data/ops_common.h"
#include "services/settings/settings_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

using namespace mervato;

namespace {

// One line the statement must hold, as the generator knows it.
struct Expected {
    QDateTime date;
    QString description;
    QString type;
    double debit = 0;
    double credit = 0;
    // Counted in a balance before a moment (every type the program writes).
    bool counted = true;
};

struct Line {
    QString name;
    QString unit;
    double quantity;
    bool deleted;
};

struct GeneratedSale {
    qint64 id = 0;
    QDateTime date;
    QDateTime returnedAt; // invalid unless returned
    std::optional<QString> invoiceNumber;
    double total = 0;
    double paid = 0;
    bool deleted = false;
    QList<Line> lines;
};

// The generated account and everything expected of it.
struct Account {
    qint64 customerId = 0;
    double openingBalance = 0;
    QList<Expected> lines;
    QList<GeneratedSale> sales;
    QDateTime first;
    QDateTime last;
};

QString keyOf(const GeneratedSale& s)
{
    return s.invoiceNumber ? *s.invoiceNumber : QString::number(s.id);
}

double money(QRandomGenerator& r, int lo, int hi)
{
    // Whole piastres, so that sums in any order agree.
    return double(r.bounded(lo * 100, hi * 100)) / 100.0;
}

const QStringList kProducts{QStringLiteral("أرز"),  QStringLiteral("سكر"), QStringLiteral("زيت"),
                            QStringLiteral("شاي"),  QStringLiteral("عدس"), QStringLiteral("صابون"),
                            QStringLiteral("حليب"), QStringLiteral("جبن"), QStringLiteral("مكرونة")};
const QStringList kUnits{QStringLiteral("كيلو"), QString(), QStringLiteral("علبة")};

// Writes a customer with `count` sales and about as many other entries in
// one transaction, and returns what the statement must show.
Account generate(testsupport::ServiceFixture& f, int count, quint32 seed)
{
    auto job = f.database->db().transaction([count, seed](SQLite::Database& c) {
        QRandomGenerator r(seed);
        Account a;
        a.openingBalance = 350;
        db::execute(c,
                    QStringLiteral("INSERT INTO persons (name, phone, type, opening_balance, balance) VALUES "
                                   "('عميل كبير', '0100', 'customer', ?, 0)"),
                    {a.openingBalance});
        a.customerId = c.getLastInsertRowid();
        const QDateTime base(QDate(2023, 1, 1), QTime(8, 0));
        a.first = base;
        SQLite::Statement saleSql(c,
                                  "INSERT INTO sales (date, total, discount, items_count, customer_id, amount_paid, "
                                  "payment_type, is_return, is_quotation, is_deleted, invoice_number, updated_at) "
                                  "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement lineSql(c,
                                  "INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                                  "returned_quantity, unit, is_deleted) VALUES (?, ?, 10, 6, ?, 0, ?, ?)");
        SQLite::Statement entrySql(c,
                                   "INSERT INTO vault_transactions (title, amount, date, type, person_id, "
                                   "is_deleted) VALUES (?, ?, ?, ?, ?, ?)");
        auto addEntry = [&](const QString& title, double amount, const QDateTime& date, const QString& type,
                            bool deleted) {
            entrySql.reset();
            entrySql.bind(1, title.toStdString());
            entrySql.bind(2, amount);
            entrySql.bind(3, static_cast<int64_t>(date.toSecsSinceEpoch()));
            entrySql.bind(4, type.toStdString());
            entrySql.bind(5, static_cast<int64_t>(a.customerId));
            entrySql.bind(6, deleted ? 1 : 0);
            entrySql.exec();
        };

        QDateTime clock = base;
        for (int i = 0; i < count; ++i) {
            // Moments go forward by up to a day; now and then two records share one.
            if (r.bounded(10) != 0)
                clock = clock.addSecs(r.bounded(60, 86400));
            const int kind = r.bounded(100);
            if (kind < 45) {
                // ---- a sale
                GeneratedSale s;
                s.date = clock;
                s.total = money(r, 10, 2000);
                const int pay = r.bounded(3);
                s.paid = pay == 0 ? 0 : pay == 1 ? s.total : std::floor(s.total * r.bounded(1, 99)) / 100.0;
                if (r.bounded(100) < 40)
                    s.invoiceNumber = QStringLiteral("INV-%1").arg(i);
                s.deleted = r.bounded(100) < 5;
                const bool quotation = r.bounded(100) < 3;
                const bool returned = !quotation && r.bounded(100) < 12;
                if (returned)
                    s.returnedAt = r.bounded(4) == 0 ? s.date : s.date.addSecs(r.bounded(3600, 20 * 86400));
                saleSql.reset();
                saleSql.bind(1, static_cast<int64_t>(s.date.toSecsSinceEpoch()));
                saleSql.bind(2, s.total);
                saleSql.bind(3, 1);
                saleSql.bind(4, static_cast<int64_t>(a.customerId));
                saleSql.bind(5, s.paid);
                saleSql.bind(6, pay == 0 ? "credit" : pay == 1 ? "cash" : "partial");
                saleSql.bind(7, returned ? 1 : 0);
                saleSql.bind(8, quotation ? 1 : 0);
                saleSql.bind(9, s.deleted ? 1 : 0);
                if (s.invoiceNumber)
                    saleSql.bind(10, s.invoiceNumber->toStdString());
                else
                    saleSql.bind(10);
                if (returned)
                    saleSql.bind(11, static_cast<int64_t>(s.returnedAt.toSecsSinceEpoch()));
                else
                    saleSql.bind(11);
                saleSql.exec();
                s.id = c.getLastInsertRowid();
                const int lineCount = r.bounded(1, 4);
                for (int l = 0; l < lineCount; ++l) {
                    const Line line{kProducts.at(r.bounded(kProducts.size())), kUnits.at(r.bounded(kUnits.size())),
                                    double(r.bounded(1, 20)) / 2.0, r.bounded(100) < 5};
                    lineSql.reset();
                    lineSql.bind(1, static_cast<int64_t>(s.id));
                    lineSql.bind(2, line.name.toStdString());
                    lineSql.bind(3, line.quantity);
                    if (line.unit.isEmpty())
                        lineSql.bind(4);
                    else
                        lineSql.bind(4, line.unit.toStdString());
                    lineSql.bind(5, line.deleted ? 1 : 0);
                    lineSql.exec();
                    s.lines.append(line);
                }
                if (quotation)
                    continue; // never on a statement
                a.sales.append(s);
                if (s.deleted)
                    continue;
                const QString key = keyOf(s);
                a.lines.append(
                    {s.date,
                     QStringLiteral("فاتورة مبيعات ") + key + (returned ? QStringLiteral(" (تم إرجاعها)") : QString()),
                     QStringLiteral("فاتورة"), s.total, 0});
                if (returned)
                    a.lines.append(
                        {s.returnedAt, QStringLiteral("مرتجع مبيعات ") + key, QStringLiteral("مرتجع"), 0, s.total});
                if (s.paid > 0) {
                    // The payment at the sale, recorded under one of the names
                    // that name the sale, or (now and then) not recorded.
                    const int form = r.bounded(5);
                    if (form < 4 || returned) {
                        const QString id = QString::number(s.id);
                        QString title;
                        QString shown;
                        switch (form % 4) {
                        case 0: title = QStringLiteral("عملية بيع #") + key; break;
                        case 1: title = QStringLiteral("عملية بيع ") + key; break;
                        case 2: title = QStringLiteral("فاتورة مبيعات #") + id; break;
                        default: title = QStringLiteral("عملية بيع #") + id; break;
                        }
                        // "عملية بيع #<id>" shows the invoice number when there is one.
                        shown = (form % 4 == 3 && s.invoiceNumber) ? QStringLiteral("عملية بيع #") + *s.invoiceNumber
                                                                   : title;
                        addEntry(title, s.paid, s.date, QStringLiteral("sale"), false);
                        a.lines.append({s.date, shown, QStringLiteral("سداد فاتورة"), 0, s.paid});
                    } else {
                        a.lines.append({s.date, QStringLiteral("سداد فاتورة مبيعات #") + key,
                                        QStringLiteral("سداد فاتورة"), 0, s.paid});
                    }
                    if (returned) {
                        const QString title = QStringLiteral("مرتجع مبيعات فاتورة ") + QString::number(s.id);
                        addEntry(title, -s.paid, s.returnedAt, QStringLiteral("sale_return"), false);
                        a.lines.append({s.returnedAt, title, QStringLiteral("مرتجع نقدي"), s.paid, 0});
                    }
                }
                continue;
            }
            // ---- an entry of the account
            const bool deleted = r.bounded(100) < 5;
            const double amount = money(r, 1, 800);
            QString title;
            QString type;
            QString label;
            double debit = 0;
            double credit = 0;
            QString shown;
            if (kind < 70) {
                type = QStringLiteral("payment");
                title = r.bounded(2) ? QStringLiteral("قبض") : QStringLiteral("قبض - دفعة %1").arg(i);
                label = QStringLiteral("دفعة");
                credit = amount;
            } else if (kind < 82) {
                type = QStringLiteral("debt_increase");
                title = QStringLiteral("رسوم %1").arg(i);
                label = QStringLiteral("زيادة مديونية");
                debit = amount;
            } else if (kind < 92) {
                type = QStringLiteral("discount");
                title = QStringLiteral("خصم مسموح به (تسوية)");
                label = QStringLiteral("دفعة");
                credit = amount;
            } else if (!a.sales.isEmpty()) {
                // A cash refund of part of an earlier sale, named by its id.
                const GeneratedSale& s = a.sales.at(r.bounded(a.sales.size()));
                type = QStringLiteral("sale_return");
                title = QStringLiteral("مرتجع جزئي (نقد) - فاتورة #") + QString::number(s.id);
                // Named by its invoice number when the sale is one the account lists.
                shown = s.invoiceNumber && !s.deleted ? QStringLiteral("مرتجع جزئي (نقد) - فاتورة #") + *s.invoiceNumber
                                                      : title;
                label = QStringLiteral("مرتجع نقدي");
                debit = amount;
                addEntry(title, -amount, clock, type, deleted);
                if (!deleted)
                    a.lines.append({clock, shown, label, debit, 0});
                continue;
            } else {
                continue;
            }
            addEntry(title, amount, clock, type, deleted);
            if (!deleted)
                a.lines.append({clock, title, label, debit, credit});
        }
        a.last = clock;
        return a;
    });
    return job.result();
}

// Lines compared as a bag: the order of lines of one moment and one rank is
// the implementer's.
QStringList bag(const QList<StatementItemModel>& lines)
{
    QStringList out;
    for (const StatementItemModel& l : lines)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(l.date.toString(Qt::ISODate), l.description, l.type)
                   .arg(l.debit, 0, 'f', 2)
                   .arg(l.credit, 0, 'f', 2);
    out.sort();
    return out;
}
QStringList bag(const QList<Expected>& lines)
{
    QList<StatementItemModel> asLines;
    for (const Expected& e : lines) {
        StatementItemModel l;
        l.date = e.date;
        l.description = e.description;
        l.type = e.type;
        l.debit = e.debit;
        l.credit = e.credit;
        asLines.append(l);
    }
    return bag(asLines);
}

template <class T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestCustomerStatement : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::ServiceFixture> m_f;
    Account m_account;
    std::unique_ptr<CustomerDetailsController> m_controller;

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<testsupport::ServiceFixture>();
        ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &m_f->store));
        m_account = generate(*m_f, 4000, 20240517);
        QVERIFY(m_account.lines.size() > 3000);
        PersonModel customer;
        customer.id = m_account.customerId;
        customer.name = QStringLiteral("عميل كبير");
        customer.type = codes::kCustomer;
        customer.openingBalance = m_account.openingBalance;
        m_controller = std::make_unique<CustomerDetailsController>(customer);
        QCoro::waitFor(m_controller->fetchDataTask());
        QVERIFY(m_controller->sales().size() > 1000);
    }
    void cleanupTestCase()
    {
        m_controller.reset();
        m_f.reset();
    }

    // ---- the sort rule --------------------------------------------------------------------------------
    void sortRank_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("rank");
        QTest::newRow("invoice") << "فاتورة" << 1;
        QTest::newRow("invoice payment") << "سداد فاتورة" << 1;
        QTest::newRow("return") << "مرتجع" << 2;
        QTest::newRow("cash refund") << "مرتجع نقدي" << 3;
        QTest::newRow("debt") << "زيادة مديونية" << 3;
        QTest::newRow("payment") << "دفعة" << 3;
    }
    void sortRank()
    {
        QFETCH(QString, label);
        QFETCH(int, rank);
        QCOMPARE(statement::sortRank(label), rank);
    }

    // ---- the generated customer -----------------------------------------------------------------------
    void statementMatchesThePlainComputation_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QDate first = m_account.first.date();
        const QDate last = m_account.last.date();
        QTest::newRow("whole history") << QDate() << QDate();
        QTest::newRow("first month") << first << first.addDays(30);
        QTest::newRow("a middle quarter") << first.addDays(120) << first.addDays(210);
        QTest::newRow("one busy day") << first.addDays(40) << first.addDays(40);
        QTest::newRow("before anything") << first.addYears(-2) << first.addDays(-1);
        QTest::newRow("after everything") << last.addDays(1) << last.addDays(90);
        QTest::newRow("everything as a period") << first << last;
        // A period holding only the day a sale came back, not the day it was made.
        for (const GeneratedSale& s : std::as_const(m_account.sales)) {
            if (!s.deleted && s.returnedAt.isValid() && s.returnedAt.date() > s.date.date().addDays(1)) {
                QTest::newRow("the day of a return") << s.returnedAt.date() << s.returnedAt.date();
                break;
            }
        }
    }
    void statementMatchesThePlainComputation()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const bool period = start.isValid();
        const QDateTime from = period ? QDateTime(start, QTime(0, 0)) : QDateTime();
        const QDateTime to = period ? QDateTime(end, QTime(23, 59, 59)) : QDateTime();

        // The plain computation: every expected line, those before the
        // period opening it, those inside it listed.
        double opening = m_account.openingBalance;
        QList<Expected> inside;
        for (const Expected& e : std::as_const(m_account.lines)) {
            if (!period) {
                inside.append(e);
            } else if (e.date < from) {
                opening += e.debit - e.credit;
            } else if (e.date < to) {
                inside.append(e);
            }
        }
        double final = opening;
        for (const Expected& e : std::as_const(inside))
            final += e.debit - e.credit;

        const std::optional<QDate> s = period ? std::optional(start) : std::nullopt;
        const std::optional<QDate> en = period ? std::optional(end) : std::nullopt;
        const pdf::StatementInput in = m_controller->statementInput(s, en, {});
        QVERIFY2(std::abs(in.openingBalance - opening) < 1e-6,
                 qPrintable(QStringLiteral("%1 != %2").arg(in.openingBalance).arg(opening)));
        QCOMPARE(in.lines.size(), inside.size());
        QCOMPARE(bag(in.lines), bag(inside));
        // Oldest first; lines of one moment by rank.
        for (qsizetype i = 1; i < in.lines.size(); ++i) {
            const StatementItemModel& a = in.lines.at(i - 1);
            const StatementItemModel& b = in.lines.at(i);
            QVERIFY(a.date < b.date
                    || (a.date == b.date && statement::sortRank(a.type) <= statement::sortRank(b.type)));
        }
        const pdf::StatementFigures figures =
            pdf::statementFigures(pdf::AccountKind::Customer, in.openingBalance, in.lines);
        QVERIFY(std::abs(figures.finalBalance - final) < 1e-6);
        if (!in.lines.isEmpty())
            QVERIFY(std::abs(figures.running.last() - final) < 1e-6);
        // The balance at the period's start, asked directly.
        if (period)
            QVERIFY(std::abs(m_controller->calculateBalanceBefore(from) - opening) < 1e-6);

        // The items bought: quantities as sold of the live lines of the live
        // sales that were not returned, both ends of the period counted.
        QHash<QString, double> expectedItems;
        for (const GeneratedSale& sale : std::as_const(m_account.sales)) {
            if (sale.deleted || sale.returnedAt.isValid() || (period && (sale.date < from || sale.date > to)))
                continue;
            for (const Line& l : sale.lines)
                if (!l.deleted)
                    expectedItems[l.name + QStringLiteral("__") + l.unit] += l.quantity;
        }
        const QList<pdf::ItemSummary> items = wait(m_controller->buildSaleItemsSummary(s, en));
        QCOMPARE(items.size(), expectedItems.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const pdf::ItemSummary& item = items.at(i);
            QCOMPARE(item.quantity, expectedItems.value(item.name + QStringLiteral("__") + item.unit, -1));
            if (i > 0)
                QVERIFY(items.at(i - 1).name <= item.name);
        }
    }

    // The whole history ends on the balance the data service rebuilds from
    // the same rows; after the rebuild has added the payment entries that
    // paid sales lacked, the statement still ends there and no longer needs
    // its own payment lines.
    void wholeHistoryEndsOnTheStoredBalance()
    {
        const pdf::StatementInput before = m_controller->statementInput(std::nullopt, std::nullopt, {});
        const double shown =
            pdf::statementFigures(pdf::AccountKind::Customer, before.openingBalance, before.lines).finalBalance;
        const double rebuilt =
            testsupport::doneValue(QCoro::waitFor(m_f->database->recalculatePersonBalance(m_account.customerId)));
        QVERIFY2(std::abs(shown - rebuilt) < 1e-6, qPrintable(QStringLiteral("%1 != %2").arg(shown).arg(rebuilt)));

        QCoro::waitFor(m_controller->fetchDataTask());
        QVERIFY(std::abs(m_controller->currentBalance() - rebuilt) < 1e-6);
        const pdf::StatementInput after = m_controller->statementInput(std::nullopt, std::nullopt, {});
        QCOMPARE(after.lines.size(), before.lines.size());
        const double again =
            pdf::statementFigures(pdf::AccountKind::Customer, after.openingBalance, after.lines).finalBalance;
        QVERIFY(std::abs(again - rebuilt) < 1e-6);
        for (const StatementItemModel& l : after.lines)
            QVERIFY2(!l.description.startsWith(QStringLiteral("سداد فاتورة مبيعات #")), qPrintable(l.description));
    }
};

MERVATO_TEST_MAIN(TestCustomerStatement)
#include "tst_customer_statement.moc"
