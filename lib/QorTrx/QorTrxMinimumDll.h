// Unit QorTrxMinimumDll: the template image every new resource module starts
// from — a minimal 32-bit DLL with two small resources of its own, built from
// tools/minimumdll with the 32-bit MinGW-w64 compiler and embedded at build
// time. It is never run; it only loads as a data file and takes resource
// updates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace QorTrxMinimumDll {

extern const uint8_t MinimumDll[];
extern const size_t MinimumDllSize;

inline std::span<const uint8_t> MinimumDllImage() { return {MinimumDll, MinimumDllSize}; }

inline void Initialize() {}
inline void Finalize() {}

} // namespace QorTrxMinimumDll
