#include "inventory_controller.h"

#include "category_controller.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/barcode_code.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "core/utils/taken_result.h"
#include "data/database/database_error.h"
#include "item_movements_controller.h"
#include "platform/free_memory.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/common/text_suggestions.h"
#include "services/database_service.h"
#include "services/inventory_spreadsheet.h"
#include "services/pdf/pdf_reports.h"
#include "services/pdf/pdf_utils.h"
#include "services/pdf_service.h"
#include "services/save_copy.h"
#include "services/settings_service.h"
#include "services/stored_choice.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace mervato {

namespace {

// A large spreadsheet is refused before it is read into memory.
constexpr qint64 kMaxSpreadsheetBytes = 100LL * 1024 * 1024;

// A file past the limits of the reader (or of memory).
const QString kSpreadsheetTooLarge =
    QStringLiteral("حدث خطأ أثناء قراءة الملف: الملف أكبر مما يمكن استيراده دفعة واحدة، قسّم المنتجات على أكثر من ملف.");

std::optional<QString> textOrNone(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The conversion factor as read: empty gives 1; a whole number of 1 or more
// is taken, another number of 1 or more counts as 1, a number below 1 is
// refused (none).
std::optional<qint64> factorOf(const std::optional<double>& typed)
{
    if (!typed)
        return 1;
    if (*typed < 1)
        return std::nullopt;
    return std::floor(*typed) == *typed ? qint64(*typed) : 1;
}

const QString kFactorRefused = QStringLiteral("معامل التحويل يجب أن يكون 1 أو أكثر");

// A product sheet's fields past its required ones, as the save reads them.
struct ReadForm {
    ProductForm::Numbers numbers;
    qint64 factor = 1;
};

// What both product sheets check once their required fields are filled, in
// this order: the name's length, every number field (the rule of every
// number field, the quantity named `quantityLabel`), the factor (1 or more)
// and, when `pricesRequired`, both prices. None once the refusal is shown.
std::optional<ReadForm> readForm(const ProductForm& form, const QString& quantityLabel, bool pricesRequired)
{
    if (const std::optional<QString> tooLong = names::refusal(form.name, names::kProductLabel)) {
        notices::failure(*tooLong);
        return std::nullopt;
    }
    QString refusal;
    const std::optional<ProductForm::Numbers> numbers = form.numbers(quantityLabel, &refusal);
    if (!numbers) {
        notices::failure(refusal);
        return std::nullopt;
    }
    const std::optional<qint64> factor = factorOf(numbers->conversionFactor);
    if (!factor) {
        notices::failure(kFactorRefused);
        return std::nullopt;
    }
    for (const auto& [read, label] : {std::pair{&numbers->costPrice, QStringLiteral("سعر التكلفة")},
                                      std::pair{&numbers->price, QStringLiteral("سعر بيع التجزئة")}}) {
        if (pricesRequired && !*read) {
            notices::failure(QStringLiteral("يرجى إدخال ") + label);
            return std::nullopt;
        }
    }
    return ReadForm{*numbers, *factor};
}

} // namespace

InventoryController::InventoryController(QObject* parent)
    : QObject(parent)
{
}

InventoryController::~InventoryController() = default;

const ProductList& InventoryController::products() const
{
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
    return m_store ? *m_store : KeyValueStore::instance();
}

void InventoryController::onInit()
{
    m_sortOption = storedSortOption();
    m_isAscending = store().readBool(kAscendingKey, true);

    m_watchedCategories = categoryController();
    if (m_watchedCategories) {
        connect(m_watchedCategories, &CategoryController::productCategoriesChanged, this,
                &InventoryController::updateCategoriesFromController);
        // The chosen chip follows its category's new name.
        connect(m_watchedCategories, &CategoryController::categoryRenamed, this,
                [this](const QString& oldName, const QString& newName, const QString& type) {
                    if (type == codes::kCategoryProduct && m_selectedCategory == oldName)
                        setSelectedCategory(newName);
                });
    }
    watchSettings();
    m_initialised = true;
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

QString InventoryController::storedSortOption() const
{
    const KeyValueStore& kv = store();
    return kv.contains(kSortKey) ? kv.readString(kSortKey, kSortByName) : kSortByName;
}

void InventoryController::setSortOption(const QString& option)
{
    if (option == m_sortOption)
        return;
    showSortOption(option);
    if (m_initialised)
        keepChoice(store(), QStringLiteral("ترتيب المنتجات"), {{kSortKey, option}}, this,
                   [this] { showSortOption(storedSortOption()); });
}

void InventoryController::showSortOption(const QString& option)
{
    if (option == m_sortOption)
        return;
    m_sortOption = option;
    emit sortOptionChanged();
    applyFilter();
}

void InventoryController::setIsAscending(bool ascending)
{
    if (ascending == m_isAscending)
        return;
    showAscending(ascending);
    if (m_initialised)
        keepChoice(store(), QStringLiteral("اتجاه ترتيب المنتجات"), {{kAscendingKey, ascending}}, this,
                   [this] { showAscending(store().readBool(kAscendingKey, true)); });
}

void InventoryController::showAscending(bool ascending)
{
    if (ascending == m_isAscending)
        return;
    m_isAscending = ascending;
    emit isAscendingChanged();
    applyFilter();
}

void InventoryController::setPickedImagePath(const QString& path)
{
    if (path == m_pickedImagePath)
        return;
    m_pickedImagePath = path;
    emit pickedImagePathChanged();
}

QString InventoryController::pickedImageSource() const
{
    if (m_pickedImagePath.isEmpty() || !QFileInfo::exists(m_pickedImagePath))
        return QString();
    return QUrl::fromLocalFile(m_pickedImagePath).toString();
}

QVariantList InventoryController::suppliersVariant() const
{
    QVariantList out;
    out.reserve(m_suppliers.size());
    for (const PersonModel& p : m_suppliers)
        out.append(QVariant::fromValue(p));
    return out;
}

QVariantList InventoryController::reportColumnChoices()
{
    QVariantList out;
    for (const pdf::InventoryColumn& c : pdf::inventoryReportColumns())
        out.append(QVariant::fromValue(ReportColumnChoice{c.key, c.label}));
    return out;
}

void InventoryController::applyFilter()
{
    if (!m_products)
        return;
    ProductIndex::Sort sort = ProductIndex::Sort::Loaded;
    if (m_sortOption == kSortByName)
        sort = ProductIndex::Sort::Name;
    else if (m_sortOption == kSortByStock)
        sort = ProductIndex::Sort::Stock;
    const std::optional<QString> category =
        m_selectedCategory == kAll ? std::nullopt : std::optional<QString>(m_selectedCategory);
    m_model.setContent(m_products, m_index.filter(category, m_searchQuery, sort, m_isAscending));
}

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

void InventoryController::updateSuggestions() const
{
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
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    QStringList chips{kAll};
    chips.append(names);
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

void InventoryController::cataloguePassEnded()
{
    // A list unchanged since it was read is not announced again: one this
    // controller has not shown yet is taken here.
    if (m_catalogue && m_catalogue->products() && m_products != m_catalogue->products())
        takeCatalogueList();
    const auto served = [this](quint64 pass) { return !m_catalogue || m_catalogue->passesEnded() >= pass; };
    const auto ended = std::count_if(m_loadingPasses.cbegin(), m_loadingPasses.cend(), served);
    if (ended == 0)
        return;
    std::erase_if(m_loadingPasses, served);
    adjustLoading(-int(ended));
}

void InventoryController::takeCatalogueList()
{
    if (!m_catalogue || !m_catalogue->products())
        return;
    m_products = m_catalogue->products();
    m_index.rebuild(m_products);
    emit productsChanged();
    updateCategoriesFromController();
    m_suggestionsStale = true;
    emit suggestionsChanged();
    calculateStats();
    applyFilter();
}

void InventoryController::catalogueValuesChanged(const std::vector<int>& positions)
{
    m_index.valuesChanged(positions);
    m_model.valuesChanged(positions);
    emit productsChanged();
    calculateStats();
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
    const QString wanted = barcodes::canonical(barcode.trimmed().toLower());
    const ProductList& list = *m_products;
    for (qsizetype i = 0; i < list.size(); ++i) {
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

// ---- product form ---------------------------------------------------------------------------

ProductForm InventoryController::suggestionFill(const QString& name) const
{
    const std::optional<ProductModel> found = findProductByName(name);
    return found ? ProductForm::suggestedBy(*found, pdf::formatPlainDecimal) : ProductForm{};
}

QStringList InventoryController::matchingNames(const QString& text, int limit) const
{
    updateSuggestions();
    return m_suggestions.matchingNames(text, limit);
}

ProductModel InventoryController::currentProduct(const ProductModel& shown) const
{
    if (!shown.id || !m_catalogue || !m_products || m_catalogue->products() != m_products)
        return shown;
    const auto it = m_catalogue->idPositions().constFind(*shown.id);
    return it == m_catalogue->idPositions().cend() ? shown : m_products->at(*it);
}

ProductForm InventoryController::editFormFields(const ProductModel& shown) const
{
    // The card's copy may predate a sale: the form starts from the stored
    // figures, so that saving it does not write an old stock back.
    const ProductModel p = currentProduct(shown);
    return {
        .name = p.name,
        .category = p.category,
        .unit = p.unit.value_or(QString()),
        .costPrice = SmartFormatter::formatEdit(p.costPrice),
        .price = SmartFormatter::formatEdit(p.price),
        .priceHalfWholesale = SmartFormatter::formatEdit(p.priceHalfWholesale),
        .priceWholesale = SmartFormatter::formatEdit(p.priceWholesale),
        .subUnitName = p.subUnitName.value_or(QString()),
        .conversionFactor = QString::number(p.unitFactor()),
        .customAlertThreshold =
            p.customAlertThreshold ? SmartFormatter::formatEdit(*p.customAlertThreshold) : QString(),
        .quantity = SmartFormatter::formatEdit(p.stock),
        .barcode = p.barcode.value_or(QString()),
        .subUnitPrice = SmartFormatter::formatEdit(p.subUnitPrice),
        .expiryDate = p.qmlExpiryDate(),
        .supplierId = p.qmlSupplierId(),
    };
}

QDateTime InventoryController::expiryPickerStart(const QVariant& chosen) const
{
    const QDate today = QDate::currentDate();
    QDate day;
    if (chosen.isValid() && !chosen.isNull())
        day = chosen.toDateTime().isValid() ? chosen.toDateTime().date() : chosen.toDate();
    if (!day.isValid() || day < today)
        day = today;
    return day.startOfDay();
}

void InventoryController::saveAddForm(const ProductForm& form)
{
    runAction(saveAddFormTask(form), lcInventory, QStringLiteral("saveAddForm"));
}

void InventoryController::saveEditForm(const ProductForm& form, const ProductModel& product)
{
    runAction(saveEditFormTask(form, product), lcInventory, QStringLiteral("saveEditForm"));
}

QCoro::Task<bool> InventoryController::saveAddFormTask(ProductForm form)
{
    if (formBusy())
        co_return false;
    const QString name = form.name.trimmed();
    const QString category = form.category.trimmed();
    const QString quantityText = form.quantity.trimmed();
    // Blanks alone do not fill a required field.
    if (name.isEmpty() || category.isEmpty() || quantityText.isEmpty()) {
        notices::failure(QStringLiteral("يرجى إكمال البيانات الأساسية (الاسم، التصنيف، الكمية)"));
        co_return false;
    }
    // The exact stored name (letter case and inner blanks count).
    std::optional<ProductModel> match;
    if (m_products) {
        for (qsizetype i = 0; i < m_products->size(); ++i) {
            if (m_products->name(i) == name) {
                match = m_products->at(i);
                break;
            }
        }
    }
    // A new product needs both prices; an increase may leave a price empty
    // to keep the stored one.
    const std::optional<ReadForm> read = readForm(form, QStringLiteral("الكمية المضافة"), !match);
    if (!read)
        co_return false;
    const ProductForm::Numbers& numbers = read->numbers;
    const qint64 factor = read->factor;
    const double wholesale = numbers.priceWholesale.value_or(0.0);
    const double halfWholesale = numbers.priceHalfWholesale.value_or(0.0);
    const std::optional<QString> barcode = textOrNone(form.barcode);
    const std::optional<QString> unit = textOrNone(form.unit);
    const std::optional<QString> subUnit = textOrNone(form.subUnitName);
    const std::optional<double> threshold = numbers.customAlertThreshold;
    const std::optional<QDateTime> expiry = form.expiry();
    const std::optional<qint64> supplier = form.supplier();
    const std::optional<QString> image = textOrNone(m_pickedImagePath);
    const double quantity = numbers.quantity.value_or(0.0);
    const double cost = numbers.costPrice.value_or(0.0);
    const double price = numbers.price.value_or(0.0);

    if (barcode) {
        const std::optional<ProductModel> owner =
            findProductByBarcode(*barcode, match ? match->id : std::optional<qint64>());
        if (owner) {
            notices::warning(QStringLiteral("خطأ في الباركود"),
                             QStringLiteral("هذا الباركود مسجل مسبقاً لصنف: ") + owner->name);
            co_return false;
        }
    }

    ProductModel product;
    QString message;
    if (!match) {
        product = ProductModel{
            .name = name,
            .price = price,
            .costPrice = cost,
            .stock = quantity,
            .category = category,
            .unit = unit.value_or(QStringLiteral("قطعة")),
            .barcode = barcode,
            .supplierId = supplier,
            .imageUrl = image,
            .expiryDate = expiry,
            .priceWholesale = wholesale,
            .priceHalfWholesale = halfWholesale,
            .subUnitName = subUnit,
            .conversionFactor = factor,
            .subUnitPrice = 0.0,
            .customAlertThreshold = threshold,
        };
        message = QStringLiteral("تم إضافة المنتج الجديد بنجاح");
    } else {
        product = *match;
        product.stock = match->stock + quantity;
        if (cost > 0)
            product.costPrice = cost;
        if (price > 0)
            product.price = price;
        product.category = category;
        if (barcode)
            product.barcode = barcode;
        if (unit)
            product.unit = unit;
        if (subUnit)
            product.subUnitName = subUnit;
        if (expiry)
            product.expiryDate = expiry;
        if (threshold)
            product.customAlertThreshold = threshold;
        if (image)
            product.imageUrl = image;
        if (supplier)
            product.supplierId = supplier;
        // Prices of the tiers and the factor follow the same rule as the
        // other fields: what was typed, else what is stored.
        if (wholesale > 0)
            product.priceWholesale = wholesale;
        if (halfWholesale > 0)
            product.priceHalfWholesale = halfWholesale;
        if (!form.conversionFactor.trimmed().isEmpty())
            product.conversionFactor = factor;
        message = QStringLiteral("تم تحديث المنتج وزيادة المخزون بنجاح");
    }
    const bool saved = co_await saveFormProduct(product, message);
    co_return saved;
}

QCoro::Task<bool> InventoryController::saveEditFormTask(ProductForm form, ProductModel stored)
{
    if (formBusy())
        co_return false;
    const QString name = form.name.trimmed();
    const QString category = form.category.trimmed();
    const QString quantityText = form.quantity.trimmed();
    if (name.isEmpty() || category.isEmpty() || quantityText.isEmpty()) {
        notices::failure(QStringLiteral("يرجى إكمال البيانات الأساسية"));
        co_return false;
    }
    const std::optional<ReadForm> read = readForm(form, QStringLiteral("الكمية الحالية"), true);
    if (!read)
        co_return false;
    const ProductForm::Numbers& numbers = read->numbers;
    ProductModel product = stored;
    product.name = name;
    product.costPrice = *numbers.costPrice;
    product.price = *numbers.price;
    product.stock = numbers.quantity.value_or(0.0);
    product.category = category;
    product.unit = textOrNone(form.unit).value_or(QStringLiteral("قطعة"));
    product.barcode = textOrNone(form.barcode);
    product.subUnitName = textOrNone(form.subUnitName);
    product.customAlertThreshold = numbers.customAlertThreshold;
    product.expiryDate = form.expiry();
    product.priceWholesale = numbers.priceWholesale.value_or(0.0);
    product.priceHalfWholesale = numbers.priceHalfWholesale.value_or(0.0);
    product.conversionFactor = read->factor;
    product.subUnitPrice = numbers.subUnitPrice.value_or(0.0);
    product.supplierId = form.supplier();
    product.imageUrl = textOrNone(m_pickedImagePath);

    if (product.barcode) {
        const std::optional<ProductModel> owner = findProductByBarcode(*product.barcode, product.id);
        if (owner) {
            notices::warning(QStringLiteral("خطأ في الباركود"),
                             QStringLiteral("هذا الباركود مسجل مسبقاً لصنف: ") + owner->name);
            co_return false;
        }
    }
    const bool saved = co_await saveFormProduct(product, QStringLiteral("تم تحديث بيانات المنتج بنجاح"));
    co_return saved;
}

QCoro::Task<bool> InventoryController::saveFormProduct(ProductModel product, QString successMessage)
{
    QPointer<InventoryController> self(this);
    adjustFormBusy(+1);
    const std::optional<QString> error = co_await upsertProduct(product);
    if (!self)
        co_return false;
    self->adjustFormBusy(-1);
    if (error) {
        // The sheet stays open with everything typed.
        notices::failure(QStringLiteral("فشل حفظ المنتج: ") + *error);
        co_return false;
    }
    AppSnackbar::instance().show(QStringLiteral("تم"), successMessage);
    emit self->formSaved();
    co_return true;
}

// ---- writes -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> InventoryController::upsertProduct(ProductModel product)
{
    QPointer<InventoryController> self(this);
    // A factor below 1 (0 would divide by zero) is never stored.
    if (product.conversionFactor < 1)
        product.conversionFactor = 1;
    const std::optional<ProductModel> stored = product.id ? productById(*product.id) : std::nullopt;
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("the data service is not available");
    const WriteResult<void> written = co_await db->upsertProduct(product);
    if (!written.isDone()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error upserting product: %1").arg(written.text());
        co_return written.text();
    }
    // The replaced image goes only once the row no longer names it.
    if (stored && stored->imageUrl && !stored->imageUrl->isEmpty() && product.imageUrl != stored->imageUrl)
        deleteImageFile(*stored->imageUrl);
    if (self)
        refresh::refreshAfter(refresh::Write::ProductSaved);
    co_return std::nullopt;
}

void InventoryController::deleteProduct(qint64 productId)
{
    runAction(deleteProductTask(productId), lcInventory, QStringLiteral("deleteProduct"));
}

QCoro::Task<std::optional<QString>> InventoryController::deleteProductTask(qint64 productId)
{
    QPointer<InventoryController> self(this);
    const std::optional<ProductModel> stored = productById(productId);
    DatabaseService* db = database();
    std::optional<QString> failure;
    if (!db) {
        failure = QStringLiteral("the data service is not available");
    } else {
        QCoro::Task<WriteResult<void>> deleting = db->deleteProduct(productId);
        const WriteResult<void> deleted = co_await deleting;
        if (!deleted.isDone())
            failure = deleted.text();
    }
    if (failure) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error deleting product: %1").arg(*failure);
        notices::failure(QStringLiteral("فشل حذف المنتج: ") + *failure);
        co_return failure;
    }
    // The file goes after the row is marked deleted, never before.
    if (stored && stored->imageUrl && !stored->imageUrl->isEmpty())
        deleteImageFile(*stored->imageUrl);
    if (self) {
        refresh::refreshAfter(refresh::Write::ProductDeleted);
        emit self->successDialogRequested(kDeletedMessage, QStringLiteral("نجاح"));
    }
    co_return std::nullopt;
}

// ---- images ------------------------------------------------------------------------------------

QString InventoryController::imagesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(kImagesFolder);
}

bool InventoryController::isImageExtension(const QString& fileName)
{
    static const QSet<QString> known{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    return known.contains(base.mid(dot + 1).toLower());
}

std::optional<QString> InventoryController::saveImageToLocal(const QString& sourcePath, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo source(sourcePath);
    // The extension comes from the file's own name, never from its folders.
    const QString base = source.fileName();
    if (!isImageExtension(base))
        return fail(QStringLiteral("not an image file: %1").arg(base));
    if (!source.isFile() || !source.isReadable())
        return fail(QStringLiteral("cannot read %1").arg(sourcePath));
    const QString extension = base.mid(base.lastIndexOf(QLatin1Char('.')));
    const QString folder = imagesFolder();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString target;
    do {
        target = QDir(folder).filePath(QStringLiteral("product_%1%2").arg(stamp++).arg(extension));
    } while (QFileInfo::exists(target));
    if (!QFile::copy(sourcePath, target))
        return fail(QStringLiteral("cannot copy %1").arg(sourcePath));
    return QFileInfo(target).absoluteFilePath();
}

bool InventoryController::deleteImageFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    // Rows can come from a restored backup: a path outside the images
    // folder (or a link leading out of it) is never deleted.
    const QString folder = QDir(imagesFolder()).canonicalPath();
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || !file.isFile() || QFileInfo(real).absolutePath() != folder) {
        qCDebug(lcInventory).noquote()
            << QStringLiteral("Error deleting image file: %1 is not in %2").arg(path, kImagesFolder);
        return false;
    }
    if (!QFile::remove(real)) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error deleting image file: cannot remove %1").arg(path);
        return false;
    }
    qCDebug(lcInventory).noquote() << QStringLiteral("Deleted unused image: %1").arg(path);
    return true;
}

void InventoryController::pickImage(const QString& source)
{
    if (source == QLatin1String("camera")) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: no camera is available");
        AppSnackbar::instance().show(QStringLiteral("تنبيه"),
                                     QStringLiteral("الكاميرا غير متاحة على هذا الجهاز، اختر صورة من المعرض"));
        return;
    }
    runAction(pickImageTask(), lcInventory, QStringLiteral("pickImage"));
}

QCoro::Task<> InventoryController::pickImageTask()
{
    QPointer<InventoryController> self(this);
    platform::FileSelector* selector = platform::Platform::fileSelector();
    if (!selector) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: no file selector");
        co_return;
    }
    // The dialog opens after the button's handler has returned.
    QFuture<QString> choice =
        platform::openFileLater(*selector, QStringLiteral("اختر صورة المنتج"),
                                {QStringLiteral("الصور (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")});
    const QString chosen = co_await choice;
    if (!self || chosen.isEmpty())
        co_return;
    self->pickImageFile(chosen);
}

std::optional<QString> InventoryController::pickImageFile(const QString& sourcePath)
{
    QString error;
    const std::optional<QString> copy = saveImageToLocal(sourcePath, &error);
    if (!copy) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: %1").arg(error);
        notices::failure(QStringLiteral("تعذر استخدام الملف المختار كصورة للمنتج"));
        return std::nullopt;
    }
    setPickedImagePath(*copy);
    return copy;
}

// ---- barcode and pages --------------------------------------------------------------------------

void InventoryController::applyScannedBarcode(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (!trimmed.isEmpty())
        setSearchQuery(trimmed);
}

QString InventoryController::registerMovementsPage(const ProductModel& product)
{
    return ItemMovementsPages::registerFor(product);
}

// ---- spreadsheets ---------------------------------------------------------------------------------

void InventoryController::exportToExcel()
{
    runAction(exportToExcelTask(), lcInventory, QStringLiteral("exportToExcel"));
}

QString InventoryController::exportFileName(const QDateTime& when)
{
    return QStringLiteral("inventory_export_%1.xlsx").arg(when.toMSecsSinceEpoch());
}

QCoro::Task<QString> InventoryController::exportToExcelTask()
{
    QPointer<InventoryController> self(this);
    adjustLoading(+1);
    QString error;
    QString path;
    const QList<ProductModel> products = m_products ? m_products->toList() : QList<ProductModel>{};
    const QString folder = pdf::privateTempFolder(&error);
    if (!folder.isEmpty()) {
        // Named by the millisecond: a second export never takes the first one's name.
        path = QDir(folder).filePath(exportFileName(QDateTime::currentDateTime()));
        if (!xlsx::write(path, inventory_sheet::kSheetName, inventory_sheet::exportRows(products), true, &error))
            path.clear();
    }
    if (!path.isEmpty()) {
        // The folder dialog opens after the menu's handler has returned; the
        // notice names the copy and its folder.
        const SavedCopies saved = co_await saveCopies({path}, QStringLiteral("تصدير بيانات المخزون"));
        error = saved.error;
        path = saved.paths.value(0);
    }
    if (!error.isEmpty()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error exporting excel: %1").arg(error);
        notices::errorTint(QStringLiteral("فشل تصدير الملف: ") + error);
        path.clear();
    }
    if (self)
        self->adjustLoading(-1);
    co_return path;
}

void InventoryController::importFromExcel()
{
    runAction(importFromExcelTask(), lcInventory, QStringLiteral("importFromExcel"));
}

QCoro::Task<ImportSummary> InventoryController::importFromExcelTask()
{
    QPointer<InventoryController> self(this);
    platform::FileSelector* selector = platform::Platform::fileSelector();
    if (!selector)
        co_return ImportSummary{};
    // Never from inside the instructions dialog's handler: the dialog has
    // closed (and is being destroyed) by the time the file dialog opens.
    QFuture<QString> choice =
        platform::openFileLater(*selector, QStringLiteral("استيراد إكسيل"), {QStringLiteral("Excel (*.xlsx *.xls)")});
    const QString path = co_await choice;
    if (!self || path.isEmpty())
        co_return ImportSummary{};
    ImportSummary summary = co_await self->importFile(path);
    co_return summary;
}

namespace {

// What reading a spreadsheet off the screen thread gives: the rows to write,
// or why the file was refused.
struct ImportReading {
    std::optional<inventory_sheet::ImportPlan> plan;
    qsizetype sheetCount = 0;
    QString error;
    // The file passed a limit of the reader (its size, its rows or cells,
    // the text it holds), or could not be held in memory.
    bool tooLarge = false;
};

// Reads the whole file (within a size limit), its workbook and the plan of
// its rows against the products loaded before the import. Runs on a worker
// thread; every failure, running out of memory included, comes back as an
// error text.
ImportReading readImport(const QString& path, const ProductCatalogue::List& existing,
                         const InventoryController::WorkbookReader& reader) noexcept
{
    ImportReading out;
    try {
        QByteArray bytes;
        {
            QFile file(path);
            if (file.size() > kMaxSpreadsheetBytes) {
                out.error = QStringLiteral("the file is too large");
                out.tooLarge = true;
                return out;
            }
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes.isEmpty()) {
            out.error = QStringLiteral("تعذر قراءة بيانات الملف المختار.");
            return out;
        }
        xlsx::ReadFailure failure = xlsx::ReadFailure::Malformed;
        std::optional<xlsx::Workbook> book =
            reader ? reader(bytes, &out.error) : xlsx::read(bytes, &out.error, {}, &failure);
        bytes = QByteArray();
        if (!book) {
            out.tooLarge = failure == xlsx::ReadFailure::TooLarge;
            return out;
        }
        out.sheetCount = book->sheets.size();
        auto kept = std::make_shared<const xlsx::Workbook>(std::move(*book));
        book.reset();
        out.plan = inventory_sheet::planImport(std::move(kept), existing);
    } catch (const std::bad_alloc&) {
        out.plan.reset();
        out.error = QStringLiteral("not enough memory to read the file");
        out.tooLarge = true;
    } catch (const std::exception& e) {
        out.plan.reset();
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.plan.reset();
        out.error = QStringLiteral("the file could not be read");
    }
    if (out.plan)
        out.error.clear();
    else if (out.error.isEmpty())
        out.error = QStringLiteral("the file could not be read");
    return out;
}

// The lines of the import's summary that name the rows it refused, by their
// number in the spreadsheet (and their worksheet, when the file has
// several): the first few, then how many more.
QString refusedRowsText(const inventory_sheet::ImportPlan& plan, qsizetype sheetCount)
{
    constexpr qsizetype kNamed = inventory_sheet::kRefusedRowsNamed;
    QString text;
    for (qsizetype i = 0; i < plan.refused.size() && i < kNamed; ++i) {
        const inventory_sheet::RefusedRow& row = plan.refused.at(i);
        const QString where = sheetCount > 1
            ? QStringLiteral("الصف %1 من ورقة «%2»").arg(row.rowIndex + 1).arg(row.sheet)
            : QStringLiteral("الصف %1").arg(row.rowIndex + 1);
        text += QStringLiteral("\nلم يُستورد %1: %2.").arg(where, row.reason);
    }
    if (plan.refusedCount > kNamed)
        text += QStringLiteral("\nوعدد الصفوف الأخرى التي لم تُستورد للسبب نفسه: %1.").arg(plan.refusedCount - kNamed);
    return text;
}

} // namespace

QCoro::Task<ImportSummary> InventoryController::importFile(QString path)
{
    QPointer<InventoryController> self(this);
    ImportSummary summary;
    adjustLoading(+1);
    const auto fileFailed = [](const QString& error, bool tooLarge) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error importing excel: %1").arg(error);
        notices::errorTint(QStringLiteral("خطأ في الاستيراد"),
                           tooLarge ? kSpreadsheetTooLarge
                                    : QStringLiteral("حدث خطأ أثناء قراءة الملف: يرجى التأكد من اختيار ملف Excel "
                                                     "سليم بصيغة xlsx."));
    };

    try {
        // Reading and planning can take a while on a large file: the screen
        // stays responsive meanwhile.
        // Taken out of the future, not copied: a copy left in it would hold
        // the workbook as long as the future lives.
        ImportReading read = co_await takenResult(QtConcurrent::run(&readImport, path, m_products, m_workbookReader));
        if (!read.plan) {
            summary.error = read.error;
            fileFailed(summary.error, read.tooLarge);
            if (self)
                self->adjustLoading(-1);
            co_return summary;
        }
        if (!self)
            co_return summary;

        // The plan holds the workbook until the rows are written; it goes
        // before the list is read again.
        auto plan = std::make_shared<const inventory_sheet::ImportPlan>(std::move(*read.plan));
        read.plan.reset();
        summary.skipped = plan->skipped;
        summary.refused = int(plan->refusedCount);
        for (const inventory_sheet::RefusedRow& row : plan->refused)
            qCDebug(lcInventory).noquote()
                << QStringLiteral("Error importing row %1 (%2): %3").arg(row.rowIndex).arg(row.name, row.reason);
        if (plan->refusedCount > plan->refused.size() && !plan->refused.isEmpty()) {
            qCDebug(lcInventory).noquote() << QStringLiteral("Error importing %1 more rows: %2")
                                                  .arg(plan->refusedCount - plan->refused.size())
                                                  .arg(plan->refused.constLast().reason);
        }
        const qsizetype count = plan->rows.size();
        QList<dataops::ImportFailure> failures;
        if (count > 0) {
            DatabaseService* db = self->database();
            failures = co_await db->importProducts(count, [plan](qsizetype i) { return plan->product(i); });
        }
        qsizetype matchedFailed = 0;
        for (const dataops::ImportFailure& failure : failures) {
            qCDebug(lcInventory).noquote() << QStringLiteral("Error importing row %1 (%2): %3")
                                                  .arg(plan->rowIndex(failure.index))
                                                  .arg(plan->name(failure.index), failure.text);
            if (plan->rows.at(failure.index).matched())
                ++matchedFailed;
        }
        const qsizetype matched = plan->matchedCount();
        summary.skipped += int(failures.size());
        summary.updated = int(matched - matchedFailed);
        summary.added = int(count - matched - (failures.size() - matchedFailed));
        const QString refusedText = refusedRowsText(*plan, read.sheetCount);
        plan.reset();
        // The workbook was read and dropped on other threads, whose heaps
        // keep its pages: they go back to the system before the list is
        // read again, or the list would come on top of them.
        platform::releaseFreeMemory();
        if (!self)
            co_return summary;

        co_await self->fetchProductsTask();
        if (!self)
            co_return summary;
        // New categories were made with the products.
        if (CategoryController* categories = self->categoryController())
            co_await categories->fetchCategoriesTask();
        refresh::refreshAfter(refresh::Write::ProductsImported);

        if (!self)
            co_return summary;
        if (summary.added > 0 || summary.updated > 0 || summary.skipped > 0 || summary.refused > 0) {
            QString message =
                QStringLiteral("تم إضافة %1 منتج جديد، وتحديث %2 منتج موجود.").arg(summary.added).arg(summary.updated);
            if (summary.skipped >= 1)
                message += QStringLiteral("\nتم تخطي %1 صف بسبب عدم اكتمال البيانات.").arg(summary.skipped);
            message += refusedText;
            emit self->successDialogRequested(message, QStringLiteral("تم الاستيراد بنجاح"));
        } else {
            notices::warningTint(QStringLiteral("لم يتم العثور على أي منتجات صالحة للاستيراد في الملف المختار."));
        }
    } catch (...) {
        // Whatever went wrong, the screen is told and stops waiting.
        summary.error = errorText(std::current_exception());
        fileFailed(summary.error, false);
    }
    if (self)
        self->adjustLoading(-1);
    co_return summary;
}

// ---- stock-count report -----------------------------------------------------------------------------

void InventoryController::printReport()
{
    showReportColumns(storedReportColumns());
    emit reportChooserRequested();
}

QStringList InventoryController::storedReportColumns() const
{
    QStringList choice = pdf::defaultInventoryColumns();
    const QJsonValue stored = store().value(kPrintColumnsKey);
    if (stored.isArray()) {
        choice.clear();
        for (const QJsonValue& v : stored.toArray()) {
            if (v.isString() && !choice.contains(v.toString()))
                choice.append(v.toString());
        }
    }
    if (!choice.contains(QStringLiteral("name")))
        choice.append(QStringLiteral("name"));
    return choice;
}

void InventoryController::showReportColumns(const QStringList& columns)
{
    m_reportColumns = columns;
    emit reportColumnsChanged();
}

void InventoryController::toggleReportColumn(const QString& key)
{
    if (key == QLatin1String("name"))
        return;
    if (m_reportColumns.contains(key))
        m_reportColumns.removeAll(key);
    else
        m_reportColumns.append(key);
    emit reportColumnsChanged();
}

void InventoryController::printChosenReport()
{
    runAction(printChosenReportTask(), lcInventory, QStringLiteral("printChosenReport"));
}

QCoro::Task<bool> InventoryController::printChosenReportTask()
{
    QPointer<InventoryController> self(this);
    const QStringList columns = m_reportColumns;
    // The report prints the columns chosen, kept or not for the next one.
    keepChoice(store(), QStringLiteral("أعمدة تقرير الجرد"), {{kPrintColumnsKey, QJsonArray::fromStringList(columns)}},
               this, [this] { showReportColumns(storedReportColumns()); });
    const QList<ProductModel> products = m_products ? m_products->toList() : QList<ProductModel>{};
    QHash<qint64, QString> supplierNames;
    if (DatabaseService* db = database()) {
        const QList<PersonModel> suppliers = co_await db->getPersons(codes::kSupplier);
        for (const PersonModel& s : suppliers) {
            if (s.id)
                supplierNames.insert(*s.id, s.name);
        }
    }
    if (!self)
        co_return false;
    PdfService* pdfService = ServiceRegistry::instance().findOrNull<PdfService>();
    if (!pdfService) {
        qCDebug(lcInventory).noquote() << "Error printing inventory report: no document service";
        co_return false;
    }
    const PdfResult result = generateInventoryReport(*pdfService, products, columns, supplierNames);
    if (!result.ok()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error printing inventory report: %1").arg(result.error);
        notices::failure(QStringLiteral("فشل في طباعة التقرير: ") + result.error);
        co_return false;
    }
    co_return true;
}

} // namespace mervato
