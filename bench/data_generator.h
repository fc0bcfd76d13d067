#pragma once
// Makes shop data of a chosen size for the benchmarks: the same seed always
// gives the same data.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace SQLite {
class Database;
}

namespace benchdata {

struct ShopSize {
    int products = 1000;
    int customers = 200;
    int sales = 5000;
    int linesPerSale = 4;
};

class Generator {
public:
    explicit Generator(std::uint64_t seed = 42)
        : m_state(seed ? seed : 42)
    {
    }
    std::uint64_t next();
    // Uniform in [lo, hi].
    int between(int lo, int hi);
    double price(double lo, double hi);
    // Arabic-looking product names, unique per index.
    QString productName(int index);
    QString barcode(int index);

private:
    std::uint64_t m_state;
};

// A whole shop for the data-service benchmarks. Person 1 is the busy
// customer: `busyCustomerSales` of the sales are his, each partly paid with
// its "sale" vault entry.
struct ShopFill {
    int products = 100000;
    int customers = 5000;
    int suppliers = 5000;
    int sales = 200000;
    int linesPerSale = 5;
    int purchases = 20000;
    int linesPerPurchase = 5;
    int vaultEntries = 200000;
    int busyCustomerSales = 10000;
};
// The default shop, ten times smaller with MERVATO_BENCH_SMALL=1 in the
// environment.
ShopFill shopFillFromEnvironment();
// Writes the shop into an open, empty database with bulk statements in one
// transaction (people, products, sales with lines, purchases with lines,
// vault entries). The same seed gives the same shop.
void fillShop(SQLite::Database& db, const ShopFill& size, std::uint64_t seed = 42);

} // namespace benchdata
