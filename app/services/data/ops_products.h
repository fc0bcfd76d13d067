#pragma once
// Products, stock and item movements as synchronous operations on one
// connection (see ops_common.h). Compose them inside one transaction job:
//
//   db().transaction([=](SQLite::Database& c) {
//       ...
//       dataops::changeStock(c, productId, -qty, u"sale"_s, notes, saleId);
//   });
//
// Every function throws on failure; nothing here catches.
#include "data/database/rows.h"
#include "data/models.h"
#include "data/product_list.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

// Movement types and default notes written for products.
namespace movement {
inline const QString kOpening = QStringLiteral("opening");
inline const QString kAdjustment = QStringLiteral("adjustment");
inline const QString kSale = QStringLiteral("sale");
inline const QString kSaleReturn = QStringLiteral("sale_return");
inline const QString kPurchase = QStringLiteral("purchase");
inline const QString kPurchaseReturn = QStringLiteral("purchase_return");
inline const QString kOpeningNotes = QStringLiteral("رصيد افتتاحي");
inline const QString kAdjustmentNotes = QStringLiteral("تعديل يدوي / استيراد");
} // namespace movement

// Row -> model, field for field.
ProductModel productFromRow(const Product& row);
ItemMovementModel movementFromRow(const ItemMovement& row);

// Live products (of one supplier when given), newest updated_at first, rows
// without updated_at last. The rows leave out the sync id and updated_at (no
// screen shows them; a write keeps the stored sync id).
QList<ProductModel> getProducts(SQLite::Database& db, std::optional<qint64> supplierId = std::nullopt);
// Every live product as getProducts reads them, in the same order, held as
// the compact list the screens share.
ProductList getProductList(SQLite::Database& db);
// The product with this id, deleted or not.
std::optional<ProductModel> getProduct(SQLite::Database& db, qint64 id);
// The products with these ids, archived ones too, in id order; ids without a
// row are left out. The ids travel as one bound value, whatever their number.
QList<ProductModel> getProductsByIds(SQLite::Database& db, const QList<qint64>& ids);
// The first live product with exactly this name (lowest id among several).
std::optional<ProductModel> findLiveProductByName(SQLite::Database& db, const QString& name);
// The first product with exactly this name, live rows before archived ones.
std::optional<ProductModel> findProductByName(SQLite::Database& db, const QString& name);

// The name a write stores as a new name (`storedName` none) or in place of
// `storedName`: `name` without the blanks around it. A stored name written
// again as it is stays as it is, whatever it holds. Any other name is
// refused (WriteRefused, naming the field by `label`) when it is not
// well-formed or draws nothing (names::unusableRefusal's words) or is longer
// than names::kMaxLength (names::refusal's words). Every write of a product's,
// a person's or a category's name stores what this gives.
QString nameToStore(const QString& name, const std::optional<QString>& storedName, const QString& label);

// Inserts the product or updates it by id with every column of the model
// (is_deleted untouched), logs the stock change as one movement (new product:
// its whole stock, default "opening"; changed stock: the difference computed
// from the stored row, default "adjustment"; equal stock: nothing) and makes
// its category live. Returns the product's id. The name is stored as
// nameToStore gives it, the category as categoryToStore gives it; a new or
// changed barcode longer than a name may be is refused (WriteRefused, in
// names::tooLongRefusal's words for names::kBarcodeLabel).
qint64 upsertProduct(SQLite::Database& db, const ProductModel& product,
                     const std::optional<QString>& movementNotes = std::nullopt,
                     const std::optional<QString>& movementType = std::nullopt,
                     std::optional<qint64> referenceId = std::nullopt);
// Soft-deletes the product with this id (whatever its flag); false when none.
bool deleteProduct(SQLite::Database& db, qint64 id);

// Relative stock change of the row with this id (deleted or not):
// stock = stock + change, updated_at now, plus one movement of `change` priced
// at the row's cost price. A change of 0 writes nothing. Returns false (and
// writes nothing) when no row has this id.
bool changeStock(SQLite::Database& db, qint64 productId, double change, const QString& type,
                 const std::optional<QString>& notes, std::optional<qint64> referenceId,
                 const QDateTime& date = nowLocalSeconds());

// Inserts one movement row (sync id: the model's, else new; updated_at now);
// returns its id.
qint64 logItemMovement(SQLite::Database& db, const ItemMovementModel& movement);
// Live movements of one product, newest date first, then highest id first.
QList<ItemMovementModel> getProductMovements(SQLite::Database& db, qint64 productId);
// Soft-deletes one movement; the product's stock is not touched.
void deleteItemMovement(SQLite::Database& db, qint64 movementId);

// Sum over live products of (price - cost price) x stock.
double getExpectedProfit(SQLite::Database& db);

} // namespace mervato::dataops
