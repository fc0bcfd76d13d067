#pragma once
// co_await nextSignal(sender, &Sender::signal[, timeout]): waits for the next
// emission of a signal and resumes the coroutine exactly once.
//
// The wait resumes through a queued call, after the emitter has returned.
// Awaiting the signal through QCoro's own awaiter is not safe when the
// signal can come twice (or come as its time-out runs out) before the
// queued call is delivered: Qt delivers a call that was queued before the
// disconnect, and the second one resumed a frame already gone. Here every
// queued call first checks a state shared with the waiter, and only the
// first one resumes it; later ones find the state done (or freed) and do
// nothing.
//
// The result: std::nullopt when the time ran out or the sender is gone
// (already, or destroyed while the wait runs: the waiter then resumes on the
// next turn of the event loop, once whatever destroyed the sender has
// finished, so that a detached coroutine ends rather than being left
// suspended for good); else the signal's argument (one), a tuple of them
// (several), or an empty tuple (none). A waiter therefore checks, after the
// wait, that what it uses is still there.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace mervato {

namespace detail {
template <class... Args>
struct SignalValue {
    using type = std::tuple<std::decay_t<Args>...>;
    template <class... A>
    static type make(A&&... args)
    {
        return type(std::forward<A>(args)...);
    }
};
template <class Arg>
struct SignalValue<Arg> {
    using type = std::decay_t<Arg>;
    template <class A>
    static type make(A&& arg)
    {
        return type(std::forward<A>(arg));
    }
};
} // namespace detail

template <class Sender, class... Args>
class NextSignal {
public:
    using Value = typename detail::SignalValue<Args...>::type;

    NextSignal(Sender* sender, void (Sender::*signal)(Args...), std::chrono::milliseconds timeout)
        : m_state(std::make_shared<State>())
        , m_sender(sender)
        , m_signal(signal)
        , m_timeout(timeout)
    {
    }
    NextSignal(const NextSignal&) = delete;
    NextSignal& operator=(const NextSignal&) = delete;
    NextSignal(NextSignal&&) noexcept = default;
    NextSignal& operator=(NextSignal&&) noexcept = default;
    ~NextSignal()
    {
        // The waiter is gone: nothing may resume it any more.
        if (m_state) {
            m_state->done = true;
            QObject::disconnect(m_state->connection);
            QObject::disconnect(m_state->senderGone);
        }
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_state->waiter = waiter;
        const std::weak_ptr<State> weak = m_state;
        m_state->connection = QObject::connect(
            m_sender.data(), m_signal, m_sender.data(),
            [weak](const std::decay_t<Args>&... args) {
                if (const std::shared_ptr<State> state = weak.lock(); state && !state->done) {
                    state->value.emplace(detail::SignalValue<Args...>::make(args...));
                    finish(state);
                }
            },
            Qt::QueuedConnection);
        // Resumed from the event loop rather than from inside the sender's
        // destructor, where its owner is still being torn down.
        m_state->senderGone = QObject::connect(m_sender.data(), &QObject::destroyed, [weak] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (const std::shared_ptr<State> state = weak.lock(); state && !state->done)
                        finish(state);
                },
                Qt::QueuedConnection);
        });
        if (m_timeout.count() >= 0) {
            m_state->timer = std::make_unique<QTimer>();
            m_state->timer->setSingleShot(true);
            QObject::connect(m_state->timer.get(), &QTimer::timeout, m_state->timer.get(), [weak] {
                if (const std::shared_ptr<State> state = weak.lock(); state && !state->done)
                    finish(state);
            });
            m_state->timer->start(m_timeout);
        }
    }

    std::optional<Value> await_resume() { return m_state ? std::move(m_state->value) : std::nullopt; }

private:
    struct State {
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        // The state may go from inside the timer's own signal.
        ~State()
        {
            if (timer)
                timer.release()->deleteLater();
        }
        std::coroutine_handle<> waiter;
        bool done = false;
        QMetaObject::Connection connection;
        QMetaObject::Connection senderGone;
        std::unique_ptr<QTimer> timer;
        std::optional<Value> value;
    };

    // Resumes the waiter once. `state` is held here while the waiter runs,
    // whatever it destroys meanwhile.
    static void finish(const std::shared_ptr<State>& state)
    {
        state->done = true;
        QObject::disconnect(state->connection);
        QObject::disconnect(state->senderGone);
        if (state->timer)
            state->timer->stop();
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
    QPointer<Sender> m_sender;
    void (Sender::*m_signal)(Args...);
    std::chrono::milliseconds m_timeout;
};

template <class Sender, class... Args>
NextSignal<Sender, Args...> nextSignal(Sender* sender, void (Sender::*signal)(Args...),
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    return NextSignal<Sender, Args...>(sender, signal, timeout);
}

} // namespace mervato
