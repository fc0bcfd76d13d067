#pragma once
// The point of sale: the product catalogue the cashier sells from (search,
// category chip, sort), the customer list with its search and the stored
// quotations are its own; the cart, the checkout and a stored sale's
// documents are its parts (below).
//
// Lists are replaced whole on each load; the screens bind to the list
// models and the properties and forward actions to the Q_INVOKABLEs.
// The search settles for 300 ms before it filters; a settled search that is
// exactly a product's barcode adds that product.
//
// The barcode sheet is a dialog the screens open on request
// (barcodeScannerRequested); its code comes back through
// applyScannedBarcode.
//
// This class is the face the screens and tests see: the cart's lines with
// their stock rules (SaleCart), the checkout form with the recording of a
// sale, edits and quotation imports (SaleCheckout) and a stored sale's
// documents (SaleDocuments) live in parts it owns. It keeps the catalogue,
// the customers, the quotations and the barcode paths itself. The screens
// reach each part as the part it is (`cart`, `checkout`, `documents`, each
// with its own properties, actions and signals).
//
// The sales history is a face of its own (SalesHistoryController). While
// both run, this one hands it each sale the checkout stores, counts its
// writes in isProcessing, and reads its own lists again after a history
// write.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_list_model.h"
#include "presentation/pos/cart_list_model.h"
#include "presentation/pos/sale_cart.h"
#include "presentation/pos/sale_checkout.h"
#include "presentation/sales/catalogue_filter.h"
#include "presentation/sales/sale_documents.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/sales/sales_list_model.h"
#include "services/data/ops_sales.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mervato {

class DatabaseService;
class PdfService;
class SettingsService;

class SalesController : public QObject, private CheckoutOwner {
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
    // Whether a sheet or dialog hides the cart (its screen says; not the
    // cart sheet, which shows it): a product a barcode adds then is told as
    // gone into the cart behind it, for the notice's full time.
    Q_PROPERTY(bool covered READ isCovered WRITE setCovered NOTIFY coveredChanged)
    // A write of the checkout or of the sales history runs.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    // ---- texts of the fields the screens bind to
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // ---- the cart: its lines, totals and actions (SaleCart)
    Q_PROPERTY(mervato::SaleCart* cart READ cart CONSTANT)
    // ---- the checkout form over the cart, the recording of a sale, edits
    // and quotation imports (SaleCheckout)
    Q_PROPERTY(mervato::SaleCheckout* checkout READ checkout CONSTANT)
    // ---- a stored sale's documents (SaleDocuments)
    Q_PROPERTY(mervato::SaleDocuments* documents READ documents CONSTANT)
    // ---- customers
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery WRITE setCustomerSearchQuery NOTIFY
                   customerSearchQueryChanged)
    Q_PROPERTY(mervato::PersonListModel* filteredCustomers READ filteredCustomers CONSTANT)
    Q_PROPERTY(mervato::SaleListModel* quotations READ quotationsModel CONSTANT)
public:
    static inline const QString& kAll = CatalogueFilter::kAll;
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
    const ProductList& allProducts() const;
    ProductListModel* filteredProducts() { return m_filter.model(); }
    QStringList categories() const { return m_filter.categories(); }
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
    bool isCovered() const { return m_covered; }
    void setCovered(bool covered);
    // A write of the checkout or of the sales history runs.
    bool isProcessing() const override { return m_checkout.isProcessing() || (m_history && m_history->isProcessing()); }

    // ---- field texts -----------------------------------------------------------------
    // The point-of-sale search field; its text becomes searchQuery.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // ---- the cart and the checkout -----------------------------------------------------------
    // The cart's lines with their stock rules.
    SaleCart* cart() { return &m_cart; }
    const SaleCart* cart() const { return &m_cart; }
    // The form over the cart, the recording of a sale, edits and quotation
    // imports.
    SaleCheckout* checkout() { return &m_checkout; }
    const SaleCheckout* checkout() const { return &m_checkout; }

    // ---- barcodes ------------------------------------------------------------------------------
    // The product whose trimmed barcode is exactly the trimmed code (letter
    // case counts), added as a piece; with reportMissing a code that matches
    // nothing is reported. Clears the search field when it added.
    Q_INVOKABLE void checkBarcodeAndAdd(const QString& code, bool reportMissing);
    // The silent form the settled search uses.
    void checkBarcodeSilently(const QString& code) { checkBarcodeAndAdd(code, false); }
    // Asks the screen for the barcode sheet; its code comes back through
    // applyScannedBarcode.
    Q_INVOKABLE void openBarcodeScanner() { emit barcodeScannerRequested(); }
    Q_INVOKABLE void applyScannedBarcode(const QString& code);

    // ---- the product grid ---------------------------------------------------------------------
    // Grid columns for a layout setting and the window's width.
    Q_INVOKABLE static int gridColumns(const QString& layoutMode, double windowWidth);

    // ---- documents -----------------------------------------------------------------------------
    // The documents of a stored sale: invoices, receipts, sharing.
    SaleDocuments* documents() { return &m_documents; }
    const SaleDocuments* documents() const { return &m_documents; }

    // ---- products changed elsewhere --------------------------------------------------------
    // Reads again only the products the data service announced as changed
    // since this list was read (after a sale: the few sold), or everything
    // when it cannot tell.
    Q_INVOKABLE void refreshChangedProducts();
    QCoro::Task<> refreshChangedProductsTask();

    // ---- customers ---------------------------------------------------------------------
    // Live customers by name.
    const QList<PersonModel>& customers() const override;
    QString customerSearchQuery() const { return m_customerSearchQuery; }
    void setCustomerSearchQuery(const QString& query);
    PersonListModel* filteredCustomers() { return &m_customerModel; }

    // ---- quotations -------------------------------------------------------------------------
    // Live quotations, newest first.
    const QList<SaleModel>& quotations() const { return m_quotations; }
    SaleListModel* quotationsModel() { return &m_quotationModel; }

    // ---- loading ------------------------------------------------------------------------
    // The point of sale's lists at once (products, quotations, customers);
    // isLoading until all three are read. The sales history is not among
    // them: with years of sales it is the biggest list of all, so it is read
    // when its screen asks and kept in step from then on.
    Q_INVOKABLE void loadData();
    QCoro::Task<> loadDataTask();
    Q_INVOKABLE void loadProducts();
    QCoro::Task<> loadProductsTask();
    Q_INVOKABLE void loadCustomers();
    QCoro::Task<> loadCustomersTask() override;
    Q_INVOKABLE void loadQuotations();
    QCoro::Task<> loadQuotationsTask();

    // ---- filters ---------------------------------------------------------------------------
    // Rebuilds filteredProducts from allProducts: search text, chip, stock
    // (unless out-of-stock products are shown), then the sort option.
    Q_INVOKABLE void filterProducts();
    Q_INVOKABLE void filterCustomersBySearch();

    // ---- the rules, on plain lists -----------------------------------------------------------
    // The catalogue's (categoryChips, productRows) are CatalogueFilter's.
    static std::vector<int> customerRows(const QList<PersonModel>& customers, const QString& query);

signals:
    void allProductsChanged();
    void categoriesChanged();
    void selectedCategoryChanged();
    void searchQueryChanged();
    void sortOptionChanged();
    void isLoadingChanged();
    void shouldOpenCartChanged();
    void coveredChanged();
    void isProcessingChanged();
    void searchTextChanged();
    void customersChanged();
    void customerSearchQueryChanged();
    void quotationsChanged();
    void barcodeScannerRequested();
    // The products of another search are about to show (another text,
    // category, order or choice of out-of-stock products), told before the
    // list changes: the screen shows them from the first.
    void productSearchAboutToChange();

private:
    void adjustLoading(int delta);
    void watchSettings();
    bool showOutOfStock() const;
    void onSearchSettled();

    // The cart -----------------------------------------------------------------------------
    // The product as loaded now (fresher than a line's copy), else `fallback`:
    // what the cart checks its lines against.
    ProductModel currentProduct(const ProductModel& fallback) const;
    // The loaded product of exactly this name (a stored sale's or a
    // quotation's line taken into the cart).
    std::optional<ProductModel> productNamed(const QString& name) override;
    // Takes the checkout's word for what it changes of the point of sale.
    void connectCheckout();
    // The point of sale's lists after a stored sale: the products it
    // changed, then the customers whose balances moved.
    QCoro::Task<> refreshAfterSaleTask(QList<qint64> customersMoved) override;
    // Reads again the customers with these ids (their balances moved) into
    // the loaded list, or the whole list when one is not in it.
    QCoro::Task<> refreshCustomersTask(QList<qint64> ids);
    // The product lookups of the loaded list, made on first use after a load.
    const ProductTextIndex& barcodePositions();
    const ProductTextIndex& namePositions();
    const QHash<qint64, int>& idPositions() const;
    // Takes the catalogue's list (a new one: read again, or texts changed).
    void takeCatalogueList();
    // The catalogue changed values (not texts) in place at `positions`.
    void catalogueValuesChanged(const std::vector<int>& positions);
    // Takes the sales history made now, or made before this face: the sales
    // the checkout stores go to it, its busy flag counts in isProcessing, and
    // it reads this face's lists again after its writes.
    void linkHistory();
    // One part's busy flag changed: isProcessingChanged when the two
    // together changed.
    void partProcessingChanged();

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    bool m_watching = false;

    // The program's one product list (shared with the other screens; its
    // values change in place only for the stock of products a sale changed)
    QPointer<ProductCatalogue> m_catalogue;
    // Over the catalogue's list as last taken (m_filter.products()).
    std::optional<ProductTextIndex> m_barcodePositions;
    // The barcode lookup of the loaded list, built beside the screen's
    // thread as soon as the list is read.
    QFuture<ProductTextIndex> m_barcodeLookup;
    std::optional<ProductTextIndex> m_namePositions;
    // The list as last taken, its chips and the products shown.
    CatalogueFilter m_filter{CatalogueFilter::Rules::posRules()};
    QString m_selectedCategory = kAll;
    QString m_searchQuery;
    QString m_sortOption = QStringLiteral("name_asc");
    BusyCount m_loading;
    bool m_shouldOpenCart = false;
    bool m_covered = false;
    // isProcessing as last told.
    bool m_isProcessing = false;
    QTimer m_searchSettle;
    QString m_searchText;

    // customers
    std::shared_ptr<const QList<PersonModel>> m_customers;
    QString m_customerSearchQuery;
    PersonListModel m_customerModel;

    // quotations
    QList<SaleModel> m_quotations;
    SaleListModel m_quotationModel;

    // The parts behind this face.
    SaleCart m_cart{m_settings};
    SaleCheckout m_checkout{m_database, m_cart, *this};
    SaleDocuments m_documents{m_database, m_pdf};
    // The sales history while it runs (a face of its own).
    QPointer<SalesHistoryController> m_history;
};

} // namespace mervato
