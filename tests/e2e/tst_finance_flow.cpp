// The road of an evening's money, end to end in the program's root view on a
// real database: a cash sale from the point-of-sale controller, an expense
// through the expenses screen's sheet and a manual income through the vault
// screen's sheet; the vault screen then shows the cash in hand, the period's
// figures and the log with each movement, and the breakdown names each kind.
#include "core/design_system/app_snackbar.h"
#include "core/utils/formatters.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/pos/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QQuickItem>

using namespace mervato;
using testsupport::loaded;
using testsupport::press;
using testsupport::RootView;
using testsupport::setText;

namespace {

// The labels of the log's entries on screen (visual children, as drawn).
void collectLabels(QQuickItem* item, QStringList& out)
{
    if (item->objectName() == QLatin1String("entryLabel") && RootView::shown(item))
        out << item->property("text").toString();
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectLabels(child, out);
}

QStringList shownLabels(QQuickItem* page)
{
    QStringList out;
    collectLabels(page, out);
    return out;
}

} // namespace

class TestFinanceFlow : public QObject {
    Q_OBJECT

private slots:
    void saleExpenseIncomeShowInTheVault()
    {
        RootView app({.beforeFirstScreen = [](RootView& app) {
            ProductModel tea{.name = QStringLiteral("شاي"),
                             .price = 80,
                             .costPrice = 50,
                             .stock = 10,
                             .category = QStringLiteral("عام"),
                             .unit = QStringLiteral("قطعة")};
            VERIFY_DONE(QCoro::waitFor(app.service<DatabaseService>()->upsertProduct(tea)));
        }});

        // GIVEN the vault screen open on an empty vault.
        QQuickItem* vault = app.openPage(QStringLiteral("VaultView"));
        QVERIFY(vault);
        QVERIFY(loaded<FinanceController>(app));
        auto* finance = app.service<FinanceController>();
        QVERIFY(finance);
        QCOMPARE(finance->vaultBalance(), 0.0);
        QTRY_VERIFY(app.shown(QStringLiteral("emptyState")));

        // WHEN two teas are sold for cash.
        auto* sales = app.service<SalesController>();
        QVERIFY(sales);
        QTRY_VERIFY(!sales->allProducts().isEmpty());
        const ProductModel tea = sales->allProducts().first();
        QVERIFY(sales->cart()->addToCart(tea));
        QVERIFY(sales->cart()->addToCart(tea));
        sales->checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> sale = QCoro::waitFor(sales->checkout()->completeSaleTask());
        QVERIFY(sale);
        QVERIFY(loaded<FinanceController>(app));
        // THEN the vault follows without being asked.
        QTRY_COMPARE(finance->vaultBalance(), 160.0);
        QTRY_COMPARE(finance->logCount(), 1);

        // WHEN an expense is recorded through its sheet.
        QQuickItem* expenses = app.openPage(QStringLiteral("ExpensesView"));
        QVERIFY(expenses);
        QVERIFY(loaded<FinanceController>(app));
        QObject* sheet = nullptr;
        QMetaObject::invokeMethod(expenses, "_showAddExpenseBottomSheet", Q_RETURN_ARG(QObject*, sheet));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("saveExpenseButton")));
        setText(app, QStringLiteral("expenseAmountField"), QStringLiteral("45.5"));
        setText(app, QStringLiteral("expenseTitleField"), QStringLiteral("فاتورة مياه"));
        setText(app, QStringLiteral("expenseCategoryField"), QStringLiteral("مرافق"));
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(loaded<FinanceController>(app));
        QTRY_COMPARE(finance->totalFilteredExpensesAmount(), 45.5);
        // Back to the vault screen, as its back button does.
        const int depth = app.pageDepth();
        QMetaObject::invokeMethod(expenses, "goBack");
        QTRY_COMPARE(app.pageDepth(), depth - 1);
        QVERIFY(app.waitForPages());
        QCOMPARE(app.currentPage(), vault);
        QObject* income = nullptr;
        QMetaObject::invokeMethod(vault, "openAddIncome", Q_RETURN_ARG(QObject*, income));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("confirmIncomeButton")));
        setText(app, QStringLiteral("incomeAmountField"), QStringLiteral("300"));
        setText(app, QStringLiteral("incomeReasonField"), QStringLiteral("إيداع من المالك"));
        press(app, QStringLiteral("confirmIncomeButton"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(AppSnackbar::instance().message(), FinanceController::kIncomeAddedMessage);
        QVERIFY(loaded<FinanceController>(app));

        // THEN the cash in hand, the figures and the log add up.
        QTRY_COMPARE(finance->vaultBalance(), 160.0 - 45.5 + 300.0);
        QCOMPARE(finance->periodIncome(), 460.0);
        QCOMPARE(finance->periodExpenses(), 45.5);
        QCOMPARE(finance->logCount(), 3);
        QCOMPARE(app.item(QStringLiteral("balanceValue"))->property("text").toString(),
                 SmartFormatter::leftToRight(SmartFormatter::format(414.5)));
        QTRY_COMPARE(app.item(QStringLiteral("logList"))->property("count").toInt(), 3);
        QVERIFY(app.waitForLayout());
        const QStringList labels = shownLabels(vault);
        QVERIFY2(labels.contains(QStringLiteral("إيداع نقدي")), qPrintable(labels.join(u'|')));
        QVERIFY2(labels.contains(QStringLiteral("صرف مصروفات")), qPrintable(labels.join(u'|')));
        QVERIFY2(std::any_of(labels.cbegin(), labels.cend(),
                             [](const QString& l) { return l.startsWith(QStringLiteral("عملية بيع #")); }),
                 qPrintable(labels.join(u'|')));

        // AND the breakdown names each kind.
        const QVariantMap details = finance->getBalanceDetails();
        const QVariantList incomeLines =
            details.value(QStringLiteral("income")).toMap().value(QStringLiteral("lines")).toList();
        const QVariantList expenseLines =
            details.value(QStringLiteral("expense")).toMap().value(QStringLiteral("lines")).toList();
        QCOMPARE(incomeLines.size(), 2);
        QCOMPARE(expenseLines.size(), 1);
        QStringList incomeLabels;
        for (const QVariant& line : incomeLines)
            incomeLabels << line.value<BalanceShare>().label;
        QVERIFY(incomeLabels.contains(QStringLiteral("مبيعات نقدي")));
        QVERIFY(incomeLabels.contains(QStringLiteral("دخل إضافي")));
        QCOMPARE(expenseLines.first().value<BalanceShare>().label, QStringLiteral("مصروفات عامة"));
        QCOMPARE(expenseLines.first().value<BalanceShare>().amount, 45.5);
    }
};

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFinanceFlow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_finance_flow.moc"
