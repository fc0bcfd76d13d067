#pragma once
// The one product list of the whole program. Every screen that shows
// products (the point of sale, the inventory, the quotations, the purchase
// sheet) takes the same list from here and keeps only its own positions
// (index, filter, rows) over it, never a copy of the rows.
//
// The list is read once and then follows changes: a whole read when asked
// (after a write that does not announce its products), or only the products
// the data service announced as changed since the last read. A list handed
// out never changes its texts: a patch that changes a name, barcode,
// category or unit makes a new list (replaced()); a patch of other values
// (stock, prices after a sale) writes in place and says which positions
// (valuesChanged()).
//
// One catalogue per data service, made on first use as its child (so a
// restored shop, or a test's own data service, starts with a fresh list).
#include "data/models.h"
#include "data/product_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mervato {

class DatabaseService;

// How a loaded list takes a few products read again.
enum class ProductPatch {
    Whole, // one is archived, new to the list or gone: read the whole list
    Texts, // a name, barcode, category or unit changed: a new list
    Values, // only other values changed (stock after a sale): in place
};
// Position of each product id in a loaded list (the first, should an id
// repeat).
QHash<qint64, int> positionsById(const ProductList& products);
// `fresh` are the products with `expected` ids read again; `positions` the
// place of each id in `loaded`.
ProductPatch productPatchKind(const ProductList& loaded, const QHash<qint64, int>& positions,
                              const QList<ProductModel>& fresh, qsizetype expected);
// Writes the values of each of `fresh` at the position of its id in `list`
// (all must be there, with the same texts: a Values patch), without the
// sync id and updated_at (as a whole read leaves them out). Returns the
// positions written.
std::vector<int> applyProductPatch(ProductList& list, const QHash<qint64, int>& positions,
                                   const QList<ProductModel>& fresh);
// `list` with each of `fresh` in place of the product of its id, as a new
// list (a Texts patch), the same fields left out.
ProductList patchedProductList(const ProductList& list, const QHash<qint64, int>& positions,
                               const QList<ProductModel>& fresh);

class ProductCatalogue : public QObject {
    Q_OBJECT
public:
    using List = std::shared_ptr<const ProductList>;

    // The catalogue of `database` (made on first use); null without one.
    static ProductCatalogue* of(DatabaseService* database);

    explicit ProductCatalogue(DatabaseService* database);
    ~ProductCatalogue() override;

    // Every live product as last read, most recently updated first; null
    // before the first read has ended.
    List products() const { return m_list; }
    // True while a read or a patch runs or waits to run.
    bool isBusy() const { return m_running || m_wantRead || m_wantPatch; }
    // Position of each id in products().
    const QHash<qint64, int>& idPositions() const;

    // Ends once a list is there: at once when one was read, else with the
    // read that runs (or one started now).
    QCoro::Task<> ensureLoaded();
    // Ends once a whole read started after this call has ended (one that
    // finds nothing written since the list was read keeps it). Calls made in
    // the same turn of the event loop share one read.
    QCoro::Task<> reload();
    // reload() without the wait: the number of the pass that serves it
    // (ended once passesEnded() reaches it; waitForPass waits for it). The
    // first list is read at once, not on the next turn: a screen that asks
    // for it while it is being made has it read meanwhile.
    quint64 requestRead();
    quint64 passesEnded() const { return m_passesEnded; }
    QCoro::Task<> waitForPass(quint64 pass);
    // Ends once the products announced as changed until now are in the list
    // (a whole read when the record does not go back far enough, or before
    // the first read).
    QCoro::Task<> refreshChanged();

signals:
    // A new list: read again, or texts changed.
    void replaced();
    // The values at these positions are about to be written in place
    // (readers beside this thread finish reading first).
    void aboutToChangeValues();
    // Values other than texts changed in place at these positions.
    void valuesChanged(const std::vector<int>& positions);
    // A read or a patch ended (waiters check whether theirs did).
    void passEnded();

private:
    void schedule();
    QCoro::Task<> runPasses();
    QCoro::Task<> readAll();
    QCoro::Task<> patchChanged();
    void setList(std::shared_ptr<ProductList> list, quint64 mark);

    QPointer<DatabaseService> m_database;
    std::shared_ptr<ProductList> m_list;
    quint64 m_mark = 0; // the data service's change mark the list has seen
    // The file's write mark just before the list was read whole (none after
    // a patch): a whole read while it is unchanged reads nothing.
    std::optional<std::pair<qint64, qint64>> m_listWriteMark;
    mutable std::optional<QHash<qint64, int>> m_idPositions;

    // Reads and patches run one at a time, each a numbered pass; a request
    // is served by the first pass that starts after it.
    bool m_wantRead = false;
    bool m_wantPatch = false;
    bool m_running = false;
    bool m_scheduled = false;
    quint64 m_passesStarted = 0;
    quint64 m_passesEnded = 0;
};

} // namespace mervato
