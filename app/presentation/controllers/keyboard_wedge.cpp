/*
 * Collects key texts in one buffer and times the gaps between them. key() fills or drops the
 * buffer; enter() judges it, then empties it through reset() whatever the outcome.
 */
#include "keyboard_wedge.h"

#include <QElapsedTimer>

namespace mervato {

KeyboardWedge::KeyboardWedge(Clock clock)
    : m_clock(std::move(clock))
{
}

qint64 KeyboardWedge::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

void KeyboardWedge::key(const QString& text)
{
    const qint64 at = now();
    bool printable = !text.isEmpty();
    for (const QChar c : text)
        printable &= c.isPrint();
    if (!printable) {
        reset();
        return;
    }
    // Only a running burst has a gap to measure: reset() leaves m_lastKey at 0.
    if (!m_burst.isEmpty() && at - m_lastKey > kMaxGapMs)
        m_burst.clear();
    m_burst += text;
    m_lastKey = at;
}

std::optional<QString> KeyboardWedge::enter()
{
    const qint64 at = now();
    std::optional<QString> code;
    const QString trimmed = m_burst.trimmed();
    // Length counts after trimming: "12 " leaves 2 characters, so no code.
    if (!m_burst.isEmpty() && at - m_lastKey <= kMaxGapMs && trimmed.size() >= kMinLength)
        code = trimmed;
    reset();
    return code;
}

void KeyboardWedge::reset()
{
    m_burst.clear();
    m_lastKey = 0;
}

} // namespace mervato
