// A bounded, read-only view of bytes from a file. Every read is checked
// against the end of the view (with offset + length widened to 64 bits) and
// copies with memcpy, so no pointer into the file is ever dereferenced.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>
#include "rtl/SysUtils.h"
#include "Endian.h"

namespace pe {

using Bytes = std::vector<uint8_t>;

// Raises the format error of all binary readers: the message names the field
// and the value that were wrong.
[[noreturn]] void FormatError(rtl::WideStringView format, std::initializer_list<rtl::FormatArg> args = {});

// Section names are up to eight bytes of any value; messages show them as
// Latin-1 so that every byte stays visible.
rtl::WideString NameText(std::string_view bytes);

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    ByteView(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    // What the view holds, for error messages ("the file", "the resource
    // section"); sub-views keep their parent's scope unless given their own.
    ByteView& Scope(const char16_t* scope) {
        scope_ = scope;
        return *this;
    }
    const char16_t* Scope() const { return scope_; }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Whether [offset, offset + length) lies inside the view.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // The sub-view [offset, offset + length); `what` names the field for the
    // error raised when it does not fit.
    ByteView Sub(uint64_t offset, uint64_t length, rtl::WideStringView what) const {
        Require(offset, length, what);
        ByteView sub(data_ + offset, static_cast<size_t>(length));
        sub.scope_ = scope_;
        return sub;
    }
    ByteView From(uint64_t offset, rtl::WideStringView what) const { return Sub(offset, offset <= size_ ? size_ - offset : 0, what); }

    template <typename T>
    T Read(uint64_t offset, rtl::WideStringView what) const {
        static_assert(std::is_trivially_copyable_v<T>);
        Require(offset, sizeof(T), what);
        T value;
        std::memcpy(&value, data_ + offset, sizeof(T));
        return value;
    }
    uint16_t U16(uint64_t offset, rtl::WideStringView what) const { return Read<LittleEndian<uint16_t>>(offset, what); }
    uint32_t U32(uint64_t offset, rtl::WideStringView what) const { return Read<LittleEndian<uint32_t>>(offset, what); }

    // `count` UTF-16LE code units at offset.
    rtl::WideString Utf16(uint64_t offset, uint64_t count, rtl::WideStringView what) const;

    Bytes ToBytes() const { return Bytes(data_, data_ + size_); }

    void Require(uint64_t offset, uint64_t length, rtl::WideStringView what) const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    const char16_t* scope_ = u"the data";
};

inline bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }
inline uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

} // namespace pe
