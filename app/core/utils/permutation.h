#pragma once
// Putting a list in another order without a second copy of it.
#include <cstddef>
#include <utility>
#include <vector>

namespace mervato {

// Puts `items` (count of them) in the order `from` gives: afterwards slot i
// holds the item that stood at from(i). `from` is a permutation of
// 0..count-1. Each cycle of it is followed once: every item moves a single
// time, and one at a time is held aside.
template <class Items, class From>
void permuteInPlace(Items& items, size_t count, From from)
{
    using Index = decltype(items.size());
    std::vector<bool> placed(count, false);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start] || size_t(from(start)) == start) {
            placed[start] = true;
            continue;
        }
        auto held = std::move(items[Index(start)]);
        size_t slot = start;
        while (true) {
            placed[slot] = true;
            const size_t next = size_t(from(slot));
            if (next == start) {
                items[Index(slot)] = std::move(held);
                break;
            }
            items[Index(slot)] = std::move(items[Index(next)]);
            slot = next;
        }
    }
}

} // namespace mervato
