/*
 * Serves the movement history of one product: it loads the movements, narrows them to a date
 * range, prints them and has the opening balance repaired on request. A load fills m_movements,
 * and updateFiltered passes the part inside the range to the m_filtered list model, so changing
 * the dates needs no new query. Printing uses the filtered part, while the corruption check uses
 * the whole history. m_loading is a counter that starts at one, so onInit has to run for the
 * initial loading state to end.
 */
#include "item_movements_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf_service.h"

#include <QColor>
#include <QDebug>
#include <QLocale>
#include <QPointer>

namespace mervato {

namespace {

QDate dayOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // The day is taken in local time: 22:30 UTC on 9 March is 10 March for a user at UTC+3. Values
    // that do not convert to a date and time fall through to toDate().
    const QDateTime when = value.toDateTime();
    if (when.isValid())
        return when.toLocalTime().date();
    return value.toDate();
}

QVariant dayVariant(const std::optional<QDate>& day)
{
    // A missing day is passed as an explicit null, which QML sees as null and not as undefined.
    return day ? QVariant(day->startOfDay()) : QVariant::fromValue(nullptr);
}

} // namespace

// ---- list model --------------------------------------------------------------------

void MovementListModel::setMovements(QList<ItemMovementModel> movements)
{
    // Taken before the reset, because the new list may have the same length: the rows are then
    // still replaced, but countChanged is not sent.
    const int before = count();
    beginResetModel();
    m_movements = std::move(movements);
    endResetModel();
    if (before != count())
        emit countChanged();
}

int MovementListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, meaning one of the rows, has no children.
    return parent.isValid() ? 0 : count();
}

QString MovementListModel::toneOf(const QString& type)
{
    static const QHash<QString, QString> tones{
        {QStringLiteral("opening"), QStringLiteral("blue")},
        {QStringLiteral("sale"), QStringLiteral("red")},
        {QStringLiteral("purchase"), QStringLiteral("green")},
        {QStringLiteral("sale_return"), QStringLiteral("orange")},
        {QStringLiteral("purchase_return"), QStringLiteral("purple")},
    };
    // "adjustment" has its own icon below but no tone here, so it is shown in grey like an unknown
    // type.
    return tones.value(type, QStringLiteral("grey"));
}

QString MovementListModel::iconOf(const QString& type)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("opening"), QStringLiteral("inventory")},
        {QStringLiteral("sale"), QStringLiteral("shopping_cart")},
        {QStringLiteral("purchase"), QStringLiteral("local_shipping")},
        {QStringLiteral("sale_return"), QStringLiteral("assignment_return")},
        {QStringLiteral("purchase_return"), QStringLiteral("keyboard_return")},
        {QStringLiteral("adjustment"), QStringLiteral("tune")},
    };
    return icons.value(type, QStringLiteral("edit"));
}

QString MovementListModel::quantityText(double quantity)
{
    // Only the plus has to be added by hand: 5 becomes "+5", while zero and negative quantities
    // are left to the formatter.
    return (quantity > 0 ? QStringLiteral("+") : QString()) + formatPlainDecimal(quantity);
}

QVariant MovementListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const ItemMovementModel& m = m_movements.at(index.row());
    switch (role) {
    case MovementRole: return QVariant::fromValue(m);
    case TypeRole: return m.type;
    case Qt::DisplayRole:
    case LabelRole: return pdf::movementTypeLabel(m.type);
    case ToneRole: return toneOf(m.type);
    case IconRole: return iconOf(m.type);
    case NotesRole: return m.notes && !m.notes->isEmpty() ? *m.notes : QString();
    case QuantityTextRole: return quantityText(m.quantity);
    case PositiveRole: return m.quantity > 0;
    case DateTextRole:
        // The locale is fixed so that digits and AM/PM do not follow the system language; 14:05 is
        // shown as "02:05 PM".
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(m.date, QStringLiteral("yyyy-MM-dd hh:mm AP"));
    default: return {};
    }
}

QHash<int, QByteArray> MovementListModel::roleNames() const
{
    return {{MovementRole, "movement"},
            {TypeRole, "type"},
            {LabelRole, "label"},
            {ToneRole, "tone"},
            {IconRole, "iconName"},
            {NotesRole, "notes"},
            {QuantityTextRole, "quantityText"},
            {PositiveRole, "positive"},
            {DateTextRole, "dateText"}};
}

// ---- controller ----------------------------------------------------------------------

ItemMovementsController::ItemMovementsController(ProductModel product, QObject* parent)
    : QObject(parent)
    , m_product(std::move(product))
    , m_loading(1)
{
}

void ItemMovementsController::onInit()
{
    QPointer<ItemMovementsController> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, whereas captures would vanish with this temporary lambda at the first suspension.
    [](QPointer<ItemMovementsController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->loadMovementsTask();
        // The first load ends the "loading at start" state.
        if (self && self->m_loading > 0) {
            // Removes the count set in the constructor. During the first load the counter goes
            // from 1 to 2, back to 1 when loadMovementsTask ends, and to 0 here.
            self->m_loading -= 1;
            emit self->isLoadingChanged();
        }
    }(self);
}

DatabaseService* ItemMovementsController::database() const
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QString ItemMovementsController::stockText() const
{
    return formatPlainDecimal(m_product.stock);
}

QVariant ItemMovementsController::startDateVariant() const
{
    return dayVariant(m_start);
}

QVariant ItemMovementsController::endDateVariant() const
{
    return dayVariant(m_end);
}

QString ItemMovementsController::periodText() const
{
    // Both ends are dereferenced below, so this test must hold only when start and end are both
    // set.
    if (!hasDateRange())
        return QString();
    return m_start->toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" - ")
        + m_end->toString(QStringLiteral("yyyy/MM/dd"));
}

QList<ItemMovementModel> ItemMovementsController::filteredMovements() const
{
    if (!m_start && !m_end)
        return m_movements;
    // The range includes its start and excludes the midnight after its last day. With an end of 10
    // March, a movement at 23:59 that day is kept and one at 00:00 on 11 March is left out. A
    // missing end leaves that side open.
    const QDateTime from = m_start ? m_start->startOfDay() : QDateTime();
    // Up to the end of the last day, whole.
    const QDateTime until = m_end ? m_end->addDays(1).startOfDay() : QDateTime();
    QList<ItemMovementModel> out;
    for (const ItemMovementModel& m : std::as_const(m_movements)) {
        if (m_start && m.date < from)
            continue;
        if (m_end && m.date >= until)
            continue;
        out.append(m);
    }
    return out;
}

bool ItemMovementsController::isHistoryCorrupted() const
{
    // Adds up the signed quantities of the full history, whatever dates are chosen; filtering
    // first would report a mismatch for nearly any period. Movements of 10, -3 and 2 give 9, which
    // agrees with a stock of 9 but not with 8.
    double sum = 0.0;
    for (const ItemMovementModel& m : std::as_const(m_movements))
        sum += m.quantity;
    return sum != m_product.stock;
}

QString ItemMovementsController::repairMessage() const
{
    return QStringLiteral("هل تريد تصحيح الرصيد الافتتاحي للصنف بحيث يطابق الرصيد الفعلي (") + stockText()
        + QStringLiteral(") بناءً على تسلسل الحركات؟");
}

void ItemMovementsController::updateFiltered()
{
    m_filtered.setMovements(filteredMovements());
}

void ItemMovementsController::loadMovements()
{
    runAction(loadMovementsTask(), lcInventory, QStringLiteral("loadMovements"));
}

QCoro::Task<> ItemMovementsController::loadMovementsTask()
{
    QPointer<ItemMovementsController> self(this);
    // Counted, not flagged, because loads can overlap: the first to finish must not end the
    // loading state of another. The decrement at the end pairs with this line.
    m_loading += 1;
    emit isLoadingChanged();
    DatabaseService* db = database();
    // A product without an id, or a missing database, skips the query without a notice and leaves
    // the present list alone.
    if (m_product.id && db) {
        try {
            const QList<ItemMovementModel> movements = co_await db->getProductMovements(*m_product.id);
            if (self) {
                self->m_movements = movements;
                self->updateFiltered();
                emit self->movementsChanged();
            }
        } catch (...) {
            // Catching the error here lets the coroutine go on to the decrement below; otherwise
            // the screen would keep showing that it is loading.
            notices::info(notices::kErrorTitle,
                          QStringLiteral("فشل في تحميل الحركات: ") + errorText(std::current_exception()));
        }
    }
    if (self) {
        self->m_loading -= 1;
        emit self->isLoadingChanged();
    }
}

void ItemMovementsController::setDateRange(const QVariant& start, const QVariant& end)
{
    const QDate s = dayOf(start);
    const QDate e = dayOf(end);
    // A value that gives no valid day becomes an open end, not an error.
    setDateRange(s.isValid() ? std::optional<QDate>(s) : std::nullopt,
                 e.isValid() ? std::optional<QDate>(e) : std::nullopt);
}

void ItemMovementsController::setDateRange(std::optional<QDate> start, std::optional<QDate> end)
{
    m_start = start;
    m_end = end;
    // Runs after both dates are stored, since the filter reads them, and before the signal, so
    // that listeners find the list already matching the new range.
    updateFiltered();
    emit dateRangeChanged();
}

void ItemMovementsController::clearDateRange()
{
    // The optionals are typed to select the overload; plain braces would fit the QVariant one
    // equally well.
    setDateRange(std::optional<QDate>(), std::optional<QDate>());
}

void ItemMovementsController::fixOpeningBalance()
{
    runAction(fixOpeningBalanceTask(), lcInventory, QStringLiteral("fixOpeningBalance"));
}

QCoro::Task<bool> ItemMovementsController::fixOpeningBalanceTask()
{
    QPointer<ItemMovementsController> self(this);
    // A second request during a repair ends here, before the flag or the database is touched.
    if (m_repairing)
        co_return false;
    m_repairing = true;
    emit isRepairingChanged();
    // Held back until the end, so that success and failure both go through the reload and the
    // reset of m_repairing before the user is told.
    std::optional<QString> failure;
    DatabaseService* db = database();
    if (!m_product.id || !db) {
        failure = QStringLiteral("the product is not stored");
    } else {
        // Archive and rewrite in one transaction: all of it, or nothing.
        QCoro::Task<WriteResult<dataops::OpeningRepair>> repairing =
            db->repairOpeningBalance(*m_product.id, m_product.stock, m_product.costPrice);
        const WriteResult<dataops::OpeningRepair> repaired = co_await repairing;
        if (!repaired.isDone())
            failure = repaired.text();
    }
    // The history is read again even after a failed repair. m_repairing stays set meanwhile, so
    // another repair cannot start from a list that is still being refreshed.
    if (self)
        co_await self->loadMovementsTask();
    if (!self)
        co_return false;
    self->m_repairing = false;
    emit self->isRepairingChanged();
    if (failure) {
        qCDebug(lcInventory).noquote() << QStringLiteral("fixOpeningBalance error: %1").arg(*failure);
        notices::error(QStringLiteral("فشل التصحيح: ") + *failure);
        co_return false;
    }
    notices::successTint(QStringLiteral("تم تصحيح الرصيد الافتتاحي وتواريخ الحركات بنجاح"));
    co_return true;
}

void ItemMovementsController::printReport()
{
    runAction(printReportTask(), lcInventory, QStringLiteral("printReport"));
}

QCoro::Task<bool> ItemMovementsController::printReportTask()
{
    const QList<ItemMovementModel> shown = filteredMovements();
    if (shown.isEmpty()) {
        notices::info(QStringLiteral("لا توجد حركات لطباعتها في هذه الفترة"));
        co_return false;
    }
    PdfService* pdfService = ServiceRegistry::instance().findOrNull<PdfService>();
    PdfResult result;
    // A missing service is turned into a result error, so it shares the notice below with a failed
    // report and returns before the preview uses the pointer.
    if (!pdfService)
        result.error = QStringLiteral("the document service is not available");
    else
        result = generateItemMovementsReport(*pdfService, m_product, shown, m_start, m_end);
    if (!result.ok()) {
        notices::error(QStringLiteral("فشل في طباعة التقرير: ") + result.error);
        co_return false;
    }
    pdfService->showPdfPreview(QStringLiteral("تقرير حركة صنف - ") + m_product.name, result.bytes);
    co_return true;
}

QString ItemMovementsPages::registerFor(const ProductModel& product)
{
    // A stored product is tagged by its id, for example "42"; one without an id falls back to its
    // name. The caller needs the returned tag to find this controller among those of other
    // products.
    const QString tag = product.id ? QString::number(*product.id) : product.name;
    // The product is captured by value, because the controller is built on demand, possibly after
    // the caller's reference has ended.
    ServiceRegistry::instance().lazyPut<ItemMovementsController>(
        [product] { return std::make_unique<ItemMovementsController>(product); }, tag);
    return tag;
}

} // namespace mervato
