// Dashboard and report figures: one job each, over the sales ledger where
// they need it.
#include "database_service.h"

#include "core/utils/serial_queue.h"
#include "services/data/ops_common.h"
#include "services/data/sales_ledger.h"
#include "services/database/logged_read.h"

#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <stdexcept>

namespace mervato {

template <class R, class F>
QCoro::Task<R> DatabaseService::ledgerJob(F compute)
{
    QPointer<DatabaseService> self(this);
    // What the job on the worker found.
    struct Outcome {
        std::optional<R> result;
        // The read whose content the figures wait for (see
        // SalesLedger::readTicket), and whether it is under way.
        quint64 ticket = 0;
        bool awaited = false;
    };
    // The ledger the ticket was taken from (a restore replaces it).
    std::shared_ptr<dataops::SalesLedger> ticketOf;
    std::optional<quint64> ticket;
    for (;;) {
        // Every read of the ledger runs beside the worker; the job waits
        // for the one under way here, never on the worker.
        const std::shared_ptr<LedgerRead> awaited = self->m_ledgerRead;
        const QFuture<void> ready = self->ledgerReady();
        co_await ready;
        if (!self)
            throw std::runtime_error("the data service is closed");
        // Only when the read could not be made beside it does the worker
        // read the ledger itself.
        const bool readOnWorker = awaited && ledgerReadFailed(*awaited);
        // The service's ledger now (a restore replaces it with the file).
        const std::shared_ptr<dataops::SalesLedger> ledger = self->m_ledger;
        if (ticketOf != ledger)
            ticket.reset();
        ticketOf = ledger;
        QFuture<Outcome> job = self->db().run([ledger, compute, ticket, readOnWorker](SQLite::Database& c) -> Outcome {
            return inOneRead(c, [&]() -> Outcome {
                // Taken at the first look: the figures hold every
                // commit made before they were asked for, and what
                // another program commits later does not hold them
                // back (it is announced, and asked for again).
                const quint64 wanted = ticket ? *ticket : ledger->readTicket(c);
                if (readOnWorker)
                    ledger->bringUpToDate(c);
                else if (!ledger->catchUp(c, wanted))
                    return Outcome{std::nullopt, wanted, ledger->awaitsRead(wanted)};
                return Outcome{compute(c, *ledger), wanted, false};
            });
        });
        Outcome outcome = co_await job;
        if (outcome.result)
            co_return std::move(*outcome.result);
        if (!self)
            throw std::runtime_error("the data service is closed");
        ticket = outcome.ticket;
        // A read still to begin: the one under way (if any) began before
        // the commit the figures must hold.
        if (!outcome.awaited)
            self->readLedgerAgain(outcome.ticket);
    }
}

template <class R, class F>
QCoro::Task<R> DatabaseService::ledgerRead(const char* operation, F compute)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<R> job = ledgerJob<R>(std::move(compute));
        R result = co_await std::move(job);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError(operation, failure);
    co_return R{};
}

template <class R, class F>
QCoro::Task<R> DatabaseService::sideRead(const char* operation, F compute)
{
    // Settled however the read ends; failed when it never ran (the worker
    // closed before it came to this read).
    struct Answer {
        QPromise<R> promise;
        Answer() { promise.start(); }
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer()
        {
            if (!promise.future().isFinished()) {
                promise.setException(std::make_exception_ptr(std::runtime_error("the data service is closed")));
                promise.finish();
            }
        }
    };
    auto answer = std::make_shared<Answer>();
    const QFuture<R> result = answer->promise.future();
    // The file the worker opened (a restore may replace it later: a read
    // already under way keeps the file it opened).
    const std::string path = QFileInfo(db().getDatabasePath()).absoluteFilePath().toStdString();
    // Started by the worker once it comes to this job: every job handed in
    // before it has then run, and every write among them is committed.
    db().run([queue = m_sideReads.get(), path, answer, compute = std::move(compute)](SQLite::Database&) {
        queue->post([path, answer, compute] {
            try {
                const std::unique_ptr<SQLite::Database> side = openReadOnly(path);
                answer->promise.addResult(inOneRead(*side, [&] { return compute(*side); }));
            } catch (...) {
                answer->promise.setException(std::current_exception());
            }
            answer->promise.finish();
        });
    });
    return loggedJob<R>(operation, result);
}

void DatabaseService::waitForSideReads()
{
    m_sideReads->waitForIdle();
}

QCoro::Task<QVariantMap> DatabaseService::getDashboardStats()
{
    // An empty map (no entries) on failure, unlike the zero figures of a
    // shop without sales.
    return ledgerRead<QVariantMap>(
        "getDashboardStats", [](SQLite::Database&, dataops::SalesLedger& l) { return dataops::dashboardStats(l); });
}

QCoro::Task<dataops::DashboardOverview> DatabaseService::getDashboardOverview()
{
    return ledgerRead<dataops::DashboardOverview>(
        "getDashboardOverview",
        [](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::dashboardOverview(c, l); });
}

QCoro::Task<std::optional<dataops::SummaryFigures>> DatabaseService::getSummaryFigures(dataops::ReportPeriod period)
{
    // None on failure: the dashboard then keeps its last figures.
    return ledgerRead<std::optional<dataops::SummaryFigures>>(
        "getSummaryFigures", [period](SQLite::Database& c, dataops::SalesLedger& l) {
            return std::optional<dataops::SummaryFigures>(dataops::summaryFigures(c, l, period));
        });
}

QCoro::Task<dataops::SalesFigures> DatabaseService::getSalesFigures(dataops::ReportPeriod period,
                                                                    std::optional<dataops::ReportPeriod> previous)
{
    return ledgerRead<dataops::SalesFigures>("getSalesFigures",
                                             [period, previous](SQLite::Database&, dataops::SalesLedger& l) {
                                                 return dataops::salesFigures(l, period, previous);
                                             });
}

QCoro::Task<dataops::PurchaseFigures> DatabaseService::getPurchaseFigures(dataops::ReportPeriod period,
                                                                          std::optional<dataops::ReportPeriod> previous)
{
    return plainRead<dataops::PurchaseFigures>(db(), "getPurchaseFigures", [period, previous](SQLite::Database& c) {
        return dataops::purchaseFigures(c, period, previous);
    });
}

QCoro::Task<dataops::FinancialFigures> DatabaseService::getFinancialFigures(dataops::ReportPeriod period)
{
    return sideRead<dataops::FinancialFigures>(
        "getFinancialFigures", [period](SQLite::Database& c) { return dataops::financialFigures(c, period); });
}

QCoro::Task<dataops::AccountFigures> DatabaseService::getAccountFigures(dataops::ReportPeriod period)
{
    return ledgerRead<dataops::AccountFigures>(
        "getAccountFigures",
        [period](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::accountFigures(c, l, period); });
}

QCoro::Task<dataops::InventoryFigures> DatabaseService::getInventoryFigures(QDateTime now, double lowStockThreshold,
                                                                            qsizetype stagnantRowsKept)
{
    return ledgerRead<dataops::InventoryFigures>(
        "getInventoryFigures",
        [now, lowStockThreshold, stagnantRowsKept](SQLite::Database& c, dataops::SalesLedger& l) {
            return dataops::inventoryFigures(c, l, now, lowStockThreshold, stagnantRowsKept);
        });
}

QCoro::Task<QList<SupplierSalesReportGroup>> DatabaseService::getSupplierSalesReport(dataops::ReportPeriod period)
{
    return ledgerRead<QList<SupplierSalesReportGroup>>(
        "getSupplierSalesReport",
        [period](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::supplierSalesReport(c, l, period); });
}

QCoro::Task<double> DatabaseService::getSupplierReportProfit(dataops::ReportPeriod period)
{
    return ledgerRead<double>("getSupplierReportProfit", [period](SQLite::Database&, dataops::SalesLedger& l) {
        return dataops::supplierReportProfit(l, period);
    });
}

} // namespace mervato
