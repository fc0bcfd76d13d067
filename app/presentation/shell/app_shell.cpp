/*
 * Picks the first screen and the theme from the state of the services, and turns requests from
 * services into signals for the root view. Service creation and disposal, readiness, first-run,
 * login and theme changes all end in update(), which works the state out anew and signals only
 * differences. A restart lowers readiness, awaits the installed rebuild and raises readiness
 * again, so the same update() leads through the splash to the next screen. Opening a page is a
 * signal too, and its receiver may answer with pageFailed() while it is being sent.
 */
#include "app_shell.h"

#include "core/design_system/app_theme.h"
#include "core/design_system/notices.h"
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/key_value_store.h"
#include "presentation/common/page_files.h"
#include "services/auth/auth_service.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace mervato {

AppShell& AppShell::instance()
{
    static AppShell* shell = new AppShell; // lives as long as the process
    return *shell;
}

AppShell* AppShell::create(QQmlEngine*, QJSEngine*)
{
    AppShell* shell = &instance();
    // The QML engine would otherwise own what a singleton factory returns and delete it with
    // itself, while instance() goes on handing out the same pointer.
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

AppShell::AppShell(QObject* parent)
    : QObject(parent)
{
    auto& registry = ServiceRegistry::instance();
    // Covers services created from now on, among them those a rebuild creates; the loop below
    // catches up on the ones already there.
    connect(&registry, &ServiceRegistry::instanceCreated, this, &AppShell::watch);
    // The key is dropped because update() reads the QPointers, which turn null once their service
    // is destroyed.
    connect(&registry, &ServiceRegistry::instanceDisposed, this, [this](const QString&) { update(); });
    connect(&AppState::instance(), &AppState::servicesReadyChanged, this, &AppShell::update);
    connect(&AppState::instance(), &AppState::startupFailureChanged, this, &AppShell::update);
    // Services registered before the shell existed.
    for (const QString& key : registry.registrations())
        if (registry.hasInstanceName(key))
            watch(key);
    update();
}

// The order of the tests is the rule: ready, failed and first run together give "failed", not
// "onboarding". A failed start may have no settings service, which update() passes on as a first
// run, so the failure has to be tested first.
QString AppShell::chooseFirstScreen(bool servicesReady, bool isFirstRun, bool isLoggedIn, bool failed)
{
    if (!servicesReady)
        return QStringLiteral("splash");
    if (failed)
        return QStringLiteral("failed");
    if (isFirstRun)
        return QStringLiteral("onboarding");
    return isLoggedIn ? QStringLiteral("main") : QStringLiteral("login");
}

// Runs once for each instance, since a new instance needs new connections; those of a destroyed
// one end with it. A key without a branch here still leads to update().
void AppShell::watch(const QString& key)
{
    auto& registry = ServiceRegistry::instance();
    if (key == QLatin1String("SettingsService")) {
        m_settings = registry.find<SettingsService>();
        connect(m_settings, &SettingsService::isFirstRunChanged, this, &AppShell::update);
    } else if (key == QLatin1String("AuthService")) {
        m_auth = registry.find<AuthService>();
        connect(m_auth, &AuthService::isLoggedInChanged, this, &AppShell::update);
        connect(m_auth, &AuthService::lockRequested, this, &AppShell::lockRequested);
    } else if (key == QLatin1String("ThemeService")) {
        m_theme = registry.find<ThemeService>();
        connect(m_theme, &ThemeService::darkModeChanged, this, &AppShell::update);
    } else if (key == QLatin1String("PdfService")) {
        auto* pdf = registry.find<PdfService>();
        connect(pdf, &PdfService::previewRequested, this, &AppShell::pdfPreviewRequested);
    } else if (key == QLatin1String("ThermalReceiptService")) {
        auto* thermal = registry.find<ThermalReceiptService>();
        connect(thermal, &ThermalReceiptService::previewRequested, this,
                [this](ThermalReceiptPreview* p) { emit thermalPreviewRequested(p); });
    }
    update();
}

void AppShell::update()
{
    const bool dark = m_theme && m_theme->darkMode();
    if (dark != m_darkMode) {
        m_darkMode = dark;
        emit darkModeChanged();
    }
    // Set on every pass, not just on a change: at construction m_darkMode may already equal the
    // value, and the theme must receive it all the same.
    AppTheme::instance().setDark(dark);

    const auto& state = AppState::instance();
    // A missing settings service counts as a first run and a missing auth service as signed out.
    // With services ready, no failure, first run over and no auth service, the result is "login".
    const QString screen = chooseFirstScreen(state.servicesReady(), !m_settings || m_settings->isFirstRun(),
                                             m_auth && m_auth->isLoggedIn(), !state.startupFailure().isEmpty());
    if (screen != m_firstScreen) {
        // Read before the next line overwrites the old screen. It holds after a restart too, since
        // that passes through the splash again.
        const bool leftTheSplash = m_firstScreen == QLatin1String("splash");
        m_firstScreen = screen;
        emit firstScreenChanged();
        // Choices the key-value store could not read at all, and whatever
        // else the start could not read, are told once a screen the person
        // reads has come.
        if (leftTheSplash) {
            QStringList told = AppState::instance().takeStartupNotices();
            if (const QString lost = KeyValueStore::instance().takeLossNotice(); !lost.isEmpty())
                told.prepend(lost);
            if (!told.isEmpty())
                notices::warning(notices::kWarningTitle, told.join(QStringLiteral("\n\n")),
                                 {{QStringLiteral("duration"), 12000}});
        }
    }
}

bool AppShell::openPage(const QString& viewName, const QVariantMap& properties)
{
    // Only names of our own view files: nothing from outside reaches the URL.
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Za-z]*View$"));
    // "SalesView" fits the pattern, "salesView" and "Sales2View" do not. A fitting name for which
    // pageUrl() gives an empty URL is refused in the same way.
    const QUrl url = valid.match(viewName).hasMatch() ? pageUrl(viewName) : QUrl();
    if (url.isEmpty()) {
        pageFailed(viewName);
        return false;
    }
    // Cleared before the signal, because a directly connected receiver calls pageFailed() during
    // the emit; a flag left from an earlier page would hide the log line for this one.
    m_pageFailed = false;
    emit pageRequested(url.toString(), properties);
    // The root view pushes the page while the request is told (or says it
    // failed): a page not failed is on the stack now.
    if (!m_pageFailed)
        qCDebug(lcUi).noquote() << QStringLiteral("Page shown: %1").arg(viewName);
    return true;
}

void AppShell::pageFailed(const QString& url, const QString& reason)
{
    m_pageFailed = true;
    // Both places are filled by one arg() call, so a "%2" inside the url is not taken for a
    // placeholder. A blank reason leaves out the brackets.
    qCDebug(lcUi).noquote() << QStringLiteral("Page not opened: %1%2")
                                   .arg(url,
                                        reason.trimmed().isEmpty() ? QString()
                                                                   : QStringLiteral(" (%1)").arg(reason.trimmed()));
    notices::error(kPageFailed);
}

void AppShell::quitProgram()
{
    if (quitHandler) {
        quitHandler();
        return;
    }
    // Queued, so that the caller's handler returns before the event loop is told to exit.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void AppShell::restart()
{
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without its
    // task object.
    restartApp();
}

namespace {
AppShell::ServiceRebuild& serviceRebuild()
{
    // Made on first use, so a rebuild can be installed during static initialisation, whatever the
    // order of the files.
    static AppShell::ServiceRebuild rebuild;
    return rebuild;
}
} // namespace

void AppShell::setServiceRebuild(ServiceRebuild rebuild)
{
    serviceRebuild() = std::move(rebuild);
}

QCoro::Task<> AppShell::restartApp(std::chrono::milliseconds minimumWait, ElapsedClock sinceStart)
{
    auto& state = AppState::instance();
    // Pages and dialogs are asked to close before the rebuild disposes the services they may use.
    emit closeAllRequested();
    state.setServicesReady(false);
    m_restarting = true;
    emit restartingChanged();

    if (const ServiceRebuild& rebuild = serviceRebuild()) {
        QCoro::Task<> rebuilt = rebuild(minimumWait, std::move(sinceStart));
        // Suspends without blocking the event loop, so the wait screen can go on painting.
        co_await rebuilt;
    } else {
        qCWarning(lcStartup).noquote() << "No service rebuild is installed";
    }

    // Readiness comes back while restarting is still true, so the next screen is chosen before the
    // wait ends.
    state.setServicesReady(true);
    m_restarting = false;
    emit restartingChanged();
    emit closeAllRequested();
    update();
}

} // namespace mervato
