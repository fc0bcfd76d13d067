// Changes the shop's currency through the program's own key-value store,
// as the settings screen does, one change right after another: the n-th
// change is the symbol "s<n>" with the code "c<n>".
//
//   store_worker <folder> <changes>   makes that many changes, then returns
//                                     from main without waiting for them
//   store_worker <folder> forever     changes until it is killed
//
// It writes "ready" on its standard output once the store is open, then,
// forever, one "." for each change it hands to the store (each made once
// the one before was answered).
#include "platform/key_value_store.h"
#include "services/currency_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace mervato;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_worker <folder> <changes>|forever\n");
        return 2;
    }
    KeyValueStore& store = KeyValueStore::instance();
    if (!store.open(QString::fromLocal8Bit(argv[1])))
        return 3;
    CurrencyService currency;
    currency.onInit();
    std::printf("ready\n");
    std::fflush(stdout);
    const QByteArray count = argv[2];
    if (count != "forever") {
        for (int n = 1; n <= count.toInt(); ++n)
            currency.updateCurrency(QStringLiteral("s%1").arg(n), QStringLiteral("c%1").arg(n));
        return 0;
    }
    // Forever: a change as soon as the one before has been answered.
    int n = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
        if (store.writing(QLatin1String(CurrencyService::kCodeKey)))
            return;
        ++n;
        currency.updateCurrency(QStringLiteral("s%1").arg(n), QStringLiteral("c%1").arg(n));
        std::printf(".");
        std::fflush(stdout);
    });
    turn.start(0);
    return QCoreApplication::exec();
}
