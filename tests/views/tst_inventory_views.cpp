// The inventory's screens in the program's root view, with their real
// controllers on a fresh database: the products screen with its sheets and
// dialogs, the item movements page and the categories screen load without
// a QML warning, in both themes, and answer as a person uses them (search,
// barcode entry, sort, pages).
//
// With MERVATO_INVENTORY_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "inventory", "add", "edit",
// "sort", "import", "columns", "barcode", "movements", "categories";
// MERVATO_INVENTORY_DARK=1 starts it dark.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/formatters.h"
#include "platform/key_value_store.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/inventory/item_movements_controller.h"
#include "presentation/inventory/product_list_model.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "service_fixture.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_reports.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>

using namespace mervato;
using testsupport::call;
using testsupport::RootView;
using testsupport::stillOpen;

namespace {

// Stores `p` through the data service and gives it back with its id.
ProductModel storeProduct(RootView& app, ProductModel p)
{
    // Runs the service's coroutine to its end on a local event loop, so the row is stored before
    // the next statement reads it. qFatal stops the program, because cases built on a product that
    // was not stored would fail far from the cause.
    const WriteResult<void> written = QCoro::waitFor(app.service<DatabaseService>()->upsertProduct(p));
    if (!written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    // The write reports success without a value, so the new id is read back by name. Of several
    // products with one name the highest id is taken, which is the row just stored when the
    // product was new.
    p.id = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
               .toLongLong();
    // The model now carries its id, which callers such as movementsPageOpensFromACard dereference
    // without checking.
    return p;
}

// Name and stock are what these cases vary; the price of 10, the cost of 6, the category and the
// unit are fixed fillers.
ProductModel addProduct(RootView& app, const QString& name, double stock)
{
    return storeProduct(app,
                        ProductModel{.name = name,
                                     .price = 10,
                                     .costPrice = 6,
                                     .stock = stock,
                                     .category = QStringLiteral("عام"),
                                     .unit = QStringLiteral("قطعة")});
}

// A shop with products in every stock state, images aside.
void fillShop(RootView& app)
{
    // One reading of the clock for all expiry dates. Being relative to today, they stay far off,
    // near and past on whatever day the program runs.
    const QDateTime now = QDateTime::currentDateTime();
    // The cases lean on this product: it has the shop's one barcode, its stock of 120 is the
    // highest, and its unit and prices are what the suggestion case expects to find in the form.
    storeProduct(app,
                 {.name = QStringLiteral("أرز مصري فاخر"),
                  .price = 32.5,
                  .costPrice = 25,
                  .stock = 120,
                  .category = QStringLiteral("مواد غذائية"),
                  .unit = QStringLiteral("كيلو"),
                  .barcode = QStringLiteral("6221031490012"),
                  .expiryDate = now.addDays(200)});
    // Low but positive stock of 6, expiring in 20 days.
    storeProduct(app,
                 {.name = QStringLiteral("زيت عباد الشمس"),
                  .price = 85,
                  .costPrice = 70,
                  .stock = 6,
                  .category = QStringLiteral("مواد غذائية"),
                  .unit = QStringLiteral("زجاجة"),
                  .expiryDate = now.addDays(20)});
    // No stock at all, and expired three days ago.
    storeProduct(app,
                 {.name = QStringLiteral("مسحوق غسيل"),
                  .price = 120,
                  .costPrice = 95,
                  .stock = 0,
                  .category = QStringLiteral("منظفات"),
                  .unit = QStringLiteral("علبة"),
                  .expiryDate = now.addDays(-3)});
    // A fractional stock of 2.5 that lies just above the product's own alert threshold of 2.
    storeProduct(app,
                 {.name = QStringLiteral("شاي أخضر"),
                  .price = 45,
                  .costPrice = 30,
                  .stock = 2.5,
                  .category = QStringLiteral("مشروبات"),
                  .unit = QStringLiteral("علبة"),
                  .customAlertThreshold = 2});
    // Negative stock, and the lowest in the shop, so a descending sort by quantity must put it
    // last.
    storeProduct(app,
                 {.name = QStringLiteral("صابون سائل"),
                  .price = 18.75,
                  .costPrice = 12,
                  .stock = -3,
                  .category = QStringLiteral("منظفات"),
                  .unit = QStringLiteral("قطعة")});
    // Fifteen plain products bring the shop to 20. Their stock runs from 4 to 60, so the 120 and
    // the -3 above stay the two ends; the case sortSheetMarksAndReorders relies on that.
    for (int i = 1; i <= 15; ++i)
        storeProduct(app,
                     {.name = QStringLiteral("منتج رقم %1").arg(i),
                      .price = 10.0 + i,
                      .costPrice = 5.0 + i,
                      .stock = double(i * 4),
                      .category = QStringLiteral("متنوع"),
                      .unit = QStringLiteral("قطعة")});
}

// A root view whose shop is filled before the main screen shows.
RootView::Options shop(bool dark = false)
{
    // The lambda captures nothing, so the options can outlive this call. A caller that sets its
    // own beforeFirstScreen replaces this one and has to call fillShop itself, as showScreen does.
    return {.dark = dark, .beforeFirstScreen = [](RootView& app) { fillShop(app); }};
}

// Waits for the loads the screen's controllers started.
bool settleLoads(RootView& app)
{
    // Categories and products are loaded by separate controllers, so both are waited for; a case
    // that looked after the first alone could find the other half still empty.
    return testsupport::loaded<CategoryController, InventoryController>(app);
}

// The products screen opened as the home tab's button opens it.
QQuickItem* openInventory(RootView& app)
{
    // The page is returned only once its loads have settled, so a case checks one pointer for
    // both: null also means that the loads did not finish.
    QQuickItem* page = app.openPage(QStringLiteral("InventoryView"));
    return settleLoads(app) ? page : nullptr;
}

} // namespace

// Each case asks m_root for a fresh program, then works it from two sides: through QML items found
// by object name and through the controllers behind them. Loads, bindings and closing sheets
// finish later than the call that starts them, so such results are awaited with the QTRY macros,
// while plain checks follow where the state has already been reached.
class TestInventoryViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after each data row, also when a check failed and left the function
    // early, so a sheet left open does not reach the next case.
    void cleanup() { m_root.stop(); }
    // Called once after the last case, while the QApplication in main still exists; the windows
    // have to be gone before it is.
    void cleanupTestCase() { m_root.end(); }

    // The theme is part of the options the root view starts with, so each row builds the whole
    // program again instead of switching a running one.
    void inventoryScreenShowsTheShop_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void inventoryScreenShowsTheShop()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openInventory(app));
        auto* inventory = app.service<InventoryController>();
        auto* list = app.item(QStringLiteral("productList"));
        QVERIFY(list);
        // Five named products and fifteen numbered ones make 20. The wait covers the list view,
        // which fills after the controller has its data.
        QTRY_COMPARE(list->property("count").toInt(), 20);
        QVERIFY(!app.shown("emptyState"));
        // fillShop uses four distinct categories; the controller's list holds one entry more than
        // those.
        QCOMPARE(inventory->categories().size(), 5);
        // A search that matches nothing shows the empty state; the figures stay.
        inventory->setSearchQuery(QStringLiteral("لا يوجد شيء"));
        QTRY_VERIFY(app.shown("emptyState"));
        QCOMPARE(inventory->totalProducts(), 20);
    }

    // A name shows whole while its row has room for it, whatever its width
    // to the fraction of a pixel; only a name wider than the row is cut.
    void namesShowWholeWhenThereIsRoom()
    {
        // Short names of many widths, and one longer than any row.
        const QStringList words{QStringLiteral("جبنة"), QStringLiteral("بيضاء"), QStringLiteral("شاي"),
                                QStringLiteral("أرز"),  QStringLiteral("سكر"),   QStringLiteral("زيت"),
                                QStringLiteral("عسل"),  QStringLiteral("تونة"),  QStringLiteral("مكرونة")};
        // Each of the nine words gives three names: alone, with the next word, and with the fourth
        // word after it plus a number and a unit. The first word gives "جبنة", "جبنة بيضاء" and
        // "جبنة سكر 1 كجم"; the modulo wraps the last words round to the first. All 27 differ,
        // which the count of seen names below depends on.
        QStringList shortNames;
        for (qsizetype i = 0; i < words.size(); ++i) {
            shortNames << words.at(i);
            shortNames << words.at(i) + QLatin1Char(' ') + words.at((i + 1) % words.size());
            shortNames << words.at(i) + QLatin1Char(' ') + words.at((i + 4) % words.size()) + QStringLiteral(" ")
                    + QString::number(i + 1) + QStringLiteral(" كجم");
        }
        // Far wider than a row at the window's size, so that one card is certain to be cut.
        const QString longName =
            QStringLiteral("جبنة بيضاء اسطنبولي كاملة الدسم بالزيتون الأسود والفلفل الحار من مزارع "
                           "الدلتا عبوة عائلية اقتصادية كبيرة جدا للمطاعم والفنادق والمحلات");
        // The lambda captures the two name lists' locals by reference; they live to the end of the
        // case, longer than the hook needs them.
        RootView& app = m_root.fresh({.beforeFirstScreen = [&](RootView& app) {
            for (const QString& name : shortNames)
                addProduct(app, name, 5);
            addProduct(app, longName, 5);
        }});
        QVERIFY(openInventory(app));
        QQuickItem* list = app.item(QStringLiteral("productList"));
        // 27 short names and the long one, 28 cards.
        QTRY_COMPARE(list->property("count").toInt(), int(shortNames.size()) + 1);
        testsupport::grab(app, QStringLiteral("inventory-names"));
        // Every card, scrolled into sight a screenful at a time.
        QSet<QString> seen;
        // Collects names instead of stopping at the first, so a failure reports every short name
        // that was cut in one run.
        QStringList cut;
        bool longCut = false;
        // Stops once all 28 names have been met. The limit of 20 steps keeps a missing card from
        // looping without end; the comparison after the loop then fails.
        for (int page = 0; page < 20 && seen.size() < shortNames.size() + 1; ++page) {
            // The labels are collected again at each step, because a Qt Quick item view creates
            // its delegates around the visible part and may drop or reuse those scrolled away.
            for (QQuickItem* label : testsupport::shownItems(app, QStringLiteral("productName"))) {
                const QString name = label->property("text").toString();
                // A set, since neighbouring steps overlap and meet some cards twice.
                seen.insert(name);
                // The text item's own verdict on whether it had to elide, taken after layout;
                // comparing widths here would bring back the rounding questions this case is
                // about.
                const bool truncated = label->property("truncated").toBool();
                if (name == longName)
                    longCut = truncated;
                else if (truncated)
                    cut << name;
            }
            // A step of 0.8 of the height leaves a fifth of the view overlapping: at a height of
            // 500 it moves 400, so a card half hidden at the lower edge comes into full sight at
            // the next step.
            list->setProperty("contentY", list->property("contentY").toReal() + list->height() * 0.8);
            // New delegates must be laid out before the next step reads them, or their truncated
            // flag could belong to an unfinished width.
            QVERIFY(app.waitForLayout());
        }
        // Without this, a card that was never scrolled into sight would count as not cut.
        QCOMPARE(seen.size(), shortNames.size() + 1);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut although they fit: ") + cut.join(QStringLiteral(", "))));
        // The counter-check: if truncated never became true, the empty list above would prove
        // nothing.
        QVERIFY(longCut);
    }

    void searchFieldAndBarcodeButton()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openInventory(app));
        auto* inventory = app.service<InventoryController>();
        QVERIFY(app.shown("scanButton"));
        // Key events go to the item with the focus, so the field gets it before anything is typed.
        auto* search = app.item(QStringLiteral("searchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        app.type(QStringLiteral("a")); // typed text reaches the controller
        QTRY_COMPARE(inventory->searchQuery(), QStringLiteral("a"));
        // The scan button shares its place with the search: it goes while there is a query and
        // returns when the query is empty.
        QVERIFY(!app.shown("scanButton"));
        // Cleared from the controller's side this time, so the screen has to follow the controller
        // and not just its own field.
        inventory->setSearchQuery(QString());
        QTRY_VERIFY(app.shown("scanButton"));

        // The scan button opens the sheet; a reader's blanks, code and Enter
        // become the search, once.
        app.click(QStringLiteral("scanButton"));
        QTRY_VERIFY(app.shown("barcodeField"));
        auto* field = app.item(QStringLiteral("barcodeField"));
        // A barcode reader behaves like a keyboard and types wherever the focus is. The field must
        // therefore have it without a click, and the keys below must wait for it.
        QTRY_VERIFY(field->hasActiveFocus());
        // Enter on blanks keeps the sheet open.
        app.type(QStringLiteral(" "));
        // A blank code must not be taken as a result; the two checks after the layout look at the
        // same thing from the field and from the dialog.
        app.key(Qt::Key_Return);
        // A close would have started its exit at once.
        QVERIFY(app.waitForLayout());
        QVERIFY(app.shown("barcodeField"));
        QVERIFY(stillOpen(app));
        // The code comes with a blank in front, yet the query expected below is the bare code, so
        // the blanks must be trimmed before it becomes the search.
        app.type(QStringLiteral(" 6221031490012"));
        app.key(Qt::Key_Return);
        // Enter has already confirmed the code, so this click is a second confirmation arriving
        // right behind it. The query must still end up as the one code.
        app.click(QStringLiteral("barcodeConfirmButton"));
        QTRY_COMPARE(inventory->searchQuery(), QStringLiteral("6221031490012"));
        // The search covers barcodes as well as names, and one product in the shop has this code.
        QTRY_COMPARE(app.item(QStringLiteral("productList"))->property("count").toInt(), 1);
    }

    // The query "keep" is a marker: if closing the sheet handed over a result, even an empty one,
    // it would be overwritten.
    void barcodeSheetCloseGivesNoResult()
    {
        RootView& app = m_root.fresh();
        QVERIFY(openInventory(app));
        auto* inventory = app.service<InventoryController>();
        inventory->setSearchQuery(QStringLiteral("keep"));
        // Opened through the controller, because the scan button is hidden while a search is set.
        inventory->openBarcodeScanner();
        QTRY_VERIFY(app.shown("barcodeCloseButton"));
        app.click(QStringLiteral("barcodeCloseButton"));
        // The query is compared after the sheet has gone, so a result delivered during closing
        // would be noticed too.
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(inventory->searchQuery(), QStringLiteral("keep"));
    }

    // Every sheet and dialog of the screen opens without a warning.
    void sheetsAndDialogsOpenClean_data()
    {
        // "which" selects the branch that opens the sheet, and "marker" is the object name of an
        // item that must then be visible. An empty marker, as for "delete", means that opening is
        // all that is checked.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("add") << "add"
                             << "saveProductButton";
        QTest::newRow("edit") << "edit"
                              << "saveProductButton";
        QTest::newRow("sort") << "sort"
                              << "sort_الاسم";
        QTest::newRow("import") << "import"
                                << "importButton";
        QTest::newRow("columns") << "columns"
                                 << "printReportButton";
        QTest::newRow("delete") << "delete"
                                << "";
    }
    void sheetsAndDialogsOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openInventory(app);
        QVERIFY(screen);
        auto* inventory = app.service<InventoryController>();
        // A copy, not a reference into the model, so it stays valid if a sheet makes the list
        // reload.
        const ProductModel first = inventory->filteredProducts()->at(0);
        // The screen's QML functions are called by name, while the report's columns open through
        // the controller. The last else serves "delete", so a new data row needs a branch of its
        // own or it would quietly test the delete dialog.
        if (which == QLatin1String("add"))
            call(screen, "_showAddProductDialog");
        else if (which == QLatin1String("edit"))
            call(screen, "_showEditProductDialog", first);
        else if (which == QLatin1String("sort"))
            call(screen, "_showSortBottomSheet");
        else if (which == QLatin1String("import"))
            call(screen, "_showImportInstructionsDialog");
        else if (which == QLatin1String("columns"))
            inventory->printReport();
        else
            call(screen, "_confirmDeleteProduct", first);
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.shown(marker));
        // Waits out the loads and layout that opening may have started, so that a warning from a
        // late binding appears while this case is still running.
        QVERIFY(settleLoads(app));
        QVERIFY(app.waitForLayout());
    }

    // The rows of the sheet are named by prefix and Arabic label, "sort_" for the option and
    // "direction_" for the order, so a changed label also changes the names looked up here.
    void sortSheetMarksAndReorders()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openInventory(app);
        auto* inventory = app.service<InventoryController>();
        call(screen, "_showSortBottomSheet");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("sort_العدد"));
        // Both choices are made in one opening of the sheet; if the first closed it, the second
        // click would find nothing to press.
        app.click(QStringLiteral("sort_العدد"));
        app.click(QStringLiteral("direction_تنازلي"));
        QTRY_COMPARE(inventory->sortOption(), QStringLiteral("العدد"));
        QTRY_VERIFY(!inventory->isAscending());
        // The sheet stays open and the list is reordered behind it.
        QVERIFY(app.shown("sort_العدد"));
        // Descending by stock: 120 comes first, the numbered products follow from 60 down, and -3
        // stands last at index 19 of 20.
        QCOMPARE(inventory->filteredProducts()->at(0).name, QStringLiteral("أرز مصري فاخر"));
        QCOMPARE(inventory->filteredProducts()->at(19).name, QStringLiteral("صابون سائل"));
        // The choice is also written to the key-value store at once, without waiting for the sheet
        // to close.
        QCOMPARE(KeyValueStore::instance().readString(InventoryController::kSortKey), QStringLiteral("العدد"));
    }

    // The three figures, the more menu and the report's column chooser draw
    // what their rows hold: each figure its own total, each menu entry its
    // label and acts on its key, each column's box follows the chosen columns
    // both ways (the name column always printed and fixed).
    void figuresMenuAndReportColumns()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openInventory(app);
        QVERIFY(screen);
        auto* inventory = app.service<InventoryController>();
        // The expected texts go through the same formatter as the screen and use the default
        // symbol, since this shop sets no currency of its own.
        const QString symbol = SmartFormatter::kDefaultCurrencySymbol;
        const std::pair<const char*, QString> figures[] = {
            {"stat_count", QString::number(inventory->totalProducts())},
            {"stat_sale", SmartFormatter::money(inventory->totalSaleValue(), symbol)},
            {"stat_cost", SmartFormatter::money(inventory->totalCostValue(), symbol)},
        };
        for (const auto& [name, shown] : figures) {
            QQuickItem* card = app.item(QString::fromLatin1(name));
            QVERIFY2(card, name);
            // The value item has the same object name in each card, so it is looked up inside its
            // card and not in the whole window.
            auto* value = card->findChild<QQuickItem*>(QStringLiteral("statValue"));
            QVERIFY2(value, name);
            QCOMPARE(value->property("text").toString(), shown);
        }
        // If the two totals were equal, the sale and cost cards could be swapped and the loop
        // above would still pass.
        QVERIFY(inventory->totalSaleValue() != inventory->totalCostValue());

        app.click(QStringLiteral("moreButton"));
        const std::pair<const char*, QString> entries[] = {
            {"menu_sort", QStringLiteral("خيارات الفرز")},
            {"menu_print", QStringLiteral("طباعة تقرير")},
            {"menu_import", QStringLiteral("استيراد إكسيل")},
            {"menu_export", QStringLiteral("تصدير إكسيل")},
        };
        // Both the entry's text property and the label it draws are compared, because a custom
        // content item can show something else than the property says.
        for (const auto& [name, label] : entries) {
            QTRY_VERIFY2(app.shown(QString::fromLatin1(name)), name);
            QQuickItem* entry = app.item(QString::fromLatin1(name));
            QCOMPARE(entry->property("text").toString(), label);
            auto* text = entry->findChild<QQuickItem*>(QStringLiteral("menuText"));
            QVERIFY2(text, name);
            QCOMPARE(text->property("text").toString(), label);
        }
        // Pressing one entry shows that the menu passes on the right key: "print" must lead to the
        // column chooser, known by its print button.
        app.click(QStringLiteral("menu_print"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("printReportButton"));

        // Taken before anything is toggled, as the state the boxes must show on opening.
        const QStringList chosen = inventory->reportColumns();
        // The boxes are checked against the same column table the PDF report uses, so a column
        // added there is covered here without a change. The name column is the one box that must
        // be disabled.
        for (const pdf::InventoryColumn& column : pdf::inventoryReportColumns()) {
            QQuickItem* box = app.item(QStringLiteral("column_") + column.key);
            QVERIFY2(box, qPrintable(column.key));
            QCOMPARE(box->property("text").toString(), column.label);
            QCOMPARE(box->property("checked").toBool(), chosen.contains(column.key));
            QCOMPARE(box->isEnabled(), column.key != QLatin1String("name"));
        }
        // A box pressed changes the chosen columns, and a change made
        // elsewhere shows on the box.
        QQuickItem* barcode = app.item(QStringLiteral("column_barcode"));
        // The barcode column starts unchosen, so the click below switches it on.
        QVERIFY(!barcode->property("checked").toBool());
        app.click(barcode);
        QTRY_VERIFY(inventory->reportColumns().contains(QStringLiteral("barcode")));
        QVERIFY(barcode->property("checked").toBool());
        // Toggled back from the controller after a click on purpose: in QML a press can replace
        // the binding on "checked" with a plain value, and the box would then stop following the
        // controller.
        inventory->toggleReportColumn(QStringLiteral("barcode"));
        QTRY_VERIFY(!barcode->property("checked").toBool());
        // The same for a box that was never pressed. The quantity column starts chosen, so one
        // toggle must clear it.
        inventory->toggleReportColumn(QStringLiteral("quantity"));
        QTRY_VERIFY(!app.item(QStringLiteral("column_quantity"))->property("checked").toBool());
    }

    // Escape on the product form: with nothing typed (or an edit left as it
    // was) it closes at once; with typed input it asks first, and only
    // "خروج" throws the input away.
    void escapeAsksBeforeDroppingTypedInput_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("add") << "add";
        QTest::newRow("edit") << "edit";
    }
    void escapeAsksBeforeDroppingTypedInput()
    {
        QFETCH(QString, mode);
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openInventory(app);
        QVERIFY(screen);
        // Used by the "edit" mode alone; a copy, so reopening the sheet later starts from the same
        // product.
        const ProductModel first = app.service<InventoryController>()->filteredProducts()->at(0);
        // The form is opened twice in each mode. The returned object identifies the sheet, so that
        // it can be told apart from the question that appears above it.
        const auto open = [&] {
            return mode == QLatin1String("add") ? call(screen, "_showAddProductDialog")
                                                : call(screen, "_showEditProductDialog", first);
        };
        // A different field for each mode: a new product gets a name, an edited one a changed
        // category. The last query of the case looks in both columns for that reason.
        const QString field =
            mode == QLatin1String("add") ? QStringLiteral("nameAutocomplete") : QStringLiteral("categoryField");
        // Untouched: Escape closes it.
        QObject* sheet = open();
        QVERIFY(sheet);
        QVERIFY(app.waitForDialog() == sheet);
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(!app.topDialog());

        // Typed into: Escape asks, "إلغاء" keeps the sheet and its text.
        sheet = open();
        // Waits until the new sheet is up before its field is changed and Escape is sent.
        QVERIFY(app.waitForDialog() == sheet);
        app.find(field)->setProperty("text", QStringLiteral("جبنة بيضاء"));
        app.key(Qt::Key_Escape);
        // This also holds when there is no dialog at all, as after a sheet that closed without
        // asking. The checks that follow rule that out: a question must exist and the sheet must
        // still report itself open.
        QTRY_VERIFY(app.topDialog() != sheet);
        QObject* question = app.waitForDialog();
        QVERIFY(question);
        QTRY_VERIFY(app.shown("confirmButton"));
        QVERIFY(sheet->property("opened").toBool());
        app.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(app.topDialog() == sheet);
        // Keeping the sheet is not enough; the text typed into it has to survive the question as
        // well.
        QCOMPARE(app.find(field)->property("text").toString(), QStringLiteral("جبنة بيضاء"));
        // Escape on the question itself only closes the question.
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(app.topDialog() != sheet);
        // The question must be up before the next Escape, or the key could reach the sheet beneath
        // it instead.
        QVERIFY(app.waitForDialog());
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(app.topDialog() == sheet);
        QVERIFY(sheet->property("opened").toBool());
        // "خروج": the sheet closes without storing anything.
        const int products = app.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt();
        // The third Escape asks again, which shows that declining twice did not use the question
        // up.
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(app.shown("confirmButton"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_VERIFY(!app.topDialog());
        // The unchanged count catches a product added by mistake.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), products);
        // An edit stored by mistake would leave the count at 20, so the typed text itself is
        // searched for, as a name for "add" and as a category for "edit".
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = 'جبنة بيضاء' "
                                           "OR category = 'جبنة بيضاء'"))
                     .toInt(),
                 0);
    }

    // Runs on an empty shop, so a count of 0 proves that a refused save wrote nothing, and the
    // product can later be found by its name alone.
    void addSheetSavesAndCloses()
    {
        RootView& app = m_root.fresh();
        QQuickItem* screen = openInventory(app);
        QObject* sheet = call(screen, "_showAddProductDialog");
        QVERIFY(sheet);
        QTRY_VERIFY(app.shown("saveProductButton"));
        // The button sits below the sheet's fold: pressed through its signal.
        auto pressSave = [&] { QMetaObject::invokeMethod(app.item(QStringLiteral("saveProductButton")), "clicked"); };
        // Nothing typed: refused, the sheet stays.
        pressSave();
        // The snackbar is one object for the whole program and keeps its last message, so it can
        // be read without catching the moment it is on screen.
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QTRY_VERIFY(app.topDialog());
        QVERIFY(stillOpen(app));
        // The texts are set as properties and not typed, since some fields may lie outside the
        // visible part of the sheet.
        app.find(QStringLiteral("nameAutocomplete"))->setProperty("text", QStringLiteral("عسل نحل"));
        app.find(QStringLiteral("categoryField"))->setProperty("text", QStringLiteral("مواد غذائية"));
        app.find(QStringLiteral("quantityField"))->setProperty("text", QStringLiteral("4"));
        // A price typed in letters is refused; the sheet stays with its texts.
        app.find(QStringLiteral("costField"))->setProperty("text", QStringLiteral("١٢"));
        // The cost, "١٢", is a valid number in Arabic-Indic digits. The price is therefore the one
        // bad field, and the message has to name it.
        app.find(QStringLiteral("priceField"))->setProperty("text", QStringLiteral("abc"));
        pressSave();
        // Waits for the full message and not for the title, because the title of the first refusal
        // may still be standing and would match at once.
        QTRY_COMPARE(AppSnackbar::instance().message(),
                     QStringLiteral("القيمة في خانة «سعر بيع التجزئة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        QVERIFY(stillOpen(app));
        // Refused as a whole: the valid name, category and quantity must not be stored without the
        // price.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 0);
        // Arabic-Indic digits, as an Arabic keyboard types them.
        app.find(QStringLiteral("priceField"))->setProperty("text", QStringLiteral("١٥٫٥"));
        // The second try uses the texts left in the sheet and changes just the price. "١٥٫٥"
        // contains the Arabic decimal separator and must be stored as 15.5.
        pressSave();
        // The sheet closes on success, so the database is read after that and not while the save
        // may still be running.
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تم"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'عسل نحل'")).toDouble(), 4.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT price FROM products WHERE name = 'عسل نحل'")).toDouble(), 15.5);
        QCOMPARE(app.scalar(QStringLiteral("SELECT cost_price FROM products WHERE name = 'عسل نحل'")).toDouble(), 12.0);
    }

    // A name picked from the suggestions fills the add sheet from that
    // product; the supplier list shows each supplier's name, right to left,
    // and the one picked is stored with the product.
    void addSheetFillsFromASuggestionAndTakesASupplier()
    {
        // Filled inside the hook, which captures it by reference, and compared with the stored
        // product at the end.
        qint64 supplierId = 0;
        RootView& app = m_root.fresh({.beforeFirstScreen = [&supplierId](RootView& app) {
            fillShop(app);
            // The id is overwritten on each pass, so it ends as that of the last supplier, "مورد
            // الأرز", which is the one picked below; swapping the two names would break the final
            // check. They are stored in the opposite order to the one the list must show.
            for (const QString& name : {QStringLiteral("مورد الزيوت"), QStringLiteral("مورد الأرز")}) {
                PersonModel supplier{.name = name, .type = codes::kSupplier};
                supplierId =
                    testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(supplier)));
            }
        }});
        QQuickItem* screen = openInventory(app);
        QVERIFY(screen);
        QVERIFY(call(screen, "_showAddProductDialog"));
        QTRY_VERIFY(app.shown("saveProductButton"));
        // Calls the field's own "pick" by name with the suggestion's text, the step a tap on a
        // suggestion leads to.
        QMetaObject::invokeMethod(app.find(QStringLiteral("nameAutocomplete")), "pick",
                                  Q_ARG(QString, QStringLiteral("أرز مصري فاخر")));
        // Looks the field up and reads it anew on each call, so a comparison that retries sees the
        // current text.
        const auto text = [&app](const char* field) { return app.find(QLatin1String(field))->property("text"); };
        // Waiting on the first field is enough for the rest, which are filled by the same pick.
        QTRY_COMPARE(text("categoryField").toString(), QStringLiteral("مواد غذائية"));
        QCOMPARE(text("unitField").toString(), QStringLiteral("كيلو"));
        QCOMPARE(text("costField").toString(), QStringLiteral("25.0"));
        QCOMPARE(text("priceField").toString(), QStringLiteral("32.5"));
        QCOMPARE(text("barcodeFormField").toString(), QStringLiteral("6221031490012"));
        QCOMPARE(text("factorField").toString(), QStringLiteral("1"));
        // The quantity stays empty although the product has 120 in stock: in this sheet it is the
        // amount to add, not the amount there is.
        QCOMPARE(text("quantityField").toString(), QString());

        // The list: no supplier first, then the suppliers as listed.
        QObject* box = app.find(QStringLiteral("supplierBox"));
        // The entry for no supplier and the two stored suppliers make three; the wait covers the
        // loading of the suppliers.
        QTRY_COMPARE(box->property("count").toInt(), 3);
        auto* popup = box->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QStringList names;
        QObject* picked = nullptr;
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        QVERIFY(list);
        // The popup's list fills when it opens, so its rows are counted separately from the box's
        // own count.
        QTRY_COMPARE(list->property("count").toInt(), 3);
        for (int i = 0; i < 3; ++i) {
            QQuickItem* row = nullptr;
            // Returns null for an index whose delegate has not been created. Three rows are few
            // enough to exist together once the popup is open.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            QVERIFY(row);
            const auto* label = row->property("contentItem").value<QQuickItem*>();
            names << label->property("text").toString();
            // The popup stands outside the mirrored screen: its rows read
            // from the right all the same.
            QCOMPARE(label->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
            // The row is remembered by its text and not by its index, so a wrong order is reported
            // by the comparison below and not by a wrong pick.
            if (names.last() == QStringLiteral("مورد الأرز"))
                picked = row;
        }
        QCOMPARE(
            names,
            (QStringList{QStringLiteral("بدون مورد"), QStringLiteral("مورد الأرز"), QStringLiteral("مورد الزيوت")}));
        // The comparison above has proved that "مورد الأرز" is among the names, so the pointer is
        // set here.
        QMetaObject::invokeMethod(picked, "clicked");
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("مورد الأرز"));

        // Stock was 120 and 5 are added, so 125 is expected below.
        app.find(QStringLiteral("quantityField"))->setProperty("text", QStringLiteral("5"));
        QMetaObject::invokeMethod(app.item(QStringLiteral("saveProductButton")), "clicked");
        QTRY_VERIFY(!app.topDialog());
        // The name already exists, so the save must update that product and raise its stock
        // instead of adding a second one; the message says which way it went.
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تحديث المنتج وزيادة المخزون بنجاح"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'أرز مصري فاخر'")).toDouble(),
                 125.0);
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT supplier_id FROM products WHERE name = 'أرز مصري فاخر'")).toLongLong(),
            supplierId);
    }

    // The form's barcode button: a scanned code fills the barcode field.
    void addSheetScansItsBarcode()
    {
        // The scan sheet opens on top of the form here, so this case also covers two dialogs at
        // once and the code's way back into the lower one.
        RootView& app = m_root.fresh();
        QQuickItem* screen = openInventory(app);
        QVERIFY(call(screen, "_showAddProductDialog"));
        QTRY_VERIFY(app.shown("saveProductButton"));
        // The button may sit below the sheet's fold: pressed through its signal.
        QMetaObject::invokeMethod(app.item(QStringLiteral("formScanButton")), "clicked");
        QTRY_VERIFY(app.shown("barcodeField"));
        // As in the search case, the reader's keys need the focus in the field before they are
        // sent.
        QTRY_VERIFY(app.item(QStringLiteral("barcodeField"))->hasActiveFocus());
        app.type(QStringLiteral("6229990001"));
        app.key(Qt::Key_Return);
        // The form's field is read after the scan sheet has left, when its result has been handed
        // over.
        QTRY_VERIFY(!app.shown("barcodeField"));
        QTRY_COMPARE(app.item(QStringLiteral("barcodeFormField"))->property("text").toString(),
                     QStringLiteral("6229990001"));
        // Confirming closes the scan sheet alone; the product form must still be there.
        QVERIFY(app.topDialog());
    }

    // The edit sheet of a product with every field: what it hands back
    // untouched is the form the controller gave it, field for field, and
    // saving it leaves the stored product as it was.
    void editSheetHandsItsFieldsBackUnchanged()
    {
        // Assigned in the hook before the main screen shows, so it has its id by the time the
        // sheet is opened with it.
        ProductModel product;
        RootView& app = m_root.fresh({.beforeFirstScreen = [&product](RootView& app) {
            PersonModel supplier{.name = QStringLiteral("مورد الزيوت"), .type = codes::kSupplier};
            const qint64 supplierId =
                testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(supplier)));
            // The optional fields are filled and the prices all differ (87.5, 71.25, 80, 84.75 and
            // 1010), so a field dropped or swapped on its way through the form changes the
            // comparison. The expiry is the start of a day and has no time of day to lose.
            product = storeProduct(app,
                                   {.name = QStringLiteral("زيت ذرة"),
                                    .price = 87.5,
                                    .costPrice = 71.25,
                                    .stock = 36,
                                    .category = QStringLiteral("زيوت"),
                                    .unit = QStringLiteral("زجاجة"),
                                    .barcode = QStringLiteral("6223000111"),
                                    .supplierId = supplierId,
                                    .expiryDate = QDate(2031, 5, 1).startOfDay(),
                                    .priceWholesale = 80,
                                    .priceHalfWholesale = 84.75,
                                    .subUnitName = QStringLiteral("كرتونة"),
                                    .conversionFactor = 12,
                                    .subUnitPrice = 1010,
                                    .customAlertThreshold = 2.5});
        }});
        QQuickItem* screen = openInventory(app);
        QVERIFY(screen);
        auto* inventory = app.service<InventoryController>();
        // Taken before the sheet opens, as the yardstick for both comparisons: with what the form
        // hands back and with what is stored after saving.
        const ProductForm given = inventory->editFormFields(product);
        QObject* sheet = call(screen, "_showEditProductDialog", product);
        QVERIFY(sheet);
        QVERIFY(app.waitForDialog() == sheet);
        QTRY_VERIFY(app.shown("saveProductButton"));
        // The form is the sheet's loaded content, a separate object from the dialog, and
        // formValues belongs to it.
        auto* form = sheet->property("contentItemLoaded").value<QObject*>();
        QVERIFY(form);
        ProductForm handed;
        // The meta-object call works with the type name as it is written here, hence the full
        // mervato::ProductForm in spite of the using directive.
        QVERIFY(QMetaObject::invokeMethod(form, "formValues", Q_RETURN_ARG(mervato::ProductForm, handed)));
        QVERIFY(handed == given);

        // Saves without touching a field, so any difference found afterwards was made by the form
        // or by the save.
        QMetaObject::invokeMethod(app.item(QStringLiteral("saveProductButton")), "clicked");
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تحديث بيانات المنتج بنجاح"));
        // Read from the database again, not from the controller's list, which could still hold the
        // old model. Turning the row into form fields lets the same comparison serve once more.
        const QList<ProductModel> rows =
            QCoro::waitFor(app.service<DatabaseService>()->getProductsByIds({*product.id}));
        QCOMPARE(rows.size(), 1);
        QVERIFY(inventory->editFormFields(rows.first()) == given);
    }

    void movementsPageOpensFromACard()
    {
        // Storing a product with stock 10 also records one movement. Changing its quantity to 7
        // makes the history disagree with the stock, which is what brings up the repair button.
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& app) {
            const ProductModel p = addProduct(app, QStringLiteral("سكر"), 10);
            // Movements that do not add up to the stock.
            app.exec(QStringLiteral("UPDATE item_movements SET quantity = 7 WHERE product_id = ?"),
                     {QVariant::fromValue(*p.id)});
        }});
        QVERIFY(openInventory(app));
        // The page's controller is registered under the product's id as text, so the id is the key
        // for checking its lifetime.
        const QString tag = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = 'سكر'")).toString();
        QTRY_VERIFY(app.item(QStringLiteral("movementsButton")));
        // With a single product there is a single card, so the button's name is unambiguous.
        app.click(QStringLiteral("movementsButton"));
        QTRY_VERIFY(app.shown("movementList"));
        QTRY_VERIFY(app.shown("repairButton"));
        QCOMPARE(app.item(QStringLiteral("movementList"))->property("count").toInt(), 1);
        QVERIFY(ServiceRegistry::instance().hasInstance<ItemMovementsController>(tag));
        // The main screen, the products screen and this page.
        QCOMPARE(app.pageDepth(), 3);
        // Back closes the page and disposes its controller.
        QVERIFY(app.waitForPages());
        QQuickItem* back = nullptr;
        // Searched under the current page, so that a back button of the page beneath is not
        // pressed instead. If the page has several, the last one found is used.
        for (auto* candidate : app.currentPage()->findChildren<QQuickItem*>(QStringLiteral("backButton")))
            back = candidate;
        QVERIFY(back);
        app.click(back);
        QTRY_COMPARE(app.pageDepth(), 2);
        // Asks for the registration and not just the instance: opening movements for many products
        // must not leave an entry behind for each.
        QTRY_VERIFY(!ServiceRegistry::instance().isRegistered<ItemMovementsController>(tag));
    }

    // The page is opened directly with its product, without the products screen, and on an
    // untouched history: the counterpart of the case above.
    void movementsPageShowsRangeAndCards()
    {
        RootView& app = m_root.fresh();
        const ProductModel p = addProduct(app, QStringLiteral("سكر"), 5);
        QVERIFY(
            app.openPage(QStringLiteral("ItemMovementsView"), {{QStringLiteral("product"), QVariant::fromValue(p)}}));
        auto* controller = app.service<ItemMovementsController>(QString::number(*p.id));
        QVERIFY(controller);
        QTRY_VERIFY(!controller->isLoading());
        // The one movement that storing a product with stock 5 records. It agrees with the stock,
        // so the repair button must stay hidden.
        QTRY_COMPARE(app.item(QStringLiteral("movementList"))->property("count").toInt(), 1);
        QVERIFY(!app.shown("repairButton"));
        // Two days in the year 2000 lie long before the movement just recorded, so the filtered
        // list must be empty and say so.
        controller->setDateRange(std::optional<QDate>(QDate(2000, 1, 1)), std::optional<QDate>(QDate(2000, 1, 2)));
        QTRY_VERIFY(app.shown("periodBand"));
        QTRY_VERIFY(app.shown("noMovements"));
        app.click(QStringLiteral("clearRangeButton"));
        // Clearing the range has to bring the movement back without reopening the page.
        QTRY_VERIFY(!controller->hasDateRange());
        QTRY_VERIFY(!app.shown("noMovements"));
    }

    void categoriesScreen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void categoriesScreen()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(app.openPage(QStringLiteral("CategoryManagementView")));
        QVERIFY(settleLoads(app));
        // No category was added by hand: the four here come from storing the products of fillShop.
        QTRY_COMPARE(app.item(QStringLiteral("categoryList0"))->property("count").toInt(), 4);
        // The add sheet refuses an empty name, then adds in the tab's type.
        app.click(QStringLiteral("tab1"));
        // The sheet takes its type from the current tab, so the swipe to tab 1 must have arrived
        // before the sheet is opened.
        QTRY_COMPARE(app.item(QStringLiteral("categorySwipe"))->property("currentIndex").toInt(), 1);
        app.click(QStringLiteral("addCategoryButton"));
        QTRY_VERIFY(app.shown("addCategoryNow"));
        app.click(QStringLiteral("addCategoryNow"));
        // An empty name is refused with its own message and the sheet stays, so the next lines go
        // on in the same sheet.
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال اسم التصنيف"));
        // The blanks around the name must be trimmed: the query below looks for the bare name and
        // would find nothing otherwise.
        app.find(QStringLiteral("categoryNameField"))->setProperty("text", QStringLiteral("  إيجار  "));
        app.click(QStringLiteral("addCategoryNow"));
        QTRY_VERIFY(!app.topDialog());
        // The type "expense" comes from tab 1; nothing in the sheet was set to choose it.
        QTRY_COMPARE(app.scalar(QStringLiteral("SELECT type FROM categories WHERE name = 'إيجار'")).toString(),
                     QStringLiteral("expense"));
    }
};

// Shows one screen in the program's root view until the window is closed.
int showScreen()
{
    // A name that no branch below knows, or an empty one, simply leaves the products screen open.
    const QString which = QString::fromUtf8(qgetenv("MERVATO_INVENTORY_SHOW"));
    // The value has to be exactly 1; anything else, or no value, starts the light theme.
    RootView::Options options = shop(qgetenv("MERVATO_INVENTORY_DARK") == "1");
    options.size = QSize(1280, 800);
    // Replaces the hook that shop() put in, so the shop is filled here again before the movements
    // are added.
    options.beforeFirstScreen = [](RootView& app) {
        fillShop(app);
        // A history that does not add up, so the repair button shows.
        const qint64 first = app.scalar(QStringLiteral("SELECT MIN(id) FROM products")).toLongLong();
        // The movements go in through the database service before the first screen shows, so the
        // pages opened later load them as ordinary history.
        auto* database = app.service<DatabaseService>();
        const QDateTime now = QDateTime::currentDateTime();
        // Together with the movement of 120 from storing the product, the history gives 120 - 4 +
        // 24 + 0 = 140, while the stock stays 120.
        testsupport::storeMovement(*database,
                                   {.productId = first,
                                    .date = now.addDays(-2),
                                    .type = QStringLiteral("sale"),
                                    .quantity = -4,
                                    .price = 20,
                                    .notes = QStringLiteral("فاتورة مبيعات #15")});
        testsupport::storeMovement(*database,
                                   {.productId = first,
                                    .date = now.addDays(-1),
                                    .type = QStringLiteral("purchase"),
                                    .quantity = 24,
                                    .price = 20,
                                    .notes = QStringLiteral("فاتورة مشتريات #7")});
        testsupport::storeMovement(
            *database,
            {.productId = first, .date = now.addSecs(-3600), .type = QStringLiteral("stocktake"), .quantity = 0});
    };
    // Local to this function, so the window lives for as long as the event loop below runs.
    RootView app(options);
    // Handled first, because the categories page needs neither the products screen nor a product.
    if (which == QLatin1String("categories")) {
        app.openPage(QStringLiteral("CategoryManagementView"));
        return QApplication::exec();
    }
    QQuickItem* view = openInventory(app);
    auto* inventory = app.service<InventoryController>();
    // A screen that did not load ends the program with exit code 1 instead of showing an empty
    // window.
    if (!view || !inventory)
        return 1;
    // The lowest id belongs to the product stored first, the one the movements were added to. The
    // list is ordered by the chosen sort, so its row has to be searched for.
    const qint64 first = app.scalar(QStringLiteral("SELECT MIN(id) FROM products")).toLongLong();
    ProductModel product;
    for (int i = 0; i < inventory->filteredProducts()->count(); ++i) {
        // The id is optional; one without a value compares unequal to the number, so it needs no
        // separate check.
        if (inventory->filteredProducts()->at(i).id == first)
            product = inventory->filteredProducts()->at(i);
    }
    // Opens the sheet on top of the products screen and returns at once; the sheet appears when
    // the event loop below runs.
    if (which == QLatin1String("add"))
        call(view, "_showAddProductDialog");
    else if (which == QLatin1String("edit"))
        call(view, "_showEditProductDialog", product);
    else if (which == QLatin1String("sort"))
        call(view, "_showSortBottomSheet");
    else if (which == QLatin1String("import"))
        call(view, "_showImportInstructionsDialog");
    else if (which == QLatin1String("columns"))
        inventory->printReport();
    else if (which == QLatin1String("barcode"))
        inventory->openBarcodeScanner();
    else if (which == QLatin1String("movements"))
        QMetaObject::invokeMethod(view, "openMovements", Q_RETURN_ARG(QQuickItem*, view),
                                  Q_ARG(mervato::ProductModel, product));
    // Blocks until the window is closed, and its result becomes the program's exit code.
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    // Has to come before the application object and anything that asks for a user folder, so that
    // settings and databases are kept apart from the user's own.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Fixes the resolution at 96 dpi, so fonts take the same number of pixels whatever the screen
    // reports. Checks such as the one on cut names depend on text widths.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Being set is enough, even to an empty value; no test runs in that mode.
    if (qEnvironmentVariableIsSet("MERVATO_INVENTORY_SHOW"))
        return showScreen();
    // Created after the application object and so destroyed before it.
    TestInventoryViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_inventory_views.moc"
