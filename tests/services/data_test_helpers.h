/*
 * Arranges stored rows and waits for coroutine tasks on behalf of the tests. The row structs carry
 * defaults, so a test sets just the fields it cares about, and the insert functions bind them as
 * given, working out no totals or balances. Inserts that must hand back an id go through
 * insertRow, so a parent row can be made first and its id passed on. A task given to await runs
 * inside a wrapper coroutine that turns an exception into a value, which await then rethrows to
 * the test.
 */
#pragma once
// Arranging rows with plain SQL and waiting for data-service tasks, for the
// data-service tests.
#include "service_fixture.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <optional>

// Inserts through `insertion` (a call of addSale, addSaleItem or
// addPurchaseItem), checks that it was done, and puts the stored model (with
// its new id) into `model`.
#define DATA_INSERT(model, insertion)                                                                                  \
    do {                                                                                                               \
        const auto inserted_ = datatest::await(insertion);                                                             \
        QVERIFY2(inserted_.isDone(), qPrintable(inserted_.text()));                                                    \
        (model) = inserted_.value();                                                                                   \
    } while (false)

namespace datatest {

// QCoro::waitFor does not return when the task throws, so the failure is
// caught inside a coroutine and thrown again here.
template <class T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> captured(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    try {
        T value = co_await std::move(task);
        co_return std::pair<std::optional<T>, std::exception_ptr>{std::move(value), nullptr};
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after the catch, so `failure` is set here; exactly one half of the pair is ever
    // filled.
    co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, failure};
}
// A null `error` means the task finished normally.
struct Failure {
    std::exception_ptr error;
};
inline QCoro::Task<Failure> capturedVoid(QCoro::Task<> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

// Waiting runs an event loop, so timers and queued slots can fire before this returns.
template <class T>
T await(QCoro::Task<T>&& task)
{
    auto result = QCoro::waitFor(captured(std::move(task)));
    // Must come before the dereference below, since `first` is empty whenever `second` is set.
    if (result.second)
        std::rethrow_exception(result.second);
    return std::move(*result.first);
}
inline void await(QCoro::Task<>&& task)
{
    const Failure failure = QCoro::waitFor(capturedVoid(std::move(task)));
    if (failure.error)
        std::rethrow_exception(failure.error);
}

// No text gives an invalid QVariant, while an empty string gives a valid one, so the two stay
// distinct.
inline QVariant opt(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

// Runs one insert and returns the new row's id (both in one job).
inline qint64 insertRow(testsupport::ServiceFixture& f, const QString& sql, const QVariantList& binds)
{
    // The last row id belongs to the connection, so an insert from another job in between would
    // yield the wrong id.
    auto done = f.database->db().run([sql, binds](SQLite::Database& c) {
        mervato::db::execute(c, sql, binds);
        return static_cast<qint64>(c.getLastInsertRowid());
    });
    return done.result();
}

// Ten in the morning, local time, on that day of May 2024: 3 gives 3 May. Days outside 1 to 31
// make no valid date, and a larger day sorts later.
inline qint64 dateSeconds(int day)
{
    return QDateTime(QDate(2024, 5, day), QTime(10, 0)).toSecsSinceEpoch();
}

// The defaults describe a live, unpaid sale on 1 May with no customer.
struct SaleRow {
    std::optional<qint64> customerId;
    double total = 0;
    double discount = 0;
    double amountPaid = 0;
    bool isReturn = false;
    bool isQuotation = false;
    bool isDeleted = false;
    std::optional<QString> invoiceNumber;
    int day = 1;
};
inline qint64 insertSale(testsupport::ServiceFixture& f, const SaleRow& s)
{
    // Ten columns but nine binds, because items_count is the literal 0; the binds must keep the
    // column order.
    return insertRow(
        f,
        QStringLiteral("INSERT INTO sales (date, total, discount, items_count, customer_id, amount_paid, "
                       "is_return, is_quotation, is_deleted, invoice_number) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
        {dateSeconds(s.day), s.total, s.discount,
         s.customerId ? QVariant::fromValue<qlonglong>(*s.customerId) : QVariant(), s.amountPaid, int(s.isReturn),
         int(s.isQuotation), int(s.isDeleted), opt(s.invoiceNumber)});
}

// Leaves the sale's own total and items_count alone. The numbers are all doubles, so swapped
// arguments still compile.
inline void insertSaleItem(testsupport::ServiceFixture& f, qint64 saleId, const QString& name, double price,
                           double cost, double quantity, double returned = 0, bool isDeleted = false)
{
    f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                          "returned_quantity, is_deleted) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {saleId, name, price, cost, quantity, returned, int(isDeleted)});
}

struct PurchaseRow {
    std::optional<qint64> supplierId;
    double total = 0;
    double amountPaid = 0;
    bool isReturn = false;
    bool isDeleted = false;
    std::optional<QString> invoiceNumber;
    int day = 1;
};
inline qint64 insertPurchase(testsupport::ServiceFixture& f, const PurchaseRow& p)
{
    return insertRow(
        f,
        QStringLiteral("INSERT INTO purchases (date, total, items_count, supplier_id, amount_paid, is_return, "
                       "is_deleted, invoice_number) VALUES (?, ?, 0, ?, ?, ?, ?, ?)"),
        {dateSeconds(p.day), p.total, p.supplierId ? QVariant::fromValue<qlonglong>(*p.supplierId) : QVariant(),
         p.amountPaid, int(p.isReturn), int(p.isDeleted), opt(p.invoiceNumber)});
}

// `amount` is stored with the sign given; `type` does not change it.
struct EntryRow {
    std::optional<qint64> personId;
    QString title;
    double amount = 0;
    QString type = QStringLiteral("deposit");
    std::optional<QString> notes;
    bool isDeleted = false;
    int day = 1;
};
inline qint64 insertEntry(testsupport::ServiceFixture& f, const EntryRow& e)
{
    return insertRow(
        f,
        QStringLiteral("INSERT INTO vault_transactions (title, amount, date, type, notes, person_id, is_deleted) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {e.title, e.amount, dateSeconds(e.day), e.type, opt(e.notes),
         e.personId ? QVariant::fromValue<qlonglong>(*e.personId) : QVariant(), int(e.isDeleted)});
}

// The two balances are independent: an opening balance of 100 alone still stores a balance of 0.
inline qint64 insertPerson(testsupport::ServiceFixture& f, const QString& name, const QString& type,
                           double openingBalance = 0, double balance = 0)
{
    return insertRow(f,
                     QStringLiteral("INSERT INTO persons (name, type, opening_balance, balance) VALUES (?, ?, ?, ?)"),
                     {name, type, openingBalance, balance});
}

// Makes every later insert into `table` fail (a trigger that aborts).
inline void failInsertsInto(testsupport::ServiceFixture& f, const QString& table)
{
    // ABORT undoes just the failing statement, so earlier writes of an open transaction stay until
    // it is rolled back. The trigger remains in the database, so arrange the table's rows first; a
    // second call for the same table fails on the duplicate trigger name.
    f.exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
               .arg(table));
}

} // namespace datatest
