// The sales history and the quotation screens in the program's root view,
// with their real controllers on a fresh database: the history with its
// tabs, totals, search and date filters, the sale details and profit sheets,
// the partial-return dialog, the full return and the cancellation started
// from the screens, the floating calculator over the main screen, and a
// quotation created, saved, reopened, imported into the cart and sold.
// Any QML warning fails a test.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/design_system/page_image_item.h"
#include "core/utils/formatters.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/partial_return_dialogs.h"
#include "presentation/sales/quotations_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/sales/sales_list_model.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/data/ops_sales.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <malloc.h>
#include <unistd.h>

using namespace mervato;
using testsupport::call;
using testsupport::RootView;

namespace {

// What the shop holds before the main screen shows: sugar by the piece, tea
// by the box in cartons of 12, a customer, and two sales of the day.
struct Shop {
    qint64 sugar = 0;
    qint64 tea = 0;
    qint64 customer = 0;
    SaleModel cashSale; // 3 sugar at 10 (cost 8), paid, invoice "INV-7"
    SaleModel creditSale; // 2 cartons of tea at 60 (cost 36), unpaid
};

qint64 storeProduct(RootView& app, ProductModel p)
{
    const WriteResult<void> written = QCoro::waitFor(app.service<DatabaseService>()->upsertProduct(p));
    if (!written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    return app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
        .toLongLong();
}

SaleItemModel soldLine(const QString& name, double quantity, double price, double cost, bool carton = false)
{
    SaleItemModel l;
    l.productName = name;
    l.quantity = quantity;
    l.price = price;
    l.costPrice = cost;
    l.isSubUnit = carton;
    return l;
}

SaleModel sell(RootView& app, double total, double paid, std::optional<qint64> customer, const SaleItemModel& line,
               qint64 productId, std::optional<QString> invoiceNumber = std::nullopt)
{
    SaleModel header;
    header.date = QDateTime(QDate::currentDate(), QTime(12, 0));
    header.total = total;
    header.amountPaid = paid;
    header.paymentType = paid <= 0 ? QStringLiteral("credit") : QStringLiteral("cash");
    header.customerId = customer;
    header.invoiceNumber = invoiceNumber;
    header.itemsCount = 1;
    return testsupport::doneValue(
               QCoro::waitFor(app.service<DatabaseService>()->recordSale(header, {{line, productId}})))
        .sale;
}

void fill(RootView& app, Shop& shop)
{
    shop.sugar = storeProduct(app, {.name = QStringLiteral("سكر"), .price = 10, .costPrice = 8, .stock = 50});
    ProductModel tea{.name = QStringLiteral("شاي"), .price = 5, .costPrice = 3, .stock = 240};
    tea.unit = QStringLiteral("علبة");
    tea.subUnitName = QStringLiteral("كرتونة");
    tea.conversionFactor = 12;
    shop.tea = storeProduct(app, tea);
    PersonModel customer{
        .name = QStringLiteral("عميل دائم"), .phone = QStringLiteral("0100"), .type = codes::kCustomer};
    if (const WriteResult<void> written = QCoro::waitFor(app.service<DatabaseService>()->upsertPerson(customer));
        !written.isDone())
        qFatal("upsertPerson: %s", qPrintable(written.text()));
    shop.customer = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {customer.name}).toLongLong();
    shop.cashSale = sell(app, 30, 30, shop.customer, soldLine(QStringLiteral("سكر"), 3, 10, 8), shop.sugar,
                         QStringLiteral("INV-7"));
    shop.creditSale = sell(app, 120, 0, shop.customer, soldLine(QStringLiteral("شاي"), 2, 60, 36, true), shop.tea);
}

RootView::Options withShop(Shop& shop, bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [&shop](RootView& app) { fill(app, shop); }};
}

SalesController* settleSales(RootView& app)
{
    auto* sales = app.service<SalesController>();
    if (!testsupport::loaded<SalesController, SalesHistoryController>(app))
        QTest::qFail("the sales still load", __FILE__, __LINE__);
    return sales;
}

// The history opened as the point of sale opens it.
QQuickItem* openHistory(RootView& app)
{
    QQuickItem* page = app.openPage(QStringLiteral("SalesHistoryView"));
    settleSales(app);
    return page;
}

// The named item inside `scope` (a card, a sheet), not elsewhere.
QQuickItem* inside(QObject* scope, const QString& name)
{
    return scope ? scope->findChild<QQuickItem*>(name) : nullptr;
}

// The card of a sale as the live tab shows it (not one its list keeps aside
// for reuse).
QQuickItem* cardOf(RootView& app, const SaleModel& sale)
{
    QQuickItem* list = app.item(QStringLiteral("liveSalesList"));
    if (!list)
        return nullptr;
    const QString name = QStringLiteral("saleCard_%1").arg(*sale.id);
    auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    for (QQuickItem* card : content ? content->childItems() : QList<QQuickItem*>{}) {
        if (card->objectName() == name && RootView::shown(card))
            return card;
    }
    return nullptr;
}

QString textOf(QObject* item)
{
    return item ? item->property("text").toString() : QString();
}

int listCount(RootView& app, const QString& name)
{
    QQuickItem* list = app.item(name);
    return list ? list->property("count").toInt() : -1;
}

double stockOf(RootView& app, qint64 productId)
{
    return app.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {productId}).toDouble();
}

// Opens the details sheet of `sale` and waits for its lines.
QObject* openDetails(RootView& app, QQuickItem* history, const SaleModel& sale)
{
    QObject* sheet = call(history, "_showSaleDetailsSheet", sale);
    if (!sheet)
        return nullptr;
    const bool loaded = QTest::qWaitFor([&app] { return listCount(app, QStringLiteral("detailsLines")) > 0; }, 5000);
    return loaded ? sheet : nullptr;
}

// Whether a document page with its picture shows under `root`.
bool pageShown(QQuickItem* root)
{
    if (!root)
        return false;
    if (auto* page = qobject_cast<PageImageItem*>(root); page && page->isVisible() && !page->image().isNull())
        return true;
    const QList<QQuickItem*> children = root->childItems();
    return std::any_of(children.cbegin(), children.cend(), [](QQuickItem* child) { return pageShown(child); });
}

// The details of `sale`, then their edit button: true once the edit
// instructions ask to go on (the details sheet closed).
bool askToEdit(RootView& app, QQuickItem* history, const SaleModel& sale)
{
    QPointer<QObject> sheet = openDetails(app, history, sale);
    if (!sheet || !QTest::qWaitFor([&] { return app.shown("editSaleButton"); }))
        return false;
    app.click(QStringLiteral("editSaleButton"));
    return QTest::qWaitFor([&] { return !sheet || !sheet->property("opened").toBool(); }) && app.waitForDialog();
}

} // namespace

class TestSalesHistoryViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    void historyShowsTheSalesByTab_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void historyShowsTheSalesByTab()
    {
        QFETCH(bool, dark);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop, dark));
        QQuickItem* history = openHistory(app);
        QVERIFY(history);
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 2);
        QCOMPARE(listCount(app, QStringLiteral("returnedSalesList")), 0);

        // Totals: all sales, the unpaid credit sale, the paid cash sale.
        QVERIFY(textOf(inside(app.item(QStringLiteral("stat_total")), QStringLiteral("statAmount")))
                    .startsWith(SmartFormatter::leftToRight(QStringLiteral("150"))));
        QVERIFY(textOf(inside(app.item(QStringLiteral("stat_unpaid")), QStringLiteral("statAmount")))
                    .startsWith(SmartFormatter::leftToRight(QStringLiteral("120"))));
        QVERIFY(textOf(inside(app.item(QStringLiteral("stat_paid")), QStringLiteral("statAmount")))
                    .startsWith(SmartFormatter::leftToRight(QStringLiteral("30"))));

        // The card of the sale with an invoice number names it.
        QQuickItem* card = nullptr;
        QTRY_VERIFY((card = cardOf(app, shop.cashSale)));
        QCOMPARE(textOf(inside(card, QStringLiteral("saleTitle"))), QStringLiteral("فاتورة مبيعات INV-7"));

        // A search matching nothing shows the empty page; the clear button
        // brings the sales back.
        auto* search = app.item(QStringLiteral("historySearchField"));
        QVERIFY(search);
        search->forceActiveFocus();
        app.type(QStringLiteral("لا يوجد"));
        QTRY_VERIFY(app.shown("historySearchClear"));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 0);
        QVERIFY(app.shown(inside(app.item(QStringLiteral("liveSalesPage")), QStringLiteral("emptyState"))));
        app.click(QStringLiteral("historySearchClear"));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 2);
    }

    // A history longer than its first read: the list is as long as the
    // history and the totals count every sale; scrolled to its end, to its
    // middle and back to its top, every card shows its invoice number and
    // its number of items (the rest of its row read as it comes into view).
    void aLongHistoryScrolledThrough()
    {
        constexpr int sales = int(SalesHistoryController::kDetailedRows) + 3 * SalesHistoryController::kPageRows + 7;
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& app) {
            // One sale an hour up to an hour ago, each with its invoice
            // number and i % 9 + 1 items, 10 each.
            app.exec(
                QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                               "INSERT INTO sales (date, total, discount, items_count, amount_paid, payment_type, "
                               "is_return, is_quotation, is_deleted, invoice_number) "
                               "SELECT %2 - (%1 - i) * 3600, 10, 0, i % 9 + 1, 10, 'cash', 0, 0, 0, 'F-' || i FROM k")
                    .arg(sales)
                    .arg(QDateTime::currentSecsSinceEpoch() - 3600));
        }});
        QVERIFY(openHistory(app));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), sales);
        QCOMPARE(app.service<SalesHistoryController>()->salesCount(), sales);
        QQuickItem* list = app.item(QStringLiteral("liveSalesList"));
        // The card of the i-th sale once it shows with its details.
        const auto cardShows = [&app, list](int i) {
            const qint64 id = app.scalar(QStringLiteral("SELECT id FROM sales WHERE invoice_number = ?"),
                                         {QStringLiteral("F-%1").arg(i)})
                                  .toLongLong();
            auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
            for (QQuickItem* card : content ? content->childItems() : QList<QQuickItem*>{}) {
                if (card->objectName() != QStringLiteral("saleCard_%1").arg(id) || !RootView::shown(card))
                    continue;
                return textOf(inside(card, QStringLiteral("saleTitle"))) == QStringLiteral("فاتورة مبيعات F-%1").arg(i)
                    && card->property("itemsCount").toInt() == i % 9 + 1;
            }
            return false;
        };
        // Newest first: the first sale inserted is the last card.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(cardShows(1));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, sales / 2 + 50), Q_ARG(int, 0));
        QTRY_VERIFY(cardShows(sales - (sales / 2 + 50)));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(cardShows(sales));
    }

    // Every sheet, dialog and picker of the screen opens without a warning.
    void sheetsAndDialogsOpenClean_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("details") << "details"
                                 << "detailsLines";
        QTest::newRow("profit") << "profit"
                                << "profitSummary";
        QTest::newRow("cancel") << "cancel"
                                << "confirmButton";
        QTest::newRow("return") << "return"
                                << "confirmButton";
        QTest::newRow("edit") << "edit"
                              << "confirmButton";
        QTest::newRow("partial") << "partial"
                                 << "returnQuantityField";
        QTest::newRow("month") << "pick_month"
                               << "";
        QTest::newRow("year") << "pick_year"
                              << "";
        QTest::newRow("range") << "custom_range"
                               << "";
    }
    void sheetsAndDialogsOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QVERIFY(history);
        QObject* opened = nullptr;
        if (which == QLatin1String("details")) {
            opened = openDetails(app, history, shop.cashSale);
        } else if (which == QLatin1String("profit")) {
            QVERIFY(openDetails(app, history, shop.cashSale));
            app.click(QStringLiteral("profitButton"));
            QTRY_VERIFY(app.shown("profitSummary"));
            opened = app.waitForDialog();
        } else if (which == QLatin1String("cancel")) {
            opened = call(history, "_showDeleteConfirmation", shop.cashSale);
        } else if (which == QLatin1String("return")) {
            opened = call(history, "_showReturnConfirmation", shop.cashSale);
        } else if (which == QLatin1String("edit")) {
            opened = call(history, "_showEditInstructionsDialog", shop.cashSale);
        } else if (which == QLatin1String("partial")) {
            QVERIFY(openDetails(app, history, shop.cashSale));
            QTRY_VERIFY(app.shown("partialReturnButton"));
            app.click(QStringLiteral("partialReturnButton"));
            QTRY_VERIFY(app.shown("returnQuantityField"));
            opened = app.waitForDialog();
        } else {
            opened = call(history, "_applyQuickFilter", which);
        }
        QVERIFY(opened);
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.shown(marker));
        settleSales(app);
        QVERIFY(app.waitForLayout());
        app.closeDialogs();
        QTRY_COMPARE(app.openDialogs(), 0);
    }

    void detailsAndProfitOfASale()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QVERIFY(openDetails(app, history, shop.cashSale));
        QCOMPARE(textOf(app.item(QStringLiteral("detailsNumber"))), QStringLiteral("رقم: INV-7"));
        QTRY_COMPARE(textOf(app.item(QStringLiteral("customerName"))), QStringLiteral("عميل دائم"));
        QTRY_VERIFY(app.shown("returnSaleButton"));
        QTRY_VERIFY(app.shown("editSaleButton"));
        // No line has a partial return yet: no reports row.
        QVERIFY(app.waitForLayout());
        QVERIFY(!app.shown("returnReportsRow"));

        // 3 at 10 with a cost of 8: sales 30, cost 24, profit 6, margin 20%.
        app.click(QStringLiteral("profitButton"));
        QTRY_VERIFY(app.shown("profitSummary"));
        QCOMPARE(textOf(app.item(QStringLiteral("profitTitle"))), QStringLiteral("ربح الفاتورة"));
        QVERIFY(textOf(app.item(QStringLiteral("profitMargin"))).contains(QStringLiteral("20.0%")));
        QVERIFY(textOf(app.item(QStringLiteral("profitAmount")))
                    .startsWith(SmartFormatter::leftToRight(QStringLiteral("6")) + QLatin1Char(' ')));
        // The line's profit chip: its "+" drawn in front of the amount.
        const QList<QQuickItem*> chips = testsupport::shownItems(app, QStringLiteral("rowProfitChip"));
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.first()->property("label").toString(), SmartFormatter::signedMoney(6, QStringLiteral("ج.م")));
        QVERIFY(testsupport::signsDrawnInFront(chips.first()->property("label").toString(), QGuiApplication::font()));
        QVERIFY(!app.shown("returnedNotice"));
        QVERIFY(!app.shown("missingCostNote"));

        // The close buttons close the profit sheet, then the details sheet;
        // the history stays.
        QTRY_COMPARE(app.openDialogs(), 2);
        app.click(QStringLiteral("profitCloseButton"));
        QTRY_COMPARE(app.openDialogs(), 1);
        QVERIFY(app.shown("detailsLines"));
        app.click(QStringLiteral("detailsCloseButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        QCOMPARE(app.pageDepth(), 2);
    }

    // The dialog over a line sold by the carton: by cartons, then by pieces
    // (typed with Arabic digits), a quantity above what is left refused.
    void partialReturnByPiecesFromTheDetails()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QCOMPARE(stockOf(app, shop.tea), 216.0);
        QPointer<QObject> sheet = openDetails(app, history, shop.creditSale);
        QVERIFY(sheet);
        QTRY_VERIFY(app.shown("partialReturnButton"));
        app.click(QStringLiteral("partialReturnButton"));
        QTRY_VERIFY(app.shown("returnQuantityField"));
        QVERIFY(app.shown("unitChoice"));
        QCOMPARE(textOf(app.item(QStringLiteral("availableText"))), QStringLiteral("المتاح للإرجاع: 2.0 كرتونة"));
        app.click(QStringLiteral("pieceButton"));
        QTRY_COMPARE(textOf(app.item(QStringLiteral("availableText"))), QStringLiteral("المتاح للإرجاع: 24.0 علبة"));
        QVERIFY(app.shown("piecePriceText"));

        // Too many pieces, and what is no number (counted as 0): refused in
        // the notice's default colours, naming what is left in pieces; the
        // dialog stays with what was typed.
        auto* field = app.item(QStringLiteral("returnQuantityField"));
        QVERIFY(field);
        for (const QString& typed :
             {QStringLiteral("25"), QStringLiteral("abc"), QStringLiteral("1,5"), QStringLiteral(".")}) {
            AppSnackbar::instance().dismiss();
            field->setProperty("text", typed);
            app.click(QStringLiteral("confirmReturnButton"));
            QTRY_VERIFY(AppSnackbar::instance().isShowing());
            QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
            QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال كمية صحيحة (بين 1 و 24.0 علبة)"));
            QCOMPARE(AppSnackbar::instance().backgroundColor(), AppTheme::instance().snackbarBackground());
            QCOMPARE(AppSnackbar::instance().textColor(), QColor(Qt::white));
            QVERIFY(app.shown("returnQuantityField"));
            QCOMPARE(field->property("text").toString(), typed);
        }
        QCOMPARE(stockOf(app, shop.tea), 216.0);

        // Five pieces typed on an Arabic keyboard.
        field->setProperty("text", QStringLiteral("٥"));
        app.click(QStringLiteral("confirmReturnButton"));
        QTRY_COMPARE_WITH_TIMEOUT(stockOf(app, shop.tea), 221.0, 5000);
        QTRY_VERIFY(!app.shown("returnQuantityField"));
        // The details sheet under it closed with the return.
        QTRY_VERIFY(!sheet || !sheet->property("opened").toBool());
        settleSales(app);
    }

    void fullReturnFromTheDetails()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QPointer<QObject> sheet = openDetails(app, history, shop.cashSale);
        QVERIFY(sheet);
        app.click(QStringLiteral("returnSaleButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmButton"));
        QTRY_VERIFY(!sheet || !sheet->property("opened").toBool());
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            app.scalar(QStringLiteral("SELECT is_return FROM sales WHERE id = ?"), {*shop.cashSale.id}).toInt(), 1,
            5000);
        QCOMPARE(stockOf(app, shop.sugar), 50.0);
        settleSales(app);
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 1);
        QTRY_COMPARE(listCount(app, QStringLiteral("returnedSalesList")), 1);
        app.closeDialogs();

        // A returned sale offers no second return, and its profit is the
        // original one.
        const SaleModel returned = *QCoro::waitFor(app.service<DatabaseService>()->getSale(*shop.cashSale.id));
        QVERIFY(openDetails(app, history, returned));
        QVERIFY(app.waitForLayout());
        QVERIFY(!app.shown("returnSaleButton"));
        QVERIFY(!app.shown("partialReturnButton"));
        QCOMPARE(textOf(app.item(QStringLiteral("profitButton"))), QStringLiteral("تحليل الربح الأصلي"));
    }

    // A tap on a card reads its sale and opens the sale's details sheet.
    void cardOpensTheDetailsOfItsSale()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openHistory(app));
        QQuickItem* card = nullptr;
        QTRY_VERIFY((card = cardOf(app, shop.cashSale)));
        app.click(card);
        QVERIFY(app.waitForDialog());
        QTRY_COMPARE(textOf(app.item(QStringLiteral("detailsNumber"))), QStringLiteral("رقم: INV-7"));
        QTRY_VERIFY(listCount(app, QStringLiteral("detailsLines")) > 0);
        QTRY_COMPARE(textOf(app.item(QStringLiteral("customerName"))), QStringLiteral("عميل دائم"));
        app.click(QStringLiteral("detailsCloseButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
    }

    // The card's bin: nothing before the confirmation, the sale archived
    // after it, and the card leaves the live tab.
    void cancellationFromTheCard()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openHistory(app));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 2);
        QQuickItem* card = cardOf(app, shop.creditSale);
        QVERIFY(card);
        app.click(inside(card, QStringLiteral("deleteSaleButton")));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmButton"));
        // "إلغاء" changes nothing.
        app.click(QStringLiteral("cancelButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT is_deleted FROM sales WHERE id = ?"), {*shop.creditSale.id}).toInt(),
                 0);

        QTRY_VERIFY((card = cardOf(app, shop.creditSale)));
        app.click(inside(card, QStringLiteral("deleteSaleButton")));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmButton"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            app.scalar(QStringLiteral("SELECT is_deleted FROM sales WHERE id = ?"), {*shop.creditSale.id}).toInt(), 1,
            5000);
        QCOMPARE(stockOf(app, shop.tea), 240.0);
        settleSales(app);
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 1);
        // The totals follow.
        QTRY_VERIFY(textOf(inside(app.item(QStringLiteral("stat_total")), QStringLiteral("statAmount")))
                        .startsWith(SmartFormatter::leftToRight(QStringLiteral("30"))));

        // Archived sales show in the second tab only while the setting
        // shows them: struck, marked, without a bin.
        QCOMPARE(listCount(app, QStringLiteral("returnedSalesList")), 0);
        app.service<SettingsService>()->toggleShowDeletedTransactions(true);
        settleSales(app);
        QTRY_COMPARE_WITH_TIMEOUT(listCount(app, QStringLiteral("returnedSalesList")), 1, 5000);
        // The success dialog of the cancellation is closed first.
        QTRY_VERIFY(app.waitForDialog());
        app.closeDialogs();
        QTRY_COMPARE(app.openDialogs(), 0);
        app.click(QStringLiteral("returnsTab"));
        QQuickItem* archived = nullptr;
        QTRY_VERIFY((archived = [&]() -> QQuickItem* {
            QQuickItem* list = app.item(QStringLiteral("returnedSalesList"));
            auto* content = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
            for (QQuickItem* c : content ? content->childItems() : QList<QQuickItem*>{})
                if (c->objectName() == QStringLiteral("saleCard_%1").arg(*shop.creditSale.id) && RootView::shown(c))
                    return c;
            return nullptr;
        }()));
        QVERIFY(textOf(inside(archived, QStringLiteral("saleTitle"))).startsWith(QStringLiteral("[ملغاة] ")));
        QVERIFY(inside(archived, QStringLiteral("saleTitle"))->property("font").value<QFont>().strikeOut());
        QVERIFY(!RootView::shown(inside(archived, QStringLiteral("deleteSaleButton"))));
        QVERIFY(RootView::shown(inside(archived, QStringLiteral("archivedMark"))));
        // The totals still count live sales only.
        QVERIFY(textOf(inside(app.item(QStringLiteral("stat_total")), QStringLiteral("statAmount")))
                    .startsWith(SmartFormatter::leftToRight(QStringLiteral("30"))));
        app.service<SettingsService>()->toggleShowDeletedTransactions(false);
        settleSales(app);
        QTRY_COMPARE_WITH_TIMEOUT(listCount(app, QStringLiteral("returnedSalesList")), 0, 5000);
    }

    // "تعديل": the instructions first; on "متابعة التعديل" the sale is in the
    // cart in edit mode, every page above the main screen is closed and the
    // point-of-sale tab shows.
    void editFlowFromTheDetails()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QVERIFY(askToEdit(app, history, shop.cashSale));
        auto* sales = app.service<SalesController>();
        QCOMPARE(sales->cart()->model()->rowCount(), 0);
        app.click(QStringLiteral("confirmButton"));
        QTRY_VERIFY_WITH_TIMEOUT(sales->checkout()->isEditMode(), 5000);
        QTRY_COMPARE(sales->cart()->model()->rowCount(), 1);
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_COMPARE(app.service<MainController>()->currentIndex(), 1);
        // Where the flow ends: the cart sheet open over the point of sale.
        QTRY_VERIFY(!sales->shouldOpenCart());
        QVERIFY(app.waitForDialog());
        // Nothing is written before the cashier completes the edit.
        QCOMPARE(stockOf(app, shop.sugar), 47.0);
    }

    // "طباعة A4" from a sale's details: the preview opens above the sheet,
    // and the sheet is there again, on top, once the preview is left.
    void invoicePreviewOpensAboveTheDetails()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QPointer<QObject> sheet = openDetails(app, history, shop.cashSale);
        QVERIFY(sheet);
        QTRY_VERIFY(app.shown("a4Button"));
        const int depth = app.pageDepth();
        app.click(QStringLiteral("a4Button"));
        QObject* preview = testsupport::previewOver(app, sheet);
        QVERIFY(preview);
        QVERIFY(testsupport::onTop(app, preview));
        QCOMPARE(app.pageDepth(), depth);
        QVERIFY(testsupport::leavePreview(app, preview));
        QTRY_COMPARE(app.topDialog(), sheet.data());
        QVERIFY(testsupport::onTop(app, sheet));
        QVERIFY(app.shown("detailsLines"));
    }

    // One program start through a long day: fifty invoices previewed from
    // their details sheet and closed again, the date chips switched between
    // their bold and plain faces in between. The chips draw the same glyphs
    // at the end as at the start, and memory settles instead of climbing
    // with every preview.
    void aLongSessionKeepsItsGlyphsAndMemory()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        auto* sales = app.service<SalesHistoryController>();
        QQuickItem* chips = app.item(QStringLiteral("filter_today"));
        QVERIFY(chips && chips->parentItem());
        chips = chips->parentItem();
        auto grabChips = [&] {
            (void)QQuickTest::qWaitForPolish(app.window());
            return app.window()->grabWindow().copy(chips->mapRectToScene(chips->boundingRect()).toAlignedRect());
        };
        const QImage before = grabChips();
        QVERIFY(!before.isNull());

        auto previewOnce = [&](int round) {
            QPointer<QObject> sheet = openDetails(app, history, round % 2 ? shop.cashSale : shop.creditSale);
            QVERIFY(sheet);
            QTRY_VERIFY(app.shown("a4Button"));
            app.click(QStringLiteral("a4Button"));
            QPointer<QObject> preview = testsupport::previewOver(app, sheet);
            QVERIFY(preview);
            QTRY_VERIFY(pageShown(preview->property("contentItem").value<QQuickItem*>()));
            QVERIFY(testsupport::leavePreview(app, preview));
            QTRY_VERIFY(!preview);
            QTRY_COMPARE(app.topDialog(), sheet.data());
            app.click(QStringLiteral("detailsCloseButton"));
            QTRY_VERIFY(!sheet);
            // The chips between their faces.
            app.click(QStringLiteral("filter_today"));
            QTRY_COMPARE(sales->dateFilter(), QStringLiteral("day"));
            app.click(QStringLiteral("clearDateFilter"));
            QTRY_COMPARE(sales->dateFilter(), QStringLiteral("all"));
        };
        // What the process holds once the previews' leftovers are gone.
        auto residentMb = [&] {
            app.engine()->collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            malloc_trim(0);
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly))
                return -1.0;
            const QList<QByteArray> fields = statm.readAll().split(' ');
            return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
        };
        const double atStart = residentMb();
        constexpr int kWarmUp = 10;
        constexpr int kPreviews = 50;
        for (int round = 0; round < kWarmUp; ++round) {
            previewOnce(round);
            if (QTest::currentTestFailed())
                return;
        }
        const double afterWarmUp = residentMb();
        for (int round = kWarmUp; round < kPreviews; ++round) {
            previewOnce(round);
            if (QTest::currentTestFailed())
                return;
        }
        const double atEnd = residentMb();
        qDebug("resident memory: %.1f MB at start, %.1f MB after %d previews, %.1f MB after %d", atStart, afterWarmUp,
               kWarmUp, atEnd, kPreviews);
        // A leak of a preview's pages (a few MB each) would show here many
        // times over; what the allocator keeps beside the live data is far
        // smaller.
        QVERIFY2(atEnd - afterWarmUp < 0.25 * (kPreviews - kWarmUp),
                 qPrintable(
                     QStringLiteral("%1 MB more after %2 previews").arg(atEnd - afterWarmUp).arg(kPreviews - kWarmUp)));

        const QImage after = grabChips();
        if (after != before && !qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR")) {
            before.save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QStringLiteral("/chips-before.png"));
            after.save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QStringLiteral("/chips-after.png"));
        }
        QVERIFY2(after == before, "the chips are drawn otherwise than at the start");
    }

    // An edit started while another sale's details sheet and a notice show
    // (its profit sheet appearing over it): everything closes, and the
    // point of sale shows the sale being edited in its cart sheet.
    void editStartedWithASheetOpen()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* history = openHistory(app);
        QPointer<QObject> sheet = openDetails(app, history, shop.creditSale);
        QVERIFY(sheet);
        QTRY_VERIFY(app.shown("profitButton"));
        app.click(QStringLiteral("profitButton"));
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("ما زال ظاهراً"));
        auto* sales = app.service<SalesController>();
        sales->checkout()->loadSaleForEdit(shop.cashSale);
        QTRY_VERIFY_WITH_TIMEOUT(sales->checkout()->isEditMode(), 5000);
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_COMPARE(app.service<MainController>()->currentIndex(), 1);
        QTRY_VERIFY(app.shown("cartSheet"));
        QTRY_COMPARE(app.openDialogs(), 1);
        QCOMPARE(sales->cart()->model()->rowCount(), 1);
    }

    // A sale partly returned cannot be edited: the refusal leaves the
    // cashier's cart in progress as it was.
    void refusedEditKeepsTheCart()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        auto* sales = app.service<SalesController>();
        QQuickItem* history = openHistory(app);
        // One piece of the credit sale's tea came back.
        const qint64 line =
            app.scalar(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"), {*shop.creditSale.id})
                .toLongLong();
        testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->updateSaleItemReturnQuantity(line, 1)));
        // The cashier has two lines in the cart.
        settleSales(app);
        int added = 0;
        for (const ProductModel& p : sales->allProducts()) {
            if (p.id == shop.sugar || p.id == shop.tea)
                added += sales->cart()->addToCart(p) ? 1 : 0;
        }
        QCOMPARE(added, 2);
        QCOMPARE(sales->cart()->model()->rowCount(), 2);

        QVERIFY(askToEdit(app, history, shop.creditSale));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QVERIFY(!sales->checkout()->isEditMode());
        QCOMPARE(sales->cart()->model()->rowCount(), 2);
    }

    // The purchase line's dialog: what is left, a refused entry, the cancel.
    void purchasesPartialReturnDialog()
    {
        RootView& app = m_root.fresh();
        auto* purchases = app.service<PurchasesController>();
        QVERIFY(purchases);
        PurchaseItemModel line;
        line.id = 1;
        line.productName = QStringLiteral("أرز");
        line.quantity = 5;
        line.returnedQuantity = 1;
        PartialReturnDialogs dialogs;
        QVERIFY(dialogs.showPurchasesPartialReturnDialog(app.currentPage(), line, purchases));
        QVERIFY(app.waitForDialog());
        QCOMPARE(textOf(app.item(QStringLiteral("availableText"))), QStringLiteral("الكمية المتاحة للإرجاع: 4.0"));
        auto* field = app.item(QStringLiteral("returnQuantityField"));
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("٥"));
        app.click(QStringLiteral("confirmReturnButton"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("يرجى إدخال كمية صحيحة (بين 1 و 4.0)"));
        QVERIFY(app.shown("returnQuantityField"));
        // "إلغاء" closes the notice first, then the dialog, and leaves the
        // page under it.
        const int depth = app.pageDepth();
        app.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!AppSnackbar::instance().isShowing());
        QCOMPARE(app.openDialogs(), 1);
        // A second press closes the dialog at once, typed quantity and all.
        app.click(QStringLiteral("cancelButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        QCOMPARE(app.pageDepth(), depth);
    }

    void dateFilterChips()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openHistory(app));
        auto* sales = app.service<SalesHistoryController>();
        QVERIFY(!app.shown("activeFilterLine"));
        app.click(QStringLiteral("filter_today"));
        QTRY_COMPARE(sales->dateFilter(), QStringLiteral("day"));
        QTRY_VERIFY(app.shown("activeFilterLine"));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 2);
        app.click(QStringLiteral("filter_yesterday"));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 0);
        app.click(QStringLiteral("clearDateFilter"));
        QTRY_COMPARE(sales->dateFilter(), QStringLiteral("all"));
        QTRY_VERIFY(!app.shown("activeFilterLine"));
        QTRY_COMPARE(listCount(app, QStringLiteral("liveSalesList")), 2);
    }

    // The calculator floats over the main screen while its setting is on.
    void floatingCalculatorOverTheMainScreen()
    {
        RootView& app = m_root.fresh();
        auto* settings = app.service<SettingsService>();
        QVERIFY(settings);
        QTRY_VERIFY(app.shown("calculatorBubble"));
        app.click(QStringLiteral("calculatorBubble"));
        QTRY_VERIFY(app.shown("calculatorPanel"));
        for (const QString& key : {QStringLiteral("2"), QStringLiteral("+"), QStringLiteral("3"), QStringLiteral("×"),
                                   QStringLiteral("4"), QStringLiteral("=")})
            app.click(QStringLiteral("calcKey_") + key);
        QTRY_COMPARE(textOf(app.item(QStringLiteral("calculatorMainNumber"))), QStringLiteral("20"));
        app.click(QStringLiteral("calculatorClose"));
        QTRY_VERIFY(app.shown("calculatorBubble"));

        settings->toggleFloatingCalculator(false);
        QTRY_VERIFY(!app.shown("calculatorBubble"));
        settings->toggleFloatingCalculator(true);
        QTRY_VERIFY(app.shown("calculatorBubble"));
    }

    // Create, save, reopen, import into the cart and sell.
    void quotationFromCreationToSale()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
        QVERIFY(list);
        auto* quotations = app.service<QuotationsController>();
        QVERIFY(quotations);
        QTRY_VERIFY(app.shown("emptyState"));

        app.click(QStringLiteral("createQuotationButton"));
        QTRY_VERIFY(app.shown("quotationProducts"));
        QTRY_VERIFY(app.item(QStringLiteral("quotationProduct_سكر")));
        app.click(QStringLiteral("quotationProduct_سكر"));
        app.click(QStringLiteral("quotationProduct_سكر"));
        QTRY_VERIFY(app.shown("quotationSummaryBar"));
        QCOMPARE(quotations->totalItems(), 1);
        app.click(QStringLiteral("reviewQuotationButton"));
        QTRY_VERIFY(app.shown("saveQuotationButton"));
        auto* validity = app.item(QStringLiteral("validityField"));
        QVERIFY(validity);
        auto* validityInput = qvariant_cast<QQuickItem*>(validity->property("field"));
        QVERIFY(validityInput);
        validityInput->forceActiveFocus();
        app.type(QStringLiteral("١٥")); // Arabic-Indic digits, as an Arabic keyboard types them
        QTRY_COMPARE(quotations->property("validityDays").toInt(), 15);
        app.click(QStringLiteral("saveQuotationButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE is_quotation = 1")).toInt(), 1, 5000);
        // Nothing of the stock moved.
        QCOMPARE(stockOf(app, shop.sugar), 47.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT validity_days FROM sales WHERE is_quotation = 1")).toInt(), 15);
        QTRY_COMPARE(app.currentPage(), list);
        QTRY_COMPARE(listCount(app, QStringLiteral("quotationList")), 1);

        // Reopened in its details sheet.
        const SaleModel saved = quotations->savedQuotations()->at(0);
        QMetaObject::invokeMethod(list, "_showQuotationDetails", Q_ARG(mervato::SaleModel, saved));
        QTRY_VERIFY(app.shown("convertToSaleButton"));
        QTRY_COMPARE(listCount(app, QStringLiteral("quotationLines")), 1);
        QCOMPARE(app.item(QStringLiteral("validityCard"))->property("value").toString(), QStringLiteral("15 يوم"));

        // Into the point of sale's cart; the screen closes.
        auto* sales = app.service<SalesController>();
        app.click(QStringLiteral("convertToSaleButton"));
        QTRY_COMPARE_WITH_TIMEOUT(sales->cart()->model()->rowCount(), 1, 5000);
        // Only the main screen is left, on its point-of-sale tab.
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_COMPARE(app.service<MainController>()->currentIndex(), 1);
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تحويل عرض السعر إلى سلة المبيعات"));
        QCOMPARE(sales->cart()->total(), 20.0);

        // Sold as any sale: the stock goes down now, the quotation stays.
        sales->checkout()->setPaymentType(QStringLiteral("cash"));
        const std::optional<SaleModel> sold = QCoro::waitFor(sales->checkout()->completeSaleTask());
        QVERIFY2(sold,
                 qPrintable(AppSnackbar::instance().title() + QLatin1Char('/') + AppSnackbar::instance().message()));
        QCOMPARE(stockOf(app, shop.sugar), 45.0);
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE is_quotation = 1 AND is_deleted = 0")).toInt(),
            1);
        settleSales(app);
    }

    // The card's four buttons.
    void quotationCardActions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("thermal") << "thermal";
        QTest::newRow("a4") << "a4";
        QTest::newRow("convert") << "convert";
        QTest::newRow("delete") << "delete";
    }
    void quotationCardActions()
    {
        QFETCH(QString, key);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
        QVERIFY(list);
        auto* quotations = app.service<QuotationsController>();
        SaleModel header;
        header.isQuotation = true;
        header.total = 40;
        header.itemsCount = 1;
        header.customerId = shop.customer;
        QVERIFY(QCoro::waitFor(
                    app.service<DatabaseService>()->saveQuotation(header, {soldLine(QStringLiteral("سكر"), 4, 10, 8)}))
                    .isDone());
        QMetaObject::invokeMethod(quotations, "loadInitialData");
        QTRY_COMPARE(listCount(app, QStringLiteral("quotationList")), 1);
        QSignalSpy pdf(&AppShell::instance(), &AppShell::pdfPreviewRequested);
        QSignalSpy thermal(&AppShell::instance(), &AppShell::thermalPreviewRequested);
        QTRY_VERIFY(app.shown(QStringLiteral("quotation_") + key));
        app.click(QStringLiteral("quotation_") + key);
        if (key == QLatin1String("thermal")) {
            QTRY_COMPARE_WITH_TIMEOUT(thermal.count(), 1, 10000);
            // The receipt's preview opens over the screen.
            QVERIFY(app.waitForDialog());
            QVERIFY(app.waitForLayout());
            app.closeDialogs();
            QTRY_COMPARE(app.openDialogs(), 0);
        } else if (key == QLatin1String("a4")) {
            QTRY_COMPARE_WITH_TIMEOUT(pdf.count(), 1, 10000);
        } else if (key == QLatin1String("convert")) {
            auto* sales = app.service<SalesController>();
            QTRY_COMPARE_WITH_TIMEOUT(sales->cart()->model()->rowCount(), 1, 5000);
            QTRY_COMPARE(app.pageDepth(), 1);
            QCOMPARE(sales->cart()->total(), 40.0);
            QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم استيراد العناصر إلى سلة المبيعات"));
        } else {
            QVERIFY(app.waitForDialog());
            QTRY_VERIFY(app.shown("confirmButton"));
            // Nothing is archived before the confirmation; "إلغاء" keeps it.
            app.click(QStringLiteral("cancelButton"));
            QTRY_COMPARE(app.openDialogs(), 0);
            QCOMPARE(app.currentPage(), list);
            QCOMPARE(listCount(app, QStringLiteral("quotationList")), 1);
        }
        QVERIFY(app.waitForLayout());
    }

    // Back from the creation screen with lines asks first; "خروج" empties
    // the cart and closes the screen.
    void quotationCreationBackAsksFirst()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
        QVERIFY(list);
        auto* quotations = app.service<QuotationsController>();
        app.click(QStringLiteral("createQuotationButton"));
        QTRY_VERIFY(app.item(QStringLiteral("quotationProduct_سكر")));
        QQuickItem* create = app.currentPage();
        app.click(QStringLiteral("quotationProduct_سكر"));
        QTRY_COMPARE(quotations->totalItems(), 1);
        QObject* question = nullptr;
        QMetaObject::invokeMethod(create, "goBack", Q_RETURN_ARG(QObject*, question));
        QVERIFY(question);
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.currentPage(), create);
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(app.currentPage(), list);
        QCOMPARE(quotations->totalItems(), 0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE is_quotation = 1")).toInt(), 0);
    }

    void quotationDeleteAfterConfirmation()
    {
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
        auto* quotations = app.service<QuotationsController>();
        QVERIFY(quotations);
        SaleModel header;
        header.isQuotation = true;
        header.total = 10;
        header.itemsCount = 1;
        const auto saved = QCoro::waitFor(
            app.service<DatabaseService>()->saveQuotation(header, {soldLine(QStringLiteral("سكر"), 1, 10, 8)}));
        QVERIFY(saved.isDone());
        QMetaObject::invokeMethod(quotations, "loadInitialData");
        QTRY_COMPARE(listCount(app, QStringLiteral("quotationList")), 1);
        const SaleModel q = quotations->savedQuotations()->at(0);
        QObject* dialog = nullptr;
        QMetaObject::invokeMethod(list, "_showDeleteConfirm", Q_RETURN_ARG(QObject*, dialog),
                                  Q_ARG(QVariant, QVariant::fromValue(*q.id)));
        QVERIFY(dialog);
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmButton"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE_WITH_TIMEOUT(listCount(app, QStringLiteral("quotationList")), 0, 5000);
        QCOMPARE(app.scalar(QStringLiteral("SELECT is_deleted FROM sales WHERE id = ?"), {*q.id}).toInt(), 1);
    }
};

// Shows one screen in a window until it is closed, for screenshots:
// MERVATO_HISTORY_SHOW = "history", "details", "profit", "partial",
// "calculator", "quotations", "create", "review", "quotation";
// MERVATO_HISTORY_DARK=1 starts it dark.
int showScreen()
{
    const QString which = QString::fromUtf8(qgetenv("MERVATO_HISTORY_SHOW"));
    static Shop shop;
    RootView::Options options = withShop(shop, qgetenv("MERVATO_HISTORY_DARK") == "1");
    options.size = QSize(1280, 720);
    // A big shop's file (MERVATO_HISTORY_DB) copied in as the shop's data.
    const QString big = QString::fromLocal8Bit(qgetenv("MERVATO_HISTORY_DB"));
    if (!big.isEmpty()) {
        options.registerFirst = [big](RootView& app) {
            const QString documents = app.home() + QStringLiteral("/Documents");
            QDir().mkpath(documents);
            QFile::copy(big, documents + QStringLiteral("/mervato.db.sqlite"));
        };
    }
    RootView app(options);
    if (which == QLatin1String("calculator")) {
        app.click(QStringLiteral("calculatorBubble"));
        return QApplication::exec();
    }
    if (which == QLatin1String("quotations") || which == QLatin1String("create") || which == QLatin1String("review")
        || which == QLatin1String("quotation")) {
        QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
        auto* quotations = app.service<QuotationsController>();
        if (which == QLatin1String("quotation") || which == QLatin1String("quotations")) {
            SaleModel header;
            header.isQuotation = true;
            header.total = 70;
            header.itemsCount = 2;
            header.customerId = shop.customer;
            header.validityDays = 30;
            QCoro::waitFor(app.service<DatabaseService>()->saveQuotation(
                header, {soldLine(QStringLiteral("سكر"), 4, 10, 8), soldLine(QStringLiteral("شاي"), 6, 5, 3)}));
            QMetaObject::invokeMethod(quotations, "loadInitialData");
            (void)QTest::qWaitFor([&] { return quotations->savedQuotations()->count() > 0; });
            if (which == QLatin1String("quotation"))
                QMetaObject::invokeMethod(list, "_showQuotationDetails",
                                          Q_ARG(mervato::SaleModel, quotations->savedQuotations()->at(0)));
            return QApplication::exec();
        }
        app.click(QStringLiteral("createQuotationButton"));
        (void)app.waitForPages();
        (void)app.waitForLayout();
        app.click(QStringLiteral("quotationProduct_سكر"));
        app.click(QStringLiteral("quotationProduct_شاي"));
        if (which == QLatin1String("review"))
            app.click(QStringLiteral("reviewQuotationButton"));
        return QApplication::exec();
    }
    QQuickItem* history = openHistory(app);
    if (which == QLatin1String("details") || which == QLatin1String("profit") || which == QLatin1String("partial")
        || which == QLatin1String("return")) {
        openDetails(app, history, which == QLatin1String("partial") ? shop.creditSale : shop.cashSale);
        (void)app.waitForLayout();
        if (which == QLatin1String("profit"))
            app.click(QStringLiteral("profitButton"));
        else if (which == QLatin1String("partial"))
            app.click(QStringLiteral("partialReturnButton"));
        else if (which == QLatin1String("return"))
            app.click(QStringLiteral("returnSaleButton"));
    }
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_HISTORY_SHOW"))
        return showScreen();
    TestSalesHistoryViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_sales_history_views.moc"
