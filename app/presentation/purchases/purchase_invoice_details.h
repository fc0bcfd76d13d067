#pragma once
// What the purchase invoice sheet of the purchases history shows: one
// purchase as the history passed it, its supplier's name, its lines (read
// once when the purchase is set, archived lines too) and which totals and
// actions apply. The sheet makes one for each opening:
//
//   PurchaseInvoiceDetails { controller: purchases; purchase: thePurchase }
//
// Amounts are numbers (the sheet writes them with SmartFormatter and the
// currency symbol); quantities come also as plain decimal text ("3.0").
#include "data/models.h"
#include "presentation/common/row_list_model.h"
#include "presentation/purchases/purchases_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mervato {

// The lines of one purchase for the invoice sheet.
class PurchaseItemListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its sheet")
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        ProductNameRole,
        QuantityRole,
        QuantityTextRole, // "3.0"
        UnitTextRole, // the unit, or "وحدة"
        CostPriceRole,
        LineAmountRole, // cost x the whole bought quantity
        ReturnedQuantityRole,
        ReturnedTextRole, // "مرتجع: 2.0", empty when nothing was returned
        LeftQuantityRole, // quantity - returned
        CanReturnRole, // the purchase is live and something is left of the line
        IsStruckRole, // the purchase is archived: drawn grey and struck through
    };

    explicit PurchaseItemListModel(QObject* parent = nullptr);

    // `purchaseLive`: neither returned nor archived; `archived`: cancelled.
    void setContent(QList<PurchaseItemModel> items, bool purchaseLive, bool archived);

    int count() const override { return m_rows.size(); }
    const PurchaseItemModel& at(int row) const { return m_rows.at(row); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<PurchaseItemModel> m_rows;
    bool m_purchaseLive = false;
    bool m_archived = false;
};

class PurchaseInvoiceDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mervato::PurchasesController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(mervato::PurchaseModel purchase READ purchase WRITE setPurchase NOTIFY purchaseChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(mervato::PurchaseItemListModel* lines READ lines CONSTANT)
    // Header: "تفاصيل فاتورة المرتجع" for a returned purchase, else
    // "تفاصيل فاتورة الشراء"; "رقم: <invoice number, else id>".
    Q_PROPERTY(QString title READ title NOTIFY purchaseChanged)
    Q_PROPERTY(QString numberText READ numberText NOTIFY purchaseChanged)
    Q_PROPERTY(bool isReturned READ isReturned NOTIFY purchaseChanged)
    Q_PROPERTY(bool isArchived READ isArchived NOTIFY purchaseChanged)
    // "نقدي" for a cash purchase, else "آجل" (a partial one too).
    Q_PROPERTY(bool isCash READ isCash NOTIFY purchaseChanged)
    Q_PROPERTY(QString paymentLabel READ paymentLabel NOTIFY purchaseChanged)
    // Empty when the purchase has no supplier or the history knows no name
    // for it (the supplier block is then left out).
    Q_PROPERTY(QString supplierName READ supplierName NOTIFY supplierNameChanged)
    // "<itemsCount> أصناف"
    Q_PROPERTY(QString itemsCountText READ itemsCountText NOTIFY purchaseChanged)
    // Totals: total + discount and the discount only when there is a
    // discount; paid and unpaid only when something was paid on a purchase
    // that is not cash.
    Q_PROPERTY(bool showDiscount READ showDiscount NOTIFY purchaseChanged)
    Q_PROPERTY(double totalBeforeDiscount READ totalBeforeDiscount NOTIFY purchaseChanged)
    Q_PROPERTY(double discount READ discount NOTIFY purchaseChanged)
    Q_PROPERTY(double total READ total NOTIFY purchaseChanged)
    Q_PROPERTY(bool showPaid READ showPaid NOTIFY purchaseChanged)
    Q_PROPERTY(double amountPaid READ amountPaid NOTIFY purchaseChanged)
    Q_PROPERTY(double remaining READ remaining NOTIFY purchaseChanged)
    // Print and share: not for an archived purchase; edit and return: only
    // for a live one.
    Q_PROPERTY(bool showDocumentActions READ showDocumentActions NOTIFY purchaseChanged)
    Q_PROPERTY(bool showEditActions READ showEditActions NOTIFY purchaseChanged)
public:
    explicit PurchaseInvoiceDetails(QObject* parent = nullptr);

    PurchasesController* controller() const { return m_controller; }
    void setController(PurchasesController* controller);
    const PurchaseModel& purchase() const { return m_purchase; }
    // Shows this purchase and reads its lines.
    void setPurchase(const PurchaseModel& purchase);
    bool isLoading() const { return m_loading; }
    PurchaseItemListModel* lines() { return &m_lines; }

    QString title() const;
    QString numberText() const;
    bool isReturned() const { return m_purchase.isReturn; }
    bool isArchived() const { return m_purchase.isDeleted; }
    bool isCash() const;
    QString paymentLabel() const;
    QString supplierName() const;
    QString itemsCountText() const;
    bool showDiscount() const { return m_purchase.discount > 0; }
    double totalBeforeDiscount() const { return m_purchase.total + m_purchase.discount; }
    double discount() const { return m_purchase.discount; }
    double total() const { return m_purchase.total; }
    bool showPaid() const;
    double amountPaid() const { return m_purchase.amountPaid; }
    double remaining() const { return m_purchase.total - m_purchase.amountPaid; }
    bool showDocumentActions() const { return !m_purchase.isDeleted; }
    bool showEditActions() const { return !m_purchase.isDeleted && !m_purchase.isReturn; }

    // Reads the lines again; settles when they are shown.
    QCoro::Task<> reload();

signals:
    void controllerChanged();
    void purchaseChanged();
    void isLoadingChanged();
    void supplierNameChanged();

private:
    QPointer<PurchasesController> m_controller;
    PurchaseModel m_purchase;
    bool m_hasPurchase = false;
    bool m_loading = false;
    int m_generation = 0;
    PurchaseItemListModel m_lines;
};

} // namespace mervato
