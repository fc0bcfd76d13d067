/*
 * Loads people from the database, splits them into customers and suppliers, and publishes each
 * list searched and sorted for the screen. A change of search text, sort option or loaded data
 * ends in showCustomers() or showSuppliers(), which rebuild the model from the full list. Database
 * reads, writes and contact picking are coroutines, and the controller may be destroyed while they
 * wait or while a signal runs, so they hold it through a QPointer and test it before further use.
 * It also checks the form for a new person, prints the balances report, and opens call and chat
 * links.
 */
#include "people_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "core/utils/next_signal.h"
#include "core/utils/number_reader.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/chat_link.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_accounts.h"
#include "services/documents/pdf_service.h"

#include <QRegularExpression>
#include <algorithm>

namespace mervato {

namespace {

// A person without any movement sorts as if its last one was here.
QDateTime noMovementDate()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

bool isGranted(platform::PermissionHandler::Status status)
{
    return status == platform::PermissionHandler::Status::Granted;
}

} // namespace

// Each sort option gets its storage key, its title, its default and a callback that announces the
// new option and then rebuilds the matching list.
PeopleController::PeopleController(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_customerSortOption(this, kCustomerSortKey, QStringLiteral("ترتيب العملاء"), kSortName,
                           [this] {
                               emit customerSortOptionChanged();
                               showCustomers();
                           })
    , m_supplierSortOption(this, kSupplierSortKey, QStringLiteral("ترتيب الموردين"), kSortName, [this] {
        emit supplierSortOptionChanged();
        showSuppliers();
    })
{
}

PeopleController::~PeopleController() = default;

// While no service is held, every call asks the registry again, so one registered after
// construction is still found. The result can be null, and callers must check it.
DatabaseService* PeopleController::database() const
{
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

KeyValueStore& PeopleController::store() const
{
    return m_store ? *m_store : KeyValueStore::instance();
}

void PeopleController::onInit()
{
    // The stored sort options are read before the people are fetched, so the first lists shown
    // already use them.
    m_customerSortOption.load(store());
    m_supplierSortOption.load(store());
    fetchPeople();
}

void PeopleController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

QVariant PeopleController::lastTransactionDate(const QVariant& personId) const
{
    bool ok = false;
    const qint64 id = personId.toLongLong(&ok);
    // A null QVariant of this kind reaches QML as null, where an invalid QVariant would arrive as
    // undefined. An id that is no number and a person without a known date give the same answer.
    if (!ok || !m_lastTransactionDates.contains(id))
        return QVariant::fromValue(nullptr);
    return m_lastTransactionDates.value(id);
}

// ---- search and sort ----------------------------------------------------------------------

void PeopleController::setCustomerSearchQuery(const QString& query)
{
    // Setting the same text again neither emits the signal nor rebuilds the list.
    if (query == m_customerSearchQuery)
        return;
    m_customerSearchQuery = query;
    emit customerSearchQueryChanged();
    showCustomers();
}

void PeopleController::setSupplierSearchQuery(const QString& query)
{
    if (query == m_supplierSearchQuery)
        return;
    m_supplierSearchQuery = query;
    emit supplierSearchQueryChanged();
    showSuppliers();
}

void PeopleController::setCustomerSortOption(const QString& option)
{
    m_customerSortOption.set(option, store());
}

void PeopleController::setSupplierSortOption(const QString& option)
{
    m_supplierSortOption.set(option, store());
}

// Works on copies and leaves the loaded lists untouched, so clearing the search brings everyone
// back. An option that matches none of the known ones falls through to sorting by name.
QList<PersonModel> PeopleController::filterAndSort(const QList<PersonModel>& people, const QString& query,
                                                   const QString& sortOption, const QHash<qint64, QDateTime>& lastDates)
{
    // The name is compared in lower case on both sides. An empty needle keeps everyone.
    const QString needle = query.toLower();
    QList<PersonModel> out;
    for (const PersonModel& p : people) {
        if (needle.isEmpty() || p.name.toLower().contains(needle) || p.phone.contains(needle))
            out.append(p);
    }

    // Gives each person a date to compare, even one without an id or an entry in lastDates. With
    // the stand-by date of 2000-01-01, such a person comes after anyone with a later date when
    // newest is first, and before them when oldest is first.
    const auto lastDate = [&lastDates](const PersonModel& p) {
        if (p.id) {
            const auto it = lastDates.constFind(*p.id);
            if (it != lastDates.cend())
                return *it;
        }
        return noMovementDate();
    };

    // Equal keys keep the order of the loaded list.
    if (sortOption == kSortBalanceDesc) {
        std::stable_sort(out.begin(), out.end(),
                         [](const PersonModel& a, const PersonModel& b) { return a.balance > b.balance; });
    } else if (sortOption == kSortBalanceAsc) {
        std::stable_sort(out.begin(), out.end(),
                         [](const PersonModel& a, const PersonModel& b) { return a.balance < b.balance; });
    } else if (sortOption == kSortLastTransaction) {
        std::stable_sort(out.begin(), out.end(),
                         [&](const PersonModel& a, const PersonModel& b) { return lastDate(a) > lastDate(b); });
    } else if (sortOption == kSortOldestTransaction) {
        std::stable_sort(out.begin(), out.end(),
                         [&](const PersonModel& a, const PersonModel& b) { return lastDate(a) < lastDate(b); });
    } else {
        // Code unit by code unit, letter case and spaces as stored.
        std::stable_sort(out.begin(), out.end(),
                         [](const PersonModel& a, const PersonModel& b) { return a.name < b.name; });
    }
    return out;
}

QList<PersonModel> PeopleController::filteredCustomers() const
{
    return filterAndSort(m_customers, m_customerSearchQuery, m_customerSortOption.value(), m_lastTransactionDates);
}

QList<PersonModel> PeopleController::filteredSuppliers() const
{
    return filterAndSort(m_suppliers, m_supplierSearchQuery, m_supplierSortOption.value(), m_lastTransactionDates);
}

// The model is filled before the signal goes out, so a slot already finds the new rows. The signal
// may lead to this controller being destroyed, which is why fetchPeopleTask() tests its guard
// after each call.
void PeopleController::showCustomers()
{
    m_customerModel.setPeople(filteredCustomers());
    emit filteredCustomersChanged();
}

void PeopleController::showSuppliers()
{
    m_supplierModel.setPeople(filteredSuppliers());
    emit filteredSuppliersChanged();
}

// ---- loading and writes ------------------------------------------------------------------

void PeopleController::fetchPeople()
{
    runAction(fetchPeopleTask(), lcPeople, QStringLiteral("fetchPeople"), {this, &PeopleController::adjustLoading});
}

// Publishes in two passes. The lists appear as soon as the people are read, sorted with the dates
// already held, and are rebuilt once the last transaction dates arrive. If the second read fails,
// the lists from the first pass stay on screen.
QCoro::Task<> PeopleController::fetchPeopleTask()
{
    // The registry may dispose this controller, or the data service, while a
    // read is on the worker: after every wait both are reached through guards.
    QPointer<PeopleController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    try {
        const QList<PersonModel> people = co_await db->getPersons();
        if (!self || !db)
            co_return;
        QList<PersonModel> customers;
        QList<PersonModel> suppliers;
        // A person of any other type appears in neither list.
        for (const PersonModel& p : people) {
            if (p.type == codes::kCustomer)
                customers.append(p);
            else if (p.type == codes::kSupplier)
                suppliers.append(p);
        }
        // The list is stored before its signal is emitted, so slots read the new data. Any of
        // these signals can end the controller, hence the test before each further use of self.
        self->m_customers = customers;
        emit self->customersChanged();
        if (self)
            self->showCustomers();
        if (!self)
            co_return;
        self->m_suppliers = suppliers;
        emit self->suppliersChanged();
        if (self)
            self->showSuppliers();

        // A slot of the signals above may have closed the page.
        if (!self || !db)
            co_return;
        const QHash<qint64, QDateTime> dates = co_await db->getLastTransactionDates();
        if (!self)
            co_return;
        self->m_lastTransactionDates = dates;
        emit self->lastTransactionDatesChanged();
        // Sorting by last or oldest transaction depends on the dates just stored, so both lists
        // are built again.
        if (self)
            self->showCustomers();
        if (self)
            self->showSuppliers();
    } catch (...) {
        // A failed load is only logged; the user gets no notice.
        qCDebug(lcPeople).noquote()
            << QStringLiteral("Error fetching people: %1").arg(errorText(std::current_exception()));
    }
}

void PeopleController::addPerson(const QString& name, const QString& phone, const QString& type, const QString& address,
                                 double openingBalance)
{
    runAction(addPersonTask(name, phone, type, address, openingBalance), lcPeople, QStringLiteral("addPerson"));
}

// The texts are taken by value because the coroutine goes on after the caller has returned, when
// references to the caller's strings could be dangling.
QCoro::Task<> PeopleController::addPersonTask(QString name, QString phone, QString type, QString address,
                                              double openingBalance)
{
    QPointer<PeopleController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    PersonModel person;
    person.name = name;
    person.phone = phone;
    person.type = type;
    person.address = address;
    person.openingBalance = openingBalance;
    // A new person has no movements yet, so the balance starts equal to the opening balance:
    // opening with 250 stores 250 in both fields.
    person.balance = openingBalance;
    const WriteResult<void> written = co_await db->upsertPerson(person);
    if (!written.isDone()) {
        qCDebug(lcPeople).noquote() << QStringLiteral("addPerson error: %1").arg(written.text());
        // The user must not believe the person was stored.
        notices::failure(QStringLiteral("فشل في حفظ البيانات: ") + written.text());
    }
    // Runs after a failed write too, so the lists show what the database really holds.
    if (self)
        self->fetchPeople();
}

// Sums every loaded customer, whatever the search text hides. std::as_const keeps the loop from
// detaching the shared list.
double PeopleController::customersBalanceTotal() const
{
    double total = 0;
    for (const PersonModel& p : std::as_const(m_customers))
        total += p.balance;
    return total;
}

double PeopleController::suppliersBalanceTotal() const
{
    double total = 0;
    for (const PersonModel& p : std::as_const(m_suppliers))
        total += p.balance;
    return total;
}

// Returns false when the form is refused, after telling the user why. True means only that the
// save was started; if the write fails, addPersonTask() reports it later.
bool PeopleController::addPersonFromForm(const QString& name, const QString& dialCode, const QString& phoneText,
                                         const QString& type, const QString& address, const QString& openingBalanceText)
{
    if (name.isEmpty()) {
        notices::failure(QStringLiteral("الاسم حقل مطلوب"));
        return false;
    }
    // Only affects the wording of the refusal: any type other than supplier is called a customer.
    const QString nameLabel = type == codes::kSupplier ? names::kSupplierLabel : names::kCustomerLabel;
    if (const std::optional<QString> tooLong = names::refusal(name, nameLabel)) {
        notices::failure(*tooLong);
        return false;
    }
    // An empty field opens the account at 0; a text that is no number (a
    // thousands separator, "NaN") or a number beyond the bound is refused,
    // and the sheet keeps what was typed.
    QString refusal;
    const std::optional<double> opening =
        NumberReader::field(openingBalanceText, QStringLiteral("الرصيد الافتتاحي"), &refusal);
    // An empty refusal, not a present value, marks the field as accepted, since an empty field is
    // valid and yields no number.
    if (!refusal.isEmpty()) {
        notices::failure(refusal);
        return false;
    }
    addPerson(name, dialCode + phoneText, type, address, opening.value_or(0.0));
    return true;
}

// ---- balances report ------------------------------------------------------------------------

void PeopleController::printBalancesReport(const QString& type)
{
    runAction(printBalancesReportTask(type), lcPeople, QStringLiteral("printBalancesReport"));
}

QCoro::Task<bool> PeopleController::printBalancesReportTask(QString type)
{
    // Turns away a second request made while a report is being generated, for example from a slot
    // of the signal below.
    if (m_printingReport)
        co_return false;
    const bool customers = type == codes::kCustomer;
    // Prints the people as the screen lists them, with the current search and sort applied. Any
    // type other than customer prints the suppliers.
    const QList<PersonModel> shown = customers ? filteredCustomers() : filteredSuppliers();
    const QString title = customers ? QStringLiteral("تقرير أرصدة العملاء") : QStringLiteral("تقرير أرصدة الموردين");
    auto* pdf = ServiceRegistry::instance().findOrNull<PdfService>();
    if (!pdf)
        co_return false;
    // Set only after the checks that can return early, so those paths cannot leave the flag on.
    // The report is generated without suspending the coroutine, and the flag is cleared before the
    // result is examined.
    m_printingReport = true;
    emit isPrintingReportChanged();
    const PdfResult result = generateBalancesReport(*pdf, shown, title);
    m_printingReport = false;
    emit isPrintingReportChanged();
    if (!result.ok()) {
        qCDebug(lcPeople).noquote() << QStringLiteral("printBalancesReport error: %1").arg(result.error);
        notices::failure(QStringLiteral("فشل طباعة التقرير: ") + result.error);
        co_return false;
    }
    co_return true;
}

// ---- calling and chatting ------------------------------------------------------------------

QUrl PeopleController::telLink(const QString& phone)
{
    // A "+" counts only in front of the number; every other character but
    // the digits is left out.
    QString number;
    for (const QChar c : phone) {
        // Tests what has been kept so far, not the position in the text, so the plus in "(+20)
        // 10-55" still counts and the result is "+201055".
        if (c == QLatin1Char('+') && number.isEmpty())
            number += c;
        else
            number += chatPhoneDigits(QString(c));
    }
    // A text without digits gives an empty URL, which launchLink() refuses, so callPhone() shows
    // its notice.
    if (number.isEmpty() || number == QLatin1String("+"))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(number);
    return url;
}

QUrl PeopleController::chatLinkFor(const QString& phone)
{
    const QString digits = chatPhoneDigits(phone);
    const QUrl address(chatLinkBase(), QUrl::StrictMode);
    // The base address is checked on its own before the digits are added. No digits, a malformed
    // base or a scheme other than https all give an empty URL.
    if (digits.isEmpty() || !address.isValid() || address.scheme() != QLatin1String("https"))
        return {};
    return QUrl(chatLinkBase() + digits, QUrl::StrictMode);
}

namespace {
bool launchLink(const QUrl& url)
{
    platform::UrlLauncher* launcher = platform::Platform::urlLauncher();
    // The order matters: the launcher is tested for null before it is used, and a link is launched
    // only if the launcher says it can open it.
    return url.isValid() && !url.isEmpty() && launcher && launcher->canLaunch(url) && launcher->launch(url);
}
} // namespace

bool PeopleController::callPhone(const QString& phone)
{
    if (launchLink(telLink(phone)))
        return true;
    notices::failure(QStringLiteral("لا يمكن فتح الاتصال"));
    return false;
}

bool PeopleController::chatWithPhone(const QString& phone)
{
    if (launchLink(chatLinkFor(phone)))
        return true;
    notices::failure(QStringLiteral("لا يمكن العثور على واتساب"));
    return false;
}

// ---- phone book ---------------------------------------------------------------------------

QVariantMap PeopleController::contactMap(const PickedContact& contact)
{
    static const QRegularExpression kDropped(QStringLiteral("[\\s\\-()]"));
    QString phone;
    // Only the first number is used, and a contact without one gives an empty phone. "+20 (10)
    // 123-456" becomes "+2010123456": the plus stays, while spaces, hyphens and brackets go.
    if (!contact.phones.isEmpty()) {
        phone = contact.phones.first();
        phone.remove(kDropped);
    }
    return {{QStringLiteral("name"), contact.fullName}, {QStringLiteral("phone"), phone}};
}

void PeopleController::pickContact()
{
    // The guard is passed as an argument, which is kept in the coroutine's own frame. A capture
    // would live in the temporary lambda, gone by the time the coroutine resumes.
    [](QPointer<PeopleController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QVariantMap> picked = co_await self->pickContactTask();
        // Nothing is emitted when the pick gave no contact.
        if (self && picked)
            emit self->contactPicked(*picked);
    }(this);
}

QCoro::Task<bool> PeopleController::askContactPermission()
{
    // Without a screen to ask, there is no consent.
    if (!isSignalConnected(QMetaMethod::fromSignal(&PeopleController::contactPermissionRequested)))
        co_return false;
    QPointer<PeopleController> self(this);
    // Cleared before asking, so an answer left from an earlier question is not taken for this one.
    m_permissionAnswer.reset();
    emit contactPermissionRequested(kPermissionTitle, kPermissionText, kPermissionCancel, kPermissionConfirm);
    // The screen that was asked may have closed the page from inside the signal.
    if (!self)
        co_return false;
    // A screen may have answered already, from inside the signal.
    if (self->m_permissionAnswer)
        co_return *self->m_permissionAnswer;
    // A controller gone meanwhile ends the wait with no answer; no answer is no consent.
    auto answer = nextSignal(self.data(), &PeopleController::contactPermissionAnswered);
    const std::optional<bool> granted = co_await std::move(answer);
    // Consent needs both a living controller and an explicit yes.
    co_return bool(self) && granted.value_or(false);
}

// Goes through up to three stages: the app's own question, the system's permission request, then
// the picker. A permission already granted skips the first two. An empty result means no contact,
// whatever the reason, and any notice has been shown by then.
QCoro::Task<std::optional<QVariantMap>> PeopleController::pickContactTask()
{
    QPointer<PeopleController> self(this);
    using Permission = platform::PermissionHandler::Permission;
    platform::PermissionHandler* permissions = platform::Platform::permissionHandler();
    const bool alreadyGranted = permissions && isGranted(permissions->status(Permission::Contacts));
    if (!alreadyGranted) {
        const bool consent = co_await askContactPermission();
        // Declining the app's own question ends quietly. Only a refusal at the system's request
        // shows the warning.
        if (!consent || !self)
            co_return std::nullopt;
        // Fetched again, because the pointer read before the wait may no longer be current.
        permissions = platform::Platform::permissionHandler();
        const bool granted = permissions && isGranted(permissions->request(Permission::Contacts));
        if (!granted) {
            notices::warning(kPermissionRefused);
            co_return std::nullopt;
        }
    }

    std::optional<PickedContact> contact;
    QString failure;
    // A missing picker takes the same route as one that throws: the reason is logged and the user
    // sees one general notice.
    if (!self->m_contactPicker) {
        failure = QStringLiteral("no contact picker on this system");
    } else {
        try {
            // A copy: the picker runs on even if the controller goes meanwhile.
            const ContactPicker picker = self->m_contactPicker;
            const std::optional<PickedContact> chosen = co_await picker();
            contact = chosen;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    if (!failure.isEmpty()) {
        qCDebug(lcPeople).noquote() << QStringLiteral("Error picking contact: %1").arg(failure);
        notices::failure(kPickerFailed);
        co_return std::nullopt;
    }
    // No failure and no contact means nothing was chosen, so it ends without a notice.
    if (!contact)
        co_return std::nullopt;
    co_return contactMap(*contact);
}

} // namespace mervato
