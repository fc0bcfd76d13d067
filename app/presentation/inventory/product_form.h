#pragma once
// The product form's fields, as a form hands them to the controller that
// saves them and takes them back to fill itself: every field as the text
// typed, the expiry day and the supplier as values or null. The inventory's
// product sheet and the purchase entry's new-product form both speak it;
// a number field whose text is no number is refused by both with the notice
// `numbers` gives, naming the field; each reads the rest by its own rules
// (what an empty field means, the factor's bounds). A screen writes and reads the fields by name (`form.costPrice =
// costField.text`), so a misspelt field is an error the QML checker reports, not a key nobody reads. A form filled from
// a product that is not there is empty: its name is empty.
#include "data/models.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace mervato {

struct ProductForm {
    Q_GADGET
    QML_VALUE_TYPE(productForm)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(QString costPrice MEMBER costPrice)
    Q_PROPERTY(QString price MEMBER price)
    Q_PROPERTY(QString priceHalfWholesale MEMBER priceHalfWholesale)
    Q_PROPERTY(QString priceWholesale MEMBER priceWholesale)
    Q_PROPERTY(QString subUnitName MEMBER subUnitName)
    Q_PROPERTY(QString conversionFactor MEMBER conversionFactor)
    Q_PROPERTY(QString customAlertThreshold MEMBER customAlertThreshold)
    Q_PROPERTY(QString quantity MEMBER quantity)
    Q_PROPERTY(QString barcode MEMBER barcode)
    Q_PROPERTY(QString subUnitPrice MEMBER subUnitPrice)
    Q_PROPERTY(QVariant expiryDate MEMBER expiryDate)
    Q_PROPERTY(QVariant supplierId MEMBER supplierId)
public:
    QString name;
    QString category;
    QString unit;
    QString costPrice;
    QString price;
    QString priceHalfWholesale;
    QString priceWholesale;
    QString subUnitName;
    QString conversionFactor;
    QString customAlertThreshold;
    QString quantity;
    QString barcode;
    // The sale price of one unit of the larger unit: not a field of the
    // form, it goes out and comes back with the product being edited.
    QString subUnitPrice;
    // A date (or a date and time), or null for none.
    QVariant expiryDate;
    // A supplier's id, or null for none.
    QVariant supplierId;

    // The expiry day as a moment (a date alone is its start), or none.
    std::optional<QDateTime> expiry() const;
    // The supplier's id, or none (also for a value that is not a number).
    std::optional<qint64> supplier() const;

    // The number fields as read by the rule of every number field
    // (NumberReader::field): none for a field left empty.
    struct Numbers {
        std::optional<double> costPrice;
        std::optional<double> price;
        std::optional<double> priceHalfWholesale;
        std::optional<double> priceWholesale;
        std::optional<double> conversionFactor;
        std::optional<double> customAlertThreshold;
        std::optional<double> quantity;
        std::optional<double> subUnitPrice;
    };
    // Every number field, in the form's order; the first that holds no
    // number (or one beyond the bound) refuses the form: none, and
    // `refusal` names that field (the quantity by `quantityLabel`, as the
    // form labels it).
    std::optional<Numbers> numbers(const QString& quantityLabel, QString* refusal) const;

    // What a name suggestion fills from `product`: its name, category,
    // unit, larger unit, barcode and factor, and its cost and retail prices
    // as `price` writes them.
    static ProductForm suggestedBy(const ProductModel& product, QString (*price)(double));

    friend bool operator==(const ProductForm&, const ProductForm&) = default;
};

} // namespace mervato
