#pragma once
// Coroutines that must not overlap take turns: each begins once every one
// that asked before it has ended, in the order they asked. A save that
// waits for a file to be read beside the screen thread, for example, then
// merges into what the save before it left, and the two rows reach the
// file in the order the saves were asked.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <utility>

namespace mervato {

class Turns {
public:
    // Held while a turn lasts: when it goes, by whatever road, the next
    // turn begins.
    class Turn {
    public:
        explicit Turn(std::shared_ptr<QPromise<void>> ended)
            : m_ended(std::move(ended))
        {
        }
        Turn(Turn&&) = default;
        Turn& operator=(Turn&&) = default;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn()
        {
            if (m_ended)
                m_ended->finish();
        }

    private:
        std::shared_ptr<QPromise<void>> m_ended;
    };

    // The next turn, once the turns asked for before it have ended.
    QCoro::Task<Turn> take()
    {
        auto ended = std::make_shared<QPromise<void>>();
        ended->start();
        QFuture<void> before = std::exchange(m_last, ended->future());
        Turn turn(std::move(ended));
        co_await before;
        co_return std::move(turn);
    }

    // Whether a turn is held or asked for.
    bool busy() const { return !m_last.isFinished(); }
    // Finished once every turn asked for until now has ended.
    QFuture<void> allEnded() const { return m_last; }

private:
    QFuture<void> m_last = QtFuture::makeReadyFuture();
};

} // namespace mervato
