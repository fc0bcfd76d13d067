#pragma once
// DatabaseService: the one way to the shop's data. It owns the open
// AppDatabase; every public operation is one job on its worker, and every
// business operation that writes several rows is one job in one transaction.
//
// Operations are grouped by topic, each topic in its own source file
// (database_service_<topic>.cpp); keep this header's sections in step.
//
// How operations answer:
//  - a read never throws: a failure is logged (dataops::logOperationError,
//    naming the operation) and the caller gets an empty result (an empty
//    list, none, zero);
//  - a write gives a WriteResult<T> (services/database/write_result.h) and never
//    throws: done with what it gives back (the stored model with its id,
//    what the act did; nothing for WriteResult<void>), refused with the
//    notice to show (the stored data does not allow it), or failed with the
//    error's text (dataops::failureText); refused or failed, nothing is
//    stored. The sources make it with writeResultOf (services/database/write_job.h),
//    and every write answers so;
//  - every parameter is taken by value, and nothing is written back into
//    the caller's objects after a wait: a caller may let its arguments go
//    as soon as the call returns.
#include "data/database/app_database.h"
#include "data/models.h"
#include "data/product_list.h"
#include "services/backup/backup_for_services.h"
#include "services/data/ops_analytics.h"
#include "services/data/ops_customer_account.h"
#include "services/data/ops_edits.h"
#include "services/data/ops_finance.h"
#include "services/data/ops_inventory.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sale_history.h"
#include "services/data/ops_sale_returns.h"
#include "services/data/ops_sales.h"
#include "services/database/write_result.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class QFileSystemWatcher;

namespace mervato {

class KeyValueStore;
class SerialQueue;
namespace dataops {
class SalesLedger;
}

class DatabaseService : public QObject {
    Q_OBJECT
public:
    // `databasePath` empty: Documents/mervato.db.sqlite.
    explicit DatabaseService(QString databasePath = {}, QObject* parent = nullptr);
    ~DatabaseService() override;

    // ---- frame ---------------------------------------------------------
    // Opens the database (on its worker) and starts the two start-up repairs
    // without waiting.
    void onInit();
    // Closes the connection and stops its worker (the registry disposes us).
    void onClose();

    // The open database; replaced (never cleared) by reInitDatabase.
    AppDatabase& db() { return *m_db; }
    // Settles when the file is open, created or upgraded (with its error otherwise).
    QFuture<void> ready();
    QCoro::Task<QString> getDatabasePath();
    // When the system does not let the program write the shop's file (or
    // its folder), the words that say so and why (DatabaseError::
    // cannotWriteText); none when nothing of that is seen.
    std::optional<QString> cannotWriteText() const;
    // Reopens the database after its file was replaced.
    QCoro::Task<> reInitDatabase();
    // Empties every table but system_settings in one transaction.
    QCoro::Task<WriteResult<void>> resetAllData();
    // Settles once every job handed in so far has run.
    QFuture<void> flush();
    // Writes a backup of the shop to `target` (services/backup/backup.h):
    // SQLite's copy of every committed row, whatever the journal mode
    // and whoever else writes, checked as `check` says before it replaces
    // the target whole (nothing else is ever replaced: not the shop's own
    // file, not anything but a regular file). The worker copies the pages,
    // a few at a time, between its other jobs; the check and the rename run
    // beside it. While another program holds the file the copy waits, up to
    // its bound (backup::kLockWait). The connection stays open. The shop's
    // files `others` are never written over either.
    QCoro::Task<backup::Result> takeBackup(QString target, backup::Check check = backup::Check::AsARestoreTakesIt,
                                           backup::ShopFiles others = {});
    // The same as a write: done, or failed with the reason (the target is
    // then left as it was), checked as `check` says (by default, that it
    // reads back whole). A shop SQLite cannot read whole fails, or with
    // CopyAsItIs (a copy whose only use is to put back what was there) is
    // copied byte for byte. The restore's safety copy is taken through
    // takeBackup, so that its failure says its cause.
    enum class UnreadableShop { Fail, CopyAsItIs };
    QCoro::Task<WriteResult<void>> copyDatabaseFileTo(QString target, UnreadableShop unreadable = UnreadableShop::Fail,
                                                      backup::Check check = backup::Check::Whole);
    // Ends the backups still copying (they fail), then closes the connection
    // as AppDatabase::close() does.
    QFuture<void> closeConnection();
    // Tests and benchmarks: the pages of one step of a backup's copy and its
    // wait for other programs' locks; what runs at each step and before the
    // check; the calls through which its file reaches the disk
    // (backup::WorkerBackups).
    void setBackupPace(int stepPages, std::chrono::milliseconds lockWait) { m_backups->setPace(stepPages, lockWait); }
    using BackupHooks = backup::WorkerBackups::Hooks;
    void setBackupHooks(BackupHooks hooks) { m_backups->setHooks(std::move(hooks)); }
    void setBackupDisk(std::shared_ptr<const backup::DiskCalls> disk) { m_backups->setDisk(std::move(disk)); }

    // ---- start-up repairs ------------------------------------------------
    // Has the sales ledger read the shop now (the start calls it once its
    // repairs are done, so that the home tab's first figures do not wait
    // for a big shop's read; a start never waits for it either). The read
    // runs on a read-only connection of its own, in short reads, while the
    // worker goes on with every other job; the worker's ledger notes the
    // writes made meanwhile and applies them when it takes the content in.
    void readLedgerAhead();
    // Settles once the sales ledger has taken in a whole read of the shop
    // (started now when none was made on this connection yet), or once it
    // failed: the ledger is then read on the worker when next used. While
    // a read runs, the one it is (a read again after another program's
    // commit included).
    QFuture<void> ledgerReady();
    // Tests: run at the end of every whole read of the sales ledger from
    // the tables, before its content is taken in, on the thread that read
    // it (a test holds the read there). Set it while no read runs.
    void setAfterLedgerRead(std::function<void()> hook);
    // Tests: run on the worker right after each look at the data version
    // that the watch on the shop's file asks for (a test holds the look
    // there).
    void setAfterCommitLook(std::function<void()> hook) { m_afterCommitLook = std::move(hook); }
    // Writes the sales ledger's copy beside the file (closing does it), when
    // the ledger is in step with the file; true when the copy describes the
    // file now. Runs on the worker: made only between jobs, never inside a
    // sale's.
    QFuture<bool> saveLedgerCopy();
    // How many times the ledger was read whole from the tables and taken
    // from its copy on this connection (tests, benchmarks).
    struct LedgerReads {
        int whole = 0;
        int fromCopy = 0;
    };
    QFuture<LedgerReads> ledgerReads();
    // The ledger's copy: the database file's path with ".ledger" added.
    QString ledgerCopyPath() const;
    // Each of the first two runs once per open connection: a second call
    // while (or after) it ran on the same connection waits for that run and
    // takes its result, so the run started by onInit and the start-up
    // sequence's own run never overlap or repeat.
    // Gives each live product without supplier the supplier of its newest
    // live purchase; returns how many were linked. Logged and empty (0).
    QCoro::Task<int> autoLinkProductsToSuppliers();
    // One-off cost correction of old sale lines, marked done under
    // "fix_historical_cost_prices_v1" in `store` (the program's key-value
    // store when none is given). Logged only.
    QCoro::Task<> fixHistoricalSaleItemsCost(KeyValueStore* store = nullptr);
    // Rebuilds every live supplier's balance, one supplier at a time, in
    // short jobs behind the jobs handed in meanwhile (a read of the start or
    // of a screen waits a few milliseconds at most), each rebuild all or
    // nothing (a supplier whose rebuild fails is left as it was, and the
    // others are still rebuilt). Logged only.
    QCoro::Task<> fixSupplierBalancesAndDuplicatePurchaseTxs();

    // ---- products, stock and item movements --------------------------------
    // Live products (of one supplier when given), newest updated_at first,
    // without their sync ids and updated_at (dataops::getProducts). Logged
    // and empty.
    QCoro::Task<QList<ProductModel>> getProducts(std::optional<qint64> supplierId = std::nullopt);
    // Every live product as getProducts reads them, as the compact list the
    // screens share (dataops::getProductList). Logged as getProducts, and
    // empty.
    QCoro::Task<ProductList> getProductList();
    // A mark of the file's content as of now: the rows this connection has
    // written, and the commits of any other connection. Equal marks mean
    // nothing was written in between. None when it cannot be read.
    QCoro::Task<std::optional<std::pair<qint64, qint64>>> writeMark();
    // Saves the product with its stock movement and category, all or nothing.
    QCoro::Task<WriteResult<void>> upsertProduct(ProductModel product,
                                                 std::optional<QString> movementNotes = std::nullopt,
                                                 std::optional<QString> movementType = std::nullopt,
                                                 std::optional<qint64> referenceId = std::nullopt);
    // Soft-deletes the product.
    QCoro::Task<WriteResult<void>> deleteProduct(qint64 productId);
    // The products with these ids, archived ones too, in id order. Failures
    // are passed on.
    QCoro::Task<QList<ProductModel>> getProductsByIds(QList<qint64> ids);
    // Live movements of a product, newest first. Logged and empty.
    QCoro::Task<QList<ItemMovementModel>> getProductMovements(qint64 productId);
    // Profit of selling the whole live stock at retail price. Logged, 0.0.
    QCoro::Task<double> getExpectedProfit();

    // ---- categories ---------------------------------------------------------
    // Live categories of a type by name. Logged and empty.
    QCoro::Task<QList<CategoryModel>> getCategories(QString type);
    QCoro::Task<WriteResult<void>> upsertCategory(CategoryModel category);
    QCoro::Task<WriteResult<void>> deleteCategory(qint64 categoryId);
    QCoro::Task<WriteResult<void>> updateCategoryLinks(QString newName, QString oldName, QString type);
    // Creates the categories products and expenses already name. Logged only.
    QCoro::Task<> migrateExistingCategories();

    // ---- people and balances ------------------------------------------------
    // Live people (of one type when given) by name. Logged and empty.
    QCoro::Task<QList<PersonModel>> getPersons(std::optional<QString> type = std::nullopt);
    // The person with this id, deleted or not. Failures are passed on.
    QCoro::Task<std::optional<PersonModel>> getPerson(qint64 personId);
    // Inserts or updates by id.
    QCoro::Task<WriteResult<void>> upsertPerson(PersonModel person);
    // Writes name, phone, address and balance of the person with the model's
    // id (a model without id writes nothing).
    QCoro::Task<WriteResult<void>> updatePerson(PersonModel person);
    // Archives the person.
    QCoro::Task<WriteResult<void>> deletePerson(qint64 personId);
    // Rebuilds, stores and gives back the balance in one transaction job.
    QCoro::Task<WriteResult<double>> recalculatePersonBalance(qint64 personId);
    // Inserts a new person (the model's id is ignored); done with the stored id.
    QCoro::Task<WriteResult<qint64>> addPerson(PersonModel person);

    // ---- a customer's account ---------------------------------------------------
    // Each is one transaction job that reads what it changes, writes the entry
    // and rebuilds the person's balance (dataops/ops_customer_account.h); a
    // refusal (with the notice of the customer's or the supplier's screen)
    // writes nothing.
    QCoro::Task<WriteResult<dataops::AccountWritten>> receiveCustomerPayment(qint64 customerId, double amount,
                                                                             QString notes,
                                                                             std::optional<QDateTime> date);
    QCoro::Task<WriteResult<dataops::AccountWritten>> increaseCustomerDebt(qint64 customerId, double amount,
                                                                           QString reason,
                                                                           std::optional<QDateTime> date);
    QCoro::Task<WriteResult<dataops::AccountWritten>> grantCustomerDiscount(qint64 customerId, double amount,
                                                                            QString notes);
    // A supplier's account: money paid to the supplier, a settlement
    // discount the supplier grants (the same rules, the amounts stored
    // negative). An entry of either account is corrected and archived by
    // the two operations after them.
    QCoro::Task<WriteResult<dataops::AccountWritten>> paySupplier(qint64 supplierId, double amount, QString notes,
                                                                  std::optional<QDateTime> date);
    QCoro::Task<WriteResult<dataops::AccountWritten>> earnSupplierDiscount(qint64 supplierId, double amount,
                                                                           QString notes);
    QCoro::Task<WriteResult<dataops::AccountWritten>> correctAccountEntry(qint64 entryId, QString title, double amount);
    // A person's name, phone and address with the balance rebuilt, in one
    // transaction (dataops::editPersonDetails): the rebuilt balance; refused
    // with the notice of `side`'s screen when the person is gone or archived,
    // and with the name's refusal when it may not be stored.
    QCoro::Task<WriteResult<double>> editPersonDetails(dataops::AccountSide side, qint64 personId, QString name,
                                                       QString phone, QString address);
    QCoro::Task<WriteResult<dataops::AccountWritten>> archiveAccountEntry(qint64 entryId);
    // A sale returned in full from its customer's account is returnSale(id,
    // FullReturnSource::CustomerAccount).

    // ---- cash vault, invoice titles and expenses ----------------------------
    // Newest date first, then highest id first. Logged and empty.
    QCoro::Task<QList<VaultTransactionModel>> getTransactions(std::optional<qint64> personId = std::nullopt,
                                                              bool includeDeleted = false);
    // Inserts the entry; the stored model carries its id and sync id.
    QCoro::Task<WriteResult<VaultTransactionModel>> addTransaction(VaultTransactionModel entry);
    // Writes title, amount, date and notes of the entry with the model's id
    // (a model without id fails); archives the entry.
    QCoro::Task<WriteResult<void>> updateTransaction(VaultTransactionModel entry);
    QCoro::Task<WriteResult<void>> deleteTransaction(qint64 entryId);
    static bool isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber, qint64 saleId);
    static bool isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber,
                                         qint64 purchaseId);
    // Person id -> latest activity date. Logged and empty.
    QCoro::Task<QHash<qint64, QDateTime>> getLastTransactionDates();
    // Live expenses, newest date first. Logged and empty.
    QCoro::Task<QList<ExpenseModel>> getExpenses();
    // Inserts the expense alone (no vault entry, no category); the stored
    // model carries its id and sync id.
    QCoro::Task<WriteResult<ExpenseModel>> addExpense(ExpenseModel expense);
    // Writes title, amount, date and category of the expense with the
    // model's id (a model without id writes nothing); archives the expense.
    QCoro::Task<WriteResult<void>> updateExpense(ExpenseModel expense);
    QCoro::Task<WriteResult<void>> deleteExpense(qint64 expenseId);

    // ---- finance: expense writes and the vault's ledger ------------------------
    // Each expense write is one transaction: the row, its category and its
    // vault entry are stored together or not at all (see dataops/ops_finance.h).
    // The stored expense as read back.
    QCoro::Task<WriteResult<ExpenseModel>> recordExpense(ExpenseModel expense);
    // The expense's new values; an expense gone or archived fails.
    QCoro::Task<WriteResult<dataops::ExpenseChange>> changeExpense(qint64 expenseId, dataops::ExpenseEdit edit);
    QCoro::Task<WriteResult<dataops::ExpenseArchive>> archiveExpense(qint64 expenseId, QDateTime when);
    // The vault screen's reads. Logged and empty on failure.
    QCoro::Task<dataops::VaultSnapshot> getVaultSnapshot(dataops::VaultSnapshotRequest request);
    QCoro::Task<dataops::VaultLogPage> getVaultLogPage(dataops::VaultLogRequest request);
    // Failures of these two are passed on (a document is not made of half a log).
    QCoro::Task<QList<VaultTransactionModel>> getVaultLog(dataops::VaultWindow window, bool includeDeleted);
    QCoro::Task<std::optional<VaultTransactionModel>> findExpenseEntry(QString title, double amount,
                                                                       bool includeDeleted);

    // ---- statistics ---------------------------------------------------------
    // "totalSales", "totalProfit"; an empty map on failure (logged).
    QCoro::Task<QVariantMap> getDashboardStats();
    // "totalSales", "totalProfit", "profitMargin", "invoicesCount"; zeros on
    // failure (logged).
    QCoro::Task<QVariantMap> getCustomerProfitStats(qint64 customerId);
    // One map per counted sale of the customer, newest first. Logged and empty.
    QCoro::Task<QVariantList> getCustomerSalesProfitBreakdown(qint64 customerId);

    // ---- dashboard and reports -------------------------------------------------
    // The figures of the home tab and of the reports, each computed in one
    // job from the sales ledger the worker keeps in step with every write
    // (services/data/sales_ledger.h) and small reads of the other tables.
    // Reads: logged ("<operation> error: <text>") and empty on failure.
    QCoro::Task<dataops::DashboardOverview> getDashboardOverview();
    // None on failure (logged), so that the home tab keeps the figures it
    // shows: an answer all the same, never an exception a waiter may miss.
    QCoro::Task<std::optional<dataops::SummaryFigures>> getSummaryFigures(dataops::ReportPeriod period);
    QCoro::Task<dataops::SalesFigures> getSalesFigures(dataops::ReportPeriod period,
                                                       std::optional<dataops::ReportPeriod> previous);
    QCoro::Task<dataops::PurchaseFigures> getPurchaseFigures(dataops::ReportPeriod period,
                                                             std::optional<dataops::ReportPeriod> previous);
    // Read beside the worker, on a connection of its own (the vault's
    // entries of a long period take a while to sum): the worker meanwhile
    // runs the jobs handed in after it.
    QCoro::Task<dataops::FinancialFigures> getFinancialFigures(dataops::ReportPeriod period);
    // Waits until the reads already started beside the worker have ended
    // (one handed in behind a job that still runs has not started).
    void waitForSideReads();
    QCoro::Task<dataops::AccountFigures> getAccountFigures(dataops::ReportPeriod period);
    // At most `stagnantRowsKept` of the stagnant products are listed (all
    // of them are counted).
    QCoro::Task<dataops::InventoryFigures> getInventoryFigures(
        QDateTime now, double lowStockThreshold, qsizetype stagnantRowsKept = std::numeric_limits<qsizetype>::max());
    QCoro::Task<QList<SupplierSalesReportGroup>> getSupplierSalesReport(dataops::ReportPeriod period);
    // That report's total profit alone, without its rows.
    QCoro::Task<double> getSupplierReportProfit(dataops::ReportPeriod period);

    // ---- sales ----------------------------------------------------------------
    // Sales (or quotations) newest first. Logged and empty.
    QCoro::Task<QList<SaleModel>> getSales(std::optional<qint64> customerId = std::nullopt, bool includeDeleted = false,
                                           std::optional<bool> isQuotation = std::nullopt);
    // The sales history's rows (see dataops::getSaleHistory). Logged and empty.
    QCoro::Task<QList<SaleHistoryRow>> getSaleHistory(bool includeDeleted);
    // The same as a SaleHistory, details of the first `detailedRows` and of
    // the sales `alsoDetailed` only (dataops::getSaleHistoryKeys), and the
    // details of some sales by id. Logged as getSaleHistory, and empty.
    QCoro::Task<SaleHistory> getSaleHistoryKeys(bool includeDeleted, qsizetype detailedRows,
                                                QList<qint64> alsoDetailed = {});
    QCoro::Task<QList<std::pair<qint64, SaleHistory::Details>>> getSaleHistoryDetails(QList<qint64> ids);
    // Failures of getSale, getSaleItems and getNextSerialNumber are passed on.
    QCoro::Task<std::optional<SaleModel>> getSale(qint64 saleId);
    QCoro::Task<QList<SaleItemModel>> getSaleItems(qint64 saleId, bool includeDeleted = false);
    // Live lines of many sales by sale id. Logged and empty.
    QCoro::Task<QHash<qint64, QList<SaleItemModel>>> getMultiSaleItems(QList<qint64> saleIds);
    QCoro::Task<qint64> getNextSerialNumber(bool isQuotation);
    // Inserts the header with the next serial number, taken in the same job;
    // the stored model carries its id and serial number.
    QCoro::Task<WriteResult<SaleModel>> addSale(SaleModel model);
    // Inserts one line; the stored model carries its id.
    QCoro::Task<WriteResult<SaleItemModel>> addSaleItem(SaleItemModel model);
    QCoro::Task<WriteResult<void>> updateSale(SaleModel model);
    QCoro::Task<WriteResult<void>> deleteSale(qint64 saleId);
    QCoro::Task<WriteResult<void>> markSaleAsReturn(qint64 saleId);
    QCoro::Task<WriteResult<void>> updateSaleItemReturnQuantity(qint64 lineId, double returnedQuantity);
    QCoro::Task<WriteResult<void>> convertSaleItemToPieceUnit(qint64 lineId, QString unitName, double costPrice,
                                                              double price, double quantity, double returnedQuantity);

    // ---- purchases ------------------------------------------------------------
    // Purchases newest first. Logged and empty.
    QCoro::Task<QList<PurchaseModel>> getPurchases(bool includeDeleted = false,
                                                   std::optional<qint64> supplierId = std::nullopt);
    // Failures of these two reads are passed on.
    QCoro::Task<std::optional<PurchaseModel>> getPurchase(qint64 purchaseId);
    QCoro::Task<QList<PurchaseItemModel>> getPurchaseItems(qint64 purchaseId, bool includeDeleted = false);
    // Inserts the header alone; the stored model carries its new id.
    QCoro::Task<WriteResult<PurchaseModel>> addPurchase(PurchaseModel model);
    // Inserts one line (with its larger-unit flag and factor); the stored
    // model carries its id.
    QCoro::Task<WriteResult<PurchaseItemModel>> addPurchaseItem(PurchaseItemModel model);
    QCoro::Task<WriteResult<void>> updatePurchase(PurchaseModel model);
    QCoro::Task<WriteResult<void>> deletePurchase(qint64 purchaseId);
    QCoro::Task<WriteResult<void>> markPurchaseAsReturn(qint64 purchaseId);
    QCoro::Task<WriteResult<void>> updatePurchaseItemReturnQuantity(qint64 lineId, double returnedQuantity);
    // Archives (softDelete) or removes the payment entries of one purchase, in
    // one transaction.
    QCoro::Task<WriteResult<void>> deletePurchaseVaultTransactions(bool includeReturnRefunds,
                                                                   std::optional<QString> invoiceNumber,
                                                                   qint64 purchaseId, bool softDelete,
                                                                   std::optional<qint64> supplierId);

    // ---- invoice edits ------------------------------------------------------
    // Rewrite a saved invoice in one transaction (see dataops/ops_edits.h);
    // a failure rolls all of it back.
    QCoro::Task<WriteResult<void>> performAtomicSaleUpdate(QList<SaleItemModel> newLines, SaleModel newHeader,
                                                           SaleModel oldHeader);
    QCoro::Task<WriteResult<void>> performAtomicPurchaseUpdate(QList<PurchaseItemModel> newLines,
                                                               PurchaseModel newHeader, PurchaseModel oldHeader);

    // ---- returns, cancellations and quotations --------------------------------
    // One business act each, in one transaction job that reads again the sale
    // and lines it changes (see dataops/ops_sale_returns.h). A stored sale
    // that does not allow the act refuses it with the notice to show.
    // A full return of a sale (stock, refund entry, return flag, balance).
    QCoro::Task<WriteResult<dataops::SaleUndone>> returnSale(qint64 saleId, dataops::FullReturnSource source);
    // A cancellation (stock unless returned, the sale's entries and the sale
    // archived, balance).
    QCoro::Task<WriteResult<dataops::SaleUndone>> cancelSale(qint64 saleId);
    // A partial return of one line (by its unit or by pieces).
    QCoro::Task<WriteResult<dataops::LineReturned>> returnSaleLine(dataops::LineReturnRequest request);
    // A new quotation with its lines.
    QCoro::Task<WriteResult<dataops::SavedQuotation>> saveQuotation(SaleModel header, QList<SaleItemModel> lines);
    // Archives a quotation (and never a sale).
    QCoro::Task<WriteResult<bool>> deleteQuotation(qint64 quotationId);

    // ---- business operations --------------------------------------------------
    // Each records one business event with all its rows in one transaction
    // job: everything is stored, or (on failure) nothing. To add another (a
    // return, a cancellation, an expense): write its rows as a dataops
    // function that throws on failure, and wrap it here in one
    // db().transaction job made into a WriteResult by writeResultOf.
    // A new sale or quotation: header with its serial number, lines, stock
    // and movements, payment entry, customer balance (dataops::recordSale).
    // Refused with the shortage's notice when options.refuseShortStock finds
    // too little stock (dataops::StockShortage). The products it changed are
    // announced once it is stored.
    QCoro::Task<WriteResult<dataops::RecordedSale>> recordSale(SaleModel header, QList<dataops::SaleLine> lines,
                                                               dataops::SaleRecordOptions options = {});
    // The point of sale's edit of a saved sale (dataops::editSaleAtCheckout).
    // Refused with dataops::edits::kNotEditable when the stored sale may not
    // be edited, or with the shortage's notice (refuseShortStock). The
    // products it changed are announced once it is stored.
    QCoro::Task<WriteResult<dataops::EditedSale>> editSaleAtCheckout(SaleModel newHeader,
                                                                     QList<dataops::SaleLine> lines,
                                                                     bool refuseShortStock);

    // ---- products changed by business writes --------------------------------
    // The point of sale's writes (a sale, an edited sale) announce the
    // products whose rows they changed, so that a list of 100k products can
    // take those few again instead of reading everything. A reader notes the
    // mark before it reads the whole list, and later asks what changed since.
    quint64 productChangeMark() const { return m_productMark; }
    // Ids announced after `mark`, each once, oldest first; none when the
    // record no longer goes back that far (read everything again then).
    std::optional<QList<qint64>> productsChangedSince(quint64 mark) const;
    // Records `ids` as changed and emits productsChanged.
    void announceProductChanges(const QList<qint64>& ids);
    // A new purchase: header, lines, stock with averaged cost and new sale
    // prices, movements, payment entry, supplier balance (dataops::recordPurchase).
    QCoro::Task<WriteResult<dataops::RecordedPurchase>> recordPurchase(PurchaseModel header,
                                                                       QList<dataops::PurchaseLine> lines);
    // The returns and the cancellation read the purchase as stored inside
    // their transaction and are refused with one of the notices of
    // dataops::purchases (kAlreadyReturned, kCannotReturn, ...) when it does
    // not allow them; done, they give back the purchase as stored afterwards
    // with the refund (and a line return's value).
    // A purchase returned in full: stock, refund entry, return flag, supplier
    // balance (dataops::returnPurchase).
    QCoro::Task<WriteResult<dataops::PurchaseWritten>> returnPurchase(qint64 purchaseId);
    // Part of one purchase line returned: returned quantity, stock, total,
    // refund, supplier balance (dataops::returnPurchaseLine).
    QCoro::Task<WriteResult<dataops::PurchaseWritten>> returnPurchaseLine(qint64 lineId, double quantity);
    // A purchase cancelled and archived with its stock, payments and refunds
    // (dataops::cancelPurchase).
    QCoro::Task<WriteResult<dataops::PurchaseWritten>> cancelPurchase(qint64 purchaseId);
    // The purchase sheet's new or updated product, a stored one keeping its
    // stock as stored (dataops::saveProductKeepingStock).
    QCoro::Task<WriteResult<void>> saveProductKeepingStock(ProductModel product);

    // ---- inventory ------------------------------------------------------------
    // A category's new name and the records that carry it, in one
    // transaction (dataops::renameCategory).
    QCoro::Task<WriteResult<void>> renameCategory(CategoryModel category, QString newName);
    // The opening-movement repair of one product in one transaction
    // (dataops::repairOpeningBalance).
    QCoro::Task<WriteResult<dataops::OpeningRepair>> repairOpeningBalance(qint64 productId, double stock,
                                                                          double costPrice);
    // Imported products written as upsertProduct writes one, a row's failure
    // leaving the others written; in one job, committed in batches. Each of
    // the `count` products is made by productAt(i) on the data worker when
    // its turn comes (it must be safe to call there). The rows that failed,
    // by their place.
    QCoro::Task<QList<dataops::ImportFailure>> importProducts(qsizetype count,
                                                              std::function<ProductModel(qsizetype)> productAt);
    // How many rows of an import are committed together: a commit (its
    // syncs, and the pages of the indexes its rows share, which the sync
    // ids spread over the whole index) for each batch, not for each row,
    // and at most the batch under way lost when the program or the
    // computer stops. A million new products took 126 s in batches of
    // 20,000 and 137 s in batches of 10,000; a hundred thousand 7 s in
    // batches of 10,000 and 11 s of 2,000 (bench/import_floor).
    static constexpr qsizetype kImportBatchRows = 20000;
    // The same for products already made: one entry per product, done or
    // failed.
    QCoro::Task<QList<WriteResult<void>>> importProducts(QList<ProductModel> products);

signals:
    // Products whose rows a business write changed; emitted after it is stored.
    void productsChanged(const QList<qint64>& productIds);
    // Another program (another copy of this one, a sqlite3 session) has
    // committed to the shop's file: what was read from it may be out of
    // date. The sales ledger is being read again already; the figures over
    // it wait for that when they are asked for next. Noticed by a watch on
    // the file, its journal and its folder, checked against PRAGMA
    // data_version, so that the program's own commits never emit it.
    void changedElsewhere();

private:
    void openDatabase();
    // Has the sales ledger read again beside the worker (another program
    // has committed since its content was read), up to the read numbered
    // `ticket` (SalesLedger::readTicket): now, or once the read under way
    // has ended when that one is not it (any number of calls meanwhile make
    // one read); nothing when none was made yet.
    void readLedgerAgain(quint64 ticket);
    // Begins a read of the ledger beside the worker.
    void startLedgerRead();
    struct LedgerRead;
    // On the service's thread, once a read has ended: begins the next when
    // another program committed while it read, or a later read was asked
    // for. `number` is the read's (SalesLedger::readTicket).
    void ledgerReadEnded(const std::shared_ptr<LedgerRead>& read, bool missedOtherCommits, quint64 number);
    // Whether the read could not be made or taken in.
    static bool ledgerReadFailed(const LedgerRead& read);
    // Runs compute(connection, ledger) in one read on the worker, once the
    // ledger has taken in its first read and every write so far (and every
    // commit of another program); failures are passed on.
    template <class R, class F>
    QCoro::Task<R> ledgerJob(F compute);
    // The watch on the shop's file for other programs' commits.
    void watchShopFile();
    static void watchPaths(QFileSystemWatcher& watch, const QString& path);
    void shopFileTouched();
    QCoro::Task<> checkOtherCommits();
    // The connection's data version when last looked at (on the worker only).
    struct OtherCommits {
        std::optional<qint64> seen;
    };
    std::shared_ptr<OtherCommits> m_otherCommits;
    QFileSystemWatcher* m_fileWatch = nullptr;
    bool m_checkingCommits = false;
    bool m_checkCommitsAgain = false;
    // Runs compute(connection, ledger) in one read on the worker, once the
    // ledger has taken in its first read and every write so far; a failure
    // is logged as "<operation> error: <text>" and gives R{}.
    template <class R, class F>
    QCoro::Task<R> ledgerRead(const char* operation, F compute);
    // Runs compute(connection) in one read on a read-only connection of its
    // own, on a thread beside the worker, so that a long read of a table the
    // ledger does not follow goes on while the worker runs the jobs handed
    // in after it. It starts once the worker has run every job handed in
    // before it, so it sees every write they made. A failure is logged as
    // "<operation> error: <text>" and gives R{}.
    template <class R, class F>
    QCoro::Task<R> sideRead(const char* operation, F compute);
    // A read-only connection to the file at `path` whose reads wait for the
    // worker's commits to end (the worker commits often, so it is asked
    // again every half millisecond, up to about ten seconds).
    static std::unique_ptr<SQLite::Database> openReadOnly(const std::string& path);
    // The read of the ledger on its own connection (the last one begun),
    // and its end; whether another is wanted once it has ended.
    std::shared_ptr<LedgerRead> m_ledgerRead;
    // The latest read asked for while one ran (0: none).
    quint64 m_readAgainFor = 0;
    std::function<void()> m_afterLedgerRead;
    std::function<void()> m_afterCommitLook;
    void stopLedgerRead();

    // The announced product changes: entry i carries mark m_productLogStart + i + 1.
    static constexpr qsizetype kProductLogLimit = 4096;
    QList<qint64> m_productLog;
    quint64 m_productLogStart = 0;
    quint64 m_productMark = 0;

    // ---- start-up repairs (state) -----------------------------------------
    struct RepairRuns;
    RepairRuns& repairRuns();
    std::shared_ptr<RepairRuns> m_repairRuns;

    // The backups whose pages the worker copies, ended before the
    // connection closes.
    backup::WorkerBackups* m_backups = nullptr;

    QString m_path;
    // Used only by jobs on the worker of m_db, and replaced with it (after
    // the old connection has closed).
    std::shared_ptr<dataops::SalesLedger> m_ledger;
    std::unique_ptr<AppDatabase> m_db;
    // The reads made beside the worker (sideRead), one at a time.
    std::unique_ptr<SerialQueue> m_sideReads;
};

} // namespace mervato
