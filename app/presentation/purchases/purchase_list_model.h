#pragma once
// The purchases a screen lists (the history's two tabs): each row one
// purchase of a loaded list, in its order, without copying it.
#include "data/models.h"
#include "presentation/common/row_list_model.h"

namespace mervato {

class PurchaseListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        PurchaseRole = Qt::UserRole + 1, // the PurchaseModel
        PurchaseIdRole,
        InvoiceNumberRole, // null when none
        DateRole,
        TotalRole,
        AmountPaidRole,
        PaymentTypeRole,
        SupplierIdRole, // null when none
        IsReturnRole,
        IsDeletedRole,
        TitleRole, // "فاتورة شراء <invoice number, else id>", "[ملغاة] " in front when archived
        DateTextRole, // day/month/year without leading zeros: "5/3/2026"
        DiscountRole,
        ItemsCountRole,
    };

    explicit PurchaseListModel(QObject* parent = nullptr)
        : RowListModel(parent)
    {
    }

    // Shows the whole of `purchases`, in its order.
    void setPurchases(QList<PurchaseModel> purchases) { replaceAll(m_rows, std::move(purchases)); }
    int count() const override { return m_rows.size(); }
    const PurchaseModel& at(int row) const { return m_rows.at(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The card title of a purchase: its invoice number, else its id, else
    // "---", after "فاتورة شراء "; archived ones get "[ملغاة] " in front.
    static QString titleOf(const PurchaseModel& purchase);
    // "5/3/2026".
    static QString shortDate(const QDate& day);

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<PurchaseModel> m_rows;
};

} // namespace mervato
