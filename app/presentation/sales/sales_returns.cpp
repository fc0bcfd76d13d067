// The sales history's actions on a stored sale: full return, cancellation,
// partial returns of a line, the reports of partial returns, and the date
// filter bar. Members of SalesHistoryController (sales_history_controller.h).
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "core/utils/plain_decimal.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/sales/sales_history_filters.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_sale_returns.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"

#include <QDebug>
#include <cmath>

namespace mervato {

namespace {

// Writes one developer line to the sales log category; noquote drops the quotes and escapes that
// QDebug puts around a QString. The user's notice is raised separately, by the fail lambdas of the
// tasks below.
void debugLine(const QString& operation, const QString& error)
{
    qCDebug(lcSales).noquote() << QStringLiteral("%1 error: %2").arg(operation, error);
}

// The history, then the point of sale's products, and its customers when
// the sale had one, one after the other.
QCoro::Task<> reloadOwnLists(QPointer<SalesHistoryController> self, bool customers)
{
    // The controller can be destroyed while a task is suspended, so the pointer is tested before
    // each use, here and again after the first wait.
    if (!self)
        co_return;
    QCoro::Task<> sales = self->refreshSalesTask();
    co_await sales;
    if (!self)
        co_return;
    QCoro::Task<> lists = self->reloadPointOfSaleTask(customers);
    co_await lists;
}

// What a report of a sale's partial returns prints: its live lines and its
// customer (read even when archived).
struct ReturnReport {
    // As getSaleItems gives them, lines with nothing returned included; returnedLines only decides
    // whether there is anything to print.
    QList<SaleItemModel> lines;
    // Unset for a sale without a customer, and also when the data service was gone after the lines
    // were read.
    std::optional<PersonModel> customer;
};

// None, after the notice that there is nothing to print, when no line has a
// returned quantity.
QCoro::Task<std::optional<ReturnReport>> readReturnReport(QPointer<DatabaseService> db, SaleModel sale)
{
    // Needs a sale with an id and a live data service; both report tasks check the two before
    // calling. The service is tested again below because it can go away during this wait.
    QCoro::Task<QList<SaleItemModel>> reading = db->getSaleItems(*sale.id);
    ReturnReport report;
    report.lines = co_await reading;
    if (pdf::returnedLines(report.lines).isEmpty()) {
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("لا يوجد مرتجع جزئي على هذه الفاتورة"));
        co_return std::nullopt;
    }
    if (sale.customerId && db) {
        QCoro::Task<std::optional<PersonModel>> person = db->getPerson(*sale.customerId);
        report.customer = co_await person;
    }
    co_return report;
}

} // namespace

// Runs the reload callback this controller holds. Without one it ends at once, and the action that
// asked for the reload carries on.
QCoro::Task<> SalesHistoryController::reloadPointOfSaleTask(bool customers)
{
    if (!m_reloadPointOfSale)
        co_return;
    QCoro::Task<> lists = m_reloadPointOfSale(customers);
    co_await lists;
}

// ---- full return ---------------------------------------------------------------------------

void SalesHistoryController::returnSale(const SaleModel& sale)
{
    runAction(returnSaleTask(sale), lcSales, QStringLiteral("returnSale"));
}

// Undoes the whole sale through the data service, then brings the lists up to date. The result is
// true only when the return was stored. The sale is taken by value because the caller's reference
// may be dead when the coroutine resumes. deleteSaleTask follows the same steps with cancelSale.
QCoro::Task<bool> SalesHistoryController::returnSaleTask(SaleModel sale)
{
    // Taken before the first wait: after it, the controller may only be reached through self.
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    const auto fail = [](const QString& why) {
        debugLine(QStringLiteral("returnSale"), why);
        notices::error(QStringLiteral("حدث خطأ أثناء استرجاع الفاتورة: ") + why);
    };
    // Tested on the caller's copy, which may be older than the stored sale, so the data service
    // can still refuse the return later.
    if (sale.isReturn) {
        notices::error(dataops::returns::kAlreadyReturned);
        co_return false;
    }
    if (!sale.id || !db) {
        fail(QStringLiteral("the sale has no id"));
        co_return false;
    }
    // Set after the early exits, so that none of them leaves the history marked as busy.
    setHistoryProcessing(true);
    QCoro::Task<WriteResult<dataops::SaleUndone>> running =
        db->returnSale(*sale.id, dataops::FullReturnSource::PointOfSale);
    const WriteResult<dataops::SaleUndone> outcome = co_await running;
    // Cleared before the outcome is examined, so a refusal or a failure releases the history too.
    if (self)
        self->setHistoryProcessing(false);
    // A refusal carries a text for the user and is shown as it stands; only a failure goes through
    // fail and reaches the log.
    if (outcome.isRefused()) {
        notices::error(outcome.refusedText());
        co_return false;
    }
    if (!outcome.isDone()) {
        fail(outcome.failedText());
        co_return false;
    }
    // The customer comes from the stored result, not from the caller's copy. It decides whether
    // the customers are reloaded too.
    const std::optional<qint64> customerId = outcome.value().sale.customerId;
    co_await reloadOwnLists(self, customerId.has_value());
    // Outside the test of self on purpose: the return is stored, so the refresh is due even when
    // this controller is gone.
    refresh::refreshAfter(refresh::Write::SaleRecorded, customerId);
    if (self)
        emit self->successDialogRequested(QStringLiteral("تم استرجاع الفاتورة رقم %1 بنجاح").arg(*sale.id),
                                          notices::kSuccessTitle);
    co_return true;
}

// ---- cancellation --------------------------------------------------------------------------

void SalesHistoryController::deleteSale(const SaleModel& sale)
{
    runAction(deleteSaleTask(sale), lcSales, QStringLiteral("deleteSale"));
}

// Unlike returnSaleTask, this does not test isReturn: whether a returned sale may be cancelled is
// left to the data service.
QCoro::Task<bool> SalesHistoryController::deleteSaleTask(SaleModel sale)
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    const auto fail = [](const QString& why) {
        debugLine(QStringLiteral("deleteSale"), why);
        notices::error(QStringLiteral("حدث خطأ أثناء حذف الفاتورة: ") + why);
    };
    if (!sale.id || !db) {
        fail(QStringLiteral("the sale has no id"));
        co_return false;
    }
    setHistoryProcessing(true);
    QCoro::Task<WriteResult<dataops::SaleUndone>> running = db->cancelSale(*sale.id);
    const WriteResult<dataops::SaleUndone> outcome = co_await running;
    if (self)
        self->setHistoryProcessing(false);
    if (outcome.isRefused()) {
        notices::error(outcome.refusedText());
        co_return false;
    }
    if (!outcome.isDone()) {
        fail(outcome.failedText());
        co_return false;
    }
    const std::optional<qint64> customerId = outcome.value().sale.customerId;
    co_await reloadOwnLists(self, customerId.has_value());
    // The customer's account reloads itself after asking for a cancellation.
    refresh::refreshAfter(refresh::Write::SaleCancelled, customerId);
    // The confirmation's notice, now that the cancellation is stored.
    AppDialogs::deletionSucceeded(QStringLiteral("تم حذف الفاتورة بنجاح"));
    if (self)
        emit self->successDialogRequested(QStringLiteral("تم حذف الفاتورة رقم %1 بنجاح").arg(*sale.id),
                                          notices::kSuccessTitle);
    co_return true;
}

// ---- partial returns -----------------------------------------------------------------------

void SalesHistoryController::processItemPartialReturn(const SaleItemModel& line, double quantity)
{
    runAction(processItemPartialReturnTask(line, quantity), lcSales, QStringLiteral("processItemPartialReturn"));
}

// Returns part of a line, counted in the line's own unit. It checks the amount and leaves the
// write to returnLinePart, with inPieces false and a factor of 1.
QCoro::Task<bool> SalesHistoryController::processItemPartialReturnTask(SaleItemModel line, double quantity)
{
    // NaN makes both this comparison and the next one false, so without isfinite it would reach
    // the data service. Zero, negative and non-finite amounts end here without a notice.
    if (!std::isfinite(quantity) || quantity <= 0)
        co_return false;
    // A line of 5 with 2 already returned leaves 3, so a request for 3 passes. The epsilon lets it
    // pass even when the subtraction of doubles comes out slightly short.
    if (quantity > line.quantity - line.returnedQuantity + dataops::returns::kQuantityEpsilon) {
        notices::error(dataops::returns::kMoreThanLeft);
        co_return false;
    }
    // A line without an id goes on as 0, so the answer for it comes from the data service.
    const bool done = co_await returnLinePart(QStringLiteral("processItemPartialReturn"), line.id.value_or(0), quantity,
                                              false, 1, QString());
    co_return done;
}

void SalesHistoryController::processSubUnitPartialReturn(const SaleItemModel& line, qint64 factor,
                                                         const QString& pieceUnit, double pieces)
{
    runAction(processSubUnitPartialReturnTask(line, factor, pieceUnit, pieces), lcSales,
              QStringLiteral("processSubUnitPartialReturn"));
}

// The same return counted in smaller pieces, with `factor` pieces to one of the line's units. The
// data service receives the piece count itself with inPieces true, not a converted quantity.
QCoro::Task<bool> SalesHistoryController::processSubUnitPartialReturnTask(SaleItemModel line, qint64 factor,
                                                                          QString pieceUnit, double pieces)
{
    if (!std::isfinite(pieces) || pieces <= 0)
        co_return false;
    // With 3 units sold, 1 returned and a factor of 12, (3 - 1) * 12 = 24 pieces are left. A
    // factor of zero or less counts as 1 here; returnLinePart still receives the factor as given.
    const double available = (line.quantity - line.returnedQuantity) * double(std::max<qint64>(1, factor));
    if (pieces > available + dataops::returns::kQuantityEpsilon) {
        // One arg call takes all the texts, so %2 is filled in both places and a percent sign
        // inside the unit's name is not read as a placeholder.
        notices::error(QStringLiteral("الكمية المرتجعة (%1 %2) أكبر من المتاح (%3 %2)")
                           .arg(formatPlainDecimal(pieces), pieceUnit, formatPlainDecimal(available)));
        co_return false;
    }
    const bool done = co_await returnLinePart(QStringLiteral("processSubUnitPartialReturn"), line.id.value_or(0),
                                              pieces, true, factor, pieceUnit);
    co_return done;
}

// Shared second half of both partial returns, after their checks on the amount. `operation` only
// names the caller in the log. The strings are taken by value so that they live as long as the
// suspended coroutine.
QCoro::Task<bool> SalesHistoryController::returnLinePart(QString operation, qint64 lineId, double quantity,
                                                         bool inPieces, qint64 factor, QString pieceUnit)
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    const auto fail = [operation](const QString& why) {
        debugLine(operation, why);
        notices::error(QStringLiteral("فشل في إكمال العملية: ") + why);
    };
    if (!db) {
        fail(QStringLiteral("no data service"));
        co_return false;
    }
    setHistoryProcessing(true);
    QCoro::Task<WriteResult<dataops::LineReturned>> running = db->returnSaleLine(
        {.lineId = lineId, .quantity = quantity, .inPieces = inPieces, .factor = factor, .pieceUnit = pieceUnit});
    const WriteResult<dataops::LineReturned> outcome = co_await running;
    if (self)
        self->setHistoryProcessing(false);
    if (outcome.isRefused()) {
        notices::error(outcome.refusedText());
        co_return false;
    }
    if (!outcome.isDone()) {
        fail(outcome.failedText());
        co_return false;
    }
    // Refers into outcome, which lives in the coroutine's frame and so stays valid across the wait
    // below.
    const dataops::LineReturned& done = outcome.value();
    const std::optional<qint64> customerId = done.sale.customerId;
    // The customer's open account shows the new balance at once.
    if (customerId)
        refresh::refreshAfter(refresh::Write::CustomerBalanceRecomputed, customerId);
    co_await reloadOwnLists(self, customerId.has_value());
    refresh::refreshAfter(refresh::Write::SaleRecorded, customerId);
    // Only the signal needs the controller; the notice after it appears even if the controller has
    // gone meanwhile.
    if (self)
        emit self->partialReturnCompleted(done.sale.id.value_or(0));
    // Quantity, unit and product come from the stored result, so the notice names what was
    // recorded rather than what was asked for.
    notices::success(QStringLiteral("تم إرجاع %1 %2 من %3 بنجاح")
                         .arg(formatPlainDecimal(done.quantity), done.unitLabel, done.line.productName));
    co_return true;
}

// ---- reports of partial returns ----------------------------------------------------------

void SalesHistoryController::printPartialReturnReport(const SaleModel& sale)
{
    runAction(printPartialReturnReportTask(sale), lcSales, QStringLiteral("printPartialReturnReport"));
}

// Reads the lines and the customer afresh, then has the PDF service make the receipt. False means
// a failure or simply nothing to print.
QCoro::Task<bool> SalesHistoryController::printPartialReturnReportTask(SaleModel sale)
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    const auto fail = [](const QString& why) {
        debugLine(QStringLiteral("printPartialReturnReport"), why);
        notices::error(QStringLiteral("فشل في توليد تقرير المرتجع: ") + why);
    };
    if (!sale.id || !db) {
        fail(QStringLiteral("the sale has no id"));
        co_return false;
    }
    // An exception from an awaited read is rethrown at the co_await, so the reads sit inside the
    // try and end in the same notice as a failed result.
    try {
        QCoro::Task<std::optional<ReturnReport>> reading = readReturnReport(db, sale);
        const std::optional<ReturnReport> report = co_await reading;
        // readReturnReport has already shown its notice, so none is added.
        if (!report)
            co_return false;
        // Looked up only after the read, because the controller may be gone by then. No wait
        // follows, so the raw pointer is never held across a suspension.
        PdfService* pdf = self ? self->m_pdf.data() : nullptr;
        if (!pdf) {
            fail(QStringLiteral("no document service"));
            co_return false;
        }
        const PdfResult result = pdf->generatePartialReturnReceipt(report->customer, report->lines, sale);
        if (!result.ok()) {
            fail(result.error);
            co_return false;
        }
    } catch (...) {
        fail(errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

void SalesHistoryController::printThermalPartialReturnReport(const SaleModel& sale)
{
    runAction(printThermalPartialReturnReportTask(sale), lcSales, QStringLiteral("printThermalPartialReturnReport"));
}

// Works like the task above, but lays the receipt out for the thermal service's paper size and
// hands it to that service, whose answer becomes the result.
QCoro::Task<bool> SalesHistoryController::printThermalPartialReturnReportTask(SaleModel sale)
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    // Held weakly across the read and tested after it, together with the PDF service.
    QPointer<ThermalReceiptService> thermal = ThermalReceiptService::instance();
    const auto fail = [](const QString& why) {
        debugLine(QStringLiteral("printThermalPartialReturnReport"), why);
        notices::error(QStringLiteral("فشل في الطباعة المباشرة للإيصال الحراري: ") + why);
    };
    if (!sale.id || !db) {
        fail(QStringLiteral("the sale has no id"));
        co_return false;
    }
    try {
        QCoro::Task<std::optional<ReturnReport>> reading = readReturnReport(db, sale);
        const std::optional<ReturnReport> report = co_await reading;
        if (!report)
            co_return false;
        PdfService* pdf = self ? self->m_pdf.data() : nullptr;
        if (!pdf || !thermal) {
            fail(QStringLiteral("no document service"));
            co_return false;
        }
        const ReceiptResult result =
            pdf->generateThermalPartialReturnReceipt(report->customer, report->lines, sale, thermal->paperSize());
        if (!result.ok()) {
            fail(result.error);
            co_return false;
        }
        // An empty receipt is not treated as an error: nothing is handed on and no notice is shown
        // from here.
        if (result.isEmpty())
            co_return false;
        co_return thermal->generateAndShareReceipt(result.receipt);
    } catch (...) {
        fail(errorText(std::current_exception()));
    }
    co_return false;
}

// ---- the date filter bar ------------------------------------------------------------------

void SalesHistoryController::armDayTurn()
{
    // A moment after the next local midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // At 23:59:30 this gives 30000 + 1000 = 31000 ms. The extra second makes the timer fire once
    // the date has changed, not on the edge of it.
    const qint64 ms = now.msecsTo(now.date().addDays(1).startOfDay()) + 1000;
    // The bounds keep the delay positive and at most 86401000 ms, which fits the int the timer
    // takes.
    m_dayTurn.start(int(std::clamp<qint64>(ms, 1000, 24 * 3600 * 1000 + 1000)));
}

// Gathers the stored filter state into the one value the datefilter functions take. first and last
// are filled only while a range is selected and otherwise keep their defaults.
datefilter::Filter SalesHistoryController::filterInForce() const
{
    datefilter::Filter filter{.type = m_dateFilter, .date = m_selectedDate};
    if (m_selectedDateRange) {
        filter.first = m_selectedDateRange->first;
        filter.last = m_selectedDateRange->last;
    }
    return filter;
}

QString SalesHistoryController::activeFilterKey() const
{
    // The key is worked out against the current day, while the label below needs only the filter
    // itself.
    return datefilter::activeKey(filterInForce(), today(), datefilter::kSalesHistory);
}

QString SalesHistoryController::activeFilterLabel() const
{
    return datefilter::activeLabel(filterInForce(), datefilter::kSalesHistory);
}

QDateTime SalesHistoryController::historyFirstDay()
{
    return historyfilter::kFirstDay.startOfDay();
}

QDateTime SalesHistoryController::historyLastDay()
{
    // The first moment of the last day, as for historyFirstDay, not its end.
    return historyfilter::kLastDay.startOfDay();
}

void SalesHistoryController::applyQuickFilter(const QString& key)
{
    const std::optional<datefilter::Filter> filter = datefilter::quickFilter(key, today());
    // A key that yields no filter leaves the current one in place.
    if (!filter)
        return;
    // Showing everything means having no date filter, so this case clears it instead of setting
    // one of type kAll.
    if (filter->type == datefilter::kAll)
        clearSaleDateFilter();
    else
        filterSalesByDate(filter->type, filter->date);
}

void SalesHistoryController::applyMonthFilter(int year, int month)
{
    // Tested before a QDate is built from the bare numbers; a month outside the limits changes
    // nothing.
    if (!historyfilter::monthAllowed(year, month))
        return;
    // The first day stands for the whole month: 2024 and 3 give 1 March 2024 with the type
    // "month".
    filterSalesByDate(QStringLiteral("month"), std::optional(QDate(year, month, 1)));
}

void SalesHistoryController::applyYearFilter(int year)
{
    if (!historyfilter::yearAllowed(year))
        return;
    // 1 January stands for the whole year, in the same way.
    filterSalesByDate(QStringLiteral("year"), std::optional(QDate(year, 1, 1)));
}

QVariantMap SalesHistoryController::monthPickerStart() const
{
    const QDate start = historyfilter::monthPickerStart(m_selectedDate, today());
    return {{QStringLiteral("year"), start.year()}, {QStringLiteral("month"), start.month()}};
}

int SalesHistoryController::yearPickerStart() const
{
    return historyfilter::yearPickerStart(m_selectedDate, today());
}

bool SalesHistoryController::canLowerYear(int year)
{
    return historyfilter::canLowerYear(year);
}

bool SalesHistoryController::canRaiseYear(int year)
{
    return historyfilter::canRaiseYear(year);
}

bool SalesHistoryController::monthAllowed(int year, int month)
{
    // The rule applyMonthFilter itself tests, so a month allowed here is one it accepts.
    return historyfilter::monthAllowed(year, month);
}

} // namespace mervato
