// The suppliers' screens in the program's root view, with their real
// controllers on a fresh database: the suppliers list with its add sheet,
// the supplier's account with its tabs, dialogs and sheets, the hand-off of
// a purchase to edit, and the road of a supplier from its first purchase on
// credit to its printed statement. Each opens without a QML warning and
// answers as a person uses it.
//
// With MERVATO_SUPPLIERS_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "list", "account",
// "purchases", "products", "payment", "discount", "more", "statement",
// "picker", "invoice", "edit", "entry"; MERVATO_SUPPLIERS_DARK=1 starts it dark.
#include "account_screen_helpers.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/registry/service_registry.h"
#include "presentation/people/people_controller.h"
#include "presentation/people/supplier_details_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QMetaMethod>
#include <QQuickItem>
#include <QSignalSpy>

using namespace mervato;
using accountscreens::openCustomerAccount;
using testsupport::call;
using testsupport::press;
using testsupport::RootView;
using testsupport::textOf;

namespace {

qint64 addPerson(RootView& app, const QString& name, const QString& phone, double balance,
                 const QString& type = codes::kSupplier)
{
    PersonModel p{.name = name, .phone = phone, .type = type, .openingBalance = balance, .balance = balance};
    return testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(p)));
}

qint64 addProduct(RootView& app, const QString& name, double stock, double cost)
{
    ProductModel p;
    p.name = name;
    p.stock = stock;
    p.costPrice = cost;
    p.price = cost * 1.4;
    p.category = QStringLiteral("عام");
    p.unit = QStringLiteral("قطعة");
    QCoro::waitFor(app.service<DatabaseService>()->upsertProduct(p));
    return app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ?"), {name}).toLongLong();
}

// A purchase of sugar and tea from the supplier through the purchase write.
PurchaseModel buy(RootView& app, qint64 supplierId, double paid, std::optional<QString> number = std::nullopt)
{
    PurchaseModel header;
    header.date = QDateTime::currentDateTime().addDays(-3);
    header.total = 1000;
    header.amountPaid = paid;
    header.itemsCount = 2;
    header.supplierId = supplierId;
    header.invoiceNumber = number;
    header.paymentType = paid <= 0 ? codes::kPaymentCredit : paid < 1000 ? codes::kPaymentPartial : codes::kPaymentCash;
    PurchaseItemModel sugar;
    sugar.productName = QStringLiteral("سكر");
    sugar.quantity = 10;
    sugar.costPrice = 50;
    sugar.salePrice = 70;
    PurchaseItemModel tea;
    tea.productName = QStringLiteral("شاي");
    tea.quantity = 10;
    tea.costPrice = 50;
    tea.salePrice = 70;
    auto* db = app.service<DatabaseService>();
    ProductModel s, t;
    for (const ProductModel& p : QCoro::waitFor(db->getProducts())) {
        if (p.name == sugar.productName)
            s = p;
        if (p.name == tea.productName)
            t = p;
    }
    return testsupport::doneValue(QCoro::waitFor(db->recordPurchase(header, {{sugar, s}, {tea, t}}))).purchase;
}

// Two suppliers and a customer; the Nile company is owed 600 after a
// partial purchase (1000, 400 paid).
void fillShop(RootView& app)
{
    addProduct(app, QStringLiteral("سكر"), 5, 50);
    addProduct(app, QStringLiteral("شاي"), 0, 50);
    const qint64 nile = addPerson(app, QStringLiteral("شركة النيل"), QStringLiteral("+20 100-123 (45)"), 0);
    addPerson(app, QStringLiteral("مؤسسة الفجر"), QString(), 250);
    addPerson(app, QStringLiteral("عميل"), QStringLiteral("0100"), 0, codes::kCustomer);
    buy(app, nile, 400, QStringLiteral("N-1"));
    QCoro::waitFor(app.service<DatabaseService>()->paySupplier(nile, 100, QStringLiteral("دفعة"), std::nullopt));
}

RootView::Options shop(bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [](RootView& app) { fillShop(app); }};
}

PersonModel personNamed(RootView& app, const QString& name)
{
    const qint64 id =
        app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ? ORDER BY id DESC LIMIT 1"), {name})
            .toLongLong();
    return *QCoro::waitFor(app.service<DatabaseService>()->getPerson(id));
}

void settlePeople(RootView& app)
{
    QVERIFY(testsupport::loaded<PeopleController>(app));
}

QQuickItem* openList(RootView& app)
{
    QQuickItem* page = app.openPage(QStringLiteral("SuppliersView"));
    settlePeople(app);
    return page;
}

SupplierDetailsController* accountOf(RootView& app, const PersonModel& supplier)
{
    return app.service<SupplierDetailsController>(QString::number(*supplier.id));
}

// The account page of a supplier, as its card opens it, once loaded.
QQuickItem* openAccount(RootView& app, const PersonModel& supplier, QVariant editPurchaseId = {})
{
    QVariantMap properties{{QStringLiteral("supplier"), QVariant::fromValue(supplier)}};
    if (editPurchaseId.isValid())
        properties.insert(QStringLiteral("editPurchaseId"), editPurchaseId);
    QQuickItem* page = app.openPage(QStringLiteral("SupplierDetailsView"), properties);
    auto* c = accountOf(app, supplier);
    if (!c)
        return nullptr;
    if (!QTest::qWaitFor([c] { return !c->isLoading(); }, 5000))
        return nullptr;
    return app.waitForLayout() ? page : nullptr;
}

// The Nile company's account, or the customer's with a debt and a payment
// on it, once loaded.
QQuickItem* openEitherAccount(RootView& app, bool supplier)
{
    if (supplier)
        return openAccount(app, personNamed(app, QStringLiteral("شركة النيل")));
    const PersonModel customer = personNamed(app, QStringLiteral("عميل"));
    auto* db = app.service<DatabaseService>();
    testsupport::doneValue(QCoro::waitFor(db->increaseCustomerDebt(*customer.id, 300, QStringLiteral("زيادة مديونية"),
                                                                   QDateTime::currentDateTime().addDays(-1))));
    testsupport::doneValue(QCoro::waitFor(db->receiveCustomerPayment(*customer.id, 100, QString(), std::nullopt)));
    return openCustomerAccount(app, customer);
}

// The scene rectangle of the item named `name` inside `page`.
QRectF sceneRectOf(QQuickItem* page, const char* name)
{
    auto* item = page->findChild<QQuickItem*>(QLatin1String(name));
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// The rows of an account's transactions list as drawn, top to bottom.
QList<QQuickItem*> entryRows(QQuickItem* page)
{
    auto* list = page->findChild<QQuickItem*>(QStringLiteral("transactionsList"));
    QList<QQuickItem*> rows;
    if (!list)
        return rows;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content->childItems()) {
        if (child->isVisible() && child->property("kind").isValid())
            rows << child;
    }
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return rows;
}

} // namespace

class TestSupplierViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanupTestCase() { m_root.end(); }

    void cleanup()
    {
        AppSnackbar::instance().dismiss();
        m_root.stop();
    }

    // ---- the suppliers list -----------------------------------------------------------------------
    void listShowsTheSuppliers_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void listShowsTheSuppliers()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openList(app));
        auto* list = app.item(QStringLiteral("customerList"));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        auto* people = app.service<PeopleController>();
        // 500 owed to the Nile company and 250 to the other.
        QCOMPARE(people->suppliersBalanceTotal(), 750.0);
        QCOMPARE(textOf(app, QStringLiteral("customerSearchField")).isEmpty(), true);
        people->setSupplierSearchQuery(QStringLiteral("الفجر"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTRY_VERIFY(app.shown("clearSearchButton"));
        app.click(QStringLiteral("clearSearchButton"));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        people->setSupplierSearchQuery(QStringLiteral("لا أحد"));
        QTRY_VERIFY(app.shown("emptyState"));
        people->clearSupplierSearch();
    }

    // The call link has a fixed scheme and the stored phone's "+" and digits only.
    void cardCallUsesASafeLink()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        app.service<PeopleController>()->setSupplierSearchQuery(QStringLiteral("النيل"));
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
        QTRY_VERIFY(app.shown("callAction"));
        app.click(QStringLiteral("callAction"));
        QTRY_COMPARE(app.urls->launched.size(), 1);
        QCOMPARE(app.urls->launched.first().toString(), QStringLiteral("tel:+2010012345"));
        app.click(QStringLiteral("chatAction"));
        QTRY_COMPARE(app.urls->launched.size(), 2);
        QCOMPARE(app.urls->launched.at(1).scheme(), QStringLiteral("https"));
        QVERIFY(app.urls->launched.at(1).toString().endsWith(QStringLiteral("2010012345")));
        app.service<PeopleController>()->clearSupplierSearch();
    }

    void addSheetStoresASupplier()
    {
        RootView& app = m_root.fresh();
        QQuickItem* page = openList(app);
        call(page, "_showAddDialog");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.item(QStringLiteral("saveCustomerButton")));
        // The supplier's own sheet: its title beside a sky-blue user-plus
        // badge, its wording, sky-blue icons and a sky-blue save button.
        const QColor sky = AppTheme::instance().property("skyBlue").value<QColor>();
        QVERIFY(app.find(QStringLiteral("addPersonTitle")));
        QCOMPARE(app.find(QStringLiteral("addPersonTitle"))->property("text").toString(),
                 QStringLiteral("إضافة مورد جديد"));
        QVERIFY(app.shown("addSupplierBadge"));
        QObject* address = app.find(QStringLiteral("customerAddressField"));
        QCOMPARE(address->property("label").toString(), QStringLiteral("العنوان"));
        QCOMPARE(address->property("placeholderText").toString(), QStringLiteral("المدينة، الشارع..."));
        QObject* opening = app.find(QStringLiteral("openingBalanceField"));
        QCOMPARE(opening->property("label").toString(), QStringLiteral("الرصيد الافتتاحي"));
        QCOMPARE(opening->property("placeholderText").toString(), QStringLiteral("0.00"));
        for (const char* field :
             {"customerNameField", "customerPhoneField", "customerAddressField", "openingBalanceField"})
            QCOMPARE(app.find(QLatin1String(field))->property("iconColor").value<QColor>(), sky);
        QObject* save = app.find(QStringLiteral("saveCustomerButton"));
        QCOMPARE(save->property("accent").value<QColor>(), sky);
        QCOMPARE(save->property("height").toReal(), 56.0);
        QCOMPARE(save->property("text").toString(), QStringLiteral("حفظ البيانات"));
        testsupport::grab(app, QStringLiteral("add-supplier-sheet"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الاسم حقل مطلوب"));
        app.find(QStringLiteral("customerNameField"))->setProperty("text", QStringLiteral("مورد جديد"));
        app.find(QStringLiteral("openingBalanceField"))->setProperty("text", QStringLiteral("1500"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_VERIFY(!app.topDialog());
        QTRY_COMPARE(app.scalar(QStringLiteral("SELECT type FROM persons WHERE name = 'مورد جديد'")).toString(),
                     QStringLiteral("supplier"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE name = 'مورد جديد'")).toDouble(), 1500.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT phone FROM persons WHERE name = 'مورد جديد'")).toString(),
                 QStringLiteral("+20"));
        settlePeople(app);
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
    }

    void cardOpensTheAccountAndBackDisposesIt()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        app.service<PeopleController>()->setSupplierSearchQuery(QStringLiteral("النيل"));
        QTRY_VERIFY(app.shown("detailsAction"));
        const int depth = app.pageDepth();
        app.click(QStringLiteral("detailsAction"));
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        const QString tag = QString::number(*personNamed(app, QStringLiteral("شركة النيل")).id);
        QTRY_VERIFY(ServiceRegistry::instance().hasInstance<SupplierDetailsController>(tag));
        QVERIFY(app.waitForPages());
        QQuickItem* back = nullptr;
        for (auto* candidate : app.currentPage()->findChildren<QQuickItem*>(QStringLiteral("backButton")))
            back = candidate;
        QVERIFY(back);
        app.click(back);
        QTRY_COMPARE(app.pageDepth(), depth);
        QTRY_VERIFY(!ServiceRegistry::instance().isRegistered<SupplierDetailsController>(tag));
        app.service<PeopleController>()->clearSupplierSearch();
    }

    // ---- the supplier's account -----------------------------------------------------------------------
    void accountShowsBalanceTotalsAndTabs()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QVERIFY(openAccount(app, nile));
        QCOMPARE(textOf(app, QStringLiteral("supplierTitle")), QStringLiteral("شركة النيل"));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("500")));
        QTRY_COMPARE(app.item(QStringLiteral("transactionsList"))->property("count").toInt(), 2);
        app.click(QStringLiteral("tab1"));
        QTRY_VERIFY(app.shown("purchasesList"));
        QTRY_COMPARE(app.item(QStringLiteral("purchasesList"))->property("count").toInt(), 1);
        app.click(QStringLiteral("tab2"));
        QTRY_VERIFY(app.shown("productsTab"));
    }

    // The shared account page gives each side its own look: a supplier's
    // entries are rows edge to edge with a hand holding money for a
    // payment, a placeholder of 8 rows of 70, amounts in 17 and a header
    // 16 apart from its totals and from the tabs; a customer's are cards 8
    // apart with a user and check mark for a payment and the list
    // placeholder's 6 rows of 100.
    void accountPageGivesEachSideItsLook_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("paymentIcon");
        QTest::addColumn<qreal>("rowGap");
        QTest::addColumn<int>("placeholderRows");
        QTest::addColumn<qreal>("placeholderHeight");
        QTest::addColumn<int>("amountSize");
        QTest::addColumn<qreal>("captionGap");
        QTest::addColumn<qreal>("balanceGap");
        QTest::addColumn<qreal>("headerGap");
        QTest::addColumn<qreal>("tabsGap");
        QTest::addColumn<int>("moreLabelSize");
        QTest::newRow("customer") << false << "how_to_reg" << 8.0 << 6 << 100.0 << 16 << 2.0 << 12.0 << 12.0 << 12.0
                                  << 12;
        QTest::newRow("supplier") << true << "volunteer_activism" << 0.0 << 8 << 70.0 << 17 << 4.0 << 16.0 << 16.0
                                  << 12.0 << 11;
    }
    void accountPageGivesEachSideItsLook()
    {
        QFETCH(bool, supplier);
        QFETCH(QString, paymentIcon);
        QFETCH(qreal, rowGap);
        QFETCH(int, placeholderRows);
        QFETCH(qreal, placeholderHeight);
        QFETCH(int, amountSize);
        QFETCH(qreal, captionGap);
        QFETCH(qreal, balanceGap);
        QFETCH(qreal, headerGap);
        QFETCH(qreal, tabsGap);
        QFETCH(int, moreLabelSize);
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openEitherAccount(app, supplier);
        QVERIFY(page);

        // The entries: two rows, the payment's icon, the gap between them,
        // the amount's size.
        QList<QQuickItem*> rows;
        QTRY_COMPARE((rows = entryRows(page)).size(), 2);
        QQuickItem* payment = nullptr;
        for (QQuickItem* row : rows) {
            if (row->property("kind").toString() == QLatin1String("payment"))
                payment = row;
        }
        QVERIFY(payment);
        auto* icon = payment->findChild<QQuickItem*>(QStringLiteral("entryIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->property("name").toString(), paymentIcon);
        QCOMPARE(rows.at(1)->y() - (rows.at(0)->y() + rows.at(0)->height()), rowGap);
        for (QQuickItem* row : rows) {
            auto* amount = row->findChild<QQuickItem*>(QStringLiteral("entryAmount"));
            QVERIFY(amount);
            QCOMPARE(amount->property("font").value<QFont>().pixelSize(), amountSize);
        }

        // The placeholder shown while the account loads.
        auto* shimmer = page->findChild<QQuickItem*>(QStringLiteral("transactionsShimmer"));
        QVERIFY(shimmer);
        QCOMPARE(shimmer->property("itemCount").toInt(), placeholderRows);
        QCOMPARE(shimmer->property("itemHeight").toReal(), placeholderHeight);

        // The header's gaps: under the caption, under the balance, under the
        // header and under the tab bar.
        const QRectF caption = sceneRectOf(page, "balanceCaption");
        const QRectF balance = sceneRectOf(page, "currentBalance");
        const QRectF cards = sceneRectOf(page, "summaryCards");
        const QRectF header = sceneRectOf(page, "balanceHeader");
        const QRectF tabBar = sceneRectOf(page, "accountTabBar");
        const QRectF pages = sceneRectOf(page, "accountTabPages");
        for (const QRectF& r : {caption, balance, cards, header, tabBar, pages})
            QVERIFY(!r.isEmpty());
        QCOMPARE(balance.top() - caption.bottom(), captionGap);
        QCOMPARE(cards.top() - balance.bottom(), balanceGap);
        QCOMPARE(tabBar.top() - header.bottom(), headerGap);
        QCOMPARE(pages.top() - tabBar.bottom(), tabsGap);
        auto* more = page->findChild<QQuickItem*>(QStringLiteral("moreActionsButton"));
        QVERIFY(more);
        auto* moreLabel = more->findChild<QQuickItem*>(QStringLiteral("actionLabel"));
        QVERIFY(moreLabel);
        QCOMPARE(moreLabel->property("font").value<QFont>().pixelSize(), moreLabelSize);
        testsupport::grab(app,
                          supplier ? QStringLiteral("supplier-account-look") : QStringLiteral("customer-account-look"));
    }

    // Where each tab's first row stands under the tab bar: a supplier's tab
    // views lie 12 under it with no gap of their own, so their first row,
    // card or cell starts 12 under it; a customer's entry cards keep their
    // gap of 8 over the 12.
    void firstRowStandsUnderTheTabBar_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<qreal>("offset");
        QTest::newRow("supplier entries") << true << 0 << "transactionsList" << 12.0;
        QTest::newRow("supplier purchases") << true << 1 << "purchasesList" << 12.0;
        QTest::newRow("supplier products") << true << 2 << "productsGrid" << 12.0;
        QTest::newRow("customer entries") << false << 0 << "transactionsList" << 20.0;
    }
    void firstRowStandsUnderTheTabBar()
    {
        QFETCH(bool, supplier);
        QFETCH(int, tab);
        QFETCH(QString, list);
        QFETCH(qreal, offset);
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openEitherAccount(app, supplier);
        QVERIFY(page);
        app.click(QStringLiteral("tab%1").arg(tab));
        auto* view = page->findChild<QQuickItem*>(list);
        QVERIFY(view);
        QTRY_VERIFY(RootView::shown(view) && view->property("count").toInt() > 0);
        QVERIFY(app.waitForLayout());
        // The first row as drawn: the topmost shown delegate.
        auto* content = view->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        QQuickItem* first = nullptr;
        for (QQuickItem* child : content->childItems()) {
            if (child->isVisible() && child->height() > 0 && (!first || child->y() < first->y()))
                first = child;
        }
        QVERIFY(first);
        const QRectF tabBar = sceneRectOf(page, "accountTabBar");
        QVERIFY(!tabBar.isEmpty());
        QCOMPARE(first->mapToScene(QPointF(0, 0)).y() - tabBar.bottom(), offset);
    }

    // A supplier with no money movements: the transactions tab shows the
    // message under the account's inbox badge, as its other tabs do.
    void emptyTransactionsTabShowsItsBadge()
    {
        RootView& app = m_root.fresh(
            {.beforeFirstScreen = [](RootView& a) { addPerson(a, QStringLiteral("مورد جديد"), QString(), 0); }});
        QVERIFY(openAccount(app, personNamed(app, QStringLiteral("مورد جديد"))));
        QTRY_VERIFY(app.shown("noTransactionsBadge"));
        QVERIFY(app.find(QStringLiteral("noTransactionsBadge")));
        QCOMPARE(app.find(QStringLiteral("noTransactionsBadge"))->property("message").toString(),
                 QStringLiteral("لا توجد معاملات مالية"));
        QVERIFY(!app.shown("noTransactions"));
    }

    void paymentThroughTheDialog()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openAccount(app, personNamed(app, QStringLiteral("شركة النيل"))));
        app.click(QStringLiteral("payButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("paymentAmountField"));
        // The day it is paid, as "yyyy/MM/dd".
        QList<QQuickItem*> days;
        testsupport::collect(app.item(QStringLiteral("paymentDateRow")), QStringLiteral("dateText"), days);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.first()->property("text").toString(),
                 QChar(0x2066) + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) + QChar(0x2069));
        // Not an amount: the notice, and the dialog stays with its input.
        app.find(QStringLiteral("paymentAmountField"))->setProperty("text", QStringLiteral("0"));
        app.click(QStringLiteral("confirmPaymentButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال مبلغ صحيح"));
        QVERIFY(app.item(QStringLiteral("paymentAmountField")));
        app.find(QStringLiteral("paymentAmountField"))->setProperty("text", QStringLiteral("150"));
        app.click(QStringLiteral("confirmPaymentButton"));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("350")));
        QTRY_VERIFY(!app.item(QStringLiteral("paymentAmountField")));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE type = 'payment'")).toInt(),
                 2);
    }

    // Every dialog and sheet of the account opens without a warning.
    void dialogsAndSheetsOpenClean_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("payment") << "_showPaymentDialog"
                                 << "confirmPaymentButton";
        QTest::newRow("discount") << "_showDiscountDialog"
                                  << "confirmDiscountButton";
        QTest::newRow("more actions") << "_buildMoreActionsSheet"
                                      << "action_statement";
        QTest::newRow("statement options") << "_showStatementOptions"
                                           << "action_period";
        QTest::newRow("invoice picker") << "_showMultiInvoicePickerSheet"
                                        << "printPickedButton";
        QTest::newRow("edit supplier") << "_showEditSupplierBottomSheet"
                                       << "saveSupplierEditButton";
        QTest::newRow("delete supplier") << "_confirmDelete"
                                         << "";
        QTest::newRow("statement period") << "_pickStatementPeriod"
                                          << "";
    }
    void dialogsAndSheetsOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* page = openAccount(app, personNamed(app, QStringLiteral("شركة النيل")));
        QVERIFY(page);
        call(page, which.toLatin1().constData());
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.item(marker));
        QVERIFY(app.waitForLayout());
    }

    void entryAndPurchaseDialogs_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("edit entry") << "_showEditTransactionDialog"
                                    << "saveEntryButton";
        QTest::newRow("archive entry") << "_showDeleteTransactionDialog"
                                       << "";
        QTest::newRow("invoice sheet") << "_showInvoiceDetails"
                                       << "invoiceLines";
        QTest::newRow("full return") << "_confirmFullReturn"
                                     << "";
        QTest::newRow("edit instructions") << "_showEditInstructions"
                                           << "";
    }
    void entryAndPurchaseDialogs()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QQuickItem* page = openAccount(app, nile);
        QVERIFY(page);
        auto* c = accountOf(app, nile);
        const QByteArray method = which.toLatin1();
        if (which.contains(QLatin1String("Transaction")))
            call(page, method.constData(), c->transactionsModel()->at(0));
        else
            call(page, method.constData(), c->purchasesModel()->at(0));
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.item(marker));
        QVERIFY(app.waitForLayout());
    }

    // The sheet's "إرجاع" and the confirmation return the purchase once:
    // its goods leave the stock.
    void fullReturnFromTheInvoiceSheet()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QQuickItem* page = openAccount(app, nile);
        auto* c = accountOf(app, nile);
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'سكر'")).toDouble(), 15.0);
        call(page, "_showInvoiceDetails", c->purchasesModel()->at(0));
        QVERIFY(app.waitForDialog());
        QTRY_COMPARE(app.item(QStringLiteral("invoiceLines"))->property("count").toInt(), 2);
        QCOMPARE(textOf(app, QStringLiteral("invoiceState")), QStringLiteral("جزئي"));
        app.click(QStringLiteral("returnInvoiceButton"));
        QTRY_VERIFY(app.topDialog());
        c->processReturn(c->purchasesModel()->at(0)); // as the confirmation's button does
        QTRY_VERIFY(c->purchasesModel()->count() == 1 && c->purchasesModel()->at(0).isReturn);
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'سكر'")).toDouble(), 5.0);
        // 500 owed less the 600 unpaid of the returned purchase.
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("-100")));
    }

    // The correction of an entry saved from its dialog: the dialog closes
    // once the correction is stored, and the balance follows it.
    void entryCorrectionThroughTheDialog()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QQuickItem* page = openAccount(app, nile);
        auto* c = accountOf(app, nile);
        const VaultTransactionModel payment = c->transactionsModel()->at(0);
        QCOMPARE(payment.type, QStringLiteral("payment"));
        call(page, "_showEditTransactionDialog", payment);
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("entryAmountField"));
        QCOMPARE(app.find(QStringLiteral("entryAmountField"))->property("text").toString(), QStringLiteral("100.0"));
        app.find(QStringLiteral("entryAmountField"))->setProperty("text", QStringLiteral("250"));
        app.click(QStringLiteral("saveEntryButton"));
        QTRY_VERIFY(!app.item(QStringLiteral("saveEntryButton")));
        // 600 owed before the payment: 350 once it is 250.
        QTRY_COMPARE(shownTextOf(app, QStringLiteral("currentBalance")),
                     testsupport::shownMoney(QStringLiteral("350")));
        QCOMPARE(c->transactionsModel()->at(0).amount, -250.0);
    }

    // A line of a purchase goes back from the account's invoice sheet
    // through the purchases' quantity dialog: what is not a number is
    // refused and the dialog stays; a quantity within what is left goes back.
    void lineReturnFromTheInvoiceSheet()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QQuickItem* page = openAccount(app, nile);
        auto* c = accountOf(app, nile);
        call(page, "_showInvoiceDetails", c->purchasesModel()->at(0));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("lineReturnButton_0"));
        app.click(QStringLiteral("lineReturnButton_0"));
        QTRY_VERIFY(app.topDialog() && app.topDialog()->objectName() == QLatin1String("purchaseLineReturnDialog"));
        QTRY_VERIFY(app.shown("returnQuantityField"));
        QCOMPARE(shownTextOf(app, QStringLiteral("availableText")), QStringLiteral("الكمية المتاحة للإرجاع: 10.0"));
        const QString name = shownTextOf(app, QStringLiteral("returnProductName"));
        app.find(QStringLiteral("returnQuantityField"))->setProperty("text", QStringLiteral("0"));
        app.click(QStringLiteral("confirmReturnButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال كمية صحيحة (بين 1 و 10.0)"));
        QVERIFY(app.shown("returnQuantityField"));
        AppSnackbar::instance().dismiss();
        app.find(QStringLiteral("returnQuantityField"))->setProperty("text", QStringLiteral("3"));
        app.click(QStringLiteral("confirmReturnButton"));
        QTRY_VERIFY_WITH_TIMEOUT(
            app.scalar(QStringLiteral("SELECT returned_quantity FROM purchase_items WHERE product_name = ?"), {name})
                    .toDouble()
                == 3.0,
            5000);
        QTRY_VERIFY(!app.item(QStringLiteral("returnQuantityField")));
    }

    void deletingTheSupplierClosesOnlyItsPage()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openList(app));
        const PersonModel other = personNamed(app, QStringLiteral("مؤسسة الفجر"));
        QQuickItem* page = openAccount(app, other);
        const int depth = app.pageDepth();
        call(page, "_confirmDelete");
        QVERIFY(app.waitForDialog());
        accountOf(app, other)->deleteSupplier(); // as the dialog's confirm button does
        QTRY_COMPARE(app.pageDepth(), depth - 1);
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("تم حذف المورد بنجاح"));
        // The suppliers list is still there, without the supplier.
        QVERIFY(app.item(QStringLiteral("customerList")));
        settlePeople(app);
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
    }

    // The purchases history opens the account with a purchase to edit: the
    // page asks for the purchase sheet over the model that holds it.
    void editHandOffAsksForTheSheetWithThePurchase()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        const qint64 purchaseId = app.scalar(QStringLiteral("SELECT id FROM purchases LIMIT 1")).toLongLong();
        QQuickItem* page = app.openPage(QStringLiteral("SupplierDetailsView"),
                                        {{QStringLiteral("supplier"), QVariant::fromValue(nile)},
                                         {QStringLiteral("editPurchaseId"), QVariant::fromValue(purchaseId)}});
        QVERIFY(page);
        QMetaMethod signal;
        for (int i = 0; i < page->metaObject()->methodCount(); ++i)
            if (page->metaObject()->method(i).name() == "purchaseSheetRequested")
                signal = page->metaObject()->method(i);
        QVERIFY(signal.isValid());
        QSignalSpy asked(page, signal);
        auto* c = accountOf(app, nile);
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(c->purchaseSheet()->editingPurchaseId() == purchaseId, 5000);
        QCOMPARE(c->purchaseSheet()->cartItems()->count(), 2);
        // The load may have finished before the spy was made; the
        // controller's test counts the request of the hand-off itself.
        const qsizetype before = asked.size();
        // The hand-off opened the entry sheet over the account's cart.
        QTRY_VERIFY(app.topDialog() && app.topDialog()->objectName() == QLatin1String("newPurchaseSheet"));
        QCOMPARE(app.topDialog()->property("model").value<QObject*>(), static_cast<QObject*>(c->purchaseSheet()));
        app.closeDialogs();
        // "شراء جديد" asks for the sheet over the same model, with an empty cart.
        app.click(QStringLiteral("newPurchaseButton"));
        QTRY_COMPARE(asked.size(), before + 1);
        QCOMPARE(qvariant_cast<QObject*>(asked.last().first()), static_cast<QObject*>(c->purchaseSheet()));
        QCOMPARE(c->purchaseSheet()->cartItems()->count(), 0);
    }

    // ---- the road of a supplier -----------------------------------------------------------------------------
    // Added, bought from on credit, paid in part, a discount taken, the
    // statement printed: the balance agrees everywhere it shows.
    // A road that once ended the program without a word: a purchase saved
    // from the supplier's page, its A4 invoice previewed from the dialog
    // after the save and left again, then a payment.
    void paymentAfterAPurchaseAndItsPreview()
    {
        RootView& app = m_root.fresh(shop());
        const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
        QVERIFY(openAccount(app, nile));
        auto* c = accountOf(app, nile);
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("500")));
        press(app, QStringLiteral("newPurchaseButton"));
        QVERIFY(app.waitForDialog());
        NewPurchaseSheetModel* sheet = c->purchaseSheet();
        QCoro::waitFor(sheet->fetchProductsTask());
        const QVariant sugar = sheet->findProductByName(QStringLiteral("سكر"));
        QVERIFY(sugar.isValid());
        sheet->addToCart(sugar.value<ProductModel>(), 4);
        sheet->setPaymentType(QStringLiteral("credit"));
        QVERIFY(QCoro::waitFor(sheet->savePurchaseInvoice(QDateTime::currentDateTime().addSecs(-60))));
        QTRY_VERIFY(app.topDialog() && app.topDialog()->objectName() == QLatin1String("purchaseSavedDialog"));
        QPointer<QObject> saved = app.topDialog();
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("700")));

        press(app, QStringLiteral("savedOption_a4"));
        QObject* preview = testsupport::previewOver(app, saved);
        QVERIFY(preview);
        QVERIFY(testsupport::leavePreview(app, preview));
        QTRY_COMPARE(app.topDialog(), saved.data());
        press(app, QStringLiteral("savedCloseButton"));
        QTRY_VERIFY(!app.topDialog());

        app.click(QStringLiteral("payButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("paymentAmountField"));
        app.find(QStringLiteral("paymentAmountField"))->setProperty("text", QStringLiteral("200"));
        app.click(QStringLiteral("confirmPaymentButton"));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("500")));
        // The payment ends in its success dialog.
        QTRY_VERIFY(app.topDialog()
                    && QByteArray(app.topDialog()->metaObject()->className()).startsWith("SuccessDialog"));
        app.closeDialogs();
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {*nile.id}).toDouble(), 500.0);
    }

    void roadOfACreditSupplier()
    {
        RootView& app =
            m_root.fresh({.beforeFirstScreen = [](RootView& a) { addProduct(a, QStringLiteral("أرز"), 0, 40); }});
        QQuickItem* list = openList(app);
        call(list, "_showAddDialog");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.item(QStringLiteral("customerNameField")));
        app.find(QStringLiteral("customerNameField"))->setProperty("text", QStringLiteral("شركة الأمل"));
        press(app, QStringLiteral("saveCustomerButton"));
        QTRY_VERIFY(!app.topDialog());
        settlePeople(app);
        QTRY_COMPARE(app.item(QStringLiteral("customerList"))->property("count").toInt(), 1);
        const PersonModel amal = personNamed(app, QStringLiteral("شركة الأمل"));
        QVERIFY(openAccount(app, amal));
        auto* c = accountOf(app, amal);

        // 20 rice at 40 on credit, through the purchase entry model of the account.
        NewPurchaseSheetModel* sheet = c->purchaseSheet();
        QCoro::waitFor(sheet->fetchProductsTask());
        const QVariant rice = sheet->findProductByName(QStringLiteral("أرز"));
        QVERIFY(rice.isValid());
        sheet->addToCart(rice.value<ProductModel>(), 20);
        sheet->setPaymentType(QStringLiteral("credit"));
        QVERIFY(QCoro::waitFor(sheet->savePurchaseInvoice(QDateTime::currentDateTime().addSecs(-60))));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("800")));

        QVERIFY(c->submitPayment(QVariant(), QStringLiteral("الدفعة الأولى"), QStringLiteral("300")));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("500")));
        QTRY_VERIFY(!c->isSaving());
        QVERIFY(c->submitDiscount(QString(), QStringLiteral("50")));
        QTRY_COMPARE(textOf(app, QStringLiteral("currentBalance")), testsupport::shownMoney(QStringLiteral("450")));
        // "المتبقي" always equals the balance line.
        QCOMPARE(app.item(QStringLiteral("remainingCard"))->property("amountText").toString(),
                 testsupport::shownMoney(QStringLiteral("450")));
        // The balance line comes with the write; the totals with the account
        // read again after it.
        QTRY_VERIFY(!c->isLoading());
        QCOMPARE(app.item(QStringLiteral("purchasesCard"))->property("amountText").toString(),
                 testsupport::shownMoney(QStringLiteral("800")));
        QTRY_COMPARE(app.item(QStringLiteral("paidCard"))->property("amountText").toString(),
                     testsupport::shownMoney(QStringLiteral("300")));
        QCOMPARE(c->totalPurchases(), 800.0);
        QCOMPARE(c->totalPaid(), 300.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {*amal.id}).toDouble(), 450.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'أرز'")).toDouble(), 20.0);

        // The statement: opening 0, the purchase 800, the payment 300, the discount 50: 450.
        auto* pdf = app.service<PdfService>();
        QVERIFY(pdf);
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(c->printAccountStatementTask(std::nullopt, std::nullopt)));
        QTRY_COMPARE(preview.size(), 1);
        QVERIFY(app.waitForPages());

        // The list's card shows the same balance.
        app.closeAll();
        QTRY_COMPARE(app.pageDepth(), 1);
        openList(app);
        QTRY_COMPARE(app.service<PeopleController>()->suppliersBalanceTotal(), 450.0);
    }
};

// Shows one screen in the program's root view until the window is closed.
int showScreen()
{
    const QString which = QString::fromUtf8(qgetenv("MERVATO_SUPPLIERS_SHOW"));
    RootView::Options options = shop(qgetenv("MERVATO_SUPPLIERS_DARK") == "1");
    options.size = QSize(1280, 800);
    RootView app(options);
    if (which == QLatin1String("list")) {
        openList(app);
        return QApplication::exec();
    }
    const PersonModel nile = personNamed(app, QStringLiteral("شركة النيل"));
    QQuickItem* page = openAccount(app, nile);
    auto* c = accountOf(app, nile);
    if (!page || !c)
        return 1;
    if (which == QLatin1String("payment"))
        call(page, "_showPaymentDialog");
    else if (which == QLatin1String("discount"))
        call(page, "_showDiscountDialog");
    else if (which == QLatin1String("more"))
        call(page, "_buildMoreActionsSheet");
    else if (which == QLatin1String("statement"))
        call(page, "_showStatementOptions");
    else if (which == QLatin1String("picker"))
        call(page, "_showMultiInvoicePickerSheet");
    else if (which == QLatin1String("edit"))
        call(page, "_showEditSupplierBottomSheet");
    else if (which == QLatin1String("invoice"))
        call(page, "_showInvoiceDetails", c->purchasesModel()->at(0));
    else if (which == QLatin1String("entry"))
        call(page, "_showEditTransactionDialog", c->transactionsModel()->at(0));
    else if (which == QLatin1String("purchases"))
        app.click(QStringLiteral("tab1"));
    else if (which == QLatin1String("products"))
        app.click(QStringLiteral("tab2"));
    else if (which == QLatin1String("print"))
        c->printAccountStatement();
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication a(argc, argv);
    a.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_SUPPLIERS_SHOW"))
        return showScreen();
    TestSupplierViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_supplier_views.moc"
