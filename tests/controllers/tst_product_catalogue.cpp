// The program's one product list: every screen that shows products holds the
// same list, a sale's stock changes reach it in place, a changed name makes
// a new list (the old one, still held, stays as it was), and requests of one
// turn share one read.
#include "inventory_fixture.h"
#include "model_tester.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_list_model.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/sales/quotations_controller.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using namespace mervato;
using inventorytest::Fixture;

class TestProductCatalogue : public QObject {
    Q_OBJECT

    // Room for filters of more ranges than a view is told one by one.
    static constexpr int kListSize = 4 * ProductListModel::kMostRangesTold + 8;

private slots:
    void everyScreenHoldsTheSameList()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        f.addProduct(QStringLiteral("قهوة"), 0);
        InventoryController* inventory = f.start();
        QuotationsController quotations;
        QCoro::waitFor(quotations.loadProducts());
        NewPurchaseSheetModel sheet;
        QCoro::waitFor(sheet.fetchProductsTask(false));

        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        QVERIFY(catalogue->products());
        QCOMPARE(catalogue->products()->size(), 2);
        const ProductList* shared = catalogue->products().get();
        QCOMPARE(&inventory->products(), shared);
        QCOMPARE(&quotations.products(), shared);
        QCOMPARE(&sheet.allProducts(), shared);
        // Another screen opening with nothing written since keeps the list.
        QCoro::waitFor(quotations.loadProducts());
        QCOMPARE(catalogue->products().get(), shared);
    }

    // A screen opened after other writes takes the shared list as the
    // program keeps it, with the changes announced since: no whole read.
    void aScreenOpenedAfterWritesTakesTheListInStep()
    {
        Fixture f;
        const ProductModel tea = f.addProduct(QStringLiteral("شاي"), 5);
        f.start();
        QuotationsController quotations;
        QCoro::waitFor(quotations.loadProducts());
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        const ProductCatalogue::List shared = catalogue->products();

        f.exec(QStringLiteral("INSERT INTO categories (name, type) VALUES ('نثريات', 'expense')"));
        f.exec(QStringLiteral("UPDATE products SET stock = 3 WHERE id = %1").arg(*tea.id));
        f.database->announceProductChanges({*tea.id});
        QSignalSpy replaced(catalogue, &ProductCatalogue::replaced);
        QCoro::waitFor(quotations.loadProducts());

        QCOMPARE(replaced.count(), 0);
        QCOMPARE(catalogue->products(), shared);
        QCOMPARE(&quotations.products(), shared.get());
        QCOMPARE(quotations.products().at(catalogue->idPositions().value(*tea.id)).stock, 3.0);
    }

    void requestsOfOneTurnShareOneRead()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        QCoro::waitFor(catalogue->ensureLoaded());
        const ProductCatalogue::List first = catalogue->products();
        f.addProduct(QStringLiteral("سكر"), 2);

        QSignalSpy replaced(catalogue, &ProductCatalogue::replaced);
        QCoro::Task<> a = catalogue->reload();
        QCoro::Task<> b = catalogue->reload();
        QCoro::waitFor(std::move(a));
        QCoro::waitFor(std::move(b));
        QCOMPARE(replaced.count(), 1);
        QVERIFY(catalogue->products() != first);
        QCOMPARE(catalogue->products()->size(), 2);
        QCOMPARE(first->size(), 1); // what a screen still held is as it was
    }

    // A read ends and a patch with nothing to do ends at once behind it, in
    // the same turn: every waiter of either resumes exactly once (a second
    // resume would run on a frame that has ended).
    void passesEndingInOneTurnResumeEachWaiterOnce()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        QCoro::waitFor(catalogue->ensureLoaded());
        f.addProduct(QStringLiteral("سكر"), 2);

        int readWaiter = 0;
        int patchWaiter = 0;
        auto wait = [](QCoro::Task<> task, int* resumed) -> QCoro::Task<> {
            co_await std::move(task);
            ++*resumed;
        };
        QSignalSpy ended(catalogue, &ProductCatalogue::passEnded);
        // Asked as the read hands out its list: served by the pass after it,
        // which finds nothing announced and ends at once.
        QMetaObject::Connection asked = connect(catalogue, &ProductCatalogue::replaced, this, [&] {
            disconnect(asked);
            wait(catalogue->refreshChanged(), &patchWaiter);
        });
        wait(catalogue->reload(), &readWaiter);
        QTRY_COMPARE(ended.count(), 2);
        QTRY_VERIFY(readWaiter == 1 && patchWaiter == 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(readWaiter, 1);
        QCOMPARE(patchWaiter, 1);
        QCOMPARE(catalogue->products()->size(), 2);
    }

    // The data service goes (a restore, the end) while a screen waits for a
    // read: the wait ends once, with the catalogue gone, instead of staying
    // suspended for good (a detached task's frames would never be freed).
    void aWaitEndsWhenTheDataServiceGoes()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        int resumed = 0;
        auto wait = [](QCoro::Task<> task, int* resumed) -> QCoro::Task<> {
            co_await std::move(task);
            ++*resumed;
        };
        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        wait(catalogue->reload(), &resumed);
        QPointer<ProductCatalogue> watched(catalogue);
        gate->release();
        ServiceRegistry::instance().reset();
        QVERIFY(!watched);
        QCOMPARE(resumed, 0);
        QTRY_COMPARE(resumed, 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(resumed, 1);
    }

    // A view over the list is told what changed: a narrower or wider filter
    // as the ranges that went and came (the rows that stay keep their
    // delegates; a filter whose rows lie all over the list, more ranges than
    // are told one by one, as rows changed in place and one range that went
    // or came at the end), values changed in place as those rows, a new
    // order or a new list as a reset. Qt's model checker watches every step.
    void viewsAreToldWhatChanged_data()
    {
        const int most = ProductListModel::kMostRangesTold;
        // Every other one of the first `n` positions, from the first.
        const auto everyOther = [](int n) {
            QList<int> out;
            for (int i = 0; i < n; i += 2)
                out << i;
            return out;
        };
        const auto all = [](int n) {
            QList<int> out;
            for (int i = 0; i < n; ++i)
                out << i;
            return out;
        };
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("newList");
        QTest::addColumn<int>("removedRanges");
        QTest::addColumn<int>("insertedRanges");
        QTest::addColumn<bool>("reset");
        QTest::newRow("the same rows") << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << false << 0 << 0 << false;
        QTest::newRow("a narrower filter")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << QList<int>{1, 2, 5} << false << 3 << 0 << false;
        QTest::newRow("a wider filter") << QList<int>{3, 6} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << false << 0 << 3
                                        << false;
        QTest::newRow("some go, some come")
            << QList<int>{0, 1, 2, 3} << QList<int>{1, 4, 5, 3, 7} << false << 2 << 2 << false;
        QTest::newRow("nothing in common") << QList<int>{0, 1} << QList<int>{6, 7} << false << 1 << 1 << false;
        QTest::newRow("another order") << QList<int>{0, 1, 2} << QList<int>{2, 1, 0} << false << 0 << 0 << true;
        QTest::newRow("a new list") << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << true << 0 << 0 << true;
        QTest::newRow("everything goes") << QList<int>{0, 1, 2} << QList<int>{} << false << 0 << 0 << true;
        QTest::newRow("as many ranges go as are told")
            << all(2 * most) << everyOther(2 * most) << false << most << 0 << false;
        QTest::newRow("as many ranges come as are told")
            << everyOther(2 * most) << all(2 * most) << false << 0 << most << false;
        QTest::newRow("scattered rows go") << all(kListSize) << everyOther(kListSize) << false << 1 << 0 << false;
        QTest::newRow("scattered rows come back")
            << everyOther(kListSize) << all(kListSize) << false << 0 << 1 << false;
        QTest::newRow("one range more than are told")
            << all(2 * most + 2) << everyOther(2 * most + 2) << false << 1 << 0 << false;
    }
    void viewsAreToldWhatChanged()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(bool, newList);
        QFETCH(int, removedRanges);
        QFETCH(int, insertedRanges);
        QFETCH(bool, reset);
        auto list = std::make_shared<ProductList>();
        for (int i = 0; i < kListSize; ++i)
            list->append(ProductModel{.id = i + 1, .name = QStringLiteral("صنف %1").arg(i), .stock = double(i)});
        list->finish();
        ProductListModel model;
        testsupport::checkModels({&model});
        model.setContent(list, std::vector<int>(before.cbegin(), before.cend()));
        auto source = newList ? std::make_shared<ProductList>(*list) : list;

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setContent(source, std::vector<int>(after.cbegin(), after.cend()));
        QCOMPARE(removed.count(), removedRanges);
        QCOMPARE(inserted.count(), insertedRanges);
        QCOMPARE(resets.count(), reset ? 1 : 0);
        QCOMPARE(model.rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.data(model.index(row), ProductListModel::NameRole).toString(),
                     QStringLiteral("صنف %1").arg(after.at(row)));

        // A sale changes the stock of two products in place.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const auto setStock = [&source](int at, double stock) {
            ProductModel p = source->at(at);
            p.stock = stock;
            source->setValues(at, p);
        };
        setStock(3, 30);
        setStock(7, 70);
        model.valuesChanged({3, 7});
        const int shown = int(after.contains(3)) + int(after.contains(7));
        int rowsTold = 0;
        for (const QList<QVariant>& signal : changed)
            rowsTold += signal.at(1).toModelIndex().row() - signal.at(0).toModelIndex().row() + 1;
        QCOMPARE(rowsTold, shown);
        if (const qsizetype row = after.indexOf(3); row >= 0)
            QCOMPARE(model.data(model.index(int(row)), ProductListModel::StockRole).toDouble(), 30.0);
    }

    // Rows that go and come all over the list are told as the rows from the
    // first to the last that differ changed in place, within the shorter
    // list, and what the longer one has more gone from or come at its end:
    // never as rows that come before the ones a view shows (a GridView
    // scrolled past them would make a card for each). The rows before and
    // after the change stay as they were.
    void scatteredRowsAreToldInPlace_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QList<int>>("changed"); // first and last row, or none
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QList<int>>("inserted");
        QList<int> all, odd, endsKept, halfAndFirst, halfAndSecond;
        for (int i = 0; i < kListSize; ++i) {
            all << i;
            if (i % 2 == 1)
                odd << i;
            if (i < 10 || i >= kListSize - 10 || i % 2 == 1)
                endsKept << i;
            // Every fourth row kept, the one after it going and the one
            // after that coming; the last eight in both.
            if (i % 4 == 0 || i % 4 == 1 || i >= kListSize - 8)
                halfAndFirst << i;
            if (i % 4 == 0 || i % 4 == 2 || i >= kListSize - 8)
                halfAndSecond << i;
        }
        const int oddRows = int(odd.size());
        QTest::newRow("all over the list")
            << all << odd << QList<int>{0, oddRows - 1} << QList<int>{oddRows, kListSize - 1} << QList<int>{};
        // The first ten rows stay as they were; the last ten, now higher up,
        // are told as changed.
        QTest::newRow("the ends kept") << all << endsKept << QList<int>{10, int(endsKept.size()) - 1}
                                       << QList<int>{int(endsKept.size()), kListSize - 1} << QList<int>{};
        QTest::newRow("coming back") << odd << all << QList<int>{0, oddRows - 1} << QList<int>{}
                                     << QList<int>{oddRows, kListSize - 1};
        // As many rows before as after: only the rows between the first and
        // the last that differ change, none go or come.
        QTest::newRow("as many rows, the ends kept")
            << halfAndFirst << halfAndSecond << QList<int>{1, int(halfAndSecond.size()) - 9} << QList<int>{}
            << QList<int>{};
    }
    void scatteredRowsAreToldInPlace()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(QList<int>, changed);
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, inserted);
        auto list = std::make_shared<ProductList>();
        for (int i = 0; i < kListSize; ++i)
            list->append(ProductModel{.id = i + 1, .name = QStringLiteral("صنف %1").arg(i)});
        list->finish();
        ProductListModel model;
        testsupport::checkModels({&model});
        model.setContent(list, std::vector<int>(before.cbegin(), before.cend()));
        QSignalSpy told(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy gone(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy came(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counted(&model, &ProductListModel::countChanged);
        model.setContent(list, std::vector<int>(after.cbegin(), after.cend()));
        const auto range = [](const QSignalSpy& spy, bool indexes) {
            QList<int> out;
            for (const QList<QVariant>& signal : spy) {
                if (indexes)
                    out << signal.at(0).toModelIndex().row() << signal.at(1).toModelIndex().row();
                else
                    out << signal.at(1).toInt() << signal.at(2).toInt();
            }
            return out;
        };
        QCOMPARE(range(told, true), changed);
        QCOMPARE(range(gone, false), removed);
        QCOMPARE(range(came, false), inserted);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(counted.count(), before.size() == after.size() ? 0 : 1);
        QCOMPARE(model.rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.data(model.index(row), ProductListModel::NameRole).toString(),
                     QStringLiteral("صنف %1").arg(after.at(row)));
    }

    // The inventory's rows are told a sale's stock, and a screen's copy of
    // a product taken before the sale does not bring the old stock back
    // into the edit form (saving it would undo the sale's stock).
    void theInventoryFollowsAndForgetsOldCopies()
    {
        Fixture f;
        const ProductModel tea = f.addProduct(QStringLiteral("شاي"), 5);
        InventoryController* inventory = f.start();
        ProductListModel* rows = inventory->filteredProducts();
        QCOMPARE(rows->count(), 1);
        const ProductModel shownBefore = rows->at(0);
        QSignalSpy told(rows, &QAbstractItemModel::dataChanged);

        f.exec(QStringLiteral("UPDATE products SET stock = 3 WHERE id = %1").arg(*tea.id));
        f.database->announceProductChanges({*tea.id});
        QCoro::waitFor(ProductCatalogue::of(f.database)->refreshChanged());

        QCOMPARE(told.count(), 1);
        QCOMPARE(rows->data(rows->index(0), ProductListModel::StockRole).toDouble(), 3.0);
        QCOMPARE(shownBefore.stock, 5.0);
        QCOMPARE(inventory->editFormFields(shownBefore).quantity, QStringLiteral("3"));
    }

    // A sale announces the products it changed: values other than texts are
    // written into the shared list in place, with the positions said; a
    // changed text gives a new list; an archived product a whole read.
    void announcedChanges_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("stock");
        QTest::newRow("stock sold") << QStringLiteral("UPDATE products SET stock = 2 WHERE name = 'شاي'") << true << 2
                                    << QStringLiteral("شاي") << 2.0;
        QTest::newRow("price changed") << QStringLiteral("UPDATE products SET price = 99 WHERE name = 'شاي'") << true
                                       << 2 << QStringLiteral("شاي") << 5.0;
        QTest::newRow("name changed") << QStringLiteral("UPDATE products SET name = 'شاي أخضر' WHERE name = 'شاي'")
                                      << false << 2 << QStringLiteral("شاي أخضر") << 5.0;
        QTest::newRow("archived") << QStringLiteral("UPDATE products SET is_deleted = 1 WHERE name = 'شاي'") << false
                                  << 1 << QString() << 0.0;
    }

    void announcedChanges()
    {
        QFETCH(QString, sql);
        QFETCH(bool, inPlace);
        QFETCH(int, size);
        QFETCH(QString, name);
        QFETCH(double, stock);
        Fixture f;
        const ProductModel tea = f.addProduct(QStringLiteral("شاي"), 5);
        f.addProduct(QStringLiteral("قهوة"), 1);
        InventoryController* inventory = f.start();
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        const ProductCatalogue::List before = catalogue->products();
        const int position = catalogue->idPositions().value(*tea.id, -1);
        QVERIFY(position >= 0);
        const double saleValueBefore = inventory->totalSaleValue();

        QSignalSpy values(catalogue, &ProductCatalogue::valuesChanged);
        QSignalSpy replaced(catalogue, &ProductCatalogue::replaced);
        f.exec(sql);
        f.database->announceProductChanges({*tea.id});
        QCoro::waitFor(catalogue->refreshChanged());

        QCOMPARE(catalogue->products()->size(), size);
        QCOMPARE(&inventory->products(), catalogue->products().get());
        if (inPlace) {
            QCOMPARE(catalogue->products(), before);
            QCOMPARE(values.count(), 1);
            QCOMPARE(values.first().first().value<std::vector<int>>(), std::vector<int>{position});
            QCOMPARE(replaced.count(), 0);
            QVERIFY(inventory->totalSaleValue() != saleValueBefore);
        } else {
            QVERIFY(catalogue->products() != before);
            QCOMPARE(values.count(), 0);
            QCOMPARE(replaced.count(), 1);
            // The list handed out before keeps its texts.
            QCOMPARE(before->at(position).name, QStringLiteral("شاي"));
        }
        if (!name.isEmpty()) {
            const int now = catalogue->idPositions().value(*tea.id, -1);
            QVERIFY(now >= 0);
            QCOMPARE(catalogue->products()->at(now).name, name);
            QCOMPARE(catalogue->products()->at(now).stock, stock);
        } else {
            QVERIFY(!catalogue->idPositions().contains(*tea.id));
        }
        QCOMPARE(inventory->totalProducts(), size);
    }
};

QTEST_MAIN(TestProductCatalogue)
#include "tst_product_catalogue.moc"
