#pragma once
// The two quotation screens: a catalogue of its own (name search settling
// for 300 ms, category chips, barcode entry), the cart of the quotation
// being written with its customer and validity, and the saved quotations
// with their lines, documents and deletion. Saving stores the quotation and
// its lines in one transaction; a quotation touches no stock, money or
// balance, and becomes a sale only through the point of sale's import
// (importRequested hands its lines over).
#include "data/models.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_list_model.h"
#include "presentation/pos/cart_list_model.h"
#include "presentation/sales/catalogue_filter.h"
#include "presentation/sales/sales_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <memory>
#include <optional>
#include <utility>

namespace mervato {

class DatabaseService;
class PdfService;

class QuotationsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    // ---- catalogue
    Q_PROPERTY(mervato::ProductListModel* filteredProducts READ filteredProducts CONSTANT)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    // The search field's text; it becomes searchQuery at every change.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // ---- the quotation being written
    Q_PROPERTY(mervato::CartListModel* cart READ cartModel CONSTANT)
    Q_PROPERTY(int totalItems READ totalItems NOTIFY cartChanged)
    Q_PROPERTY(double cartTotal READ cartTotal NOTIFY cartChanged)
    // A personModel of `customers`, or null.
    Q_PROPERTY(
        QVariant selectedCustomer READ qmlSelectedCustomer WRITE setQmlSelectedCustomer NOTIFY selectedCustomerChanged)
    // Whole days, or null.
    Q_PROPERTY(QVariant validityDays READ qmlValidityDays WRITE setQmlValidityDays NOTIFY validityDaysChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    // ---- lists
    Q_PROPERTY(mervato::SaleListModel* savedQuotations READ savedQuotations CONSTANT)
    Q_PROPERTY(mervato::PersonListModel* customers READ customersModel CONSTANT)
public:
    static inline const QString& kAll = CatalogueFilter::kAll;
    static constexpr int kSearchDelayMs = 300;

    explicit QuotationsController(QObject* parent = nullptr);
    ~QuotationsController() override;

    // Starts loading everything without waiting and the watches of the search.
    void onInit();
    void onClose();

    // ---- loading
    // Products, saved quotations and customers, read together.
    Q_INVOKABLE void loadInitialData();
    QCoro::Task<> loadInitialDataTask();
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadSavedQuotations();
    QCoro::Task<> loadCustomers();

    // ---- catalogue
    const ProductList& products() const;
    ProductListModel* filteredProducts() { return m_filter.model(); }
    QStringList categories() const { return m_filter.categories(); }
    QString selectedCategory() const { return m_selectedCategory; }
    // Filters at once.
    void setSelectedCategory(const QString& category);
    QString searchQuery() const { return m_searchQuery; }
    // Filters once the text has stayed the same for 300 ms.
    void setSearchQuery(const QString& query);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // The products whose name holds the search text (letter case aside) and,
    // unless "الكل" is chosen, whose category is the chosen one.
    Q_INVOKABLE void filterProducts();

    // ---- the quotation being written
    CartListModel* cartModel() { return &m_cartModel; }
    const QList<CartItem*>& cartItems() const { return m_cart; }
    int totalItems() const { return int(m_cart.size()); }
    double cartTotal() const;
    const std::optional<PersonModel>& selectedCustomer() const { return m_selectedCustomer; }
    void setSelectedCustomer(const std::optional<PersonModel>& customer);
    std::optional<qint64> validityDays() const { return m_validityDays; }
    void setValidityDays(std::optional<qint64> days);
    bool isSaving() const { return m_isSaving; }

    // One more of a product already in the cart, else a new line of 1 at
    // its retail price; no stock check.
    Q_INVOKABLE void addToCart(const mervato::ProductModel& product);
    // quantity + delta; 0 or less removes the line.
    Q_INVOKABLE void updateQuantity(mervato::CartItem* line, double delta);
    // The price dialog's new price; a value that is not a finite number
    // leaves the price as it was (false).
    Q_INVOKABLE bool setLinePrice(mervato::CartItem* line, double price);
    // Empties the cart, the customer and the validity (the search and the
    // category stay).
    Q_INVOKABLE void clearCart();
    // Asks the screen for the barcode sheet; its code comes back here.
    Q_INVOKABLE void openBarcodeScanner() { emit barcodeScannerRequested(); }
    // The first product whose trimmed barcode equals the trimmed code, letter
    // case aside (whatever the search and category); "المنتج غير موجود في
    // المخزون" when none. An empty code does nothing.
    Q_INVOKABLE void applyScannedBarcode(const QString& code);

    // Stores the cart as a quotation with its lines in one transaction. On
    // success the cart empties, the saved list reloads, quotationSaved and
    // the notice "تم حفظ عرض السعر بنجاح" follow; an empty cart stores
    // nothing; a failure shows "فشل في حفظ عرض السعر" and keeps the cart.
    Q_INVOKABLE void saveQuotation();
    QCoro::Task<std::optional<SaleModel>> saveQuotationTask();

    // ---- saved quotations
    SaleListModel* savedQuotations() { return &m_savedModel; }
    PersonListModel* customersModel() { return &m_customerModel; }
    const QList<PersonModel>& customers() const;
    // The live lines of a quotation. Failures are passed on.
    QCoro::Task<QList<SaleItemModel>> getQuotationItems(qint64 id);
    // The details sheet's data: quotationDetailsReady(quotation, lines,
    // customer or null) once the lines and the customer are read.
    Q_INVOKABLE void openQuotationDetails(const mervato::SaleModel& quotation);
    // Reads the lines, then importRequested(quotation, lines): the screen
    // hands them to the point of sale's importQuotation.
    Q_INVOKABLE void convertToSale(const mervato::SaleModel& quotation);
    QCoro::Task<std::optional<QList<SaleItemModel>>> linesForImport(SaleModel quotation);
    // Archives the quotation; its confirmation's notice follows only when
    // stored, "خطأ" with the reason otherwise.
    Q_INVOKABLE void deleteQuotation(qint64 id);
    QCoro::Task<bool> deleteQuotationTask(qint64 id);
    // The A4 quotation in the preview, and the roll receipt in its preview.
    Q_INVOKABLE void printQuotationA4(const mervato::SaleModel& quotation);
    QCoro::Task<bool> printQuotationA4Task(SaleModel quotation);
    Q_INVOKABLE void printThermalQuotation(const mervato::SaleModel& quotation);
    QCoro::Task<bool> printThermalQuotationTask(SaleModel quotation);

    // "<days> يوم" or "غير محدد".
    Q_INVOKABLE static QString validityText(const QVariant& days);
    // The number a quotation shows: its serial number, else its id.
    Q_INVOKABLE static QString quotationNumber(const mervato::SaleModel& quotation);
    // A stored line's amount: price x quantity.
    Q_INVOKABLE static double lineTotal(const mervato::SaleItemModel& line) { return line.price * line.quantity; }

signals:
    void categoriesChanged();
    void selectedCategoryChanged();
    void searchQueryChanged();
    void searchTextChanged();
    void cartChanged();
    void selectedCustomerChanged();
    void validityDaysChanged();
    void isSavingChanged();
    void barcodeScannerRequested();
    // The products of another search or category are about to show, told
    // before the list changes: the screen shows them from the first.
    void productSearchAboutToChange();
    // A quotation was stored: the review sheet and the creation screen close.
    void quotationSaved(const mervato::SaleModel& quotation);
    void quotationDetailsReady(const mervato::SaleModel& quotation, const QVariantList& lines,
                               const QVariant& customer);
    void importRequested(const mervato::SaleModel& quotation, const QVariantList& lines);

private:
    // Shows the catalogue's list (a new one: read again, or texts changed).
    void takeCatalogueList();
    QVariant qmlSelectedCustomer() const { return optionalToVariant(m_selectedCustomer); }
    void setQmlSelectedCustomer(const QVariant& customer);
    QVariant qmlValidityDays() const { return optionalToVariant(m_validityDays); }
    void setQmlValidityDays(const QVariant& days);
    void removeLine(CartItem* line);
    void emitCart();
    // The quotation's lines and customer for a document or the sheet.
    struct Loaded {
        QList<SaleItemModel> lines;
        std::optional<PersonModel> customer;
    };
    QCoro::Task<Loaded> loadLinesAndCustomer(SaleModel quotation);

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    bool m_watching = false;

    // The program's one product list; only the positions shown are kept here.
    QPointer<ProductCatalogue> m_catalogue;
    // The list as last taken, its chips and the products shown: by name
    // alone, in the list's order.
    CatalogueFilter m_filter{CatalogueFilter::Rules::nameRules()};
    QString m_selectedCategory = kAll;
    QString m_searchQuery;
    QString m_searchText;
    QTimer m_searchSettle;

    QList<CartItem*> m_cart;
    // The same list model as the point of sale's cart.
    CartListModel m_cartModel;
    std::optional<PersonModel> m_selectedCustomer;
    std::optional<qint64> m_validityDays;
    bool m_isSaving = false;

    std::shared_ptr<const QList<PersonModel>> m_customers;
    PersonListModel m_customerModel;
    SaleListModel m_savedModel;
};

} // namespace mervato
