// The inventory's screens with their real controllers on a fresh database:
// the products screen with its sheets and dialogs, the item movements page
// and the categories screen load without a QML warning, in both themes, and
// answer as a person uses them (search, barcode entry, sort, pages).
//
// With MERVATO_INVENTORY_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "inventory", "add", "edit",
// "sort", "import", "columns", "barcode", "movements", "categories";
// MERVATO_INVENTORY_DARK=1 starts it dark.
#include "../controllers/inventory_fixture.h"
#include "app_runtime.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_theme.h"
#include "qml_harness.h"
#include "screen_fixture.h"
#include "services/currency_service.h"
#include "test_support.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

using namespace mervato;
using testsupport::find;
using testsupport::findItem;
using testsupport::shown;

namespace {

// A root like the program's: mirrored, a page stack holding the screen, the
// notice host above.
QString hostFor(const QString& screen, const QString& properties = {})
{
    static const QString dir = testsupport::freshDir(QStringLiteral("inventory-qml"));
    const QString path = dir + QStringLiteral("/Host") + screen + QStringLiteral(".qml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(
        QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\nimport Mervato\n"
                       "Item {\n id: root\n property var product: null\n"
                       " LayoutMirroring.enabled: true\n LayoutMirroring.childrenInherit: true\n"
                       " StackView { id: pages; objectName: \"pages\"; anchors.fill: parent; initialItem: screen }\n"
                       " Component { id: screen; %1 { %2 } }\n AppSnackbarHost { }\n}\n")
            .arg(screen, properties)
            .toUtf8());
    return QUrl::fromLocalFile(path).toString();
}

struct ViewFixture : inventorytest::Fixture {
    ViewFixture()
    {
        auto& r = ServiceRegistry::instance();
        r.put(std::make_unique<CurrencyService>(&store));
        r.lazyPut<InventoryController>(
            [this] {
                auto c = std::make_unique<InventoryController>();
                c->setStore(&store);
                return c;
            },
            {}, true);
    }

    // A shop with products in every stock state, images aside.
    void fillShop()
    {
        const QDateTime now = QDateTime::currentDateTime();
        store_({.name = QStringLiteral("أرز مصري فاخر"),
                .price = 32.5,
                .costPrice = 25,
                .stock = 120,
                .category = QStringLiteral("مواد غذائية"),
                .unit = QStringLiteral("كيلو"),
                .barcode = QStringLiteral("6221031490012"),
                .expiryDate = now.addDays(200)});
        store_({.name = QStringLiteral("زيت عباد الشمس"),
                .price = 85,
                .costPrice = 70,
                .stock = 6,
                .category = QStringLiteral("مواد غذائية"),
                .unit = QStringLiteral("زجاجة"),
                .expiryDate = now.addDays(20)});
        store_({.name = QStringLiteral("مسحوق غسيل"),
                .price = 120,
                .costPrice = 95,
                .stock = 0,
                .category = QStringLiteral("منظفات"),
                .unit = QStringLiteral("علبة"),
                .expiryDate = now.addDays(-3)});
        store_({.name = QStringLiteral("شاي أخضر"),
                .price = 45,
                .costPrice = 30,
                .stock = 2.5,
                .category = QStringLiteral("مشروبات"),
                .unit = QStringLiteral("علبة"),
                .customAlertThreshold = 2});
        store_({.name = QStringLiteral("صابون سائل"),
                .price = 18.75,
                .costPrice = 12,
                .stock = -3,
                .category = QStringLiteral("منظفات"),
                .unit = QStringLiteral("قطعة")});
        for (int i = 1; i <= 15; ++i)
            store_({.name = QStringLiteral("منتج رقم %1").arg(i),
                    .price = 10.0 + i,
                    .costPrice = 5.0 + i,
                    .stock = double(i * 4),
                    .category = QStringLiteral("متنوع"),
                    .unit = QStringLiteral("قطعة")});
    }
};

void closeEverything()
{
    AppSnackbar::instance().dismiss();
    for (int i = 0; i < 10 && AppDialogs::instance().topDialog(); ++i) {
        AppDialogs::instance().closeTopDialog();
        QTest::qWait(150);
    }
}

// Waits for the loads a screen started.
void settle(ViewFixture& f)
{
    f.categories = ServiceRegistry::instance().findOrNull<CategoryController>();
    f.inventory = ServiceRegistry::instance().findOrNull<InventoryController>();
    f.settleLoads();
    QTest::qWait(100);
}

QQuickItem* inventoryScreen(const testsupport::LoadedView& v)
{
    auto* stack = findItem(v, QStringLiteral("pages"));
    return stack ? qvariant_cast<QQuickItem*>(stack->property("currentItem")) : nullptr;
}

// Calls one of the screen's functions that open a sheet or a dialog.
QObject* call(QQuickItem* item, const char* method)
{
    QObject* result = nullptr;
    QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QObject*, result));
    return result;
}

QObject* call(QQuickItem* item, const char* method, const QVariant& product)
{
    QObject* result = nullptr;
    QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QObject*, result),
                              Q_ARG(mervato::ProductModel, product.value<mervato::ProductModel>()));
    return result;
}

} // namespace

class TestInventoryViews : public QObject {
    Q_OBJECT

private slots:
    void init() { closeEverything(); }
    void cleanup()
    {
        closeEverything();
        AppTheme::instance().setDark(false);
    }

    void inventoryScreenShowsTheShop_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void inventoryScreenShowsTheShop()
    {
        QFETCH(bool, dark);
        AppTheme::instance().setDark(dark);
        ViewFixture f;
        f.fillShop();
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        MERVATO_VERIFY_CLEAN_VIEW(v);
        auto* list = findItem(v, QStringLiteral("productList"));
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 20);
        QVERIFY(!shown(findItem(v, QStringLiteral("emptyState"))));
        QCOMPARE(f.inventory->categories().size(), 5);
        // A search that matches nothing shows the empty state; the figures stay.
        f.inventory->setSearchQuery(QStringLiteral("لا يوجد شيء"));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("emptyState"))));
        QCOMPARE(f.inventory->totalProducts(), 20);
        QVERIFY(v.warnings.isEmpty());
    }

    void searchFieldAndBarcodeButton()
    {
        ViewFixture f;
        f.fillShop();
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        MERVATO_VERIFY_CLEAN_VIEW(v);
        auto* scan = findItem(v, QStringLiteral("scanButton"));
        QVERIFY(shown(scan));
        auto* search = findItem(v, QStringLiteral("searchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        QTest::keyClick(v.window.get(), Qt::Key_A); // typed text reaches the controller
        QTRY_COMPARE(f.inventory->searchQuery(), QStringLiteral("a"));
        QVERIFY(!shown(scan));
        f.inventory->setSearchQuery(QString());
        QTRY_VERIFY(shown(scan));

        // The scan button opens the sheet; a reader's blanks, code and Enter
        // become the search, once.
        testsupport::press(v, scan);
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("barcodeField"))));
        auto* field = findItem(v, QStringLiteral("barcodeField"));
        QTRY_VERIFY(field->hasActiveFocus());
        // Enter on blanks keeps the sheet open.
        QTest::keyClick(v.window.get(), Qt::Key_Space);
        QTest::keyClick(v.window.get(), Qt::Key_Return);
        QTest::qWait(150);
        QVERIFY(shown(findItem(v, QStringLiteral("barcodeField"))));
        for (QChar c : QStringLiteral(" 6221031490012"))
            QTest::keyClick(v.window.get(), c.toLatin1());
        QTest::keyClick(v.window.get(), Qt::Key_Return);
        testsupport::press(v, findItem(v, QStringLiteral("barcodeConfirmButton")));
        QTRY_COMPARE(f.inventory->searchQuery(), QStringLiteral("6221031490012"));
        QTRY_COMPARE(findItem(v, QStringLiteral("productList"))->property("count").toInt(), 1);
        QVERIFY(v.warnings.isEmpty());
    }

    void barcodeSheetCloseGivesNoResult()
    {
        ViewFixture f;
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        f.inventory->setSearchQuery(QStringLiteral("keep"));
        f.inventory->openBarcodeScanner();
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("barcodeCloseButton"))));
        testsupport::press(v, findItem(v, QStringLiteral("barcodeCloseButton")));
        QTRY_VERIFY(!AppDialogs::instance().topDialog());
        QCOMPARE(f.inventory->searchQuery(), QStringLiteral("keep"));
    }

    // Every sheet and dialog of the screen opens without a warning.
    void sheetsAndDialogsOpenClean_data()
    {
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
        ViewFixture f;
        f.fillShop();
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        MERVATO_VERIFY_CLEAN_VIEW(v);
        testsupport::WarningCatcher catcher;
        QQuickItem* screen = inventoryScreen(v);
        QVERIFY(screen);
        const QVariant first = f.inventory->filteredProducts()->get(0);
        if (which == QLatin1String("add"))
            call(screen, "_showAddProductDialog");
        else if (which == QLatin1String("edit"))
            call(screen, "_showEditProductDialog", first);
        else if (which == QLatin1String("sort"))
            call(screen, "_showSortBottomSheet");
        else if (which == QLatin1String("import"))
            call(screen, "_showImportInstructionsDialog");
        else if (which == QLatin1String("columns"))
            f.inventory->printReport();
        else
            call(screen, "_confirmDeleteProduct", first);
        QTRY_VERIFY(AppDialogs::instance().topDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(shown(findItem(v, marker)));
        QTest::qWait(300);
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void sortSheetMarksAndReorders()
    {
        ViewFixture f;
        f.fillShop();
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        call(inventoryScreen(v), "_showSortBottomSheet");
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("sort_العدد"))));
        testsupport::press(v, findItem(v, QStringLiteral("sort_العدد")));
        testsupport::press(v, findItem(v, QStringLiteral("direction_تنازلي")));
        QTRY_COMPARE(f.inventory->sortOption(), QStringLiteral("العدد"));
        QTRY_VERIFY(!f.inventory->isAscending());
        // The sheet stays open and the list is reordered behind it.
        QVERIFY(shown(findItem(v, QStringLiteral("sort_العدد"))));
        QCOMPARE(f.inventory->filteredProducts()->at(0).name, QStringLiteral("أرز مصري فاخر"));
        QCOMPARE(f.inventory->filteredProducts()->at(19).name, QStringLiteral("صابون سائل"));
        QCOMPARE(f.store.readString(InventoryController::kSortKey), QStringLiteral("العدد"));
    }

    void addSheetSavesAndCloses()
    {
        ViewFixture f;
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        QObject* sheet = call(inventoryScreen(v), "_showAddProductDialog");
        QVERIFY(sheet);
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("saveProductButton"))));
        // The button sits below the sheet's fold: pressed through its signal.
        auto pressSave = [&] {
            QMetaObject::invokeMethod(findItem(v, QStringLiteral("saveProductButton")), "clicked");
        };
        // Nothing typed: refused, the sheet stays.
        pressSave();
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QTRY_VERIFY(AppDialogs::instance().topDialog());
        QTest::qWait(200);
        QVERIFY(AppDialogs::instance().topDialog());
        findItem(v, QStringLiteral("nameAutocomplete"))->setProperty("text", QStringLiteral("عسل نحل"));
        findItem(v, QStringLiteral("categoryField"))->setProperty("text", QStringLiteral("مواد غذائية"));
        findItem(v, QStringLiteral("quantityField"))->setProperty("text", QStringLiteral("4"));
        pressSave();
        QTRY_VERIFY(!AppDialogs::instance().topDialog());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تم"));
        QCOMPARE(f.scalar("SELECT stock FROM products WHERE name = 'عسل نحل'").toDouble(), 4.0);
        QVERIFY(v.warnings.isEmpty());
    }

    void movementsPageOpensFromACard()
    {
        ViewFixture f;
        const ProductModel p = f.addProduct(QStringLiteral("سكر"), 10);
        // Movements that do not add up to the stock.
        f.exec("UPDATE item_movements SET quantity = 7 WHERE product_id = ?", {QVariant::fromValue(*p.id)});
        auto v = testsupport::loadView(hostFor(QStringLiteral("InventoryView")));
        settle(f);
        testsupport::WarningCatcher catcher;
        QTRY_VERIFY(findItem(v, QStringLiteral("movementsButton")));
        testsupport::press(v, findItem(v, QStringLiteral("movementsButton")));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("movementList"))));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("repairButton"))));
        QCOMPARE(findItem(v, QStringLiteral("movementList"))->property("count").toInt(), 1);
        const QString tag = QString::number(*p.id);
        QVERIFY(ServiceRegistry::instance().hasInstance<ItemMovementsController>(tag));
        // Back closes the page and disposes its controller.
        auto* stack = findItem(v, QStringLiteral("pages"));
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        testsupport::press(
            v,
            qobject_cast<QQuickItem*>(testsupport::findIn(qvariant_cast<QQuickItem*>(stack->property("currentItem")),
                                                          QStringLiteral("backButton"))));
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!ServiceRegistry::instance().isRegistered<ItemMovementsController>(tag));
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void movementsPageShowsRangeAndCards()
    {
        ViewFixture f;
        const ProductModel p = f.addProduct(QStringLiteral("سكر"), 5);
        auto v = testsupport::loadView(QStringLiteral("qrc:/Mervato/presentation/views/ItemMovementsView.qml"),
                                       {{QStringLiteral("product"), QVariant::fromValue(p)}});
        MERVATO_VERIFY_CLEAN_VIEW(v);
        auto* controller = ServiceRegistry::instance().findOrNull<ItemMovementsController>(QString::number(*p.id));
        QVERIFY(controller);
        QTRY_VERIFY(!controller->isLoading());
        QTRY_COMPARE(findItem(v, QStringLiteral("movementList"))->property("count").toInt(), 1);
        QVERIFY(!shown(findItem(v, QStringLiteral("repairButton"))));
        controller->setDateRange(std::optional<QDate>(QDate(2000, 1, 1)), std::optional<QDate>(QDate(2000, 1, 2)));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("periodBand"))));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("noMovements"))));
        testsupport::press(v, findItem(v, QStringLiteral("clearRangeButton")));
        QTRY_VERIFY(!controller->hasDateRange());
        QTRY_VERIFY(!shown(findItem(v, QStringLiteral("noMovements"))));
        QVERIFY(v.warnings.isEmpty());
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
        AppTheme::instance().setDark(dark);
        ViewFixture f;
        f.fillShop();
        auto v = testsupport::loadView(hostFor(QStringLiteral("CategoryManagementView")));
        settle(f);
        MERVATO_VERIFY_CLEAN_VIEW(v);
        QTRY_COMPARE(findItem(v, QStringLiteral("categoryList0"))->property("count").toInt(), 4);
        testsupport::WarningCatcher catcher;
        // The add sheet refuses an empty name, then adds in the tab's type.
        testsupport::press(v, findItem(v, QStringLiteral("tab1")));
        QTRY_COMPARE(findItem(v, QStringLiteral("categorySwipe"))->property("currentIndex").toInt(), 1);
        testsupport::press(v, findItem(v, QStringLiteral("addCategoryButton")));
        QTRY_VERIFY(shown(findItem(v, QStringLiteral("addCategoryNow"))));
        testsupport::press(v, findItem(v, QStringLiteral("addCategoryNow")));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال اسم التصنيف"));
        findItem(v, QStringLiteral("categoryNameField"))->setProperty("text", QStringLiteral("  إيجار  "));
        testsupport::press(v, findItem(v, QStringLiteral("addCategoryNow")));
        QTRY_VERIFY(!AppDialogs::instance().topDialog());
        QTRY_COMPARE(f.scalar("SELECT type FROM categories WHERE name = 'إيجار'").toString(),
                     QStringLiteral("expense"));
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }
};

int showScreen()
{
    const QString which = QString::fromUtf8(qgetenv("MERVATO_INVENTORY_SHOW"));
    ViewFixture f;
    f.fillShop();
    const ProductModel first = f.scalar("SELECT COUNT(*) FROM products").toInt() > 0
        ? QCoro::waitFor(f.database->getProducts()).constFirst()
        : ProductModel{};
    // A history that does not add up, so the repair button shows.
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::waitFor(f.database->logItemMovement({.productId = *first.id,
                                                .date = now.addDays(-2),
                                                .type = QStringLiteral("sale"),
                                                .quantity = -4,
                                                .price = 20,
                                                .notes = QStringLiteral("فاتورة مبيعات #15")}));
    QCoro::waitFor(f.database->logItemMovement({.productId = *first.id,
                                                .date = now.addDays(-1),
                                                .type = QStringLiteral("purchase"),
                                                .quantity = 24,
                                                .price = 20,
                                                .notes = QStringLiteral("فاتورة مشتريات #7")}));
    QCoro::waitFor(f.database->logItemMovement(
        {.productId = *first.id, .date = now.addSecs(-3600), .type = QStringLiteral("stocktake"), .quantity = 0}));
    mervato::prepareUiRuntime();
    AppTheme::instance().setDark(qgetenv("MERVATO_INVENTORY_DARK") == "1");
    QQuickWindow window;
    window.resize(1280, 800);
    auto engine = mervato::createQmlEngine();
    const QString screen = which == QLatin1String("categories") ? QStringLiteral("CategoryManagementView")
                                                                : QStringLiteral("InventoryView");
    QQmlComponent component(engine.get(), QUrl(hostFor(screen)));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qCritical().noquote() << component.errorString();
        return 1;
    }
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    QTimer::singleShot(600, [&] {
        auto* stack = testsupport::findIn(window.contentItem(), QStringLiteral("pages"));
        auto* view = stack ? qvariant_cast<QQuickItem*>(stack->property("currentItem")) : nullptr;
        auto* inventory = ServiceRegistry::instance().findOrNull<InventoryController>();
        if (!view || !inventory)
            return;
        const QVariant product =
            inventory->filteredProducts()->count() > 0 ? inventory->filteredProducts()->get(0) : QVariant();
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
        else if (which == QLatin1String("movements")) {
            for (int i = 0; i < inventory->filteredProducts()->count(); ++i) {
                QQuickItem* page = nullptr;
                if (inventory->filteredProducts()->at(i).id == first.id)
                    QMetaObject::invokeMethod(view, "openMovements", Q_RETURN_ARG(QQuickItem*, page),
                                              Q_ARG(mervato::ProductModel, inventory->filteredProducts()->at(i)));
            }
        }
    });
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_INVENTORY_SHOW"))
        return showScreen();
    TestInventoryViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_inventory_views.moc"
