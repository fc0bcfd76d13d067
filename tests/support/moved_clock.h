#pragma once
// The start-up's clock as a test moves it: it stands where the test puts
// it, and every wait counted on it (the splash's minimum, a restart's) looks
// at it again at once. It notes each time it was read at.
#include "startup.h"

#include <QList>
#include <chrono>

namespace testsupport {

struct MovedClock {
    std::chrono::milliseconds now{0};
    QList<std::chrono::milliseconds> reads;
    mervato::ElapsedClock clock()
    {
        return [this] {
            reads << now;
            return now;
        };
    }
    void moveTo(std::chrono::milliseconds to)
    {
        now = to;
        mervato::startup::clockMoved();
    }
};

} // namespace testsupport
