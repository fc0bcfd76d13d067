#pragma once
// The purchase entry sheet's state and logic: the products to pick from
// (search by name or barcode over the whole catalogue), the purchase cart
// with each line's quantity, cost and the three sale prices it applies, the
// new-product form, the checkout (date, supplier's invoice number, payment
// type, method, paid amount, discount, notes) with its running totals, the
// save of a new or an edited purchase (each one data-service operation),
// the three documents offered after a save, and the hand-off of a stored
// purchase to edit.
//
// One model serves one supplier. The supplier's account controller owns it
// (the cart outlives the sheet: closing the sheet without saving keeps it)
// and the sheet binds to it. Numbers come in as numbers: the sheet reads
// the typed text with the shared number reader and passes NaN for a text
// that does not read as a number; texts of the fields are held here so the
// model can fill and clear them.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/common/row_list_model.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/inventory/product_form.h"
#include "presentation/inventory/product_list_model.h"
#include "presentation/purchases/purchases_controller.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <memory>
#include <optional>

namespace mervato {

class DatabaseService;

// The products the selection tab lists.
class PurchaseProductListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its sheet")
public:
    enum Role {
        ProductRole = Qt::UserRole + 1,
        NameRole,
        CategoryRole,
        CostPriceRole,
        BarcodeRole,
    };

    explicit PurchaseProductListModel(QObject* parent = nullptr);
    void setContent(std::shared_ptr<const ProductList> source, std::vector<int> rows);
    // The products at these positions changed in place: their rows are told.
    void valuesChanged(const std::vector<int>& positions) { tellChanged(m_rows, positions); }
    const std::vector<int>& rows() const { return m_rows.rows; }

    int count() const override { return m_rows.size(); }
    ProductModel at(int row) const { return m_rows.at(row); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<ProductModel, ProductList> m_rows;
};

// The purchase cart. A line is a copy of a product in which `stock` is the
// quantity bought, `costPrice` the unit cost of this purchase and the three
// prices the sale prices the purchase applies. A line changed, added or
// removed is told to the views as that one row.
class PurchaseCartModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its sheet")
public:
    enum Role {
        LineRole = Qt::UserRole + 1,
        NameRole,
        QuantityRole,
        QuantityTextRole, // plain decimal, "3.0"
        CostPriceRole,
        PriceRole, // retail
        PriceHalfWholesaleRole,
        PriceWholesaleRole,
        LineTotalRole, // cost x quantity
        UnitRole,
    };

    explicit PurchaseCartModel(QObject* parent = nullptr);

    const QList<ProductModel>& lines() const { return m_lines; }
    void append(const ProductModel& line);
    void removeAt(int row);
    void replaceAt(int row, const ProductModel& line);
    void clear();
    void setLines(QList<ProductModel> lines);

    int count() const override { return int(m_lines.size()); }
    const ProductModel& at(int row) const { return m_lines.at(row); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Any change of a line or of the list.
    void linesChanged();

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    QList<ProductModel> m_lines;
};

class NewPurchaseSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the supplier's account controller")
    Q_PROPERTY(mervato::PersonModel supplier READ supplier NOTIFY supplierChanged)
    // "إنشاء فاتورة: <supplier's name>"
    Q_PROPERTY(QString title READ title NOTIFY supplierChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // ---- product selection
    Q_PROPERTY(QString searchController READ searchController WRITE setSearchController NOTIFY searchControllerChanged)
    Q_PROPERTY(mervato::PurchaseProductListModel* filteredProducts READ filteredProducts CONSTANT)
    Q_PROPERTY(QStringList productNameSuggestions READ productNameSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList categorySuggestions READ categorySuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList unitSuggestions READ unitSuggestions NOTIFY suggestionsChanged)
    // ---- cart
    Q_PROPERTY(mervato::PurchaseCartModel* cartItems READ cartItems CONSTANT)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY totalsChanged)
    Q_PROPERTY(double totalDiscount READ totalDiscount NOTIFY totalsChanged)
    Q_PROPERTY(double netTotal READ netTotal NOTIFY totalsChanged)
    // netTotal - paidAmount, at least 0 (the "المتبقي:" of a partial purchase).
    Q_PROPERTY(double remainingAmount READ remainingAmount NOTIFY totalsChanged)
    // ---- checkout
    Q_PROPERTY(QDateTime invoiceDate READ invoiceDate WRITE setInvoiceDate NOTIFY invoiceDateChanged)
    Q_PROPERTY(QString invoiceNumberController READ invoiceNumberController WRITE setInvoiceNumberController NOTIFY
                   invoiceNumberControllerChanged)
    // "cash", "credit", "partial", or null until chosen.
    Q_PROPERTY(QVariant paymentType READ qmlPaymentType WRITE setQmlPaymentType NOTIFY paymentTypeChanged)
    Q_PROPERTY(QString paidAmountController READ paidAmountController WRITE setPaidAmountController NOTIFY
                   paidAmountControllerChanged)
    Q_PROPERTY(double paidAmount READ paidAmount WRITE setPaidAmount NOTIFY paidAmountChanged)
    Q_PROPERTY(QString paymentMethod READ paymentMethod NOTIFY paymentMethodChanged)
    Q_PROPERTY(QString paymentMethodController READ paymentMethodController WRITE setPaymentMethodController NOTIFY
                   paymentMethodControllerChanged)
    Q_PROPERTY(
        QString discountController READ discountController WRITE setDiscountController NOTIFY discountControllerChanged)
    Q_PROPERTY(double discountValue READ discountValue WRITE setDiscountValue NOTIFY discountChanged)
    Q_PROPERTY(bool isPercentDiscount READ isPercentDiscount WRITE setPercentDiscount NOTIFY discountChanged)
    Q_PROPERTY(QString notesController READ notesController WRITE setNotesController NOTIFY notesControllerChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    // The id of the stored purchase being edited, or null for a new one.
    Q_PROPERTY(QVariant editingPurchaseId READ qmlEditingPurchaseId NOTIFY editingPurchaseIdChanged)
    Q_PROPERTY(QStringList paymentMethods READ paymentMethods CONSTANT)
    Q_PROPERTY(QStringList quickNotes READ quickNotes CONSTANT)
public:
    static inline const QString kDefaultMethod = QStringLiteral("نقداً");
    static inline const QString kOtherMethod = QStringLiteral("أخرى");

    explicit NewPurchaseSheetModel(PersonModel supplier = {}, QObject* parent = nullptr);
    ~NewPurchaseSheetModel() override;

    const PersonModel& supplier() const { return m_supplier; }
    // The supplier (its balance after a save comes back here too).
    void setSupplier(const PersonModel& supplier);
    QString title() const;
    bool isLoading() const { return m_loading.busy(); }

    // ---- products ------------------------------------------------------------------------------
    // Every live product (most recently updated first), the product
    // categories and the suggestion lists, read afresh. Logged and kept on
    // failure.
    Q_INVOKABLE void fetchProducts();
    // `whole`: a read started now; else the program's list as it is (read
    // only when none was read yet).
    QCoro::Task<> fetchProductsTask(bool whole = true);
    const ProductList& allProducts() const;
    // Makes the sheet's own state fresh, as each opening of the sheet does:
    // empty search showing every product, invoice date now, the discount
    // field from the cart's discount. Starts the load of the products when
    // none was made yet.
    Q_INVOKABLE void beginSheet();
    QString searchController() const { return m_searchController; }
    // Filters at once: the products whose name or barcode contains the text
    // (letter case aside, not trimmed), in the order of allProducts.
    void setSearchController(const QString& text);
    PurchaseProductListModel* filteredProducts() { return &m_filtered; }
    QStringList productNameSuggestions() const { return m_suggestions.names(); }
    QStringList categorySuggestions() const { return m_categorySuggestions; }
    QStringList unitSuggestions() const { return m_suggestions.units(); }
    // At most `limit` of productNameSuggestions containing `text`, letter
    // case aside, in their order (all of them up to the limit for an empty
    // text): what the new-product form's name field suggests, without
    // handing the whole catalogue's names to the screen.
    Q_INVOKABLE QStringList matchingNames(const QString& text, int limit) const;
    // The first product whose trimmed name matches, letter case aside; null
    // when none.
    Q_INVOKABLE QVariant findProductByName(const QString& name) const;
    std::optional<ProductModel> productByName(const QString& name) const;

    // ---- cart -----------------------------------------------------------------------------------
    PurchaseCartModel* cartItems() { return &m_cart; }
    // The quantity dialog's "إضافة للسلة": a number that is NaN gives the
    // dialog's start value (quantity 1, the product's cost and prices). A
    // quantity of 0 or less shows "يرجى إدخال كمية صحيحة" and answers false
    // (the dialog stays); else a new line is appended (the same product
    // twice gives two lines) and the answer is true.
    Q_INVOKABLE bool addProductToCart(const mervato::ProductModel& product, double quantity, double costPrice,
                                      double price, double priceHalfWholesale, double priceWholesale);
    // A copy of the product as a line of `quantity`, for this supplier; its
    // name, category and unit join the suggestions when missing.
    void addToCart(const ProductModel& product, double quantity);
    Q_INVOKABLE void removeFromCart(int index);
    // The review tab's five edits of a line. NaN, or a value out of range
    // (a quantity of 0 or less, a price below 0), changes nothing; each
    // answers whether the line changed.
    Q_INVOKABLE bool setLineQuantity(int index, double quantity);
    Q_INVOKABLE bool setLineCostPrice(int index, double costPrice);
    Q_INVOKABLE bool setLinePrice(int index, double price);
    Q_INVOKABLE bool setLinePriceHalfWholesale(int index, double price);
    Q_INVOKABLE bool setLinePriceWholesale(int index, double price);
    // Empties the cart and resets the discount, payment type, paid amount,
    // the four texts, the payment method and the edited purchase.
    Q_INVOKABLE void clearCart();

    // ---- totals -----------------------------------------------------------------------------------
    // Sum of cost x quantity over the lines.
    double subtotal() const;
    // subtotal x discountValue / 100 with a percentage, else discountValue
    // (not bounded).
    double totalDiscount() const;
    // subtotal - totalDiscount, at least 0.
    double netTotal() const;
    double remainingAmount() const;

    // ---- checkout ----------------------------------------------------------------------------------
    QDateTime invoiceDate() const { return m_invoiceDate; }
    void setInvoiceDate(const QDateTime& date);
    // The date picker's choice: that day (the time of the current date kept
    // out: the picked day at midnight).
    Q_INVOKABLE void pickInvoiceDay(const QDate& day);
    QString invoiceNumberController() const { return m_invoiceNumberController; }
    void setInvoiceNumberController(const QString& text);
    const std::optional<QString>& paymentType() const { return m_paymentType; }
    void setPaymentType(const std::optional<QString>& type);
    QString paidAmountController() const { return m_paidAmountController; }
    void setPaidAmountController(const QString& text);
    double paidAmount() const { return m_paidAmount; }
    // NaN counts as 0.
    void setPaidAmount(double amount);
    QString paymentMethod() const { return m_paymentMethod; }
    QString paymentMethodController() const { return m_paymentMethodController; }
    void setPaymentMethodController(const QString& text);
    // A method chip: the method becomes its text and so does the field's,
    // except "أخرى", which empties the field for the user to type.
    Q_INVOKABLE void choosePaymentMethod(const QString& method);
    QString discountController() const { return m_discountController; }
    void setDiscountController(const QString& text);
    double discountValue() const { return m_discountValue; }
    // NaN counts as 0.
    void setDiscountValue(double value);
    bool isPercentDiscount() const { return m_isPercentDiscount; }
    void setPercentDiscount(bool percent);
    QString notesController() const { return m_notesController; }
    void setNotesController(const QString& text);
    // A quick-note chip: the notes become its text when empty, else get
    // " - " and its text unless they hold it already.
    Q_INVOKABLE void addQuickNote(const QString& note);
    bool isSaving() const { return m_isSaving; }
    const std::optional<qint64>& editingPurchaseId() const { return m_editingPurchaseId; }
    static QStringList paymentMethods();
    static QStringList quickNotes();

    // ---- save ---------------------------------------------------------------------------------------
    // "حفظ الفاتورة" with the sheet's invoice date: savePurchaseInvoice,
    // then purchaseSaved on success.
    Q_INVOKABLE void save();
    // Stores the cart as a new purchase (recordPurchase) or, while editing,
    // rewrites the stored one (performAtomicPurchaseUpdate); then the
    // supplier's balance is read back, the other controllers reload and the
    // cart is emptied. Refused with a notice when the cart is empty or no
    // payment type is chosen; nothing while a save runs. A failure is shown
    // ("فشل في حفظ الفاتورة: <error>") and keeps the cart, every field and the
    // edited purchase as they were. Answers the stored header.
    QCoro::Task<std::optional<PurchaseModel>> savePurchaseInvoice(QDateTime date);

    // ---- new product ----------------------------------------------------------------------------------
    // The form's "إضافة منتج جديد للسلة": checks the fields (a notice names
    // the first one missing or not a number), builds the product and passes
    // it to addNewProductManually. newProductAdded tells the form to close.
    // The form's supplier and sub-unit price are not read: the product is
    // this supplier's.
    Q_INVOKABLE void submitNewProduct(const mervato::ProductForm& form, bool updateExisting = false);
    // The product the form describes, or none (after its notice) when a
    // required field is empty or a number field holds a text that is no
    // number. An empty price of the two other tiers is 0; an empty factor,
    // or one that is not a whole number of 1 or more, is 1.
    std::optional<ProductModel> productFromForm(const ProductForm& form) const;
    // A form filled from the product of that name (its name, category, unit,
    // large unit, cost and retail prices, barcode, factor, and the two other
    // prices when above 0), for the name field's suggestion; an empty form
    // (no name) when none.
    Q_INVOKABLE mervato::ProductForm formFromProduct(const QString& name) const;
    // Stores the form's product for this supplier and adds it to the cart
    // with the form's quantity (its `stock`). A product of that name already
    // stored is updated only with `updateExisting` (else the question is
    // asked through existingProductQuestion and nothing is written); it
    // keeps its stock, its picture, its large-unit sale flag and price. A
    // failure is shown ("فشل حفظ المنتج: <error>"). Answers the stored product.
    QCoro::Task<std::optional<ProductModel>> addNewProductManually(ProductModel product, bool updateExisting);

    // ---- edit hand-off -----------------------------------------------------------------------------
    // Fills the cart from a stored purchase (its lines with the larger-unit
    // flag and factor they were stored with, payment, discount, notes,
    // invoice number) and asks for the sheet (sheetRequested). A purchase
    // that was archived, returned, or has goods returned from it is not
    // opened (a notice says why). Answers whether the cart was filled.
    Q_INVOKABLE void startEditingPurchase(const mervato::PurchaseModel& purchase);
    QCoro::Task<bool> startEditingPurchaseTask(PurchaseModel purchase);

    // ---- documents after a save ------------------------------------------------------------------
    // The stored lines with the supplier as now (its balance after the save).
    // A document asked for is made even if this model goes meanwhile.
    Q_INVOKABLE void sharePurchaseInvoicePdf(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE void printPurchaseInvoice(const mervato::PurchaseModel& purchase);
    Q_INVOKABLE void printThermalPurchaseInvoice(const mervato::PurchaseModel& purchase);
    using Document = PurchasesController::Document;
    QCoro::Task<bool> documentTask(PurchaseModel purchase, Document kind);

signals:
    void supplierChanged();
    void isLoadingChanged();
    void allProductsChanged();
    void searchControllerChanged();
    void suggestionsChanged();
    void totalsChanged();
    void invoiceDateChanged();
    void invoiceNumberControllerChanged();
    void paymentTypeChanged();
    void paidAmountControllerChanged();
    void paidAmountChanged();
    void paymentMethodChanged();
    void paymentMethodControllerChanged();
    void discountControllerChanged();
    void discountChanged();
    void notesControllerChanged();
    void isSavingChanged();
    void editingPurchaseIdChanged();
    // The sheet opens (a stored purchase was loaded to edit).
    void sheetRequested();
    // A save succeeded: the sheet closes and offers the documents
    // ("تمت عملية الشراء بنجاح", "فاتورة رقم <numberText>").
    void purchaseSaved(const mervato::PurchaseModel& purchase, const QString& numberText);
    // The screen shows DialogHelper's success dialog (after an edit).
    void successDialogRequested(const QString& message, const QString& title);
    // The new-product form names a stored product: the screen asks with
    // DialogHelper.buildConfirmationDialog(message) and, on "تحديث الموجود",
    // submits the form again with updateExisting.
    void existingProductQuestion(const QString& message);
    // The new-product form's product was stored and added: the form closes.
    void newProductAdded(const mervato::ProductModel& product);

private:
    DatabaseService* database() const;
    void setLoading(int delta);
    void setSaving(bool on);
    void setEditingPurchaseId(std::optional<qint64> id);
    void setPaymentMethod(const QString& method);
    void refilter();
    // Shows the catalogue's list (a new one: read again, or texts changed).
    void takeCatalogueList();
    void addSuggestions(const ProductModel& product);
    bool changeLine(int index, double value, double minimum, bool strictlyAbove, double ProductModel::*field);
    QVariant qmlPaymentType() const;
    void setQmlPaymentType(const QVariant& type);
    QVariant qmlEditingPurchaseId() const;
    // The purchase line stored for a cart line.
    PurchaseItemModel purchaseLineOf(const ProductModel& line) const;
    // The reloads after a purchase was saved.
    void refreshAfterPurchaseSaved();

    QPointer<DatabaseService> m_database;
    PersonModel m_supplier;
    BusyCount m_loading;

    // The program's one product list; only positions are kept here.
    QPointer<ProductCatalogue> m_catalogue;
    ProductCatalogue::List m_allProducts;
    ProductIndex m_index{ProductIndex::Options{.searchCategory = false, .stableDescending = false}};
    PurchaseProductListModel m_filtered;
    QString m_searchController;
    ProductSuggestions m_suggestions;
    QStringList m_categorySuggestions;

    PurchaseCartModel m_cart;
    QDateTime m_invoiceDate = QDateTime::currentDateTime();
    QString m_invoiceNumberController;
    std::optional<QString> m_paymentType;
    QString m_paidAmountController;
    double m_paidAmount = 0;
    QString m_paymentMethod = kDefaultMethod;
    QString m_paymentMethodController = kDefaultMethod;
    QString m_discountController;
    double m_discountValue = 0;
    bool m_isPercentDiscount = false;
    QString m_notesController;
    bool m_isSaving = false;
    std::optional<qint64> m_editingPurchaseId;
};

} // namespace mervato
