/*
 * Prepares the products for the inventory screen: takes the shared list from the catalogue,
 * filters and sorts it into m_model, and keeps the totals, category chips and suggestions in step.
 * The catalogue's signals drive it, a replaced list through takeCatalogueList() and changed values
 * through catalogueValuesChanged(); both end in applyFilter(), as does a change of search text,
 * category or sorting. onInit() loads the stored sorting and connects to the category controller
 * and the settings before it starts the first reads, and onClose() cuts those two connections.
 * Work under way is counted per catalogue pass, and cataloguePassEnded() takes the count down
 * again.
 */
#include "inventory_controller.h"

#include "category_controller.h"
#include "core/registry/service_registry.h"
#include "core/utils/barcode_code.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "item_movements_controller.h"
#include "platform/key_value_store.h"
#include "presentation/common/action_runner.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/settings/settings_service.h"

#include <algorithm>

namespace mervato {

InventoryController::InventoryController(QObject* parent)
    : QObject(parent)
    , m_sortOption(this, kSortKey, QStringLiteral("ترتيب المنتجات"), kSortByName,
                   [this] {
                       // Announced first, then the rows are arranged again. Before the first
                       // product list arrives applyFilter() returns at once, so a change made
                       // during loading just waits for it.
                       emit sortOptionChanged();
                       applyFilter();
                   })
    , m_isAscending(this, kAscendingKey, QStringLiteral("اتجاه ترتيب المنتجات"), true,
                    [this] {
                        emit isAscendingChanged();
                        applyFilter();
                    })
    , m_reportColumns(
          this, kPrintColumnsKey, QStringLiteral("أعمدة تقرير الجرد"), pdf::defaultInventoryColumns(),
          [this] { emit reportColumnsChanged(); }, &InventoryController::readReportColumns)
{
}

InventoryController::~InventoryController() = default;

const ProductList& InventoryController::products() const
{
    // A lasting empty list, so the returned reference stays valid while no products are loaded.
    static const ProductList none;
    return m_products ? *m_products : none;
}

DatabaseService* InventoryController::database() const
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

CategoryController* InventoryController::categoryController() const
{
    return ServiceRegistry::instance().findOrNull<CategoryController>();
}

KeyValueStore& InventoryController::store() const
{
    // A store set on the controller takes precedence over the program-wide one.
    return m_store ? *m_store : KeyValueStore::instance();
}

void InventoryController::onInit()
{
    // Loaded before the first products are requested, so the first list is already arranged by the
    // stored choice.
    m_sortOption.load(store());
    m_isAscending.load(store());

    // Remembered so that onClose() disconnects from the same object, whatever the registry holds
    // by then.
    m_watchedCategories = categoryController();
    if (m_watchedCategories) {
        connect(m_watchedCategories, &CategoryController::productCategoriesChanged, this,
                &InventoryController::updateCategoriesFromController);
        // The chosen chip follows its category's new name.
        connect(m_watchedCategories, &CategoryController::categoryRenamed, this,
                [this](const QString& oldName, const QString& newName, const QString& type) {
                    // An expense category of the same name must not move the chip, hence the type
                    // test. The category controller reloads its lists before this signal, so the
                    // new name is normally among the chips already.
                    if (type == codes::kCategoryProduct && m_selectedCategory == oldName)
                        setSelectedCategory(newName);
                });
    }
    watchSettings();
    // The category lists may have been loaded before the connection was made, and would then send
    // no signal for it.
    updateCategoriesFromController();
    runAction(fetchProductsTask(), lcInventory, QStringLiteral("fetchProducts"));
    runAction(fetchSuppliersTask(), lcInventory, QStringLiteral("fetchSuppliers"));
}

void InventoryController::onClose()
{
    if (m_watchedCategories)
        disconnect(m_watchedCategories, nullptr, this, nullptr);
    if (m_watchedSettings)
        disconnect(m_watchedSettings, nullptr, this, nullptr);
}

void InventoryController::watchSettings()
{
    m_watchedSettings = ServiceRegistry::instance().findOrNull<SettingsService>();
    if (!m_watchedSettings)
        return;
    auto update = [this] {
        // The same function serves the signal and the first call below, which is needed because
        // the signal tells only of later changes.
        if (m_watchedSettings)
            m_model.setLowStockThreshold(m_watchedSettings->lowStockThreshold());
    };
    connect(m_watchedSettings, &SettingsService::lowStockThresholdChanged, this, update);
    update();
}

void InventoryController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void InventoryController::adjustFormBusy(int delta)
{
    if (m_formBusy.adjust(delta))
        emit formBusyChanged();
}

// ---- state --------------------------------------------------------------------------

void InventoryController::setSearchQuery(const QString& query)
{
    // Setting the same text again neither signals nor filters; this also stops a two-way binding
    // from going round in circles.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    applyFilter();
}

void InventoryController::setSelectedCategory(const QString& category)
{
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    emit selectedCategoryChanged();
    applyFilter();
}

void InventoryController::setSortOption(const QString& option)
{
    // No filtering here: the callback given in the constructor does it when the option reports a
    // change.
    m_sortOption.set(option, store());
}

void InventoryController::setIsAscending(bool ascending)
{
    m_isAscending.set(ascending, store());
}

QVariantList InventoryController::suppliersVariant() const
{
    QVariantList out;
    out.reserve(m_suppliers.size());
    for (const PersonModel& p : m_suppliers)
        out.append(QVariant::fromValue(p));
    return out;
}

void InventoryController::applyFilter()
{
    // Nothing to filter yet; takeCatalogueList() calls this again once a list is there.
    if (!m_products)
        return;
    // The order for any option that is neither by name nor by stock.
    ProductIndex::Sort sort = ProductIndex::Sort::Loaded;
    if (m_sortOption.value() == kSortByName)
        sort = ProductIndex::Sort::Name;
    else if (m_sortOption.value() == kSortByStock)
        sort = ProductIndex::Sort::Stock;
    // kAll is a chip and not a category, so it is passed on as no category at all.
    const std::optional<QString> category =
        m_selectedCategory == kAll ? std::nullopt : std::optional<QString>(m_selectedCategory);
    // The index must have been rebuilt for this same m_products, since its result is handed to the
    // model together with that list.
    m_model.setContent(m_products, m_index.filter(category, m_searchQuery, sort, m_isAscending.value()));
}

// Needs m_products to be set, as it is dereferenced without a test. The sums are plain products: a
// stock of 3 at price 10 and cost 7 adds 30 to the sale value and 21 to the cost value.
void InventoryController::calculateStats()
{
    double sale = 0;
    double cost = 0;
    const ProductList& list = *m_products;
    for (qsizetype i = 0; i < list.size(); ++i) {
        sale += list.stock(i) * list.price(i);
        cost += list.stock(i) * list.costPrice(i);
    }
    m_totalSaleValue = sale;
    m_totalCostValue = cost;
    m_totalProducts = int(m_products->size());
    emit statsChanged();
}

QStringList InventoryController::nameSuggestions() const
{
    updateSuggestions();
    return m_suggestions.names();
}

QStringList InventoryController::unitSuggestions() const
{
    updateSuggestions();
    return m_suggestions.units();
}

// Rebuilds the suggestions only when someone asks for them after a new list came in. Several
// reloads in a row thus cost one rebuild at most, and none if the suggestions are not read.
void InventoryController::updateSuggestions() const
{
    // Without a product list the stale mark is kept, so the rebuild still happens once one is
    // loaded.
    if (!m_suggestionsStale || !m_products)
        return;
    m_suggestionsStale = false;
    m_suggestions.rebuild(m_products, false);
}

void InventoryController::updateCategoriesFromController()
{
    QStringList names;
    if (CategoryController* categories = m_watchedCategories) {
        for (const CategoryModel& c : categories->productCategories())
            names.append(c.name);
    }
    // Ordered by character codes and not by the language's own rules, so capital Latin letters
    // come before small ones.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    // Put in after the sort so that it stays the first chip whatever the names are.
    QStringList chips{kAll};
    chips.append(names);
    // Called for each new product list too; unchanged names end here without a signal or a second
    // filtering.
    if (chips == m_categories && names == m_categorySuggestions)
        return;
    m_categories = chips;
    m_categorySuggestions = names;
    emit categoriesChanged();
    applyFilter();
}

// ---- loading ----------------------------------------------------------------------------

void InventoryController::fetchProducts()
{
    runAction(fetchProductsTask(), lcInventory, QStringLiteral("fetchProducts"));
}

ProductCatalogue* InventoryController::catalogue()
{
    // The connections below are made once per catalogue found; connecting on each call would run
    // the handlers several times per signal. When none is found, the next call looks again.
    if (m_catalogue)
        return m_catalogue;
    m_catalogue = ProductCatalogue::of(database());
    if (m_catalogue) {
        connect(m_catalogue, &ProductCatalogue::replaced, this, &InventoryController::takeCatalogueList);
        connect(m_catalogue, &ProductCatalogue::valuesChanged, this, &InventoryController::catalogueValuesChanged);
        connect(m_catalogue, &ProductCatalogue::passEnded, this, &InventoryController::cataloguePassEnded);
    }
    return m_catalogue;
}

QCoro::Task<> InventoryController::fetchProductsTask()
{
    QPointer<InventoryController> self(this);
    QPointer<ProductCatalogue> list = catalogue();
    if (!list)
        co_return;
    // Not taken back in this function: cataloguePassEnded() lowers the count once the pass
    // recorded below has ended.
    adjustLoading(+1);
    const quint64 pass = list->requestRead();
    m_loadingPasses.push_back(pass);
    co_await list->waitForPass(pass);
    if (!self)
        co_return;
    // The pass ended without this controller (it had already ended, or the
    // catalogue went meanwhile).
    self->cataloguePassEnded();
}

// Runs from the catalogue's signal and again at the end of fetchProductsTask(). Whichever comes
// second finds its pass already dropped and changes nothing.
void InventoryController::cataloguePassEnded()
{
    // A list unchanged since it was read is not announced again: one this
    // controller has not shown yet is taken here.
    if (m_catalogue && m_catalogue->products() && m_products != m_catalogue->products())
        takeCatalogueList();
    // A pass is served once the catalogue has ended that many: with 4 and 5 waiting and
    // passesEnded() at 4, one is dropped and 5 stays. With the catalogue gone all count as served,
    // so the loading state cannot hang.
    const auto served = [this](quint64 pass) { return !m_catalogue || m_catalogue->passesEnded() >= pass; };
    const auto ended = std::count_if(m_loadingPasses.cbegin(), m_loadingPasses.cend(), served);
    if (ended == 0)
        return;
    // Removed before the count is lowered, so a handler of isLoadingChanged that leads back here
    // does not count them twice.
    std::erase_if(m_loadingPasses, served);
    adjustLoading(-int(ended));
}

void InventoryController::takeCatalogueList()
{
    if (!m_catalogue || !m_catalogue->products())
        return;
    m_products = m_catalogue->products();
    // Must follow the new list directly: the signal and the category update below can both lead to
    // applyFilter(), which uses index and list together.
    m_index.rebuild(m_products);
    emit productsChanged();
    updateCategoriesFromController();
    // Marked before the signal, because a listener reading the suggestions in reply would
    // otherwise get the old ones.
    m_suggestionsStale = true;
    emit suggestionsChanged();
    calculateStats();
    applyFilter();
}

void InventoryController::catalogueValuesChanged(const std::vector<int>& positions)
{
    // The list object stays the same and only the given positions are updated in the index and the
    // model. Chips and suggestions are left as they are.
    m_index.valuesChanged(positions);
    m_model.valuesChanged(positions);
    emit productsChanged();
    calculateStats();
    // Needed although no product came or went: a changed stock can move a row when sorting by
    // stock.
    applyFilter();
}

void InventoryController::refreshChangedProducts()
{
    runAction(refreshChangedProductsTask(), lcInventory, QStringLiteral("refreshChangedProducts"));
}

QCoro::Task<> InventoryController::refreshChangedProductsTask()
{
    QPointer<ProductCatalogue> list = catalogue();
    if (!list)
        co_return;
    // What changed arrives through the catalogue's signals, so nothing of this controller is
    // touched after the wait.
    co_await list->refreshChanged();
}

QCoro::Task<> InventoryController::fetchSuppliersTask()
{
    QPointer<InventoryController> self(this);
    DatabaseService* db = database();
    if (!db)
        co_return;
    try {
        const QList<PersonModel> suppliers = co_await db->getPersons(codes::kSupplier);
        // The service pointer is not used after the wait, so only the controller is tested. On an
        // error the previous suppliers stay.
        if (self) {
            self->m_suppliers = suppliers;
            emit self->suppliersChanged();
        }
    } catch (...) {
        qCDebug(lcInventory).noquote()
            << QStringLiteral("fetchSuppliers error: %1").arg(errorText(std::current_exception()));
    }
}

// ---- lookups ------------------------------------------------------------------------------

std::optional<ProductModel> InventoryController::findProductByBarcode(const QString& barcode,
                                                                      std::optional<qint64> excludeId) const
{
    if (barcode.isEmpty() || !m_products)
        return std::nullopt;
    // The code asked for is trimmed, lower-cased and made canonical once, ahead of the loop; the
    // stored codes are only trimmed and lower-cased for the comparison.
    const QString wanted = barcodes::canonical(barcode.trimmed().toLower());
    const ProductList& list = *m_products;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Lets a caller that edits a product look for the code in the others without meeting the
        // product itself.
        if (excludeId && list.id(i) == excludeId)
            continue;
        if (list.hasBarcode(i) && list.barcode(i).trimmed().toString().toLower() == wanted)
            return list.at(i);
    }
    return std::nullopt;
}

std::optional<ProductModel> InventoryController::findProductByName(const QString& name) const
{
    if (!m_products)
        return std::nullopt;
    // Spaces around the name and letter case do not count, so " Tea " finds "tea"; the first match
    // in list order is returned.
    const QString wanted = name.trimmed().toLower();
    const ProductList& list = *m_products;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.name(i).trimmed().toString().toLower() == wanted)
            return list.at(i);
    }
    return std::nullopt;
}

std::optional<ProductModel> InventoryController::productById(qint64 id) const
{
    if (!m_products)
        return std::nullopt;
    const ProductList& list = *m_products;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.id(i) == id)
            return list.at(i);
    }
    return std::nullopt;
}

// ---- barcode and pages --------------------------------------------------------------------------

void InventoryController::applyScannedBarcode(const QString& code)
{
    const QString trimmed = code.trimmed();
    // A blank scan leaves the current search as it was instead of clearing it.
    if (!trimmed.isEmpty())
        setSearchQuery(trimmed);
}

QString InventoryController::registerMovementsPage(const ProductModel& product)
{
    return ItemMovementsPages::registerFor(product);
}

} // namespace mervato
