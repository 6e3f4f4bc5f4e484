// Bounds checks and the format error of the binary readers.
#include "ByteView.h"

#include <bit>
#include <cstring>

namespace pe {

void FormatError(rtl::WideStringView format, std::initializer_list<rtl::FormatArg> args) {
    throw rtl::EFormatError(rtl::Format(format, args));
}

rtl::WideString NameText(std::string_view bytes) {
    rtl::WideString text;
    for (unsigned char c : bytes) text.push_back(static_cast<char16_t>(c));
    return text;
}

void ByteView::Require(uint64_t offset, uint64_t length, rtl::WideStringView what) const {
    if (Contains(offset, length)) return;
    if (offset > size_) {
        FormatError(u"%s (offset 0x%x) lies outside %s (%u bytes)", {what, offset, scope_, size_});
    }
    FormatError(u"%s (offset 0x%x, %u bytes) runs past the end of %s (%u bytes)", {what, offset, length, scope_, size_});
}

rtl::WideString ByteView::Utf16(uint64_t offset, uint64_t count, rtl::WideStringView what) const {
    Require(offset, count > UINT64_MAX / 2 ? UINT64_MAX : 2 * count, what);
    if (count == 0) return {};   // an empty view may have no data at all
    const uint8_t* p = data_ + offset;
    rtl::WideString text(static_cast<size_t>(count), u'\0');
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(text.data(), p, 2 * text.size());
    else
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return text;
}

} // namespace pe
