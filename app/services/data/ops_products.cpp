#include "services/data/ops_products.h"

#include "core/utils/barcode_code.h"
#include "core/utils/name_limit.h"
#include "core/utils/permutation.h"
#include "data/database/table_ops.h"
#include "data/database/value_kinds.h"
#include "services/data/ops_categories.h"
#include "services/data/ops_common.h"
#include "services/data/write_refused.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace mervato::dataops {

namespace {
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}
} // namespace

ProductModel productFromRow(const Product& row)
{
    return ProductModel{
        .id = row.id(),
        .name = row.name(),
        .price = row.price(),
        .costPrice = row.costPrice(),
        .stock = row.stock(),
        .category = row.category(),
        .unit = row.unit(),
        // A file written before may hold a barcode with Arabic digits.
        .barcode = barcodes::canonical(row.barcode()),
        .supplierId = row.supplierId(),
        .imageUrl = row.imageUrl(),
        .syncId = row.syncId(),
        .updatedAt = row.updatedAt(),
        .expiryDate = row.expiryDate(),
        .isDeleted = row.isDeleted(),
        .priceWholesale = row.priceWholesale(),
        .priceHalfWholesale = row.priceHalfWholesale(),
        .subUnitName = row.subUnitName(),
        .conversionFactor = row.conversionFactor(),
        .isSubUnit = row.isSubUnit(),
        .subUnitPrice = row.subUnitPrice(),
        .customAlertThreshold = row.customAlertThreshold(),
    };
}

ItemMovementModel movementFromRow(const ItemMovement& row)
{
    return ItemMovementModel{
        .id = row.id(),
        .productId = row.productId(),
        .date = row.date(),
        .type = row.type(),
        .quantity = row.quantity(),
        .price = row.price(),
        .referenceId = row.referenceId(),
        .notes = row.notes(),
        .syncId = row.syncId(),
    };
}

namespace {

// Steps through the live products (of one supplier when given) in table
// order. Each row's fields but its name and barcode go into one model,
// reused from row to row; `row(model, name, barcode, updatedAt)` gets it with
// the name and barcode as the query holds them (UTF-8; a null barcode
// data for NULL) and the row's updated_at, which only orders the list.
template <class Row>
void readProducts(SQLite::Database& db, std::optional<qint64> supplierId, Row&& row)
{
    // The list's rows leave out what no screen shows and no write needs:
    // the sync id (a write keeps the stored one when the model has none) and
    // updated_at (the order of the list).
    // Read in table order and sorted by the caller: a sort inside SQLite
    // would carry every column of every row through its sorter.
    FastQuery query(db,
                    supplierId ? "SELECT id, name, price, cost_price, stock, category, unit, barcode, supplier_id, "
                                 "image_url, updated_at, expiry_date, is_deleted, price_wholesale, "
                                 "price_half_wholesale, sub_unit_name, conversion_factor, is_sub_unit, sub_unit_price, "
                                 "custom_alert_threshold FROM products WHERE is_deleted = 0 AND supplier_id = ?"
                               : "SELECT id, name, price, cost_price, stock, category, unit, barcode, supplier_id, "
                                 "image_url, updated_at, expiry_date, is_deleted, price_wholesale, "
                                 "price_half_wholesale, sub_unit_name, conversion_factor, is_sub_unit, sub_unit_price, "
                                 "custom_alert_threshold FROM products WHERE is_deleted = 0");
    if (supplierId)
        query.bind(1, *supplierId);
    TextPool categories;
    TextPool units;
    std::unordered_map<qint64, QDateTime> expiryDates;
    ProductModel p;
    while (query.step()) {
        p.id = query.integer(0);
        p.price = query.real(2);
        p.costPrice = query.real(3);
        p.stock = query.real(4);
        p.category = query.sharedText(5, categories);
        p.unit = query.optSharedText(6, units);
        p.supplierId = query.optInteger(8);
        p.imageUrl = query.optText(9);
        p.expiryDate.reset();
        if (!query.isNull(11)) {
            // Expiry dates repeat (whole days): each is made once.
            const qint64 seconds = query.integer(11);
            auto it = expiryDates.find(seconds);
            if (it == expiryDates.end())
                it = expiryDates.emplace(seconds, dbvalue::fromEpochSeconds(seconds)).first;
            p.expiryDate = it->second;
        }
        p.isDeleted = query.boolean(12);
        p.priceWholesale = query.real(13);
        p.priceHalfWholesale = query.real(14);
        p.subUnitName = query.optSharedText(15, units);
        p.conversionFactor = query.integer(16);
        p.isSubUnit = query.boolean(17);
        p.subUnitPrice = query.real(18);
        p.customAlertThreshold = query.optReal(19);
        // The name's and barcode's bytes stay valid until the next step.
        const std::optional<qint64> updatedAt = query.optInteger(10);
        const QByteArrayView name = query.bytes(1);
        const QByteArrayView barcode = query.bytes(7);
        row(p, name.isNull() ? "" : name.data(), name.size(), barcode.isNull() ? nullptr : barcode.data(),
            barcode.size(), updatedAt);
    }
}

// The rows of the products table, to make room once.
qsizetype productRows(SQLite::Database& db)
{
    return qsizetype(db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM products")).toLongLong());
}

// Newest updated_at first; rows without one last; equal ones in table order.
// `order` holds each row's updated_at and its place in table order.
void sortForList(std::vector<std::pair<std::optional<qint64>, qsizetype>>& order)
{
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        return a.first.has_value() && *a.first > *b.first;
    });
}

} // namespace

QList<ProductModel> getProducts(SQLite::Database& db, std::optional<qint64> supplierId)
{
    // Each row is written straight into its slot of the list (room for every
    // row made at once: growing 100k models step by step moves them again
    // and again), then the list is put in order in place.
    QList<ProductModel> list;
    std::vector<std::pair<std::optional<qint64>, qsizetype>> order;
    if (!supplierId) {
        // One supplier's few products grow the list as they come: room for
        // the whole catalogue would stay with their list.
        const qsizetype expected = productRows(db);
        list.reserve(expected);
        order.reserve(size_t(expected));
    }
    readProducts(db, supplierId,
                 [&](const ProductModel& values, const char* name, qsizetype nameSize, const char* barcode,
                     qsizetype barcodeSize, std::optional<qint64> updatedAt) {
                     ProductModel& p = list.emplaceBack(values);
                     p.name = QString::fromUtf8(name, nameSize);
                     if (barcode)
                         p.barcode = barcodes::canonical(QString::fromUtf8(barcode, barcodeSize));
                     order.emplace_back(updatedAt, list.size() - 1);
                 });
    sortForList(order);
    // Slot i takes the model read at order[i].
    permuteInPlace(list, order.size(), [&order](size_t i) { return order[i].second; });
    return list;
}

ProductList getProductList(SQLite::Database& db)
{
    ProductList read;
    std::vector<std::pair<std::optional<qint64>, qsizetype>> order;
    const qsizetype expected = productRows(db);
    read.reserve(expected);
    order.reserve(size_t(expected));
    readProducts(db, std::nullopt,
                 [&](const ProductModel& values, const char* name, qsizetype nameSize, const char* barcode,
                     qsizetype barcodeSize, std::optional<qint64> updatedAt) {
                     order.emplace_back(updatedAt, read.size());
                     read.appendUtf8(values, name, nameSize, barcode, barcodeSize);
                 });
    sortForList(order);
    std::vector<qsizetype> places;
    places.reserve(order.size());
    for (const auto& entry : order)
        places.push_back(entry.second);
    order = {};
    read.putInOrder(places);
    return read;
}

std::optional<ProductModel> getProduct(SQLite::Database& db, qint64 id)
{
    const std::optional<Product> row = db::selectOne<Product>(db, QStringLiteral("id = ?"), {idValue(id)});
    if (!row)
        return std::nullopt;
    return productFromRow(*row);
}

QList<ProductModel> getProductsByIds(SQLite::Database& db, const QList<qint64>& ids)
{
    QList<ProductModel> out;
    if (ids.isEmpty())
        return out;
    // The ids go in as one JSON array: SQLite caps the number of bound values.
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    for (const Product& row : db::select<Product>(db, QStringLiteral("id IN (SELECT value FROM json_each(?))"), {json},
                                                  QStringLiteral("id")))
        out << productFromRow(row);
    return out;
}

std::optional<ProductModel> findLiveProductByName(SQLite::Database& db, const QString& name)
{
    const std::optional<Product> row =
        db::selectOne<Product>(db, QStringLiteral("name = ? AND is_deleted = 0"), {name}, QStringLiteral("id ASC"));
    if (!row)
        return std::nullopt;
    return productFromRow(*row);
}

std::optional<ProductModel> findProductByName(SQLite::Database& db, const QString& name)
{
    const std::optional<Product> row =
        db::selectOne<Product>(db, QStringLiteral("name = ?"), {name}, QStringLiteral("is_deleted ASC, id ASC"));
    if (!row)
        return std::nullopt;
    return productFromRow(*row);
}

QString nameToStore(const QString& name, const std::optional<QString>& storedName, const QString& label)
{
    if (storedName && *storedName == name)
        return name;
    if (const std::optional<QString> unusable = names::unusableRefusal(name, label))
        throw WriteRefused(*unusable);
    if (const std::optional<QString> tooLong = names::refusal(name, label))
        throw WriteRefused(*tooLong);
    return name.trimmed();
}

qint64 upsertProduct(SQLite::Database& db, const ProductModel& product, const std::optional<QString>& movementNotes,
                     const std::optional<QString>& movementType, std::optional<qint64> referenceId)
{
    const QDateTime now = nowLocalSeconds();

    // A stored product keeps its sync id when the model carries none (the
    // product lists do not read it): an edit never gives a product a new one.
    std::optional<double> oldStock;
    std::optional<QString> storedSyncId;
    std::optional<QString> storedName;
    std::optional<QString> storedBarcode;
    if (product.id) {
        FastQuery stored(db, "SELECT stock, sync_id, name, barcode FROM products WHERE id = ?");
        stored.bind(1, *product.id);
        if (stored.step()) {
            oldStock = stored.real(0);
            storedSyncId = stored.optText(1);
            storedName = stored.text(2);
            storedBarcode = stored.optText(3);
        }
    }
    const QString name = nameToStore(product.name, storedName, names::kProductLabel);
    const std::optional<QString> barcode = barcodes::canonical(product.barcode);
    // Bounded as a name is; a code stored before the bound and left as it
    // is stays.
    if (barcode && barcode != barcodes::canonical(storedBarcode)
        && names::length(barcode->trimmed()) > names::kMaxLength)
        throw WriteRefused(names::tooLongRefusal(names::kBarcodeLabel));
    const QString category = categoryToStore(product.category);
    const QString syncId = syncIdOrNew(product.syncId && !product.syncId->isEmpty() ? product.syncId : storedSyncId);

    ProductsCompanion row{
        .name = name,
        .price = product.price,
        .costPrice = product.costPrice,
        .stock = product.stock,
        .category = category,
        .unit = product.unit,
        .barcode = barcode,
        .supplierId = product.supplierId,
        .imageUrl = product.imageUrl,
        .syncId = syncId,
        .updatedAt = now,
        .expiryDate = product.expiryDate,
        .priceWholesale = product.priceWholesale,
        .priceHalfWholesale = product.priceHalfWholesale,
        .subUnitName = product.subUnitName,
        .conversionFactor = product.conversionFactor,
        .isSubUnit = product.isSubUnit,
        .subUnitPrice = product.subUnitPrice,
        .customAlertThreshold = product.customAlertThreshold,
    };
    if (product.id)
        row.id = *product.id;
    const qint64 written = db::insertOrUpdate(db, row);
    const qint64 productId = product.id ? *product.id : written;

    if (!oldStock || product.stock != *oldStock) {
        const ItemMovementModel entry{
            .productId = productId,
            .date = now,
            .type = movementType.value_or(oldStock ? movement::kAdjustment : movement::kOpening),
            .quantity = oldStock ? product.stock - *oldStock : product.stock,
            .price = product.costPrice,
            .referenceId = referenceId,
            .notes = movementNotes.value_or(oldStock ? movement::kAdjustmentNotes : movement::kOpeningNotes),
        };
        logItemMovement(db, entry);
    }

    if (!category.isEmpty())
        upsertCategory(db, CategoryModel{.name = category, .type = codes::kCategoryProduct});
    return productId;
}

bool deleteProduct(SQLite::Database& db, qint64 id)
{
    return db::execute(db, QStringLiteral("UPDATE products SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                       {nowLocalSeconds(), idValue(id)})
        > 0;
}

bool changeStock(SQLite::Database& db, qint64 productId, double change, const QString& type,
                 const std::optional<QString>& notes, std::optional<qint64> referenceId, const QDateTime& date)
{
    QVariant cost;
    double stock = 0.0;
    db::forEachRow(db, QStringLiteral("SELECT cost_price, stock FROM products WHERE id = ?"), {idValue(productId)},
                   [&](const SQLite::Statement& st) {
                       cost = st.getColumn(0).getDouble();
                       stock = st.getColumn(1).getDouble();
                   });
    if (!cost.isValid())
        return false;
    if (change == 0.0)
        return true;
    db::checkAmount(QStringLiteral("item_movements"), QStringLiteral("quantity"), change);
    db::checkAmount(QStringLiteral("products"), QStringLiteral("stock"), stock + change);
    db::execute(db, QStringLiteral("UPDATE products SET stock = stock + ?, updated_at = ? WHERE id = ?"),
                {change, nowLocalSeconds(), idValue(productId)});
    logItemMovement(db,
                    ItemMovementModel{
                        .productId = productId,
                        .date = date,
                        .type = type,
                        .quantity = change,
                        .price = cost.toDouble(),
                        .referenceId = referenceId,
                        .notes = notes,
                    });
    return true;
}

qint64 logItemMovement(SQLite::Database& db, const ItemMovementModel& movement)
{
    return db::insert(db,
                      ItemMovementsCompanion{
                          .productId = movement.productId,
                          .date = movement.date,
                          .type = movement.type,
                          .quantity = movement.quantity,
                          .price = movement.price,
                          .referenceId = movement.referenceId,
                          .notes = movement.notes,
                          .syncId = syncIdOrNew(movement.syncId),
                          .updatedAt = nowLocalSeconds(),
                      });
}

QList<ItemMovementModel> getProductMovements(SQLite::Database& db, qint64 productId)
{
    const QList<ItemMovement> rows =
        db::select<ItemMovement>(db, QStringLiteral("product_id = ? AND is_deleted = 0"), {idValue(productId)},
                                 QStringLiteral("date DESC, id DESC"));
    QList<ItemMovementModel> list;
    list.reserve(rows.size());
    for (const ItemMovement& row : rows)
        list.append(movementFromRow(row));
    return list;
}

void deleteItemMovement(SQLite::Database& db, qint64 movementId)
{
    db::execute(db, QStringLiteral("UPDATE item_movements SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                {nowLocalSeconds(), idValue(movementId)});
}

double getExpectedProfit(SQLite::Database& db)
{
    double total = 0.0;
    db::forEachRow(db, QStringLiteral("SELECT price, cost_price, stock FROM products WHERE is_deleted = 0"), {},
                   [&](const SQLite::Statement& st) {
                       total +=
                           (st.getColumn(0).getDouble() - st.getColumn(1).getDouble()) * st.getColumn(2).getDouble();
                   });
    return total;
}

} // namespace mervato::dataops
