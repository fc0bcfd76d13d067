/*
 * Each list is a macro that takes another macro X and calls it once per column, so one line here
 * becomes a struct field and a getter in rows.h and a ColumnInfo in table_info.cpp. The order of
 * lines is therefore shared state: it sets the order of the Data members, the position of each
 * ColumnInfo and the column order of CREATE TABLE. The field name must be a valid C++ identifier
 * and the kind an enumerator of ColumnKind, while the last two strings are pasted into the SQL
 * unchanged. Each line but the last of a list needs its trailing backslash, or the macro ends
 * early.
 */
#pragma once
// The columns of the eleven tables, in table order. Each line is
//   X(field, "sql_name", kind, nullable, "default literal", "column constraint")
// where an empty default means none. A boolean column gets its
// CHECK ("name" IN (0, 1)) from its kind. Row types, change sets and table
// descriptors are all generated from these lists.

#define MERVATO_PERSONS_COLUMNS(X)                                                                                     \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(name, "name", Text, false, "", "")                                                                               \
    X(phone, "phone", Text, false, "''", "")                                                                           \
    X(type, "type", Text, false, "", "")                                                                               \
    X(address, "address", Text, true, "", "")                                                                          \
    X(openingBalance, "opening_balance", Real, false, "0.0", "")                                                       \
    X(balance, "balance", Real, false, "0.0", "")                                                                      \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")

// The price has no default, so an insert that leaves it out fails on NOT NULL, while a left-out
// cost_price becomes 0.0. Defaults apply only to omitted columns: an explicit NULL for cost_price
// still fails. They also stay in SQL, since the Data field generated from conversionFactor is
// initialised with {} and does not take the 1 given here. The barcode carries no UNIQUE, so the
// table accepts two products with the same one. A NULL custom_alert_threshold stays distinct from
// a threshold of 0.0.
#define MERVATO_PRODUCTS_COLUMNS(X)                                                                                    \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(name, "name", Text, false, "", "")                                                                               \
    X(price, "price", Real, false, "", "")                                                                             \
    X(costPrice, "cost_price", Real, false, "0.0", "")                                                                 \
    X(stock, "stock", Real, false, "0.0", "")                                                                          \
    X(category, "category", Text, false, "''", "")                                                                     \
    X(unit, "unit", Text, true, "", "")                                                                                \
    X(barcode, "barcode", Text, true, "", "")                                                                          \
    X(supplierId, "supplier_id", Integer, true, "", "REFERENCES persons (id)")                                         \
    X(imageUrl, "image_url", Text, true, "", "")                                                                       \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")                                                                 \
    X(expiryDate, "expiry_date", DateTime, true, "", "")                                                               \
    X(priceWholesale, "price_wholesale", Real, false, "0.0", "")                                                       \
    X(priceHalfWholesale, "price_half_wholesale", Real, false, "0.0", "")                                              \
    X(subUnitName, "sub_unit_name", Text, true, "", "")                                                                \
    X(conversionFactor, "conversion_factor", Integer, false, "1", "")                                                  \
    X(isSubUnit, "is_sub_unit", Boolean, false, "0", "")                                                               \
    X(subUnitPrice, "sub_unit_price", Real, false, "0.0", "")                                                          \
    X(customAlertThreshold, "custom_alert_threshold", Real, true, "", "")

// Text defaults carry their own single quotes because the string is spliced in as SQL: "'cash'"
// gives DEFAULT 'cash', and without the inner quotes it would no longer be a text literal. The
// three flags is_quotation, is_return and is_points_sale are each checked to be 0 or 1 on their
// own, so the table itself does not stop two of them being set on one sale. The serial_number and
// invoice_number columns have no UNIQUE, so duplicates are accepted. A NULL previous_balance means
// no value was stored, which differs from 0.0.
#define MERVATO_SALES_COLUMNS(X)                                                                                       \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(date, "date", DateTime, false, "", "")                                                                           \
    X(total, "total", Real, false, "", "")                                                                             \
    X(discount, "discount", Real, false, "0.0", "")                                                                    \
    X(itemsCount, "items_count", Integer, false, "", "")                                                               \
    X(customerId, "customer_id", Integer, true, "", "REFERENCES persons (id)")                                         \
    X(paymentType, "payment_type", Text, false, "'cash'", "")                                                          \
    X(amountPaid, "amount_paid", Real, false, "0.0", "")                                                               \
    X(isQuotation, "is_quotation", Boolean, false, "0", "")                                                            \
    X(isReturn, "is_return", Boolean, false, "0", "")                                                                  \
    X(isPointsSale, "is_points_sale", Boolean, false, "0", "")                                                         \
    X(validityDays, "validity_days", Integer, true, "", "")                                                            \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")                                                                 \
    X(serialNumber, "serial_number", Integer, true, "", "")                                                            \
    X(invoiceNumber, "invoice_number", Text, true, "", "")                                                             \
    X(previousBalance, "previous_balance", Real, true, "", "")                                                         \
    X(notes, "notes", Text, true, "", "")                                                                              \
    X(paymentMethod, "payment_method", Text, true, "", "")

// A line points to its sale through a required sale_id, but it holds the product's name, prices,
// unit and barcode as plain values with no reference to products. Changing a product row therefore
// leaves existing sale lines as they were, and finding the product again means matching on those
// values. SQLite enforces REFERENCES only on connections where foreign keys are switched on;
// there, a line needs its sales row to exist, and a sale that still has lines cannot be deleted,
// since no ON DELETE action is given.
#define MERVATO_SALE_ITEMS_COLUMNS(X)                                                                                  \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(saleId, "sale_id", Integer, false, "", "REFERENCES sales (id)")                                                  \
    X(productName, "product_name", Text, false, "", "")                                                                \
    X(price, "price", Real, false, "", "")                                                                             \
    X(costPrice, "cost_price", Real, false, "0.0", "")                                                                 \
    X(quantity, "quantity", Real, false, "0.0", "")                                                                    \
    X(category, "category", Text, true, "", "")                                                                        \
    X(unit, "unit", Text, true, "", "")                                                                                \
    X(barcode, "barcode", Text, true, "", "")                                                                          \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(returnedQuantity, "returned_quantity", Real, false, "0.0", "")                                                   \
    X(updatedAt, "updated_at", DateTime, true, "", "")                                                                 \
    X(priceType, "price_type", Text, false, "'retail'", "")                                                            \
    X(isSubUnit, "is_sub_unit", Boolean, false, "0", "")

// This looks like the sales list but is not in the same order: amount_paid is at position 4 here
// and at position 7 in sales, counting from 0. Code that handles both tables must go by column
// name and not by index. The supplier_id is nullable, and a NULL passes the foreign key check, so
// a purchase can be stored without a supplier. The date, total and items_count columns have
// neither a default nor NULL, so every insert has to supply them.
#define MERVATO_PURCHASES_COLUMNS(X)                                                                                   \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(date, "date", DateTime, false, "", "")                                                                           \
    X(total, "total", Real, false, "", "")                                                                             \
    X(discount, "discount", Real, false, "0.0", "")                                                                    \
    X(amountPaid, "amount_paid", Real, false, "0.0", "")                                                               \
    X(itemsCount, "items_count", Integer, false, "", "")                                                               \
    X(supplierId, "supplier_id", Integer, true, "", "REFERENCES persons (id)")                                         \
    X(isReturn, "is_return", Boolean, false, "0", "")                                                                  \
    X(paymentType, "payment_type", Text, false, "'cash'", "")                                                          \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")                                                                 \
    X(invoiceNumber, "invoice_number", Text, true, "", "")                                                             \
    X(previousBalance, "previous_balance", Real, true, "", "")                                                         \
    X(notes, "notes", Text, true, "", "")                                                                              \
    X(paymentMethod, "payment_method", Text, true, "", "")

// Here cost_price is required and sale_price falls back to 0.0, while in the sale lines it is
// price that is required and cost_price that falls back. An insert built for one table therefore
// cannot simply be reused for the other. The conversion_factor defaults to 1, which leaves a
// quantity unchanged when multiplied or divided by it; a 0 would be accepted by the table, as no
// CHECK is attached to it. The purchase_id must name a purchases row when foreign keys are
// enforced.
#define MERVATO_PURCHASE_ITEMS_COLUMNS(X)                                                                              \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(purchaseId, "purchase_id", Integer, false, "", "REFERENCES purchases (id)")                                      \
    X(productName, "product_name", Text, false, "", "")                                                                \
    X(costPrice, "cost_price", Real, false, "", "")                                                                    \
    X(salePrice, "sale_price", Real, false, "0.0", "")                                                                 \
    X(quantity, "quantity", Real, false, "0.0", "")                                                                    \
    X(category, "category", Text, true, "", "")                                                                        \
    X(unit, "unit", Text, true, "", "")                                                                                \
    X(barcode, "barcode", Text, true, "", "")                                                                          \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(returnedQuantity, "returned_quantity", Real, false, "0.0", "")                                                   \
    X(updatedAt, "updated_at", DateTime, true, "", "")                                                                 \
    X(salePriceWholesale, "sale_price_wholesale", Real, false, "0.0", "")                                              \
    X(salePriceHalfWholesale, "sale_price_half_wholesale", Real, false, "0.0", "")                                     \
    X(isSubUnit, "is_sub_unit", Boolean, false, "0", "")                                                               \
    X(conversionFactor, "conversion_factor", Integer, false, "1", "")

// The category default is Arabic text inside SQL quotes, so the source has to be read as UTF-8 for
// the stored word to come out right. Comparisons with it need exactly the same text. The column is
// free text with no REFERENCES to categories, so renaming or removing a category row does not
// touch the expenses that use its name. The date is a DateTime kind, which is stored in an INTEGER
// column like the other dates in these lists.
#define MERVATO_EXPENSES_COLUMNS(X)                                                                                    \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(title, "title", Text, false, "", "")                                                                             \
    X(amount, "amount", Real, false, "", "")                                                                           \
    X(date, "date", DateTime, false, "", "")                                                                           \
    X(category, "category", Text, false, "'عام'", "")                                                                  \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")

// The table puts no CHECK on type or on the sign of amount, so any text and any number are
// accepted and whoever writes the row must keep the two consistent. Both are required, as are
// title and date, because none of them has a default. The person_id may be NULL for an entry tied
// to no person; a value that is set must match a persons row when foreign keys are enforced, and
// that person then cannot be deleted while the entry exists.
#define MERVATO_VAULT_TRANSACTIONS_COLUMNS(X)                                                                          \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(title, "title", Text, false, "", "")                                                                             \
    X(amount, "amount", Real, false, "", "")                                                                           \
    X(date, "date", DateTime, false, "", "")                                                                           \
    X(type, "type", Text, false, "", "")                                                                               \
    X(notes, "notes", Text, true, "", "")                                                                              \
    X(personId, "person_id", Integer, true, "", "REFERENCES persons (id)")                                             \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")

// This is the one table without an id, and neither line declares a key: the primary key on "key"
// is passed separately in table_info.cpp and written by createTableSql as a clause of its own.
// Dropping it there would let the same key be stored twice. The table also lacks sync_id,
// is_deleted and updated_at, so code that treats all tables alike must check for those columns
// before using them. Values are text whatever they represent, and both columns must be supplied on
// insert.
#define MERVATO_SYSTEM_SETTINGS_COLUMNS(X)                                                                             \
    X(key, "key", Text, false, "", "")                                                                                 \
    X(value, "value", Text, false, "", "")

// Uniqueness of the pair name and type is not visible here, because it spans two columns and is
// passed as a unique key in table_info.cpp. The same name may thus appear once under each type,
// but not twice under one. The constraint does not look at is_deleted: a row with is_deleted = 1
// still occupies its pair, and inserting that pair again fails. The sync_id is unique as well,
// though SQLite counts NULLs as different, so many rows may have none.
#define MERVATO_CATEGORIES_COLUMNS(X)                                                                                  \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(name, "name", Text, false, "", "")                                                                               \
    X(type, "type", Text, false, "", "")                                                                               \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")

// The product_id is required and tied to products, whereas reference_id is a bare integer with no
// REFERENCES: SQLite does not verify that it points at anything, and the column alone does not
// tell which table it belongs to. Quantity has no default, so it must be given on every insert,
// and no CHECK restricts its sign. The price may be NULL, which a reader has to handle apart from
// 0.0; the generated getter returns an optional for it.
#define MERVATO_ITEM_MOVEMENTS_COLUMNS(X)                                                                              \
    X(id, "id", Integer, false, "", "PRIMARY KEY AUTOINCREMENT")                                                       \
    X(productId, "product_id", Integer, false, "", "REFERENCES products (id)")                                         \
    X(date, "date", DateTime, false, "", "")                                                                           \
    X(type, "type", Text, false, "", "")                                                                               \
    X(quantity, "quantity", Real, false, "", "")                                                                       \
    X(price, "price", Real, true, "", "")                                                                              \
    X(referenceId, "reference_id", Integer, true, "", "")                                                              \
    X(notes, "notes", Text, true, "", "")                                                                              \
    X(syncId, "sync_id", Text, true, "", "UNIQUE")                                                                     \
    X(isDeleted, "is_deleted", Boolean, false, "0", "")                                                                \
    X(updatedAt, "updated_at", DateTime, true, "", "")
