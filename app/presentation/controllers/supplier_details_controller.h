#pragma once
// The account of one supplier: the supplier's vault entries, purchases and
// linked products, the totals and the balance the account page shows, the
// purchase entry model of the supplier (its cart outlives the sheet), and
// every act the page starts (a payment to the supplier, a settlement
// discount, the correction and archiving of an entry, the full return and
// the cancellation of a purchase, the edit and archiving of the supplier)
// and every print (statement, picked invoices, an invoice, a receipt, a
// voucher).
//
// The page registers one controller per supplier under the supplier's id as
// text (the name when there is none; SupplierAccounts.registerFor) and
// disposes it with the page; other controllers reload it under that tag
// after they change the supplier's money.
//
// Each money act is one data-service operation in one transaction with the
// balance rebuild; one act runs at a time (isSaving), so a second press of
// a dialog's button records nothing. The outcome reaches the page as a
// notice, a success dialog (successDialogRequested) and, on success, the
// request to close the dialog (closeDialogRequested).
//
// Editing a stored purchase: the page is opened with the purchase's id
// (registerFor with an editPurchaseId); once the first load has listed the
// purchase, the purchase entry model takes it into its cart and the page is
// asked to open the purchase entry sheet (purchaseSheetRequested), which it
// does for "شراء جديد" too.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/controllers/account_entry_list_model.h"
#include "presentation/controllers/product_list_model.h"
#include "presentation/controllers/purchase_list_model.h"
#include "presentation/widgets/new_purchase_sheet_model.h"
#include "services/pdf/pdf_accounts.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace mervato {

class DatabaseService;
class PdfService;
class SettingsService;

class SupplierDetailsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registered per supplier by its page")
    Q_PROPERTY(mervato::PersonModel supplier READ supplier NOTIFY supplierChanged)
    Q_PROPERTY(QString supplierName READ supplierName NOTIFY supplierChanged)
    Q_PROPERTY(mervato::AccountEntryListModel* transactions READ transactionsModel CONSTANT)
    Q_PROPERTY(mervato::PurchaseListModel* purchases READ purchasesModel CONSTANT)
    Q_PROPERTY(mervato::ProductListModel* supplierProducts READ supplierProductsModel CONSTANT)
    Q_PROPERTY(mervato::NewPurchaseSheetModel* purchaseSheet READ purchaseSheet CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedInvoicesChanged)
    Q_PROPERTY(double selectedTotal READ selectedTotal NOTIFY selectedInvoicesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double totalPurchases READ totalPurchases NOTIFY totalsChanged)
    Q_PROPERTY(double totalPaid READ totalPaid NOTIFY totalsChanged)
    Q_PROPERTY(double currentBalance READ currentBalance NOTIFY currentBalanceChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isPrinting READ isPrinting NOTIFY isPrintingChanged)
public:
    explicit SupplierDetailsController(PersonModel supplier, std::optional<qint64> editPurchaseId = std::nullopt,
                                       QObject* parent = nullptr);
    ~SupplierDetailsController() override;

    // Starts the first load and reloads on every change of the setting
    // showDeletedTransactions.
    void onInit();

    // The registration tag of a supplier's account: its id as text, else its name.
    static QString tagFor(const PersonModel& supplier);

    // ---- state ------------------------------------------------------------------------------
    const PersonModel& supplier() const { return m_supplier; }
    QString supplierName() const { return m_supplier.name; }
    const QList<VaultTransactionModel>& transactions() const { return m_transactions; }
    const QList<PurchaseModel>& purchases() const { return m_purchases; }
    const QList<ProductModel>& supplierProducts() const { return *m_products; }
    AccountEntryListModel* transactionsModel() { return &m_transactionsModel; }
    PurchaseListModel* purchasesModel() { return &m_purchasesModel; }
    ProductListModel* supplierProductsModel() { return &m_productsModel; }
    NewPurchaseSheetModel* purchaseSheet() { return &m_sheet; }
    bool isLoading() const { return m_loading.busy(); }
    double totalPurchases() const { return m_totalPurchases; }
    double totalPaid() const { return m_totalPaid; }
    double currentBalance() const { return m_currentBalance; }
    bool isSaving() const { return m_saving; }
    bool isPrinting() const { return m_printing; }
    const std::optional<qint64>& editPurchaseId() const { return m_editPurchaseId; }

    // ---- loading and totals -------------------------------------------------------------------
    // Rebuilds the stored balance, then reloads the entries (those above
    // 0.001 either way), the purchases (newest first), the linked products
    // and the supplier's row; the archived entries and purchases too while
    // showDeletedTransactions is on. A supplier without id loads nothing.
    Q_INVOKABLE void fetchData();
    QCoro::Task<> fetchDataTask();
    // totalPurchases: the live purchases that are not returned; totalPaid:
    // the live entries but debts and discounts, negated (money paid out).
    void calculateTotals();
    // The lines of a purchase; empty (and logged) when they cannot be read.
    QCoro::Task<QList<PurchaseItemModel>> getInvoiceItems(qint64 purchaseId, bool includeDeleted = false);

    // ---- the purchase entry sheet -----------------------------------------------------------------
    // "شراء جديد": an empty cart, then the sheet (purchaseSheetRequested).
    Q_INVOKABLE void startNewPurchase();
    // The stored purchase into the cart, then the sheet.
    Q_INVOKABLE void startEditingPurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> startEditingPurchaseTask(PurchaseModel purchase);

    // ---- the invoice picker ---------------------------------------------------------------------
    const QList<PurchaseModel>& selectedInvoices() const { return m_selected; }
    int selectedCount() const { return int(m_selected.size()); }
    double selectedTotal() const;
    // Adds the purchase to the picked invoices, or takes it out (by id).
    Q_INVOKABLE void toggleInvoiceSelection(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE bool isSelected(const mervato::PurchaseModel& purchase) const;
    Q_INVOKABLE void clearSelection();

    // ---- money acts -----------------------------------------------------------------------------
    // The dialogs' confirms: the typed amount read as a number (a text that
    // is not a finite number counts as 0). The payment refuses an amount
    // that is not above zero ("يرجى إدخال مبلغ صحيح"), the discount too
    // ("يرجى إدخال قيمة صحيحة للخصم"); both answer whether the act started,
    // so that the dialog stays open with its input on a refusal. `date`
    // null: now.
    Q_INVOKABLE bool submitPayment(const QVariant& date, const QString& notes, const QString& amountText);
    Q_INVOKABLE bool submitDiscount(const QString& notes, const QString& amountText);
    // The edit dialog's save: the amount refused when not above zero ("يرجى
    // إدخال مبلغ صحيح"), then an empty title ("يرجى إدخال البيان"); the new
    // amount takes the stored amount's sign.
    Q_INVOKABLE bool submitEntryEdit(const mervato::VaultTransactionModel& entry, const QString& amountText,
                                     const QString& title);
    // The edit field's starting text: the amount without sign as a plain decimal ("150.0").
    Q_INVOKABLE static QString editAmountText(const mervato::VaultTransactionModel& entry);

    // Each answers true when the write was stored. An amount of zero or
    // less, or one that is not finite, is refused; nothing runs while
    // another act runs.
    QCoro::Task<bool> makePayment(std::optional<QDateTime> date, QString notes, double amount);
    QCoro::Task<bool> addDiscount(QString notes, double amount);
    QCoro::Task<bool> editTransaction(VaultTransactionModel entry, QString title, double amount);
    Q_INVOKABLE void deleteTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> deleteTransactionTask(VaultTransactionModel entry);

    // ---- purchases ------------------------------------------------------------------------------
    // The full return of one of the supplier's purchases, exactly as the
    // purchases history returns it (the goods leave the stock, the paid
    // amount comes back, the purchase is marked, the balance rebuilt) as
    // one write; refused for a purchase already returned, archived or gone.
    Q_INVOKABLE void processReturn(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> processReturnTask(PurchaseModel purchase);
    // Cancels and archives the purchase through the purchases history's controller.
    Q_INVOKABLE void deletePurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> deletePurchaseTask(PurchaseModel purchase);
    // "return", "credit", "partial" or "cash": the card's state (archiving aside).
    Q_INVOKABLE static QString purchaseState(const mervato::PurchaseModel& purchase);
    // "مرتجع", "آجل", "جزئي" or "نقدي".
    Q_INVOKABLE static QString purchaseStateLabel(const mervato::PurchaseModel& purchase);
    // The number a purchase is named by: invoice number, else id, else "---".
    Q_INVOKABLE static QString invoiceLabelOf(const mervato::PurchaseModel& purchase);
    // How many lines the purchase was stored with.
    Q_INVOKABLE static int itemsCountOf(const mervato::PurchaseModel& purchase) { return int(purchase.itemsCount); }
    // "yyyy/MM/dd" in Western digits.
    Q_INVOKABLE static QString dateOnlyText(const QDateTime& date);
    // What is left of a line to return.
    Q_INVOKABLE static double returnableQuantity(const mervato::PurchaseItemModel& line);

    // ---- the supplier ----------------------------------------------------------------------------
    // The edit sheet's save: refused with "يرجى ملء الحقول المطلوبة" when the
    // name or the phone is empty. The held record takes the new texts only
    // once they are stored; the balance is rebuilt with them.
    Q_INVOKABLE bool updateSupplier(const QString& name, const QString& phone, const QString& address);
    QCoro::Task<bool> updateSupplierTask(QString name, QString phone, QString address);
    // Archives the supplier: the page is asked to close (leavePageRequested)
    // and the success notice shown only once that is stored.
    Q_INVOKABLE void deleteSupplier();
    QCoro::Task<bool> deleteSupplierTask();

    // ---- documents -------------------------------------------------------------------------------
    // The statement of the whole account, or of the days from `start` to
    // `end` (both whole; a start without an end is refused).
    Q_INVOKABLE void printAccountStatement(const QVariant& start = {}, const QVariant& end = {});
    QCoro::Task<bool> printAccountStatementTask(std::optional<QDate> start, std::optional<QDate> end);
    // The statement as it would be printed, with the lines of the counted
    // purchases already read.
    pdf::StatementInput statementInput(const std::optional<QDate>& start, const std::optional<QDate>& end,
                                       const QHash<qint64, QList<PurchaseItemModel>>& lines) const;
    // The balance strictly before `moment`, from the loaded lists.
    Q_INVOKABLE double calculateBalanceBefore(const QDateTime& moment) const;
    QCoro::Task<QList<pdf::ItemSummary>> buildPurchaseItemsSummary(std::optional<QDate> start,
                                                                   std::optional<QDate> end);
    Q_INVOKABLE void printSelectedInvoices();
    QCoro::Task<bool> printSelectedInvoicesTask();
    Q_INVOKABLE void printInvoice(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE void shareInvoice(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE void printThermalInvoice(const mervato::PurchaseModel& purchase);
    enum class Document { Share, A4, Thermal };
    QCoro::Task<bool> invoiceDocumentTask(PurchaseModel purchase, Document kind);
    Q_INVOKABLE void printTransaction(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> printTransactionTask(VaultTransactionModel entry);

    // The bounds of the payment dialog's date picker and of the statement's
    // range picker: from 1 January 2000 to today.
    Q_INVOKABLE static QVariantMap pickerBounds();

    // The amount fields' reading (tests).
    static double readAmount(const QString& text);

signals:
    void supplierChanged();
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
    // The supplier was archived: the account page closes.
    void leavePageRequested();
    // The page opens the purchase entry sheet over purchaseSheet.
    void purchaseSheetRequested();
    // The first load is over (the edit hand-off has run, when asked for).
    void firstLoadFinished();

private:
    DatabaseService* database() const;
    PdfService* pdf() const;
    void adjustLoading(int delta);
    void setSaving(bool saving);
    void setPrinting(bool printing);
    void setBalance(double balance);
    bool showDeleted() const;
    // Starts a write unless one runs: true when this caller may go on.
    bool beginWrite();
    // Reads the stored balance into the account (after a write that rebuilt it).
    QCoro::Task<> rereadBalance();
    // Runs once after the first load: the purchase asked for is opened to edit.
    QCoro::Task<> triggerInitialEdit();
    // The balance printed as a purchase's previous balance: the stored
    // balance (read again) less the purchase's own effect.
    QCoro::Task<double> previousBalanceOf(PurchaseModel purchase);

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
    QPointer<SettingsService> m_settings;
    PersonModel m_supplier;
    std::optional<qint64> m_editPurchaseId;
    bool m_firstLoadDone = false;
    QList<VaultTransactionModel> m_transactions;
    QList<PurchaseModel> m_purchases;
    std::shared_ptr<const QList<ProductModel>> m_products = std::make_shared<const QList<ProductModel>>();
    QList<PurchaseModel> m_selected;
    AccountEntryListModel m_transactionsModel;
    PurchaseListModel m_purchasesModel;
    ProductListModel m_productsModel;
    NewPurchaseSheetModel m_sheet;
    BusyCount m_loading;
    double m_totalPurchases = 0;
    double m_totalPaid = 0;
    double m_currentBalance = 0;
    bool m_saving = false;
    bool m_printing = false;
    // Only the newest load replaces the lists.
    quint64 m_loadGeneration = 0;
};

// How an account page reaches the controller of its supplier: registers one
// SupplierDetailsController per supplier (a tag already taken keeps its
// controller) and gives the tag, for a PageScope to take the controller and
// dispose it with the page. `editPurchaseId` (null for none) is the purchase
// to open for editing once the account has loaded.
class SupplierAccounts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit SupplierAccounts(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    Q_INVOKABLE static QString registerFor(const mervato::PersonModel& supplier,
                                           const QVariant& editPurchaseId = QVariant());
};

} // namespace mervato
