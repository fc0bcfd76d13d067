/*
 * Runs the writing of price quotations and the work on saved ones: opening, printing, deleting and
 * handing their lines over to a sale. Products come from the shared catalogue through m_filter,
 * which is narrowed by search text and category; chosen products become CartItem lines, held in
 * m_cart and mirrored in m_cartModel. Saving copies the cart into a header and rows, writes them,
 * then empties the cart and reads the saved list again. Database work runs in coroutines started
 * through runAction(), and since the controller can be destroyed during a wait, they check a
 * QPointer to it before touching its members again.
 */
#include "quotations_controller.h"

#include "core/design_system/app_dialogs.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/barcode_code.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/pos/sale_cart.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"

#include <QDebug>
#include <cmath>
#include <numeric>

namespace mervato {

namespace {

// Wraps each line in a QVariant, in the same order, so that the signals can carry the list to QML.
QVariantList asVariants(const QList<SaleItemModel>& lines)
{
    QVariantList out;
    out.reserve(lines.size());
    for (const SaleItemModel& line : lines)
        out << QVariant::fromValue(line);
    return out;
}

} // namespace

// ---- controller ------------------------------------------------------------------------------

QuotationsController::QuotationsController(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_pdf(ServiceRegistry::instance().findOrNull<PdfService>())
{
    // Single shot, and restarted by each change of the query, so the list is filtered once after
    // typing pauses instead of at every key.
    m_searchSettle.setSingleShot(true);
    m_searchSettle.setInterval(kSearchDelayMs);
    connect(&m_searchSettle, &QTimer::timeout, this, &QuotationsController::filterProducts);
    connect(&m_filter, &CatalogueFilter::searchAboutToChange, this, &QuotationsController::productSearchAboutToChange);
}

QuotationsController::~QuotationsController()
{
    // The model lets go of the lines before they are deleted; the other order would leave it
    // holding dangling pointers.
    m_cartModel.clear();
    qDeleteAll(m_cart);
}

void QuotationsController::onInit()
{
    loadInitialData();
    m_watching = true;
}

void QuotationsController::onClose()
{
    m_watching = false;
    // A search still waiting to settle is dropped, so the timer does not filter after the close.
    m_searchSettle.stop();
}

// ---- loading ---------------------------------------------------------------------------------

void QuotationsController::loadInitialData()
{
    runAction(loadInitialDataTask(), lcSales, QStringLiteral("loadInitialData"));
}

QCoro::Task<> QuotationsController::loadInitialDataTask()
{
    // The three reads are queued before the first wait.
    QCoro::Task<> products = loadProducts();
    QCoro::Task<> quotations = loadSavedQuotations();
    QCoro::Task<> customers = loadCustomers();
    co_await products;
    co_await quotations;
    co_await customers;
}

QCoro::Task<> QuotationsController::loadProducts()
{
    // The coroutine can outlive both the controller and the catalogue, so each is held by a
    // QPointer and tested again after the waits.
    QPointer<QuotationsController> self(this);
    QPointer<ProductCatalogue> catalogue = ProductCatalogue::of(m_database);
    if (!catalogue)
        co_return;
    // Connects once per catalogue. Without this test each reload would add another pair of
    // connections, and one change would then filter the list several times.
    if (m_catalogue != catalogue) {
        // The program's one list: a new one (read again, texts changed) or
        // values changed in place (stock after a sale) show here too.
        m_catalogue = catalogue;
        connect(catalogue, &ProductCatalogue::replaced, this, &QuotationsController::takeCatalogueList);
        connect(catalogue, &ProductCatalogue::valuesChanged, this, [this](const std::vector<int>& positions) {
            m_filter.valuesChanged(positions);
            filterProducts();
        });
    }
    // The shared list is kept in step with every write of the program; the
    // screen takes it as it is, with any change announced since, instead of
    // reading every product again each time it opens after a write.
    co_await catalogue->ensureLoaded();
    // The catalogue may have been destroyed during the wait above.
    if (catalogue)
        co_await catalogue->refreshChanged();
    if (self)
        self->takeCatalogueList();
}

void QuotationsController::takeCatalogueList()
{
    // Reached from the catalogue's signal as well as after loading, so the list may not be there
    // yet; the present content then stays as it is.
    if (!m_catalogue || !m_catalogue->products())
        return;
    // The categories are announced only when take() reports true, but the filter runs either way,
    // because the products themselves are new.
    if (m_filter.take(m_catalogue->products()))
        emit categoriesChanged();
    filterProducts();
}

QCoro::Task<> QuotationsController::loadSavedQuotations()
{
    QPointer<QuotationsController> self(this);
    // A local guarded pointer lets the read start without going through the controller again;
    // without a database the saved list is left unchanged.
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    QCoro::Task<QList<SaleModel>> read = db->getSales(std::nullopt, false, true);
    QList<SaleModel> loaded = co_await read;
    if (self)
        self->m_savedModel.setSales(std::move(loaded));
}

QCoro::Task<> QuotationsController::loadCustomers()
{
    QPointer<QuotationsController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    QCoro::Task<QList<PersonModel>> read = db->getPersons(codes::kCustomer);
    QList<PersonModel> loaded = co_await read;
    if (!self)
        co_return;
    // The list is shared as const between customers() and the model, so neither needs a copy of
    // its own. A reload puts a new list in place instead of altering the one the model may still
    // be reading.
    self->m_customers = std::make_shared<const QList<PersonModel>>(std::move(loaded));
    std::vector<int> rows(size_t(self->m_customers->size()));
    // Rows are indexes into the list; filling them with 0, 1, 2 and so on shows every customer in
    // the order read.
    std::iota(rows.begin(), rows.end(), 0);
    self->m_customerModel.setContent(self->m_customers, std::move(rows));
}

const QList<PersonModel>& QuotationsController::customers() const
{
    // The function returns a reference, so before the first load it needs an empty list that
    // outlives the call.
    static const QList<PersonModel> none;
    return m_customers ? *m_customers : none;
}

// ---- catalogue -----------------------------------------------------------------------------

const ProductList& QuotationsController::products() const
{
    return m_filter.list();
}

// A category is one deliberate choice, so the filter runs at once instead of waiting for the
// settle timer.
void QuotationsController::setSelectedCategory(const QString& category)
{
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    emit selectedCategoryChanged();
    filterProducts();
}

void QuotationsController::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    // Starting a running QTimer begins its interval anew, which is what puts the filter off until
    // the last change.
    m_searchSettle.start();
}

void QuotationsController::setSearchText(const QString& text)
{
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
    }
    // Called even when the text is unchanged, so a query set separately is brought back in line
    // with the field; setSearchQuery() ignores an equal value.
    setSearchQuery(text);
}

void QuotationsController::filterProducts()
{
    m_filter.show({.query = m_searchQuery, .category = m_selectedCategory});
}

// ---- the quotation being written -------------------------------------------------------------

double QuotationsController::cartTotal() const
{
    double total = 0;
    for (const CartItem* line : m_cart)
        total += line->total();
    return total;
}

void QuotationsController::emitCart()
{
    emit cartChanged();
}

void QuotationsController::setSelectedCustomer(const std::optional<PersonModel>& customer)
{
    // Two empty choices are the same, and two customers are the same when id and name agree.
    // Differences in their other fields neither replace the stored customer nor emit the signal.
    const bool same = customer.has_value() == m_selectedCustomer.has_value()
        && (!customer || (customer->id == m_selectedCustomer->id && customer->name == m_selectedCustomer->name));
    if (same)
        return;
    m_selectedCustomer = customer;
    emit selectedCustomerChanged();
}

void QuotationsController::setQmlSelectedCustomer(const QVariant& customer)
{
    if (customer.canConvert<PersonModel>() && !customer.isNull())
        setSelectedCustomer(customer.value<PersonModel>());
    else
        setSelectedCustomer(std::nullopt);
}

void QuotationsController::setValidityDays(std::optional<qint64> days)
{
    if (days == m_validityDays)
        return;
    m_validityDays = days;
    emit validityDaysChanged();
}

void QuotationsController::setQmlValidityDays(const QVariant& days)
{
    // A whole number of days, or none.
    bool ok = false;
    const qint64 value = days.toLongLong(&ok);
    // The floor comparison refuses fractions that toLongLong() would round: 30 is kept, while 7.5
    // has a floor of 7 and gives none. Null and text that is no number also give none.
    const bool whole = ok && !days.isNull() && std::floor(days.toDouble()) == days.toDouble();
    setValidityDays(whole ? std::optional<qint64>(value) : std::nullopt);
}

// Adding a product already in the cart raises its line by 1 instead of making a second line. The
// match is by id, so a product without an id gets a new line each time.
void QuotationsController::addToCart(const ProductModel& product)
{
    for (CartItem* line : std::as_const(m_cart)) {
        if (line->product().id && line->product().id == product.id) {
            line->setQuantity(line->quantity() + 1);
            emitCart();
            return;
        }
    }
    // The line is owned by the controller as its QObject parent and listed in both m_cart and the
    // model, which have to be changed together.
    auto* line = new CartItem(product, this);
    m_cart.append(line);
    m_cartModel.append(line);
    // A line's total can change without a call to this class; forwarding its signal keeps
    // cartTotal() fresh in the bindings.
    connect(line, &CartItem::totalChanged, this, &QuotationsController::emitCart);
    emitCart();
}

// removeOne() doubles as the membership test, so a null or foreign pointer changes nothing. The
// line leaves the model before it is released, and deleteLater() keeps it alive until control
// returns to the event loop, since the call may stem from that line's own signal or view.
// updateQuantity() announces the change afterwards.
void QuotationsController::removeLine(CartItem* line)
{
    if (!m_cart.removeOne(line))
        return;
    m_cartModel.remove(line);
    line->deleteLater();
}

// Changes a quantity by a step, and a result of 0 or less removes the line: 1 with a delta of -1
// goes, 2.5 with the same delta stays at 1.5. A NaN or infinite delta is ignored before it can
// reach the totals.
void QuotationsController::updateQuantity(CartItem* line, double delta)
{
    if (!line || !m_cart.contains(line) || !std::isfinite(delta))
        return;
    const double quantity = line->quantity() + delta;
    if (quantity > 0)
        line->setQuantity(quantity);
    else
        removeLine(line);
    emitCart();
}

bool QuotationsController::setLinePrice(CartItem* line, double price)
{
    if (!line || !m_cart.contains(line) || !std::isfinite(price))
        return false;
    const bool set = line->setPrice(price);
    // Announced whether or not setPrice() accepted the value, so views read the price in force
    // again.
    emitCart();
    return set;
}

// Empties the model first, while the lines still exist, then releases them. Customer and validity
// belong to the quotation being written and go with it, so the next one starts blank.
void QuotationsController::clearCart()
{
    m_cartModel.clear();
    for (CartItem* line : std::as_const(m_cart))
        line->deleteLater();
    m_cart.clear();
    setSelectedCustomer(std::nullopt);
    setValidityDays(std::nullopt);
    emitCart();
}

void QuotationsController::applyScannedBarcode(const QString& code)
{
    // Case and outer spaces do not count on either side: a stored " AB12 " is compared as "ab12".
    // The first product that matches is added, and a blank code ends here without a notice.
    const QString wanted = barcodes::canonical(code.trimmed().toLower());
    if (wanted.isEmpty())
        return;
    for (const ProductModel& p : products()) {
        if (p.barcode && p.barcode->trimmed().toLower() == wanted) {
            addToCart(p);
            return;
        }
    }
    notices::info(QStringLiteral("المنتج غير موجود في المخزون"));
}

void QuotationsController::saveQuotation()
{
    runAction(saveQuotationTask(), lcSales, QStringLiteral("saveQuotation"));
}

// Takes everything it needs from the cart before the wait, then writes it. The result is the
// stored quotation, or nothing when the save was refused or failed; after a failed write the cart
// is kept, so the user can try again.
QCoro::Task<std::optional<SaleModel>> QuotationsController::saveQuotationTask()
{
    QPointer<QuotationsController> self(this);
    QPointer<DatabaseService> db = m_database;
    // m_isSaving turns away a second press during the write, which would otherwise store the same
    // quotation twice.
    if (m_cart.isEmpty() || m_isSaving || !db)
        co_return std::nullopt;
    SaleModel header;
    header.date = nowLocalSeconds();
    header.total = cartTotal();
    header.discount = 0;
    header.itemsCount = m_cart.size();
    header.customerId = m_selectedCustomer ? m_selectedCustomer->id : std::nullopt;
    header.paymentType = codes::kPaymentCash;
    header.amountPaid = 0;
    header.isQuotation = true;
    header.validityDays = m_validityDays;
    QList<SaleItemModel> lines;
    // The rows are values copied from the lines, so the write does not depend on CartItem objects
    // that may be removed meanwhile.
    for (const CartItem* line : std::as_const(m_cart))
        lines << SaleCart::storedLine(*line);

    m_isSaving = true;
    emit isSavingChanged();
    QCoro::Task<WriteResult<dataops::SavedQuotation>> saving = db->saveQuotation(header, lines);
    const WriteResult<dataops::SavedQuotation> outcome = co_await saving;
    // The write may finish after the controller is gone; its members must not be touched then.
    if (!self)
        co_return std::nullopt;
    self->m_isSaving = false;
    emit self->isSavingChanged();
    if (!outcome.isDone()) {
        qCDebug(lcSales).noquote() << QStringLiteral("saveQuotation error: %1").arg(outcome.text());
        notices::info(notices::kErrorTitle, QStringLiteral("فشل في حفظ عرض السعر"));
        co_return std::nullopt;
    }
    const SaleModel stored = outcome.value().quotation;
    self->clearCart();
    // Started on its own and not awaited, so quotationSaved and the notice do not wait for the
    // list to be read.
    runAction(self->loadSavedQuotations(), lcSales, QStringLiteral("loadSavedQuotations"));
    emit self->quotationSaved(stored);
    notices::info(notices::kSuccessTitle, QStringLiteral("تم حفظ عرض السعر بنجاح"));
    co_return stored;
}

// ---- saved quotations --------------------------------------------------------------------------

QCoro::Task<QList<SaleItemModel>> QuotationsController::getQuotationItems(qint64 id)
{
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return QList<SaleItemModel>{};
    QCoro::Task<QList<SaleItemModel>> read = db->getSaleItems(id);
    const QList<SaleItemModel> lines = co_await read;
    co_return lines;
}

// Gathers what the details view and both printers need. A missing id or database is thrown as an
// error, which the callers catch and show like a failed read. After the first wait it uses the
// local pointer and its own copy of the quotation, not the controller.
QCoro::Task<QuotationsController::Loaded> QuotationsController::loadLinesAndCustomer(SaleModel quotation)
{
    QPointer<DatabaseService> db = m_database;
    Loaded out;
    if (!quotation.id || !db)
        throw std::runtime_error("The quotation has no id");
    QCoro::Task<QList<SaleItemModel>> lines = getQuotationItems(*quotation.id);
    out.lines = co_await lines;
    // Archived people are read as well.
    if (quotation.customerId && db) {
        QCoro::Task<std::optional<PersonModel>> person = db->getPerson(*quotation.customerId);
        out.customer = co_await person;
    }
    co_return out;
}

void QuotationsController::openQuotationDetails(const SaleModel& quotation)
{
    QPointer<QuotationsController> self(this);
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // whereas captures live in the lambda object, which is destroyed when this function returns,
    // possibly during the wait.
    auto open = [](QPointer<QuotationsController> self, SaleModel quotation) -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            QCoro::Task<Loaded> loading = self->loadLinesAndCustomer(quotation);
            const Loaded loaded = co_await loading;
            // The screen may have closed meanwhile: then nothing opens.
            if (self)
                emit self->quotationDetailsReady(quotation, asVariants(loaded.lines),
                                                 optionalToVariant(loaded.customer));
        } catch (...) {
            qCDebug(lcSales).noquote()
                << QStringLiteral("openQuotationDetails error: %1").arg(errorText(std::current_exception()));
            notices::error(QStringLiteral("فشل في تحميل عرض السعر: ") + errorText(std::current_exception()));
        }
    };
    runAction(open(self, quotation), lcSales, QStringLiteral("openQuotationDetails"));
}

// No value means the read failed and the user has been told; an empty list means the read worked
// and found no lines. convertToSale() relies on the difference to stop after a failure.
QCoro::Task<std::optional<QList<SaleItemModel>>> QuotationsController::linesForImport(SaleModel quotation)
{
    QPointer<QuotationsController> self(this);
    try {
        QCoro::Task<QList<SaleItemModel>> reading = getQuotationItems(quotation.id.value_or(0));
        const QList<SaleItemModel> lines = co_await reading;
        co_return lines;
    } catch (...) {
        const QString why = errorText(std::current_exception());
        qCDebug(lcSales).noquote() << QStringLiteral("convertToSale error: %1").arg(why);
        notices::error(QStringLiteral("فشل في تحميل عرض السعر: ") + why);
    }
    co_return std::nullopt;
}

void QuotationsController::convertToSale(const SaleModel& quotation)
{
    QPointer<QuotationsController> self(this);
    // Written without captures for the same reason as in openQuotationDetails(): the lambda object
    // does not outlast this call.
    auto convert = [](QPointer<QuotationsController> self, SaleModel quotation) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QList<SaleItemModel>>> reading = self->linesForImport(quotation);
        const std::optional<QList<SaleItemModel>> lines = co_await reading;
        // The conversion ends with this signal: whoever listens receives the quotation and its
        // lines, and the saved quotation is neither changed nor deleted here.
        if (self && lines)
            emit self->importRequested(quotation, asVariants(*lines));
    };
    runAction(convert(self, quotation), lcSales, QStringLiteral("convertToSale"));
}

void QuotationsController::deleteQuotation(qint64 id)
{
    runAction(deleteQuotationTask(id), lcSales, QStringLiteral("deleteQuotation"));
}

// Gives true once the database has confirmed the deletion. The saved list is then read again
// instead of having the row taken out by hand; after a failure it stays as shown.
QCoro::Task<bool> QuotationsController::deleteQuotationTask(qint64 id)
{
    QPointer<QuotationsController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return false;
    QCoro::Task<WriteResult<bool>> deleting = db->deleteQuotation(id);
    const WriteResult<bool> outcome = co_await deleting;
    if (!outcome.isDone()) {
        const QString why = outcome.text();
        qCDebug(lcSales).noquote() << QStringLiteral("deleteQuotation error: %1").arg(why);
        notices::error(QStringLiteral("فشل في حذف عرض السعر: ") + why);
        co_return false;
    }
    AppDialogs::deletionSucceeded(QStringLiteral("تم حذف عرض السعر بنجاح"));
    // The success message needs no controller, but the reload does, so only the reload depends on
    // it still existing.
    if (self)
        runAction(self->loadSavedQuotations(), lcSales, QStringLiteral("loadSavedQuotations"));
    co_return true;
}

void QuotationsController::printQuotationA4(const SaleModel& quotation)
{
    runAction(printQuotationA4Task(quotation), lcSales, QStringLiteral("printQuotationA4"));
}

// A failure can come as an exception or as a result with an error text. Both end in `failure`, so
// one place below logs and reports them; success returns from inside the try.
QCoro::Task<bool> QuotationsController::printQuotationA4Task(SaleModel quotation)
{
    QPointer<QuotationsController> self(this);
    QString failure;
    try {
        QCoro::Task<Loaded> loading = loadLinesAndCustomer(quotation);
        const Loaded loaded = co_await loading;
        // Read after the wait and through the guard, so a destroyed controller counts as having no
        // document service and is reported through the catch.
        PdfService* pdf = self ? self->m_pdf.data() : nullptr;
        if (!pdf)
            throw std::runtime_error("no document service");
        const PdfResult result = pdf->generateQuotationPdf(loaded.customer, loaded.lines, quotation);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("printQuotationA4 error: %1").arg(failure);
    notices::error(QStringLiteral("فشل في طباعة عرض السعر: ") + failure);
    co_return false;
}

void QuotationsController::printThermalQuotation(const SaleModel& quotation)
{
    runAction(printThermalQuotationTask(quotation), lcSales, QStringLiteral("printThermalQuotation"));
}

QCoro::Task<bool> QuotationsController::printThermalQuotationTask(SaleModel quotation)
{
    QPointer<QuotationsController> self(this);
    QString failure;
    try {
        QCoro::Task<Loaded> loading = loadLinesAndCustomer(quotation);
        const Loaded loaded = co_await loading;
        // The printer service is looked up after the wait, as its paper size is needed to lay out
        // the receipt.
        QPointer<ThermalReceiptService> thermal = ThermalReceiptService::instance();
        PdfService* pdf = self ? self->m_pdf.data() : nullptr;
        if (!pdf || !thermal)
            throw std::runtime_error("no document service");
        const ReceiptResult result =
            pdf->generateThermalQuotationReceipt(loaded.customer, loaded.lines, thermal->paperSize(), quotation);
        // An unsuccessful result is thrown to join the other failures in the catch below.
        if (!result.ok())
            throw std::runtime_error(result.error.toStdString());
        // Its answer is not looked at: the preview says what it could show.
        thermal->generateAndShareReceipt(result.receipt);
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("printThermalQuotation error: %1").arg(failure);
    notices::info(notices::kErrorTitle, QStringLiteral("فشل في توليد عرض السعر الحراري"));
    co_return false;
}

// An invalid or null value reads as "not set"; 30 gives "30 يوم".
QString QuotationsController::validityText(const QVariant& days)
{
    if (!days.isValid() || days.isNull())
        return QStringLiteral("غير محدد");
    return QStringLiteral("%1 يوم").arg(days.toLongLong());
}

// The serial number takes precedence over the id: serial 12 with id 57 shows "12". With neither,
// as before the first save, the text is empty.
QString QuotationsController::quotationNumber(const SaleModel& quotation)
{
    if (quotation.serialNumber)
        return QString::number(*quotation.serialNumber);
    return quotation.id ? QString::number(*quotation.id) : QString();
}

} // namespace mervato
