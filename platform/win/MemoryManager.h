// The program's memory manager for C++ allocations: operator new and delete
// are replaced for every program that links this layer (MemoryManager.cpp).
#pragma once

namespace win {

// Whether p is a block of the manager's own memory, rather than of the
// process heap, which serves only when the system refuses the manager memory.
bool IsManagedBlock(const void* p) noexcept;

// The number of blocks allocated through operator new and not yet released.
long LiveBlockCount() noexcept;

} // namespace win
