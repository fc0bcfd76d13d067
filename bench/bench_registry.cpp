// Lookups through the service registry happen on every screen build.
#include "core/registry/service_registry.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
class BenchService : public QObject {
    Q_OBJECT
};
} // namespace

static void BM_RegistryFind(benchmark::State& state)
{
    mervato::ServiceRegistry registry;
    // Filled once, before the loop, so the timed part is find() alone, on a registry holding this
    // single service.
    registry.put(std::make_unique<BenchService>());
    // Without DoNotOptimize the unused result would leave the compiler free to drop the lookup.
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.find<BenchService>());
}
BENCHMARK(BM_RegistryFind);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_registry.moc"
