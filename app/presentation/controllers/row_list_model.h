#pragma once
// What the list models of the screens share: chosen rows of a loaded list,
// shown in the chosen order without copying the items, a `count` screens
// bind to, and `get(row)` for the item of a row (null outside the list).
// A subclass names its roles and holds one RowsOf<T>.
#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <memory>
#include <numeric>
#include <vector>

namespace mervato {

// Rows (positions in `source`) of a shared list; the list stays alive as
// long as the rows point into it.
template <class T>
struct RowsOf {
    std::shared_ptr<const QList<T>> source;
    std::vector<int> rows;

    int size() const { return source ? int(rows.size()) : 0; }
    bool has(int row) const { return row >= 0 && row < size(); }
    const T& at(int row) const { return (*source)[rows[size_t(row)]]; }
    // The whole shared list (empty before the first content).
    const QList<T>& all() const
    {
        static const QList<T> none;
        return source ? *source : none;
    }
};

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    // The item of a row for screens (null outside the list).
    Q_INVOKABLE QVariant get(int row) const
    {
        return row >= 0 && row < count() ? item(row) : QVariant::fromValue(nullptr);
    }

signals:
    void countChanged();

protected:
    virtual QVariant item(int row) const = 0;

    // Shows `rows` of `source` in place of what `current` showed.
    template <class T>
    void replace(RowsOf<T>& current, std::shared_ptr<const QList<T>> source, std::vector<int> rows)
    {
        if (source == current.source && rows == current.rows)
            return;
        const int before = count();
        beginResetModel();
        current.source = std::move(source);
        current.rows = std::move(rows);
        endResetModel();
        if (before != count())
            emit countChanged();
    }
    // Shows the whole of `items`, in its order.
    template <class T>
    void replaceAll(RowsOf<T>& current, QList<T> items)
    {
        auto source = std::make_shared<const QList<T>>(std::move(items));
        std::vector<int> rows(size_t(source->size()));
        std::iota(rows.begin(), rows.end(), 0);
        replace(current, std::move(source), std::move(rows));
    }
};

} // namespace mervato
