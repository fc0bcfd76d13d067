#pragma once
// The start-up of the app: the registrations made before the first frame,
// and the task that starts the slower services behind the splash.

namespace mervato {

void registerStartupServices();
void runStartupTask();

} // namespace mervato
