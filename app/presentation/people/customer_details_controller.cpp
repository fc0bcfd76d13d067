/*
 * Runs one customer's account: reads the sales and profit figures, adds debt, returns or cancels
 * sales, edits the customer and produces the printed documents. The base controller drives loads
 * and writes and calls back into the overrides here, so most methods supply only the customer's
 * part. Totals, statements and summaries are computed from the sales list that the last load
 * stored, not from a new query. The page can dispose the controller while a coroutine waits, so
 * coroutines that touch members after a co_await hold a QPointer to it and test that first.
 */
#include "customer_details_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/amount_field.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"
#include "presentation/people/account_support.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"

#include <QVariantMap>

namespace mervato {

namespace {

using refresh::Write;
using AccountFailure = accounts::Failure;

// noquote() prints the text without the quotes and escapes qCDebug would otherwise put around a
// QString.
void logLine(const QString& line)
{
    qCDebug(lcPeople).noquote() << line;
}

} // namespace

CustomerDetailsController::CustomerDetailsController(PersonModel customer, QObject* parent)
    : AccountDetailsController(Customer, std::move(customer), parent)
{
    // Passes the base's signal on under the name that the customer and customerName properties
    // declare as NOTIFY; without it, bindings to them would keep the old values after an edit.
    connect(this, &AccountDetailsController::personChanged, this, &CustomerDetailsController::customerChanged);
}

CustomerDetailsController::~CustomerDetailsController() = default;

// Callers pair +1 with -1 around a read. The signal goes out only when adjust() returns true, not
// on each call.
void CustomerDetailsController::adjustProfitLoading(int delta)
{
    if (m_profitLoading.adjust(delta))
        emit isProfitLoadingChanged();
}

// ---- loading and totals --------------------------------------------------------------------------

void CustomerDetailsController::nothingToLoad()
{
    // A customer with an id passes silently; only one without an id gets the log line and the
    // notice.
    if (m_person.id)
        return;
    const QString why = QStringLiteral("the customer has no id");
    logLine(QStringLiteral("fetchData error: %1").arg(why));
    notices::failure(QStringLiteral("حدث خطأ أثناء جلب البيانات: ") + why);
}

// Reads the sales without touching the controller's state and hands back a closure that stores
// them, so the caller chooses when the new list takes effect. The result is an empty function when
// the database or the controller is gone; calling an empty std::function throws, so it has to be
// tested first.
QCoro::Task<std::function<void()>> CustomerDetailsController::readInvoices(qint64 customerId, bool withDeleted)
{
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return std::function<void()>{};
    QCoro::Task<QList<SaleModel>> readSales = db->getSales(customerId, withDeleted);
    const QList<SaleModel> sales = co_await readSales;
    if (!self)
        co_return std::function<void()>{};
    co_return [self, sales] {
        // Tested again because the closure may run later than the read, when the controller may no
        // longer exist.
        if (!self)
            return;
        // The plain list feeds the totals and statements and the model feeds the view; both are
        // set from the same read so they cannot disagree.
        self->m_sales = sales;
        self->m_salesModel.setSales(sales);
    };
}

// Sums the totals of sales that are neither archived nor returns. With a sale of 100, a return of
// 40 and an archived sale of 30 the result is 100; an empty list gives 0. The archived test
// matters because a load may ask for deleted sales too.
double CustomerDetailsController::liveInvoicesTotal() const
{
    double sales = 0;
    for (const SaleModel& s : std::as_const(m_sales))
        if (!s.isDeleted && !s.isReturn)
            sales += s.total;
    return sales;
}

QCoro::Task<> CustomerDetailsController::fetchProfitStats()
{
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db || !m_person.id)
        co_return;
    // Raised only after the early return above, so each +1 is matched by the -1 at the end. The
    // catch swallows every exception, which keeps that last step reachable after a failed read.
    adjustProfitLoading(+1);
    try {
        QCoro::Task<QVariantMap> read = db->getCustomerProfitStats(*m_person.id);
        const QVariantMap stats = co_await read;
        if (self) {
            // A key missing from the map counts as 0. When the read throws, these lines are
            // skipped and the earlier figures stay in place.
            self->m_totalProfit = stats.value(QStringLiteral("totalProfit"), 0.0).toDouble();
            self->m_profitMargin = stats.value(QStringLiteral("profitMargin"), 0.0).toDouble();
            self->m_invoicesCount = stats.value(QStringLiteral("invoicesCount"), 0.0).toDouble();
            emit self->profitChanged();
        }
    } catch (...) {
        logLine(QStringLiteral("fetchProfitStats error in controller: %1").arg(errorText(std::current_exception())));
    }
    // Tested afresh, since the controller may have gone during the read or in a slot run by
    // profitChanged.
    if (self)
        self->adjustProfitLoading(-1);
}

// Has no catch, unlike getInvoiceItems: a failed read reaches whoever awaits this task as an
// exception.
QCoro::Task<QVariantList> CustomerDetailsController::getCustomerSalesProfitBreakdown()
{
    QPointer<DatabaseService> db(database());
    if (!db || !m_person.id)
        co_return QVariantList{};
    QCoro::Task<QVariantList> read = db->getCustomerSalesProfitBreakdown(*m_person.id);
    const QVariantList rows = co_await read;
    co_return rows;
}

// An empty list can mean a sale without lines, no database, or a failed read, and callers cannot
// tell these apart. No member is used after the co_await, so no guard on the controller is needed.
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
    m_selected.toggle(sale);
    emit selectedInvoicesChanged();
}

void CustomerDetailsController::clearSelection()
{
    // Emits only when clear() returns true, whereas a toggle emits on every call.
    if (m_selected.clear())
        emit selectedInvoicesChanged();
}

// ---- money acts ------------------------------------------------------------------------------------

bool CustomerDetailsController::submitDebt(const QVariant& date, const QString& reason, const QString& amountText)
{
    // Both refusals are told in red text on the notice's own ground.
    static const AmountField debtAmount{.kind = AppSnackbar::Kind::ErrorText,
                                        .title = notices::kErrorTitle,
                                        .noAmount = QStringLiteral("يرجى إدخال مبلغ صحيح")};
    // The amount is checked before the reason, so when both are bad the user sees only the message
    // about the amount.
    const std::optional<double> amount = debtAmount.take(amountText);
    if (!amount)
        return false;
    // A reason made only of spaces trims to nothing and is refused like an empty one.
    if (reason.trimmed().isEmpty()) {
        notices::errorText(QStringLiteral("يرجى كتابة سبب زيادة المديونية"));
        return false;
    }
    // The lambda refers to this function's locals, so it must run before startWrite returns.
    // increaseDebt takes its arguments by value and keeps its own copies for as long as the write
    // lasts.
    return startWrite([&] { increaseDebt(accounts::dateOf(date), reason.trimmed(), *amount); });
}

QCoro::Task<bool> CustomerDetailsController::increaseDebt(std::optional<QDateTime> date, QString reason, double amount)
{
    MoneyAct act{.act = QStringLiteral("increaseDebt"),
                 .reloads = Write::CustomerDebtAdded,
                 .success = QStringLiteral("تم إضافة المديونية بنجاح"),
                 .failurePrefix = QStringLiteral("فشل في تسجيل المديونية: ")};
    // Captures copies, because the write can outlive the frame that started it. The database and
    // the customer id are supplied by runMoneyAct.
    return runMoneyAct(std::move(act), amount, [date, reason, amount](DatabaseService& db, qint64 id) {
        return db.increaseCustomerDebt(id, amount, reason, date);
    });
}

// ---- sales ----------------------------------------------------------------------------------------------

QString CustomerDetailsController::saleState(const SaleModel& sale)
{
    // The order decides the answer: an archived return is "archived", and a return whose payment
    // type is credit is "return". Any payment type other than credit or partial ends as "cash".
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
    // The archive flag is not looked at, so an archived credit sale is labelled "آجل" here while
    // saleState answers "archived".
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

bool CustomerDetailsController::startNewInvoice()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<SalesController>())
        return false;
    SalesController* sales = registry.findOrNull<SalesController>();
    if (!sales)
        return false;
    // The customer is set before the navigation, so the point of sale already has it when it is
    // shown.
    sales->checkout()->setSelectedCustomer(m_person);
    // The main controller is optional: without it the navigation is skipped, yet the pages are
    // still asked to close and the answer is true.
    if (auto* main = registry.findOrNull<MainController>())
        main->navigateTo(1);
    emit AppShell::instance().closeAllRequested();
    return true;
}

void CustomerDetailsController::processReturn(const SaleModel& sale)
{
    runAction(processReturnTask(sale), lcPeople, QStringLiteral("processReturn"));
}

QCoro::Task<bool> CustomerDetailsController::processReturnTask(SaleModel sale)
{
    // The id is tested first, so a sale without one never reaches beginWrite and leaves no saving
    // state raised. Past this line, every path on which the controller still exists calls
    // setSaving(false).
    if (!sale.id || !beginWrite())
        co_return false;
    QPointer<CustomerDetailsController> self(this);
    QPointer<DatabaseService> db(database());
    QString failure;
    try {
        // Thrown rather than returned, so that a missing service takes the same path as a failed
        // write: logged, saving state lowered, notice shown.
        if (!db)
            throw AccountFailure(QStringLiteral("the data service is not running"));
        QCoro::Task<WriteResult<dataops::SaleUndone>> write =
            db->returnSale(*sale.id, dataops::FullReturnSource::CustomerAccount);
        const WriteResult<dataops::SaleUndone> outcome = co_await write;
        // With the controller gone there is nothing left to update, but the caller still learns
        // whether the return was stored.
        if (!self)
            co_return outcome.isDone();
        if (!outcome.isDone()) {
            failure = outcome.text();
        } else {
            const dataops::SaleUndone& returned = outcome.value();
            // The returned balance belongs to the customer on the stored sale, so it is taken over
            // only when that is this account's customer.
            if (returned.customerBalance && returned.sale.customerId == self->m_person.id)
                self->setBalance(*returned.customerBalance);
            // Started but not awaited: the dialog closes and success is reported without waiting
            // for the lists to be read again.
            runAction(self->fetchDataTask(), lcPeople, QStringLiteral("fetchData"));
            refresh::refreshAfter(Write::CustomerSaleReturned, returned.sale.customerId);
            emit self->closeDialogRequested();
            // A slot of closeDialogRequested may destroy the controller. The return is already
            // stored by then, so the answer is still true.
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
        notices::failure(QStringLiteral("فشل إرجاع الفاتورة: ") + failure);
    }
    co_return false;
}

void CustomerDetailsController::deleteSale(const SaleModel& sale)
{
    runAction(deleteSaleTask(sale), lcPeople, QStringLiteral("deleteSale"));
}

QCoro::Task<> CustomerDetailsController::deleteSaleTask(SaleModel sale)
{
    QPointer<CustomerDetailsController> self(this);
    try {
        auto& registry = ServiceRegistry::instance();
        // The sales history cancels and archives, and tells the user; the
        // account is read again only once the cancellation is stored.
        if (QPointer<SalesHistoryController> history = registry.findOrNull<SalesHistoryController>()) {
            QCoro::Task<bool> cancelling = history->deleteSaleTask(sale);
            co_await cancelling;
        }
        // The controller may have been disposed while the cancellation ran, so it is tested here
        // and again after the reload.
        if (!self)
            co_return;
        QCoro::Task<> reload = self->fetchDataTask();
        co_await reload;
        // The customer's row as the cancellation left it: the new balance.
        if (self)
            co_await self->rereadBalance();
    } catch (...) {
        logLine(QStringLiteral("Error deleteSale in CustomerDetailsController: %1")
                    .arg(errorText(std::current_exception())));
    }
}

// ---- the customer ---------------------------------------------------------------------------------------

bool CustomerDetailsController::updateCustomer(const QString& name, const QString& phone, const QString& address)
{
    return startWrite([&] { updateCustomerTask(name, phone, address); });
}

QCoro::Task<bool> CustomerDetailsController::updateCustomerTask(QString name, QString phone, QString address)
{
    // The texts go to the data service as typed: its own bounds (an empty
    // name, a name too long) are the only checks, and its refusal is shown.
    // The stored record keeps the balance the account holds.
    QCoro::Task<bool> edit =
        runPersonEdit(std::move(name), std::move(phone), std::move(address),
                      [](DatabaseService& db, PersonModel edited) -> QCoro::Task<WriteResult<double>> {
                          // updatePerson returns no value, while runPersonEdit expects a balance.
                          // The lambda bridges the two: a refusal passes on its text, and a
                          // success carries the edited record's balance, so an account at 250
                          // yields 250.
                          QCoro::Task<WriteResult<void>> write = db.updatePerson(edited);
                          const WriteResult<void> written = co_await write;
                          if (!written.isDone())
                              co_return WriteResult<double>::failed(written.text());
                          co_return WriteResult<double>::done(edited.balance);
                      });
    co_return co_await edit;
}

// ---- documents --------------------------------------------------------------------------------------------

double CustomerDetailsController::calculateBalanceBefore(const QDateTime& moment) const
{
    return statement::balanceBefore(m_person.openingBalance, m_sales, transactions(), moment);
}

statement::CustomerStatement CustomerDetailsController::statementOf(const std::optional<QDate>& start,
                                                                    const std::optional<QDate>& end) const
{
    return statement::customerStatement(m_person.openingBalance, m_sales, transactions(), start, end);
}

pdf::StatementInput CustomerDetailsController::statementInput(const std::optional<QDate>& start,
                                                              const std::optional<QDate>& end,
                                                              const QHash<qint64, QList<SaleItemModel>>& lines) const
{
    pdf::StatementInput in = statementHead(start, end);
    // Uses the same sale filter as buildSaleItemsSummary. `lines` is keyed by sale id and has to
    // cover the same period.
    in.items = statement::itemsSummary(statement::summarySales(m_sales, start, end), lines);
    return in;
}

QCoro::Task<QList<pdf::ItemSummary>> CustomerDetailsController::buildSaleItemsSummary(std::optional<QDate> start,
                                                                                      std::optional<QDate> end)
{
    QPointer<DatabaseService> db(database());
    // Copied before the read, so a reload that replaces m_sales meanwhile cannot make the sales
    // and their lines differ.
    const QList<SaleModel> counted = statement::summarySales(m_sales, start, end);
    QList<qint64> ids;
    ids.reserve(counted.size());
    for (const SaleModel& s : counted)
        if (s.id)
            ids.append(*s.id);
    QHash<qint64, QList<SaleItemModel>> lines;
    // One query fetches the lines of all the sales. With no ids or no database it is skipped, and
    // the summary is built from an empty table.
    if (db && !ids.isEmpty()) {
        QCoro::Task<QHash<qint64, QList<SaleItemModel>>> read = db->getMultiSaleItems(ids);
        lines = co_await read;
    }
    co_return statement::itemsSummary(counted, lines);
}

PdfResult CustomerDetailsController::generateStatement(PdfService& service, const pdf::StatementInput& in)
{
    return generateCustomerStatement(service, in);
}

void CustomerDetailsController::statementFailed(const QString& failure)
{
    // The detail goes to the log only; the user sees a fixed text.
    logLine(QStringLiteral("Error printing account statement: %1").arg(failure));
    notices::failure(QStringLiteral("فشل إنشاء كشف الحساب"));
}

QCoro::Task<bool> CustomerDetailsController::printSelectedInvoicesTask()
{
    QCoro::Task<bool> printing = printPicked<SaleModel, SaleItemModel>(
        m_selected.list(), [this](qint64 saleId) { return getInvoiceItems(saleId); },
        [](PdfService& service, const PersonModel& customer, const QList<pdf::SaleWithLines>& invoices) {
            return generateCustomerDetailedInvoicesReport(service, customer, invoices);
        });
    co_return co_await printing;
}

QCoro::Task<bool> CustomerDetailsController::invoiceDocumentTask(SaleModel sale, Document kind)
{
    QCoro::Task<bool> made = runInvoiceDocument(
        kind, sale.id.has_value(), effectOf(sale),
        [self = QPointer<CustomerDetailsController>(this), sale, kind](double previous, std::function<void()> laidOut) {
            return makeSaleDocument(self, sale, kind, previous, std::move(laidOut));
        });
    co_return co_await made;
}

// Answers nothing on success and the error's text on failure. Being static with a QPointer, it can
// find out after the read that the account has closed.
QCoro::Task<std::optional<QString>> CustomerDetailsController::makeSaleDocument(
    QPointer<CustomerDetailsController> self, SaleModel sale, Document kind, double previousBalance,
    std::function<void()> laidOut)
{
    if (!self || !sale.id)
        co_return QStringLiteral("the account is closed");
    QCoro::Task<QList<SaleItemModel>> read = self->getInvoiceItems(*sale.id);
    const QList<SaleItemModel> lines = co_await read;
    // A controller lost during the read gives a null service, so the test below also protects the
    // use of self->m_person after it.
    PdfService* service = self ? self->pdf() : nullptr;
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    // The receipt service is required only for the thermal kind; A4 and shared documents work
    // without it.
    if (!service || (kind == Document::Thermal && !receipts))
        co_return QStringLiteral("the document service is not running");
    const PersonModel& customer = self->m_person;
    switch (kind) {
    case Document::A4: {
        const PdfResult result = service->generateSaleInvoice(customer, lines, sale, false, previousBalance);
        co_return result.ok() ? std::nullopt : std::optional(result.error);
    }
    case Document::Share: {
        const PdfResult result = service->shareSaleInvoicePdf(customer, lines, previousBalance, sale);
        co_return result.ok() ? std::nullopt : std::optional(result.error);
    }
    // Leaves the switch for the receipt code below; the other two kinds have already returned.
    case Document::Thermal: break;
    }
    const ReceiptResult result =
        service->generateThermalSaleReceipt(customer, lines, previousBalance, receipts->paperSize(), sale);
    if (!result.ok())
        co_return result.error;
    // Called only once the receipt has been laid out without error, and before it is handed on.
    // The A4 and share paths never call it.
    laidOut();
    receipts->generateAndShareReceipt(result.receipt);
    co_return std::nullopt;
}

// ---- registration ----------------------------------------------------------------------------------------

QString CustomerAccounts::registerFor(const PersonModel& customer)
{
    const QString tag = CustomerDetailsController::tagFor(customer);
    // The factory keeps its own copy of the customer because lazyPut may run it after this call
    // has returned.
    ServiceRegistry::instance().lazyPut<CustomerDetailsController>(
        [customer] { return std::make_unique<CustomerDetailsController>(customer); }, tag);
    return tag;
}

} // namespace mervato
