#pragma once
// Tells a barcode reader that works as a keyboard from a person at the
// keyboard: a reader types a whole code in one quick burst and ends it with
// Enter; a person leaves far longer pauses between keys.
//
// Keys are judged by the time they were typed (the key event's own
// timestamp), never by the time they are handled: a busy screen thread
// handles a reader's keys late, in a clump or with a pause inside, and a
// burst judged by handling time falls apart.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QQuickItem;

namespace mervato {

class KeyboardWedge {
public:
    // Longest pause between two keys of one burst (Enter included).
    static constexpr qint64 kMaxGapMs = 60;

    // One typed key's text, typed at `timestampMs` (any fixed start). A key
    // after a long pause starts a new burst; text that is not printable
    // (control keys) ends the burst.
    void key(const QString& text, qint64 timestampMs);
    // Enter typed at `timestampMs`: the burst's code (trimmed, not empty)
    // when Enter follows its last key within kMaxGapMs, else none (a person
    // pressed Enter). The burst ends either way.
    std::optional<QString> enter(qint64 timestampMs);
    void reset();

private:
    QString m_burst;
    qint64 m_lastKey = 0;
};

// Hands the key presses that reach `item` (the ones no control inside it
// took) to a wedge's owner with their own timestamps: `onKey` for a key
// with text, `onEnter` for Enter, which answers whether it took the Enter
// as the end of a scan (the Enter then goes no further).
class KeyboardWedgeFilter : public QObject {
public:
    using OnKey = std::function<void(const QString& text, qint64 timestampMs)>;
    using OnEnter = std::function<bool(qint64 timestampMs)>;
    KeyboardWedgeFilter(QQuickItem* item, OnKey onKey, OnEnter onEnter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnKey m_onKey;
    OnEnter m_onEnter;
};

} // namespace mervato
