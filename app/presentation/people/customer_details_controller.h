#pragma once
// The account of one customer. Beside what every account has
// (AccountDetailsController: the entries, the balance, the payment, the
// settlement discount, the entry edit, the statement and the prints), the
// customer's: the sales and returns with their total, the profit figures,
// a debt added beyond the invoices, the full return and the cancellation
// of a sale, a new invoice for the customer, and the sale documents.
//
// The page registers one controller per customer under the customer's id as
// text (the name when there is none; CustomerAccounts.registerFor) and
// disposes it with the page; other controllers reload it under that tag
// after they change the customer's money.
#include "presentation/people/account_details_controller.h"
#include "presentation/sales/sales_list_model.h"

#include <QVariantList>

namespace mervato {

// The base is named in full: the QML type registration knows it only so.
class CustomerDetailsController : public mervato::AccountDetailsController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registered per customer by its page")
    Q_PROPERTY(mervato::PersonModel customer READ customer NOTIFY customerChanged)
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    Q_PROPERTY(mervato::SaleListModel* sales READ salesModel CONSTANT)
    Q_PROPERTY(double totalSales READ totalSales NOTIFY totalsChanged)
    Q_PROPERTY(double totalProfit READ totalProfit NOTIFY profitChanged)
    Q_PROPERTY(double profitMargin READ profitMargin NOTIFY profitChanged)
    Q_PROPERTY(double invoicesCount READ invoicesCount NOTIFY profitChanged)
    Q_PROPERTY(bool isProfitLoading READ isProfitLoading NOTIFY isProfitLoadingChanged)
public:
    explicit CustomerDetailsController(PersonModel customer, QObject* parent = nullptr);
    ~CustomerDetailsController() override;

    // ---- state ------------------------------------------------------------------------------
    const PersonModel& customer() const { return m_person; }
    QString customerName() const { return m_person.name; }
    const QList<SaleModel>& sales() const { return m_sales; }
    SaleListModel* salesModel() { return &m_salesModel; }
    double totalSales() const { return invoicesTotal(); }
    double totalProfit() const { return m_totalProfit; }
    double profitMargin() const { return m_profitMargin; }
    double invoicesCount() const { return m_invoicesCount; }
    bool isProfitLoading() const { return m_profitLoading.busy(); }

    // ---- loading and totals -------------------------------------------------------------------
    // The loads read the sales beside the entries, then the profit figures.
    QCoro::Task<> fetchProfitStats();
    // The per-invoice profit rows of the customer (empty without an id).
    QCoro::Task<QVariantList> getCustomerSalesProfitBreakdown();
    // The lines of a sale; empty (and logged) when they cannot be read.
    QCoro::Task<QList<SaleItemModel>> getInvoiceItems(qint64 saleId, bool includeDeleted = false);

    // ---- the invoice picker ---------------------------------------------------------------------
    const QList<SaleModel>& selectedInvoices() const { return m_selected.list(); }
    int selectedCount() const override { return m_selected.count(); }
    // Adds the sale to the picked invoices, or takes it out (by id).
    Q_INVOKABLE void toggleInvoiceSelection(const mervato::SaleModel& sale);
    Q_INVOKABLE bool isSelected(const mervato::SaleModel& sale) const { return m_selected.contains(sale); }
    void clearSelection() override;

    // ---- money acts -----------------------------------------------------------------------------
    // The debt dialog's confirm: the amount refused when it is no amount
    // above zero ("يرجى إدخال مبلغ صحيح", a text that is no number
    // included; beyond the bound, the bound's words), then a blank reason
    // ("يرجى كتابة سبب زيادة المديونية"), each titled "خطأ" in red text;
    // the reason is stored trimmed.
    // `date` null: now.
    Q_INVOKABLE bool submitDebt(const QVariant& date, const QString& reason, const QString& amountText);
    QCoro::Task<bool> receivePayment(std::optional<QDateTime> date, QString notes, double amount)
    {
        return recordPayment(std::move(date), std::move(notes), amount);
    }
    QCoro::Task<bool> increaseDebt(std::optional<QDateTime> date, QString reason, double amount);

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
    // The point of sale with this customer chosen (false when it was never opened).
    Q_INVOKABLE bool startNewInvoice();

    // ---- the customer ----------------------------------------------------------------------------
    // The edit sheet's save: the three texts are stored as typed, neither
    // trimmed nor checked here; what the data service refuses (an empty
    // name, one too long) shows as "فشل في تحديث بيانات العميل: <why>" and
    // the sheet stays open. Answers whether the write started.
    Q_INVOKABLE bool updateCustomer(const QString& name, const QString& phone, const QString& address);
    QCoro::Task<bool> updateCustomerTask(QString name, QString phone, QString address);
    bool submitPersonEdit(const QString& name, const QString& phone, const QString& address) override
    {
        return updateCustomer(name, phone, address);
    }
    Q_INVOKABLE void deleteCustomer() { archivePerson(); }
    QCoro::Task<bool> deleteCustomerTask() { return archivePersonTask(); }

    // ---- documents -------------------------------------------------------------------------------
    // The statement as it would be printed (the lines sorted, the opening balance).
    pdf::StatementInput statementInput(const std::optional<QDate>& start, const std::optional<QDate>& end,
                                       const QHash<qint64, QList<SaleItemModel>>& lines) const;
    // The balance strictly before `moment`, from the loaded lists.
    Q_INVOKABLE double calculateBalanceBefore(const QDateTime& moment) const;
    QCoro::Task<QList<pdf::ItemSummary>> buildSaleItemsSummary(std::optional<QDate> start, std::optional<QDate> end);
    void printSelectedInvoices() override { printSelectedInvoicesTask(); }
    QCoro::Task<bool> printSelectedInvoicesTask();
    // The A4 invoice, the shared invoice file and the thermal receipt of one
    // sale, each with the balance before the sale.
    QCoro::Task<bool> invoiceDocumentTask(SaleModel sale, Document kind);
    Q_INVOKABLE void printInvoice(const mervato::SaleModel& sale) { invoiceDocumentTask(sale, Document::A4); }
    QCoro::Task<bool> printInvoiceTask(SaleModel sale) { return invoiceDocumentTask(std::move(sale), Document::A4); }
    Q_INVOKABLE void shareInvoice(const mervato::SaleModel& sale) { invoiceDocumentTask(sale, Document::Share); }
    QCoro::Task<bool> shareInvoiceTask(SaleModel sale) { return invoiceDocumentTask(std::move(sale), Document::Share); }
    Q_INVOKABLE void printThermalInvoice(const mervato::SaleModel& sale)
    {
        invoiceDocumentTask(sale, Document::Thermal);
    }
    QCoro::Task<bool> printThermalInvoiceTask(SaleModel sale)
    {
        return invoiceDocumentTask(std::move(sale), Document::Thermal);
    }

signals:
    void customerChanged();
    void profitChanged();
    void isProfitLoadingChanged();

protected:
    void nothingToLoad() override;
    QCoro::Task<std::function<void()>> readInvoices(qint64 customerId, bool withDeleted) override;
    QCoro::Task<> lastOfLoad() override { return fetchProfitStats(); }
    double liveInvoicesTotal() const override;
    statement::CustomerStatement statementOf(const std::optional<QDate>& start,
                                             const std::optional<QDate>& end) const override;
    QCoro::Task<QList<pdf::ItemSummary>> itemsSummaryTask(std::optional<QDate> start, std::optional<QDate> end) override
    {
        return buildSaleItemsSummary(start, end);
    }
    PdfResult generateStatement(PdfService& service, const pdf::StatementInput& in) override;
    void statementFailed(const QString& failure) override;

private:
    void adjustProfitLoading(int delta);
    // One document of a sale with the lines read now (the error's text, or none).
    static QCoro::Task<std::optional<QString>> makeSaleDocument(QPointer<CustomerDetailsController> self,
                                                                SaleModel sale, Document kind, double previousBalance,
                                                                std::function<void()> laidOut);

    QList<SaleModel> m_sales;
    PickedInvoices<SaleModel> m_selected;
    SaleListModel m_salesModel;
    BusyCount m_profitLoading;
    double m_totalProfit = 0;
    double m_profitMargin = 0;
    double m_invoicesCount = 0;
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
