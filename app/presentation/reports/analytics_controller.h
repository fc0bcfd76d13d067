#pragma once
// The figures of the reports centre and of the per-supplier report for a
// chosen period: sales, profit, purchases, expenses and cash-vault flows
// with a comparison against the period just before, the top lists, the
// stock alerts and the sales and profit per supplier.
//
// loadAllReports() recomputes everything: five loaders and the supplier
// report, each one data-service job, run side by side. A load asked for while
// one runs (a period change, a watched list that changed) gives exactly one
// more load after it, so the figures always end on the latest period and
// data. The lists of the sales, purchases, finance and inventory controllers
// registered when the controller starts are watched: every change asks for
// a load, as does a commit of another program to the shop's file.
//
// The program's controller reads only while a screen shows its figures
// (setReadsOnlyWhileShown): a load asked for while none is in sight (a sale
// made at the point of sale, an expense written) only marks the figures
// stale, and the next screen shown reads them once, however many changes
// came meanwhile. So the data worker never spends a sale's time on figures
// nobody sees.
#include "analytics_list_models.h"
#include "core/utils/clock.h"
#include "data/models.h"
#include "data/supplier_sales_report_models.h"
#include "presentation/sales/sales_list_model.h"
#include "services/data/ops_analytics.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <optional>

namespace mervato {

class CurrencyService;
class DatabaseService;
class SettingsService;

class AnalyticsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    // ---- state and period
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QDateTime startDate READ startDate NOTIFY periodChanged)
    Q_PROPERTY(QDateTime endDate READ endDate NOTIFY periodChanged)
    Q_PROPERTY(QString activeFilter READ activeFilter WRITE setActiveFilter NOTIFY activeFilterChanged)
    Q_PROPERTY(QString activeFilterLabel READ activeFilterLabel NOTIFY activeFilterLabelChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY currencySymbolChanged)
    // ---- sales and profit
    Q_PROPERTY(double totalSales READ totalSales NOTIFY salesFiguresChanged)
    Q_PROPERTY(double cashSales READ cashSales NOTIFY salesFiguresChanged)
    Q_PROPERTY(double creditSales READ creditSales NOTIFY salesFiguresChanged)
    Q_PROPERTY(double totalProfit READ totalProfit NOTIFY salesFiguresChanged)
    Q_PROPERTY(double previousSales READ previousSales NOTIFY salesFiguresChanged)
    Q_PROPERTY(double previousProfit READ previousProfit NOTIFY salesFiguresChanged)
    Q_PROPERTY(bool hasComparison READ hasComparison NOTIFY salesFiguresChanged)
    Q_PROPERTY(mervato::AmountListModel* topSellingProducts READ topSellingProducts CONSTANT)
    Q_PROPERTY(mervato::AmountListModel* topProfitableProducts READ topProfitableProducts CONSTANT)
    // ---- comparison with the previous period, in percent (undefined: no badge)
    Q_PROPERTY(QVariant cashSalesChange READ cashSalesChange NOTIFY comparisonsChanged)
    Q_PROPERTY(QVariant creditSalesChange READ creditSalesChange NOTIFY comparisonsChanged)
    Q_PROPERTY(QVariant totalSalesChange READ totalSalesChange NOTIFY comparisonsChanged)
    Q_PROPERTY(QVariant profitChange READ profitChange NOTIFY comparisonsChanged)
    Q_PROPERTY(QVariant purchasesChange READ purchasesChange NOTIFY comparisonsChanged)
    // ---- purchases
    Q_PROPERTY(double totalPurchases READ totalPurchases NOTIFY purchaseFiguresChanged)
    Q_PROPERTY(double cashPurchases READ cashPurchases NOTIFY purchaseFiguresChanged)
    Q_PROPERTY(double creditPurchases READ creditPurchases NOTIFY purchaseFiguresChanged)
    Q_PROPERTY(int purchasesCount READ purchasesCount NOTIFY purchaseFiguresChanged)
    Q_PROPERTY(double previousPurchases READ previousPurchases NOTIFY purchaseFiguresChanged)
    // ---- expenses and cash vault
    Q_PROPERTY(double totalExpenses READ totalExpenses NOTIFY financialFiguresChanged)
    Q_PROPERTY(mervato::AmountListModel* expensesByCategory READ expensesByCategory CONSTANT)
    Q_PROPERTY(double vaultInflow READ vaultInflow NOTIFY financialFiguresChanged)
    Q_PROPERTY(double vaultOutflow READ vaultOutflow NOTIFY financialFiguresChanged)
    // ---- accounts
    Q_PROPERTY(mervato::PersonListModel* topDebtorCustomers READ topDebtorCustomers CONSTANT)
    Q_PROPERTY(mervato::PersonListModel* topCreditorSuppliers READ topCreditorSuppliers CONSTANT)
    Q_PROPERTY(mervato::CustomerAmountListModel* topCustomers READ topCustomers CONSTANT)
    // ---- stock
    Q_PROPERTY(mervato::AlertProductListModel* lowStockProducts READ lowStockProducts CONSTANT)
    Q_PROPERTY(mervato::AlertProductListModel* outOfStockProducts READ outOfStockProducts CONSTANT)
    Q_PROPERTY(mervato::AlertProductListModel* expiringProducts READ expiringProducts CONSTANT)
    Q_PROPERTY(mervato::AlertProductListModel* stagnantProducts READ stagnantProducts CONSTANT)
    // expiringProducts split at the moment of the load: already past their
    // date, and not yet.
    Q_PROPERTY(mervato::AlertProductListModel* expiredProducts READ expiredProducts CONSTANT)
    Q_PROPERTY(mervato::AlertProductListModel* expiringSoonProducts READ expiringSoonProducts CONSTANT)
    Q_PROPERTY(mervato::AmountListModel* categoryDistribution READ categoryDistribution CONSTANT)
    // ---- per-supplier report
    Q_PROPERTY(mervato::SupplierGroupListModel* supplierSalesGroups READ supplierSalesGroups CONSTANT)
    Q_PROPERTY(mervato::SupplierGroupListModel* filteredSupplierSalesGroups READ filteredSupplierSalesGroups CONSTANT)
    Q_PROPERTY(bool isSupplierReportLoading READ isSupplierReportLoading NOTIFY isSupplierReportLoadingChanged)
    Q_PROPERTY(
        bool supplierRowsWanted READ supplierRowsWanted WRITE setSupplierRowsWanted NOTIFY supplierRowsWantedChanged)
    Q_PROPERTY(QString supplierSearchQuery READ supplierSearchQuery WRITE setSupplierSearchQuery NOTIFY
                   supplierSearchQueryChanged)
    Q_PROPERTY(QString supplierSortBy READ supplierSortBy WRITE setSupplierSortBy NOTIFY supplierSortByChanged)
    Q_PROPERTY(double totalSupplierReportSales READ totalSupplierReportSales NOTIFY supplierReportChanged)
    Q_PROPERTY(double totalSupplierReportProfit READ totalSupplierReportProfit NOTIFY supplierReportChanged)
    Q_PROPERTY(double totalSupplierReportQuantity READ totalSupplierReportQuantity NOTIFY supplierReportChanged)
    Q_PROPERTY(QString topProfitableSupplierName READ topProfitableSupplierName NOTIFY supplierReportChanged)
    // ---- display toggles of the reports screen
    Q_PROPERTY(bool showAllCategories READ showAllCategories WRITE setShowAllCategories NOTIFY displayChanged)
    Q_PROPERTY(bool showAllExpenseCategories READ showAllExpenseCategories WRITE setShowAllExpenseCategories NOTIFY
                   displayChanged)
    Q_PROPERTY(bool showAllAlerts READ showAllAlerts WRITE setShowAllAlerts NOTIFY displayChanged)
    Q_PROPERTY(bool showAllTopCustomers READ showAllTopCustomers WRITE setShowAllTopCustomers NOTIFY displayChanged)

public:
    static inline const QString kFilterAll = QStringLiteral("all");
    static inline const QString kSortProfit = QStringLiteral("profit");
    // Start of the first period: 1 January 2020.
    static QDateTime firstDay() { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); }

    explicit AnalyticsController(QObject* parent = nullptr);
    ~AnalyticsController() override;

    // Starts the first load, then watches the other controllers' lists
    // (only those registered now).
    void onInit();
    void onClose();
    // After the first frame of the screen: loads again when the sales are
    // still 0 (the first load may have ended before the screen showed).
    Q_INVOKABLE void onReady();

    // ---- screens -------------------------------------------------------------------------------
    // Whether loads wait for a screen that shows the figures (off: every
    // load runs when asked, as a controller made without screens needs).
    void setReadsOnlyWhileShown(bool on) { m_readsOnlyWhileShown = on; }
    // A screen that shows these figures says whether it is in sight (made
    // and not covered by another page); a destroyed screen is out of sight.
    // The first one shown while the figures are stale reloads them.
    Q_INVOKABLE void setScreenShown(QObject* screen, bool shown);
    // Whether a load asked for now would run (a screen is in sight, or loads
    // do not wait for one).
    bool isShown() const { return !m_readsOnlyWhileShown || !m_shownScreens.isEmpty(); }
    // A change came while no screen was in sight: the figures are not read.
    bool isStale() const { return m_stale; }

    // ---- period --------------------------------------------------------------------------------
    bool isLoading() const { return m_isLoading; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    QString activeFilter() const { return m_activeFilter; }
    void setActiveFilter(const QString& filter);
    QString currencySymbol() const;

    // Reloads every figure; never fails towards its caller. A call while a
    // load runs gives one more load after it; a call while no screen is in
    // sight (isShown) only marks the figures stale.
    Q_INVOKABLE void loadAllReports();
    // A period preset: "all", "today", "yesterday", "this_week",
    // "this_month"; "month", "year" and "period" only set activeFilter
    // (their pickers call setDateRange); any other id: the last 30 days.
    Q_INVOKABLE void setPresetDateRange(const QString& id);
    // The period from `start` to `end` (both included; an end at 23:59:59
    // takes in its whole last second), then a reload.
    Q_INVOKABLE void setDateRange(const QDateTime& start, const QDateTime& end);
    // The pickers' choices: the chip ("month", "year", "period") and its
    // whole days, from 00:00:00 of the first to 23:59:59 of the last, then
    // a reload. A month or a year is named by any day inside it; a range's
    // ends may come in either order.
    Q_INVOKABLE void chooseMonth(const QDateTime& dayInMonth);
    Q_INVOKABLE void chooseYear(const QDateTime& dayInYear);
    Q_INVOKABLE void chooseRange(const QDateTime& first, const QDateTime& last);
    // The previous period: same length, ending one second before startDate.
    std::pair<QDateTime, QDateTime> previousPeriod() const;
    // The range of a preset that follows the clock (all, today, yesterday,
    // this week, this month, any other id: the last 30 days); none for the
    // ones chosen with a picker (month, year, period).
    std::optional<std::pair<QDateTime, QDateTime>> presetRange(const QString& id) const;
    // Sets the period and reads it.
    void applyDateRange(const QDateTime& start, const QDateTime& end);
    // The change from `previous` to `current` in percent, or undefined
    // (no comparison, or nothing to compare with).
    Q_INVOKABLE QVariant percentChange(double current, double previous) const;
    std::optional<double> percentChangeOf(double current, double previous) const;
    // The period's name on printed reports.
    QString activeFilterLabel() const;

    // ---- figures -------------------------------------------------------------------------------
    double totalSales() const { return m_sales.totalSales; }
    double cashSales() const { return m_sales.cashSales; }
    double creditSales() const { return m_sales.creditSales; }
    double totalProfit() const { return m_sales.totalProfit; }
    double previousSales() const { return m_sales.previousSales; }
    double previousProfit() const { return m_sales.previousProfit; }
    bool hasComparison() const { return m_hasComparison; }
    AmountListModel* topSellingProducts() const { return m_topSelling; }
    AmountListModel* topProfitableProducts() const { return m_topProfitable; }
    // The stat cards' badges. The previous period's cash and credit sales are
    // not kept: they are estimated from its total with this period's cash
    // or credit share.
    QVariant cashSalesChange() const;
    QVariant creditSalesChange() const;
    QVariant totalSalesChange() const;
    QVariant profitChange() const;
    QVariant purchasesChange() const;

    double totalPurchases() const { return m_purchases.totalPurchases; }
    double cashPurchases() const { return m_purchases.cashPurchases; }
    double creditPurchases() const { return m_purchases.creditPurchases; }
    int purchasesCount() const { return int(m_purchases.purchasesCount); }
    double previousPurchases() const { return m_purchases.previousPurchases; }

    double totalExpenses() const { return m_financial.totalExpenses; }
    AmountListModel* expensesByCategory() const { return m_expensesByCategory; }
    double vaultInflow() const { return m_financial.vaultInflow; }
    double vaultOutflow() const { return m_financial.vaultOutflow; }

    PersonListModel* topDebtorCustomers() const { return m_topDebtors; }
    PersonListModel* topCreditorSuppliers() const { return m_topCreditors; }
    CustomerAmountListModel* topCustomers() const { return m_topCustomers; }

    AlertProductListModel* lowStockProducts() const { return m_lowStock; }
    AlertProductListModel* outOfStockProducts() const { return m_outOfStock; }
    AlertProductListModel* expiringProducts() const { return m_expiring; }
    AlertProductListModel* stagnantProducts() const { return m_stagnant; }
    AlertProductListModel* expiredProducts() const { return m_expired; }
    AlertProductListModel* expiringSoonProducts() const { return m_expiringSoon; }
    AmountListModel* categoryDistribution() const { return m_categoryDistribution; }

    // ---- per-supplier report -------------------------------------------------------------------
    // Recomputes the blocks for the current period. Of loads that overlap,
    // the last one started sets the blocks (or the total profit alone).
    Q_INVOKABLE void loadSupplierSalesAndProfits();
    QCoro::Task<> loadSupplierSalesAndProfitsTask();
    // Whether each load of the reports makes the per-supplier report's
    // blocks and rows (the default), or reads its total profit alone (the
    // reports centre shows no more of it) and lets the blocks go: the
    // report's page wants them while it is open.
    bool supplierRowsWanted() const { return m_supplierRowsWanted; }
    void setSupplierRowsWanted(bool wanted);
    SupplierGroupListModel* supplierSalesGroups() const { return m_supplierGroups; }
    // The blocks by supplierSearchQuery and supplierSortBy (kept in step).
    SupplierGroupListModel* filteredSupplierSalesGroups() const { return m_filteredSupplierGroups; }
    bool isSupplierReportLoading() const { return m_supplierLoads > 0; }
    QString supplierSearchQuery() const { return m_supplierSearchQuery; }
    void setSupplierSearchQuery(const QString& query);
    QString supplierSortBy() const { return m_supplierSortBy; }
    void setSupplierSortBy(const QString& sortBy);
    double totalSupplierReportSales() const;
    double totalSupplierReportProfit() const;
    double totalSupplierReportQuantity() const;
    QString topProfitableSupplierName() const;
    // The blocks of `groups` that match `query`, sorted by `sortBy`.
    static QList<SupplierSalesReportGroup> filterSupplierGroups(const QList<SupplierSalesReportGroup>& groups,
                                                                const QString& query, const QString& sortBy);

    // ---- documents -----------------------------------------------------------------------------
    // The analytics summary (A4) of the current figures, in the preview.
    Q_INVOKABLE void exportReportPdf();
    // The per-supplier report (A4) of the listed blocks, in the preview.
    Q_INVOKABLE void exportSupplierSalesReportPdf();

    // ---- display toggles -----------------------------------------------------------------------
    bool showAllCategories() const { return m_showAllCategories; }
    void setShowAllCategories(bool on);
    bool showAllExpenseCategories() const { return m_showAllExpenseCategories; }
    void setShowAllExpenseCategories(bool on);
    bool showAllAlerts() const { return m_showAllAlerts; }
    void setShowAllAlerts(bool on);
    bool showAllTopCustomers() const { return m_showAllTopCustomers; }
    void setShowAllTopCustomers(bool on);

    // The clock every "now" is read from (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

signals:
    void isLoadingChanged();
    void periodChanged();
    void activeFilterChanged();
    void activeFilterLabelChanged();
    void currencySymbolChanged();
    void salesFiguresChanged();
    void purchaseFiguresChanged();
    void financialFiguresChanged();
    void comparisonsChanged();
    void isSupplierReportLoadingChanged();
    void supplierSearchQueryChanged();
    void supplierSortByChanged();
    void supplierReportChanged();
    void supplierRowsWantedChanged();
    void displayChanged();
    // A load ended (`ok` false after an error in one of its loaders).
    void reportsLoaded(bool ok);

private:
    // The per-supplier report of the current period: its blocks and rows,
    // or its total profit alone (and the blocks let go).
    QCoro::Task<> loadSupplierReport(bool rows);
    DatabaseService* database() const;
    QDateTime now() const;
    dataops::ReportPeriod period() const;
    std::optional<dataops::ReportPeriod> comparisonPeriod() const;
    void setLoading(bool loading);
    QCoro::Task<> runLoad();
    QCoro::Task<> loadSalesAndProfits(dataops::ReportPeriod period, std::optional<dataops::ReportPeriod> previous);
    QCoro::Task<> loadPurchases(dataops::ReportPeriod period, std::optional<dataops::ReportPeriod> previous);
    QCoro::Task<> loadFinancials(dataops::ReportPeriod period);
    QCoro::Task<> loadAccountsAndDebts(dataops::ReportPeriod period);
    QCoro::Task<> loadInventoryReports();
    void refilterSupplierGroups();
    template <class Source, class Signal>
    void watch(Source* source, Signal signal);
    void watchControllers();

    QPointer<SettingsService> m_settings;
    QPointer<CurrencyService> m_currency;
    WallClock m_clock;

    bool m_isLoading = false;
    bool m_reloadPending = false;
    bool m_readsOnlyWhileShown = false;
    bool m_stale = false;
    // The screens in sight, each with its watch on its destruction.
    QHash<QObject*, QMetaObject::Connection> m_shownScreens;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QString m_activeFilter = kFilterAll;
    // The period is the active preset's, taken again from the clock at each
    // load; false once dates were set (a picker, setDateRange).
    bool m_rangeFollowsPreset = true;

    dataops::SalesFigures m_sales;
    bool m_hasComparison = false;
    dataops::PurchaseFigures m_purchases;
    dataops::FinancialFigures m_financial;
    dataops::AccountFigures m_accounts;
    AmountListModel* m_topSelling;
    AmountListModel* m_topProfitable;
    AmountListModel* m_expensesByCategory;
    PersonListModel* m_topDebtors;
    PersonListModel* m_topCreditors;
    CustomerAmountListModel* m_topCustomers;
    AlertProductListModel* m_lowStock;
    AlertProductListModel* m_outOfStock;
    AlertProductListModel* m_expiring;
    AlertProductListModel* m_stagnant;
    AlertProductListModel* m_expired;
    AlertProductListModel* m_expiringSoon;
    AmountListModel* m_categoryDistribution;

    SupplierGroupListModel* m_supplierGroups;
    SupplierGroupListModel* m_filteredSupplierGroups;
    int m_supplierLoads = 0;
    bool m_supplierRowsWanted = true;
    // Of the blocks when they are made, else read alone.
    double m_supplierProfit = 0.0;
    quint64 m_supplierLoadSerial = 0;
    QString m_supplierSearchQuery;
    QString m_supplierSortBy = kSortProfit;

    bool m_showAllCategories = false;
    bool m_showAllExpenseCategories = false;
    bool m_showAllAlerts = false;
    bool m_showAllTopCustomers = false;

    QList<QMetaObject::Connection> m_watchers;
};

} // namespace mervato
