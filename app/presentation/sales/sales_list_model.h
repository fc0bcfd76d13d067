#pragma once
// List models of the point of sale, a customer's account and the people
// directory: whole sales (the saved quotations, a customer's invoices), and
// the customers and suppliers a search shows. Each shows chosen rows of a
// loaded list, in the chosen order, without copying them. The sales history
// keeps compact rows instead (sales_history_tabs.h), with the same roles.
#include "data/models.h"
#include "presentation/common/row_list_model.h"

namespace mervato {

class SaleListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        SaleRole = Qt::UserRole + 1,
        SaleIdRole,
        DocumentNumberRole,
        DateRole,
        TotalRole,
        AmountPaidRole,
        UnpaidRole,
        PaymentTypeRole,
        CustomerIdRole,
        IsReturnRole,
        IsDeletedRole,
        StatusRole, // "cancelled", "returned" or "live"
        ItemsCountRole, // the stored line count, as an int for QML
    };

    explicit SaleListModel(QObject* parent = nullptr);

    // Shows `rows` (positions in `source`, which the model keeps alive).
    void setContent(std::shared_ptr<const QList<SaleModel>> source, std::vector<int> rows);
    // Shows the whole of `sales`, in its order.
    void setSales(QList<SaleModel> sales) { replaceAll(m_rows, std::move(sales)); }
    const std::vector<int>& rows() const { return m_rows.rows; }

    int count() const override { return m_rows.size(); }
    const SaleModel& at(int row) const { return m_rows.at(row); }

    // The number a sale is named by: its invoice number when it has one,
    // else its serial number, else its id, else "---".
    static QString documentNumber(const SaleModel& sale);
    // Cancelled when archived, else returned when returned, else live.
    static QString statusOf(const SaleModel& sale);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<SaleModel> m_rows;
};

class PersonListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        PersonRole = Qt::UserRole + 1,
        PersonIdRole,
        NameRole,
        PhoneRole,
        AddressRole,
        BalanceRole,
    };

    explicit PersonListModel(QObject* parent = nullptr);

    void setContent(std::shared_ptr<const QList<PersonModel>> source, std::vector<int> rows);
    // Shows the whole of `people`, in its order.
    void setPeople(QList<PersonModel> people) { replaceAll(m_rows, std::move(people)); }
    const std::vector<int>& rows() const { return m_rows.rows; }

    int count() const override { return m_rows.size(); }
    const PersonModel& at(int row) const { return m_rows.at(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<PersonModel> m_rows;
};

} // namespace mervato
