// Inputs the fuzz targets found faults with, reduced to the case that shows
// each fault. The original inputs stay in the fuzz corpora as regression-*.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/VersionInfo.h"

using namespace petest;
using pe::Bytes;

namespace {

// The writer puts the data of an empty resource at the end of the section;
// reading the rebuilt image took that as lying outside the section.
TEST(Regression, EmptyResourceDataAtTheEndOfTheSectionReadsBack) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x10, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".rsrc", {}});
    uint32_t rva = VirtualAddressOf(spec, 1);
    spec.sections[1].data = BuildResourceSection({{pe::RtString, uint16_t(1), 0x409, Bytes{}}}, rva);
    spec.directories[pe::ResourceDirectory] = {rva, static_cast<uint32_t>(spec.sections[1].data.size())};
    Bytes file = BuildImage(spec);
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
    ASSERT_EQ(tree.Resources.size(), 1u);

    Bytes out = pe::RebuildResources(file, pe::ReadImage(file), tree);
    pe::Image image = pe::ReadImage(out);
    ASSERT_EQ(pe::ReadResources(out, image), tree);
    // The empty datum sits right at the end of the section's content.
    EXPECT_EQ(pe::ReadResources(out, image).Resources[0].DataRva, image.Sections[1].VirtualAddress + image.Sections[1].VirtualSize);
}

// A text value with no bytes at all (a version string block of length zero)
// copied its characters from a null pointer. Under the sanitizers this fails.
TEST(Regression, EmptyTextValueReadsAsEmptyText) {
    pe::VersionBlock block;
    block.Key = u"CompanyName";
    block.IsText = true;
    EXPECT_EQ(block.Text(), u"");
    EXPECT_EQ(pe::ByteView(Bytes{}).Utf16(0, 0, u"text"), u"");
    EXPECT_THROW(pe::ByteView(Bytes{}).Utf16(0, 1, u"text"), rtl::EFormatError);
}

} // namespace
