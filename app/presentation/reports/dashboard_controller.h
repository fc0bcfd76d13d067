#pragma once
// The home tab's figures: four all-time figures (sales, their profit, the
// expected profit of the stock, what the shop owes its suppliers) and three
// figures of the summary period (net sales, expenses and net profit of today
// or of this month), with the two masking flags of the screen.
//
// fetchStats() recomputes everything; it runs at most once at a time, and
// any calls made while it runs give exactly one more run afterwards. The
// lists of the sales, purchases, finance and inventory controllers are
// watched: 500 ms after the last change of one of them the figures are
// recomputed; a commit of another program to the shop's file recomputes
// them at once.
#include "core/utils/clock.h"
#include "data/models.h"
#include "services/data/ops_analytics.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <functional>

namespace mervato {

class CurrencyService;
class DatabaseService;
class SettingsService;

class DashboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(double totalSales READ totalSales NOTIFY overviewChanged)
    Q_PROPERTY(double totalProfit READ totalProfit NOTIFY overviewChanged)
    Q_PROPERTY(double expectedProfit READ expectedProfit NOTIFY overviewChanged)
    Q_PROPERTY(double supplierDebt READ supplierDebt NOTIFY overviewChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double periodNetSales READ periodNetSales NOTIFY periodFiguresChanged)
    Q_PROPERTY(double periodExpenses READ periodExpenses NOTIFY periodFiguresChanged)
    Q_PROPERTY(double periodNetProfit READ periodNetProfit NOTIFY periodFiguresChanged)
    Q_PROPERTY(bool hideSummary READ hideSummary WRITE setHideSummary NOTIFY hideSummaryChanged)
    Q_PROPERTY(bool hideOverview READ hideOverview WRITE setHideOverview NOTIFY hideOverviewChanged)
    Q_PROPERTY(QString summaryPeriod READ summaryPeriod NOTIFY summaryPeriodChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY currencySymbolChanged)
public:
    static constexpr int kDebounceMs = 500;
    static inline const QString kPeriodToday = QStringLiteral("today");
    static inline const QString kPeriodMonth = QStringLiteral("month");

    explicit DashboardController(QObject* parent = nullptr);
    ~DashboardController() override;

    // Starts the first computation, then watches the other controllers'
    // lists (only those registered now).
    void onInit();
    void onClose();

    double totalSales() const { return m_totalSales; }
    double totalProfit() const { return m_totalProfit; }
    double expectedProfit() const { return m_expectedProfit; }
    double supplierDebt() const { return m_supplierDebt; }
    bool isLoading() const { return m_isLoading; }
    double periodNetSales() const { return m_periodNetSales; }
    double periodExpenses() const { return m_periodExpenses; }
    double periodNetProfit() const { return m_periodNetProfit; }
    bool hideSummary() const { return m_hideSummary; }
    void setHideSummary(bool hide);
    bool hideOverview() const { return m_hideOverview; }
    void setHideOverview(bool hide);
    Q_INVOKABLE void toggleHideSummary() { setHideSummary(!m_hideSummary); }
    Q_INVOKABLE void toggleHideOverview() { setHideOverview(!m_hideOverview); }
    // The stored summary period: "today" (default) or "month".
    QString summaryPeriod() const;
    QString currencySymbol() const;

    // Recomputes every figure; never fails towards its caller. A call while
    // a run is in progress is folded into one further run.
    Q_INVOKABLE void fetchStats();
    // Stores the summary period and recomputes the three period figures only.
    Q_INVOKABLE void setSummaryPeriod(const QString& period);
    // Recomputes the three period figures; false when they could not be
    // read (they keep their last values, and the data service logged why).
    QCoro::Task<bool> updateSummaryStats();

    // What one invoice adds to the period's profit: its lines' profit on the
    // quantities not returned, less its discount's share of what was kept.
    static double invoiceProfit(const SaleModel& sale, const QList<SaleItemModel>& lines);

    // The span of the summary period ("month": the calendar month of `now`,
    // else its calendar day), up to the start of the next day or month.
    static dataops::ReportPeriod summaryPeriodOf(const QString& period, const QDateTime& now);

    // The clock every "now" is read from (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

signals:
    void overviewChanged();
    void isLoadingChanged();
    void periodFiguresChanged();
    void hideSummaryChanged();
    void hideOverviewChanged();
    void summaryPeriodChanged();
    void currencySymbolChanged();
    // A fetchStats run ended (`ok` false after an error).
    void statsFetched(bool ok);

private:
    DatabaseService* database() const;
    QDateTime now() const;
    void setLoading(bool loading);
    QCoro::Task<> runFetch();
    // A 500 ms single-shot timer that calls fetchStats when it runs out.
    QTimer* newDebounce();
    // Watches the sales history (allSales), when it is registered.
    void watchSales();
    // Watches PurchasesController's allPurchases, when that controller is
    // registered.
    void watchPurchases();
    void watchFinance();
    void watchInventory();

    QPointer<SettingsService> m_settings;
    QPointer<CurrencyService> m_currency;
    double m_totalSales = 0;
    double m_totalProfit = 0;
    double m_expectedProfit = 0;
    double m_supplierDebt = 0;
    bool m_isLoading = false;
    double m_periodNetSales = 0;
    double m_periodExpenses = 0;
    double m_periodNetProfit = 0;
    bool m_hideSummary = true;
    bool m_hideOverview = true;
    bool m_isFetching = false;
    bool m_fetchPending = false;
    QList<QTimer*> m_debounces;
    QList<QPointer<QObject>> m_watched;
    QMetaObject::Connection m_otherPrograms;
    WallClock m_clock;
};

} // namespace mervato
