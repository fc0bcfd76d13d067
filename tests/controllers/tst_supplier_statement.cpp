// A supplier's statement from the account as loaded: the lines each source
// gives (purchases, their returns, the entries, the payments made at a
// purchase that no entry records), the sort rule, the period with its
// opening balance, and the running balance the document prints, checked
// as a table of cases against a plain computation over the lines.
#include "presentation/people/supplier_statement.h"

#include <QtTest>

using namespace mervato;

namespace {

// Days fall in May 2024 and the hour defaults to 10:00, so two calls with the same day give the
// same moment. The cases use that to put several lines on one moment, where only the rank can
// order them.
QDateTime at(int dayOfMonth, int hour = 10, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2024, 5, dayOfMonth), QTime(hour, minute, second, ms));
}

// Without a number the statement is expected to name the purchase by its id, as "#3" for id 3. The
// return and archive flags and updatedAt keep the model's defaults; a case that needs them sets
// them afterwards.
PurchaseModel purchase(qint64 id, const QDateTime& date, double total, double paid,
                       std::optional<QString> number = std::nullopt)
{
    PurchaseModel p;
    p.id = id;
    p.date = date;
    p.total = total;
    p.amountPaid = paid;
    p.invoiceNumber = number;
    p.supplierId = 1;
    return p;
}

// The amount is signed from the shop's cash side: -100 is money given to the supplier and is
// expected as a debit of 100, while a refund of 300 is expected as a credit of 300.
VaultTransactionModel entry(qint64 id, const QDateTime& date, const QString& title, double amount, const QString& type)
{
    VaultTransactionModel e;
    e.id = id;
    e.date = date;
    e.title = title;
    e.amount = amount;
    e.type = type;
    e.personId = 1;
    return e;
}

// "type | description | credit | debit"
QStringList described(const QList<StatementItemModel>& lines)
{
    QStringList out;
    // arg() prints a double with six significant digits, so 1000 reads "1000" but 1234567 would
    // read "1.23457e+06". Keep the amounts in the cases short enough to print whole.
    for (const StatementItemModel& l : lines)
        out << QStringLiteral("%1 | %2 | %3 | %4").arg(l.type, l.description).arg(l.credit).arg(l.debit);
    return out;
}

// The plain computation: what the statement's lines add up to before a moment.
double openingFromLines(double opening, const QList<StatementItemModel>& all, const QDateTime& moment)
{
    double balance = opening;
    // A line exactly at the moment is not before it and belongs to the period that starts there.
    // The sign is the supplier's: credits raise what is owed, debits lower it.
    for (const StatementItemModel& l : all)
        if (l.date < moment)
            balance += l.credit - l.debit;
    return balance;
}

// "name / unit / quantity"
QStringList described(const QList<pdf::ItemSummary>& items)
{
    QStringList out;
    for (const pdf::ItemSummary& i : items)
        out << QStringLiteral("%1 / %2 / %3").arg(i.name, i.unit).arg(i.quantity);
    return out;
}

} // namespace

// The test table stores its cells by metatype, so both list types need one before addColumn and
// QFETCH can carry them.
Q_DECLARE_METATYPE(QList<PurchaseModel>)
Q_DECLARE_METATYPE(QList<VaultTransactionModel>)

class TestSupplierStatement : public QObject {
    Q_OBJECT

private slots:
    void statements_data()
    {
        QTest::addColumn<QList<PurchaseModel>>("purchases");
        QTest::addColumn<QList<VaultTransactionModel>>("entries");
        QTest::addColumn<QDate>("start"); // null: the whole account
        QTest::addColumn<QDate>("end");
        // In a row without a period this is the supplier's own opening balance, handed in and
        // expected back unchanged. In a row with a period it is the balance expected at the start
        // day, worked out from the earlier lines.
        QTest::addColumn<double>("opening");
        QTest::addColumn<QStringList>("lines");

        // A cash purchase with its payment entry, then a payment of the same moment.
        QTest::newRow("cash purchase and a payment at the same moment")
            << QList<PurchaseModel>{purchase(1, at(4), 1000, 1000, QStringLiteral("F1"))}
            << QList<VaultTransactionModel>{entry(2, at(4), QStringLiteral("تسديد"), -100, QStringLiteral("payment")),
                                            entry(1, at(4), QStringLiteral("فاتورة شراء #F1"), -1000,
                                                  QStringLiteral("purchase"))}
            << QDate() << QDate() << 50.0
            << QStringList{QStringLiteral("فاتورة | فاتورة مشتريات #F1 | 1000 | 0"),
                           QStringLiteral("سداد فاتورة | فاتورة شراء #F1 | 0 | 1000"),
                           QStringLiteral("دفعة | تسديد | 0 | 100")};

        // No entry records the 250 paid, so the statement must make the payment line itself from
        // amountPaid, leaving 350 owed. In the row above the entry exists, and the payment must
        // appear once, not twice.
        QTest::newRow("a paid purchase without its entry")
            << QList<PurchaseModel>{purchase(3, at(5), 600, 250)} << QList<VaultTransactionModel>{} << QDate()
            << QDate() << 0.0
            << QStringList{QStringLiteral("فاتورة | فاتورة مشتريات #3 | 600 | 0"),
                           QStringLiteral("سداد فاتورة | فاتورة شراء #3 | 0 | 250")};

        // The purchase keeps its line on day 6 and the return gets its own on day 8, the date of
        // updatedAt. The four lines cancel out: 800 - 300 - 800 + 300 = 0.
        PurchaseModel returned = purchase(4, at(6), 800, 300, QStringLiteral("R-4"));
        returned.isReturn = true;
        returned.updatedAt = at(8);
        // The refund entry's title names the purchase by its id, "#4", yet the expected line shows
        // the invoice number, "#R-4". The entries are also given newest first, so the expected
        // order cannot come from the input.
        QTest::newRow("a returned purchase with its refund")
            << QList<PurchaseModel>{returned}
            << QList<VaultTransactionModel>{entry(5, at(8), QStringLiteral("إرجاع فاتورة شراء #4"), 300,
                                                  QStringLiteral("purchase_return")),
                                            entry(4, at(6), QStringLiteral("فاتورة شراء #R-4"), -300,
                                                  QStringLiteral("purchase"))}
            << QDate() << QDate() << 0.0
            << QStringList{QStringLiteral("فاتورة | فاتورة مشتريات #R-4 (تم إرجاعها) | 800 | 0"),
                           QStringLiteral("سداد فاتورة | فاتورة شراء #R-4 | 0 | 300"),
                           QStringLiteral("مرتجع | مرتجع مشتريات #R-4 | 0 | 800"),
                           QStringLiteral("استرداد نقدي | إرجاع فاتورة شراء #R-4 | 300 | 0")};

        // The period ends before 23:59:59 of its last day; a purchase made
        // before it and returned inside it is still owed at its start.
        PurchaseModel before = purchase(6, at(1), 500, 0);
        before.isReturn = true;
        // This dates the return line, which puts it inside the period although the purchase itself
        // lies before it.
        before.updatedAt = at(10);
        // Opening: 500 bought on day 1 less the 40 discount of day 3 gives 460. Entry 9 falls half
        // a second after 23:59:59 on the last day and is left out, so the period closes at 460 -
        // 500 + 200 = 160.
        QTest::newRow("a period") << QList<PurchaseModel>{before, purchase(7, at(12), 200, 0)}
                                  << QList<VaultTransactionModel>{entry(8, at(3), QStringLiteral("خصم مكتسب (تسوية)"),
                                                                        -40, QStringLiteral("discount")),
                                                                  entry(9, at(12, 23, 59, 59, 500),
                                                                        QStringLiteral("تسديد"), -70,
                                                                        QStringLiteral("payment"))}
                                  << QDate(2024, 5, 10) << QDate(2024, 5, 12) << 460.0
                                  << QStringList{QStringLiteral("مرتجع | مرتجع مشتريات #6 | 0 | 500"),
                                                 QStringLiteral("فاتورة | فاتورة مشتريات #7 | 200 | 0")};

        // The 999 bought and the 999 paid would cancel if both were counted, and the balance would
        // still read 10. The empty list of lines is what shows that neither got in.
        PurchaseModel archived = purchase(10, at(2), 999, 999);
        archived.isDeleted = true;
        VaultTransactionModel archivedEntry =
            entry(11, at(2), QStringLiteral("تسديد"), -999, QStringLiteral("payment"));
        archivedEntry.isDeleted = true;
        QTest::newRow("archived purchases and entries never count")
            << QList<PurchaseModel>{archived} << QList<VaultTransactionModel>{archivedEntry} << QDate() << QDate()
            << 10.0 << QStringList{};
    }
    // Runs once per row. It first compares the built statement with the row, then checks rules
    // that must hold for every row, so a new case gets the balance, order and running checks
    // without further code.
    void statements()
    {
        QFETCH(QList<PurchaseModel>, purchases);
        QFETCH(QList<VaultTransactionModel>, entries);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(double, opening);
        QFETCH(QStringList, lines);
        // A period row's opening is a result, not an input, so the supplier starts from 0 there;
        // passing 460 in would count it twice.
        const double supplierOpening = start.isValid() ? 0.0 : opening;
        const std::optional<QDate> s = start.isValid() ? std::optional(start) : std::nullopt;
        const std::optional<QDate> e = end.isValid() ? std::optional(end) : std::nullopt;
        const statement::CustomerStatement built =
            statement::supplierStatement(supplierOpening, purchases, entries, s, e);
        QCOMPARE(described(built.lines), lines);
        QCOMPARE(built.openingBalance, opening);

        // The opening balance of any moment is what the lines before it add up to.
        const QList<StatementItemModel> all = statement::supplierStatementLines(purchases, entries);
        // The days reach from before the earliest line of the table (day 1 at 10:00) to after the
        // latest (the end of day 12). A case with later dates needs a higher limit.
        for (int d = 1; d <= 14; ++d) {
            const QDateTime moment(QDate(2024, 5, d), QTime(0, 0));
            QCOMPARE(statement::supplierBalanceBefore(supplierOpening, purchases, entries, moment),
                     openingFromLines(supplierOpening, all, moment));
        }
        // Sorted oldest first, and by rank within one moment.
        for (qsizetype i = 1; i < built.lines.size(); ++i) {
            const StatementItemModel& a = built.lines.at(i - 1);
            const StatementItemModel& b = built.lines.at(i);
            // Equal ranks are allowed, since two lines of one kind may share a moment. With no
            // line or a single one the loop does not run.
            QVERIFY(a.date < b.date
                    || (a.date == b.date && statement::sortRank(a.type) <= statement::sortRank(b.type)));
        }
        // The running balance printed: a supplier's rises by credits and falls by debits.
        const pdf::StatementFigures figures =
            pdf::statementFigures(pdf::AccountKind::Supplier, built.openingBalance, built.lines);
        // The first row runs 50, 1050, 50, -50: a balance below zero means that more was paid than
        // was owed.
        double running = built.openingBalance;
        for (qsizetype i = 0; i < built.lines.size(); ++i) {
            running += built.lines.at(i).credit - built.lines.at(i).debit;
            // QCOMPARE compares doubles by relative difference, so an expected 0 matches only an
            // exact 0. Whole amounts keep the sums exact.
            QCOMPARE(figures.running.at(i), running);
        }
        // With no lines the final balance must equal the opening one, as in the archived row.
        QCOMPARE(figures.finalBalance, running);
    }

    // The summary counts the live purchases (of the period) per product and unit.
    void itemsSummary()
    {
        PurchaseModel one = purchase(1, at(2), 100, 0);
        PurchaseModel two = purchase(2, at(9), 100, 0);
        PurchaseModel gone = purchase(3, at(3), 100, 0);
        // A returned purchase is not live, so its 7 of oil must be missing from the summary.
        gone.isReturn = true;
        auto line = [](const QString& name, std::optional<QString> unit, double quantity, bool archived = false) {
            PurchaseItemModel l;
            l.productName = name;
            l.unit = unit;
            l.quantity = quantity;
            l.isDeleted = archived;
            return l;
        };
        // Keyed by purchase id. The tea line is archived inside a live purchase, so lines have to
        // be filtered as well as purchases.
        const QHash<qint64, QList<PurchaseItemModel>> lines{
            {1, {line(QStringLiteral("سكر"), QStringLiteral("كيلو"), 3), line(QStringLiteral("أرز"), {}, 2)}},
            {2,
             {line(QStringLiteral("سكر"), QStringLiteral("كيلو"), 4.5),
              line(QStringLiteral("سكر"), QStringLiteral("كرتونة"), 1), line(QStringLiteral("شاي"), {}, 9, true)}},
            {3, {line(QStringLiteral("زيت"), {}, 7)}}};
        const QList<PurchaseModel> all{one, two, gone};
        // Sugar in kilos adds up across both purchases, 3 + 4.5 = 7.5, while sugar in cartons
        // stays apart because the unit is part of the key. Rice is expected first although sugar
        // was entered first.
        const QList<pdf::ItemSummary> whole = statement::addUpLines(statement::summaryPurchases(all, {}, {}), lines);
        QCOMPARE(described(whole),
                 (QStringList{QStringLiteral("أرز /  / 2"), QStringLiteral("سكر / كيلو / 7.5"),
                              QStringLiteral("سكر / كرتونة / 1")}));
        // Start and end are the same day and both count, so the purchase of day 9 at 10:00 is in
        // and the one of day 2 is out.
        const QList<pdf::ItemSummary> period =
            statement::addUpLines(statement::summaryPurchases(all, QDate(2024, 5, 9), QDate(2024, 5, 9)), lines);
        QCOMPARE(described(period),
                 (QStringList{QStringLiteral("سكر / كيلو / 4.5"), QStringLiteral("سكر / كرتونة / 1")}));
    }
};

// Starts a QCoreApplication without a GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestSupplierStatement)
#include "tst_supplier_statement.moc"
