/*
 * Turns typed change sets into generic slot views, column lists and readable text, and builds
 * change sets from the values handed in for a row. The column-list macros drive it: the list that
 * declares a companion's fields in the header is expanded again here, once for the views and once
 * for the text. slotViews pairs fields with table columns, slotview::toColumns narrows those views
 * to what was set, and toString reads the fields directly. Nothing here reaches the database.
 */
#include "data/database/companions.h"

namespace mervato {

namespace slotview {

// Keeps the order of the views. With name set, price set to NULL and the rest absent, the result
// has two pairs, and the one for price holds an invalid QVariant.
ColumnValues toColumns(const std::vector<SlotView>& views)
{
    ColumnValues columns;
    for (const SlotView& s : views) {
        // Null slots must pass: they ask for NULL to be written, while an absent slot says nothing
        // about its column.
        if (s.state != SlotView::State::Absent)
            columns.append({s.column->name, s.value});
    }
    return columns;
}

// The static object gives rowid a ColumnInfo that lives as long as the program. That matters
// because slotview::make stores the column's address in the SlotView, so a local would leave the
// pointer dangling.
const ColumnInfo& rowidColumn()
{
    static const ColumnInfo column{QStringLiteral("rowid"),
                                   QStringLiteral("rowid"),
                                   ColumnKind::Integer,
                                   false,
                                   QString(),
                                   QStringLiteral("PRIMARY KEY AUTOINCREMENT"),
                                   -1};
    return column;
}

} // namespace slotview

namespace {

// Appends "field: value" to out. The caller starts first at true and passes the same flag to each
// call of one text, so a comma goes before every entry but the first.
template <class T>
void appendSlotText(QString& out, bool& first, const char* field, const Value<T>& slot)
{
    if (!first)
        out += QStringLiteral(", ");
    // Cleared only after the test above, otherwise the first entry would get a comma too.
    first = false;
    out += QLatin1String(field) + QStringLiteral(": ") + dbvalue::slotText(slot);
}

} // namespace

// Pairs by position, not by name: the nth field of the column list gets the nth entry of
// table().columns(). Both must keep the same order, or a value would travel under another column's
// name. It relies on the locals views, columns and index of slotViews.
#define MERVATO_SLOT_VIEW(field, sql, kind, nullable, def, cons)                                                       \
    views.push_back(slotview::make(columns.at(index++), field));
// Prints the C++ field name, which need not be the SQL name passed as the second argument.
#define MERVATO_SLOT_TEXT(field, sql, kind, nullable, def, cons) appendSlotText(out, first, #field, field);

// Defines the members that MERVATO_DECLARE_COMPANION only declares. EXTRA_VIEWS and EXTRA_TEXT are
// whole statements pasted after the columns, where the locals views, out and first are in reach;
// they serve slots that the column list does not hold. The + 1 in reserve leaves room for one such
// slot without a reallocation. Adjacent literals join, so the text of a PersonsCompanion starts
// with "PersonsCompanion(".
#define MERVATO_DEFINE_COMPANION(Companion, COLUMNS, tableFn, EXTRA_VIEWS, EXTRA_TEXT)                                 \
    const TableInfo& Companion::table()                                                                                \
    {                                                                                                                  \
        return tables::tableFn();                                                                                      \
    }                                                                                                                  \
    std::vector<SlotView> Companion::slotViews() const                                                                 \
    {                                                                                                                  \
        const QList<ColumnInfo>& columns = table().columns();                                                          \
        std::vector<SlotView> views;                                                                                   \
        views.reserve(columns.size() + 1);                                                                             \
        qsizetype index = 0;                                                                                           \
        COLUMNS(MERVATO_SLOT_VIEW)                                                                                     \
        EXTRA_VIEWS                                                                                                    \
        return views;                                                                                                  \
    }                                                                                                                  \
    QString Companion::toString() const                                                                                \
    {                                                                                                                  \
        QString out = QStringLiteral(#Companion "(");                                                                  \
        bool first = true;                                                                                             \
        COLUMNS(MERVATO_SLOT_TEXT)                                                                                     \
        EXTRA_TEXT                                                                                                     \
        return out + QLatin1Char(')');                                                                                 \
    }

// Each line must name the same column list as its declaration in the header, since the expansion
// uses the fields by name. The last two arguments are empty except for SystemSettingsCompanion,
// whose rowid is a slot outside the list and so comes last in both views and text.
MERVATO_DEFINE_COMPANION(PersonsCompanion, MERVATO_PERSONS_COLUMNS, persons, , )
MERVATO_DEFINE_COMPANION(ProductsCompanion, MERVATO_PRODUCTS_COLUMNS, products, , )
MERVATO_DEFINE_COMPANION(SalesCompanion, MERVATO_SALES_COLUMNS, sales, , )
MERVATO_DEFINE_COMPANION(SaleItemsCompanion, MERVATO_SALE_ITEMS_COLUMNS, saleItems, , )
MERVATO_DEFINE_COMPANION(PurchasesCompanion, MERVATO_PURCHASES_COLUMNS, purchases, , )
MERVATO_DEFINE_COMPANION(PurchaseItemsCompanion, MERVATO_PURCHASE_ITEMS_COLUMNS, purchaseItems, , )
MERVATO_DEFINE_COMPANION(ExpensesCompanion, MERVATO_EXPENSES_COLUMNS, expenses, , )
MERVATO_DEFINE_COMPANION(VaultTransactionsCompanion, MERVATO_VAULT_TRANSACTIONS_COLUMNS, vaultTransactions, , )
MERVATO_DEFINE_COMPANION(SystemSettingsCompanion, MERVATO_SYSTEM_SETTINGS_COLUMNS, systemSettings,
                         views.push_back(slotview::make(slotview::rowidColumn(), rowid));
                         , appendSlotText(out, first, "rowid", rowid);)
MERVATO_DEFINE_COMPANION(CategoriesCompanion, MERVATO_CATEGORIES_COLUMNS, categories, , )
MERVATO_DEFINE_COMPANION(ItemMovementsCompanion, MERVATO_ITEM_MOVEMENTS_COLUMNS, itemMovements, , )

PersonsCompanion PersonsCompanion::insert(const QString& name, const QString& type)
{
    // Starts with each slot absent; the assignments then mark just the given columns as set.
    PersonsCompanion c;
    c.name = name;
    c.type = type;
    return c;
}

// Builds the change set only; storing it is a separate step through db::insert.
ProductsCompanion ProductsCompanion::insert(const QString& name, double price)
{
    ProductsCompanion c;
    c.name = name;
    c.price = price;
    return c;
}

// itemsCount is taken as given and not counted from any sale items, so the caller keeps it in step
// with them.
SalesCompanion SalesCompanion::insert(const QDateTime& date, double total, qint64 itemsCount)
{
    SalesCompanion c;
    c.date = date;
    c.total = total;
    c.itemsCount = itemsCount;
    return c;
}

// saleId has to be known first, so the sale's own row comes before its items.
SaleItemsCompanion SaleItemsCompanion::insert(qint64 saleId, const QString& productName, double price)
{
    SaleItemsCompanion c;
    c.saleId = saleId;
    c.productName = productName;
    c.price = price;
    return c;
}

PurchasesCompanion PurchasesCompanion::insert(const QDateTime& date, double total, qint64 itemsCount)
{
    PurchasesCompanion c;
    c.date = date;
    c.total = total;
    c.itemsCount = itemsCount;
    return c;
}

PurchaseItemsCompanion PurchaseItemsCompanion::insert(qint64 purchaseId, const QString& productName, double costPrice)
{
    PurchaseItemsCompanion c;
    c.purchaseId = purchaseId;
    c.productName = productName;
    c.costPrice = costPrice;
    return c;
}

// The date is stored unchecked here; checkDates tests it later from the slot views.
ExpensesCompanion ExpensesCompanion::insert(const QString& title, double amount, const QDateTime& date)
{
    ExpensesCompanion c;
    c.title = title;
    c.amount = amount;
    c.date = date;
    return c;
}

VaultTransactionsCompanion VaultTransactionsCompanion::insert(const QString& title, double amount,
                                                              const QDateTime& date, const QString& type)
{
    VaultTransactionsCompanion c;
    c.title = title;
    c.amount = amount;
    c.date = date;
    c.type = type;
    return c;
}

// Both arguments are QStrings, so swapping key and value still compiles.
SystemSettingsCompanion SystemSettingsCompanion::insert(const QString& key, const QString& value)
{
    SystemSettingsCompanion c;
    c.key = key;
    c.value = value;
    return c;
}

CategoriesCompanion CategoriesCompanion::insert(const QString& name, const QString& type)
{
    CategoriesCompanion c;
    c.name = name;
    c.type = type;
    return c;
}

ItemMovementsCompanion ItemMovementsCompanion::insert(qint64 productId, const QDateTime& date, const QString& type,
                                                      double quantity)
{
    ItemMovementsCompanion c;
    c.productId = productId;
    c.date = date;
    c.type = type;
    c.quantity = quantity;
    return c;
}

} // namespace mervato
