// A barcode reader's scan into every form whose field submits on Enter, in
// the program's root view: the settings' low-stock limit, a new and a
// renamed category, the purchase's quantity, line and line-return
// dialogs, the point of sale's quantity, price, quick-customer and
// quick-sale sheets, the quotation's price, a sale's partial return, the
// security question, the data reset, the product form, the password
// recovery, and the screens whose field submits (the sign-in, the app lock,
// the password change). The field has the keyboard as a person leaves it;
// the reader's code (8 and 13 digits, 5 ms apart on the keys' own clock)
// comes with its Enter at once, 150 ms or 400 ms late, or without one: the
// field holds what it held before, the form submits nothing (the shop's
// file and what the form would change are as they were), the keyboard
// stays in the field and a notice says the code was not read there. A
// person then types into the same field at a person's pace and presses
// Enter: the form is submitted with what they typed.
//
// Beside them, the fields meant for codes take a code as a person's typing
// (the barcode sheet, the product's barcode field, the purchase's product
// search, the supplier products report's search).
//
// The rows share one shop (what a person saves in one row changes nothing
// another row reads); the sign-in's rows start a shop of their own.
#include "core/design_system/keyboard_keeper.h"
#include "pos_keyboard.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchase_entry.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/sales/quotations_controller.h"
#include "presentation/shell/app_lock_controller.h"
#include "purchase_screen_helpers.h"
#include "services/auth/auth_service.h"
#include "services/settings/settings_service.h"

#include <functional>

using namespace mervato;
using namespace postest;
using testsupport::call;
using testsupport::snackbar;

namespace {

// The text field a form's named field types into (an AppTextField's own).
QQuickItem* inputNamed(RootView& app, const QString& name)
{
    QQuickItem* item = testsupport::shownItems(app, name).value(0);
    auto* input = item ? item->property("field").value<QQuickItem*>() : nullptr;
    return input ? input : item;
}

// A field's text, its selection and its cursor, as one text.
QString shapeOf(const QQuickItem* input)
{
    if (!input)
        return QStringLiteral("<no field>");
    return QStringLiteral("%1 [%2,%3] |%4")
        .arg(input->property("text").toString())
        .arg(input->property("selectionStart").toInt())
        .arg(input->property("selectionEnd").toInt())
        .arg(input->property("cursorPosition").toInt());
}

// Whether the named shown field has the keyboard.
bool hasKeyboard(RootView& app, const QString& name)
{
    QQuickItem* input = inputNamed(app, name);
    return input && input->hasActiveFocus();
}

PersonModel storedPerson(RootView& app, const QString& name)
{
    const qint64 id = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {name}).toLongLong();
    return QCoro::waitFor(app.service<DatabaseService>()->getPerson(id)).value_or(PersonModel{});
}

// The top dialog or sheet once it is open, its layout done.
QObject* openedTop(RootView& app)
{
    QObject* top = nullptr;
    const bool open = QTest::qWaitFor([&] {
        top = app.topDialog();
        return top && top->property("opened").toBool();
    });
    return open && app.waitForLayout() ? top : nullptr;
}

// The popup a screen's function opened, once open.
QObject* opened(RootView& app, QObject* popup)
{
    if (!popup || !QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }))
        return nullptr;
    return app.waitForLayout() ? popup : nullptr;
}

// The purchase entry sheet of the supplier: a new purchase, its cart
// empty, or the one already open.
QObject* newPurchase(RootView& app)
{
    if (QObject* top = app.topDialog(); top && top->objectName() == QLatin1String("newPurchaseSheet"))
        return top;
    if (!app.openPage(QStringLiteral("PurchasesView")) || !testsupport::loaded<PurchasesController>(app))
        return nullptr;
    QObject* sheet = QCoro::waitFor(
        PurchaseEntry::instance().openTask(app.currentPage(), storedPerson(app, QStringLiteral("شركة النيل")), {}));
    auto* model = sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
    if (!model || !QTest::qWaitFor([model] { return !model->isLoading(); }))
        return nullptr;
    return opened(app, sheet);
}

// The lines of the open purchase's cart: name and quantity of each.
QString purchaseLines(RootView& app)
{
    QString out;
    for (QObject* o : app.window()->contentItem()->findChildren<QObject*>(QStringLiteral("newPurchaseSheet"))) {
        auto* model = o->property("model").value<NewPurchaseSheetModel*>();
        for (int i = 0; model && i < model->cartItems()->count(); ++i)
            out += model->cartItems()->at(i).name + QLatin1Char('=') + QString::number(model->cartItems()->at(i).stock)
                + QLatin1Char(';');
    }
    return out;
}

// The point of sale's cart: name, quantity and price of each line.
QString saleLines(RootView& app)
{
    QString out;
    if (SalesController* c = sales(app)) {
        for (const CartItem* line : c->cart()->lines())
            out += line->product().name + QLatin1Char('=') + QString::number(line->quantity()) + QLatin1Char('@')
                + QString::number(line->price()) + QLatin1Char(';');
    }
    return out;
}

// The quotation's lines, the same way.
QString quotationLines(RootView& app)
{
    QString out;
    if (auto* q = app.service<QuotationsController>()) {
        for (const CartItem* line : q->cartItems())
            out += line->product().name + QLatin1Char('=') + QString::number(line->quantity()) + QLatin1Char('@')
                + QString::number(line->price()) + QLatin1Char(';');
    }
    return out;
}

// A sheet of a line of the point of sale's cart (the line of `shop`'s
// rice), opened by the screen's function as the line's button does.
std::function<QObject*(RootView&)> lineSheetOpens(const Shop& shop, const char* function)
{
    return [&shop, function](RootView& app) -> QObject* {
        QQuickItem* pos = openPointOfSale(app);
        if (!pos)
            return nullptr;
        sales(app)->cart()->addToCart(shop.rice, false);
        return opened(app, call(pos, function, sales(app)->cart()->lines().value(0)));
    };
}

// One form: how it opens (with its other fields filled, so that only what
// is typed into `field` decides), the field that has the keyboard, what a
// person types there, what the form would change besides the shop's file
// (a cart), and whether a person's submission went through.
struct Form {
    QString name;
    bool signedOut = false;
    std::function<QObject*(RootView&)> open;
    QString field;
    QString typed;
    std::function<QString(RootView&)> held = [](RootView&) { return QString(); };
    std::function<bool(RootView&)> submitted;
    // A notice the person's submission must not bring.
    QString neverSaid;
};

QString setting(RootView& app, const char* key)
{
    return app.scalar(QStringLiteral("SELECT value FROM system_settings WHERE key = ?"), {QString::fromLatin1(key)})
        .toString();
}

int count(RootView& app, const QString& sql, const QVariantList& binds = {})
{
    return app.scalar(sql, binds).toInt();
}

// Fills the shown fields named, as a person would have.
void fill(RootView& app, const QList<std::pair<QString, QString>>& fields)
{
    for (const auto& [name, text] : fields)
        testsupport::setText(app, name, text);
}

// Clicks into the named field and selects what it holds, as a person does
// before typing over it.
void chooseField(RootView& app, const QString& name)
{
    QQuickItem* input = inputNamed(app, name);
    if (!input)
        return;
    if (!input->hasActiveFocus())
        app.click(input);
    QMetaObject::invokeMethod(input, "selectAll");
}

const QList<Form>& forms(const Shop& shop)
{
    static const QList<Form> all = {
        {.name = QStringLiteral("the low-stock limit"),
         .open =
             [](RootView& app) {
                 QQuickItem* tab = app.showTab(2);
                 return tab ? opened(app, call(tab, "_showLowStockThresholdPicker")) : nullptr;
             },
         .field = QStringLiteral("lowStockField"),
         .typed = QStringLiteral("25"),
         .submitted = [](RootView& app) { return setting(app, "lowStockThreshold") == QLatin1String("25"); }},
        {.name = QStringLiteral("a new category"),
         .open =
             [](RootView& app) {
                 QQuickItem* page = app.openPage(QStringLiteral("CategoryManagementView"));
                 return page && app.waitForLayout() ? opened(app, call(page, "_showAddDialog")) : nullptr;
             },
         .field = QStringLiteral("categoryNameField"),
         .typed = QStringLiteral("منظفات منزلية"),
         .submitted =
             [](RootView& app) {
                 return count(app, QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = ?"),
                              {QStringLiteral("منظفات منزلية")})
                     == 1;
             }},
        {.name = QStringLiteral("a category renamed"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("CategoryManagementView"));
             if (!page || !app.waitForLayout())
                 return nullptr;
             const CategoryModel category{.id = app.scalar(QStringLiteral("SELECT id FROM categories WHERE name = ?"),
                                                           {QStringLiteral("مواد غذائية")})
                                                    .toLongLong(),
                                          .name = QStringLiteral("مواد غذائية"),
                                          .type = codes::kCategoryProduct};
             return opened(app, call(page, "_showEditDialog", category));
         },
         .field = QStringLiteral("categoryRenameField"),
         .typed = QStringLiteral("أغذية"),
         .submitted =
             [](RootView& app) {
                 return count(app, QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = ?"),
                              {QStringLiteral("أغذية")})
                     == 1;
             }},
        {.name = QStringLiteral("the purchase's quantity"),
         .open = [](RootView& app) -> QObject* {
             if (!newPurchase(app))
                 return nullptr;
             purchasescreens::press(app, QStringLiteral("purchaseProduct_0"));
             return openedTop(app);
         },
         .field = QStringLiteral("quantityField"),
         .typed = QStringLiteral("5"),
         .held = purchaseLines,
         .submitted = [](RootView& app) { return purchaseLines(app).endsWith(QLatin1String("=5;")); }},
        {.name = QStringLiteral("a purchase line's quantity"),
         .open = [](RootView& app) -> QObject* {
             QObject* sheet = newPurchase(app);
             auto* model = sheet ? sheet->property("model").value<NewPurchaseSheetModel*>() : nullptr;
             if (!model)
                 return nullptr;
             if (model->cartItems()->count() == 0)
                 model->addProductToCart(model->filteredProducts()->at(0), 3, 5, 7, 6.5, 6);
             purchasescreens::press(app, QStringLiteral("tabCart"));
             if (!QTest::qWaitFor([&] { return app.shown("cartLine_0"); }))
                 return nullptr;
             purchasescreens::press(
                 app, purchasescreens::child(app.item(QStringLiteral("cartLine_0")), QStringLiteral("editQuantity")));
             return openedTop(app);
         },
         .field = QStringLiteral("lineValueField"),
         .typed = QStringLiteral("9"),
         .held = purchaseLines,
         .submitted = [](RootView& app) { return purchaseLines(app).endsWith(QLatin1String("=9;")); }},
        {.name = QStringLiteral("a purchase line's return"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("PurchasesView"));
             if (!page || !testsupport::loaded<PurchasesController>(app) || !app.waitForLayout())
                 return nullptr;
             const qint64 id = app.scalar(QStringLiteral("SELECT MIN(id) FROM purchases")).toLongLong();
             const auto purchase = QCoro::waitFor(app.service<DatabaseService>()->getPurchase(id));
             if (!purchase || !opened(app, call(page, "_showInvoiceDetails", *purchase)))
                 return nullptr;
             if (!QTest::qWaitFor([&] { return app.shown("lineReturnButton"); }))
                 return nullptr;
             purchasescreens::press(app, QStringLiteral("lineReturnButton"));
             return QTest::qWaitFor([&] { return app.shown("returnQuantityField"); }) ? openedTop(app) : nullptr;
         },
         .field = QStringLiteral("returnQuantityField"),
         .typed = QStringLiteral("1"),
         .submitted =
             [](RootView& app) {
                 return app.scalar(QStringLiteral("SELECT SUM(returned_quantity) FROM purchase_items")).toDouble()
                     == 1.0;
             }},
        {.name = QStringLiteral("the point of sale's quantity"),
         .open = lineSheetOpens(shop, "_showQuantityEditDialog"),
         .field = QStringLiteral("quantityField"),
         .typed = QStringLiteral("3"),
         .held = saleLines,
         .submitted = [](RootView& app) { return saleLines(app).contains(QLatin1String("=3@")); }},
        {.name = QStringLiteral("the point of sale's price"),
         .open = lineSheetOpens(shop, "_showEditPriceDialog"),
         .field = QStringLiteral("priceField"),
         .typed = QStringLiteral("30"),
         .held = saleLines,
         .submitted = [](RootView& app) { return saleLines(app).contains(QLatin1String("@30;")); }},
        {.name = QStringLiteral("the point of sale's quick customer"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* pos = openPointOfSale(app);
             return pos ? opened(app, call(pos, "_showQuickAddCustomerDialog")) : nullptr;
         },
         .field = QStringLiteral("quickCustomerName"),
         .typed = QStringLiteral("سعيد"),
         .submitted =
             [](RootView& app) {
                 return count(app, QStringLiteral("SELECT COUNT(*) FROM persons WHERE name = ?"),
                              {QStringLiteral("سعيد")})
                     == 1;
             }},
        {.name = QStringLiteral("the point of sale's quick sale"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* pos = openPointOfSale(app);
             QObject* sheet = pos ? opened(app, call(pos, "_showQuickSaleBottomSheet")) : nullptr;
             if (sheet)
                 fill(app, {{QStringLiteral("quickSaleName"), QStringLiteral("تركيب")}});
             return sheet;
         },
         .field = QStringLiteral("quickSalePrice"),
         .typed = QStringLiteral("10"),
         .held = saleLines,
         .submitted = [](RootView& app) { return saleLines(app).contains(QStringLiteral("تركيب=1@10;")); },
         // Added once: the emptied fields are not refused after it.
         .neverSaid = QStringLiteral("يرجى إكمال البيانات الأساسية")},
        {.name = QStringLiteral("the quotation's price"),
         .open = [&shop](RootView& app) -> QObject* {
             if (!app.openPage(QStringLiteral("QuotationsView")) || !app.waitForLayout())
                 return nullptr;
             app.click(QStringLiteral("createQuotationButton"));
             if (!QTest::qWaitFor([&] { return app.shown("quotationSearchField") && app.waitForPages(); }))
                 return nullptr;
             auto* q = app.service<QuotationsController>();
             q->addToCart(shop.rice);
             if (q->cartItems().isEmpty())
                 return nullptr;
             return opened(app, call(app.currentPage(), "_showEditPriceDialog", q->cartItems().value(0)));
         },
         .field = QStringLiteral("newPriceField"),
         .typed = QStringLiteral("40"),
         .held = quotationLines,
         .submitted = [](RootView& app) { return quotationLines(app).contains(QLatin1String("@40;")); }},
        {.name = QStringLiteral("a sale's partial return"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* history = app.openPage(QStringLiteral("SalesHistoryView"));
             if (!history || !app.waitForLayout())
                 return nullptr;
             const qint64 id = app.scalar(QStringLiteral("SELECT MIN(id) FROM sales")).toLongLong();
             const auto sale = QCoro::waitFor(app.service<DatabaseService>()->getSale(id));
             if (!sale || !opened(app, call(history, "_showSaleDetailsSheet", *sale)))
                 return nullptr;
             if (!QTest::qWaitFor([&] { return app.shown("partialReturnButton"); }) || !app.waitForLayout())
                 return nullptr;
             app.click(QStringLiteral("partialReturnButton"));
             return QTest::qWaitFor([&] { return app.shown("returnQuantityField"); }) ? openedTop(app) : nullptr;
         },
         .field = QStringLiteral("returnQuantityField"),
         .typed = QStringLiteral("1"),
         .submitted =
             [](RootView& app) {
                 return app.scalar(QStringLiteral("SELECT SUM(returned_quantity) FROM sale_items")).toDouble() == 1.0;
             }},
        {.name = QStringLiteral("the security question"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("SecurityPrivacyView"));
             if (!page || !app.waitForLayout())
                 return nullptr;
             QMetaObject::invokeMethod(page, "_showSecurityQuestionDialog");
             if (!QTest::qWaitFor([&] { return app.shown("currentPasswordField"); }))
                 return nullptr;
             QObject* dialog = openedTop(app);
             fill(app,
                  {{QStringLiteral("questionField"), QStringLiteral("اسم مدرستك؟")},
                   {QStringLiteral("answerField"), QStringLiteral("النور")}});
             return dialog;
         },
         .field = QStringLiteral("currentPasswordField"),
         .typed = QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS),
         .submitted = [](RootView& app) { return setting(app, "security_question") == QStringLiteral("اسم مدرستك؟"); }},
        // Submitted with a wrong password, which the shop answers; the
        // right one would reset the shop every row shares.
        {.name = QStringLiteral("the data reset"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("SecurityPrivacyView"));
             return page && app.waitForLayout() ? opened(app, call(page, "_showResetDataConfirmation")) : nullptr;
         },
         .field = QStringLiteral("resetPasswordField"),
         .typed = QStringLiteral("0000x"),
         .submitted = [](RootView&) { return testsupport::notice().endsWith(AuthService::kWrongPassword); }},
        {.name = QStringLiteral("the product form"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("InventoryView"));
             QObject* sheet = page && app.waitForLayout() ? opened(app, call(page, "_showAddProductDialog")) : nullptr;
             if (sheet)
                 fill(app,
                      {{QStringLiteral("categoryField"), QStringLiteral("مواد غذائية")},
                       {QStringLiteral("costField"), QStringLiteral("12")},
                       {QStringLiteral("priceField"), QStringLiteral("15")},
                       {QStringLiteral("quantityField"), QStringLiteral("4")}});
             return sheet;
         },
         .field = QStringLiteral("nameAutocomplete"),
         .typed = QStringLiteral("عسل نحل"),
         .submitted =
             [](RootView& app) {
                 return count(app, QStringLiteral("SELECT COUNT(*) FROM products WHERE name = ?"),
                              {QStringLiteral("عسل نحل")})
                     == 1;
             }},
        {.name = QStringLiteral("the app lock"),
         .open = [](RootView& app) -> QObject* {
             app.service<SettingsService>()->toggleAppLock(true);
             app.verification->next = platform::UserVerification::Result::Failed;
             app.service<AuthService>()->didChangeAppLifecycleState(Qt::ApplicationActive);
             // Once the verification at its opening has failed.
             if (!QTest::qWaitFor([&] {
                     QObject* c = app.find(QStringLiteral("appLockController"));
                     return lockShowing(app) && app.shown("lockPasswordField") && c
                         && c->property("errorText").toString() == AppLockController::kVerificationFailed;
                 }))
                 return nullptr;
             return app.find(QStringLiteral("appLockPage"));
         },
         .field = QStringLiteral("lockPasswordField"),
         .typed = QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS),
         // What a check of the password says under the field.
         .held =
             [](RootView& app) {
                 QObject* c = app.find(QStringLiteral("appLockController"));
                 return c ? c->property("errorText").toString() : QStringLiteral("<no controller>");
             },
         .submitted =
             [](RootView& app) {
                 if (lockShowing(app))
                     return false;
                 app.service<SettingsService>()->toggleAppLock(false);
                 return true;
             }},
        // Last of the rows on the shared shop: the password changes.
        {.name = QStringLiteral("the password change"),
         .open = [](RootView& app) -> QObject* {
             QQuickItem* page = app.openPage(QStringLiteral("ChangePasswordView"));
             if (!page || !app.waitForLayout())
                 return nullptr;
             fill(app,
                  {{QStringLiteral("currentField"), QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS)},
                   {QStringLiteral("newField"), QStringLiteral("567890")}});
             return page;
         },
         .field = QStringLiteral("confirmField"),
         .typed = QStringLiteral("567890"),
         // What a submission says under the fields.
         .held =
             [](RootView& app) {
                 QObject* c = app.find(QStringLiteral("changePasswordController"));
                 return c ? c->property("currentError").toString() + c->property("newError").toString()
                         + c->property("confirmError").toString()
                          : QStringLiteral("<no controller>");
             },
         .submitted =
             [](RootView& app) {
                 return QCoro::waitFor(app.service<AuthService>()->login(QStringLiteral("567890"))) == std::nullopt;
             }},
        {.name = QStringLiteral("the sign-in"),
         .signedOut = true,
         .open = [](RootView& app) -> QObject* {
             return QTest::qWaitFor([&] { return app.shown("passwordField"); }) ? app.firstScreen() : nullptr;
         },
         .field = QStringLiteral("passwordField"),
         .typed = QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS),
         .submitted = [](RootView& app) { return app.service<AuthService>()->isLoggedIn(); }},
        {.name = QStringLiteral("the password recovery"),
         .signedOut = true,
         .open = [](RootView& app) -> QObject* {
             QCoro::waitFor(app.service<AuthService>()->setSecurityQuestion(QStringLiteral("اسم مدرستك؟"),
                                                                            QStringLiteral("النور")));
             if (!QTest::qWaitFor([&] { return app.shown("forgotButton"); }))
                 return nullptr;
             app.click(QStringLiteral("forgotButton"));
             if (!QTest::qWaitFor([&] { return app.shown("newPasswordField"); }))
                 return nullptr;
             QObject* dialog = openedTop(app);
             fill(app, {{QStringLiteral("answerField"), QStringLiteral("النور")}});
             return dialog;
         },
         .field = QStringLiteral("newPasswordField"),
         .typed = QStringLiteral("5678"),
         .submitted =
             [](RootView& app) {
                 return QCoro::waitFor(app.service<AuthService>()->login(QStringLiteral("5678"))) == std::nullopt;
             }},
    };
    return all;
}

const QStringList kCodes = {QStringLiteral("96385074"), QStringLiteral("6221031490012")};

} // namespace

class TestScanIntoForms : public QObject {
    Q_OBJECT

    ShopRoots m_roots;

private slots:
    void initTestCase()
    {
        m_roots.alsoStore = [this](RootView& app) {
            storeSalePurchaseAndCategory(app, m_roots.shop, QStringLiteral("شركة النيل"));
        };
    }
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

    // Each form, its field with the keyboard: a reader's code at every pace
    // of its Enter leaves the field, the shop and the form's cart as they
    // were, the form open and the keyboard in the field, with the notice;
    // then a person's typing and Enter submit it.
    void aCodeNeverSubmitsAForm_data()
    {
        QTest::addColumn<int>("form");
        const QList<Form>& all = forms(m_roots.shop);
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all.at(i).name)) << i;
    }
    void aCodeNeverSubmitsAForm()
    {
        QFETCH(int, form);
        const Form& f = forms(m_roots.shop).at(form);
        RootView& app = f.signedOut ? m_roots.fresh({.start = RootView::Start::Login}) : m_roots.shared();
        if (!f.signedOut) {
            app.closeAll();
            QVERIFY(app.waitForPages());
        }
        QPointer<QObject> where = f.open(app);
        QVERIFY2(where, "the form shows");
        QTRY_VERIFY(inputNamed(app, f.field));
        QPointer<QQuickItem> input = inputNamed(app, f.field);
        if (!input->hasActiveFocus())
            app.click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(app.waitForLayout());
        snackbar().dismiss();
        const QString before = shapeOf(input);
        const QString rows = shopRows(app);
        const QString held = f.held(app);
        const int dialogs = app.openDialogs();

        Keyboard reader{app};
        for (const int enterLate : kEnterPaces) {
            for (const QString& code : kCodes) {
                const QByteArray what = paceName(enterLate) + ", " + code.toLatin1();
                snackbar().dismiss();
                reader.code(code);
                if (enterLate > 0)
                    QVERIFY(app.waitForLayout());
                if (enterLate >= 0)
                    reader.enter(enterLate);
                QTRY_COMPARE(testsupport::notice(),
                             QStringLiteral("تنبيه / ") + KeyboardKeeper::codeNotReadHereMessage());
                // The code's notice: it never takes the person's next click
                // on a close button.
                QVERIFY2(KeyboardKeeper::instance().noticeCameWithACode(snackbar().handle()), what.constData());
                QVERIFY(app.waitForLayout());
                QVERIFY2(where, what.constData());
                QCOMPARE(shapeOf(input), before);
                QVERIFY2(input->hasActiveFocus(), what.constData());
                QCOMPARE(app.openDialogs(), dialogs);
                QCOMPARE(f.held(app), held);
                QCOMPARE(shopRows(app), rows);
            }
        }

        // A person's typing over what the field holds, and their Enter, once
        // they have read the notice (a second after the code).
        snackbar().dismiss();
        QMetaObject::invokeMethod(input, "selectAll");
        app.keyClock() += 1000;
        app.type(f.typed);
        QCOMPARE(input->property("text").toString(), f.typed);
        QStringList said;
        const QMetaObject::Connection noting = connect(&snackbar(), &AppSnackbar::changed, this, [&said] {
            if (snackbar().isShowing())
                said << snackbar().message();
        });
        app.key(Qt::Key_Return);
        QTRY_VERIFY2(f.submitted(app), qPrintable(testsupport::notice()));
        QVERIFY(app.waitForLayout());
        disconnect(noting);
        if (!f.neverSaid.isEmpty())
            QVERIFY2(!said.contains(f.neverSaid), qPrintable(said.join(QLatin1Char('\n'))));
        snackbar().dismiss();
        app.closeDialogs();
    }

    // The fields meant for codes take a code as typing, at every pace of its
    // Enter, and the code replaces what a person typed there and left two
    // seconds before: the barcode sheet hands it to the point of sale, which
    // adds the product; the product form's barcode field holds it; the
    // purchase's product search and the supplier products report's search
    // find the product by it.
    void aCodeGoesWhereCodesGo_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("enterLate");
        QTest::addColumn<bool>("left");
        for (const bool left : {false, true}) {
            for (const int enterLate : kEnterPaces) {
                for (const char* where : {"barcode sheet", "product barcode", "purchase search", "supplier report"})
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1, %2%3")
                            .arg(QLatin1String(where), QString::fromLatin1(paceName(enterLate)),
                                 left ? QStringLiteral(", a person's text left in it 2 s before") : QString())))
                        << QString::fromLatin1(where) << enterLate << left;
            }
        }
    }
    void aCodeGoesWhereCodesGo()
    {
        QFETCH(QString, where);
        QFETCH(int, enterLate);
        QFETCH(bool, left);
        RootView& app = m_roots.shared();
        app.closeAll();
        QVERIFY(app.waitForPages());
        const Shop& shop = m_roots.shop;
        Keyboard reader{app};
        // What a person typed into the field and left: the code comes two
        // seconds after it.
        const auto leaveText = [&app, left](const QString& field) {
            if (!left)
                return;
            app.type(QStringLiteral("te"));
            QCOMPARE(inputNamed(app, field)->property("text").toString(), QStringLiteral("te"));
            app.keyClock() += 1500;
        };
        if (where == QLatin1String("barcode sheet")) {
            QQuickItem* pos = openPointOfSale(app);
            QVERIFY(pos);
            QVERIFY(opened(app, call(pos, "openBarcodeSheet")));
            QTRY_VERIFY(hasKeyboard(app, QStringLiteral("barcodeField")));
            leaveText(QStringLiteral("barcodeField"));
            reader.code(*shop.rice.barcode);
            QCOMPARE(inputNamed(app, QStringLiteral("barcodeField"))->property("text").toString(), *shop.rice.barcode);
            if (enterLate < 0)
                return;
            reader.enter(enterLate);
            QTRY_COMPARE(quantityOf(app, shop.rice), 1.0);
        } else if (where == QLatin1String("product barcode")) {
            QQuickItem* page = app.openPage(QStringLiteral("InventoryView"));
            QVERIFY(page && app.waitForLayout());
            QVERIFY(opened(app, call(page, "_showAddProductDialog")));
            chooseField(app, QStringLiteral("barcodeFormField"));
            QTRY_VERIFY(hasKeyboard(app, QStringLiteral("barcodeFormField")));
            leaveText(QStringLiteral("barcodeFormField"));
            reader.code(QStringLiteral("6229990001234"));
            if (enterLate >= 0)
                reader.enter(enterLate);
            QVERIFY(app.waitForLayout());
            QCOMPARE(inputNamed(app, QStringLiteral("barcodeFormField"))->property("text").toString(),
                     QStringLiteral("6229990001234"));
        } else if (where == QLatin1String("purchase search")) {
            QVERIFY(newPurchase(app));
            chooseField(app, QStringLiteral("purchaseSearchField"));
            QTRY_VERIFY(hasKeyboard(app, QStringLiteral("purchaseSearchField")));
            leaveText(QStringLiteral("purchaseSearchField"));
            reader.code(*shop.oil.barcode);
            if (enterLate >= 0)
                reader.enter(enterLate);
            QVERIFY(app.waitForLayout());
            QCOMPARE(inputNamed(app, QStringLiteral("purchaseSearchField"))->property("text").toString(),
                     *shop.oil.barcode);
            auto* model = app.topDialog()->property("model").value<NewPurchaseSheetModel*>();
            QVERIFY(model);
            QTRY_VERIFY(model->filteredProducts()->count() == 1
                        && model->filteredProducts()->at(0).name == shop.oil.name);
        } else if (where == QLatin1String("supplier report")) {
            QVERIFY(app.openPage(QStringLiteral("SupplierProductsSalesReportView")));
            auto* analytics = app.service<AnalyticsController>();
            QVERIFY(analytics);
            // The shop's sale of rice listed (its product has no supplier).
            QTRY_VERIFY(!analytics->isSupplierReportLoading() && analytics->filteredSupplierSalesGroups()->count() > 0);
            QVERIFY(app.waitForLayout());
            chooseField(app, QStringLiteral("supplierSearchField"));
            QTRY_VERIFY(hasKeyboard(app, QStringLiteral("supplierSearchField")));
            leaveText(QStringLiteral("supplierSearchField"));
            reader.code(*shop.rice.barcode);
            if (enterLate >= 0)
                reader.enter(enterLate);
            QVERIFY(app.waitForLayout());
            QCOMPARE(inputNamed(app, QStringLiteral("supplierSearchField"))->property("text").toString(),
                     *shop.rice.barcode);
            QCOMPARE(analytics->supplierSearchQuery(), *shop.rice.barcode);
            const QList<SupplierSalesReportGroup>& groups = analytics->filteredSupplierSalesGroups()->items();
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first().items.size(), 1);
            QCOMPARE(groups.first().items.first().productName, shop.rice.name);
            analytics->setSupplierSearchQuery(QString());
        } else {
            QFAIL("a field this test does not know");
        }
        QVERIFY(testsupport::notice() != QStringLiteral("تنبيه / ") + KeyboardKeeper::codeNotReadHereMessage());
        app.closeDialogs();
    }
};

QTEST_MAIN(TestScanIntoForms)
#include "tst_scan_into_forms.moc"
