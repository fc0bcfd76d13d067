#pragma once
// How many jobs of one kind are running, behind one "busy" flag: the flag
// stays on until the last of several overlapping jobs has ended.
#include <algorithm>

namespace mervato {

class BusyCount {
public:
    bool busy() const { return m_count > 0; }
    // +1 when a job starts, -1 when it ends. True when the flag changed.
    bool adjust(int delta)
    {
        const bool before = busy();
        m_count = std::max(0, m_count + delta);
        return before != busy();
    }

private:
    int m_count = 0;
};

} // namespace mervato
