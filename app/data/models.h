#pragma once
// The business records that the data service hands to controllers and
// screens and takes back from them. They are plain, mutable value types:
// built with designated initialisers (fields are declared in their fixed
// order), changed by assigning fields, copied freely. Only the cart line is
// an object, because the point-of-sale screen watches its values.
//
// Every record is a Q_GADGET, so a screen can read its fields from a
// QVariant (list delegates, "property var"). Optional fields show in QML as
// null when empty.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <functional>
#include <optional>

namespace mervato {

// The local time now, in whole seconds (what the database stores).
QDateTime nowLocalSeconds();

// While one lives on a thread, nowLocalSeconds() there gives the local time
// as a time at the local offset from UTC (Qt::OffsetFromUTC), the offset
// looked up once a second: the same instant, date and time of day, which
// turns into the seconds the database stores without asking the zone's
// rules again. A job that writes thousands of rows a second holds one:
// each local time the rows store would otherwise read the zone's file
// (glibc checks it on every conversion) a few times over.
class LocalTimeOncePerSecond {
public:
    LocalTimeOncePerSecond();
    ~LocalTimeOncePerSecond();
    LocalTimeOncePerSecond(const LocalTimeOncePerSecond&) = delete;
    LocalTimeOncePerSecond& operator=(const LocalTimeOncePerSecond&) = delete;

private:
    LocalTimeOncePerSecond* m_outer;
};

// Codes stored in the records.
namespace codes {
inline const QString kCustomer = QStringLiteral("customer");
inline const QString kSupplier = QStringLiteral("supplier");
inline const QString kCategoryProduct = QStringLiteral("product");
inline const QString kCategoryExpense = QStringLiteral("expense");
inline const QString kPaymentCash = QStringLiteral("cash");
inline const QString kPaymentCredit = QStringLiteral("credit");
inline const QString kPaymentPartial = QStringLiteral("partial");
inline const QString kPriceRetail = QStringLiteral("retail");
inline const QString kVaultDeposit = QStringLiteral("deposit");
inline const QString kGeneralExpenseCategory = QStringLiteral("عام");
} // namespace codes

// An empty optional reads as null in QML (a QVariant holding nullptr; an
// invalid QVariant would read as undefined).
template <class T>
QVariant optionalToVariant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant::fromValue(nullptr);
}

namespace detail {
// Hash of a record id; an unsaved record (no id) has one fixed hash.
size_t hashRecordId(const std::optional<qint64>& id, size_t seed) noexcept;
} // namespace detail

// Replacement values for ProductModel::copyWith; a field left empty keeps
// the old value.
struct ProductChanges {
    std::optional<QString> name;
    std::optional<double> price;
    std::optional<double> costPrice;
    std::optional<QString> category;
    std::optional<QString> unit;
    std::optional<QString> barcode;
    std::optional<qint64> supplierId;
    std::optional<QString> imageUrl;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> expiryDate;
    std::optional<bool> isDeleted;
    std::optional<double> priceWholesale;
    std::optional<double> priceHalfWholesale;
    std::optional<QString> subUnitName;
    std::optional<qint64> conversionFactor;
    std::optional<bool> isSubUnit;
    std::optional<double> subUnitPrice;
    std::optional<double> customAlertThreshold;
};

// A product. Two products are equal when their ids are equal (two unsaved
// products included); no other field counts.
struct ProductModel {
    Q_GADGET
    QML_VALUE_TYPE(productModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(double price MEMBER price CONSTANT)
    Q_PROPERTY(double costPrice MEMBER costPrice CONSTANT)
    Q_PROPERTY(double stock MEMBER stock CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QVariant unit READ qmlUnit CONSTANT)
    Q_PROPERTY(QVariant barcode READ qmlBarcode CONSTANT)
    Q_PROPERTY(QVariant supplierId READ qmlSupplierId CONSTANT)
    Q_PROPERTY(QVariant imageUrl READ qmlImageUrl CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(QVariant updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(QVariant expiryDate READ qmlExpiryDate CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(double priceWholesale MEMBER priceWholesale CONSTANT)
    Q_PROPERTY(double priceHalfWholesale MEMBER priceHalfWholesale CONSTANT)
    Q_PROPERTY(QVariant subUnitName READ qmlSubUnitName CONSTANT)
    Q_PROPERTY(qint64 conversionFactor MEMBER conversionFactor CONSTANT)
    Q_PROPERTY(bool isSubUnit MEMBER isSubUnit CONSTANT)
    Q_PROPERTY(double subUnitPrice MEMBER subUnitPrice CONSTANT)
    Q_PROPERTY(QVariant customAlertThreshold READ qmlCustomAlertThreshold CONSTANT)
    Q_PROPERTY(qint64 unitFactor READ unitFactor CONSTANT)

public:
    std::optional<qint64> id;
    QString name;
    double price = 0.0;
    double costPrice = 0.0;
    // In base units; on a purchase-entry line bought by the larger unit
    // (isSubUnit), in larger units.
    double stock = 0.0;
    QString category;
    std::optional<QString> unit;
    std::optional<QString> barcode;
    std::optional<qint64> supplierId;
    std::optional<QString> imageUrl;
    std::optional<QString> syncId;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> expiryDate;
    bool isDeleted = false;
    double priceWholesale = 0.0;
    double priceHalfWholesale = 0.0;
    std::optional<QString> subUnitName;
    // Base units in one larger unit, as stored; use unitFactor() to compute.
    qint64 conversionFactor = 1;
    bool isSubUnit = false;
    double subUnitPrice = 0.0;
    std::optional<double> customAlertThreshold;

    // The factor to multiply or divide by: conversionFactor, or 1 when the
    // stored factor is below 1 (0 or negative would zero a cost or divide
    // by zero).
    qint64 unitFactor() const { return conversionFactor < 1 ? 1 : conversionFactor; }

    // A copy with the new stock and the given fields replaced. Empty
    // changes keep the old values, so a copy never clears an optional
    // field; id and syncId are always kept.
    ProductModel copyWith(double newStock, const ProductChanges& changes = {}) const;

    friend bool operator==(const ProductModel& a, const ProductModel& b) { return a.id == b.id; }
    // Found by argument lookup only, so it hides no other qHash.
    friend size_t qHash(const ProductModel& product, size_t seed = 0) noexcept
    {
        return detail::hashRecordId(product.id, seed);
    }

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlUnit() const { return optionalToVariant(unit); }
    QVariant qmlBarcode() const { return optionalToVariant(barcode); }
    QVariant qmlSupplierId() const { return optionalToVariant(supplierId); }
    QVariant qmlImageUrl() const { return optionalToVariant(imageUrl); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
    QVariant qmlUpdatedAt() const { return optionalToVariant(updatedAt); }
    QVariant qmlExpiryDate() const { return optionalToVariant(expiryDate); }
    QVariant qmlSubUnitName() const { return optionalToVariant(subUnitName); }
    QVariant qmlCustomAlertThreshold() const { return optionalToVariant(customAlertThreshold); }
};

// Replacement values for SaleModel::copyWith that apply only when given.
struct SaleChanges {
    std::optional<qint64> customerId;
    std::optional<QString> invoiceNumber;
    std::optional<double> previousBalance;
    std::optional<QString> notes;
    std::optional<QString> paymentMethod;
};

// The header of a sale, of a sale taken back in full, or of a quotation.
struct SaleModel {
    Q_GADGET
    QML_VALUE_TYPE(saleModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QVariant serialNumber READ qmlSerialNumber CONSTANT)
    Q_PROPERTY(QVariant invoiceNumber READ qmlInvoiceNumber CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(double total MEMBER total CONSTANT)
    Q_PROPERTY(double discount MEMBER discount CONSTANT)
    Q_PROPERTY(qint64 itemsCount MEMBER itemsCount CONSTANT)
    Q_PROPERTY(QVariant customerId READ qmlCustomerId CONSTANT)
    Q_PROPERTY(QString paymentType MEMBER paymentType CONSTANT)
    Q_PROPERTY(double amountPaid MEMBER amountPaid CONSTANT)
    Q_PROPERTY(bool isQuotation MEMBER isQuotation CONSTANT)
    Q_PROPERTY(bool isReturn MEMBER isReturn CONSTANT)
    Q_PROPERTY(bool isPointsSale MEMBER isPointsSale CONSTANT)
    Q_PROPERTY(QVariant validityDays READ qmlValidityDays CONSTANT)
    Q_PROPERTY(QVariant updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant previousBalance READ qmlPreviousBalance CONSTANT)
    Q_PROPERTY(QVariant notes READ qmlNotes CONSTANT)
    Q_PROPERTY(QVariant paymentMethod READ qmlPaymentMethod CONSTANT)

public:
    std::optional<qint64> id;
    // Running number within its kind; set by the data service on insert.
    std::optional<qint64> serialNumber;
    std::optional<QString> invoiceNumber;
    QDateTime date = nowLocalSeconds();
    double total = 0.0;
    double discount = 0.0;
    qint64 itemsCount = 0;
    std::optional<qint64> customerId;
    QString paymentType = codes::kPaymentCash;
    double amountPaid = 0.0;
    bool isQuotation = false;
    bool isReturn = false;
    bool isPointsSale = false;
    std::optional<qint64> validityDays;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> syncId;
    bool isDeleted = false;
    std::optional<double> previousBalance;
    std::optional<QString> notes;
    std::optional<QString> paymentMethod;

    // A copy for an edited sale: the first seven values always replace the
    // old ones (an empty updatedAt clears it); the changes replace only when
    // given. Identity, kind flags, validity and the deleted flag are kept.
    SaleModel copyWith(const QDateTime& newDate, double newTotal, double newDiscount, double newAmountPaid,
                       qint64 newItemsCount, const QString& newPaymentType,
                       const std::optional<QDateTime>& newUpdatedAt, const SaleChanges& changes = {}) const;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlSerialNumber() const { return optionalToVariant(serialNumber); }
    QVariant qmlInvoiceNumber() const { return optionalToVariant(invoiceNumber); }
    QVariant qmlCustomerId() const { return optionalToVariant(customerId); }
    QVariant qmlValidityDays() const { return optionalToVariant(validityDays); }
    QVariant qmlUpdatedAt() const { return optionalToVariant(updatedAt); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
    QVariant qmlPreviousBalance() const { return optionalToVariant(previousBalance); }
    QVariant qmlNotes() const { return optionalToVariant(notes); }
    QVariant qmlPaymentMethod() const { return optionalToVariant(paymentMethod); }
};

// One line of a sale or quotation. On a larger-unit line (isSubUnit) the
// quantities and prices count larger units.
struct SaleItemModel {
    Q_GADGET
    QML_VALUE_TYPE(saleItemModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(qint64 saleId MEMBER saleId CONSTANT)
    Q_PROPERTY(QString productName MEMBER productName CONSTANT)
    Q_PROPERTY(double price MEMBER price CONSTANT)
    Q_PROPERTY(double costPrice MEMBER costPrice CONSTANT)
    Q_PROPERTY(double quantity MEMBER quantity CONSTANT)
    Q_PROPERTY(QVariant category READ qmlCategory CONSTANT)
    Q_PROPERTY(QVariant unit READ qmlUnit CONSTANT)
    Q_PROPERTY(QVariant barcode READ qmlBarcode CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(double returnedQuantity MEMBER returnedQuantity CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QString priceType MEMBER priceType CONSTANT)
    Q_PROPERTY(bool isSubUnit MEMBER isSubUnit CONSTANT)

public:
    std::optional<qint64> id;
    qint64 saleId = 0;
    QString productName = QStringLiteral("");
    double price = 0.0;
    double costPrice = 0.0;
    double quantity = 0.0;
    std::optional<QString> category;
    std::optional<QString> unit;
    std::optional<QString> barcode;
    std::optional<QString> syncId;
    double returnedQuantity = 0.0;
    bool isDeleted = false;
    QString priceType = codes::kPriceRetail;
    bool isSubUnit = false;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlCategory() const { return optionalToVariant(category); }
    QVariant qmlUnit() const { return optionalToVariant(unit); }
    QVariant qmlBarcode() const { return optionalToVariant(barcode); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// The header of a purchase invoice, or of one returned in full.
struct PurchaseModel {
    Q_GADGET
    QML_VALUE_TYPE(purchaseModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QVariant invoiceNumber READ qmlInvoiceNumber CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(double total MEMBER total CONSTANT)
    Q_PROPERTY(double discount MEMBER discount CONSTANT)
    Q_PROPERTY(double amountPaid MEMBER amountPaid CONSTANT)
    Q_PROPERTY(qint64 itemsCount MEMBER itemsCount CONSTANT)
    Q_PROPERTY(QVariant supplierId READ qmlSupplierId CONSTANT)
    Q_PROPERTY(bool isReturn MEMBER isReturn CONSTANT)
    Q_PROPERTY(QString paymentType MEMBER paymentType CONSTANT)
    Q_PROPERTY(QVariant updatedAt READ qmlUpdatedAt CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant previousBalance READ qmlPreviousBalance CONSTANT)
    Q_PROPERTY(QVariant notes READ qmlNotes CONSTANT)
    Q_PROPERTY(QVariant paymentMethod READ qmlPaymentMethod CONSTANT)

public:
    std::optional<qint64> id;
    std::optional<QString> invoiceNumber;
    QDateTime date = nowLocalSeconds();
    double total = 0.0;
    double discount = 0.0;
    double amountPaid = 0.0;
    qint64 itemsCount = 0;
    std::optional<qint64> supplierId;
    bool isReturn = false;
    QString paymentType = codes::kPaymentCash;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> syncId;
    bool isDeleted = false;
    std::optional<double> previousBalance;
    std::optional<QString> notes;
    std::optional<QString> paymentMethod;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlInvoiceNumber() const { return optionalToVariant(invoiceNumber); }
    QVariant qmlSupplierId() const { return optionalToVariant(supplierId); }
    QVariant qmlUpdatedAt() const { return optionalToVariant(updatedAt); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
    QVariant qmlPreviousBalance() const { return optionalToVariant(previousBalance); }
    QVariant qmlNotes() const { return optionalToVariant(notes); }
    QVariant qmlPaymentMethod() const { return optionalToVariant(paymentMethod); }
};

// One line of a purchase, with the sale prices it applies to the product.
struct PurchaseItemModel {
    Q_GADGET
    QML_VALUE_TYPE(purchaseItemModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(qint64 purchaseId MEMBER purchaseId CONSTANT)
    Q_PROPERTY(QString productName MEMBER productName CONSTANT)
    Q_PROPERTY(double costPrice MEMBER costPrice CONSTANT)
    Q_PROPERTY(double salePrice MEMBER salePrice CONSTANT)
    Q_PROPERTY(double quantity MEMBER quantity CONSTANT)
    Q_PROPERTY(QVariant category READ qmlCategory CONSTANT)
    Q_PROPERTY(QVariant unit READ qmlUnit CONSTANT)
    Q_PROPERTY(QVariant barcode READ qmlBarcode CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(double returnedQuantity MEMBER returnedQuantity CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(double salePriceWholesale MEMBER salePriceWholesale CONSTANT)
    Q_PROPERTY(double salePriceHalfWholesale MEMBER salePriceHalfWholesale CONSTANT)
    Q_PROPERTY(bool isSubUnit MEMBER isSubUnit CONSTANT)
    Q_PROPERTY(qint64 unitFactor READ unitFactor CONSTANT)

public:
    std::optional<qint64> id;
    qint64 purchaseId = 0;
    QString productName = QStringLiteral("");
    double costPrice = 0.0;
    double salePrice = 0.0;
    double quantity = 0.0;
    std::optional<QString> category;
    std::optional<QString> unit;
    std::optional<QString> barcode;
    std::optional<QString> syncId;
    double returnedQuantity = 0.0;
    bool isDeleted = false;
    double salePriceWholesale = 0.0;
    double salePriceHalfWholesale = 0.0;
    bool isSubUnit = false;
    // Base units in one unit of a larger-unit line, as the line was stored
    // (read back from its row); none on a new line, whose factor is the
    // product's.
    std::optional<qint64> conversionFactor;

    // The factor the line's quantity is counted by: 1 on a line in the base
    // unit; on a larger-unit line its stored factor, 1 when that is below 1.
    qint64 unitFactor() const { return isSubUnit && conversionFactor && *conversionFactor > 1 ? *conversionFactor : 1; }

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlCategory() const { return optionalToVariant(category); }
    QVariant qmlUnit() const { return optionalToVariant(unit); }
    QVariant qmlBarcode() const { return optionalToVariant(barcode); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// A customer or a supplier. A positive customer balance is owed to the shop;
// a positive supplier balance is owed by the shop. Two people are equal when
// their ids are equal.
struct PersonModel {
    Q_GADGET
    QML_VALUE_TYPE(personModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString phone MEMBER phone CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QVariant address READ qmlAddress CONSTANT)
    Q_PROPERTY(double openingBalance MEMBER openingBalance CONSTANT)
    Q_PROPERTY(double balance MEMBER balance CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)

public:
    std::optional<qint64> id;
    QString name;
    QString phone;
    QString type;
    std::optional<QString> address;
    double openingBalance = 0.0;
    double balance = 0.0;
    std::optional<QString> syncId;

    friend bool operator==(const PersonModel& a, const PersonModel& b) { return a.id == b.id; }
    friend size_t qHash(const PersonModel& person, size_t seed = 0) noexcept
    {
        return detail::hashRecordId(person.id, seed);
    }

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlAddress() const { return optionalToVariant(address); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

struct ExpenseModel {
    Q_GADGET
    QML_VALUE_TYPE(expenseModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(double amount MEMBER amount CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)

public:
    std::optional<qint64> id;
    QString title = QStringLiteral("");
    double amount = 0.0;
    QDateTime date = nowLocalSeconds();
    QString category = codes::kGeneralExpenseCategory;
    std::optional<QString> syncId;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// One movement of money. The amount is signed: positive is money into the
// cash vault, negative money out.
struct VaultTransactionModel {
    Q_GADGET
    QML_VALUE_TYPE(vaultTransactionModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(double amount MEMBER amount CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QVariant notes READ qmlNotes CONSTANT)
    Q_PROPERTY(QVariant personId READ qmlPersonId CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)

public:
    std::optional<qint64> id;
    QString title = QStringLiteral("");
    double amount = 0.0;
    QDateTime date = nowLocalSeconds();
    QString type = codes::kVaultDeposit;
    std::optional<QString> notes;
    std::optional<qint64> personId;
    std::optional<QString> syncId;
    bool isDeleted = false;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlNotes() const { return optionalToVariant(notes); }
    QVariant qmlPersonId() const { return optionalToVariant(personId); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// A category of products ("product") or of expenses ("expense").
struct CategoryModel {
    Q_GADGET
    QML_VALUE_TYPE(categoryModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)

public:
    std::optional<qint64> id;
    QString name;
    QString type;
    std::optional<QString> syncId;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// One change of a product's stock, in base units (positive adds).
struct ItemMovementModel {
    Q_GADGET
    QML_VALUE_TYPE(itemMovementModel)
    Q_PROPERTY(QVariant id READ qmlId CONSTANT)
    Q_PROPERTY(qint64 productId MEMBER productId CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(double quantity MEMBER quantity CONSTANT)
    Q_PROPERTY(QVariant price READ qmlPrice CONSTANT)
    Q_PROPERTY(QVariant referenceId READ qmlReferenceId CONSTANT)
    Q_PROPERTY(QVariant notes READ qmlNotes CONSTANT)
    Q_PROPERTY(QVariant syncId READ qmlSyncId CONSTANT)

public:
    std::optional<qint64> id;
    qint64 productId = 0;
    QDateTime date = nowLocalSeconds();
    QString type;
    double quantity = 0.0;
    // The product's cost price at the time.
    std::optional<double> price;
    std::optional<qint64> referenceId;
    std::optional<QString> notes;
    std::optional<QString> syncId;

    QVariant qmlId() const { return optionalToVariant(id); }
    QVariant qmlPrice() const { return optionalToVariant(price); }
    QVariant qmlReferenceId() const { return optionalToVariant(referenceId); }
    QVariant qmlNotes() const { return optionalToVariant(notes); }
    QVariant qmlSyncId() const { return optionalToVariant(syncId); }
};

// One debit or credit line of a customer's or supplier's account statement.
struct StatementItemModel {
    Q_GADGET
    QML_VALUE_TYPE(statementItemModel)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(double credit MEMBER credit CONSTANT)
    Q_PROPERTY(double debit MEMBER debit CONSTANT)

public:
    QDateTime date;
    QString description;
    QString type;
    double credit = 0.0;
    double debit = 0.0;
};

// One line of the point-of-sale cart. The product is fixed for the life of
// the line and its price is read once, at creation. On a larger-unit line
// (isSubUnit) the quantity counts larger units and the price is that of one
// larger unit.
class CartItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cart lines are made by their controller")
    Q_PROPERTY(mervato::ProductModel product READ product CONSTANT)
    Q_PROPERTY(double quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    Q_PROPERTY(double price READ price WRITE setPrice NOTIFY priceChanged)
    Q_PROPERTY(QString priceType READ priceType WRITE setPriceType NOTIFY priceTypeChanged)
    Q_PROPERTY(bool isSubUnit READ isSubUnit WRITE setIsSubUnit NOTIFY isSubUnitChanged)
    Q_PROPERTY(QVariant customCostPrice READ qmlCustomCostPrice NOTIFY customCostPriceChanged)
    Q_PROPERTY(double total READ total NOTIFY totalChanged)
    Q_PROPERTY(double effectiveCostPrice READ effectiveCostPrice NOTIFY effectiveCostPriceChanged)
    Q_PROPERTY(qint64 unitFactor READ unitFactor NOTIFY unitFactorChanged)
    Q_PROPERTY(double pieces READ pieces NOTIFY piecesChanged)
    Q_PROPERTY(double retailTierPrice READ retailTierPrice NOTIFY tierPricesChanged)
    Q_PROPERTY(double halfWholesaleTierPrice READ halfWholesaleTierPrice NOTIFY tierPricesChanged)
    Q_PROPERTY(double wholesaleTierPrice READ wholesaleTierPrice NOTIFY tierPricesChanged)
    // Which tier buttons show as chosen: a tier whose price is within 0.01 of
    // the line's price (several at once when their prices are equal); a tier
    // the product lacks never; the custom price when no shown tier is.
    Q_PROPERTY(bool retailActive READ retailActive NOTIFY tierStateChanged)
    Q_PROPERTY(bool halfWholesaleActive READ halfWholesaleActive NOTIFY tierStateChanged)
    Q_PROPERTY(bool wholesaleActive READ wholesaleActive NOTIFY tierStateChanged)
    Q_PROPERTY(bool customPriceActive READ customPriceActive NOTIFY tierStateChanged)

public:
    explicit CartItem(const ProductModel& product, QObject* parent = nullptr);

    const ProductModel& product() const { return m_product; }

    double quantity() const { return m_quantity; }
    // Values that are not finite numbers are refused (the line keeps its
    // value) and give false.
    bool setQuantity(double quantity);
    double price() const { return m_price; }
    bool setPrice(double price);
    QString priceType() const { return m_priceType; }
    void setPriceType(const QString& priceType);
    bool isSubUnit() const { return m_isSubUnit; }
    void setIsSubUnit(bool isSubUnit);
    std::optional<double> customCostPrice() const { return m_customCostPrice; }
    void setCustomCostPrice(std::optional<double> cost);

    // price x quantity.
    double total() const { return m_price * m_quantity; }
    // Cost of one unit of the line: the fixed cost when set, else the
    // product's cost, times the larger-unit factor on a larger-unit line.
    double effectiveCostPrice() const;
    // Base units in one unit of the line: the product's factor (1 when the
    // stored factor is below 1) on a larger-unit line, else 1.
    qint64 unitFactor() const { return m_isSubUnit ? m_product.unitFactor() : 1; }
    // Base units the line takes from stock: quantity x unitFactor.
    double pieces() const { return m_quantity * static_cast<double>(unitFactor()); }
    // Prices of the three tiers for one unit of the line. A half-wholesale or
    // wholesale price of 0 means the product has no such tier.
    double retailTierPrice() const { return m_product.price * static_cast<double>(unitFactor()); }
    double halfWholesaleTierPrice() const { return m_product.priceHalfWholesale * static_cast<double>(unitFactor()); }
    double wholesaleTierPrice() const { return m_product.priceWholesale * static_cast<double>(unitFactor()); }
    bool retailActive() const { return nearPrice(retailTierPrice()); }
    bool halfWholesaleActive() const { return m_product.priceHalfWholesale > 0 && nearPrice(halfWholesaleTierPrice()); }
    bool wholesaleActive() const { return m_product.priceWholesale > 0 && nearPrice(wholesaleTierPrice()); }
    bool customPriceActive() const { return !retailActive() && !halfWholesaleActive() && !wholesaleActive(); }

    QVariant qmlCustomCostPrice() const { return optionalToVariant(m_customCostPrice); }

signals:
    void quantityChanged();
    void priceChanged();
    void priceTypeChanged();
    void isSubUnitChanged();
    void customCostPriceChanged();
    void totalChanged();
    void effectiveCostPriceChanged();
    void unitFactorChanged();
    void piecesChanged();
    void tierPricesChanged();
    void tierStateChanged();

private:
    bool nearPrice(double tierPrice) const { return std::abs(m_price - tierPrice) < 0.01; }
    // Emits the notify signal of every derived value that differs from the
    // values taken before a change.
    struct Derived {
        double total;
        double effectiveCost;
        qint64 unitFactor;
        double pieces;
        double retail;
        double halfWholesale;
        double wholesale;
        int tierState;
    };
    Derived derived() const;
    void notifyDerived(const Derived& before);

    const ProductModel m_product;
    double m_quantity = 1.0;
    double m_price = 0.0;
    QString m_priceType = codes::kPriceRetail;
    bool m_isSubUnit = false;
    std::optional<double> m_customCostPrice;
};

} // namespace mervato

template <>
struct std::hash<mervato::ProductModel> {
    size_t operator()(const mervato::ProductModel& product) const noexcept { return qHash(product, 0); }
};
template <>
struct std::hash<mervato::PersonModel> {
    size_t operator()(const mervato::PersonModel& person) const noexcept { return qHash(person, 0); }
};
