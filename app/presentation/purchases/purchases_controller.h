#pragma once
// The purchases history: every stored purchase (archived ones too while the
// "show deleted" setting is on) with its supplier's name, a search text and
// a date filter, the two lists the history screen shows as its tabs
// (live purchases; returned or archived ones) and four figures over the
// first. Also what the invoice sheet offers on one purchase: its reads
// (lines, supplier, the previous balance its documents print), its three
// documents (A4 preview, shared A4 file, thermal receipt), the full return,
// the return of part of a line, cancel-and-archive (each one data-service
// operation), the hand-off of an edit to the supplier's page, and the
// reload of the other controllers after such a write.
#include "core/utils/busy_count.h"
#include "core/utils/clock.h"
#include "data/models.h"
#include "presentation/common/date_filter.h"
#include "presentation/purchases/purchase_list_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mervato {

class DatabaseService;
class PeopleController;
class SettingsService;
namespace dataops {
struct PurchaseWritten;
}

// A range of whole days, both ends included.
struct PurchaseDateRange {
    QDate start;
    QDate end;
};

// One supplier the new purchase's supplier picker offers.
struct SupplierChoice {
    Q_GADGET
    QML_VALUE_TYPE(supplierChoice)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
public:
    qint64 id = 0;
    QString name;
};

class PurchasesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(mervato::PurchaseListModel* activePurchases READ activePurchasesModel CONSTANT)
    Q_PROPERTY(mervato::PurchaseListModel* returnedPurchases READ returnedPurchasesModel CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QString filterType READ filterType NOTIFY filterTypeChanged)
    Q_PROPERTY(QVariant selectedDate READ selectedDateVariant NOTIFY selectedDateChanged)
    Q_PROPERTY(QVariant rangeStart READ rangeStartVariant NOTIFY selectedDateRangeChanged)
    Q_PROPERTY(QVariant rangeEnd READ rangeEndVariant NOTIFY selectedDateRangeChanged)
    // The quick filter chip the history highlights, and the line telling
    // the filter in force (empty for none).
    Q_PROPERTY(QString activeFilterKey READ activeFilterKey NOTIFY activeFilterChanged)
    Q_PROPERTY(QString activeFilterLabel READ activeFilterLabel NOTIFY activeFilterChanged)
    Q_PROPERTY(QVariantMap supplierNames READ supplierNamesVariant NOTIFY supplierNamesChanged)
    // The suppliers, each a `supplierChoice`, in the order they were loaded
    // (by name), for the supplier picker of a new purchase.
    Q_PROPERTY(QVariantList supplierChoices READ supplierChoices NOTIFY supplierNamesChanged)
    Q_PROPERTY(double totalPurchases READ totalPurchases NOTIFY statsChanged)
    Q_PROPERTY(int purchasesCount READ purchasesCount NOTIFY statsChanged)
    Q_PROPERTY(double cashPurchases READ cashPurchases NOTIFY statsChanged)
    Q_PROPERTY(double creditPurchases READ creditPurchases NOTIFY statsChanged)
    // A line return is being written; a second one waits for it to end.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    // A thermal receipt is being laid out: the screen shows its wait dialog,
    // which the user cannot dismiss, while this is true.
    Q_PROPERTY(bool isPrintingThermal READ isPrintingThermal NOTIFY isPrintingThermalChanged)
public:
    // Date filter keys.
    static inline const QString kFilterAll = QStringLiteral("all");
    static inline const QString kFilterDay = QStringLiteral("day");
    static inline const QString kFilterWeek = QStringLiteral("week");
    static inline const QString kFilterMonth = QStringLiteral("month");
    static inline const QString kFilterYear = QStringLiteral("year");
    static inline const QString kFilterCustomRange = QStringLiteral("custom_range");
    // Quiet time after the last keystroke before the search applies.
    static constexpr int kSearchDebounceMs = 300;

    explicit PurchasesController(QObject* parent = nullptr);
    ~PurchasesController() override;

    // Starts the first load and the watches (search, the people
    // directory's suppliers, the date filter, the "show deleted" setting).
    void onInit();
    void onClose();

    // ---- state -------------------------------------------------------------------------------
    // Every loaded purchase, newest first.
    const QList<PurchaseModel>& allPurchases() const { return m_allPurchases; }
    const QList<PurchaseModel>& activePurchases() const { return m_activePurchases; }
    const QList<PurchaseModel>& returnedPurchases() const { return m_returnedPurchases; }
    // The two tabs' lists for the screens.
    PurchaseListModel* activePurchasesModel() { return &m_activeModel; }
    PurchaseListModel* returnedPurchasesModel() { return &m_returnedModel; }
    bool isLoading() const { return m_loading.busy(); }
    QString searchQuery() const { return m_searchQuery; }
    // The filter follows kSearchDebounceMs after the last change.
    void setSearchQuery(const QString& query);
    QString filterType() const { return m_filterType; }
    std::optional<QDate> selectedDate() const { return m_selectedDate; }
    std::optional<PurchaseDateRange> selectedDateRange() const { return m_selectedDateRange; }
    QVariant selectedDateVariant() const;
    QVariant rangeStartVariant() const;
    QVariant rangeEndVariant() const;
    // Supplier id -> name.
    const QHash<qint64, QString>& supplierNames() const { return m_supplierNames; }
    // Keys are the ids as text (QML).
    QVariantMap supplierNamesVariant() const;
    QVariantList supplierChoices() const;
    // The name of a purchase's supplier, empty when unknown (QML).
    Q_INVOKABLE QString supplierNameOf(const QVariant& supplierId) const;
    double totalPurchases() const { return m_totalPurchases; }
    int purchasesCount() const { return m_purchasesCount; }
    double cashPurchases() const { return m_cashPurchases; }
    double creditPurchases() const { return m_creditPurchases; }

    // ---- date filter ---------------------------------------------------------------------------
    // A key ("all", "day", "week", "month", "year") with its reference day
    // (a date, a JavaScript Date taken in local time, or null); the range is
    // cleared.
    Q_INVOKABLE void filterPurchasesByDate(const QString& key, const QVariant& day = {});
    // "custom_range" from `start` to `end`, both whole days; the day is cleared.
    void filterPurchasesByDateRange(const QDate& start, const QDate& end);
    // The same from QML: dates, or JavaScript Dates taken in local time.
    Q_INVOKABLE void filterPurchasesByDateRange(const QVariant& start, const QVariant& end);
    // A quick filter chip of the history: "all"; "today"; "yesterday" (the
    // calendar day before today); "week"; "month" (this one); "year" (this
    // one). The picker chips choose through the two calls above.
    Q_INVOKABLE void applyQuickFilter(const QString& key);
    // Which chip shows the filter in force: "all", "today", "yesterday",
    // "week", "month", "year", "custom_range", or "pick_month" / "pick_year"
    // for a day, month or year that is not the current one.
    QString activeFilterKey() const;
    // "عرض مشتريات يوم 5/3/2026", "عرض مشتريات هذا الأسبوع", "عرض مشتريات
    // شهر مارس 2026", "عرض مشتريات سنة 2025", "المشتريات من 1/3/2026 إلى
    // 9/3/2026"; empty for "all" and a filter without its day or range.
    QString activeFilterLabel() const;
    // Where the date filter reads the time now (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

    // ---- loading, filtering, figures -------------------------------------------------------
    // Reloads the purchases and the supplier names, then filters.
    Q_INVOKABLE void fetchPurchases();
    QCoro::Task<> fetchPurchasesTask();
    // Rebuilds both tabs from allPurchases, then the figures.
    Q_INVOKABLE void filterPurchases();
    void calculateStats();

    // ---- one purchase ---------------------------------------------------------------------------
    // Its lines (archived ones too with includeDeleted); empty on failure (logged).
    QCoro::Task<QList<PurchaseItemModel>> getInvoiceItems(qint64 purchaseId, bool includeDeleted = false);
    // The supplier, archived or not; none without an id or without such a row.
    QCoro::Task<std::optional<PersonModel>> getSupplier(std::optional<qint64> supplierId);
    // The previous balance a purchase document prints: none without a
    // supplier; else the stored one; else the supplier's balance less what
    // this purchase left unpaid (added back for a return).
    static std::optional<double> previousBalanceFor(const PurchaseModel& purchase,
                                                    const std::optional<PersonModel>& supplier);

    // ---- documents of one purchase ---------------------------------------------------------
    enum class Document { Share, A4, Thermal };
    // Lays out one document of a purchase and hands it on: the A4 invoice to
    // the share facility ("Purchase_Invoice_<n>.pdf") or the preview, the
    // thermal receipt (at the roll width of the thermal receipt service) to
    // the receipt preview; `laidOut` runs in between. Prints
    // `previousBalance` as the supplier's balance before the invoice when
    // given. The share finishes once the copy is saved (its folder asked
    // for without blocking). The error's text, or none.
    static QCoro::Task<std::optional<QString>> produceDocument(Document kind, QList<PurchaseItemModel> lines,
                                                               PurchaseModel purchase,
                                                               std::optional<PersonModel> supplier,
                                                               std::optional<double> previousBalance,
                                                               std::function<void()> laidOut = {});

    // Each reads the supplier and the live lines and prints the previous
    // balance of previousBalanceFor(). Failures are logged and shown as a
    // notice; the tasks answer whether the document was made.
    // The A4 invoice handed to the share facility ("Purchase_Invoice_<n>.pdf").
    Q_INVOKABLE void shareInvoice(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> shareInvoiceTask(PurchaseModel purchase);
    // The A4 invoice in the preview.
    Q_INVOKABLE void printInvoice(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> printInvoiceTask(PurchaseModel purchase);
    // The thermal receipt at the roll width of the thermal receipt service,
    // handed to its preview (print or share).
    Q_INVOKABLE void printThermalInvoice(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> printThermalInvoiceTask(PurchaseModel purchase);

    // ---- returns and archiving -----------------------------------------------------------------
    // Each is one data-service operation (one transaction that reads the
    // purchase as stored); on success the history reloads, the other
    // controllers are refreshed and the result is shown; a refusal or a
    // failure changes nothing and is shown as a notice. The tasks answer
    // whether the write was made.
    // The whole purchase back to the supplier (a success dialog).
    Q_INVOKABLE void returnPurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> returnPurchaseTask(PurchaseModel purchase);
    // `quantity` of one line back (the quantity dialog has checked it against
    // the line shown; the data service checks it against the line stored).
    // Nothing for a quantity of 0 or less; one at a time (isProcessing). On
    // success the invoice sheet is asked to close (closeSheetRequested) and a
    // green notice is shown.
    Q_INVOKABLE void processItemPartialReturn(const mervato::PurchaseItemModel& line, double quantity);
    QCoro::Task<bool> processItemPartialReturnTask(PurchaseItemModel line, double quantity);
    // Cancel and archive (a success dialog).
    Q_INVOKABLE void deletePurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> deletePurchaseTask(PurchaseModel purchase);
    // Shows the notice of a refused return or cancellation as every screen
    // that offers them does: a purchase returned or cancelled before is told
    // as information ("تنبيه"), any other refusal as an error ("خطأ").
    static void showRefusal(const QString& notice);

    // What the quantity dialog of a line return may take: quantity less
    // what was returned.
    Q_INVOKABLE static double returnableQuantity(const mervato::PurchaseItemModel& line);
    // The quantity dialog's confirm: `quantity` is the typed number (NaN
    // when the text is not one, which counts as 0). Above 0 and not above
    // what is left: starts processItemPartialReturn and answers true (the
    // dialog closes); else shows "خطأ" / "يرجى إدخال كمية صحيحة (بين 1 و
    // <left>)" in the notice's default colours and answers false.
    Q_INVOKABLE bool confirmPartialReturn(const mervato::PurchaseItemModel& line, double quantity);
    // The same confirm from the typed text: a text that is no number (empty,
    // letters, "1,5", ".") counts as 0 and gets the refusal above, as does a
    // number beyond the bound of quantities (it is above what is left).
    Q_INVOKABLE bool confirmPartialReturnText(const mervato::PurchaseItemModel& line, const QString& typed);

    // The supplier picker's choice: reads the supplier and, when there is
    // one, tells the screen (supplierChosen); nothing otherwise.
    Q_INVOKABLE void chooseSupplier(const QVariant& supplierId);
    QCoro::Task<bool> chooseSupplierTask(std::optional<qint64> supplierId);

    // ---- edit hand-off -------------------------------------------------------------------------
    // Finds the purchase's supplier (stored, live, a supplier) and asks for
    // its account page with this purchase to edit (supplierPageRequested);
    // without one, the notice "تعذر العثور على بيانات المورد".
    Q_INVOKABLE void editPurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> editPurchaseTask(PurchaseModel purchase);

    // After a purchase write: starts, without waiting, the reloads the
    // refresh table gives for it (Write::PurchaseChanged, the supplier's
    // account page under its id). The history itself is not reloaded here.
    void refreshControllers(std::optional<qint64> supplierId);

    bool isProcessing() const { return m_isProcessing; }
    bool isPrintingThermal() const { return m_isPrintingThermal; }

signals:
    void allPurchasesChanged();
    void activePurchasesChanged();
    void returnedPurchasesChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void filterTypeChanged();
    void selectedDateChanged();
    void selectedDateRangeChanged();
    void activeFilterChanged();
    void supplierNamesChanged();
    void statsChanged();
    void isProcessingChanged();
    void isPrintingThermalChanged();
    // The screen shows DialogHelper's success dialog.
    void successDialogRequested(const QString& message, const QString& title);
    // A line return succeeded: the invoice sheet it was started from closes.
    void closeSheetRequested();
    // The screen opens the supplier's account page to edit `purchaseId`.
    void supplierPageRequested(const mervato::PersonModel& supplier, qint64 purchaseId);
    // The supplier picked for a new purchase: the screen opens its page.
    void supplierChosen(const mervato::PersonModel& supplier);

private:
    QCoro::Task<bool> documentTask(PurchaseModel purchase, Document kind);
    // The full return or the cancellation of the purchase with `purchaseId`:
    // a refusal is shown (showRefusal), a failure logged and shown with the
    // act's words; once done, the history has reloaded. What was written,
    // none when nothing was.
    enum class WholePurchaseAct { Return, Cancel };
    QCoro::Task<std::optional<dataops::PurchaseWritten>> actOnPurchase(WholePurchaseAct act,
                                                                       std::optional<qint64> purchaseId);
    void setProcessing(bool on);
    void setPrintingThermal(bool on);
    // The reloads after each kind of write.
    void refreshAfterFullReturn(std::optional<qint64> supplierId);
    void refreshAfterLineReturn(std::optional<qint64> supplierId);
    void refreshAfterArchive(std::optional<qint64> supplierId);

    DatabaseService* database() const;
    void adjustLoading(int delta);
    bool showDeleted() const;
    void setSupplierNames(const QList<PersonModel>& suppliers);
    void watchPeople(PeopleController* people);
    void setFilter(const QString& type, std::optional<QDate> day, std::optional<PurchaseDateRange> range);
    bool matchesSearch(const PurchaseModel& purchase, const QString& query) const;
    // The filter in force, as the date filter's rules take it.
    datefilter::Filter filterInForce() const;

    QPointer<DatabaseService> m_database;
    QPointer<SettingsService> m_settings;
    QPointer<PeopleController> m_people;
    QList<PurchaseModel> m_allPurchases;
    QList<PurchaseModel> m_activePurchases;
    QList<PurchaseModel> m_returnedPurchases;
    PurchaseListModel m_activeModel;
    PurchaseListModel m_returnedModel;
    BusyCount m_loading;
    QString m_searchQuery;
    QTimer m_searchDebounce;
    QString m_filterType = kFilterAll;
    std::optional<QDate> m_selectedDate;
    std::optional<PurchaseDateRange> m_selectedDateRange;
    QHash<qint64, QString> m_supplierNames;
    QList<qint64> m_supplierOrder;
    double m_totalPurchases = 0;
    int m_purchasesCount = 0;
    double m_cashPurchases = 0;
    double m_creditPurchases = 0;
    WallClock m_clock;
    bool m_isProcessing = false;
    bool m_isPrintingThermal = false;
};

} // namespace mervato
