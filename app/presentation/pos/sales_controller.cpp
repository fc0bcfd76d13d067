/*
 * Drives the point of sale screen: it turns search text, barcodes, category, sort order and
 * settings into a filtered product grid, puts scanned products into the cart, and keeps the
 * customer and quotation lists. Products arrive from the shared ProductCatalogue, either as a
 * whole list or as changed values, and both paths end in filterProducts. The checkout reports
 * through signals wired in connectCheckout and calls back in for a product by name and for the
 * refresh after a sale. Until onInit has run, the filter setters only keep their values, and
 * onClose returns to that state. Reads are coroutines, and those that touch the controller again
 * after a wait first check a QPointer, since it may be destroyed meanwhile.
 */
#include "sales_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/barcode_code.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/shell/app_shell.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/settings/settings_service.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <set>

namespace mervato {

namespace {

// The point of sale's lists after a write of the sales history: its
// products, then its customers with `customers`.
QCoro::Task<> reloadAfterHistoryWrite(QPointer<SalesController> self, bool customers)
{
    // The pointer is tested before the first read and again after the wait, because the sales
    // history can outlive the controller or the controller can go while the products are being
    // read.
    if (!self)
        co_return;
    QCoro::Task<> products = self->loadProductsTask();
    co_await products;
    if (!self || !customers)
        co_return;
    QCoro::Task<> people = self->loadCustomersTask();
    co_await people;
}

} // namespace

// The services are looked up with findOrNull and may be absent, so code using them has to test the
// pointer first. Without settings, for example, showOutOfStock answers false.
SalesController::SalesController(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_pdf(ServiceRegistry::instance().findOrNull<PdfService>())
    , m_settings(ServiceRegistry::instance().findOrNull<SettingsService>())
{
    // Single-shot together with a restart on each changed query means that only the last change
    // within the delay leads to a filtering.
    m_searchSettle.setSingleShot(true);
    m_searchSettle.setInterval(kSearchDelayMs);
    connect(&m_searchSettle, &QTimer::timeout, this, &SalesController::onSearchSettled);
    connect(&m_filter, &CatalogueFilter::searchAboutToChange, this, &SalesController::productSearchAboutToChange);
    // The screens reach the parts themselves; they live as long as this
    // face.
    QQmlEngine::setObjectOwnership(&m_cart, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_checkout, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_documents, QQmlEngine::CppOwnership);
    // Lets the cart exchange a product it was shown for the one the list holds now, so that stock
    // and prices are not taken from an outdated copy.
    m_cart.setProductLookup([this](const ProductModel& shown) { return currentProduct(shown); });
    connectCheckout();
    // The sales history, made before this face or after it.
    linkHistory();
    // The signal comes for other services too, so the key is compared before linking. With this as
    // the context object the connection ends with the controller.
    connect(&ServiceRegistry::instance(), &ServiceRegistry::instanceCreated, this, [this](const QString& key) {
        if (key == ServiceRegistry::nameOf<SalesHistoryController>())
            linkHistory();
    });
    // A sale taken into the cart for editing, or a quotation's lines taken
    // into it, show the point of sale: every page, sheet and dialog above
    // the main screen closes.
    connect(&m_checkout, &SaleCheckout::closeAllRequested, &AppShell::instance(), &AppShell::closeAllRequested);
    connect(&m_checkout, &SaleCheckout::quotationImported, &AppShell::instance(), &AppShell::closeAllRequested);
    m_catalogue = ProductCatalogue::of(m_database);
    if (m_catalogue) {
        connect(m_catalogue, &ProductCatalogue::replaced, this, &SalesController::takeCatalogueList);
        // The barcode lookup built beside this thread finishes reading the
        // list before its values change.
        connect(m_catalogue, &ProductCatalogue::aboutToChangeValues, this, [this] { barcodePositions(); });
        connect(m_catalogue, &ProductCatalogue::valuesChanged, this, &SalesController::catalogueValuesChanged);
        // A catalogue that was already filled is taken at once, so the grid does not stay empty
        // until the load started by onInit.
        if (m_catalogue->products())
            takeCatalogueList();
    }
}

SalesController::~SalesController() = default;

// The stored sort order is put in place before loading so that the first filtering already uses
// it. The load is only started here, not awaited; lists appear as their reads end.
void SalesController::onInit()
{
    // The stored choice is taken as it is; it is not written back.
    if (m_settings && m_settings->posSortOption() != m_sortOption) {
        m_sortOption = m_settings->posSortOption();
        emit sortOptionChanged();
    }
    loadData();
    // From here on a change of category, sort order, product search or customer search filters;
    // before this the setters keep and announce the value only.
    m_watching = true;
    watchSettings();
}

// Stops a search still waiting to settle and drops all connections from the settings, so a later
// onInit can call watchSettings without connecting twice. The connections to the catalogue, the
// checkout and the history stay.
void SalesController::onClose()
{
    m_watching = false;
    m_searchSettle.stop();
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
}

void SalesController::watchSettings()
{
    if (!m_settings)
        return;
    connect(m_settings, &SettingsService::showOutOfStockInPosChanged, this, &SalesController::filterProducts);
    // The stored order taken back (its write failed) is shown again.
    connect(m_settings, &SettingsService::posSortOptionChanged, this, [this] {
        // When setSortOption made the change, m_sortOption already equals the stored value and
        // nothing more is done. Only a value that differs from the one shown goes on to announce
        // and filter.
        if (!m_settings || m_settings->posSortOption() == m_sortOption)
            return;
        m_sortOption = m_settings->posSortOption();
        emit sortOptionChanged();
        filterProducts();
    });
    connect(m_settings, &SettingsService::lowStockThresholdChanged, this,
            [this] { m_filter.model()->setLowStockThreshold(m_settings ? m_settings->lowStockThreshold() : 10); });
    // The signal tells later changes only, so the present threshold is handed to the model once
    // here.
    m_filter.model()->setLowStockThreshold(m_settings->lowStockThreshold());
}

bool SalesController::showOutOfStock() const
{
    return m_settings && m_settings->showOutOfStockInPos();
}

// Works out the combined state again and compares it with the one last announced. A part that
// starts or ends while the whole stays the same therefore emits nothing.
void SalesController::partProcessingChanged()
{
    const bool processing = isProcessing();
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

// Runs from the constructor and again when the history is created. The check against m_history
// keeps processingChanged from being connected twice to the same history.
void SalesController::linkHistory()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.hasInstance<SalesHistoryController>())
        return;
    SalesHistoryController* history = registry.find<SalesHistoryController>();
    if (history == m_history)
        return;
    m_history = history;
    connect(history, &SalesHistoryController::processingChanged, this, &SalesController::partProcessingChanged);
    // The history keeps this callback, so it captures a QPointer instead of this; called after the
    // controller is gone, the reload ends without doing anything.
    history->setReloadPointOfSale(
        [self = QPointer<SalesController>(this)](bool customers) { return reloadAfterHistoryWrite(self, customers); });
    // The history may already be writing when it is linked, and its signal for that has passed, so
    // the state is read once now.
    partProcessingChanged();
}

// Loads can overlap, such as loadDataTask and a sale being read for editing, so each +1 needs its
// own -1, also when the read fails. A missing -1 would leave the screen loading.
void SalesController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

// ---- catalogue ------------------------------------------------------------------------

ProductModel SalesController::currentProduct(const ProductModel& fallback) const
{
    // The passed product is returned unchanged when it has no id, when no list is loaded or when
    // the list does not hold it, so the caller gets a product in every case.
    if (!fallback.id || !m_filter.products())
        return fallback;
    const auto it = idPositions().constFind(*fallback.id);
    return it == idPositions().cend() ? fallback : allProducts().at(*it);
}

const ProductList& SalesController::allProducts() const
{
    return m_filter.list();
}

void SalesController::setSelectedCategory(const QString& category)
{
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    emit selectedCategoryChanged();
    if (m_watching)
        filterProducts();
}

void SalesController::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    // Filters once the text has stayed the same for a moment.
    if (m_watching)
        m_searchSettle.start();
}

void SalesController::onSearchSettled()
{
    // A text that is exactly a barcode is taken as a scan, without a notice
    // when nothing matches.
    if (!m_searchQuery.isEmpty())
        checkBarcodeSilently(m_searchQuery);
    filterProducts();
}

// m_sortOption must be set before the settings are written: the posSortOptionChanged handler
// compares the two, and would otherwise take this change for one from outside and filter a second
// time.
void SalesController::setSortOption(const QString& option)
{
    if (option == m_sortOption)
        return;
    m_sortOption = option;
    emit sortOptionChanged();
    if (!m_watching)
        return;
    if (m_settings)
        m_settings->setPosSortOption(option);
    filterProducts();
}

void SalesController::setShouldOpenCart(bool open)
{
    if (open == m_shouldOpenCart)
        return;
    m_shouldOpenCart = open;
    emit shouldOpenCartChanged();
}

void SalesController::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    emit coveredChanged();
}

// ---- the search field ------------------------------------------------------------------------

void SalesController::setSearchText(const QString& text)
{
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
    }
    // Called even when the field's text is unchanged, because setSearchQuery can also be called by
    // itself and leave the query different from the text. It does its own check for an equal
    // value.
    setSearchQuery(text);
}

// ---- barcodes ------------------------------------------------------------------------------------

void SalesController::checkBarcodeAndAdd(const QString& code, bool reportMissing)
{
    // The code is trimmed and brought to its canonical form before the lookup, and a blank one is
    // dropped without a notice. The notice for a missing product shows the code as it was
    // received.
    const QString wanted = barcodes::canonical(code.trimmed());
    if (wanted.isEmpty())
        return;
    const int at = barcodePositions().find(wanted);
    if (at < 0) {
        if (reportMissing)
            notices::failure(QStringLiteral("غير موجود"),
                             QStringLiteral("لم يتم العثور على منتج بهذا الباركود: %1").arg(code));
        return;
    }
    const ProductModel product = allProducts().at(at);
    // Pieces held by the sale being edited count as available. With stock 0 and a credit of 3 the
    // sum is 3 and the product may be added; without an edit the sum is 0 and it is stopped,
    // unless negative stock is allowed.
    const double credit = product.id ? m_cart.editCredit(*product.id) : 0.0;
    if (product.stock + credit <= 0 && !m_cart.allowNegativeStock()) {
        notices::warning(QStringLiteral("تنبيه"), QStringLiteral("المنتج %1 نفد من المخزون").arg(product.name));
        return;
    }
    const QString name = product.name;
    // Behind a popup that hides the cart: the notice says where the
    // product went, for its full time.
    if (m_cart.addToCart(product)) {
        if (m_covered)
            notices::show(AppSnackbar::Kind::Success, QStringLiteral("تمت الإضافة"),
                          QStringLiteral("تم إضافة %1 للسلة خلف النافذة المفتوحة").arg(name));
        else
            notices::show(AppSnackbar::Kind::Success, QStringLiteral("تمت الإضافة"),
                          QStringLiteral("تم إضافة %1 للسلة بنجاح").arg(name), {{QStringLiteral("duration"), 1000}});
    }
    // The field is emptied even when the cart did not take the product, while the early returns
    // above leave the text standing. Emptying restarts the settle timer if there was a query; with
    // the text still empty then, onSearchSettled skips the barcode check and only filters.
    setSearchText(QString());
}

void SalesController::applyScannedBarcode(const QString& code)
{
    checkBarcodeAndAdd(code, true);
}

// ---- the product grid ----------------------------------------------------------------------------

int SalesController::gridColumns(const QString& layoutMode, double windowWidth)
{
    // Any mode other than grid2 and grid4 gives 3 columns, and a window wider than 900 adds two.
    // So grid4 gives 6 at a width of 1000 but still 4 at exactly 900.
    int columns = 3;
    if (layoutMode == QLatin1String("grid2"))
        columns = 2;
    else if (layoutMode == QLatin1String("grid4"))
        columns = 4;
    return windowWidth > 900 ? columns + 2 : columns;
}

// ---- the checkout (SaleCheckout) -----------------------------------------------------------------

void SalesController::connectCheckout()
{
    connect(&m_checkout, &SaleCheckout::processingChanged, this, &SalesController::partProcessingChanged);
    // The checkout must send true and false in pairs, since each one moves the shared loading
    // count by one.
    connect(&m_checkout, &SaleCheckout::loadingChanged, this,
            [this](bool loading) { adjustLoading(loading ? +1 : -1); });
    connect(&m_checkout, &SaleCheckout::cartOpenRequested, this, [this] { setShouldOpenCart(true); });
    // The history takes the stored sale in; the customer search starts again
    // with the form.
    connect(&m_checkout, &SaleCheckout::saleStored, this, [this](const SaleModel& sale) {
        setCustomerSearchQuery(QString());
        if (m_history)
            m_history->mergeSale(sale);
    });
}

// Products are refreshed first and customers only after that wait has ended. The checkout awaits
// the whole task, so when it ends normally both steps are done, unless the controller went in
// between.
QCoro::Task<> SalesController::refreshAfterSaleTask(QList<qint64> customersMoved)
{
    QPointer<SalesController> self(this);
    QCoro::Task<> products = refreshChangedProductsTask();
    co_await products;
    if (!self)
        co_return;
    QCoro::Task<> customers = self->refreshCustomersTask(std::move(customersMoved));
    co_await customers;
}

// Looks the exact name up in the index built by namePositions. The product is returned as a copy,
// so it stays usable when a new list replaces the one it came from.
std::optional<ProductModel> SalesController::productNamed(const QString& name)
{
    const int at = namePositions().find(name);
    if (at < 0)
        return std::nullopt;
    return allProducts().at(at);
}

// ---- customers -----------------------------------------------------------------------------------

const QList<PersonModel>& SalesController::customers() const
{
    // Gives callers an empty list to refer to before the first load. The returned reference is
    // good only until m_customers is replaced, so code that waits in between has to take a copy,
    // as refreshCustomersTask does.
    static const QList<PersonModel> none;
    return m_customers ? *m_customers : none;
}

void SalesController::setCustomerSearchQuery(const QString& query)
{
    if (query == m_customerSearchQuery)
        return;
    m_customerSearchQuery = query;
    emit customerSearchQueryChanged();
    if (m_watching)
        filterCustomersBySearch();
}

// ---- loading ----------------------------------------------------------------------------------------

void SalesController::loadData()
{
    runAction(loadDataTask(), lcSales, QStringLiteral("loadData"));
}

QCoro::Task<> SalesController::loadDataTask()
{
    QPointer<SalesController> self(this);
    adjustLoading(+1);
    std::exception_ptr failure;
    try {
        // All three reads are queued before the first wait.
        QCoro::Task<> products = loadProductsTask();
        QCoro::Task<> quotations = loadQuotationsTask();
        QCoro::Task<> customers = loadCustomersTask();
        co_await products;
        co_await quotations;
        co_await customers;
    } catch (...) {
        // The exception is held back so that the loading count is lowered on this path too, and is
        // then thrown on to whoever awaits the task.
        failure = std::current_exception();
    }
    if (self)
        self->adjustLoading(-1);
    if (failure)
        std::rethrow_exception(failure);
}

void SalesController::loadProducts()
{
    runAction(loadProductsTask(), lcSales, QStringLiteral("loadProducts"));
}

QCoro::Task<> SalesController::loadProductsTask()
{
    QPointer<ProductCatalogue> catalogue = m_catalogue;
    if (!catalogue)
        co_return;
    QPointer<SalesController> self(this);
    // A new list arrives through takeCatalogueList; one unchanged since it
    // was read is not announced again.
    co_await catalogue->reload();
    // If the replaced signal has already delivered the new list, both sides are the same list and
    // nothing is taken twice. Otherwise the list is taken here, for instance when the catalogue
    // held one the filter has not received.
    if (self && catalogue && self->m_filter.products() != catalogue->products())
        self->takeCatalogueList();
}

void SalesController::takeCatalogueList()
{
    if (!m_catalogue)
        return;
    const ProductCatalogue::List products = m_catalogue->products();
    // Both indexes hold positions in the last list; kept over the change they would point at other
    // products in the new one.
    m_barcodePositions.reset();
    m_namePositions.reset();
    // A lookup still being made over the last list ends before that list
    // may go.
    m_barcodeLookup.waitForFinished();
    m_barcodeLookup = {};
    // Indexing runs on a worker thread so that a long list does not hold up the screen. The worker
    // captures the list itself by value and does not touch the controller.
    if (products)
        m_barcodeLookup = QtConcurrent::run(
            [products] { return ProductTextIndex(*products, ProductTextIndex::Key::TrimmedBarcode); });
    const bool chipsChanged = m_filter.take(products);
    emit allProductsChanged();
    if (chipsChanged)
        emit categoriesChanged();
    filterProducts();
}

// The list stays the same and only values in it differ, so the barcode and name indexes are kept.
// This relies on the change leaving positions, names and barcodes as they were; anything else has
// to arrive as a new list.
void SalesController::catalogueValuesChanged(const std::vector<int>& positions)
{
    m_filter.valuesChanged(positions);
    emit allProductsChanged();
    filterProducts();
}

void SalesController::refreshChangedProducts()
{
    runAction(refreshChangedProductsTask(), lcSales, QStringLiteral("refreshChangedProducts"));
}

// Nothing is returned from here: what changed reaches the grid through the catalogue signals
// connected in the constructor.
QCoro::Task<> SalesController::refreshChangedProductsTask()
{
    QPointer<ProductCatalogue> catalogue = m_catalogue;
    if (!catalogue)
        co_return;
    co_await catalogue->refreshChanged();
}

// The catalogue's positions fit only its own present list. While the filter still shows another
// one, an empty index is returned, so currentProduct falls back to the product it was given
// instead of reading a wrong row.
const QHash<qint64, int>& SalesController::idPositions() const
{
    static const QHash<qint64, int> none;
    return m_catalogue && m_catalogue->products() == m_filter.products() ? m_catalogue->idPositions() : none;
}

// Takes the worker's result on first use, which waits if the worker is still running, and keeps it
// until the next list. The constructor relies on that wait by calling this before values change.
// With no valid lookup the index is built here from the list shown.
const ProductTextIndex& SalesController::barcodePositions()
{
    if (!m_barcodePositions)
        m_barcodePositions = m_barcodeLookup.isValid()
            ? m_barcodeLookup.result()
            : ProductTextIndex(allProducts(), ProductTextIndex::Key::TrimmedBarcode);
    return *m_barcodePositions;
}

// Built on the first lookup by name and kept until takeCatalogueList drops it, so further lookups
// over the same list do not build it again.
const ProductTextIndex& SalesController::namePositions()
{
    if (!m_namePositions)
        m_namePositions = ProductTextIndex(allProducts(), ProductTextIndex::Key::Name);
    return *m_namePositions;
}

void SalesController::loadCustomers()
{
    runAction(loadCustomersTask(), lcSales, QStringLiteral("loadCustomers"));
}

QCoro::Task<> SalesController::loadCustomersTask()
{
    QPointer<SalesController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    QCoro::Task<QList<PersonModel>> read = db->getPersons(codes::kCustomer);
    QList<PersonModel> loaded = co_await read;
    if (!self)
        co_return;
    // A new shared list is made instead of changing the old one, because the customer model was
    // handed that list together with row positions in it. filterCustomersBySearch then gives the
    // model the new pair.
    self->m_customers = std::make_shared<const QList<PersonModel>>(std::move(loaded));
    emit self->customersChanged();
    self->filterCustomersBySearch();
}

// Reads only the given customers and puts them into the loaded list, which saves reading all of
// them after a sale. No ids means no work and no signal.
QCoro::Task<> SalesController::refreshCustomersTask(QList<qint64> ids)
{
    QPointer<SalesController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db || ids.isEmpty())
        co_return;
    QList<PersonModel> fresh;
    for (qint64 id : ids) {
        std::optional<PersonModel> person;
        // Each read is guarded by itself: one that fails is logged, that customer stays as listed,
        // and the remaining ones are still read.
        try {
            QCoro::Task<std::optional<PersonModel>> read = db->getPerson(id);
            person = co_await read;
        } catch (...) {
            qCDebug(lcSales).noquote()
                << QStringLiteral("getPerson error: %1").arg(errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        if (person)
            fresh << *person;
    }
    // The copy is taken after the last read has ended, so a list loaded during those waits is
    // built upon and not overwritten by an older one.
    QList<PersonModel> list = self->customers();
    for (const PersonModel& person : std::as_const(fresh)) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const PersonModel& c) { return c.id == person.id; });
        // A name that moved changes the order: read them all.
        if (it == list.end() || it->name != person.name || person.type != codes::kCustomer) {
            // This also covers a person not yet in the list and one who is no longer a customer,
            // since replacing an entry in place can neither add nor remove it. The partly updated
            // copy is dropped.
            co_await self->loadCustomersTask();
            co_return;
        }
        *it = person;
    }
    self->m_customers = std::make_shared<const QList<PersonModel>>(std::move(list));
    emit self->customersChanged();
    self->filterCustomersBySearch();
}

void SalesController::loadQuotations()
{
    runAction(loadQuotationsTask(), lcSales, QStringLiteral("loadQuotations"));
}

QCoro::Task<> SalesController::loadQuotationsTask()
{
    QPointer<SalesController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    QCoro::Task<QList<SaleModel>> read = db->getSales(std::nullopt, false, true);
    QList<SaleModel> loaded = co_await read;
    if (!self)
        co_return;
    self->m_quotations = std::move(loaded);
    // The model is filled before quotationsChanged is emitted, so listeners find the list and the
    // model in step.
    self->m_quotationModel.setSales(self->m_quotations);
    emit self->quotationsChanged();
}

// ---- filters -------------------------------------------------------------------------------------------

void SalesController::filterProducts()
{
    // All criteria are passed afresh each time, so a caller needs to update only its own field
    // before calling.
    m_filter.show(
        {.query = m_searchQuery, .category = m_selectedCategory, .sort = m_sortOption, .outOfStock = showOutOfStock()});
}

void SalesController::filterCustomersBySearch()
{
    if (!m_customers) {
        // Before the first load there is no list to point into, so the model gets neither a list
        // nor rows.
        m_customerModel.setContent({}, {});
        return;
    }
    m_customerModel.setContent(m_customers, customerRows(*m_customers, m_customerSearchQuery));
}

// ---- the rules ------------------------------------------------------------------------------------------

std::vector<int> SalesController::customerRows(const QList<PersonModel>& customers, const QString& query)
{
    // The result holds positions in the customers list, in its order, and not copies. For
    // customers named North and East the query "EA" becomes "ea" and gives the single row 1; an
    // empty query gives 0 and 1.
    std::vector<int> rows;
    rows.reserve(size_t(customers.size()));
    const QString q = query.toLower();
    for (qsizetype i = 0; i < customers.size(); ++i) {
        const PersonModel& c = customers.at(i);
        // The phone itself is not lower-cased.
        if (q.isEmpty() || c.name.toLower().contains(q) || c.phone.contains(q))
            rows.push_back(int(i));
    }
    return rows;
}

} // namespace mervato
