#pragma once
// The start-up of the app: the registrations made before the first frame, the
// start of one service (waited for as long as it takes, or, when what it
// reads cannot be read, what stands in for it with its protections on), and
// the task that starts the slower services behind the splash.
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "mervato_start.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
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
// The settings and authentication services started (their rows read) and
// registered; used by the start-up and by the restart. Each throws when
// what it reads cannot be read.
QCoro::Task<SettingsService*> startSettingsService();
QCoro::Task<AuthService*> startAuthService();
// What stands in for them, registered for good, when their start failed
// (`why`, which the first screen tells): the settings with every protection
// on (the app lock, the protected actions, privacy mode) and no
// introduction; the authentication signed out, so that the sign-in asks
// the password.
SettingsService* fallbackSettingsService(const QString& why);
AuthService* fallbackAuthService(const QString& why);
// Runs the start-up task once (after the first frame has been drawn).
void runStartupTask();

// Why a start-up step could not read what it reads, in the user's words:
// the cause the system gave (a full disk, a disk error, a file another
// program holds, ...), or what the program found instead of what it reads
// (a table or column missing, a value of another kind). The error's own
// words (SQLite's) go to the log.
QString causeInWords(std::exception_ptr error);

// What the root view says when the database file at `path` could not be
// opened (a file of a newer version, a damaged file, a file of another
// kind): what happened, and that the file was left as it was.
QString databaseFailureMessage(std::exception_ptr error, const QString& path);

namespace startup {

// How long the start-up runs before the splash says the program is still
// starting (a busy or old computer): the program's start counts it from the
// moment its process began (programClock), the restart after a restore
// from its own beginning. Each step is waited for all the same: no session
// runs without what it reads.
inline constexpr std::chrono::milliseconds kPatience = start::kPatience;
// What the splash says then, naming the step `name` it waits for.
QString stillStartingText(const QString& name);

// The program's time, from the moment its process began (before the app
// library was loaded); from the first time it was read when the system does
// not say.
std::chrono::milliseconds programClock();

// Follows one start-up (or the restart after a restore) from its
// beginning to its first screen: the step it waits for, and, once
// `patience` has passed since the beginning, the splash's words that it
// is still starting, naming that step, at once and at each later step.
// One at a time; a new one (or the services no longer ready) ends the
// one before.
class SlowStart : public QObject {
public:
    // Begins following a start-up; `sinceStart` (tests) replaces the
    // start-up's own clock.
    static void begin(std::chrono::milliseconds patience = kPatience, ElapsedClock sinceStart = {});
    // The step now waited for: the splash shows `label` (none: the label
    // stays), or the words that the program is still starting, naming
    // `name`. With no start-up followed, the label shows.
    static void step(const QString& label, const QString& name);
    // The start-up followed, if any.
    static SlowStart* current();

    // Looks at the clock again at once (clockMoved()).
    void checkNow() { check(); }
    // The start-up's time when the splash first said it is still starting;
    // negative while it has not.
    std::chrono::milliseconds saidAt() const { return m_saidAt; }

private:
    SlowStart(std::chrono::milliseconds patience, ElapsedClock sinceStart);
    void enter(const QString& label, const QString& name);
    void check();
    void end();

    std::chrono::milliseconds m_patience;
    ElapsedClock m_sinceStart;
    QElapsedTimer m_started;
    QTimer m_timer;
    QString m_name;
    std::chrono::milliseconds m_stepBegan{0};
    bool m_stepSaid = false;
    std::chrono::milliseconds m_saidAt{-1};
    bool m_ended = false;
};

// The parts of the start-up task that tests replace.
struct Steps {
    std::function<QCoro::Task<>()> waitForDatabase;
    std::function<QCoro::Task<>()> startSettings;
    std::function<QCoro::Task<>()> startAuth;
    std::function<QCoro::Task<>()> startThermal;
    std::function<void()> registerCloudServices;
    std::function<QCoro::Task<>()> runRepairs;
    std::chrono::milliseconds minimumSplash{2000};
    std::chrono::milliseconds patience{kPatience};
    // The start-up's clock (empty: its own, from its beginning): the
    // splash's minimum time counts on it, and its words unless they have a
    // clock of their own.
    ElapsedClock sinceStart;
    // The clock the splash's words count on (empty: sinceStart). The
    // program's is programClock: its splash says it is still starting from
    // the program's fourth second, however long the program took to load
    // the app library before the start-up began.
    ElapsedClock wordsClock;
};

// Settles once `sinceStart` reads `mark` or more (at once when it does): it
// looks again when a timer for what is left fires, and at clockMoved().
QCoro::Task<> waitUntilClockReads(ElapsedClock sinceStart, std::chrono::milliseconds mark);
// Looks at the start-up's clock again at once (a test that moved its
// clock): the splash's words and every wait on the clock.
void clockMoved();

// Steps that do nothing (tests fill in what they need).
Steps defaultSteps();
// The steps the program runs, on the start-up's own clock.
Steps programSteps();
// The same, as the program starts: the splash's words on programClock.
Steps programStartSteps();

// The start-up task: guarded starts, cloud services, repairs, minimum splash
// time; marks the services ready in every case. When the database file
// cannot be opened (AppState::startupFailure is set by waitForDatabase) it
// stops there: nothing else starts on a shop it cannot read.
QCoro::Task<> initBackgroundServices(Steps steps);

// The shell's restart after a restore: disposes every service, registers
// them again (cloud-drive and backup services on first use), starts settings
// and authentication as the start-up does, the thermal receipt service and
// two repairs, and settles once `sinceStart` (empty: its own clock, from
// its beginning) reads `minimumWait`.
QCoro::Task<> rebuildServices(std::chrono::milliseconds minimumWait, ElapsedClock sinceStart = {});

// Starts one service under `label` (the splash's status, or the words
// that the program is still starting once the start-up has run its
// patience) and waits for it as long as it takes. A start that fails (what
// it reads cannot be read) gives what `fallback` makes of the cause
// (causeInWords) instead: it registers (or finds) the instance that stands
// in, and says why.
template <class T>
QCoro::Task<T*> initService(const QString& label, std::function<QCoro::Task<T*>()> start,
                            std::function<T*(const QString& why)> fallback)
{
    SlowStart::step(label, label);
    std::exception_ptr failure;
    T* started = nullptr;
    try {
        QCoro::Task<T*> starting = start();
        started = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return started;
    qCDebug(lcStartup).noquote() << QStringLiteral("ERROR in %1: %2").arg(label, errorText(failure));
    co_return fallback(causeInWords(failure));
}

} // namespace startup
} // namespace mervato
