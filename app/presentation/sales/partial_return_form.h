#pragma once
// The sales partial-return dialog's rules: whether the line may be counted
// in pieces (a line sold by the larger unit of a product holding more than
// one piece), what is left to take back in the unit in force, and the check
// of the quantity typed before the sales history takes it back. The
// dialog makes one of these per opening, sets `line` and `product`, binds
// the texts and calls confirmText() with the field's text.
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace mervato {

class SalesHistoryController;

class PartialReturnForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Classes declared above but needed whole by this file's moc code.
    Q_MOC_INCLUDE("presentation/sales/sales_history_controller.h")
    Q_PROPERTY(mervato::SaleItemModel line READ line WRITE setLine NOTIFY changed)
    // A productModel, or null when the line's product is not found.
    Q_PROPERTY(QVariant product READ qmlProduct WRITE setQmlProduct NOTIFY changed)
    // The history that takes the return back (the registered point of
    // sale's when unset).
    Q_PROPERTY(mervato::SalesHistoryController* history READ history WRITE setHistory NOTIFY changed)
    Q_PROPERTY(bool isLargerUnitLine READ isLargerUnitLine NOTIFY changed)
    // Counting by the larger unit (the start), else by pieces.
    Q_PROPERTY(bool largerUnitMode READ largerUnitMode WRITE setLargerUnitMode NOTIFY changed)
    Q_PROPERTY(qint64 factor READ factor NOTIFY changed)
    Q_PROPERTY(QString largerUnitLabel READ largerUnitLabel NOTIFY changed)
    Q_PROPERTY(QString pieceLabel READ pieceLabel NOTIFY changed)
    // The most that may be taken back, and its unit, in the unit in force.
    Q_PROPERTY(double maximum READ maximum NOTIFY changed)
    Q_PROPERTY(QString unitLabel READ unitLabel NOTIFY changed)
    // "المتاح للإرجاع: <maximum> <unit>".
    Q_PROPERTY(QString availableText READ availableText NOTIFY changed)
    // "سعر القطعة: <price / factor with 2 decimals>" while counting pieces of
    // a larger-unit line, else "".
    Q_PROPERTY(QString piecePriceText READ piecePriceText NOTIFY changed)
public:
    static inline const QString kDefaultLargerUnit = QStringLiteral("كرتونة");
    static inline const QString kDefaultPiece = QStringLiteral("قطعة");

    explicit PartialReturnForm(QObject* parent = nullptr);

    const SaleItemModel& line() const { return m_line; }
    void setLine(const SaleItemModel& line);
    const std::optional<ProductModel>& product() const { return m_product; }
    void setProduct(const std::optional<ProductModel>& product);
    SalesHistoryController* history() const;
    void setHistory(SalesHistoryController* history);

    bool isLargerUnitLine() const;
    bool largerUnitMode() const { return m_largerUnitMode || !isLargerUnitLine(); }
    // Switching the unit also asks the field to show "1" again (resetQuantity).
    void setLargerUnitMode(bool on);
    qint64 factor() const;
    QString largerUnitLabel() const;
    QString pieceLabel() const;
    double available() const { return m_line.quantity - m_line.returnedQuantity; }
    double maximum() const;
    QString unitLabel() const;
    QString availableText() const;
    QString piecePriceText() const;

    // The check of the number typed (0 when the text is not a number): none
    // when it may be taken back, else the error notice's text.
    std::optional<QString> problemWith(double quantity) const;
    // Checks the quantity; a valid one starts the history's return (by the
    // line's unit, or by pieces) and gives true, so that the dialog closes;
    // otherwise the notice "خطأ" with the allowed range shows and false
    // keeps the dialog open.
    Q_INVOKABLE bool confirm(double quantity);
    // confirm() for the field's text: a text that is no number (empty,
    // letters, "1,5", ".") counts as 0 and gets the range's notice, as does
    // a number beyond the bound of quantities (it is above the maximum).
    Q_INVOKABLE bool confirmText(const QString& typed);

signals:
    void changed();
    // The field shows "1" again.
    void resetQuantity();

private:
    QVariant qmlProduct() const { return optionalToVariant(m_product); }
    void setQmlProduct(const QVariant& product);

    SaleItemModel m_line;
    std::optional<ProductModel> m_product;
    QPointer<SalesHistoryController> m_history;
    bool m_largerUnitMode = true;
};

} // namespace mervato
