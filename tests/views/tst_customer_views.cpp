// The customers' screens in the program's root view, with their real
// controllers on a fresh database: the customers list with its sort and add
// sheets, the customer's account with its tabs, dialogs and sheets. Each
// opens without a QML warning and answers as a person uses it.
//
// With MERVATO_CUSTOMERS_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "list", "list10k", "account",
// "payment", "debt", "discount", "more", "statement", "picker", "profit",
// "invoice", "edit", "entry", "sales"; MERVATO_CUSTOMERS_DARK=1 starts it dark.
#include "account_screen_helpers.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/private_temp_folder.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/data/ops_sales.h"
#include "services/database/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>

using namespace mervato;
using accountscreens::openCustomerAccount;
using testsupport::call;
using testsupport::press;
using testsupport::RootView;
using testsupport::textOf;

namespace {

// Stores one person and hands back the new row's id, running the event loop until the write has
// ended. The one figure goes in as both opening balance and balance, so the account starts level
// with its own history. Above 0 the customer owes the shop, below 0 the shop owes the customer.
qint64 addPerson(RootView& app, const QString& name, const QString& phone, double balance,
                 const QString& type = codes::kCustomer)
{
    PersonModel p{.name = name, .phone = phone, .type = type, .openingBalance = balance, .balance = balance};
    return testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(p)));
}

// A sale of sugar to the customer, through the checkout's one write.
SaleModel sell(RootView& app, qint64 customerId, double total, double paid, int daysAgo = 3)
{
    // The header and its lines have to agree: two lines of quantity 1 at half the total each add
    // up to the total, and itemsCount is 2. For a total of 300 the lines cost 75 and 100, so the
    // sale earns 125.
    SaleModel header;
    header.date = QDateTime::currentDateTime().addDays(-daysAgo);
    header.total = total;
    header.amountPaid = paid;
    header.itemsCount = 2;
    header.customerId = customerId;
    // The payment type follows from the two amounts: nothing paid is credit, less than the total
    // is partial, the rest is cash. The 300 with 100 paid in fillShop is therefore partial, which
    // invoiceSheetShowsTheLines reads back from the invoice sheet.
    header.paymentType = paid <= 0 ? codes::kPaymentCredit
        : paid < total             ? codes::kPaymentPartial
                                   : codes::kPaymentCash;
    SaleItemModel sugar{
        .productName = QStringLiteral("سكر"), .price = total / 2, .costPrice = total / 4, .quantity = 1};
    SaleItemModel tea{.productName = QStringLiteral("شاي"), .price = total / 2, .costPrice = total / 3, .quantity = 1};
    return testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->recordSale(
                                      header, {{sugar, std::nullopt, false}, {tea, std::nullopt, false}})))
        .sale;
}

// Three customers and a supplier; Ahmed owes 150 after a sale and a payment.
void fillShop(RootView& app)
{
    // The spaces, dash and brackets in the number are there for cardActionsCallAndChat, which
    // expects them gone from the address it opens.
    const qint64 ahmed = addPerson(app, QStringLiteral("أحمد كامل"), QStringLiteral("+20 100-123 (45)"), 0);
    addPerson(app, QStringLiteral("سارة علي"), QStringLiteral("+966500000000"), -50);
    addPerson(app, QStringLiteral("Zaki"), QString(), 0);
    // The supplier's 700 shows up any mixing of the two kinds of person: with it the customers'
    // total would be 800 instead of 100, and the list would count four instead of three.
    addPerson(app, QStringLiteral("المورد"), QStringLiteral("0123"), 700, codes::kSupplier);
    // Balance after each write: the sale leaves 300 - 100 = 200, the payment 150, the added debt
    // 175 and the discount 150 again. Many cases below rest on the 150, on there being one sale,
    // and on the four entries these writes leave, so a change here has to be carried through to
    // them.
    sell(app, ahmed, 300, 100);
    QCoro::waitFor(
        app.service<DatabaseService>()->receiveCustomerPayment(ahmed, 50, QStringLiteral("دفعة"), std::nullopt));
    QCoro::waitFor(
        app.service<DatabaseService>()->increaseCustomerDebt(ahmed, 25, QStringLiteral("رسوم توصيل"), std::nullopt));
    QCoro::waitFor(app.service<DatabaseService>()->grantCustomerDiscount(ahmed, 25, QString()));
}

// Start options for a filled shop. The rows are written before the first screen, so the
// controllers find them on their first load. The options come back by value, and a caller may
// alter its copy, as showScreen does with the size and the filling.
RootView::Options shop(bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [](RootView& app) { fillShop(app); }};
}

// Reads the person as stored, not as a list shows it. The name has to be in the table already,
// since the result is dereferenced straight away. Where several people share a name, the highest
// id, the latest one added, is taken.
PersonModel personNamed(RootView& app, const QString& name)
{
    const qint64 id =
        app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ? ORDER BY id DESC LIMIT 1"), {name})
            .toLongLong();
    return *QCoro::waitFor(app.service<DatabaseService>()->getPerson(id));
}

// A void function of its own because a failing QVERIFY returns without a value, which openList,
// returning a pointer, could not compile. A failure is recorded here and leaves this helper; the
// caller goes on with its next line.
void settlePeople(RootView& app)
{
    QVERIFY(testsupport::loaded<PeopleController>(app));
}

// Opens the page first and then waits for the people controller, so a caller can read counts and
// totals at once. The page is returned even if the wait failed; callers that need it check the
// pointer.
QQuickItem* openList(RootView& app)
{
    QQuickItem* page = app.openPage(QStringLiteral("CustomersView"));
    settlePeople(app);
    return page;
}

} // namespace

// The cases are independent: each begins with m_root.fresh, which gives it a root view on a new
// database, and cleanup stops that view again. Qt Test runs cleanup after each data row too, so a
// row sees nothing a former row wrote. A slot ending in _data supplies the rows of the slot with
// the same name.
class TestCustomerViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanupTestCase() { m_root.end(); }

    void cleanup()
    {
        // The snackbar is one instance for the whole process and outlives the root view. A message
        // left showing could satisfy the next case's comparison before that case had done
        // anything.
        AppSnackbar::instance().dismiss();
        m_root.stop();
    }

    // ---- the customers list -----------------------------------------------------------------------
    // The dashboard's customers tile opens the list, as a person reaches it.
    void homeOpensTheCustomers()
    {
        RootView& app = m_root.fresh(shop());
        // The tile has to be on screen before the depth is read and the click sent. The depth is
        // compared with its own earlier value, so the case does not depend on how many pages lie
        // below.
        QVERIFY(app.showTab(0));
        QTRY_VERIFY(app.shown("module_customers"));
        const int depth = app.pageDepth();
        app.click(QStringLiteral("module_customers"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        QVERIFY(app.waitForPages());
        // The new page and its data arrive separately, so both are waited for before counting.
        // Three are expected from four stored people, as the supplier is left out.
        settlePeople(app);
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 3);
    }

    void listShowsTheCustomers_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void listShowsTheCustomers()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openList(app));
        auto* list = app.item(QStringLiteral("customerList"));
        QTRY_COMPARE(list->property("count").toInt(), 3);
        // 150 - 50 + 0, whatever the search shows.
        auto* people = app.service<PeopleController>();
        QCOMPARE(people->customersBalanceTotal(), 100.0);
        // Lower-case "zak" has to find "Zaki", so the match ignores case. The search narrows the
        // rows while the balance total goes on covering every customer.
        people->setCustomerSearchQuery(QStringLiteral("zak"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QCOMPARE(people->customersBalanceTotal(), 100.0);
        QTRY_VERIFY(app.shown("clearSearchButton"));
        app.click(QStringLiteral("clearSearchButton"));
        QTRY_COMPARE(list->property("count").toInt(), 3);
        // A query that matches nobody has to bring up the empty state rather than a blank list.
        people->setCustomerSearchQuery(QStringLiteral("لا أحد"));
        QTRY_VERIFY(app.shown("emptyState"));
    }

    void cardActionsCallAndChat()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        auto* people = app.service<PeopleController>();
        // The cards repeat the same object names, so the search first narrows the list to one
        // card. Without that, callAction could be found on another customer's card.
        people->setCustomerSearchQuery(QStringLiteral("أحمد"));
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
        QTRY_VERIFY(app.shown("callAction"));
        app.click(QStringLiteral("callAction"));
        // The test's opener records the addresses it is given, which lets the case read the exact
        // one instead of starting a call.
        QTRY_COMPARE(app.urls->launched.size(), 1);
        // A fixed scheme and the number's "+" and digits only.
        QCOMPARE(app.urls->launched.first().toString(), QStringLiteral("tel:+2010012345"));
        app.click(QStringLiteral("chatAction"));
        QTRY_COMPARE(app.urls->launched.size(), 2);
        // The digits at the end and the scheme are what is checked here; the rest of the chat
        // address is left open.
        QVERIFY(app.urls->launched.at(1).toString().endsWith(QStringLiteral("2010012345")));
        QCOMPARE(app.urls->launched.at(1).scheme(), QStringLiteral("https"));
        // No opener: the notice.
        app.urls->result = false;
        // With the opener now answering false, the same click has to end in a message to the user
        // instead of passing silently.
        app.click(QStringLiteral("callAction"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("لا يمكن فتح الاتصال"));
    }

    void sortSheetSetsTheOrder()
    {
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openList(app);
        // The sheet is opened through the page's own QML function, called by name. Renaming that
        // function in the QML means changing the string here, as the compiler does not connect the
        // two.
        call(page, "_showSortBottomSheet");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("sort_balance_desc"));
        app.click(QStringLiteral("sort_balance_desc"));
        // Choosing an order also closes the sheet, so its going is waited for before the
        // controller is asked. Highest balance first puts Ahmed's 150 ahead of Zaki's 0 and Sara's
        // -50.
        QTRY_VERIFY(!app.topDialog());
        auto* people = app.service<PeopleController>();
        QCOMPARE(people->customerSortOption(), QStringLiteral("balance_desc"));
        QTRY_COMPARE(people->filteredCustomersModel()->at(0).name, QStringLiteral("أحمد كامل"));
    }

    void addSheetRefusesAnEmptyNameThenStores()
    {
        // Started without the shop's people, so the counts further down can be exact: 0 rows after
        // the refusals and one card after the save.
        RootView& app = m_root.fresh();
        QQuickItem* page = openList(app);
        call(page, "_showAddDialog");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.item(QStringLiteral("saveCustomerButton")));
        // The customer's wording: what the customer owes is the balance.
        QVERIFY(app.find(QStringLiteral("addPersonTitle")));
        QCOMPARE(app.find(QStringLiteral("addPersonTitle"))->property("text").toString(),
                 QStringLiteral("إضافة عميل جديد"));
        QVERIFY(!app.shown("addSupplierBadge"));
        QCOMPARE(app.find(QStringLiteral("customerAddressField"))->property("label").toString(),
                 QStringLiteral("العنوان (اختياري)"));
        QCOMPARE(app.find(QStringLiteral("openingBalanceField"))->property("label").toString(),
                 QStringLiteral("الرصيد الافتتاحي (دين عليه)"));
        QCOMPARE(app.find(QStringLiteral("openingBalanceField"))->property("placeholderText").toString(), QString());
        // The name is still empty at this press, so the message about the required name has to
        // come and the sheet has to stay open for a second try.
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الاسم حقل مطلوب"));
        QVERIFY(app.topDialog());
        app.find(QStringLiteral("customerNameField"))->setProperty("text", QStringLiteral("عميل جديد"));
        // A balance that is no number is refused, the sheet keeps it; an
        // empty one opens the account at 0.
        app.find(QStringLiteral("openingBalanceField"))->setProperty("text", QStringLiteral("NaN"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(),
                     QStringLiteral("القيمة في خانة «الرصيد الافتتاحي» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        // A refusal must lose nothing and store nothing: the sheet stays, the typed text stays,
        // and as the table began empty, a count of 0 proves that neither of the two presses wrote
        // a row.
        QVERIFY(testsupport::stillOpen(app));
        QCOMPARE(app.find(QStringLiteral("openingBalanceField"))->property("text").toString(), QStringLiteral("NaN"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 0);
        app.find(QStringLiteral("openingBalanceField"))->setProperty("text", QString());
        press(app, QStringLiteral("saveCustomerButton"));
        // The sheet closing is the sign that this third press was accepted. The stored row is read
        // after that, and the phone check below retries in case the write is seen a moment later.
        QTRY_VERIFY(!app.topDialog());
        // The empty phone field gives the dialling code alone.
        QTRY_COMPARE(app.scalar(QStringLiteral("SELECT phone FROM persons WHERE name = 'عميل جديد'")).toString(),
                     QStringLiteral("+20"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT opening_balance FROM persons WHERE name = 'عميل جديد'")).toDouble(),
                 0.0);
        // The list is fed by the controller, not by the sheet, so the controller's load is awaited
        // before the new card is counted.
        settlePeople(app);
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
    }

    void balancesReportOpensThePreview()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        // Checks that the print button pushes one page on the stack; what the report holds is not
        // looked at here.
        const int depth = app.pageDepth();
        app.click(QStringLiteral("printButton"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
    }

    void cardOpensTheAccountAndBackDisposesIt()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        auto* people = app.service<PeopleController>();
        // One card left means one detailsAction to click, so the account opened is surely Ahmed's.
        people->setCustomerSearchQuery(QStringLiteral("أحمد"));
        QTRY_VERIFY(app.shown("detailsAction"));
        const int depth = app.pageDepth();
        app.click(QStringLiteral("detailsAction"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        // The account's controller is registered under the customer's id as its tag, so accounts
        // of different customers have controllers of their own. The tag is kept because the same
        // key is needed after the page has gone.
        const QString tag = QString::number(*personNamed(app, QStringLiteral("أحمد كامل")).id);
        QTRY_VERIFY(ServiceRegistry::instance().hasInstance<CustomerDetailsController>(tag));
        QVERIFY(app.waitForPages());
        // More than one item below the page may bear this name; the loop runs to the end and keeps
        // the last one found.
        QQuickItem* back = nullptr;
        for (auto* candidate : app.currentPage()->findChildren<QQuickItem*>(QStringLiteral("backButton")))
            back = candidate;
        QVERIFY(back);
        app.click(back);
        QTRY_COMPARE(app.pageDepth(), depth);
        // Leaving the page has to remove the registration itself, which asks more than the
        // instance being gone. Otherwise controllers would pile up, one for each customer opened.
        QTRY_VERIFY(!ServiceRegistry::instance().isRegistered<CustomerDetailsController>(tag));
    }

    // ---- the customer's account -----------------------------------------------------------------------
    void accountShowsBalanceTotalsAndTabs()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
        QVERIFY(openCustomerAccount(app, ahmed));
        QCOMPARE(textOf(app, QStringLiteral("customerTitle")), QStringLiteral("أحمد كامل"));
        // 300 - 100 - 50 + 25 - 25 = 150
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("150")));
        // Four entries: the sale, the payment, the added debt and the discount. The 100 paid at
        // the checkout belongs to the sale and makes no row of its own.
        QTRY_COMPARE(app.item(QStringLiteral("transactionsList"))->property("count").toInt(), 4);
        // The sales list is looked for after its tab is chosen, as the account opens on the
        // entries.
        app.click(QStringLiteral("tab1"));
        QTRY_VERIFY(app.shown("salesList"));
        QTRY_COMPARE(app.item(QStringLiteral("salesList"))->property("count").toInt(), 1);
    }

    void paymentThroughTheDialog()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openCustomerAccount(app, personNamed(app, QStringLiteral("أحمد كامل"))));
        app.click(QStringLiteral("receivePaymentButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("paymentAmountField"));
        // Setting the property stands in for typing. From a balance of 150, a payment of 40 has to
        // leave 110.
        app.find(QStringLiteral("paymentAmountField"))->setProperty("text", QStringLiteral("40"));
        app.click(QStringLiteral("confirmPaymentButton"));
        // The payment dialog closes and the success dialog shows.
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("110")));
        // An open dialog alone would prove nothing, since the payment dialog is one as well. Its
        // field must first be gone; a dialog found after that is the success message.
        QTRY_VERIFY(!app.item(QStringLiteral("paymentAmountField")));
        QTRY_VERIFY(app.topDialog());
        // One payment comes from fillShop and one from this dialog. A third would mean that one
        // click was stored twice.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE type = 'payment'")).toInt(),
                 2);
    }

    // Every dialog and sheet of the account opens without a warning.
    void dialogsAndSheetsOpenClean_data()
    {
        // "which" is the QML function that opens the dialog and "marker" the object name of an
        // item that has to exist inside it. An empty marker asks no more than that a dialog opens.
        // A new dialog of the account needs just a new row here, provided its function takes no
        // argument.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("payment") << "_showPaymentDialog"
                                 << "confirmPaymentButton";
        QTest::newRow("debt") << "_showIncreaseDebtDialog"
                              << "confirmDebtButton";
        QTest::newRow("discount") << "_showDiscountDialog"
                                  << "confirmDiscountButton";
        QTest::newRow("more actions") << "_buildMoreActionsSheet"
                                      << "action_statement";
        QTest::newRow("statement options") << "_showStatementOptions"
                                           << "action_period";
        QTest::newRow("invoice picker") << "_showMultiInvoicePickerSheet"
                                        << "printPickedButton";
        QTest::newRow("profit") << "_showCustomerProfitDetailsSheet"
                                << "profitTotal";
        QTest::newRow("edit customer") << "_showEditCustomerBottomSheet"
                                       << "saveCustomerEditButton";
        QTest::newRow("delete customer") << "_confirmDelete"
                                         << "";
    }
    void dialogsAndSheetsOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openCustomerAccount(app, personNamed(app, QStringLiteral("أحمد كامل")));
        QVERIFY(page);
        // The temporary byte array lives until the end of this statement, so the pointer is good
        // for the whole call but must not be kept beyond it.
        call(page, which.toLatin1().constData());
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.item(marker));
        // Laying out the content comes after opening, so the case stays until that is done; a
        // warning raised by the layout then still falls inside this row.
        QVERIFY(app.waitForLayout());
    }

    // Same scheme as the rows above, for functions that take an argument. The function's name also
    // decides which argument it gets: names containing "Transaction" are given a ledger entry, the
    // others a sale. A new row has to fit that rule.
    void entryAndSaleDialogs_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("edit entry") << "_showEditTransactionDialog"
                                    << "saveEntryButton";
        QTest::newRow("archive entry") << "_showDeleteTransactionDialog"
                                       << "";
        QTest::newRow("invoice sheet") << "_showSaleInvoiceDetails"
                                       << "invoiceLines";
        QTest::newRow("full return") << "_confirmFullSaleReturn"
                                     << "confirmReturnButton";
    }
    void entryAndSaleDialogs()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openCustomerAccount(app, personNamed(app, QStringLiteral("أحمد كامل")));
        QVERIFY(page);
        auto* c =
            app.service<CustomerDetailsController>(QString::number(*personNamed(app, QStringLiteral("أحمد كامل")).id));
        // Held in a variable because the pointer is used in later statements, where a temporary
        // would already be destroyed.
        const QByteArray method = which.toLatin1();
        if (which.contains(QLatin1String("Transaction"))) {
            // Row 0 exists because fillShop leaves four entries and one sale; on an account
            // without them there would be nothing to pass.
            const VaultTransactionModel entry = c->transactionsModel()->at(0);
            call(page, method.constData(), entry);
        } else {
            const SaleModel sale = c->salesModel()->at(0);
            call(page, method.constData(), sale);
        }
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.item(marker));
        QVERIFY(app.waitForLayout());
    }

    // Cancelling a sale from the account: once the account's cancellation
    // has ended, the balance, the sales and the entries shown are those the
    // stored cancellation left.
    void cancellingASaleShowsTheNewBalance()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
        QVERIFY(openCustomerAccount(app, ahmed));
        auto* c = app.service<CustomerDetailsController>(QString::number(*ahmed.id));
        // The starting balance is pinned first, so that the -50 further down is known to be a
        // change made by the cancellation.
        QTRY_COMPARE(c->currentBalance(), 150.0);
        // A copy, not a reference into the model: the cancellation changes the model's rows, while
        // the id is still needed in the loop at the end.
        const SaleModel sale = c->salesModel()->at(0);
        // The sales history cancels it and says so with its success dialog.
        auto* history = app.service<SalesHistoryController>();
        QVERIFY(history);
        // The spy has to be connected before the task starts, as signals sent earlier are not
        // recorded.
        QSignalSpy done(history, &SalesHistoryController::successDialogRequested);
        QCoro::waitFor(c->deleteSaleTask(sale));
        // The account's cancellation ends once the history's has.
        QCOMPARE(done.size(), 1);
        const double stored =
            app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {*ahmed.id}).toDouble();
        // The cancellation takes off the 200 of the sale that was unpaid: 150 - 200 = -50. The 100
        // paid at the checkout is not turned into credit; what remains is the later payment of 50,
        // with the 25 added and the 25 discounted cancelling out.
        QCOMPARE(stored, -50.0);
        // The same figure is held in several places: the database, the controller's balance, its
        // customer and the label on the page. Each is compared, since one left at 150 would show
        // the user an old debt.
        QCOMPARE(c->currentBalance(), stored);
        QCOMPARE(c->customer().balance, stored);
        // Both outcomes are accepted: the sale may have left the list or may remain in it marked
        // as deleted. What fails is the sale still standing as valid.
        for (int i = 0; i < c->salesModel()->count(); ++i)
            QVERIFY(c->salesModel()->at(i).id != sale.id || c->salesModel()->at(i).isDeleted);
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")),
                     SmartFormatter::money(stored, QStringLiteral("ج.م")));
    }

    // The profit sheet: totals over the invoices, the margin to one
    // decimal, and each invoice's profit with its sign in front, green and
    // rising from 0 up, red and falling below.
    void profitSheetTotalsMarginAndSigns_data()
    {
        // Prices and costs go together by index and must be equally long, as each pair becomes one
        // invoice with one line. The expected texts carry no currency and no direction marks; the
        // test adds those. "loss" speaks of the overall profit, so it stays false when a single
        // invoice loses.
        QTest::addColumn<QList<double>>("prices"); // one line each, cost in `costs`
        QTest::addColumn<QList<double>>("costs");
        QTest::addColumn<QString>("sales");
        QTest::addColumn<QString>("profit");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<bool>("loss");
        // The gains are -20, 0 and 150: a profit of 130 on sales of 1,100, and 130 / 1100 =
        // 11.82%, shown as 11.8%.
        QTest::newRow("a gain, nothing and a loss")
            << QList<double>{100, 400, 600} << QList<double>{120, 400, 450} << "1,100"
            << "130"
            << "11.8%" << false;
        // The gains are -80 and 10: a profit of -70 on sales of 150, and -70 / 150 = -46.67%,
        // shown as -46.7%.
        QTest::newRow("a loss overall") << QList<double>{100, 50} << QList<double>{180, 40} << "150"
                                        << "-70"
                                        << "-46.7%" << true;
    }
    void profitSheetTotalsMarginAndSigns()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<double>, costs);
        // The lambda's own "app" hides the outer one on purpose of scope: the outer reference is
        // still being initialised by this very call and cannot be used inside it. The two lists
        // are captured by reference, so they are fetched before the root view starts.
        RootView& app = m_root.fresh({.beforeFirstScreen = [&](RootView& app) {
            const qint64 id = addPerson(app, QStringLiteral("هالة"), QString(), 0);
            for (qsizetype i = 0; i < prices.size(); ++i) {
                SaleModel header;
                // Dates rise with the index, from ten days ago onwards one day at a time. The
                // sheet's newest-first order is therefore the exact reverse of the test data,
                // which the loop at the end relies on.
                header.date = QDateTime::currentDateTime().addDays(-10 + int(i));
                header.total = prices.at(i);
                header.amountPaid = prices.at(i);
                header.itemsCount = 1;
                header.customerId = id;
                header.paymentType = codes::kPaymentCash;
                SaleItemModel line{.productName = QStringLiteral("صنف %1").arg(i + 1),
                                   .price = prices.at(i),
                                   .costPrice = costs.at(i),
                                   .quantity = 1};
                testsupport::doneValue(
                    QCoro::waitFor(app.service<DatabaseService>()->recordSale(header, {{line, std::nullopt, false}})));
            }
        }});
        QQuickItem* page = openCustomerAccount(app, personNamed(app, QStringLiteral("هالة")));
        QVERIFY(page);
        call(page, "_showCustomerProfitDetailsSheet");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("profitTotal"));
        QFETCH(QString, sales);
        QFETCH(QString, profit);
        QFETCH(QString, margin);
        QFETCH(bool, loss);
        // Colours are taken from the running theme instead of being written out, so a change of
        // palette does not break the case.
        const auto& theme = AppTheme::instance();
        const QColor green = theme.property("success").value<QColor>();
        const QColor red = theme.property("danger").value<QColor>();
        QObject* total = app.find(QStringLiteral("profitTotalSales"));
        // The figure is wrapped to read left to right and the Arabic currency stands outside the
        // wrapping, so the expected text must be put together in the same way to match.
        QCOMPARE(total->property("value").toString(), SmartFormatter::leftToRight(sales) + QStringLiteral(" ج.م"));
        QObject* net = app.find(QStringLiteral("profitTotal"));
        QCOMPARE(net->property("value").toString(), SmartFormatter::leftToRight(profit) + QStringLiteral(" ج.م"));
        QCOMPARE(net->property("valueColor").value<QColor>(), loss ? red : green);
        QCOMPARE(app.find(QStringLiteral("profitMargin"))->property("value").toString(),
                 SmartFormatter::leftToRight(margin));
        // An overall loss must have its minus drawn in front of the digits. A gain is shown
        // without a sign, so there the helper has to answer false; comparing with "loss" covers
        // both.
        QVERIFY(testsupport::signsDrawnInFront(net->property("value").toString(), QGuiApplication::font()) == loss);

        // The invoices, newest first.
        QList<QQuickItem*> rows;
        // The assignment sits inside the macro because QTRY_COMPARE evaluates its expression again
        // on each try. When the count fits, "rows" holds the items of that last look, not an
        // earlier and shorter list.
        QTRY_COMPARE((rows = testsupport::shownItems(app, QStringLiteral("invoiceProfit"))).size(), prices.size());
        QList<QQuickItem*> trends = testsupport::shownItems(app, QStringLiteral("invoiceTrend"));
        QCOMPARE(trends.size(), prices.size());
        // The items come in no promised order and have different parents, so their own y would not
        // compare. Mapping to the scene puts them on one scale, from the top of the window down.
        const auto byPlace = [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
        };
        std::sort(rows.begin(), rows.end(), byPlace);
        std::sort(trends.begin(), trends.end(), byPlace);
        // Turns a row on screen into its index in the test data. With three invoices, row 0 is
        // index 2 (600 - 450 = 150), row 1 is index 1 (0) and row 2 is index 0 (-20). Labels and
        // trend icons were sorted alike, so the same i names both parts of one invoice.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const qsizetype sale = prices.size() - 1 - i;
            const double gain = prices.at(sale) - costs.at(sale);
            QQuickItem* label = rows.at(i);
            QCOMPARE(label->property("text").toString(),
                     SmartFormatter::signedMoney(gain, QString()) + QStringLiteral(" ج.م"));
            QVERIFY2(testsupport::signsDrawnInFront(label), qPrintable(label->property("text").toString()));
            // A gain of exactly 0 counts with the gains, here and for the icon below; the middle
            // invoice of the first data row tests that edge.
            QCOMPARE(label->property("color").value<QColor>(), gain >= 0 ? green : red);
            QCOMPARE(trends.at(i)->property("name").toString(),
                     gain >= 0 ? QStringLiteral("trending_up") : QStringLiteral("trending_down"));
        }
        // Two names, so that the picture from the second data row does not replace that of the
        // first.
        testsupport::grab(app, loss ? QStringLiteral("customer-profit-loss") : QStringLiteral("customer-profit"));
    }

    void invoiceSheetShowsTheLines()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
        QQuickItem* page = openCustomerAccount(app, ahmed);
        auto* c = app.service<CustomerDetailsController>(QString::number(*ahmed.id));
        call(page, "_showSaleInvoiceDetails", c->salesModel()->at(0));
        QVERIFY(app.waitForDialog());
        // The two lines are the sugar and the tea that sell() puts on the sale.
        QTRY_COMPARE(app.item(QStringLiteral("invoiceLines"))->property("count").toInt(), 2);
        QCOMPARE(textOf(app, QStringLiteral("invoiceState")), QStringLiteral("جزئي"));
        // A line's return button opens the point of sale's partial-return
        // dialog for that line; "إلغاء" leaves the sheet as it was.
        QTRY_VERIFY(app.shown("lineReturnButton_0"));
        // Kept to recognise the sheet again: the return dialog must be a different object on top,
        // and after it closes this same one must be back. The pointer is compared, not
        // dereferenced.
        QObject* sheet = app.topDialog();
        app.click(QStringLiteral("lineReturnButton_0"));
        QTRY_VERIFY(app.topDialog() != sheet && app.shown("returnProductName"));
        QVERIFY(!textOf(app, QStringLiteral("returnProductName")).isEmpty());
        // The dialog is given time to finish opening before Escape is sent, so that the key goes
        // to it and the sheet underneath stays.
        QVERIFY(app.waitForDialog());
        app.key(Qt::Key_Escape);
        QTRY_COMPARE(app.topDialog(), sheet);
        QTRY_VERIFY(!app.item(QStringLiteral("returnProductName"))); // its overlay takes clicks until it has gone
        QVERIFY(app.shown("returnInvoiceButton"));
        // "إرجاع" closes the sheet and opens the confirmation; confirming returns the sale once.
        app.click(QStringLiteral("returnInvoiceButton"));
        QTRY_VERIFY(app.item(QStringLiteral("confirmReturnButton")));
        app.click(QStringLiteral("confirmReturnButton"));
        // The returned sale keeps its place in the list and is marked as a return; a count above 1
        // would mean that a second sale had been added for it.
        QTRY_VERIFY(c->salesModel()->count() == 1 && c->salesModel()->at(0).isReturn);
        QTRY_VERIFY(!app.item(QStringLiteral("confirmReturnButton")));
        // The credit sale of 300 with 100 paid leaves 150 - 200 = -50.
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("-50")));
    }

    void statementAndPickerPrint()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
        QQuickItem* page = openCustomerAccount(app, ahmed);
        const int depth = app.pageDepth();
        call(page, "_showStatementOptions");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("action_full"));
        app.click(QStringLiteral("action_full"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        // Closing everything brings the stack back to its one root page, so the picker is tried on
        // an account opened anew.
        app.closeAll();
        QTRY_COMPARE(app.pageDepth(), 1);

        // The page and the controller from before went with the closed account, so both are
        // fetched again; the old pointer must not be used from here on.
        page = openCustomerAccount(app, ahmed);
        auto* c = app.service<CustomerDetailsController>(QString::number(*ahmed.id));
        call(page, "_showMultiInvoicePickerSheet");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.item(QStringLiteral("printPickedButton")));
        QCOMPARE(textOf(app, QStringLiteral("printPickedButton")), QStringLiteral("يرجى اختيار فواتير"));
        QVERIFY(!app.item(QStringLiteral("printPickedButton"))->isEnabled());
        // The invoice is ticked through the controller rather than by a click on its row. The
        // button has to follow: with nothing chosen it is disabled and asks for a choice, with one
        // chosen it shows the count.
        c->toggleInvoiceSelection(c->salesModel()->at(0));
        QTRY_COMPARE(textOf(app, QStringLiteral("printPickedButton")), QStringLiteral("طباعة المحدد (1)"));
        const int before = app.pageDepth();
        app.click(QStringLiteral("printPickedButton"));
        QTRY_COMPARE(app.pageDepth(), before + 1);
    }

    // The statement's title carries the customer's name; shared from the
    // preview, a name holding a path still writes one file in the
    // program's private folder.
    void statementSharedUnderASafeName()
    {
        RootView& app = m_root.fresh(shop());
        // Added after the root view has started, which is enough here because the account is
        // opened from the stored person and not from a card in the list.
        addPerson(app, QStringLiteral("../../سر/أحمد"), QString(), 40);
        QQuickItem* page = openCustomerAccount(app, personNamed(app, QStringLiteral("../../سر/أحمد")));
        QVERIFY(page);
        call(page, "_showStatementOptions");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("action_full"));
        // Read while the options sheet is open, and still the preview makes it one more: the depth
        // counts pages, not dialogs.
        const int depth = app.pageDepth();
        app.click(QStringLiteral("action_full"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        QVERIFY(app.waitForPages());
        QTRY_VERIFY(app.shown("shareButton"));
        app.click(QStringLiteral("shareButton"));
        QTRY_COMPARE(app.sharing->shared.size(), 1);
        const QFileInfo file(app.sharing->shared.first());
        // absolutePath gives the folder holding the file. Had a "/" or ".." of the name taken
        // effect as a path, this would be some other folder.
        QCOMPARE(file.absolutePath(), QDir(privateTempFolder()).absolutePath());
        // The separators of the name become "_": one file, right in the folder.
        QCOMPARE(file.fileName(), QStringLiteral("كشف حساب عميل - .._.._سر_أحمد.pdf"));
        QVERIFY(file.exists());
        // Just the file name is changed; the subject that the receiver reads keeps the customer's
        // name as it was entered.
        QCOMPARE(app.sharing->subject, QStringLiteral("كشف حساب عميل - ../../سر/أحمد"));
    }

    void newInvoiceGoesToThePointOfSale()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
        QVERIFY(openCustomerAccount(app, ahmed));
        app.click(QStringLiteral("newInvoiceButton"));
        // The account is left altogether rather than covered: the stack is back at its root page,
        // where the point of sale has the customer already chosen.
        QTRY_COMPARE(app.pageDepth(), 1);
        auto* sales = app.service<SalesController>();
        QVERIFY(sales);
        // Checked by itself first, since the next line dereferences the selection.
        QVERIFY(sales->checkout()->selectedCustomer());
        QCOMPARE(sales->checkout()->selectedCustomer()->id, ahmed.id);
        QTRY_VERIFY(!ServiceRegistry::instance().isRegistered<CustomerDetailsController>(QString::number(*ahmed.id)));
    }

    void deletingTheCustomerLeavesThePage()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel zaki = personNamed(app, QStringLiteral("Zaki"));
        QQuickItem* page = openCustomerAccount(app, zaki);
        // Taken with the account open, so the successful deletion has to end one page lower.
        const int depth = app.pageDepth();
        call(page, "_confirmDelete");
        QVERIFY(app.waitForDialog());
        auto* c = app.service<CustomerDetailsController>(QString::number(*zaki.id));
        // As the dialog's confirm button does.
        c->deleteCustomer();
        // The deletion has to take the user off an account that no longer stands, and the message
        // has to outlive the page it came from.
        QTRY_COMPARE(app.pageDepth(), depth - 1);
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("تم حذف العميل بنجاح"));
        // The row stays in the table and is marked as deleted, so it can still be looked up by its
        // id.
        QCOMPARE(app.scalar(QStringLiteral("SELECT is_deleted FROM persons WHERE id = ?"), {*zaki.id}).toInt(), 1);
    }
};

// Shows one screen in the program's root view until the window is closed.
int showScreen()
{
    // The name picks the filling first and the screen later. "list" and "list10k" stop at the
    // customers list; the others open Ahmed's account and then, where one is named, a dialog,
    // sheet or tab on it.
    const QString which = QString::fromUtf8(qgetenv("MERVATO_CUSTOMERS_SHOW"));
    RootView::Options options = shop(qgetenv("MERVATO_CUSTOMERS_DARK") == "1");
    options.size = QSize(1280, 800);
    if (which == QLatin1String("list10k")) {
        options.beforeFirstScreen = [](RootView& app) {
            fillShop(app);
            // All 10,000 rows go in within one transaction through one prepared statement, as a
            // commit for each row would make the start very slow. They are written straight to the
            // table instead of through addPerson.
            auto job = app.service<DatabaseService>()->db().transaction([](SQLite::Database& c) {
                SQLite::Statement insert(c,
                                         "INSERT INTO persons (name, phone, type, opening_balance, balance) "
                                         "VALUES (?, ?, 'customer', ?, ?)");
                for (int i = 0; i < 10000; ++i) {
                    // A statement that has run must be reset before it takes new values and runs
                    // again.
                    insert.reset();
                    insert.bind(1, QStringLiteral("عميل رقم %1").arg(i + 1).toStdString());
                    // The counter is padded to eight digits, so the numbers differ and have equal
                    // length: i = 42 gives +201000000042.
                    insert.bind(2, QStringLiteral("+2010%1").arg(i, 8, 10, QLatin1Char('0')).toStdString());
                    // Spreads the balances from -500 to 1499 in a fixed pattern, so each start
                    // shows the same mix of debts and credits. For example i = 0 gives -500, i =
                    // 54 gives 1998 - 500 = 1498, and i = 55 wraps round to 35 - 500 = -465.
                    const double balance = double((i * 37) % 2000) - 500;
                    insert.bind(3, balance);
                    insert.bind(4, balance);
                    insert.exec();
                }
            });
            // Blocks until the rows are stored, so the first screen is built with the full table.
            job.waitForFinished();
        };
    }
    // Lives on the stack of this function, so the window stays for as long as the event loops
    // below run and is taken down on return.
    RootView app(options);
    if (which.startsWith(QLatin1String("list"))) {
        openList(app);
        return QApplication::exec();
    }
    const PersonModel ahmed = personNamed(app, QStringLiteral("أحمد كامل"));
    QQuickItem* page = openCustomerAccount(app, ahmed);
    auto* c = app.service<CustomerDetailsController>(QString::number(*ahmed.id));
    if (!page || !c)
        return 1;
    // A name that matches no branch, "account" among them, opens nothing more and leaves the
    // account page itself on show. The branches for an invoice or an entry take row 0, which
    // fillShop provides.
    if (which == QLatin1String("payment"))
        call(page, "_showPaymentDialog");
    else if (which == QLatin1String("debt"))
        call(page, "_showIncreaseDebtDialog");
    else if (which == QLatin1String("discount"))
        call(page, "_showDiscountDialog");
    else if (which == QLatin1String("more"))
        call(page, "_buildMoreActionsSheet");
    else if (which == QLatin1String("statement"))
        call(page, "_showStatementOptions");
    else if (which == QLatin1String("picker"))
        call(page, "_showMultiInvoicePickerSheet");
    else if (which == QLatin1String("profit"))
        call(page, "_showCustomerProfitDetailsSheet");
    else if (which == QLatin1String("edit"))
        call(page, "_showEditCustomerBottomSheet");
    else if (which == QLatin1String("invoice"))
        call(page, "_showSaleInvoiceDetails", c->salesModel()->at(0));
    else if (which == QLatin1String("entry"))
        call(page, "_showEditTransactionDialog", c->transactionsModel()->at(0));
    else if (which == QLatin1String("sales"))
        app.click(QStringLiteral("tab1"));
    return QApplication::exec();
}

// Written out instead of using QTEST_MAIN because the program has two ways to run. Qt Test's
// result, the number of failed cases, becomes the exit code, so 0 means that the run passed.
int main(int argc, char** argv)
{
    // Comes before the application object and any root view, so that whatever they look up in the
    // user's folders is looked up after this call.
    testsupport::isolateUserFolders();
    QApplication a(argc, argv);
    // Fixes the logical resolution at 96 dots per inch, so font sizes, and with them the layouts,
    // do not vary with the screen of the machine.
    a.setAttribute(Qt::AA_Use96Dpi, true);
    // Asks whether the variable is set, not what it holds; the value is read in showScreen.
    if (qEnvironmentVariableIsSet("MERVATO_CUSTOMERS_SHOW"))
        return showScreen();
    TestCustomerViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_customer_views.moc"
