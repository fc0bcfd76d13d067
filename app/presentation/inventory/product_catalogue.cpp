#include "product_catalogue.h"

#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "services/database/database_service.h"

#include "core/utils/next_signal.h"
#include <QTimer>

namespace mervato {

// ---- patches -----------------------------------------------------------------

QHash<qint64, int> positionsById(const ProductList& products)
{
    QHash<qint64, int> out;
    out.reserve(products.size());
    // Backwards, so that the first position of a repeated id is the one kept.
    for (qsizetype i = products.size() - 1; i >= 0; --i) {
        if (const std::optional<qint64> id = products.id(i))
            out.insert(*id, int(i));
    }
    return out;
}

ProductPatch productPatchKind(const ProductList& loaded, const QHash<qint64, int>& positions,
                              const QList<ProductModel>& fresh, qsizetype expected)
{
    if (fresh.size() < expected)
        return ProductPatch::Whole;
    ProductPatch kind = ProductPatch::Values;
    for (const ProductModel& p : fresh) {
        if (!p.id || p.isDeleted)
            return ProductPatch::Whole;
        const auto it = positions.constFind(*p.id);
        if (it == positions.cend() || *it >= loaded.size())
            return ProductPatch::Whole;
        if (!loaded.sameTexts(*it, p))
            kind = ProductPatch::Texts;
    }
    return kind;
}

namespace {
// As a whole read makes them: without the sync id and updated_at.
ProductModel asRead(ProductModel p)
{
    p.syncId.reset();
    p.updatedAt.reset();
    return p;
}
} // namespace

std::vector<int> applyProductPatch(ProductList& list, const QHash<qint64, int>& positions,
                                   const QList<ProductModel>& fresh)
{
    std::vector<int> written;
    for (const ProductModel& p : fresh) {
        const int at = positions.value(*p.id, -1);
        if (at < 0 || at >= list.size())
            continue;
        list.setValues(at, asRead(p));
        written.push_back(at);
    }
    return written;
}

ProductList patchedProductList(const ProductList& list, const QHash<qint64, int>& positions,
                               const QList<ProductModel>& fresh)
{
    // The fresh product of each position (the last one given for an id).
    QHash<int, qsizetype> freshAt;
    for (qsizetype f = 0; f < fresh.size(); ++f) {
        const int at = positions.value(*fresh.at(f).id, -1);
        if (at >= 0 && at < list.size())
            freshAt.insert(at, f);
    }
    ProductList out;
    out.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto it = freshAt.constFind(int(i));
        if (it == freshAt.cend())
            out.appendFrom(list, i);
        else
            out.append(asRead(fresh.at(*it)));
    }
    out.finish();
    return out;
}

// ---- catalogue -----------------------------------------------------------------

ProductCatalogue* ProductCatalogue::of(DatabaseService* database)
{
    if (!database)
        return nullptr;
    if (auto* found = database->findChild<ProductCatalogue*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new ProductCatalogue(database);
}

ProductCatalogue::ProductCatalogue(DatabaseService* database)
    : QObject(database)
    , m_database(database)
{
}

// Whoever still waits when the data service goes (a restore, the end)
// resumes on the next turn and finds the catalogue gone.
ProductCatalogue::~ProductCatalogue() = default;

const QHash<qint64, int>& ProductCatalogue::idPositions() const
{
    if (!m_idPositions)
        m_idPositions = m_list ? positionsById(*m_list) : QHash<qint64, int>{};
    return *m_idPositions;
}

QCoro::Task<> ProductCatalogue::waitForPass(quint64 pass)
{
    QPointer<ProductCatalogue> self(this);
    // Several passes may end before this wait resumes: each wait resumes
    // once, and the count says whether ours was among them.
    while (self && self->m_passesEnded < pass) {
        auto ended = nextSignal(self.data(), &ProductCatalogue::passEnded);
        co_await std::move(ended);
    }
}

QCoro::Task<> ProductCatalogue::ensureLoaded()
{
    if (m_list)
        co_return;
    if (m_running || m_wantRead) {
        // The read under way (or queued) is the first one.
        co_await waitForPass(m_passesStarted + (m_running ? 0 : 1));
        co_return;
    }
    co_await reload();
}

QCoro::Task<> ProductCatalogue::reload()
{
    co_await waitForPass(requestRead());
}

quint64 ProductCatalogue::requestRead()
{
    m_wantRead = true;
    const quint64 pass = m_passesStarted + 1;
    if (!m_list && !m_running && !m_scheduled) {
        // Nothing to share the first read with yet: a request later in this
        // turn is served by a pass behind it, which finds nothing written
        // since and reads nothing.
        runPasses();
        return pass;
    }
    schedule();
    return pass;
}

QCoro::Task<> ProductCatalogue::refreshChanged()
{
    if (!m_list) {
        // Still reading its first list: that read sees every stored change.
        co_await ensureLoaded();
        co_return;
    }
    m_wantPatch = true;
    const quint64 pass = m_passesStarted + 1;
    schedule();
    co_await waitForPass(pass);
}

void ProductCatalogue::schedule()
{
    // Started on the next turn of the event loop, so that the requests of one
    // turn (several screens asking after the same write) share the pass.
    if (m_running || m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        runPasses();
    });
}

QCoro::Task<> ProductCatalogue::runPasses()
{
    QPointer<ProductCatalogue> self(this);
    m_running = true;
    while (self && (self->m_wantRead || self->m_wantPatch)) {
        const bool read = self->m_wantRead || !self->m_list;
        self->m_wantRead = false;
        self->m_wantPatch = false;
        ++self->m_passesStarted;
        try {
            if (read)
                co_await self->readAll();
            else
                co_await self->patchChanged();
        } catch (...) {
            qCDebug(lcInventory).noquote()
                << QStringLiteral("Error fetching inventory: %1").arg(errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        ++self->m_passesEnded;
        emit self->passEnded();
    }
    if (self)
        self->m_running = false;
}

QCoro::Task<> ProductCatalogue::readAll()
{
    QPointer<ProductCatalogue> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    // Changes announced from now on are not in what this read may see.
    const quint64 mark = db->productChangeMark();
    // Nothing written since the list was read: it is the stored one still.
    QCoro::Task<std::optional<std::pair<qint64, qint64>>> written = db->writeMark();
    const std::optional<std::pair<qint64, qint64>> writeMark = co_await written;
    if (!self || !db)
        co_return;
    if (self->m_list && writeMark && writeMark == self->m_listWriteMark)
        co_return;
    QCoro::Task<ProductList> read = db->getProductList();
    ProductList loaded = co_await read;
    if (!self)
        co_return;
    self->m_listWriteMark = writeMark;
    self->setList(std::make_shared<ProductList>(std::move(loaded)), mark);
}

QCoro::Task<> ProductCatalogue::patchChanged()
{
    QPointer<ProductCatalogue> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    const std::optional<QList<qint64>> changed = db->productsChangedSince(m_mark);
    if (!changed) {
        co_await readAll();
        co_return;
    }
    if (changed->isEmpty())
        co_return;
    const quint64 mark = db->productChangeMark();
    QCoro::Task<QList<ProductModel>> read = db->getProductsByIds(*changed);
    const QList<ProductModel> fresh = co_await read;
    if (!self || !self->m_list)
        co_return;
    switch (productPatchKind(*self->m_list, self->idPositions(), fresh, changed->size())) {
    case ProductPatch::Whole:
        // A product came or went: the whole list again.
        co_await self->readAll();
        co_return;
    case ProductPatch::Texts: {
        // A name, barcode or category changed: the lists handed out keep
        // theirs (indexes are built over them); a new list follows.
        auto list = std::make_shared<ProductList>(patchedProductList(*self->m_list, self->idPositions(), fresh));
        self->m_listWriteMark.reset();
        self->setList(std::move(list), mark);
        co_return;
    }
    case ProductPatch::Values: break;
    }
    // Only stock and prices: in place.
    self->m_listWriteMark.reset();
    emit self->aboutToChangeValues();
    const std::vector<int> positions = applyProductPatch(*self->m_list, self->idPositions(), fresh);
    self->m_mark = mark;
    emit self->valuesChanged(positions);
}

void ProductCatalogue::setList(std::shared_ptr<ProductList> list, quint64 mark)
{
    m_list = std::move(list);
    m_mark = mark;
    m_idPositions.reset();
    emit replaced();
}

} // namespace mervato
