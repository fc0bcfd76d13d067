/*
 * Holds the start-up values behind one shared object, which C++ reaches through instance() and QML
 * through create(). Each setter ignores an equal value and stores a new one before it emits, so
 * handlers run only on a real change and already read the new value.
 */
#include "app_state.h"

namespace mervato {

AppState& AppState::instance()
{
    static AppState* state = new AppState; // lives as long as the process
    return *state;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*)
{
    AppState* state = &instance();
    // Without this the QML engine could take the singleton for its own and delete it while C++
    // still uses it.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

void AppState::setServicesReady(bool ready)
{
    if (m_servicesReady == ready)
        return;
    m_servicesReady = ready;
    emit servicesReadyChanged();
}

void AppState::setLoadingStatus(const QString& status)
{
    if (m_loadingStatus == status)
        return;
    m_loadingStatus = status;
    emit loadingStatusChanged();
}

void AppState::setStartupFailure(const QString& message)
{
    if (m_startupFailure == message)
        return;
    m_startupFailure = message;
    emit startupFailureChanged();
}

void AppState::setShownScreen(const QString& screen)
{
    if (m_shownScreen == screen)
        return;
    m_shownScreen = screen;
    emit shownScreenChanged();
}

void AppState::setStillStarting(bool still)
{
    if (m_stillStarting == still)
        return;
    m_stillStarting = still;
    emit stillStartingChanged();
}

} // namespace mervato
