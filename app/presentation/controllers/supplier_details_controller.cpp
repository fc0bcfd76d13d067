/*
 * Runs one supplier's account page: it loads the entries, purchases, products and balance, and
 * carries out the payments, corrections, returns and printing started from there. The acts are
 * coroutines that keep a guarded pointer to the controller and test it after waiting, because the
 * page can close meanwhile. Writes share one saving flag, claimed through beginWrite and released
 * before the outcome is announced. After most writes the lists are loaded again through
 * fetchDataTask, whose results feed the totals, statements and invoice picker. onInit starts the
 * first load, which may also open a purchase for editing.
 */
#include "supplier_details_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/number_reader.h"
#include "data/database/database_error.h"
#include "presentation/controllers/account_support.h"
#include "presentation/controllers/purchases_controller.h"
#include "presentation/controllers/refresh_after_writes.h"
#include "presentation/controllers/supplier_statement.h"
#include "services/database_service.h"
#include "services/pdf/pdf_utils.h"
#include "services/pdf/pdf_vouchers.h"
#include "services/pdf_service.h"
#include "services/settings_service.h"
#include "services/thermal_receipt_service.h"

#include <QLocale>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace mervato {

namespace {

using accounts::dateOf;
using accounts::dayOf;
using accounts::failureNotice;
using accounts::notice;
using refresh::Write;
using AccountFailure = accounts::Failure;

void logLine(const QString& line)
{
    // Without noquote, QDebug would put quotes around the text and escape line breaks and
    // backslashes in it.
    qCDebug(lcPeople).noquote() << line;
}

// What the user is told when the rules refuse an act.
QString refusalText(dataops::AccountRefusal refusal)
{
    using R = dataops::AccountRefusal;
    // There is no default branch, so a compiler that checks enum switches can point out a refusal
    // added later without a text. None leaves the switch and yields an empty string.
    switch (refusal) {
    case R::NotAnAmount: return QStringLiteral("يرجى إدخال مبلغ صحيح");
    case R::NoPerson: return QStringLiteral("المورد غير موجود أو تم حذفه");
    case R::BlankReason: return QStringLiteral("يرجى إدخال البيان");
    case R::EntryGone: return QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها");
    case R::InvoiceEntry: return QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة");
    case R::BlankTitle: return QStringLiteral("يرجى إدخال البيان");
    case R::None: break;
    }
    return {};
}

} // namespace

// The sheet and the balance are initialised from the member m_supplier, because the parameter has
// already been moved from. Members are built in the order the class declares them, so m_supplier
// must stay declared before both.
SupplierDetailsController::SupplierDetailsController(PersonModel supplier, std::optional<qint64> editPurchaseId,
                                                     QObject* parent)
    : QObject(parent)
    , m_supplier(std::move(supplier))
    , m_editPurchaseId(editPurchaseId)
    , m_sheet(m_supplier)
    , m_currentBalance(m_supplier.balance)
{
    // Each lookup may yield null. The controller still gets built, and database() and pdf() look
    // again when they are called.
    auto& registry = ServiceRegistry::instance();
    m_database = registry.findOrNull<DatabaseService>();
    m_pdf = registry.findOrNull<PdfService>();
    m_settings = registry.findOrNull<SettingsService>();
    m_transactionsModel.setSide(AccountEntryListModel::Side::Supplier);
    m_transactionsModel.setPersonName(m_supplier.name);
    // Signal to signal: a request from the entry model leaves as the controller's own, so a view
    // needs to listen to the controller alone.
    connect(&m_sheet, &NewPurchaseSheetModel::sheetRequested, this, &SupplierDetailsController::purchaseSheetRequested);
}

SupplierDetailsController::~SupplierDetailsController() = default;

// Gives the registry key that tells one supplier's controller from another's. A supplier with id
// 12 gets "12"; one that has no id yet is keyed by name, so two such suppliers with equal names
// share a key.
QString SupplierDetailsController::tagFor(const PersonModel& supplier)
{
    return supplier.id ? QString::number(*supplier.id) : supplier.name;
}

void SupplierDetailsController::onInit()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The same holds wherever a task is called here without co_await.
    fetchDataTask();
    // Switching the display of deleted entries needs a new read, since the flag is passed to the
    // database queries and not applied to lists already held.
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this,
                &SupplierDetailsController::fetchData);
}

// Uses the service found at construction and otherwise asks the registry again, which covers a
// service registered later. The result can still be null, so callers test it before use.
DatabaseService* SupplierDetailsController::database() const
{
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

PdfService* SupplierDetailsController::pdf() const
{
    return m_pdf ? m_pdf.data() : ServiceRegistry::instance().findOrNull<PdfService>();
}

// Without a settings service, deleted records stay hidden.
bool SupplierDetailsController::showDeleted() const
{
    return m_settings && m_settings->showDeletedTransactions();
}

// Takes +1 when a load starts and -1 when it ends, because loads may overlap and the first to
// finish must not end the busy state of the others. The signal goes out only when adjust reports
// true.
void SupplierDetailsController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void SupplierDetailsController::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit isSavingChanged();
}

void SupplierDetailsController::setPrinting(bool printing)
{
    if (printing == m_printing)
        return;
    m_printing = printing;
    emit isPrintingChanged();
}

// The held record gets the value each time, as statements and the entry sheet are given that
// record. The signal is tied to m_currentBalance and stays silent when the number is the same, so
// a reload without news does not disturb the view.
void SupplierDetailsController::setBalance(double balance)
{
    m_supplier.balance = balance;
    if (balance != m_currentBalance) {
        m_currentBalance = balance;
        emit currentBalanceChanged();
    }
}

// Claims the saving flag for one write, or returns false if another holds it. Test and claim
// happen without a co_await between them, so two acts on the same thread cannot both get through.
// Whoever receives true must call setSaving(false) on each way out while the controller still
// exists, or later writes stay blocked.
bool SupplierDetailsController::beginWrite()
{
    if (m_saving)
        return false;
    setSaving(true);
    return true;
}

double SupplierDetailsController::readAmount(const QString& text)
{
    return accounts::readAmount(text);
}

QVariantMap SupplierDetailsController::pickerBounds()
{
    // The upper bound is the last second of today, so any time of the current day can be picked.
    // It is worked out on each call and therefore moves on after midnight.
    return {{QStringLiteral("minimumDate"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
            {QStringLiteral("maximumDate"), QDateTime(QDate::currentDate(), QTime(23, 59, 59))}};
}

// ---- loading and totals --------------------------------------------------------------------------

void SupplierDetailsController::fetchData()
{
    fetchDataTask();
}

// Rebuilds the balance, then reads entries, purchases, products and the person, and puts nothing
// into the members until all reads are over, so the view does not see a mix of old and new lists.
// Failures while rebuilding the balance or reading products or the person are logged and the load
// carries on.
QCoro::Task<> SupplierDetailsController::fetchDataTask()
{
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_supplier.id) {
        // Nothing to load: the account stays empty.
        if (!m_firstLoadDone) {
            // The first load counts as finished even with nothing to read, so whoever waits for
            // firstLoadFinished is not left waiting.
            m_firstLoadDone = true;
            emit firstLoadFinished();
        }
        co_return;
    }
    const qint64 id = *m_supplier.id;
    const bool withDeleted = showDeleted();
    // Numbers this load before its first wait. If load 1 is still reading when load 2 starts, the
    // member becomes 2; load 1 later compares its own 1 with 2 and drops its lists.
    const quint64 generation = ++m_loadGeneration;
    adjustLoading(+1);

    try {
        QCoro::Task<double> rebuild = db->recalculatePersonBalance(id);
        // The returned number is not used. The balance shown comes from the person record, which
        // is read last and so after this rebuild.
        co_await rebuild;
    } catch (...) {
        logLine(QStringLiteral("fetchData error: %1").arg(errorText(std::current_exception())));
    }
    // Either object may have been destroyed during the wait. If only the database is gone, the
    // controller must still take back its +1; if the controller is gone, there is no counter left
    // to correct.
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    QCoro::Task<QList<VaultTransactionModel>> readEntries = db->getTransactions(id, withDeleted);
    const QList<VaultTransactionModel> entries = co_await readEntries;
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    QCoro::Task<QList<PurchaseModel>> readPurchases = db->getPurchases(withDeleted, id);
    const QList<PurchaseModel> purchases = co_await readPurchases;
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    // Stays empty if the read below fails, in which case the product list is shown empty while the
    // rest of the account still appears.
    QList<ProductModel> products;
    try {
        QCoro::Task<QList<ProductModel>> readProducts = db->getProducts(id);
        products = co_await readProducts;
    } catch (...) {
        logLine(QStringLiteral("Error fetching supplier products: %1").arg(errorText(std::current_exception())));
    }
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    // Stays empty when the read fails or finds nobody; the balance already held is then kept.
    std::optional<PersonModel> person;
    try {
        QCoro::Task<std::optional<PersonModel>> readPerson = db->getPerson(id);
        person = co_await readPerson;
    } catch (...) {
        logLine(QStringLiteral("Error fetching supplier: %1").arg(errorText(std::current_exception())));
    }
    if (!self)
        co_return;

    // A newer load started meanwhile: its lists win.
    if (generation == self->m_loadGeneration) {
        // Entries whose amount is practically zero are left out: 0 and 0.0005 are dropped, while
        // 0.01 and -5 stay. The filtered list also becomes m_transactions, so totals and
        // statements work without them too.
        QList<VaultTransactionModel> shown;
        shown.reserve(entries.size());
        for (const VaultTransactionModel& e : entries)
            if (std::abs(e.amount) > 0.001)
                shown.append(e);
        self->m_transactions = shown;
        self->m_transactionsModel.setEntries(shown);
        self->m_purchases = purchases;
        self->m_purchasesModel.setPurchases(purchases);
        // This copy must be taken before products is moved into m_products below; afterwards the
        // local list can no longer be relied on.
        auto listed = std::make_shared<const ProductList>(products);
        std::vector<int> rows(size_t(listed->size()));
        // Fills the row indexes in their natural order, so three products give 0, 1, 2 and the
        // model lists each product once, unsorted and unfiltered.
        std::iota(rows.begin(), rows.end(), 0);
        self->m_products = std::make_shared<const QList<ProductModel>>(std::move(products));
        self->m_productsModel.setContent(listed, std::move(rows));
        if (person)
            self->setBalance(person->balance);
        logLine(QStringLiteral("Loaded: %1 supplier products").arg(self->m_products->size()));
        // Must follow the assignments above, because it sums the members and not the local lists.
        self->calculateTotals();
    }
    self->adjustLoading(-1);
    if (!self->m_firstLoadDone) {
        // Set before the wait below, so another load that finishes in the meantime does not open
        // the purchase for editing a second time.
        self->m_firstLoadDone = true;
        co_await self->triggerInitialEdit();
        if (self)
            emit self->firstLoadFinished();
    }
}

// Adds up the loaded lists. Purchases count unless deleted or returned. Entries count with their
// sign reversed, so money paid out, held as a negative amount, raises the paid total: entries of
// -200 and +30 give 170. Debt corrections and discounts are skipped, since they change the balance
// without being payments. With deleted records on display, the isDeleted tests keep them out of
// the sums.
void SupplierDetailsController::calculateTotals()
{
    double bought = 0;
    for (const PurchaseModel& p : std::as_const(m_purchases))
        if (!p.isDeleted && !p.isReturn)
            bought += p.total;
    double paid = 0;
    for (const VaultTransactionModel& e : std::as_const(m_transactions)) {
        if (e.isDeleted || e.type == QLatin1String("debt_increase") || e.type == QLatin1String("debt_decrease")
            || e.type == QLatin1String("discount"))
            continue;
        paid -= e.amount;
    }
    m_totalPurchases = bought;
    m_totalPaid = paid;
    emit totalsChanged();
}

// Answers with an empty list when there is no database or the read fails, and logs the failure.
// Callers therefore get an invoice without lines instead of an exception. No member is touched
// after the wait, so this needs no guard on the controller.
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
    // Empties the cart before the sheet is requested, so lines left from an earlier edit do not
    // show up in a new purchase.
    m_sheet.clearCart();
    emit purchaseSheetRequested();
}

void SupplierDetailsController::startEditingPurchase(const PurchaseModel& purchase)
{
    startEditingPurchaseTask(purchase);
}

// Takes the purchase by value, because a reference could outlive the caller's object once the
// coroutine is suspended. The other tasks here take their records and texts by value for the same
// reason.
QCoro::Task<bool> SupplierDetailsController::startEditingPurchaseTask(PurchaseModel purchase)
{
    // The entry model fills its cart and asks for the sheet (sheetRequested).
    QCoro::Task<bool> load = m_sheet.startEditingPurchaseTask(purchase);
    const bool loaded = co_await load;
    co_return loaded;
}

// Opens the purchase that the page was asked to edit, if there was one. fetchDataTask calls it
// once, after the first load, because it searches the loaded purchases.
QCoro::Task<> SupplierDetailsController::triggerInitialEdit()
{
    if (!m_editPurchaseId)
        co_return;
    const qint64 wanted = *m_editPurchaseId;
    const auto it = std::find_if(m_purchases.cbegin(), m_purchases.cend(),
                                 [wanted](const PurchaseModel& p) { return p.id == wanted; });
    // Not listed (archived, or another supplier's): nothing to open.
    if (it == m_purchases.cend())
        co_return;
    // Copied out of the list, because a reload during the wait replaces m_purchases and would
    // leave the iterator dangling.
    const PurchaseModel purchase = *it;
    co_await startEditingPurchaseTask(purchase);
}

// ---- the invoice picker ------------------------------------------------------------------------

double SupplierDetailsController::selectedTotal() const
{
    // Sums the copies stored when the invoices were ticked, not the current list; a reload does
    // not touch them.
    double total = 0;
    for (const PurchaseModel& p : std::as_const(m_selected))
        total += p.total;
    return total;
}

void SupplierDetailsController::toggleInvoiceSelection(const PurchaseModel& purchase)
{
    // By id: a purchase from an older list is the same invoice as its reloaded copy.
    const auto it = std::find_if(m_selected.begin(), m_selected.end(),
                                 [&purchase](const PurchaseModel& p) { return p.id && p.id == purchase.id; });
    // A purchase without an id matches nothing and is not added either, so each selected invoice
    // can be found again by its id.
    if (it != m_selected.end())
        m_selected.erase(it);
    else if (purchase.id)
        m_selected.append(purchase);
    emit selectedInvoicesChanged();
}

// Follows the same rule as toggleInvoiceSelection: invoices are compared by id, and one without an
// id is not selected.
bool SupplierDetailsController::isSelected(const PurchaseModel& purchase) const
{
    return purchase.id && std::any_of(m_selected.cbegin(), m_selected.cend(), [&purchase](const PurchaseModel& p) {
               return p.id == purchase.id;
           });
}

void SupplierDetailsController::clearSelection()
{
    // No signal when there was nothing to clear, so views do not redraw for nothing.
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    emit selectedInvoicesChanged();
}

// ---- money acts ------------------------------------------------------------------------------------

bool SupplierDetailsController::submitPayment(const QVariant& date, const QString& notes, const QString& amountText)
{
    const double amount = readAmount(amountText);
    // Written as a negation so that a not-a-number value is turned away as well; amount <= 0 would
    // let it pass.
    if (!(amount > 0)) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("خطأ"), QStringLiteral("يرجى إدخال مبلغ صحيح"));
        return false;
    }
    if (m_saving)
        return false;
    // Runs up to its first wait before returning, so the saving flag is already claimed when this
    // method answers. True means the payment was started, not that it was stored; the outcome
    // arrives through the dialog signals or a notice.
    makePayment(dateOf(date), notes, amount);
    return true;
}

bool SupplierDetailsController::submitDiscount(const QString& notes, const QString& amountText)
{
    const double amount = readAmount(amountText);
    if (!(amount > 0)) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("تنبيه"), QStringLiteral("يرجى إدخال قيمة صحيحة للخصم"));
        return false;
    }
    // Tested here as well as in beginWrite, so the caller learns that nothing was started.
    if (m_saving)
        return false;
    addDiscount(notes, amount);
    return true;
}

bool SupplierDetailsController::submitEntryEdit(const VaultTransactionModel& entry, const QString& amountText,
                                                const QString& title)
{
    const double amount = readAmount(amountText);
    if (!(amount > 0)) {
        failureNotice(QStringLiteral("يرجى إدخال مبلغ صحيح"));
        return false;
    }
    if (title.isEmpty()) {
        failureNotice(QStringLiteral("يرجى إدخال البيان"));
        return false;
    }
    if (m_saving)
        return false;
    // The user types an amount without a sign and the entry keeps its direction: correcting -150
    // with 120 stores -120, and correcting 150 with 120 stores 120.
    editTransaction(entry, title, entry.amount < 0 ? -amount : amount);
    return true;
}

// Shows the size without the sign, which submitEntryEdit puts back from the original entry.
QString SupplierDetailsController::editAmountText(const VaultTransactionModel& entry)
{
    return pdf::formatPlainDecimal(std::abs(entry.amount));
}

QCoro::Task<bool> SupplierDetailsController::makePayment(std::optional<QDateTime> date, QString notes, double amount)
{
    // The order matters: an amount that is refused must not reach beginWrite, or the saving flag
    // would be claimed with nobody to release it.
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        // Thrown inside the try block on purpose, so a missing service or id takes the same way
        // out as a failed write: the flag is released and the user is told.
        if (!db || !m_supplier.id)
            throw AccountFailure(QStringLiteral("the supplier has no id"));
        const qint64 id = *m_supplier.id;
        QCoro::Task<dataops::AccountWrite> write = db->paySupplier(id, amount, notes, date);
        const dataops::AccountWrite written = co_await write;
        // The page closed while the write ran. The result still tells the caller whether the
        // payment was stored, but no member may be touched any more.
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            // The write may come back without a balance; the one on display is then kept.
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            // Not awaited, so the dialog can close without waiting for the lists to be read.
            // addDiscount, by contrast, waits for its reload first.
            self->fetchDataTask();
            refresh::refreshAfter(Write::SupplierAccountChanged, id);
            emit self->closeDialogRequested();
            // A slot that closes the dialog may destroy this controller too, so the guard is
            // tested again before the next member call.
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم تسجيل الدفعة بنجاح"), QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in makePayment: %1").arg(failure));
    }
    // Reached by refusals and exceptions alike. A refusal brings its text from refusalText, an
    // exception the one from errorText.
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في تسجيل الدفعة: ") + failure);
    }
    co_return false;
}

QCoro::Task<bool> SupplierDetailsController::addDiscount(QString notes, double amount)
{
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db || !m_supplier.id)
            throw AccountFailure(QStringLiteral("the supplier has no id"));
        const qint64 id = *m_supplier.id;
        QCoro::Task<dataops::AccountWrite> write = db->earnSupplierDiscount(id, amount, notes);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            // Awaited while the saving flag is still held, so no other write can start before the
            // new lists are in.
            co_await self->fetchDataTask();
            if (!self)
                co_return true;
            refresh::refreshAfter(Write::SupplierAccountChanged, id);
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم تسجيل الخصم المكتسب بنجاح"), QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in addDiscount: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في تسجيل الخصم: ") + failure);
    }
    co_return false;
}

QCoro::Task<bool> SupplierDetailsController::editTransaction(VaultTransactionModel entry, QString title, double amount)
{
    // An entry without an id has no stored row to correct. The test comes first so that the saving
    // flag is not claimed for nothing.
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not available"));
        QCoro::Task<dataops::AccountWrite> write = db->correctAccountEntry(*entry.id, title, amount);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            co_await self->fetchDataTask();
            if (!self)
                co_return true;
            refresh::refreshAfter(Write::SupplierEntryEdited, self->m_supplier.id);
            self->setSaving(false);
            notice(AppSnackbar::Kind::Success, QStringLiteral("نجاح"), QStringLiteral("تم تعديل المعاملة بنجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error editing transaction: %1").arg(failure));
    }
    // Unlike in makePayment, the failure notice below appears even if the page has been closed,
    // since it does not need the controller.
    if (self)
        self->setSaving(false);
    failureNotice(QStringLiteral("حدث خطأ أثناء تعديل المعاملة: ") + failure);
    co_return false;
}

void SupplierDetailsController::deleteTransaction(const VaultTransactionModel& entry)
{
    deleteTransactionTask(entry);
}

// Archives the entry and takes the new balance from the result. The reload that follows asks for
// deleted entries only if the setting shows them, which decides whether this one remains in the
// list.
QCoro::Task<bool> SupplierDetailsController::deleteTransactionTask(VaultTransactionModel entry)
{
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not available"));
        QCoro::Task<dataops::AccountWrite> write = db->archiveAccountEntry(*entry.id);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            co_await self->fetchDataTask();
            if (!self)
                co_return true;
            refresh::refreshAfter(Write::SupplierAccountChanged, self->m_supplier.id);
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم أرشفة المعاملة وتحديث الرصيد بنجاح"),
                                              QStringLiteral("تم"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error deleting transaction: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    failureNotice(QStringLiteral("فشل في أرشفة المعاملة: ") + failure);
    co_return false;
}

// ---- purchases ------------------------------------------------------------------------------------------

QCoro::Task<> SupplierDetailsController::rereadBalance()
{
    // Reads the balance alone, without the lists. An error is not caught here but reaches the
    // awaiting task, whose own catch block deals with it. If no person is found, the balance stays
    // as it was.
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_supplier.id)
        co_return;
    QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*m_supplier.id);
    const std::optional<PersonModel> stored = co_await read;
    if (self && stored)
        self->setBalance(stored->balance);
}

void SupplierDetailsController::processReturn(const PurchaseModel& purchase)
{
    processReturnTask(purchase);
}

QCoro::Task<bool> SupplierDetailsController::processReturnTask(PurchaseModel purchase)
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db || !purchase.id)
            throw AccountFailure(QStringLiteral("the purchase has no id"));
        // The reread and reload below concern this supplier, so the return of someone else's
        // purchase would leave the wrong account refreshed.
        if (purchase.supplierId != m_supplier.id)
            throw AccountFailure(QStringLiteral("the purchase is not this supplier's"));
        QCoro::Task<dataops::PurchaseWriteResult> write = db->returnPurchase(*purchase.id);
        const dataops::PurchaseWriteResult result = co_await write;
        if (!self)
            co_return result.done();
        // AlreadyReturned is treated as information and not as an error. It leaves directly, past
        // the shared cleanup at the end, and so releases the flag itself. Other refusals are
        // thrown to reach that cleanup.
        switch (result.refusal) {
        case dataops::PurchaseRefusal::None: break;
        case dataops::PurchaseRefusal::AlreadyReturned:
            self->setSaving(false);
            notice(AppSnackbar::Kind::Info, QStringLiteral("تنبيه"), QStringLiteral("هذه الفاتورة مُرتجَعة بالفعل"));
            co_return false;
        default: throw AccountFailure(QStringLiteral("لا يمكن إرجاع هذه الفاتورة"));
        }
        // The balance is read from the stored person here, before the dialog closes, so the page
        // behind it already shows the new figure. The lists follow without being waited for.
        co_await self->rereadBalance();
        if (!self)
            co_return true;
        self->fetchDataTask();
        refresh::refreshAfter(Write::SupplierAccountChanged, self->m_supplier.id);
        emit self->closeDialogRequested();
        if (!self)
            co_return true;
        self->setSaving(false);
        notice(AppSnackbar::Kind::Success, QStringLiteral("نجاح"), QStringLiteral("تم إرجاع الفاتورة بالكامل بنجاح"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in processReturn: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    failureNotice(QStringLiteral("فشل إرجاع الفاتورة: ") + failure);
    co_return false;
}

void SupplierDetailsController::deletePurchase(const PurchaseModel& purchase)
{
    deletePurchaseTask(purchase);
}

QCoro::Task<bool> SupplierDetailsController::deletePurchaseTask(PurchaseModel purchase)
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    // Declared outside the try block, so if a later reload throws, the caller still gets the
    // answer of the cancellation itself. Without a purchases controller it stays false.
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
        // The lists are read again whether or not the cancellation went through, so the page shows
        // what is stored.
        co_await self->fetchDataTask();
        if (!self)
            co_return done;
        // fetchDataTask sets the balance only if it is still the newest load; this read sets it in
        // any case.
        co_await self->rereadBalance();
    } catch (...) {
        logLine(QStringLiteral("Error deletePurchase in SupplierDetailsController: %1")
                    .arg(errorText(std::current_exception())));
    }
    if (self)
        self->setSaving(false);
    co_return done;
}

// A return is recognised first, whatever its payment type: a returned credit purchase gives
// "return", not "credit". Payment types not named here count as "cash".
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

// An empty invoice number counts as none. Number "" with id 15 gives "15", and with neither the
// dashes are shown.
QString SupplierDetailsController::invoiceLabelOf(const PurchaseModel& purchase)
{
    if (purchase.invoiceNumber && !purchase.invoiceNumber->isEmpty())
        return *purchase.invoiceNumber;
    return purchase.id ? QString::number(*purchase.id) : QStringLiteral("---");
}

QString SupplierDetailsController::dateOnlyText(const QDateTime& date)
{
    // The C locale keeps the digits Western whatever language the program runs in, for example
    // 2024/03/05.
    return QLocale::c().toString(date, QStringLiteral("yyyy/MM/dd"));
}

double SupplierDetailsController::returnableQuantity(const PurchaseItemModel& line)
{
    // What is left to send back: 10 bought with 3 already returned leaves 7.
    return line.quantity - line.returnedQuantity;
}

// ---- the supplier ----------------------------------------------------------------------------------------

bool SupplierDetailsController::updateSupplier(const QString& name, const QString& phone, const QString& address)
{
    // Name and phone are required; an empty address is accepted.
    if (name.isEmpty() || phone.isEmpty()) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("خطأ"), QStringLiteral("يرجى ملء الحقول المطلوبة"));
        return false;
    }
    if (m_saving)
        return false;
    updateSupplierTask(name, phone, address);
    return true;
}

QCoro::Task<bool> SupplierDetailsController::updateSupplierTask(QString name, QString phone, QString address)
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // Copied before the first wait, so it can be used afterwards without going through the
    // controller.
    const std::optional<qint64> id = m_supplier.id;
    QString failure;
    try {
        if (!db || !id)
            throw AccountFailure(QStringLiteral("the supplier has no id"));
        QCoro::Task<std::optional<double>> write = db->editPersonDetails(*id, name, phone, address);
        const std::optional<double> balance = co_await write;
        // An empty result is reported as a supplier that does not exist or was deleted, and none
        // of the held fields are changed.
        if (!balance)
            throw AccountFailure(QStringLiteral("المورد غير موجود أو تم حذفه"));
        if (!self)
            co_return true;
        // The held record takes the new texts only once they are stored.
        self->m_supplier.name = name;
        self->m_supplier.phone = phone;
        self->m_supplier.address = address;
        // Must come before setSupplier below, so the entry sheet receives the record with the new
        // balance as well as the new texts.
        self->setBalance(*balance);
        self->m_transactionsModel.setPersonName(name);
        self->m_sheet.setSupplier(self->m_supplier);
        emit self->supplierChanged();
        emit self->closeDialogRequested();
        if (!self)
            co_return true;
        self->setSaving(false);
        refresh::refreshAfter(Write::SupplierEdited, id);
        emit self->successDialogRequested(QStringLiteral("تم تحديث بيانات المورد بنجاح"), QStringLiteral("تم"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error updating supplier: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    failureNotice(QStringLiteral("فشل في تحديث بيانات المورد: ") + failure);
    co_return false;
}

void SupplierDetailsController::deleteSupplier()
{
    deleteSupplierTask();
}

QCoro::Task<bool> SupplierDetailsController::deleteSupplierTask()
{
    if (!beginWrite())
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    const std::optional<qint64> id = m_supplier.id;
    QString failure;
    try {
        if (!db || !id)
            throw AccountFailure(QStringLiteral("the supplier has no id"));
        QCoro::Task<> write = db->deletePerson(*id);
        co_await write;
        // Runs before the guard is tested and with the local id, because other screens must learn
        // of the removal even if this page is already gone.
        refresh::refreshAfter(Write::SupplierArchived, id);
        if (self) {
            // The flag is released before the request to leave, since a slot reacting to it may
            // destroy the controller. The notice after it does not use the controller.
            self->setSaving(false);
            emit self->leavePageRequested();
        }
        notice(AppSnackbar::Kind::Success, QStringLiteral("نجاح"), QStringLiteral("تم حذف المورد بنجاح"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error deleting supplier: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    failureNotice(QStringLiteral("فشل في حذف المورد: ") + failure);
    co_return false;
}

// ---- documents --------------------------------------------------------------------------------------------

double SupplierDetailsController::calculateBalanceBefore(const QDateTime& moment) const
{
    // Works from the opening balance and the lists of the last applied load; nothing is read from
    // the database here.
    return statement::supplierBalanceBefore(m_supplier.openingBalance, m_purchases, m_transactions, moment);
}

// Puts a statement together without waiting, from invoice lines the caller has already read, keyed
// by purchase id. printAccountStatementTask fills the same fields but has the lines read by
// buildPurchaseItemsSummary.
pdf::StatementInput SupplierDetailsController::statementInput(
    const std::optional<QDate>& start, const std::optional<QDate>& end,
    const QHash<qint64, QList<PurchaseItemModel>>& lines) const
{
    const statement::CustomerStatement built =
        statement::supplierStatement(m_supplier.openingBalance, m_purchases, m_transactions, start, end);
    pdf::StatementInput in;
    in.person = m_supplier;
    in.start = start;
    in.end = end;
    in.lines = built.lines;
    in.openingBalance = built.openingBalance;
    in.items = statement::addUpLines(statement::summaryPurchases(m_purchases, start, end), lines);
    return in;
}

QCoro::Task<QList<pdf::ItemSummary>> SupplierDetailsController::buildPurchaseItemsSummary(std::optional<QDate> start,
                                                                                          std::optional<QDate> end)
{
    QPointer<SupplierDetailsController> self(this);
    // A separate list fixed before the first wait, so a reload in the meantime cannot change what
    // the loop walks over.
    const QList<PurchaseModel> counted = statement::summaryPurchases(m_purchases, start, end);
    QHash<qint64, QList<PurchaseItemModel>> lines;
    for (const PurchaseModel& p : counted) {
        if (!p.id)
            continue;
        QCoro::Task<QList<PurchaseItemModel>> read = getInvoiceItems(*p.id);
        lines.insert(*p.id, co_await read);
        // The next round would call getInvoiceItems on a destroyed object. The sum over the lines
        // read so far is still returned, and printAccountStatementTask discards it after its own
        // test of the guard.
        if (!self)
            break;
    }
    co_return statement::addUpLines(counted, lines);
}

void SupplierDetailsController::printAccountStatement(const QVariant& start, const QVariant& end)
{
    printAccountStatementTask(dayOf(start), dayOf(end));
}

QCoro::Task<bool> SupplierDetailsController::printAccountStatementTask(std::optional<QDate> start,
                                                                       std::optional<QDate> end)
{
    QPointer<SupplierDetailsController> self(this);
    QString failure;
    try {
        // A period has both ends or neither; neither means no limit by date.
        if (start.has_value() != end.has_value())
            throw AccountFailure(QStringLiteral("a period needs its first and last day"));
        // Built before the first wait, from the lists as they are at this moment.
        const statement::CustomerStatement built =
            statement::supplierStatement(m_supplier.openingBalance, m_purchases, m_transactions, start, end);
        pdf::StatementInput in;
        in.person = m_supplier;
        in.start = start;
        in.end = end;
        in.lines = built.lines;
        in.openingBalance = built.openingBalance;
        QCoro::Task<QList<pdf::ItemSummary>> summary = buildPurchaseItemsSummary(start, end);
        in.items = co_await summary;
        if (!self)
            co_return false;
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        self->setPrinting(true);
        const PdfResult result = generateSupplierStatement(*service, in);
        self->setPrinting(false);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Generation may throw after the flag was set, so it is lowered here as well; setPrinting does
    // nothing if it is already down.
    if (self)
        self->setPrinting(false);
    logLine(QStringLiteral("ERROR: printAccountStatement failed: %1").arg(failure));
    // The user sees only the first line of the error, while the log line above keeps the whole
    // text. "A" followed by a line break and "B" shows as "A".
    AppSnackbar::instance().notify(
        AppSnackbar::Kind::ErrorTint, QStringLiteral("تعذرت عملية الطباعة"),
        QStringLiteral("حدث خطأ تقني: ") + failure.section(QLatin1Char('\n'), 0, 0),
        {{QStringLiteral("snackPosition"), QStringLiteral("top")}, {QStringLiteral("duration"), 6000}});
    co_return false;
}

void SupplierDetailsController::printSelectedInvoices()
{
    printSelectedInvoicesTask();
}

QCoro::Task<bool> SupplierDetailsController::printSelectedInvoicesTask()
{
    if (m_selected.isEmpty()) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("تنبيه"), QStringLiteral("يرجى اختيار فاتورة واحدة على الأقل"));
        co_return false;
    }
    QPointer<SupplierDetailsController> self(this);
    QList<PurchaseModel> picked = m_selected;
    // Sorts a copy from oldest to newest, so the selection keeps its own order. The stable sort
    // leaves invoices of the same date in the order they were ticked.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const PurchaseModel& a, const PurchaseModel& b) { return a.date < b.date; });
    const PersonModel supplier = m_supplier;
    QString failure;
    try {
        QList<pdf::PurchaseWithLines> invoices;
        for (const PurchaseModel& purchase : picked) {
            // toggleInvoiceSelection adds only purchases with an id, so the fallback to 0 is not
            // expected to be used.
            QCoro::Task<QList<PurchaseItemModel>> read = getInvoiceItems(purchase.id.value_or(0));
            QList<PurchaseItemModel> lines = co_await read;
            if (!self)
                co_return false;
            invoices.append({purchase, lines});
        }
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        const PdfResult result = generateSupplierDetailedInvoicesReport(*service, invoices, supplier);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logLine(QStringLiteral("Error printing selected invoices: %1").arg(failure));
    failureNotice(QStringLiteral("فشل طباعة الفواتير المختارة"));
    co_return false;
}

QCoro::Task<double> SupplierDetailsController::previousBalanceOf(PurchaseModel purchase)
{
    QPointer<SupplierDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // The starting value is the balance held now. The stored one replaces it if the person can be
    // read; otherwise the held balance is taken again, as it may have changed during the wait.
    double balance = m_supplier.balance;
    if (db && m_supplier.id) {
        QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*m_supplier.id);
        const std::optional<PersonModel> stored = co_await read;
        if (stored)
            balance = stored->balance;
        else if (self)
            balance = self->m_supplier.balance;
    }
    // Takes this invoice's unpaid part back out of the current balance. With a balance of 1000, a
    // total of 300 and 100 paid, the effect is 200 and the previous balance 800. For a return the
    // sign flips: the effect is -200 and the result 1200.
    const double effect = (purchase.total - purchase.amountPaid) * (purchase.isReturn ? -1 : 1);
    co_return balance - effect;
}

void SupplierDetailsController::printInvoice(const PurchaseModel& purchase)
{
    invoiceDocumentTask(purchase, Document::A4);
}

void SupplierDetailsController::shareInvoice(const PurchaseModel& purchase)
{
    invoiceDocumentTask(purchase, Document::Share);
}

void SupplierDetailsController::printThermalInvoice(const PurchaseModel& purchase)
{
    invoiceDocumentTask(purchase, Document::Thermal);
}

// Serves all three kinds of invoice document: it reads the lines, works out the previous balance
// and hands both to PurchasesController::produceDocument. Only the thermal kind raises the
// printing flag and is refused while that flag is up.
QCoro::Task<bool> SupplierDetailsController::invoiceDocumentTask(PurchaseModel purchase, Document kind)
{
    const bool thermal = kind == Document::Thermal;
    if (thermal && m_printing)
        co_return false;
    QPointer<SupplierDetailsController> self(this);
    QString failure;
    if (thermal)
        setPrinting(true);
    try {
        if (!m_supplier.id || !purchase.id)
            throw AccountFailure(QStringLiteral("the supplier or the purchase has no id"));
        // A copy, so the document shows one state of the supplier even if the record is edited
        // during the waits.
        const PersonModel supplier = m_supplier;
        QCoro::Task<QList<PurchaseItemModel>> read = getInvoiceItems(*purchase.id);
        const QList<PurchaseItemModel> lines = co_await read;
        if (!self)
            co_return false;
        QCoro::Task<double> before = self->previousBalanceOf(purchase);
        const double previous = co_await before;
        if (!self)
            co_return false;
        // The two classes have separate Document enums, so the kind is translated by name and not
        // cast by value.
        const PurchasesController::Document as = kind == Document::Share ? PurchasesController::Document::Share
            : kind == Document::A4                                       ? PurchasesController::Document::A4
                                                                         : PurchasesController::Document::Thermal;
        // The wait indicator goes before the receipt's preview opens.
        QCoro::Task<std::optional<QString>> produced =
            PurchasesController::produceDocument(as, lines, purchase, supplier, previous, [self] {
                if (self)
                    self->setPrinting(false);
            });
        const std::optional<QString> error = co_await produced;
        // An empty result means success; otherwise it holds the error text.
        if (!error) {
            if (self)
                self->setPrinting(false);
            co_return true;
        }
        failure = *error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->setPrinting(false);
    // The thermal notice includes the reason; for sharing and A4 the reason goes to the log only.
    switch (kind) {
    case Document::Share:
        logLine(QStringLiteral("Error sharing invoice: %1").arg(failure));
        failureNotice(QStringLiteral("فشل مشاركة الفاتورة"));
        break;
    case Document::A4:
        logLine(QStringLiteral("Error printing invoice: %1").arg(failure));
        failureNotice(QStringLiteral("فشل طباعة الفاتورة"));
        break;
    case Document::Thermal:
        logLine(QStringLiteral("Error in printThermalInvoice (Purchase): %1").arg(failure));
        failureNotice(QStringLiteral("فشل طباعة الفاتورة حرارياً: ") + failure);
        break;
    }
    co_return false;
}

void SupplierDetailsController::printTransaction(const VaultTransactionModel& entry)
{
    printTransactionTask(entry);
}

// Nothing is awaited here, so the whole body runs before the call returns and the controller needs
// no guard. The receipt shows the balance currently on display, not the one at the time of the
// entry.
QCoro::Task<bool> SupplierDetailsController::printTransactionTask(VaultTransactionModel entry)
{
    QString failure;
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    PdfService* service = pdf();
    if (!service || !receipts) {
        failure = QStringLiteral("the document service is not running");
    } else {
        const PdfResult result =
            generateThermalVoucherReceipt(*service, receipts->paperSize(), m_supplier.name, m_currentBalance, entry);
        if (result.ok()) {
            receipts->generateAndShareReceipt(result.bytes);
            co_return true;
        }
        failure = result.error;
    }
    logLine(QStringLiteral("Error printing transaction: %1").arg(failure));
    failureNotice(QStringLiteral("فشل في طباعة المعاملة: ") + failure);
    co_return false;
}

// ---- registration ----------------------------------------------------------------------------------------

QString SupplierAccounts::registerFor(const PersonModel& supplier, const QVariant& editPurchaseId)
{
    const QString tag = SupplierDetailsController::tagFor(supplier);
    std::optional<qint64> editId;
    // An invalid or null value means that no purchase is to be opened. Anything else is converted,
    // and a value that cannot be read as a number becomes 0.
    if (editPurchaseId.isValid() && !editPurchaseId.isNull())
        editId = editPurchaseId.toLongLong();
    // The factory holds its own copies of the supplier and the id, so it can run after this
    // function has returned. The returned tag is the key under which the controller is registered.
    ServiceRegistry::instance().lazyPut<SupplierDetailsController>(
        [supplier, editId] { return std::make_unique<SupplierDetailsController>(supplier, editId); }, tag);
    return tag;
}

} // namespace mervato
