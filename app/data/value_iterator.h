#pragma once
// Walks a list that makes its items on demand (at(i) returns a value of its
// own, not a reference into the list), as a range-for and the algorithms of
// the standard library read an input range.
#include <QtGlobal>
#include <cstddef>
#include <iterator>

namespace mervato {

template <class List, class T>
class ValueIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    ValueIterator() = default;
    ValueIterator(const List* list, qsizetype at)
        : m_list(list)
        , m_at(at)
    {
    }
    T operator*() const { return m_list->at(m_at); }
    ValueIterator& operator++()
    {
        ++m_at;
        return *this;
    }
    ValueIterator operator++(int)
    {
        ValueIterator was = *this;
        ++m_at;
        return was;
    }
    bool operator==(const ValueIterator& other) const { return m_at == other.m_at; }
    // The place of the item in the list.
    qsizetype position() const { return m_at; }

private:
    const List* m_list = nullptr;
    qsizetype m_at = 0;
};

} // namespace mervato
