#pragma once
// Outcome<T>: what a step came to when its success hands something on:
// done with that value, or failed with the words to show. Which of the two
// it is, is a value of its own (isDone()); no caller tells them apart by
// the words, so a failure may say anything and a value may read like words.
// A step that hands nothing on answers as the user's operations do: nothing
// on success, else the message (std::optional<QString>).
//
//     const Outcome<QString> downloaded = co_await backups.downloadFromDrive(id);
//     if (!downloaded.isDone())
//         co_return downloaded.words();
//     use(downloaded.value());
#include <QString>
#include <cstddef>
#include <utility>
#include <variant>

namespace mervato {

template <class T>
class Outcome {
public:
    // A failure without words: what a step that never answered leaves (a
    // waiting caller needs a result before the answer comes).
    Outcome()
        : m_state(std::in_place_index<1>)
    {
    }
    static Outcome done(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failed(QString words) { return Outcome(std::in_place_index<1>, std::move(words)); }

    bool isDone() const { return m_state.index() == 0; }
    // The value of a done step (only asked of one).
    const T& value() const { return std::get<0>(m_state); }
    // The words of a failure, as they are (empty ones included); empty for
    // a done step.
    QString words() const { return isDone() ? QString() : std::get<1>(m_state); }

private:
    template <std::size_t I, class V>
    Outcome(std::in_place_index_t<I> index, V&& value)
        : m_state(index, std::forward<V>(value))
    {
    }
    std::variant<T, QString> m_state;
};

} // namespace mervato
