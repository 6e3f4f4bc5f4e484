// Fuzz target: version-information blocks. Whatever reads must write back,
// read back the same, and answer the usual queries.
#include <cstddef>
#include <cstdint>

#include "pe/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pe::VersionBlock root;
    try {
        root = pe::ReadVersionInfo(pe::ByteView(data, size));
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    pe::ReadFixedFileInfo(root);
    pe::VersionTranslations(root);
    if (const pe::VersionBlock* b = pe::QueryVersionValue(root, u"\\StringFileInfo\\040904E4\\CompanyName")) b->Text();
    pe::Bytes written;
    try {
        written = pe::WriteVersionInfo(root);
    } catch (const rtl::EFormatError&) {
        return 0;   // a block that grew past 16 bits once aligned
    }
    pe::VersionBlock again = pe::ReadVersionInfo(written);
    if (!(again == root) || pe::WriteVersionInfo(again) != written) __builtin_trap();
    return 0;
}
