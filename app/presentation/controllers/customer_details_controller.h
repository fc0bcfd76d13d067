#pragma once
// The account of one customer: the customer's vault entries, sales and
// returns, the totals and profit figures the account page shows, the
// balance, and every act the page starts (money received, a debt, a
// settlement discount, the correction and archiving of an entry, the full
// return and the cancellation of a sale, the edit and archiving of the
// customer) and every print (statement, picked invoices, an invoice, a
// receipt, a voucher).
//
// The page registers one controller per customer under the customer's id as
// text (the name when there is none; CustomerAccounts.registerFor) and
// disposes it with the page; other controllers reload it under that tag
// after they change the customer's money.
//
// Each money act is one data-service operation in one transaction with the
// balance rebuild; one act runs at a time (isSaving), so a second press of
// a dialog's button records nothing. The outcome reaches the page as a
// notice, a success dialog (successDialogRequested) and, on success, the
// request to close the dialog (closeDialogRequested).
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/controllers/account_entry_list_model.h"
#include "presentation/controllers/sales_list_model.h"
#include "services/pdf/pdf_accounts.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

namespace mervato {

class DatabaseService;
class PdfService;
class SettingsService;

class CustomerDetailsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registered per customer by its page")
    Q_PROPERTY(mervato::PersonModel customer READ customer NOTIFY customerChanged)
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    Q_PROPERTY(mervato::AccountEntryListModel* transactions READ transactionsModel CONSTANT)
    Q_PROPERTY(mervato::SaleListModel* sales READ salesModel CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedInvoicesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double totalSales READ totalSales NOTIFY totalsChanged)
    Q_PROPERTY(double totalPaid READ totalPaid NOTIFY totalsChanged)
    Q_PROPERTY(double totalProfit READ totalProfit NOTIFY profitChanged)
    Q_PROPERTY(double profitMargin READ profitMargin NOTIFY profitChanged)
    Q_PROPERTY(double invoicesCount READ invoicesCount NOTIFY profitChanged)
    Q_PROPERTY(bool isProfitLoading READ isProfitLoading NOTIFY isProfitLoadingChanged)
    Q_PROPERTY(double currentBalance READ currentBalance NOTIFY currentBalanceChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isPrinting READ isPrinting NOTIFY isPrintingChanged)
public:
    explicit CustomerDetailsController(PersonModel customer, QObject* parent = nullptr);
    ~CustomerDetailsController() override;

    // Starts the first load and reloads on every change of the setting
    // showDeletedTransactions.
    void onInit();

    // The registration tag of a customer's account: its id as text, else its name.
    static QString tagFor(const PersonModel& customer);

    // ---- state ------------------------------------------------------------------------------
    const PersonModel& customer() const { return m_customer; }
    QString customerName() const { return m_customer.name; }
    const QList<VaultTransactionModel>& transactions() const { return m_transactions; }
    const QList<SaleModel>& sales() const { return m_sales; }
    AccountEntryListModel* transactionsModel() { return &m_transactionsModel; }
    SaleListModel* salesModel() { return &m_salesModel; }
    bool isLoading() const { return m_loading.busy(); }
    double totalSales() const { return m_totalSales; }
    double totalPaid() const { return m_totalPaid; }
    double totalProfit() const { return m_totalProfit; }
    double profitMargin() const { return m_profitMargin; }
    double invoicesCount() const { return m_invoicesCount; }
    bool isProfitLoading() const { return m_profitLoading.busy(); }
    double currentBalance() const { return m_currentBalance; }
    bool isSaving() const { return m_saving; }
    bool isPrinting() const { return m_printing; }

    // ---- loading and totals -------------------------------------------------------------------
    // Reloads the entries (those above 0.001 either way), the sales and the
    // person's stored balance, then the totals and the profit figures; the
    // archived ones too while showDeletedTransactions is on.
    Q_INVOKABLE void fetchData();
    QCoro::Task<> fetchDataTask();
    QCoro::Task<> fetchProfitStats();
    // totalSales: the live sales that are not returns; totalPaid: the live
    // entries but debts and discounts (the net money received).
    void calculateTotals();
    // The per-invoice profit rows of the customer (empty without an id).
    QCoro::Task<QVariantList> getCustomerSalesProfitBreakdown();
    // The lines of a sale; empty (and logged) when they cannot be read.
    QCoro::Task<QList<SaleItemModel>> getInvoiceItems(qint64 saleId, bool includeDeleted = false);

    // ---- the invoice picker ---------------------------------------------------------------------
    const QList<SaleModel>& selectedInvoices() const { return m_selected; }
    int selectedCount() const { return int(m_selected.size()); }
    // Adds the sale to the picked invoices, or takes it out (by id).
    Q_INVOKABLE void toggleInvoiceSelection(const mervato::SaleModel& sale);
    Q_INVOKABLE bool isSelected(const mervato::SaleModel& sale) const;
    Q_INVOKABLE void clearSelection();

    // ---- money acts -----------------------------------------------------------------------------
    // The dialogs' confirms: the typed amount read as a number (C locale, no
    // thousands separator; a text that is not a finite number counts as 0).
    // The payment ignores an amount that is not above zero; the debt refuses
    // it ("يرجى إدخال مبلغ صحيح") and then a blank reason; the discount
    // refuses it ("يرجى إدخال قيمة صحيحة للخصم"). `date` null: now.
    Q_INVOKABLE void submitPayment(const QVariant& date, const QString& notes, const QString& amountText);
    Q_INVOKABLE void submitDebt(const QVariant& date, const QString& reason, const QString& amountText);
    Q_INVOKABLE void submitDiscount(const QString& notes, const QString& amountText);
    // The edit dialog's save: the amount refused when not above zero ("يرجى
    // إدخال مبلغ صحيح"), then an empty title ("يرجى إدخال البيان"); the new
    // amount takes the stored amount's sign.
    Q_INVOKABLE void submitEntryEdit(const mervato::VaultTransactionModel& entry, const QString& amountText,
                                     const QString& title);
    // The edit field's starting text: the amount without sign as a plain decimal ("150.0").
    Q_INVOKABLE static QString editAmountText(const mervato::VaultTransactionModel& entry);

    // Each answers true when the write was stored. An amount of zero or less
    // is ignored; nothing runs while another act runs.
    QCoro::Task<bool> receivePayment(std::optional<QDateTime> date, QString notes, double amount);
    QCoro::Task<bool> increaseDebt(std::optional<QDateTime> date, QString reason, double amount);
    QCoro::Task<bool> addDiscount(QString notes, double amount);
    QCoro::Task<bool> editTransaction(VaultTransactionModel entry, QString title, double amount);
    Q_INVOKABLE void deleteTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> deleteTransactionTask(VaultTransactionModel entry);

    // ---- sales ------------------------------------------------------------------------------------
    // The full return of one of the customer's sales (stock back, the paid
    // amount refunded, the sale marked, the balance rebuilt) as one write;
    // refused for a sale already returned, archived or gone.
    Q_INVOKABLE void processReturn(const mervato::SaleModel& sale);
    QCoro::Task<bool> processReturnTask(SaleModel sale);
    // Cancels and archives the sale through the point of sale's controller.
    Q_INVOKABLE void deleteSale(const mervato::SaleModel& sale);
    QCoro::Task<> deleteSaleTask(SaleModel sale);
    // "archived", "return", "credit", "partial" or "cash": the card's state.
    Q_INVOKABLE static QString saleState(const mervato::SaleModel& sale);
    // The sheet's label: "مرتجع", "آجل", "جزئي" or "نقدي" (the archive flag aside).
    Q_INVOKABLE static QString saleStateLabel(const mervato::SaleModel& sale);
    // The number a sale is named by: invoice number, else serial, else id, else "---".
    Q_INVOKABLE static QString invoiceNumberOf(const mervato::SaleModel& sale);
    // How many lines the sale was stored with.
    Q_INVOKABLE static int itemsCountOf(const mervato::SaleModel& sale) { return int(sale.itemsCount); }
    // "yyyy/MM/dd" in Western digits.
    Q_INVOKABLE static QString dateOnlyText(const QDateTime& date);
    // The point of sale with this customer chosen (false when it was never opened).
    Q_INVOKABLE bool startNewInvoice();

    // ---- the customer ----------------------------------------------------------------------------
    Q_INVOKABLE void updateCustomer(const QString& name, const QString& phone, const QString& address);
    QCoro::Task<bool> updateCustomerTask(QString name, QString phone, QString address);
    Q_INVOKABLE void deleteCustomer();
    QCoro::Task<bool> deleteCustomerTask();

    // ---- documents -------------------------------------------------------------------------------
    // The statement of the whole account, or of the days from `start` to
    // `end` (both whole; a start without an end is refused).
    Q_INVOKABLE void printAccountStatement(const QVariant& start = {}, const QVariant& end = {});
    QCoro::Task<bool> printAccountStatementTask(std::optional<QDate> start, std::optional<QDate> end);
    // The statement as it would be printed (the lines sorted, the opening balance).
    pdf::StatementInput statementInput(const std::optional<QDate>& start, const std::optional<QDate>& end,
                                       const QHash<qint64, QList<SaleItemModel>>& lines) const;
    // The balance strictly before `moment`, from the loaded lists.
    Q_INVOKABLE double calculateBalanceBefore(const QDateTime& moment) const;
    QCoro::Task<QList<pdf::ItemSummary>> buildSaleItemsSummary(std::optional<QDate> start, std::optional<QDate> end);
    Q_INVOKABLE void printSelectedInvoices();
    QCoro::Task<bool> printSelectedInvoicesTask();
    Q_INVOKABLE void printInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> printInvoiceTask(SaleModel sale);
    Q_INVOKABLE void shareInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> shareInvoiceTask(SaleModel sale);
    Q_INVOKABLE void printThermalInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> printThermalInvoiceTask(SaleModel sale);
    Q_INVOKABLE void printTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> printTransactionTask(VaultTransactionModel entry);

    // The bounds of the payment and debt dialogs' date picker: from 1
    // January 2020 to 365 days ahead ({minimumDate, maximumDate}).
    Q_INVOKABLE static QVariantMap moneyDateBounds();
    // The bounds of the statement's range picker: from 1 January 2000 to now.
    Q_INVOKABLE static QVariantMap statementRangeBounds();

    // The amount fields' reading (tests).
    static double readAmount(const QString& text);

signals:
    void customerChanged();
    void isLoadingChanged();
    void totalsChanged();
    void profitChanged();
    void isProfitLoadingChanged();
    void currentBalanceChanged();
    void selectedInvoicesChanged();
    void isSavingChanged();
    void isPrintingChanged();
    // The open dialog or sheet closes (the act it started was stored).
    void closeDialogRequested();
    // The page shows DialogHelper's success dialog.
    void successDialogRequested(const QString& message, const QString& title);
    // The customer was archived: the page closes.
    void leavePageRequested();

private:
    DatabaseService* database() const;
    PdfService* pdf() const;
    void adjustLoading(int delta);
    void adjustProfitLoading(int delta);
    void setSaving(bool saving);
    void setPrinting(bool printing);
    void setBalance(double balance);
    bool showDeleted() const;
    // Starts a write unless one runs: true when this caller may go on.
    bool beginWrite();
    // The balance printed as a sale's previous balance: the stored balance
    // (read again) less the sale's own effect.
    QCoro::Task<double> previousBalanceOf(SaleModel sale);
    // What every print of a sale needs: the customer, the sale's lines and
    // its previous balance. Throws when the customer or the sale has no id;
    // none when the controller went away while reading.
    struct InvoiceInputs {
        PersonModel customer;
        QList<SaleItemModel> lines;
        double previousBalance = 0;
    };
    QCoro::Task<std::optional<InvoiceInputs>> invoiceInputs(SaleModel sale);

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    PersonModel m_customer;
    QList<VaultTransactionModel> m_transactions;
    QList<SaleModel> m_sales;
    QList<SaleModel> m_selected;
    AccountEntryListModel m_transactionsModel;
    SaleListModel m_salesModel;
    BusyCount m_loading;
    BusyCount m_profitLoading;
    double m_totalSales = 0;
    double m_totalPaid = 0;
    double m_totalProfit = 0;
    double m_profitMargin = 0;
    double m_invoicesCount = 0;
    double m_currentBalance = 0;
    bool m_saving = false;
    bool m_printing = false;
    // Only the newest load replaces the lists.
    quint64 m_loadGeneration = 0;
};

// How an account page reaches the controller of its customer: registers one
// CustomerDetailsController per customer (a tag already taken keeps its
// controller) and gives the tag, for a PageScope to take the controller and
// dispose it with the page.
class CustomerAccounts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CustomerAccounts(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    Q_INVOKABLE static QString registerFor(const mervato::PersonModel& customer);
};

} // namespace mervato
