// The home dashboard, the reports centre and the per-supplier report in the
// program's real root view, on a small shop written through the data
// service: what they show equals their controllers' figures, in both
// themes; the module tiles open their screens; the period menu and chips
// reload; the pickers, toggles, search, sort and blocks answer as a person
// uses them; the reports' controller lives as long as the page that made it
// and reads sales made meanwhile only while one of its screens is in sight.
//
// With MERVATO_REPORTS_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "dashboard", "dashboard-open"
// (amounts shown), "reports", "supplier" (a block open);
// MERVATO_REPORTS_DARK=1 starts it dark, MERVATO_REPORTS_EMPTY=1 leaves the
// shop empty, MERVATO_REPORTS_DB=<file> starts on a copy of that database,
// MERVATO_REPORTS_SCROLL=<pixels> scrolls the page down,
// MERVATO_REPORTS_SIZE=<width>x<height> sizes the window.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/formatters.h"
#include "presentation/common/page_files.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QQuickItem>
#include <QSemaphore>
#include <QSignalSpy>

using namespace mervato;
using testsupport::RootView;

namespace {

// ---- the shop -------------------------------------------------------------------------------------

ProductModel storeProduct(RootView& app, ProductModel p)
{
    // The write is asynchronous and waitFor runs it to its end here, so each product is in the
    // database before the next line of a shop is written. A refused write stops the whole program
    // through qFatal, because every figure checked later would be wrong on a half-filled shop.
    const WriteResult<void> written = QCoro::waitFor(app.service<DatabaseService>()->upsertProduct(p));
    if (!written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    // The write's result carries no id, so the new row is looked up by its name. Names are not
    // unique by any rule here: with two products of one name the highest id wins, which is the one
    // just written. The sale lines built later need this id.
    p.id = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
               .toLongLong();
    // The argument was taken by value, so the caller's own object keeps its old id; use the
    // returned copy in sales and purchases.
    return p;
}

// Returns the stored person's id, which is what products, sales and purchases refer to. A person
// must therefore be stored before the product or sale that names them.
qint64 storePerson(RootView& app, const QString& name, const QString& type, const QString& phone = {})
{
    PersonModel p;
    p.name = name;
    p.type = type;
    p.phone = phone;
    return testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(p)));
}

// A sale (or quotation) of `lines` (product, quantity) at the products'
// prices through the checkout's one transaction; returns it as stored.
dataops::RecordedSale sell(RootView& app, const QDateTime& when, const QString& payment, std::optional<qint64> customer,
                           const QList<std::pair<ProductModel, double>>& lines, double discount = 0,
                           bool quotation = false)
{
    // The header is filled in two parts: what the caller chose goes in first, then total and
    // amountPaid once the lines have been added up.
    SaleModel header;
    header.date = when;
    header.paymentType = payment;
    header.customerId = customer;
    header.discount = discount;
    header.isQuotation = quotation;
    QList<dataops::SaleLine> saleLines;
    double total = 0;
    // Name, prices, category and unit are copied from the product into the sale item, so a product
    // handed in with an outdated price is sold at that price. Pass the object storeProduct
    // returned: its id goes into the line as well.
    for (const auto& [product, quantity] : lines) {
        SaleItemModel item;
        item.productName = product.name;
        item.price = product.price;
        item.costPrice = product.costPrice;
        item.quantity = quantity;
        item.category = product.category;
        item.unit = product.unit;
        saleLines.append({item, product.id, false});
        total += product.price * quantity;
    }
    // The discount comes off the whole invoice, not off a line. The shop's first sale is 4 x 32.5
    // + 1 x 85 = 215, less 5, so its total is 210.
    header.total = total - discount;
    // Paid in full for cash, half for a partial payment and nothing for any other type. The shop's
    // partial sale of 2 x 45 + 32.5 = 122.5 is thus stored with 61.25 paid. This must come after
    // the total is set, since it is derived from it.
    header.amountPaid = payment == codes::kPaymentCash ? header.total
        : payment == codes::kPaymentPartial            ? header.total / 2
                                                       : 0;
    return testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->recordSale(header, saleLines)));
}

// A small shop: two suppliers, seven customers, products in every stock
// state, sales today, yesterday, this week and last month with a discount,
// a partial and a full return and a quotation, nine expense categories and
// a purchase on credit.
void fillShop(RootView& app)
{
    // Kept for the writes further down that have no helper of their own: the returns, the expenses
    // and the purchase.
    auto* db = app.service<DatabaseService>();
    // Read once, so all dates of the shop are counted from the same moment: "yesterday" and "40
    // days ago" keep their distance from "today" however long the writes take.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 hope =
        storePerson(app, QStringLiteral("شركة الأمل للتوريدات"), codes::kSupplier, QStringLiteral("01002223333"));
    const qint64 light = storePerson(app, QStringLiteral("مؤسسة النور"), codes::kSupplier);
    // Ids in the order of the names below; the sales pick customers by index. Each of the seven
    // gets at least one sale that is neither returned nor a quotation, which is what makes the
    // reports centre list seven top customers.
    QList<qint64> customers;
    for (const char* name :
         {"أحمد علي", "سارة محمود", "محمد حسن", "منى إبراهيم", "خالد يوسف", "ليلى سمير", "عمر فاروق"})
        customers << storePerson(app, QString::fromUtf8(name), codes::kCustomer, QStringLiteral("0111"));

    // Stores one product and returns it with its id. It holds app by reference, so it must not
    // outlive this function. Without an expiry date the product can raise no expiry alert, and
    // nullopt as supplier puts its sales in the block without a supplier.
    const auto product = [&app](const QString& name, double price, double cost, double stock, const QString& category,
                                std::optional<qint64> supplier, const QString& unit,
                                std::optional<QDateTime> expiry = std::nullopt) {
        ProductModel p;
        p.name = name;
        p.price = price;
        p.costPrice = cost;
        p.stock = stock;
        p.category = category;
        p.supplierId = supplier;
        p.unit = unit;
        p.expiryDate = expiry;
        return storeProduct(app, p);
    };
    // Rice carries most of the shop: it is sold today, yesterday, three days ago and 40 days ago,
    // and it is also the product bought on credit. Its stock of 200 is far above the quantities
    // sold, so these sales do not run it out.
    const ProductModel rice = product(QStringLiteral("أرز مصري فاخر"), 32.5, 25, 200, QStringLiteral("مواد غذائية"),
                                      hope, QStringLiteral("كيلو"));
    // Expires in 20 days: this is the product behind the "expiring" alert.
    const ProductModel oil = product(QStringLiteral("زيت عباد الشمس"), 85, 70, 7, QStringLiteral("مواد غذائية"), hope,
                                     QStringLiteral("زجاجة"), now.addDays(20));
    // Stock 0 from the start and never sold: this is the product behind the "out" alert.
    product(QStringLiteral("مسحوق غسيل"), 120, 95, 0, QStringLiteral("منظفات"), light, QStringLiteral("علبة"));
    // Expired two days ago with pieces still in stock: this is the product behind the "expired"
    // alert. It is never sold, so it does not show up in the sales figures.
    product(QStringLiteral("لبن طازج"), 20, 15, 8, QStringLiteral("ألبان"), light, QStringLiteral("علبة"),
            now.addDays(-2));
    // The only product sold without a supplier. The per-supplier report's third block, and the
    // searches that expect that block alone, rest on it.
    const ProductModel tea =
        product(QStringLiteral("شاي أخضر"), 45, 30, 6, QStringLiteral("مشروبات"), std::nullopt, QStringLiteral("علبة"));
    // The only product of the second supplier that is sold, so that supplier's block has a single
    // row. Its category is the one the per-supplier report shows no chip for.
    const ProductModel juice =
        product(QStringLiteral("عصير برتقال"), 12, 8, 80, QStringLiteral("عام"), light, QStringLiteral("قطعة"));
    // Five products with the same low stock of 3. Together with the other products that are low
    // they make the low-stock list longer than the five rows it shows collapsed, so its toggle has
    // something to open.
    for (int i = 1; i <= 5; ++i)
        product(QStringLiteral("بسكويت نوع %1").arg(i), 7.5, 5, 3, QStringLiteral("حلويات"), hope,
                QStringLiteral("قطعة"));

    const QDateTime yesterday = now.addDays(-1);
    const QDateTime earlier = now.addDays(-3);
    // The sales of today cover the three ways of paying, so cash and credit figures are both above
    // zero. The live invoices give the customers different totals, from 210 for the first down to
    // 45 for the last, so their ranking has no ties.
    sell(app, now, codes::kPaymentCash, customers[0], {{rice, 4}, {oil, 1}}, 5);
    sell(app, now, codes::kPaymentCredit, customers[1], {{juice, 10}});
    sell(app, now, codes::kPaymentPartial, customers[2], {{tea, 2}, {rice, 1}});
    sell(app, yesterday, codes::kPaymentCash, customers[3], {{rice, 3}});
    sell(app, earlier, codes::kPaymentCash, customers[4], {{juice, 5}});
    sell(app, earlier, codes::kPaymentCredit, customers[5], {{rice, 2}});
    sell(app, earlier, codes::kPaymentCash, customers[6], {{tea, 1}});
    // 40 days is longer than a month can be, so this sale falls outside today, yesterday, this
    // week and this month on whatever day the program runs. It makes the whole history's total
    // larger than that of each of those periods.
    sell(app, now.addDays(-40), codes::kPaymentCash, std::nullopt, {{rice, 10}});
    // Two of six juices taken back; a sale taken back whole; a quotation.
    const dataops::RecordedSale partly = sell(app, now, codes::kPaymentCash, std::nullopt, {{juice, 6}});
    // The 2 is the quantity returned out of the six sold. The item's id is an optional that the
    // stored sale has filled in, which is why the recorded copy is used here and not the header
    // that was sent.
    testsupport::doneValue(QCoro::waitFor(db->updateSaleItemReturnQuantity(*partly.items.first().id, 2)));
    // Sold first and then marked as a return, because a return starts from a stored sale. The
    // invoice must be left out of the total sales that the dashboard case compares with the
    // database.
    const dataops::RecordedSale returned = sell(app, now, codes::kPaymentCash, customers[0], {{rice, 1}});
    testsupport::doneValue(QCoro::waitFor(db->markSaleAsReturn(*returned.sale.id)));
    // A hundred kilos, 3,250 in all, is more than the other invoices together: counted as a sale
    // by mistake, it would change the figures plainly. It is the last argument that makes it a
    // quotation.
    sell(app, now, codes::kPaymentCash, customers[0], {{rice, 100}}, 0, true);

    // The amounts run 50, 100, ... 450, which adds up to 2,250: the dashboard case expects exactly
    // that sum as the day's expenses. Nine categories are one more than the eight the expenses
    // card lists collapsed.
    int amount = 50;
    for (const char* category :
         {"كهرباء", "إيجار", "رواتب", "نقل", "صيانة", "ضيافة", "إنترنت", "مياه", "أدوات مكتبية"}) {
        ExpenseModel e;
        e.title = QString::fromUtf8(category);
        e.category = e.title;
        e.amount = amount;
        e.date = now;
        amount += 50;
        testsupport::doneValue(QCoro::waitFor(db->addExpense(e)));
    }

    // Twenty kilos at 25 make the total of 500 written here by hand, so change them together. No
    // paid amount is set, and the dashboard case expects the whole 500 as supplier debt, the
    // reports centre as credit purchases.
    PurchaseModel purchase;
    purchase.supplierId = hope;
    purchase.paymentType = codes::kPaymentCredit;
    purchase.total = 500;
    purchase.date = now;
    PurchaseItemModel bought;
    bought.productName = rice.name;
    bought.costPrice = 25;
    bought.salePrice = rice.price;
    bought.quantity = 20;
    // Each bought line travels with the product it restocks, here the rice as it was stored, with
    // its id.
    testsupport::doneValue(QCoro::waitFor(db->recordPurchase(purchase, {{bought, rice}})));
}

// The usual start for a case that needs figures. fillShop runs from the beforeFirstScreen hook, so
// the shop is written before the dashboard reads its first figures and no reload is needed.
RootView::Options shop(bool dark = false, QSize size = {1280, 720})
{
    return {.dark = dark, .size = size, .beforeFirstScreen = [](RootView& app) { fillShop(app); }};
}

// ---- finding and reading --------------------------------------------------------------------------

QObject* within(QObject* root, const QString& name)
{
    // A missing root gives a missing result, so lookups can be nested: a row that is not there
    // makes the search for its label return null too, and the check that uses it fails on that.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth first, and the first object with the name wins. Names such as "figure" or "tag" occur
    // in many rows, so search for the row first and then for the name inside it.
    for (QObject* child : root->children()) {
        if (QObject* found = within(child, name))
            return found;
    }
    // Items made by a repeater or a list view are placed visually inside their container without
    // being its QObject children. The first loop misses them, so the visual tree is walked as
    // well.
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            // An item that is also a QObject child was already searched by the first loop. Without
            // this check its whole subtree would be walked again, and again at each level below
            // it.
            if (child->parent() == root)
                continue;
            if (QObject* found = within(child, name))
                return found;
        }
    }
    return nullptr;
}

// Null both when nothing has the name and when the object found is not a visual item, such as a
// model or a timer.
QQuickItem* itemWithin(QObject* root, const QString& name)
{
    return qobject_cast<QQuickItem*>(within(root, name));
}

// A missing object reads as "<missing>" instead of crashing, so a failed comparison says that the
// item was not there. An object without a text property reads as an empty string, which is a
// different failure.
QString textOf(QObject* object)
{
    return object ? object->property("text").toString() : QStringLiteral("<missing>");
}

QString textWithin(QObject* root, const QString& name)
{
    return textOf(within(root, name));
}

// A number as the screens write it: kept left to right inside the Arabic
// line, its sign in front.
QString isolated(const QString& text)
{
    return SmartFormatter::leftToRight(text);
}

// For the figures written without a currency, as on the statistics cards and the expense rows.
QString number(double value)
{
    return isolated(SmartFormatter::format(value));
}

// The expected text of an amount is built by the program's own formatter. Comparing with it checks
// which figure is shown and where, while the formatting itself is checked only where a case spells
// its text out.
QString money(double value, const QString& symbol)
{
    return SmartFormatter::money(value, symbol);
}

// For profits shown with their sign, a gain too: the signs case expects "+40" for a gain and "+0"
// for no profit.
QString signedMoney(double value, const QString& symbol)
{
    return SmartFormatter::signedMoney(value, symbol);
}

// Scrolls the page that holds `item` until all of it is inside the window,
// as a person scrolls before a tap, and waits until it rests there laid
// out; returns the item (null when it never came to rest).
QQuickItem* scrolledIntoView(RootView& app, QQuickItem* item)
{
    if (!item)
        return nullptr;
    // Walks outwards from the item, so an inner list is settled before the page around it. Moving
    // the inner list shifts the item, and the outer position would be wrong if it were set first.
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        // The class is matched by its name, since Flickable and the views built on it have no
        // public C++ header. A view whose content fits its height has nowhere to scroll and is
        // passed over.
        if (!up->inherits("QQuickFlickable") || up->property("contentHeight").toReal() <= up->height())
            continue;
        // The step is worked out again from where the item stands until the view rests. A long
        // list lays its rows out while it moves, so one computed jump could land beside the item.
        const bool rests = testsupport::scrollUntilSettled(
            app, up, [item](QQuickItem* view) { return testsupport::placing(view, item, view->height() / 3); });
        // Giving up here keeps a caller from tapping at a place the item has already left.
        if (!rests)
            return nullptr;
    }
    return item;
}

// Counts the items named prefix0, prefix1 and so on that are shown. It does not stop at a gap, and
// a name with no item simply counts as not shown. Rows from index upTo on are not looked at, so a
// list that may be longer than 40 needs a larger upTo.
int shownRows(QObject* root, const QString& prefix, int upTo = 40)
{
    int shown = 0;
    for (int i = 0; i < upTo; ++i) {
        if (RootView::shown(itemWithin(root, prefix + QString::number(i))))
            ++shown;
    }
    return shown;
}

// ---- the screens ----------------------------------------------------------------------------------

// The dashboard's controller once its runs have ended (null when they do
// not end: the test then fails on it).
DashboardController* settledDashboard(RootView& app)
{
    // Checked before the wait, so a program without the controller gives null at once. Callers
    // that only need the wait may ignore the result.
    auto* dashboard = app.service<DashboardController>();
    return dashboard && testsupport::loaded<DashboardController>(app) ? dashboard : nullptr;
}

// The first tab is held by a slot whose "item" is the loaded page. Null as long as the slot is
// missing or has loaded nothing.
QQuickItem* dashboardPage(RootView& app)
{
    QQuickItem* slot = app.item(QStringLiteral("tabPage0"));
    return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
}

// Waits for both parts of the reports: the general figures and the per-supplier report, which has
// a loading flag of its own. Call it after each tap or call that starts a load and before reading
// a figure.
void settleAnalytics(RootView& app)
{
    // QVERIFY in a helper leaves the helper, not the test function that called it: a timeout is
    // recorded as a failure, and the calling case still goes on to its next line.
    QVERIFY(testsupport::loaded<AnalyticsController>(app));
    auto* analytics = app.service<AnalyticsController>();
    // A program without the controller counts as settled, since then no report is being loaded.
    QTRY_VERIFY_WITH_TIMEOUT(!analytics || !analytics->isSupplierReportLoading(), 5000);
}

// The reports centre as its tile opens it.
QQuickItem* openReports(RootView& app)
{
    // The tile is on the dashboard, so the main screen must be the top page when this is called.
    app.click(QStringLiteral("module_reports"));
    // Depth 2 is the main screen with one page on it. The depth is tested first, so that the wait
    // for the pages' movement starts only once the new page is on the stack. If that does not
    // happen within three seconds the caller gets null.
    if (!QTest::qWaitFor([&] { return app.pageDepth() == 2 && app.waitForPages(); }, 3000))
        return nullptr;
    settleAnalytics(app);
    // The figures laid out where the page shows them (a strip's badges
    // take their places in the list's next layout).
    return app.waitForLayout() ? app.currentPage() : nullptr;
}

// The per-supplier report as the reports centre's card opens it.
QQuickItem* openSupplierReport(RootView& app, QQuickItem* reports)
{
    // The card may lie below the window's edge, so it is scrolled into view before the tap.
    app.click(scrolledIntoView(app, itemWithin(reports, QStringLiteral("supplierFeatureCard"))));
    // Depth 3 is the main screen, the reports centre and this page. The reports centre stays
    // beneath it, and with it the controller the two pages share.
    if (!QTest::qWaitFor([&] { return app.pageDepth() == 3 && app.waitForPages(); }, 3000))
        return nullptr;
    settleAnalytics(app);
    // The figures laid out where the page shows them (a strip's badges
    // take their places in the list's next layout).
    return app.waitForLayout() ? app.currentPage() : nullptr;
}

// A shop of one supplier whose one product (price 200, at `cost`) was sold
// once today, in a 1280x720 window.
RootView::Options oneSupplierSale(const QString& supplier, double cost)
{
    // The price is fixed at 200 so that a case picks its margin through the cost alone: a cost of
    // 160 leaves 40, which is 20 percent.
    RootView::Options options;
    options.size = {1280, 720};
    // Both arguments are captured by value, because the hook runs when the program starts, after
    // this function has returned.
    options.beforeFirstScreen = [supplier, cost](RootView& app) {
        ProductModel p;
        p.name = QStringLiteral("صنف الاختبار");
        p.price = 200;
        p.costPrice = cost;
        p.stock = 50;
        // The supplier is stored first, since the product needs the id; the product's own id is
        // then read back before it can be sold.
        p.supplierId = storePerson(app, supplier, codes::kSupplier);
        p = storeProduct(app, p);
        sell(app, QDateTime::currentDateTime(), codes::kPaymentCash, std::nullopt, {{p, 1}});
    };
    return options;
}

// One piece of `name` sold for cash at the point of sale, as its confirm
// records it (with the other screens' refresh); the sale's total, 0 when it
// was not recorded.
double sellAtCounter(RootView& app, const QString& name)
{
    // Goes through the sales controller and not through the data service as sell does. That is the
    // point of it: the program's own refresh after a sale must run, so that the cases can see who
    // reads the sale and who does not.
    auto* sales = app.service<SalesController>();
    for (const ProductModel& p : sales->allProducts()) {
        // The controller's list of products must be loaded before this is called, or the name is
        // not found. A product the cart refuses is passed over, and the function then ends with 0.
        if (p.name == name && sales->cart()->addToCart(p)) {
            sales->checkout()->setPaymentType(QStringLiteral("cash"));
            // The task gives no sale when the checkout did not record one, and 0 tells the caller
            // so. The prices in this shop are above zero, so a recorded sale cannot be mistaken
            // for it.
            const std::optional<SaleModel> sold = QCoro::waitFor(sales->checkout()->completeSaleTask());
            return sold ? sold->total : 0;
        }
    }
    return 0;
}

// Holds the data service's worker until the gate is released.
std::shared_ptr<QSemaphore> holdWorker(RootView& app)
{
    // The semaphore starts empty, so the job blocks on it until someone releases it. It is shared
    // with the job, which keeps it alive if the caller's copy goes away first.
    auto gate = std::make_shared<QSemaphore>();
    // Database jobs sent after this one wait behind it, so a load started now stays in its loading
    // state for as long as a case wants to look at it. Release the gate before waiting for such a
    // load: otherwise the wait can only time out.
    app.service<DatabaseService>()->db().run([gate](SQLite::Database&) { gate->acquire(); });
    return gate;
}

} // namespace

// Nearly every case takes the same road: fresh() starts the program on the shop it needs,
// settledDashboard waits for the first figures, a tap or openPage brings up the screen, and
// settleAnalytics waits for its load. Only then are texts compared with the controller. A function
// ending in _data supplies the rows of the case of the same name, and its column names must match
// the QFETCH names.
class TestReportViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Run after each case and each data row, failed ones too, so no page, notice or setting of one
    // case is still there when the next starts.
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // ---- dashboard --------------------------------------------------------------------------------

    void dashboardShowsTheControllersFigures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dashboardShowsTheControllersFigures()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        QQuickItem* page = dashboardPage(app);
        QVERIFY(page);
        // The class name of a QML type carries a generated ending after the type's own name, so
        // only its beginning can be compared.
        QVERIFY(QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String("DashboardView")));
        const QString symbol = dashboard->currencySymbol();
        // A hidden amount keeps its currency, so the mask says what kind of figure it is and
        // nothing of its size or sign.
        const QString masked = QStringLiteral("**** ") + symbol;
        const QStringList summary{QStringLiteral("sales"), QStringLiteral("expenses"), QStringLiteral("profit")};
        const QStringList overview{QStringLiteral("sales"), QStringLiteral("profit"), QStringLiteral("expected"),
                                   QStringLiteral("debt")};
        // Every start hides the amounts until they are tapped.
        for (const QString& key : summary)
            QCOMPARE(textWithin(page, QStringLiteral("summaryValue_") + key), masked);
        for (const QString& key : overview)
            QCOMPARE(textWithin(page, QStringLiteral("overviewValue_") + key), masked);

        // One tap on the strip uncovers its three values together and leaves the cards masked: the
        // two groups have separate flags.
        app.click(QStringLiteral("summaryStrip"));
        QVERIFY(!dashboard->hideSummary());
        QVERIFY(dashboard->hideOverview());
        QCOMPARE(textWithin(page, QStringLiteral("summaryValue_sales")), money(dashboard->periodNetSales(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("summaryValue_expenses")), money(dashboard->periodExpenses(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("summaryValue_profit")), money(dashboard->periodNetProfit(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_sales")), masked);

        // The tap is on the debt card, yet all four cards are uncovered: they share one flag, so
        // it does not matter which of them is tapped.
        app.click(QStringLiteral("overview_debt"));
        QVERIFY(!dashboard->hideOverview());
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_sales")), money(dashboard->totalSales(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_profit")), money(dashboard->totalProfit(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_expected")),
                 money(dashboard->expectedProfit(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_debt")), money(dashboard->supplierDebt(), symbol));

        // The figures are the shop's: its live invoices (the quotation and
        // the full return left out), the expenses of today, the purchase on
        // credit.
        QCOMPARE(dashboard->totalSales(),
                 app.scalar(QStringLiteral("SELECT SUM(total) FROM sales WHERE is_deleted = 0 AND is_return = 0 "
                                           "AND is_quotation = 0"))
                     .toDouble());
        // The nine expenses of 50 to 450, all dated today.
        QCOMPARE(dashboard->periodExpenses(), 2250.0);
        // The one credit purchase, 20 kilos of rice at 25.
        QCOMPARE(dashboard->supplierDebt(), 500.0);
        QVERIFY(dashboard->periodNetSales() > 0);
        // Tapped again, all four hide together.
        app.click(QStringLiteral("overview_sales"));
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_expected")), masked);
    }

    void emptyShopShowsZeros()
    {
        // Started without options: no product, person or sale is written by the case, so a figure
        // other than zero could not come from the shop.
        RootView& app = m_root.fresh();
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        QQuickItem* page = dashboardPage(app);
        // The amounts are uncovered through the controller here. The taps have a case of their
        // own, and this one is about the figures.
        dashboard->setHideSummary(false);
        dashboard->setHideOverview(false);
        const QString zero = money(0, dashboard->currencySymbol());
        for (const char* name :
             {"summaryValue_sales", "summaryValue_expenses", "summaryValue_profit", "overviewValue_sales",
              "overviewValue_profit", "overviewValue_expected", "overviewValue_debt"})
            QCOMPARE(textWithin(page, QLatin1String(name)), zero);
    }

    // A day at a loss: the net profit shows red with its sign in front,
    // and hidden it is "****" in the colour of the other figures.
    void maskedLossGivesNothingAway()
    {
        // One expense and no sale at all: the day's net profit is 0 - 1,450, a loss that does not
        // depend on any price or cost.
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& app) {
            ExpenseModel rent;
            rent.title = QStringLiteral("إيجار المحل");
            rent.category = QStringLiteral("إيجار");
            rent.amount = 1450;
            rent.date = QDateTime::currentDateTime();
            testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addExpense(rent)));
        }});
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        QVERIFY(dashboard->periodNetProfit() < 0);
        QQuickItem* page = dashboardPage(app);
        // The label itself and not the value around it, because colour and drawn text are read
        // from the item that paints them.
        QQuickItem* profit = itemWithin(page, QStringLiteral("summaryValue_profitLabel"));
        QVERIFY(profit);
        // Colours are read from the running theme by property name, so the case does not break
        // when a shade is changed.
        const QColor danger = AppTheme::instance().property("danger").value<QColor>();
        const QColor plain = AppTheme::instance().property("textPrimary").value<QColor>();
        const QColor sales =
            itemWithin(page, QStringLiteral("summaryValue_salesLabel"))->property("color").value<QColor>();
        // Hidden, as every start begins.
        QVERIFY(dashboard->hideSummary());
        QCOMPARE(profit->property("text").toString(), QStringLiteral("**** ") + dashboard->currencySymbol());
        QCOMPARE(profit->property("color").value<QColor>(), plain);
        // Compared with the sales figure too: if the masked profit had a colour of its own, it
        // would give the loss away although its digits are hidden.
        QCOMPARE(profit->property("color").value<QColor>(), sales);
        testsupport::grab(app, QStringLiteral("dashboard-masked-loss"));
        // Shown: red, the minus in front of the digits.
        app.click(QStringLiteral("summaryStrip"));
        QVERIFY(!dashboard->hideSummary());
        QCOMPARE(profit->property("text").toString(), money(dashboard->periodNetProfit(), dashboard->currencySymbol()));
        QCOMPARE(profit->property("color").value<QColor>(), danger);
        // The text may hold the minus in the right place and still be drawn with it behind the
        // digits, because the line runs right to left. This looks at the drawing, not at the
        // string.
        QVERIFY(testsupport::signsDrawnInFront(profit));
        // Hidden again.
        app.click(QStringLiteral("summaryStrip"));
        QCOMPARE(profit->property("color").value<QColor>(), plain);
    }

    // The privacy mode keeps the cards masked whatever is tapped; the strip
    // does not follow it.
    void privacyModeMasksTheCardsOnly()
    {
        RootView& app = m_root.fresh(shop());
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        QQuickItem* page = dashboardPage(app);
        // Switched on after the figures have loaded: the cards must follow the setting at once,
        // with no reload.
        app.service<SettingsService>()->togglePrivacyMode(true);
        const QString masked = QStringLiteral("**** ") + dashboard->currencySymbol();
        // The tap still flips the flag beneath the mask. That is why the cards show their figures
        // as soon as the privacy mode ends, without a second tap.
        app.click(QStringLiteral("overview_sales"));
        QVERIFY(!dashboard->hideOverview());
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_sales")), masked);
        app.click(QStringLiteral("summaryStrip"));
        QCOMPARE(textWithin(page, QStringLiteral("summaryValue_sales")),
                 money(dashboard->periodNetSales(), dashboard->currencySymbol()));
        // Turned off again within the case: the next line can see the cards change back only
        // because the overview's flag was opened by the tap before.
        app.service<SettingsService>()->togglePrivacyMode(false);
        QCOMPARE(textWithin(page, QStringLiteral("overviewValue_sales")),
                 money(dashboard->totalSales(), dashboard->currencySymbol()));
    }

    void periodMenuSwitchesTheSummary()
    {
        RootView& app = m_root.fresh(shop());
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        QQuickItem* page = dashboardPage(app);
        dashboard->setHideSummary(false);
        QCOMPARE(textWithin(page, QStringLiteral("summaryHeading")), QStringLiteral("صافي ملخص اليوم"));
        QCOMPARE(textWithin(page, QStringLiteral("periodChip")), QStringLiteral("اليوم"));
        // Both figures are kept before the switch: the strip's must come back when today is chosen
        // again, and the cards' total must not move at all.
        const double todaySales = dashboard->periodNetSales();
        const double totalSales = dashboard->totalSales();

        app.click(QStringLiteral("periodChip"));
        QTRY_VERIFY(app.shown("period_month"));
        app.click(QStringLiteral("period_month"));
        // The choice is written to the settings by the tap itself, before the new figures are
        // there. The heading and labels follow it, hence the waits around them.
        QCOMPARE(app.service<SettingsService>()->summaryPeriod(), QStringLiteral("month"));
        QTRY_COMPARE(textWithin(page, QStringLiteral("summaryHeading")), QStringLiteral("صافي ملخص الشهر"));
        QCOMPARE(textWithin(page, QStringLiteral("periodChip")), QStringLiteral("الشهر"));
        QCOMPARE(textWithin(page, QStringLiteral("summaryLabel_sales")), QStringLiteral("مبيعات الشهر"));
        QCOMPARE(textWithin(page, QStringLiteral("summaryLabel_expenses")), QStringLiteral("مصروفات الشهر"));
        QCOMPARE(textWithin(page, QStringLiteral("summaryLabel_profit")), QStringLiteral("صافي ربح الشهر"));
        // The month holds today and possibly the days before it; only the
        // strip is recomputed.
        QTRY_VERIFY(dashboard->periodNetSales() >= todaySales);
        // Waits for the load the choice started, so the text and the controller's figure compared
        // below come from the same run.
        QVERIFY(settledDashboard(app));
        QVERIFY(app.waitForLayout());
        QCOMPARE(textWithin(page, QStringLiteral("summaryValue_sales")),
                 money(dashboard->periodNetSales(), dashboard->currencySymbol()));
        // The cards count the whole history, so a different period leaves them as they were.
        QCOMPARE(dashboard->totalSales(), totalSales);

        app.click(QStringLiteral("periodChip"));
        QTRY_VERIFY(app.shown("period_today"));
        app.click(QStringLiteral("period_today"));
        QTRY_COMPARE(textWithin(page, QStringLiteral("summaryLabel_sales")), QStringLiteral("مبيعات اليوم"));
        // Nothing was sold meanwhile, so today's figure must return exactly.
        QTRY_COMPARE(dashboard->periodNetSales(), todaySales);
    }

    // While the figures are recomputed the cards give way to one
    // placeholder; the strip keeps its values.
    void recomputationShowsThePlaceholder()
    {
        RootView& app = m_root.fresh(shop());
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        dashboard->setHideSummary(false);
        const QString before = textWithin(dashboardPage(app), QStringLiteral("summaryValue_sales"));
        QVERIFY(!app.shown("overviewShimmer"));
        QVERIFY(app.shown("overviewCards"));
        // The gate goes up before the reload is asked for. In the other order the worker could
        // finish first, and the placeholder would be gone before the case looked.
        const auto gate = holdWorker(app);
        dashboard->fetchStats();
        QVERIFY(dashboard->isLoading());
        QVERIFY(app.shown("overviewShimmer"));
        QVERIFY(!app.shown("overviewCards"));
        // The strip is not covered during the reload and shows the old value: it must not blink to
        // zero or go empty while the new one is computed.
        QCOMPARE(textWithin(dashboardPage(app), QStringLiteral("summaryValue_sales")), before);
        // From here on the load can end; the lines below wait for it and expect cards and
        // placeholder to have changed places again.
        gate->release();
        settledDashboard(app);
        QVERIFY(app.shown("overviewCards"));
        QVERIFY(!app.shown("overviewShimmer"));
    }

    void wideFromNineHundred_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two widths stand on both sides of the limit: 900 is still wide, 899 is the first
        // narrow one.
        QTest::newRow("900") << 900 << true;
        QTest::newRow("899") << 899 << false;
    }
    void wideFromNineHundred()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        RootView& app = m_root.fresh({.size = QSize(width, 720)});
        settledDashboard(app);
        QQuickItem* page = dashboardPage(app);
        // The page fills the window's width, so the limit is measured on the width asked for and
        // not on a part of it.
        QCOMPARE(page->width(), double(width));
        QCOMPARE(page->property("wide").toBool(), wide);
        QQuickItem* strip = app.item(QStringLiteral("summaryStrip"));
        QQuickItem* grid = app.item(QStringLiteral("moduleGrid"));
        // The two items need not have the same parent, so their corners are compared in the
        // window's coordinates.
        const QPointF stripAt = strip->mapToScene(QPointF(0, 0));
        const QPointF gridAt = grid->mapToScene(QPointF(0, 0));
        if (wide) {
            // Side by side, the summary on the right (the start side).
            QVERIFY(stripAt.x() > gridAt.x() + grid->width());
        } else {
            // In the narrow layout the modules come below the summary, and both take the same
            // width.
            QVERIFY(gridAt.y() > stripAt.y() + strip->height());
            QCOMPARE(strip->width(), grid->width());
        }
    }

    // Down to a 1024x600 screen, light or dark, the home tab stays readable:
    // every tile's title whole, the summary and the overview cards above
    // the floating tab bar, which shows whole inside the window.
    void homeTabReadableOnSmallScreens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1024x600 light") << QSize(1024, 600) << false;
        QTest::newRow("1024x600 dark") << QSize(1024, 600) << true;
        QTest::newRow("1366x768 light") << QSize(1366, 768) << false;
        QTest::newRow("1366x768 dark") << QSize(1366, 768) << true;
    }
    void homeTabReadableOnSmallScreens()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        RootView::Options options = shop(dark);
        options.size = size;
        RootView& app = m_root.fresh(options);
        DashboardController* dashboard = settledDashboard(app);
        QVERIFY(dashboard);
        dashboard->setHideSummary(false);
        dashboard->setHideOverview(false);
        QQuickItem* page = dashboardPage(app);
        // Both sizes are above 900 wide, so the layout with summary and modules side by side is
        // the one checked here.
        QVERIFY(page->property("wide").toBool());
        QList<QQuickItem*> titles;
        testsupport::collect(page, QStringLiteral("moduleTitle"), titles);
        int shownTitles = 0;
        // Hidden titles are skipped, since a page may keep items it is not showing. The count
        // after the loop makes sure that skipping did not hide a missing tile.
        for (QQuickItem* title : titles) {
            if (!RootView::shown(title))
                continue;
            ++shownTitles;
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(title->property("text").toString()));
        }
        // One for each row of the case that opens the tiles. A new module needs both places
        // changed.
        QCOMPARE(shownTitles, 9);
        const QRectF bar = app.item(QStringLiteral("tabBar"))
                               ->mapRectToScene(QRectF(0, 0, app.item(QStringLiteral("tabBar"))->width(),
                                                       app.item(QStringLiteral("tabBar"))->height()));
        // The whole bar has to lie inside the window. If it hung out at the bottom, cards above it
        // could pass the next check and still be hard to reach.
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(bar));
        // The overlaps are gathered and reported together, so one failed run names every card that
        // is covered and by how much.
        QStringList covered;
        for (const char* name : {"summaryStrip", "overview_sales", "overview_profit", "overview_expected",
                                 "overview_debt", "module_reports"}) {
            QQuickItem* card = itemWithin(page, QLatin1String(name));
            QVERIFY2(card, name);
            const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            // A card may touch the bar's upper edge, but not reach below it.
            if (box.bottom() > bar.top())
                covered << QStringLiteral("%1 ends at %2, the tab bar starts at %3")
                               .arg(QLatin1String(name))
                               .arg(box.bottom())
                               .arg(bar.top());
        }
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
        testsupport::grab(app,
                          QStringLiteral("home-%1x%2-%3")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }

    // Each tile opens its module's screen as a page above the main screen.
    void moduleTilesOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("tile");
        // The second column is the screen's type name. It serves twice: to look up the page's
        // address and to recognise the page that opened.
        QTest::addColumn<QString>("view");
        QTest::newRow("vault") << "vault"
                               << "VaultView";
        QTest::newRow("suppliers") << "suppliers"
                                   << "SuppliersView";
        QTest::newRow("customers") << "customers"
                                   << "CustomersView";
        QTest::newRow("expenses") << "expenses"
                                  << "ExpensesView";
        QTest::newRow("sales") << "sales"
                               << "SalesHistoryView";
        QTest::newRow("purchases") << "purchases"
                                   << "PurchasesView";
        QTest::newRow("quotations") << "quotations"
                                    << "QuotationsView";
        QTest::newRow("inventory") << "inventory"
                                   << "InventoryView";
        QTest::newRow("reports") << "reports"
                                 << "ReportsView";
    }
    void moduleTilesOpenTheirScreens()
    {
        QFETCH(QString, tile);
        QFETCH(QString, view);
        RootView& app = m_root.fresh();
        settledDashboard(app);
        // A notice left from the start is removed first, because the case ends by checking that
        // the tap has raised none.
        AppSnackbar::instance().dismiss();
        app.click(QStringLiteral("module_") + tile);
        // Every module's screen is part of the program.
        QVERIFY2(!mervato::pageUrl(view).isEmpty(), qPrintable(view));
        // The main screen and the opened page.
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        QVERIFY(QString::fromLatin1(app.currentPage()->metaObject()->className()).startsWith(view));
        // A failure to open is told by a notice, so its absence is part of the proof that the page
        // really opened.
        QVERIFY(!AppSnackbar::instance().isShowing());
        // Back returns to the dashboard.
        AppDialogs::instance().closeTopDialog();
        QTRY_COMPARE(app.pageDepth(), 1);
        QVERIFY(app.shown("moduleGrid"));
    }

    // A page that cannot be opened says what happened, with the failure
    // notice, and the dashboard stays: a tile never says its screen is
    // still being built.
    void pageThatCannotOpenSaysSo_data()
    {
        QTest::addColumn<bool>("fromTile");
        QTest::newRow("a tile naming no screen of the program") << true;
        QTest::newRow("a page whose file does not load") << false;
    }
    void pageThatCannotOpenSaysSo()
    {
        QFETCH(bool, fromTile);
        RootView& app = m_root.fresh();
        QVERIFY(settledDashboard(app));
        // Cleared so that the notice found below can only be the one this case causes.
        AppSnackbar::instance().dismiss();
        if (fromTile) {
            QQuickItem* dashboard = dashboardPage(app);
            QVERIFY(dashboard);
            const QVariantList modules = dashboard->property("modules").toList();
            QVERIFY(!modules.isEmpty());
            // Confirms that the first entry is the vault, the tile whose page is changed next. If
            // the modules are put in another order, this line says so before the tap goes to the
            // wrong tile.
            QCOMPARE(modules.first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("vault"));
            // Each tile holds a copy of its entry: the tile is pointed elsewhere.
            QQuickItem* tile = app.item(QStringLiteral("module_vault"));
            QVERIFY(tile);
            // The name belongs to no page, so the tile fails while looking up the address. The
            // other row fails one step later, when the file behind a well-formed address is
            // loaded.
            QVERIFY(tile->setProperty("page", QStringLiteral("ArchiveView")));
            app.click(QStringLiteral("module_vault"));
        } else {
            // Sent straight to the shell, as no tile has such an address. The empty second
            // argument means that no properties are handed to the page.
            emit AppShell::instance().pageRequested(QStringLiteral("qrc:/Mervato/presentation/NoSuchView.qml"), {});
        }
        QTRY_VERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), AppShell::kPageFailed);
        QVERIFY(app.waitForPages());
        // The failed page leaves nothing on the stack: the dashboard is still the top page and can
        // be used.
        QCOMPARE(app.pageDepth(), 1);
        QVERIFY(app.shown("moduleGrid"));
    }

    // ---- reports centre -------------------------------------------------------------------------

    void reportsShowTheControllersFigures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void reportsShowTheControllersFigures()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        QVERIFY(page);
        auto* analytics = app.service<AnalyticsController>();
        QVERIFY(analytics);
        // The screen starts on the whole history, so the figures below include the sale of 40 days
        // ago.
        QCOMPARE(analytics->activeFilter(), QStringLiteral("all"));
        const QString symbol = analytics->currencySymbol();

        // Pairs each card's name with the controller's figure for it. The count of purchases is
        // turned into a double so that it goes through the same formatter as the amounts.
        const QList<std::pair<QString, double>> stats{
            {QStringLiteral("stat_cashSales"), analytics->cashSales()},
            {QStringLiteral("stat_creditSales"), analytics->creditSales()},
            {QStringLiteral("stat_totalSales"), analytics->totalSales()},
            {QStringLiteral("stat_profit"), analytics->totalProfit()},
            {QStringLiteral("stat_cashPurchases"), analytics->cashPurchases()},
            {QStringLiteral("stat_creditPurchases"), analytics->creditPurchases()},
            {QStringLiteral("stat_totalPurchases"), analytics->totalPurchases()},
            {QStringLiteral("stat_purchasesCount"), double(analytics->purchasesCount())}};
        for (const auto& [name, value] : stats) {
            // The value's item is named after its card, with "_value" added; the badge follows the
            // same pattern with "_badge".
            QCOMPARE(textWithin(page, name + QStringLiteral("_value")), number(value));
            // The whole history has nothing to compare with.
            QVERIFY2(!RootView::shown(itemWithin(page, name + QStringLiteral("_badge"))), qPrintable(name));
        }
        QVERIFY(analytics->totalSales() > 0);
        // The 20 kilos of rice bought on credit are the shop's only purchase.
        QCOMPARE(analytics->creditPurchases(), 500.0);

        QCOMPARE(textWithin(page, QStringLiteral("supplierFeatureProfit")),
                 QStringLiteral("إجمالي أرباح الموردين: ")
                     + signedMoney(analytics->totalSupplierReportProfit(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("expensesTotal")),
                 QStringLiteral("الإجمالي: ") + number(analytics->totalExpenses()));

        // Nine expense categories: eight rows, then all nine.
        const AmountListModel* expenses = analytics->expensesByCategory();
        // Checked on the model first. If the shop gets another category, this line fails and
        // explains why the row counts after it do.
        QCOMPARE(expenses->count(), 9);
        QCOMPARE(shownRows(page, QStringLiteral("expenseRow")), 8);
        const auto& first = expenses->items().first();
        // A row reads as the amount followed by its share of all expenses with one decimal. The
        // category of 450 out of 2,250 has a share of 450 / 2,250 x 100, written as "20.0%".
        QCOMPARE(textWithin(itemWithin(page, QStringLiteral("expenseRow0")), QStringLiteral("figure")),
                 number(first.amount) + QStringLiteral(" (")
                     + SmartFormatter::formatFixed(first.amount / analytics->totalExpenses() * 100, 1)
                     + QStringLiteral("%)"));
        QQuickItem* expensesToggle = itemWithin(page, QStringLiteral("expensesToggle"));
        QCOMPARE(textOf(expensesToggle), QStringLiteral("عرض الكل"));
        app.click(scrolledIntoView(app, expensesToggle));
        QVERIFY(analytics->showAllExpenseCategories());
        // The ninth row appears in the same step as the tap: opening the list needs no new load.
        QCOMPARE(shownRows(page, QStringLiteral("expenseRow")), 9);
        QCOMPARE(textOf(expensesToggle), QStringLiteral("عرض أقل"));

        // Stock by category, the top lists.
        QCOMPARE(shownRows(page, QStringLiteral("stockRow")), std::min(8, analytics->categoryDistribution()->count()));
        // The shop's products have at most six categories, fewer than the eight rows shown, so
        // there is nothing for a toggle to open.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("stockToggle"))));
        const AmountListModel* topSelling = analytics->topSellingProducts();
        // Up to five rows are shown collapsed. The limit is written with min because the shop
        // sells only four different products.
        QCOMPARE(shownRows(page, QStringLiteral("topSellingCard_row")), std::min(5, topSelling->count()));
        QCOMPARE(textWithin(itemWithin(page, QStringLiteral("topSellingCard_row0")), QStringLiteral("figure")),
                 number(topSelling->items().first().amount));

        // Seven customers: a podium of three, rows 4 and 5, the toggle.
        const CustomerAmountListModel* customers = analytics->topCustomers();
        QCOMPARE(customers->count(), 7);
        // Medals are numbered by rank from 1 while the model counts from 0, hence the "rank - 1".
        for (int rank = 1; rank <= 3; ++rank) {
            QQuickItem* medal = itemWithin(page, QStringLiteral("medal%1").arg(rank));
            QVERIFY(RootView::shown(medal));
            QCOMPARE(textWithin(medal, QStringLiteral("medalAmount")),
                     money(customers->items().at(rank - 1).amount, symbol));
        }
        // The first stands in the middle: in the right-to-left row the
        // second is at the right, the third at the left.
        const auto xOf = [&](int rank) {
            return itemWithin(page, QStringLiteral("medal%1").arg(rank))->mapToScene(QPointF(0, 0)).x();
        };
        // Waited for, since the podium may take its places a moment after its items exist.
        QTRY_VERIFY(xOf(2) > xOf(1) && xOf(1) > xOf(3));
        // Customer rows are named by rank, not by index, and the first three ranks are on the
        // podium. So there is no row 3, and row 4 shows the model's item at index 3.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("customerRow3"))));
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("customerRow4"))));
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("customerRow5"))));
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("customerRow6"))));
        QCOMPARE(textWithin(itemWithin(page, QStringLiteral("customerRow4")), QStringLiteral("figure")),
                 money(customers->items().at(3).amount, symbol));
        // After the tap the list goes on to rank 7, the shop's last customer.
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("customersToggle"))));
        QVERIFY(analytics->showAllTopCustomers());
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("customerRow7"))));

        // Stock alerts: a badge and a list for each kind the shop has.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("alertsCalm"))));
        // The key is part of three names: the badge, the list's total and the list's rows. The
        // same loop can therefore check all four kinds.
        const QList<std::pair<QString, const AlertProductListModel*>> alerts{
            {QStringLiteral("expired"), analytics->expiredProducts()},
            {QStringLiteral("expiring"), analytics->expiringSoonProducts()},
            {QStringLiteral("out"), analytics->outOfStockProducts()},
            {QStringLiteral("low"), analytics->lowStockProducts()}};
        for (const auto& [key, model] : alerts) {
            // An empty kind would make the texts below meaningless, so the shop must have a
            // product of each: the expired milk, the oil with 20 days left, the detergent with
            // none in stock and the products that are low.
            QVERIFY2(model->count() > 0, qPrintable(key));
            QQuickItem* badge = itemWithin(page, QStringLiteral("badge_") + key);
            QCOMPARE(textWithin(badge, QStringLiteral("badgeCount")).toInt(), model->count());
            QCOMPARE(textWithin(page, QStringLiteral("alert_%1_total").arg(key)),
                     QStringLiteral("إجمالي %1 صنف").arg(model->count()));
        }
        // An expired product's tag gives its expiry date; the low-stock tag further down gives the
        // remaining quantity instead.
        QCOMPARE(within(itemWithin(page, QStringLiteral("alert_expired_row0")), QStringLiteral("tag"))
                     ->property("label")
                     .toString(),
                 SmartFormatter::formatDate(*analytics->expiredProducts()->items().first().expiryDate));
        // More than five products at their minimum: five, then all.
        const int low = analytics->lowStockProducts()->count();
        // Without a sixth product the collapsed and the open list would look the same, and the
        // toggle could not be checked.
        QVERIFY(low > 5);
        QCOMPARE(shownRows(page, QStringLiteral("alert_low_row")), 5);
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("alert_low_toggle"))));
        QVERIFY(analytics->showAllAlerts());
        QCOMPARE(shownRows(page, QStringLiteral("alert_low_row")), low);
        const dataops::AlertProduct lowFirst = analytics->lowStockProducts()->items().first();
        // A whole quantity is written with one decimal and a fractional one as it is: 3 becomes
        // "3.0", 2.25 stays "2.25". The number is isolated before the unit is added, so it keeps
        // its order inside the Arabic text.
        QCOMPARE(within(itemWithin(page, QStringLiteral("alert_low_row0")), QStringLiteral("tag"))
                     ->property("label")
                     .toString(),
                 isolated(lowFirst.stock == std::floor(lowFirst.stock) ? QString::number(lowFirst.stock, 'f', 1)
                                                                       : QString::number(lowFirst.stock))
                     + QStringLiteral(" قطعة"));
    }

    // A chip reloads the figures for its period; what shows follows.
    void periodChipsReload_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::newRow("today") << "today";
        QTest::newRow("yesterday") << "yesterday";
        QTest::newRow("this week") << "this_week";
        QTest::newRow("this month") << "this_month";
    }
    void periodChipsReload()
    {
        QFETCH(QString, chip);
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        auto* analytics = app.service<AnalyticsController>();
        // Kept as the measure for both ends of the case: the chosen period must sell less, and the
        // whole history must come back to it.
        const double allSales = analytics->totalSales();
        // Made after the page has settled, so it counts loads that the chip starts and not the one
        // that opened the screen.
        QSignalSpy loads(analytics, &AnalyticsController::reportsLoaded);
        QQuickItem* button = itemWithin(page, QStringLiteral("chip_") + chip);
        QVERIFY(!button->property("selected").toBool());
        app.click(button);
        // The filter changes with the tap, before the figures do. Chips can therefore be checked
        // at once, while the figures have to wait for the load.
        QCOMPARE(analytics->activeFilter(), chip);
        QVERIFY(button->property("selected").toBool());
        QVERIFY(!itemWithin(page, QStringLiteral("chip_all"))->property("selected").toBool());
        settleAnalytics(app);
        // At least one and not exactly one: the case asks that the tap reloads, not how many runs
        // that takes.
        QVERIFY(loads.count() >= 1);
        // The last month's sale is outside every one of these periods.
        QVERIFY(analytics->totalSales() < allSales);
        QCOMPARE(textWithin(page, QStringLiteral("stat_totalSales_value")), number(analytics->totalSales()));
        QCOMPARE(textWithin(page, QStringLiteral("stat_profit_value")), number(analytics->totalProfit()));
        // A compared period shows the badge of each change there is.
        const QVariant change = analytics->totalSalesChange();
        QCOMPARE(RootView::shown(itemWithin(page, QStringLiteral("stat_totalSales_badge"))), change.isValid());
        // The badge gives the size of the change, without its sign and rounded to a whole percent.
        // An invalid change means that there is nothing to compare with, and then there is no text
        // to check.
        if (change.isValid())
            QCOMPARE(textWithin(itemWithin(page, QStringLiteral("stat_totalSales_badge")), QStringLiteral("badgeText")),
                     SmartFormatter::formatFixed(std::abs(change.toDouble()), 0) + QStringLiteral("%"));
        // And back to the whole history.
        app.click(itemWithin(page, QStringLiteral("chip_all")));
        settleAnalytics(app);
        // No sale was made in between, so the same period must give the same total.
        QCOMPARE(analytics->totalSales(), allSales);
        QCOMPARE(textWithin(page, QStringLiteral("stat_totalSales_value")), number(allSales));
    }

    // Chips tapped while the figures load: the screen ends with the figures
    // of the last period tapped, the same as a fresh load of it gives.
    void chipsTappedDuringALoadEndOnTheLastPeriod()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        QVERIFY(page);
        auto* analytics = app.service<AnalyticsController>();
        // The whole history includes the sale of 40 days ago, so a result that is still this large
        // would show that a tapped period was never applied.
        const double allSales = analytics->totalSales();
        // Holds the first load open, so that both taps surely fall into it and not after it.
        const auto gate = holdWorker(app);
        analytics->loadAllReports();
        QVERIFY(analytics->isLoading());
        // Two taps in a row while nothing can finish. The first period must leave no trace:
        // neither its chip nor its figures may be what the screen ends with.
        app.click(itemWithin(page, QStringLiteral("chip_yesterday")));
        app.click(itemWithin(page, QStringLiteral("chip_today")));
        QCOMPARE(analytics->activeFilter(), QStringLiteral("today"));
        gate->release();
        settleAnalytics(app);
        QVERIFY(!analytics->isLoading());
        // Both figures are kept, because the second load below must give the same: a mixture of
        // two periods would differ in one of them.
        const double sales = analytics->totalSales();
        const double profit = analytics->totalProfit();
        QVERIFY(sales < allSales);
        QCOMPARE(textWithin(page, QStringLiteral("stat_totalSales_value")), number(sales));

        // A load with nothing else going on serves as the reference for the period tapped last.
        analytics->loadAllReports();
        settleAnalytics(app);
        QCOMPARE(analytics->totalSales(), sales);
        QCOMPARE(analytics->totalProfit(), profit);
        QVERIFY(itemWithin(page, QStringLiteral("chip_today"))->property("selected").toBool());
    }

    // The month, year and range chips open their pickers: a confirmed choice
    // sets the period, a dismissed one changes nothing and loads nothing.
    void pickerChipsChooseOrLeaveThePeriod_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("month") << "month" << true;
        QTest::newRow("year") << "year" << true;
        QTest::newRow("period") << "period" << true;
        QTest::newRow("month dismissed") << "month" << false;
        QTest::newRow("year dismissed") << "year" << false;
        QTest::newRow("period dismissed") << "period" << false;
    }
    void pickerChipsChooseOrLeaveThePeriod()
    {
        QFETCH(QString, chip);
        QFETCH(bool, confirm);
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        auto* analytics = app.service<AnalyticsController>();
        // Kept to show that a dismissed picker leaves the dates alone as well as the chip.
        const QDateTime start = analytics->startDate();
        // Counts from here, after the opening load: a dismissed picker must leave it at zero.
        QSignalSpy loads(analytics, &AnalyticsController::reportsLoaded);
        app.click(itemWithin(page, QStringLiteral("chip_") + chip));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        const QDate today = QDate::currentDate();
        // The month and year pickers are confirmed with what they open on, which is the current
        // month or year. The range picker has no such choice, so its two ends are set on it
        // directly.
        if (chip == QLatin1String("period")) {
            // Two taps on days: the 1st of this month to today.
            QObject* picker = dialog->property("picker").value<QObject*>();
            QVERIFY(picker);
            picker->setProperty("rangeStart", QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
            picker->setProperty("rangeEnd", QDateTime(today, QTime(0, 0)));
        }
        if (!confirm) {
            // Escape closes the picker as a person would who changed their mind.
            app.key(Qt::Key_Escape);
            QTRY_COMPARE(app.openDialogs(), 0);
            // Gives the program a further turn after the dialog has gone, so a load started late
            // would be noticed by the checks below.
            QVERIFY(app.waitForLayout());
            QCOMPARE(analytics->activeFilter(), QStringLiteral("all"));
            QCOMPARE(analytics->startDate(), start);
            QCOMPARE(loads.count(), 0);
            // The rest of the case is about a confirmed choice.
            return;
        }
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        // The choice reaches the controller once the dialog has gone.
        QTRY_COMPARE(analytics->activeFilter(), chip);
        QVERIFY(itemWithin(page, QStringLiteral("chip_") + chip)->property("selected").toBool());
        // The expected first day: 1 January for a year, and the 1st of the current month for both
        // a month and the range set above.
        const QDate first =
            chip == QLatin1String("year") ? QDate(today.year(), 1, 1) : QDate(today.year(), today.month(), 1);
        QCOMPARE(analytics->startDate(), QDateTime(first, QTime(0, 0)));
        // The last day of a month is found by going one month on and one day back, which handles
        // every length: from 1 February 2024 it leads to 1 March and then to 29 February. A range
        // ends on the day tapped.
        const QDate last = chip == QLatin1String("year") ? QDate(today.year(), 12, 31)
            : chip == QLatin1String("month")             ? first.addMonths(1).addDays(-1)
                                                         : today;
        // The period includes its last day up to 23:59:59. If it ended at midnight, the sales of
        // that day would be missing.
        QCOMPARE(analytics->endDate(), QDateTime(last, QTime(23, 59, 59)));
        settleAnalytics(app);
        QVERIFY(loads.count() >= 1);
        QCOMPARE(textWithin(page, QStringLiteral("stat_totalSales_value")), number(analytics->totalSales()));
    }

    // The export waits for the figures: a spinner in its place while they
    // load; then the document opens in the preview.
    void exportOpensThePreviewOnceLoaded()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        auto* analytics = app.service<AnalyticsController>();
        // The load must still be running when the spinner is looked for, so the worker is held
        // before it starts.
        const auto gate = holdWorker(app);
        analytics->loadAllReports();
        QVERIFY(analytics->isLoading());
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("loadingSpinner"))));
        // While the figures load there is no button to tap, so a document cannot be made from
        // half-loaded figures.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("exportButton"))));
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("loadingBar"))));
        gate->release();
        settleAnalytics(app);
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("loadingSpinner"))));
        app.click(itemWithin(page, QStringLiteral("exportButton")));
        // The preview opens as a page above the reports centre, which is itself above the main
        // screen.
        QTRY_COMPARE(app.pageDepth(), 3);
        QVERIFY(app.waitForPages());
        QVERIFY(QString::fromLatin1(app.currentPage()->metaObject()->className()).startsWith("PdfPreviewView"));
        QVERIFY(!AppSnackbar::instance().isShowing());
    }

    // The reports' controller is made by the page and goes with it.
    void leavingTheReportsDisposesTheirController()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        auto& registry = ServiceRegistry::instance();
        // The dashboard alone must not have made the controller; otherwise its presence after
        // opening the reports would prove nothing.
        QVERIFY(!registry.hasInstanceName(QStringLiteral("AnalyticsController")));
        QQuickItem* page = openReports(app);
        QVERIFY(registry.hasInstanceName(QStringLiteral("AnalyticsController")));
        // Leaves the controller on another period than the one it starts with. Only then does the
        // whole history found on the next visit show that a new controller was made.
        app.click(itemWithin(page, QStringLiteral("chip_today")));
        settleAnalytics(app);
        app.click(itemWithin(page, QStringLiteral("backButton")));
        QTRY_COMPARE(app.pageDepth(), 1);
        // Waited for, since the page may be destroyed a little after it has left the stack, and
        // the controller goes with the page.
        QTRY_VERIFY(!registry.hasInstanceName(QStringLiteral("AnalyticsController")));
        // The next visit starts again from the whole history.
        openReports(app);
        QCOMPARE(app.service<AnalyticsController>()->activeFilter(), QStringLiteral("all"));
    }

    // Sales made while the reports centre is in sight are read at once.
    // Covered by another page (its export's preview), it reads nothing for
    // them, and shown again it reads once and shows both. A controller that
    // an expense's refresh made before the screen was ever opened reads
    // nothing for them either; the screen reads when it opens.
    void salesReadWhileTheReportsShow_data()
    {
        QTest::addColumn<QString>("reports");
        QTest::newRow("in sight") << "shown";
        QTest::newRow("covered by a page") << "covered";
        QTest::newRow("not opened, made by an expense") << "unopened";
    }
    void salesReadWhileTheReportsShow()
    {
        QFETCH(QString, reports);
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        // The counter finds its products in this controller's list, so the list must be complete
        // before the first sale.
        QVERIFY(testsupport::loaded<SalesController>(app));
        auto& registry = ServiceRegistry::instance();
        QQuickItem* page = nullptr;
        if (reports == QLatin1String("unopened")) {
            // The case is about a controller made without the screen, so it first makes sure that
            // none exists.
            QVERIFY(!registry.hasInstanceName(QStringLiteral("AnalyticsController")));
            // Tells the program that an expense has changed without writing one: the refresh that
            // follows is what makes the controller.
            refresh::refreshAfter(refresh::Write::ExpenseChanged);
            QVERIFY(registry.hasInstanceName(QStringLiteral("AnalyticsController")));
        } else {
            page = openReports(app);
            QVERIFY(page);
            // Today's figures (the whole history ends when the page opened).
            app.click(itemWithin(page, QStringLiteral("chip_today")));
            settleAnalytics(app);
            if (reports == QLatin1String("covered")) {
                // The preview is simply a page that can be opened from here and covers the whole
                // screen. What it shows does not matter to this case.
                app.click(itemWithin(page, QStringLiteral("exportButton")));
                QTRY_COMPARE(app.pageDepth(), 3);
                QVERIFY(app.waitForPages());
                // A covered page is hidden only once the movement of the new one has ended. Until
                // then the reports still count as in sight and would read the sale.
                QTRY_VERIFY(!page->isVisible());
            }
        }
        auto* analytics = app.service<AnalyticsController>();
        // The loads started by the setup must have ended before the spies are made, or they would
        // be counted as reads caused by the sales. The doubled brackets keep the commas between
        // the types from being taken as separate macro arguments.
        QVERIFY((testsupport::loaded<FinanceController, DashboardController, AnalyticsController>(app)));
        const double before = analytics->totalSales();
        // Two spies, because they answer different questions: a change of isLoading shows that a
        // read was even begun, reportsLoaded that one has ended.
        QSignalSpy loading(analytics, &AnalyticsController::isLoadingChanged);
        QSignalSpy loads(analytics, &AnalyticsController::reportsLoaded);

        double sold = 0;
        // Two sales rather than one, so that a covered page reading once for each would differ
        // from one that reads a single time. Rice at 32.5 and juice at 12 add 44.5.
        for (const QString& name : {QStringLiteral("أرز مصري فاخر"), QStringLiteral("عصير برتقال")}) {
            const double total = sellAtCounter(app, name);
            QVERIFY2(total > 0, qPrintable(name));
            sold += total;
            // Each sale refreshes several controllers. Waiting for all of them before going on
            // makes sure that a reports load, if one was started, has been seen by the spies.
            QVERIFY((testsupport::loaded<SalesController, FinanceController, InventoryController, DashboardController,
                                         AnalyticsController>(app)));
        }
        if (reports == QLatin1String("shown")) {
            QVERIFY(loads.count() >= 1);
        } else {
            // Nothing was even begun, which is stricter than finding no finished load; the figures
            // are therefore the ones from before the sales.
            QCOMPARE(loading.count(), 0);
            QCOMPARE(analytics->totalSales(), before);
            if (reports == QLatin1String("covered")) {
                // The button is looked up inside the page on top, because the covered page beneath
                // has a back button of the same name.
                app.click(itemWithin(app.currentPage(), QStringLiteral("backButton")));
                QTRY_COMPARE(app.pageDepth(), 2);
                QVERIFY(app.waitForPages());
                settleAnalytics(app);
                // Exactly one read for the two sales: the page remembers that it is out of date,
                // not how often that happened.
                QCOMPARE(loads.count(), 1);
            } else {
                page = openReports(app);
                QVERIFY(page);
                // The screen takes over the controller that already exists instead of making a
                // second one, so the spies still listen to the right object.
                QCOMPARE(app.service<AnalyticsController>(), analytics);
                QVERIFY(loads.count() >= 1);
            }
        }
        // The unopened row is left out: its "before" was read from a controller whose screen had
        // not loaded anything yet, so it is no base to add the sales to.
        if (reports != QLatin1String("unopened"))
            QCOMPARE(analytics->totalSales(), before + sold);
        QCOMPARE(textWithin(page, QStringLiteral("stat_totalSales_value")), number(analytics->totalSales()));
    }

    // ---- per-supplier report ---------------------------------------------------------------------

    void supplierReportSharesTheReportsController_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void supplierReportSharesTheReportsController()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        settledDashboard(app);
        QQuickItem* reports = openReports(app);
        auto* analytics = app.service<AnalyticsController>();
        QQuickItem* page = openSupplierReport(app, reports);
        QVERIFY(page);
        QVERIFY(QString::fromLatin1(page->metaObject()->className()).startsWith("SupplierProductsSalesReportView"));
        // The controller is the same object as on the page beneath. The period and the figures are
        // shared, and going forward loads no second copy of them.
        QCOMPARE(app.service<AnalyticsController>(), analytics);
        const QString symbol = analytics->currencySymbol();

        QCOMPARE(textWithin(page, QStringLiteral("totalProfit_value")),
                 money(analytics->totalSupplierReportProfit(), symbol));
        QCOMPARE(textWithin(page, QStringLiteral("totalSales_value")),
                 money(analytics->totalSupplierReportSales(), symbol));
        // The total quantity is written without decimals, followed by the word for pieces whatever
        // units the products have.
        QCOMPARE(textWithin(page, QStringLiteral("totalQuantity_value")),
                 SmartFormatter::formatFixed(analytics->totalSupplierReportQuantity(), 0) + QStringLiteral(" قطعة"));
        QCOMPARE(textWithin(page, QStringLiteral("topSupplier_value")), analytics->topProfitableSupplierName());
        QVERIFY(analytics->totalSupplierReportSales() > 0);

        // One block per supplier, the one without a supplier last.
        const SupplierGroupListModel* groups = analytics->filteredSupplierSalesGroups();
        // The two suppliers and the block for the tea, which has none.
        QCOMPARE(groups->count(), 3);
        QCOMPARE(shownRows(page, QStringLiteral("block")), 3);
        for (int i = 0; i < groups->count(); ++i) {
            QQuickItem* block = itemWithin(page, QStringLiteral("block%1").arg(i));
            // A reference into the model's own list: it stays good only as long as nothing
            // reloads, searches or sorts the report.
            const SupplierSalesReportGroup& group = groups->items().at(i);
            QCOMPARE(textWithin(block, QStringLiteral("supplierName")), group.supplierName);
            // A name with room to spare is shown whole.
            QVERIFY2(!within(block, QStringLiteral("supplierName"))->property("truncated").toBool(),
                     qPrintable(group.supplierName));
            QCOMPARE(textWithin(block, QStringLiteral("blockSales")),
                     QStringLiteral("المبيعات: ") + money(group.totalSales, symbol));
            QCOMPARE(itemWithin(block, QStringLiteral("blockProfit"))->property("label").toString(),
                     signedMoney(group.totalProfit, symbol));
            // Each block starts closed, so the page first shows one line per supplier.
            QVERIFY(!RootView::shown(itemWithin(block, QStringLiteral("productsTable"))));
        }
        QCOMPARE(groups->items().last().supplierName, SupplierSalesReportGroup::kNoSupplierName);

        // A tap on a header opens its products' table.
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("blockHeader0"))));
        QQuickItem* block = itemWithin(page, QStringLiteral("block0"));
        QTRY_VERIFY(RootView::shown(itemWithin(block, QStringLiteral("productsTable"))));
        const SupplierSalesReportGroup& group = groups->items().first();
        // The block lists the supplier's sold products only. Those in stock that were never sold,
        // such as the biscuits, have no row.
        QCOMPARE(shownRows(block, QStringLiteral("itemRow")), int(group.items.size()));
        for (int i = 0; i < group.items.size(); ++i) {
            const SupplierProductSaleItem& item = group.items.at(i);
            QQuickItem* row = itemWithin(block, QStringLiteral("itemRow%1").arg(i));
            QCOMPARE(textWithin(row, QStringLiteral("itemName")), item.productName);
            QVERIFY2(!within(row, QStringLiteral("itemName"))->property("truncated").toBool(),
                     qPrintable(item.productName));
            QCOMPARE(textWithin(row, QStringLiteral("itemSales")), money(item.sales, symbol));
            QCOMPARE(itemWithin(row, QStringLiteral("itemMargin"))->property("label").toString(),
                     isolated(SmartFormatter::formatFixed(item.margin(), 1) + QStringLiteral("%")));
            const bool categoryShown = RootView::shown(itemWithin(row, QStringLiteral("categoryChip")));
            // The chip is left out for a product without a category and for the general category
            // "عام", which would tell the reader nothing.
            QCOMPARE(categoryShown,
                     item.category && !item.category->isEmpty() && *item.category != QStringLiteral("عام"));
        }
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("توسيع الكل"));
        // One block is open at this point and two are closed, so the button still offers to open
        // them all. After the tap it offers to close them.
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("expandAllButton"))));
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("طي الكل"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(RootView::shown(
                itemWithin(itemWithin(page, QStringLiteral("block%1").arg(i)), QStringLiteral("productsTable"))));

        // Going back keeps the reports' controller; the reports page then
        // disposes it.
        app.click(itemWithin(page, QStringLiteral("backButton")));
        QTRY_COMPARE(app.pageDepth(), 2);
        // The page that opened second did not make the controller, so it must leave it alone: the
        // reports centre beneath still shows its figures.
        QCOMPARE(app.service<AnalyticsController>(), analytics);
        QVERIFY(ServiceRegistry::instance().hasInstanceName(QStringLiteral("AnalyticsController")));
    }

    // The sections at their edges: a shop with nothing to warn of shows
    // the calm card and no badge; a shop whose only alert is a product run
    // out shows that badge and list only. Two customers stand on a podium
    // of two with no rows and no toggle; eight expense categories are all
    // listed with no toggle.
    void reportsSectionsAtTheirEdges_data()
    {
        QTest::addColumn<bool>("runOut");
        QTest::newRow("nothing to warn of") << false;
        QTest::newRow("one product run out") << true;
    }
    void reportsSectionsAtTheirEdges()
    {
        QFETCH(bool, runOut);
        RootView::Options options;
        options.size = {1280, 720};
        options.beforeFirstScreen = [runOut](RootView& app) {
            ProductModel p;
            p.name = QStringLiteral("أرز");
            p.price = 30;
            p.costPrice = 20;
            // Well above a low stock, so that this product raises no alert of its own in either
            // row of the case.
            p.stock = 100;
            p = storeProduct(app, p);
            if (runOut) {
                ProductModel gone;
                gone.name = QStringLiteral("سكر");
                gone.price = 20;
                gone.costPrice = 15;
                // Never sold and never in stock: its only effect is the alert.
                gone.stock = 0;
                storeProduct(app, gone);
            }
            const QDateTime now = QDateTime::currentDateTime();
            // Three pieces against one, 90 against 30, so it is certain who is first on the
            // podium.
            sell(app, now, codes::kPaymentCash, storePerson(app, QStringLiteral("أحمد"), codes::kCustomer), {{p, 3}});
            sell(app, now, codes::kPaymentCash, storePerson(app, QStringLiteral("سارة"), codes::kCustomer), {{p, 1}});
            // Exactly as many categories as the card lists collapsed: one more would bring the
            // toggle back.
            for (int i = 1; i <= 8; ++i) {
                ExpenseModel e;
                e.title = QStringLiteral("بند %1").arg(i);
                e.category = e.title;
                e.amount = 10 * i;
                e.date = now;
                testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addExpense(e)));
            }
        };
        RootView& app = m_root.fresh(options);
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        QVERIFY(page);

        // The calm card and the badges exclude each other, so both rows of the case are checked by
        // the same lines with the condition turned round.
        QCOMPARE(RootView::shown(scrolledIntoView(app, itemWithin(page, QStringLiteral("alertsCalm")))), !runOut);
        QCOMPARE(RootView::shown(itemWithin(page, QStringLiteral("alertBadges"))), runOut);
        QCOMPARE(RootView::shown(itemWithin(page, QStringLiteral("badge_out"))), runOut);
        QCOMPARE(RootView::shown(itemWithin(page, QStringLiteral("alert_out"))), runOut);
        // The other three kinds must stay away in both rows: neither an empty badge nor an empty
        // list may be shown for them.
        for (const char* key : {"expired", "expiring", "low"}) {
            QVERIFY2(!RootView::shown(itemWithin(page, QStringLiteral("badge_") + QLatin1String(key))), key);
            QVERIFY2(!RootView::shown(itemWithin(page, QStringLiteral("alert_") + QLatin1String(key))), key);
        }
        if (runOut)
            QCOMPARE(textWithin(itemWithin(page, QStringLiteral("alert_out")), QStringLiteral("alert_out_total")),
                     QStringLiteral("إجمالي 1 صنف"));

        // Second, then first; no third, no rows, no toggle.
        scrolledIntoView(app, itemWithin(page, QStringLiteral("podium")));
        // With two customers there are two medals; the third place must not be kept as an empty
        // step.
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("medal1"))));
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("medal2"))));
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("medal3"))));
        // The podium lays out after its rows arrive: wait for the order.
        QTRY_VERIFY(itemWithin(page, QStringLiteral("medal2"))->mapToScene(QPointF(0, 0)).x()
                    > itemWithin(page, QStringLiteral("medal1"))->mapToScene(QPointF(0, 0)).x());
        // Rows begin at rank 4, so with two customers there are none, and nothing is left for a
        // toggle to open.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("customerRow4"))));
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("customersToggle"))));

        scrolledIntoView(app, itemWithin(page, QStringLiteral("expensesCard")));
        // All eight are listed at once, the most the collapsed card can show.
        QCOMPARE(shownRows(page, QStringLiteral("expenseRow")), 8);
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("expensesToggle"))));
    }

    // The six sections each under its header, in reading order: top to
    // bottom, and right before left where two stand side by side.
    void reportsSectionHeadersInOrder_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1280, 720);
        // Below the limit for two columns the sections stand in one, and the order has to be the
        // same.
        QTest::newRow("narrow") << QSize(700, 720);
    }
    void reportsSectionHeadersInOrder()
    {
        QFETCH(QSize, size);
        RootView::Options options;
        options.size = size;
        RootView& app = m_root.fresh(options);
        settledDashboard(app);
        // Opened directly and not through the tile, so the case does not depend on where the
        // dashboard puts its tiles at the narrow width.
        QQuickItem* page = app.openPage(QStringLiteral("ReportsView"));
        QVERIFY(page);
        settleAnalytics(app);
        QList<QQuickItem*> titles;
        testsupport::collect(page, QStringLiteral("sectionTitle"), titles);
        // Sorts the headers as a reader meets them. Two whose tops are within one pixel count as
        // side by side, and then the one further right comes first, since the page reads from
        // right to left.
        std::sort(titles.begin(), titles.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene(QPointF(0, 0));
            const QPointF pb = b->mapToScene(QPointF(0, 0));
            return std::abs(pa.y() - pb.y()) > 1 ? pa.y() < pb.y() : pa.x() > pb.x();
        });
        QStringList order;
        for (QQuickItem* title : titles) {
            // A header that is not shown takes no part in the reading order.
            if (title->isVisible())
                order << title->property("text").toString();
        }
        QCOMPARE(order,
                 (QStringList{QStringLiteral("المبيعات والأرباح"), QStringLiteral("المشتريات"),
                              QStringLiteral("تحليل المصروفات"), QStringLiteral("حالة المخزن والتحليل"),
                              QStringLiteral("أفضل العملاء (حجم الشراء)"), QStringLiteral("التنبيهات والمتابعة")}));
    }

    // A list of hundreds of low products makes only the rows in sight:
    // five collapsed; expanded, the list scrolls inside its card down to
    // its last product.
    void longAlertListMakesOnlyTheRowsInSight()
    {
        // Far more products than fit on the screen. As a constant expression it can be used inside
        // the lambdas without being captured.
        constexpr int kLow = 300;
        RootView::Options options;
        options.size = {1280, 720};
        options.beforeFirstScreen = [](RootView& app) {
            QList<ProductModel> products;
            for (int i = 1; i <= kLow; ++i) {
                ProductModel p;
                p.name = QStringLiteral("صنف %1").arg(i);
                p.price = 10;
                p.costPrice = 5;
                // Low but not empty, so these products go to the low-stock list and not to the one
                // for products run out. The count checked after the page opens confirms it.
                p.stock = 2;
                products.append(p);
            }
            // Written in one call, which gives a result for each product. Each is looked at, since
            // one refused product would make the counts below wrong.
            const QList<WriteResult<void>> errors =
                QCoro::waitFor(app.service<DatabaseService>()->importProducts(products));
            for (const WriteResult<void>& written : errors) {
                if (!written.isDone())
                    qFatal("importProducts: %s", qPrintable(written.text()));
            }
        };
        RootView& app = m_root.fresh(options);
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        QVERIFY(page);
        auto* analytics = app.service<AnalyticsController>();
        QCOMPARE(analytics->lowStockProducts()->count(), kLow);
        // Scrolled into sight, the card lays its rows out in the frames that
        // follow: each figure below is waited for, not read at once.
        QQuickItem* card = scrolledIntoView(app, itemWithin(page, QStringLiteral("alert_low")));
        QTRY_COMPARE(textWithin(card, QStringLiteral("alert_low_total")), QStringLiteral("إجمالي %1 صنف").arg(kLow));
        // Counts the rows that exist, shown or not. shownRows cannot tell this: a list that makes
        // all 300 rows and hides most of them would look right to it.
        const auto made = [card] {
            int rows = 0;
            for (int i = 0; i < kLow; ++i)
                rows += itemWithin(card, QStringLiteral("alert_low_row%1").arg(i)) ? 1 : 0;
            return rows;
        };
        // The whole range is searched and not the usual 40, so a row shown far down the list would
        // be counted too.
        QTRY_COMPARE(shownRows(card, QStringLiteral("alert_low_row"), kLow), 5);
        QVERIFY(app.waitForLayout());
        // The limit leaves room for rows a list keeps ready beyond its edges. What matters is that
        // the number stays far from 300.
        QVERIFY2(made() < 40, qPrintable(QString::number(made())));

        app.click(scrolledIntoView(app, itemWithin(card, QStringLiteral("alert_low_toggle"))));
        QTRY_VERIFY(analytics->showAllAlerts());
        auto* list = qobject_cast<QQuickItem*>(within(card, QStringLiteral("alert_low_rows")));
        QVERIFY(list);
        // Only the open list scrolls by itself. Collapsed, its five rows fit, and a moving list
        // inside the page would get in the way of scrolling the page.
        QTRY_VERIFY(list->property("interactive").toBool());
        QVERIFY(app.waitForLayout());
        QVERIFY2(made() < 40, qPrintable(QString::number(made())));
        // A method of the list view that is reached by name, as the view's class has no public C++
        // header.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(app.waitForLayout());
        QTRY_VERIFY(RootView::shown(itemWithin(card, QStringLiteral("alert_low_row%1").arg(kLow - 1))));
        QQuickItem* last = itemWithin(card, QStringLiteral("alert_low_row%1").arg(kLow - 1));
        // The text is spelled out here instead of built by the helper: U+2066 opens a
        // left-to-right isolate and U+2069 closes it. A stock of 2 reads "2.0".
        QCOMPARE(within(last, QStringLiteral("tag"))->property("label").toString(),
                 QChar(0x2066) + QStringLiteral("2.0") + QChar(0x2069) + QStringLiteral(" قطعة"));
        // Checked once more at the end of the list: the rows passed on the way must have been
        // given back or used again, not piled up.
        QVERIFY2(made() < 40, qPrintable(QString::number(made())));
    }

    // A report of hundreds of suppliers makes only the blocks in sight,
    // and opening them all opens only those drawn; the last one is reached
    // by scrolling.
    void manySuppliersMakeOnlyTheBlocksInSight()
    {
        // Each supplier has one product with one sale, so the report has as many blocks as
        // suppliers and each table has one row.
        constexpr int kSuppliers = 150;
        RootView::Options options;
        options.size = {1280, 720};
        options.beforeFirstScreen = [](RootView& app) {
            QList<ProductModel> products;
            for (int i = 1; i <= kSuppliers; ++i) {
                ProductModel p;
                p.name = QStringLiteral("صنف %1").arg(i);
                // The prices run from 11 to 160 at the same cost, so no two suppliers have the
                // same sales or profit and their order is fixed.
                p.price = 10 + i;
                p.costPrice = 5;
                p.stock = 100;
                p.supplierId = storePerson(app, QStringLiteral("مورد %1").arg(i), codes::kSupplier);
                products.append(p);
            }
            QCoro::waitFor(app.service<DatabaseService>()->importProducts(products));
            QList<std::pair<ProductModel, double>> lines;
            // The import does not hand back ids, so each is read from the database by the
            // product's name, which is unique in this shop. The sale lines cannot be recorded
            // against the right products without them.
            for (const ProductModel& p : products) {
                ProductModel stored = p;
                stored.id = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ?"), {p.name}).toLongLong();
                lines.append({stored, 1});
            }
            // All products go into one invoice, a single transaction instead of 150.
            sell(app, QDateTime::currentDateTime(), codes::kPaymentCash, std::nullopt, lines);
        };
        RootView& app = m_root.fresh(options);
        settledDashboard(app);
        QQuickItem* page = openSupplierReport(app, openReports(app));
        QVERIFY(page);
        auto* analytics = app.service<AnalyticsController>();
        QCOMPARE(analytics->filteredSupplierSalesGroups()->count(), kSuppliers);
        // Counts the blocks that exist, or with a name those in which the item of that name is
        // shown. Called with {} it counts every block made.
        const auto made = [page](const QString& name) {
            int items = 0;
            for (int i = 0; i < kSuppliers; ++i) {
                QQuickItem* block = itemWithin(page, QStringLiteral("block%1").arg(i));
                if (block && (name.isEmpty() || RootView::shown(itemWithin(block, name))))
                    ++items;
            }
            return items;
        };
        // Above zero as well as below the limit: a page that made no block at all would otherwise
        // pass.
        QVERIFY2(made({}) > 0 && made({}) < 40, qPrintable(QString::number(made({}))));

        app.click(itemWithin(page, QStringLiteral("expandAllButton")));
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("طي الكل"));
        QTRY_VERIFY(made(QStringLiteral("productsTable")) > 0);
        // The order to open all reaches the blocks that are drawn. The others must not be made
        // just to be opened.
        QVERIFY2(made(QStringLiteral("productsTable")) < 40, qPrintable(QString::number(made({}))));

        auto* list = qobject_cast<QQuickItem*>(within(page, QStringLiteral("supplierReportScroll")));
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(app.waitForLayout());
        // The block did not exist until the list came to its end, so it is looked up only now.
        QQuickItem* last = itemWithin(page, QStringLiteral("block%1").arg(kSuppliers - 1));
        QVERIFY(RootView::shown(last));
        QCOMPARE(textWithin(last, QStringLiteral("supplierName")),
                 analytics->filteredSupplierSalesGroups()->items().last().supplierName);
        // This block was made after the tap on "open all" and is open all the same: the open state
        // is kept outside the blocks, so it survives their being made and destroyed.
        QVERIFY(RootView::shown(itemWithin(last, QStringLiteral("productsTable"))));
        QVERIFY2(made({}) < 40, qPrintable(QString::number(made({}))));
    }

    // Each item's margin badge and signed profit, and a block that lost
    // money: its badge keeps the one minus sign, in red.
    void supplierReportSignsAndMargins_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("profit");
        // Sold once at 200.
        QTest::newRow("a fifth") << 160.0 << "20.0%"
                                 << "success"
                                 << "+40";
        // 200 - 160.2 leaves 39.8, a margin of 19.9 percent. It lies just below the 20 percent
        // from which the badge turns to the success colour.
        QTest::newRow("just under a fifth") << 160.2 << "19.9%"
                                            << "info"
                                            << "+39.8";
        // Sold at cost: the profit is written as "+0", and the margin badge falls to the neutral
        // colour.
        QTest::newRow("no profit") << 200.0 << "0.0%"
                                   << "textSecondary"
                                   << "+0";
        // 200 - 230 is -30, and -30 / 200 gives -15.0 percent. The margin badge stays neutral for
        // a loss as well; the red is on the block's profit.
        QTest::newRow("a loss") << 230.0 << "-15.0%"
                                << "textSecondary"
                                << "-30";
    }
    void supplierReportSignsAndMargins()
    {
        QFETCH(double, cost);
        // Only the cost changes from row to row; the supplier, the price and the single piece sold
        // stay the same.
        RootView& app = m_root.fresh(oneSupplierSale(QStringLiteral("مورد الاختبار"), cost));
        settledDashboard(app);
        QQuickItem* reports = openReports(app);
        QVERIFY(reports);
        const QString symbol = app.service<AnalyticsController>()->currencySymbol();
        QFETCH(QString, profit);
        // The reports centre's card: one sign only, a loss too.
        QCOMPARE(textWithin(reports, QStringLiteral("supplierFeatureProfit")),
                 QStringLiteral("إجمالي أرباح الموردين: ") + isolated(profit) + QLatin1Char(' ') + symbol);
        QQuickItem* page = openSupplierReport(app, reports);
        QVERIFY(page);

        QQuickItem* block = itemWithin(page, QStringLiteral("block0"));
        QVERIFY(block);
        // With one product sold once, the block's profit and the item's profit are the same
        // number, so both are compared with the same text.
        QCOMPARE(itemWithin(block, QStringLiteral("blockProfit"))->property("label").toString(),
                 isolated(profit) + QLatin1Char(' ') + symbol);
        const QColor danger = AppTheme::instance().property("danger").value<QColor>();
        // Red is for a loss alone. Both sides are truth values, so the line also fails when a
        // profit of zero or more is red.
        QCOMPARE(itemWithin(block, QStringLiteral("blockProfit"))->property("tint").value<QColor>() == danger,
                 cost > 200);

        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("blockHeader0"))));
        QQuickItem* row = itemWithin(block, QStringLiteral("itemRow0"));
        QTRY_VERIFY(RootView::shown(row));
        QCOMPARE(textWithin(row, QStringLiteral("itemProfit")), isolated(profit) + QLatin1Char(' ') + symbol);
        QFETCH(QString, margin);
        QObject* badge = within(row, QStringLiteral("itemMargin"));
        QCOMPARE(badge->property("label").toString(), isolated(margin));
        // Every sign is drawn in front of its number, "+" and "-" alike.
        const QFont font = QGuiApplication::font();
        // The reports page is still alive beneath this one, so its label can be examined although
        // another page covers it.
        QVERIFY(testsupport::signsDrawnInFront(itemWithin(reports, QStringLiteral("supplierFeatureProfit"))));
        // A badge keeps its text in a property of its own, so the text is checked together with a
        // font instead of a painted item.
        QVERIFY(testsupport::signsDrawnInFront(
            itemWithin(block, QStringLiteral("blockProfit"))->property("label").toString(), font));
        QVERIFY(testsupport::signsDrawnInFront(itemWithin(row, QStringLiteral("itemProfit"))));
        // A margin of zero or more is written without a sign, so there is only something to check
        // for a loss.
        if (margin.startsWith(QLatin1Char('-')))
            QVERIFY(testsupport::signsDrawnInFront(badge->property("label").toString(), font));
        QFETCH(QString, tint);
        // The column holds the name of a theme colour and the value is looked up here, so the
        // expected colour follows the theme.
        QCOMPARE(badge->property("tint").value<QColor>(),
                 AppTheme::instance().property(tint.toLatin1().constData()).value<QColor>());
    }

    // The card of the most profitable supplier: a short name whole and at
    // its size; a long one shrinks no further than three quarters of it and
    // is cut there with "…", inside its card.
    void topSupplierCardStaysReadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short name") << QStringLiteral("مورد النيل") << false;
        QTest::newRow("long name") << QStringLiteral("الشركة المصرية المتحدة لتوريد المواد الغذائية والمنظفات "
                                                     "ومستلزمات المحلات التجارية والسوبر ماركت بالجملة ونصف الجملة")
                                   << true;
    }
    void topSupplierCardStaysReadable()
    {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        // At a cost of 150 the only supplier earns 50, which makes it the most profitable one and
        // puts its name on the card.
        RootView& app = m_root.fresh(oneSupplierSale(name, 150));
        settledDashboard(app);
        QQuickItem* page = openSupplierReport(app, openReports(app));
        QVERIFY(page);
        QQuickItem* value = itemWithin(page, QStringLiteral("topSupplier_value"));
        QVERIFY(value);
        QTRY_COMPARE(value->property("text").toString(), name);
        QVERIFY(app.waitForLayout());
        QQuickItem* card = itemWithin(page, QStringLiteral("topSupplier"));
        // The label keeps its font size and is drawn smaller through its scale, so the size seen
        // on the screen is the product of the two.
        const qreal scale = value->scale();
        const qreal size = value->property("font").value<QFont>().pixelSize() * scale;
        // Two limits together: no smaller than three quarters, and no smaller than 12 pixels, so
        // that a small font cannot be shrunk until it is hard to read.
        QVERIFY2(scale >= 0.75 && size >= 12, qPrintable(QStringLiteral("drawn at %1 px").arg(size)));
        // Cut exactly when expected: the long name must end in "…" once it may shrink no further,
        // and the short one must not be cut at all.
        QCOMPARE(value->property("truncated").toBool(), cut);
        if (!cut)
            QCOMPARE(scale, 1.0);
        // The name drawn inside its card.
        const QRectF drawn = value->mapRectToItem(card, QRectF(0, 0, value->width(), value->height()));
        // Mapping into the card takes the scale into account, so these are the edges as drawn.
        // Half a pixel is allowed on each side for rounding.
        QVERIFY2(drawn.left() >= -0.5 && drawn.right() <= card->width() + 0.5,
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(drawn.left()).arg(drawn.right()).arg(card->width())));
        testsupport::grab(app, cut ? QStringLiteral("supplier-card-long-name") : QStringLiteral("supplier-card"));
    }

    // The comparison badges: a fall of 12.6% reads "13%" in red with a
    // falling arrow, no change reads "0%" in green with a rising one, and a
    // figure that was 0 before and is 0 now has no badge.
    void comparisonBadgesRoundAndColour()
    {
        RootView::Options options;
        options.size = {1280, 720};
        options.beforeFirstScreen = [](RootView& app) {
            const auto product = [&app](const QString& name, double price, double cost) {
                ProductModel p;
                p.name = name;
                p.price = price;
                p.costPrice = cost;
                p.stock = 50;
                return storeProduct(app, p);
            };
            // Sales 874 today against 1,000 yesterday, a profit of 500 on both.
            const QDateTime now = QDateTime::currentDateTime();
            // 874 - 374 leaves 500, the same as 1,000 - 500 on the day before. Sales therefore
            // change while the profit does not.
            sell(app, now, codes::kPaymentCash, std::nullopt, {{product(QStringLiteral("اليوم"), 874, 374), 1}});
            sell(app, now.addDays(-1), codes::kPaymentCash, std::nullopt,
                 {{product(QStringLiteral("أمس"), 1000, 500), 1}});
        };
        RootView& app = m_root.fresh(options);
        settledDashboard(app);
        QQuickItem* page = openReports(app);
        QVERIFY(page);
        // The badges need a period that can be compared; today is compared with yesterday.
        app.click(itemWithin(page, QStringLiteral("chip_today")));
        settleAnalytics(app);
        auto* analytics = app.service<AnalyticsController>();
        QCOMPARE(analytics->totalSales(), 874.0);

        const QColor success = AppTheme::instance().property("success").value<QColor>();
        const QColor danger = AppTheme::instance().property("danger").value<QColor>();
        struct Expected {
            const char* card;
            QString text;
            QColor tint;
        };
        // Sales went from 1,000 to 874: (874 - 1,000) / 1,000 is -12.6 percent, rounded to "13%".
        // Both sales were paid in cash, so the cash card changes by the same amount. No change at
        // all counts as good and takes the success colour.
        for (const Expected& e : {Expected{"stat_totalSales", QStringLiteral("13%"), danger},
                                  Expected{"stat_cashSales", QStringLiteral("13%"), danger},
                                  Expected{"stat_profit", QStringLiteral("0%"), success}}) {
            QQuickItem* badge = itemWithin(page, QLatin1String(e.card) + QStringLiteral("_badge"));
            QVERIFY2(RootView::shown(badge), e.card);
            QCOMPARE(textWithin(badge, QStringLiteral("badgeText")), e.text);
            QCOMPARE(badge->property("tint").value<QColor>(), e.tint);
        }
        // Nothing was sold on credit on either day. A change from 0 to 0 has no percentage, so the
        // card goes without a badge.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("stat_creditSales_badge"))));
    }

    // The search narrows the blocks but not the report's totals; a block
    // kept for its products shows only those. Open-all counts only what is
    // listed.
    void supplierSearchSortAndOpenAll()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openSupplierReport(app, openReports(app));
        auto* analytics = app.service<AnalyticsController>();
        // Read before the search, as the figure that must not change.
        const double totalSales = analytics->totalSupplierReportSales();
        // All three blocks are opened first, so the search later lists a block that is already
        // open.
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("expandAllButton"))));
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("طي الكل"));

        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("supplierSearchField"))));
        // Typed key by key into the field that the tap has focused. The query reaches the
        // controller a little later, hence the waits below.
        app.type(QStringLiteral("عصير"));
        QTRY_COMPARE(analytics->supplierSearchQuery(), QStringLiteral("عصير"));
        QTRY_COMPARE(shownRows(page, QStringLiteral("block")), 1);
        QCOMPARE(analytics->filteredSupplierSalesGroups()->count(), 1);
        // The totals describe the period and not the list, so three blocks narrowed to one leave
        // both the controller's figure and the card as they were.
        QCOMPARE(analytics->totalSupplierReportSales(), totalSales);
        QCOMPARE(textWithin(page, QStringLiteral("totalSales_value")), money(totalSales, analytics->currencySymbol()));
        QQuickItem* block = itemWithin(page, QStringLiteral("block0"));
        QCOMPARE(textWithin(block, QStringLiteral("supplierName")), QStringLiteral("مؤسسة النور"));
        QCOMPARE(shownRows(block, QStringLiteral("itemRow")), 1);
        QCOMPARE(textWithin(itemWithin(block, QStringLiteral("itemRow0")), QStringLiteral("itemName")),
                 QStringLiteral("عصير برتقال"));
        // The one listed block was opened before: all listed are open.
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("طي الكل"));

        // Sort by name: the block without a supplier stays last.
        analytics->setSupplierSearchQuery(QString());
        // Clearing the query brings the other blocks back. They have to be there before the order
        // is checked.
        QTRY_COMPARE(shownRows(page, QStringLiteral("block")), 3);
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("sortButton"))));
        QTRY_VERIFY(app.shown("sort_name"));
        app.click(QStringLiteral("sort_name"));
        QCOMPARE(analytics->supplierSortBy(), QStringLiteral("name"));
        QCOMPARE(textWithin(page, QStringLiteral("sortButton")), QStringLiteral("اسم المورد (أبجدي)"));
        const SupplierGroupListModel* groups = analytics->filteredSupplierSalesGroups();
        // Only the first two blocks are compared by name. The third has no supplier and is held
        // last whatever its name would sort as.
        QVERIFY(groups->items().at(0).supplierName < groups->items().at(1).supplierName);
        QCOMPARE(textWithin(itemWithin(page, QStringLiteral("block2")), QStringLiteral("supplierName")),
                 SupplierSalesReportGroup::kNoSupplierName);
    }

    // After "توسيع الكل", blocks listed by a search that were not opened
    // turn the label back, even when as many keys are open as blocks show.
    void openAllComparesTheListedBlocks()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openSupplierReport(app, openReports(app));
        auto* analytics = app.service<AnalyticsController>();
        // Open only the first block (a supplier's), then list only the block
        // without a supplier.
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("blockHeader0"))));
        // Only the tea matches, and it has no supplier: the one block listed now is not the one
        // that was opened.
        analytics->setSupplierSearchQuery(QStringLiteral("شاي"));
        QTRY_COMPARE(analytics->filteredSupplierSalesGroups()->count(), 1);
        QCOMPARE(analytics->filteredSupplierSalesGroups()->items().first().supplierName,
                 SupplierSalesReportGroup::kNoSupplierName);
        // One block is open and one is listed, but they are different blocks. A comparison of the
        // two counts would say that all are open; the label has to look at which ones.
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("توسيع الكل"));
        app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("expandAllButton"))));
        // After the tap the listed block is open too, so the label may change.
        QVERIFY(
            RootView::shown(itemWithin(itemWithin(page, QStringLiteral("block0")), QStringLiteral("productsTable"))));
        QCOMPARE(textWithin(page, QStringLiteral("expandAllButton")), QStringLiteral("طي الكل"));
    }

    // A period with no sale: the message, zeros and no top supplier; the
    // chips of this page reload the report.
    void supplierReportEmptyPeriod()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        QQuickItem* page = openSupplierReport(app, openReports(app));
        auto* analytics = app.service<AnalyticsController>();
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("emptyMessage"))));
        // Nothing was sold in January 2020.
        analytics->chooseMonth(QDateTime(QDate(2020, 1, 15), QTime(12, 0)));
        // The period was set on the controller, so the page has to follow a load it did not start
        // itself.
        settleAnalytics(app);
        QVERIFY(RootView::shown(itemWithin(page, QStringLiteral("emptyMessage"))));
        // The message takes the place of the list; the cards above stay and show zeros.
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("supplierBlocks"))));
        QCOMPARE(textWithin(page, QStringLiteral("totalQuantity_value")), QStringLiteral("0 قطعة"));
        QCOMPARE(textWithin(page, QStringLiteral("topSupplier_value")), QStringLiteral("لا يوجد"));
        // The chips follow the controller's filter, so the month chip is selected although nobody
        // has tapped it.
        QVERIFY(itemWithin(page, QStringLiteral("chip_month"))->property("selected").toBool());
        // Today has sales in this shop, so the message must give way to the blocks again.
        app.click(itemWithin(page, QStringLiteral("chip_today")));
        settleAnalytics(app);
        QCOMPARE(analytics->activeFilter(), QStringLiteral("today"));
        QVERIFY(!RootView::shown(itemWithin(page, QStringLiteral("emptyMessage"))));
        QCOMPARE(textWithin(page, QStringLiteral("totalSales_value")),
                 money(analytics->totalSupplierReportSales(), analytics->currencySymbol()));
    }

    // Opened alone, the report registers the controller and disposes it.
    void supplierReportAloneOwnsItsController()
    {
        RootView& app = m_root.fresh(shop());
        settledDashboard(app);
        auto& registry = ServiceRegistry::instance();
        // Opened by its full address with no reports centre beneath it. Nobody has made the
        // controller, so the page has to do it.
        QQuickItem* page =
            app.openPage(QStringLiteral("qrc:/Mervato/presentation/reports/SupplierProductsSalesReportView.qml"));
        QVERIFY(page);
        settleAnalytics(app);
        QVERIFY(registry.hasInstanceName(QStringLiteral("AnalyticsController")));
        // The page on its own loads the same report: two suppliers and the block without one.
        QCOMPARE(app.service<AnalyticsController>()->filteredSupplierSalesGroups()->count(), 3);
        app.click(itemWithin(page, QStringLiteral("exportButton")));
        // The main screen, this report and the preview of its document.
        QTRY_COMPARE(app.pageDepth(), 3);
        // Closes the preview and the report in one go. The controller must go with the page that
        // made it, even though another page was above it.
        app.closeAll();
        QTRY_VERIFY(!registry.hasInstanceName(QStringLiteral("AnalyticsController")));
    }
};

// ---- screenshots -----------------------------------------------------------------------------------

int showScreen(const QString& which)
{
    RootView::Options options;
    options.dark = qgetenv("MERVATO_REPORTS_DARK") == "1";
    // The size used unless the variable below gives another. A value that is not two positive
    // numbers is ignored, and this one stays.
    options.size = QSize(1366, 768);
    // MERVATO_REPORTS_SIZE=<width>x<height> sets the window's size.
    if (const QStringList size = qEnvironmentVariable("MERVATO_REPORTS_SIZE").split(QLatin1Char('x'));
        size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        options.size = QSize(size[0].toInt(), size[1].toInt());
    // A given database decides the content by itself: the sample shop is then not written, and the
    // variable for an empty shop makes no difference.
    const QString database = qEnvironmentVariable("MERVATO_REPORTS_DB");
    if (!database.isEmpty()) {
        // The copy has to be in place before the data service opens its database, so it is made
        // from the earlier hook and not from beforeFirstScreen. Working on a copy leaves the given
        // file untouched.
        options.registerFirst = [database](RootView& app) {
            const QString target = app.home() + QStringLiteral("/Documents/mervato.db.sqlite");
            // QFile::copy does not overwrite, so a database already at the target would make it
            // fail.
            QFile::remove(target);
            if (!QFile::copy(database, target))
                qFatal("cannot copy %s", qPrintable(database));
        };
    } else if (qgetenv("MERVATO_REPORTS_EMPTY") != "1") {
        // The same shop the cases use, so the screenshots show the state they check.
        options.beforeFirstScreen = [](RootView& app) { fillShop(app); };
    }
    RootView app(options);
    // Waits for the first figures, so the tiles are ready to be tapped. A name that matches none
    // of the branches below leaves the dashboard as it started, with its amounts hidden.
    settledDashboard(app);
    if (which == QLatin1String("dashboard-open")) {
        app.service<DashboardController>()->setHideSummary(false);
        app.service<DashboardController>()->setHideOverview(false);
    } else if (which == QLatin1String("reports") || which == QLatin1String("supplier")) {
        // The supplier report is reached through the reports centre, so both names start with the
        // same step.
        QQuickItem* reports = openReports(app);
        if (which == QLatin1String("supplier")) {
            QQuickItem* page = openSupplierReport(app, reports);
            app.click(scrolledIntoView(app, itemWithin(page, QStringLiteral("blockHeader0"))));
        }
    }
    // MERVATO_REPORTS_SCROLL=<pixels> scrolls the page shown that far down.
    if (qEnvironmentVariableIsSet("MERVATO_REPORTS_SCROLL")) {
        // Each of the three screens names its scrolling area differently. The names are tried in
        // turn, and only the one found visible on the page in front is moved.
        for (const char* name : {"dashboardScroll", "reportsScroll", "supplierReportScroll"}) {
            if (QQuickItem* flick = itemWithin(app.currentPage(), QLatin1String(name)); flick && flick->isVisible())
                flick->setProperty("contentY", qEnvironmentVariableIntValue("MERVATO_REPORTS_SCROLL"));
        }
    }
    // Runs until the window is closed. The root view is a local of this function, so it must not
    // return earlier.
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    // Comes before everything else, so the program under test writes its settings and its database
    // to folders of its own and not to those of the person running it.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Fonts are sized for 96 dots per inch whatever the screen reports, so measured widths, cut
    // names and screenshots do not depend on the monitor.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Its mere presence chooses the window instead of the tests. An unattended run must leave it
    // unset, since the program would otherwise wait for someone to close the window.
    if (qEnvironmentVariableIsSet("MERVATO_REPORTS_SHOW"))
        return showScreen(QString::fromUtf8(qgetenv("MERVATO_REPORTS_SHOW")));
    TestReportViews tc;
    // Lets the test library find files relative to this source file when the program is run from
    // another folder.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_report_views.moc"
