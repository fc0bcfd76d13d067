#pragma once
// Tells a barcode reader that works as a keyboard from a person at the
// keyboard: a reader types a whole code in one quick burst and ends it with
// Enter; a person leaves far longer pauses between keys.
#include <QString>
#include <functional>
#include <optional>

namespace mervato {

class KeyboardWedge {
public:
    // Longest pause between two keys of one burst (Enter included).
    static constexpr qint64 kMaxGapMs = 60;
    // Shortest code a burst gives.
    static constexpr int kMinLength = 3;

    // Milliseconds from any fixed start; a steady clock when none is given.
    using Clock = std::function<qint64()>;
    explicit KeyboardWedge(Clock clock = {});

    // One typed key's text. A key after a long pause starts a new burst;
    // text that is not printable (control keys) ends the burst.
    void key(const QString& text);
    // Enter: the code when it ends a burst of at least kMinLength characters,
    // else none. The burst ends either way.
    std::optional<QString> enter();
    void reset();

private:
    qint64 now() const;

    Clock m_clock;
    QString m_burst;
    qint64 m_lastKey = 0;
};

} // namespace mervato
