#pragma once
// The account of one supplier. Beside what every account has
// (AccountDetailsController: the entries, the balance, the payment, the
// settlement discount, the entry edit, the statement and the prints), the
// supplier's: the purchases with their total, the products linked to the
// supplier, the purchase entry model of the supplier (its cart outlives
// the sheet), the full return and the cancellation of a purchase, and the
// purchase documents.
//
// The page registers one controller per supplier under the supplier's id as
// text (the name when there is none; SupplierAccounts.registerFor) and
// disposes it with the page; other controllers reload it under that tag
// after they change the supplier's money.
//
// Editing a stored purchase: the page is opened with the purchase's id
// (registerFor with an editPurchaseId); once the first load has listed the
// purchase, the purchase entry model takes it into its cart and the page is
// asked to open the purchase entry sheet (purchaseSheetRequested), which it
// does for "شراء جديد" too.
#include "presentation/inventory/product_list_model.h"
#include "presentation/people/account_details_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchase_list_model.h"

namespace mervato {

// The base is named in full: the QML type registration knows it only so.
class SupplierDetailsController : public mervato::AccountDetailsController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registered per supplier by its page")
    Q_PROPERTY(mervato::PersonModel supplier READ supplier NOTIFY supplierChanged)
    Q_PROPERTY(QString supplierName READ supplierName NOTIFY supplierChanged)
    Q_PROPERTY(mervato::PurchaseListModel* purchases READ purchasesModel CONSTANT)
    Q_PROPERTY(mervato::ProductListModel* supplierProducts READ supplierProductsModel CONSTANT)
    Q_PROPERTY(mervato::NewPurchaseSheetModel* purchaseSheet READ purchaseSheet CONSTANT)
    Q_PROPERTY(double selectedTotal READ selectedTotal NOTIFY selectedInvoicesChanged)
    Q_PROPERTY(double totalPurchases READ totalPurchases NOTIFY totalsChanged)
public:
    explicit SupplierDetailsController(PersonModel supplier, std::optional<qint64> editPurchaseId = std::nullopt,
                                       QObject* parent = nullptr);
    ~SupplierDetailsController() override;

    // ---- state ------------------------------------------------------------------------------
    const PersonModel& supplier() const { return m_person; }
    QString supplierName() const { return m_person.name; }
    const QList<PurchaseModel>& purchases() const { return m_purchases; }
    const QList<ProductModel>& supplierProducts() const { return *m_products; }
    PurchaseListModel* purchasesModel() { return &m_purchasesModel; }
    ProductListModel* supplierProductsModel() { return &m_productsModel; }
    NewPurchaseSheetModel* purchaseSheet() { return &m_sheet; }
    double totalPurchases() const { return invoicesTotal(); }
    const std::optional<qint64>& editPurchaseId() const { return m_editPurchaseId; }

    // ---- loading ------------------------------------------------------------------------------
    // The loads rebuild the stored balance first and read the purchases
    // (newest first) and the linked products beside the entries. A supplier
    // without id loads nothing.

    // The lines of a purchase; empty (and logged) when they cannot be read.
    QCoro::Task<QList<PurchaseItemModel>> getInvoiceItems(qint64 purchaseId, bool includeDeleted = false);

    // ---- the purchase entry sheet -----------------------------------------------------------------
    // "شراء جديد": an empty cart, then the sheet (purchaseSheetRequested).
    Q_INVOKABLE void startNewPurchase();
    // The stored purchase into the cart, then the sheet.
    Q_INVOKABLE void startEditingPurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> startEditingPurchaseTask(PurchaseModel purchase);

    // ---- the invoice picker ---------------------------------------------------------------------
    const QList<PurchaseModel>& selectedInvoices() const { return m_selected.list(); }
    int selectedCount() const override { return m_selected.count(); }
    double selectedTotal() const { return m_selected.total(); }
    // Adds the purchase to the picked invoices, or takes it out (by id).
    Q_INVOKABLE void toggleInvoiceSelection(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE bool isSelected(const mervato::PurchaseModel& purchase) const { return m_selected.contains(purchase); }
    void clearSelection() override;

    // ---- money acts -----------------------------------------------------------------------------
    QCoro::Task<bool> makePayment(std::optional<QDateTime> date, QString notes, double amount)
    {
        return recordPayment(std::move(date), std::move(notes), amount);
    }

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

    // ---- the supplier ----------------------------------------------------------------------------
    // The edit sheet's save: refused with "يرجى ملء الحقول المطلوبة" when the
    // name or the phone is empty; a name of blanks is kept as typed. The
    // balance is rebuilt with the new texts. Answers whether the write started.
    Q_INVOKABLE bool updateSupplier(const QString& name, const QString& phone, const QString& address);
    QCoro::Task<bool> updateSupplierTask(QString name, QString phone, QString address);
    bool submitPersonEdit(const QString& name, const QString& phone, const QString& address) override
    {
        return updateSupplier(name, phone, address);
    }
    Q_INVOKABLE void deleteSupplier() { archivePerson(); }
    QCoro::Task<bool> deleteSupplierTask() { return archivePersonTask(); }

    // ---- documents -------------------------------------------------------------------------------
    // The statement as it would be printed, with the lines of the counted
    // purchases already read.
    pdf::StatementInput statementInput(const std::optional<QDate>& start, const std::optional<QDate>& end,
                                       const QHash<qint64, QList<PurchaseItemModel>>& lines) const;
    // The balance strictly before `moment`, from the loaded lists.
    Q_INVOKABLE double calculateBalanceBefore(const QDateTime& moment) const;
    QCoro::Task<QList<pdf::ItemSummary>> buildPurchaseItemsSummary(std::optional<QDate> start,
                                                                   std::optional<QDate> end);
    void printSelectedInvoices() override { printSelectedInvoicesTask(); }
    QCoro::Task<bool> printSelectedInvoicesTask();
    // The A4 invoice, the shared invoice file and the thermal receipt of one
    // purchase, each with the balance before the purchase.
    QCoro::Task<bool> invoiceDocumentTask(PurchaseModel purchase, Document kind);
    Q_INVOKABLE void printInvoice(const mervato::PurchaseModel& purchase)
    {
        invoiceDocumentTask(purchase, Document::A4);
    }
    Q_INVOKABLE void shareInvoice(const mervato::PurchaseModel& purchase)
    {
        invoiceDocumentTask(purchase, Document::Share);
    }
    Q_INVOKABLE void printThermalInvoice(const mervato::PurchaseModel& purchase)
    {
        invoiceDocumentTask(purchase, Document::Thermal);
    }

signals:
    void supplierChanged();
    // The page opens the purchase entry sheet over purchaseSheet.
    void purchaseSheetRequested();
    // The first load is over (the edit hand-off has run, when asked for).
    void firstLoadFinished();

protected:
    QCoro::Task<std::function<void()>> readInvoices(qint64 supplierId, bool withDeleted) override;
    QCoro::Task<> afterLoad() override;
    double liveInvoicesTotal() const override;
    statement::CustomerStatement statementOf(const std::optional<QDate>& start,
                                             const std::optional<QDate>& end) const override;
    QCoro::Task<QList<pdf::ItemSummary>> itemsSummaryTask(std::optional<QDate> start, std::optional<QDate> end) override
    {
        return buildPurchaseItemsSummary(start, end);
    }
    PdfResult generateStatement(PdfService& service, const pdf::StatementInput& in) override;
    void statementFailed(const QString& failure) override;

private:
    // Runs once after the first load: the purchase asked for is opened to edit.
    QCoro::Task<> triggerInitialEdit();
    // One document of a purchase with the lines read now (the error's text, or none).
    static QCoro::Task<std::optional<QString>> makePurchaseDocument(QPointer<SupplierDetailsController> self,
                                                                    PurchaseModel purchase, Document kind,
                                                                    double previousBalance,
                                                                    std::function<void()> laidOut);

    std::optional<qint64> m_editPurchaseId;
    bool m_firstLoadDone = false;
    QList<PurchaseModel> m_purchases;
    std::shared_ptr<const QList<ProductModel>> m_products = std::make_shared<const QList<ProductModel>>();
    PickedInvoices<PurchaseModel> m_selected;
    PurchaseListModel m_purchasesModel;
    ProductListModel m_productsModel;
    NewPurchaseSheetModel m_sheet;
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
