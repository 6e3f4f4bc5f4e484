// Fuzz target: string-table blocks and text resources.
#include <cstddef>
#include <cstdint>

#include "pe/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pe::ByteView bytes(data, size);
    pe::TextResourceBytes(pe::ReadTextResource(bytes));
    pe::StringBlock block;
    try {
        block = pe::ReadStringBlock(bytes);
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    pe::Bytes written = pe::WriteStringBlock(block);
    // An empty block reads as sixteen empty entries, which take 32 bytes.
    if ((size != 0 && written.size() > size) || pe::ReadStringBlock(written) != block) __builtin_trap();
    return 0;
}
