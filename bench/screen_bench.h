#pragma once
// What the benchmarks that drive the program's real screens share: the
// shop they open and the median of their rounds.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "process_figures.h"
#include "root_view_fixture.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <unistd.h>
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

// Runs the event loop until done() holds, checking it at least every
// millisecond (the loop never sleeps past an event, as QTest's waits do).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Before the application is made: the user's folders of a test, and the
// software renderer the figures are taken with (MERVATO_BENCH_RENDERER=gl:
// Qt Quick's default one, on the platform the environment names).
inline void prepareScreenBench()
{
    testsupport::isolateUserFolders();
    if (qEnvironmentVariable("MERVATO_BENCH_RENDERER") == QLatin1String("gl"))
        qunsetenv("QT_QUICK_BACKEND");
    else
        qputenv("QT_QUICK_BACKEND", "software");
}

// The memory the process holds (resident), in MB, as the system sees it:
// what the allocator keeps after it was freed counts.
inline double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The rounds asked for on the command line (its first argument), at least 1.
inline int roundsArgument(int argc, char** argv, int fallback)
{
    return argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : fallback;
}

} // namespace benchdata
