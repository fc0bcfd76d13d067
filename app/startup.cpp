#include "startup.h"

#include <QElapsedTimer>
#include <QTimer>

namespace mervato {

void registerStartupServices()
{
    // The services register here as they are built.
}

namespace startup {

namespace {
QCoro::Task<> nothingToDo()
{
    co_return;
}
} // namespace

Steps defaultSteps()
{
    Steps steps;
    steps.waitForDatabase = nothingToDo;
    steps.startSettings = nothingToDo;
    steps.startAuth = nothingToDo;
    steps.startThermal = nothingToDo;
    steps.registerCloudServices = [] {};
    steps.runRepairs = nothingToDo;
    return steps;
}

QCoro::Task<> initBackgroundServices(Steps steps)
{
    auto& state = AppState::instance();
    try {
        qDebug().noquote() << "Initializing background services...";
        QElapsedTimer started;
        started.start();

        // A big upgrade of an existing shop's file must not run into the
        // settings' time limit: wait for the database first.
        co_await steps.waitForDatabase();
        co_await steps.startSettings();
        co_await steps.startAuth();
        co_await steps.startThermal();

        state.setLoadingStatus(QStringLiteral("الربط السحابي..."));
        steps.registerCloudServices();
        co_await steps.runRepairs();

        const std::chrono::milliseconds remaining = steps.minimumSplash - std::chrono::milliseconds(started.elapsed());
        if (remaining.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            timer.start(remaining);
            co_await timer;
        }
        qDebug().noquote() << "Background services initialized successfully.";
    } catch (...) {
        qDebug().noquote() << QStringLiteral("CRITICAL INITIALIZATION ERROR: %1").arg(errorText(std::current_exception()));
        qDebug().noquote() << QStringLiteral("Stack Trace: %1").arg(QStringLiteral("(not available)"));
    }
    state.setServicesReady(true);
}

} // namespace startup

void runStartupTask()
{
    startup::initBackgroundServices(startup::defaultSteps());
}

} // namespace mervato
