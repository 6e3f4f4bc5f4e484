// Fuzz target: the PO reader. Any input is read or refused with EPoError,
// never worse; what is read writes back to a text that reads to the same
// entries and writes back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PoFile.h"

namespace {

// ISO-8859-1 as the system would convert it; any other code page fails.
bool Latin1(uint32_t codePage, std::string_view bytes, rtl::WideString& out) {
    if (codePage != 28591) return false;
    out.clear();
    for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return true;
}

bool SameEntry(const qortrx::PoEntry& a, const qortrx::PoEntry& b) {
    return a.TranslatorComments == b.TranslatorComments && a.ExtractedComments == b.ExtractedComments &&
           a.References == b.References && a.Flags == b.Flags && a.HasPreviousContext == b.HasPreviousContext &&
           a.PreviousContext == b.PreviousContext && a.HasPreviousId == b.HasPreviousId && a.PreviousId == b.PreviousId &&
           a.HasContext == b.HasContext && a.Context == b.Context && a.Id == b.Id && a.Str == b.Str;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    qortrx::PoFile file;
    try {
        file = qortrx::ParsePo(input, "f.po", &Latin1);
    } catch (const qortrx::EPoError&) {
        return 0;
    }
    int line = 0;
    file.HeaderField("Language", &line);
    // The writer writes UTF-8: only a file read as UTF-8 reads back as written.
    if (qortrx::CodePageOfCharset(file.Charset) != 65001) return 0;
    std::string text = qortrx::WritePo(file);
    qortrx::PoFile again = qortrx::ParsePo(text, "f.po", &Latin1);
    if (again.Entries.size() != file.Entries.size()) __builtin_trap();
    for (size_t i = 0; i < file.Entries.size(); ++i)
        if (!SameEntry(file.Entries[i], again.Entries[i])) __builtin_trap();
    if (qortrx::WritePo(again) != text) __builtin_trap();
    return 0;
}
