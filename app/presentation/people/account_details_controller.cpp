/*
 * Drives one person's account page, for a customer or a supplier: it loads entries, invoices and
 * balance, stores payments, discounts, corrections and edits, and prints documents. Both sides
 * share this code, and a table of terms supplies the words and reloads that differ. A write first
 * takes the saving flag, which admits one at a time, then stores, refreshes what is shown and
 * gives the flag back. Loads carry a number so that an older one cannot overwrite a newer one.
 * Work that waits can outlive the page, so the coroutines hold guarded pointers and test them
 * after a wait.
 */
#include "account_details_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/amount_field.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "presentation/common/action_runner.h"
#include "presentation/people/account_support.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_vouchers.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"

#include <QLocale>
#include <cmath>

namespace mervato {

namespace {

using accounts::dateOf;
using accounts::dayOf;
using refresh::Write;
using AccountFailure = accounts::Failure;

// Has to stand above kEntryAmount, which is built from it: constants in one file are initialised
// in the order they are declared.
const QString kNotAnAmount = QStringLiteral("يرجى إدخال مبلغ صحيح");

// The amount of a settlement discount, on either side.
const AmountField kDiscountAmount{.kind = AppSnackbar::Kind::Info,
                                  .title = notices::kWarningTitle,
                                  .noAmount = QStringLiteral("يرجى إدخال قيمة صحيحة للخصم")};
// The amount of an entry's correction, on either side.
const AmountField kEntryAmount{
    .kind = AppSnackbar::Kind::Error, .title = notices::kErrorTitle, .noAmount = kNotAnAmount};

// The words and the reloads that differ between a customer's account and a
// supplier's, side by side.
struct Terms {
    // Tells the entry list model which side it shows; set once, in the constructor.
    AccountEntryListModel::Side entries;
    QString noId;
    QString invoiceNoId;
    // The log texts with %1 get the error text in its place.
    QString personReadFailed;
    QString paymentAct;
    Write paymentReloads;
    // The payment dialog's amount: "تأكيد القبض" ignores what is no amount,
    // "تسديد" refuses it aloud.
    AmountField payment;
    Write discountReloads;
    QString discountSuccess;
    // Kept apart from the archive's reloads because a supplier's correction and archival reload
    // different things; for a customer the two are the same.
    Write entryEditReloads;
    Write entryArchiveReloads;
    Write editReloads;
    QString editSuccess;
    QString editLog;
    QString editFailure;
    Write archiveReloads;
    QString archiveSuccess;
    QString archiveLog;
    QString archiveFailure;
    // Shown when printing is asked for with no invoice chosen.
    QString nothingPicked;
    QString pickedLog;
    QString pickedFailure;
    QString thermalLog;
};

// The tables are built on the first call and live until the program ends. A coroutine may
// therefore keep a reference to its terms across a wait, even after the page is gone.
const Terms& termsOf(AccountDetailsController::Side side)
{
    static const Terms customer{
        .entries = AccountEntryListModel::Side::Customer,
        .noId = QStringLiteral("the customer has no id"),
        .invoiceNoId = QStringLiteral("the customer or the sale has no id"),
        .personReadFailed = QStringLiteral("Error fetching person: %1"),
        .paymentAct = QStringLiteral("receivePayment"),
        .paymentReloads = Write::CustomerPaymentReceived,
        .payment = {.kind = AppSnackbar::Kind::Info, .title = notices::kErrorTitle},
        .discountReloads = Write::CustomerDiscountGranted,
        .discountSuccess = QStringLiteral("تم تسجيل الخصم المسموح به بنجاح"),
        .entryEditReloads = Write::CustomerEntryChanged,
        .entryArchiveReloads = Write::CustomerEntryChanged,
        .editReloads = Write::CustomerEdited,
        .editSuccess = QStringLiteral("تم تحديث بيانات العميل بنجاح"),
        .editLog = QStringLiteral("Error updating customer: %1"),
        .editFailure = QStringLiteral("فشل في تحديث بيانات العميل: "),
        .archiveReloads = Write::CustomerArchived,
        .archiveSuccess = QStringLiteral("تم حذف العميل بنجاح"),
        .archiveLog = QStringLiteral("Error deleting customer: %1"),
        .archiveFailure = QStringLiteral("فشل في حذف العميل: "),
        .nothingPicked = QStringLiteral("يرجى اختيار فواتير للطباعة أولاً"),
        .pickedLog = QStringLiteral("Error printing selected invoices: %1"),
        .pickedFailure = QStringLiteral("فشل طباعة الفواتير المحددة"),
        .thermalLog = QStringLiteral("Error in printThermalInvoice: %1"),
    };
    static const Terms supplier{
        .entries = AccountEntryListModel::Side::Supplier,
        .noId = QStringLiteral("the supplier has no id"),
        .invoiceNoId = QStringLiteral("the supplier or the purchase has no id"),
        .personReadFailed = QStringLiteral("Error fetching supplier: %1"),
        .paymentAct = QStringLiteral("makePayment"),
        .paymentReloads = Write::SupplierAccountChanged,
        .payment = {.kind = AppSnackbar::Kind::Info, .title = notices::kErrorTitle, .noAmount = kNotAnAmount},
        .discountReloads = Write::SupplierAccountChanged,
        .discountSuccess = QStringLiteral("تم تسجيل الخصم المكتسب بنجاح"),
        .entryEditReloads = Write::SupplierEntryEdited,
        .entryArchiveReloads = Write::SupplierAccountChanged,
        .editReloads = Write::SupplierEdited,
        .editSuccess = QStringLiteral("تم تحديث بيانات المورد بنجاح"),
        .editLog = QStringLiteral("Error updating supplier: %1"),
        .editFailure = QStringLiteral("فشل في تحديث بيانات المورد: "),
        .archiveReloads = Write::SupplierArchived,
        .archiveSuccess = QStringLiteral("تم حذف المورد بنجاح"),
        .archiveLog = QStringLiteral("Error deleting supplier: %1"),
        .archiveFailure = QStringLiteral("فشل في حذف المورد: "),
        .nothingPicked = QStringLiteral("يرجى اختيار فاتورة واحدة على الأقل"),
        .pickedLog = QStringLiteral("Error printing selected invoices: %1"),
        .pickedFailure = QStringLiteral("فشل طباعة الفواتير المختارة"),
        .thermalLog = QStringLiteral("Error in printThermalInvoice (Purchase): %1"),
    };
    // Each side other than Supplier gets the customer's terms.
    return side == AccountDetailsController::Supplier ? supplier : customer;
}

void writeLog(const QString& line)
{
    // Without noquote() the line would appear in quotation marks, with the quotes inside it
    // escaped.
    qCDebug(lcPeople).noquote() << line;
}

} // namespace

// The balance is read from m_person, since the parameter has been moved from by then. Nothing is
// loaded here; onInit() starts that.
AccountDetailsController::AccountDetailsController(Side side, PersonModel person, QObject* parent)
    : QObject(parent)
    , m_person(std::move(person))
    , m_side(side)
    , m_currentBalance(m_person.balance)
{
    auto& registry = ServiceRegistry::instance();
    // A service may be missing here without harm to the page: database() and pdf() ask the
    // registry again when they find none, while missing settings simply mean that deleted entries
    // stay hidden.
    m_database = registry.findOrNull<DatabaseService>();
    m_pdf = registry.findOrNull<PdfService>();
    m_settings = registry.findOrNull<SettingsService>();
    m_transactionsModel.setSide(termsOf(side).entries);
    m_transactionsModel.setPersonName(m_person.name);
}

AccountDetailsController::~AccountDetailsController() = default;

// A stored person is tagged by id, so id 42 gives "42" and a change of name keeps the tag. People
// without an id go by name, so two of the same name share a tag.
QString AccountDetailsController::tagFor(const PersonModel& person)
{
    return person.id ? QString::number(*person.id) : person.name;
}

void AccountDetailsController::onInit()
{
    runAction(fetchDataTask(), lcPeople, QStringLiteral("fetchData"));
    // Deleted entries are left out by the database read, not by the view, so a change of this
    // setting needs a new load.
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this,
                &AccountDetailsController::fetchData);
}

// Asks the registry again when the held pointer is null, as when the service was registered after
// this page was made or has since been destroyed. The result can still be null, and callers test
// it.
DatabaseService* AccountDetailsController::database() const
{
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

PdfService* AccountDetailsController::pdf() const
{
    return m_pdf ? m_pdf.data() : ServiceRegistry::instance().findOrNull<PdfService>();
}

bool AccountDetailsController::showDeleted() const
{
    return m_settings && m_settings->showDeletedTransactions();
}

void AccountDetailsController::adjustLoading(int delta)
{
    // Loads can overlap, so they are counted with +1 and -1 instead of flagged: the first one to
    // finish must not end the loading state of another.
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void AccountDetailsController::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit isSavingChanged();
}

// A repeated value is silent, so the ways out of a print can clear the flag without knowing
// whether it was set.
void AccountDetailsController::setPrinting(bool printing)
{
    if (printing == m_printing)
        return;
    m_printing = printing;
    emit isPrintingChanged();
}

// The record always takes the balance, while the signal is sent only when the shown number
// differs, and after both hold the new value, so a listener reads the same balance from either.
void AccountDetailsController::setBalance(double balance)
{
    m_person.balance = balance;
    if (balance != m_currentBalance) {
        m_currentBalance = balance;
        emit currentBalanceChanged();
    }
}

// Claims the saving flag. On false another write holds it, and the caller has to leave without
// clearing it; on true the caller owes a setSaving(false) on each way out.
bool AccountDetailsController::beginWrite()
{
    if (m_saving)
        return false;
    setSaving(true);
    return true;
}

// True means that a write is still under way when start() returns. A QCoro task runs at once up to
// its first real wait, so the flag is already set by then. A write turned down up front never sets
// it, and one that failed straight away has cleared it again; both give false.
bool AccountDetailsController::startWrite(const std::function<void()>& start)
{
    if (m_saving)
        return false;
    start();
    return m_saving;
}

QString AccountDetailsController::editAmountText(const VaultTransactionModel& entry)
{
    // The sign is dropped for the input field: -250 is offered as 250, and submitEntryEdit() puts
    // the sign back.
    return formatPlainDecimal(std::abs(entry.amount));
}

QString AccountDetailsController::dateOnlyText(const QDateTime& date)
{
    // The C locale keeps the digits ASCII whatever language the system uses. An invalid date gives
    // an empty text.
    return QLocale::c().toString(date, QStringLiteral("yyyy/MM/dd"));
}

QVariantMap AccountDetailsController::paymentDateBounds() const
{
    // A supplier's payments have the same bounds as the statement, so they cannot be dated past
    // today. A customer's may lie up to 365 days ahead.
    if (m_side == Supplier)
        return statementDateBounds();
    return {{QStringLiteral("minimumDate"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))},
            {QStringLiteral("maximumDate"), QDateTime::currentDateTime().addDays(365)}};
}

QVariantMap AccountDetailsController::statementDateBounds() const
{
    // For a supplier the last moment is the end of today, so any time of the current day is within
    // bounds; for a customer it is the present moment.
    const QDateTime last =
        m_side == Supplier ? QDateTime(QDate::currentDate(), QTime(23, 59, 59)) : QDateTime::currentDateTime();
    return {{QStringLiteral("minimumDate"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
            {QStringLiteral("maximumDate"), last}};
}

// ---- loading and totals --------------------------------------------------------------------------

void AccountDetailsController::fetchData()
{
    runAction(fetchDataTask(), lcPeople, QStringLiteral("fetchData"));
}

// Reads entries, invoices and the person one after another, and only then puts them in place, with
// no wait between the lists, the balance and the totals. The page therefore never shows parts of
// two loads together.
QCoro::Task<> AccountDetailsController::fetchDataTask()
{
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_person.id) {
        // Without a database or a stored person there is nothing to read, but the step that
        // follows a load still runs.
        nothingToLoad();
        co_await afterLoad();
        co_return;
    }
    // Taken before the first wait, since the members may change or disappear with the page while
    // the reads run.
    const qint64 id = *m_person.id;
    const bool withDeleted = showDeleted();
    // Numbers this load. If load 1 is still waiting when load 2 starts, the member becomes 2, load
    // 1 finds 1 != 2 and leaves the lists alone, whichever of them ends first.
    const quint64 generation = ++m_loadGeneration;
    const QString personReadFailed = termsOf(m_side).personReadFailed;
    adjustLoading(+1);

    QCoro::Task<QList<VaultTransactionModel>> readEntries = db->getTransactions(id, withDeleted);
    const QList<VaultTransactionModel> entries = co_await readEntries;
    // When only the database is gone the page is still there, so the loading count has to be
    // brought back down.
    if (!self || !db) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    // readInvoices() does not show what it read but returns a function that does, to be called
    // only if this load is still the newest. An empty function ends the load here.
    QCoro::Task<std::function<void()>> readSide = self->readInvoices(id, withDeleted);
    const std::function<void()> putInvoices = co_await readSide;
    if (!self || !db || !putInvoices) {
        if (self)
            self->adjustLoading(-1);
        co_return;
    }
    // A failed read of the person is logged and no more: the entries and invoices are shown all
    // the same, and the balance stays as it was.
    std::optional<PersonModel> person;
    try {
        QCoro::Task<std::optional<PersonModel>> readPerson = db->getPerson(id);
        person = co_await readPerson;
    } catch (...) {
        writeLog(personReadFailed.arg(errorText(std::current_exception())));
    }
    if (!self)
        co_return;

    // A newer load started meanwhile: its lists win.
    if (generation == self->m_loadGeneration) {
        QList<VaultTransactionModel> shown;
        shown.reserve(entries.size());
        // Amounts of 0.001 or less, either sign, are dropped here, which keeps them out of the
        // list and out of the paid total.
        for (const VaultTransactionModel& e : entries)
            if (std::abs(e.amount) > 0.001)
                shown.append(e);
        self->m_transactions = shown;
        self->m_transactionsModel.setEntries(shown);
        putInvoices();
        if (person)
            self->setBalance(person->balance);
        // Has to follow both lists: it sums m_transactions and the invoices that putInvoices() has
        // just set.
        self->calculateTotals();
        co_await self->lastOfLoad();
    }
    if (!self)
        co_return;
    // A load that was overtaken counts down and runs afterLoad() too, since it counted itself in
    // at the start.
    self->adjustLoading(-1);
    co_await self->afterLoad();
}

void AccountDetailsController::calculateTotals()
{
    // A supplier's payments are stored as money going out (negative).
    const double direction = m_side == Supplier ? -1 : 1;
    double paid = 0;
    for (const VaultTransactionModel& e : std::as_const(m_transactions)) {
        // Debt adjustments and discounts are not counted as payments. Deleted entries can be in
        // the list when the setting shows them, and they do not count either.
        if (e.isDeleted || e.type == QLatin1String("debt_increase") || e.type == QLatin1String("debt_decrease")
            || e.type == QLatin1String("discount"))
            continue;
        // For a supplier, -300 adds 300 to the paid total and an entry of +50 takes 50 off, which
        // leaves 250.
        paid += direction * e.amount;
    }
    m_invoicesTotal = liveInvoicesTotal();
    m_totalPaid = paid;
    emit totalsChanged();
}

// ---- money acts ------------------------------------------------------------------------------------

bool AccountDetailsController::submitPayment(const QVariant& date, const QString& notes, const QString& amountText)
{
    const std::optional<double> amount = termsOf(m_side).payment.take(amountText);
    // The && keeps the amount from being read when there is none. Capturing by reference works
    // because startWrite() calls the lambda before it returns, and recordPayment() takes its
    // arguments by value. The task it returns is dropped, which does not stop it.
    return amount && startWrite([&] { recordPayment(dateOf(date), notes, *amount); });
}

bool AccountDetailsController::submitDiscount(const QString& notes, const QString& amountText)
{
    const std::optional<double> amount = kDiscountAmount.take(amountText);
    return amount && startWrite([&] { addDiscount(notes, *amount); });
}

bool AccountDetailsController::submitEntryEdit(const VaultTransactionModel& entry, const QString& amountText,
                                               const QString& title)
{
    // The amount is judged before the title, so a form with both wrong gets one message at a time.
    const std::optional<double> amount = kEntryAmount.take(amountText);
    if (!amount)
        return false;
    if (title.isEmpty()) {
        notices::failure(QStringLiteral("يرجى إدخال البيان"));
        return false;
    }
    // The typed amount has no direction, so it takes the sign of the entry: 300 typed over -250 is
    // stored as -300.
    return startWrite([&] { editTransaction(entry, title, entry.amount < 0 ? -*amount : *amount); });
}

// The common course of payments and discounts: store, take the new balance, reload, refresh what
// else shows the account, close the dialog, free the flag, report success. A refusal and a failure
// share the notice at the end, but only a failure is logged.
QCoro::Task<bool> AccountDetailsController::runMoneyAct(MoneyAct act, double amount, AccountWriter write)
{
    // The amount is tested first, so an amount that is not positive leaves the saving flag
    // untouched. Both cases end without a message.
    if (!dataops::isPositiveAmount(amount) || !beginWrite())
        co_return false;
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        // Thrown inside the try block so that it leaves through the common exit below, which frees
        // the saving flag and shows the notice.
        if (!db || !m_person.id)
            throw AccountFailure(termsOf(m_side).noId);
        const qint64 id = *m_person.id;
        // The writer came in by value and lives in this coroutine's frame, so what it captured
        // lasts until the write has finished.
        QCoro::Task<WriteResult<dataops::AccountWritten>> writing = write(*db, id);
        const WriteResult<dataops::AccountWritten> written = co_await writing;
        if (written.isFailed())
            throw AccountFailure(written.failedText());
        // The page was closed during the write. The result is still reported truthfully to the
        // caller, but there is no page left to update.
        if (!self)
            co_return written.isDone();
        if (written.isRefused()) {
            failure = written.refusedText();
        } else {
            // When the write reports no balance, the shown one stays until the reload brings the
            // stored one.
            self->setBalance(written.value().balance.value_or(self->m_currentBalance));
            // Waiting means the new entry is in the list before the dialog closes. Otherwise the
            // reload runs alongside and the dialog closes without it.
            if (act.waitForReload) {
                QCoro::Task<> reload = self->fetchDataTask();
                co_await reload;
            } else {
                runAction(self->fetchDataTask(), lcPeople, QStringLiteral("fetchData"));
            }
            // Needs only the id, so it comes before the test of the page: the write is stored and
            // others have to hear of it even if this page went during the reload.
            refresh::refreshAfter(act.reloads, id);
            if (!self)
                co_return true;
            // A receiver of this signal may close the page and with it this object, hence the test
            // right after it.
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            // Freed before success is reported, so that a receiver can start the next write at
            // once.
            self->setSaving(false);
            emit self->successDialogRequested(act.success, QStringLiteral("نجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        writeLog(QStringLiteral("Error in %1: %2").arg(act.act, failure));
    }
    // Refusals and exceptions both arrive here. The notice below needs no page and is shown even
    // if this one is gone.
    if (self)
        self->setSaving(false);
    notices::failure(act.failurePrefix + failure);
    co_return false;
}

QCoro::Task<bool> AccountDetailsController::recordPayment(std::optional<QDateTime> date, QString notes, double amount)
{
    const Side side = m_side;
    MoneyAct act{.act = termsOf(side).paymentAct,
                 .reloads = termsOf(side).paymentReloads,
                 .success = QStringLiteral("تم تسجيل الدفعة بنجاح"),
                 .failurePrefix = QStringLiteral("فشل في تسجيل الدفعة: ")};
    // Captures copies and not the controller, so the writer does not depend on the page being
    // open.
    return runMoneyAct(std::move(act), amount, [side, date, notes, amount](DatabaseService& db, qint64 id) {
        return side == Supplier ? db.paySupplier(id, amount, notes, date)
                                : db.receiveCustomerPayment(id, amount, notes, date);
    });
}

// Differs from a payment in that it waits for the reload, so the dialog closes over a list that
// already holds the discount.
QCoro::Task<bool> AccountDetailsController::addDiscount(QString notes, double amount)
{
    const Side side = m_side;
    MoneyAct act{.act = QStringLiteral("addDiscount"),
                 .reloads = termsOf(side).discountReloads,
                 .success = termsOf(side).discountSuccess,
                 .failurePrefix = QStringLiteral("فشل في تسجيل الخصم: "),
                 .waitForReload = true};
    return runMoneyAct(std::move(act), amount, [side, notes, amount](DatabaseService& db, qint64 id) {
        return side == Supplier ? db.earnSupplierDiscount(id, amount, notes)
                                : db.grantCustomerDiscount(id, amount, notes);
    });
}

// Corrects the title and amount of one stored entry. It follows the course of runMoneyAct(), but
// the balance it gets back may be someone else's, and success is told by a notice instead of a
// dialog.
QCoro::Task<bool> AccountDetailsController::editTransaction(VaultTransactionModel entry, QString title, double amount)
{
    // An entry without an id has no stored row to correct. It is tested first, so that case does
    // not claim the saving flag.
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    const Write reloads = termsOf(m_side).entryEditReloads;
    // Copied before the wait, since it is needed afterwards, when the page may be gone.
    const std::optional<qint64> personId = m_person.id;
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        QCoro::Task<WriteResult<dataops::AccountWritten>> write = db->correctAccountEntry(*entry.id, title, amount);
        const WriteResult<dataops::AccountWritten> written = co_await write;
        if (written.isFailed())
            throw AccountFailure(written.failedText());
        if (!self)
            co_return written.isDone();
        if (written.isRefused()) {
            failure = written.refusedText();
        } else {
            // The balance is taken only when the written entry belongs to this page's person; that
            // of another account must not appear here.
            if (written.value().balance && written.value().entry.personId == personId)
                self->setBalance(*written.value().balance);
            // The list is read again before the dialog closes, so the corrected entry is there
            // when the page comes back into view.
            QCoro::Task<> reload = self->fetchDataTask();
            co_await reload;
            refresh::refreshAfter(reloads, personId);
            if (!self)
                co_return true;
            emit self->closeDialogRequested();
            if (!self)
                co_return true;
            self->setSaving(false);
            notices::show(AppSnackbar::Kind::Success, notices::kSuccessTitle,
                          QStringLiteral("تم تعديل المعاملة بنجاح"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        writeLog(QStringLiteral("Error editing transaction: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    // A refusal ends here as well, with its own text behind the prefix, but without a log line.
    notices::failure(QStringLiteral("حدث خطأ أثناء تعديل المعاملة: ") + failure);
    co_return false;
}

void AccountDetailsController::deleteTransaction(const VaultTransactionModel& entry)
{
    // The task takes the entry by value, so the caller's reference need not outlive this call.
    runAction(deleteTransactionTask(entry), lcPeople, QStringLiteral("deleteTransaction"));
}

// Archives the entry through archiveAccountEntry(). Its course is that of editTransaction(),
// except that it asks for no dialog to be closed and reports success through the success dialog.
QCoro::Task<bool> AccountDetailsController::deleteTransactionTask(VaultTransactionModel entry)
{
    if (!entry.id || !beginWrite())
        co_return false;
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    const Write reloads = termsOf(m_side).entryArchiveReloads;
    const std::optional<qint64> personId = m_person.id;
    QString failure;
    try {
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        QCoro::Task<WriteResult<dataops::AccountWritten>> write = db->archiveAccountEntry(*entry.id);
        const WriteResult<dataops::AccountWritten> written = co_await write;
        if (written.isFailed())
            throw AccountFailure(written.failedText());
        if (!self)
            co_return written.isDone();
        if (written.isRefused()) {
            failure = written.refusedText();
        } else {
            // The same test as for a correction: only a balance of this page's person is shown.
            if (written.value().balance && written.value().entry.personId == personId)
                self->setBalance(*written.value().balance);
            QCoro::Task<> reload = self->fetchDataTask();
            // Waits for the new list, so the archived entry is already dealt with in it when
            // success is reported.
            co_await reload;
            refresh::refreshAfter(reloads, personId);
            if (!self)
                co_return true;
            self->setSaving(false);
            emit self->successDialogRequested(QStringLiteral("تم أرشفة المعاملة وتحديث الرصيد بنجاح"),
                                              QStringLiteral("تم"));
            co_return true;
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        writeLog(QStringLiteral("Error deleting transaction: %1").arg(failure));
    }
    if (self)
        self->setSaving(false);
    notices::failure(QStringLiteral("فشل في أرشفة المعاملة: ") + failure);
    co_return false;
}

// ---- the person ----------------------------------------------------------------------------------------

QCoro::Task<bool> AccountDetailsController::runPersonEdit(QString name, QString phone, QString address,
                                                          PersonWriter write)
{
    if (!beginWrite())
        co_return false;
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    // Still valid if the page goes away during the write, so the texts below can be used without
    // testing for it.
    const Terms& terms = termsOf(m_side);
    // A full copy with three texts replaced, so that the id and the other fields reach the writer
    // unchanged and a failed write leaves m_person as it was.
    PersonModel edited = m_person;
    edited.name = name;
    edited.phone = phone;
    edited.address = address;
    QString failure;
    try {
        if (!db || !edited.id)
            throw AccountFailure(terms.noId);
        QCoro::Task<WriteResult<double>> writing = write(*db, edited);
        const WriteResult<double> written = co_await writing;
        // Covers refusals as well as failures, so here, unlike in the money acts, a refusal is
        // logged too.
        if (!written.isDone())
            throw AccountFailure(written.text());
        const double balance = written.value();
        if (!self)
            co_return true;
        // The held record takes the new texts only once they are stored.
        self->m_person.name = name;
        self->m_person.phone = phone;
        self->m_person.address = address;
        // The balance is the one the write returned, which may have moved since the page was
        // loaded.
        self->setBalance(balance);
        self->m_transactionsModel.setPersonName(name);
        // Sent after the record, the balance and the list model hold the new values, so a receiver
        // reads none of the old ones.
        emit self->personChanged();
        emit self->closeDialogRequested();
        if (!self)
            co_return true;
        self->setSaving(false);
        // Uses the id of the local copy, and runs once the flag is free.
        refresh::refreshAfter(terms.editReloads, edited.id);
        emit self->successDialogRequested(terms.editSuccess, QStringLiteral("تم"));
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        writeLog(terms.editLog.arg(failure));
    }
    if (self)
        self->setSaving(false);
    notices::failure(terms.editFailure + failure);
    co_return false;
}

// Archives the person and asks to leave the page. It does not reload the account, as there is no
// page to show it on afterwards.
QCoro::Task<bool> AccountDetailsController::archivePersonTask()
{
    if (!beginWrite())
        co_return false;
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    const Terms& terms = termsOf(m_side);
    const std::optional<qint64> id = m_person.id;
    QString failure;
    try {
        // Nothing stored, nothing archived: never reported as done.
        if (!db || !id)
            throw AccountFailure(terms.noId);
        QCoro::Task<WriteResult<void>> write = db->deletePerson(*id);
        const WriteResult<void> archived = co_await write;
        // A refusal and a failure are treated alike: both are logged and shown with the same
        // prefix.
        if (!archived.isDone())
            throw AccountFailure(archived.text());
        refresh::refreshAfter(terms.archiveReloads, id);
        // The archive is stored at this point whether or not the page is open, so only the page's
        // own steps depend on it and the success notice is shown either way.
        if (self) {
            self->setSaving(false);
            // Leaving may destroy this object. What follows uses only the terms, which outlive it.
            emit self->leavePageRequested();
        }
        notices::show(AppSnackbar::Kind::Success, notices::kSuccessTitle, terms.archiveSuccess);
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
        writeLog(terms.archiveLog.arg(failure));
    }
    if (self)
        self->setSaving(false);
    notices::failure(terms.archiveFailure + failure);
    co_return false;
}

// ---- documents --------------------------------------------------------------------------------------------

pdf::StatementInput AccountDetailsController::statementHead(const std::optional<QDate>& start,
                                                            const std::optional<QDate>& end) const
{
    // Fills in all of the statement but the item summary, which needs a wait and is added by
    // printAccountStatementTask(). Two empty days mean a statement without a period.
    const statement::CustomerStatement built = statementOf(start, end);
    pdf::StatementInput in;
    in.person = m_person;
    in.start = start;
    in.end = end;
    in.lines = built.lines;
    in.openingBalance = built.openingBalance;
    return in;
}

void AccountDetailsController::printAccountStatement(const QVariant& start, const QVariant& end)
{
    runAction(printAccountStatementTask(dayOf(start), dayOf(end)), lcPeople, QStringLiteral("printAccountStatement"));
}

QCoro::Task<bool> AccountDetailsController::printAccountStatementTask(std::optional<QDate> start,
                                                                      std::optional<QDate> end)
{
    QPointer<AccountDetailsController> self(this);
    QString failure;
    try {
        // Either both days or neither. A single one is thrown as an error and reported through
        // statementFailed().
        if (start.has_value() != end.has_value())
            throw AccountFailure(QStringLiteral("a period needs its first and last day"));
        // Lines, order and opening balance from the lists as they are now.
        pdf::StatementInput in = statementHead(start, end);
        // The lines and opening balance were copied before this wait, so a load that finishes
        // meanwhile does not alter them.
        QCoro::Task<QList<pdf::ItemSummary>> summary = itemsSummaryTask(start, end);
        in.items = co_await summary;
        if (!self)
            co_return false;
        // Looked up after the wait, since the service could have gone while the items were read.
        PdfService* service = self->pdf();
        if (!service)
            throw AccountFailure(QStringLiteral("the document service is not running"));
        // The flag covers just the making of the document, which runs without a wait.
        self->setPrinting(true);
        const PdfResult result = self->generateStatement(*service, in);
        self->setPrinting(false);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // With the page gone the failure is dropped without a notice, unlike a failed write, because
    // nothing was to be stored.
    if (!self)
        co_return false;
    // Needed when generateStatement() throws, as the call that clears the flag after it is then
    // passed over.
    self->setPrinting(false);
    self->statementFailed(failure);
    co_return false;
}

void AccountDetailsController::nothingPicked(Side side)
{
    notices::info(termsOf(side).nothingPicked);
}

// The reason goes to the log only; the notice has fixed words.
void AccountDetailsController::pickedReportFailed(Side side, const QString& failure)
{
    writeLog(termsOf(side).pickedLog.arg(failure));
    notices::failure(termsOf(side).pickedFailure);
}

// Gives the balance as it would be without one document's effect: a stored balance of 500 and an
// effect of 200 give 300. The stored balance is preferred, since the one on the page may be out of
// date.
QCoro::Task<double> AccountDetailsController::balanceBefore(double effect)
{
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    double balance = m_person.balance;
    if (db && m_person.id) {
        QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*m_person.id);
        const std::optional<PersonModel> stored = co_await read;
        // If the person is not found, the held balance is read again, as it may have changed
        // during the wait. With the page gone, the copy taken before the wait is used.
        if (stored)
            balance = stored->balance;
        else if (self)
            balance = self->m_person.balance;
    }
    co_return balance - effect;
}

QCoro::Task<> AccountDetailsController::rereadBalance()
{
    QPointer<AccountDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_person.id)
        co_return;
    QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*m_person.id);
    const std::optional<PersonModel> stored = co_await read;
    // A person who is no longer found leaves the shown balance as it is.
    if (self && stored)
        self->setBalance(stored->balance);
}

QCoro::Task<bool> AccountDetailsController::runInvoiceDocument(Document kind, bool hasId, double effect,
                                                               DocumentMaker produce)
{
    // Only a thermal print is refused while another print runs, and only it raises the printing
    // flag here; sharing and A4 leave that to `produce`.
    const bool thermal = kind == Document::Thermal;
    if (thermal && m_printing)
        co_return false;
    QPointer<AccountDetailsController> self(this);
    const Terms& terms = termsOf(m_side);
    QString failure;
    if (thermal)
        setPrinting(true);
    try {
        // Thrown after the flag was raised, so it must pass through the exit below that lowers it.
        if (!m_person.id || !hasId)
            throw AccountFailure(terms.invoiceNoId);
        QCoro::Task<double> before = balanceBefore(effect);
        const double previous = co_await before;
        if (!self)
            co_return false;
        // The second argument lets the producer end the printing state before it has finished. It
        // holds the guarded pointer, because it may be called after the page has closed.
        QCoro::Task<std::optional<QString>> produced = produce(previous, [self] {
            if (self)
                self->setPrinting(false);
        });
        const std::optional<QString> error = co_await produced;
        // No text means success; a text is the reason for the failure.
        if (!error) {
            if (self)
                self->setPrinting(false);
            co_return true;
        }
        failure = *error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Does nothing for a share or an A4 print that never raised the flag.
    if (self)
        self->setPrinting(false);
    // The reason is always logged, but only the thermal notice shows it to the user.
    switch (kind) {
    case Document::Share:
        writeLog(QStringLiteral("Error sharing invoice: %1").arg(failure));
        notices::failure(QStringLiteral("فشل مشاركة الفاتورة"));
        break;
    case Document::A4:
        writeLog(QStringLiteral("Error printing invoice: %1").arg(failure));
        notices::failure(QStringLiteral("فشل طباعة الفاتورة"));
        break;
    case Document::Thermal:
        writeLog(terms.thermalLog.arg(failure));
        notices::failure(QStringLiteral("فشل طباعة الفاتورة حرارياً: ") + failure);
        break;
    }
    co_return false;
}

void AccountDetailsController::printTransaction(const VaultTransactionModel& entry)
{
    runAction(printTransactionTask(entry), lcPeople, QStringLiteral("printTransaction"));
}

// Contains no wait, so it runs to its end within the call. It is a coroutine so that runAction()
// can take it like the others.
QCoro::Task<bool> AccountDetailsController::printTransactionTask(VaultTransactionModel entry)
{
    QString failure;
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    PdfService* service = pdf();
    // Both services are needed: one makes the receipt, the other supplies the paper size and sends
    // it on.
    if (!service || !receipts) {
        failure = QStringLiteral("the document service is not running");
    } else {
        // The voucher gets the balance shown now, not the one at the time of the entry.
        const ReceiptResult result =
            generateThermalVoucherReceipt(*service, receipts->paperSize(), m_person.name, m_currentBalance, entry);
        if (result.ok()) {
            // The result says that the receipt was made and handed over, not that it was printed
            // or shared.
            receipts->generateAndShareReceipt(result.receipt);
            co_return true;
        }
        failure = result.error;
    }
    writeLog(QStringLiteral("Error printing transaction: %1").arg(failure));
    notices::failure(QStringLiteral("فشل في طباعة المعاملة: ") + failure);
    co_return false;
}

} // namespace mervato
