// The program's memory manager for C++ allocations (operator new and delete).
//
// The framework makes very many small blocks: the strings and values of a
// dataset's rows, the nodes of the form model, the items of string lists. The
// system heap searches its free lists on every allocation, and under Wine it
// gives memory back and takes it again as blocks come and go, which costs far
// more than the work the blocks are made for. Blocks up to 64 KB come from
// spans of whole 64 KB chunks instead, each span serving one size class, with
// a free list per class: an allocation pops a block or carves the next one off
// the class's current span, a release pushes it back. Larger blocks are whole
// chunks of their own, and a released one is kept (up to a limit) for the
// next block of about its size: the system gives every new block fresh
// pages, and under Wine the first touch of each page costs more than filling
// it, so the large arrays of a sort or a load would pay for their memory
// anew every time. Only when the system refuses a block does it come from
// the process heap.
//
// A released block is told apart by its chunk: the chunk map holds, for every
// 64 KB of address space that belongs to a span, the span's class; a pointer
// whose chunk is not mapped came from the process heap. Spans are never given
// back, so an entry stays true once made, and the map is read without the
// lock; a large block's first chunk is marked while the manager holds the
// block (in use or kept) and cleared before the block goes back to the
// system, and a block's entry cannot change while it is in use. The memory
// of released blocks is reused by later blocks of the same class.
//
// One spin lock guards the classes' shared lists. The program's main thread
// mostly works from lists of its own that need no lock (see IsOwner).
// Everything here works on the 9x family as well (VirtualAlloc, HeapAlloc,
// an exchange and Sleep).
#include "win/MemoryManager.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr size_t kChunkSize = 64 * 1024;   // the allocation granularity: spans come aligned to it
constexpr size_t kLargest = 64 * 1024;

// Sizes of the classes: steps of 16 bytes up to 256, then four steps per
// doubling, so that a block wastes at most a fifth of itself.
constexpr uint32_t kClassSizes[] = {
    16,   32,   48,   64,    80,    96,    112,   128,   144,   160,   176,   192,   208,   224,   240,   256,
    320,  384,  448,  512,   640,   768,   896,   1024,  1280,  1536,  1792,  2048,  2560,  3072,  3584,  4096,
    5120, 6144, 7168, 8192, 10240, 12288, 14336, 16384, 20480, 24576, 28672, 32768, 40960, 49152, 57344, 65536};
constexpr unsigned kClassCount = sizeof(kClassSizes) / sizeof(kClassSizes[0]);
static_assert(kClassCount < 255 && kClassSizes[kClassCount - 1] == kLargest);
constexpr uint8_t kLargeMark = 255;   // the chunk map's mark of a large block's first chunk

// The class of a size: by 16-byte steps up to 1 KB, by 256-byte steps above.
struct ClassOfSize {
    uint8_t small[1024 / 16 + 1];
    uint8_t large[kLargest / 256 + 1];
    constexpr ClassOfSize() : small{}, large{} {
        unsigned c = 0;
        for (size_t step = 0; step <= 1024 / 16; ++step) {
            while (kClassSizes[c] < step * 16) ++c;
            small[step] = static_cast<uint8_t>(c);
        }
        c = 0;
        for (size_t step = 0; step <= kLargest / 256; ++step) {
            while (kClassSizes[c] < step * 256) ++c;
            large[step] = static_cast<uint8_t>(c);
        }
    }
};
constexpr ClassOfSize kClassOf{};

unsigned ClassOf(size_t size) {
    return size <= 1024 ? kClassOf.small[(size + 15) / 16] : kClassOf.large[(size + 255) / 256];
}

// A span is the memory that one class carves its blocks from: a single chunk
// for small blocks, sixteen blocks' worth for the larger ones.
size_t SpanSize(unsigned sizeClass) {
    const size_t sixteen = size_t{kClassSizes[sizeClass]} * 16;
    return sixteen <= kChunkSize ? kChunkSize : (sixteen + kChunkSize - 1) & ~(kChunkSize - 1);
}

struct FreeBlock {
    FreeBlock* next;
};

// A list of free blocks that knows its last block, so that whole lists are
// handed over in one step.
struct BlockList {
    FreeBlock* first = nullptr;
    FreeBlock* last = nullptr;
    size_t count = 0;

    void Push(FreeBlock* block) {
        block->next = first;
        if (!first) last = block;
        first = block;
        ++count;
    }
    FreeBlock* Pop() {
        FreeBlock* block = first;
        first = block->next;
        // The next block is likely far from this one (lists are refilled in
        // the order blocks were released): start loading it now, so that the
        // next request does not wait for memory.
        if (first) __builtin_prefetch(first, 1);
        else last = nullptr;
        --count;
        return block;
    }
    void Splice(BlockList& other) {   // other's blocks go in front; other ends empty
        if (!other.first) return;
        other.last->next = first;
        if (!first) last = other.last;
        first = other.first;
        count += other.count;
        other = {};
    }
};

struct SizeClass {
    BlockList free;
    char* next;   // the next block never handed out in the current span
    char* end;
};

SizeClass g_classes[kClassCount];
long g_liveBlocks = 0;   // under the lock; the owner thread counts its own below
std::atomic<bool> g_locked{false};

// The chunk map: for every 64 KB of address space that belongs to a span,
// its class plus one; zero elsewhere. The top level is indexed by the bits of
// the address above 32, each entry maps the 65,536 chunks of that 4 GB.
constexpr size_t kTopEntries = sizeof(void*) == 8 ? (size_t{1} << 17) : 1;   // 47-bit user space and more
constexpr size_t kChunksPer4G = size_t{1} << 16;
uint8_t* volatile g_chunkMap[kTopEntries];

// A spin lock: taking it is one exchange and giving it back a plain store,
// where a critical section costs two interlocked calls into the system. A
// thread that finds it taken spins briefly, then gives up its time slice.
void Lock() {
    for (unsigned spins = 0; g_locked.exchange(true, std::memory_order_acquire); ++spins) {
        while (g_locked.load(std::memory_order_relaxed)) {
            if (++spins < 64) YieldProcessor();
            else Sleep(spins < 256 ? 0 : 1);
        }
    }
}

void Unlock() { g_locked.store(false, std::memory_order_release); }

// The class of the span that holds p plus one, or zero when p is not in a span.
unsigned SpanClassOf(const void* p) {
    const uint64_t address = reinterpret_cast<uintptr_t>(p);
    const uint64_t top = address >> 32;
    if (top >= kTopEntries) return 0;
    const uint8_t* map = g_chunkMap[top];
    return map ? map[(address >> 16) & 0xFFFF] : 0;
}

// Sets the chunk map's entries of a span to value; called with the lock held.
// Fails only when a part of the map cannot be made for a non-zero value.
bool MarkSpan(const char* span, size_t size, uint8_t value) {
    for (const char* chunk = span; chunk < span + size; chunk += kChunkSize) {
        const uint64_t address = reinterpret_cast<uintptr_t>(chunk);
        const uint64_t top = address >> 32;
        if (top >= kTopEntries) return value == 0;
        uint8_t* map = g_chunkMap[top];
        if (!map) {
            if (value == 0) continue;
            map = static_cast<uint8_t*>(VirtualAlloc(nullptr, kChunksPer4G, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            if (!map) return false;
            g_chunkMap[top] = map;
        }
        map[(address >> 16) & 0xFFFF] = value;
    }
    return true;
}

// A new span for a class; called with the lock held. False when the system
// has no memory left.
bool AddSpan(unsigned sizeClass) {
    const size_t size = SpanSize(sizeClass);
    char* span = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!span) return false;
    // A span is recorded whole or not at all: a chunk half-recorded would
    // make the heap's blocks look like ours.
    if ((reinterpret_cast<uintptr_t>(span) & (kChunkSize - 1)) != 0 || !MarkSpan(span, size, static_cast<uint8_t>(sizeClass + 1))) {
        MarkSpan(span, size, 0);
        VirtualFree(span, 0, MEM_RELEASE);
        return false;
    }
    SizeClass& c = g_classes[sizeClass];
    c.next = span;
    c.end = span + size;
    return true;
}

// One block of a class off the shared list or the class's span; called with
// the lock held. Null when the system has no memory left.
FreeBlock* TakeShared(unsigned sizeClass) {
    SizeClass& c = g_classes[sizeClass];
    const size_t blockSize = kClassSizes[sizeClass];
    if (c.free.first) return c.free.Pop();
    if (static_cast<size_t>(c.end - c.next) < blockSize && !AddSpan(sizeClass)) return nullptr;
    auto* block = reinterpret_cast<FreeBlock*>(c.next);
    c.next += blockSize;
    return block;
}

// --- large blocks ---------------------------------------------------------------

// A large block starts with its header; the caller's memory follows it, on
// the 16-byte boundary that operator new promises.
struct alignas(16) LargeHeader {
    size_t size;   // of the whole block, header included: a multiple of kChunkSize
    LargeHeader* next;
};
static_assert(sizeof(LargeHeader) == 16);
constexpr size_t kLargeHeader = sizeof(LargeHeader);

// Released large blocks kept for reuse, up to this many bytes in all; one
// beyond goes back to the system. A request takes a kept block only when it
// wastes at most a quarter of it.
constexpr size_t kKeptLargeBytes = 64u << 20;
LargeHeader* g_keptLarge = nullptr;   // under the lock
size_t g_keptLargeBytes = 0;

void* TakeLarge(size_t size) {
    if (size > SIZE_MAX - kLargeHeader - kChunkSize) return nullptr;
    const size_t need = (size + kLargeHeader + kChunkSize - 1) & ~(kChunkSize - 1);
    Lock();
    LargeHeader** best = nullptr;
    for (LargeHeader** link = &g_keptLarge; *link; link = &(*link)->next) {
        const size_t have = (*link)->size;
        if (have >= need && have - need <= have / 4 && (!best || have < (*best)->size)) best = link;
    }
    if (best) {
        LargeHeader* block = *best;
        *best = block->next;
        g_keptLargeBytes -= block->size;
        ++g_liveBlocks;
        Unlock();
        return reinterpret_cast<char*>(block) + kLargeHeader;
    }
    Unlock();
    auto* block = static_cast<LargeHeader*>(VirtualAlloc(nullptr, need, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!block) return nullptr;
    Lock();
    const bool marked = (reinterpret_cast<uintptr_t>(block) & (kChunkSize - 1)) == 0 &&
                        MarkSpan(reinterpret_cast<const char*>(block), kChunkSize, kLargeMark);
    if (marked) ++g_liveBlocks;
    Unlock();
    if (!marked) {
        VirtualFree(block, 0, MEM_RELEASE);
        return nullptr;
    }
    block->size = need;
    return reinterpret_cast<char*>(block) + kLargeHeader;
}

void ReleaseLarge(void* p) {
    auto* block = reinterpret_cast<LargeHeader*>(static_cast<char*>(p) - kLargeHeader);
    Lock();
    --g_liveBlocks;
    if (g_keptLargeBytes + block->size <= kKeptLargeBytes) {
        block->next = g_keptLarge;
        g_keptLarge = block;
        g_keptLargeBytes += block->size;
        Unlock();
        return;
    }
    MarkSpan(reinterpret_cast<const char*>(block), kChunkSize, 0);
    Unlock();
    VirtualFree(block, 0, MEM_RELEASE);
}

// The owner thread, the first that allocates (the program's main thread),
// keeps free lists of its own that it uses without the lock: its blocks come
// from there, and so do the blocks it releases, whichever thread made them.
// An empty list takes the whole shared list at once, or else a batch of new
// blocks; a list that grows past kOwnerListBytes goes to the shared list
// whole, where other threads find it.
constexpr size_t kBatchBytes = 4096;
constexpr size_t kOwnerListBytes = 256 * 1024;
std::atomic<DWORD> g_owner{0};
BlockList g_ownerLists[kClassCount];
std::atomic<long> g_ownerLive{0};   // written by the owner thread only

bool IsOwner() {
    const DWORD self = GetCurrentThreadId();
    DWORD owner = g_owner.load(std::memory_order_relaxed);
    if (owner == self) return true;
    return owner == 0 && g_owner.compare_exchange_strong(owner, self, std::memory_order_relaxed);
}

void CountOwnerBlock(long delta) {
    g_ownerLive.store(g_ownerLive.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

void RefillOwnerList(unsigned sizeClass) {
    BlockList& list = g_ownerLists[sizeClass];
    Lock();
    SizeClass& c = g_classes[sizeClass];
    if (c.free.first) {
        list.Splice(c.free);
    } else {
        const size_t batch = std::max<size_t>(1, kBatchBytes / kClassSizes[sizeClass]);
        for (size_t n = 0; n < batch; ++n) {
            FreeBlock* block = TakeShared(sizeClass);
            if (!block) break;
            list.Push(block);
        }
    }
    Unlock();
}

void* TakeSmall(size_t size) {
    const unsigned sizeClass = ClassOf(size);
    if (IsOwner()) {
        BlockList& list = g_ownerLists[sizeClass];
        if (!list.first) {
            RefillOwnerList(sizeClass);
            if (!list.first) return nullptr;
        }
        CountOwnerBlock(1);
        return list.Pop();
    }
    Lock();
    FreeBlock* block = TakeShared(sizeClass);
    if (block) ++g_liveBlocks;
    Unlock();
    return block;
}

void* Take(size_t size) {
    if (size == 0) size = 1;
    if (size <= kLargest) {
        if (void* block = TakeSmall(size)) return block;
    } else if (void* block = TakeLarge(size)) {
        return block;
    }
    void* block = HeapAlloc(GetProcessHeap(), 0, size);
    if (block) {
        Lock();
        ++g_liveBlocks;
        Unlock();
    }
    return block;
}

void* TakeOrThrow(size_t size) {
    for (;;) {
        if (void* block = Take(size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void Release(void* p) {
    if (!p) return;
    const unsigned spanClass = SpanClassOf(p);
    if (spanClass == kLargeMark) {
        ReleaseLarge(p);
        return;
    }
    if (!spanClass) {
        Lock();
        --g_liveBlocks;
        Unlock();
        HeapFree(GetProcessHeap(), 0, p);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    const unsigned sizeClass = spanClass - 1;
    if (IsOwner()) {
        BlockList& list = g_ownerLists[sizeClass];
        list.Push(block);
        CountOwnerBlock(-1);
        if (list.count * kClassSizes[sizeClass] > kOwnerListBytes) {
            Lock();
            g_classes[sizeClass].free.Splice(list);
            Unlock();
        }
        return;
    }
    Lock();
    g_classes[sizeClass].free.Push(block);
    --g_liveBlocks;
    Unlock();
}

} // namespace

bool win::IsManagedBlock(const void* p) noexcept { return p && SpanClassOf(p) != 0; }
long win::LiveBlockCount() noexcept {
    Lock();
    long count = g_liveBlocks;
    Unlock();
    return count + g_ownerLive.load(std::memory_order_relaxed);
}

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return TakeOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return TakeOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
