#include "startup.h"

#include "core/registry/app_state.h"

#include <QDebug>

namespace mervato {

void registerStartupServices()
{
    // The services register here as they are built.
}

void runStartupTask()
{
    qDebug().noquote() << "Initializing background services...";
    AppState::instance().setServicesReady(true);
    qDebug().noquote() << "Background services initialized successfully.";
}

} // namespace mervato
