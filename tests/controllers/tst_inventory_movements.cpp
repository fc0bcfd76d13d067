// One product's item movements: the corruption check, the repair of the
// opening movement in one transaction (written only when needed, success
// shown only after it was written), the day-range filter, the report, and
// what the cards show.
#include "inventory_fixture.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "test_support.h"

using namespace mervato;
using inventorytest::Fixture;

// Tests a product's movement history through its controller, against a fixture database. A typical
// test stores a product and hand-placed movements with productWith(), gets the loaded controller
// from open(), runs an action and then checks the snackbar, the controller and the table itself.
// The stored rows must be in place before open(), which returns once loading has finished.
// Snackbar and service registry are process-wide, so init() clears the snackbar before each run.
// The card test skips all this and feeds a MovementListModel directly.
struct Step {
    QString type;
    double quantity;
    int minutesAgo;
};
// Lets Step travel in a QList<Step> test data column. The macro has to stand at global scope, so
// Step cannot move into the anonymous namespace below together with it.
Q_DECLARE_METATYPE(Step)

namespace {

// A product whose stored stock is `stock` and whose live movements are
// exactly `steps` (the opening movement of the write is replaced).
ProductModel productWith(Fixture& f, double stock, const QList<Step>& steps)
{
    const ProductModel p = f.addProduct(QStringLiteral("سكر"), stock);
    // A hard delete, not is_deleted = 1: the repair tests count archived rows, and that count has
    // to start at zero.
    f.exec("DELETE FROM item_movements");
    // Read once for all steps, so the gaps between movements are exact; the repair test compares
    // dates to the second.
    const QDateTime now = nowLocalSeconds();
    for (const Step& s : steps)
        testsupport::storeMovement(
            *f.database,
            {.productId = *p.id, .date = now.addSecs(-60 * s.minutesAgo), .type = s.type, .quantity = s.quantity});
    return p;
}

// Finds the controller under the tag that registerFor() returns and waits until it has loaded.
// qWaitFor keeps the event loop turning, so the load can finish meanwhile; after 5 seconds qFatal
// ends the whole run instead of failing one test.
ItemMovementsController* open(const ProductModel& p)
{
    const QString tag = ItemMovementsPages::registerFor(p);
    auto* c = ServiceRegistry::instance().find<ItemMovementsController>(tag);
    testsupport::checkModels({c->filteredModel()});
    if (!QTest::qWaitFor([c] { return !c->isLoading(); }, 5000))
        qFatal("movements did not load");
    return c;
}

// Sums the movements that are not archived. SQLite's TOTAL gives 0.0 for no rows where SUM would
// give NULL. There is no product filter, so it suits only a database with a single product's
// movements.
double liveSum(Fixture& f)
{
    return f.scalar("SELECT TOTAL(quantity) FROM item_movements WHERE is_deleted = 0").toDouble();
}

} // namespace

class TestInventoryMovements : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row. Without it, a message left
    // by the previous row could satisfy the next row's snackbar checks.
    void init() { AppSnackbar::instance().dismiss(); }

    void detectsMovementsThatDoNotAddUp_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<bool>("corrupted");
        QTest::newRow("adds up") << 8.0 << QList<double>{10, -2} << false;
        QTest::newRow("short of the stock") << 10.0 << QList<double>{9, -2} << true;
        QTest::newRow("no movements, stock") << 5.0 << QList<double>{} << true;
        QTest::newRow("no movements, no stock") << 0.0 << QList<double>{} << false;
        // No tolerance: 0.1 three times is not 0.3 in binary.
        QTest::newRow("fractions") << 0.3 << QList<double>{0.1, 0.1, 0.1} << true;
    }
    void detectsMovementsThatDoNotAddUp()
    {
        QFETCH(double, stock);
        QFETCH(QList<double>, quantities);
        QFETCH(bool, corrupted);
        Fixture f;
        QList<Step> steps;
        // Counts down, so the quantities are stored oldest first on distinct minutes: {10, -2}
        // lands 100 and 99 minutes ago.
        int minute = 100;
        for (double q : quantities)
            steps << Step{QStringLiteral("adjustment"), q, minute--};
        auto* c = open(productWith(f, stock, steps));
        // Makes sure the verdict below rests on the complete history and not on a partly loaded
        // one.
        QCOMPARE(c->movements().size(), quantities.size());
        QCOMPARE(c->isHistoryCorrupted(), corrupted);
    }

    void repairsTheOpeningMovement_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<QList<Step>>("steps");
        // An invalid QVariant means that no live opening movement may remain after the repair.
        QTest::addColumn<QVariant>("written"); // quantity, or none
        QTest::addColumn<bool>("datedNow"); // else a minute before the earliest remaining movement
        QTest::addColumn<int>("archived");
        // The other movements give 9 - 2 = 7, so the opening must be 10 - 7 = 3. It is dated 31
        // minutes ago, one minute before the purchase, and there is no old opening to archive.
        QTest::newRow("missing opening") << 10.0 << QList<Step>{{"purchase", 9, 30}, {"sale", -2, 10}} << QVariant(3.0)
                                         << false << 0;
        QTest::newRow("no movements at all") << 5.0 << QList<Step>{} << QVariant(5.0) << true << 0;
        // Openings are left out of the sum: 3 - (-2) = 5. Both old ones are archived, even though
        // each already holds 5, and a single new one goes a minute before the sale.
        QTest::newRow("two openings") << 3.0 << QList<Step>{{"opening", 5, 50}, {"opening", 5, 40}, {"sale", -2, 20}}
                                      << QVariant(5.0) << false << 2;
        // The purchase alone gives 7, so the opening would be 0 and none is written; the old one
        // of 4 is still archived. datedNow is not read for this row.
        QTest::newRow("rest already adds up")
            << 7.0 << QList<Step>{{"opening", 4, 50}, {"purchase", 7, 20}} << QVariant() << false << 1;
    }
    void repairsTheOpeningMovement()
    {
        QFETCH(double, stock);
        QFETCH(QList<Step>, steps);
        QFETCH(QVariant, written);
        QFETCH(bool, datedNow);
        QFETCH(int, archived);
        Fixture f;
        const ProductModel p = productWith(f, stock, steps);
        auto* c = open(p);
        // waitFor runs an event loop until the coroutine ends, then hands back its bool result.
        QVERIFY(QCoro::waitFor(c->fixOpeningBalanceTask()));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("نجاح"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تصحيح الرصيد الافتتاحي وتواريخ الحركات بنجاح"));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM item_movements WHERE is_deleted = 1").toInt(), archived);
        const QVariant opening =
            f.scalar("SELECT quantity FROM item_movements WHERE type = 'opening' AND is_deleted = 0");
        if (written.isValid()) {
            QCOMPARE(opening.toDouble(), written.toDouble());
            QCOMPARE(f.scalar("SELECT notes FROM item_movements WHERE type = 'opening' AND is_deleted = 0").toString(),
                     QStringLiteral("تسجيل رصيد افتتاحي (مصَحَّح)"));
            // Dated a minute before the earliest remaining movement, or now.
            const ItemMovementModel& newest = c->movements().constLast();
            QCOMPARE(newest.type, QStringLiteral("opening"));
            if (datedNow)
                QVERIFY(qAbs(newest.date.secsTo(QDateTime::currentDateTime())) < 60);
            else
                QCOMPARE(newest.date, c->movements().at(c->movements().size() - 2).date.addSecs(-60));
        } else {
            // A query without a row may come back as an invalid or as a null value; both count as
            // no opening.
            QVERIFY(!opening.isValid() || opening.isNull());
        }
        QCOMPARE(liveSum(f), stock);
        QVERIFY(!c->isHistoryCorrupted());
        QCOMPARE(f.productColumn(*p.id, "stock").toDouble(), stock); // the stock itself is never touched
    }

    // A failure anywhere leaves every movement as it was and shows the error.
    void failedRepairChangesNothing()
    {
        Fixture f;
        // The live sum is 5 - 2 + 9 = 12 against a stock of 3, so the repair has two openings to
        // archive and one of 5 to insert.
        const ProductModel p = productWith(f, 3, {{"opening", 5, 50}, {"sale", -2, 20}, {"opening", 9, 10}});
        auto* c = open(p);
        // Set only after the movements are stored, since the setup writes to the same table.
        f.failWrites("item_movements", "INSERT");
        QVERIFY(!QCoro::waitFor(c->fixOpeningBalanceTask()));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل التصحيح: ")));
        // Zero archived rows shows that the two old openings did not stay archived when the insert
        // failed.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM item_movements WHERE is_deleted = 1").toInt(), 0);
        QVERIFY(c->isHistoryCorrupted());
        // The busy flag has to clear on the failure path too.
        QVERIFY(!c->isRepairing());
    }

    void filtersWholeDays()
    {
        Fixture f;
        const ProductModel p = f.addProduct(QStringLiteral("سكر"), 0);
        f.exec("DELETE FROM item_movements");
        // Newest first, one second either side of both edges of 5 March: the next midnight, the
        // day's last second, its first second, and the last second of 4 March. Only the middle two
        // belong to the day.
        const QList<QDateTime> dates{
            QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0)), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)),
            QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)), QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59))};
        for (const QDateTime& d : dates)
            testsupport::storeMovement(*f.database,
                                       {.productId = *p.id, .date = d, .type = QStringLiteral("sale"), .quantity = -1});
        auto* c = open(p);
        QCOMPARE(c->filteredModel()->count(), 4);
        // The time of day of the chosen dates plays no part.
        c->setDateRange(QVariant(QDateTime(QDate(2024, 3, 5), QTime(15, 0))),
                        QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 0))));
        // The start was given as 15:00 and the end as 09:00, so a filter comparing times would
        // find nothing.
        QCOMPARE(c->periodText(), QStringLiteral("2024/03/05 - 2024/03/05"));
        const QList<ItemMovementModel> shown = c->filteredMovements();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).date, dates.at(1));
        QCOMPARE(shown.at(1).date, dates.at(2));
        QCOMPARE(c->filteredModel()->count(), 2);
        c->clearDateRange();
        QVERIFY(!c->hasDateRange());
        QCOMPARE(c->filteredModel()->count(), 4);
    }

    void printsWhatTheRangeShows()
    {
        Fixture f;
        // The movements are not deleted here: the product's own opening movement is what the
        // second, unfiltered print needs.
        const ProductModel p = f.addProduct(QStringLiteral("سكر"), 4);
        auto* c = open(p);
        auto* service = ServiceRegistry::instance().find<PdfService>();
        // Connected before the first print, so the zero count below really covers the refused one.
        QSignalSpy preview(service, &PdfService::previewRequested);
        c->setDateRange(std::optional<QDate>(QDate(2000, 1, 1)), std::optional<QDate>(QDate(2000, 1, 2)));
        QVERIFY(!QCoro::waitFor(c->printReportTask()));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("لا توجد حركات لطباعتها في هذه الفترة"));
        QCOMPARE(preview.count(), 0);
        c->clearDateRange();
        QVERIFY(QCoro::waitFor(c->printReportTask()));
        QCOMPARE(preview.count(), 1);
        // The signal's first argument carries the preview controller.
        auto* page = preview.at(0).at(0).value<PdfPreviewController*>();
        QCOMPARE(page->title(), QStringLiteral("تقرير حركة صنف - سكر"));
        QVERIFY(page->pageCount() >= 1);
    }

    void cardsShowLabelsSignsAndDates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<bool>("positive");
        QTest::newRow("opening") << "opening" << 5.0 << "رصيد افتتاحي"
                                 << "blue"
                                 << "+5.0" << true;
        QTest::newRow("sale") << "sale" << -2.5 << "مبيعات"
                              << "red"
                              << "-2.5" << false;
        QTest::newRow("purchase") << "purchase" << 3.0 << "مشتريات"
                                  << "green"
                                  << "+3.0" << true;
        QTest::newRow("sale return") << "sale_return" << 1.0 << "مرتجع مبيعات"
                                     << "orange"
                                     << "+1.0" << true;
        QTest::newRow("purchase return") << "purchase_return" << -1.0 << "مرتجع مشتريات"
                                         << "purple"
                                         << "-1.0" << false;
        // Zero is the edge case: no plus sign, and not positive.
        QTest::newRow("adjustment") << "adjustment" << 0.0 << "تعديل مخزون"
                                    << "grey"
                                    << "0.0" << false;
        // A type the model does not know is shown under its stored name, in grey and with the
        // "edit" icon.
        QTest::newRow("unknown") << "stocktake" << 1.0 << "stocktake"
                                 << "grey"
                                 << "+1.0" << true;
    }
    void cardsShowLabelsSignsAndDates()
    {
        QFETCH(QString, type);
        QFETCH(double, quantity);
        QFETCH(QString, label);
        QFETCH(QString, tone);
        QFETCH(QString, quantityText);
        QFETCH(bool, positive);
        MovementListModel model;
        testsupport::checkModels({&model});
        model.setMovements(
            {{.productId = 1, .date = QDateTime(QDate(2024, 3, 5), QTime(21, 5)), .type = type, .quantity = quantity}});
        const QModelIndex i = model.index(0);
        QCOMPARE(model.data(i, MovementListModel::LabelRole).toString(), label);
        QCOMPARE(model.data(i, MovementListModel::ToneRole).toString(), tone);
        QCOMPARE(model.data(i, MovementListModel::QuantityTextRole).toString(), quantityText);
        QCOMPARE(model.data(i, MovementListModel::PositiveRole).toBool(), positive);
        QCOMPARE(model.data(i, MovementListModel::DateTextRole).toString(), QStringLiteral("2024-03-05 09:05 PM"));
        if (type == QLatin1String("stocktake"))
            QCOMPARE(model.data(i, MovementListModel::IconRole).toString(), QStringLiteral("edit"));
    }

    void repairMessageNamesTheStock()
    {
        Fixture f;
        auto* c = open(f.addProduct(QStringLiteral("سكر"), 12));
        // The stock of 12 appears with one decimal, as 12.0. Only the text is read; no repair
        // runs.
        QCOMPARE(c->repairMessage(),
                 QStringLiteral("هل تريد تصحيح الرصيد الافتتاحي للصنف بحيث يطابق الرصيد الفعلي (12.0) "
                                "بناءً على تسلسل الحركات؟"));
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code that way.
MERVATO_TEST_MAIN(TestInventoryMovements)
#include "tst_inventory_movements.moc"
