// What the forms of the program refuse, in its real root view: a number
// field holding a text that is no number, or a number beyond the bound, and
// a name longer than a name may be. Whatever the sheet or dialog, it says so
// with the same words, stays open with what was typed, and stores nothing.
// The money fields of the accounts, the vault and the expenses, which want
// an amount above zero, answer what is no such amount in their own dialog's
// words (or, a customer's payment, not at all) and keep the bound's words.
#include "core/design_system/app_snackbar.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "data/models.h"
#include "pos_shop.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/people/supplier_details_controller.h"
#include "presentation/pos/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <functional>

using namespace mervato;
using testsupport::call;
using testsupport::loaded;
using testsupport::press;
using testsupport::RootView;

namespace {

// The shop every case starts in: a customer and a supplier with accounts,
// each with a payment on it, and an expense.
PersonModel storePerson(RootView& app, const QString& name, const QString& type)
{
    PersonModel p{.name = name, .phone = QStringLiteral("0100"), .type = type};
    p.id = testsupport::doneValue(QCoro::waitFor(app.service<DatabaseService>()->addPerson(p)));
    return p;
}

RootView::Options shop()
{
    return {.beforeFirstScreen = [](RootView& app) {
        auto* db = app.service<DatabaseService>();
        const PersonModel customer = storePerson(app, QStringLiteral("أحمد كامل"), codes::kCustomer);
        const PersonModel supplier = storePerson(app, QStringLiteral("شركة النيل"), codes::kSupplier);
        testsupport::doneValue(QCoro::waitFor(db->receiveCustomerPayment(*customer.id, 40, QString(), std::nullopt)));
        testsupport::doneValue(QCoro::waitFor(db->paySupplier(*supplier.id, 40, QString(), std::nullopt)));
        testsupport::doneValue(QCoro::waitFor(db->addExpense(
            ExpenseModel{.title = QStringLiteral("كهرباء"), .amount = 75, .category = QStringLiteral("فواتير")})));
    }};
}

PersonModel personNamed(RootView& app, const QString& name)
{
    const qint64 id = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {name}).toLongLong();
    return *QCoro::waitFor(app.service<DatabaseService>()->getPerson(id));
}

// Calls the page's function that opens the form, as its button does.
bool openFrom(QQuickItem* page, const char* opener)
{
    if (!page)
        return false;
    call(page, opener);
    return true;
}

QQuickItem* account(RootView& app, const QString& name, bool supplier)
{
    const PersonModel person = personNamed(app, name);
    QQuickItem* page = app.openPage(
        supplier ? QStringLiteral("SupplierDetailsView") : QStringLiteral("CustomerDetailsView"),
        {{supplier ? QStringLiteral("supplier") : QStringLiteral("customer"), QVariant::fromValue(person)}});
    const QString tag = QString::number(*person.id);
    const bool settled = QTest::qWaitFor(
        [&] {
            if (supplier) {
                auto* c = app.service<SupplierDetailsController>(tag);
                return c && !c->isLoading();
            }
            auto* c = app.service<CustomerDetailsController>(tag);
            return c && !c->isLoading() && !c->isProfitLoading();
        },
        5000);
    return settled && app.waitForLayout() ? page : nullptr;
}

// The account's edit dialog of its newest entry, as its menu opens it.
bool editEntry(RootView& app, const QString& name, bool supplier)
{
    QQuickItem* page = account(app, name, supplier);
    const QString tag = QString::number(*personNamed(app, name).id);
    AccountDetailsController* c = supplier
        ? static_cast<AccountDetailsController*>(app.service<SupplierDetailsController>(tag))
        : app.service<CustomerDetailsController>(tag);
    if (!page || !c || c->transactionsModel()->count() == 0)
        return false;
    call(page, "_showEditTransactionDialog", c->transactionsModel()->at(0));
    return true;
}

QQuickItem* list(RootView& app, const QString& view)
{
    QQuickItem* page = app.openPage(view);
    return loaded<PeopleController>(app) ? page : nullptr;
}

QQuickItem* finance(RootView& app, const QString& view)
{
    QQuickItem* page = app.openPage(view);
    return loaded<FinanceController>(app) ? page : nullptr;
}

QQuickItem* inventory(RootView& app)
{
    QQuickItem* page = app.openPage(QStringLiteral("InventoryView"));
    return loaded<InventoryController>(app) ? page : nullptr;
}

// One form: how it opens, what its other fields hold so that only the field
// under test can refuse, its save button, and what a save would change.
struct Form {
    std::function<bool(RootView&)> open;
    QList<std::pair<QString, QString>> filled;
    QString save;
    // A figure that a stored save changes (rows of a table, lines of a cart).
    std::function<qint64(RootView&)> stored;
};

std::function<qint64(RootView&)> rows(const QString& sql)
{
    return [sql](RootView& app) { return app.scalar(sql).toLongLong(); };
}

// What a correction of an entry changes: the entries' amounts.
const QString kEntryAmounts =
    QStringLiteral("SELECT CAST(ROUND(SUM(ABS(amount)) * 1000) AS INTEGER) FROM vault_transactions");

const QHash<QString, Form>& forms()
{
    static const QHash<QString, Form> all{
        {QStringLiteral("add customer"),
         {[](RootView& app) { return openFrom(list(app, QStringLiteral("CustomersView")), "_showAddDialog"); },
          {{QStringLiteral("customerNameField"), QStringLiteral("عميل جديد")}},
          QStringLiteral("saveCustomerButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM persons"))}},
        {QStringLiteral("add supplier"),
         {[](RootView& app) { return openFrom(list(app, QStringLiteral("SuppliersView")), "_showAddDialog"); },
          {{QStringLiteral("customerNameField"), QStringLiteral("مورد جديد")}},
          QStringLiteral("saveCustomerButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM persons"))}},
        {QStringLiteral("quick customer"),
         {[](RootView& app) { return openFrom(postest::openPointOfSale(app), "_showQuickAddCustomerDialog"); },
          {{QStringLiteral("quickCustomerName"), QStringLiteral("عميل سريع")}},
          QStringLiteral("saveCustomerButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM persons"))}},
        {QStringLiteral("quick sale"),
         {[](RootView& app) { return openFrom(postest::openPointOfSale(app), "_showQuickSaleBottomSheet"); },
          {{QStringLiteral("quickSaleName"), QStringLiteral("تركيب")}, {QStringLiteral("quickSalePrice"), "10"}},
          QStringLiteral("quickSaleAdd"),
          [](RootView& app) { return qint64(app.service<SalesController>()->cart()->lines().count()); }}},
        {QStringLiteral("add product"),
         {[](RootView& app) { return openFrom(inventory(app), "_showAddProductDialog"); },
          {{QStringLiteral("nameAutocomplete"), QStringLiteral("عسل نحل")},
           {QStringLiteral("categoryField"), QStringLiteral("مواد غذائية")},
           {QStringLiteral("costField"), "12"},
           {QStringLiteral("priceField"), "15"},
           {QStringLiteral("quantityField"), "4"}},
          QStringLiteral("saveProductButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM products"))}},
        {QStringLiteral("expense"),
         {[](RootView& app) {
              return openFrom(finance(app, QStringLiteral("ExpensesView")), "_showAddExpenseBottomSheet");
          },
          {{QStringLiteral("expenseTitleField"), QStringLiteral("كهرباء")},
           {QStringLiteral("expenseCategoryField"), QStringLiteral("فواتير")},
           {QStringLiteral("expenseAmountField"), QStringLiteral("75")}},
          QStringLiteral("saveExpenseButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM expenses"))}},
        {QStringLiteral("income"),
         {[](RootView& app) { return openFrom(finance(app, QStringLiteral("VaultView")), "openAddIncome"); },
          {{QStringLiteral("incomeReasonField"), QStringLiteral("رأس مال")}},
          QStringLiteral("confirmIncomeButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("customer payment"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("أحمد كامل"), false), "_showPaymentDialog");
          },
          {},
          QStringLiteral("confirmPaymentButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("customer debt"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("أحمد كامل"), false), "_showIncreaseDebtDialog");
          },
          {{QStringLiteral("debtReasonField"), QStringLiteral("رسوم توصيل")}},
          QStringLiteral("confirmDebtButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("customer discount"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("أحمد كامل"), false), "_showDiscountDialog");
          },
          {},
          QStringLiteral("confirmDiscountButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("supplier payment"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("شركة النيل"), true), "_showPaymentDialog");
          },
          {},
          QStringLiteral("confirmPaymentButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("supplier discount"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("شركة النيل"), true), "_showDiscountDialog");
          },
          {},
          QStringLiteral("confirmDiscountButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM vault_transactions"))}},
        {QStringLiteral("customer entry"),
         {[](RootView& app) { return editEntry(app, QStringLiteral("أحمد كامل"), false); },
          {},
          QStringLiteral("saveEntryButton"),
          rows(kEntryAmounts)}},
        {QStringLiteral("supplier entry"),
         {[](RootView& app) { return editEntry(app, QStringLiteral("شركة النيل"), true); },
          {},
          QStringLiteral("saveEntryButton"),
          rows(kEntryAmounts)}},
        {QStringLiteral("expense edit"),
         {[](RootView& app) {
              QQuickItem* page = finance(app, QStringLiteral("ExpensesView"));
              const QList<ExpenseModel>& stored = app.service<FinanceController>()->filteredExpenseList();
              if (!page || stored.isEmpty())
                  return false;
              call(page, "_showEditExpenseBottomSheet", stored.first());
              return true;
          },
          {},
          QStringLiteral("saveExpenseButton"),
          rows(QStringLiteral("SELECT CAST(ROUND(SUM(amount) * 1000) AS INTEGER) FROM expenses"))}},
        {QStringLiteral("edit customer"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("أحمد كامل"), false), "_showEditCustomerBottomSheet");
          },
          {},
          QStringLiteral("saveCustomerEditButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM persons WHERE name = 'أحمد كامل'"))}},
        {QStringLiteral("add category"),
         {[](RootView& app) {
              return openFrom(app.openPage(QStringLiteral("CategoryManagementView")), "_showAddDialog");
          },
          {},
          QStringLiteral("addCategoryNow"),
          rows(QStringLiteral("SELECT COUNT(*) FROM categories"))}},
        {QStringLiteral("edit supplier"),
         {[](RootView& app) {
              return openFrom(account(app, QStringLiteral("شركة النيل"), true), "_showEditSupplierBottomSheet");
          },
          {},
          QStringLiteral("saveSupplierEditButton"),
          rows(QStringLiteral("SELECT COUNT(*) FROM persons WHERE name = 'شركة النيل'"))}},
    };
    return all;
}

// A name one character past the bound.
QString tooLongName()
{
    return QString(names::kMaxLength + 1, QChar(0x0646)); // ن
}

// A name at the bound whose last character is beyond the basic plane: 200
// characters in 201 UTF-16 units.
QString nameOf200WithAnEmoji()
{
    return QString(names::kMaxLength - 1, QChar(0x0646)) + QString::fromUcs4(U"\U0001F34E");
}

// A name holding half of a surrogate pair alone (what a broken paste or
// input method leaves): it would be stored with "?" in its place.
QString nameWithHalfAPair()
{
    return QStringLiteral("شاي") + QChar(0xD83C);
}

} // namespace

class TestFormRefusals : public QObject {
    Q_OBJECT

    testsupport::OneRootView m_root;

    // A row's form (its columns form, field and typed) as a press leaves it.
    struct Pressed {
        RootView* app = nullptr;
        const Form* form = nullptr;
        QString field;
        QString typed;
        qint64 before = 0; // what the form had stored before the press
    };

    // Opens the row's form in a new shop, fills its other fields, types the
    // row's text into its field and presses save.
    void pressSave(Pressed* p)
    {
        QFETCH(QString, form);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        const auto known = forms().constFind(form);
        QVERIFY2(known != forms().cend(), qPrintable(form));
        const Form& f = *known;
        RootView& app = m_root.fresh(shop());
        *p = {&app, &f, field, typed};
        QVERIFY2(f.open(app), qPrintable(form));
        QTRY_VERIFY(app.shown(f.save));
        QTRY_VERIFY(app.shown(field));
        for (const auto& [name, text] : f.filled)
            testsupport::setText(app, name, text);
        testsupport::setText(app, field, typed);
        p->before = f.stored(app);
        AppSnackbar::instance().dismiss();
        press(app, f.save);
    }

    // The form stays with what was typed, and nothing was stored.
    static void staysAsTyped(const Pressed& p)
    {
        RootView& app = *p.app;
        app.flushWrites();
        if (app.topDialog())
            QVERIFY(testsupport::stillOpen(app));
        QVERIFY(app.shown(p.field));
        QCOMPARE(testsupport::textOf(app, p.field), p.typed);
        QCOMPARE(p.form->stored(app), p.before);
    }

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    void refusesAndKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const QString letters = QStringLiteral("abc");
        const QString beyond = QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠"); // 10^13, in Arabic-Indic digits
        const QString bound = NumberReader::kBeyondLimit;
        auto notANumber = [](const char* label) { return NumberReader::notANumberText(QString::fromUtf8(label)); };
        const struct {
            const char* form;
            const char* field;
            const char* label;
        } numberFields[] = {
            {"add customer", "openingBalanceField", "الرصيد الافتتاحي"},
            {"add supplier", "openingBalanceField", "الرصيد الافتتاحي"},
            {"quick customer", "quickCustomerOpening", "الرصيد الافتتاحي"},
            {"quick sale", "quickSalePrice", "السعر"},
            {"add product", "wholesaleField", "سعر بيع الجملة"},
            {"add product", "halfWholesaleField", "سعر بيع نصف الجملة"},
        };
        for (const auto& f : numberFields) {
            QTest::addRow("%s, %s, letters", f.form, f.field)
                << QString::fromUtf8(f.form) << QString::fromUtf8(f.field) << letters << notANumber(f.label);
            QTest::addRow("%s, %s, beyond the bound", f.form, f.field)
                << QString::fromUtf8(f.form) << QString::fromUtf8(f.field) << beyond << bound;
        }
        const struct {
            const char* form;
            const char* field;
            const char* refusal;
        } nameFields[] = {
            {"add customer", "customerNameField", "اسم العميل أطول من 200 حرف، اختصره"},
            {"add supplier", "customerNameField", "اسم المورد أطول من 200 حرف، اختصره"},
            {"quick customer", "quickCustomerName", "اسم العميل أطول من 200 حرف، اختصره"},
            {"quick sale", "quickSaleName", "اسم المنتج أطول من 200 حرف، اختصره"},
            {"add product", "nameAutocomplete", "اسم المنتج أطول من 200 حرف، اختصره"},
            // The customer's edit sheet checks nothing itself: the data
            // service's refusal, as a failed update.
            {"edit customer", "editNameField", "فشل في تحديث بيانات العميل: اسم العميل أطول من 200 حرف، اختصره"},
            {"edit supplier", "editNameField", "اسم المورد أطول من 200 حرف، اختصره"},
        };
        for (const auto& f : nameFields)
            QTest::addRow("%s, a name too long", f.form) << QString::fromUtf8(f.form) << QString::fromUtf8(f.field)
                                                         << tooLongName() << QString::fromUtf8(f.refusal);
        const struct {
            const char* form;
            const char* field;
            const char* refusal;
        } malformedNames[] = {
            {"add customer", "customerNameField", "اسم العميل فيه رموز غير صالحة، اكتبه من جديد"},
            {"add supplier", "customerNameField", "اسم المورد فيه رموز غير صالحة، اكتبه من جديد"},
            {"quick customer", "quickCustomerName", "اسم العميل فيه رموز غير صالحة، اكتبه من جديد"},
            {"quick sale", "quickSaleName", "اسم المنتج فيه رموز غير صالحة، اكتبه من جديد"},
            {"add product", "nameAutocomplete", "اسم المنتج فيه رموز غير صالحة، اكتبه من جديد"},
            // The product's sheet and the categories' sheet check a category
            // in the data service, and say so as a failed save.
            {"add product", "categoryField", "فشل حفظ المنتج: اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"},
            {"edit customer", "editNameField",
             "فشل في تحديث بيانات العميل: اسم العميل فيه رموز غير صالحة، اكتبه من جديد"},
            {"edit supplier", "editNameField", "اسم المورد فيه رموز غير صالحة، اكتبه من جديد"},
            {"add category", "categoryNameField", "تعذر إضافة التصنيف: اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"},
            {"expense", "expenseCategoryField", "اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"},
        };
        for (const auto& f : malformedNames)
            QTest::addRow("%s, %s, half of a surrogate pair", f.form, f.field)
                << QString::fromUtf8(f.form) << QString::fromUtf8(f.field) << nameWithHalfAPair()
                << QString::fromUtf8(f.refusal);
    }
    void refusesAndKeepsWhatWasTyped()
    {
        QFETCH(QString, refusal);
        Pressed p;
        pressSave(&p);
        if (QTest::currentTestFailed())
            return;
        RootView& app = *p.app;
        QTRY_COMPARE(AppSnackbar::instance().message(), refusal);
        testsupport::grab(app, QStringLiteral("refusal %1").arg(QString::fromUtf8(QTest::currentDataTag())));
        staysAsTyped(p);
    }

    // A name of 200 characters, one of them beyond the basic plane (two
    // UTF-16 units), is taken by every form where a name is typed.
    void aNameOf200CharactersIsTaken_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        const struct {
            const char* form;
            const char* field;
        } nameFields[] = {
            {"add customer", "customerNameField"},   {"add supplier", "customerNameField"},
            {"quick customer", "quickCustomerName"}, {"quick sale", "quickSaleName"},
            {"add product", "nameAutocomplete"},     {"add product", "categoryField"},
            {"edit customer", "editNameField"},      {"edit supplier", "editNameField"},
            {"add category", "categoryNameField"},   {"expense", "expenseCategoryField"},
        };
        for (const auto& f : nameFields)
            QTest::addRow("%s, %s", f.form, f.field)
                << QString::fromUtf8(f.form) << QString::fromUtf8(f.field) << nameOf200WithAnEmoji();
    }
    void aNameOf200CharactersIsTaken()
    {
        Pressed p;
        pressSave(&p);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(p.form->stored(*p.app) != p.before);
        QVERIFY2(!AppSnackbar::instance().isShowing() || AppSnackbar::instance().title() != QStringLiteral("خطأ"),
                 qPrintable(testsupport::notice()));
    }

    // The money fields that want an amount above zero. Letters, a decimal
    // comma or a thousands separator (no number, read as 0), 0 and a
    // negative are all "no amount": each dialog answers it with its own
    // title and words, and a customer's payment ("تأكيد القبض") not at all.
    // A number beyond the bound gets the bound's words in every one.
    void moneyFieldsRefuseInTheirOwnWords_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // "title / message", empty for no notice
        const struct {
            const char* form;
            const char* field;
            const char* title;
            const char* words; // none: no amount is ignored without a word
            // A comma the dialog's own rules name: a decimal comma, a thousands separator.
            const char* comma;
        } moneyFields[] = {
            {"customer payment", "paymentAmountField", "خطأ", nullptr, "1,000"}, // "1,000" is ignored
            {"customer debt", "debtAmountField", "خطأ", "يرجى إدخال مبلغ صحيح", nullptr},
            {"customer discount", "discountAmountField", "تنبيه", "يرجى إدخال قيمة صحيحة للخصم", nullptr},
            {"customer entry", "entryAmountField", "خطأ", "يرجى إدخال مبلغ صحيح", nullptr},
            {"supplier payment", "paymentAmountField", "خطأ", "يرجى إدخال مبلغ صحيح", nullptr},
            {"supplier discount", "discountAmountField", "تنبيه", "يرجى إدخال قيمة صحيحة للخصم", nullptr},
            {"supplier entry", "entryAmountField", "خطأ", "يرجى إدخال مبلغ صحيح", nullptr},
            {"income", "incomeAmountField", "تنبيه", "يرجى إدخال مبلغ صحيح", nullptr},
            {"expense", "expenseAmountField", "تنبيه", "الرجاء إدخال مبلغ صحيح", "120,5"},
            {"expense edit", "expenseAmountField", "تنبيه", "الرجاء إدخال مبلغ صحيح", "120,5"},
        };
        for (const auto& f : moneyFields) {
            const QString title = QString::fromUtf8(f.title);
            const QString words = f.words ? title + QStringLiteral(" / ") + QString::fromUtf8(f.words) : QString();
            QList<std::pair<const char*, QString>> typed{
                {"letters", QStringLiteral("abc")}, {"zero", QStringLiteral("0")}, {"negative", QStringLiteral("-5")}};
            if (f.comma)
                typed.append({"a comma", QString::fromUtf8(f.comma)});
            for (const auto& [what, text] : typed)
                QTest::addRow("%s, %s", f.form, what)
                    << QString::fromUtf8(f.form) << QString::fromUtf8(f.field) << text << words;
            QTest::addRow("%s, beyond the bound", f.form)
                << QString::fromUtf8(f.form) << QString::fromUtf8(f.field)
                << QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠") // 10^13, in Arabic-Indic digits
                << title + QStringLiteral(" / ") + NumberReader::kBeyondLimit;
        }
    }
    void moneyFieldsRefuseInTheirOwnWords()
    {
        QFETCH(QString, shown);
        Pressed p;
        pressSave(&p);
        if (QTest::currentTestFailed())
            return;
        RootView& app = *p.app;
        if (shown.isEmpty()) {
            // A refusal is told at once, from the press: none was.
            app.flushWrites();
            QCoreApplication::processEvents();
            QCOMPARE(testsupport::notice(), QString());
        } else {
            QTRY_COMPARE(testsupport::notice(), shown);
        }
        testsupport::grab(app, QStringLiteral("money %1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(app.topDialog());
        staysAsTyped(p);
        if (shown.isEmpty() && !QTest::currentTestFailed()) {
            // The same dialog takes an amount written plainly.
            testsupport::setText(app, p.field, QStringLiteral("1000"));
            press(app, p.form->save);
            QTRY_VERIFY(p.form->stored(app) != p.before);
        }
    }
};

MERVATO_TEST_MAIN(TestFormRefusals)
#include "tst_form_refusals.moc"
