// Fuzz target: a resource section on its own, mapped at RVA 0x1000. Whatever
// tree it holds must write back and read back the same.
#include <cstddef>
#include <cstdint>

#include "ResourceSection.h"
#include "pe/Resources.h"

using fuzz::ReadSection;
using fuzz::SectionRva;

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
