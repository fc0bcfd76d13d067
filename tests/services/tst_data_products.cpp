// Products, stock, item movements and categories through the real data
// service on a fresh database file.
#include "data_test_helpers.h"
#include "services/data/ops_products.h"
#include "write_result_checks.h"

using namespace mervato;
using datatest::await;

namespace {
// The model gets no id, so saving it adds a new product. The price is fixed at 10 and the cost
// defaults to 4, two different values, so a test can tell which of them a movement recorded.
ProductModel product(const QString& name, double stock, double cost = 4.0, const QString& category = {})
{
    ProductModel p;
    p.name = name;
    p.price = 10.0;
    p.costPrice = cost;
    p.stock = stock;
    p.category = category;
    return p;
}

// 300 products: equal and missing updated_at values, deleted rows (every
// 13th), NULL and repeated texts, sub-units and thresholds.
void fillVariedProducts(testsupport::ServiceFixture& f)
{
    // The modulus columns make the awkward cases overlap. Stock runs from -2 to 4, and rows 13, 26
    // and so on are deleted. The updated_at formula yields at most 23 different times, so rows
    // tie: i = 1 and i = 24 both give 14 * 3600 above the base. Rows divisible by 11 have no time
    // at all. The alert threshold is 0 for i = 12 but NULL for i = 1, which keeps zero and missing
    // apart.
    f.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO products (name, price, cost_price, stock, category, unit, barcode, supplier_id, image_url, "
        "sync_id, updated_at, expiry_date, is_deleted, price_wholesale, price_half_wholesale, sub_unit_name, "
        "conversion_factor, is_sub_unit, sub_unit_price, custom_alert_threshold) "
        "SELECT 'صنف ' || i, i * 1.25, i * 0.5, i % 7 - 2, 'فئة ' || (i % 5), "
        "CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN 'قطعة' ELSE 'علبة' END, "
        "CASE WHEN i % 4 = 0 THEN NULL ELSE '62' || i END, CASE WHEN i % 6 = 0 THEN NULL ELSE i % 9 END, "
        "CASE WHEN i % 10 = 0 THEN '/img/' || i ELSE NULL END, 'sync-' || i, "
        "CASE WHEN i % 11 = 0 THEN NULL ELSE 1700000000 + (i * 37) % 23 * 3600 END, "
        "CASE WHEN i % 8 = 0 THEN 1750000000 + i ELSE NULL END, i % 13 = 0, i * 1.1, i * 1.2, "
        "CASE WHEN i % 5 = 0 THEN 'كرتونة' ELSE NULL END, 1 + i % 12, i % 5 = 0, i * 12.5, "
        "CASE WHEN i % 3 = 0 THEN i % 4 ELSE NULL END FROM n"));
}

ProductModel productNamed(DatabaseService& s, const QString& name)
{
    // The lookup runs as a job on the service's own connection. The name is captured by value so
    // the job holds its own copy, and result() waits until the job is done.
    auto job = s.db().run([name](SQLite::Database& c) { return dataops::findProductByName(c, name); });
    const std::optional<ProductModel> found = job.result();
    // QVERIFY cannot be used here because it returns without a value from the enclosing function.
    // qFatal ends the whole test program instead, so callers may use the returned product, and its
    // id, without checking.
    if (!found)
        qFatal("no product %s", qPrintable(name));
    return *found;
}
} // namespace

// Runs the product operations of the data service and compares what they return with what the
// database then holds. Each test builds its own ServiceFixture, so no row carries over from one
// test, or one data row, to the next. Functions ending in _data supply the rows for the test of
// the same name. Most tests write through the service and then read back through it or through
// plain SQL; plain SQL also prepares states that a normal save would not leave, such as chosen
// updated_at values.
class TestDataProducts : public QObject {
    Q_OBJECT

private slots:
    // Every save leaves the movement that explains the stored stock.
    void movementOfEachSave_data()
    {
        QTest::addColumn<std::optional<double>>("before"); // none: a new product
        QTest::addColumn<double>("saved");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("movements");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<QString>("expectedNotes");
        // A typed constant is needed because QTest checks that each streamed value has exactly the
        // type of its column, and a bare std::nullopt is not a std::optional<double>.
        const std::optional<double> none;
        // A new product gets its opening movement even when the quantity is 0, so its history is
        // never empty. This differs from saving an existing product with unchanged stock, which
        // adds nothing.
        QTest::newRow("new with stock 0") << none << 0.0 << ""
                                          << "" << 1 << 0.0 << "opening"
                                          << "رصيد افتتاحي";
        QTest::newRow("new with stock 5") << none << 5.0 << ""
                                          << "" << 1 << 5.0 << "opening"
                                          << "رصيد افتتاحي";
        // A type and notes given by the caller replace the opening defaults, also on the very
        // first save. The quantity is still the full stock of 8, because there was nothing before
        // it.
        QTest::newRow("new, caller's type") << none << 8.0 << "purchase"
                                            << "فاتورة شراء #3" << 1 << 8.0 << "purchase"
                                            << "فاتورة شراء #3";
        // The first save leaves an opening movement of 10 and the second one of 13 - 10 = 3, so
        // two movements add up to 13. With no type or notes given, the save fills in the
        // adjustment texts itself.
        QTest::newRow("raised 10 -> 13") << std::optional(10.0) << 13.0 << ""
                                         << "" << 2 << 3.0 << "adjustment"
                                         << "تعديل يدوي / استيراد";
        // The quantity is signed: 7 - 13 = -6. A lowered stock is recorded as a negative number
        // and not as a separate kind of movement.
        QTest::newRow("lowered 13 -> 7") << std::optional(13.0) << 7.0 << ""
                                         << "" << 2 << -6.0 << "adjustment"
                                         << "تعديل يدوي / استيراد";
        // The difference is 7 - 7 = 0, so the given type and notes are dropped and no movement is
        // written. The newest movement is still the opening one of 7 from the first save.
        QTest::newRow("unchanged, even with a type") << std::optional(7.0) << 7.0 << "sale"
                                                     << "x" << 1 << 7.0 << "opening"
                                                     << "رصيد افتتاحي";
        QTest::newRow("sale at checkout") << std::optional(10.0) << 8.0 << "sale"
                                          << "فاتورة مبيعات #42" << 2 << -2.0 << "sale"
                                          << "فاتورة مبيعات #42";
    }
    void movementOfEachSave()
    {
        QFETCH(std::optional<double>, before);
        QFETCH(double, saved);
        QFETCH(QString, type);
        QFETCH(QString, notes);
        QFETCH(int, movements);
        QFETCH(double, quantity);
        QFETCH(QString, expectedType);
        QFETCH(QString, expectedNotes);

        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // With a value in before, the product starts at that stock and is saved once ahead of the
        // save under test. Without one it starts directly at the final stock. The cost of 4.5
        // differs from the helper's default and from the price of 10.
        ProductModel p = product(QStringLiteral("شاي"), before.value_or(saved), 4.5);
        if (before) {
            VERIFY_DONE(await(s.upsertProduct(p)));
            // The model is read back to pick up the id the database gave it. With that id the next
            // save edits this row and does not add another product.
            p = productNamed(s, p.name);
            p.stock = saved;
        }
        // The table marks a missing argument with an empty string. It has to become nullopt here
        // so that the save sees no value given and applies its own defaults.
        const auto optText = [](const QString& t) { return t.isEmpty() ? std::nullopt : std::optional(t); };
        // The reference goes along only with a type, so the rows without one also cover a save
        // that has no reference.
        const std::optional<qint64> reference = type.isEmpty() ? std::nullopt : std::optional<qint64>(42);
        VERIFY_DONE(await(s.upsertProduct(p, optText(notes), optText(type), reference)));

        const ProductModel stored = productNamed(s, p.name);
        QCOMPARE(stored.stock, saved);
        const QList<ItemMovementModel> list = await(s.getProductMovements(*stored.id));
        QCOMPARE(list.size(), movements);
        // Taking the first element is allowed because the size check above ends the test on a
        // mismatch, and every data row expects at least one movement.
        const ItemMovementModel& last = list.first(); // newest first
        QCOMPARE(last.quantity, quantity);
        QCOMPARE(last.type, expectedType);
        QCOMPARE(last.notes.value_or(QString()), expectedNotes);
        // A movement records the cost price of 4.5, not the selling price of 10.
        QCOMPARE(last.price, std::optional(4.5));
        QCOMPARE(last.productId, *stored.id);
        QVERIFY(last.syncId && last.syncId->size() == 36);
        // The unchanged row is left out. Its newest movement is the opening one from the first
        // save, which had no reference, while the second call passed 42.
        if (movements == 2 || !before)
            QCOMPARE(last.referenceId, reference);
        // The stored stock is always the sum of its movements.
        double sum = 0;
        for (const ItemMovementModel& m : list)
            sum += m.quantity;
        // The quantities are small whole numbers, which doubles add exactly: 13 + -6 gives 7 with
        // no rounding to allow for.
        QCOMPARE(sum, stored.stock);
    }

    void saveUnderAnIdThatIsGone()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ProductModel p = product(QStringLiteral("بن"), 6);
        // No row has this id, yet the model carries one. The save must insert the product under 77
        // and treat it as new, with an opening movement of the full stock, instead of updating
        // nothing and still reporting success.
        p.id = 77;
        VERIFY_DONE(await(s.upsertProduct(p)));
        QCOMPARE(f.scalar(QStringLiteral("SELECT stock FROM products WHERE id = 77")).toDouble(), 6.0);
        const QList<ItemMovementModel> list = await(s.getProductMovements(77));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().type, QStringLiteral("opening"));
        QCOMPARE(list.first().quantity, 6.0);
    }

    // A product's sync id is given once and never changes: a model that
    // carries none (the product lists do not read it) keeps the stored one,
    // whichever write takes the model.
    void syncIdKeptOrGiven_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("product form") << QStringLiteral("upsert");
        QTest::newRow("purchase sheet's product") << QStringLiteral("keepingStock");
        QTest::newRow("spreadsheet import") << QStringLiteral("import");
    }

    void syncIdKeptOrGiven()
    {
        QFETCH(QString, write);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Sends the model down the write path named by the data row; any other name means
        // upsertProduct. An import takes a list and answers with one result per product, so a
        // single product's result is at index 0. All three returns must have the same type, since
        // the lambda's return type is deduced.
        const auto save = [&](const ProductModel& p) {
            if (write == QLatin1String("keepingStock"))
                return await(s.saveProductKeepingStock(p));
            if (write == QLatin1String("import"))
                return await(s.importProducts({p})).at(0);
            return await(s.upsertProduct(p));
        };
        // Reads the column with plain SQL because the product list does not carry the sync id, so
        // a check through the list could not see a change.
        const auto stored = [&] {
            return f.scalar(QStringLiteral("SELECT sync_id FROM products WHERE id = 3")).toString();
        };
        ProductModel p = product(QStringLiteral("أرز"), 1);
        p.id = 3;
        p.syncId = QStringLiteral("fixed-sync");
        // The row is always created by upsertProduct, so the write under test meets an existing
        // product on each of the three paths.
        VERIFY_DONE(await(s.upsertProduct(p)));
        VERIFY_DONE(save(p));
        QCOMPARE(stored(), QStringLiteral("fixed-sync"));

        // Edited from a list row without a sync id: the stored one stays.
        p.syncId.reset();
        p.price = 12;
        VERIFY_DONE(save(p));
        QCOMPARE(stored(), QStringLiteral("fixed-sync"));
        // This optional does hold a value, but the value is a null string. It must count as no
        // sync id, just like the empty optional above, or the stored one would be overwritten with
        // nothing.
        p.syncId = QString();
        VERIFY_DONE(save(p));
        QCOMPARE(stored(), QStringLiteral("fixed-sync"));

        // A new product without one is given one, kept by later edits.
        ProductModel fresh = product(QStringLiteral("سكر"), 2);
        // The id is set by hand so that the later save reaches the same row. The model itself is
        // never refreshed and still has no sync id when it is saved again.
        fresh.id = 4;
        VERIFY_DONE(await(s.upsertProduct(fresh)));
        const QString given = f.scalar(QStringLiteral("SELECT sync_id FROM products WHERE id = 4")).toString();
        QCOMPARE(given.size(), 36);
        fresh.name = QStringLiteral("سكر ناعم");
        VERIFY_DONE(save(fresh));
        QCOMPARE(f.scalar(QStringLiteral("SELECT sync_id FROM products WHERE id = 4")).toString(), given);
    }

    void savingADeletedProductKeepsItDeleted()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("قديم"), 2))));
        // The model is read while the product is live, so it knows nothing of the deletion that
        // follows. Saving it later must not bring the product back.
        ProductModel p = productNamed(s, QStringLiteral("قديم"));
        VERIFY_DONE(await(s.deleteProduct(*p.id)));
        QVERIFY(await(s.getProducts()).isEmpty());
        p.stock = 9;
        VERIFY_DONE(await(s.upsertProduct(p)));
        QVERIFY(await(s.getProducts()).isEmpty());
        // The save did reach the row: the stock is now 9 although the product stays out of the
        // list. Only the deleted mark is protected, not the other fields.
        QCOMPARE(f.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {*p.id}).toDouble(), 9.0);
        // Deleting an id that no row has still reports success. The count of 1 below also shows
        // that a deleted product keeps its row.
        VERIFY_DONE(await(s.deleteProduct(999))); // unknown id: nothing
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 1);
    }

    void categoryFollowsTheProduct()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("بلا فئة"), 1))));
        // A product with an empty category creates no category row, so no nameless entry can turn
        // up in the category list.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 0);

        VERIFY_DONE(await(
            s.upsertCategory(CategoryModel{.name = QStringLiteral("مشروبات"), .type = QStringLiteral("product")})));
        // The id is kept to tell a restored row from a new one. After the deletion the list is
        // empty, and saving a product that names the category must make this same id live again.
        const qint64 id = await(s.getCategories(QStringLiteral("product"))).first().id.value();
        VERIFY_DONE(await(s.deleteCategory(id)));
        QVERIFY(await(s.getCategories(QStringLiteral("product"))).isEmpty());
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("عصير"), 1, 4, QStringLiteral("مشروبات")))));
        const QList<CategoryModel> live = await(s.getCategories(QStringLiteral("product")));
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first().id, std::optional(id)); // the same row, back again
    }

    // The product, its movement and its category are one write: when any of
    // them cannot be stored, nothing is, and the caller hears why.
    void failedPartRollsTheSaveBack_data()
    {
        QTest::addColumn<QString>("refusingTable");
        QTest::newRow("movement refused") << "item_movements";
        QTest::newRow("category refused") << "categories";
    }
    void failedPartRollsTheSaveBack()
    {
        QFETCH(QString, refusingTable);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // This save has to come before the inserts are refused, because it needs to store its own
        // opening movement.
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("سكر"), 10))));
        ProductModel p = productNamed(s, QStringLiteral("سكر"));
        datatest::failInsertsInto(f, refusingTable);
        // Changing the stock from 10 to 4 calls for a movement, and the new category text calls
        // for a category row. One edit therefore touches both tables, and either one can be the
        // part that fails.
        p.stock = 4;
        p.category = QStringLiteral("جديدة");
        const WriteResult<void> written = await(s.upsertProduct(p));
        QVERIFY(written.isFailed());
        QVERIFY2(written.failedText().contains(QStringLiteral("refused")), qPrintable(written.failedText()));
        // Stock is still 10, the only movement is the opening one and no category exists. This
        // holds for both rows, so a part that could have been stored is undone along with the
        // refused one.
        QCOMPARE(productNamed(s, p.name).stock, 10.0);
        QCOMPARE(await(s.getProductMovements(*p.id)).size(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 0);
    }

    void relativeStockChangeInsideOneJob()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("ملح"), 10, 2.5))));
        const ProductModel stale = productNamed(s, QStringLiteral("ملح"));
        // Plain SQL changes the stock without writing a movement. From here on the stored stock
        // and the sum of the movements differ by 10 in this test, on purpose.
        f.exec(QStringLiteral("UPDATE products SET stock = 20 WHERE id = ?"), {*stale.id}); // changed meanwhile
        const qint64 id = *stale.id;
        auto job = s.db().transaction([id](SQLite::Database& c) {
            // changeStock takes a difference, not a new total, and applies it to the stock in the
            // database. It answers whether the product exists.
            const bool known = dataops::changeStock(c, id, -3, QStringLiteral("sale"), QStringLiteral("n"), 5);
            // A change of 0 on a known product answers true but leaves no movement, so true does
            // not mean that something was written.
            const bool zero = dataops::changeStock(c, id, 0, QStringLiteral("sale"), std::nullopt, 5);
            // An unknown product answers false and does not throw, so the rest of the transaction
            // is kept. The caller has to look at the result to notice it.
            const bool unknown = dataops::changeStock(c, 4242, 1, QStringLiteral("sale"), std::nullopt, 5);
            return QList<bool>{known, zero, unknown};
        });
        QCOMPARE(job.result(), (QList<bool>{true, true, false}));
        QCOMPARE(productNamed(s, QStringLiteral("ملح")).stock, 17.0); // from the stored 20, not the stale 10
        const QList<ItemMovementModel> list = await(s.getProductMovements(id));
        QCOMPARE(list.size(), 2); // opening + the one real change
        QCOMPARE(list.first().quantity, -3.0);
        QCOMPARE(list.first().price, std::optional(2.5));
        QCOMPARE(list.first().referenceId, std::optional<qint64>(5));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM item_movements WHERE product_id = 4242")).toInt(), 0);

        // A refused movement inside a transaction undoes the stock change too.
        datatest::failInsertsInto(f, QStringLiteral("item_movements"));
        // Here the movement insert throws inside the job. The exception must leave the job for the
        // transaction to roll back, and waitForFinished throws it again on the calling side.
        auto failing = s.db().transaction([id](SQLite::Database& c) {
            dataops::changeStock(c, id, -1, QStringLiteral("sale"), std::nullopt, std::nullopt);
        });
        QVERIFY_THROWS_EXCEPTION(std::exception, failing.waitForFinished());
        QCOMPARE(productNamed(s, QStringLiteral("ملح")).stock, 17.0);
    }

    void movementsListAndDelete()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        VERIFY_DONE(await(s.upsertProduct(product(QStringLiteral("زيت"), 5))));
        const qint64 id = *productNamed(s, QStringLiteral("زيت")).id;
        // The date has to be later than that of the opening movement, because the checks expect
        // these two at positions 0 and 1. Giving both the same date leaves only the id to decide
        // their order.
        const QDateTime sameDate(QDate(2030, 1, 1), QTime(9, 0));
        testsupport::storeMovement(
            s, ItemMovementModel{.productId = id, .date = sameDate, .type = QStringLiteral("a"), .quantity = 1});
        testsupport::storeMovement(
            s, ItemMovementModel{.productId = id, .date = sameDate, .type = QStringLiteral("b"), .quantity = 2});
        QList<ItemMovementModel> list = await(s.getProductMovements(id));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).type, QStringLiteral("b")); // same date: higher id first
        QCOMPARE(list.at(1).type, QStringLiteral("a"));
        QCOMPARE(list.at(0).date, sameDate);

        // The repair of a history archives movements this way.
        const qint64 newest = *list.at(0).id;
        // The wait matters: the list is read again right after, and the movement must be gone by
        // then.
        s.db().run([newest](SQLite::Database& c) { dataops::deleteItemMovement(c, newest); }).waitForFinished();
        list = await(s.getProductMovements(id));
        QCOMPARE(list.size(), 2);
        // Neither storing nor deleting a bare movement changes the product. Had they done so, the
        // stock would have gone from 5 to 8 and then back to 6.
        QCOMPARE(productNamed(s, QStringLiteral("زيت")).stock, 5.0); // stock untouched
    }

    void productListOrderAndFilter()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), QStringLiteral("supplier"));
        for (const QString& name : {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")}) {
            ProductModel p = product(name, 1);
            // The middle product has no supplier, so the filtered list must skip it and still keep
            // the other two in order.
            if (name != QStringLiteral("ب"))
                p.supplierId = supplier;
            VERIFY_DONE(await(s.upsertProduct(p)));
        }
        // The times are set by plain SQL because a save stamps updated_at itself. Fixed values of
        // 100, 300 and NULL make the order independent of how fast the saves ran.
        f.exec(QStringLiteral("UPDATE products SET updated_at = 100 WHERE name = 'أ'"));
        f.exec(QStringLiteral("UPDATE products SET updated_at = 300 WHERE name = 'ب'"));
        f.exec(QStringLiteral("UPDATE products SET updated_at = NULL WHERE name = 'ج'"));
        // The deleted row has the highest time, 999. If the filter let it through, it would be the
        // first name in the list.
        f.exec(
            QStringLiteral("INSERT INTO products (name, price, updated_at, is_deleted) VALUES ('محذوف', 1, 999, 1)"));
        QStringList names;
        for (const ProductModel& p : await(s.getProducts()))
            names << p.name;
        // Newest first: 300, then 100, then the product without a time at the end.
        QCOMPARE(names, (QStringList{QStringLiteral("ب"), QStringLiteral("أ"), QStringLiteral("ج")}));
        names.clear();
        for (const ProductModel& p : await(s.getProducts(supplier)))
            names << p.name;
        QCOMPARE(names, (QStringList{QStringLiteral("أ"), QStringLiteral("ج")}));
    }

    // The fast list read agrees, field by field and in order, with the plain
    // row layer sorted by SQLite, on a varied shop: equal and missing
    // updated_at values (ties keep table order), deleted rows, NULL and
    // repeated texts, sub-units and thresholds.
    void productListMatchesPlainRead()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        fillVariedProducts(f);

        const QList<ProductModel> fast = await(s.getProducts());
        // The expected list is built separately, with SQLite doing the sorting. The expression
        // updated_at IS NULL is 0 or 1, so rows without a time come last, and the id settles equal
        // times.
        auto job = s.db().run([](SQLite::Database& c) {
            QList<ProductModel> plain;
            for (const Product& row :
                 db::select<Product>(c, QStringLiteral("is_deleted = 0"), {},
                                     QStringLiteral("updated_at IS NULL, updated_at DESC, id ASC"))) {
                // The list leaves out the sync id and the write's time.
                ProductModel m = dataops::productFromRow(row);
                m.syncId.reset();
                m.updatedAt.reset();
                plain.append(m);
            }
            return plain;
        });
        const QList<ProductModel> plain = job.result();
        // Integer division gives 300 / 13 = 23 deleted rows, which leaves 277. Checking the size
        // first also keeps fast[i] inside its bounds in the loop below.
        QCOMPARE(plain.size(), 300 - 300 / 13);
        QCOMPARE(fast.size(), plain.size());
        // Going through the meta-object compares every declared property of the model, so a
        // property added later is covered without changing this test. A failure names the row and
        // the property.
        const QMetaObject& meta = ProductModel::staticMetaObject;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            for (int p = meta.propertyOffset(); p < meta.propertyCount(); ++p) {
                const QMetaProperty property = meta.property(p);
                QVERIFY2(property.readOnGadget(&fast[i]) == property.readOnGadget(&plain[i]),
                         qPrintable(QStringLiteral("row %1, %2").arg(i).arg(QLatin1String(property.name()))));
            }
        }
    }

    // The compact list the screens share holds exactly what getProducts
    // reads, in its order, the texts' bytes read as QString::fromUtf8
    // reads them.
    void sharedListHoldsWhatTheProductReadGives()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        fillVariedProducts(f);
        // Bytes that are not clean UTF-8, and a byte order mark.
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, barcode, "
                              "conversion_factor) VALUES (CAST(X'EFBBBF74656100' AS TEXT), 1, 1, 1, 'عام', "
                              "CAST(X'36FF32' AS TEXT), 1), (CAST(X'61C3' AS TEXT), 1, 1, 1, 'عام', NULL, 1)"));
        const QList<ProductModel> read = await(s.getProducts());
        const ProductList shared = await(s.getProductList());
        QCOMPARE(shared.size(), read.size());
        // That is 277 live rows from the filled shop plus the two inserted above, 279 in all.
        QCOMPARE(shared.size(), 300 - 300 / 13 + 2);
        const QMetaObject& meta = ProductModel::staticMetaObject;
        for (qsizetype i = 0; i < read.size(); ++i) {
            // The compact list hands out a model for one row. It is kept in a local variable
            // because readOnGadget needs the address of an object that lives through the inner
            // loop.
            const ProductModel held = shared.at(i);
            for (int p = meta.propertyOffset(); p < meta.propertyCount(); ++p) {
                const QMetaProperty property = meta.property(p);
                QVERIFY2(property.readOnGadget(&held) == property.readOnGadget(&read[i]),
                         qPrintable(QStringLiteral("row %1, %2").arg(i).arg(QLatin1String(property.name()))));
            }
        }
    }

    // One supplier's list keeps room for its own products, not for the
    // whole catalogue (a supplier's page holds it while open).
    void supplierListHoldsItsOwnRoom()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Only the first 3 of 2000 products belong to supplier 7. The gap is wide so that room
        // reserved for the whole catalogue cannot be mistaken for normal growth.
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                              "INSERT INTO products (name, price, cost_price, stock, category, supplier_id, "
                              "conversion_factor) SELECT 'صنف ' || i, 1, 1, 1, 'عام', CASE WHEN i <= 3 THEN 7 "
                              "ELSE NULL END, 1 FROM n"));
        const QList<ProductModel> own = await(s.getProducts(7));
        QCOMPARE(own.size(), 3);
        // The limit of 100 leaves the list free to grow in its usual steps beyond 3 elements, yet
        // fails as soon as it reserves anything near 2000.
        QVERIFY2(own.capacity() < 100, qPrintable(QString::number(own.capacity())));
        QCOMPARE(await(s.getProducts()).size(), 2000);
    }

    void productFieldsRoundTrip()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The numbers set here and below differ from one another, and the flag is set to true, so
        // two swapped columns or a field left at its default would show up when read back.
        ProductModel p = product(QStringLiteral("علبة"), 24, 0.5, QStringLiteral("معلبات"));
        p.unit = QStringLiteral("قطعة");
        p.barcode = QStringLiteral("6221234567890");
        p.imageUrl = QStringLiteral("/tmp/x.png");
        p.expiryDate = QDateTime(QDate(2026, 2, 3), QTime(0, 0));
        p.priceWholesale = 8;
        p.priceHalfWholesale = 9;
        p.subUnitName = QStringLiteral("كرتونة");
        p.conversionFactor = 12;
        p.isSubUnit = true;
        p.subUnitPrice = 110;
        p.customAlertThreshold = 3;
        VERIFY_DONE(await(s.upsertProduct(p)));
        const ProductModel back = await(s.getProducts()).first();
        QCOMPARE(back.unit, p.unit);
        QCOMPARE(back.barcode, p.barcode);
        QCOMPARE(back.imageUrl, p.imageUrl);
        QCOMPARE(back.expiryDate, p.expiryDate);
        QCOMPARE(back.priceWholesale, 8.0);
        QCOMPARE(back.priceHalfWholesale, 9.0);
        QCOMPARE(back.subUnitName, p.subUnitName);
        // The literal is cast because QCOMPARE wants both sides to be of the same type.
        QCOMPARE(back.conversionFactor, qint64(12));
        QCOMPARE(back.isSubUnit, true);
        QCOMPARE(back.subUnitPrice, 110.0);
        QCOMPARE(back.customAlertThreshold, std::optional(3.0));
        QCOMPARE(back.isDeleted, false);
        // The list leaves out the write's time; one product read by id has it.
        QVERIFY(await(s.getProductsByIds({*back.id})).value(0).updatedAt.has_value());
    }

    // A barcode's digits are one code whatever script they were typed in: a
    // save stores them in ASCII, leading zeros and every other character
    // kept; a row an older release wrote with Arabic digits is read in ASCII
    // by every read, and its stored text is left as it was.
    void barcodeDigitsAreOneCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("ASCII") << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        QTest::newRow("Arabic-Indic") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("0123456789");
        QTest::newRow("Eastern Arabic-Indic") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << QStringLiteral("0123456789");
        // Every digit is replaced one for one, so four characters in three scripts become 0007.
        // Reading the text as a number would have cut it to 7.
        QTest::newRow("scripts mixed, leading zeros") << QStringLiteral("٠0۰٧") << QStringLiteral("0007");
        // Only the two digits change. The Arabic decimal separator, the letters, the hyphen and
        // the blanks at both ends stay, since the code is neither trimmed nor read as a number.
        QTest::newRow("letters, separators and blanks kept")
            << QStringLiteral(" AB-٤٥٫ج ") << QStringLiteral(" AB-45٫ج ");
    }
    void barcodeDigitsAreOneCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ProductModel saved = product(QStringLiteral("محفوظ"), 1);
        saved.barcode = typed;
        VERIFY_DONE(await(s.upsertProduct(saved)));
        QCOMPARE(f.scalar(QStringLiteral("SELECT barcode FROM products WHERE name = 'محفوظ'")).toString(), code);

        // Plain SQL goes around the conversion that a save does, so the row holds the digits as
        // typed. It stands for a product stored before that conversion existed.
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, category, barcode, "
                              "conversion_factor) VALUES ('قديم', 1, 1, 1, 'عام', ?, 1)"),
               {typed});
        const qint64 older = f.scalar(QStringLiteral("SELECT id FROM products WHERE name = 'قديم'")).toLongLong();
        const QList<ProductModel> read = await(s.getProducts());
        const ProductList shared = await(s.getProductList());
        QCOMPARE(read.size(), 2);
        QCOMPARE(shared.size(), 2);
        // Both rows must show the same code by now: one was converted when it was saved, the other
        // is converted while it is read.
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(read.at(i).barcode, std::optional<QString>(code));
            QCOMPARE(shared.barcode(i), code);
        }
        // value(0) gives an empty model if nothing was found, so a missing product fails the
        // comparison instead of reading past the end.
        QCOMPARE(await(s.getProductsByIds({older})).value(0).barcode, std::optional<QString>(code));
        QCOMPARE(productNamed(s, QStringLiteral("قديم")).barcode, std::optional<QString>(code));
        // Reading must not write: after four kinds of read the stored text is still the one typed.
        QCOMPARE(f.scalar(QStringLiteral("SELECT barcode FROM products WHERE id = ?"), {older}).toString(), typed);
    }

    void expectedProfit_data()
    {
        QTest::addColumn<QList<QList<double>>>("products"); // price, cost, stock, deleted
        QTest::addColumn<double>("expected");
        QTest::newRow("none") << QList<QList<double>>{} << 0.0;
        // Each product counts (price - cost) * stock, here (10 - 12) * 5 = -10. A loss is passed
        // on as it is and not cut off at 0.
        QTest::newRow("negative margin") << QList<QList<double>>{{10, 12, 5, 0}} << -10.0;
        // Negative stock counts with its sign: (10 - 6) * -2 = -8 and (3 - 1) * 4 = 8, which
        // cancel out. Treating the negative stock as 0 would give 8.
        QTest::newRow("negative stock") << QList<QList<double>>{{10, 6, -2, 0}, {3, 1, 4, 0}} << 0.0;
        // The live product gives (10 - 6) * 2 = 8. The deleted one would add 99 * 100 = 9900, so
        // counting it by mistake could not go unnoticed.
        QTest::newRow("deleted left out") << QList<QList<double>>{{10, 6, 2, 0}, {100, 1, 100, 1}} << 8.0;
    }
    void expectedProfit()
    {
        QFETCH(QList<QList<double>>, products);
        QFETCH(double, expected);
        testsupport::ServiceFixture f;
        for (const QList<double>& p : products)
            f.exec(QStringLiteral(
                       "INSERT INTO products (name, price, cost_price, stock, is_deleted) VALUES ('x', ?, ?, ?, ?)"),
                   {p[0], p[1], p[2], int(p[3])});
        QCOMPARE(await(f.database->getExpectedProfit()), expected);
    }

    void categoriesSaveRestoreAndRename()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The models carry no id, so these saves are matched by name and type together.
        const auto cat = [](const QString& name, const QString& type) {
            return CategoryModel{.name = name, .type = type};
        };
        VERIFY_DONE(await(s.upsertCategory(cat(QStringLiteral("ب"), QStringLiteral("product")))));
        VERIFY_DONE(await(s.upsertCategory(cat(QStringLiteral("أ"), QStringLiteral("product")))));
        VERIFY_DONE(await(s.upsertCategory(cat(QStringLiteral("B"), QStringLiteral("product")))));
        // The same name under another type is a category of its own. It makes the fourth row
        // counted below and must not appear among the product categories.
        VERIFY_DONE(await(s.upsertCategory(cat(QStringLiteral("أ"), QStringLiteral("expense")))));
        QStringList names;
        for (const CategoryModel& c : await(s.getCategories(QStringLiteral("product"))))
            names << c.name;
        QCOMPARE(names, (QStringList{QStringLiteral("B"), QStringLiteral("أ"), QStringLiteral("ب")})); // code order

        // Saving a live pair again changes nothing, not even updated_at.
        f.exec(QStringLiteral("UPDATE categories SET updated_at = 5 WHERE name = 'B'"));
        VERIFY_DONE(await(s.upsertCategory(cat(QStringLiteral("B"), QStringLiteral("product")))));
        QCOMPARE(f.scalar(QStringLiteral("SELECT updated_at FROM categories WHERE name = 'B'")).toInt(), 5);
        // An id no row has changes nothing.
        VERIFY_DONE(await(s.upsertCategory(
            CategoryModel{.id = 999, .name = QStringLiteral("Z"), .type = QStringLiteral("product")})));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 4);

        // Rename B -> C: products (deleted ones too) follow, expenses do not.
        const qint64 bId = f.scalar(QStringLiteral("SELECT id FROM categories WHERE name = 'B'")).toLongLong();
        f.exec(QStringLiteral(
            "INSERT INTO products (name, price, category, is_deleted) VALUES ('p1', 1, 'B', 0), ('p2', 1, 'B', 1)"));
        // This expense shares the text B but is not a product. It shows that the type passed to
        // updateCategoryLinks limits which table is changed.
        f.exec(QStringLiteral("INSERT INTO expenses (title, amount, date, category) VALUES ('e', 1, 0, 'B')"));
        VERIFY_DONE(await(s.upsertCategory(
            CategoryModel{.id = bId, .name = QStringLiteral("C"), .type = QStringLiteral("product")})));
        // The new name comes first and the old one second; swapped, the call would look for
        // products named C and find none. It runs after the category row itself has been renamed.
        VERIFY_DONE(await(s.updateCategoryLinks(QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("product"))));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE category = 'C'")).toInt(), 2);
        QCOMPARE(f.scalar(QStringLiteral("SELECT category FROM expenses")).toString(), QStringLiteral("B"));
        // A type that is neither product nor expense reports success and changes no expense.
        VERIFY_DONE(await(s.updateCategoryLinks(QStringLiteral("X"), QStringLiteral("B"), QStringLiteral("other"))));
        QCOMPARE(f.scalar(QStringLiteral("SELECT category FROM expenses")).toString(), QStringLiteral("B"));

        // A rename onto a pair that exists fails towards the caller.
        QVERIFY(await(s.upsertCategory(
                          CategoryModel{.id = bId, .name = QStringLiteral("أ"), .type = QStringLiteral("product")}))
                    .isFailed());
    }

    void migrationOfCategoryTexts()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Products inserted by plain SQL do not create categories, which is the state the
        // migration starts from. X and Y are plain cases, 'Y ' differs only by a trailing blank
        // and stays separate, the empty text gives no category, and Gone is used by a deleted
        // product only.
        f.exec(QStringLiteral("INSERT INTO products (name, price, category, is_deleted) VALUES "
                              "('a', 1, 'X', 0), ('b', 1, 'Y', 0), ('c', 1, 'Y ', 0), ('d', 1, '', 0), "
                              "('e', 1, 'Gone', 1), ('f', 1, 'Old', 0)"));
        f.exec(QStringLiteral("INSERT INTO expenses (title, amount, date, category) VALUES ('t', 1, 0, 'X')"));
        // Old is in use by a live product, but its category was deleted. The migration must leave
        // it deleted, unlike saving a product, which brings its category back.
        f.exec(QStringLiteral("INSERT INTO categories (name, type, is_deleted) VALUES ('Old', 'product', 1)"));
        await(s.migrateExistingCategories());
        QStringList names;
        for (const CategoryModel& c : await(s.getCategories(QStringLiteral("product"))))
            names << c.name;
        QCOMPARE(names, (QStringList{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Y ")}));
        // The expense with the text X gets a row of its own under its type, although a product
        // category X was made as well.
        QCOMPARE(await(s.getCategories(QStringLiteral("expense"))).size(), 1);
    }

    // After the connection is gone, each operation fails in its own way.
    void failureConventions()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The wait ensures that the connection is really closed before the first call, so that
        // each operation below meets the failure and not the last moments of an open database.
        s.db().close().waitForFinished();
        // Each expected message is announced before the call that logs it, and QTest fails the
        // test if it never comes. Reads log the error and return an empty list or 0, so their
        // callers cannot tell a failure from an empty shop by the value alone.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getProducts error: .+")));
        QVERIFY(await(s.getProducts()).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getExpectedProfit error: .+")));
        QCOMPARE(await(s.getExpectedProfit()), 0.0);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getProductMovements error: .+")));
        QVERIFY(await(s.getProductMovements(1)).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getCategories error: .+")));
        QVERIFY(await(s.getCategories(QStringLiteral("product"))).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^migrateExistingCategories error: .+")));
        await(s.migrateExistingCategories());
        // Writes do not hide the failure: they hand it back in their result, so the caller can
        // tell that nothing was saved.
        QVERIFY(await(s.upsertProduct(product(QStringLiteral("x"), 1))).isFailed());
        QVERIFY(await(s.deleteProduct(1)).isFailed());
        QVERIFY(await(s.upsertCategory(CategoryModel{.name = QStringLiteral("x")})).isFailed());
    }
};

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included below, after the full class definition.
MERVATO_TEST_MAIN(TestDataProducts)
#include "tst_data_products.moc"
