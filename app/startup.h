#pragma once
// The start-up of the app: the registrations made before the first frame, the
// guarded start of one service, and the task that starts the slower services
// behind the splash.
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/next_signal.h"
#include "data/database/database_error.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace mervato {

// Registrations made before the first frame, in their fixed order. The
// restart after a restore makes the same ones, with the cloud-drive and
// backup services registered to be made on first use (the start-up task
// makes them at start-up).
enum class CloudServices { AtStartUpTask, OnFirstUse };
void registerStartupServices(CloudServices cloud = CloudServices::AtStartUpTask);
// The start-up task's cloud step: the cloud-drive service, then the backup
// service, made and registered at once.
void registerCloudServices();

class SettingsService;
class AuthService;
// The settings and authentication services started and registered; used by
// the start-up (with a time limit) and by the restart.
QCoro::Task<SettingsService*> startSettingsService();
QCoro::Task<AuthService*> startAuthService();
// Their fallbacks: registered without their start, holding the values at creation.
SettingsService* fallbackSettingsService();
AuthService* fallbackAuthService();
// Runs the start-up task once (after the first frame has been drawn).
void runStartupTask();

// What the root view says when the database file at `path` could not be
// opened (a file of a newer version, a damaged file, a file of another
// kind): what happened, and that the file was left as it was.
QString databaseFailureMessage(std::exception_ptr error, const QString& path);

namespace startup {

// The parts of the start-up task that tests replace.
struct Steps {
    std::function<QCoro::Task<>()> waitForDatabase;
    std::function<QCoro::Task<>()> startSettings;
    std::function<QCoro::Task<>()> startAuth;
    std::function<QCoro::Task<>()> startThermal;
    std::function<void()> registerCloudServices;
    std::function<QCoro::Task<>()> runRepairs;
    std::chrono::milliseconds minimumSplash{2000};
};

// Settles once `minimum` has passed since `started` (at once when it has).
QCoro::Task<> waitUntilElapsed(const QElapsedTimer& started, std::chrono::milliseconds minimum);

// Steps that do nothing (tests fill in what they need).
Steps defaultSteps();
// The steps the program runs.
Steps programSteps();

// The start-up task: guarded starts, cloud services, repairs, minimum splash
// time; marks the services ready in every case. When the database file
// cannot be opened (AppState::startupFailure is set by waitForDatabase) it
// stops there: nothing else starts on a shop it cannot read.
QCoro::Task<> initBackgroundServices(Steps steps);

// The shell's restart after a restore: disposes every service, registers
// them again (cloud-drive and backup services on first use), starts settings
// and authentication (each with its fallback, no time limit), the thermal
// receipt service and two repairs, and settles no sooner than `minimumWait`.
QCoro::Task<> rebuildServices(std::chrono::milliseconds minimumWait);

// Settles once, with the started instance or the start's error.
class StartRace : public QObject {
    Q_OBJECT
public:
    void succeed(QObject* result)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_result = result;
        emit settled();
    }
    void fail(const QString& error)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_failed = true;
        m_error = error;
        emit settled();
    }
    bool isSettled() const { return m_settled; }
    bool failed() const { return m_failed; }
    QObject* result() const { return m_result; }
    QString error() const { return m_error; }

signals:
    void settled();

private:
    bool m_settled = false;
    bool m_failed = false;
    QObject* m_result = nullptr;
    QString m_error;
};

// Starts one service under `label` with a time limit. A start that runs out
// of time or fails leaves the fallback's instance registered (ordinary after
// a time-out, permanent after a failure, unless the type is registered
// already). A late start keeps running; its own registration then finds the
// type registered and changes nothing.
template <class T>
QCoro::Task<T*> initService(const QString& label, std::function<QCoro::Task<T*>()> start, std::function<T*()> fallback,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(4000))
{
    AppState::instance().setLoadingStatus(label);
    auto race = std::make_shared<StartRace>();
    auto runner = [](std::shared_ptr<StartRace> race, std::function<QCoro::Task<T*>()> start) -> QCoro::Task<> {
        try {
            T* result = co_await start();
            race->succeed(result);
        } catch (...) {
            race->fail(errorText(std::current_exception()));
        }
    };
    runner(race, std::move(start));
    if (!race->isSettled()) {
        auto settled = nextSignal(race.get(), &StartRace::settled, limit);
        co_await std::move(settled);
    }

    auto& registry = ServiceRegistry::instance();
    if (race->isSettled() && !race->failed())
        co_return static_cast<T*>(race->result());

    const bool timedOut = !race->isSettled();
    if (timedOut)
        qCDebug(lcStartup).noquote() << QStringLiteral("TIMEOUT: %1 - Bypassing with fallback.").arg(label);
    else
        qCDebug(lcStartup).noquote() << QStringLiteral("ERROR in %1: %2").arg(label, race->error());
    // Once we have given up on it, a late result is ignored.
    race->fail(QString());
    T* instance = fallback();
    if (!registry.isRegistered<T>())
        registry.put(std::unique_ptr<T>(instance), {}, !timedOut);
    co_return registry.find<T>();
}

} // namespace startup
} // namespace mervato
