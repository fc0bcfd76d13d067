#pragma once
// Change sets: one slot per column, each absent, present with a value or
// present NULL (Value<T>). They are aggregates, so designated initializers
// work:
//   ProductsCompanion c{.name = u"شاي"_s, .price = 5.0};
// Writes go through db::insert / db::update / db::insertOrUpdate
// (table_ops.h), which run validateIntegrity first.
#include "data/database/schema_columns.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"

#include <QList>
#include <QVariant>
#include <utility>
#include <vector>

namespace mervato {

// One slot of a change set seen generically.
struct SlotView {
    enum class State { Absent, Null, Present };
    const ColumnInfo* column = nullptr;
    State state = State::Absent;
    QVariant value; // invalid unless Present
};

// Column name -> value (invalid QVariant for NULL) of the present slots.
using ColumnValues = QList<std::pair<QString, QVariant>>;

namespace slotview {
template <class T>
SlotView make(const ColumnInfo& column, const Value<T>& slot)
{
    if (!slot.present())
        return {&column, SlotView::State::Absent, {}};
    if (slot.isNull())
        return {&column, SlotView::State::Null, {}};
    return {&column, SlotView::State::Present, dbvalue::toVariant(slot.value())};
}
ColumnValues toColumns(const std::vector<SlotView>& views);
// The pseudo column of SystemSettingsCompanion::rowid.
const ColumnInfo& rowidColumn();
} // namespace slotview

#define MERVATO_COMPANION_SLOT(field, sql, kind, nullable, def, cons) Value<KindType<ColumnKind::kind>::type> field{};

#define MERVATO_DECLARE_COMPANION(Companion, COLUMNS, ...)                                                             \
    struct Companion {                                                                                                 \
        COLUMNS(MERVATO_COMPANION_SLOT)                                                                                \
        __VA_ARGS__                                                                                                    \
        static const TableInfo& table();                                                                               \
        /* Every slot in column order. */                                                                              \
        std::vector<SlotView> slotViews() const;                                                                       \
        /* The present slots as SQL column name -> value, in column order. */                                          \
        ColumnValues toColumns() const { return slotview::toColumns(slotViews()); }                                    \
        QString toString() const;                                                                                      \
        bool operator==(const Companion&) const = default;                                                             \
    };

MERVATO_DECLARE_COMPANION(PersonsCompanion, MERVATO_PERSONS_COLUMNS,
                          static PersonsCompanion insert(const QString& name, const QString& type);)
MERVATO_DECLARE_COMPANION(ProductsCompanion, MERVATO_PRODUCTS_COLUMNS,
                          static ProductsCompanion insert(const QString& name, double price);)
MERVATO_DECLARE_COMPANION(SalesCompanion, MERVATO_SALES_COLUMNS,
                          static SalesCompanion insert(const QDateTime& date, double total, qint64 itemsCount);)
MERVATO_DECLARE_COMPANION(SaleItemsCompanion, MERVATO_SALE_ITEMS_COLUMNS,
                          static SaleItemsCompanion insert(qint64 saleId, const QString& productName, double price);)
MERVATO_DECLARE_COMPANION(PurchasesCompanion, MERVATO_PURCHASES_COLUMNS,
                          static PurchasesCompanion insert(const QDateTime& date, double total, qint64 itemsCount);)
MERVATO_DECLARE_COMPANION(PurchaseItemsCompanion, MERVATO_PURCHASE_ITEMS_COLUMNS,
                          static PurchaseItemsCompanion insert(qint64 purchaseId, const QString& productName,
                                                               double costPrice);)
MERVATO_DECLARE_COMPANION(ExpensesCompanion, MERVATO_EXPENSES_COLUMNS,
                          static ExpensesCompanion insert(const QString& title, double amount, const QDateTime& date);)
MERVATO_DECLARE_COMPANION(VaultTransactionsCompanion, MERVATO_VAULT_TRANSACTIONS_COLUMNS,
                          static VaultTransactionsCompanion insert(const QString& title, double amount,
                                                                   const QDateTime& date, const QString& type);)
// rowid is the table's implicit row id; the program always leaves it absent.
MERVATO_DECLARE_COMPANION(SystemSettingsCompanion, MERVATO_SYSTEM_SETTINGS_COLUMNS, Value<qint64> rowid{};
                          static SystemSettingsCompanion insert(const QString& key, const QString& value);)
MERVATO_DECLARE_COMPANION(CategoriesCompanion, MERVATO_CATEGORIES_COLUMNS,
                          static CategoriesCompanion insert(const QString& name, const QString& type);)
MERVATO_DECLARE_COMPANION(ItemMovementsCompanion, MERVATO_ITEM_MOVEMENTS_COLUMNS,
                          static ItemMovementsCompanion insert(qint64 productId, const QDateTime& date,
                                                               const QString& type, double quantity);)

} // namespace mervato
