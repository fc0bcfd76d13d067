#pragma once
// Giving the allocator's free memory back to the system. Big lists read and
// then replaced (a product list after a change, a report closed) leave their
// pages with the allocator, which keeps them for later use; the resident
// size then stays near its peak.

#include <functional>

namespace mervato::platform {

// Hands the pages the allocator holds without use back to the system (with
// glibc, malloc_trim); nothing where the allocator cannot.
void releaseFreeMemory();

// What releaseFreeMemory() runs instead (tests); an empty function puts the
// allocator's own back.
void setFreeMemoryRelease(std::function<void()> release);

} // namespace mervato::platform
