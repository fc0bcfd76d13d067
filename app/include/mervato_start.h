#pragma once
// What the program and the app library share of a slow start: the clock
// both count it on, from the moment the program's process began (loading
// the libraries before `main`, opening the window, loading the app library
// and making its first view all count), and when and how the splash says
// the program is still starting.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <unistd.h>

namespace mervato::start {

// How long a start runs, on that clock, before the splash says the program
// is still starting.
inline constexpr std::chrono::milliseconds kPatience{4000};

// The words the splash says then, before the step they name.
inline constexpr char16_t kStillStarting[] = u"ما زال البرنامج يبدأ، يرجى الانتظار: ";

// The time since this process began: its start as the system keeps it (in
// clock ticks since boot, /proc/self/stat's 22nd field) against the boot
// clock now. Never less than the real time (the start is kept rounded down
// to a tick). None when the system does not say.
inline std::optional<std::chrono::milliseconds> sinceProcessStart()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "re");
    if (!stat)
        return std::nullopt;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The name (field 2) is in parentheses and may hold spaces: the fields
    // are counted from the last ')', which ends it.
    const char* field = read ? std::strrchr(line, ')') : nullptr;
    if (!field)
        return std::nullopt;
    for (int n = 2; n < 22; ++n) {
        field = std::strchr(field + 1, ' ');
        if (!field)
            return std::nullopt;
    }
    unsigned long long startTicks = 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (std::sscanf(field + 1, "%llu", &startTicks) != 1 || ticksPerSecond <= 0
        || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    const auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)
        - std::chrono::milliseconds(startTicks * 1000 / static_cast<unsigned long long>(ticksPerSecond));
    return std::chrono::duration_cast<std::chrono::milliseconds>(since);
}

} // namespace mervato::start
