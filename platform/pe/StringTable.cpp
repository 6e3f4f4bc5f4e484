// Reading and writing string-table blocks and text resources.
#include "StringTable.h"

#include "rtl/Format.h"

namespace pe {

StringBlock ReadStringBlock(ByteView bytes, uint32_t number) {
    bytes.Scope(u"the string table block");
    StringBlock block;
    // The system's string loading reads an empty block as sixteen empty entries.
    if (bytes.size() == 0) return block;
    rtl::WideString name = number != 0 ? rtl::Format(u"string table block %u", {number}) : u"string table block";
    uint64_t at = 0;
    for (uint32_t i = 0; i < block.size(); ++i) {
        if (!bytes.Contains(at, 2)) {
            FormatError(u"%s (%u bytes) ends after %u of its 16 entries", {name, bytes.size(), i});
        }
        uint16_t count = bytes.U16(at, u"string count");
        if (!bytes.Contains(at + 2, 2 * uint64_t(count))) {
            if (number != 0) {
                FormatError(u"%s: entry %u (%u characters at offset 0x%x) runs past the end of the block (%u bytes)",
                            {name, i, count, at + 2, bytes.size()});
            }
            FormatError(u"string table entry %u (%u characters at offset 0x%x) runs past the end of the block (%u bytes)",
                        {i, count, at + 2, bytes.size()});
        }
        block[i] = bytes.Utf16(at + 2, count, u"string");
        at += 2 + 2 * uint64_t(count);
    }
    return block;
}

Bytes WriteStringBlock(const StringBlock& block) {
    Bytes out;
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const rtl::WideString& text : block) {
        if (text.size() > 0xFFFF) throw rtl::ERangeError(u"Range check error");
        put16(static_cast<uint16_t>(text.size()));
        for (char16_t c : text) put16(c);
    }
    return out;
}

rtl::WideString ReadTextResource(ByteView bytes) {
    return bytes.Utf16(0, bytes.size() / 2, u"text resource");
}

Bytes TextResourceBytes(rtl::WideStringView text) {
    Bytes out;
    out.reserve(2 * text.size());
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

} // namespace pe
