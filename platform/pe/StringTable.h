// String-table blocks (RT_STRING) and text resources.
//
// Block n (its resource name is the integer n >= 1) holds the strings with
// ids (n-1)*16 to (n-1)*16+15, each stored as a 16-bit count followed by that
// many UTF-16LE characters; a count of 0 is an empty entry.
#pragma once
#include <array>
#include <cstdint>
#include "ByteView.h"

namespace pe {

using StringBlock = std::array<rtl::WideString, 16>;

inline uint32_t StringBlockOf(uint32_t id) { return id / 16 + 1; }
inline uint32_t StringIdOf(uint32_t block, uint32_t index) { return (block - 1) * 16 + index; }

// Reads the 16 entries; bytes after the last entry are ignored, and an empty
// block holds 16 empty entries. A block that ends inside its entries raises
// EFormatError, naming the block when its number is given.
StringBlock ReadStringBlock(ByteView bytes, uint32_t number = 0);

// The bytes of a block. A text longer than 65,535 characters raises
// ERangeError.
Bytes WriteStringBlock(const StringBlock& block);

// An RCDATA resource read as text: its bytes as UTF-16LE, size div 2
// characters, no terminator.
rtl::WideString ReadTextResource(ByteView bytes);
Bytes TextResourceBytes(rtl::WideStringView text);

} // namespace pe
