#pragma once
// The whole generated shop the checkout benchmarks run on (sizes of
// ShopFill: 100k products, 10k customers, 5k suppliers, 200k sales of 5 lines,
// 20k purchases, 200k vault entries; MERVATO_BENCH_SMALL=1 makes it ten times
// smaller, MERVATO_BENCH_SHOP_FILE keeps it in that file for later runs), and
// a sale written with plain statements, the yardstick of the recording.
#include "data_generator.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace SQLite {
class Database;
}

namespace benchdata {

ShopFill fullShopSize();
// The same shop, ten times smaller when `small`, whatever the environment.
ShopFill fullShopSize(bool small);

// The path of the shop's file: MERVATO_BENCH_SHOP_FILE when set (made there
// when missing), else a file made in `dir`.
QString fullShopFile(const QTemporaryDir& dir);

// One product of a sold line.
struct BareLine {
    qint64 productId;
    QString name;
    double price;
    double cost;
};

// The rows of a sale of two pieces of each line's product, with plain
// statements: header, lines, relative stock updates with their movements,
// the payment entry (half the total with a customer) and the stored
// balance. Returns the sale's id.
qint64 writeBareSale(SQLite::Database& db, const QList<BareLine>& lines, std::optional<qint64> customer);

} // namespace benchdata
