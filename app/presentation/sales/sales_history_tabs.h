#pragma once
// The sales history's lists. SalesHistoryListModel shows the sales of the
// history (SaleHistory) that the search and the date filter keep, in the
// loaded order, without copying them; a row whose details (invoice number,
// customer, line count, payment kind) are not read yet shows its other
// values and asks for them (detailsWanted), and is told again once they
// are read. SalesHistoryTabModel is one tab of the
// history: the rows of that list whose status belongs to the tab (the live
// sales, or the returned and cancelled ones), in the list's order. It shows
// the rows of the source model through their positions, so a history of
// hundreds of thousands of sales is split in one pass over the statuses.
// Neither holds a full sale: a screen asks the sales history for the sale of a
// row's id when a sheet or an action needs it.
#include "data/sale_history_row.h"
#include "presentation/common/row_list_model.h"
#include "presentation/sales/sales_list_model.h"

#include <QPointer>
#include <vector>

namespace mervato {

class SalesHistoryListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    explicit SalesHistoryListModel(QObject* parent = nullptr);

    // Shows `rows` (positions in `source`, which the model keeps alive).
    // `sourceChanged` tells that rows of the same source were rewritten in
    // place, so the screens read them again even where the positions are
    // the same.
    void setContent(std::shared_ptr<const SaleHistory> source, std::vector<int> rows, bool sourceChanged = false);
    const std::vector<int>& rows() const { return m_rows.rows; }
    // The details of the sales at these positions of the shown history were
    // read: their rows are told.
    void detailsRead(const std::vector<int>& positions) { tellChanged(m_rows, positions); }

    int count() const override { return m_rows.size(); }
    SaleHistoryRow at(int row) const { return m_rows.at(row); }
    // Whether the sale of a row is returned or cancelled: the second tab's
    // (a partly returned sale is live).
    bool isReturnedOrCancelled(int row) const;

    // The value of a role for a row: the roles of SaleListModel
    // (SaleListModel::Role) but its "sale", as a row holds no full sale.
    static QVariant roleData(const SaleHistoryRow& row, int role);
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // A shown row's details are not read yet (asked each time the row is
    // read; the asking side reads each sale's once).
    void detailsWanted(int row) const;

protected:
    // The row's roles by name.
    QVariant item(int row) const override;

private:
    RowsOf<SaleHistoryRow, SaleHistory> m_rows;
};

class SalesHistoryTabModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    // The history's list (SalesHistoryController.filteredSales).
    Q_PROPERTY(mervato::SalesHistoryListModel* source READ source WRITE setSource NOTIFY sourceChanged)
    // The returned and cancelled sales; else the live ones.
    Q_PROPERTY(bool returned READ returned WRITE setReturned NOTIFY returnedChanged)
public:
    explicit SalesHistoryTabModel(QObject* parent = nullptr);

    SalesHistoryListModel* source() const { return m_source; }
    void setSource(SalesHistoryListModel* source);
    bool returned() const { return m_returned; }
    void setReturned(bool returned);

    int count() const override { return int(m_rows.size()); }
    SaleHistoryRow at(int row) const { return m_source->at(m_rows[size_t(row)]); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void returnedChanged();

protected:
    QVariant item(int row) const override;

private:
    void rebuild();
    // Rows of the source rewritten in place: told to the views when no row
    // changed tabs, else a rebuild.
    void sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);

    QPointer<SalesHistoryListModel> m_source;
    bool m_returned = false;
    // Positions in the source model.
    std::vector<int> m_rows;
};

} // namespace mervato
