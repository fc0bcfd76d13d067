#pragma once
// One tab of the sales history: the sales of the history's list whose status
// belongs to the tab (the live sales, or the returned and cancelled ones), in
// the list's order. It shows the rows of the source model through their
// positions, so a history of hundreds of thousands of sales is split in one
// pass over the statuses, without a copy of a sale.
#include "presentation/controllers/row_list_model.h"
#include "presentation/controllers/sales_list_model.h"

#include <QPointer>
#include <vector>

namespace mervato {

class SalesHistoryTabModel : public RowListModel {
    Q_OBJECT
    QML_ELEMENT
    // The history's list (SalesController.filteredSales).
    Q_PROPERTY(mervato::SaleListModel* source READ source WRITE setSource NOTIFY sourceChanged)
    // The returned and cancelled sales; else the live ones.
    Q_PROPERTY(bool returned READ returned WRITE setReturned NOTIFY returnedChanged)
public:
    explicit SalesHistoryTabModel(QObject* parent = nullptr);

    SaleListModel* source() const { return m_source; }
    void setSource(SaleListModel* source);
    bool returned() const { return m_returned; }
    void setReturned(bool returned);

    // Whether a sale's status puts it in this tab.
    static bool belongsTo(const SaleModel& sale, bool returnedTab);

    int count() const override { return int(m_rows.size()); }
    const SaleModel& at(int row) const { return m_source->at(m_rows[size_t(row)]); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void returnedChanged();

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    void rebuild();

    QPointer<SaleListModel> m_source;
    bool m_returned = false;
    // Positions in the source model.
    std::vector<int> m_rows;
};

} // namespace mervato
