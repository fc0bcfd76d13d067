#pragma once
// The point of sale's checkout behind SalesController: the form over the
// cart (payment type, collection method and its details, discount, amount
// paid, customer, invoice number and date, notes) with its totals, the
// recording of the cart as a sale or as the rewrite of the stored sale
// being edited, a stored sale taken into the cart for editing, a
// quotation's lines taken into it, and the quick-added customer.
//
// completeSale() records as one data-service operation in one transaction;
// nothing of a refused or failed sale is stored and the cart and the form
// stay as they were. Below cost the screen is asked first
// (lossWarningRequested, answered through answerLossWarning); a stored sale
// opens the post-sale options (saleCompleted).
//
// SalesController owns one over its cart; the screens reach it as the
// controller's `checkout`. What the checkout must ask of the point of sale
// around it and have answered (its customers, its products, whether a write
// runs) or must await (its lists read again) is the owner's side of
// CheckoutOwner; what it only tells the point of sale comes as signals
// (saleStored, loadingChanged, processingChanged, cartOpenRequested).
#include "data/models.h"
#include "services/data/ops_sales.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace mervato {

class CartItem;
class DatabaseService;
class SaleCart;

// Totals of the cart and of the checkout form, as the form shows them and
// the sale is stored with.
struct CheckoutTotals {
    double cartTotal = 0; // sum of price x quantity
    double discount = 0; // the discount as money
    double finalTotal = 0; // cartTotal - discount, never below 0
    double cartCost = 0; // sum of the products' cost per piece x the pieces
};

// The point of sale as its checkout sees it: what the checkout asks and
// needs an answer to at once, and the reads it awaits before it goes on.
// The owner of a checkout implements it and outlives the checkout.
class CheckoutOwner {
public:
    // The loaded customers.
    virtual const QList<PersonModel>& customers() const = 0;
    // The loaded product of exactly this name, if any.
    virtual std::optional<ProductModel> productNamed(const QString& name) = 0;
    // A write of the point of sale or of its history runs (one at a time).
    virtual bool isProcessing() const = 0;
    // Reads the customers again (a quick-added customer is selected from
    // them once this ends).
    virtual QCoro::Task<> loadCustomersTask() = 0;
    // After a stored sale: the products it changed, then the customers
    // whose balances moved; the other screens are refreshed once this ends.
    virtual QCoro::Task<> refreshAfterSaleTask(QList<qint64> customersMoved) = 0;

protected:
    CheckoutOwner() = default;
    ~CheckoutOwner() = default;
    CheckoutOwner(const CheckoutOwner&) = default;
    CheckoutOwner& operator=(const CheckoutOwner&) = default;
};

class SaleCheckout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SalesController")
    // ---- texts of the form's fields
    Q_PROPERTY(QString discountText READ discountText WRITE setDiscountText NOTIFY discountTextChanged)
    Q_PROPERTY(QString amountPaidText READ amountPaidText WRITE setAmountPaidText NOTIFY amountPaidTextChanged)
    Q_PROPERTY(
        QString invoiceNumberText READ invoiceNumberText WRITE setInvoiceNumberText NOTIFY invoiceNumberTextChanged)
    Q_PROPERTY(QString notesText READ notesText WRITE setNotesText NOTIFY notesTextChanged)
    Q_PROPERTY(
        QString paymentDetailsText READ paymentDetailsText WRITE setPaymentDetailsText NOTIFY paymentDetailsTextChanged)
    // ---- the form
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY isEditModeChanged)
    Q_PROPERTY(QVariant editingSale READ qmlEditingSale NOTIFY editingSaleChanged)
    // A personModel or null; a screen sets a person of the controller's
    // `customers` or null.
    Q_PROPERTY(
        QVariant selectedCustomer READ qmlSelectedCustomer WRITE setQmlSelectedCustomer NOTIFY selectedCustomerChanged)
    // "cash", "credit", "partial" or null.
    Q_PROPERTY(QVariant paymentType READ qmlPaymentType WRITE setQmlPaymentType NOTIFY paymentTypeChanged)
    Q_PROPERTY(double amountPaid READ amountPaid WRITE setAmountPaid NOTIFY amountPaidChanged)
    Q_PROPERTY(double discountValue READ discountValue WRITE setDiscountValue NOTIFY discountValueChanged)
    Q_PROPERTY(QString discountType READ discountType WRITE setDiscountType NOTIFY discountTypeChanged)
    // A date set here (the date picker) is the sale's date; until one is
    // set, the sale takes the moment it is confirmed.
    Q_PROPERTY(QDateTime invoiceDate READ invoiceDate WRITE setInvoiceDate NOTIFY invoiceDateChanged)
    // A quick-added customer is being stored (a second press adds nothing).
    Q_PROPERTY(bool isAddingCustomer READ isAddingCustomer NOTIFY isAddingCustomerChanged)
    // ---- totals over the cart
    Q_PROPERTY(double discountAmount READ discountAmount NOTIFY totalsChanged)
    Q_PROPERTY(double finalTotal READ finalTotal NOTIFY totalsChanged)
    // Of a partial payment: finalTotal - amountPaid, never below 0.
    Q_PROPERTY(double remainingAmount READ remainingAmount NOTIFY totalsChanged)
    Q_PROPERTY(QStringList paymentMethods READ paymentMethods CONSTANT)
    Q_PROPERTY(QStringList quickNotes READ quickNotes CONSTANT)
public:
    static inline const QString kCash = QStringLiteral("نقداً");
    static inline const QString kOtherMethod = QStringLiteral("أخرى");

    // `owner` answers the checkout's questions and runs the reads it awaits;
    // it outlives the checkout.
    SaleCheckout(QPointer<DatabaseService> database, SaleCart& cart, CheckoutOwner& owner);
    ~SaleCheckout() override;

    // ---- the form's field texts
    QString discountText() const { return m_discountText; }
    void setDiscountText(const QString& text);
    QString amountPaidText() const { return m_amountPaidText; }
    void setAmountPaidText(const QString& text);
    QString invoiceNumberText() const { return m_invoiceNumberText; }
    void setInvoiceNumberText(const QString& text);
    QString notesText() const { return m_notesText; }
    void setNotesText(const QString& text);
    QString paymentDetailsText() const { return m_paymentDetailsText; }
    void setPaymentDetailsText(const QString& text);

    // ---- the form
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString& method);
    bool isEditMode() const { return m_isEditMode; }
    const std::optional<SaleModel>& editingSale() const { return m_editingSale; }
    const std::optional<PersonModel>& selectedCustomer() const { return m_selectedCustomer; }
    // Told only when a shown field of the person differs.
    void setSelectedCustomer(const std::optional<PersonModel>& customer);
    // "cash", "credit" or "partial"; none until chosen.
    const std::optional<QString>& paymentType() const { return m_paymentType; }
    void setPaymentType(const std::optional<QString>& type);
    double amountPaid() const { return m_amountPaid; }
    void setAmountPaid(double amount);
    double discountValue() const { return m_discountValue; }
    void setDiscountValue(double value);
    // "amount" or "percent".
    QString discountType() const { return m_discountType; }
    void setDiscountType(const QString& type);
    QDateTime invoiceDate() const { return m_invoiceDate; }
    // The date the cashier picked; the sale will carry it.
    void setInvoiceDate(const QDateTime& date);
    bool isInvoiceDatePicked() const { return m_invoiceDatePicked; }
    bool isAddingCustomer() const { return m_isAddingCustomer; }
    // A sale is recording: from the confirmation (the loss warning's
    // question included) until it is stored, refused or failed.
    bool isProcessing() const { return m_processing; }

    // The QML forms: a person, a sale, a payment code or null.
    QVariant qmlEditingSale() const;
    QVariant qmlSelectedCustomer() const;
    void setQmlSelectedCustomer(const QVariant& customer);
    QVariant qmlPaymentType() const;
    void setQmlPaymentType(const QVariant& type);

    // ---- totals (told with the cart's)
    CheckoutTotals totals() const;
    double discountAmount() const { return totals().discount; }
    double finalTotal() const { return totals().finalTotal; }
    // Of a partial payment: finalTotal - amountPaid, never below 0.
    double remainingAmount() const;
    static QStringList paymentMethods();
    static QStringList quickNotes();

    // The cart and every field of the form start again, out of edit mode.
    Q_INVOKABLE void clearCart();
    // A collection chip: the method, and the details field with its text
    // ("أخرى" empties it).
    Q_INVOKABLE void choosePaymentMethod(const QString& method);
    // A quick-note chip joined to the notes (" - " between) unless already there.
    Q_INVOKABLE void addQuickNote(const QString& note);
    // Stores a new customer (trimmed name required) and selects it by its
    // stored id; quickCustomerAdded once it is selected. One at a time.
    Q_INVOKABLE void addQuickCustomer(const QString& address, const QString& name, const QString& phone,
                                      double openingBalance);
    QCoro::Task<bool> addQuickCustomerTask(QString address, QString name, QString phone, double openingBalance);

    // Records the cart as a sale (or rewrites the sale being edited): the
    // stored sale, or none when refused, answered "no" or failed (the cart
    // and form then stay as they were). One recording at a time.
    Q_INVOKABLE void completeSale();
    QCoro::Task<std::optional<SaleModel>> completeSaleTask();
    // The loss warning's answer: true goes on, false or null stops.
    Q_INVOKABLE void answerLossWarning(const QVariant& answer);
    bool isLossWarningOpen() const { return m_lossAnswer != nullptr; }

    // Takes a stored live sale with nothing returned into the cart for
    // editing; a refused or failed edit leaves the cart as it was (a notice
    // tells why, and the cart stays out of edit mode).
    Q_INVOKABLE void loadSaleForEdit(const mervato::SaleModel& sale);
    QCoro::Task<bool> loadSaleForEditTask(SaleModel sale);
    // Fills the cart from a quotation's lines (lines of products no longer
    // listed are dropped) and selects its customer.
    Q_INVOKABLE void importQuotation(const mervato::SaleModel& quotation, const QVariantList& lines);
    void importQuotation(const SaleModel& quotation, const QList<SaleItemModel>& lines);

signals:
    void discountTextChanged();
    void amountPaidTextChanged();
    void invoiceNumberTextChanged();
    void notesTextChanged();
    void paymentDetailsTextChanged();
    void paymentMethodChanged();
    void isEditModeChanged();
    void editingSaleChanged();
    void selectedCustomerChanged();
    void paymentTypeChanged();
    void amountPaidChanged();
    void discountValueChanged();
    void discountTypeChanged();
    void invoiceDateChanged();
    void isAddingCustomerChanged();
    // The totals changed: the cart's, or a field they are worked out with.
    void totalsChanged();
    // The screen shows the loss warning and answers through answerLossWarning.
    void lossWarningRequested(double totalCost, double netSale);
    // A sale was stored: the screen closes the cart sheet and opens the
    // post-sale options with the sale and the customer chosen for it.
    void saleCompleted(const mervato::SaleModel& sale, const QVariant& customer);
    // The quick-add sheet closes: the new customer is stored and selected.
    void quickCustomerAdded();
    // The quotation's lines are in the cart: the point of sale shows.
    void quotationImported();
    // A sale was taken into the cart for editing: every page, sheet and
    // dialog above the main screen closes, so that the point of sale shows.
    void closeAllRequested();
    // isProcessing changed (one part of the point of sale's isProcessing).
    void processingChanged(bool processing);
    // A stored sale is being read for editing (the point of sale's isLoading).
    void loadingChanged(bool loading);
    // A sale taken for editing: the cart sheet opens.
    void cartOpenRequested();
    // A sale was stored and the form started again, before saleCompleted:
    // the history takes the sale in.
    void saleStored(const mervato::SaleModel& sale);

private:
    void setProcessing(bool processing);
    void resetInvoiceDate();
    // The form after a stored sale: cart, edit state and every field.
    void resetForm();
    void setEditState(bool editing, const std::optional<SaleModel>& sale);
    // Lines of a sale as the data service stores them.
    QList<dataops::SaleLine> saleLines() const;
    // The steps of completeSaleTask, in their order.
    // The cart asks more of a product than its stock as loaded (all its
    // lines together, plus what the sale being edited gives back): a
    // notice names it.
    bool stockFallsShort() const;
    // Below cost: asks the screen (lossWarningRequested) and waits for
    // answerLossWarning; true only for a "yes".
    QCoro::Task<bool> confirmLoss(CheckoutTotals totals);
    // The stored sale's header as the form holds it, paid by `type`.
    SaleModel saleHeader(const QString& type, const CheckoutTotals& totals) const;
    // What the write answered: the stored sale, or why nothing was stored.
    struct StoreAnswer {
        std::optional<SaleModel> stored;
        QString refusal;
        QString failure;
    };
    // Records the sale, or rewrites the sale being edited, in one write.
    static QCoro::Task<StoreAnswer> storeSale(QPointer<DatabaseService> db, SaleModel header,
                                              QList<dataops::SaleLine> lines, bool editing, bool refuseShortStock);
    // The notice of a sale not stored: refused (why) or failed.
    static void tellNotStored(const StoreAnswer& answer);
    // After the write: the form starts again, the screens are told, and
    // the lists take in what the sale changed.
    QCoro::Task<std::optional<SaleModel>> finishStoredSale(SaleModel stored, bool editing);
    // A stored sale the edit may take: the form and the cart become its
    // own, and the point of sale shows.
    void takeStoredSale(const SaleModel& stored, const QList<SaleItemModel>& lines);
    // Each stored line into the cart, as the product listed now of its
    // name, else as the line stored it; what it held counts as given back.
    void appendStoredLines(const QList<SaleItemModel>& lines);
    const QList<PersonModel>& customers() const;
    std::optional<ProductModel> productNamed(const QString& name) const;
    std::optional<PersonModel> customerWithId(std::optional<qint64> id) const;
    // Another controller's lists after a sale: category, finance, dashboard,
    // inventory and people controllers, the customer's account (by its id as
    // text) and the account controllers registered without a tag.
    void refreshAfterSale(std::optional<qint64> customerId);

    QPointer<DatabaseService> m_database;
    SaleCart& m_cart;
    CheckoutOwner& m_owner;

    // field texts
    QString m_discountText;
    QString m_amountPaidText;
    QString m_invoiceNumberText;
    QString m_notesText;
    QString m_paymentDetailsText = kCash;

    QString m_paymentMethod = kCash;
    bool m_invoiceDatePicked = false;
    bool m_isAddingCustomer = false;
    bool m_processing = false;
    std::shared_ptr<std::optional<bool>> m_lossResult;
    std::unique_ptr<QPromise<void>> m_lossAnswer;
    bool m_isEditMode = false;
    std::optional<SaleModel> m_editingSale;
    std::optional<PersonModel> m_selectedCustomer;
    std::optional<QString> m_paymentType;
    double m_amountPaid = 0;
    double m_discountValue = 0;
    QString m_discountType = QStringLiteral("amount");
    QDateTime m_invoiceDate = QDateTime::currentDateTime();
};

} // namespace mervato
