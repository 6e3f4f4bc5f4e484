// Fuzz target: a resource section on its own, mapped at RVA 0x1000. Whatever
// tree it holds must write back and read back the same.
#include <cstddef>
#include <cstdint>

#include "pe/Resources.h"

namespace {

constexpr uint32_t SectionRva = 0x1000;

pe::ResourceTree ReadSection(pe::ByteView section) {
    auto resolve = [&](uint32_t rva, uint32_t size) -> std::optional<pe::ByteView> {
        if (rva < SectionRva || !section.Contains(rva - SectionRva, size)) return std::nullopt;
        return section.Sub(rva - SectionRva, size, u"resource data");
    };
    return pe::ReadResourceDirectory(section, resolve, section.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pe::ResourceTree tree;
    try {
        tree = ReadSection(pe::ByteView(data, size));
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    pe::Bytes written = pe::WriteResourceSection(tree, SectionRva);
    tree.Sort();
    pe::ResourceTree again = ReadSection(written);
    if (!(again == tree) || pe::WriteResourceSection(again, SectionRva) != written) __builtin_trap();
    return 0;
}
