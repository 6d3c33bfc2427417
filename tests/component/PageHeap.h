// A page heap for one size of block, as the platform's debugging heap offers it: while a size
// is guarded, each block of exactly that size gets pages of its own, and freeing it makes
// those pages inaccessible. Any use of the object after it was deleted then faults at once,
// instead of quietly reading what the memory still holds.
#pragma once

#include <cstddef>

namespace pageheap {

// Guards blocks of `size` bytes allocated from now on (0 guards none).
void Guard(std::size_t size) noexcept;
enum class BlockState { NotGuarded, Live, Freed };
BlockState StateOf(const void* p) noexcept;

} // namespace pageheap
