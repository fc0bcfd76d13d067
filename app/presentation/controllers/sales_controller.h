#pragma once
// The point of sale and the sales history: the product catalogue the cashier
// sells from (search, category chip, sort), the customer list with its
// search, the stored sales and quotations, the cart's checkout fields, and
// the history's search, date filter and totals.
//
// Lists are replaced whole on each load; the screens bind to the list
// models and the properties and forward actions to the Q_INVOKABLEs.
// Searches of the point of sale and of the history settle for 300 ms before
// they filter.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/controllers/product_list_model.h"
#include "presentation/controllers/sales_list_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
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

class SalesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    // ---- catalogue
    Q_PROPERTY(mervato::ProductListModel* filteredProducts READ filteredProducts CONSTANT)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QString sortOption READ sortOption WRITE setSortOption NOTIFY sortOptionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool shouldOpenCart READ shouldOpenCart WRITE setShouldOpenCart NOTIFY shouldOpenCartChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    // ---- texts of the fields the screens bind to
    Q_PROPERTY(QString searchController READ searchController WRITE setSearchController NOTIFY searchControllerChanged)
    Q_PROPERTY(QString historySearchController READ historySearchController WRITE setHistorySearchController NOTIFY
                   historySearchControllerChanged)
    Q_PROPERTY(
        QString discountController READ discountController WRITE setDiscountController NOTIFY discountControllerChanged)
    Q_PROPERTY(QString amountPaidController READ amountPaidController WRITE setAmountPaidController NOTIFY
                   amountPaidControllerChanged)
    Q_PROPERTY(QString invoiceNumberController READ invoiceNumberController WRITE setInvoiceNumberController NOTIFY
                   invoiceNumberControllerChanged)
    Q_PROPERTY(QString notesController READ notesController WRITE setNotesController NOTIFY notesControllerChanged)
    Q_PROPERTY(QString paymentDetailsController READ paymentDetailsController WRITE setPaymentDetailsController NOTIFY
                   paymentDetailsControllerChanged)
    // ---- checkout
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY isEditModeChanged)
    Q_PROPERTY(QVariant editingSale READ qmlEditingSale NOTIFY editingSaleChanged)
    Q_PROPERTY(QVariant selectedCustomer READ qmlSelectedCustomer NOTIFY selectedCustomerChanged)
    Q_PROPERTY(QVariant paymentType READ qmlPaymentType NOTIFY paymentTypeChanged)
    Q_PROPERTY(double amountPaid READ amountPaid WRITE setAmountPaid NOTIFY amountPaidChanged)
    Q_PROPERTY(double discountValue READ discountValue WRITE setDiscountValue NOTIFY discountValueChanged)
    Q_PROPERTY(QString discountType READ discountType WRITE setDiscountType NOTIFY discountTypeChanged)
    Q_PROPERTY(QDateTime invoiceDate READ invoiceDate WRITE setInvoiceDate NOTIFY invoiceDateChanged)
    // ---- customers
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery WRITE setCustomerSearchQuery NOTIFY
                   customerSearchQueryChanged)
    Q_PROPERTY(mervato::PersonListModel* filteredCustomers READ filteredCustomers CONSTANT)
    // ---- history
    Q_PROPERTY(mervato::SaleListModel* filteredSales READ filteredSales CONSTANT)
    Q_PROPERTY(mervato::SaleListModel* quotations READ quotationsModel CONSTANT)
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
public:
    static inline const QString kAll = QStringLiteral("الكل");
    static inline const QString kCash = QStringLiteral("نقداً");
    static constexpr int kSearchDelayMs = 300;

    // Looks up the data, document and settings services.
    explicit SalesController(QObject* parent = nullptr);
    ~SalesController() override;

    // Takes the sort setting, starts loading every list without waiting and
    // starts the watches of the searches, filters and settings.
    void onInit();
    void onClose();

    // ---- catalogue ----------------------------------------------------------------
    // Every live product as last loaded, most recently updated first.
    const QList<ProductModel>& allProducts() const;
    ProductListModel* filteredProducts() { return &m_productModel; }
    QStringList categories() const { return m_categories; }
    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString& category);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    QString sortOption() const { return m_sortOption; }
    // Remembered through the settings once the controller has started.
    void setSortOption(const QString& option);
    bool isLoading() const { return m_loading.busy(); }
    bool shouldOpenCart() const { return m_shouldOpenCart; }
    void setShouldOpenCart(bool open);
    bool isProcessing() const { return m_isProcessing; }

    // ---- field texts -----------------------------------------------------------------
    // The point-of-sale search field; its text becomes searchQuery.
    QString searchController() const { return m_searchController; }
    void setSearchController(const QString& text);
    // The history search field; its text becomes historySearchQuery.
    QString historySearchController() const { return m_historySearchController; }
    void setHistorySearchController(const QString& text);
    QString discountController() const { return m_discountController; }
    void setDiscountController(const QString& text);
    QString amountPaidController() const { return m_amountPaidController; }
    void setAmountPaidController(const QString& text);
    QString invoiceNumberController() const { return m_invoiceNumberController; }
    void setInvoiceNumberController(const QString& text);
    QString notesController() const { return m_notesController; }
    void setNotesController(const QString& text);
    QString paymentDetailsController() const { return m_paymentDetailsController; }
    void setPaymentDetailsController(const QString& text);

    // ---- checkout ------------------------------------------------------------------------
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString& method);
    const QList<CartItem*>& cartItems() const { return m_cartItems; }
    bool isEditMode() const { return m_isEditMode; }
    const std::optional<SaleModel>& editingSale() const { return m_editingSale; }
    const std::optional<PersonModel>& selectedCustomer() const { return m_selectedCustomer; }
    void setSelectedCustomer(const std::optional<PersonModel>& customer);
    // "cash", "credit" or "partial"; none until chosen.
    const std::optional<QString>& paymentType() const { return m_paymentType; }
    void setPaymentType(const std::optional<QString>& type);
    double amountPaid() const { return m_amountPaid; }
    void setAmountPaid(double amount);
    double discountValue() const { return m_discountValue; }
    void setDiscountValue(double value);
    // "amount" or "percent".
    QString discountType() const { return m_discountType; }
    void setDiscountType(const QString& type);
    QDateTime invoiceDate() const { return m_invoiceDate; }
    void setInvoiceDate(const QDateTime& date);

    // ---- customers ---------------------------------------------------------------------
    // Live customers by name.
    const QList<PersonModel>& customers() const;
    QString customerSearchQuery() const { return m_customerSearchQuery; }
    void setCustomerSearchQuery(const QString& query);
    PersonListModel* filteredCustomers() { return &m_customerModel; }

    // ---- history -------------------------------------------------------------------------
    // Stored sales and returns, no quotations; archived ones only while the
    // setting showDeletedTransactions is on; newest date first, then highest id.
    const QList<SaleModel>& allSales() const;
    SaleListModel* filteredSales() { return &m_saleModel; }
    // Live quotations, newest first.
    const QList<SaleModel>& quotations() const { return m_quotations; }
    SaleListModel* quotationsModel() { return &m_quotationModel; }
    QString historySearchQuery() const { return m_historySearchQuery; }
    void setHistorySearchQuery(const QString& query);
    // "all", "day", "week", "month", "year" or "custom_range".
    QString dateFilter() const { return m_dateFilter; }
    void setDateFilter(const QString& key);
    const std::optional<QDate>& selectedDate() const { return m_selectedDate; }
    const std::optional<SaleDateRange>& selectedDateRange() const { return m_selectedDateRange; }
    double totalSalesAmount() const { return m_totals.totalSalesAmount; }
    int salesCount() const { return m_totals.salesCount; }
    double totalPaid() const { return m_totals.totalPaid; }
    double totalUnpaid() const { return m_totals.totalUnpaid; }

    // ---- loading ------------------------------------------------------------------------
    // Every list at once; isLoading until all four are read.
    Q_INVOKABLE void loadData();
    QCoro::Task<> loadDataTask();
    Q_INVOKABLE void loadProducts();
    QCoro::Task<> loadProductsTask();
    Q_INVOKABLE void loadCustomers();
    QCoro::Task<> loadCustomersTask();
    Q_INVOKABLE void loadSales();
    QCoro::Task<> loadSalesTask();
    Q_INVOKABLE void loadQuotations();
    QCoro::Task<> loadQuotationsTask();

    // ---- filters ---------------------------------------------------------------------------
    // Rebuilds filteredProducts from allProducts: search text, chip, stock
    // (unless out-of-stock products are shown), then the sort option.
    Q_INVOKABLE void filterProducts();
    Q_INVOKABLE void filterCustomersBySearch();
    // Rebuilds filteredSales from allSales by the history search and date
    // filter, then the totals.
    Q_INVOKABLE void filterSales();
    Q_INVOKABLE void calculateStats();
    // A day, month or year filter (an invalid date means none); drops the
    // custom range.
    Q_INVOKABLE void filterSalesByDate(const QString& key, const QDateTime& date);
    void filterSalesByDate(const QString& key, const std::optional<QDate>& date);
    // A custom range, both days whole; drops the chosen date.
    Q_INVOKABLE void filterSalesByDateRange(const QDateTime& first, const QDateTime& last);
    void filterSalesByDateRange(const SaleDateRange& range);
    Q_INVOKABLE void clearSaleDateFilter();

    // ---- the rules, on plain lists -----------------------------------------------------------
    // "الكل", then each distinct category text in order of first appearance
    // (an empty text is a chip of its own).
    static QStringList categoryChips(const QList<ProductModel>& products);
    // Positions of the products to show, in display order, by one pass and
    // one stable sort (filterProducts gives the same through an index).
    static std::vector<int> productRows(const QList<ProductModel>& products, const QString& query,
                                        const QString& category, bool showOutOfStock, const QString& sortOption);
    static std::vector<int> customerRows(const QList<PersonModel>& customers, const QString& query);
    // `today` places the week filter.
    static std::vector<int> saleRows(const QList<SaleModel>& sales, const QString& query, const QString& dateFilter,
                                     const std::optional<QDate>& selectedDate,
                                     const std::optional<SaleDateRange>& range, const QDate& today);
    static SalesTotals totalsOf(const QList<SaleModel>& sales, const std::vector<int>& rows);
    // Whether a sale counts in the totals.
    static bool isCountedSale(const SaleModel& sale);

    // Where today's date comes from (tests).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

signals:
    void allProductsChanged();
    void categoriesChanged();
    void selectedCategoryChanged();
    void searchQueryChanged();
    void sortOptionChanged();
    void isLoadingChanged();
    void shouldOpenCartChanged();
    void isProcessingChanged();
    void searchControllerChanged();
    void historySearchControllerChanged();
    void discountControllerChanged();
    void amountPaidControllerChanged();
    void invoiceNumberControllerChanged();
    void notesControllerChanged();
    void paymentDetailsControllerChanged();
    void paymentMethodChanged();
    void cartItemsChanged();
    void isEditModeChanged();
    void editingSaleChanged();
    void selectedCustomerChanged();
    void paymentTypeChanged();
    void amountPaidChanged();
    void discountValueChanged();
    void discountTypeChanged();
    void invoiceDateChanged();
    void customersChanged();
    void customerSearchQueryChanged();
    void allSalesChanged();
    void quotationsChanged();
    void historySearchQueryChanged();
    void dateFilterChanged();
    void selectedDateChanged();
    void selectedDateRangeChanged();
    void statsChanged();

private:
    void adjustLoading(int delta);
    void watchSettings();
    bool showOutOfStock() const;
    bool showDeleted() const;
    QDate today() const;
    // Sets the three date-filter values, then filters once if any changed.
    void setDateFilterValues(const QString& key, const std::optional<QDate>& date,
                             const std::optional<SaleDateRange>& range);
    void onSearchSettled();
    QVariant qmlEditingSale() const;
    QVariant qmlSelectedCustomer() const;
    QVariant qmlPaymentType() const;
    QVariant qmlSelectedDate() const;
    QVariant qmlSelectedDateRange() const;

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    bool m_watching = false;
    std::function<QDate()> m_today;

    // catalogue
    std::shared_ptr<const QList<ProductModel>> m_allProducts;
    // Gives what productRows gives, without a pass and a sort per filter.
    ProductIndex m_productIndex{ProductIndex::Options{.searchCategory = false, .stableDescending = true}};
    ProductListModel m_productModel;
    QStringList m_categories{kAll};
    QString m_selectedCategory = kAll;
    QString m_searchQuery;
    QString m_sortOption = QStringLiteral("name_asc");
    BusyCount m_loading;
    bool m_shouldOpenCart = false;
    bool m_isProcessing = false;
    QTimer m_searchSettle;

    // field texts
    QString m_searchController;
    QString m_historySearchController;
    QString m_discountController;
    QString m_amountPaidController;
    QString m_invoiceNumberController;
    QString m_notesController;
    QString m_paymentDetailsController = kCash;

    // checkout
    QString m_paymentMethod = kCash;
    QList<CartItem*> m_cartItems;
    bool m_isEditMode = false;
    std::optional<SaleModel> m_editingSale;
    std::optional<PersonModel> m_selectedCustomer;
    std::optional<QString> m_paymentType;
    double m_amountPaid = 0;
    double m_discountValue = 0;
    QString m_discountType = QStringLiteral("amount");
    QDateTime m_invoiceDate = QDateTime::currentDateTime();

    // customers
    std::shared_ptr<const QList<PersonModel>> m_customers;
    QString m_customerSearchQuery;
    PersonListModel m_customerModel;

    // history
    std::shared_ptr<const QList<SaleModel>> m_allSales;
    SaleListModel m_saleModel;
    QList<SaleModel> m_quotations;
    SaleListModel m_quotationModel;
    QString m_historySearchQuery;
    QTimer m_historySearchSettle;
    QString m_dateFilter = QStringLiteral("all");
    std::optional<QDate> m_selectedDate;
    std::optional<SaleDateRange> m_selectedDateRange;
    SalesTotals m_totals;

    // ==== The sales history's own actions (sales_returns.cpp) ====================
    // Full return, cancellation and partial returns of a stored sale, the
    // reports of its partial returns, and the date filter bar's chips and
    // pickers. Each write is one data-service operation in one transaction;
    // a notice or the success dialog tells the outcome only once it is known.
    // The chip shown as chosen and the line naming the filter in force (""
    // for none), worked out from the filter and today's date.
    Q_PROPERTY(QString activeFilterKey READ activeFilterKey NOTIFY historyFilterTextChanged)
    Q_PROPERTY(QString activeFilterLabel READ activeFilterLabel NOTIFY historyFilterTextChanged)
    // The range picker's bounds; the month and year pickers keep to their years.
    Q_PROPERTY(QDateTime historyFirstDay READ historyFirstDay CONSTANT)
    Q_PROPERTY(QDateTime historyLastDay READ historyLastDay CONSTANT)

public:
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

    // ---- the date filter bar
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
    Q_INVOKABLE static QString monthName(int month);

signals:
    // The screen shows the success dialog.
    void successDialogRequested(const QString& message, const QString& title);
    // A partial return is stored: the screen closes the sheet it was started from.
    void partialReturnCompleted(qint64 saleId);
    void historyFilterTextChanged();

private:
    // Emits historyFilterTextChanged when the filter changes and when the day
    // turns (today's chips then name other days).
    class HistoryFilterWatch {
    public:
        explicit HistoryFilterWatch(SalesController* controller);

    private:
        void armDayTurn();
        SalesController* m_controller;
        QTimer m_dayTurn;
    };
    // The partial return of the line `lineId`: `quantity` in its unit, or
    // with `inPieces` single pieces of `factor` to a larger unit named by
    // `pieceUnit`. `operation` names it in debug lines.
    QCoro::Task<bool> returnLinePart(QString operation, qint64 lineId, double quantity, bool inPieces, qint64 factor,
                                     QString pieceUnit);
    void setHistoryProcessing(bool processing);
    HistoryFilterWatch m_historyFilterWatch{this};
};

} // namespace mervato
