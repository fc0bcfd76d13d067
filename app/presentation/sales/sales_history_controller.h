#pragma once
// The sales history: the stored sales as read (a row's details a page at a
// time as the screen shows it), the history's search and date filter with
// their totals, the date filter bar's chips and pickers, the actions on a
// stored sale (full return, cancellation, partial returns, the reports of
// its partial returns; sales_returns.cpp) and a stored sale's documents.
// Each write is one data-service operation in one transaction; a notice or
// the success dialog tells the outcome only once it is known.
//
// Taken from the registry by the history screen, the customer's account and
// the reports. The point of sale, when it runs, hands it the sales it
// stores (mergeSale), reads its busy flag, and gives it the reload of its
// own lists after a history write (setReloadPointOfSale); the history knows
// nothing else of the point of sale.
#include "core/utils/busy_count.h"
#include "core/utils/clock.h"
#include "data/models.h"
#include "data/sale_history_row.h"
#include "presentation/common/date_filter.h"
#include "presentation/sales/sale_documents.h"
#include "presentation/sales/sales_history_tabs.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mervato {

class DatabaseService;
class PdfService;
class SettingsService;

// A custom range of the history's date filter: both days count whole.
struct SaleDateRange {
    QDate first;
    QDate last;
    friend bool operator==(const SaleDateRange&, const SaleDateRange&) = default;
};

// The four history totals over the counted sales (not returns, quotations
// or archived sales) of a list.
struct SalesTotals {
    double totalSalesAmount = 0;
    int salesCount = 0;
    double totalPaid = 0;
    double totalUnpaid = 0;
};

class SalesHistoryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    // The first read of the history runs (its screen shows placeholders).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // A stored sale's documents: invoices, receipts, sharing.
    Q_PROPERTY(mervato::SaleDocuments* documents READ documents CONSTANT)
    // The history's compact rows (a sale's sheet reads the sale: openHistorySale).
    Q_PROPERTY(mervato::SalesHistoryListModel* filteredSales READ filteredSales CONSTANT)
    // The search field's text; it becomes historySearchQuery.
    Q_PROPERTY(
        QString historySearchText READ historySearchText WRITE setHistorySearchText NOTIFY historySearchTextChanged)
    Q_PROPERTY(
        QString historySearchQuery READ historySearchQuery WRITE setHistorySearchQuery NOTIFY historySearchQueryChanged)
    Q_PROPERTY(QString dateFilter READ dateFilter WRITE setDateFilter NOTIFY dateFilterChanged)
    Q_PROPERTY(QVariant selectedDate READ qmlSelectedDate NOTIFY selectedDateChanged)
    // {first, last} as dates, or null.
    Q_PROPERTY(QVariant selectedDateRange READ qmlSelectedDateRange NOTIFY selectedDateRangeChanged)
    Q_PROPERTY(double totalSalesAmount READ totalSalesAmount NOTIFY statsChanged)
    Q_PROPERTY(int salesCount READ salesCount NOTIFY statsChanged)
    Q_PROPERTY(double totalPaid READ totalPaid NOTIFY statsChanged)
    Q_PROPERTY(double totalUnpaid READ totalUnpaid NOTIFY statsChanged)
    // The chip shown as chosen and the line naming the filter in force (""
    // for none), worked out from the filter and today's date.
    Q_PROPERTY(QString activeFilterKey READ activeFilterKey NOTIFY historyFilterTextChanged)
    Q_PROPERTY(QString activeFilterLabel READ activeFilterLabel NOTIFY historyFilterTextChanged)
    // The range picker's bounds; the month and year pickers keep to their years.
    Q_PROPERTY(QDateTime historyFirstDay READ historyFirstDay CONSTANT)
    Q_PROPERTY(QDateTime historyLastDay READ historyLastDay CONSTANT)
public:
    static constexpr int kSearchDelayMs = 300;
    // The history's details are read for this many rows at once (a page of
    // the list), and with its first read for the newest this many sales.
    static constexpr int kPageRows = 100;
    static constexpr qsizetype kDetailedRows = 200;
    // Details held past this many are let go (read again when shown).
    static constexpr qsizetype kDetailsHeld = 20000;

    // Looks up the data, document and settings services.
    explicit SalesHistoryController(QObject* parent = nullptr);

    // Starts the watches of the search, the date filter and the settings;
    // reads nothing (the history is read when its screen asks: loadSales).
    void onInit();
    void onClose();

    // A write of the history runs (a return, a cancellation, a partial return).
    bool isProcessing() const { return m_processing.busy(); }
    bool isLoading() const { return m_loading.busy(); }
    SaleDocuments* documents() { return &m_documents; }

    // Reads the point of sale's products, and its customers with
    // `customers`, after a write of the history (the sales are read first).
    void setReloadPointOfSale(std::function<QCoro::Task<>(bool customers)> reload)
    {
        m_reloadPointOfSale = std::move(reload);
    }
    QCoro::Task<> reloadPointOfSaleTask(bool customers);
    // Where the date filter reads the time now (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }
    QDate today() const { return datefilter::today(m_clock); }

    // ---- the list ------------------------------------------------------------------------
    // Stored sales and returns, no quotations; archived ones only while the
    // setting showDeletedTransactions is on; newest date first, then highest
    // id. What the history screen filters and sums by, for every sale.
    const SaleHistory& allSales() const;
    SalesHistoryListModel* filteredSales() { return &m_saleModel; }
    // Reads the stored sale of a history row for a sheet or an action of the
    // history screen: historySaleOpened(sale, purpose) once read; a sale
    // that is no longer stored is reported and the history read again.
    Q_INVOKABLE void openHistorySale(qint64 saleId, const QString& purpose);
    QCoro::Task<std::optional<SaleModel>> openHistorySaleTask(qint64 saleId, QString purpose);
    // Reads the history now; again only when read before (refresh).
    Q_INVOKABLE void loadSales();
    QCoro::Task<> loadSalesTask();
    Q_INVOKABLE void refreshSales();
    QCoro::Task<> refreshSalesTask();
    Q_INVOKABLE bool salesLoaded() const { return m_allSales != nullptr; }
    // A stored sale in its place (newest date first, then highest id), in
    // place of the row it rewrote; then the filter. Nothing while the
    // history was never read.
    void mergeSale(const SaleModel& sale);

    // ---- search, date filter, totals ---------------------------------------------------------
    // The search field; its text becomes historySearchQuery.
    QString historySearchText() const { return m_historySearchText; }
    void setHistorySearchText(const QString& text);
    QString historySearchQuery() const { return m_historySearchQuery; }
    void setHistorySearchQuery(const QString& query);
    // "all", "day", "week", "month", "year" or "custom_range".
    QString dateFilter() const { return m_dateFilter; }
    void setDateFilter(const QString& key);
    const std::optional<QDate>& selectedDate() const { return m_selectedDate; }
    const std::optional<SaleDateRange>& selectedDateRange() const { return m_selectedDateRange; }
    // As QML reads them: a date or null, {first, last} or null.
    QVariant qmlSelectedDate() const;
    QVariant qmlSelectedDateRange() const;
    const SalesTotals& totals() const { return m_totals; }
    double totalSalesAmount() const { return m_totals.totalSalesAmount; }
    int salesCount() const { return m_totals.salesCount; }
    double totalPaid() const { return m_totals.totalPaid; }
    double totalUnpaid() const { return m_totals.totalUnpaid; }
    // Rebuilds filteredSales by the search and the date filter, then the totals.
    Q_INVOKABLE void filterSales();
    Q_INVOKABLE void calculateStats();
    // A day, month or year filter (none for an invalid date); drops the range.
    void filterSalesByDate(const QString& key, const std::optional<QDate>& date);
    // The day pickers' form: an invalid date means none.
    Q_INVOKABLE void filterSalesByDate(const QString& key, const QDateTime& date);
    // A custom range, both days whole; drops the chosen date.
    void filterSalesByDateRange(const SaleDateRange& range);
    // The range picker's form: nothing unless both ends are valid.
    Q_INVOKABLE void filterSalesByDateRange(const QDateTime& first, const QDateTime& last);
    Q_INVOKABLE void clearSaleDateFilter();

    // ---- the date filter bar ---------------------------------------------------------------
    QString activeFilterKey() const;
    QString activeFilterLabel() const;
    static QDateTime historyFirstDay();
    static QDateTime historyLastDay();
    // A chip: "all", "today", "yesterday", "week", "month", "year". The
    // pickers' chips change nothing here (their screens open the picker).
    Q_INVOKABLE void applyQuickFilter(const QString& key);
    // A confirmed month or year picker; outside the pickers' years nothing.
    Q_INVOKABLE void applyMonthFilter(int year, int month);
    Q_INVOKABLE void applyYearFilter(int year);
    // Where the pickers open: {year, month}, and the year.
    Q_INVOKABLE QVariantMap monthPickerStart() const;
    Q_INVOKABLE int yearPickerStart() const;
    // What the pickers may offer.
    Q_INVOKABLE static bool canLowerYear(int year);
    Q_INVOKABLE static bool canRaiseYear(int year);
    Q_INVOKABLE static bool monthAllowed(int year, int month);

    // ---- actions on a stored sale (sales_returns.cpp) ------------------------------------------
    // Takes the whole sale back: stock, refund of the amount paid, the
    // return flag, the balance. A returned, archived or missing sale is
    // refused with a notice. True when returned.
    Q_INVOKABLE void returnSale(const mervato::SaleModel& sale);
    QCoro::Task<bool> returnSaleTask(SaleModel sale);
    // Cancels and archives the sale: stock unless it was returned, its
    // payment and refund entries archived, the balance. The confirmation's
    // notice and the success dialog follow only a cancellation that was
    // stored; a failure shows "خطأ" with its reason.
    Q_INVOKABLE void deleteSale(const mervato::SaleModel& sale);
    QCoro::Task<bool> deleteSaleTask(SaleModel sale);
    // Takes back `quantity` of the line in its own unit (pieces, or larger
    // units on a larger-unit line). 0 or less does nothing.
    Q_INVOKABLE void processItemPartialReturn(const mervato::SaleItemModel& line, double quantity);
    QCoro::Task<bool> processItemPartialReturnTask(SaleItemModel line, double quantity);
    // Takes back `pieces` single pieces of a line sold by the larger unit of
    // `factor` pieces named `pieceUnit`; the line counts pieces afterwards.
    Q_INVOKABLE void processSubUnitPartialReturn(const mervato::SaleItemModel& line, qint64 factor,
                                                 const QString& pieceUnit, double pieces);
    QCoro::Task<bool> processSubUnitPartialReturnTask(SaleItemModel line, qint64 factor, QString pieceUnit,
                                                      double pieces);
    // The A4 report and the thermal receipt of the sale's partial returns
    // ("لا يوجد مرتجع جزئي على هذه الفاتورة" when there is none).
    Q_INVOKABLE void printPartialReturnReport(const mervato::SaleModel& sale);
    QCoro::Task<bool> printPartialReturnReportTask(SaleModel sale);
    Q_INVOKABLE void printThermalPartialReturnReport(const mervato::SaleModel& sale);
    QCoro::Task<bool> printThermalPartialReturnReportTask(SaleModel sale);

    // ---- the rules, on plain lists -----------------------------------------------------------
    // `today` places the week filter.
    static std::vector<int> saleRows(const SaleHistory& sales, const QString& query, const QString& dateFilter,
                                     const std::optional<QDate>& selectedDate,
                                     const std::optional<SaleDateRange>& range, const QDate& today);
    static SalesTotals totalsOf(const SaleHistory& sales, const std::vector<int>& rows);
    // Whether a sale counts in the totals (the history holds no quotations).
    static bool isCountedSale(const SaleHistoryRow& sale);

signals:
    void isLoadingChanged();
    void allSalesChanged();
    void historySaleOpened(const mervato::SaleModel& sale, const QString& purpose);
    void historySearchTextChanged();
    void historySearchQueryChanged();
    void dateFilterChanged();
    void selectedDateChanged();
    void selectedDateRangeChanged();
    void statsChanged();
    // isProcessing changed (the point of sale counts it in its own).
    void processingChanged(bool processing);
    // The screen shows the success dialog.
    void successDialogRequested(const QString& message, const QString& title);
    // A partial return is stored: the screen closes the sheet it was started from.
    void partialReturnCompleted(qint64 saleId);
    // The chip and the line naming the filter may read otherwise: the filter
    // changed, or the day turned.
    void historyFilterTextChanged();

private:
    // The filter in force, as the date filter's rules take it.
    datefilter::Filter filterInForce() const;
    bool showDeleted() const;
    // Sets the three date-filter values, then filters once if any changed.
    void setDateFilterValues(const QString& key, const std::optional<QDate>& date,
                             const std::optional<SaleDateRange>& range);
    // A shown row has no details yet: its page is read on the next turn of
    // the event loop (the rows asked in one turn share the reads).
    void historyDetailsWanted(int row);
    QCoro::Task<> readHistoryDetails();
    // The rows of `pages` with no details that are not being read already:
    // their ids (now counted as asked) and their positions in the list.
    void askDetailsOf(const SaleHistory& history, const std::set<int>& pages, QList<qint64>& ids,
                      std::vector<int>& positions);
    // The partial return of the line `lineId`: `quantity` in its unit, or
    // with `inPieces` single pieces of `factor` to a larger unit named by
    // `pieceUnit`. `operation` names it in debug lines.
    QCoro::Task<bool> returnLinePart(QString operation, qint64 lineId, double quantity, bool inPieces, qint64 factor,
                                     QString pieceUnit);
    void armDayTurn();
    void setLoading(bool loading);
    // One history write starts (true) or ends (false).
    void setHistoryProcessing(bool processing);

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    std::function<QCoro::Task<>(bool)> m_reloadPointOfSale;
    WallClock m_clock;
    bool m_watching = false;
    BusyCount m_loading;
    BusyCount m_processing;
    SaleDocuments m_documents{m_database, m_pdf};

    // Changed in place only by mergeSale and the details read.
    std::shared_ptr<SaleHistory> m_allSales;
    SalesHistoryListModel m_saleModel;
    // The pages of shown rows whose details were asked for, not yet read;
    // the sales whose details are being read.
    std::set<int> m_detailPagesWanted;
    QSet<qint64> m_detailsAsked;
    bool m_detailsReadScheduled = false;
    // mergeSale rewrote rows in place: the next filter resets the screens' rows.
    bool m_salesRewritten = false;
    QString m_historySearchText;
    QString m_historySearchQuery;
    QTimer m_historySearchSettle;
    QString m_dateFilter = QStringLiteral("all");
    std::optional<QDate> m_selectedDate;
    std::optional<SaleDateRange> m_selectedDateRange;
    SalesTotals m_totals;
    // Tells historyFilterTextChanged when the day turns.
    QTimer m_dayTurn;
};

} // namespace mervato
