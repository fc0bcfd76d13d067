#pragma once
// The inventory screen's state and every product write of the inventory:
// the loaded products with the list the screen shows (category chip, search
// on every keystroke, sort remembered between runs), the three stock
// figures, the product form's suggestions and suppliers, product save,
// stock increase and delete (inventory_controller.cpp and _form.cpp),
// product images (_images.cpp), the spreadsheet export and import
// (_spreadsheets.cpp), and the stock-count report's column chooser
// (_report.cpp).
//
// Screens bind to the properties and call the Q_INVOKABLE actions; every
// action is one data-service call (or one batch call) and reports back
// through a notice or a signal the screen turns into a dialog.
#include "core/utils/busy_count.h"
#include "data/database/app_database.h"
#include "data/models.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_form.h"
#include "presentation/inventory/product_list_model.h"
#include "services/settings/stored_choice.h"
#include "services/spreadsheets/xlsx_workbook.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace mervato {

class DatabaseService;
class CategoryController;
class KeyValueStore;
class SettingsService;

// One column the stock-count report can print, as its chooser lists it.
struct ReportColumnChoice {
    Q_GADGET
    QML_VALUE_TYPE(reportColumnChoice)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    QString key;
    QString label;
};

// What an import did.
struct ImportSummary {
    int added = 0;
    int updated = 0;
    // Rows not written, for any reason: the three below.
    int skipped = 0;
    // Of them, those that lack a product's data (values but no name)...
    int incomplete = 0;
    // ...those refused for what they hold (a name too long, a price below
    // zero: inventory_sheet::Refusal), each kind counted and the first few
    // rows named in the summary...
    int refused = 0;
    // ...and those whose write failed.
    int failed = 0;
    QString error; // file-level failure: nothing was written
};

class InventoryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(mervato::ProductListModel* filteredProducts READ filteredProducts CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString sortOption READ sortOption WRITE setSortOption NOTIFY sortOptionChanged)
    Q_PROPERTY(bool isAscending READ isAscending WRITE setIsAscending NOTIFY isAscendingChanged)
    Q_PROPERTY(QStringList nameSuggestions READ nameSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList categorySuggestions READ categorySuggestions NOTIFY categoriesChanged)
    Q_PROPERTY(QStringList unitSuggestions READ unitSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(double totalSaleValue READ totalSaleValue NOTIFY statsChanged)
    Q_PROPERTY(double totalCostValue READ totalCostValue NOTIFY statsChanged)
    Q_PROPERTY(int totalProducts READ totalProducts NOTIFY statsChanged)
    Q_PROPERTY(QString pickedImagePath READ pickedImagePath WRITE setPickedImagePath NOTIFY pickedImagePathChanged)
    Q_PROPERTY(QString pickedImageSource READ pickedImageSource NOTIFY pickedImagePathChanged)
    Q_PROPERTY(QVariantList suppliers READ suppliersVariant NOTIFY suppliersChanged)
    Q_PROPERTY(bool formBusy READ formBusy NOTIFY formBusyChanged)
    Q_PROPERTY(QStringList reportColumns READ reportColumns NOTIFY reportColumnsChanged)
    Q_PROPERTY(QVariantList reportColumnChoices READ reportColumnChoices CONSTANT)
public:
    // Texts of the screen and its notices.
    static inline const QString kAll = QStringLiteral("الكل");
    static inline const QString kSortByName = QStringLiteral("الاسم");
    static inline const QString kSortByStock = QStringLiteral("العدد");
    static inline const QString kSortKey = QStringLiteral("inventory_sort_option");
    static inline const QString kAscendingKey = QStringLiteral("inventory_is_ascending");
    static inline const QString kPrintColumnsKey = QStringLiteral("inventoryPrintColumns");
    static inline const QString kImagesFolder = QLatin1String(AppDatabase::kImagesFolderName);
    static inline const QString kDeletedMessage = QStringLiteral("تم حذف المنتج بنجاح");
    static inline const QString kReportTitle = QStringLiteral("تقرير جرد المخزون");

    explicit InventoryController(QObject* parent = nullptr);
    ~InventoryController() override;

    // Reads the sort choice, starts the loads and the watches.
    void onInit();
    void onClose();

    // ---- state -----------------------------------------------------------------
    // Every live product, most recently updated first.
    const ProductList& products() const;
    ProductListModel* filteredProducts() { return &m_model; }
    bool isLoading() const { return m_loading.busy(); }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString& category);
    QStringList categories() const { return m_categories; }
    QString sortOption() const { return m_sortOption.value(); }
    void setSortOption(const QString& option);
    bool isAscending() const { return m_isAscending.value(); }
    void setIsAscending(bool ascending);
    QStringList nameSuggestions() const;
    QStringList categorySuggestions() const { return m_categorySuggestions; }
    QStringList unitSuggestions() const;
    double totalSaleValue() const { return m_totalSaleValue; }
    double totalCostValue() const { return m_totalCostValue; }
    int totalProducts() const { return m_totalProducts; }
    QString pickedImagePath() const { return m_pickedImagePath; }
    void setPickedImagePath(const QString& path);
    // The picked image as a URL for an Image, empty when none or missing.
    QString pickedImageSource() const;
    const QList<PersonModel>& suppliers() const { return m_suppliers; }
    QVariantList suppliersVariant() const;
    bool formBusy() const { return m_formBusy.busy(); }
    QStringList reportColumns() const { return m_reportColumns.value(); }
    // Each a `reportColumnChoice`, in the chooser's order.
    static QVariantList reportColumnChoices();

    // ---- loading ------------------------------------------------------------------
    // Reads the whole list again (the program's one list: every screen
    // showing products follows).
    Q_INVOKABLE void fetchProducts();
    QCoro::Task<> fetchProductsTask();
    // Reads again only the products the data service announced as changed
    // since the list was read (after a sale: the few sold), or everything
    // when it cannot tell.
    Q_INVOKABLE void refreshChangedProducts();
    QCoro::Task<> refreshChangedProductsTask();
    QCoro::Task<> fetchSuppliersTask();

    // ---- lookups over the loaded list -------------------------------------------
    // Barcode equal once both are trimmed and lower-cased; never for an
    // empty text.
    std::optional<ProductModel> findProductByBarcode(const QString& barcode,
                                                     std::optional<qint64> excludeId = std::nullopt) const;
    // Name equal once both are trimmed and lower-cased.
    std::optional<ProductModel> findProductByName(const QString& name) const;
    // The loaded product with this id.
    std::optional<ProductModel> productById(qint64 id) const;

    // ---- product form ----------------------------------------------------------------
    // What a chosen name suggestion fills: costPrice, price, category,
    // barcode, unit, subUnitName and conversionFactor of the product of that
    // name, with its name; an empty form (no name) when no product has that
    // name.
    Q_INVOKABLE mervato::ProductForm suggestionFill(const QString& name) const;
    // At most `limit` of nameSuggestions, in their order: all while `text`
    // is empty, else those containing it, letter case aside.
    Q_INVOKABLE QStringList matchingNames(const QString& text, int limit = 50) const;
    // The edit sheet's starting fields for a product: every field of the
    // form, with the hidden sub-unit price, the expiry date and the supplier.
    Q_INVOKABLE mervato::ProductForm editFormFields(const mervato::ProductModel& product) const;
    // The day the expiry picker opens on: the chosen day, but never before
    // today (its first selectable day).
    Q_INVOKABLE QDateTime expiryPickerStart(const QVariant& chosen) const;
    // The add-or-increase sheet's and the edit sheet's save buttons. Checks
    // the form's fields, writes, and on success shows the notice and emits
    // formSaved(); a refused or failed save shows why and keeps the sheet
    // open.
    Q_INVOKABLE void saveAddForm(const mervato::ProductForm& form);
    Q_INVOKABLE void saveEditForm(const mervato::ProductForm& form, const mervato::ProductModel& product);
    // The same, awaitable: true when written.
    QCoro::Task<bool> saveAddFormTask(ProductForm form);
    QCoro::Task<bool> saveEditFormTask(ProductForm form, ProductModel product);

    // ---- writes ---------------------------------------------------------------------
    // Saves the product (its stock change becomes a movement); deletes the
    // image file it no longer uses once the write succeeded; refreshes. No
    // value on success, else the error's text.
    QCoro::Task<std::optional<QString>> upsertProduct(ProductModel product);
    // After the delete confirmation.
    Q_INVOKABLE void deleteProduct(qint64 productId);
    QCoro::Task<std::optional<QString>> deleteProductTask(qint64 productId);

    // ---- images -------------------------------------------------------------------------
    // "camera" or "gallery". The camera is not available on this system;
    // the gallery's file dialog opens after the caller has returned.
    Q_INVOKABLE void pickImage(const QString& source);
    QCoro::Task<> pickImageTask();
    // Copies `sourcePath` into Documents/product_images as
    // "product_<ms><ext>" and makes it the picked image; the copy's path,
    // or none (logged) when it could not be made.
    std::optional<QString> pickImageFile(const QString& sourcePath);
    static QString imagesFolder();
    static std::optional<QString> saveImageToLocal(const QString& sourcePath, QString* error);
    // Deletes the file, but only a file inside the images folder.
    static bool deleteImageFile(const QString& path);
    static bool isImageExtension(const QString& fileName);

    // ---- barcode ------------------------------------------------------------------------
    // The scan button: the screen opens the barcode sheet
    // (barcodeScannerRequested) and hands back the code.
    Q_INVOKABLE void openBarcodeScanner() { emit barcodeScannerRequested(); }
    Q_INVOKABLE void applyScannedBarcode(const QString& code);
    // A product's item-movements page: registers its controller (once per
    // product, under the product's id as text) and gives the tag.
    Q_INVOKABLE QString registerMovementsPage(const mervato::ProductModel& product);

    // ---- spreadsheets ---------------------------------------------------------------------
    Q_INVOKABLE void exportToExcel();
    // Writes every loaded product to a new file in the private temporary
    // folder, named exportFileName(), and hands it to the share facility,
    // which saves a copy where the user chooses and says where; the copy's
    // path, or empty when nothing was saved.
    QCoro::Task<QString> exportToExcelTask();
    // "inventory_export_<milliseconds since the epoch>.xlsx".
    static QString exportFileName(const QDateTime& when);
    // Asks for a file once the caller (the instructions dialog's button) has
    // returned, then importFile(). Nothing happens when the choice is
    // cancelled.
    Q_INVOKABLE void importFromExcel();
    QCoro::Task<ImportSummary> importFromExcelTask();
    // Reads, checks and plans the file on a worker thread, then writes its
    // rows; any failure ends in the import's error notice.
    QCoro::Task<ImportSummary> importFile(QString path);
    // Turns a file's bytes into a workbook (xlsx::read unless a test puts
    // another in, such as one that runs out of memory).
    using WorkbookReader = std::function<std::optional<xlsx::Workbook>(const QByteArray&, QString*)>;
    void setWorkbookReader(WorkbookReader reader) { m_workbookReader = std::move(reader); }

    // ---- stock-count report ---------------------------------------------------------------
    // "طباعة تقرير": loads the stored column choice and asks the screen to
    // show the chooser (reportChooserRequested).
    Q_INVOKABLE void printReport();
    Q_INVOKABLE void toggleReportColumn(const QString& key);
    // "طباعة التقرير": stores the choice and opens the report's preview.
    Q_INVOKABLE void printChosenReport();
    QCoro::Task<bool> printChosenReportTask();

    // Where the sort choice and the report columns are kept (tests).
    void setStore(KeyValueStore* store) { m_store = store; }

signals:
    void productsChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void selectedCategoryChanged();
    void categoriesChanged();
    void sortOptionChanged();
    void isAscendingChanged();
    void suggestionsChanged();
    void statsChanged();
    void pickedImagePathChanged();
    void suppliersChanged();
    void formBusyChanged();
    void reportColumnsChanged();
    // The open product sheet closes.
    void formSaved();
    void barcodeScannerRequested();
    void reportChooserRequested();
    void successDialogRequested(const QString& message, const QString& title);

private:
    DatabaseService* database() const;
    CategoryController* categoryController() const;
    KeyValueStore& store() const;
    // The report's columns as the store holds them: each once, the name
    // always; `fallback` when none are stored.
    static QStringList readReportColumns(const KeyValueStore& store, const QString& key, const QStringList& fallback);
    void adjustLoading(int delta);
    void adjustFormBusy(int delta);
    void applyFilter();
    void calculateStats();
    // Names and units of the loaded list, each once; made on first use after
    // a load (a form that suggests them), not by the load itself.
    void updateSuggestions() const;
    void updateCategoriesFromController();
    // Shows the catalogue's list (a new one: read again, or texts changed).
    void takeCatalogueList();
    // The catalogue changed values (not texts) in place at `positions`.
    void catalogueValuesChanged(const std::vector<int>& positions);
    // Follows the program's one product list (once, on first use).
    ProductCatalogue* catalogue();
    // The catalogue ended a pass: the list it holds is shown and the loads
    // it served end, in the same turn (a turn between them would draw a
    // frame of the list still hidden).
    void cataloguePassEnded();
    // The shared list's own copy of a product a screen holds (the same
    // product when the list does not have it).
    ProductModel currentProduct(const ProductModel& shown) const;
    void watchSettings();
    QCoro::Task<bool> saveFormProduct(ProductModel product, QString successMessage);

    // The program's one product list (its values change in place only for
    // the stock of products a sale changed).
    QPointer<ProductCatalogue> m_catalogue;
    ProductCatalogue::List m_products;
    // The catalogue's passes the loads under way wait for, one per load.
    std::vector<quint64> m_loadingPasses;
    ProductIndex m_index;
    ProductListModel m_model;
    BusyCount m_loading;
    BusyCount m_formBusy;
    QString m_searchQuery;
    QString m_selectedCategory = kAll;
    QStringList m_categories{kAll};
    StoredChoice<QString> m_sortOption;
    StoredChoice<bool> m_isAscending;
    // Names and units of the list, made on first use after a load.
    mutable ProductSuggestions m_suggestions;
    QStringList m_categorySuggestions;
    mutable bool m_suggestionsStale = false;
    double m_totalSaleValue = 0;
    double m_totalCostValue = 0;
    int m_totalProducts = 0;
    QString m_pickedImagePath;
    QList<PersonModel> m_suppliers;
    StoredChoice<QStringList> m_reportColumns;
    KeyValueStore* m_store = nullptr;
    WorkbookReader m_workbookReader;
    QPointer<CategoryController> m_watchedCategories;
    QPointer<SettingsService> m_watchedSettings;
};

} // namespace mervato
