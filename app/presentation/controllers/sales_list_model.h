#pragma once
// List models of the point of sale and the sales history: the sales the
// history shows and the customers the customer search shows. Each shows
// chosen rows of a loaded list, in the chosen order, without copying them.
#include "data/models.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>
#include <vector>

namespace mervato {

class SaleListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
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
    };

    explicit SaleListModel(QObject* parent = nullptr);

    // Shows `rows` (positions in `source`, which the model keeps alive).
    void setContent(std::shared_ptr<const QList<SaleModel>> source, std::vector<int> rows);
    const std::vector<int>& rows() const { return m_rows; }

    int count() const { return int(m_rows.size()); }
    const SaleModel& at(int row) const { return (*m_source)[m_rows[size_t(row)]]; }
    // The sale of a row for screens (null outside the list).
    Q_INVOKABLE QVariant get(int row) const;

    // The number a sale is named by: its invoice number when it has one,
    // else its serial number, else its id, else "---".
    static QString documentNumber(const SaleModel& sale);
    // Cancelled when archived, else returned when returned, else live.
    static QString statusOf(const SaleModel& sale);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::shared_ptr<const QList<SaleModel>> m_source;
    std::vector<int> m_rows;
};

class PersonListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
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
    const std::vector<int>& rows() const { return m_rows; }

    int count() const { return int(m_rows.size()); }
    const PersonModel& at(int row) const { return (*m_source)[m_rows[size_t(row)]]; }
    Q_INVOKABLE QVariant get(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::shared_ptr<const QList<PersonModel>> m_source;
    std::vector<int> m_rows;
};

} // namespace mervato
