#pragma once
// What the list models of the screens share: chosen rows of a loaded list,
// shown in the chosen order without copying the items, a `count` screens
// bind to, and `get(row)` for the item of a row (null outside the list).
// A subclass names its roles and holds one RowsOf<T>, and writes its base
// in full (`public mervato::RowListModel`): Qt 6.4's type registrar finds
// the base only so, and without it qmllint cannot check `count` or `get`
// on the subclass.
#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace mervato {

// Rows (positions in `source`) of a shared list; the list stays alive as
// long as the rows point into it. The list is a QList<T>, or another list
// that gives its items by position (at(i), size()).
template <class T, class List = QList<T>>
struct RowsOf {
    std::shared_ptr<const List> source;
    std::vector<int> rows;
    // While a change is told to the views range by range: the rows not yet
    // reached, which follow `rows` (empty otherwise).
    const int* pending = nullptr;
    size_t pendingCount = 0;

    int size() const { return source ? int(rows.size() + pendingCount) : 0; }
    bool has(int row) const { return row >= 0 && row < size(); }
    int position(int row) const
    {
        return size_t(row) < rows.size() ? rows[size_t(row)] : pending[size_t(row) - rows.size()];
    }
    decltype(auto) at(int row) const { return source->at(position(row)); }
    // The whole shared list (empty before the first content).
    const List& all() const
    {
        static const List none;
        return source ? *source : none;
    }
};

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    // At most this many ranges (gone and come together) are told one by
    // one. A view merges each range into the changes it holds, which grows
    // with their number: a search whose matches lie all over a big list (a
    // digit) would go as thousands of ranges. A change of more is told as
    // the rows from the first that differs changed in place, up to the end
    // of the shorter list, and the rest of the longer one gone from or come
    // at the end (replaceInPlace()): the view keeps its scroll position
    // (within the new length) and its delegates, and makes new ones only
    // for what it shows. Never as rows that come before the first row a
    // view shows: a GridView scrolled past their place makes a delegate for
    // every row of such a range at once (thousands of cards, seconds to
    // minutes on a big shop), where a ListView stops at its edge. (A
    // GridView whose every card a change takes away does the same for the
    // rows above where it stood, however the change is told: a screen with
    // a grid over a long list guards that itself.)
    static constexpr int kMostRangesTold = 64;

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
    template <class T, class List>
    void replace(RowsOf<T, List>& current, std::shared_ptr<const List> source, std::vector<int> rows)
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
    // Shows `rows` of `source` in place of what `current` showed. When the
    // list is the same and the rows kept are in the same order (a filter
    // changed, not the sort), the views are told which ranges went and
    // which came, so the rows that stay keep their delegates (more than
    // kMostRangesTold ranges as replaceInPlace() tells them); a new list or
    // a new order resets the model.
    template <class T, class List>
    void update(RowsOf<T, List>& current, std::shared_ptr<const List> source, std::vector<int> rows)
    {
        if (source == current.source && rows == current.rows)
            return;
        if (!source || source != current.source || current.rows.empty() || rows.empty()) {
            replace(current, std::move(source), std::move(rows));
            return;
        }
        const size_t n = size_t(source->size());
        std::vector<int> newIndex(n, -1);
        for (size_t j = 0; j < rows.size(); ++j)
            newIndex[size_t(rows[j])] = int(j);
        std::vector<char> wasShown(n, 0);
        int last = -1;
        for (int p : current.rows) {
            wasShown[size_t(p)] = 1;
            const int j = newIndex[size_t(p)];
            if (j < 0)
                continue;
            if (j < last) { // another order
                replace(current, std::move(source), std::move(rows));
                return;
            }
            last = j;
        }
        if (rangesBetween(current.rows, rows, newIndex, wasShown) > kMostRangesTold) {
            replaceInPlace(current, std::move(rows));
            return;
        }
        const int before = count();
        // Ranges that go, first to last; the rows already passed are in
        // their new state, the rest still as they were.
        std::vector<int> old = std::move(current.rows);
        current.rows.clear();
        current.rows.reserve(rows.size());
        current.pending = old.data();
        current.pendingCount = old.size();
        for (size_t i = 0; i < old.size();) {
            if (newIndex[size_t(old[i])] >= 0) {
                current.rows.push_back(old[i]);
                ++current.pending;
                --current.pendingCount;
                ++i;
                continue;
            }
            size_t end = i;
            while (end < old.size() && newIndex[size_t(old[end])] < 0)
                ++end;
            const int first = int(current.rows.size());
            beginRemoveRows({}, first, first + int(end - i) - 1);
            current.pending += end - i;
            current.pendingCount -= end - i;
            endRemoveRows();
            i = end;
        }
        // Ranges that come, first to last, among the rows kept.
        std::vector<int> kept = std::move(current.rows);
        current.rows.clear();
        current.pending = kept.data();
        current.pendingCount = kept.size();
        for (size_t j = 0; j < rows.size();) {
            if (wasShown[size_t(rows[j])]) {
                current.rows.push_back(*current.pending);
                ++current.pending;
                --current.pendingCount;
                ++j;
                continue;
            }
            size_t end = j;
            while (end < rows.size() && !wasShown[size_t(rows[end])])
                ++end;
            beginInsertRows({}, int(j), int(end) - 1);
            current.rows.insert(current.rows.end(), rows.begin() + qsizetype(j), rows.begin() + qsizetype(end));
            endInsertRows();
            j = end;
        }
        current.pending = nullptr;
        current.pendingCount = 0;
        if (before != count())
            emit countChanged();
    }
    // Shows `rows` of the same list in place of `current.rows`, told as the
    // rows from the first to the last that differ, within the shorter list,
    // changed in place, then the rows past the end of the shorter list gone
    // or come. The rows before the first that differs keep their items.
    template <class T, class List>
    void replaceInPlace(RowsOf<T, List>& current, std::vector<int> rows)
    {
        std::vector<int>& old = current.rows;
        const size_t shared = std::min(old.size(), rows.size());
        size_t first = 0;
        while (first < shared && old[first] == rows[first])
            ++first;
        size_t end = shared;
        while (end > first && old[end - 1] == rows[end - 1])
            --end;
        const int before = count();
        if (end > first) {
            std::copy(rows.begin() + qsizetype(first), rows.begin() + qsizetype(end), old.begin() + qsizetype(first));
            emit dataChanged(index(int(first)), index(int(end) - 1));
        }
        if (old.size() > rows.size()) {
            beginRemoveRows({}, int(rows.size()), int(old.size()) - 1);
            old.resize(rows.size());
            endRemoveRows();
        } else if (rows.size() > old.size()) {
            beginInsertRows({}, int(old.size()), int(rows.size()) - 1);
            old = std::move(rows);
            endInsertRows();
        }
        if (before != count())
            emit countChanged();
    }
    // The ranges update() tells for `from` -> `to`: the runs of `from` that
    // go (`newIndex` -1) and the runs of `to` that come (not `wasShown`).
    static int rangesBetween(const std::vector<int>& from, const std::vector<int>& to, const std::vector<int>& newIndex,
                             const std::vector<char>& wasShown)
    {
        int ranges = 0;
        bool inRun = false;
        for (int p : from) {
            const bool goes = newIndex[size_t(p)] < 0;
            ranges += goes && !inRun;
            inRun = goes;
        }
        inRun = false;
        for (int p : to) {
            const bool comes = !wasShown[size_t(p)];
            ranges += comes && !inRun;
            inRun = comes;
        }
        return ranges;
    }
    // The items at these positions of the shown list changed in place:
    // the rows showing them are told (all their roles).
    template <class T, class List>
    void tellChanged(const RowsOf<T, List>& current, const std::vector<int>& positions)
    {
        if (positions.empty() || !current.source || current.rows.empty())
            return;
        std::vector<char> changed(size_t(current.source->size()), 0);
        for (int p : positions) {
            if (p >= 0 && size_t(p) < changed.size())
                changed[size_t(p)] = 1;
        }
        const int n = int(current.rows.size());
        for (int row = 0; row < n;) {
            if (!changed[size_t(current.rows[size_t(row)])]) {
                ++row;
                continue;
            }
            int end = row;
            while (end < n && changed[size_t(current.rows[size_t(end)])])
                ++end;
            emit dataChanged(index(row), index(end - 1));
            row = end;
        }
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
