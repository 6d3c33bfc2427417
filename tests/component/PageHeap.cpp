#include "component/PageHeap.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace pageheap {
namespace {

struct Block {
    void* address;
    std::size_t size;
    bool freed;
};
// Fixed storage: the allocator must not allocate for its own bookkeeping.
constexpr int kMaxBlocks = 256;
Block g_blocks[kMaxBlocks];
std::atomic<int> g_count{0};
std::atomic<std::size_t> g_guarded{0};

void* Allocate(std::size_t size) {
    if (size != 0 && size == g_guarded.load() && g_count.load() < kMaxBlocks) {
        void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block != nullptr) {
            g_blocks[g_count.fetch_add(1)] = {block, size, false};
            return block;
        }
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void Free(void* p) noexcept {
    if (p == nullptr)
        return;
    for (int i = 0; i < g_count.load(); ++i) {
        if (g_blocks[i].address == p) {
            // Decommitted but kept reserved: the address is never handed out again.
            ::VirtualFree(p, g_blocks[i].size, MEM_DECOMMIT);
            g_blocks[i].freed = true;
            return;
        }
    }
    std::free(p);
}

bool InFreedBlock(ULONG_PTR address) noexcept {
    for (int i = 0; i < g_count.load(); ++i) {
        auto start = reinterpret_cast<ULONG_PTR>(g_blocks[i].address);
        if (g_blocks[i].freed && address >= start && address < start + g_blocks[i].size)
            return true;
    }
    return false;
}

// A use after free ends the program at once with a message, rather than through the
// debugger the system would start for an unhandled fault.
LONG CALLBACK ReportUseAfterFree(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
        InFreedBlock(record->ExceptionInformation[1])) {
        std::fprintf(stderr, "FAILED: an object was used after it was deleted (address %p)\n",
                     reinterpret_cast<void*>(record->ExceptionInformation[1]));
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void Guard(std::size_t size) noexcept {
    static PVOID handler = ::AddVectoredExceptionHandler(1, ReportUseAfterFree);
    (void)handler;
    g_guarded = size;
}

BlockState StateOf(const void* p) noexcept {
    for (int i = 0; i < g_count.load(); ++i)
        if (g_blocks[i].address == p)
            return g_blocks[i].freed ? BlockState::Freed : BlockState::Live;
    return BlockState::NotGuarded;
}

} // namespace pageheap

// The replaceable allocation functions of this test program.
void* operator new(std::size_t size) { return pageheap::Allocate(size); }
void* operator new[](std::size_t size) { return pageheap::Allocate(size); }
void operator delete(void* p) noexcept { pageheap::Free(p); }
void operator delete[](void* p) noexcept { pageheap::Free(p); }
void operator delete(void* p, std::size_t) noexcept { pageheap::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { pageheap::Free(p); }
