// The shop's logo at the largest size a pick takes (16 MB): the company
// profile saved with it, and the authentication service's start with it
// stored. Beside each whole time, how long the screen thread could not draw:
// the longest gap between two ticks of a 1 ms timer on it while the work
// ran ("longest_stall_ms"; a frame is 16.7 ms). The floors are the same
// work with no logo at all.
#include "platform/key_value_store.h"
#include "services/auth/auth_service.h"
#include "services/auth/logo_file.h"
#include "services/database/database_service.h"
#include "services/settings/database_setting_rows.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace mervato;

namespace {

// A picture of noise as a PNG, as large as a pick takes: it does not
// compress, so its file is about as big as its pixels.
QByteArray largestLogo(quint32 seed)
{
    const int side = 2360; // 3 bytes a pixel: just under 16 MB
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseService> service;
    KeyValueStore store;
    std::shared_ptr<SettingRows> rows;
    QString logos[2];

    Shop()
    {
        service = std::make_unique<DatabaseService>(dir.filePath(QStringLiteral("mervato.db.sqlite")));
        service->ready().waitForFinished();
        store.open(dir.path());
        rows = std::make_shared<DatabaseSettingRows>(service.get());
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        for (int i = 0; i < 2; ++i) {
            logos[i] = dir.filePath(QStringLiteral("logo-%1.png").arg(i));
            QFile file(logos[i]);
            file.open(QIODevice::WriteOnly);
            file.write(largestLogo(quint32(i + 1)));
        }
        std::fprintf(stderr, "logos of %lld and %lld bytes (the bound is %lld)\n",
                     static_cast<long long>(QFileInfo(logos[0]).size()),
                     static_cast<long long>(QFileInfo(logos[1]).size()), static_cast<long long>(logo::kMaxBytes));
    }

    void storeProfile(const QVariantMap& profile)
    {
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson(QJsonDocument::Compact));
        service->db()
            .run([json](SQLite::Database& c) {
                db::execute(c, QStringLiteral("INSERT OR REPLACE INTO system_settings(\"key\", value) VALUES(?, ?)"),
                            {QStringLiteral("company_profile"), json});
            })
            .waitForFinished();
    }
    QVariantMap profileWith(const QString& logo)
    {
        QVariantMap profile = AuthService::initialProfile();
        profile.insert(QStringLiteral("shop_name"), QStringLiteral("بقالة النور"));
        if (!logo.isEmpty()) {
            QFile file(logos[0]);
            file.open(QIODevice::ReadOnly);
            profile.insert(QStringLiteral("logo_path"), logo);
            profile.insert(QStringLiteral("logo_base64"), QString::fromLatin1(file.readAll().toBase64()));
        }
        return profile;
    }
};

std::unique_ptr<Shop> g_shop;
Shop& shop()
{
    if (!g_shop)
        g_shop = std::make_unique<Shop>();
    return *g_shop;
}

// Starts the task `start` gives and runs it to its end on this (the
// screen) thread's event loop; its whole time and the longest gap between
// two ticks of a 1 ms timer meanwhile. (A task runs up to its first wait
// as it is made: it is made once the clock runs.)
struct Timed {
    double totalMs = 0;
    double longestStallMs = 0;
};
template <class Start>
Timed timed(Start start)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    QCoro::waitFor(start());
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - lastTick);
    return {double(end) / 1e6, double(longest) / 1e6};
}

void report(benchmark::State& state, const std::vector<Timed>& runs)
{
    double stallSum = 0;
    double stallMax = 0;
    for (const Timed& t : runs) {
        stallSum += t.longestStallMs;
        stallMax = std::max(stallMax, t.longestStallMs);
    }
    state.counters["longest_stall_ms"] = runs.empty() ? 0 : stallSum / double(runs.size());
    state.counters["worst_stall_ms"] = stallMax;
}

// Saves of the profile, round after round: stored first with `stored` as
// its logo, then the changes `round` gives saved each time.
void profileSaves(benchmark::State& state, const QString& stored, const std::function<QVariantMap(int)>& round)
{
    Shop& s = shop();
    s.storeProfile(s.profileWith(stored));
    AuthService auth(s.rows, &s.store);
    QCoro::waitFor(auth.init());
    std::vector<Timed> runs;
    int turn = 0;
    for (auto _ : state) {
        const QVariantMap changes = round(turn++);
        const Timed t = timed([&] { return auth.updateProfile(changes); });
        state.SetIterationTime(t.totalMs / 1000);
        runs.push_back(t);
    }
    report(state, runs);
}

} // namespace

// "حفظ كافة البيانات" with a new logo of 16 MB each time (two files taken in
// turn, so that each save reads and encodes its logo); the floor saves the
// same profile with no logo.
static void BM_ProfileSaveWithANewLogo(benchmark::State& state)
{
    const bool withLogo = state.range(0) != 0;
    Shop& s = shop();
    profileSaves(state, withLogo ? s.logos[1] : QString(), [&s, withLogo](int turn) {
        return QVariantMap{{QStringLiteral("shop_name"), QStringLiteral("بقالة النور %1").arg(turn)},
                           {QStringLiteral("logo_path"), withLogo ? s.logos[turn % 2] : QString()}};
    });
}
BENCHMARK(BM_ProfileSaveWithANewLogo)
    ->ArgName("logo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// The receipt footer's dialog saving the profile: the stored logo is not
// read again, but the profile that holds its copy is written whole.
static void BM_ProfileSaveKeepingTheLogo(benchmark::State& state)
{
    profileSaves(state, state.range(0) != 0 ? shop().logos[0] : QString(), [](int turn) {
        return QVariantMap{{QStringLiteral("thermal_footer"), QStringLiteral("شكراً %1").arg(turn)}};
    });
}
BENCHMARK(BM_ProfileSaveKeepingTheLogo)
    ->ArgName("logo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// The service's start (init) with the profile stored: its logo in place,
// or (rebuild=1) its file gone, so that the start writes it again from the
// stored copy; the floor holds no logo.
static void BM_StartWithALogo(benchmark::State& state)
{
    Shop& s = shop();
    const bool withLogo = state.range(0) != 0;
    const bool rebuild = state.range(1) != 0;
    const QString missing = s.dir.filePath(QStringLiteral("gone.png"));
    std::vector<Timed> runs;
    for (auto _ : state) {
        s.storeProfile(s.profileWith(!withLogo ? QString() : rebuild ? missing : s.logos[0]));
        AuthService auth(s.rows, &s.store);
        const Timed t = timed([&] { return auth.init(); });
        state.SetIterationTime(t.totalMs / 1000);
        runs.push_back(t);
        const QString path = auth.companyProfile().value(QStringLiteral("logo_path")).toString();
        if (rebuild && path != missing)
            QFile::remove(path);
    }
    report(state, runs);
}
BENCHMARK(BM_StartWithALogo)
    ->ArgNames({"logo", "rebuild"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// The floor of the gaps above: the screen thread idle while two threads
// of the pool make, fill and drop strings of a logo's copy (44 MB) for
// 1.5 s, as the saves and the start do beside it. What the machine's load
// and its memory give the screen thread's timer, with no logo at all.
static void BM_StallBesideBusyThreads(benchmark::State& state)
{
    std::vector<Timed> runs;
    for (auto _ : state) {
        const Timed t = timed([] {
            return []() -> QCoro::Task<> {
                QElapsedTimer running;
                running.start();
                const auto churn = [running] {
                    while (running.elapsed() < 1500) {
                        QString copy(22 * 1024 * 1024, QLatin1Char('A'));
                        benchmark::DoNotOptimize(copy.data());
                    }
                };
                QFuture<void> one = QtConcurrent::run(churn);
                QFuture<void> two = QtConcurrent::run(churn);
                co_await one;
                co_await two;
            }();
        });
        state.SetIterationTime(t.totalMs / 1000);
        runs.push_back(t);
    }
    report(state, runs);
}
BENCHMARK(BM_StallBesideBusyThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

int main(int argc, char** argv)
{
    // The user's folders in a folder of the run's own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        qunsetenv(xdg);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset(); // the service's worker ends while the application object lives
    return 0;
}
