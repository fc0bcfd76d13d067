#pragma once
// The program's two kinds of clock, as a class that reads the time keeps
// them: the local time now (WallClock), and the time passed since some
// beginning (ElapsedClock), for waits that must not follow the wall
// clock's jumps. A class reads the system's own unless a test sets another
// through its setClock.
#include <QDateTime>
#include <chrono>
#include <functional>

namespace mervato {

// The local time now.
using WallClock = std::function<QDateTime()>;
// The time passed since a beginning the clock keeps.
using ElapsedClock = std::function<std::chrono::milliseconds()>;

// The system's local time now, the WallClock every class starts with.
inline QDateTime systemNow()
{
    return QDateTime::currentDateTime();
}

// clock() when set, else the system's local time now.
inline QDateTime nowBy(const WallClock& clock)
{
    return clock ? clock() : systemNow();
}

// The time the system's steady clock has counted, the ElapsedClock of
// waits that count from a moment of their own.
inline std::chrono::milliseconds steadyElapsed()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace mervato
