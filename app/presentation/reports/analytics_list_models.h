#pragma once
// List models of the reports: named amounts (top products, expense and
// stock categories), customers with their period's purchases, products of
// the stock alerts, and the blocks of the per-supplier report.
#include "data/models.h"
#include "data/supplier_sales_report_models.h"
#include "presentation/common/row_list_model.h"
#include "services/data/ops_analytics.h"

namespace mervato {

// Each names its base in full: the QML type tools take the base's name as
// written, and only the full name lets them see `count` and the model's
// signals on these types.

// A name with its amount, in the given order, and the amount's share of
// all the amounts listed, in percent ("share"; 0 while they add up to 0 or
// less), for the bars of the category breakdowns.
class AmountListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role { NameRole = Qt::UserRole + 1, AmountRole, ShareRole };

    explicit AmountListModel(QObject* parent = nullptr);
    void setItems(QList<dataops::NamedAmount> items);
    const QList<dataops::NamedAmount>& items() const { return m_rows.all(); }
    // The sum of every amount listed.
    Q_INVOKABLE double total() const;

    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override;

private:
    RowsOf<dataops::NamedAmount> m_rows;
    double m_total = 0.0;
};

// A customer with the total of the customer's sales of the period, and
// that total as a fraction of the first customer's ("fraction", 0..1; 0
// while the first total is 0 or less), for the bars of the ranking.
class CustomerAmountListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role { PersonRole = Qt::UserRole + 1, PersonIdRole, NameRole, PhoneRole, AmountRole, FractionRole };

    explicit CustomerAmountListModel(QObject* parent = nullptr);
    void setItems(QList<dataops::CustomerAmount> items);
    const QList<dataops::CustomerAmount>& items() const { return m_rows.all(); }

    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override;

private:
    RowsOf<dataops::CustomerAmount> m_rows;
};

// Products of a stock alert, in the given order: rows of a list that
// several alerts may share (the expired and the soon-expiring products are
// rows of the expiring ones), never copied per alert.
class AlertProductListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role { ProductIdRole = Qt::UserRole + 1, NameRole, StockRole, ExpiryDateRole };

    explicit AlertProductListModel(QObject* parent = nullptr);
    void setItems(QList<dataops::AlertProduct> items);
    // Shows `rows` (positions in `source`, in their order).
    void setContent(std::shared_ptr<const QList<dataops::AlertProduct>> source, std::vector<int> rows);
    // The products shown, in their order (the shared list itself when every
    // row of it is shown in order).
    QList<dataops::AlertProduct> items() const;
    // The list the rows are taken from.
    std::shared_ptr<const QList<dataops::AlertProduct>> source() const { return m_rows.source; }

    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override;

private:
    RowsOf<dataops::AlertProduct> m_rows;
};

// Blocks of the per-supplier report. `key` is the supplier id, or -1 for the
// block of products without a supplier.
class SupplierGroupListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        GroupRole = Qt::UserRole + 1,
        KeyRole,
        SupplierIdRole,
        SupplierNameRole,
        PhoneRole,
        ItemsRole,
        ItemCountRole,
        TotalSalesRole,
        TotalProfitRole,
        TotalQuantityRole,
    };

    explicit SupplierGroupListModel(QObject* parent = nullptr);
    void setItems(QList<SupplierSalesReportGroup> items);
    const QList<SupplierSalesReportGroup>& items() const { return m_rows.all(); }
    static qint64 keyOf(const SupplierSalesReportGroup& group) { return group.supplierId.value_or(-1); }
    // The keys of the blocks, in their order.
    Q_INVOKABLE QVariantList keys() const;

    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(m_rows.at(row)); }

private:
    RowsOf<SupplierSalesReportGroup> m_rows;
};

} // namespace mervato
