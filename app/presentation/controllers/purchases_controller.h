#pragma once
// The purchases history: every stored purchase (archived ones too while the
// "show deleted" setting is on) with its supplier's name, a search text and
// a date filter, the two lists the history screen shows as its tabs
// (live purchases; returned or archived ones) and four figures over the
// first. Also the reads the invoice sheet needs (lines, supplier, the
// previous balance a purchase document prints) and the reload of the other
// controllers after a purchase write.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/controllers/purchase_list_model.h"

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

// A range of whole days, both ends included.
struct PurchaseDateRange {
    QDate start;
    QDate end;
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
    Q_PROPERTY(QVariantMap supplierNames READ supplierNamesVariant NOTIFY supplierNamesChanged)
    Q_PROPERTY(double totalPurchases READ totalPurchases NOTIFY statsChanged)
    Q_PROPERTY(int purchasesCount READ purchasesCount NOTIFY statsChanged)
    Q_PROPERTY(double cashPurchases READ cashPurchases NOTIFY statsChanged)
    Q_PROPERTY(double creditPurchases READ creditPurchases NOTIFY statsChanged)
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
    // The name of a purchase's supplier, empty when unknown (QML).
    Q_INVOKABLE QString supplierNameOf(const QVariant& supplierId) const;
    double totalPurchases() const { return m_totalPurchases; }
    int purchasesCount() const { return m_purchasesCount; }
    double cashPurchases() const { return m_cashPurchases; }
    double creditPurchases() const { return m_creditPurchases; }

    // ---- date filter ---------------------------------------------------------------------------
    // A key ("all", "day", "week", "month", "year") with its reference day
    // (a date, or null); the range is cleared.
    Q_INVOKABLE void filterPurchasesByDate(const QString& key, const QVariant& day = {});
    // "custom_range" from `start` to `end`, both whole days; the day is cleared.
    Q_INVOKABLE void filterPurchasesByDateRange(const QDate& start, const QDate& end);
    // The first day of the week holding `today`; weeks start on Saturday.
    static QDate weekStart(const QDate& today);
    // Which day is today (tests fix it).
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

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

    // After a purchase write: starts, without waiting, the reloads the
    // refresh table gives for it (Write::PurchaseChanged, the supplier's
    // account page under its id). The history itself is not reloaded here.
    void refreshControllers(std::optional<qint64> supplierId);

signals:
    void allPurchasesChanged();
    void activePurchasesChanged();
    void returnedPurchasesChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void filterTypeChanged();
    void selectedDateChanged();
    void selectedDateRangeChanged();
    void supplierNamesChanged();
    void statsChanged();

private:
    DatabaseService* database() const;
    void adjustLoading(int delta);
    bool showDeleted() const;
    void setSupplierNames(const QList<PersonModel>& suppliers);
    void watchPeople(PeopleController* people);
    void setFilter(const QString& type, std::optional<QDate> day, std::optional<PurchaseDateRange> range);
    bool matchesSearch(const PurchaseModel& purchase, const QString& query) const;
    bool matchesDate(const PurchaseModel& purchase, const QDate& firstDayOfWeek) const;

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
    double m_totalPurchases = 0;
    int m_purchasesCount = 0;
    double m_cashPurchases = 0;
    double m_creditPurchases = 0;
    std::function<QDate()> m_today;
};

} // namespace mervato
