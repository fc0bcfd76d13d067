/*
 * Holds the product and expense category lists as last read from the database service and carries
 * out the writes on them. Screen actions start coroutines and return; for adding and renaming, a
 * small wrapper turns the task's optional error text into a finished signal. A successful write
 * reads both lists again through fetchCategoriesTask() before its result is signalled. The tasks
 * keep QPointers to the controller and the service and test them after waiting, since either can
 * disappear while a call is awaited.
 */
#include "category_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/database/database_service.h"

#include <QPointer>

namespace mervato {

namespace {

// What a write answers when no data service is registered (the program is
// closing, or the services are being reset).
const QString kNoDataService = QStringLiteral("the data service is not available");

QVariantList toVariants(const QList<CategoryModel>& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const CategoryModel& c : list)
        out.append(QVariant::fromValue(c));
    return out;
}

} // namespace

CategoryController::CategoryController(QObject* parent)
    : QObject(parent)
{
}

void CategoryController::onInit()
{
    fetchCategories();
}

// Looked up anew for each task and null when none is registered, so the callers test it before
// use.
DatabaseService* CategoryController::database() const
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QVariantList CategoryController::productCategoriesVariant() const
{
    return toVariants(m_productCategories);
}

QVariantList CategoryController::expenseCategoriesVariant() const
{
    return toVariants(m_expenseCategories);
}

// Each +1 needs its -1, or isLoading stays true; the signal goes out only when adjust() answers
// true.
void CategoryController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void CategoryController::setLists(QList<CategoryModel> products, QList<CategoryModel> expenses)
{
    // The two lists are stored and announced one after the other, so a handler of the first signal
    // still finds the previous expense list.
    m_productCategories = std::move(products);
    emit productCategoriesChanged();
    m_expenseCategories = std::move(expenses);
    emit expenseCategoriesChanged();
}

void CategoryController::fetchCategories()
{
    runAction(fetchCategoriesTask(), lcInventory, QStringLiteral("fetchCategories"));
}

QCoro::Task<> CategoryController::fetchCategoriesTask()
{
    QPointer<CategoryController> self(this);
    // The service may go away while a read waits (a reset of all services).
    QPointer<DatabaseService> db = database();
    if (!db)
        co_return;
    // Raised only after the service was found, so the early return above leaves the count
    // balanced.
    adjustLoading(+1);
    try {
        QList<CategoryModel> products = co_await db->getCategories(codes::kCategoryProduct);
        QList<CategoryModel> expenses;
        // If the service went away during the first read, the second is skipped; the test before
        // setLists() then keeps the half-read result from being shown.
        if (db)
            expenses = co_await db->getCategories(codes::kCategoryExpense);
        // Runs on any load that finds both lists empty, not just the first one, and reads both
        // again to pick up the rows made.
        if (db && products.isEmpty() && expenses.isEmpty()) {
            // First start of an older installation: make rows for the texts
            // the records already carry.
            co_await db->migrateExistingCategories();
            if (db)
                products = co_await db->getCategories(codes::kCategoryProduct);
            if (db)
                expenses = co_await db->getCategories(codes::kCategoryExpense);
        }
        if (self && db)
            self->setLists(std::move(products), std::move(expenses));
    } catch (...) {
        // The failure ends here and the previous lists stay. A write task that awaits this reload
        // therefore still reports success for a write that was done.
        qCDebug(lcInventory).noquote()
            << QStringLiteral("Error fetching categories: %1").arg(errorText(std::current_exception()));
    }
    // Reached after success and failure alike, so the +1 is taken back whenever the controller
    // still exists.
    if (self)
        self->adjustLoading(-1);
}

void CategoryController::addCategory(const QString& name, const QString& type)
{
    QPointer<CategoryController> self(this);
    // The values are passed as parameters, not captured: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone once this statement
    // ends.
    [](QPointer<CategoryController> self, QString name, QString type) -> QCoro::Task<> {
        const std::optional<QString> error = co_await self->addCategoryTask(name, type);
        // No error also stands for nothing to do, so a blank name emits addFinished(true) without
        // a write.
        if (self)
            emit self->addFinished(!error.has_value());
    }(self, name, type);
}

// Takes its strings by value, so they outlive the caller while the write is awaited.
QCoro::Task<std::optional<QString>> CategoryController::addCategoryTask(QString name, QString type)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    QPointer<CategoryController> self(this);
    QPointer<DatabaseService> db = database();
    // Starts as a failure and is overwritten by the service's answer, so a missing service takes
    // the same error path as a failed write.
    WriteResult<void> saved = WriteResult<void>::failed(kNoDataService);
    if (db) {
        QCoro::Task<WriteResult<void>> saving = db->upsertCategory(CategoryModel{.name = trimmed, .type = type});
        saved = co_await saving;
    }
    if (!saved.isDone()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error adding category: %1").arg(saved.text());
        notices::error(QStringLiteral("تعذر إضافة التصنيف: ") + saved.text());
        co_return saved.text();
    }
    if (self)
        co_await self->fetchCategoriesTask();
    co_return std::nullopt;
}

void CategoryController::renameCategory(const CategoryModel& category, const QString& newName)
{
    QPointer<CategoryController> self(this);
    [](QPointer<CategoryController> self, CategoryModel category, QString newName) -> QCoro::Task<> {
        const std::optional<QString> error = co_await self->renameCategoryTask(category, newName);
        // True as well for a blank or unchanged name, so the sheet closes although nothing was
        // written.
        if (self)
            emit self->renameFinished(!error.has_value());
    }(self, category, newName);
}

QCoro::Task<std::optional<QString>> CategoryController::renameCategoryTask(CategoryModel category, QString newName)
{
    const QString trimmed = newName.trimmed();
    // An unchanged name stops here, before the duplicate check and the write. The old name is
    // compared untrimmed, so removing spaces around it counts as a change.
    if (trimmed.isEmpty() || trimmed == category.name)
        co_return std::nullopt;
    QPointer<CategoryController> self(this);
    // A name another live category of the type already has would break the
    // one-row-per-name rule: say so plainly instead of the database's text.
    const QList<CategoryModel>& sameType =
        category.type == codes::kCategoryExpense ? m_expenseCategories : m_productCategories;
    for (const CategoryModel& other : sameType) {
        // The id comparison keeps the category from clashing with itself. Names must match
        // exactly, so one that differs only in letter case passes.
        if (other.name == trimmed && other.id != category.id) {
            const QString message = QStringLiteral("يوجد تصنيف آخر بنفس الاسم: ") + trimmed;
            qCDebug(lcInventory).noquote() << QStringLiteral("Error renaming category: %1").arg(message);
            notices::error(message);
            co_return message;
        }
    }
    QPointer<DatabaseService> db = database();
    WriteResult<void> renamed = WriteResult<void>::failed(kNoDataService);
    if (db) {
        // The row and every record that carries the old name, together.
        QCoro::Task<WriteResult<void>> renaming = db->renameCategory(category, trimmed);
        renamed = co_await renaming;
    }
    if (!renamed.isDone()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error renaming category: %1").arg(renamed.text());
        notices::error(QStringLiteral("تعذر تعديل التصنيف: ") + renamed.text());
        co_return renamed.text();
    }
    // Reloaded before the signals below, so that listeners to categoryRenamed find the new name in
    // the lists already.
    if (self)
        co_await self->fetchCategoriesTask();
    if (!self)
        co_return std::nullopt;
    // The records carry the new name: the lists that show them reload.
    emit self->categoryRenamed(category.name, trimmed, category.type);
    refresh::refreshAfter(category.type == codes::kCategoryExpense ? refresh::Write::ExpenseCategoryRenamed
                                                                   : refresh::Write::ProductCategoryRenamed);
    co_return std::nullopt;
}

void CategoryController::deleteCategory(const CategoryModel& category)
{
    runAction(deleteCategoryTask(category), lcInventory, QStringLiteral("deleteCategory"));
}

QCoro::Task<std::optional<QString>> CategoryController::deleteCategoryTask(CategoryModel category)
{
    QPointer<CategoryController> self(this);
    std::optional<QString> failure;
    QPointer<DatabaseService> db = database();
    // Tested first, because the id is dereferenced for the delete call below.
    if (!category.id) {
        failure = QStringLiteral("category without id");
    } else if (!db) {
        failure = kNoDataService;
    } else {
        QCoro::Task<WriteResult<void>> deleting = db->deleteCategory(*category.id);
        const WriteResult<void> deleted = co_await deleting;
        if (!deleted.isDone())
            failure = deleted.text();
    }
    // One exit for all three causes: no id, no service, or a failed write. Each logs, shows the
    // notice and returns its text, and the lists are not reloaded.
    if (failure) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error deleting category: %1").arg(*failure);
        notices::error(QStringLiteral("تعذر حذف التصنيف: ") + *failure);
        co_return failure;
    }
    if (!self)
        co_return std::nullopt;
    // The lists are read again before the success dialog is asked for, so the deleted row is not
    // still listed behind it after a good reload.
    co_await self->fetchCategoriesTask();
    // Tested again, as the reload is one more wait during which the controller can go away.
    if (self)
        emit self->successDialogRequested(kDeletedMessage, notices::kSuccessTitle);
    co_return std::nullopt;
}

} // namespace mervato
