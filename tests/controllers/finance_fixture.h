#pragma once
// What the finance and dashboard controllers are tested against: a real data
// service on a fresh file, the settings and currency services and the
// category controller registered as the program registers them, and helpers
// to store vault entries, expenses, sales and people and read rows back.
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "model_tester.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "service_fixture.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

namespace financetest {

using namespace mervato;

// One vault entry to store.
struct Entry {
    QString type;
    double amount = 0;
    QDateTime date;
    bool archived = false;
};

inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct Fixture : testsupport::ServiceFixture {
    SettingsService* settings = nullptr;
    CurrencyService* currency = nullptr;
    FinanceController* finance = nullptr;
    DashboardController* dashboard = nullptr;
    // What "now" is for the controllers; empty: the real time.
    std::optional<QDateTime> fixedNow;

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
        currency = r.put(std::make_unique<CurrencyService>(&store));
        r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
        AppSnackbar::instance().dismiss();
    }

    std::function<QDateTime()> clock()
    {
        return [this] { return fixedNow ? *fixedNow : QDateTime::currentDateTime(); };
    }

    // Registers and creates the finance controller as the program does and
    // waits for its first load.
    FinanceController* startFinance()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<FinanceController>(
            [this] {
                auto c = std::make_unique<FinanceController>();
                c->setClock(clock());
                testsupport::checkModels({c->filteredTransactionsModel(), c->filteredExpensesModel()});
                return c;
            },
            {}, true);
        finance = r.find<FinanceController>();
        settleFinance();
        return finance;
    }

    // Registers the dashboard (watching what is registered now) and waits
    // for its first run.
    DashboardController* startDashboard()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<DashboardController>(
            [this] {
                auto c = std::make_unique<DashboardController>();
                c->setClock(clock());
                return c;
            },
            {}, true);
        dashboard = r.find<DashboardController>();
        settleDashboard();
        return dashboard;
    }

    void settleFinance()
    {
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!finance || !finance->isLoading(), 5000);
        }
    }
    void settleDashboard()
    {
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!dashboard || !dashboard->isLoading(), 5000);
        }
    }
    void reload() { QCoro::waitFor(finance->fetchDataTask()); }
    // Sets the vault period (an invalid end for none) and waits for its figures and log.
    void filterPeriod(const QDateTime& from, const QDateTime& to)
    {
        QCoro::waitFor(finance->filterTransactionsTask(from.isValid() ? std::optional<QDateTime>(from) : std::nullopt,
                                                       to.isValid() ? std::optional<QDateTime>(to) : std::nullopt));
    }

    qint64 addEntry(const Entry& e, const QString& title = QStringLiteral("حركة"))
    {
        VaultTransactionModel m;
        m.title = title;
        m.amount = e.amount;
        m.date = e.date;
        m.type = e.type;
        const VaultTransactionModel saved = testsupport::doneValue(QCoro::waitFor(database->addTransaction(m)));
        if (e.archived)
            testsupport::doneValue(QCoro::waitFor(database->deleteTransaction(*saved.id)));
        return *saved.id;
    }

    ExpenseModel storedExpense(qint64 id)
    {
        const QList<ExpenseModel> all = QCoro::waitFor(database->getExpenses());
        for (const ExpenseModel& e : all) {
            if (e.id == id)
                return e;
        }
        return {};
    }
    ExpenseModel expenseTitled(const QString& title)
    {
        const qint64 id =
            scalar(QStringLiteral("SELECT id FROM expenses WHERE title = ? ORDER BY id DESC LIMIT 1"), {title})
                .toLongLong();
        ExpenseModel e = storedExpense(id);
        e.id = id;
        return e;
    }

    // Live vault entries, oldest first.
    QList<VaultTransactionModel> entries()
    {
        QList<VaultTransactionModel> all = QCoro::waitFor(database->getTransactions());
        std::reverse(all.begin(), all.end());
        return all;
    }

    // A trigger that makes every write of `table` of the kind `event` fail,
    // as a full disk would.
    void failWrites(const QString& table, const QString& event)
    {
        exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                 .arg(table, event));
    }

    // A sale header with lines, stored as given (no stock or vault
    // bookkeeping). Returns its id.
    qint64 addSale(SaleModel sale, QList<SaleItemModel> lines = {})
    {
        const WriteResult<SaleModel> added = QCoro::waitFor(database->addSale(sale));
        if (!added.isDone())
            qFatal("addSale: %s", qPrintable(added.text()));
        for (SaleItemModel line : lines) {
            line.saleId = *added.value().id;
            const WriteResult<SaleItemModel> addedLine = QCoro::waitFor(database->addSaleItem(line));
            if (!addedLine.isDone())
                qFatal("addSaleItem: %s", qPrintable(addedLine.text()));
        }
        return *added.value().id;
    }
    void setSaleUpdatedAt(qint64 saleId, const QDateTime& when)
    {
        exec(QStringLiteral("UPDATE sales SET updated_at = ? WHERE id = ?"), {when, QVariant::fromValue(saleId)});
    }
    void addPerson(const QString& name, const QString& type, double balance)
    {
        PersonModel p;
        p.name = name;
        p.type = type;
        p.balance = balance;
        const WriteResult<void> written = QCoro::waitFor(database->upsertPerson(p));
        if (!written.isDone())
            qFatal("upsertPerson: %s", qPrintable(written.text()));
        exec(QStringLiteral("UPDATE persons SET balance = ? WHERE name = ?"), {balance, name});
    }
};

inline SaleItemModel line(double quantity, double price, double cost, double returned = 0)
{
    SaleItemModel l;
    l.productName = QStringLiteral("صنف");
    l.quantity = quantity;
    l.price = price;
    l.costPrice = cost;
    l.returnedQuantity = returned;
    return l;
}

} // namespace financetest

Q_DECLARE_METATYPE(financetest::Entry)
Q_DECLARE_METATYPE(QList<financetest::Entry>)
