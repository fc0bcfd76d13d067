/*
 * Runs the account page of one customer: loads entries, sales, balance and profit figures, stores
 * money acts and edits, and prints or shares documents. fetchDataTask() fills the held lists and
 * models, from which the totals and statements are worked out. The account writes share one
 * course: beginWrite() raises the saving flag, the database call is awaited, setBalance() takes
 * the new balance, the lists are loaded again, refreshAfter() reloads other screens and signals
 * drive the dialogs. The controller can be destroyed while a coroutine waits, so those that use it
 * afterwards hold a QPointer and test it first.
 */
#include "customer_details_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/number_reader.h"
#include "data/database/database_error.h"
#include "presentation/controllers/account_support.h"
#include "presentation/controllers/app_shell.h"
#include "presentation/controllers/customer_statement.h"
#include "presentation/controllers/main_controller.h"
#include "presentation/controllers/refresh_after_writes.h"
#include "presentation/controllers/sales_controller.h"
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
    qCDebug(lcPeople).noquote() << line;
}

// What the user is told when the rules refuse an act.
QString refusalText(dataops::AccountRefusal refusal)
{
    using R = dataops::AccountRefusal;
    switch (refusal) {
    case R::NotAnAmount: return QStringLiteral("يرجى إدخال مبلغ صحيح");
    case R::NoPerson: return QStringLiteral("العميل غير موجود أو تم حذفه");
    case R::BlankReason: return QStringLiteral("يرجى كتابة سبب زيادة المديونية");
    case R::EntryGone: return QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها");
    case R::InvoiceEntry: return QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة");
    case R::BlankTitle: return QStringLiteral("يرجى إدخال البيان");
    case R::None: break;
    }
    return {};
}

} // namespace

// m_currentBalance starts from m_customer.balance, after `customer` has been moved into
// m_customer. Members are initialised in the order the class declares them, so m_customer has to
// stay declared before m_currentBalance.
CustomerDetailsController::CustomerDetailsController(PersonModel customer, QObject* parent)
    : QObject(parent)
    , m_customer(std::move(customer))
    , m_currentBalance(m_customer.balance)
{
    auto& registry = ServiceRegistry::instance();
    m_database = registry.findOrNull<DatabaseService>();
    m_pdf = registry.findOrNull<PdfService>();
    m_settings = registry.findOrNull<SettingsService>();
    m_transactionsModel.setPersonName(m_customer.name);
}

CustomerDetailsController::~CustomerDetailsController() = default;

// The registry tag of a customer's controller. Customer 12 gives "12", the text under which
// refreshAfter() looks for a person id, so another format here would cut the account page off from
// reloads started by other screens. Without an id the name serves as the tag.
QString CustomerDetailsController::tagFor(const PersonModel& customer)
{
    return customer.id ? QString::number(*customer.id) : customer.name;
}

void CustomerDetailsController::onInit()
{
    // Not awaited: a QCoro task starts running at the call and goes on after its Task object is
    // dropped, so the page need not wait for the first load.
    fetchDataTask();
    // The setting decides what is read from the database, so a change needs a fresh load, not a
    // filter over the held lists. With `this` as context the connection ends with the controller.
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this,
                &CustomerDetailsController::fetchData);
}

// Looks in the registry again while the held pointer is null, so a service registered after this
// controller was made is still found. The result may be null: callers check it before use.
DatabaseService* CustomerDetailsController::database() const
{
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

PdfService* CustomerDetailsController::pdf() const
{
    return m_pdf ? m_pdf.data() : ServiceRegistry::instance().findOrNull<PdfService>();
}

bool CustomerDetailsController::showDeleted() const
{
    return m_settings && m_settings->showDeletedTransactions();
}

// Loads may overlap, so this is a count, raised by 1 at the start of a load and lowered by 1 at
// its end, not a plain flag.
void CustomerDetailsController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void CustomerDetailsController::adjustProfitLoading(int delta)
{
    if (m_profitLoading.adjust(delta))
        emit isProfitLoadingChanged();
}

// Leaves early when nothing changes, as setPrinting() does, so lowering a flag that is already
// down emits nothing. The failure path of printAccountStatementTask() needs this, since it may
// lower a flag that was not raised.
void CustomerDetailsController::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit isSavingChanged();
}

void CustomerDetailsController::setPrinting(bool printing)
{
    if (printing == m_printing)
        return;
    m_printing = printing;
    emit isPrintingChanged();
}

// The balance is held twice: in m_customer, which goes into documents and to the point of sale,
// and in m_currentBalance, whose changes are signalled. Both are written here so that they stay
// equal; setting 100 over 100 emits nothing.
void CustomerDetailsController::setBalance(double balance)
{
    m_customer.balance = balance;
    if (balance != m_currentBalance) {
        m_currentBalance = balance;
        emit currentBalanceChanged();
    }
}

// The lock of the acts that write to the database directly: a second one started while the first
// is awaited gets false and ends without a notice. Whoever gets true has to call setSaving(false)
// on each way out on which the controller still lives, or later writes stay refused.
bool CustomerDetailsController::beginWrite()
{
    if (m_saving)
        return false;
    setSaving(true);
    return true;
}

double CustomerDetailsController::readAmount(const QString& text)
{
    return accounts::readAmount(text);
}

QVariantMap CustomerDetailsController::moneyDateBounds()
{
    const QDateTime now = QDateTime::currentDateTime();
    return {{QStringLiteral("minimumDate"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))},
            {QStringLiteral("maximumDate"), now.addDays(365)}};
}

QVariantMap CustomerDetailsController::statementRangeBounds()
{
    return {{QStringLiteral("minimumDate"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
            {QStringLiteral("maximumDate"), QDateTime::currentDateTime()}};
}

// ---- loading and totals --------------------------------------------------------------------------

void CustomerDetailsController::fetchData()
{
    fetchDataTask();
}

// Reads entries, sales and person one after the other and shows them only after the last, so lists
// and totals change together. The service is held by a QPointer too, since the next read needs it
// after each wait.
QCoro::Task<> CustomerDetailsController::fetchDataTask()
{
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    if (!m_customer.id) {
        const QString why = QStringLiteral("the customer has no id");
        logLine(QStringLiteral("fetchData error: %1").arg(why));
        failureNotice(QStringLiteral("حدث خطأ أثناء جلب البيانات: ") + why);
        co_return;
    }
    // Id and archive setting are taken once, before the first wait, so the entries and sales of
    // one load follow the same setting even if it is switched meanwhile.
    const qint64 id = *m_customer.id;
    const bool withDeleted = showDeleted();
    // The ticket of this load. After 4 earlier loads it is 5; if another starts during a wait the
    // member becomes 6, and since 5 differs from 6 this load drops what it read. It still lowers
    // the loading count at its end.
    const quint64 generation = ++m_loadGeneration;
    adjustLoading(+1);

    QCoro::Task<QList<VaultTransactionModel>> readEntries = db->getTransactions(id, withDeleted);
    const QList<VaultTransactionModel> entries = co_await readEntries;
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    QCoro::Task<QList<SaleModel>> readSales = db->getSales(id, withDeleted);
    const QList<SaleModel> sales = co_await readSales;
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    // A failed person read is only logged: the lists are still shown and the held balance stays,
    // as it does when no such person is found.
    std::optional<PersonModel> person;
    try {
        QCoro::Task<std::optional<PersonModel>> readPerson = db->getPerson(id);
        person = co_await readPerson;
    } catch (...) {
        logLine(QStringLiteral("Error fetching person: %1").arg(errorText(std::current_exception())));
    }
    if (!self)
        co_return;

    // A newer load started meanwhile: its lists win.
    if (generation == self->m_loadGeneration) {
        // Entries of at most 0.001 in size, of either sign, are left out: 0 and 0.0005 go, -0.01
        // stays. m_transactions gets the same filtered list as the model, so totals and statements
        // pass over them too.
        QList<VaultTransactionModel> shown;
        shown.reserve(entries.size());
        for (const VaultTransactionModel& e : entries)
            if (std::abs(e.amount) > 0.001)
                shown.append(e);
        self->m_transactions = shown;
        self->m_transactionsModel.setEntries(shown);
        self->m_sales = sales;
        self->m_salesModel.setSales(sales);
        if (person)
            self->setBalance(person->balance);
        self->calculateTotals();
        // Awaited, so the loading count stays up until the profit read has ended. The controller
        // may go during this wait, hence the test of `self` before the count is lowered.
        co_await self->fetchProfitStats();
    }
    if (self)
        self->adjustLoading(-1);
}

// Works only on the held lists, so it has to run after both were replaced. A sale of 300, a return
// of 50 and an archived sale of 80 give total sales of 300.
void CustomerDetailsController::calculateTotals()
{
    double sales = 0;
    for (const SaleModel& s : std::as_const(m_sales))
        if (!s.isDeleted && !s.isReturn)
            sales += s.total;
    double paid = 0;
    for (const VaultTransactionModel& e : std::as_const(m_transactions)) {
        // What is left counts as paid, with its sign: entries of 100 and -30 beside a
        // debt_increase of 200 give 70. A new entry type that moves the debt without money
        // changing hands has to be named here, or it is counted as paid.
        if (e.isDeleted || e.type == QLatin1String("debt_increase") || e.type == QLatin1String("debt_decrease")
            || e.type == QLatin1String("discount"))
            continue;
        paid += e.amount;
    }
    m_totalSales = sales;
    m_totalPaid = paid;
    emit totalsChanged();
}

// Keeps a loading count of its own, so the wait for these figures can be shown apart from that of
// the lists. A failed read is logged and leaves the earlier figures in place.
QCoro::Task<> CustomerDetailsController::fetchProfitStats()
{
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_customer.id)
        co_return;
    adjustProfitLoading(+1);
    try {
        QCoro::Task<QVariantMap> read = db->getCustomerProfitStats(*m_customer.id);
        const QVariantMap stats = co_await read;
        if (self) {
            self->m_totalProfit = stats.value(QStringLiteral("totalProfit"), 0.0).toDouble();
            self->m_profitMargin = stats.value(QStringLiteral("profitMargin"), 0.0).toDouble();
            self->m_invoicesCount = stats.value(QStringLiteral("invoicesCount"), 0.0).toDouble();
            emit self->profitChanged();
        }
    } catch (...) {
        logLine(QStringLiteral("fetchProfitStats error in controller: %1").arg(errorText(std::current_exception())));
    }
    if (self)
        self->adjustProfitLoading(-1);
}

QCoro::Task<QVariantList> CustomerDetailsController::getCustomerSalesProfitBreakdown()
{
    QPointer<DatabaseService> db(database());
    if (!db || !m_customer.id)
        co_return QVariantList{};
    QCoro::Task<QVariantList> read = db->getCustomerSalesProfitBreakdown(*m_customer.id);
    const QVariantList rows = co_await read;
    co_return rows;
}

// Uses no member after the wait, so it needs no guard for the controller. Errors are logged and
// not passed on: an empty list can mean no lines, no service or a failed read.
QCoro::Task<QList<SaleItemModel>> CustomerDetailsController::getInvoiceItems(qint64 saleId, bool includeDeleted)
{
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return QList<SaleItemModel>{};
    try {
        QCoro::Task<QList<SaleItemModel>> read = db->getSaleItems(saleId, includeDeleted);
        const QList<SaleItemModel> lines = co_await read;
        co_return lines;
    } catch (...) {
        logLine(QStringLiteral("Error fetching invoice items: %1").arg(errorText(std::current_exception())));
    }
    co_return QList<SaleItemModel>{};
}

// ---- the invoice picker ------------------------------------------------------------------------

void CustomerDetailsController::toggleInvoiceSelection(const SaleModel& sale)
{
    // By id: a sale from an older list is the same invoice as its reloaded copy.
    const auto it = std::find_if(m_selected.begin(), m_selected.end(),
                                 [&sale](const SaleModel& s) { return s.id && s.id == sale.id; });
    // A sale without an id matches nothing and is not added either, so what this method adds can
    // be found again by id and taken out by a second call.
    if (it != m_selected.end())
        m_selected.erase(it);
    else if (sale.id)
        m_selected.append(sale);
    emit selectedInvoicesChanged();
}

// Two empty ids compare equal, so the test of sale.id comes first: without an id a sale counts as
// not selected.
bool CustomerDetailsController::isSelected(const SaleModel& sale) const
{
    return sale.id
        && std::any_of(m_selected.cbegin(), m_selected.cend(), [&sale](const SaleModel& s) { return s.id == sale.id; });
}

void CustomerDetailsController::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    emit selectedInvoicesChanged();
}

// ---- money acts ------------------------------------------------------------------------------------

void CustomerDetailsController::submitPayment(const QVariant& date, const QString& notes, const QString& amountText)
{
    const double amount = readAmount(amountText);
    // Written as !(amount > 0) so that a NaN is turned away along with 0 and negative amounts;
    // amount <= 0 would let it through. This form ends without a notice, where the debt, discount
    // and edit forms tell the user why.
    if (!(amount > 0))
        return;
    receivePayment(dateOf(date), notes, amount);
}

void CustomerDetailsController::submitDebt(const QVariant& date, const QString& reason, const QString& amountText)
{
    const double amount = readAmount(amountText);
    if (!(amount > 0)) {
        failureNotice(NumberReader::refusalText(amountText, QStringLiteral("يرجى إدخال مبلغ صحيح")));
        return;
    }
    if (reason.trimmed().isEmpty()) {
        failureNotice(QStringLiteral("يرجى كتابة سبب زيادة المديونية"));
        return;
    }
    increaseDebt(dateOf(date), reason.trimmed(), amount);
}

void CustomerDetailsController::submitDiscount(const QString& notes, const QString& amountText)
{
    const double amount = readAmount(amountText);
    if (!(amount > 0)) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("تنبيه"),
               NumberReader::refusalText(amountText, QStringLiteral("يرجى إدخال قيمة صحيحة للخصم")));
        return;
    }
    addDiscount(notes, amount);
}

void CustomerDetailsController::submitEntryEdit(const VaultTransactionModel& entry, const QString& amountText,
                                                const QString& title)
{
    const double amount = readAmount(amountText);
    if (!(amount > 0)) {
        failureNotice(NumberReader::refusalText(amountText, QStringLiteral("يرجى إدخال مبلغ صحيح")));
        return;
    }
    if (title.isEmpty()) {
        failureNotice(QStringLiteral("يرجى إدخال البيان"));
        return;
    }
    // The form shows only the size of the amount (see editAmountText()), so the sign comes back
    // from the entry: one of -50 edited to 70 is written as -70. Passing the typed number straight
    // on would turn it into +70.
    editTransaction(entry, title, entry.amount < 0 ? -amount : amount);
}

QString CustomerDetailsController::editAmountText(const VaultTransactionModel& entry)
{
    return pdf::formatPlainDecimal(std::abs(entry.amount));
}

// The course the other account writes follow. Parameters are taken by value because the coroutine
// can outlive the call; references to the caller's objects could dangle after the first wait.
QCoro::Task<bool> CustomerDetailsController::receivePayment(std::optional<QDateTime> date, QString notes, double amount)
{
    // The amount is tested first: beginWrite() raises the saving flag, and an amount refused after
    // it would leave the flag up.
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        // Thrown, not returned, so that a missing service or id is logged by the catch below and
        // reaches the common exit, which lowers the flag and tells the user.
        if (!db || !m_customer.id)
            throw AccountFailure(QStringLiteral("the customer has no id"));
        const qint64 id = *m_customer.id;
        QCoro::Task<dataops::AccountWrite> write = db->receiveCustomerPayment(id, amount, notes, date);
        const dataops::AccountWrite written = co_await write;
        // The controller went during the write: the result still says whether the payment was
        // stored, but no member may be used any more.
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            // The write brings the new balance with it, so the page shows it without waiting for
            // the reload, which is only started here. If it brings none, the held balance stays.
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            self->fetchDataTask();
            refresh::refreshAfter(Write::CustomerPaymentReceived, id);
            emit self->closeDialogRequested();
            // Directly connected slots run inside the emit and may destroy the controller, so
            // `self` is tested again before its next use.
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم تسجيل الدفعة بنجاح"), QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in receivePayment: %1").arg(failure));
    }
    // Reached by a refusal and by an exception alike; each has left its text in `failure`. Once
    // the controller is gone nothing is shown.
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في تسجيل الدفعة: ") + failure);
    }
    co_return false;
}

// Same course as receivePayment(): the reload is started and runs on by itself while the dialog
// closes.
QCoro::Task<bool> CustomerDetailsController::increaseDebt(std::optional<QDateTime> date, QString reason, double amount)
{
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db || !m_customer.id)
            throw AccountFailure(QStringLiteral("the customer has no id"));
        const qint64 id = *m_customer.id;
        QCoro::Task<dataops::AccountWrite> write = db->increaseCustomerDebt(id, amount, reason, date);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            self->fetchDataTask();
            refresh::refreshAfter(Write::CustomerDebtAdded, id);
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم إضافة المديونية بنجاح"), QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error in increaseDebt: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في تسجيل المديونية: ") + failure);
    }
    co_return false;
}

// Takes no date, and unlike a payment it waits for the reload: the dialog is asked to close only
// after that has finished.
QCoro::Task<bool> CustomerDetailsController::addDiscount(QString notes, double amount)
{
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db || !m_customer.id)
            throw AccountFailure(QStringLiteral("the customer has no id"));
        const qint64 id = *m_customer.id;
        QCoro::Task<dataops::AccountWrite> write = db->grantCustomerDiscount(id, amount, notes);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            self->setBalance(written.balance.value_or(self->m_currentBalance));
            QCoro::Task<> reload = self->fetchDataTask();
            co_await reload;
            // Comes before the test of `self` because it needs only the local `id`: the other
            // screens are told even when the page went during the reload.
            refresh::refreshAfter(Write::CustomerDiscountGranted, id);
            if (!self)
                co_return true;
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم تسجيل الخصم المسموح به بنجاح"),
                                              QStringLiteral("نجاح"));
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

// An entry without an id cannot be named to the database, so it is turned away before the flag is
// raised. `amount` carries its sign here; submitEntryEdit() has already put it back.
QCoro::Task<bool> CustomerDetailsController::editTransaction(VaultTransactionModel entry, QString title, double amount)
{
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        QCoro::Task<dataops::AccountWrite> write = db->correctAccountEntry(*entry.id, title, amount);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            // The balance that comes back belongs to the person of the entry. It is taken over
            // only when that is this customer, or the page would show somebody else's balance.
            if (written.balance && written.entry.personId == self->m_customer.id)
                self->setBalance(*written.balance);
            QCoro::Task<> reload = self->fetchDataTask();
            co_await reload;
            // The id is read from the controller, so once that is gone there is none to give;
            // refreshAfter() then skips the targets registered by person id and reloads the
            // others.
            refresh::refreshAfter(Write::CustomerEntryChanged, self ? self->m_customer.id : std::nullopt);
            if (!self)
                co_return true;
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            notice(AppSnackbar::Kind::Success, QStringLiteral("نجاح"), QStringLiteral("تم تعديل المعاملة بنجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error editing transaction: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("حدث خطأ أثناء تعديل المعاملة: ") + failure);
    }
    co_return false;
}

// Starts the task and drops its result. The task takes its own copy of the entry, so the caller's
// may go as soon as this returns. The other pairs of a plain method and a Task method work alike.
void CustomerDetailsController::deleteTransaction(const VaultTransactionModel& entry)
{
    deleteTransactionTask(entry);
}

// Follows editTransaction(), with archiveAccountEntry() as the write: balance first, then the
// awaited reload, then the other screens. It asks for no dialog to close before it reports
// success.
QCoro::Task<bool> CustomerDetailsController::deleteTransactionTask(VaultTransactionModel entry)
{
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        QCoro::Task<dataops::AccountWrite> write = db->archiveAccountEntry(*entry.id);
        const dataops::AccountWrite written = co_await write;
        if (!self)
            co_return written.done();
        if (!written.done()) {
            failure = refusalText(written.refusal);
        } else {
            if (written.balance && written.entry.personId == self->m_customer.id)
                self->setBalance(*written.balance);
            QCoro::Task<> reload = self->fetchDataTask();
            co_await reload;
            refresh::refreshAfter(Write::CustomerEntryChanged, self ? self->m_customer.id : std::nullopt);
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم أرشفة المعاملة وتحديث الرصيد بنجاح"),
                                              QStringLiteral("تم"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error deleting transaction: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في أرشفة المعاملة: ") + failure);
    }
    co_return false;
}

// ---- sales ----------------------------------------------------------------------------------------------

QString CustomerDetailsController::saleState(const SaleModel& sale)
{
    // The first match wins, so archived comes before return, and return before the way of paying:
    // an archived return on credit is "archived". A payment type that is neither credit nor
    // partial counts as cash.
    if (sale.isDeleted)
        return QStringLiteral("archived");
    if (sale.isReturn)
        return QStringLiteral("return");
    if (sale.paymentType == codes::kPaymentCredit)
        return QStringLiteral("credit");
    if (sale.paymentType == codes::kPaymentPartial)
        return QStringLiteral("partial");
    return QStringLiteral("cash");
}

QString CustomerDetailsController::saleStateLabel(const SaleModel& sale)
{
    // Goes by return and payment type only, so an archived credit sale keeps the credit label;
    // that it is archived is told by saleState().
    if (sale.isReturn)
        return QStringLiteral("مرتجع");
    if (sale.paymentType == codes::kPaymentCredit)
        return QStringLiteral("آجل");
    if (sale.paymentType == codes::kPaymentPartial)
        return QStringLiteral("جزئي");
    return QStringLiteral("نقدي");
}

QString CustomerDetailsController::invoiceNumberOf(const SaleModel& sale)
{
    return SaleListModel::documentNumber(sale);
}

QString CustomerDetailsController::dateOnlyText(const QDateTime& date)
{
    // The C locale keeps digits and order the same whatever the language of the program: 5 March
    // 2024 gives 2024/03/05.
    return QLocale::c().toString(date, QStringLiteral("yyyy/MM/dd"));
}

bool CustomerDetailsController::startNewInvoice()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<SalesController>())
        return false;
    SalesController* sales = registry.findOrNull<SalesController>();
    if (!sales)
        return false;
    // The customer is chosen before the page changes, so the point of sale already has it when it
    // comes into view. The record carries the balance setBalance() last put there.
    sales->setSelectedCustomer(m_customer);
    if (auto* main = registry.findOrNull<MainController>())
        main->navigateTo(1);
    emit AppShell::instance().closeAllRequested();
    return true;
}

void CustomerDetailsController::processReturn(const SaleModel& sale)
{
    processReturnTask(sale);
}

QCoro::Task<bool> CustomerDetailsController::processReturnTask(SaleModel sale)
{
    if (!sale.id || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        // The outcome has three forms, tested in turn: refused, failed with an error, or done. The
        // first two bring their own text, so refusalText() is not used here.
        QCoro::Task<SaleOutcome<dataops::SaleUndone>> write =
            db->returnSale(*sale.id, dataops::FullReturnSource::CustomerAccount);
        const SaleOutcome<dataops::SaleUndone> outcome = co_await write;
        if (!self)
            co_return bool(outcome.done);
        if (outcome.refused) {
            failure = *outcome.refused;
        } else if (outcome.error) {
            failure = *outcome.error;
        } else if (outcome.done) {
            const dataops::SaleUndone& returned = *outcome.done;
            // Only this customer's balance is taken over. The refresh below takes its id from the
            // sale the write gave back, not from the page.
            if (returned.customerBalance && returned.sale.customerId == self->m_customer.id)
                self->setBalance(*returned.customerBalance);
            self->fetchDataTask();
            refresh::refreshAfter(Write::CustomerSaleReturned, returned.sale.customerId);
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم إرجاع الفاتورة بالكامل بنجاح"),
                                              QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error processing sale return: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل إرجاع الفاتورة: ") + failure);
    }
    co_return false;
}

void CustomerDetailsController::deleteSale(const SaleModel& sale)
{
    deleteSaleTask(sale);
}

// Does not raise the saving flag itself: the write belongs to the point of sale's task, and this
// one waits for it and then reads the account again. Errors here go to the log only.
QCoro::Task<> CustomerDetailsController::deleteSaleTask(SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    try {
        auto& registry = ServiceRegistry::instance();
        if (registry.isRegistered<SalesController>()) {
            // The point of sale cancels and archives, and tells the user; the
            // account is read again only once the cancellation is stored.
            QPointer<SalesController> sales = registry.findOrNull<SalesController>();
            if (sales) {
                QCoro::Task<bool> cancelling = sales->deleteSaleTask(sale);
                co_await cancelling;
            }
        }
        if (!self)
            co_return;
        QCoro::Task<> reload = self->fetchDataTask();
        co_await reload;
        // The customer's row as the cancellation left it: the new balance.
        QPointer<DatabaseService> db(self ? self->database() : nullptr);
        if (!self || !db || !self->m_customer.id)
            co_return;
        // The reload above drops what it read when a newer load has started, and keeps the old
        // balance when its person read fails. This separate read can set the balance even then.
        QCoro::Task<std::optional<PersonModel>> readPerson = db->getPerson(*self->m_customer.id);
        const std::optional<PersonModel> person = co_await readPerson;
        if (self && person)
            self->setBalance(person->balance);
    } catch (...) {
        logLine(QStringLiteral("Error deleteSale in CustomerDetailsController: %1")
                    .arg(errorText(std::current_exception())));
    }
}

// ---- the customer ---------------------------------------------------------------------------------------

void CustomerDetailsController::updateCustomer(const QString& name, const QString& phone, const QString& address)
{
    updateCustomerTask(name, phone, address);
}

QCoro::Task<bool> CustomerDetailsController::updateCustomerTask(QString name, QString phone, QString address)
{
    // A customer without a name could be found nowhere again.
    if (name.trimmed().isEmpty()) {
        failureNotice(QStringLiteral("الاسم حقل مطلوب"));
        co_return false;
    }
    if (!beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // updatePerson() is given a whole record, so the copy carries the other fields as held now, id
    // and balance included. The name goes in as typed: it is trimmed only to test for a blank one.
    PersonModel edited = m_customer;
    edited.name = name;
    edited.phone = phone;
    edited.address = address;
    QString failure;
    try {
        if (!db || !edited.id)
            throw AccountFailure(QStringLiteral("the customer has no id"));
        QCoro::Task<> write = db->updatePerson(edited);
        co_await write;
        if (!self)
            co_return true;
        // The held record takes the new texts only once they are stored.
        self->m_customer.name = name;
        self->m_customer.phone = phone;
        self->m_customer.address = address;
        self->m_transactionsModel.setPersonName(name);
        emit self->customerChanged();
        emit self->closeDialogRequested();
        if (!self)
            co_return true;
        self->setSaving(false);
        refresh::refreshAfter(Write::CustomerEdited, edited.id);
        emit self->successDialogRequested(QStringLiteral("تم تحديث بيانات العميل بنجاح"), QStringLiteral("تم"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error updating customer: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في تحديث بيانات العميل: ") + failure);
    }
    co_return false;
}

void CustomerDetailsController::deleteCustomer()
{
    deleteCustomerTask();
}

QCoro::Task<bool> CustomerDetailsController::deleteCustomerTask()
{
    if (!beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // Copied before the wait, since the refresh after it needs the id even when the controller is
    // gone by then.
    const std::optional<qint64> id = m_customer.id;
    QString failure;
    try {
        if (db && id) {
            QCoro::Task<> write = db->deletePerson(*id);
            co_await write;
        }
        refresh::refreshAfter(Write::CustomerArchived, id);
        // Only the page's own steps depend on the controller. The refresh above and the notice
        // below happen without it, so a user who has left the page is still told.
        if (self) {
            self->setSaving(false);
            emit self->leavePageRequested();
        }
        notice(AppSnackbar::Kind::Success, QStringLiteral("نجاح"), QStringLiteral("تم حذف العميل بنجاح"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        logLine(QStringLiteral("Error deleting customer: %1").arg(failure));
    }
    if (self) {
        self->setSaving(false);
        failureNotice(QStringLiteral("فشل في حذف العميل: ") + failure);
    }
    co_return false;
}

// ---- documents --------------------------------------------------------------------------------------------

double CustomerDetailsController::calculateBalanceBefore(const QDateTime& moment) const
{
    return statement::balanceBefore(m_customer.openingBalance, m_sales, m_transactions, moment);
}

// For callers that already hold the lines of the sales, so nothing is awaited.
// printAccountStatementTask() fills the same fields itself, with items from
// buildSaleItemsSummary(); a field added to one belongs in the other.
pdf::StatementInput CustomerDetailsController::statementInput(const std::optional<QDate>& start,
                                                              const std::optional<QDate>& end,
                                                              const QHash<qint64, QList<SaleItemModel>>& lines) const
{
    const statement::CustomerStatement built =
        statement::customerStatement(m_customer.openingBalance, m_sales, m_transactions, start, end);
    pdf::StatementInput in;
    in.person = m_customer;
    in.start = start;
    in.end = end;
    in.lines = built.lines;
    in.openingBalance = built.openingBalance;
    in.items = statement::itemsSummary(statement::summarySales(m_sales, start, end), lines);
    return in;
}

QCoro::Task<QList<pdf::ItemSummary>> CustomerDetailsController::buildSaleItemsSummary(std::optional<QDate> start,
                                                                                      std::optional<QDate> end)
{
    QPointer<DatabaseService> db(database());
    // Picked before the wait and used again after it, so a reload in between cannot make the sales
    // and their lines disagree. No member is used after the wait, so no guard for the controller
    // is needed.
    const QList<SaleModel> counted = statement::summarySales(m_sales, start, end);
    QList<qint64> ids;
    ids.reserve(counted.size());
    for (const SaleModel& s : counted)
        if (s.id)
            ids.append(*s.id);
    QHash<qint64, QList<SaleItemModel>> lines;
    if (db && !ids.isEmpty()) {
        QCoro::Task<QHash<qint64, QList<SaleItemModel>>> read = db->getMultiSaleItems(ids);
        lines = co_await read;
    }
    co_return statement::itemsSummary(counted, lines);
}

void CustomerDetailsController::printAccountStatement(const QVariant& start, const QVariant& end)
{
    printAccountStatementTask(dayOf(start), dayOf(end));
}

QCoro::Task<bool> CustomerDetailsController::printAccountStatementTask(std::optional<QDate> start,
                                                                       std::optional<QDate> end)
{
    QPointer<CustomerDetailsController> self(this);
    QString failure;
    try {
        // A first day without a last is refused; both days, neither, or a last day alone go on.
        if (start && !end)
            throw AccountFailure(QStringLiteral("a period needs its last day"));
        // Lines, order and opening balance from the lists as they are now.
        const statement::CustomerStatement built =
            statement::customerStatement(m_customer.openingBalance, m_sales, m_transactions, start, end);
        pdf::StatementInput in;
        in.person = m_customer;
        in.start = start;
        in.end = end;
        in.lines = built.lines;
        in.openingBalance = built.openingBalance;
        // The task starts at once and picks its sales before it first waits, so they come from the
        // same state of the lists as the lines above, even if a reload follows.
        QCoro::Task<QList<pdf::ItemSummary>> summary = buildSaleItemsSummary(start, end);
        in.items = co_await summary;
        if (!self)
            co_return false;
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        // The flag covers only the making of the document, a plain call without a co_await. It
        // goes down before the result is looked at; if the call throws, the failure path lowers
        // it.
        self->setPrinting(true);
        const PdfResult result = generateCustomerStatement(*service, in);
        self->setPrinting(false);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->setPrinting(false);
    logLine(QStringLiteral("Error printing account statement: %1").arg(failure));
    failureNotice(QStringLiteral("فشل إنشاء كشف الحساب"));
    co_return false;
}

void CustomerDetailsController::printSelectedInvoices()
{
    printSelectedInvoicesTask();
}

QCoro::Task<bool> CustomerDetailsController::printSelectedInvoicesTask()
{
    if (m_selected.isEmpty()) {
        notice(AppSnackbar::Kind::Info, QStringLiteral("تنبيه"), QStringLiteral("يرجى اختيار فواتير للطباعة أولاً"));
        co_return false;
    }
    QPointer<CustomerDetailsController> self(this);
    // A copy is sorted, oldest first, so the selection keeps the order in which it was picked and
    // may change during the waits without disturbing the loop. The stable sort leaves invoices of
    // the same moment in picking order.
    QList<SaleModel> picked = m_selected;
    std::stable_sort(picked.begin(), picked.end(),
                     [](const SaleModel& a, const SaleModel& b) { return a.date < b.date; });
    const PersonModel customer = m_customer;
    QString failure;
    try {
        QList<pdf::SaleWithLines> invoices;
        for (const SaleModel& sale : picked) {
            QCoro::Task<QList<SaleItemModel>> read = getInvoiceItems(sale.id.value_or(0));
            QList<SaleItemModel> lines = co_await read;
            if (!self)
                co_return false;
            invoices.append({sale, lines});
        }
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        const PdfResult result = generateCustomerDetailedInvoicesReport(*service, customer, invoices);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logLine(QStringLiteral("Error printing selected invoices: %1").arg(failure));
    failureNotice(QStringLiteral("فشل طباعة الفواتير المحددة"));
    co_return false;
}

QCoro::Task<double> CustomerDetailsController::previousBalanceOf(SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    double balance = m_customer.balance;
    if (db && m_customer.id) {
        QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*m_customer.id);
        const std::optional<PersonModel> stored = co_await read;
        if (stored)
            balance = stored->balance;
        else if (self)
            balance = self->m_customer.balance;
    }
    // What the sale itself added to the debt: its unpaid part, with the sign turned for a return.
    // With a balance of 500, a total of 300 and 100 paid, the effect is 200 and the result 300.
    // The same figures on a return give -200 and 700.
    const double effect = (sale.total - sale.amountPaid) * (sale.isReturn ? -1 : 1);
    co_return balance - effect;
}

// Gathers what the three invoice outputs share. An empty result means that the controller went
// during a wait, so callers end without a notice. A missing id is thrown instead and comes out at
// the caller's co_await, which therefore stands inside a try block.
QCoro::Task<std::optional<CustomerDetailsController::InvoiceInputs>> CustomerDetailsController::invoiceInputs(
    SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    if (!m_customer.id || !sale.id)
        throw AccountFailure(QStringLiteral("the customer or the sale has no id"));
    InvoiceInputs in{.customer = m_customer};
    QCoro::Task<QList<SaleItemModel>> read = getInvoiceItems(*sale.id);
    in.lines = co_await read;
    if (!self)
        co_return std::nullopt;
    QCoro::Task<double> before = self->previousBalanceOf(sale);
    in.previousBalance = co_await before;
    if (!self)
        co_return std::nullopt;
    co_return in;
}

void CustomerDetailsController::printInvoice(const SaleModel& sale)
{
    printInvoiceTask(sale);
}

QCoro::Task<bool> CustomerDetailsController::printInvoiceTask(SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    QString failure;
    try {
        QCoro::Task<std::optional<InvoiceInputs>> gather = invoiceInputs(sale);
        const std::optional<InvoiceInputs> in = co_await gather;
        if (!in || !self)
            co_return false;
        // Asked for only after the waits and used without another one, so a plain pointer is
        // enough.
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        const PdfResult result =
            service->generateSaleInvoice(in->customer, in->lines, sale, false, in->previousBalance);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logLine(QStringLiteral("Error printing invoice: %1").arg(failure));
    failureNotice(QStringLiteral("فشل طباعة الفاتورة"));
    co_return false;
}

void CustomerDetailsController::shareInvoice(const SaleModel& sale)
{
    shareInvoiceTask(sale);
}

QCoro::Task<bool> CustomerDetailsController::shareInvoiceTask(SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    QString failure;
    try {
        QCoro::Task<std::optional<InvoiceInputs>> gather = invoiceInputs(sale);
        const std::optional<InvoiceInputs> in = co_await gather;
        if (!in || !self)
            co_return false;
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        const PdfResult result = service->shareSaleInvoicePdf(in->customer, in->lines, in->previousBalance, sale);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logLine(QStringLiteral("Error sharing invoice: %1").arg(failure));
    failureNotice(QStringLiteral("فشل مشاركة الفاتورة"));
    co_return false;
}

void CustomerDetailsController::printThermalInvoice(const SaleModel& sale)
{
    printThermalInvoiceTask(sale);
}

QCoro::Task<bool> CustomerDetailsController::printThermalInvoiceTask(SaleModel sale)
{
    // Drops a second request while one is under way. The flag is raised before the first wait;
    // raised after it, a second request could slip in during the reads.
    if (m_printing)
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    QString failure;
    setPrinting(true);
    try {
        QCoro::Task<std::optional<InvoiceInputs>> gather = invoiceInputs(sale);
        const std::optional<InvoiceInputs> in = co_await gather;
        // Leaves without lowering the flag, which went with the controller: invoiceInputs() gives
        // nothing only in that case.
        if (!in || !self)
            co_return false;
        PdfService* service = self->pdf();
        if (!service || !receipts)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        const ReceiptResult result = service->generateThermalSaleReceipt(in->customer, in->lines, in->previousBalance,
                                                                         receipts->paperSize(), sale);
        if (!result.ok())
            throw AccountFailure(result.error);
        // The wait indicator goes before the receipt's preview opens.
        self->setPrinting(false);
        receipts->generateAndShareReceipt(result.receipt);
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->setPrinting(false);
    logLine(QStringLiteral("Error in printThermalInvoice: %1").arg(failure));
    failureNotice(QStringLiteral("فشل طباعة الفاتورة حرارياً: ") + failure);
    co_return false;
}

void CustomerDetailsController::printTransaction(const VaultTransactionModel& entry)
{
    printTransactionTask(entry);
}

// Has no co_await: the coroutine runs to its end within the call, so members and the plain service
// pointer are used without a guard. A wait added here would need one. The voucher is given the
// present balance, not the one at the time of the entry.
QCoro::Task<bool> CustomerDetailsController::printTransactionTask(VaultTransactionModel entry)
{
    QString failure;
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    PdfService* service = pdf();
    if (!service || !receipts) {
        failure = QStringLiteral("the document service is not running");
    } else {
        const ReceiptResult result =
            generateThermalVoucherReceipt(*service, receipts->paperSize(), m_customer.name, m_currentBalance, entry);
        if (result.ok()) {
            receipts->generateAndShareReceipt(result.receipt);
            co_return true;
        }
        failure = result.error;
    }
    logLine(QStringLiteral("Error printing transaction: %1").arg(failure));
    failureNotice(QStringLiteral("فشل في طباعة المعاملة: ") + failure);
    co_return false;
}

// ---- registration ----------------------------------------------------------------------------------------

QString CustomerAccounts::registerFor(const PersonModel& customer)
{
    const QString tag = CustomerDetailsController::tagFor(customer);
    // The factory holds its own copy of the customer, so the controller can be made later, when it
    // is first asked for, after the caller's record has gone. Lookups need the same tag, which is
    // why it is returned.
    ServiceRegistry::instance().lazyPut<CustomerDetailsController>(
        [customer] { return std::make_unique<CustomerDetailsController>(customer); }, tag);
    return tag;
}

} // namespace mervato
