// The category controller on a real database: the first load's migration,
// adding (trimmed, once per name and type, archived rows brought back),
// renaming with every record that carries the name in one transaction,
// deleting, and what the inventory's chips make of it.
#include "inventory_fixture.h"
#include "test_support.h"
#include "write_result_checks.h"

using namespace mervato;
using inventorytest::Fixture;

namespace {

// Stores an expense that carries `category` as plain text and waits until it is written. It needs
// f.database, so it cannot be used after the data service is disposed of. The answer is the new
// row's id, or 0 if the stored model has none.
qint64 addExpense(Fixture& f, const QString& category)
{
    const ExpenseModel e = testsupport::doneValue(QCoro::waitFor(
        f.database->addExpense(ExpenseModel{.title = QStringLiteral("مصروف"), .amount = 50, .category = category})));
    return e.id.value_or(0);
}

// Keeps the order of the list, so comparing with an expected list also checks the sorting.
QStringList names(const QList<CategoryModel>& list)
{
    QStringList out;
    for (const CategoryModel& c : list)
        out << c.name;
    return out;
}

// Looks in what the controller has loaded, not in the table, so an archived category is not found.
// Any type other than "product" means the expense list. The answer is a copy, which keeps its id
// and old name when the controller later reloads its lists.
CategoryModel findCategory(CategoryController* c, const QString& name, const QString& type = QStringLiteral("product"))
{
    const auto& list = type == QLatin1String("product") ? c->productCategories() : c->expenseCategories();
    for (const CategoryModel& m : list) {
        if (m.name == name)
            return m;
    }
    // Not found gives a model without an id. Tests that depend on a hit check the id first, since
    // otherwise they would go on with an empty category.
    return {};
}

// One write of the failure tests: "add" adds "منظفات", "rename" renames
// `food` to "أغذية", "delete" deletes it. The task's answer.
std::optional<QString> writeCategory(Fixture& f, const QString& act, const CategoryModel& food)
{
    // Waits for the write to finish. An empty optional means success, a text is the error; any
    // other `act` than "add" and "rename" deletes.
    if (act == QLatin1String("add"))
        return QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("منظفات"), QStringLiteral("product")));
    if (act == QLatin1String("rename"))
        return QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("أغذية")));
    return QCoro::waitFor(f.categories->deleteCategoryTask(food));
}

} // namespace

// Each test builds its own Fixture and mostly puts its records in before start(), because the
// first load makes the categories out of the texts those records carry. The tests then compare
// three places that must agree: the controller's lists, the rows in the database and the
// inventory's chips.
class TestInventoryCategories : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The snackbar is shared by
    // the whole program, so a notice left by one test would otherwise be seen by the next, above
    // all where a test expects that nothing is showing.
    void init() { AppSnackbar::instance().dismiss(); }

    void firstLoadMakesCategoriesFromRecords()
    {
        Fixture f;
        // Two of the three products share a category, so the migration has to make two rows out of
        // three texts.
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("مواد غذائية"));
        f.addProduct(QStringLiteral("صابون"), 1, QStringLiteral("منظفات"));
        f.addProduct(QStringLiteral("أرز"), 1, QStringLiteral("مواد غذائية"));
        addExpense(f, QStringLiteral("إيجار"));
        // An older installation: records carry texts, the table is empty.
        f.exec("DELETE FROM categories");
        f.start();
        // The list is in name order, not in the order of the records: the category of the second
        // product comes first.
        QCOMPARE(names(f.categories->productCategories()),
                 (QStringList{QStringLiteral("منظفات"), QStringLiteral("مواد غذائية")}));
        QCOMPARE(names(f.categories->expenseCategories()), QStringList{QStringLiteral("إيجار")});
        // The inventory puts its own "all" chip in front and takes product categories only; the
        // expense's category must not appear here.
        QCOMPARE(f.inventory->categories(),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("منظفات"), QStringLiteral("مواد غذائية")}));
    }

    // Deleted categories stay deleted: the migration counts archived rows.
    void deletingEverythingLeavesThemDeleted()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("مواد غذائية"));
        addExpense(f, QStringLiteral("إيجار"));
        f.start();
        for (const CategoryModel& c : f.categories->productCategories())
            QVERIFY(!QCoro::waitFor(f.categories->deleteCategoryTask(c)));
        for (const CategoryModel& c : f.categories->expenseCategories())
            QVERIFY(!QCoro::waitFor(f.categories->deleteCategoryTask(c)));
        // Loading again is the step that could bring the categories back: the table has no live
        // rows left, while the product and the expense still carry their texts.
        QCoro::waitFor(f.categories->fetchCategoriesTask());
        QVERIFY(f.categories->productCategories().isEmpty());
        QVERIFY(f.categories->expenseCategories().isEmpty());
        // Deleting a category leaves the text in the product alone, so the empty lists above do
        // not come from missing texts.
        QCOMPARE(f.scalar("SELECT category FROM products").toString(), QStringLiteral("مواد غذائية"));
    }

    void addsOncePerNameAndType()
    {
        Fixture f;
        f.start();
        // Four adds, and each answers without an error. The first is stored trimmed, the second is
        // the same pair again and adds nothing, the third has the other type and is a category of
        // its own, and the fourth is blank and adds nothing.
        QVERIFY(!QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("  ملابس  "), QStringLiteral("product"))));
        QVERIFY(!QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("ملابس"), QStringLiteral("product"))));
        QVERIFY(!QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("ملابس"), QStringLiteral("expense"))));
        QVERIFY(!QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("   "), QStringLiteral("product"))));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE name = 'ملابس'").toInt(), 2);
        QCOMPARE(names(f.categories->productCategories()), QStringList{QStringLiteral("ملابس")});
        QCOMPARE(names(f.categories->expenseCategories()), QStringList{QStringLiteral("ملابس")});
        // Together with the count by name above, this shows that the blank name left no row: two
        // rows carry the name, and there are two rows in all.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories").toInt(), 2);

        // An archived row of the same pair comes back instead of a new one.
        const CategoryModel clothes = findCategory(f.categories, QStringLiteral("ملابس"));
        QVERIFY(!QCoro::waitFor(f.categories->deleteCategoryTask(clothes)));
        QVERIFY(!QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("ملابس"), QStringLiteral("product"))));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE type = 'product'").toInt(), 1);
        // The same id proves that the old row was brought back, not that a new one replaced it.
        QCOMPARE(findCategory(f.categories, QStringLiteral("ملابس")).id, clothes.id);
    }

    // Both types hold a category with the same text, and one of them is renamed. Each row gives
    // the texts expected on both sides afterwards, so a rename that touches the other type's
    // records fails.
    void renameRewritesTheRecordsOfItsType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("products"); // categories of the products afterwards
        QTest::addColumn<QString>("expense"); // category of the expense afterwards
        QTest::newRow("product") << "product"
                                 << "أغذية,أغذية,منظفات"
                                 << "غذائية";
        QTest::newRow("expense") << "expense"
                                 << "غذائية,غذائية,منظفات"
                                 << "أغذية";
    }
    void renameRewritesTheRecordsOfItsType()
    {
        QFETCH(QString, type);
        QFETCH(QString, products);
        QFETCH(QString, expense);
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        const ProductModel archived = f.addProduct(QStringLiteral("قديم"), 1, QStringLiteral("غذائية"));
        // Archived by hand after it was added. A rename must rewrite archived products too, or
        // they would keep a category name that no longer exists; the first two entries of the
        // expected list are the live and the archived product.
        f.exec("UPDATE products SET is_deleted = 1 WHERE id = ?", {QVariant::fromValue(*archived.id)});
        f.addProduct(QStringLiteral("صابون"), 1, QStringLiteral("منظفات"));
        addExpense(f, QStringLiteral("غذائية"));
        f.start();
        // Makes sure the expense category exists beside the product category of the same name. If
        // the first load has already made it, adding the pair again changes nothing.
        QCoro::waitFor(f.categories->addCategoryTask(QStringLiteral("غذائية"), QStringLiteral("expense")));
        // renameCategory() starts the work and returns without an answer; the outcome comes later
        // as the signal's bool. The spy therefore has to be connected before the call.
        QSignalSpy finished(f.categories, &CategoryController::renameFinished);
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"), type);
        QVERIFY(food.id);
        // The spaces around the new name must be trimmed before it is stored: the queries below
        // compare with the bare name.
        f.categories->renameCategory(food, QStringLiteral(" أغذية "));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.at(0).at(0).toBool());
        // group_concat alone promises no order, so the inner query sorts by id. This gives the
        // products in the order in which they were added.
        QCOMPARE(
            f.scalar("SELECT group_concat(category, ',') FROM (SELECT category FROM products ORDER BY id)").toString(),
            products);
        QCOMPARE(f.scalar("SELECT category FROM expenses").toString(), expense);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE name = 'أغذية' AND type = ?", {type}).toInt(), 1);
        // The chips show product categories, so an expense rename has nothing to check here. The
        // inventory reloads on its own after the rename, and its loads must have finished before
        // the chips are read.
        if (type == QLatin1String("product")) {
            f.settleLoads();
            QVERIFY(f.inventory->categories().contains(QStringLiteral("أغذية")));
            QVERIFY(!f.inventory->categories().contains(QStringLiteral("غذائية")));
        }
    }

    // The inventory shows what a rename changed without a restart: the
    // products carry the new name, and the chip that was chosen follows it
    // with its products.
    void renameReloadsTheInventory()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.addProduct(QStringLiteral("أرز"), 1, QStringLiteral("غذائية"));
        f.addProduct(QStringLiteral("صابون"), 1, QStringLiteral("منظفات"));
        f.start();
        // The chip is chosen before the rename. If the selection kept the old text, it would match
        // no product afterwards and the filtered list would be empty.
        f.inventory->setSelectedCategory(QStringLiteral("غذائية"));
        QCOMPARE(f.inventory->filteredProducts()->count(), 2);
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"));
        QVERIFY(!QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("أغذية"))));
        // The rename task can answer before the inventory has reloaded, so these checks run the
        // event loop until the value arrives or the time is up.
        QTRY_COMPARE(f.inventory->selectedCategory(), QStringLiteral("أغذية"));
        QTRY_COMPARE(f.inventory->filteredProducts()->count(), 2);
        // Looks at the full product list, not the filtered one: a product left with the old name
        // would be hidden by the filter and go unnoticed.
        for (const ProductModel& p : f.inventory->products())
            QVERIFY2(p.category != QStringLiteral("غذائية"), qPrintable(p.name));
        QVERIFY(f.inventory->categories().contains(QStringLiteral("أغذية")));
        // Another chip is left as chosen.
        f.inventory->setSelectedCategory(QStringLiteral("منظفات"));
        const CategoryModel cleaning = findCategory(f.categories, QStringLiteral("منظفات"));
        QVERIFY(!QCoro::waitFor(f.categories->renameCategoryTask(findCategory(f.categories, QStringLiteral("أغذية")),
                                                                 QStringLiteral("طعام"))));
        // Waiting for the new chip shows that the inventory has taken in the rename. Without this
        // wait the next check could pass simply because nothing had been reloaded yet.
        QTRY_VERIFY(f.inventory->categories().contains(QStringLiteral("طعام")));
        QCOMPARE(f.inventory->selectedCategory(), QStringLiteral("منظفات"));
        QVERIFY(cleaning.id);
        QTRY_COMPARE(f.inventory->filteredProducts()->count(), 1);
    }

    void renameToATakenNameChangesNothing()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.addProduct(QStringLiteral("صابون"), 1, QStringLiteral("منظفات"));
        f.start();
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"));
        // The target name belongs to a live category. A rename must not merge the two, since
        // afterwards nobody could tell which products belonged to which.
        const auto error = QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("منظفات")));
        QVERIFY(error);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE name = 'غذائية'").toInt(), 1);
        QCOMPARE(f.scalar("SELECT category FROM products WHERE name = 'سكر'").toString(), QStringLiteral("غذائية"));

        // A clash with an archived row is refused by the table; nothing moves.
        const CategoryModel cleaning = findCategory(f.categories, QStringLiteral("منظفات"));
        QVERIFY(!QCoro::waitFor(f.categories->deleteCategoryTask(cleaning)));
        // The same model can be used again because the refused rename left its row unchanged. The
        // target is archived now and no longer in the controller's list, yet the rename must still
        // end in an error.
        QVERIFY(QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("منظفات"))));
        QCOMPARE(f.scalar("SELECT category FROM products WHERE name = 'سكر'").toString(), QStringLiteral("غذائية"));
    }

    // The row and its records are one transaction: a failing rewrite of the
    // records leaves the category's old name.
    void renameIsAllOrNothing()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.start();
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"));
        // Set after start(), so that loading is not disturbed. The failure is placed on the
        // products, not on the categories: the category's own row could be written, and only a
        // rollback keeps its old name.
        f.failWrites("products", "UPDATE");
        QVERIFY(QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("أغذية"))));
        // Asks by id and not by name, so the query finds the row whichever name it carries.
        QCOMPARE(f.scalar("SELECT name FROM categories WHERE id = ?", {QVariant::fromValue(*food.id)}).toString(),
                 QStringLiteral("غذائية"));
        QCOMPARE(f.scalar("SELECT category FROM products").toString(), QStringLiteral("غذائية"));
    }

    // A write that fails shows the action's words and the database's own
    // after them, and the task answers the database's words. Without a data
    // service (the program closing, the services being reset) a write fails
    // the same way instead of reaching for it.
    void failedWriteShowsItsError_data()
    {
        // Each action runs twice, once with a failing statement and once without the data service.
        // The notice ends in a colon and a space because the error text is appended to it in the
        // check.
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("event"); // the statement on categories that fails; none: no data service
        QTest::addColumn<QString>("notice");
        QTest::newRow("add") << "add"
                             << "INSERT"
                             << "تعذر إضافة التصنيف: ";
        QTest::newRow("rename") << "rename"
                                << "UPDATE"
                                << "تعذر تعديل التصنيف: ";
        // Deleting a category sets is_deleted on its row, so the statement that has to fail is an
        // UPDATE, as for renaming.
        QTest::newRow("delete") << "delete"
                                << "UPDATE"
                                << "تعذر حذف التصنيف: ";
        QTest::newRow("add, no data service") << "add"
                                              << ""
                                              << "تعذر إضافة التصنيف: ";
        QTest::newRow("rename, no data service") << "rename"
                                                 << ""
                                                 << "تعذر تعديل التصنيف: ";
        QTest::newRow("delete, no data service") << "delete"
                                                 << ""
                                                 << "تعذر حذف التصنيف: ";
    }
    void failedWriteShowsItsError()
    {
        QFETCH(QString, act);
        QFETCH(QString, event);
        QFETCH(QString, notice);
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.start();
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"));
        QVERIFY(food.id);
        const bool serviceGone = event.isEmpty();
        if (serviceGone) {
            // The category was loaded above while the service was there; the write that follows
            // finds it gone. The fixture's pointer is cleared because the object it named has been
            // disposed of.
            QVERIFY(ServiceRegistry::instance().dispose<DatabaseService>());
            f.database = nullptr;
        } else {
            // Set after start() and after the category was found, so that the write under test is
            // the one that meets the failure.
            f.failWrites("categories", event);
        }
        QSignalSpy dialog(f.categories, &CategoryController::successDialogRequested);
        const std::optional<QString> failure = writeCategory(f, act, food);
        // An empty error text must not pass: the comparison below would then hold with the
        // action's words alone.
        QVERIFY(failure && !failure->isEmpty());
        QCOMPARE(AppSnackbar::instance().message(), notice + *failure);
        // A failed write must not ask for the success dialog, and the list in memory must still
        // show the one category under its old name.
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(names(f.categories->productCategories()), QStringList{QStringLiteral("غذائية")});
        // The remaining checks read the database and expect its own error text, and neither exists
        // without the service.
        if (serviceGone)
            return;
        QVERIFY2(failure->contains(QStringLiteral("disk is full")), qPrintable(*failure));
        // One query covers all three actions: a second entry would mean an added row, another name
        // a rename, and ":1" a deletion.
        QCOMPARE(f.scalar("SELECT group_concat(name || ':' || is_deleted) FROM categories").toString(),
                 QStringLiteral("غذائية:0"));
    }

    void unchangedNameWritesNothing()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.start();
        const CategoryModel food = findCategory(f.categories, QStringLiteral("غذائية"));
        // From here on any update of a category row would come back as an error, so an answer
        // without one shows that no update was tried.
        f.failWrites("categories", "UPDATE"); // any write would fail
        QVERIFY(!QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("غذائية"))));
        // A blank new name is treated like an unchanged one: no error, no write and no notice.
        QVERIFY(!QCoro::waitFor(f.categories->renameCategoryTask(food, QStringLiteral("   "))));
        QVERIFY(!AppSnackbar::instance().isShowing());
    }

    // Deleting archives the category's row and takes its chip away, while the product keeps its
    // text. The chosen chip is the one deleted, to show what the list does when its selection is
    // no longer offered.
    void deleteKeepsTheRecordsAndDropsTheChip()
    {
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 1, QStringLiteral("غذائية"));
        f.start();
        f.inventory->setSelectedCategory(QStringLiteral("غذائية"));
        // Connected before the delete, so the count covers the successful one here and the refused
        // one at the end.
        QSignalSpy dialog(f.categories, &CategoryController::successDialogRequested);
        QVERIFY(
            !QCoro::waitFor(f.categories->deleteCategoryTask(findCategory(f.categories, QStringLiteral("غذائية")))));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("تم حذف التصنيف بنجاح"));
        // The row is still in the table and only marked, which is what lets a later add of the
        // same name bring it back.
        QCOMPARE(f.scalar("SELECT is_deleted FROM categories").toInt(), 1);
        QCOMPARE(f.scalar("SELECT category FROM products").toString(), QStringLiteral("غذائية"));
        QCOMPARE(f.inventory->categories(), QStringList{QStringLiteral("الكل")});
        // The chosen chip is gone; the list stays filtered by its text.
        QCOMPARE(f.shownNames(), QStringList{QStringLiteral("سكر")});

        // Without an id, or when the write fails: no success.
        QVERIFY(QCoro::waitFor(f.categories->deleteCategoryTask(CategoryModel{.name = QStringLiteral("x")})));
        QCOMPARE(dialog.count(), 1);
    }
};

// As this class is declared in a .cpp file, its moc output is included right after this line; new
// slots are picked up from there without being registered by hand.
MERVATO_TEST_MAIN(TestInventoryCategories)
#include "tst_inventory_categories.moc"
