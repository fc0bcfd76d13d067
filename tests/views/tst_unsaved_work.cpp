// Every way out of every sheet, dialog and page that holds typed work, a
// changed purchase cart or a quotation's lines, in the program's root view:
// one table over all of them and over the ways a person leaves (the close,
// cancel or back button, Escape, a tap beside it, a drag down). Untouched,
// each closes at once. With work, a button pressed on purpose closes at once
// and the work goes with it; Escape, a tap beside it and a drag down, which a
// hand can do by accident, ask "هل أنت متأكد من الخروج؟ سيتم فقدان
// التغييرات." ("إلغاء" keeps the work, "خروج" lets it go); a page keeps its
// own way back, by its button and by Escape alike: the quotation page asks
// while its cart holds lines, the company profile and the password change
// leave at once. Afterwards, or after a save, nothing asks again. Any QML
// warning fails a test.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/supplier_details_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchase_entry.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/quotations_controller.h"
#include "purchase_screen_helpers.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/data/ops_purchases.h"
#include "services/database/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <algorithm>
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
    // One stored purchase of the supplier: 2 sugar at 50, on credit.
    PurchaseModel header;
    header.total = 100;
    header.itemsCount = 1;
    header.supplierId = storedPerson(app, QStringLiteral("شركة النيل")).id;
    header.paymentType = codes::kPaymentCredit;
    PurchaseItemModel line;
    line.productName = QStringLiteral("سكر");
    line.quantity = 2;
    line.costPrice = 50;
    line.salePrice = 70;
    ProductModel sugar;
    for (const ProductModel& p : QCoro::waitFor(database->getProducts())) {
        if (p.name == line.productName)
            sugar = p;
    }
    testsupport::doneValue(QCoro::waitFor(database->recordPurchase(header, {{line, sugar}})));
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

// A named item of a dialog, a sheet or a page.
QQuickItem* inside(QObject* where, const QString& name)
{
    if (!where)
        return nullptr;
    auto* content = where->property("contentItem").value<QQuickItem*>();
    return purchasescreens::child(content ? content : where, name);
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
    QQuickItem* input = inputOf(inside(popup, name));
    QVERIFY2(input, qPrintable(name));
    input->forceActiveFocus();
    QMetaObject::invokeMethod(input, "selectAll");
    app.type(text);
    QCOMPARE(input->property("text").toString(), text);
}

QString textIn(QObject* popup, const QString& name)
{
    QQuickItem* input = inputOf(inside(popup, name));
    return input ? input->property("text").toString() : QStringLiteral("<no field %1>").arg(name);
}

// ---- the sheets, dialogs and pages ---------------------------------------------------------------

enum class Kind { Dialog, Sheet, Page };
enum class Way { Button, Escape, TapOutside, DragDown };

// The ways out a hand can take by accident: with work, these ask.
const QList<Way> kAccidental = {Way::Escape, Way::TapOutside, Way::DragDown};

struct Case {
    QString name;
    Kind kind = Kind::Dialog;
    std::function<RootView::Options()> options;
    // Opens it as its screen does, in a fresh shop or over what is open;
    // returns it once open.
    std::function<QObject*(RootView&)> open;
    // Gives it work, as a person does.
    std::function<void(RootView&, QObject*)> work;
    // Whether the work is still there.
    std::function<bool(RootView&, QObject*)> kept;
    // Whether it holds work by its own state: a dialog's or a sheet's
    // unsavedWork when not given; a page says it its own way.
    std::function<bool(RootView&, QObject*)> holds;
    // Its close, cancel or back button; empty when it has none.
    QString closeButton;
    // A tap beside it closes it (else it stays, asking nothing).
    bool tapCloses = true;
    // The ways out that ask before its work is let go; the others leave at
    // once and the work goes with it.
    QList<Way> asking = kAccidental;
};

// A form whose field `field` gets `text` typed over what it held.
Case typedCase(QString name, Kind kind, std::function<RootView::Options()> options,
               std::function<QObject*(RootView&)> open, const QString& field, const QString& text, QString closeButton,
               bool tapCloses = true)
{
    return {.name = std::move(name),
            .kind = kind,
            .options = std::move(options),
            .open = std::move(open),
            .work = [field, text](RootView& app, QObject* where) { typeOver(app, where, field, text); },
            .kept = [field, text](RootView&, QObject* where) { return textIn(where, field) == text; },
            .closeButton = std::move(closeButton),
            .tapCloses = tapCloses};
}

// `c`, whose ways out that ask are `asking`.
Case withAsking(Case c, QList<Way> asking)
{
    c.asking = std::move(asking);
    return c;
}

// `c`, telling its work by `holds`.
Case holding(Case c, std::function<bool(RootView&, QObject*)> holds)
{
    c.holds = std::move(holds);
    return c;
}

// The controller a settings page made for itself.
QObject* controllerOf(QObject* page)
{
    return page ? page->property("controller").value<QObject*>() : nullptr;
}

// The page on top when it is the view `view`, else that view opened.
QQuickItem* onPage(RootView& app, const QString& view, const QVariantMap& properties = {})
{
    QQuickItem* top = app.currentPage();
    if (top && QString::fromLatin1(top->metaObject()->className()).startsWith(view + QLatin1Char('_')))
        return top;
    return app.openPage(view, properties);
}

// The purchase entry sheet of the supplier, as the purchases screen opens
// it: a new purchase (an empty cart), or the stored purchase opened for
// editing; the one already open when it is.
QObject* purchaseSheet(RootView& app, bool stored)
{
    if (QObject* top = app.topDialog(); top && top->objectName() == QLatin1String("newPurchaseSheet"))
        return top;
    if (!onPage(app, QStringLiteral("PurchasesView")))
        return nullptr;
    if (!testsupport::loaded<PurchasesController>(app))
        return nullptr;
    std::optional<qint64> purchase;
    if (stored)
        purchase = app.scalar(QStringLiteral("SELECT MIN(id) FROM purchases")).toLongLong();
    QObject* sheet = QCoro::waitFor(PurchaseEntry::instance().openTask(
        app.currentPage(), storedPerson(app, QStringLiteral("شركة النيل")), purchase));
    auto* model = sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
    if (!model || !QTest::qWaitFor([model] { return !model->isLoading(); }, 5000))
        return nullptr;
    return opened(app, sheet);
}

QObject* newPurchase(RootView& app)
{
    return purchaseSheet(app, false);
}

QObject* storedPurchase(RootView& app)
{
    return purchaseSheet(app, true);
}

NewPurchaseSheetModel* cartOf(QObject* sheet)
{
    return sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
}

int linesIn(QObject* sheet)
{
    NewPurchaseSheetModel* model = cartOf(sheet);
    return model ? model->cartItems()->count() : -1;
}

// A line of the cart, through the quantity dialog as a person adds one.
void addLine(RootView& app, QObject* sheet)
{
    const int before = linesIn(sheet);
    purchasescreens::press(app, QStringLiteral("purchaseProduct_0"));
    QObject* dialog = topNamed(app, QStringLiteral("purchaseQuantityDialog"));
    QVERIFY(dialog);
    app.click(inside(dialog, QStringLiteral("addToCartButton")));
    QTRY_COMPARE(linesIn(sheet), before + 1);
    QTRY_VERIFY(app.topDialog() == sheet);
}

// The quotation page over the saved quotations, as its button opens it;
// the one on top when it is.
QObject* quotationPage(RootView& app)
{
    QQuickItem* top = app.currentPage();
    const auto isView = [](QQuickItem* page, const char* view) {
        return page
            && QString::fromLatin1(page->metaObject()->className())
                   .startsWith(QString::fromLatin1(view) + QLatin1Char('_'));
    };
    if (isView(top, "QuotationCreateView"))
        return top;
    if (!onPage(app, QStringLiteral("QuotationsView")) || !app.waitForLayout())
        return nullptr;
    app.click(QStringLiteral("createQuotationButton"));
    if (!QTest::qWaitFor([&] { return isView(app.currentPage(), "QuotationCreateView"); }, 5000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return app.shown("quotationProduct_سكر"); }, 5000) || !app.waitForPages())
        return nullptr;
    return app.currentPage();
}

int quotationLines(RootView& app)
{
    auto* quotations = app.service<QuotationsController>();
    return quotations ? quotations->totalItems() : -1;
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
        // The purchase entry sheet: a new purchase with a line added, and
        // the stored purchase opened for editing with a line added (opened
        // and left unchanged, it asks nothing).
        {.name = QStringLiteral("purchase sheet, new"),
         .kind = Kind::Sheet,
         .options = shop,
         .open = newPurchase,
         .work = addLine,
         .kept = [](RootView&, QObject* sheet) { return linesIn(sheet) == 1; },
         .closeButton = QStringLiteral("purchaseSheetClose")},
        {.name = QStringLiteral("purchase sheet, stored"),
         .kind = Kind::Sheet,
         .options = shop,
         .open = storedPurchase,
         .work = addLine,
         .kept = [](RootView&, QObject* sheet) { return linesIn(sheet) == 2; },
         .closeButton = QStringLiteral("purchaseSheetClose")},
        typedCase(
            QStringLiteral("purchase new-product form"), Kind::Sheet, shop,
            [](RootView& app) -> QObject* {
                if (!newPurchase(app))
                    return nullptr;
                purchasescreens::press(app, QStringLiteral("newProductButton"));
                return topNamed(app, QStringLiteral("newProductSheet"));
            },
            QStringLiteral("newProductName"), QStringLiteral("عسل نحل"), QStringLiteral("newProductClose")),
        typedCase(
            QStringLiteral("purchase quantity dialog"), Kind::Dialog, shop,
            [](RootView& app) -> QObject* {
                if (!newPurchase(app))
                    return nullptr;
                purchasescreens::press(app, QStringLiteral("purchaseProduct_0"));
                return topNamed(app, QStringLiteral("purchaseQuantityDialog"));
            },
            QStringLiteral("quantityField"), QStringLiteral("7"), QStringLiteral("cancelButton")),
        typedCase(
            QStringLiteral("purchase line edit dialog"), Kind::Dialog, shop,
            [](RootView& app) -> QObject* {
                QObject* sheet = newPurchase(app);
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
        typedCase(QStringLiteral("customer payment"), Kind::Dialog, shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showPaymentDialog"), QStringLiteral("paymentAmountField"),
                  QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer debt"), Kind::Dialog, shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showIncreaseDebtDialog"),
                  QStringLiteral("debtAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer discount"), Kind::Dialog, shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showDiscountDialog"),
                  QStringLiteral("discountAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("customer edit sheet"), Kind::Sheet, shop,
                  accountOpens(QStringLiteral("أحمد كامل"), "_showEditCustomerBottomSheet"),
                  QStringLiteral("editNameField"), QStringLiteral("أحمد كامل علي"), QString()),
        typedCase(QStringLiteral("supplier payment"), Kind::Dialog, shop,
                  accountOpens(QStringLiteral("شركة النيل"), "_showPaymentDialog"),
                  QStringLiteral("paymentAmountField"), QStringLiteral("25"), QStringLiteral("cancelButton")),
        typedCase(QStringLiteral("product form"), Kind::Sheet, shop,
                  pageOpens(QStringLiteral("InventoryView"), "_showAddProductDialog"),
                  QStringLiteral("nameAutocomplete"), QStringLiteral("جبنة بيضاء"), QStringLiteral("formCloseButton")),
        typedCase(QStringLiteral("expense form"), Kind::Sheet, shop,
                  pageOpens(QStringLiteral("ExpensesView"), "_showAddExpenseBottomSheet"),
                  QStringLiteral("expenseAmountField"), QStringLiteral("30"), QString()),
        typedCase(QStringLiteral("vault income"), Kind::Sheet, shop,
                  pageOpens(QStringLiteral("VaultView"), "openAddIncome"), QStringLiteral("incomeAmountField"),
                  QStringLiteral("30"), QString()),
        typedCase(
            QStringLiteral("quick sale"), Kind::Sheet, shop,
            [](RootView& app) -> QObject* {
                if (!app.showTab(1) || !testsupport::loaded<SalesController>(app) || !app.waitForLayout())
                    return nullptr;
                app.click(QStringLiteral("posQuickSaleButton"));
                QObject* top = nullptr;
                const bool shown = QTest::qWaitFor(
                    [&] {
                        top = app.topDialog();
                        return top && top->property("opened").toBool() && inside(top, QStringLiteral("quickSaleName"));
                    },
                    10000);
                return shown ? top : nullptr;
            },
            QStringLiteral("quickSaleName"), QStringLiteral("كيس"), QStringLiteral("quickSaleClose")),
        typedCase(
            QStringLiteral("thermal footer"), Kind::Dialog, shop,
            [](RootView& app) -> QObject* {
                QQuickItem* tab = app.showTab(2);
                return tab ? opened(app, call(tab, "_showThermalFooterDialog")) : nullptr;
            },
            QStringLiteral("footerField"), QStringLiteral("شكراً لزيارتكم"), QStringLiteral("footerCancelButton")),
        typedCase(
            QStringLiteral("low-stock limit"), Kind::Dialog, shop,
            [](RootView& app) -> QObject* {
                QQuickItem* tab = app.showTab(2);
                return tab ? opened(app, call(tab, "_showLowStockThresholdPicker")) : nullptr;
            },
            QStringLiteral("lowStockField"), QStringLiteral("12"), QStringLiteral("lowStockCancelButton")),
        typedCase(
            QStringLiteral("password recovery"), Kind::Dialog, signInScreen,
            [](RootView& app) -> QObject* {
                QCoro::waitFor(app.service<AuthService>()->setSecurityQuestion(QStringLiteral("اسم مدرستك؟"),
                                                                               QStringLiteral("x")));
                app.click(QStringLiteral("forgotButton"));
                return topNamed(app, QStringLiteral("recoveryDialog"));
            },
            QStringLiteral("answerField"), QStringLiteral("النور"), QStringLiteral("closeRecoveryButton"), false),
        // The quotation page asks on its back button while its cart holds
        // lines, and on Escape alike; "خروج" empties the cart.
        {.name = QStringLiteral("quotation page"),
         .kind = Kind::Page,
         .options = shop,
         .open = quotationPage,
         .work =
             [](RootView& app, QObject*) {
                 app.click(QStringLiteral("quotationProduct_سكر"));
                 QTRY_COMPARE(quotationLines(app), 1);
             },
         .kept = [](RootView& app, QObject*) { return quotationLines(app) == 1; },
         .holds = [](RootView&, QObject* page) { return page->property("hasLines").toBool(); },
         .closeButton = QStringLiteral("backButton"),
         .asking = {Way::Button, Way::Escape}},
        // Leaving the company profile without saving keeps the stored
        // profile; leaving the password change drops what was typed.
        // The company profile holds work while its fields differ from the
        // stored profile; the password change while any of its fields holds
        // a text.
        holding(withAsking(
                    typedCase(
                        QStringLiteral("company profile"), Kind::Page, shop,
                        [](RootView& app) -> QObject* { return onPage(app, QStringLiteral("CompanySettingsView")); },
                        QStringLiteral("shopNameField"), QStringLiteral("بقالة النور"), QStringLiteral("backButton")),
                    {}),
                [](RootView& app, QObject* page) {
                    QObject* profile = controllerOf(page);
                    const QVariantMap stored = app.service<AuthService>()->companyProfile();
                    return !profile
                        || profile->property("shopName").toString()
                        != stored.value(QStringLiteral("shop_name")).toString();
                }),
        holding(
            withAsking(typedCase(
                           QStringLiteral("password change"), Kind::Page, shop,
                           [](RootView& app) -> QObject* { return onPage(app, QStringLiteral("ChangePasswordView")); },
                           QStringLiteral("currentField"), QStringLiteral("123456"), QStringLiteral("backButton")),
                       {}),
            [](RootView&, QObject* page) {
                const QStringList fields{QStringLiteral("currentField"), QStringLiteral("newField"),
                                         QStringLiteral("confirmField")};
                return std::any_of(fields.cbegin(), fields.cend(),
                                   [page](const QString& f) { return !textIn(page, f).isEmpty(); });
            }),
    };
    return all;
}

// Leaves `where` (the top dialog, sheet or page) the way a person does.
void leaveBy(RootView& app, QObject* where, Way way, const Case& c)
{
    switch (way) {
    case Way::Button: {
        QQuickItem* button = inside(where, c.closeButton);
        QVERIFY2(button && RootView::shown(button), qPrintable(c.closeButton));
        app.click(button);
        break;
    }
    case Way::Escape: app.key(Qt::Key_Escape); break;
    case Way::TapOutside:
        // The window's corner lies beside every dialog and sheet.
        app.clickAt(QPoint(6, 6));
        break;
    case Way::DragDown: {
        // The sheet's handle, pulled 200 down and let go.
        QQuickItem* handle = inside(where, QStringLiteral("sheetHandle"));
        QVERIFY2(handle && RootView::shown(handle), "sheetHandle");
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(app.window(), start + QPoint(0, step * 20));
        QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 200));
        break;
    }
    }
}

// The question asked before the work of `where` is thrown away, once it
// shows over it.
QObject* question(RootView& app, QObject* where)
{
    QObject* asked = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            asked = app.topDialog();
            return isQuestion(asked) && asked->property("opened").toBool();
        },
        10000);
    if (!shown || !where)
        return nullptr;
    return asked;
}

// Whether `where` shows with nothing over it and no question on the way.
bool stillOnTop(RootView& app, QObject* where, Kind kind)
{
    if (kind == Kind::Page)
        return where && app.currentPage() == where && !app.topDialog();
    return where && app.topDialog() == where && where->property("opened").toBool();
}

// Whether `where` has gone: a dialog or sheet closed, a page left.
bool left(RootView& app, const QPointer<QObject>& where, Kind kind)
{
    if (kind == Kind::Page)
        return where.isNull() || app.currentPage() != where.data();
    return gone(where);
}

// Whether `where` holds work, read from its own state.
bool holdsWork(RootView& app, QObject* where, const Case& c)
{
    if (c.holds)
        return c.holds(app, where);
    if (c.kind == Kind::Page)
        qFatal("%s: a page says by its own state whether it holds work", qPrintable(c.name));
    return where->property("unsavedWork").toBool();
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

    // Each way out of each sheet, dialog and page: untouched it goes at
    // once. With work, a way that asks shows the question ("إلغاء" keeps the
    // work, "خروج" lets it go); any other way goes at once, asking nothing.
    // Either way, opened again afterwards it holds none of that work and goes
    // at once.
    void eachWayOut_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("way");
        const QList<std::pair<Way, const char*>> ways = {{Way::Button, "button"},
                                                         {Way::Escape, "Escape"},
                                                         {Way::TapOutside, "tap outside"},
                                                         {Way::DragDown, "drag down"}};
        for (int i = 0; i < cases().size(); ++i) {
            const Case& c = cases().at(i);
            for (const auto& [way, wayName] : ways) {
                if (way == Way::Button && c.closeButton.isEmpty())
                    continue;
                if (way == Way::TapOutside && c.kind == Kind::Page)
                    continue;
                if (way == Way::DragDown && c.kind != Kind::Sheet)
                    continue;
                QTest::addRow("%s, %s", qPrintable(c.name), wayName) << i << int(way);
            }
        }
    }
    void eachWayOut()
    {
        QFETCH(int, index);
        QFETCH(int, way);
        const Case& c = cases().at(index);
        const Way how = Way(way);
        RootView& app = m_root.fresh(c.options());

        // Untouched: it goes at once, asking nothing.
        QPointer<QObject> where = c.open(app);
        QVERIFY(where);
        QVERIFY(!holdsWork(app, where, c));
        leaveBy(app, where, how, c);
        if (how == Way::TapOutside && !c.tapCloses) {
            // It stays, as a tap beside it never closes it.
            QVERIFY(app.waitForLayout());
            QVERIFY(stillOnTop(app, where, c.kind));
            return;
        }
        QTRY_VERIFY(left(app, where, c.kind));
        QVERIFY(!isQuestion(app.topDialog()));

        // With work.
        where = c.open(app);
        QVERIFY(where);
        c.work(app, where);
        QVERIFY(c.kept(app, where));
        QTRY_VERIFY(holdsWork(app, where, c));
        leaveBy(app, where, how, c);
        if (c.asking.contains(how)) {
            // The question, and "إلغاء" keeps it as it was.
            QObject* asked = question(app, where);
            QVERIFY(asked);
            QVERIFY(!left(app, where, c.kind));
            app.click(inside(asked, QStringLiteral("cancelButton")));
            QTRY_VERIFY(stillOnTop(app, where, c.kind));
            QVERIFY(c.kept(app, where));
            QVERIFY(holdsWork(app, where, c));
            // Again, and "خروج" lets it go.
            leaveBy(app, where, how, c);
            asked = question(app, where);
            QVERIFY(asked);
            app.click(inside(asked, QStringLiteral("confirmButton")));
        }
        QTRY_VERIFY(left(app, where, c.kind));
        QVERIFY(app.waitForLayout());
        QVERIFY(!isQuestion(app.topDialog()));

        // Nothing asks again: opened anew, none of that work is there.
        where = c.open(app);
        QVERIFY(where);
        QVERIFY(!c.kept(app, where));
        QVERIFY(!holdsWork(app, where, c));
        leaveBy(app, where, how, c);
        QTRY_VERIFY(left(app, where, c.kind));
        QVERIFY(!isQuestion(app.topDialog()));
    }

    // Work that was saved closes its sheet or dialog without the question,
    // and the next one opened starts without work.
    void savedWorkLeavesWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("purchase sheet") << "purchase sheet, new";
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
        if (which == QLatin1String("purchase sheet, new")) {
            NewPurchaseSheetModel* model = cartOf(popup);
            model->setProperty("paymentType", QStringLiteral("cash"));
            purchasescreens::press(app, QStringLiteral("tabCheckout"));
            purchasescreens::press(app, QStringLiteral("savePurchaseButton"));
        } else if (which == QLatin1String("customer payment")) {
            app.click(inside(popup, QStringLiteral("confirmPaymentButton")));
        } else {
            app.click(inside(popup, QStringLiteral("addToCartButton")));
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
