#pragma once
// A cart for screens (the point of sale's, and the quotation's being
// written): one row per cart line, in the order the lines were added. Each
// row gives the line object itself ("item": its quantity, price and tier
// states notify on their own) and its main values.
#include "data/models.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>

namespace mervato {

class CartListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        ProductNameRole,
        QuantityRole,
        PriceRole,
        TotalRole,
        IsSubUnitRole,
        SubUnitNameRole,
    };

    explicit CartListModel(QObject* parent = nullptr);

    // Shows `line` (owned by the cart, not by the model) as the last row,
    // and takes it out again; lines are told apart by pointer.
    void append(CartItem* line);
    void remove(CartItem* line);
    void clear();

    int count() const { return int(m_lines.size()); }
    Q_INVOKABLE mervato::CartItem* at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void lineChanged(CartItem* line);

    QList<CartItem*> m_lines;
};

} // namespace mervato
