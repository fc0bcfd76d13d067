// Changes the shop's currency through the program's own key-value store,
// as the settings screen does, one change right after another: the n-th
// change is the symbol "s<n>" with the code "c<n>".
//
//   store_worker <folder> <changes>        makes that many changes, then
//                                          returns from main without waiting
//                                          for them
//   store_worker <folder> forever          changes until it is killed or its
//                                          session ends
//   store_worker <folder> <changes> held   holds the store's writer at its
//                                          first commit, makes that many
//                                          changes (all queued) and waits
//                                          for its session to end
//
// Its session ends as the program's does (SIGTERM, SIGHUP, SIGINT: the
// event loop is left), after which it writes what the store holds queued
// the way the program does on its way out.
//
// It writes "ready" on its standard output once the store is open; forever,
// one "." for each change it hands to the store (each made once the one
// before was answered); held, "queued" once every change is handed in. On
// its way out after a session's end, "commits <n>": how many commits the
// store made.
#include "platform/key_value_store.h"
#include "platform/session_end.h"
#include "services/settings/currency_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace mervato;

namespace {
// The store's writer may still commit after main has returned (the store's
// own end writes what is on its way): what its hook uses outlives main.
std::atomic<int> g_commits = 0;
std::mutex g_holding;
std::condition_variable g_letGo;
bool g_held = false;
bool g_ending = false;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_worker <folder> <changes> [held] | forever\n");
        return 2;
    }
    platform::endOnSessionSignals();
    KeyValueStore& store = KeyValueStore::instance();
    if (!store.open(QString::fromLocal8Bit(argv[1])))
        return 3;
    CurrencyService currency;
    currency.onInit();
    const QByteArray count = argv[2];
    g_held = argc > 3 && QByteArray(argv[3]) == "held";

    // The writer held at its first commit until the event loop is left.
    store.setBeforeCommit([](qsizetype) {
        if (g_commits++ > 0 || !g_held)
            return;
        std::unique_lock lock(g_holding);
        g_letGo.wait(lock, [] { return g_ending; });
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        {
            const std::lock_guard lock(g_holding);
            g_ending = true;
        }
        g_letGo.notify_all();
    });

    std::printf("ready\n");
    std::fflush(stdout);
    int n = 0;
    QTimer turn;
    if (count == "forever") {
        // A change as soon as the one before has been answered.
        QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
            if (store.writing(QLatin1String(CurrencyService::kCodeKey)))
                return;
            ++n;
            currency.updateCurrency(QStringLiteral("s%1").arg(n), QStringLiteral("c%1").arg(n));
            std::printf(".");
            std::fflush(stdout);
        });
        turn.start(0);
    } else {
        for (n = 1; n <= count.toInt(); ++n)
            currency.updateCurrency(QStringLiteral("s%1").arg(n), QStringLiteral("c%1").arg(n));
        if (!g_held)
            return 0;
        std::printf("queued\n");
        std::fflush(stdout);
    }
    const int code = QCoreApplication::exec();
    // The program's own way out: what is queued is written before it ends.
    store.flush();
    std::printf("\ncommits %d\n", g_commits.load());
    std::fflush(stdout);
    return code;
}
