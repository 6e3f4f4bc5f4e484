// Fuzz target: the PE image reader, its resource tree and section text. An
// image whose resources read must rebuild (or be refused with a format
// error), and the rebuilt image must read back to the same resources.
#include <cstddef>
#include <cstdint>

#include "pe/Image.h"
#include "pe/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pe::ByteView file(data, size);
    pe::Image image;
    pe::ResourceTree tree;
    try {
        image = pe::ReadImage(file);
        for (const pe::Section& s : image.Sections) {
            try {
                pe::ReadSectionText(file, s);
            } catch (const rtl::EFormatError&) {
            }
        }
        tree = pe::ReadResources(file, image);
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    if (image.Directory(pe::ResourceDirectory).VirtualAddress == 0) return 0;   // nothing to rebuild
    pe::Bytes rebuilt;
    try {
        rebuilt = pe::RebuildResources(file, image, tree);
    } catch (const rtl::EFormatError&) {
        return 0;   // layouts the writer does not take on
    }
    pe::Image again = pe::ReadImage(rebuilt);
    if (again.CheckSum != pe::ComputeChecksum(rebuilt, again.CheckSumOffset())) __builtin_trap();
    tree.Sort();
    if (!(pe::ReadResources(rebuilt, again) == tree)) __builtin_trap();
    return 0;
}
