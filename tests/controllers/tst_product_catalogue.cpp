// The program's one product list: every screen that shows products holds the
// same list, a sale's stock changes reach it in place, a changed name makes
// a new list (the old one, still held, stays as it was), and requests of one
// turn share one read.
#include "inventory_fixture.h"
#include "presentation/controllers/product_catalogue.h"
#include "presentation/controllers/quotations_controller.h"
#include "presentation/widgets/new_purchase_sheet_model.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using namespace mervato;
using inventorytest::Fixture;

class TestProductCatalogue : public QObject {
    Q_OBJECT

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
        const QList<ProductModel>* shared = catalogue->products().get();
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

    // Two passes that end in one turn of the event loop (a whole read, then
    // a patch with nothing to patch) wake each waiter once: a waiter that
    // already went on, its frame gone, is not woken a second time.
    void passesEndingInOneTurnWakeEachWaiterOnce()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        ProductCatalogue* catalogue = ProductCatalogue::of(f.database);
        QCoro::waitFor(catalogue->ensureLoaded());
        f.addProduct(QStringLiteral("سكر"), 2);

        // The read starts, and waits for the data worker.
        const std::shared_ptr<QSemaphore> worker = f.holdWorker();
        QCoro::Task<> read = catalogue->reload();
        QCoreApplication::processEvents();
        // A patch is asked for meanwhile; nothing was announced, so it ends
        // as soon as it starts, right after the read.
        QCoro::Task<> patch = catalogue->refreshChanged();
        worker->release();

        QCoro::waitFor(std::move(read));
        QCoro::waitFor(std::move(patch));
        QCOMPARE(catalogue->products()->size(), 2);
        // Later passes still wake their waiters.
        f.addProduct(QStringLiteral("أرز"), 1);
        QCoro::waitFor(catalogue->reload());
        QCOMPARE(catalogue->products()->size(), 3);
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
