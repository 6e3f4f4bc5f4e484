// Little-endian integer fields for on-disk structures: byte arrays with
// alignment 1, so a structure can be copied from any file offset with memcpy.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pe {

template <typename T>
class LittleEndian {
public:
    LittleEndian() = default;
    LittleEndian(T value) { *this = value; }

    operator T() const {
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes_[i]) << (8 * i));
        return value;
    }
    LittleEndian& operator=(T value) {
        for (size_t i = 0; i < sizeof(T); ++i) bytes_[i] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }

private:
    uint8_t bytes_[sizeof(T)] = {};
};

using le16 = LittleEndian<uint16_t>;
using le32 = LittleEndian<uint32_t>;
using le64 = LittleEndian<uint64_t>;

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32) == 4 && alignof(le32) == 1);
static_assert(sizeof(le64) == 8 && alignof(le64) == 1);
static_assert(std::is_trivially_copyable_v<le32>);

} // namespace pe
