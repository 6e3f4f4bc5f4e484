// The memory manager behind operator new and delete: sizes across its
// classes, reuse of released blocks, large blocks kept for reuse, the
// new-handler contract, and threads that allocate and release at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "win/MemoryManager.h"

namespace {

TEST(MemoryManager, BlocksOfEverySizeAreAlignedWritableAndDistinct) {
    // Sizes at and around the class boundaries, and past the largest class.
    const size_t sizes[] = {0, 1, 15, 16, 17, 255, 256, 257, 1023, 1024, 1025, 4095, 4096, 4097,
                            40000, 65535, 65536, 65537, 1 << 20};
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(::operator new(size));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
            EXPECT_TRUE(win::IsManagedBlock(p)) << size;
            std::memset(p, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.emplace_back(p, size);
        }
    }
    // No block overlaps another: each still holds its own fill.
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [p, size] = blocks[i];
        for (size_t k = 0; k < size; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(i & 0xFF)) << "block " << i;
    }
    const long live = win::LiveBlockCount();
    for (auto [p, size] : blocks) ::operator delete(p);
    EXPECT_EQ(win::LiveBlockCount(), live - static_cast<long>(blocks.size()));
}

TEST(MemoryManager, ReleasedBlocksAreReusedBySameClass) {
    // A loop that allocates and releases must not grow: the released block
    // comes back for the next allocation of its class.
    void* first = ::operator new(100);
    ::operator delete(first);
    void* again = ::operator new(112);   // the same class of 112 bytes
    EXPECT_EQ(again, first);
    ::operator delete(again);

    std::vector<void*> round1, round2;
    for (int i = 0; i < 5000; ++i) round1.push_back(::operator new(40));
    for (void* p : round1) ::operator delete(p);
    for (int i = 0; i < 5000; ++i) round2.push_back(::operator new(40));
    std::sort(round1.begin(), round1.end());
    std::vector<void*> sorted2 = round2;
    std::sort(sorted2.begin(), sorted2.end());
    EXPECT_EQ(round1, sorted2);
    for (void* p : round2) ::operator delete(p);
}

TEST(MemoryManager, NullAndContainersWork) {
    ::operator delete(nullptr);
    delete[] static_cast<char*>(nullptr);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 20000; ++i) texts.emplace_back(static_cast<size_t>(i % 300), static_cast<char16_t>(u'a' + i % 26));
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(texts[i].size(), static_cast<size_t>(i % 300));
    auto owned = std::make_unique<int[]>(100000);
    owned[99999] = 7;
    EXPECT_TRUE(win::IsManagedBlock(owned.get()));
    void* heap = HeapAlloc(GetProcessHeap(), 0, 64);
    EXPECT_FALSE(win::IsManagedBlock(heap));
    HeapFree(GetProcessHeap(), 0, heap);
}

// A released large block serves the next request of about its size, so the
// large arrays of repeated work do not take fresh memory each time; a much
// smaller request does not take it, and the block is whole again when it
// comes back.
TEST(MemoryManager, ReleasedLargeBlocksServeRequestsOfAboutTheirSize) {
    auto* big = static_cast<unsigned char*>(::operator new(720000));
    std::memset(big, 0x5A, 720000);
    ::operator delete(big);
    auto* again = static_cast<unsigned char*>(::operator new(700000));
    EXPECT_EQ(again, big);
    std::memset(again, 0xA5, 700000);
    const long live = win::LiveBlockCount();
    ::operator delete(again);
    EXPECT_EQ(win::LiveBlockCount(), live - 1);
    void* small = ::operator new(100000);   // would waste most of the kept block
    EXPECT_NE(small, static_cast<void*>(big));
    void* third = ::operator new(710000);
    EXPECT_EQ(third, static_cast<void*>(big));
    ::operator delete(small);
    ::operator delete(third);

    // Far more released than is kept: every block is still usable and apart.
    std::vector<unsigned char*> many;
    for (int i = 0; i < 40; ++i) many.push_back(static_cast<unsigned char*>(::operator new(3u << 20)));
    for (size_t i = 0; i < many.size(); ++i) std::memset(many[i], static_cast<int>(i), 3u << 20);
    for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i][(3u << 20) - 1], static_cast<unsigned char>(i));
    for (unsigned char* p : many) ::operator delete(p);
    for (int i = 0; i < 40; ++i) many[static_cast<size_t>(i)] = static_cast<unsigned char*>(::operator new(3u << 20));
    for (unsigned char* p : many) EXPECT_TRUE(win::IsManagedBlock(p));
    for (unsigned char* p : many) ::operator delete(p);
}

// Blocks that the main thread releases in bulk go back where other threads
// find them: a worker's allocations of that size reuse them.
TEST(MemoryManager, BlocksReleasedInBulkByTheMainThreadServeOtherThreads) {
    constexpr size_t kSize = 200, kCount = 20000;   // well past what the main thread keeps for itself
    std::vector<void*> mine;
    for (size_t i = 0; i < kCount; ++i) mine.push_back(::operator new(kSize));
    for (void* p : mine) ::operator delete(p);
    std::sort(mine.begin(), mine.end());

    struct Work {
        std::vector<void*> blocks;
    } work;
    HANDLE thread = CreateThread(nullptr, 0, [](void* arg) -> DWORD {
        auto* w = static_cast<Work*>(arg);
        for (size_t i = 0; i < kCount / 4; ++i) w->blocks.push_back(::operator new(kSize));
        return 0;
    }, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    size_t reused = 0;
    for (void* p : work.blocks) reused += std::binary_search(mine.begin(), mine.end(), p) ? 1 : 0;
    EXPECT_EQ(reused, work.blocks.size());
    for (void* p : work.blocks) ::operator delete(p);
}

std::atomic<int> g_handlerCalls{0};

TEST(MemoryManager, ImpossibleSizeCallsTheNewHandlerThenThrows) {
    g_handlerCalls = 0;
    std::set_new_handler([] {
        ++g_handlerCalls;
        std::set_new_handler(nullptr);   // the next failure throws
    });
    const size_t impossible = SIZE_MAX / 2;
    EXPECT_THROW((void)::operator new(impossible), std::bad_alloc);
    EXPECT_EQ(g_handlerCalls.load(), 1);
    EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
}

TEST(MemoryManager, ThreadsAllocatingAndReleasingTogetherKeepTheirBlocks) {
    // Each thread keeps a window of blocks filled with its own pattern and
    // releases them out of order; blocks also cross threads through a shared
    // slot, so one thread releases what another allocated.
    constexpr int kThreads = 4;
    std::atomic<void*> handOver{nullptr};
    std::atomic<int> corrupted{0};
    auto work = [&](int id) {
        uint32_t seed = 1234u + static_cast<uint32_t>(id);
        std::vector<std::pair<unsigned char*, size_t>> live;
        for (int i = 0; i < 30000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            size_t size = (seed >> 8) % (i % 50 == 0 ? 70000 : 600);
            auto* p = static_cast<unsigned char*>(::operator new(size));
            std::memset(p, id + 1, size);
            live.emplace_back(p, size);
            if (live.size() > 64) {
                size_t victim = (seed >> 4) % live.size();
                auto [q, qsize] = live[victim];
                for (size_t k = 0; k < qsize; ++k)
                    if (q[k] != id + 1) {
                        ++corrupted;
                        break;
                    }
                live[victim] = live.back();
                live.pop_back();
                if (void* other = handOver.exchange(q)) ::operator delete(other);
            }
        }
        for (auto [p, size] : live) ::operator delete(p);
    };
    struct Start {
        decltype(work)* body;
        int id;
    } starts[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        starts[t] = {&work, t};
        threads[t] = CreateThread(nullptr, 0, [](void* arg) -> DWORD {
            auto* start = static_cast<Start*>(arg);
            (*start->body)(start->id);
            return 0;
        }, &starts[t], 0, nullptr);
        ASSERT_NE(threads[t], nullptr);
    }
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    ::operator delete(handOver.exchange(nullptr));
    EXPECT_EQ(corrupted.load(), 0);
}

} // namespace
