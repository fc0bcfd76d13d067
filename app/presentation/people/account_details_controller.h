#pragma once
// What the account of one customer and the account of one supplier share:
// the person and the balance, the account's entries and the two totals, the
// busy flags, the money acts both sides have (a payment, a settlement
// discount, the correction and archiving of an entry), the edit and
// archiving of the person, the invoice documents with the balance before
// the invoice, the statement and the report of picked invoices, and the
// voucher of an entry. CustomerDetailsController and
// SupplierDetailsController add what only their side has: the sales or the
// purchases with their returns, the debt and the profit figures of a
// customer, the products and the purchase entry of a supplier.
//
// The two sides differ in words (the notices, the log lines), in the
// screens that reload after each write and in a few rules the dialogs
// follow; side() tells which, and the account dialogs and sheets read it
// for their texts. Where a side differs in what it does, it overrides one
// of the hooks below.
//
// Each money act is one data-service operation in one transaction with the
// balance rebuild; one act runs at a time (isSaving), so a second press of
// a dialog's button records nothing. The outcome reaches the page as a
// notice, a success dialog (successDialogRequested) and, on success, the
// request to close the dialog (closeDialogRequested). Every submit* answers
// whether its act started, so that a dialog stays open with its input on a
// refusal.
#include "core/utils/busy_count.h"
#include "data/database/database_error.h"
#include "data/models.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/people/account_entry_list_model.h"
#include "presentation/people/customer_statement.h"
#include "services/data/ops_customer_account.h"
#include "services/database/write_result.h"
#include "services/documents/pdf/pdf_accounts.h"
#include "services/documents/pdf_service.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace mervato {

class DatabaseService;
class PdfService;
class SettingsService;

class AccountDetailsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The customer and supplier accounts are made by their pages")
    Q_PROPERTY(Side side READ side CONSTANT)
    Q_PROPERTY(mervato::PersonModel person READ person NOTIFY personChanged)
    Q_PROPERTY(mervato::AccountEntryListModel* transactions READ transactionsModel CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedInvoicesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // The sales' or the purchases' total (totalSales, totalPurchases).
    Q_PROPERTY(double invoicesTotal READ invoicesTotal NOTIFY totalsChanged)
    Q_PROPERTY(double totalPaid READ totalPaid NOTIFY totalsChanged)
    Q_PROPERTY(double currentBalance READ currentBalance NOTIFY currentBalanceChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isPrinting READ isPrinting NOTIFY isPrintingChanged)
public:
    enum Side { Customer, Supplier };
    Q_ENUM(Side)
    // The three documents of one invoice.
    enum class Document { Share, A4, Thermal };

    ~AccountDetailsController() override;

    // Starts the first load and reloads on every change of the setting
    // showDeletedTransactions.
    void onInit();

    // The registration tag of a person's account: its id as text, else its name.
    static QString tagFor(const PersonModel& person);

    // ---- state ------------------------------------------------------------------------------
    Side side() const { return m_side; }
    const PersonModel& person() const { return m_person; }
    const QList<VaultTransactionModel>& transactions() const { return m_transactions; }
    AccountEntryListModel* transactionsModel() { return &m_transactionsModel; }
    virtual int selectedCount() const = 0;
    bool isLoading() const { return m_loading.busy(); }
    double invoicesTotal() const { return m_invoicesTotal; }
    double totalPaid() const { return m_totalPaid; }
    double currentBalance() const { return m_currentBalance; }
    bool isSaving() const { return m_saving; }
    bool isPrinting() const { return m_printing; }

    // ---- loading and totals -------------------------------------------------------------------
    // Reloads the entries (those above 0.001 either way), the side's lists
    // and the person's stored balance, then the totals; the archived ones
    // too while showDeletedTransactions is on. Only the newest of
    // overlapping loads replaces the lists.
    Q_INVOKABLE void fetchData();
    QCoro::Task<> fetchDataTask();
    // The invoices' total (the live ones that are not returns) and the
    // money paid: the live entries but debts and discounts, as money
    // received from a customer, or as money paid out to a supplier.
    void calculateTotals();

    // ---- the invoice picker ---------------------------------------------------------------------
    Q_INVOKABLE virtual void clearSelection() = 0;

    // ---- money acts -----------------------------------------------------------------------------
    // The dialogs' confirms. Each amount field refuses what is no amount
    // above zero (empty, a text that is no number such as "1,000", 0 or
    // less) in its dialog's words (AmountField), and a number beyond the
    // bound with the bound's words: a customer's payment ignores no amount
    // without a word; a supplier's refuses it ("خطأ" / "يرجى إدخال مبلغ
    // صحيح"); a discount with "تنبيه" / "يرجى إدخال قيمة صحيحة للخصم".
    // `date` null: now.
    Q_INVOKABLE bool submitPayment(const QVariant& date, const QString& notes, const QString& amountText);
    Q_INVOKABLE bool submitDiscount(const QString& notes, const QString& amountText);
    // The edit dialog's save: the amount refused when it is no amount above
    // zero ("يرجى إدخال مبلغ صحيح"), then an empty title ("يرجى إدخال
    // البيان"); the new amount takes the stored amount's sign.
    Q_INVOKABLE bool submitEntryEdit(const mervato::VaultTransactionModel& entry, const QString& amountText,
                                     const QString& title);
    // The edit sheet's save of the name, the phone and the address; each
    // side checks them its own way.
    Q_INVOKABLE virtual bool submitPersonEdit(const QString& name, const QString& phone, const QString& address) = 0;
    // The edit field's starting text: the amount without sign as a plain decimal ("150.0").
    Q_INVOKABLE static QString editAmountText(const mervato::VaultTransactionModel& entry);

    // Each answers true when the write was stored. An amount of zero or
    // less, or one that is not finite, is refused; nothing runs while
    // another act runs.
    QCoro::Task<bool> recordPayment(std::optional<QDateTime> date, QString notes, double amount);
    QCoro::Task<bool> addDiscount(QString notes, double amount);
    QCoro::Task<bool> editTransaction(VaultTransactionModel entry, QString title, double amount);
    Q_INVOKABLE void deleteTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> deleteTransactionTask(VaultTransactionModel entry);

    // ---- the person ------------------------------------------------------------------------------
    // Archives the person: the page is asked to close (leavePageRequested)
    // and the success notice shown once that is stored. Without the data
    // service or the person's id nothing is archived: the failure notice,
    // and the page stays.
    Q_INVOKABLE void archivePerson() { archivePersonTask(); }
    QCoro::Task<bool> archivePersonTask();

    // ---- documents -------------------------------------------------------------------------------
    // The statement of the whole account, or of the days from `start` to
    // `end` (both whole; a period needs both).
    Q_INVOKABLE void printAccountStatement(const QVariant& start = {}, const QVariant& end = {});
    QCoro::Task<bool> printAccountStatementTask(std::optional<QDate> start, std::optional<QDate> end);
    Q_INVOKABLE virtual void printSelectedInvoices() = 0;
    Q_INVOKABLE void printTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> printTransactionTask(VaultTransactionModel entry);

    // "yyyy/MM/dd" in Western digits.
    Q_INVOKABLE static QString dateOnlyText(const QDateTime& date);
    // The bounds of the payment dialog's date picker and of the statement's
    // range picker ({minimumDate, maximumDate}): a customer's payment and
    // debt from 1 January 2020 to 365 days ahead, a customer's statement
    // from 1 January 2000 to now; a supplier's both from 1 January 2000 to
    // the end of today.
    Q_INVOKABLE QVariantMap paymentDateBounds() const;
    Q_INVOKABLE QVariantMap statementDateBounds() const;

signals:
    void personChanged();
    void isLoadingChanged();
    void totalsChanged();
    void currentBalanceChanged();
    void selectedInvoicesChanged();
    void isSavingChanged();
    void isPrintingChanged();
    // The open dialog or sheet closes (the act it started was stored).
    void closeDialogRequested();
    // The page shows DialogHelper's success dialog.
    void successDialogRequested(const QString& message, const QString& title);
    // The person was archived: the page closes.
    void leavePageRequested();

protected:
    AccountDetailsController(Side side, PersonModel person, QObject* parent);

    DatabaseService* database() const;
    PdfService* pdf() const;
    bool showDeleted() const;
    void adjustLoading(int delta);
    void setSaving(bool saving);
    void setPrinting(bool printing);
    void setBalance(double balance);
    // Starts a write unless one runs: true when this caller may go on.
    bool beginWrite();
    // Runs `start` (which begins a write) unless a write runs: whether the
    // write is running once `start` has returned (a refusal or an early
    // failure has ended it already).
    bool startWrite(const std::function<void()>& start);

    // One money act of the account: `write` runs the data service's
    // operation for the person's id. On success the balance it rebuilt is
    // shown, the account reloads (waited for with `waitForReload`), the
    // screens of `reloads` are asked to reload, the dialog closes and the
    // success dialog "<success>" / "نجاح" shows; on a refusal or a failure,
    // "خطأ" / "<failurePrefix><why>", with "Error in <act>: <why>" logged.
    struct MoneyAct {
        QString act;
        refresh::Write reloads;
        QString success;
        QString failurePrefix;
        bool waitForReload = false;
    };
    using AccountWriter =
        std::function<QCoro::Task<WriteResult<dataops::AccountWritten>>(DatabaseService& db, qint64 personId)>;
    QCoro::Task<bool> runMoneyAct(MoneyAct act, double amount, AccountWriter write);

    // The edit of the person: `write` stores the edited record and answers
    // the balance to show, or why nothing was stored. The held record takes
    // the new texts only once they are stored.
    using PersonWriter = std::function<QCoro::Task<WriteResult<double>>(DatabaseService& db, PersonModel edited)>;
    QCoro::Task<bool> runPersonEdit(QString name, QString phone, QString address, PersonWriter write);

    // The balance printed as an invoice's previous balance: the stored
    // balance (read again) less the invoice's own effect (its unpaid part,
    // negated for a return).
    template <typename Invoice>
    static double effectOf(const Invoice& invoice)
    {
        return (invoice.total - invoice.amountPaid) * (invoice.isReturn ? -1 : 1);
    }
    QCoro::Task<double> balanceBefore(double effect);
    // Reads the stored balance into the account (after a write elsewhere rebuilt it).
    QCoro::Task<> rereadBalance();

    // One document of one invoice: `produce` makes it from the previous
    // balance and calls `laidOut` once it is laid out (the wait indicator
    // of the thermal receipt goes before its preview opens); it answers the
    // error's text or none. Refused without the person's or the invoice's
    // id; a thermal receipt waits for none before it, and is refused while
    // one is made.
    using DocumentMaker =
        std::function<QCoro::Task<std::optional<QString>>(double previousBalance, std::function<void()> laidOut)>;
    QCoro::Task<bool> runInvoiceDocument(Document kind, bool hasId, double effect, DocumentMaker produce);

    // The report of the picked invoices, oldest first, each with its lines
    // as `readLines` gives them; `make` lays it out. Nothing picked: a notice.
    template <typename Invoice, typename Line, typename ReadLines, typename Make>
    QCoro::Task<bool> printPicked(QList<Invoice> picked, ReadLines readLines, Make make);
    static void nothingPicked(Side side);
    static void pickedReportFailed(Side side, const QString& failure);

    // ---- what each side adds ----
    // The loads: nothing can be loaded (no data service, or no id).
    virtual void nothingToLoad() { }
    // Reads the side's own lists and answers what puts them in place once
    // the load is the newest (an empty function when the controller went away).
    virtual QCoro::Task<std::function<void()>> readInvoices(qint64 personId, bool withDeleted) = 0;
    // After the lists and the totals are in place, while still loading.
    virtual QCoro::Task<> lastOfLoad() { co_return; }
    // After every load, once loading has ended.
    virtual QCoro::Task<> afterLoad() { co_return; }
    // The total of the live invoices that are not returns.
    virtual double liveInvoicesTotal() const = 0;
    // The statement: its lines and opening balance from the loaded lists,
    // the summary of the items of the counted invoices, the document.
    virtual statement::CustomerStatement statementOf(const std::optional<QDate>& start,
                                                     const std::optional<QDate>& end) const = 0;
    virtual QCoro::Task<QList<pdf::ItemSummary>> itemsSummaryTask(std::optional<QDate> start,
                                                                  std::optional<QDate> end) = 0;
    virtual PdfResult generateStatement(PdfService& service, const pdf::StatementInput& in) = 0;
    virtual void statementFailed(const QString& failure) = 0;
    // The statement's input but its items summary.
    pdf::StatementInput statementHead(const std::optional<QDate>& start, const std::optional<QDate>& end) const;

    PersonModel m_person;

private:
    const Side m_side;
    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    QList<VaultTransactionModel> m_transactions;
    AccountEntryListModel m_transactionsModel;
    BusyCount m_loading;
    double m_invoicesTotal = 0;
    double m_totalPaid = 0;
    double m_currentBalance = 0;
    bool m_saving = false;
    bool m_printing = false;
    // Only the newest load replaces the lists.
    quint64 m_loadGeneration = 0;
};

// The invoices picked for the report, one per id: an invoice from an older
// list is the same invoice as its reloaded copy.
template <typename Invoice>
class PickedInvoices {
public:
    const QList<Invoice>& list() const { return m_picked; }
    int count() const { return int(m_picked.size()); }
    bool contains(const Invoice& invoice) const
    {
        return invoice.id && std::any_of(m_picked.cbegin(), m_picked.cend(), [&invoice](const Invoice& p) {
                   return p.id == invoice.id;
               });
    }
    // Takes the invoice out when it is picked, else adds it (an invoice without id is never picked).
    void toggle(const Invoice& invoice)
    {
        const auto it = std::find_if(m_picked.begin(), m_picked.end(),
                                     [&invoice](const Invoice& p) { return p.id && p.id == invoice.id; });
        if (it != m_picked.end())
            m_picked.erase(it);
        else if (invoice.id)
            m_picked.append(invoice);
    }
    // Whether anything was picked.
    bool clear()
    {
        if (m_picked.isEmpty())
            return false;
        m_picked.clear();
        return true;
    }
    double total() const
    {
        double sum = 0;
        for (const Invoice& p : m_picked)
            sum += p.total;
        return sum;
    }

private:
    QList<Invoice> m_picked;
};

template <typename Invoice, typename Line, typename ReadLines, typename Make>
QCoro::Task<bool> AccountDetailsController::printPicked(QList<Invoice> picked, ReadLines readLines, Make make)
{
    QPointer<AccountDetailsController> self(this);
    const Side side = m_side;
    if (picked.isEmpty()) {
        nothingPicked(side);
        co_return false;
    }
    std::stable_sort(picked.begin(), picked.end(), [](const Invoice& a, const Invoice& b) { return a.date < b.date; });
    const PersonModel person = m_person;
    QString failure;
    try {
        QList<std::pair<Invoice, QList<Line>>> invoices;
        for (const Invoice& invoice : std::as_const(picked)) {
            QCoro::Task<QList<Line>> read = readLines(invoice.id.value_or(0));
            QList<Line> lines = co_await read;
            if (!self)
                co_return false;
            invoices.append({invoice, lines});
        }
        PdfService* service = self->pdf();
        if (!service)
            throw std::runtime_error("the document service is not running");
        const PdfResult result = make(*service, person, invoices);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    pickedReportFailed(side, failure);
    co_return false;
}

} // namespace mervato
