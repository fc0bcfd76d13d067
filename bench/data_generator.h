#pragma once
// Makes shop data of a chosen size for the benchmarks: the same seed always
// gives the same data.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace benchdata {

struct ShopSize {
    int products = 1000;
    int customers = 200;
    int sales = 5000;
    int linesPerSale = 4;
};

class Generator {
public:
    explicit Generator(std::uint64_t seed = 42) : m_state(seed ? seed : 42) {}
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

} // namespace benchdata
