#pragma once
// A small shop for the point-of-sale screen tests, stored through the data
// service of a root view before its main screen shows, and the few steps
// those tests share: opening the point of sale, finding every item of a
// name, the notice showing.
#include "core/design_system/app_snackbar.h"
#include "data/models.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/pos/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>

namespace postest {

using testsupport::RootView;

// Products in every state the screen draws, and two customers.
struct Shop {
    // 120 in stock, barcode 6221031490012.
    mervato::ProductModel rice;
    // 6 in stock (low), three price tiers, barcode 6221031490029.
    mervato::ProductModel oil;
    // Out of stock.
    mervato::ProductModel soap;
    // Sold by the piece or by the carton of 12; 30 pieces in stock.
    mervato::ProductModel tea;
    // Sold below its cost.
    mervato::ProductModel tissues;
    // Balance 0.
    mervato::PersonModel ahmed;
    // Opening balance 150.
    mervato::PersonModel mona;
};

inline mervato::ProductModel storeProduct(RootView& app, mervato::ProductModel p)
{
    const mervato::WriteResult<void> written =
        QCoro::waitFor(app.service<mervato::DatabaseService>()->upsertProduct(p));
    if (!written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    p.id = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
               .toLongLong();
    return p;
}

inline mervato::PersonModel storeCustomer(RootView& app, mervato::PersonModel p)
{
    p.type = QStringLiteral("customer");
    p.balance = p.openingBalance;
    p.id = testsupport::doneValue(QCoro::waitFor(app.service<mervato::DatabaseService>()->addPerson(p)));
    return p;
}

inline void fillShop(RootView& app, Shop& shop)
{
    using mervato::ProductModel;
    shop.rice = storeProduct(app,
                             ProductModel{.name = QStringLiteral("أرز مصري فاخر"),
                                          .price = 32.5,
                                          .costPrice = 25,
                                          .stock = 120,
                                          .category = QStringLiteral("مواد غذائية"),
                                          .unit = QStringLiteral("كيلو"),
                                          .barcode = QStringLiteral("6221031490012")});
    shop.oil = storeProduct(app,
                            ProductModel{.name = QStringLiteral("زيت عباد الشمس"),
                                         .price = 85,
                                         .costPrice = 70,
                                         .stock = 6,
                                         .category = QStringLiteral("مواد غذائية"),
                                         .unit = QStringLiteral("زجاجة"),
                                         .barcode = QStringLiteral("6221031490029"),
                                         .priceWholesale = 80,
                                         .priceHalfWholesale = 82});
    shop.soap = storeProduct(app,
                             ProductModel{.name = QStringLiteral("مسحوق غسيل"),
                                          .price = 120,
                                          .costPrice = 95,
                                          .stock = 0,
                                          .category = QStringLiteral("منظفات"),
                                          .unit = QStringLiteral("علبة"),
                                          .barcode = QStringLiteral("6221031490036")});
    shop.tea = storeProduct(app,
                            ProductModel{.name = QStringLiteral("شاي ناعم"),
                                         .price = 2,
                                         .costPrice = 1.2,
                                         .stock = 30,
                                         .category = QStringLiteral("مشروبات"),
                                         .unit = QStringLiteral("قطعة"),
                                         .priceWholesale = 1.5,
                                         .conversionFactor = 12});
    shop.tissues = storeProduct(app,
                                ProductModel{.name = QStringLiteral("مناديل"),
                                             .price = 5,
                                             .costPrice = 8,
                                             .stock = 40,
                                             .category = QStringLiteral("منظفات"),
                                             .unit = QStringLiteral("علبة")});
    shop.ahmed = storeCustomer(
        app, mervato::PersonModel{.name = QStringLiteral("أحمد علي"), .phone = QStringLiteral("01001234567")});
    shop.mona = storeCustomer(app,
                              mervato::PersonModel{.name = QStringLiteral("منى حسن"),
                                                   .phone = QStringLiteral("01112223334"),
                                                   .openingBalance = 150});
}

// The rows of the shop beside its products and people: a cash sale of two
// of its rice, a purchase on credit of four of its oil from the supplier
// `supplier`, and the product category "مواد غذائية". Returns the sale.
inline mervato::SaleModel storeSalePurchaseAndCategory(RootView& app, const Shop& shop, const QString& supplier)
{
    using namespace mervato;
    DatabaseService* db = app.service<DatabaseService>();
    SaleItemModel sold;
    sold.productName = shop.rice.name;
    sold.quantity = 2;
    sold.price = shop.rice.price;
    sold.costPrice = shop.rice.costPrice;
    SaleModel sale;
    sale.date = QDateTime::currentDateTime();
    sale.total = 2 * shop.rice.price;
    sale.amountPaid = sale.total;
    sale.paymentType = codes::kPaymentCash;
    sale.itemsCount = 1;
    const SaleModel stored = testsupport::doneValue(QCoro::waitFor(db->recordSale(sale, {{sold, shop.rice.id}}))).sale;

    PurchaseItemModel bought;
    bought.productName = shop.oil.name;
    bought.quantity = 4;
    bought.costPrice = shop.oil.costPrice;
    bought.salePrice = shop.oil.price;
    PurchaseModel purchase;
    purchase.date = QDateTime::currentDateTime();
    purchase.total = 4 * shop.oil.costPrice;
    purchase.amountPaid = 0;
    purchase.paymentType = codes::kPaymentCredit;
    purchase.itemsCount = 1;
    purchase.supplierId = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {supplier}).toLongLong();
    testsupport::doneValue(QCoro::waitFor(db->recordPurchase(purchase, {{bought, shop.oil}})));
    testsupport::doneValue(
        QCoro::waitFor(db->upsertCategory({.name = QStringLiteral("مواد غذائية"), .type = codes::kCategoryProduct})));
    return stored;
}

// Every row of every table of the shop's file, in a stable order, read on
// a connection of its own once the writes handed to the data service have
// ended.
inline QString shopRows(RootView& app)
{
    app.flushWrites();
    const QString path = QCoro::waitFor(app.service<mervato::DatabaseService>()->getDatabasePath());
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QStringList tables;
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (names.executeStep())
        tables << QString::fromStdString(names.getColumn(0).getString());
    QString out;
    for (const QString& table : std::as_const(tables)) {
        // The names come from the file's own schema.
        SQLite::Statement rows(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toStdString());
        out += table + QLatin1Char('\n');
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i)
                out += QString::fromStdString(rows.getColumn(i).getString()) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// A root view signed in on the main screen whose shop is `shop`.
inline RootView::Options withShop(Shop& shop, bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [&shop](RootView& app) { fillShop(app, shop); }};
}

inline mervato::SalesController* sales(RootView& app)
{
    return app.service<mervato::SalesController>();
}

// Waits for the loads the point of sale started.
inline bool settleSales(RootView& app)
{
    return sales(app) && testsupport::loaded<mervato::SalesController>(app);
}

// Whether the point of sale holds the shop's product list as last read and
// no read of it is pending: a list read after this (one asked for at the
// start, still running) is a new list, shown from the top wherever the
// products were scrolled meanwhile.
inline bool holdsTheShopsProducts(RootView& app)
{
    auto* catalogue = mervato::ProductCatalogue::of(app.service<mervato::DatabaseService>());
    return catalogue && sales(app) && !catalogue->isBusy()
        && (!catalogue->products() || &sales(app)->allProducts() == catalogue->products().get());
}

// The point-of-sale tab, shown as its tab button shows it, once loaded.
inline QQuickItem* openPointOfSale(RootView& app)
{
    QQuickItem* page = app.showTab(1);
    if (!page || !settleSales(app) || !QTest::qWaitFor([&] { return holdsTheShopsProducts(app); })
        || !app.waitForLayout())
        return nullptr;
    return page;
}

using testsupport::all;
using testsupport::collect;
using testsupport::notice;
using testsupport::shownItems;

// Scrolls the cart sheet until `item` shows in it, then clicks it, as a
// person scrolls down to a line below the sheet's fold.
inline void clickInCartSheet(RootView& app, QQuickItem* item)
{
    QQuickItem* flick = nullptr;
    for (QQuickItem* f : shownItems(app, QStringLiteral("cartSheetFlick")))
        flick = f;
    if (!flick || !item) {
        qWarning() << "No cart sheet or item to click";
        return;
    }
    // Once the sheet is laid out where it was scrolled to.
    if (!testsupport::scrollUntilSettled(
            app, flick, [item](QQuickItem* view) { return testsupport::placing(view, item, view->height() / 3); })) {
        qWarning() << "The cart sheet did not come to rest";
        return;
    }
    app.click(item);
}

// Confirms the cart as a cash sale the way a cashier does: "review" opens
// the cart sheet and its confirm button is pressed there. False when a step
// does not show; what comes next (the sale's options, or a question the
// sale asks first) is the caller's to wait for.
inline bool confirmCashSale(RootView& app)
{
    sales(app)->checkout()->setPaymentType(QStringLiteral("cash"));
    if (!QTest::qWaitFor([&] { return app.shown("reviewButton"); }))
        return false;
    app.click(QStringLiteral("reviewButton"));
    if (!app.waitForDialog() || !QTest::qWaitFor([&] { return app.shown("confirmSaleButton"); }))
        return false;
    clickInCartSheet(app, shownItems(app, QStringLiteral("confirmSaleButton")).value(0));
    return true;
}

// Whether the app lock shows.
inline bool lockShowing(RootView& app)
{
    QObject* page = app.find(QStringLiteral("appLockPage"));
    return page && page->property("visible").toBool();
}

// Sets a text field's text as a person's typing would (AppTextField's
// textEdited follows).
inline void typeInto(RootView& app, const QString& objectName, const QString& text)
{
    const QList<QQuickItem*> shown = shownItems(app, objectName);
    QQuickItem* field = shown.isEmpty() ? app.item(objectName) : shown.first();
    if (!field) {
        qWarning().noquote() << "No field" << objectName;
        return;
    }
    QQuickItem* input = field->property("field").value<QQuickItem*>();
    QQuickItem* target = input ? input : field;
    target->forceActiveFocus();
    QMetaObject::invokeMethod(target, "selectAll");
    app.type(text);
}

} // namespace postest
