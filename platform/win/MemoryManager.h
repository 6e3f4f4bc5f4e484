// The program's memory manager for C++ allocations: operator new and delete
// are replaced for every program that links this layer (MemoryManager.cpp).
#pragma once

namespace win {

// Whether p is a block of the manager's own spans, rather than of the process
// heap that takes the blocks above its largest class.
bool IsManagedBlock(const void* p) noexcept;

// The number of blocks allocated through operator new and not yet released.
long LiveBlockCount() noexcept;

} // namespace win
