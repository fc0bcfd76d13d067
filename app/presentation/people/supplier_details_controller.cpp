/*
 * Loads one supplier's purchases and products, and returns, cancels, edits and prints those
 * purchases on top of the base account. A load runs readInvoices, which hands back a function that
 * puts the results in place, and afterLoad then opens the purchase asked for at registration,
 * once. The public slots start coroutines. A coroutine that needs the controller after a wait
 * holds it through a QPointer and tests it again, since the page may have closed meanwhile.
 * Returning or cancelling a purchase sits between beginWrite() and setSaving(false), with the
 * balance read again before the end.
 */
#include "supplier_details_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "presentation/common/action_runner.h"
#include "presentation/people/account_support.h"
#include "presentation/people/supplier_statement.h"
#include "presentation/purchases/purchases_controller.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"

#include <numeric>

namespace mervato {

namespace {

using refresh::Write;
using AccountFailure = accounts::Failure;

// noquote() keeps QDebug from putting the text in quotation marks and escaping its characters.
void logLine(const QString& line)
{
    qCDebug(lcPeople).noquote() << line;
}

} // namespace

// The supplier is moved into the base, so from there on m_person is the one to read. The base is
// built before the members, which is why m_sheet can already take m_person here.
SupplierDetailsController::SupplierDetailsController(PersonModel supplier, std::optional<qint64> editPurchaseId,
                                                     QObject* parent)
    : AccountDetailsController(Supplier, std::move(supplier), parent)
    , m_editPurchaseId(editPurchaseId)
    , m_sheet(m_person)
{
    connect(&m_sheet, &NewPurchaseSheetModel::sheetRequested, this, &SupplierDetailsController::purchaseSheetRequested);
    // The purchase entry works on the supplier as edited.
    connect(this, &AccountDetailsController::personChanged, this, [this] {
        // The sheet gets the edited supplier before supplierChanged goes out, so a handler of that
        // signal finds both in step.
        m_sheet.setSupplier(m_person);
        emit supplierChanged();
    });
}

SupplierDetailsController::~SupplierDetailsController() = default;

// ---- loading and totals --------------------------------------------------------------------------

QCoro::Task<std::function<void()>> SupplierDetailsController::readInvoices(qint64 supplierId, bool withDeleted)
{
    // Both objects can be destroyed during any of the waits below, so the pointers are tested
    // after the waits and before the next use.
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // An empty function is the answer when the controller or the database is gone: there is
    // nothing to put in place.
    const std::function<void()> gone;
    if (!db)
        co_return gone;
    QCoro::Task<WriteResult<double>> rebuild = db->recalculatePersonBalance(supplierId);
    const WriteResult<double> rebuilt = co_await rebuild;
    // A failed rebuild is logged and the load goes on, so the purchases are still read, beside a
    // balance that was not rebuilt.
    if (!rebuilt.isDone())
        logLine(QStringLiteral("fetchData error: %1").arg(rebuilt.text()));
    if (!self || !db)
        co_return gone;
    QCoro::Task<QList<PurchaseModel>> readPurchases = db->getPurchases(withDeleted, supplierId);
    const QList<PurchaseModel> purchases = co_await readPurchases;
    if (!self || !db)
        co_return gone;
    QList<ProductModel> products;
    // Products are secondary here: an exception while reading them is logged and leaves the list
    // empty. One from the purchases read above is not caught and ends the load.
    try {
        QCoro::Task<QList<ProductModel>> readProducts = db->getProducts(supplierId);
        products = co_await readProducts;
    } catch (...) {
        logLine(QStringLiteral("Error fetching supplier products: %1").arg(errorText(std::current_exception())));
    }
    if (!self)
        co_return gone;
    auto shared = std::make_shared<const QList<ProductModel>>(std::move(products));
    auto listed = std::make_shared<const ProductList>(*shared);
    // Nothing on the controller has changed up to here. The returned function sets the lists and
    // both models in one go with no wait between them, so the screens never see new purchases
    // beside old products. It tests the controller again because it runs later, at the caller's
    // choice.
    co_return [self, purchases, shared, listed] {
        if (!self)
            return;
        self->m_purchases = purchases;
        self->m_purchasesModel.setPurchases(purchases);
        // The row numbers 0 to size-1 show all the products in the order read: three products give
        // 0, 1, 2.
        std::vector<int> rows(size_t(listed->size()));
        std::iota(rows.begin(), rows.end(), 0);
        self->m_products = shared;
        self->m_productsModel.setContent(listed, std::move(rows));
        logLine(QStringLiteral("Loaded: %1 supplier products").arg(shared->size()));
    };
}

QCoro::Task<> SupplierDetailsController::afterLoad()
{
    if (m_firstLoadDone)
        co_return;
    // Set before the wait below. A reload that ends while the purchase is still being opened then
    // returns at the test above and does not open it a second time.
    m_firstLoadDone = true;
    QPointer<SupplierDetailsController> self(this);
    co_await triggerInitialEdit();
    // Sent too when no purchase was asked for or the one asked for was not listed.
    if (self)
        emit self->firstLoadFinished();
}

// Adds up the purchases that are neither archived nor returned. The test for archived ones matters
// because the list can be loaded with them: 100 live, 50 returned and 30 archived give 100.
double SupplierDetailsController::liveInvoicesTotal() const
{
    double bought = 0;
    for (const PurchaseModel& p : std::as_const(m_purchases))
        if (!p.isDeleted && !p.isReturn)
            bought += p.total;
    return bought;
}

// Errors end here as an empty list, so callers cannot tell an unreadable purchase from one without
// lines. The controller is not touched after the wait, so no guard on it is needed.
QCoro::Task<QList<PurchaseItemModel>> SupplierDetailsController::getInvoiceItems(qint64 purchaseId, bool includeDeleted)
{
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return QList<PurchaseItemModel>{};
    try {
        QCoro::Task<QList<PurchaseItemModel>> read = db->getPurchaseItems(purchaseId, includeDeleted);
        const QList<PurchaseItemModel> lines = co_await read;
        co_return lines;
    } catch (...) {
        logLine(QStringLiteral("Error fetching invoice items: %1").arg(errorText(std::current_exception())));
    }
    co_return QList<PurchaseItemModel>{};
}

// ---- the purchase entry sheet -----------------------------------------------------------------------

void SupplierDetailsController::startNewPurchase()
{
    // Emptied before the sheet is asked for, because the cart outlives the sheet and could still
    // hold lines from an earlier entry.
    m_sheet.clearCart();
    emit purchaseSheetRequested();
}

void SupplierDetailsController::startEditingPurchase(const PurchaseModel& purchase)
{
    runAction(startEditingPurchaseTask(purchase), lcPeople, QStringLiteral("startEditingPurchase"));
}

QCoro::Task<bool> SupplierDetailsController::startEditingPurchaseTask(PurchaseModel purchase)
{
    // The entry model fills its cart and asks for the sheet (sheetRequested).
    QCoro::Task<bool> load = m_sheet.startEditingPurchaseTask(purchase);
    const bool loaded = co_await load;
    co_return loaded;
}

QCoro::Task<> SupplierDetailsController::triggerInitialEdit()
{
    if (!m_editPurchaseId)
        co_return;
    const qint64 wanted = *m_editPurchaseId;
    // Looks in the purchases just loaded. A purchase without an id never equals the wanted number.
    const auto it = std::find_if(m_purchases.cbegin(), m_purchases.cend(),
                                 [wanted](const PurchaseModel& p) { return p.id == wanted; });
    // Not listed (archived, or another supplier's): nothing to open.
    if (it == m_purchases.cend())
        co_return;
    // A copy, since a reload during the wait below replaces m_purchases and would leave the
    // iterator dangling.
    const PurchaseModel purchase = *it;
    co_await startEditingPurchaseTask(purchase);
}

// ---- the invoice picker ------------------------------------------------------------------------

void SupplierDetailsController::toggleInvoiceSelection(const PurchaseModel& purchase)
{
    m_selected.toggle(purchase);
    emit selectedInvoicesChanged();
}

void SupplierDetailsController::clearSelection()
{
    if (m_selected.clear())
        emit selectedInvoicesChanged();
}

// ---- purchases ------------------------------------------------------------------------------------------

void SupplierDetailsController::processReturn(const PurchaseModel& purchase)
{
    runAction(processReturnTask(purchase), lcPeople, QStringLiteral("processReturn"));
}

// Tells three ends apart: a refusal shows its own text, a failure goes through the catch to the
// failure notice, and a completed return answers true even when the page has closed by then. While
// the controller lives, each way out after beginWrite() calls setSaving(false).
QCoro::Task<bool> SupplierDetailsController::processReturnTask(PurchaseModel purchase)
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        // Thrown inside the try, so that a purchase that fails these checks takes the same path as
        // a failed write: logged, saving switched off, notice shown.
        if (!db || !purchase.id)
            throw AccountFailure(QStringLiteral("the purchase has no id"));
        if (purchase.supplierId != m_person.id)
            throw AccountFailure(QStringLiteral("the purchase is not this supplier's"));
        QCoro::Task<WriteResult<dataops::PurchaseWritten>> write = db->returnPurchase(*purchase.id);
        const WriteResult<dataops::PurchaseWritten> result = co_await write;
        if (result.isRefused()) {
            if (self)
                self->setSaving(false);
            // Told as the purchases history tells it.
            PurchasesController::showRefusal(result.refusedText());
            co_return false;
        }
        if (result.isFailed())
            throw AccountFailure(result.failedText());
        // The return is already stored, so the answer is true. What follows only brings the open
        // page and other controllers up to date.
        if (!self)
            co_return true;
        co_await self->rereadBalance();
        if (!self)
            co_return true;
        // Started but not waited for, so the dialog closes without waiting for the lists. The
        // balance above was waited for.
        runAction(self->fetchDataTask(), lcPeople, QStringLiteral("fetchData"));
        refresh::refreshAfter(Write::SupplierAccountChanged, self->m_person.id);
        emit self->closeDialogRequested();
        // A handler of closeDialogRequested may have destroyed the controller during the emit, so
        // it is tested once more before use.
        if (!self)
            co_return true;
        self->setSaving(false);
        notices::show(AppSnackbar::Kind::Success, notices::kSuccessTitle,
                      QStringLiteral("تم إرجاع الفاتورة بالكامل بنجاح"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in processReturn: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    // Shown even when the controller is gone, so the user still learns that the return did not go
    // through.
    notices::failure(QStringLiteral("فشل إرجاع الفاتورة: ") + failure);
    co_return false;
}

void SupplierDetailsController::deletePurchase(const PurchaseModel& purchase)
{
    runAction(deletePurchaseTask(purchase), lcPeople, QStringLiteral("deletePurchase"));
}

// Answers what the history's operation answered. The account is loaded again whether that was true
// or false, and an error during the reload is logged without changing the answer. With no history
// controller registered nothing is cancelled and the answer is false.
QCoro::Task<bool> SupplierDetailsController::deletePurchaseTask(PurchaseModel purchase)
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    bool done = false;
    try {
        QPointer<PurchasesController> history = ServiceRegistry::instance().findOrNull<PurchasesController>();
        if (history) {
            // The history's operation shows its own result.
            QCoro::Task<bool> cancel = history->deletePurchaseTask(purchase);
            done = co_await cancel;
        }
        if (!self)
            co_return done;
        // Saving stays on until the lists and the balance have been read again.
        co_await self->fetchDataTask();
        if (!self)
            co_return done;
        co_await self->rereadBalance();
    } catch (...) {
        logLine(QStringLiteral("Error deletePurchase in SupplierDetailsController: %1")
                    .arg(errorText(std::current_exception())));
    }
    if (self)
        self->setSaving(false);
    co_return done;
}

// The return mark is tested first, so a returned credit purchase is "return" and not "credit". A
// payment type other than credit or partial counts as cash.
QString SupplierDetailsController::purchaseState(const PurchaseModel& purchase)
{
    if (purchase.isReturn)
        return QStringLiteral("return");
    if (purchase.paymentType == QLatin1String("credit"))
        return QStringLiteral("credit");
    if (purchase.paymentType == QLatin1String("partial"))
        return QStringLiteral("partial");
    return QStringLiteral("cash");
}

// Built on purchaseState, so label and state follow the same order of tests.
QString SupplierDetailsController::purchaseStateLabel(const PurchaseModel& purchase)
{
    const QString state = purchaseState(purchase);
    if (state == QLatin1String("return"))
        return QStringLiteral("مرتجع");
    if (state == QLatin1String("credit"))
        return QStringLiteral("آجل");
    if (state == QLatin1String("partial"))
        return QStringLiteral("جزئي");
    return QStringLiteral("نقدي");
}

// An invoice number that is present but empty counts as missing: with id 42 the label is "42".
QString SupplierDetailsController::invoiceLabelOf(const PurchaseModel& purchase)
{
    if (purchase.invoiceNumber && !purchase.invoiceNumber->isEmpty())
        return *purchase.invoiceNumber;
    return purchase.id ? QString::number(*purchase.id) : QStringLiteral("---");
}

// ---- the supplier ----------------------------------------------------------------------------------------

bool SupplierDetailsController::updateSupplier(const QString& name, const QString& phone, const QString& address)
{
    if (name.isEmpty() || phone.isEmpty()) {
        notices::info(notices::kErrorTitle, QStringLiteral("يرجى ملء الحقول المطلوبة"));
        return false;
    }
    // Tested before startWrite, so a refused name starts no write.
    if (const std::optional<QString> tooLong = names::refusal(name, names::kSupplierLabel)) {
        notices::info(notices::kErrorTitle, *tooLong);
        return false;
    }
    // The task takes its texts by value, so they live on in the coroutine after these references
    // have ended.
    return startWrite([&] { updateSupplierTask(name, phone, address); });
}

QCoro::Task<bool> SupplierDetailsController::updateSupplierTask(QString name, QString phone, QString address)
{
    // The balance is rebuilt with the new texts, in the same write.
    return runPersonEdit(std::move(name), std::move(phone), std::move(address),
                         [](DatabaseService& db, PersonModel edited) -> QCoro::Task<WriteResult<double>> {
                             // The id is read without a test, so the person handed in must have
                             // one. A missing address is passed on as an empty text.
                             return db.editPersonDetails(dataops::AccountSide::Supplier, *edited.id, edited.name,
                                                         edited.phone, edited.address.value_or(QString()));
                         });
}

// ---- documents --------------------------------------------------------------------------------------------

double SupplierDetailsController::calculateBalanceBefore(const QDateTime& moment) const
{
    // Worked out from the opening balance and the loaded movements, not from the stored balance.
    return statement::supplierBalanceBefore(m_person.openingBalance, m_purchases, transactions(), moment);
}

statement::CustomerStatement SupplierDetailsController::statementOf(const std::optional<QDate>& start,
                                                                    const std::optional<QDate>& end) const
{
    return statement::supplierStatement(m_person.openingBalance, m_purchases, transactions(), start, end);
}

pdf::StatementInput SupplierDetailsController::statementInput(
    const std::optional<QDate>& start, const std::optional<QDate>& end,
    const QHash<qint64, QList<PurchaseItemModel>>& lines) const
{
    pdf::StatementInput in = statementHead(start, end);
    // The same selection and adding up as in buildPurchaseItemsSummary; change both together or
    // the two summaries will differ.
    in.items = statement::addUpLines(statement::summaryPurchases(m_purchases, start, end), lines);
    return in;
}

QCoro::Task<QList<pdf::ItemSummary>> SupplierDetailsController::buildPurchaseItemsSummary(std::optional<QDate> start,
                                                                                          std::optional<QDate> end)
{
    QPointer<SupplierDetailsController> self(this);
    // A list of its own, so a reload during the reads below does not disturb the loop.
    const QList<PurchaseModel> counted = statement::summaryPurchases(m_purchases, start, end);
    QHash<qint64, QList<PurchaseItemModel>> lines;
    for (const PurchaseModel& p : counted) {
        if (!p.id)
            continue;
        // The purchases are read one after another. One that cannot be read comes back without
        // lines and adds nothing to the summary.
        QCoro::Task<QList<PurchaseItemModel>> read = getInvoiceItems(*p.id);
        lines.insert(*p.id, co_await read);
        // The next round would call getInvoiceItems on a destroyed controller. The summary then
        // covers the purchases read so far.
        if (!self)
            break;
    }
    co_return statement::addUpLines(counted, lines);
}

PdfResult SupplierDetailsController::generateStatement(PdfService& service, const pdf::StatementInput& in)
{
    return generateSupplierStatement(service, in);
}

void SupplierDetailsController::statementFailed(const QString& failure)
{
    logLine(QStringLiteral("ERROR: printAccountStatement failed: %1").arg(failure));
    // The notice shows the first line of the error, while the log above keeps the whole text: "no
    // printer\ndetails" is shown as "no printer".
    notices::errorTint(QStringLiteral("تعذرت عملية الطباعة"),
                       QStringLiteral("حدث خطأ تقني: ") + failure.section(QLatin1Char('\n'), 0, 0),
                       {{QStringLiteral("snackPosition"), QStringLiteral("top")}, {QStringLiteral("duration"), 6000}});
}

QCoro::Task<bool> SupplierDetailsController::printSelectedInvoicesTask()
{
    // Supplies the shared printing routine with the picked purchases, the way to read their lines
    // (archived lines left out, by the default of getInvoiceItems) and the report to make.
    QCoro::Task<bool> printing = printPicked<PurchaseModel, PurchaseItemModel>(
        m_selected.list(), [this](qint64 purchaseId) { return getInvoiceItems(purchaseId); },
        [](PdfService& service, const PersonModel& supplier, const QList<pdf::PurchaseWithLines>& invoices) {
            return generateSupplierDetailedInvoicesReport(service, invoices, supplier);
        });
    co_return co_await printing;
}

QCoro::Task<bool> SupplierDetailsController::invoiceDocumentTask(PurchaseModel purchase, Document kind)
{
    // The callback carries a QPointer and calls a static function, so a controller that closes
    // before the document is made is noticed there.
    QCoro::Task<bool> made =
        runInvoiceDocument(kind, purchase.id.has_value(), effectOf(purchase),
                           [self = QPointer<SupplierDetailsController>(this), purchase,
                            kind](double previous, std::function<void()> laidOut) {
                               return makePurchaseDocument(self, purchase, kind, previous, std::move(laidOut));
                           });
    co_return co_await made;
}

QCoro::Task<std::optional<QString>> SupplierDetailsController::makePurchaseDocument(
    QPointer<SupplierDetailsController> self, PurchaseModel purchase, Document kind, double previousBalance,
    std::function<void()> laidOut)
{
    if (!self || !purchase.id)
        co_return QStringLiteral("the account is closed");
    // Copied before the wait. After the lines are read nothing here touches the controller, so the
    // document can be finished although the page has closed.
    const PersonModel supplier = self->m_person;
    QCoro::Task<QList<PurchaseItemModel>> read = self->getInvoiceItems(*purchase.id);
    const QList<PurchaseItemModel> lines = co_await read;
    // The two controllers have separate Document types, so the kind is translated by name;
    // anything but Share and A4 becomes Thermal.
    const PurchasesController::Document as = kind == Document::Share ? PurchasesController::Document::Share
        : kind == Document::A4                                       ? PurchasesController::Document::A4
                                                                     : PurchasesController::Document::Thermal;
    QCoro::Task<std::optional<QString>> produced =
        PurchasesController::produceDocument(as, lines, purchase, supplier, previousBalance, std::move(laidOut));
    co_return co_await produced;
}

// ---- registration ----------------------------------------------------------------------------------------

QString SupplierAccounts::registerFor(const PersonModel& supplier, const QVariant& editPurchaseId)
{
    const QString tag = SupplierDetailsController::tagFor(supplier);
    std::optional<qint64> editId;
    // From QML, undefined arrives as an invalid QVariant and null as a valid one that is null, so
    // both tests are needed to mean "no purchase to edit".
    if (editPurchaseId.isValid() && !editPurchaseId.isNull())
        editId = editPurchaseId.toLongLong();
    // The factory holds its own copies of the supplier and the id, because it can run after this
    // function has returned.
    ServiceRegistry::instance().lazyPut<SupplierDetailsController>(
        [supplier, editId] { return std::make_unique<SupplierDetailsController>(supplier, editId); }, tag);
    return tag;
}

} // namespace mervato
