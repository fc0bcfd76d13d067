// Typed work is never thrown away without asking, in every sheet and dialog
// that holds typed input or a cart, in the program's root view: one table
// over all of them and over the three ways out a person takes (the close or
// cancel button, Escape, a tap beside it). Untouched, each closes at once;
// typed into, each asks "هل أنت متأكد من الخروج؟ سيتم فقدان التغييرات.",
// "إلغاء" keeps it as it was and "خروج" closes it; afterwards, or after a
// save, nothing asks again. Any QML warning fails a test.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/supplier_details_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchase_entry.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/sales_controller.h"
#include "purchase_screen_helpers.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <functional>

using namespace mervato;
using testsupport::call;
using testsupport::RootView;

namespace {

const QString kQuestion = QStringLiteral("هل أنت متأكد من الخروج؟ سيتم فقدان التغييرات.");

// ---- the shop -----------------------------------------------------------------------------------

PersonModel storedPerson(RootView& app, const QString& name)
{
    const qint64 id = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {name}).toLongLong();
    return *QCoro::waitFor(app.service<DatabaseService>()->getPerson(id));
}

// A supplier, a customer who owes 40 and two products.
void fillShop(RootView& app)
{
    auto* database = app.service<DatabaseService>();
    for (const auto& [name, type] : {std::pair{QStringLiteral("شركة النيل"), codes::kSupplier},
                                     std::pair{QStringLiteral("أحمد كامل"), codes::kCustomer}}) {
        PersonModel p{.name = name, .type = type, .openingBalance = 40, .balance = 40};
        testsupport::doneValue(QCoro::waitFor(database->addPerson(p)));
    }
    for (const ProductModel& p :
         {ProductModel{.name = QStringLiteral("سكر"),
         .price = 70,
         .costPrice = 50,
         .stock = 20,
         .category = QStringLiteral("بقالة"),
         .unit = QStringLiteral("كيلو")},
          ProductModel{.name = QStringLiteral("شاي"), .price = 60, .costPrice = 40, .stock = 100}}) {
        const WriteResult<void> written = QCoro::waitFor(database->upsertProduct(p));
        if (!written.isDone())
            qFatal("upsertProduct: %s", qPrintable(written.text()));
    }
}

RootView::Options shop()
{
    return {.beforeFirstScreen = [](RootView& app) { fillShop(app); }};
}

RootView::Options signInScreen()
{
    return {.start = RootView::Start::Login};
}

// ---- finding and driving ------------------------------------------------------------------------

// A named item of a dialog or sheet.
QQuickItem* inPopup(QObject* popup, const QString& name)
{
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return purchasescreens::child(content, name);
}

// The top dialog or sheet once it is open and named `name`.
QObject* topNamed(RootView& app, const QString& name)
{
    QObject* top = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
            top = app.topDialog();
            return top && top->objectName() == name && top->property("opened").toBool();
        },
        10000);
    return found ? top : nullptr;
}

// The dialog or sheet a screen's function opened, once open.
QObject* opened(RootView& app, QObject* popup)
{
    if (!popup || !QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 10000))
        return nullptr;
    return app.waitForLayout() ? popup : nullptr;
}

bool isQuestion(QObject* popup)
{
    return popup && popup->property("message").toString() == kQuestion;
}

bool gone(const QPointer<QObject>& popup)
{
    return popup.isNull() || !popup->property("visible").toBool();
}

// The text field a form's named field types into.
QQuickItem* inputOf(QQuickItem* field)
{
    auto* input = field ? field->property("field").value<QQuickItem*>() : nullptr;
    return input ? input : field;
}

// Types `text` over what the named field holds, as a person does.
void typeOver(RootView& app, QObject* popup, const QString& name, const QString& text)
{
    QQuickItem* input = inputOf(inPopup(popup, name));
    QVERIFY2(input, qPrintable(name));
    input->forceActiveFocus();
    QMetaObject::invokeMethod(input, "selectAll");
    app.type(text);
    QCOMPARE(input->property("text").toString(), text);
}

QString textIn(QObject* popup, const QString& name)
{
    QQuickItem* input = inputOf(inPopup(popup, name));
    return input ? input->property("text").toString() : QStringLiteral("<no field %1>").arg(name);
}

// ---- the sheets and dialogs ---------------------------------------------------------------------

struct Case {
    QString name;
    std::function<RootView::Options()> options;
    // Opens it as its screen does, in a fresh shop or over what is open;
    // returns it once open.
    std::function<QObject*(RootView&)> open;
    // Gives it unsaved work, as a person does.
    std::function<void(RootView&, QObject*)> work;
    // Whether the work is still there.
    std::function<bool(RootView&, QObject*)> kept;
    // Its close (or cancel) button; empty when it has none.
    QString closeButton;
    // A tap beside it closes it (else it stays, asking nothing).
    bool tapCloses = true;
};

// A form whose field `field` gets `text` typed over what it held.
Case typedCase(QString name, std::function<RootView::Options()> options, std::function<QObject*(RootView&)> open,
               const QString& field, const QString& text, QString closeButton, bool tapCloses = true)
{
    return {.name = std::move(name),
            .options = std::move(options),
            .open = std::move(open),
            .work = [field, text](RootView& app, QObject* popup) { typeOver(app, popup, field, text); },
            .kept = [field, text](RootView&, QObject* popup) { return textIn(popup, field) == text; },
            .closeButton = std::move(closeButton),
            .tapCloses = tapCloses};
}

// The page on top when it is the view `view`, else that view opened.
QQuickItem* onPage(RootView& app, const QString& view, const QVariantMap& properties = {})
{
    QQuickItem* top = app.currentPage();
    if (top && QString::fromLatin1(top->metaObject()->className()).startsWith(view + QLatin1Char('_')))
        return top;
    return app.openPage(view, properties);
}

// The purchase entry sheet of the supplier, a new purchase (an empty cart),
// as the purchases screen opens it; the one already open when it is.
QObject* purchaseSheet(RootView& app)
{
    if (QObject* top = app.topDialog(); top && top->objectName() == QLatin1String("newPurchaseSheet"))
        return top;
    if (!onPage(app, QStringLiteral("PurchasesView")))
        return nullptr;
    if (!testsupport::loaded<PurchasesController>(app))
        return nullptr;
    QObject* sheet = QCoro::waitFor(PurchaseEntry::instance().openTask(
        app.currentPage(), storedPerson(app, QStringLiteral("شركة النيل")), std::nullopt));
    auto* model = sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
    if (!model || !QTest::qWaitFor([model] { return !model->isLoading(); }, 5000))
        return nullptr;
    return opened(app, sheet);
}

NewPurchaseSheetModel* cartOf(QObject* sheet)
{
    return sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
}

// A line of the cart, through the quantity dialog as a person adds one.
void addLine(RootView& app, QObject* sheet)
{
    purchasescreens::press(app, QStringLiteral("purchaseProduct_0"));
    QObject* dialog = topNamed(app, QStringLiteral("purchaseQuantityDialog"));
    QVERIFY(dialog);
    app.click(inPopup(dialog, QStringLiteral("addToCartButton")));
    QTRY_COMPARE(cartOf(sheet)->cartItems()->count(), 1);
    QTRY_VERIFY(app.topDialog() == sheet);
}

// The account page of a customer or a supplier, once loaded.
QQuickItem* accountPage(RootView& app, const QString& person)
{
    const bool supplier = person == QLatin1String("شركة النيل");
    const PersonModel p = storedPerson(app, person);
    QQuickItem* page =
        onPage(app, supplier ? QStringLiteral("SupplierDetailsView") : QStringLiteral("CustomerDetailsView"),
               {{supplier ? QStringLiteral("supplier") : QStringLiteral("customer"), QVariant::fromValue(p)}});
    const QString tag = QString::number(*p.id);
    AccountDetailsController* c = supplier
        ? static_cast<AccountDetailsController*>(app.service<SupplierDetailsController>(tag))
        : static_cast<AccountDetailsController*>(app.service<CustomerDetailsController>(tag));
    if (!page || !c || !QTest::qWaitFor([c] { return !c->isLoading(); }, 5000))
        return nullptr;
    return app.waitForLayout() ? page : nullptr;
}

// A page's own dialog or sheet, opened by the page's function as its button does.
std::function<QObject*(RootView&)> pageOpens(QString page, const char* function)
{
    return [page, function](RootView& app) -> QObject* {
        QQuickItem* shown = onPage(app, page);
        if (!shown || !app.waitForLayout())
            return nullptr;
        return opened(app, call(shown, function));
    };
}

std::function<QObject*(RootView&)> accountOpens(QString person, const char* function)
{
    return [person, function](RootView& app) -> QObject* {
        QQuickItem* page = accountPage(app, person);
        return page ? opened(app, call(page, function)) : nullptr;
    };
}

const QList<Case>& cases()
{
    static const QList<Case> all = {
        // The purchase entry sheet with a line in its cart.
        {.name = QStringLiteral("purchase sheet"),
         .options = shop,
         .open = purchaseSheet,
         .work = addLine,
         .kept = [](RootView&, QObject* sheet) { return cartOf(sheet)->cartItems()->count() == 1; },
         .closeButton = QStringLiteral("purchaseSheetClose")},
        typedCase(
            QStringLiteral("purchase new-product form"), shop,
            [](RootView& app) -> QObject* {
                if (!purchaseSheet(app))
                    return nullptr;
                purchasescreens::press(app, QStringLiteral("newProductButton"));
                return topNamed(app, QStringLiteral("newProductSheet"));
            },
            QStringLiteral("newProductName"), QStringLiteral("عسل نحل"), QStringLiteral("newProductClose")),
        typedCase(
            QStringLiteral("purchase quantity dialog"), shop,
            [](RootView& app) -> QObject* {
                if (!purchaseSheet(app))
                    return nullptr;
                purchasescreens::press(app, QStringLiteral("purchaseProduct_0"));
                return topNamed(app, QStringLiteral("purchaseQuantityDialog"));
            },
            QStringLiteral("quantityField"), QStringLiteral("7"), QStringLiteral("cancelButton")),
        typedCase(
            QStringLiteral("purchase line edit dialog"), shop,
            [](RootView& app) -> QObject* {
                QObject* sheet = purchaseSheet(app);
                NewPurchaseSheetModel* model = cartOf(sheet);
                if (!model)
                    return nullptr;
                if (model->cartItems()->count() == 0)
                    model->addProductToCart(model->filteredProducts()->at(0), 3, 5, 7, 6.5, 6);
                purchasescreens::press(app, QStringLiteral("tabCart"));
                if (!QTest::qWaitFor([&] { return app.shown("cartLine_0"); }, 5000))
                    return nullptr;
                purchasescreens::press(
                    app,
                    purchasescreens::child(app.item(QStringLiteral("cartLine_0")), QStringLiteral("editQuantity")));
                return topNamed(app, QStringLiteral("purchaseLineEditDialog"));
            },
            QStringLiteral("lineValueField"), QStringLiteral("9"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer payment"), shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showPaymentDialog"), QStringLiteral("paymentAmountField"),
                  QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer debt"), shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showIncreaseDebtDialog"),
                  QStringLiteral("debtAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer discount"), shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showDiscountDialog"),
                  QStringLiteral("discountAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer edit sheet"), shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showEditCustomerBottomSheet"),
                  QStringLiteral("editNameField"), QStringLiteral("أحمد كامل علي"), QString()),
        typedCase(QStringLiteral("supplier payment"), shop,
                  accountOpens(QStringLiteral("شركة النيل"), "_showPaymentDialog"),
                  QStringLiteral("paymentAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("product form"), shop,
                  pageOpens(QStringLiteral("InventoryView"), "_showAddProductDialog"),
                  QStringLiteral("nameAutocomplete"), QStringLiteral("جبنة بيضاء"), QStringLiteral("formCloseButton")),
        typedCase(QStringLiteral("expense form"), shop,
                  pageOpens(QStringLiteral("ExpensesView"), "_showAddExpenseBottomSheet"),
                  QStringLiteral("expenseAmountField"), QStringLiteral("30"), QString()),
        typedCase(QStringLiteral("vault income"), shop, pageOpens(QStringLiteral("VaultView"), "openAddIncome"),
                  QStringLiteral("incomeAmountField"), QStringLiteral("30"), QString()),
        typedCase(
            QStringLiteral("quick sale"), shop,
            [](RootView& app) -> QObject* {
                if (!app.showTab(1) || !testsupport::loaded<SalesController>(app) || !app.waitForLayout())
                    return nullptr;
                app.click(QStringLiteral("posQuickSaleButton"));
                QObject* top = nullptr;
                const bool shown = QTest::qWaitFor(
                    [&] {
                        top = app.topDialog();
                        return top && top->property("opened").toBool() && inPopup(top, QStringLiteral("quickSaleName"));
                    },
                    10000);
                return shown ? top : nullptr;
            },
            QStringLiteral("quickSaleName"), QStringLiteral("كيس"), QStringLiteral("quickSaleClose")),
        typedCase(
            QStringLiteral("thermal footer"), shop,
            [](RootView& app) -> QObject* {
                QQuickItem* tab = app.showTab(2);
                return tab ? opened(app, call(tab, "_showThermalFooterDialog")) : nullptr;
            },
            QStringLiteral("footerField"), QStringLiteral("شكراً لزيارتكم"), QStringLiteral("footerCancelButton")),
        typedCase(
            QStringLiteral("low-stock limit"), shop,
            [](RootView& app) -> QObject* {
                QQuickItem* tab = app.showTab(2);
                return tab ? opened(app, call(tab, "_showLowStockThresholdPicker")) : nullptr;
            },
            QStringLiteral("lowStockField"), QStringLiteral("12"), QStringLiteral("lowStockCancelButton")),
        typedCase(
            QStringLiteral("password recovery"), signInScreen,
            [](RootView& app) -> QObject* {
                QCoro::waitFor(app.service<AuthService>()->setSecurityQuestion(QStringLiteral("اسم مدرستك؟"),
                                                                               QStringLiteral("x")));
                app.click(QStringLiteral("forgotButton"));
                return topNamed(app, QStringLiteral("recoveryDialog"));
            },
            QStringLiteral("answerField"), QStringLiteral("النور"), QStringLiteral("closeRecoveryButton"), false),
    };
    return all;
}

enum class Way { Button, Escape, TapOutside };

// Leaves the top dialog or sheet `popup` the way a person does.
void leaveBy(RootView& app, QObject* popup, Way way, const Case& c)
{
    switch (way) {
    case Way::Button: {
        QQuickItem* button = inPopup(popup, c.closeButton);
        QVERIFY2(button && RootView::shown(button), qPrintable(c.closeButton));
        app.click(button);
        break;
    }
    case Way::Escape: app.key(Qt::Key_Escape); break;
    case Way::TapOutside:
        // The window's corner lies beside every dialog and sheet.
        app.clickAt(QPoint(6, 6));
        break;
    }
}

// The question asked before the work of `popup` is thrown away, once it
// shows over it.
QObject* question(RootView& app, QObject* popup)
{
    QObject* asked = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            asked = app.topDialog();
            return isQuestion(asked) && asked->property("opened").toBool();
        },
        10000);
    if (!shown || !popup->property("opened").toBool())
        return nullptr;
    return asked;
}

// Whether `popup` shows with nothing over it and no question on the way.
bool stillOnTop(RootView& app, QObject* popup)
{
    return app.topDialog() == popup && popup->property("opened").toBool();
}

} // namespace

class TestUnsavedWork : public QObject {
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

    // Each way out of each sheet and dialog: untouched it closes at once;
    // with work it asks, "إلغاء" keeps the work and "خروج" throws it away;
    // opened again afterwards, it closes at once.
    void workIsKeptUntilTheUserLetsItGo_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("way");
        const QList<std::pair<Way, const char*>> ways = {
            {Way::Button, "close button"}, {Way::Escape, "Escape"}, {Way::TapOutside, "tap outside"}};
        for (int i = 0; i < cases().size(); ++i) {
            const Case& c = cases().at(i);
            for (const auto& [way, wayName] : ways) {
                if (way == Way::Button && c.closeButton.isEmpty())
                    continue;
                QTest::addRow("%s, %s", qPrintable(c.name), wayName) << i << int(way);
            }
        }
    }
    void workIsKeptUntilTheUserLetsItGo()
    {
        QFETCH(int, index);
        QFETCH(int, way);
        const Case& c = cases().at(index);
        const Way how = Way(way);
        RootView& app = m_root.fresh(c.options());

        // Untouched: it goes at once, asking nothing.
        QPointer<QObject> popup = c.open(app);
        QVERIFY(popup);
        QVERIFY(!popup->property("unsavedWork").toBool());
        leaveBy(app, popup, how, c);
        if (how == Way::TapOutside && !c.tapCloses) {
            // It stays, as a tap beside it never closes it.
            QVERIFY(app.waitForLayout());
            QVERIFY(stillOnTop(app, popup));
            return;
        }
        QTRY_VERIFY(gone(popup));
        QVERIFY(!isQuestion(app.topDialog()));

        // With work: the question, and "إلغاء" keeps it as it was.
        popup = c.open(app);
        QVERIFY(popup);
        c.work(app, popup);
        QTRY_VERIFY(popup->property("unsavedWork").toBool());
        leaveBy(app, popup, how, c);
        QObject* asked = question(app, popup);
        QVERIFY(asked);
        app.click(inPopup(asked, QStringLiteral("cancelButton")));
        QTRY_VERIFY(stillOnTop(app, popup));
        QVERIFY(c.kept(app, popup));
        QVERIFY(popup->property("unsavedWork").toBool());

        // Again, and "خروج" closes it.
        leaveBy(app, popup, how, c);
        asked = question(app, popup);
        QVERIFY(asked);
        app.click(inPopup(asked, QStringLiteral("confirmButton")));
        QTRY_VERIFY(gone(popup));
        QVERIFY(!isQuestion(app.topDialog()));

        // Nothing asks again: opened anew, it starts without work.
        popup = c.open(app);
        QVERIFY(popup);
        QVERIFY(!popup->property("unsavedWork").toBool());
        leaveBy(app, popup, how, c);
        QTRY_VERIFY(gone(popup));
        QVERIFY(!isQuestion(app.topDialog()));
    }

    // Work that was saved closes its sheet or dialog without the question,
    // and the next one opened starts without work.
    void savedWorkLeavesWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("purchase sheet") << "purchase sheet";
        QTest::newRow("customer payment") << "customer payment";
        QTest::newRow("purchase quantity dialog") << "purchase quantity dialog";
    }
    void savedWorkLeavesWithoutAQuestion()
    {
        QFETCH(QString, which);
        const auto found =
            std::find_if(cases().cbegin(), cases().cend(), [&](const Case& c) { return c.name == which; });
        QVERIFY(found != cases().cend());
        const Case& c = *found;
        RootView& app = m_root.fresh(c.options());
        QPointer<QObject> popup = c.open(app);
        QVERIFY(popup);
        c.work(app, popup);
        QTRY_VERIFY(popup->property("unsavedWork").toBool());
        if (which == QLatin1String("purchase sheet")) {
            NewPurchaseSheetModel* model = cartOf(popup);
            model->setProperty("paymentType", QStringLiteral("cash"));
            purchasescreens::press(app, QStringLiteral("tabCheckout"));
            purchasescreens::press(app, QStringLiteral("savePurchaseButton"));
        } else if (which == QLatin1String("customer payment")) {
            app.click(inPopup(popup, QStringLiteral("confirmPaymentButton")));
        } else {
            app.click(inPopup(popup, QStringLiteral("addToCartButton")));
        }
        QTRY_VERIFY(gone(popup));
        // What shows next (the dialog after a save, the sheet beneath) is
        // never the question.
        QVERIFY(app.waitForLayout());
        QVERIFY(!isQuestion(app.topDialog()));
        app.closeDialogs();
        if (which == QLatin1String("customer payment"))
            QCOMPARE(
                app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE type = 'payment'")).toInt(),
                1);
        // Opened again, it holds no work and goes at once.
        popup = c.open(app);
        QVERIFY(popup);
        QVERIFY(!popup->property("unsavedWork").toBool());
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(gone(popup));
        QVERIFY(!isQuestion(app.topDialog()));
    }
};

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestUnsavedWork tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_unsaved_work.moc"
