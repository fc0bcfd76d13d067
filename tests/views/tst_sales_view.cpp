// The point of sale in the program's root view, with its real controller on
// a fresh database: the products as a grid or a list, search and barcode
// entry (the field and the barcode sheet; keys typed anywhere on the screen
// are tst_pos_keyboard's), the unit choice, the cart sheet with its lines
// and checkout form, the customer choice and quick add, the quick sale, the
// loss warning, the post-sale options, and a stored sale taken back into the
// cart. Any QML warning fails a test.
//
// With MERVATO_POS_SHOW set, the program instead shows one screen in a window
// until it is closed (for screenshots): "grid", "list", "cart", "customers",
// "quickcustomer", "quicksale", "display", "unit", "postsale", "loss";
// MERVATO_POS_DARK=1 starts it dark; MERVATO_POS_SHOP names a shop's data
// file (such as the benchmarks' generated shop) to show instead of the small
// one.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "platform/platform.h"
#include "pos_shop.h"
#include "presentation/people/people_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "screen_steps.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;
using namespace postest;
using testsupport::call;
using testsupport::press;
using testsupport::stillOpen;
using testsupport::textOf;

namespace {

// A reader that grants the contacts permission.
class GrantingPermissions final : public platform::PermissionHandler {
public:
    // Whatever permission is asked for counts as granted, so the contact import reaches the picker
    // that the test installs without stopping at a system prompt.
    Status status(Permission) override { return Status::Granted; }
    Status request(Permission) override { return Status::Granted; }
};

// The cart line at `row`, counted from 0 in the order of the cart's lines. QList::value gives null
// instead of asserting when the row does not exist, so check that the line was added before going
// through the pointer.
CartItem* line(SalesController* c, int row)
{
    return c->cart()->lines().value(row);
}

// Adds `product` as loaded by the controller.
bool add(SalesController* c, const ProductModel& product, bool largerUnit = false)
{
    // Looked up by id so that the cart gets the controller's loaded copy, not the fixture's
    // struct, which was filled before the screen opened.
    for (const ProductModel& p : c->allProducts()) {
        if (p.id == product.id)
            return c->cart()->addToCart(p, largerUnit);
    }
    // A product that is not loaded gives false, and so does a refusal by addToCart, so
    // QVERIFY(add(...)) catches both.
    return false;
}

// The controller's own copy of `person`, matched by id as in add(). An empty result means the
// customer was not loaded; the optional is passed on as it is to setSelectedCustomer.
std::optional<PersonModel> loadedCustomer(SalesController* c, const PersonModel& person)
{
    for (const PersonModel& p : c->customers()) {
        if (p.id == person.id)
            return p;
    }
    return std::nullopt;
}

// Opens the cart sheet from the quick summary.
bool openCart(RootView& app)
{
    // A cart sheet still going away takes the click meant for the button; one
    // that stays (the cart already open) is clicked through as it is.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Looked up again at each poll, since a sheet that is going away may be destroyed
            // between two polls. No sheet at all counts as gone, just like one that is hidden.
            QObject* sheet = app.find(QStringLiteral("cartSheet"));
            return !sheet || !sheet->property("visible").toBool();
        },
        5000));
    app.click(QStringLiteral("reviewButton"));
    // Two waits, one for the dialog itself and one for its confirm button to show. A caller that
    // gets true can press the form's controls at once; false means one of the waits ran out.
    return app.waitForDialog() && QTest::qWaitFor([&] { return app.shown("confirmSaleButton"); }, 10000);
}

// A cart long enough for its sheet to scroll, the sheet open: the sheet's
// scroller, or null.
QQuickItem* openLongCart(RootView& app, SalesController* c)
{
    // A product without stock is left out, since the cart refuses it while negative stock is not
    // allowed. The results are not checked here; whether the cart became long enough is measured
    // on the sheet below.
    for (const ProductModel& p : c->allProducts()) {
        if (p.stock > 0)
            c->cart()->addToCart(p);
    }
    // Custom lines need no product in the shop. Six of them on top of the four products in stock
    // make up to ten lines, enough to push the form well below the fold.
    for (int i = 0; i < 6; ++i)
        c->cart()->addCustomProductToCart(QStringLiteral("خدمة %1").arg(i + 1), QString(), 0, 5, 1);
    if (!openCart(app))
        return nullptr;
    // value(0) turns "not found" into null, which the next test of `flick` takes care of before
    // its properties are read.
    QQuickItem* flick = shownItems(app, QStringLiteral("cartSheetFlick")).value(0);
    // Waited for, because the content grows as its lines are laid out. The 200 pixels to spare
    // leave room to centre an item and still scroll further down from there.
    const bool scrolls =
        flick && QTest::qWaitFor([flick] { return flick->property("contentHeight").toReal() > flick->height() + 200; });
    return scrolls ? flick : nullptr;
}

// Scrolls the cart sheet so that `item` stands in its middle.
void centreInSheet(RootView& app, QQuickItem* flick, QQuickItem* item)
{
    // The target position is given as a function of the view, half its height being the middle. A
    // QVERIFY in a helper leaves only the helper: the failure is recorded, but the calling test
    // goes on to its next statement.
    QVERIFY(testsupport::scrollUntilSettled(
        app, flick, [item](QQuickItem* view) { return testsupport::placing(view, item, view->height() / 2); }));
}

// One notch of the mouse wheel, down, at `at` in the window.
void wheelDown(RootView& app, QPointF at)
{
    // Angles are counted in eighths of a degree, so -120 is one 15 degree notch, and the minus
    // sign means towards the user, that is down. The empty pixel delta and NoScrollPhase mark it
    // as a plain mouse wheel, not a touchpad gesture.
    QWheelEvent wheel(at, app.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent, not posted: the window handles the event before this returns and passes it to the item
    // under `at`. The position must therefore be worked out after the last scrolling has ended.
    QCoreApplication::sendEvent(app.window(), &wheel);
}

} // namespace

// The cases of the point of sale. Qt Test runs each private slot as a case, once per row where a
// slot of the same name ending in _data exists. Nearly every case follows one pattern: a new Shop,
// a fresh root view filled from it, the screen opened, then steps through the screen or the
// controller and checks on both.
class TestSalesView : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after each case and after each data row, also when the case failed, so no
    // view or shop is carried over to the next one.
    void cleanup() { m_root.stop(); }
    // Called once, after the last case, to end the root view that the cases share.
    void cleanupTestCase() { m_root.end(); }

    // ---- the screen -----------------------------------------------------------------
    void showsTheShop_data()
    {
        // The column's name and type must match the QFETCH in the test below, which looks the
        // value up by both.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void showsTheShop()
    {
        QFETCH(bool, dark);
        Shop shop;
        // The shop has to exist before the view starts, because the start fills it; its products
        // and customers can be read from `shop` afterwards.
        RootView& app = m_root.fresh(withShop(shop, dark));
        QQuickItem* view = openPointOfSale(app);
        QVERIFY(view);
        auto* c = sales(app);
        // Out of stock hidden: four products in a grid of 3 + 2 columns
        // (the window is wider than 900).
        auto* grid = app.item(QStringLiteral("productGrid"));
        QVERIFY(app.shown("productGrid"));
        // The products arrive after the screen is shown, so the count is waited for. The column
        // count right below needs no waiting, as it follows from the layout and the window.
        QTRY_COMPARE(grid->property("count").toInt(), 4);
        QCOMPARE(grid->property("columns").toInt(), 5);
        QVERIFY(!app.shown("productList"));
        QVERIFY(!app.shown("posEmptyState"));
        // "الكل" and the three categories.
        QCOMPARE(c->categories().size(), 4);
        // One chip for each entry of the controller's list, the "الكل" entry included, so both
        // counts are 4.
        QCOMPARE(shownItems(app, QStringLiteral("categoryChip")).size(), 4);
        // The cart is empty: no summary.
        QVERIFY(!app.shown("quickSummary"));
        // The header holds the search field and three buttons, in this
        // order: barcode, display settings, quick sale; the sales history
        // is opened from the home tab only.
        QQuickItem* barcode = app.item(QStringLiteral("posBarcodeButton"));
        QVERIFY(barcode);
        QStringList buttons;
        // The buttons are read from the barcode button's siblings in child order. The prefix and
        // suffix tests pick the header's buttons and leave out the search field, whose name starts
        // with "pos" too but does not end in "Button".
        for (QQuickItem* sibling : barcode->parentItem()->childItems()) {
            if (sibling->isVisible() && sibling->objectName().startsWith(QLatin1String("pos"))
                && sibling->objectName().endsWith(QLatin1String("Button")))
                buttons << sibling->objectName();
        }
        QCOMPARE(buttons, (QStringList{"posBarcodeButton", "posDisplayButton", "posQuickSaleButton"}));
        // A search that matches nothing shows the empty state.
        c->setSearchText(QStringLiteral("لا يوجد شيء"));
        QTRY_VERIFY(app.shown("posEmptyState"));
        // A chip filters, and choosing it again keeps it.
        c->setSearchText(QString());
        QTRY_VERIFY(app.shown("productGrid"));
        QQuickItem* drinks = nullptr;
        // The chips share one object name, so the wanted one is told apart by its text.
        for (QQuickItem* chip : shownItems(app, QStringLiteral("categoryChip"))) {
            if (chip->property("text").toString() == QStringLiteral("مشروبات"))
                drinks = chip;
        }
        QVERIFY(drinks);
        app.click(drinks);
        QTRY_COMPARE(grid->property("count").toInt(), 1);
        // A chip that toggled would clear the category here and bring the count from 1 back to 4.
        app.click(drinks);
        QCOMPARE(c->selectedCategory(), QStringLiteral("مشروبات"));
        QCOMPARE(grid->property("count").toInt(), 1);
    }

    // Cards and rows mark the stock; a product out of stock is refused.
    void outOfStockProducts_data()
    {
        // The two layouts refuse the same product with different titles and messages, so the
        // expected notice is part of each row.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("card") << "grid3"
                              << "نفاد الكمية"
                              << "هذا المنتج غير متوفر في المخزون حالياً";
        QTest::newRow("row") << "list"
                             << "تنبيه"
                             << "المنتج غير متوفر في المخزون";
    }
    void outOfStockProducts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        // Both settings are made before the screen opens, so it is built with the wanted layout
        // from the start.
        app.service<SettingsService>()->setPosLayoutMode(layout);
        // Products out of stock are hidden by default; without this the search for the soap below
        // would find nothing.
        app.service<SettingsService>()->toggleShowOutOfStockInPos(true);
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        // Narrowed to the soap so that each list of shown items below holds one entry, and first()
        // is certain to be the soap's.
        c->setSearchText(shop.soap.name);
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        // The remaining delegate may still be moving to its place after the filter. A click goes
        // to a position in the window, so the layout has to be at rest.
        QVERIFY(app.waitForLayout());
        const QList<QQuickItem*> badges = shownItems(app, QStringLiteral("stockBadgeText"));
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first()->property("text").toString(), QStringLiteral("نفد"));
        const QList<QQuickItem*> names = shownItems(app, QStringLiteral("productName"));
        QCOMPARE(names.size(), 1);
        // A card is darkened; a row is not.
        QCOMPARE(shownItems(app, QStringLiteral("outOfStockLayer")).size(), layout == QLatin1String("list") ? 0 : 1);
        app.click(names.first());
        // notice() gives the snackbar's title and message joined by " / ", which is how expected
        // notices are written throughout these tests.
        QTRY_COMPARE(notice(), title + QStringLiteral(" / ") + message);
        QVERIFY(AppSnackbar::instance().atBottom());
        QCOMPARE(c->cart()->totalItems(), 0);
        // Negative stock allowed: no dark layer, and the tap adds it.
        app.service<SettingsService>()->toggleAllowNegativeStock(true);
        // For a card this waits for the layer to go while the screen stays open. A row had none to
        // begin with, so there the check passes at once.
        QTRY_COMPARE(shownItems(app, QStringLiteral("outOfStockLayer")).size(), 0);
        // The item found before the setting changed is used again, so this also relies on the
        // delegate being updated in place.
        app.click(names.first());
        QTRY_COMPARE(c->cart()->totalItems(), 1);
    }

    // The floating calculator starts where it covers none of the header's
    // buttons or its search field, at the window's usual size and on a
    // small screen.
    void calculatorStartsClearOfTheHeader_data()
    {
        QTest::addColumn<QSize>("size");
        // The smaller window leaves less free room beside the header, which makes an overlap more
        // likely than at 1280x720.
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x600") << QSize(1024, 600);
    }
    void calculatorStartsClearOfTheHeader()
    {
        QFETCH(QSize, size);
        Shop shop;
        RootView::Options options = withShop(shop);
        // The size is part of the start options and must be set before fresh() creates the screen;
        // the bubble's starting place is what is tested.
        options.size = size;
        RootView& app = m_root.fresh(options);
        app.service<SettingsService>()->toggleFloatingCalculator(true);
        QVERIFY(openPointOfSale(app));
        QTRY_VERIFY(app.shown("calculatorBubble"));
        // The bubble and the header's controls have different parents, so their rectangles can be
        // compared only after both are mapped to the scene.
        auto inScene = [](QQuickItem* item) { return item->mapRectToScene(item->boundingRect()); };
        const QRectF bubble = inScene(app.item(QStringLiteral("calculatorBubble")));
        for (const char* name : {"posQuickSaleButton", "posDisplayButton", "posBarcodeButton", "posSearchField"}) {
            QQuickItem* control = app.item(QLatin1String(name));
            // Checked before the overlap: a control that is missing or hidden could pass the
            // overlap test without proving anything. The name is the failure message, since the
            // loop runs over four controls.
            QVERIFY2(control && RootView::shown(control), name);
            QVERIFY2(!bubble.intersects(inScene(control)), name);
        }
    }

    // Each sale's stock shows on the product's own card (or row) at once,
    // with the same delegate: the badge after every sale, then the
    // out-of-stock mark, the dark layer and the refused tap when the last
    // piece is sold.
    void theCardShowsTheStockAfterEachSale_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("card") << "grid3";
        QTest::newRow("row") << "list";
    }
    void theCardShowsTheStockAfterEachSale()
    {
        QFETCH(QString, layout);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        app.service<SettingsService>()->setPosLayoutMode(layout);
        // Needed for the last step, where the oil is sold out and its card must stay on the screen
        // with its mark.
        app.service<SettingsService>()->toggleShowOutOfStockInPos(true);
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        c->setSearchText(shop.oil.name);
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        // Gives "?" unless exactly one badge is shown. The waiting checks below then poll on
        // through a moment with none or two badges instead of reading first() from a wrong list.
        auto shownStock = [&]() -> QString {
            const QList<QQuickItem*> badges = shownItems(app, QStringLiteral("stockBadgeText"));
            return badges.size() == 1 ? badges.first()->property("text").toString() : QStringLiteral("?");
        };
        QTRY_COMPARE(shownStock(), QStringLiteral("6.0"));
        // Kept to prove later that the delegate survived the sales. A QPointer turns null if the
        // item is destroyed, where a plain pointer would dangle and might even match a new item at
        // the same address.
        QPointer<QQuickItem> delegate = shownItems(app, QStringLiteral("stockBadgeText")).value(0);

        // Sells `quantity` bottles for cash and leaves an empty cart behind, so that row 0 is the
        // oil again at the next call. A failed check inside ends only this lambda, and the test
        // goes on after it.
        auto sell = [&](double quantity) {
            QVERIFY(add(c, shop.oil));
            QVERIFY(c->cart()->setQuantity(line(c, 0), quantity));
            c->checkout()->setPaymentType(QStringLiteral("cash"));
            c->checkout()->completeSale();
            // completeSale() returns before the sale is stored; the dialog is the sign that it
            // went through. If it does not come, the failure shows the snackbar's text, which may
            // tell why the sale was refused.
            QTRY_VERIFY2(app.shown("postSaleDialog"), qPrintable(notice()));
            app.closeDialogs();
            // The emptied cart is waited for, since the next sell() would otherwise add to the old
            // line.
            QTRY_COMPARE(c->cart()->totalItems(), 0);
        };
        // From the 6 bottles in the shop: 6 - 1 = 5, then 5 - 1 = 4, and the sale of 4 further
        // down leaves 0, which is shown as "نفد" instead of a number.
        sell(1);
        QTRY_COMPARE(shownStock(), QStringLiteral("5.0"));
        sell(1);
        QTRY_COMPARE(shownStock(), QStringLiteral("4.0"));
        // The same card was told, not made again.
        QVERIFY(delegate);
        QCOMPARE(shownItems(app, QStringLiteral("stockBadgeText")).value(0), delegate.data());

        sell(4);
        QTRY_COMPARE(shownStock(), QStringLiteral("نفد"));
        QTRY_COMPARE(shownItems(app, QStringLiteral("outOfStockLayer")).size(),
                     layout == QLatin1String("list") ? 0 : 1);
        const QList<QQuickItem*> names = shownItems(app, QStringLiteral("productName"));
        QCOMPARE(names.size(), 1);
        app.click(names.first());
        // The message is made only on failure and gives the number of cart lines, which tells a
        // tap that was accepted from a tap that did nothing.
        QTRY_VERIFY2(AppSnackbar::instance().isShowing(), qPrintable(QString::number(c->cart()->totalItems())));
        QCOMPARE(c->cart()->totalItems(), 0);
    }

    // The display sheet: a layout changes the product area at once while it
    // stays open; an order closes it and is stored.
    void gridAndListFromTheDisplaySheet()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        auto* settings = app.service<SettingsService>();
        app.click(QStringLiteral("posDisplayButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("layout_list"));
        // The order in force is marked.
        QVERIFY(app.find(QStringLiteral("sort_name_asc"))->property("chosen").toBool());
        app.click(QStringLiteral("layout_list"));
        QTRY_VERIFY(app.shown("productList"));
        QVERIFY(!app.shown("productGrid"));
        QCOMPARE(settings->posLayoutMode(), QStringLiteral("list"));
        // The sheet is still shown after the choice, now with the list marked in it; the next
        // layout is chosen without opening it again.
        QVERIFY(app.shown("layout_list"));
        QVERIFY(app.find(QStringLiteral("layout_list"))->property("chosen").toBool());
        QTRY_COMPARE(app.item(QStringLiteral("productList"))->property("count").toInt(), 4);
        app.click(QStringLiteral("layout_grid2"));
        QTRY_VERIFY(app.shown("productGrid"));
        // In this wide window two columns are added to the layout's own number: grid2 gives 2 + 2
        // = 4, just as grid3 gives 3 + 2 = 5.
        QCOMPARE(app.item(QStringLiteral("productGrid"))->property("columns").toInt(), 4);
        app.click(QStringLiteral("sort_price_desc"));
        QTRY_VERIFY(!app.topDialog());
        // The order is checked in three places: on the controller, in the stored setting, and in
        // the result, where the dearest product comes first.
        QCOMPARE(c->sortOption(), QStringLiteral("price_desc"));
        QCOMPARE(settings->posSortOption(), QStringLiteral("price_desc"));
        QCOMPARE(c->filteredProducts()->at(0).name, shop.oil.name);
    }

    // ---- barcode entry ---------------------------------------------------------------
    void searchFieldTakesAnExactBarcode()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        // The click gives the field the keyboard; app.type() sends keys to whatever has the focus.
        app.click(QStringLiteral("posSearchField"));
        // Part of a barcode only filters.
        app.type(QStringLiteral("622103149002"));
        // Filtered once the search settled, when a whole code would be added.
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        QCOMPARE(c->cart()->totalItems(), 0);
        // The whole code, settled: added once, the field emptied.
        app.type(QStringLiteral("9"));
        // No Enter was pressed, so the line comes from the settled search alone and has to be
        // waited for.
        QTRY_COMPARE(c->cart()->totalItems(), 1);
        QCOMPARE(line(c, 0)->product().name, shop.oil.name);
        QTRY_COMPARE(textOf(app, QStringLiteral("posSearchField")), QString());
        QTRY_COMPARE(notice(), QStringLiteral("تمت الإضافة / تم إضافة زيت عباد الشمس للسلة بنجاح"));
        QTRY_VERIFY(app.shown("quickSummary"));
        // Enter adds at once, without waiting for the search to settle.
        app.click(QStringLiteral("posSearchField"));
        app.type(QStringLiteral("6221031490012"));
        app.key(Qt::Key_Return);
        // Compared without waiting: the second line must exist as soon as the key has been
        // handled, which a search still waiting to settle could not achieve.
        QCOMPARE(c->cart()->totalItems(), 2);
        QCOMPARE(line(c, 1)->product().name, shop.rice.name);
        // Enter on a code nobody has: the notice, and the text stays.
        app.type(QStringLiteral("999"));
        app.key(Qt::Key_Return);
        QCOMPARE(notice(), QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: 999"));
        QCOMPARE(textOf(app, QStringLiteral("posSearchField")), QStringLiteral("999"));
        // Enter on blanks: nothing.
        AppSnackbar::instance().dismiss();
        // The text 999 stayed in the field. Without clearing it, the blanks would be typed after
        // it and Enter would look for that code again.
        c->setSearchText(QString());
        app.type(QStringLiteral("   "));
        app.key(Qt::Key_Return);
        QCOMPARE(notice(), QString());
        QCOMPARE(c->cart()->totalItems(), 2);
    }

    void barcodeSheetAddsItsCode()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        app.click(QStringLiteral("posBarcodeButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("barcodeField"));
        // Being shown is not enough: the sheet gives its field the keyboard a little later, and
        // keys typed before that would go elsewhere.
        QTRY_VERIFY(app.item(QStringLiteral("barcodeField"))->hasActiveFocus());
        // The two leading blanks are not part of the rice's code; the product is found all the
        // same, so they are dropped from what was typed.
        app.type(QStringLiteral("  6221031490012"));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(c->cart()->totalItems(), 1);
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(line(c, 0)->product().name, shop.rice.name);
        // Closed without a code: nothing, no notice.
        AppSnackbar::instance().dismiss();
        app.click(QStringLiteral("posBarcodeButton"));
        QTRY_VERIFY(app.shown("barcodeCloseButton"));
        app.click(QStringLiteral("barcodeCloseButton"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(c->cart()->totalItems(), 1);
        QCOMPARE(notice(), QString());
    }

    // A barcode's digits are one code: a product an older release stored
    // with Arabic-Indic digits is added by a code typed in ASCII, one stored
    // in ASCII by a code typed on an Arabic keyboard, in the search field
    // (Enter) and in the barcode sheet; a leading zero counts.
    void aCodeFindsItsProductWhateverItsDigits_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("inSheet");
        QTest::addColumn<bool>("found");
        // Each row pairs a stored code with a typed one. The Arabic-Indic digits here and the
        // Eastern ones in the next row are different characters for the same ten values, so the
        // two rows cover separate conversions.
        QTest::newRow("stored in Arabic-Indic, typed in ASCII in the field")
            << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("0123456789") << false << true;
        QTest::newRow("stored in ASCII, typed in Eastern Arabic-Indic in the sheet")
            << QStringLiteral("0123456789") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << true << true;
        // The value is the same when read as a number, 123456789, but the code is one digit
        // shorter. It must not be found, so codes are compared as text, not as numbers.
        QTest::newRow("the leading zero counts")
            << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("123456789") << false << false;
    }
    void aCodeFindsItsProductWhateverItsDigits()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, inSheet);
        QFETCH(bool, found);
        Shop shop;
        // Written out instead of withShop() because the barcode has to be changed after the shop
        // is filled, when the rice has its id, and before the first screen loads the products.
        // Plain SQL puts the digits into the table exactly as given. `shop` is captured by
        // reference so that the test sees what was filled in.
        RootView& app = m_root.fresh({.beforeFirstScreen = [&shop, stored](RootView& root) {
            fillShop(root, shop);
            root.exec(QStringLiteral("UPDATE products SET barcode = ? WHERE id = ?"),
                      {stored, QVariant::fromValue(*shop.rice.id)});
        }});
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        if (inSheet) {
            app.click(QStringLiteral("posBarcodeButton"));
            QVERIFY(app.waitForDialog());
            QTRY_VERIFY(app.shown("barcodeField"));
            // Both ways wait for the focus before typing, so that the code's first digits are not
            // lost.
            QTRY_VERIFY(app.item(QStringLiteral("barcodeField"))->hasActiveFocus());
        } else {
            app.click(QStringLiteral("posSearchField"));
            QTRY_VERIFY(app.item(QStringLiteral("posSearchField"))->hasActiveFocus());
        }
        app.type(typed);
        app.key(Qt::Key_Return);
        if (found) {
            QTRY_COMPARE(c->cart()->totalItems(), 1);
            QCOMPARE(line(c, 0)->product().name, shop.rice.name);
            QTRY_VERIFY(app.shown("quickSummary"));
        } else {
            // The notice repeats the code as it was typed. Once it is there the search has been
            // answered, and the empty cart can be checked without waiting.
            QTRY_COMPARE(notice(), QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: ") + typed);
            QCOMPARE(c->cart()->totalItems(), 0);
        }
    }

    // ---- unit choice -----------------------------------------------------------------
    void unitChoiceOfATwoUnitProduct()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        // Narrowed to the tea, so that the first product name found is the one to click.
        c->setSearchText(shop.tea.name);
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        QVERIFY(app.waitForLayout());
        // For a product sold in two units, the tap opens the unit dialog instead of adding a line.
        app.click(shownItems(app, QStringLiteral("productName")).first());
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("largerUnitTile"));
        // The texts a tile shows, from top to bottom as its children are created. Other controls
        // can have a `text` as well, so a label is recognised by also having `textFormat`; hidden
        // and empty ones are skipped.
        auto tileTexts = [&](const QString& tile) {
            QStringList texts;
            for (QQuickItem* label : app.item(tile)->findChildren<QQuickItem*>()) {
                const QString t = label->property("text").toString();
                if (label->isVisible() && !t.isEmpty() && label->metaObject()->indexOfProperty("textFormat") >= 0)
                    texts << t;
            }
            return texts;
        };
        QCOMPARE(
            tileTexts(QStringLiteral("smallUnitTile")),
            (QStringList{QStringLiteral("بـ قطعة"), QStringLiteral("ج.م 2.00"), QStringLiteral("متوفر: 30.0 قطعة")}));
        // Whole cartons are shown: 30 pieces at 12 to the carton are 2.5 cartons, given as 2,
        // while the small tile above counts the full 30.0 pieces.
        QCOMPARE(tileTexts(QStringLiteral("largerUnitTile")),
                 (QStringList{QStringLiteral("بالـ كرتونة"), QStringLiteral("ج.م 18.00"),
                              QStringLiteral("متوفر: 2 كرتونة"), QStringLiteral("(12 قطعة)")}));
        app.click(QStringLiteral("largerUnitTile"));
        QTRY_VERIFY(!app.topDialog());
        QTRY_COMPARE(c->cart()->totalItems(), 1);
        // isSubUnit() is true for a line in the larger unit, the carton here, and false for a line
        // in pieces. The price of 18 is the carton's, not 12 times the piece's 2, which would be
        // 24.
        QVERIFY(line(c, 0)->isSubUnit());
        QCOMPARE(line(c, 0)->price(), 18.0);
        // The small unit: a piece line of its own.
        app.click(shownItems(app, QStringLiteral("productName")).first());
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("smallUnitTile"));
        app.click(QStringLiteral("smallUnitTile"));
        // Two lines, not one with a higher quantity: the same product in another unit is kept
        // apart.
        QTRY_COMPARE(c->cart()->totalItems(), 2);
        QVERIFY(!line(c, 1)->isSubUnit());
    }

    // ---- the cart sheet ----------------------------------------------------------------
    void cartSheetLinesAndTiers()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.oil));
        QVERIFY(add(c, shop.rice));
        QVERIFY(c->cart()->setQuantity(line(c, 1), 3));
        // The summary: one chip per line, lines (not pieces) on the button.
        QTRY_VERIFY(app.shown("quickSummary"));
        QCOMPARE(textOf(app, QStringLiteral("reviewButton")), QStringLiteral("مراجعة (2)"));
        QVERIFY(app.waitForLayout());
        QStringList quantities;
        for (QQuickItem* q : shownItems(app, QStringLiteral("cartStripQuantity")))
            quantities << q->property("text").toString();
        QCOMPARE(quantities, (QStringList{QStringLiteral("1.0"), QStringLiteral("3.0")}));
        QVERIFY(openCart(app));
        QTRY_COMPARE(shownItems(app, QStringLiteral("cartLine")).size(), 2);

        // Oil has three tiers, rice only retail; the line starts at retail.
        QCOMPARE(shownItems(app, QStringLiteral("tier_wholesale")).size(), 1);
        QCOMPARE(shownItems(app, QStringLiteral("tier_halfWholesale")).size(), 1);
        QCOMPARE(shownItems(app, QStringLiteral("tier_retail")).size(), 2);
        QQuickItem* oilLine = shownItems(app, QStringLiteral("cartLine")).first();
        // Both lines have controls with the same object names, so a control is looked for under
        // its own line item. The result is null if the line has none of that name.
        auto inLine = [&](QQuickItem* lineItem, const QString& name) {
            QList<QQuickItem*> found;
            collect(lineItem, name, found);
            return found.value(0);
        };
        QVERIFY(inLine(oilLine, QStringLiteral("tier_retail"))->property("active").toBool());
        // The lines sit below the sheet's fold: pressed through their signals.
        auto pressIn = [&](QQuickItem* lineItem, const QString& name) {
            QMetaObject::invokeMethod(inLine(lineItem, name), "clicked");
        };
        pressIn(oilLine, QStringLiteral("tier_wholesale"));
        // 80 is the oil's wholesale price. It comes from a tier, so the chip for a custom price
        // stays unmarked, unlike after the price sheet below.
        QTRY_COMPARE(line(c, 0)->price(), 80.0);
        QVERIFY(inLine(oilLine, QStringLiteral("tier_wholesale"))->property("active").toBool());
        QVERIFY(!inLine(oilLine, QStringLiteral("customPriceChip"))->property("active").toBool());

        // The price sheet: a text that is not a number is refused.
        pressIn(oilLine, QStringLiteral("customPriceChip"));
        QTRY_VERIFY(app.shown("priceField"));
        // The sheet starts with the line's present price, written without decimals when it has
        // none.
        QCOMPARE(textOf(app, QStringLiteral("priceField")), QStringLiteral("80"));
        typeInto(app, QStringLiteral("priceField"), QStringLiteral("abc"));
        app.click(QStringLiteral("savePriceButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("تنبيه / القيمة في خانة «سعر البيع الجديد» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        QVERIFY(app.shown("priceField"));
        QCOMPARE(line(c, 0)->price(), 80.0);
        // Arabic digits with the Arabic decimal sign, to be read as 77.5. Enter saves here, where
        // the refused text was sent with the button.
        typeInto(app, QStringLiteral("priceField"), QStringLiteral("٧٧٫٥"));
        app.key(Qt::Key_Return);
        QTRY_VERIFY(!app.shown("priceField"));
        QCOMPARE(line(c, 0)->price(), 77.5);
        QVERIFY(inLine(oilLine, QStringLiteral("customPriceChip"))->property("active").toBool());

        // The quantity sheet: the stock on hand, refusals, then the quantity.
        pressIn(oilLine, QStringLiteral("quantityChip"));
        QTRY_VERIFY(app.shown("quantityField"));
        QCOMPARE(textOf(app, QStringLiteral("quantityField")), QStringLiteral("1.0"));
        QCOMPARE(textOf(app, QStringLiteral("stockText")), QStringLiteral("6.0 زجاجة"));
        typeInto(app, QStringLiteral("quantityField"), QStringLiteral("abc"));
        app.click(QStringLiteral("updateQuantityButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("تنبيه / القيمة في خانة «الكمية المطلوبة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        // One more than the 6 in stock. The sheet stays open with the text in it, and the 3 typed
        // next is accepted.
        typeInto(app, QStringLiteral("quantityField"), QStringLiteral("7"));
        app.click(QStringLiteral("updateQuantityButton"));
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه المتوفر / عفواً، يتوفر فقط 6.0 قطع من زيت عباد الشمس"));
        QVERIFY(app.shown("quantityField"));
        typeInto(app, QStringLiteral("quantityField"), QStringLiteral("3"));
        app.click(QStringLiteral("updateQuantityButton"));
        QTRY_VERIFY(!app.shown("quantityField"));
        QCOMPARE(line(c, 0)->quantity(), 3.0);

        // Minus and plus; minus on 1 removes the line, the sheet stays.
        pressIn(oilLine, QStringLiteral("minusButton"));
        // Checked without waiting, since pressIn() has run the button's handler by the time it
        // returns: 3 - 1 = 2, and plus brings it back to 3.
        QCOMPARE(line(c, 0)->quantity(), 2.0);
        pressIn(oilLine, QStringLiteral("plusButton"));
        QCOMPARE(line(c, 0)->quantity(), 3.0);
        // Brings the line to 1 directly, so that the next minus has nothing left to take but the
        // line. After that, `oilLine` belongs to a line that is gone and must not be used again.
        QVERIFY(c->cart()->setQuantity(line(c, 0), 1));
        pressIn(oilLine, QStringLiteral("minusButton"));
        // The rice is left, in the cart and on the sheet. The confirm button still showing proves
        // that removing a line does not close the sheet.
        QTRY_COMPARE(c->cart()->totalItems(), 1);
        QTRY_COMPARE(shownItems(app, QStringLiteral("cartLine")).size(), 1);
        QVERIFY(app.shown("confirmSaleButton"));

        // Closed and opened again: the same cart.
        press(app, QStringLiteral("closeCartButton"));
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(openCart(app));
        QTRY_COMPARE(shownItems(app, QStringLiteral("cartLine")).size(), 1);
        // The empty-cart button empties it without asking and closes the sheet.
        press(app, QStringLiteral("emptyCartButton"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(c->cart()->totalItems(), 0);
        QTRY_VERIFY(!app.shown("quickSummary"));
    }

    // What the form shows follows the payment type, the chips and the discount.
    void checkoutFormFollowsItsChoices()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.rice));
        QVERIFY(c->cart()->setQuantity(line(c, 0), 4)); // 130
        QTRY_VERIFY(app.shown("quickSummary"));
        QVERIFY(openCart(app));

        // No payment type has been chosen yet, so neither part of the form shows. Credit takes no
        // money and shows neither, cash shows the collection box, and a partial payment shows the
        // amount field as well.
        QVERIFY(!app.shown("amountPaidField"));
        QVERIFY(!app.shown("collectionBox"));
        press(app, QStringLiteral("payment_credit"));
        QTRY_COMPARE(c->checkout()->paymentType(), std::optional<QString>(QStringLiteral("credit")));
        QVERIFY(!app.shown("amountPaidField"));
        QVERIFY(!app.shown("collectionBox"));
        press(app, QStringLiteral("payment_cash"));
        QTRY_VERIFY(app.shown("collectionBox"));
        QVERIFY(!app.shown("amountPaidField"));
        press(app, QStringLiteral("payment_partial"));
        QTRY_VERIFY(app.shown("amountPaidField"));
        QVERIFY(app.shown("collectionBox"));
        QVERIFY(app.find(QStringLiteral("payment_partial"))->property("chosen").toBool());

        // The amount paid: the remaining part on credit.
        typeInto(app, QStringLiteral("amountPaidField"), QStringLiteral("50"));
        // The number and the text are kept separately on the checkout; typing in the field must
        // set both.
        QTRY_COMPARE(c->checkout()->amountPaid(), 50.0);
        QCOMPARE(c->checkout()->amountPaidText(), QStringLiteral("50"));
        QTRY_VERIFY(app.shown("remainingRow"));
        // 130 - 50 = 80. The two invisible characters around the number isolate it as
        // left-to-right text, so that it keeps its order within the Arabic line. They are part of
        // the text and must be matched.
        QCOMPARE(textOf(app, QStringLiteral("remainingRowValue")),
                 QStringLiteral("\u2066"
                                "80"
                                "\u2069 ج.م"));

        // Collection chips.
        press(app, QStringLiteral("method_أخرى"));
        QTRY_COMPARE(c->checkout()->paymentDetailsText(), QString());
        QCOMPARE(c->checkout()->paymentMethod(), QStringLiteral("أخرى"));
        press(app, QStringLiteral("method_تحويل بنكي"));
        QTRY_COMPARE(c->checkout()->paymentDetailsText(), QStringLiteral("تحويل بنكي"));
        QCOMPARE(textOf(app, QStringLiteral("paymentDetailsField")), QStringLiteral("تحويل بنكي"));

        // A percent discount: the rows before and of the discount.
        QVERIFY(!app.shown("discountRow"));
        press(app, QStringLiteral("discount_percent"));
        typeInto(app, QStringLiteral("discountField"), QStringLiteral("10"));
        // 10% of 130 is 13, which leaves 117 to pay; the two rows below show these numbers.
        QTRY_COMPARE(c->checkout()->discountValue(), 10.0);
        QTRY_VERIFY(app.shown("discountRow"));
        QCOMPARE(textOf(app, QStringLiteral("discountSuffix")), QStringLiteral("%"));
        QCOMPARE(app.find(QStringLiteral("discountRow"))->property("label").toString(), QStringLiteral("الخصم (10%)"));
        QCOMPARE(textOf(app, QStringLiteral("discountRowValue")), testsupport::shownMoney(QStringLiteral("- 13")));
        // The minus sign must also be drawn in front of the number. In a right-to-left line it
        // could end up on the other side even when the text itself is right.
        QVERIFY(testsupport::signsDrawnInFront(shownItems(app, QStringLiteral("discountRowValue")).value(0)));
        QCOMPARE(textOf(app, QStringLiteral("finalTotalRowValue")),
                 QStringLiteral("\u2066"
                                "117"
                                "\u2069 ج.م"));
        // Text that is no number counts as 0 and is marked.
        typeInto(app, QStringLiteral("discountField"), QStringLiteral("abc"));
        // The value drops to 0, which hides the discount row again, while the text stays in the
        // field with its error. That keeps a mistyped discount from passing for none.
        QTRY_COMPARE(c->checkout()->discountValue(), 0.0);
        QTRY_VERIFY(!app.shown("discountRow"));
        QCOMPARE(app.find(QStringLiteral("discountField"))->property("errorText").toString(),
                 QStringLiteral("القيمة في خانة «قيمة الخصم» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        // ... and the sale is refused until it is mended.
        QSignalSpy completed(c->checkout(), &SaleCheckout::saleCompleted);
        press(app, QStringLiteral("confirmSaleButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("تنبيه / القيمة في خانة «قيمة الخصم» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        // A check that something did not happen needs a point in time: pending writes are finished
        // and the layout is settled, so a sale that had slipped through would have been counted by
        // now.
        app.flushWrites();
        QVERIFY(app.waitForLayout());
        QCOMPARE(completed.size(), 0);

        // Quick notes: once each, joined by " - ".
        press(app, QStringLiteral("quickNote_0"));
        press(app, QStringLiteral("quickNote_0"));
        QCOMPARE(c->checkout()->notesText(), QStringLiteral("شامل الضمان"));
        press(app, QStringLiteral("quickNote_3"));
        QCOMPARE(c->checkout()->notesText(), QStringLiteral("شامل الضمان - شامل مصاريف الشحن"));
        // The notes are set on the checkout; the field has to follow them.
        QTRY_COMPARE(textOf(app, QStringLiteral("notesField")), c->checkout()->notesText());
        press(app, QStringLiteral("clearNotesButton"));
        QTRY_COMPARE(c->checkout()->notesText(), QString());

        // The date box opens the date picker.
        press(app, QStringLiteral("invoiceDateBox"));
        // The date picker is recognised by its `mode`, which tells it from the cart sheet that is
        // the top dialog until then.
        QTRY_VERIFY(app.topDialog() && app.topDialog()->property("mode").toString() == QLatin1String("day"));
        app.closeDialogs();
    }

    // The customer card, the search sheet and the quick add.
    void customerChoiceAndQuickAdd()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.rice));
        QTRY_VERIFY(app.shown("quickSummary"));
        QVERIFY(openCart(app));

        press(app, QStringLiteral("customerSelector"));
        QTRY_VERIFY(app.shown("customerSearchField"));
        QTRY_VERIFY(app.item(QStringLiteral("customerSearchField"))->hasActiveFocus());
        // The shop has two customers. The digits typed next are part of a phone number, so this
        // also covers searching by phone: one of the two is left.
        QTRY_COMPARE(shownItems(app, QStringLiteral("customerRow")).size(), 2);
        app.type(QStringLiteral("0111"));
        QTRY_COMPARE(shownItems(app, QStringLiteral("customerRow")).size(), 1);
        app.click(shownItems(app, QStringLiteral("customerRow")).first());
        QTRY_VERIFY(app.shown("selectedCustomerName"));
        // Waited for, because the search sheet is still on its way out when the chosen name
        // already shows behind it.
        QTRY_COMPARE(shownItems(app, QStringLiteral("customerSearchField")).size(), 0);
        QCOMPARE(textOf(app, QStringLiteral("selectedCustomerName")), shop.mona.name);
        QCOMPARE(textOf(app, QStringLiteral("selectedCustomerBalance")),
                 QStringLiteral("الرصيد: \u2066"
                                "150"
                                "\u2069"));
        // Opened again, the whole list; a search of nobody shows the empty text.
        press(app, QStringLiteral("customerSelector"));
        QTRY_VERIFY(app.shown("customerSearchField"));
        // Both customers again: the search typed the last time is not kept.
        QTRY_COMPARE(shownItems(app, QStringLiteral("customerRow")).size(), 2);
        app.type(QStringLiteral("لا أحد"));
        QTRY_VERIFY(app.shown("noCustomers"));

        // A new customer: the search sheet closes first.
        press(app, QStringLiteral("newCustomerButton"));
        QTRY_VERIFY(app.shown("quickCustomerName"));
        QTRY_VERIFY(!app.shown("customerSearchField"));
        // A name of blanks is refused; so is a balance that is no number.
        typeInto(app, QStringLiteral("quickCustomerName"), QStringLiteral("   "));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ / الاسم حقل مطلوب"));
        // Blanks on both sides of the name; the stored name, looked up by SQL below, has none. The
        // name is good now, so the next refusal is about the balance alone.
        typeInto(app, QStringLiteral("quickCustomerName"), QStringLiteral("  سعيد محمود "));
        typeInto(app, QStringLiteral("quickCustomerOpening"), QStringLiteral("abc"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("تنبيه / القيمة في خانة «الرصيد الافتتاحي» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        QVERIFY(app.shown("quickCustomerName"));
        // Neither refusal has stored a person: still the two of the shop.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 2);
        // Arabic digits for 25, which the balance in the table must equal as a number.
        typeInto(app, QStringLiteral("quickCustomerOpening"), QStringLiteral("٢٥"));
        // Typed without a dial code. The one chosen in the form, +20, is put in front when it is
        // stored, giving +201005556667.
        typeInto(app, QStringLiteral("quickCustomerPhone"), QStringLiteral("1005556667"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_VERIFY(!app.shown("quickCustomerName"));
        // The new customer becomes the sale's customer without being searched for.
        QTRY_COMPARE(textOf(app, QStringLiteral("selectedCustomerName")), QStringLiteral("سعيد محمود"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT phone FROM persons WHERE name = 'سعيد محمود'")).toString(),
                 QStringLiteral("+201005556667"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE name = 'سعيد محمود'")).toDouble(), 25.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 3);
        QCOMPARE(textOf(app, QStringLiteral("selectedCustomerPhone")), QStringLiteral("\u2066+201005556667\u2069"));
        // The card's cross drops the choice.
        press(app, QStringLiteral("clearCustomerButton"));
        QTRY_VERIFY(!c->checkout()->selectedCustomer());
    }

    // The phone book's contact fills the quick add: its dial code chosen.
    void contactFillsTheQuickAdd_data()
    {
        // `country` is the place in the list of dial codes, 0 being the one it starts on, and
        // `field` is what must stand in the phone field after the import.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("typedBefore");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("field");
        // +966 is taken off the number and chosen in the list instead, so the field keeps
        // 501234567.
        QTest::newRow("saudi number") << "+966501234567"
                                      << "" << 1 << "501234567";
        QTest::newRow("no dial code") << "01001234567"
                                      << "" << 0 << "01001234567";
        // A phone that was already typed is not replaced by the contact's, though the name is
        // still filled in.
        QTest::newRow("no dial code, phone typed") << "01001234567"
                                                   << "555" << 0 << "555";
        // Taking the dial code off would leave an empty number, so the text is kept whole.
        QTest::newRow("the dial code alone") << "+20"
                                             << "" << 0 << "+20";
    }
    void contactFillsTheQuickAdd()
    {
        QFETCH(QString, phone);
        QFETCH(QString, typedBefore);
        QFETCH(int, country);
        QFETCH(QString, field);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* view = openPointOfSale(app);
        QVERIFY(view);
        // Both the permission and the picker are replaced before the import button is pressed, so
        // no phone book of the machine is read.
        platform::Platform::setPermissionHandler(std::make_unique<GrantingPermissions>());
        auto* people = app.service<PeopleController>();
        QVERIFY(people);
        // Stands in for the phone's contact picker and answers with one contact at once. `phone`
        // is read from the lambda's own copy while the coroutine runs; it does not suspend, so the
        // copy is needed no longer than the call.
        people->setContactPicker([phone]() -> QCoro::Task<std::optional<PickedContact>> {
            co_return PickedContact{.fullName = QStringLiteral("خالد"), .phones = {phone}, .selectedPhone = phone};
        });
        // Calls the view's function by name, which opens the quick add without going through the
        // cart and the customer search.
        QVERIFY(call(view, "_showQuickAddCustomerDialog"));
        QTRY_VERIFY(app.shown("quickCustomerName"));
        // The field is left untouched in rows with nothing typed before, since an empty phone is
        // what lets the import fill it.
        if (!typedBefore.isEmpty())
            typeInto(app, QStringLiteral("quickCustomerPhone"), typedBefore);
        press(app, QStringLiteral("importContactButton"));
        QTRY_COMPARE(textOf(app, QStringLiteral("quickCustomerName")), QStringLiteral("خالد"));
        QTRY_COMPARE(textOf(app, QStringLiteral("quickCustomerPhone")), field);
        QCOMPARE(app.find(QStringLiteral("dialCodeBox"))->property("currentIndex").toInt(), country);
    }

    // ---- quick sale ------------------------------------------------------------------
    void quickSaleRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("expected");
        // A missing name, a name of blanks, a missing price and a price below zero share one
        // message about the basic data; the rows differ in which field causes it.
        QTest::newRow("no name") << ""
                                 << "10"
                                 << ""
                                 << ""
                                 << "تنبيه / يرجى إكمال البيانات الأساسية";
        QTest::newRow("name of blanks") << "   "
                                        << "10"
                                        << ""
                                        << ""
                                        << "تنبيه / يرجى إكمال البيانات الأساسية";
        QTest::newRow("no price") << "تركيب"
                                  << ""
                                  << ""
                                  << ""
                                  << "تنبيه / يرجى إكمال البيانات الأساسية";
        // A text that is no number gets a message naming its field, unlike an empty price, which
        // counts as missing.
        QTest::newRow("price not a number") << "تركيب"
                                            << "abc"
                                            << ""
                                            << ""
                                            << "تنبيه / القيمة في خانة «السعر» ليست رقماً، اكتب رقماً مثل 15 أو 2.5";
        QTest::newRow("negative price") << "تركيب"
                                        << "-5"
                                        << ""
                                        << ""
                                        << "تنبيه / يرجى إكمال البيانات الأساسية";
        // An empty quantity is accepted and counts as 1, as quickSaleAddsAndStaysOpen shows, but a
        // 0 or a negative number that was typed is refused.
        QTest::newRow("quantity 0") << "تركيب"
                                    << "10"
                                    << "0"
                                    << ""
                                    << "تنبيه / الكمية يجب أن تكون أكبر من صفر";
        QTest::newRow("negative quantity") << "تركيب"
                                           << "10"
                                           << "-2"
                                           << ""
                                           << "تنبيه / الكمية يجب أن تكون أكبر من صفر";
        QTest::newRow("quantity not a number") << "تركيب"
                                               << "10"
                                               << "x"
                                               << ""
                                               << "تنبيه / القيمة في خانة «الكمية» ليست رقماً، اكتب رقماً مثل 15 أو 2.5";
        // The cost may be left empty, so the sale would go through without it; a text typed there
        // is still checked.
        QTest::newRow("cost not a number") << "تركيب"
                                           << "10"
                                           << ""
                                           << "y"
                                           << "تنبيه / القيمة في خانة «سعر التكلفة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5";
    }
    void quickSaleRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, cost);
        QFETCH(QString, expected);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        app.click(QStringLiteral("posQuickSaleButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("quickSaleAdd"));
        // No field has the keyboard as the sheet opens.
        for (const char* name :
             {"quickSaleName", "quickSalePrice", "quickSaleQuantity", "quickSaleUnit", "quickSaleCost"}) {
            QQuickItem* field = app.item(QString::fromLatin1(name));
            QQuickItem* focused = app.window()->activeFocusItem();
            // A field may hold its text input as a child, so the focus is looked for on the field
            // itself and anywhere inside it. No focused item at all is fine too.
            QVERIFY2(field && !(focused && (focused == field || field->isAncestorOf(focused))), name);
        }
        // The pairs are used twice, to type the row's texts and, after the refusal, to check that
        // the fields still hold them.
        const QList<std::pair<QString, QString>> fields{{QStringLiteral("quickSaleName"), name},
                                                        {QStringLiteral("quickSalePrice"), price},
                                                        {QStringLiteral("quickSaleQuantity"), quantity},
                                                        {QStringLiteral("quickSaleCost"), cost}};
        for (const auto& [field, text] : fields) {
            // An empty text means a field that was not touched, which is the state these rows are
            // about.
            if (!text.isEmpty())
                typeInto(app, field, text);
        }
        app.click(QStringLiteral("quickSaleAdd"));
        QTRY_COMPARE(notice(), expected);
        QCOMPARE(c->cart()->totalItems(), 0);
        // The fields keep what was typed; the sheet stays.
        for (const auto& [field, text] : fields)
            QCOMPARE(textOf(app, field), text);
        QVERIFY(app.shown("quickSaleAdd"));
    }

    void quickSaleAddsAndStaysOpen()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        app.click(QStringLiteral("posQuickSaleButton"));
        QTRY_VERIFY(app.shown("quickSaleAdd"));
        typeInto(app, QStringLiteral("quickSaleName"), QStringLiteral(" تركيب رف "));
        // Arabic digits and decimal sign for 12.5, as in the price sheet.
        typeInto(app, QStringLiteral("quickSalePrice"), QStringLiteral("١٢٫٥"));
        typeInto(app, QStringLiteral("quickSaleUnit"), QStringLiteral("خدمة"));
        app.click(QStringLiteral("quickSaleAdd"));
        QTRY_COMPARE(c->cart()->totalItems(), 1);
        // The notice has the name without the blanks that were typed around it, and so has the
        // line's product below.
        QCOMPARE(notice(), QStringLiteral("تم / إضافة تركيب رف للسلة"));
        const CartItem* item = line(c, 0);
        QCOMPARE(item->product().name, QStringLiteral("تركيب رف"));
        QCOMPARE(item->price(), 12.5);
        // Quantity and cost were left empty: they become 1 and 0.
        QCOMPARE(item->quantity(), 1.0);
        QCOMPARE(item->product().costPrice, 0.0);
        QCOMPARE(item->product().unit, std::optional<QString>(QStringLiteral("خدمة")));
        // Emptied for the next item; a second press refuses.
        for (const char* field :
             {"quickSaleName", "quickSalePrice", "quickSaleQuantity", "quickSaleUnit", "quickSaleCost"})
            QCOMPARE(textOf(app, QLatin1String(field)), QString());
        QVERIFY(app.shown("quickSaleAdd"));
        // With the fields emptied, the same press must add nothing, which also guards against the
        // first item going in twice.
        app.click(QStringLiteral("quickSaleAdd"));
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه / يرجى إكمال البيانات الأساسية"));
        QCOMPARE(c->cart()->totalItems(), 1);
        app.click(QStringLiteral("quickSaleClose"));
        QTRY_VERIFY(!app.topDialog());
    }

    // ---- recording -------------------------------------------------------------------
    void lossWarningBeforeSellingBelowCost()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.tissues)); // 5 against a cost of 8
        QTRY_VERIFY(app.shown("quickSummary"));
        QVERIFY(openCart(app));
        press(app, QStringLiteral("payment_cash"));
        press(app, QStringLiteral("confirmSaleButton"));
        QTRY_VERIFY(app.shown("lossRow"));
        // One piece sold at 5 with a cost of 8 loses 8 - 5 = 3.
        QCOMPARE(app.find(QStringLiteral("lossRow"))->property("amount").toDouble(), 3.0);
        // "تعديل": nothing stored, the cart sheet still there.
        app.click(QStringLiteral("editButton"));
        QTRY_VERIFY(!app.shown("lossRow"));
        // The checkout is still busy while the warning waits for its answer. The next confirm is
        // pressed only once that has ended.
        QTRY_VERIFY(!c->isProcessing());
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
        QVERIFY(app.shown("confirmSaleButton"));
        // "متابعة": stored, the cart sheet gives way to the post-sale options.
        press(app, QStringLiteral("confirmSaleButton"));
        QTRY_VERIFY(app.shown("continueButton"));
        app.click(QStringLiteral("continueButton"));
        QTRY_VERIFY(app.shown("postSaleDialog"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        QTRY_VERIFY(!app.shown("confirmSaleButton"));
        // No number was typed, so the first sale of a fresh shop is number 1.
        QCOMPARE(textOf(app, QStringLiteral("postSaleNumber")), QStringLiteral("فاتورة رقم \u20661\u2069"));
    }

    // The four options of the post-sale dialog; a tap outside keeps it.
    void postSaleOptions()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.rice));
        c->checkout()->setPaymentType(QStringLiteral("credit"));
        // Ahmed's phone number is what the link of the text invoice is checked for further down.
        c->checkout()->setSelectedCustomer(loadedCustomer(c, shop.ahmed));
        // A number typed by hand, so that the dialog and the name of the PDF can be checked for
        // it.
        c->checkout()->setInvoiceNumberText(QStringLiteral("F-7"));
        c->checkout()->completeSale();
        QTRY_VERIFY(app.shown("postSaleDialog"));
        QCOMPARE(textOf(app, QStringLiteral("postSaleNumber")), QStringLiteral("فاتورة رقم \u2066F-7\u2069"));
        // A corner of the window, outside the dialog.
        app.clickAt(QPoint(5, 5));
        // A close would have started its exit at once.
        QVERIFY(app.waitForLayout());
        QVERIFY(app.shown("postSaleDialog"));
        QVERIFY(stillOpen(app));

        // The invoice as text to the customer's phone. With nothing on the
        // machine to open the link, the cashier is told.
        app.urls->result = false;
        app.click(QStringLiteral("option_text"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ / لا يمكن فتح تطبيق واتساب"));
        QVERIFY(app.shown("postSaleDialog"));
        mervato::AppSnackbar::instance().dismiss();
        // What the failed try may have recorded is cleared, so that the count of 1 below belongs
        // to the second try.
        app.urls->launched.clear();
        app.urls->result = true;
        app.click(QStringLiteral("option_text"));
        QTRY_COMPARE(app.urls->launched.size(), 1);
        QVERIFY(app.urls->launched.first().toString().contains(QStringLiteral("/01001234567?text=")));
        QVERIFY(notice().isEmpty());
        QVERIFY(app.shown("postSaleDialog"));
        // The PDF, shared.
        app.click(QStringLiteral("option_pdf"));
        // Making the PDF takes time, so the share is waited for. Its file name carries the invoice
        // number.
        QTRY_COMPARE(app.sharing->shared.size(), 1);
        QVERIFY(app.sharing->shared.first().endsWith(QStringLiteral("Sale_Invoice_F-7.pdf")));
        // The A4 invoice: its preview covers the options, above them, and
        // they are there again, as they were, once it is left.
        const int depth = app.pageDepth();
        // Taken before the preview opens, to check afterwards that the same dialog is on top again
        // and not a new one. The page depth is compared for a related reason: the preview must not
        // be pushed as a page.
        QPointer<QObject> options = app.topDialog();
        app.click(QStringLiteral("option_a4"));
        QObject* a4 = testsupport::previewOver(app, options);
        QVERIFY(a4);
        QCOMPARE(app.pageDepth(), depth);
        QVERIFY(testsupport::onTop(app, a4));
        QVERIFY(testsupport::leavePreview(app, a4));
        QTRY_COMPARE(app.topDialog(), options.data());
        QTRY_VERIFY(app.shown("postSaleDialog"));
        // The thermal receipt replaces the options.
        QSignalSpy preview(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        app.click(QStringLiteral("option_thermal"));
        QTRY_COMPARE(preview.size(), 1);
        // Checked with find(), not shown(): the options must be gone altogether, where the A4
        // preview only covered them.
        QTRY_VERIFY(!app.find(QStringLiteral("postSaleDialog")));
        QTRY_VERIFY(app.shown("printReceiptButton"));
        app.closeDialogs();
    }

    // A stored sale taken into the cart from another page: every page and
    // dialog closes, the point of sale shows, the cart sheet opens once.
    void editingASaleOpensTheCart()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(add(c, shop.rice));
        c->checkout()->setPaymentType(QStringLiteral("cash"));
        // The task form of completeSale() gives back the stored sale, which is needed below.
        // waitFor() keeps the event loop running until it is done.
        const std::optional<SaleModel> sale = QCoro::waitFor(c->checkout()->completeSaleTask());
        QVERIFY(sale);
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("postSaleDialog"));
        app.closeDialogs();
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(app.waitForLayout());
        // Back to the home tab with a page on top of it, so that loading the sale has both a page
        // to close and a tab to change.
        QVERIFY(app.showTab(0));
        QVERIFY(app.openPage(QStringLiteral("InventoryView")));
        QVERIFY(app.pageDepth() > 1);

        c->checkout()->loadSaleForEdit(*sale);
        // Depth 1 is the root page alone, and tab 1 is the point of sale.
        QTRY_COMPARE(app.pageDepth(), 1);
        QCOMPARE(app.service<MainController>()->currentIndex(), 1);
        QTRY_VERIFY(app.shown("confirmSaleButton"));
        QVERIFY(c->checkout()->isEditMode());
        QCOMPARE(c->cart()->totalItems(), 1);
        // The flag that asks the view to open the cart is down again once the sheet has opened.
        // Left up, it could open the sheet a second time.
        QVERIFY(!c->shouldOpenCart());
        // Closed once it has risen (a close while it rises waits for that).
        QVERIFY(app.waitForDialog());
        press(app, QStringLiteral("closeCartButton"));
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(app.waitForLayout());
        // Looked at once more after the layout has settled, which would show a sheet that was
        // opened again by the closing.
        QVERIFY(!app.topDialog());
    }

    void quotationImportShowsThePointOfSale()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        QVERIFY(app.showTab(0));
        QVERIFY(app.openPage(QStringLiteral("InventoryView")));
        // Made in memory only; no quotation with this id is stored in the shop. The import works
        // from what it is handed.
        SaleModel quotation{.id = 99, .isQuotation = true};
        quotation.customerId = shop.mona.id;
        // The item names its product by name and carries no product id.
        SaleItemModel item;
        item.productName = shop.oil.name;
        item.quantity = 2;
        item.price = 82;
        c->checkout()->importQuotation(quotation, QList<SaleItemModel>{item});
        QTRY_COMPARE(app.pageDepth(), 1);
        QCOMPARE(app.service<MainController>()->currentIndex(), 1);
        QCOMPARE(c->cart()->totalItems(), 1);
        QCOMPARE(c->checkout()->selectedCustomer()->id, shop.mona.id);
        // Unlike the sale taken for editing, the quotation is checked for its summary on the
        // screen; the cart sheet is not waited for here.
        QTRY_VERIFY(app.shown("quickSummary"));
    }

    // The cart sheet shows each line's name whole while there is room for
    // it, whatever its width to the fraction of a pixel.
    void cartLineNamesShowWhole()
    {
        Shop shop;
        // Ten names of different lengths, so that their widths end on different fractions of a
        // pixel.
        const QStringList names{QStringLiteral("جبنة بيضاء"),     QStringLiteral("شاي"),
                                QStringLiteral("سكر ناعم"),       QStringLiteral("عسل نحل"),
                                QStringLiteral("تونة قطع"),       QStringLiteral("زيت ذرة"),
                                QStringLiteral("مكرونة اسباجتي"), QStringLiteral("أرز بسمتي"),
                                QStringLiteral("بيض بلدي"),       QStringLiteral("لبن رائب")};
        RootView::Options options = withShop(shop);
        // A copy of the hook that fills the shop, taken before the hook is replaced. Calling
        // options.beforeFirstScreen from inside the new one would call itself without end.
        const auto fill = options.beforeFirstScreen;
        options.beforeFirstScreen = [&](RootView& app) {
            fill(app);
            for (const QString& name : names)
                postest::storeProduct(app,
                                      ProductModel{.name = name,
                                                   .price = 10,
                                                   .costPrice = 6,
                                                   .stock = 50,
                                                   .category = QStringLiteral("عام"),
                                                   .unit = QStringLiteral("قطعة")});
        };
        RootView& app = m_root.fresh(options);
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        for (const ProductModel& p : c->allProducts()) {
            // The shop's own products are passed over, so the cart holds just the ten names, one
            // line each.
            if (names.contains(p.name))
                QVERIFY(c->cart()->addToCart(p));
        }
        QCOMPARE(c->cart()->totalItems(), int(names.size()));
        QVERIFY(openCart(app));
        // Collected as a set and compared with the number of names, so that a label missing from
        // the sheet cannot pass for one that was not cut.
        QSet<QString> seen;
        QStringList cut;
        for (QQuickItem* label : all(app, QStringLiteral("lineName"))) {
            seen.insert(label->property("text").toString());
            // `truncated` is the label's own report that its text was shortened to fit.
            if (label->property("truncated").toBool())
                cut << label->property("text").toString();
        }
        QCOMPARE(seen.size(), names.size());
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut although they fit: ") + cut.join(QStringLiteral(", "))));
        app.closeDialogs();
    }

    // The mouse wheel over the notes field or a cart line scrolls the cart
    // sheet (the notes fit their box); over the quick notes, a chip strip,
    // an up-and-down step is the strip's and the sheet stays.
    void wheelScrollsTheCartSheet_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("sheetMoves");
        QTest::newRow("notes field") << "notesField" << true;
        QTest::newRow("quick notes") << "quickNote_0" << false;
        QTest::newRow("a cart line") << "lineName" << true;
    }
    void wheelScrollsTheCartSheet()
    {
        QFETCH(QString, over);
        QFETCH(bool, sheetMoves);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        QQuickItem* flick = openLongCart(app, sales(app));
        QVERIFY(flick);
        // Several items can bear the name, such as the line names; the first one shown is used.
        QQuickItem* target = shownItems(app, over).value(0);
        QVERIFY2(target, qPrintable(over));
        // The target in sight, with room below it to scroll.
        centreInSheet(app, flick, target);
        const qreal before = flick->property("contentY").toReal();
        // Makes sure the sheet could move by the 20 pixels asked for below. At its lower end it
        // would stay still for a reason that has nothing to do with the wheel.
        QVERIFY(before + 20 < flick->property("contentHeight").toReal() - flick->height());
        // The middle of the target in the window, worked out after centring, since scrolling moved
        // the target.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        for (int step = 0; step < 3; ++step)
            wheelDown(app, at);
        if (sheetMoves) {
            // The wheel's movement is animated, so the new position is waited for. The message
            // shows the place before and after.
            QTRY_VERIFY2(flick->property("contentY").toReal() > before + 20,
                         qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(flick->property("contentY").toReal())));
        } else {
            // For a sheet that must stay, the wait comes first: a movement begun by the wheel
            // would show as `moving` or as a changed position.
            QVERIFY(app.waitForLayout());
            QVERIFY(!flick->property("moving").toBool());
            QCOMPARE(flick->property("contentY").toReal(), before);
        }
        app.closeDialogs();
    }

    // Notes longer than their box take the wheel while they can move, then
    // the sheet does.
    void wheelScrollsLongNotesFirst()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);
        // Six lines, more than the notes' box shows at once. Set before the sheet opens, so that
        // the field is created with them.
        c->checkout()->setNotesText(QStringLiteral("سطر أول\nسطر ثان\nسطر ثالث\nسطر رابع\nسطر خامس\nسطر سادس"));
        QQuickItem* flick = openLongCart(app, c);
        QQuickItem* notes = shownItems(app, QStringLiteral("notesField")).value(0);
        QVERIFY(flick && notes);
        // The notes' own scroller: the flickable that holds the field.
        QQuickItem* box = notes->parentItem();
        // Climbs from the field to the nearest Flickable. The check after it makes sure that this
        // is the notes' own and not the sheet's, which is also among the field's ancestors.
        while (box && !box->inherits("QQuickFlickable"))
            box = box->parentItem();
        QVERIFY(box && box != flick);
        QTRY_VERIFY(box->property("contentHeight").toReal() > box->height() + 20);
        centreInSheet(app, flick, notes);
        // Starts the notes at their top, so that they have somewhere to go when the wheel turns
        // down.
        box->setProperty("contentY", 0);
        QVERIFY(app.waitForLayout());
        const qreal sheetBefore = flick->property("contentY").toReal();
        // The sheet must have room to move too. Otherwise its standing still in the first step
        // would prove nothing, and the second step could not succeed.
        QVERIFY(sheetBefore + 50 < flick->property("contentHeight").toReal() - flick->height());
        // Near the top of the text, not its middle: the text is taller than its box, and with the
        // box scrolled to the top its first lines are the part in sight.
        const QPointF at = notes->mapToScene(QPointF(notes->width() / 2, 10));
        wheelDown(app, at);
        QTRY_VERIFY(box->property("contentY").toReal() > 0);
        // The first notch moved the notes, and the sheet has not taken a share of it.
        QCOMPARE(flick->property("contentY").toReal(), sheetBefore);
        // At their end, the sheet moves.
        for (int step = 0; step < 10; ++step)
            wheelDown(app, at);
        QTRY_VERIFY(flick->property("contentY").toReal() > sheetBefore);
        app.closeDialogs();
    }
};

// ---- screenshots -----------------------------------------------------------------------

// Shows one screen of the point of sale until the window is closed.
int showScreen()
{
    const QString which = QString::fromUtf8(qgetenv("MERVATO_POS_SHOW"));
    const QString shopFile = QString::fromUtf8(qgetenv("MERVATO_POS_SHOP"));
    // Static, so that it stays alive for the whole run, beyond the hooks in the options that refer
    // to it.
    static Shop shop;
    RootView::Options options = withShop(shop, qgetenv("MERVATO_POS_DARK") == "1");
    options.size = QSize(1280, 720);
    if (!shopFile.isEmpty()) {
        // Puts the named shop's file where the program keeps its database, before the program
        // opens it. QFile::copy does not overwrite, so what is there has to be removed first; a
        // failed copy is reported and the start goes on.
        options.registerFirst = [shopFile](RootView& app) {
            const QString target = app.home() + QStringLiteral("/Documents/mervato.db.sqlite");
            QFile::remove(target);
            if (!QFile::copy(shopFile, target))
                qWarning().noquote() << "Could not copy" << shopFile;
        };
        // The named shop brings its own products, so the small shop must not be filled in on top
        // of it.
        options.beforeFirstScreen = {};
    }
    RootView app(options);
    // Set before the screen opens. The other screens keep the layout that the settings hold.
    if (which == QLatin1String("list") || which == QLatin1String("grid"))
        app.service<SettingsService>()->setPosLayoutMode(which == QLatin1String("list") ? QStringLiteral("list")
                                                                                        : QStringLiteral("grid3"));
    QQuickItem* view = openPointOfSale(app);
    auto* c = sales(app);
    // Without the screen there is nothing to show; main() hands the 1 on as the exit code.
    if (!view || !c)
        return 1;
    const ProductList& products = c->allProducts();
    auto fill = [&] {
        // Three products in stock (a sale of them can be recorded).
        int added = 0;
        for (const ProductModel& p : products) {
            // The count is tested before the product is added, so once three are in, the loop runs
            // on without adding more. A product the cart refuses does not count towards the three.
            if (added < 3 && p.stock > 0 && c->cart()->addToCart(p))
                ++added;
        }
        if (!products.isEmpty())
            c->cart()->setQuantity(c->cart()->lines().first(), 2);
    };
    if (which == QLatin1String("cart") || which == QLatin1String("customers")) {
        fill();
        c->checkout()->setPaymentType(QStringLiteral("partial"));
        // The text and the number are set one by one, as typing in the field would have done both.
        c->checkout()->setAmountPaidText(QStringLiteral("50"));
        c->checkout()->setAmountPaid(50);
        if (!c->customers().isEmpty())
            c->checkout()->setSelectedCustomer(c->customers().first());
        call(view, "_showCartBottomSheet");
        if (which == QLatin1String("customers")) {
            // The customer search has to open on top of the cart sheet, so the sheet is waited
            // for.
            app.waitForDialog();
            call(view, "_showCustomerSearchSheet");
        }
    } else if (which == QLatin1String("quickcustomer")) {
        call(view, "_showQuickAddCustomerDialog");
    } else if (which == QLatin1String("quicksale")) {
        call(view, "_showQuickSaleBottomSheet");
    } else if (which == QLatin1String("display")) {
        call(view, "_showDisplaySettingsBottomSheet");
    } else if (which == QLatin1String("unit")) {
        for (const ProductModel& p : products) {
            if (SaleCart::soldInTwoUnits(p)) {
                QObject* sheet = nullptr;
                // Called by its full signature because it takes a product. The returned sheet is
                // not used, but the return type has to be named for the call to match.
                QMetaObject::invokeMethod(view, "_showUnitSelectionDialog", Q_RETURN_ARG(QObject*, sheet),
                                          Q_ARG(mervato::ProductModel, p));
                break;
            }
        }
    } else if (which == QLatin1String("postsale") || which == QLatin1String("loss")) {
        fill();
        c->checkout()->setPaymentType(QStringLiteral("cash"));
        // A discount as large as the total brings the sale down to nothing, so the goods' cost
        // becomes the loss and the warning comes up before the sale is stored.
        if (which == QLatin1String("loss"))
            c->checkout()->setDiscountValue(c->cart()->total());
        c->checkout()->completeSale();
    } else {
        // The grid and the list end up here, with a filled cart for the summary, and so does a
        // name that is not known.
        fill();
    }
    // Keeps the window open until it is closed; its result becomes the exit code.
    return QApplication::exec();
}

// Written out instead of using QTEST_MAIN, because the user folders are set up before the
// application exists and the same program can show a screen instead of running the tests.
int main(int argc, char** argv)
{
    // Comes first, so that nothing started later can find the user's real data folders.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Fonts are sized for 96 dots per inch whatever the screen, so that measured texts and layouts
    // do not depend on the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_POS_SHOW"))
        return showScreen();
    TestSalesView tc;
    // Tells Qt Test where this source file lies, which it uses when it looks for test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_sales_view.moc"
