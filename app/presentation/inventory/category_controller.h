#pragma once
// The categories of products and of expenses for the whole program: both
// lists as last loaded (live rows, by name), and adding, renaming (with the
// records that carry the name) and deleting a category. Products and
// expenses keep their category as text; a category row only names it.
#include "core/utils/busy_count.h"
#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

namespace mervato {

class DatabaseService;

class CategoryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(QVariantList productCategories READ productCategoriesVariant NOTIFY productCategoriesChanged)
    Q_PROPERTY(QVariantList expenseCategories READ expenseCategoriesVariant NOTIFY expenseCategoriesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    static inline const QString kDeletedMessage = QStringLiteral("تم حذف التصنيف بنجاح");

    explicit CategoryController(QObject* parent = nullptr);

    // Starts the first load.
    void onInit();

    const QList<CategoryModel>& productCategories() const { return m_productCategories; }
    const QList<CategoryModel>& expenseCategories() const { return m_expenseCategories; }
    QVariantList productCategoriesVariant() const;
    QVariantList expenseCategoriesVariant() const;
    bool isLoading() const { return m_loading.busy(); }

    // Screen actions; each starts its work and returns at once.
    Q_INVOKABLE void fetchCategories();
    // type "product" or "expense"; nothing for a name that trims to nothing.
    Q_INVOKABLE void addCategory(const QString& name, const QString& type);
    // Emits renameFinished(ok) when done.
    Q_INVOKABLE void renameCategory(const mervato::CategoryModel& category, const QString& newName);
    // Emits successDialogRequested after the row was archived, else shows
    // the error.
    Q_INVOKABLE void deleteCategory(const mervato::CategoryModel& category);

    // The same, awaitable. Write tasks give the error's text (also when no
    // data service is registered), none on success (also when there was
    // nothing to do).
    QCoro::Task<> fetchCategoriesTask();
    QCoro::Task<std::optional<QString>> addCategoryTask(QString name, QString type);
    QCoro::Task<std::optional<QString>> renameCategoryTask(CategoryModel category, QString newName);
    QCoro::Task<std::optional<QString>> deleteCategoryTask(CategoryModel category);

signals:
    void productCategoriesChanged();
    void expenseCategoriesChanged();
    void isLoadingChanged();
    // The rename sheet closes on true and stays open (with a notice) on false.
    void renameFinished(bool ok);
    // A rename was written: the records that carried `oldName` carry
    // `newName` now (type "product" or "expense").
    void categoryRenamed(const QString& oldName, const QString& newName, const QString& type);
    void addFinished(bool ok);
    // The screen shows the shared success dialog.
    void successDialogRequested(const QString& message, const QString& title);

private:
    DatabaseService* database() const;
    void adjustLoading(int delta);
    void setLists(QList<CategoryModel> products, QList<CategoryModel> expenses);

    QList<CategoryModel> m_productCategories;
    QList<CategoryModel> m_expenseCategories;
    BusyCount m_loading;
};

} // namespace mervato
