/*
 * Builds, edits and saves one supplier's purchase invoice. The sheet's model takes the shared
 * catalogue list, indexes and filters it into product rows, and copies chosen products into the
 * cart, where a line's `stock` holds the quantity bought. Totals are worked out from the cart and
 * the form's fields on each read, and saving turns the lines into purchase items, writes them,
 * then clears the form. An edit fills the same cart and form from a stored purchase; the editing
 * id alone decides whether a save records a new purchase or rewrites that one. Tasks that touch
 * the model after a wait do so through a QPointer tested first, since the sheet can close
 * meanwhile.
 */
#include "new_purchase_sheet_model.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "core/utils/plain_decimal.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/common/text_suggestions.h"
#include "services/data/ops_edits.h"
#include "services/data/ops_vault.h"
#include "services/database/database_service.h"

#include <QColor>
#include <QDebug>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mervato {

namespace {

const QString kNoticeTitle = QStringLiteral("تنبيه");
// Stands in for the unit name of a sub-unit line that has none. The cart's unit role and
// purchaseLineOf() both use it, so the name shown is the name stored.
const QString kLargeUnit = QStringLiteral("وحدة كبرى");
// Why a stored purchase is not opened, or not saved, as an edit.
const QString kEditRefusedGone = QStringLiteral("هذه الفاتورة لم تعد متاحة للتعديل");
const QString kEditRefusedReturned = QStringLiteral("لا يمكن تعديل فاتورة أُرجعت أو أُرجع منها أصناف");

// Red text on light red, and orange on light orange.
void showError(const QString& message)
{
    notices::errorTint(message);
}
void showWarning(const QString& message)
{
    notices::warningTint(message);
}

// A number the sheet typed: none when not finite.
std::optional<double> finite(double value)
{
    // NaN and the infinities become none, so each caller picks its own fallback: the product's
    // price in addProductToCart(), 0 in setPaidAmount() and setDiscountValue().
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Text of blanks only counts as none, so an optional field is stored as absent and not as an empty
// text.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The number a saved purchase is announced by: its invoice number, else its id. Without an invoice
// number, id 57 gives "57"; 0 appears only when there is no id either.
QString numberTextOf(const PurchaseModel& purchase)
{
    return purchase.invoiceNumber ? *purchase.invoiceNumber : QString::number(purchase.id.value_or(0));
}

} // namespace

// ---- product list ------------------------------------------------------------------------------

PurchaseProductListModel::PurchaseProductListModel(QObject* parent)
    : RowListModel(parent)
{
}

// `rows` holds positions in `source` in the order shown, so the two must come from the same list.
// The shared pointer keeps that list alive while its rows are on screen.
void PurchaseProductListModel::setContent(std::shared_ptr<const ProductList> source, std::vector<int> rows)
{
    update(m_rows, std::move(source), std::move(rows));
}

QVariant PurchaseProductListModel::data(const QModelIndex& index, int role) const
{
    // Must stay ahead of the dereference below: refilter() sets a null source while no products
    // are loaded.
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const ProductList& list = *m_rows.source;
    // Turns the row shown into the position in the whole list: with rows {4, 9}, row 1 reads
    // product 9.
    const int i = m_rows.position(index.row());
    switch (role) {
    case ProductRole: return QVariant::fromValue(list.at(i));
    case NameRole:
    case Qt::DisplayRole: return list.name(i).toString();
    case CategoryRole: return list.category(i);
    case CostPriceRole: return list.costPrice(i);
    case BarcodeRole: return list.barcode(i).toString();
    default: return {};
    }
}

QHash<int, QByteArray> PurchaseProductListModel::roleNames() const
{
    // QML delegates read the rows by these names, so renaming one breaks its bindings without a
    // compile error.
    return {{ProductRole, "product"},
            {NameRole, "name"},
            {CategoryRole, "category"},
            {CostPriceRole, "costPrice"},
            {BarcodeRole, "barcode"}};
}

// ---- cart ------------------------------------------------------------------------------------------

PurchaseCartModel::PurchaseCartModel(QObject* parent)
    : RowListModel(parent)
{
}

// Adds at the end and does not merge: the same product bought twice gives two lines.
// startEditingPurchaseTask() relies on the new line being the last one.
void PurchaseCartModel::append(const ProductModel& line)
{
    // The old count is the new line's row: with 3 lines the insert is announced as row 3. Qt
    // requires the announcement before the data changes.
    const int row = count();
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    emit countChanged();
    emit linesChanged();
}

// A row outside the cart is ignored without a signal. Otherwise both signals go out, as the length
// and the totals change.
void PurchaseCartModel::removeAt(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    emit countChanged();
    emit linesChanged();
}

void PurchaseCartModel::replaceAt(int row, const ProductModel& line)
{
    if (row < 0 || row >= count())
        return;
    m_lines[row] = line;
    // Naming no roles tells the views that all of them may have changed. That is needed because
    // one edited field can move others: a new quantity also changes its text and the line total.
    emit dataChanged(index(row), index(row));
    emit linesChanged();
}

void PurchaseCartModel::clear()
{
    setLines({});
}

// Swaps all lines in one model reset. countChanged goes out only when the length differs, but
// linesChanged goes out regardless, since the same number of lines can carry other figures.
void PurchaseCartModel::setLines(QList<ProductModel> lines)
{
    const int before = count();
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
    if (before != count())
        emit countChanged();
    emit linesChanged();
}

QVariant PurchaseCartModel::data(const QModelIndex& index, int role) const
{
    // A valid QModelIndex has a row of 0 or more, so only the upper bound is tested.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ProductModel& line = at(index.row());
    switch (role) {
    case LineRole: return QVariant::fromValue(line);
    case NameRole:
    case Qt::DisplayRole: return line.name;
    // In the cart `stock` is the quantity bought, not what is on the shelf.
    case QuantityRole: return line.stock;
    case QuantityTextRole: return formatPlainDecimal(line.stock);
    case CostPriceRole: return line.costPrice;
    case PriceRole: return line.price;
    case PriceHalfWholesaleRole: return line.priceHalfWholesale;
    case PriceWholesaleRole: return line.priceWholesale;
    // Cost times quantity, as in subtotal(): 12.5 × 4 gives 50. The sale prices play no part.
    case LineTotalRole: return line.costPrice * line.stock;
    // A line counted in the sub-unit shows that unit's name, others the main unit or an empty
    // text.
    case UnitRole: return line.isSubUnit ? line.subUnitName.value_or(kLargeUnit) : line.unit.value_or(QString());
    default: return {};
    }
}

QHash<int, QByteArray> PurchaseCartModel::roleNames() const
{
    return {{LineRole, "line"},
            {NameRole, "name"},
            {QuantityRole, "quantity"},
            {QuantityTextRole, "quantityText"},
            {CostPriceRole, "costPrice"},
            {PriceRole, "price"},
            {PriceHalfWholesaleRole, "priceHalfWholesale"},
            {PriceWholesaleRole, "priceWholesale"},
            {LineTotalRole, "lineTotal"},
            {UnitRole, "unit"}};
}

// ---- the sheet's model ---------------------------------------------------------------------------------

NewPurchaseSheetModel::NewPurchaseSheetModel(PersonModel supplier, QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_supplier(std::move(supplier))
{
    // Any change of the lines makes the bound totals be read again. They are not cached, so this
    // signal is all that keeps them current on screen.
    connect(&m_cart, &PurchaseCartModel::linesChanged, this, &NewPurchaseSheetModel::totalsChanged);
}

NewPurchaseSheetModel::~NewPurchaseSheetModel() = default;

// Looks in the registry again when the service was not there at construction or has gone since.
// The result can still be null, so the tasks test it before use.
DatabaseService* NewPurchaseSheetModel::database() const
{
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

// Lines already in the cart keep the supplierId they were added with; the purchase header takes
// the supplier set at the time of the save.
void NewPurchaseSheetModel::setSupplier(const PersonModel& supplier)
{
    m_supplier = supplier;
    emit supplierChanged();
}

QString NewPurchaseSheetModel::title() const
{
    return QStringLiteral("إنشاء فاتورة: ") + m_supplier.name;
}

// A count instead of a flag, so that of two overlapping fetches the first to end does not switch
// isLoading off. The signal goes out only when adjust() reports a change.
void NewPurchaseSheetModel::setLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

// ---- products ----------------------------------------------------------------------------------------------

const ProductList& NewPurchaseSheetModel::allProducts() const
{
    // Gives the returned reference something that outlives the call while no list has been taken
    // yet.
    static const ProductList none;
    return m_allProducts ? *m_allProducts : none;
}

void NewPurchaseSheetModel::fetchProducts()
{
    runAction(fetchProductsTask(), lcPurchases, QStringLiteral("fetchProducts"));
}

// With `whole` the catalogue is read again; without it the catalogue is only made sure to be
// loaded. Does nothing when the data service or its catalogue is not there.
QCoro::Task<> NewPurchaseSheetModel::fetchProductsTask(bool whole)
{
    QPointer<NewPurchaseSheetModel> self(this);
    QPointer<DatabaseService> db(database());
    QPointer<ProductCatalogue> catalogue = ProductCatalogue::of(db);
    if (!db || !catalogue)
        co_return;
    // Connects once per catalogue. Without this test each fetch would add another pair of handlers
    // and every change would be handled several times.
    if (m_catalogue != catalogue) {
        // The program's one list: a new one (read again, texts changed) or
        // values changed in place show here too.
        m_catalogue = catalogue;
        connect(catalogue, &ProductCatalogue::replaced, this, &NewPurchaseSheetModel::takeCatalogueList);
        // Positions and texts stay as they are here, so the index and the shown rows are only told
        // which positions changed; no list is rebuilt and the search is not run again.
        connect(catalogue, &ProductCatalogue::valuesChanged, this, [this](const std::vector<int>& positions) {
            m_index.valuesChanged(positions);
            m_filtered.valuesChanged(positions);
            emit allProductsChanged();
        });
    }
    // Raised only after the early return above, which would otherwise leave the count up.
    setLoading(+1);
    // Both reads are started before the first co_await, so they can overlap instead of running one
    // after the other.
    auto categoriesRead = db->getCategories(codes::kCategoryProduct);
    QCoro::Task<> productsRead = whole ? catalogue->reload() : catalogue->ensureLoaded();
    co_await std::move(productsRead);
    if (!self)
        co_return;
    const QList<CategoryModel> categories = co_await std::move(categoriesRead);
    if (!self)
        co_return;
    QStringList categoryNames;
    for (const CategoryModel& c : categories)
        categoryNames.append(c.name);
    // Replaces the whole list, so a category that addSuggestions() had appended stays only if the
    // service returned it too.
    self->m_categorySuggestions = categoryNames;
    // The catalogue's `replaced` signal may already have delivered this list during the wait.
    // Comparing the pointers avoids rebuilding the index twice; then only the categories are new,
    // and suggestionsChanged is enough.
    if (self->m_allProducts != catalogue->products())
        self->takeCatalogueList();
    else
        emit self->suggestionsChanged();
    self->setLoading(-1);
}

// Holds the catalogue's list and rebuilds the index and suggestions from that same list, because
// the index answers with positions in it. With no list to take, the present one stays.
void NewPurchaseSheetModel::takeCatalogueList()
{
    if (!m_catalogue || !m_catalogue->products())
        return;
    const ProductCatalogue::List list = m_catalogue->products();
    // Has to be read before the assignment below, after which it would always be false.
    const bool firstLoad = !m_allProducts;
    m_allProducts = list;
    m_index.rebuild(list);
    // Distinct names and units in list order; categories as stored.
    m_suggestions.rebuild(list, true);
    // A sheet opened before the first load shows the products once they are
    // read; later lists show once the search changes (or the sheet opens
    // again).
    if (firstLoad)
        refilter();
    emit allProductsChanged();
    emit suggestionsChanged();
}

// Prepares the sheet for opening: all products shown, the date set to now. The cart and the
// payment fields are left alone, so a cart loaded for an edit survives it.
void NewPurchaseSheetModel::beginSheet()
{
    // The supplier's page loads the products when it opens; a sheet opened
    // before any load starts one (the list fills when it ends).
    if (!m_allProducts && !m_loading.busy())
        runAction(fetchProductsTask(false), lcPurchases, QStringLiteral("fetchProducts"));
    // Cleared directly and not through setSearchController(), which would filter once here and
    // again at the refilter() below.
    if (!m_searchController.isEmpty()) {
        m_searchController.clear();
        emit searchControllerChanged();
    }
    refilter();
    setInvoiceDate(QDateTime::currentDateTime());
    // Writes the field's text from the value: 0 gives an empty field, 15 gives its edit text.
    // clearCart() and the edit hand-off set only the value, so this is where the text catches up;
    // savePurchaseInvoice() checks that text.
    setDiscountController(m_discountValue > 0 ? SmartFormatter::formatEdit(m_discountValue) : QString());
}

void NewPurchaseSheetModel::setSearchController(const QString& text)
{
    if (text == m_searchController)
        return;
    m_searchController = text;
    emit searchControllerChanged();
    refilter();
}

void NewPurchaseSheetModel::refilter()
{
    // Before the first load the rows are emptied; takeCatalogueList() calls this again once a
    // first list is there.
    if (!m_allProducts) {
        m_filtered.setContent(nullptr, {});
        return;
    }
    // An empty search gives every product in loaded order.
    m_filtered.setContent(m_allProducts,
                          m_index.filter(std::nullopt, m_searchController, ProductIndex::Sort::Loaded, true));
}

QStringList NewPurchaseSheetModel::matchingNames(const QString& text, int limit) const
{
    return m_suggestions.matchingNames(text, limit);
}

// Matches without regard to letter case or outer blanks, so "  Tea " finds "tea". The first match
// in list order wins. The scan goes over the whole list, and the result is a copy.
std::optional<ProductModel> NewPurchaseSheetModel::productByName(const QString& name) const
{
    const QString wanted = name.trimmed().toLower();
    const ProductList& list = allProducts();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.name(i).trimmed().toString().toLower() == wanted)
            return list.at(i);
    }
    return std::nullopt;
}

// A QVariant holding nullptr reaches QML as null; an empty QVariant would arrive as undefined.
QVariant NewPurchaseSheetModel::findProductByName(const QString& name) const
{
    const auto found = productByName(name);
    return found ? QVariant::fromValue(*found) : QVariant::fromValue(nullptr);
}

// Lets a product just put in the cart appear in the suggestions without a new read. Each text is
// added only when not yet there, and one signal covers up to three additions.
void NewPurchaseSheetModel::addSuggestions(const ProductModel& product)
{
    bool changed = false;
    if (product.unit && !product.unit->isEmpty() && !m_suggestions.units().contains(*product.unit)) {
        m_suggestions.addUnit(*product.unit);
        changed = true;
    }
    if (!m_categorySuggestions.contains(product.category)) {
        m_categorySuggestions.append(product.category);
        changed = true;
    }
    if (!m_suggestions.containsName(product.name)) {
        m_suggestions.addName(product.name);
        changed = true;
    }
    if (changed)
        emit suggestionsChanged();
}

// ---- cart ---------------------------------------------------------------------------------------------------

bool NewPurchaseSheetModel::addProductToCart(const ProductModel& product, double quantity, double costPrice,
                                             double price, double priceHalfWholesale, double priceWholesale)
{
    // A quantity that is not finite counts as 1, while a finite one of 0 or less is refused: NaN
    // adds one piece, 0 only shows the warning.
    const double wanted = finite(quantity).value_or(1.0);
    if (wanted <= 0) {
        showWarning(QStringLiteral("يرجى إدخال كمية صحيحة"));
        return false;
    }
    // Works on a copy, so the catalogue's product keeps its own stock and prices.
    ProductModel line = product;
    line.stock = wanted;
    // Only a value that is not finite falls back to the product's own figure; an entered 0 is kept
    // as 0. The three sale prices below follow the same rule.
    line.costPrice = finite(costPrice).value_or(product.costPrice);
    line.price = finite(price).value_or(product.price);
    line.priceHalfWholesale = finite(priceHalfWholesale).value_or(product.priceHalfWholesale);
    line.priceWholesale = finite(priceWholesale).value_or(product.priceWholesale);
    line.supplierId = m_supplier.id;
    // Goods added here are counted in the main unit, so purchaseLineOf() stores the product's unit
    // and sets no conversion factor.
    line.isSubUnit = false;
    m_cart.append(line);
    return true;
}

// The way in for a product just saved and for the lines of an edited purchase. Unlike
// addProductToCart() it takes the quantity as given and keeps the product's prices and sub-unit
// flag; the edit hand-off then corrects those on the line.
void NewPurchaseSheetModel::addToCart(const ProductModel& product, double quantity)
{
    ProductModel line = product;
    line.stock = quantity;
    line.supplierId = m_supplier.id;
    line.updatedAt = QDateTime::currentDateTime();
    line.isDeleted = false;
    m_cart.append(line);
    addSuggestions(product);
}

void NewPurchaseSheetModel::removeFromCart(int index)
{
    m_cart.removeAt(index);
}

// The one path behind the line setters; `field` is a member pointer naming the figure to change.
// Returns false and leaves the line as it was for a row outside the cart, a value that is not
// finite, or one below the limit.
bool NewPurchaseSheetModel::changeLine(int index, double value, double minimum, bool strictlyAbove,
                                       double ProductModel::*field)
{
    if (index < 0 || index >= m_cart.count() || !std::isfinite(value))
        return false;
    // With a minimum of 0, quantity 0 is refused (0 <= 0) but price 0 is accepted (0 < 0 is
    // false).
    if (strictlyAbove ? value <= minimum : value < minimum)
        return false;
    // Changed on a copy and put back through replaceAt(), so that the signals which refresh the
    // row and the totals go out.
    ProductModel line = m_cart.at(index);
    line.*field = value;
    m_cart.replaceAt(index, line);
    return true;
}

// Zero is refused, not taken as a removal; a line leaves the cart through removeFromCart().
bool NewPurchaseSheetModel::setLineQuantity(int index, double quantity)
{
    return changeLine(index, quantity, 0, true, &ProductModel::stock);
}

bool NewPurchaseSheetModel::setLineCostPrice(int index, double costPrice)
{
    return changeLine(index, costPrice, 0, false, &ProductModel::costPrice);
}

// A sale price is stored with the purchase but does not move the invoice total, which counts cost
// only.
bool NewPurchaseSheetModel::setLinePrice(int index, double price)
{
    return changeLine(index, price, 0, false, &ProductModel::price);
}

bool NewPurchaseSheetModel::setLinePriceHalfWholesale(int index, double price)
{
    return changeLine(index, price, 0, false, &ProductModel::priceHalfWholesale);
}

bool NewPurchaseSheetModel::setLinePriceWholesale(int index, double price)
{
    return changeLine(index, price, 0, false, &ProductModel::priceWholesale);
}

// Returns the form to a new, unsaved purchase. It also drops the editing id, so whoever loads a
// purchase for editing must set that id after this call. The supplier, the invoice date and the
// discount's text are not touched.
void NewPurchaseSheetModel::clearCart()
{
    m_cart.clear();
    setDiscountValue(0);
    setPercentDiscount(false);
    setPaymentType(std::nullopt);
    setPaidAmount(0);
    setPaidAmountController(QString());
    setInvoiceNumberController(QString());
    setNotesController(QString());
    setPaymentMethodController(kDefaultMethod);
    setPaymentMethod(kDefaultMethod);
    setEditingPurchaseId(std::nullopt);
}

// ---- totals -------------------------------------------------------------------------------------------------

double NewPurchaseSheetModel::subtotal() const
{
    double sum = 0;
    for (const ProductModel& line : m_cart.lines())
        sum += line.costPrice * line.stock;
    return sum;
}

// The same value is read as a percentage or as an amount: 10 on a subtotal of 200 is 20 as a
// percentage and 10 as an amount. It is not capped here.
double NewPurchaseSheetModel::totalDiscount() const
{
    return m_isPercentDiscount ? subtotal() * m_discountValue / 100.0 : m_discountValue;
}

// A discount above the subtotal gives 0, not a negative total: 100 with a discount of 130 nets 0.
double NewPurchaseSheetModel::netTotal() const
{
    return std::max(subtotal() - totalDiscount(), 0.0);
}

// What is still owed, never below 0: a net of 80 with 100 paid leaves 0.
double NewPurchaseSheetModel::remainingAmount() const
{
    return std::max(netTotal() - m_paidAmount, 0.0);
}

// ---- checkout ------------------------------------------------------------------------------------------------

void NewPurchaseSheetModel::setInvoiceDate(const QDateTime& date)
{
    // An unchanged value emits nothing, which keeps a field bound both ways from echoing its own
    // change. The other setters of this form follow the same pattern.
    if (date == m_invoiceDate)
        return;
    m_invoiceDate = date;
    emit invoiceDateChanged();
}

// Stores the first moment of the chosen day in local time, so the time of day set by beginSheet()
// is dropped. An invalid day leaves the date as it is.
void NewPurchaseSheetModel::pickInvoiceDay(const QDate& day)
{
    if (day.isValid())
        setInvoiceDate(day.startOfDay());
}

void NewPurchaseSheetModel::setInvoiceNumberController(const QString& text)
{
    if (text == m_invoiceNumberController)
        return;
    m_invoiceNumberController = text;
    emit invoiceNumberControllerChanged();
}

// None means that no type has been chosen yet; savePurchaseInvoice() refuses to go on until there
// is one.
void NewPurchaseSheetModel::setPaymentType(const std::optional<QString>& type)
{
    if (type == m_paymentType)
        return;
    m_paymentType = type;
    emit paymentTypeChanged();
}

QVariant NewPurchaseSheetModel::qmlPaymentType() const
{
    return m_paymentType ? QVariant(*m_paymentType) : QVariant::fromValue(nullptr);
}

// Null, undefined and an empty text from QML all mean that no type is chosen.
void NewPurchaseSheetModel::setQmlPaymentType(const QVariant& type)
{
    const QString code = type.isNull() ? QString() : type.toString();
    setPaymentType(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

// Holds only the typed text; it is not parsed here. The amount used in the sums arrives through
// setPaidAmount(), and the save checks this text separately.
void NewPurchaseSheetModel::setPaidAmountController(const QString& text)
{
    if (text == m_paidAmountController)
        return;
    m_paidAmountController = text;
    emit paidAmountControllerChanged();
}

void NewPurchaseSheetModel::setPaidAmount(double amount)
{
    // A value that is not finite counts as 0, which keeps NaN out of the remaining amount and the
    // stored header.
    const double value = finite(amount).value_or(0.0);
    if (value == m_paidAmount)
        return;
    m_paidAmount = value;
    emit paidAmountChanged();
    emit totalsChanged();
}

void NewPurchaseSheetModel::setPaymentMethod(const QString& method)
{
    if (method == m_paymentMethod)
        return;
    m_paymentMethod = method;
    emit paymentMethodChanged();
}

void NewPurchaseSheetModel::setPaymentMethodController(const QString& text)
{
    if (text == m_paymentMethodController)
        return;
    m_paymentMethodController = text;
    emit paymentMethodControllerChanged();
}

// Choosing the "other" method empties the field so that a name can be typed. If it stays empty,
// the save falls back to the chosen method and stores "other" itself.
void NewPurchaseSheetModel::choosePaymentMethod(const QString& method)
{
    setPaymentMethod(method);
    setPaymentMethodController(method == kOtherMethod ? QString() : method);
}

void NewPurchaseSheetModel::setDiscountController(const QString& text)
{
    if (text == m_discountController)
        return;
    m_discountController = text;
    emit discountControllerChanged();
}

void NewPurchaseSheetModel::setDiscountValue(double value)
{
    const double v = finite(value).value_or(0.0);
    if (v == m_discountValue)
        return;
    m_discountValue = v;
    emit discountChanged();
    emit totalsChanged();
}

// The number stays and only its meaning changes: 10 turns from an amount of 10 into 10 percent, so
// the totals have to be read again.
void NewPurchaseSheetModel::setPercentDiscount(bool percent)
{
    if (percent == m_isPercentDiscount)
        return;
    m_isPercentDiscount = percent;
    emit discountChanged();
    emit totalsChanged();
}

void NewPurchaseSheetModel::setNotesController(const QString& text)
{
    if (text == m_notesController)
        return;
    m_notesController = text;
    emit notesControllerChanged();
}

// Joins notes with " - " and skips one the text already contains: adding A, then B, then A again
// leaves "A - B". The test looks for the text anywhere, so a note that is part of a longer one is
// skipped too.
void NewPurchaseSheetModel::addQuickNote(const QString& note)
{
    const QString notes = m_notesController.trimmed();
    if (notes.isEmpty())
        setNotesController(note);
    else if (!notes.contains(note))
        setNotesController(notes + QStringLiteral(" - ") + note);
}

// These texts are both the labels and the values stored with a purchase, and choosePaymentMethod()
// recognises the last one by comparing its text.
QStringList NewPurchaseSheetModel::paymentMethods()
{
    return {kDefaultMethod,
            QStringLiteral("تحويل بنكي"),
            QStringLiteral("محفظة إلكترونية"),
            QStringLiteral("بطاقة / شبكة"),
            QStringLiteral("شيك"),
            kOtherMethod};
}

QStringList NewPurchaseSheetModel::quickNotes()
{
    return {QStringLiteral("شامل الضمان"), QStringLiteral("فاتورة ضريبية"), QStringLiteral("شامل مصاريف النقل"),
            QStringLiteral("تم الفحص والاستلام"), QStringLiteral("سداد آجل متفق عليه")};
}

void NewPurchaseSheetModel::setSaving(bool on)
{
    if (on == m_isSaving)
        return;
    m_isSaving = on;
    emit isSavingChanged();
}

void NewPurchaseSheetModel::setEditingPurchaseId(std::optional<qint64> id)
{
    if (id == m_editingPurchaseId)
        return;
    m_editingPurchaseId = id;
    emit editingPurchaseIdChanged();
}

QVariant NewPurchaseSheetModel::qmlEditingPurchaseId() const
{
    return m_editingPurchaseId ? QVariant::fromValue(*m_editingPurchaseId) : QVariant::fromValue(nullptr);
}

// ---- save ------------------------------------------------------------------------------------------------------

PurchaseItemModel NewPurchaseSheetModel::purchaseLineOf(const ProductModel& line) const
{
    PurchaseItemModel item;
    item.productName = line.name;
    item.costPrice = line.costPrice;
    item.salePrice = line.price;
    // The cart line's `stock` becomes the quantity bought.
    item.quantity = line.stock;
    item.category = line.category;
    // A sub-unit line stores the sub-unit's name as its unit. startEditingPurchaseTask() reverses
    // this by putting the stored unit back into subUnitName.
    item.unit = line.isSubUnit ? std::optional<QString>(line.subUnitName.value_or(kLargeUnit)) : line.unit;
    item.barcode = line.barcode;
    item.isSubUnit = line.isSubUnit;
    // A line loaded from a stored purchase carries the factor it was
    // stored with (see startEditingPurchaseTask).
    if (line.isSubUnit)
        item.conversionFactor = line.unitFactor();
    item.salePriceWholesale = line.priceWholesale;
    item.salePriceHalfWholesale = line.priceHalfWholesale;
    return item;
}

void NewPurchaseSheetModel::save()
{
    runAction(savePurchaseInvoice(m_invoiceDate), lcPurchases, QStringLiteral("save"));
}

// Checks the form, writes the purchase, then refreshes and clears the sheet. Gives none for a
// refusal or a failure, and the stored header on success. The date is taken by value, so it stays
// fixed across the waits.
QCoro::Task<std::optional<PurchaseModel>> NewPurchaseSheetModel::savePurchaseInvoice(QDateTime date)
{
    if (m_cart.count() == 0) {
        showError(QStringLiteral("السلة فارغة"));
        co_return std::nullopt;
    }
    // A second save while the first still runs is dropped without a notice, so one cart is not
    // recorded twice.
    if (m_isSaving)
        co_return std::nullopt;
    if (!m_paymentType) {
        showWarning(QStringLiteral("يرجى اختيار نوع الدفع لإتمام العملية"));
        co_return std::nullopt;
    }
    // The discount and the amount paid as typed: a text that is no number,
    // or a number beyond the bound, is refused rather than taken as 0.
    QString refusal;
    // Only the refusal matters here; the figure used below is m_discountValue. An empty refusal
    // means the text passed.
    NumberReader::field(m_discountController, QStringLiteral("الخصم"), &refusal);
    // The amount paid is checked for a partial payment only, since the other types do not use the
    // typed figure.
    if (refusal.isEmpty() && *m_paymentType == codes::kPaymentPartial)
        NumberReader::field(m_paidAmountController, QStringLiteral("المبلغ المدفوع"), &refusal);
    if (!refusal.isEmpty()) {
        showWarning(refusal);
        co_return std::nullopt;
    }
    QPointer<NewPurchaseSheetModel> self(this);
    QPointer<DatabaseService> db(database());
    // Set only after every check that can refuse, so none of those returns leaves the sheet marked
    // as saving.
    setSaving(true);

    const QString type = *m_paymentType;
    const double net = netTotal();
    PurchaseModel header;
    header.date = date;
    header.total = net;
    // A percentage is stored as the amount it came to: 10% of 200 goes in as 20.
    header.discount = totalDiscount();
    // Cash counts as paid in full, partial takes the amount entered, anything else counts as
    // nothing paid. With a net of 500 and 200 entered, that is 500, 200 or 0.
    header.amountPaid = type == codes::kPaymentCash ? net : type == codes::kPaymentPartial ? m_paidAmount : 0.0;
    header.itemsCount = m_cart.count();
    header.invoiceNumber = trimmedOrNone(m_invoiceNumberController);
    header.supplierId = m_supplier.id;
    header.paymentType = type;
    header.notes = trimmedOrNone(m_notesController);
    // A credit purchase gets no payment method. Otherwise the typed text wins over the chosen
    // method.
    if (type != codes::kPaymentCredit)
        header.paymentMethod = trimmedOrNone(m_paymentMethodController).value_or(m_paymentMethod);
    header.isReturn = false;
    QList<PurchaseItemModel> items;
    QList<dataops::PurchaseLine> lines;
    // Both forms of the lines are made before the first wait, so changes to the cart during the
    // write do not reach it. A new purchase is written from the pairs, a rewrite from the items
    // alone.
    for (const ProductModel& line : m_cart.lines()) {
        items.append(purchaseLineOf(line));
        lines.append({items.last(), line});
    }
    // Kept as a copy because clearCart() resets the member before the success message below asks
    // for it.
    const std::optional<qint64> editing = m_editingPurchaseId;

    QString failure;
    // Refused writes are thrown like real errors, so that one place below logs, tells the user and
    // resets the saving flag.
    try {
        if (!db)
            throw std::runtime_error("the data service is not available");
        if (!editing) {
            auto write = db->recordPurchase(header, lines);
            const WriteResult<dataops::RecordedPurchase> recorded = co_await std::move(write);
            if (!recorded.isDone())
                throw std::runtime_error(recorded.text().toStdString());
            // Takes over the header as the write returned it; this is what purchaseSaved and the
            // caller receive.
            header = recorded.value().purchase;
        } else {
            header.id = *editing;
            header.updatedAt = QDateTime::currentDateTime();
            // Read again at save time and not kept from the opening, because the purchase can have
            // been deleted or had returns since. This fresh copy is also what the update receives
            // as the previous state.
            auto read = db->getPurchase(*editing);
            const std::optional<PurchaseModel> stored = co_await std::move(read);
            if (!stored || !db)
                throw std::runtime_error(dataops::edits::kPurchaseGone.toStdString());
            // Goods returned since it was opened: its figures no longer
            // match the lines (see startEditingPurchaseTask).
            auto linesRead = db->getPurchaseItems(*editing);
            const QList<PurchaseItemModel> storedLines = co_await std::move(linesRead);
            if (!db)
                throw std::runtime_error("the data service is not available");
            for (const PurchaseItemModel& l : storedLines) {
                if (l.returnedQuantity > 0 || stored->isReturn)
                    throw std::runtime_error(kEditRefusedReturned.toStdString());
            }
            auto write = db->performAtomicPurchaseUpdate(items, header, *stored);
            const WriteResult<void> rewritten = co_await std::move(write);
            if (!rewritten.isDone())
                throw std::runtime_error(rewritten.text().toStdString());
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Error saving purchase invoice: %1").arg(failure);
        showError(QStringLiteral("فشل في حفظ الفاتورة: ") + failure);
        // The cart and the form are left as they were, so the user can correct them and save
        // again.
        if (self)
            self->setSaving(false);
        co_return std::nullopt;
    }
    // The purchase is already stored, so the caller still gets it even though there is no sheet
    // left to refresh.
    if (!self)
        co_return header;

    // The balance the save rebuilt, read back for the account page.
    if (db && m_supplier.id) {
        auto read = db->getPerson(*m_supplier.id);
        std::optional<PersonModel> person;
        // A failure here is only logged: the purchase is stored, and reporting an error now would
        // invite a second save.
        try {
            person = co_await std::move(read);
        } catch (...) {
            qCDebug(lcPurchases).noquote()
                << QStringLiteral("Error reading supplier: %1").arg(errorText(std::current_exception()));
        }
        if (!self)
            co_return header;
        if (person) {
            // Only the balance is taken over; the supplier's other fields stay as the sheet was
            // given them.
            self->m_supplier.balance = person->balance;
            emit self->supplierChanged();
        }
    }
    // Not awaited, so the form clears and the messages go out without waiting for the product
    // list.
    self->fetchProducts();
    self->refreshAfterPurchaseSaved();
    self->clearCart();
    // Released only after the cart is empty, so a quick second save meets an empty cart and not
    // the lines just stored.
    self->setSaving(false);
    if (editing)
        emit self->successDialogRequested(QStringLiteral("تم تحديث فاتورة الشراء بنجاح"), QStringLiteral("نجاح"));
    // Sent last, when the form is already cleared. It carries the header because the sheet no
    // longer holds anything of the purchase.
    emit self->purchaseSaved(header, numberTextOf(header));
    co_return header;
}

void NewPurchaseSheetModel::refreshAfterPurchaseSaved()
{
    refresh::refreshAfter(refresh::Write::PurchaseSaved, m_supplier.id);
}

// ---- new product ------------------------------------------------------------------------------------------------

std::optional<ProductModel> NewPurchaseSheetModel::productFromForm(const ProductForm& form) const
{
    // Tested in this order, and only the first empty field is reported. The entries hold
    // references into `form`, so the table must not outlive this call.
    const struct {
        const QString& typed;
        const char* message;
    } required[] = {
        {form.name, "يرجى إدخال اسم المنتج"}, {form.category, "يرجى إدخال التصنيف"},
        {form.unit, "يرجى إدخال الوحدة"},     {form.costPrice, "يرجى إدخال سعر التكلفة"},
        {form.price, "يرجى إدخال سعر البيع"}, {form.quantity, "يرجى إدخال الكمية"},
    };
    for (const auto& field : required) {
        if (field.typed.trimmed().isEmpty()) {
            showWarning(QString::fromUtf8(field.message));
            return std::nullopt;
        }
    }
    if (const std::optional<QString> tooLong = names::refusal(form.name, names::kProductLabel)) {
        showWarning(*tooLong);
        return std::nullopt;
    }
    // The barcode is bounded as the name is.
    if (const std::optional<QString> tooLong = names::refusal(form.barcode, names::kBarcodeLabel)) {
        showWarning(*tooLong);
        return std::nullopt;
    }
    // A number field holding a text that is no number refuses the form (in
    // the form's order), rather than storing a 0 nobody typed.
    QString refusal;
    const std::optional<ProductForm::Numbers> numbers = form.numbers(QStringLiteral("الكمية"), &refusal);
    if (!numbers) {
        showWarning(refusal);
        return std::nullopt;
    }
    const std::optional<double>& cost = numbers->costPrice;
    const std::optional<double>& price = numbers->price;
    const std::optional<double>& halfWholesale = numbers->priceHalfWholesale;
    const std::optional<double>& wholesale = numbers->priceWholesale;
    const std::optional<double>& factor = numbers->conversionFactor;
    const std::optional<double>& quantity = numbers->quantity;
    const std::optional<double>& threshold = numbers->customAlertThreshold;
    ProductModel p;
    p.name = form.name.trimmed();
    p.category = form.category.trimmed();
    p.unit = form.unit.trimmed();
    // The sale price, cost and quantity are read without a test. That rests on the required-field
    // check having refused blanks and on numbers() having refused texts that are no number.
    p.price = *price;
    p.costPrice = *cost;
    // An empty price of the two other tiers is 0.
    p.priceWholesale = wholesale.value_or(0.0);
    p.priceHalfWholesale = halfWholesale.value_or(0.0);
    // Only carries the typed quantity to addNewProductManually(), which takes it out for the cart
    // line and writes the product with 0 instead.
    p.stock = *quantity;
    p.barcode = trimmedOrNone(form.barcode);
    p.subUnitName = trimmedOrNone(form.subUnitName);
    // A whole number of 1 or more; empty, a fraction, and 0 or below count as 1.
    p.conversionFactor = factor && *factor >= 1 && std::floor(*factor) == *factor ? qint64(*factor) : 1;
    p.expiryDate = form.expiry();
    p.customAlertThreshold = threshold;
    p.isDeleted = false;
    p.isSubUnit = false;
    p.subUnitPrice = 0;
    return p;
}

// Fills the form from the loaded product of that name, or gives a blank form when there is none.
ProductForm NewPurchaseSheetModel::formFromProduct(const QString& name) const
{
    const auto found = productByName(name);
    if (!found)
        return {};
    // The two other prices too, when above 0.
    const auto positive = [](double v) { return v > 0 ? SmartFormatter::formatEdit(v) : QString(); };
    ProductForm form = ProductForm::suggestedBy(*found, SmartFormatter::formatEdit);
    // A price of 0 shows as an empty field, and productFromForm() reads an empty one back as 0, so
    // the value survives the round trip.
    form.priceHalfWholesale = positive(found->priceHalfWholesale);
    form.priceWholesale = positive(found->priceWholesale);
    return form;
}

void NewPurchaseSheetModel::submitNewProduct(const ProductForm& form, bool updateExisting)
{
    // A refused form has already shown its own notice, so nothing more happens here.
    if (const auto product = productFromForm(form))
        runAction(addNewProductManually(*product, updateExisting), lcPurchases, QStringLiteral("submitNewProduct"));
}

// Stores the product, reads the list again and puts the stored product in the cart. When the name
// is taken and `updateExisting` is false, it only asks, through existingProductQuestion, and
// writes nothing; a call with true then updates the existing product.
QCoro::Task<std::optional<ProductModel>> NewPurchaseSheetModel::addNewProductManually(ProductModel product,
                                                                                      bool updateExisting)
{
    QPointer<NewPurchaseSheetModel> self(this);
    QPointer<DatabaseService> db(database());
    // Taken out before `stock` is set to 0 below; it becomes the quantity of the cart line.
    const double quantity = product.stock;
    if (const auto existing = productByName(product.name)) {
        if (!updateExisting) {
            emit existingProductQuestion(QStringLiteral("المنتج \"%1\" موجود بالفعل في النظام.\nهل تريد تحديث بياناته "
                                                        "وإضافته للفاتورة، أم تريد تغيير الاسم ليكون منتجاً جديداً؟")
                                             .arg(product.name));
            co_return std::nullopt;
        }
        // What the form does not carry stays as stored.
        product.id = existing->id;
        // productFromForm() leaves these fields unset or at defaults, so without the copies an
        // update would write those over the stored values.
        product.syncId = existing->syncId;
        product.imageUrl = existing->imageUrl;
        product.isSubUnit = existing->isSubUnit;
        product.subUnitPrice = existing->subUnitPrice;
    }
    // The stock is not the form's: a stored product keeps its own (the
    // data service reads it), a new one starts at 0; the save adds what is bought.
    product.stock = 0;
    product.supplierId = m_supplier.id;

    QString failure;
    try {
        if (!db)
            throw std::runtime_error("the data service is not available");
        auto write = db->saveProductKeepingStock(product);
        const WriteResult<void> written = co_await std::move(write);
        if (!written.isDone())
            failure = written.text();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Error adding product manually: %1").arg(failure);
        showError(QStringLiteral("فشل حفظ المنتج: ") + failure);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    // Awaited because the cart line is made from the product as stored, which can only be found by
    // name once the list has been read again.
    co_await self->fetchProductsTask();
    if (!self)
        co_return std::nullopt;
    const auto stored = self->productByName(product.name);
    if (!stored)
        co_return std::nullopt;
    self->addToCart(*stored, quantity);
    emit self->newProductAdded(*stored);
    co_return stored;
}

// ---- edit hand-off -----------------------------------------------------------------------------------------------

void NewPurchaseSheetModel::startEditingPurchase(const PurchaseModel& purchase)
{
    runAction(startEditingPurchaseTask(purchase), lcPurchases, QStringLiteral("startEditingPurchase"));
}

// Loads a stored purchase into the cart and form. Only the id of `purchase` is used; everything
// else is read fresh. The cart is cleared after all the checks and waits, so a refusal leaves what
// the user had there. Gives true once the sheet has been asked for.
QCoro::Task<bool> NewPurchaseSheetModel::startEditingPurchaseTask(PurchaseModel purchase)
{
    QPointer<NewPurchaseSheetModel> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !purchase.id)
        co_return false;
    QString failure;
    std::optional<PurchaseModel> stored;
    QList<PurchaseItemModel> lines;
    try {
        auto read = db->getPurchase(*purchase.id);
        stored = co_await std::move(read);
        // The lines are read only when the purchase was found and the service is still there;
        // otherwise the list stays empty and the checks below decide.
        if (stored && db) {
            auto linesRead = db->getPurchaseItems(*purchase.id);
            lines = co_await std::move(linesRead);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return false;
    if (!failure.isEmpty()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("Error loading purchase for edit: %1").arg(failure);
        showError(QStringLiteral("فشل في تحميل الفاتورة: ") + failure);
        co_return false;
    }
    // Only a live purchase without returns is edited: a return has moved
    // its total, payment and stock in ways the cart cannot show.
    if (!stored || stored->isDeleted) {
        showError(kEditRefusedGone);
        co_return false;
    }
    bool hasReturns = stored->isReturn;
    for (const PurchaseItemModel& line : lines)
        hasReturns = hasReturns || line.returnedQuantity > 0;
    if (hasReturns) {
        showError(kEditRefusedReturned);
        co_return false;
    }
    // The lines are matched against the loaded products, so an empty list is read first; otherwise
    // every line would be built from its stored texts alone.
    if (self->allProducts().isEmpty())
        co_await self->fetchProductsTask();
    if (!self)
        co_return false;

    // Has to come before the fields are filled: it resets all of them, the editing id included.
    self->clearCart();
    self->setEditingPurchaseId(stored->id);
    self->setInvoiceNumberController(stored->invoiceNumber.value_or(QString()));
    for (const PurchaseItemModel& line : lines) {
        ProductModel product;
        const ProductList& products = self->allProducts();
        // Looks for exactly the stored name, letter case included, unlike productByName().
        // Reaching the end of the list means no loaded product matches.
        qsizetype found = 0;
        while (found < products.size() && products.name(found) != line.productName)
            ++found;
        if (found < products.size()) {
            product = products.at(found);
        } else {
            // The product was renamed or is no longer listed, so the line is rebuilt from what the
            // purchase itself stored.
            product.name = line.productName;
            product.category = line.category.value_or(QStringLiteral("عام"));
            product.unit = line.unit;
            product.barcode = line.barcode;
        }
        self->addToCart(product, line.quantity);
        // The line as it was bought: cost, prices, and the unit it was
        // counted in (its flag and its factor as stored).
        ProductModel cartLine = self->m_cart.at(self->m_cart.count() - 1);
        cartLine.costPrice = line.costPrice;
        cartLine.price = line.salePrice;
        cartLine.priceWholesale = line.salePriceWholesale;
        cartLine.priceHalfWholesale = line.salePriceHalfWholesale;
        cartLine.isSubUnit = line.isSubUnit;
        if (line.isSubUnit) {
            // The stored factor replaces the product's present one: a line bought at 12 to the
            // unit stays at 12 even if the product now says 24.
            cartLine.conversionFactor = line.unitFactor();
            // Without a stored unit the product's own sub-unit name stays.
            if (line.unit)
                cartLine.subUnitName = line.unit;
        }
        self->m_cart.replaceAt(self->m_cart.count() - 1, cartLine);
    }
    self->setPaymentType(stored->paymentType);
    self->setDiscountValue(stored->discount);
    // The stored discount is an amount even when it was entered as a percentage, since the save
    // writes totalDiscount(). Leaving the percentage mode on would apply it wrongly.
    self->setPercentDiscount(false);
    // Only a partial payment needs its figure back. The others stay at the 0 that clearCart() set,
    // as the save works out their paid amount from the type.
    if (stored->paymentType == codes::kPaymentPartial) {
        self->setPaidAmount(stored->amountPaid);
        // The text is filled as well because the save checks the text, not only the number.
        self->setPaidAmountController(SmartFormatter::formatEdit(stored->amountPaid));
    }
    self->setNotesController(stored->notes.value_or(QString()));
    const QString method =
        stored->paymentMethod && !stored->paymentMethod->isEmpty() ? *stored->paymentMethod : kDefaultMethod;
    // Text and choice both get the stored name, so a method typed by hand comes back even though
    // paymentMethods() does not list it.
    self->setPaymentMethodController(method);
    self->setPaymentMethod(method);
    // Sent last, so that the sheet opens on a complete form.
    emit self->sheetRequested();
    co_return true;
}

// ---- documents after a save ------------------------------------------------------------------------------------

void NewPurchaseSheetModel::sharePurchaseInvoicePdf(const PurchaseModel& purchase)
{
    runAction(documentTask(purchase, Document::Share), lcPurchases, QStringLiteral("sharePurchaseInvoicePdf"));
}

void NewPurchaseSheetModel::printPurchaseInvoice(const PurchaseModel& purchase)
{
    runAction(documentTask(purchase, Document::A4), lcPurchases, QStringLiteral("printPurchaseInvoice"));
}

void NewPurchaseSheetModel::printThermalPurchaseInvoice(const PurchaseModel& purchase)
{
    runAction(documentTask(purchase, Document::Thermal), lcPurchases, QStringLiteral("printThermalPurchaseInvoice"));
}

// Reads the purchase's lines and has the shared document code make the file or print. It uses only
// locals after the wait, so it needs no check that the model still exists. Gives true when the
// document was made; any failure ends in one notice.
QCoro::Task<bool> NewPurchaseSheetModel::documentTask(PurchaseModel purchase, Document kind)
{
    QPointer<DatabaseService> db(database());
    // The supplier as now, its balance just rebuilt by the save: the
    // documents print the balance before the invoice from it. Taken before
    // the read, so that the document asked for is made even when this model
    // goes meanwhile (the dialog after a save closes for the A4 preview).
    const PersonModel supplier = m_supplier;
    QString failure;
    try {
        if (!db || !purchase.id)
            throw std::runtime_error(db ? "the purchase has no id" : "the data service is not available");
        auto read = db->getPurchaseItems(*purchase.id);
        const QList<PurchaseItemModel> lines = co_await std::move(read);
        QCoro::Task<std::optional<QString>> produced =
            PurchasesController::produceDocument(kind, lines, purchase, supplier, std::nullopt);
        const std::optional<QString> error = co_await produced;
        // A returned text is the error message, none means success. Throwing it sends it through
        // the same notice as a failed read.
        if (error)
            throw std::runtime_error(error->toStdString());
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Indexed by the numeric value of `kind`, so the order must follow the Document enum: share,
    // A4, thermal. Reordering the enum would pair a failure with the wrong text.
    static const QString prefixes[] = {QStringLiteral("فشل مشاركة الفاتورة: "), QStringLiteral("فشل طباعة الفاتورة: "),
                                       QStringLiteral("فشل طباعة الفاتورة الحرارية: ")};
    notices::error(prefixes[int(kind)] + failure);
    co_return false;
}

} // namespace mervato
