// The purchases screens in the program's root view, on a fresh database: the
// purchases history (figures, search, quick filters and their pickers, the
// two tabs, cancel and archive, the supplier picker), the invoice sheet of
// a purchase (its rows by the purchase's state, the line return dialog, the
// full return asked after a pause, edit, the thermal wait) and the purchase
// entry sheet (search, barcode, quantity dialog, cart edits, checkout with
// its refusals, the new-product form, the dialog after a save). Any QML
// warning fails a test.
//
// With MERVATO_PURCHASES_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "history", "returned",
// "invoice", "returned-invoice", "month", "year", "picker", "entry",
// "entry-cart", "entry-checkout", "quantity", "new-product", "line-return",
// "saved"; MERVATO_PURCHASES_DARK=1 starts it dark.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/number_reader.h"
#include "presentation/people/people_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchase_entry.h"
#include "presentation/purchases/purchases_controller.h"
#include "purchase_screen_helpers.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/data/ops_purchases.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>

using namespace mervato;
using testsupport::call;
using testsupport::RootView;
using namespace purchasescreens;

namespace {

// What fillShop puts into the database, kept so that the cases can name its records. The models
// hold the values they were added with; the purchases recorded after them may change stock and
// cost in the table, so a case that needs the present figures reads them again with storedProduct.
// The purchase fields are row ids.
struct Shop {
    PersonModel nile; // "شركة النيل"
    PersonModel amal; // "مؤسسة الأمل"
    ProductModel sugar; // 20 at 50
    ProductModel rice; // 0 at 45
    ProductModel tea; // 100 at 40, barcode 6221000123
    qint64 partial = 0; // sugar 10 + rice 10 at 50, discount 100: total 900, 300 paid, "P-1"
    qint64 cash = 0; // sugar 2 at 55: 110 paid
    // Tea 2 at 40 on credit, nothing paid, number "R-9", three days old and marked as returned, so
    // it belongs to the second tab of the history.
    qint64 returned = 0;
    // Tea 1 at 40 on credit, nothing paid, number "X-2", two days old and marked as deleted. The
    // history lists it on the second tab because showing deleted transactions is switched on for
    // the shop.
    qint64 archived = 0;
};

// Written at the end of fillShop, so it is replaced at each start that uses shop(). A case that
// starts with other options, such as emptyHistory, must not read it: it would still hold the ids
// of an earlier case's database.
Shop g_shop;

// The database service of the running root view. It is asked for at each use and not kept, because
// each case starts the program again.
DatabaseService* database(RootView& app)
{
    return app.service<DatabaseService>();
}

// Stores a supplier and waits for the write. The new row's id goes into the returned model,
// because the cases dereference it later, for instance as *g_shop.nile.id.
PersonModel addSupplier(RootView& app, const QString& name)
{
    PersonModel p;
    p.name = name;
    p.type = codes::kSupplier;
    p.id = testsupport::doneValue(QCoro::waitFor(database(app)->addPerson(p)));
    return p;
}

// Stores a product and returns it with its id. The parameter is a copy, so the id can be written
// into it. A refused write ends the whole program with qFatal: the function returns a value, so
// QVERIFY cannot be used here, and no case could go on with half a shop.
ProductModel addProduct(RootView& app, ProductModel p)
{
    const WriteResult<void> written = QCoro::waitFor(database(app)->upsertProduct(p));
    if (!written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    // The write's result carries no value, so the id is looked up by name. With several products
    // of one name the highest id is taken, which is the row added last.
    p.id = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
               .toLongLong();
    return p;
}

// Reads the product from the database and not from a model on screen, so a check on it proves what
// was really written. An unknown id gives an empty model, and the comparison in the case then
// fails instead of the program crashing.
ProductModel storedProduct(RootView& app, qint64 id)
{
    const QList<ProductModel> all = QCoro::waitFor(database(app)->getProductsByIds({id}));
    return all.isEmpty() ? ProductModel{} : all.first();
}

// One line of a purchase with the fields the cases care about. The sale price is 70 for every
// line, also for rice and tea; the product that belongs to the line is handed to buy beside it.
PurchaseItemModel line(const QString& name, double quantity, double cost)
{
    PurchaseItemModel item;
    item.productName = name;
    item.quantity = quantity;
    item.costPrice = cost;
    item.salePrice = 70;
    return item;
}

// Records a purchase straight through the database service, without a screen, and returns its id.
// Nothing is worked out here: total must already be the sum of the lines less the discount, as in
// 10 x 50 + 10 x 50 - 100 = 900 for the partial purchase. The result is dereferenced, so a stored
// purchase must have an id.
qint64 buy(RootView& app, const PersonModel& supplier, double total, double discount, double paid, const QString& type,
           QList<dataops::PurchaseLine> lines, std::optional<QString> number = std::nullopt,
           const QDateTime& when = QDateTime::currentDateTime())
{
    PurchaseModel header;
    header.date = when;
    header.total = total;
    header.discount = discount;
    header.amountPaid = paid;
    // The number of lines, not of pieces: the partial purchase has 2 here although it buys 20
    // pieces.
    header.itemsCount = lines.size();
    header.supplierId = supplier.id;
    header.invoiceNumber = number;
    header.paymentType = type;
    return *testsupport::doneValue(QCoro::waitFor(database(app)->recordPurchase(header, lines))).purchase.id;
}

// Fills the empty database. The order matters: suppliers and products come first because the
// purchases need their ids, then the purchases, then the marks on two of them, and g_shop last,
// once every id is known.
void fillShop(RootView& app)
{
    Shop s;
    s.nile = addSupplier(app, QStringLiteral("شركة النيل"));
    s.amal = addSupplier(app, QStringLiteral("مؤسسة الأمل"));
    s.sugar = addProduct(app,
                         {.name = QStringLiteral("سكر"),
                          .price = 70,
                          .costPrice = 50,
                          .stock = 20,
                          .category = QStringLiteral("بقالة"),
                          .unit = QStringLiteral("كيلو")});
    s.rice = addProduct(app, {.name = QStringLiteral("أرز"), .price = 65, .costPrice = 45, .stock = 0});
    s.tea = addProduct(app,
                       {.name = QStringLiteral("شاي"),
                        .price = 60,
                        .costPrice = 40,
                        .stock = 100,
                        .category = QStringLiteral("مشروبات"),
                        .unit = QStringLiteral("علبة"),
                        .barcode = QStringLiteral("6221000123")});
    // Read once, so that the four dates below keep their distances to each other.
    const QDateTime now = QDateTime::currentDateTime();
    // A minute old, which makes it the newest of the four and so the first card of the history. It
    // is the one purchase with a discount and with a part still unpaid, 900 - 300 = 600, which the
    // invoice and line return cases rely on.
    s.partial = buy(app, s.nile, 900, 100, 300, codes::kPaymentPartial,
                    {{line(QStringLiteral("سكر"), 10, 50), s.sugar}, {line(QStringLiteral("أرز"), 10, 50), s.rice}},
                    QStringLiteral("P-1"), now.addSecs(-60));
    // Forty days back, so it can never fall under the filter for today, and it stands second in
    // the list. It is recorded without an invoice number on purpose: its card has to show the row
    // id instead.
    s.cash = buy(app, s.amal, 110, 0, 110, codes::kPaymentCash, {{line(QStringLiteral("سكر"), 2, 55), s.sugar}},
                 std::nullopt, now.addDays(-40));
    s.returned = buy(app, s.nile, 80, 0, 0, codes::kPaymentCredit, {{line(QStringLiteral("شاي"), 2, 40), s.tea}},
                     QStringLiteral("R-9"), now.addDays(-3));
    s.archived = buy(app, s.amal, 40, 0, 0, codes::kPaymentCredit, {{line(QStringLiteral("شاي"), 1, 40), s.tea}},
                     QStringLiteral("X-2"), now.addDays(-2));
    // The marks are written directly into the table and not through the service's own return and
    // cancel, which keeps the setup independent of the actions that other cases test.
    app.exec(QStringLiteral("UPDATE purchases SET is_return = 1 WHERE id = ?"), {s.returned});
    app.exec(QStringLiteral("UPDATE purchases SET is_deleted = 1 WHERE id = ?"), {s.archived});
    app.exec(QStringLiteral("UPDATE system_settings SET value = 'true' WHERE key = 'showDeletedTransactions'"));
    g_shop = s;
}

// Start options for a root view with the filled shop. The filling is handed over as a hook that
// runs before the first screen, so the records are there when the screens load. The setting for
// deleted transactions is also set through SettingsService, beside the row that fillShop writes.
RootView::Options shop(bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [](RootView& app) {
                fillShop(app);
                app.service<SettingsService>()->toggleShowDeletedTransactions(true);
            }};
}

// Waits until the purchases and people controllers have loaded. A QVERIFY in a helper leaves only
// the helper: the failure is recorded, but the calling case runs on to its next check.
void settleLoads(RootView& app)
{
    // The inner parentheses are needed: without them the preprocessor would split the macro's
    // argument at the comma between the two template arguments.
    QVERIFY((testsupport::loaded<PurchasesController, PeopleController>(app)));
}

// Opens the purchases history and waits for its data. The page is returned as it came, so the
// caller has to check it for null.
QQuickItem* openHistory(RootView& app)
{
    QQuickItem* page = app.openPage(QStringLiteral("PurchasesView"));
    settleLoads(app);
    return page;
}

// The purchase as the database holds it. The result is dereferenced unchecked, so the id must
// exist. Cancelled purchases are found as well: cancelAndArchiveFromTheCard polls this until
// isDeleted is set.
PurchaseModel storedPurchase(RootView& app, qint64 id)
{
    return *QCoro::waitFor(database(app)->getPurchase(id));
}

// The purchase as the controller holds it, which is what a card on the screen was made from. All
// purchases are searched, not just those of one tab, so returned and archived ones are found too.
// A missing id ends the program, since there is no sensible value to return; the last return is
// never reached.
PurchaseModel listed(RootView& app, qint64 id)
{
    auto* purchases = app.service<PurchasesController>();
    for (const PurchaseModel& p : purchases->allPurchases())
        if (p.id == id)
            return p;
    qFatal("purchase %lld is not listed", id);
    return {};
}

// The screen's function that opens the invoice sheet, as a tap on a card.
QObject* openInvoice(RootView& app, QQuickItem* view, qint64 id)
{
    // Stays null when the method cannot be called by that name and signature, and the check below
    // then turns this into a null result instead of a crash.
    QObject* sheet = nullptr;
    QMetaObject::invokeMethod(view, "_showInvoiceDetails", Q_RETURN_ARG(QObject*, sheet),
                              Q_ARG(mervato::PurchaseModel, listed(app, id)));
    // Waits up to three seconds for the sheet to say it is opened, so that presses made by the
    // caller do not land while it is still coming in.
    if (!sheet || !QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 3000))
        return nullptr;
    settleLoads(app);
    return sheet;
}

// The purchase entry sheet for a supplier, opened as a screen opens it.
QObject* openEntry(RootView& app, const PersonModel& supplier, std::optional<qint64> purchaseId = std::nullopt)
{
    // Without a purchase id the sheet starts a new purchase; with one it would edit that purchase.
    // The cases here reach editing through the invoice sheet's button instead, as a user does.
    QObject* sheet = QCoro::waitFor(PurchaseEntry::instance().openTask(app.currentPage(), supplier, purchaseId));
    if (!sheet || !QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 3000))
        return nullptr;
    // An opened sheet may still be loading its products. Cases call filteredProducts()->at(0)
    // right after this returns, so the wait belongs here; without it they could index into an
    // empty list.
    auto* model = sheet->property("model").value<NewPurchaseSheetModel*>();
    if (!model || !QTest::qWaitFor([model] { return !model->isLoading(); }, 5000))
        return nullptr;
    return sheet;
}

// Null goes in and null comes out, so modelOf(openEntry(...)) can be written in one go and a
// single QVERIFY on the model also covers a sheet that did not open.
NewPurchaseSheetModel* modelOf(QObject* sheet)
{
    return sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
}

} // namespace

// The cases of the purchases screens. Each starts a fresh root view, mostly on the shop, opens a
// page or sheet, drives it by the object names of its controls, and then checks three places as
// needed: the controls' properties, the controller or sheet model, and the database rows. Results
// that arrive through the event loop are polled with QTRY macros; things that must already hold
// are compared at once.
class TestPurchaseViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after each case and after each data row, also when the case failed
    // halfway, so dialogs left open by a failure go away with the view.
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // The snackbar is one object for the whole program and outlives a root view. A notice left
    // from the case before would satisfy the next QTRY_COMPARE on notice() before anything had
    // happened.
    void init() { AppSnackbar::instance().dismiss(); }

    // ---- history ------------------------------------------------------------------------------
    void historyShowsThePurchases_data()
    {
        // The same checks run in both themes. Texts and figures do not differ between them; the
        // dark row is there to build the screen in its second set of colours.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Walks through the history from top to bottom: the list and its figures, the cards, the
    // second tab, then the search. The order counts, since each step starts from the tab and the
    // search text that the step before has left.
    void historyShowsThePurchases()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openHistory(app));
        auto* purchases = app.service<PurchasesController>();
        // Four purchases are stored, but the returned and the archived one belong to the second
        // tab, which leaves the partial and the cash purchase here.
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 2);
        QCOMPARE(textOf(app, "purchasesTitle"), QStringLiteral("سجل المشتريات"));
        // Figures over the live purchases only: 900 + 110, of which 600 owed.
        QCOMPARE(child(app.item("stat_total"), QStringLiteral("statValue"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("1,010")));
        QCOMPARE(child(app.item("stat_credit"), QStringLiteral("statValue"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("600")));
        // The cash figure is the cash purchase alone. The 300 paid on the partial purchase is not
        // part of it, else this would read 410.
        QCOMPARE(child(app.item("stat_cash"), QStringLiteral("statValue"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("110")));
        // The newest first: the partial purchase with its number, supplier and discount.
        QQuickItem* first = app.item("purchaseCard_0");
        // Checked for null before its children are looked up. Later lookups by index rely on the
        // same order, newest first.
        QVERIFY(first);
        QCOMPARE(child(first, QStringLiteral("cardTitle"))->property("text").toString(),
                 QStringLiteral("فاتورة شراء P-1"));
        QCOMPARE(child(first, QStringLiteral("cardSupplier"))->property("text").toString(),
                 QStringLiteral("شركة النيل"));
        QCOMPARE(child(first, QStringLiteral("cardDiscount"))->property("text").toString(), QStringLiteral("خصم: 100"));
        QVERIFY(RootView::shown(child(first, QStringLiteral("deletePurchaseButton"))));
        // Without an invoice number the id stands in the title.
        QCOMPARE(child(app.item("purchaseCard_1"), QStringLiteral("cardTitle"))->property("text").toString(),
                 QStringLiteral("فاتورة شراء %1").arg(g_shop.cash));

        // The second tab: the archived one struck, without delete; the
        // returned one with it.
        press(app, QStringLiteral("tabReturned"));
        // The list of the second tab has to be in sight before its cards are looked up, because a
        // card exists only once the list has made it.
        QTRY_VERIFY(app.shown("returnedList"));
        QCOMPARE(app.item("returnedList")->property("count").toInt(), 2);
        QCOMPARE(purchases->returnedPurchases().size(), 2);
        QQuickItem* archivedCard = nullptr;
        QQuickItem* returnedCard = nullptr;
        // The two cards are told apart by their isDeleted property and not by their place, so the
        // check does not depend on how the second tab sorts them.
        for (int i = 0; i < 2; ++i) {
            QQuickItem* card = nullptr;
            card = child(app.item("returnedList"), QStringLiteral("purchaseCard_%1").arg(i));
            QVERIFY(card);
            if (card->property("isDeleted").toBool())
                archivedCard = card;
            else
                returnedCard = card;
        }
        // Fails also when both cards carry the same mark: the second would overwrite the first in
        // one pointer, and the other would still be null.
        QVERIFY(archivedCard && returnedCard);
        QCOMPARE(child(archivedCard, QStringLiteral("cardTitle"))->property("text").toString(),
                 QStringLiteral("[ملغاة] فاتورة شراء X-2"));
        QVERIFY(!RootView::shown(child(archivedCard, QStringLiteral("deletePurchaseButton"))));
        QVERIFY(RootView::shown(child(archivedCard, QStringLiteral("archivedMark"))));
        QVERIFY(RootView::shown(child(returnedCard, QStringLiteral("deletePurchaseButton"))));

        // A search that matches nothing shows the first tab's empty state.
        press(app, QStringLiteral("tabActive"));
        // The search is typed as keys, so the field needs the focus first. This also proves the
        // way from the field to the controller; further down the text is set on the controller to
        // prove the way back.
        app.item("purchasesSearchField")->forceActiveFocus();
        app.type(QStringLiteral("zzz"));
        QTRY_COMPARE(purchases->searchQuery(), QStringLiteral("zzz"));
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 0);
        // The figures follow the search and not only the list: with nothing found the total drops
        // from 1010 to 0.
        QTRY_COMPARE(purchases->totalPurchases(), 0.0);
        // The supplier's name finds its purchases.
        purchases->setSearchQuery(QStringLiteral("النيل"));
        // One and not two: this supplier also has the returned purchase, but that one is on the
        // other tab and is not counted in this list.
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 1);
        QCOMPARE(app.item("purchasesSearchField")->property("text").toString(), QStringLiteral("النيل"));
        // The field's clear button empties the search and lists them all again.
        press(app, child(app.item("purchasesSearchField"), QStringLiteral("fieldClearButton")));
        QTRY_COMPARE(purchases->searchQuery(), QString());
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 2);
        // With an empty field there is nothing to clear, so its button must be gone again.
        QVERIFY(!RootView::shown(child(app.item("purchasesSearchField"), QStringLiteral("fieldClearButton"))));
    }

    // The history on a database without purchases or suppliers. The root view is started without
    // shop(), so g_shop must not be used here.
    void emptyHistory()
    {
        // Reached from the dashboard's tile.
        RootView& app = m_root.fresh();
        // Taken before the press, so the check below proves that exactly one page was laid on top
        // of the dashboard.
        const int depth = app.pageDepth();
        QTRY_VERIFY(app.shown("module_purchases"));
        press(app, QStringLiteral("module_purchases"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        settleLoads(app);
        QCOMPARE(textOf(app, "purchasesTitle"), QStringLiteral("سجل المشتريات"));
        QTRY_VERIFY(app.shown("emptyState"));
        QCOMPARE(app.item("activeList")->property("count").toInt(), 0);
        // The supplier picker without suppliers.
        QObject* picker = call(app.currentPage(), "_showAddPurchaseDialog");
        QVERIFY(picker);
        // The text for a missing supplier is awaited before the count is read, so that 0 means no
        // suppliers and not a list that has yet to load.
        QTRY_VERIFY(app.shown("noSuppliers"));
        QCOMPARE(app.item("supplierList")->property("count").toInt(), 0);
        press(app, QStringLiteral("cancelPickerButton"));
        QTRY_VERIFY(!app.topDialog());
    }

    // Goes through the quick filters in one run. Each picker has to be closed before the next
    // press, as a dialog still open would take the click. For every filter both the type and the
    // key are checked, because they differ: the chip "today" sets the type "day".
    void quickFiltersAndPickers()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        auto* purchases = app.service<PurchasesController>();
        QVERIFY(!app.shown("activeFilterLine"));

        // "اليوم": one purchase today, the line tells the day.
        press(app, QStringLiteral("filter_today"));
        QTRY_COMPARE(purchases->filterType(), QStringLiteral("day"));
        QCOMPARE(purchases->activeFilterKey(), QStringLiteral("today"));
        QTRY_VERIFY(app.shown("activeFilterLine"));
        const QDate today = QDate::currentDate();
        QCOMPARE(textOf(app, "activeFilterLabel"),
                 QStringLiteral("عرض مشتريات يوم %1/%2/%3").arg(today.day()).arg(today.month()).arg(today.year()));
        // Only the partial purchase is from today; the cash purchase is forty days old and drops
        // out.
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 1);
        // "إلغاء" shows everything again.
        press(app, QStringLiteral("clearFilterButton"));
        QTRY_COMPARE(purchases->filterType(), QStringLiteral("all"));
        QTRY_VERIFY(!app.shown("activeFilterLine"));

        // The month picker (the kit's, in a sheet): the current month chosen,
        // later months closed, the year's arrow forward closed; the button
        // applies the month.
        press(app, QStringLiteral("filter_pick_month"));
        QTRY_VERIFY(app.shown("showMonthButton"));
        QQuickItem* months = app.item(QStringLiteral("monthPicker"));
        QVERIFY(months);
        QCOMPARE(months->property("shownYear").toInt(), today.year());
        QCOMPARE(months->property("selectedMonth").toInt(), today.month());
        // The arrows are looked up inside the month picker and not in the whole window, since
        // their names are general ones that other controls may carry as well.
        QQuickItem* back = months->findChild<QQuickItem*>(QStringLiteral("previousButton"));
        QQuickItem* forward = months->findChild<QQuickItem*>(QStringLiteral("nextButton"));
        QVERIFY(back && forward);
        QVERIFY(!forward->isEnabled());
        // The list starts at 0 and months at 1, so month m stands at m - 1. In May, for example,
        // entries 0 to 4 are true and 5 to 11 false.
        const QVariantList allowed = months->property("allowed").toList();
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(allowed.at(m - 1).toBool(), m <= today.month());
        press(app, back);
        QTRY_COMPARE(months->property("shownYear").toInt(), today.year() - 1);
        // December of last year is past whatever today's date is, so it can be chosen on any day
        // the test runs.
        press(app, QStringLiteral("month_12"));
        QTRY_COMPARE(textOf(app, "showMonthButton"), QStringLiteral("عرض ديسمبر %1").arg(today.year() - 1));
        // The chosen month stays chosen across the years, even in this year
        // where it may lie ahead.
        press(app, forward);
        QTRY_COMPARE(months->property("shownYear").toInt(), today.year());
        QTRY_COMPARE(textOf(app, "showMonthButton"), QStringLiteral("عرض ديسمبر %1").arg(today.year()));
        press(app, back);
        QTRY_COMPARE(textOf(app, "showMonthButton"), QStringLiteral("عرض ديسمبر %1").arg(today.year() - 1));
        press(app, QStringLiteral("showMonthButton"));
        QTRY_COMPARE(purchases->filterType(), QStringLiteral("month"));
        // A month is kept as its first day: December of last year becomes the 1st of December, and
        // the filter type says that the whole month is meant.
        QCOMPARE(*purchases->selectedDate(), QDate(today.year() - 1, 12, 1));
        QCOMPARE(purchases->activeFilterKey(), QStringLiteral("pick_month"));
        QTRY_VERIFY(!app.topDialog());

        // The year picker: this year and the five before.
        press(app, QStringLiteral("filter_pick_year"));
        // Six years are offered. The two checks for absence pin both ends of the list: neither the
        // sixth year back nor next year may be there.
        QTRY_VERIFY(app.shown(QStringLiteral("year_%1").arg(today.year() - 5)));
        QVERIFY(app.item(QStringLiteral("year_%1").arg(today.year())));
        QVERIFY(!app.item(QStringLiteral("year_%1").arg(today.year() - 6)));
        QVERIFY(!app.item(QStringLiteral("year_%1").arg(today.year() + 1)));
        press(app, QStringLiteral("year_%1").arg(today.year() - 2));
        QTRY_COMPARE(purchases->filterType(), QStringLiteral("year"));
        QCOMPARE(purchases->activeFilterKey(), QStringLiteral("pick_year"));
        QCOMPARE(textOf(app, "activeFilterLabel"), QStringLiteral("عرض مشتريات سنة %1").arg(today.year() - 2));
        QTRY_VERIFY(!app.topDialog());

        // The range picker opens; cancelled, it changes nothing.
        press(app, QStringLiteral("filter_custom_range"));
        QTRY_VERIFY(app.topDialog());
        press(app, QStringLiteral("cancelButton"));
        QTRY_VERIFY(!app.topDialog());
        // The cancelled picker is gone before the next one opens: its
        // buttons carry the same names.
        QTRY_VERIFY(!app.item(QStringLiteral("confirmButton")));
        // The year chosen before must still be in force, which shows that cancelling neither
        // clears nor replaces a filter.
        QCOMPARE(purchases->filterType(), QStringLiteral("year"));

        // A range chosen in the picker: from the 1st to the 28th of this
        // month, both whole days; the picker opens again on that range.
        press(app, QStringLiteral("filter_custom_range"));
        QTRY_VERIFY(app.topDialog());
        // Held in a QPointer because the button dies with its dialog. The wait below tests the
        // pointer together with the property, so a dialog that vanished gives a failure and not a
        // read of freed memory.
        QPointer<QQuickItem> confirm = app.item(QStringLiteral("confirmButton"));
        QVERIFY(confirm);
        // Nothing is chosen yet, so a range cannot be confirmed; it takes both a first and a last
        // day.
        QVERIFY(!confirm->isEnabled());
        press(app, QStringLiteral("day_1"));
        // The 28th exists in every month, February included, so the test gives the same result all
        // year round.
        press(app, QStringLiteral("day_28"));
        QTRY_VERIFY(confirm && confirm->isEnabled());
        press(app, confirm);
        QTRY_COMPARE(purchases->filterType(), QStringLiteral("custom_range"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(purchases->selectedDateRange()->start, QDate(today.year(), today.month(), 1));
        QCOMPARE(purchases->selectedDateRange()->end, QDate(today.year(), today.month(), 28));
        // A range and a single date exclude each other. If the date of the year filter stayed
        // behind, two filters would be set at once.
        QVERIFY(!purchases->selectedDate());
        QCOMPARE(purchases->activeFilterKey(), QStringLiteral("custom_range"));
        QTRY_COMPARE(textOf(app, "activeFilterLabel"),
                     QStringLiteral("المشتريات من 1/%1/%2 إلى 28/%1/%2").arg(today.month()).arg(today.year()));
        QTRY_VERIFY(!app.item(QStringLiteral("confirmButton")));
        press(app, QStringLiteral("filter_custom_range"));
        QTRY_VERIFY(app.topDialog());
        // Enabled without a press on any day: that is how the test sees that the picker started
        // with the stored range. The first time it opened, the same button was disabled.
        QTRY_VERIFY(app.item(QStringLiteral("confirmButton"))
                    && app.item(QStringLiteral("confirmButton"))->isEnabled());
        press(app, QStringLiteral("cancelButton"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(purchases->filterType(), QStringLiteral("custom_range"));
    }

    // ---- invoice sheet ----------------------------------------------------------------------------
    void invoiceSheetByState_data()
    {
        // The column "which" names a purchase of the shop; the flags say which parts of the sheet
        // must be in sight for it. The title changes for a return only, an archived purchase keeps
        // the ordinary one, and partial payment is worded like credit.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("discountRows");
        QTest::addColumn<bool>("paidRows");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<bool>("editRow");
        QTest::addColumn<bool>("lineReturn");
        QTest::addColumn<QString>("payment");
        QTest::newRow("partial") << "partial"
                                 << "تفاصيل فاتورة الشراء" << true << true << true << true << true << "آجل";
        QTest::newRow("cash") << "cash"
                              << "تفاصيل فاتورة الشراء" << false << false << true << true << true << "نقدي";
        QTest::newRow("returned") << "returned"
                                  << "تفاصيل فاتورة المرتجع" << false << false << true << false << false << "آجل";
        QTest::newRow("archived") << "archived"
                                  << "تفاصيل فاتورة الشراء" << false << false << false << false << false << "آجل";
    }
    // Opens the sheet for one purchase of each state and compares what is shown with the row's
    // flags. Both directions are tested, so a part that appears where it should be hidden fails as
    // well.
    void invoiceSheetByState()
    {
        QFETCH(QString, which);
        QFETCH(QString, title);
        QFETCH(bool, discountRows);
        QFETCH(bool, paidRows);
        QFETCH(bool, documents);
        QFETCH(bool, editRow);
        QFETCH(bool, lineReturn);
        QFETCH(QString, payment);
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        // The ids exist only after the shop has been filled, which is why the rows carry a name
        // and the id is chosen here. A data function runs before the root view of its rows is
        // started.
        const qint64 id = which == QLatin1String("partial") ? g_shop.partial
            : which == QLatin1String("cash")                ? g_shop.cash
            : which == QLatin1String("returned")            ? g_shop.returned
                                                            : g_shop.archived;
        QVERIFY(openInvoice(app, view, id));
        QTRY_VERIFY(app.shown("invoiceLines"));
        QCOMPARE(textOf(app, "invoiceSheetTitle"), title);
        QCOMPARE(app.shown("totalBeforeDiscount"), discountRows);
        QCOMPARE(app.shown("discountRow"), discountRows);
        // The paid and the remaining amount go together. A purchase that is fully paid, or not
        // paid at all, shows neither; only the partial one has something to split.
        QCOMPARE(app.shown("paidRow"), paidRows);
        QCOMPARE(app.shown("remainingRow"), paidRows);
        QCOMPARE(app.shown("documentActions"), documents);
        QCOMPARE(app.shown("editActions"), editRow);
        QCOMPARE(app.shown("lineReturnButton"), lineReturn);
        QVERIFY(app.shown("supplierBlock"));
        QCOMPARE(app.item("paymentCard")->property("value").toString(), payment);
        if (which == QLatin1String("partial")) {
            QCOMPARE(textOf(app, "invoiceSheetNumber"), QStringLiteral("رقم: P-1"));
            QCOMPARE(child(app.item("invoiceTotal"), QStringLiteral("value"))->property("text").toString(),
                     testsupport::shownMoney(QStringLiteral("900")));
            // 900 less the 300 paid. The discount is already taken off in the 900 and must not be
            // taken off again.
            QCOMPARE(child(app.item("remainingRow"), QStringLiteral("value"))->property("text").toString(),
                     testsupport::shownMoney(QStringLiteral("600")));
        }
        press(app, QStringLiteral("invoiceSheetClose"));
        QTRY_VERIFY(!app.topDialog());
    }

    // A line goes back from the invoice sheet: the dialog checks the
    // quantity, the return is stored and the sheet closes.
    void lineReturnFromTheInvoiceSheet()
    {
        // Uses the partial purchase, since it has a discount and a debt: both take part in what a
        // returned line is worth and in where that value goes.
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        QVERIFY(openInvoice(app, view, g_shop.partial));
        QTRY_VERIFY(app.shown("lineReturnButton"));
        press(app, QStringLiteral("lineReturnButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineReturnDialog"));
        QTRY_VERIFY(app.shown("returnQuantityField"));
        // The sugar line bought 10 and nothing of it has gone back yet, so all 10 can be returned.
        QCOMPARE(textOf(app, "availableText"), QStringLiteral("الكمية المتاحة للإرجاع: 10.0"));

        // More than is left, and what is no number (counted as 0), typed on
        // the keyboard: refused in the notice's default colours, the dialog
        // staying with what was typed.
        for (const QString& typed :
             {QStringLiteral("11"), QStringLiteral("abc"), QStringLiteral("1,5"), QStringLiteral(".")}) {
            // The notice is the same for all four inputs, so the previous one has to be dismissed
            // at the end of each round; otherwise the wait would succeed on the old notice.
            retype(app, "returnQuantityField", typed);
            press(app, QStringLiteral("confirmReturnButton"));
            QTRY_COMPARE(notice(), QStringLiteral("خطأ | يرجى إدخال كمية صحيحة (بين 1 و 10.0)"));
            QCOMPARE(AppSnackbar::instance().backgroundColor(), AppTheme::instance().snackbarBackground());
            QCOMPARE(AppSnackbar::instance().textColor(), QColor(Qt::white));
            QCOMPARE(topName(app), QStringLiteral("purchaseLineReturnDialog"));
            QCOMPARE(app.item(QStringLiteral("returnQuantityField"))->property("text").toString(), typed);
            AppSnackbar::instance().dismiss();
        }

        // 4 of the sugar line: the unpaid 600 absorbs their 180.
        const double sugarBefore = storedProduct(app, *g_shop.sugar.id).stock;
        retype(app, "returnQuantityField", QStringLiteral("4"));
        // Enter in the field confirms as the button does, which the refused rounds above have
        // used; this way both routes are covered.
        app.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!app.topDialog(), 5000);
        QTRY_COMPARE(notice(), QStringLiteral("نجاح | تم إرجاع 4.0 قطع من سكر بنجاح"));
        QCOMPARE(storedProduct(app, *g_shop.sugar.id).stock, sugarBefore - 4);
        const PurchaseModel after = storedPurchase(app, g_shop.partial);
        // The discount is shared out over the lines: 100 on 1000 is a tenth, so a piece bought at
        // 50 counts 45, and 4 of them 180. That takes the total from 900 to 720. The 300 paid
        // stays, and the debt goes from 600 to 420.
        QCOMPARE(after.total, 720.0);
        QCOMPARE(after.amountPaid, 300.0);
        // The line keeps its own count of what went back. It is read with plain SQL, so the check
        // does not depend on how the models load a line.
        QCOMPARE(app.scalar(QStringLiteral("SELECT returned_quantity FROM purchase_items WHERE purchase_id = ? "
                                           "AND product_name = ?"),
                            {g_shop.partial, QStringLiteral("سكر")})
                     .toDouble(),
                 4.0);
    }

    // "إرجاع" closes the sheet; the confirmation comes after a short pause
    // and its "تأكيد الاسترجاع" returns the purchase.
    void fullReturnIsAskedAfterAPause()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        QVERIFY(openInvoice(app, view, g_shop.cash));
        // The pause: the confirmation is asked when it ends, not before.
        QObject* pause = app.find(QStringLiteral("returnPause"));
        // Looked up while the sheet is open and before the button is pressed, so that the spy is
        // in place when the timer starts.
        QVERIFY(pause);
        QCOMPARE(pause->property("interval").toInt(), 300);
        // The string form of the signal is needed: a QML Timer has no public C++ class whose
        // member could be named here.
        QSignalSpy paused(pause, SIGNAL(triggered()));
        press(app, QStringLiteral("returnButton"));
        // First no dialog at all, then one again. Together with the spy's count of 1 this shows
        // that the sheet was gone before the question came, and that the question waited for the
        // timer.
        QTRY_VERIFY(!app.topDialog());
        QTRY_VERIFY(app.topDialog());
        QCOMPARE(paused.count(), 1);
        QTRY_VERIFY(app.shown("confirmButton"));
        QCOMPARE(app.item("confirmButton")->property("text").toString(), QStringLiteral("تأكيد الاسترجاع"));
        press(app, QStringLiteral("confirmButton"));
        QTRY_VERIFY_WITH_TIMEOUT(storedPurchase(app, g_shop.cash).isReturn, 5000);
        // The success dialog, then the purchase on the second tab.
        QTRY_VERIFY(app.topDialog());
        settleLoads(app);
        // The returned and the archived purchase of the shop, and now the cash purchase as the
        // third.
        QTRY_COMPARE(app.service<PurchasesController>()->returnedPurchases().size(), 3);
    }

    // Cancels the cash purchase from its card. The row stays in the table with its mark set, so it
    // can still be read back afterwards, and just the partial purchase is left on the first tab.
    void cancelAndArchiveFromTheCard()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QQuickItem* card = app.item("purchaseCard_1"); // the cash purchase
        QVERIFY(card);
        press(app, child(card, QStringLiteral("deletePurchaseButton")));
        QTRY_VERIFY(app.shown("confirmButton"));
        QCOMPARE(app.item("confirmButton")->property("text").toString(), QStringLiteral("حذف نهائياً"));
        press(app, QStringLiteral("confirmButton"));
        QTRY_VERIFY_WITH_TIMEOUT(storedPurchase(app, g_shop.cash).isDeleted, 5000);
        settleLoads(app);
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 1);
    }

    // The thermal receipt: the sheet makes way, a wait shows while it is
    // laid out, then its preview.
    void thermalPrintShowsAWait()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        QVERIFY(openInvoice(app, view, g_shop.partial));
        auto* purchases = app.service<PurchasesController>();
        // While the receipt is laid out, the wait shows.
        QList<bool> waitShown;
        // The state is noted at the very moment the signal comes, because the wait may be gone
        // again before a polling check could see it. The signal comes twice, at the start and at
        // the end, so the first entry must be true and the list must grow to two.
        QObject::connect(purchases, &PurchasesController::isPrintingThermalChanged, view, [&] {
            QObject* wait = app.find(QStringLiteral("thermalWaitDialog"));
            waitShown << (purchases->isPrintingThermal() && wait && wait->property("visible").toBool());
        });
        press(app, QStringLiteral("thermalButton"));
        QTRY_COMPARE_WITH_TIMEOUT(waitShown.size(), 2, 8000);
        QCOMPARE(waitShown.first(), true);
        QVERIFY(!purchases->isPrintingThermal());
        // Then it goes, and the receipt's preview comes.
        QTRY_VERIFY(!app.find(QStringLiteral("thermalWaitDialog")));
        QTRY_VERIFY(app.topDialog());
        // The invoice sheet must not come back under the preview: it was closed for the printing.
        QVERIFY(!app.find(QStringLiteral("purchaseInvoiceSheet")));
        app.closeDialogs();
    }

    // Share keeps the sheet; the A4 invoice closes it for its preview page.
    void documentsFromTheInvoiceSheet()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        QVERIFY(openInvoice(app, view, g_shop.partial));
        press(app, QStringLiteral("shareButton"));
        // The sharing object of the root view keeps what it was asked to share, so the test can
        // look at the file name, which carries the purchase's invoice number.
        QTRY_COMPARE_WITH_TIMEOUT(app.sharing->shared.size(), 1, 8000);
        QVERIFY(app.sharing->shared.first().endsWith(QStringLiteral("Purchase_Invoice_P-1.pdf")));
        QCOMPARE(topName(app), QStringLiteral("purchaseInvoiceSheet"));
        // Counted after the share and before the print, so that the one additional page can only
        // be the preview of the A4 invoice.
        const int pages = app.pageDepth();
        press(app, QStringLiteral("printA4Button"));
        QTRY_VERIFY(!app.topDialog());
        QTRY_COMPARE_WITH_TIMEOUT(app.pageDepth(), pages + 1, 8000);
    }

    // "تعديل": the explanation, then the purchase in the entry sheet of its
    // supplier (until the supplier's page exists).
    void editOpensThePurchaseSheet()
    {
        // The cash purchase is taken because it has a single line and is fully paid, which keeps
        // the sums easy to follow: 2 at 55 become 5 at 55.
        RootView& app = m_root.fresh(shop());
        QQuickItem* view = openHistory(app);
        QVERIFY(openInvoice(app, view, g_shop.cash));
        press(app, QStringLiteral("editButton"));
        QTRY_VERIFY(app.topDialog());
        QTRY_VERIFY(app.shown("continueButton"));
        press(app, QStringLiteral("continueButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("newPurchaseSheet"), 5000);
        NewPurchaseSheetModel* model = modelOf(app.topDialog());
        QVERIFY(model);
        // The sheet must know which purchase it edits. Without this id the save would add a second
        // purchase, which the row count further down would show.
        QCOMPARE(model->editingPurchaseId(), std::optional<qint64>(g_shop.cash));
        QCOMPARE(model->cartItems()->count(), 1);
        QCOMPARE(textOf(app, "purchaseSheetTitle"), QStringLiteral("إنشاء فاتورة: مؤسسة الأمل"));

        // 5 instead of 2, dated the 1st of this month through the date
        // picker, saved over the same purchase: the stock takes the 3 more.
        const double sugarBefore = storedProduct(app, *g_shop.sugar.id).stock;
        // Taken before the save and compared after it: an edit has to replace the stored purchase
        // and leave the number of rows as it was.
        const int purchasesBefore = app.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt();
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("cartLine_0"));
        press(app, child(app.item("cartLine_0"), QStringLiteral("editQuantity")));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        retype(app, "lineValueField", QStringLiteral("5"));
        press(app, QStringLiteral("saveLineButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("invoiceDateBox"));
        // Nobody has pressed a payment type in this sheet, so "cash" can only have come from the
        // stored purchase.
        QCOMPARE(model->paymentType(), QVariant(QStringLiteral("cash")));
        press(app, QStringLiteral("invoiceDateBox"));
        QTRY_VERIFY(app.shown("day_1"));
        // The 1st of the current month is never in the future, so it can be picked on any day.
        press(app, QStringLiteral("day_1"));
        press(app, QStringLiteral("confirmButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        QTRY_COMPARE(textOf(app, "invoiceDateText"), SmartFormatter::formatDate(first));
        press(app, QStringLiteral("savePurchaseButton"));
        QTRY_VERIFY_WITH_TIMEOUT(app.find("purchaseSavedDialog"), 5000);
        QTRY_VERIFY(!app.find("newPurchaseSheet"));
        const PurchaseModel stored = storedPurchase(app, g_shop.cash);
        // 275: the new quantity at the old cost. The cost of the line was not touched and must
        // come through the edit unchanged.
        QCOMPARE(stored.total, 5 * 55.0);
        QCOMPARE(stored.date.date(), first);
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt(), purchasesBefore);
        // Five less the two that the purchase had already brought in. Adding all five again would
        // give 2 too many.
        QCOMPARE(storedProduct(app, *g_shop.sugar.id).stock, sugarBefore + 3);
        // The history shows the new total.
        QTRY_COMPARE(listed(app, g_shop.cash).total, 5 * 55.0);
        app.closeDialogs();
    }

    // A purchase whose supplier was archived: no supplier block, and its
    // edit stops at a notice.
    void editOfAPurchaseWithoutItsSupplier()
    {
        RootView& app = m_root.fresh(shop());
        // Archived straight in the table after the start, while the purchase keeps its supplier's
        // id.
        app.exec(QStringLiteral("UPDATE persons SET is_deleted = 1 WHERE id = ?"), {*g_shop.amal.id});
        QQuickItem* view = openHistory(app);
        auto* purchases = app.service<PurchasesController>();
        // The controller does not know about that SQL statement, so the purchases are fetched
        // again before the sheet is opened from them.
        purchases->fetchPurchases();
        settleLoads(app);
        QVERIFY(openInvoice(app, view, g_shop.cash));
        QTRY_VERIFY(app.shown("invoiceLines"));
        QVERIFY(!app.shown("supplierBlock"));
        press(app, QStringLiteral("editButton"));
        QTRY_VERIFY(app.shown("continueButton"));
        press(app, QStringLiteral("continueButton"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ | تعذر العثور على بيانات المورد"));
        // The opening ended in its notice: no sheet comes after it.
        QVERIFY(app.waitForLayout());
        // Checked after a layout pass, since a sheet opened late would not be there yet right
        // after the notice.
        QVERIFY(!app.find("newPurchaseSheet"));
    }

    // The floating button: suppliers by name; a choice opens its purchase.
    void supplierPickerStartsAPurchase()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        press(app, QStringLiteral("addPurchaseButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("supplierPickerSheet"));
        QTRY_COMPARE(app.item("supplierList")->property("count").toInt(), 2);
        QCOMPARE(app.item("supplier_0")->property("text").toString(), QStringLiteral("شركة النيل"));
        QTRY_VERIFY(app.item("supplier_1")); // rows are made once the list is laid out
        const int depth = app.pageDepth();
        press(app, QStringLiteral("supplier_1"));
        // The supplier's account opens; its "شراء جديد" opens the sheet.
        QTRY_COMPARE_WITH_TIMEOUT(app.pageDepth(), depth + 1, 5000);
        QVERIFY(app.waitForPages());
        // A type defined in QML gets a generated suffix on its class name, so only the beginning
        // of the name can be compared.
        QVERIFY(QString::fromLatin1(app.currentPage()->metaObject()->className()).startsWith("SupplierDetailsView"));
        QTRY_VERIFY(app.shown("newPurchaseButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        QTRY_VERIFY(!app.find("supplierPickerSheet")); // its overlay takes clicks until it has gone
        app.click(QStringLiteral("newPurchaseButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("newPurchaseSheet"), 5000);
        QCOMPARE(textOf(app, "purchaseSheetTitle"), QStringLiteral("إنشاء فاتورة: مؤسسة الأمل"));
        // A new purchase for the chosen supplier begins with an empty cart, even though purchases
        // from this supplier are already stored.
        QCOMPARE(modelOf(app.topDialog())->cartItems()->count(), 0);
        app.closeDialogs();
    }

    // A quantity typed at once, while the quantity dialog still comes in,
    // goes into its field; the keyboard goes back to the sheet when it closes.
    void quantityTypedWhileTheDialogComesIn()
    {
        // Tests the focus during and after the dialog's entry, so the steps up to the first
        // comparison use no waits that would let the entry finish unnoticed.
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        QVERIFY(sheet);
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 3);
        app.item("purchaseSearchField")->forceActiveFocus();
        // The item that really has the focus is remembered, which may be a part inside the search
        // field. The comparison at the end expects this very item back.
        QQuickItem* before = app.window()->activeFocusItem();
        QVERIFY(before);

        press(app, QStringLiteral("purchaseProduct_0"));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseQuantityDialog"));
        // No wait for the dialog's entry to end: a cashier types straight away.
        app.key(Qt::Key_A, Qt::ControlModifier);
        app.type(QStringLiteral("7"));
        // Compared at once and without polling: the key must have gone into the field already. The
        // same comparison after the entry shows that nothing reset the field while the dialog
        // settled.
        QCOMPARE(app.item("quantityField")->property("text").toString(), QStringLiteral("7"));
        QVERIFY(app.waitForDialog());
        QVERIFY(app.item("quantityField")->hasActiveFocus());
        QCOMPARE(app.item("quantityField")->property("text").toString(), QStringLiteral("7"));

        // What was typed is asked about first; "خروج" closes the dialog.
        app.key(Qt::Key_Escape);
        QTRY_COMPARE(app.topDialog()->property("message").toString(),
                     QStringLiteral("هل أنت متأكد من الخروج؟ سيتم فقدان التغييرات."));
        QTRY_VERIFY(app.shown("confirmButton"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        // Polled, because the focus returns only once the dialogs above the sheet have gone.
        QTRY_COMPARE(app.window()->activeFocusItem(), before);
        app.closeDialogs();
    }

    // ---- purchase entry sheet ---------------------------------------------------------------------
    // The entry sheet's number fields keep the rule of every number field:
    // a number beyond the bound is refused with the bound's words, never
    // taken as the start value or as 0, and the dialog or sheet stays with
    // what was typed.
    void entrySheetRefusesANumberBeyondTheBound()
    {
        // Written in Arabic-Indic digits, so these fields also have to read them as a number to
        // see that it is too large. The paid amount further down is tried with Western digits.
        const QString beyond = QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠");
        const QString refused = QStringLiteral("تنبيه | ") + NumberReader::kBeyondLimit;
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        QVERIFY(sheet);
        NewPurchaseSheetModel* model = modelOf(sheet);
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 3);

        // The quantity dialog: its cost.
        press(app, QStringLiteral("purchaseProduct_0"));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseQuantityDialog"));
        QTRY_VERIFY(app.shown("costField"));
        // Only the cost is changed. The quantity keeps its start value of 1, which is why the cart
        // line has 1.0 of the product in the next step.
        retype(app, "costField", beyond);
        press(app, QStringLiteral("addToCartButton"));
        QTRY_COMPARE(notice(), refused);
        QCOMPARE(topName(app), QStringLiteral("purchaseQuantityDialog"));
        QCOMPARE(app.item("costField")->property("text").toString(), beyond);
        // A refused number must not leave half a line behind: the dialog stays open and the cart
        // is still empty.
        QCOMPARE(model->cartItems()->count(), 0);
        AppSnackbar::instance().dismiss();
        retype(app, "costField", QStringLiteral("80"));
        press(app, QStringLiteral("addToCartButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QCOMPARE(model->cartItems()->count(), 1);

        // A line's edit.
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("cartLine_0"));
        press(app, child(app.item("cartLine_0"), QStringLiteral("editQuantity")));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        retype(app, "lineValueField", beyond);
        press(app, QStringLiteral("saveLineButton"));
        QTRY_COMPARE(notice(), refused);
        QCOMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        // The line keeps the quantity it had. Had the refused input been read as a number after
        // all, this would be the first place to show it.
        QCOMPARE(model->cartItems()->at(0).stock, 1.0);
        AppSnackbar::instance().dismiss();
        retype(app, "lineValueField", QStringLiteral("2"));
        press(app, QStringLiteral("saveLineButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QCOMPARE(model->cartItems()->at(0).stock, 2.0);

        // The amount paid of a partial payment.
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("savePurchaseButton"));
        press(app, QStringLiteral("payment_partial"));
        QTRY_VERIFY(app.shown("paidAmountField"));
        app.item("paidAmountField")->forceActiveFocus();
        app.type(QStringLiteral("10000000000000"));
        // The save is the last place where the bound is checked, so the number of stored purchases
        // proves that nothing was written despite the notice.
        const int purchasesBefore = app.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt();
        press(app, QStringLiteral("savePurchaseButton"));
        QTRY_COMPARE(notice(), refused);
        QCOMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt(), purchasesBefore);
        app.closeDialogs();
    }

    // Every step as a person takes it: search, the quantity dialog, the
    // cart's edits, checkout with a partial payment and a discount, the
    // save, and the dialog after it.
    void entrySheetBuysOnPartialPayment()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        QVERIFY(sheet);
        NewPurchaseSheetModel* model = modelOf(sheet);
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 3);

        // Search.
        app.item("purchaseSearchField")->forceActiveFocus();
        app.type(QStringLiteral("سك"));
        // Part of the name is enough: of the three products only sugar matches. Afterwards the
        // same search is typed again, so that row 0 is sugar for certain when it is pressed.
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 1);
        press(app, QStringLiteral("purchaseSearchClear"));
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 3);
        app.item("purchaseSearchField")->forceActiveFocus();
        app.type(QStringLiteral("سك"));
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 1);

        // The quantity dialog: 0 is refused, 20 at 80 with new prices added.
        press(app, QStringLiteral("purchaseProduct_0"));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseQuantityDialog"));
        QTRY_VERIFY(app.shown("quantityField"));
        // The dialog proposes the stored cost as it is now, which the shop's own purchases may
        // have moved away from the 50 in g_shop; hence the fresh read.
        QCOMPARE(app.item("costField")->property("text").toString(),
                 SmartFormatter::formatEdit(storedProduct(app, *g_shop.sugar.id).costPrice));
        // This dialog answers a quantity of 0 with a notice and stays open. The edit dialog of a
        // cart line treats 0 differently: it closes and keeps the old quantity.
        retype(app, "quantityField", QStringLiteral("0"));
        press(app, QStringLiteral("addToCartButton"));
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه | يرجى إدخال كمية صحيحة"));
        QCOMPARE(topName(app), QStringLiteral("purchaseQuantityDialog"));
        AppSnackbar::instance().dismiss();
        retype(app, "quantityField", QStringLiteral("10"));
        retype(app, "costField", QStringLiteral("80"));
        retype(app, "retailField", QStringLiteral("100"));
        press(app, QStringLiteral("addToCartButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QCOMPARE(model->cartItems()->count(), 1);

        // The cart: the quantity raised to 20 (0 changes nothing).
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("cartLine_0"));
        // 10 at 80. The total uses the cost entered in the dialog and not the product's stored
        // cost.
        QCOMPARE(child(app.item("cartLine_0"), QStringLiteral("lineTotal"))->property("text").toString(),
                 QStringLiteral("الإجمالي: 800"));
        press(app, child(app.item("cartLine_0"), QStringLiteral("editQuantity")));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        retype(app, "lineValueField", QStringLiteral("0"));
        press(app, QStringLiteral("saveLineButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QCOMPARE(model->cartItems()->at(0).stock, 10.0);
        press(app, child(app.item("cartLine_0"), QStringLiteral("editQuantity")));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        retype(app, "lineValueField", QStringLiteral("20"));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QTRY_COMPARE(child(app.item("cartLine_0"), QStringLiteral("lineTotal"))->property("text").toString(),
                     QStringLiteral("الإجمالي: 1,600"));

        // Checkout: a save without a payment type is refused.
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("savePurchaseButton"));
        QVERIFY(!app.shown("paidAmountField"));
        press(app, QStringLiteral("savePurchaseButton"));
        // A new purchase has no payment type to begin with, and the sheet does not assume one, so
        // the user has to choose before anything is stored.
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه | يرجى اختيار نوع الدفع لإتمام العملية"));
        AppSnackbar::instance().dismiss();
        press(app, QStringLiteral("payment_partial"));
        QTRY_VERIFY(app.shown("paidAmountField"));
        QVERIFY(app.shown("paymentMethodBox"));
        app.item("paidAmountField")->forceActiveFocus();
        app.type(QStringLiteral("400"));
        QTRY_COMPARE(model->paidAmount(), 400.0);
        press(app, QStringLiteral("method_تحويل بنكي"));
        QTRY_COMPARE(model->paymentMethod(), QStringLiteral("تحويل بنكي"));
        app.item("invoiceNumberField")->forceActiveFocus();
        app.type(QStringLiteral("N-1"));
        // Pressed twice on purpose: the note must stand in the text once, neither doubled nor
        // taken out again by the second press.
        press(app, QStringLiteral("quickNote_فاتورة ضريبية"));
        press(app, QStringLiteral("quickNote_فاتورة ضريبية"));
        QTRY_COMPARE(model->notesController(), QStringLiteral("فاتورة ضريبية"));
        // 20 at 80 make 1600, less the 400 paid now. With no discount entered, its row stays
        // hidden.
        QCOMPARE(child(app.item("summaryRemaining"), QStringLiteral("value"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("1,200")));
        QVERIFY(!app.shown("summaryDiscount"));

        // Save: the sheet closes and the dialog offers the documents.
        const ProductModel sugarBefore = storedProduct(app, *g_shop.sugar.id);
        const double owedBefore =
            testsupport::doneValue(QCoro::waitFor(database(app)->recalculatePersonBalance(*g_shop.nile.id)));
        // COALESCE turns the missing sum of an empty table into 0, and deleted transactions are
        // left out, as in the same query after the save.
        const double cashBefore = app.scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions "
                                                            "WHERE is_deleted = 0"))
                                      .toDouble();
        press(app, QStringLiteral("savePurchaseButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("purchaseSavedDialog"), 5000);
        QCOMPARE(textOf(app, "savedNumber"), QStringLiteral("فاتورة رقم N-1"));
        QTRY_VERIFY(!app.find("newPurchaseSheet"));
        const qint64 id =
            app.scalar(QStringLiteral("SELECT id FROM purchases WHERE invoice_number = 'N-1'")).toLongLong();
        const PurchaseModel stored = storedPurchase(app, id);
        QCOMPARE(stored.total, 1600.0);
        QCOMPARE(stored.amountPaid, 400.0);
        QCOMPARE(stored.paymentType, QStringLiteral("partial"));
        QCOMPARE(stored.paymentMethod, std::optional<QString>(QStringLiteral("تحويل بنكي")));
        QCOMPARE(stored.notes, std::optional<QString>(QStringLiteral("فاتورة ضريبية")));
        // The stock grows by 20 and its cost is averaged with the 80 paid;
        // the retail price is the one entered.
        const ProductModel sugar = storedProduct(app, *g_shop.sugar.id);
        QCOMPARE(sugar.stock, sugarBefore.stock + 20);
        // The average weighted by quantity: 20 in stock at 50 and 20 bought at 80 would give (1000
        // + 1600) / 40 = 65. The small tolerance allows for rounding in the division.
        QVERIFY(qAbs(sugar.costPrice - (sugarBefore.stock * sugarBefore.costPrice + 20 * 80) / (sugarBefore.stock + 20))
                < 1e-9);
        QCOMPARE(sugar.price, 100.0);
        // The supplier is owed the unpaid part only, 1600 - 400 = 1200; the 400 paid leaves the
        // vault, as the next comparison shows.
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {*g_shop.nile.id}).toDouble(),
                 owedBefore + 1200.0);
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0"))
                .toDouble(),
            cashBefore - 400);

        // The thermal receipt: its preview prints the roll, and the dialog
        // is there again for the next document.
        press(app, QStringLiteral("savedOption_thermal"));
        QTRY_VERIFY_WITH_TIMEOUT(app.shown("printReceiptButton"), 8000);
        press(app, QStringLiteral("printReceiptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!app.printing->pages.isEmpty(), 8000);
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseSavedDialog"));
        // The documents: shared as a file, and the dialog stays.
        press(app, QStringLiteral("savedOption_share"));
        QTRY_COMPARE_WITH_TIMEOUT(app.sharing->shared.size(), 1, 8000);
        QCOMPARE(topName(app), QStringLiteral("purchaseSavedDialog"));
        // The A4 invoice: its preview opens above the dialog, which is there
        // again once the preview is left.
        const int pages = app.pageDepth();
        // Kept as a guarded pointer, so that the test can say at the end that the very same dialog
        // lived through the previews, and not just one of the same name.
        QPointer<QObject> saved = app.topDialog();
        press(app, QStringLiteral("savedOption_a4"));
        QObject* preview = testsupport::previewOver(app, saved);
        QVERIFY(preview);
        QVERIFY(testsupport::onTop(app, preview));
        // Over the dialog the preview does not count as a page, unlike the one opened from the
        // invoice sheet, where the page depth grows by one.
        QCOMPARE(app.pageDepth(), pages);
        QVERIFY(testsupport::leavePreview(app, preview));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseSavedDialog"));
        // Escape with the preview open leaves the preview, not the dialog
        // (once the share's notice, the first to go, has gone).
        AppSnackbar::instance().dismiss();
        press(app, QStringLiteral("savedOption_a4"));
        // The assignment stands inside the check, with its own parentheses, so that a preview that
        // failed to open stops the case here.
        QVERIFY((preview = testsupport::previewOver(app, saved)));
        app.key(Qt::Key_Escape);
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseSavedDialog"));
        QVERIFY(saved);
        app.click(QStringLiteral("savedCloseButton"));
        QTRY_VERIFY(!app.topDialog());
    }

    // One value of a cart line through its edit dialog (a line of 3 at
    // cost 5, retail 7, half-wholesale 6.5, wholesale 6): the dialog's title
    // and start text; a quantity of 0, an emptied field or "إلغاء" change
    // nothing; a price or cost of 0 is taken; the card's total and the
    // checkout's subtotal follow at once.
    void cartLineEdits_data()
    {
        // The column "box" is the object name of the value that is pressed on the cart line. The
        // last five columns are the whole line afterwards, not only the edited value, so an edit
        // that lands in the wrong field fails too.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish"); // "save", "enter" or "cancel"
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("retail");
        QTest::addColumn<double>("half");
        QTest::addColumn<double>("wholesale");
        QTest::newRow("quantity 0 refused") << "editQuantity"
                                            << "تعديل الكمية"
                                            << "3"
                                            << "0"
                                            << "save" << 3.0 << 5.0 << 7.0 << 6.5 << 6.0;
        QTest::newRow("quantity by Enter") << "editQuantity"
                                           << "تعديل الكمية"
                                           << "3"
                                           << "4"
                                           << "enter" << 4.0 << 5.0 << 7.0 << 6.5 << 6.0;
        QTest::newRow("cost 5 to 6") << "editCost"
                                     << "سعر التكلفة"
                                     << "5"
                                     << "6"
                                     << "save" << 3.0 << 6.0 << 7.0 << 6.5 << 6.0;
        // Zero is a real price, for goods that cost nothing. Only the quantity treats it as no
        // change, since a line of 0 pieces would make no sense.
        QTest::newRow("cost 0 taken") << "editCost"
                                      << "سعر التكلفة"
                                      << "5"
                                      << "0"
                                      << "save" << 3.0 << 0.0 << 7.0 << 6.5 << 6.0;
        QTest::newRow("retail 0 taken") << "editPrice"
                                        << "سعر بيع التجزئة"
                                        << "7"
                                        << "0"
                                        << "save" << 3.0 << 5.0 << 0.0 << 6.5 << 6.0;
        QTest::newRow("retail cancelled") << "editPrice"
                                          << "سعر بيع التجزئة"
                                          << "7"
                                          << "9"
                                          << "cancel" << 3.0 << 5.0 << 7.0 << 6.5 << 6.0;
        // An empty field means no change and not 0, so the 6.5 must survive although the save
        // button was pressed.
        QTest::newRow("half-wholesale emptied") << "editHalfWholesale"
                                                << "سعر بيع نصف الجملة"
                                                << "6.5"
                                                << ""
                                                << "save" << 3.0 << 5.0 << 7.0 << 6.5 << 6.0;
        QTest::newRow("wholesale by Enter") << "editWholesale"
                                            << "سعر بيع الجملة"
                                            << "6"
                                            << "12.5"
                                            << "enter" << 3.0 << 5.0 << 7.0 << 6.5 << 12.5;
    }
    void cartLineEdits()
    {
        QFETCH(QString, box);
        QFETCH(QString, title);
        QFETCH(QString, startText);
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(double, quantity);
        QFETCH(double, cost);
        QFETCH(double, retail);
        QFETCH(double, half);
        QFETCH(double, wholesale);
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        NewPurchaseSheetModel* model = modelOf(openEntry(app, g_shop.nile));
        QVERIFY(model);
        // The line is put into the cart through the model, in the order quantity, cost, retail,
        // half-wholesale, wholesale. This case is about the edit dialog; the way through the
        // quantity dialog has cases of its own.
        QVERIFY(model->addProductToCart(model->filteredProducts()->at(0), 3, 5, 7, 6.5, 6));
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("cartLine_0"));
        QCOMPARE(child(app.item("cartLine_0"), QStringLiteral("lineTotal"))->property("text").toString(),
                 QStringLiteral("الإجمالي: 15"));

        press(app, child(app.item("cartLine_0"), box));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseLineEditDialog"));
        QCOMPARE(app.topDialog()->property("title").toString(), title);
        // The keyboard must be in the field without a click, and this has to be so before retype
        // sends its keys.
        QTRY_VERIFY(app.item("lineValueField")->hasActiveFocus());
        QCOMPARE(app.item("lineValueField")->property("text").toString(), startText);
        retype(app, "lineValueField", typed);
        if (finish == QStringLiteral("enter"))
            app.key(Qt::Key_Return);
        else
            press(app,
                  finish == QStringLiteral("save") ? QStringLiteral("saveLineButton") : QStringLiteral("cancelButton"));
        // "إلغاء" closes the dialog at once and drops what was typed.
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));

        // In the cart the stock of a ProductModel is the quantity of the line and not what lies on
        // the shelf.
        const ProductModel line = model->cartItems()->at(0);
        QCOMPARE(line.stock, quantity);
        QCOMPARE(line.costPrice, cost);
        QCOMPARE(line.price, retail);
        QCOMPARE(line.priceHalfWholesale, half);
        QCOMPARE(line.priceWholesale, wholesale);
        // Quantity times cost, so the retail and wholesale edits leave it at 15, while the cost
        // edited to 6 gives 18, the quantity 4 gives 20 and the cost 0 gives 0.
        QTRY_COMPARE(child(app.item("cartLine_0"), QStringLiteral("lineTotal"))->property("text").toString(),
                     QStringLiteral("الإجمالي: ") + SmartFormatter::format(quantity * cost));
        QCOMPARE(child(app.item("cartLine_0"), QStringLiteral("editPrice"))->property("amount").toDouble(), retail);
        QCOMPARE(child(app.item("cartLine_0"), QStringLiteral("editWholesale"))->property("amount").toDouble(),
                 wholesale);
        QCOMPARE(model->subtotal(), quantity * cost);
        QCOMPARE(child(app.item("summarySubtotal"), QStringLiteral("value"))->property("text").toString(),
                 SmartFormatter::money(quantity * cost, QStringLiteral("ج.م")));
        app.closeDialogs();
    }

    // The delete button takes a line at once; the last one leaves the
    // empty-cart text.
    void removingCartLines()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        NewPurchaseSheetModel* model = modelOf(openEntry(app, g_shop.nile));
        QVERIFY(model);
        // Copied before the cart changes, since the names are needed for the comparison after the
        // first line has gone.
        const ProductModel first = model->filteredProducts()->at(0);
        const ProductModel second = model->filteredProducts()->at(1);
        QVERIFY(model->addProductToCart(first, 2, 5, 7, 0, 0));
        QVERIFY(model->addProductToCart(second, 1, 9, 12, 0, 0));
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("cartLine_1"));
        QVERIFY(!app.shown("emptyPurchaseCart"));
        // After the removal the second line moves up and takes the name cartLine_0, so the same
        // lookup below finds the other product, with 1 at 9.
        press(app, child(app.item("cartLine_0"), QStringLiteral("removeLineButton")));
        QTRY_COMPARE(model->cartItems()->count(), 1);
        QCOMPARE(model->cartItems()->at(0).name, second.name);
        QCOMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QTRY_COMPARE(child(app.item("cartLine_0"), QStringLiteral("lineTotal"))->property("text").toString(),
                     QStringLiteral("الإجمالي: 9"));
        press(app, child(app.item("cartLine_0"), QStringLiteral("removeLineButton")));
        QTRY_COMPARE(model->cartItems()->count(), 0);
        QTRY_VERIFY(app.shown("emptyPurchaseCart"));
        QCOMPARE(model->subtotal(), 0.0);
        app.closeDialogs();
    }

    // A change of the window's size leaves the sheet on the tab shown.
    void entrySheetKeepsItsTabOnResize_data()
    {
        // The index is the place in the sheet's currentTab, with the products at 0 and the cart at
        // 1.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("index");
        QTest::newRow("products") << "tabProducts" << 0;
        QTest::newRow("cart") << "tabCart" << 1;
    }
    void entrySheetKeepsItsTabOnResize()
    {
        QFETCH(QString, tab);
        QFETCH(int, index);
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        QVERIFY(sheet);
        press(app, tab);
        QTRY_COMPARE(sheet->property("currentTab").toInt(), index);
        const QSize size = app.window()->size();
        // Larger first and then back to the old size, so that both growing and shrinking are tried
        // and the window ends as it began.
        for (const QSize& next : {QSize(size.width() + 180, size.height() + 60), size}) {
            app.window()->resize(next);
            QTRY_COMPARE(app.window()->size(), next);
            // The pages take the new size, then the current one stands in
            // place again (bringIntoView waits for it to rest).
            QVERIFY(app.waitForLayout());
            QCOMPARE(sheet->property("currentTab").toInt(), index);
            QVERIFY(
                app.shown(index == 0 ? QStringLiteral("purchaseSearchField") : QStringLiteral("emptyPurchaseCart")));
            QQuickItem* shown =
                app.item(index == 0 ? QStringLiteral("purchaseSearchField") : QStringLiteral("emptyPurchaseCart"));
            // Being marked as shown is not enough: a page could stand beside the window after the
            // resize. The item must come to rest inside it, and a failure prints the size and the
            // place where it was found.
            QVERIFY2(bringIntoView(app, shown),
                     qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                    .arg(next.width())
                                    .arg(next.height())
                                    .arg(shown->mapToScene(QPointF(0, 0)).x())
                                    .arg(shown->mapToScene(QPointF(0, 0)).y())));
        }
        app.closeDialogs();
    }

    // A swipe across the pages changes the tab, as the tabs do: right to
    // left, the next page lies to the left.
    void entrySheetPagesChangeBySwiping()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        QVERIFY(sheet);
        QQuickItem* pages = app.item(QStringLiteral("purchaseSheetPages"));
        QVERIFY(pages);
        QVERIFY(bringIntoView(app, pages));
        // A drag of 300 pixels centred on the pages, 40 above their lower edge. With +1 it begins
        // 150 left of the middle and ends 150 right of it; with -1 it runs the other way.
        const auto swipe = [&](int direction) {
            const QPointF c = pages->mapToScene(QPointF(pages->width() / 2, pages->height() - 40));
            const QPoint from = c.toPoint() - QPoint(direction * 150, 0);
            QTest::mousePress(app.window(), Qt::LeftButton, {}, from);
            // Ten moves of 30 pixels with a short delay each, because a single jump from press to
            // release would not look like a drag to the view.
            for (int i = 1; i <= 10; ++i) {
                QTest::mouseMove(app.window(), from + QPoint(direction * 30 * i, 0), 10);
            }
            QTest::mouseRelease(app.window(), Qt::LeftButton, {}, from + QPoint(direction * 300, 0), 10);
        };
        swipe(+1);
        QTRY_COMPARE(sheet->property("currentTab").toInt(), 1);
        QTRY_VERIFY(app.shown("emptyPurchaseCart"));
        // The pages must have stopped before the next press, which would otherwise catch them in
        // motion and not start a swipe of its own.
        QTRY_VERIFY(!pages->property("moving").toBool());
        QVERIFY(bringIntoView(app, app.item(QStringLiteral("emptyPurchaseCart"))));
        swipe(-1);
        QTRY_COMPARE(sheet->property("currentTab").toInt(), 0);
        app.closeDialogs();
    }

    // The mouse wheel over the quick notes, a strip in a sheet that scrolls:
    // a purely vertical step is the strip's, which moves sideways by it, so
    // the checkout page around it never scrolls by it, also when the strip
    // is already at its end; a sideways step moves the strip too. Real wheel
    // events, in a window narrow enough for the strip to be longer than the
    // sheet, the strip in sight with room above and below it for the page.
    void wheelOverQuickNotes_data()
    {
        // The angle is that of one wheel step, 120 units a notch; "atItsEnd" puts the strip at its
        // end beforehand, and "stripMoves" says whether it has room left in the direction of the
        // step.
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<bool>("atItsEnd");
        QTest::addColumn<bool>("stripMoves");
        QTest::newRow("down") << QPoint(0, -120) << false << true;
        QTest::newRow("down at its end") << QPoint(0, -120) << true << false;
        QTest::newRow("up at its start") << QPoint(0, 120) << false << false;
        QTest::newRow("up from its end") << QPoint(0, 120) << true << true;
        // Right to left, the strip starts at its right end: towards its end.
        QTest::newRow("sideways") << QPoint(120, 0) << false << true;
    }
    void wheelOverQuickNotes()
    {
        QFETCH(QPoint, angle);
        QFETCH(bool, atItsEnd);
        QFETCH(bool, stripMoves);
        RootView::Options options = shop();
        options.size = QSize(560, 720);
        RootView& app = m_root.fresh(options);
        QVERIFY(openHistory(app));
        QVERIFY(openEntry(app, g_shop.nile));
        press(app, QStringLiteral("tabCheckout"));
        QQuickItem* strip = app.item(QStringLiteral("quickNotes"));
        QVERIFY(strip);
        // There must be something to scroll: the chips have to be clearly wider than the strip,
        // else a strip that stands still would prove nothing.
        QTRY_VERIFY(strip->property("contentWidth").toReal() > strip->width() + 40);
        QQuickItem* page = strip->parentItem();
        // Climbs to the nearest scrolling area around the strip. A list view is a flickable too
        // and is passed over, so what is found is the checkout page itself.
        while (page && !(page->inherits("QQuickFlickable") && !page->inherits("QQuickListView")))
            page = page->parentItem();
        QVERIFY(page);
        QVERIFY(bringIntoView(app, strip));
        // Room for the page to scroll either way, had the wheel reached it.
        if (page->property("contentY").toReal() < 40)
            page->setProperty("contentY", 40);
        // The largest contentY is the content's height less the page's height, and there must be
        // more than 40 left to it. Together with the step before, the page could scroll up as well
        // as down.
        QVERIFY(page->property("contentY").toReal() + 40 < page->property("contentHeight").toReal() - page->height());
        // Needed a second time, because the page may just have been moved to make that room.
        QVERIFY(bringIntoView(app, strip));
        // Right to left, the strip's end is its left end; the list measures
        // its chips as it makes them, so its origin settles as it goes there.
        for (int tries = 0; atItsEnd && tries < 10; ++tries) {
            // The end is read, set and read again after a layout pass. While newly made chips
            // still shift the origin the two differ, and the loop tries again, at most ten times.
            const qreal end = strip->property("originX").toReal();
            strip->setProperty("contentX", end);
            QVERIFY(app.waitForLayout());
            if (strip->property("originX").toReal() == end)
                break;
        }
        QQuickItem* chip = nullptr;
        QTRY_VERIFY((chip = child(strip, QStringLiteral("quickNote_شامل الضمان"))) && RootView::shown(chip));
        QVERIFY(app.waitForLayout());
        // Both positions are taken after the last layout pass, so that a late movement from the
        // setup is not mistaken for an effect of the wheel.
        const qreal pageBefore = page->property("contentY").toReal();
        const qreal stripBefore = strip->property("contentX").toReal();
        // Over the strip, at the chip's height, wherever the chip now is.
        const QPointF at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
        for (int step = 0; step < 3; ++step) {
            // An empty pixel delta and no scroll phase: this is how a plain mouse wheel reports,
            // in contrast to a touchpad.
            QWheelEvent wheel(at, app.window()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(app.window(), &wheel);
        }
        if (stripMoves)
            QTRY_VERIFY(strip->property("contentX").toReal() != stripBefore);
        else
            QCOMPARE(strip->property("contentX").toReal(), stripBefore);
        // The page gets time to move before its place is compared. Checked straight after the
        // events, it would look still even if a scroll had just begun.
        QVERIFY(app.waitForLayout());
        QVERIFY(!page->property("moving").toBool());
        QCOMPARE(page->property("contentY").toReal(), pageBefore);
        app.closeDialogs();
    }

    void entrySheetRefusesAnEmptyCart()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QVERIFY(openEntry(app, g_shop.nile));
        press(app, QStringLiteral("tabCart"));
        QTRY_VERIFY(app.shown("emptyPurchaseCart"));
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("savePurchaseButton"));
        press(app, QStringLiteral("savePurchaseButton"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ | السلة فارغة"));
        QCOMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        const int purchases = app.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases")).toInt();
        // The four purchases of the shop, with the returned and the archived one counted, as the
        // query has no condition. A fifth would mean that the empty cart was saved.
        QCOMPARE(purchases, 4);
    }

    // Discount as an amount and as a percentage; the method "أخرى" empties
    // the field for a typed method; credit hides the paid amount.
    void checkoutTotalsAndPayment()
    {
        // Follows one cart of 200 through the checkout: the same 15 first as an amount and then as
        // a percentage, and afterwards the fields that each payment type brings or takes away.
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        NewPurchaseSheetModel* model = modelOf(sheet);
        QVERIFY(model->addProductToCart(model->filteredProducts()->at(0), 4, 50, 70, 0, 0)); // 200
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("discountField"));
        app.item("discountField")->forceActiveFocus();
        app.type(QStringLiteral("15"));
        QTRY_COMPARE(model->discountValue(), 15.0);
        QTRY_VERIFY(app.shown("summaryDiscount"));
        // 200 - 15. A typed discount counts as an amount until the percentage is chosen.
        QCOMPARE(child(app.item("summaryNet"), QStringLiteral("value"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("185")));
        press(app, QStringLiteral("discountPercent"));
        // The text in the field stays 15 and is now read as a percentage: 15% of 200 is 30, which
        // leaves 170.
        QTRY_COMPARE(child(app.item("summaryNet"), QStringLiteral("value"))->property("text").toString(),
                     testsupport::shownMoney(QStringLiteral("170")));
        QCOMPARE(child(app.item("summaryDiscount"), QStringLiteral("value"))->property("text").toString(),
                 testsupport::shownMoney(QStringLiteral("- 30")));
        press(app, QStringLiteral("discountAmount"));
        QTRY_VERIFY(!model->isPercentDiscount());

        press(app, QStringLiteral("payment_cash"));
        QTRY_VERIFY(app.shown("paymentMethodBox"));
        // Cash needs a payment method but no paid amount, as the whole total is paid at once.
        QVERIFY(!app.shown("paidAmountField"));
        press(app, QStringLiteral("method_أخرى"));
        QTRY_COMPARE(model->paymentMethodController(), QString());
        QCOMPARE(app.item("paymentMethodField")->property("text").toString(), QString());
        press(app, QStringLiteral("payment_credit"));
        QTRY_VERIFY(!app.shown("paymentMethodBox"));
        QVERIFY(!app.shown("paidAmountField"));
        // On credit the whole total remains open, so a separate remaining row would only repeat
        // it.
        QVERIFY(!app.shown("summaryRemaining"));
        app.closeDialogs();
    }

    // The barcode button: a scanned code becomes the search.
    void barcodeIntoTheSearch()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QVERIFY(openEntry(app, g_shop.nile));
        press(app, QStringLiteral("purchaseScanButton"));
        QTRY_VERIFY(app.shown("barcodeField"));
        QTRY_VERIFY(app.item("barcodeField")->hasActiveFocus());
        // The barcode sheet counts as the top sheet once it has opened.
        QTRY_VERIFY(topName(app) != QStringLiteral("newPurchaseSheet") && app.openDialogs() == 2);
        app.type(QStringLiteral("6221000123"));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));
        QVERIFY(app.item("purchaseSearchField"));
        QTRY_COMPARE(app.item("purchaseSearchField")->property("text").toString(), QStringLiteral("6221000123"));
        // The code belongs to the tea, so the search finds products by their barcode as well as by
        // name.
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 1);
        app.closeDialogs();
    }

    // The new-product form: started from the search text, its required
    // fields named in turn, a new product stored and added; an existing
    // name asks first.
    void newProductForm()
    {
        // Runs the form twice in one sheet: first for an unknown name, which is stored and put
        // into the cart, then for the name of a stored product, which must not be overwritten
        // unasked.
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        NewPurchaseSheetModel* model = modelOf(sheet);
        app.item("purchaseSearchField")->forceActiveFocus();
        app.type(QStringLiteral("Coffee"));
        press(app, QStringLiteral("newProductButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        QCOMPARE(app.item("newProductName")->property("text").toString(), QStringLiteral("Coffee"));
        // 1280 wide: the wide layout.
        QCOMPARE(app.item("newProductCost")->property("label").toString(), QStringLiteral("سعر التكلفة *"));
        press(app, QStringLiteral("addNewProductButton"));
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه | يرجى إدخال التصنيف"));
        AppSnackbar::instance().dismiss();
        // From here the texts are set as properties instead of typed, which is enough where the
        // case is about what the form does with them.
        app.item("newProductCategory")->setProperty("text", QStringLiteral("مشروبات"));
        app.item("newProductUnit")->setProperty("text", QStringLiteral("علبة"));
        app.item("newProductCost")->setProperty("text", QStringLiteral("12"));
        app.item("newProductPrice")->setProperty("text", QStringLiteral("15"));
        press(app, QStringLiteral("addNewProductButton"));
        QTRY_COMPARE(notice(), QStringLiteral("تنبيه | يرجى إدخال الكمية"));
        AppSnackbar::instance().dismiss();
        app.item("newProductQuantity")->setProperty("text", QStringLiteral("6"));
        app.item("newProductFactor")->setProperty("text", QStringLiteral("2.5"));
        press(app, QStringLiteral("addNewProductButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("newPurchaseSheet"), 5000);
        QCOMPARE(model->cartItems()->count(), 1);
        QCOMPARE(model->cartItems()->at(0).name, QStringLiteral("Coffee"));
        QCOMPARE(model->cartItems()->at(0).stock, 6.0);
        const qint64 coffee = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = 'Coffee'")).toLongLong();
        QVERIFY(coffee > 0);
        // The 2.5 typed as the factor is no whole number and is stored as 1, neither cut to 2 nor
        // rounded to 3.
        QCOMPARE(storedProduct(app, coffee).conversionFactor, 1);
        QCOMPARE(storedProduct(app, coffee).stock, 0.0); // the save adds what is bought

        // The same name again: asked; "تغيير الاسم" writes nothing.
        press(app, QStringLiteral("newProductButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        app.item("newProductName")->setProperty("text", QStringLiteral("سكر"));
        app.item("newProductCategory")->setProperty("text", QStringLiteral("بقالة"));
        app.item("newProductUnit")->setProperty("text", QStringLiteral("كيلو"));
        app.item("newProductCost")->setProperty("text", QStringLiteral("51"));
        app.item("newProductPrice")->setProperty("text", QStringLiteral("75"));
        app.item("newProductQuantity")->setProperty("text", QStringLiteral("3"));
        press(app, QStringLiteral("addNewProductButton"));
        // The question lies above the form, so the test waits for a top dialog with another name
        // before it takes hold of it.
        QTRY_VERIFY(app.topDialog() && topName(app) != QStringLiteral("newProductSheet"));
        QObject* question = app.topDialog();
        // The answer is given straight to the dialog: false stands for changing the name, which
        // must lead back to the form with its input.
        QMetaObject::invokeMethod(question, "finish", Q_ARG(QVariant, QVariant(false)));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QCOMPARE(model->cartItems()->count(), 1);
        // Still the 70 from the setup and not the 75 in the form, and the cart still has only the
        // first product.
        QCOMPARE(storedProduct(app, *g_shop.sugar.id).price, 70.0);
        app.closeDialogs();
    }

    // Every field typed into the new-product form reaches the stored
    // product (the quantity the cart line): a field the form writes under
    // another name would arrive empty.
    void newProductFormHandsOverEveryField()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QObject* sheet = openEntry(app, g_shop.nile);
        NewPurchaseSheetModel* model = modelOf(sheet);
        QVERIFY(model);
        press(app, QStringLiteral("newProductButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        // Each value differs from its neighbours, so two fields that were swapped on the way to
        // the database cannot pass unnoticed. The quantity is given in Arabic-Indic digits and has
        // to arrive as 6.
        const struct {
            const char* field;
            QString text;
        } typed[] = {
            {"newProductName", QStringLiteral("عصير مانجو")},    {"newProductCategory", QStringLiteral("مشروبات")},
            {"newProductUnit", QStringLiteral("علبة")},          {"newProductCost", QStringLiteral("12.5")},
            {"newProductPrice", QStringLiteral("15")},           {"newProductHalfWholesale", QStringLiteral("14")},
            {"newProductWholesale", QStringLiteral("13.75")},    {"newProductSubUnit", QStringLiteral("كرتونة")},
            {"newProductFactor", QStringLiteral("24")},          {"newProductQuantity", QStringLiteral("٦")},
            {"newProductBarcode", QStringLiteral("6229990002")}, {"newProductThreshold", QStringLiteral("3")},
        };
        // The field's name is the failure message, so a control that was renamed can be told from
        // the output.
        for (const auto& [field, text] : typed)
            QVERIFY2(app.item(field)->setProperty("text", text), field);
        // The expiry date is no text field. It is set as a property on the form inside the sheet,
        // which the sheet hands out as its loaded content.
        auto* form = app.topDialog()->property("contentItemLoaded").value<QObject*>();
        QVERIFY(form);
        QVERIFY(form->setProperty("expiryDate", QDate(2031, 5, 1).startOfDay()));
        press(app, QStringLiteral("addNewProductButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("newPurchaseSheet"), 5000);

        QCOMPARE(model->cartItems()->count(), 1);
        QCOMPARE(model->cartItems()->at(0).stock, 6.0);
        const qint64 id =
            app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ?"), {QStringLiteral("عصير مانجو")})
                .toLongLong();
        QVERIFY(id > 0);
        const ProductModel stored = storedProduct(app, id);
        QCOMPARE(stored.category, QStringLiteral("مشروبات"));
        QCOMPARE(stored.unit, std::optional(QStringLiteral("علبة")));
        QCOMPARE(stored.costPrice, 12.5);
        QCOMPARE(stored.price, 15.0);
        QCOMPARE(stored.priceHalfWholesale, 14.0);
        QCOMPARE(stored.priceWholesale, 13.75);
        QCOMPARE(stored.subUnitName, std::optional(QStringLiteral("كرتونة")));
        QCOMPARE(stored.conversionFactor, 24);
        QCOMPARE(stored.barcode, std::optional(QStringLiteral("6229990002")));
        QCOMPARE(stored.customAlertThreshold, std::optional(3.0));
        QVERIFY(stored.expiryDate);
        QCOMPARE(stored.expiryDate->date(), QDate(2031, 5, 1));
        // Not typed anywhere: the form takes the supplier from the purchase it was opened in.
        QCOMPARE(stored.supplierId, g_shop.nile.id);
        app.closeDialogs();
    }

    // A price typed as a point alone (the field takes it) is no number: the
    // form names the field and stays open with what was typed, and nothing
    // is stored.
    void newProductFormRefusesWhatIsNoNumber()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        NewPurchaseSheetModel* model = modelOf(openEntry(app, g_shop.nile));
        QVERIFY(model);
        press(app, QStringLiteral("newProductButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        // Every other required field is filled properly, so the cost is the only thing the form
        // can object to.
        app.item("newProductName")->setProperty("text", QStringLiteral("عصير مانجو"));
        app.item("newProductCategory")->setProperty("text", QStringLiteral("مشروبات"));
        app.item("newProductUnit")->setProperty("text", QStringLiteral("علبة"));
        app.item("newProductPrice")->setProperty("text", QStringLiteral("15"));
        app.item("newProductQuantity")->setProperty("text", QStringLiteral("6"));
        app.item("newProductCost")->forceActiveFocus();
        // Typed as a key and not set as a property, because the point has to pass the field's own
        // input check first. The comparison after it shows that it did.
        app.type(QStringLiteral("."));
        QCOMPARE(app.item("newProductCost")->property("text").toString(), QStringLiteral("."));
        press(app, QStringLiteral("addNewProductButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("تنبيه | القيمة في خانة «سعر التكلفة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        QCOMPARE(topName(app), QStringLiteral("newProductSheet"));
        QCOMPARE(app.item("newProductCost")->property("text").toString(), QStringLiteral("."));
        QCOMPARE(app.item("newProductName")->property("text").toString(), QStringLiteral("عصير مانجو"));
        QCOMPARE(model->cartItems()->count(), 0);
        // The refusal must come before the product is written. An empty cart alone would not show
        // a product that was stored without being added.
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = ?"), {QStringLiteral("عصير مانجو")})
                .toInt(),
            0);
        app.closeDialogs();
    }

    // A name picked from the suggestions fills the form from the product.
    void newProductFormFillsFromASuggestion()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QVERIFY(openEntry(app, g_shop.nile));
        press(app, QStringLiteral("newProductButton"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        QQuickItem* name = app.item("newProductName");
        name->forceActiveFocus();
        app.type(QStringLiteral("شا"));
        QTRY_VERIFY(name->property("panelOpen").toBool());
        // The choice is made by calling the field's own function, so the test does not depend on
        // where the row of the suggestion is drawn.
        QMetaObject::invokeMethod(name, "pick", Q_ARG(QString, QStringLiteral("شاي")));
        QTRY_COMPARE(app.item("newProductCategory")->property("text").toString(), QStringLiteral("مشروبات"));
        QCOMPARE(app.item("newProductUnit")->property("text").toString(), QStringLiteral("علبة"));
        // Both tea purchases of the shop were made at 40, so the cost is still the 40 the product
        // was added with.
        QCOMPARE(app.item("newProductCost")->property("text").toString(), QStringLiteral("40"));
        QCOMPARE(app.item("newProductBarcode")->property("text").toString(), QStringLiteral("6221000123"));
        // The quantity belongs to this purchase and not to the product, so it is left for the user
        // to enter.
        QCOMPARE(app.item("newProductQuantity")->property("text").toString(), QString());
        app.closeDialogs();
    }

    // The form's barcode button: a scanned code fills the barcode field; a
    // scanner closed without a code leaves the field as it was.
    void newProductFormScansItsBarcode()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openHistory(app));
        QVERIFY(openEntry(app, g_shop.nile));
        press(app, QStringLiteral("newProductButton"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        press(app, QStringLiteral("newProductScan"));
        QTRY_VERIFY(app.shown("barcodeField"));
        QTRY_VERIFY(app.item("barcodeField")->hasActiveFocus());
        app.type(QStringLiteral("6229990001"));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QTRY_COMPARE(app.item("newProductBarcode")->property("text").toString(), QStringLiteral("6229990001"));
        // The second scan starts with a code already in the field. That makes it visible if
        // closing the scanner hands over an empty text.
        press(app, QStringLiteral("newProductScan"));
        QTRY_VERIFY(app.shown("barcodeCloseButton"));
        app.click(QStringLiteral("barcodeCloseButton"));
        QTRY_COMPARE(topName(app), QStringLiteral("newProductSheet"));
        QCOMPARE(app.item("newProductBarcode")->property("text").toString(), QStringLiteral("6229990001"));
        app.closeDialogs();
    }

    // A narrow window lays the form out in one column with its own labels.
    void newProductFormOnANarrowWindow()
    {
        // Runs without the shop: the supplier is made up on the spot and not stored, which is
        // enough because only labels are read and nothing is saved. The width of 640 is half that
        // of the wide layout tested in newProductForm.
        RootView& app = m_root.fresh({.size = QSize(640, 720)});
        PersonModel supplier;
        supplier.id = 1;
        supplier.name = QStringLiteral("مورد");
        QVERIFY(openEntry(app, supplier));
        press(app, QStringLiteral("newProductButton"));
        QTRY_VERIFY(app.shown("addNewProductButton"));
        QCOMPARE(app.item("newProductCost")->property("label").toString(), QStringLiteral("سعر الشراء *"));
        QCOMPARE(app.item("newProductSubUnit")->property("label").toString(),
                 QStringLiteral("اسم الوحدة الكبرى (كرتونة، صندوق)"));
        app.closeDialogs();
    }
};

// ---- screenshots ------------------------------------------------------------------------------------

namespace {

// Builds one screen by hand and keeps it open, for looking at and not for testing. It has its own
// root view on the filled shop. A name that matches none of the branches, such as "history",
// simply leaves the purchases history in view.
int showScreen()
{
    const QString which = QString::fromUtf8(qgetenv("MERVATO_PURCHASES_SHOW"));
    RootView::Options options = shop(qgetenv("MERVATO_PURCHASES_DARK") == "1");
    options.size = QSize(1280, 800);
    RootView app(options);
    QQuickItem* view = openHistory(app);
    if (!view)
        return 1;
    auto* purchases = app.service<PurchasesController>();
    if (which == QLatin1String("returned"))
        app.click(QStringLiteral("tabReturned"));
    else if (which == QLatin1String("invoice"))
        openInvoice(app, view, g_shop.partial);
    else if (which == QLatin1String("returned-invoice"))
        openInvoice(app, view, g_shop.archived);
    else if (which == QLatin1String("line-return")) {
        openInvoice(app, view, g_shop.partial);
        app.click(QStringLiteral("lineReturnButton"));
    } else if (which == QLatin1String("month"))
        call(view, "_showMonthPicker");
    else if (which == QLatin1String("year"))
        call(view, "_showYearPicker");
    else if (which == QLatin1String("picker"))
        call(view, "_showAddPurchaseDialog");
    else if (which.startsWith(QLatin1String("entry")) || which == QLatin1String("quantity")
             || which == QLatin1String("new-product") || which == QLatin1String("saved")) {
        // All names that begin with "entry", and the three others listed, need the entry sheet
        // first; what is then shown on it is chosen further down.
        QObject* sheet = openEntry(app, g_shop.nile);
        NewPurchaseSheetModel* model = modelOf(sheet);
        if (which != QLatin1String("entry") && which != QLatin1String("quantity")
            && which != QLatin1String("new-product")) {
            // 12 at 48.5 and 3 at 40 make 702. With the discount of 20 and the 300 paid set below,
            // the checkout shows 682 to pay and 382 remaining. The plain sheet, the quantity
            // dialog and the new-product form keep an empty cart.
            model->addProductToCart(model->filteredProducts()->at(0), 12, 48.5, 75, 72, 70);
            model->addProductToCart(model->filteredProducts()->at(1), 3, 40, 60, 0, 0);
            model->setPaymentType(QStringLiteral("partial"));
            // The model keeps the text of the field and the number apart, and setting one here is
            // not relied on to set the other. The discount is set in the same two steps.
            model->setPaidAmountController(QStringLiteral("300"));
            model->setPaidAmount(300);
            model->setDiscountController(QStringLiteral("20"));
            model->setDiscountValue(20);
        }
        if (which == QLatin1String("entry-cart"))
            app.click(QStringLiteral("tabCart"));
        else if (which == QLatin1String("entry-checkout"))
            app.click(QStringLiteral("tabCheckout"));
        else if (which == QLatin1String("quantity"))
            app.click(QStringLiteral("purchaseProduct_0"));
        else if (which == QLatin1String("new-product"))
            app.click(QStringLiteral("newProductButton"));
        else if (which == QLatin1String("saved"))
            model->save();
    }
    Q_UNUSED(purchases)
    return QApplication::exec();
}

} // namespace

// Written out instead of using QTEST_MAIN, because the program has a second use: with the variable
// set it shows a screen and runs no test at all.
int main(int argc, char** argv)
{
    // Comes before the application object and everything else, so that no path to the user's own
    // folders is taken up earlier.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Fixes the logical resolution at 96 dpi, so that text sizes, and with them the layouts the
    // cases measure, do not change with the screen's settings.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_PURCHASES_SHOW"))
        return showScreen();
    TestPurchaseViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_purchase_views.moc"
