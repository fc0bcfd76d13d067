#pragma once
// DatabaseService: the one way to the shop's data. It owns the open
// AppDatabase; every public operation is one job on its worker, and every
// business operation that writes several rows is one job in one transaction.
//
// Operations are grouped by topic, each topic in its own source file
// (database_service_<topic>.cpp); keep this header's sections in step.
#include "data/database/app_database.h"
#include "data/models.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <optional>
#include <QVariantMap>
#include <QHash>
#include <memory>

namespace mervato {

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
    // Reopens the database after its file was replaced.
    QCoro::Task<> reInitDatabase();
    // Empties every table but system_settings in one transaction; no value on
    // success, else the error's text.
    QCoro::Task<std::optional<QString>> resetAllData();
    // Settles once every job handed in so far has run.
    QFuture<void> flush();

    // Start-up repairs (run at open, and again by the start-up).
    QCoro::Task<> autoLinkProductsToSuppliers();
    QCoro::Task<> fixHistoricalSaleItemsCost();
    QCoro::Task<> fixSupplierBalancesAndDuplicatePurchaseTxs();

    // ---- products, stock and item movements --------------------------------
    // Live products (of one supplier when given), newest updated_at first.
    // Logged and empty.
    QCoro::Task<QList<ProductModel>> getProducts(std::optional<qint64> supplierId = std::nullopt);
    // Saves the product with its stock movement and category, all or nothing;
    // no value on success, else the error's text.
    QCoro::Task<std::optional<QString>> upsertProduct(ProductModel product,
                                                      std::optional<QString> movementNotes = std::nullopt,
                                                      std::optional<QString> movementType = std::nullopt,
                                                      std::optional<qint64> referenceId = std::nullopt);
    // Soft-deletes the product. Failures are passed on.
    QCoro::Task<> deleteProduct(qint64 productId);
    // Inserts one movement. Failures are logged only.
    QCoro::Task<> logItemMovement(ItemMovementModel movement);
    // Live movements of a product, newest first. Logged and empty.
    QCoro::Task<QList<ItemMovementModel>> getProductMovements(qint64 productId);
    // Soft-deletes one movement (stock unchanged). Failures are logged only.
    QCoro::Task<> deleteItemMovement(qint64 movementId);
    // Profit of selling the whole live stock at retail price. Logged, 0.0.
    QCoro::Task<double> getExpectedProfit();

    // ---- categories ---------------------------------------------------------
    // Live categories of a type by name. Logged and empty.
    QCoro::Task<QList<CategoryModel>> getCategories(QString type);
    // Failures of these three are passed on.
    QCoro::Task<> upsertCategory(CategoryModel category);
    QCoro::Task<> deleteCategory(qint64 categoryId);
    QCoro::Task<> updateCategoryLinks(QString newName, QString oldName, QString type);
    // Creates the categories products and expenses already name. Logged only.
    QCoro::Task<> migrateExistingCategories();

    // ---- people and balances ------------------------------------------------
    // Live people (of one type when given) by name. Logged and empty.
    QCoro::Task<QList<PersonModel>> getPersons(std::optional<QString> type = std::nullopt);
    // The person with this id, deleted or not. Failures are passed on.
    QCoro::Task<std::optional<PersonModel>> getPerson(qint64 personId);
    // Inserts or updates by id; no value on success, else the error's text.
    QCoro::Task<std::optional<QString>> upsertPerson(PersonModel person);
    // Failures of these three are passed on.
    QCoro::Task<> updatePerson(PersonModel person);
    QCoro::Task<> deletePerson(qint64 personId);
    // Rebuilds, stores and returns the balance in one transaction job.
    QCoro::Task<double> recalculatePersonBalance(qint64 personId);

    // ---- cash vault, invoice titles and expenses ----------------------------
    // Newest date first, then highest id first. Logged and empty.
    QCoro::Task<QList<VaultTransactionModel>> getTransactions(std::optional<qint64> personId = std::nullopt,
                                                              bool includeDeleted = false);
    // Inserts the entry; the returned model carries its id and sync id.
    // Failures of the writers below are passed on.
    QCoro::Task<VaultTransactionModel> addTransaction(VaultTransactionModel entry);
    QCoro::Task<> updateTransaction(VaultTransactionModel entry);
    QCoro::Task<> deleteTransaction(qint64 entryId);
    static bool isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber, qint64 saleId);
    static bool isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber,
                                         qint64 purchaseId);
    // Person id -> latest activity date. Logged and empty.
    QCoro::Task<QHash<qint64, QDateTime>> getLastTransactionDates();
    // Live expenses, newest date first. Logged and empty.
    QCoro::Task<QList<ExpenseModel>> getExpenses();
    // Inserts the expense; the returned model carries its id and sync id.
    QCoro::Task<ExpenseModel> addExpense(ExpenseModel expense);
    QCoro::Task<> updateExpense(ExpenseModel expense);
    QCoro::Task<> deleteExpense(qint64 expenseId);

    // ---- statistics ---------------------------------------------------------
    // "totalSales", "totalProfit"; an empty map on failure (logged).
    QCoro::Task<QVariantMap> getDashboardStats();
    // "totalSales", "totalProfit", "profitMargin", "invoicesCount"; zeros on
    // failure (logged).
    QCoro::Task<QVariantMap> getCustomerProfitStats(qint64 customerId);
    // One map per counted sale of the customer, newest first. Logged and empty.
    QCoro::Task<QVariantList> getCustomerSalesProfitBreakdown(qint64 customerId);

private:
    void openDatabase();

    QString m_path;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace mervato
