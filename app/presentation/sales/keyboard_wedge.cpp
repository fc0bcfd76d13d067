#include "keyboard_wedge.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace mervato {

void KeyboardWedge::key(const QString& text, qint64 timestampMs)
{
    bool printable = !text.isEmpty();
    for (const QChar c : text)
        printable &= c.isPrint();
    if (!printable) {
        reset();
        return;
    }
    if (!m_burst.isEmpty() && timestampMs - m_lastKey > kMaxGapMs)
        m_burst.clear();
    m_burst += text;
    m_lastKey = timestampMs;
}

std::optional<QString> KeyboardWedge::enter(qint64 timestampMs)
{
    std::optional<QString> code;
    const QString trimmed = m_burst.trimmed();
    if (!trimmed.isEmpty() && timestampMs - m_lastKey <= kMaxGapMs)
        code = trimmed;
    reset();
    return code;
}

void KeyboardWedge::reset()
{
    m_burst.clear();
    m_lastKey = 0;
}

KeyboardWedgeFilter::KeyboardWedgeFilter(QQuickItem* item, OnKey onKey, OnEnter onEnter)
    : QObject(item) // goes with the item
    , m_onKey(std::move(onKey))
    , m_onEnter(std::move(onEnter))
{
    if (item)
        item->installEventFilter(this);
}

bool KeyboardWedgeFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const qint64 at = qint64(key->timestamp());
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!m_onEnter || !m_onEnter(at))
            return false;
        key->accept();
        return true;
    }
    if (m_onKey && !key->text().isEmpty())
        m_onKey(key->text(), at);
    return false;
}

} // namespace mervato
