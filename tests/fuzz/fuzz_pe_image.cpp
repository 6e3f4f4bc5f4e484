// Fuzz target: the PE image reader, its resource tree and section text. An
// image whose resources read must rebuild (or be refused with a format
// error), and the rebuilt image must read back to the same resources. The
// stamper must either refuse an image or stamp it exactly once.
#include <cstddef>
#include <cstdint>

#include "pe/Identity.h"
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

    static const uint8_t idMap[] = {'1', 0, '=', 0, 'A', 0, '\r', 0, '\n', 0};
    try {
        pe::Bytes stamped = pe::StampImage(file, pe::ByteView(idMap, sizeof(idMap)));
        pe::Image s = pe::ReadImage(stamped);
        const pe::Section* drc = s.FindSection("QOR.DRC");
        if (drc == nullptr || pe::ReadSectionText(stamped, *drc) != u"1=A\r\n") __builtin_trap();
        bool refused = false;
        try {
            pe::StampImage(stamped, pe::ByteView(idMap, sizeof(idMap)));
        } catch (const rtl::EFormatError&) {
            refused = true;
        }
        if (!refused) __builtin_trap();
    } catch (const rtl::EFormatError&) {
    }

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
