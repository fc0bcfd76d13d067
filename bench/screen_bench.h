#pragma once
// What the benchmarks that drive the program's real screens share: the
// shop they open and the median of their rounds.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "root_view_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace benchdata {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The shop's file: MERVATO_BENCH_SHOP_FILE when set, else one in `dir`;
// the benchmarks' generated shop is made there when it is missing
// (MERVATO_BENCH_SMALL=1: ten times smaller).
inline QString screenBenchShop(const QTemporaryDir& dir)
{
    const QString kept = qEnvironmentVariable("MERVATO_BENCH_SHOP_FILE");
    const QString shopPath = kept.isEmpty() ? dir.filePath(QStringLiteral("shop.sqlite")) : kept;
    if (!QFile::exists(shopPath)) {
        const ShopFill size = shopFillFromEnvironment();
        mervato::AppDatabase database(shopPath);
        database.run([size](SQLite::Database& c) { fillShop(c, size); }).waitForFinished();
        database.close().waitForFinished();
    }
    return shopPath;
}

// The program's root view on a copy of the shop at `shopPath` (the file
// itself is never written).
inline testsupport::RootView::Options openingCopyOf(const QString& shopPath)
{
    testsupport::RootView::Options options;
    options.registerFirst = [shopPath](testsupport::RootView& root) {
        const QString target = root.home() + QStringLiteral("/Documents/mervato.db.sqlite");
        QFile::remove(target);
        QFile::copy(shopPath, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    };
    return options;
}

} // namespace benchdata
