#pragma once
// WriteResult<T>: how every write of the data service answers. Exactly one
// of three holds:
//  - done: everything was stored; the value is what the write gives back
//    (the stored model, what the act did; nothing for WriteResult<void>);
//  - refused: the stored data does not allow the write, nothing was stored;
//    the text is the notice the screen shows as it stands;
//  - failed: the write broke (a database error), nothing was stored; the
//    text is the error's own.
// Made by done(...), refused(text) or failed(text), asked with isDone(),
// isRefused() and isFailed(). A write never throws past its result.
//
//     const WriteResult<ExpenseModel> stored = co_await db->recordExpense(expense);
//     if (!stored.isDone())
//         co_return stored.text(); // the refusal's notice or the error's text
#include <QString>
#include <type_traits>
#include <utility>
#include <variant>

namespace mervato {

namespace writeresult {
struct Refused {
    QString text;
};
struct Failed {
    QString text;
};
struct Nothing { };
} // namespace writeresult

template <class T>
class WriteResult {
    using Value = std::conditional_t<std::is_void_v<T>, writeresult::Nothing, T>;

public:
    // A failure without text: what a write that never answered leaves (a
    // waiting caller needs a result before the answer comes).
    WriteResult()
        : m_state(std::in_place_index<2>)
    {
    }

    template <class U = T>
    requires(!std::is_void_v<U>) static WriteResult done(U value)
    {
        return WriteResult(std::in_place_index<0>, std::move(value));
    }
    template <class U = T>
    requires std::is_void_v<U>
    static WriteResult done() { return WriteResult(std::in_place_index<0>, writeresult::Nothing{}); }
    static WriteResult refused(QString notice)
    {
        return WriteResult(std::in_place_index<1>, writeresult::Refused{std::move(notice)});
    }
    static WriteResult failed(QString error)
    {
        return WriteResult(std::in_place_index<2>, writeresult::Failed{std::move(error)});
    }

    bool isDone() const { return m_state.index() == 0; }
    bool isRefused() const { return m_state.index() == 1; }
    bool isFailed() const { return m_state.index() == 2; }

    // The value of a done write (only asked of one).
    template <class U = T>
    requires(!std::is_void_v<U>) const U& value() const { return std::get<0>(m_state); }
    template <class U = T>
    requires(!std::is_void_v<U>) U& value() { return std::get<0>(m_state); }

    // The notice of a refusal; empty otherwise.
    QString refusedText() const { return isRefused() ? std::get<1>(m_state).text : QString(); }
    // The error's text of a failure; empty otherwise.
    QString failedText() const { return isFailed() ? std::get<2>(m_state).text : QString(); }
    // Why nothing was stored: the refusal's notice or the failure's text;
    // empty for a done write.
    QString text() const { return isRefused() ? refusedText() : failedText(); }

private:
    template <std::size_t I, class A>
    WriteResult(std::in_place_index_t<I> index, A&& state)
        : m_state(index, std::forward<A>(state))
    {
    }

    std::variant<Value, writeresult::Refused, writeresult::Failed> m_state;
};

} // namespace mervato
