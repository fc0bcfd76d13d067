// The start's reads on a big shop while the start-up's supplier repair runs:
// the data service opened on the shop as the program opens it (its two
// repairs started without waiting), then the start-up's steps that read
// the shop, in their order: the database's opening, the settings, the
// sign-in; and the moment the supplier repair ends. Each step's time is
// printed beside its floor, the same step once the repair has ended (the
// shop as it is, nothing else on the worker), with the load it ran under.
// The first round is the shop's first start (its balances rebuilt and
// written); the later ones are later starts (read, nothing to write).
// Goal: the settings and the sign-in end before the repair does, within a
// few supplier rebuilds of their floors.
//
//   build/bench/start_repair [ROUNDS]      (bench/slow-start.sh runs it on one busy core)
//
// The shop is the benchmarks' generated one (MERVATO_BENCH_SHOP_FILE keeps
// it; it is copied, never written).
#include "core/registry/service_registry.h"
#include "platform/key_value_store.h"
#include "screen_bench.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "startup.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <sched.h>

using namespace mervato;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Round {
    double opened = 0; // the database step's end
    double settings = 0; // the settings step's own time
    double signIn = 0; // the sign-in step's own time
    double repairEnded = 0;
    double settingsAlone = 0; // the floors
    double signInAlone = 0;
};

// Starts the settings and the sign-in once, their times in `settings` and
// `signIn`, and lets them go.
QCoro::Task<> settingsAndSignIn(double& settings, double& signIn)
{
    auto& registry = ServiceRegistry::instance();
    Clock::time_point step = Clock::now();
    QCoro::Task<SettingsService*> starting = startSettingsService();
    co_await std::move(starting);
    settings = msSince(step);
    step = Clock::now();
    QCoro::Task<AuthService*> signingIn = startAuthService();
    co_await std::move(signingIn);
    signIn = msSince(step);
    registry.dispose<AuthService>({}, true);
    registry.dispose<SettingsService>({}, true);
}

QCoro::Task<Round> oneStart(const QString& shop)
{
    Round round;
    auto& registry = ServiceRegistry::instance();
    const Clock::time_point start = Clock::now();
    // As the program registers it: its opening starts the repairs.
    DatabaseService* database = registry.put(std::make_unique<DatabaseService>(shop));
    QFuture<void> opened = database->ready();
    co_await opened;
    round.opened = msSince(start);
    co_await settingsAndSignIn(round.settings, round.signIn);
    // The run the opening started, joined.
    co_await database->fixSupplierBalancesAndDuplicatePurchaseTxs();
    round.repairEnded = msSince(start);
    co_await settingsAndSignIn(round.settingsAlone, round.signInAlone);
    registry.reset();
    co_return round;
}

int cpusAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QGuiApplication app(argc, argv);
    const int rounds = benchdata::roundsArgument(argc, argv, 3);
    QTemporaryDir dir;
    const QString source = benchdata::screenBenchShop(dir);
    const QString shop = dir.filePath(QStringLiteral("mervato.db.sqlite"));
    QFile::copy(source, shop);
    QFile::setPermissions(shop, QFile::ReadOwner | QFile::WriteOwner);
    KeyValueStore::instance().open(dir.path());

    std::vector<double> opened, settings, signIn, repair, settingsAlone, signInAlone;
    for (int i = 0; i <= rounds; ++i) {
        const Round r = QCoro::waitFor(oneStart(shop));
        std::printf("%s: database %.0f ms | settings %.0f ms (alone %.0f) | sign-in %.0f ms (alone %.0f) | "
                    "supplier repair ended at %.0f ms\n",
                    i == 0 ? "first start" : qPrintable(QStringLiteral("start %1").arg(i)), r.opened, r.settings,
                    r.settingsAlone, r.signIn, r.signInAlone, r.repairEnded);
        if (i == 0)
            continue;
        opened.push_back(r.opened);
        settings.push_back(r.settings);
        signIn.push_back(r.signIn);
        repair.push_back(r.repairEnded);
        settingsAlone.push_back(r.settingsAlone);
        signInAlone.push_back(r.signInAlone);
    }
    using benchdata::median;
    const double stepsEnd = median(opened) + median(settings) + median(signIn);
    std::printf("later starts (median of %d), load average %s, on %d CPU(s):\n", rounds,
                qPrintable(benchdata::loadAverage()), cpusAllowed());
    std::printf("  database step %.0f ms\n", median(opened));
    std::printf("  settings %.0f ms beside its floor %.0f ms (the repair ended)\n", median(settings),
                median(settingsAlone));
    std::printf("  sign-in  %.0f ms beside its floor %.0f ms\n", median(signIn), median(signInAlone));
    std::printf("  the three steps ended at %.0f ms, the supplier repair at %.0f ms (goal: the steps first: %s)\n",
                stepsEnd, median(repair), stepsEnd < median(repair) ? "met" : "not met");
    return 0;
}
