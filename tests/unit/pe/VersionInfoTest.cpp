// Version-information blocks: the wire layout, queries by path, a real
// version resource, and hostile blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "PeBuilder.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/VersionInfo.h"

using namespace petest;
using pe::Bytes;

namespace {

pe::VersionBlock Block(std::u16string key, bool text = false) {
    pe::VersionBlock b;
    b.Key = std::move(key);
    b.IsText = text;
    return b;
}

// VS_VERSION_INFO (fixed info 1.2.3.4), StringFileInfo\040904E4\CompanyName =
// "Qor", VarFileInfo\Translation = 0409 04E4.
pe::VersionBlock SampleVersion() {
    pe::VersionBlock root = Block(u"VS_VERSION_INFO");
    pe::FixedFileInfo fixed;
    fixed.FileVersionMS = 0x00010002;
    fixed.FileVersionLS = 0x00030004;
    root.Value = pe::FixedFileInfoBytes(fixed);
    pe::VersionBlock company = Block(u"CompanyName");
    company.SetText(u"Qor");
    pe::VersionBlock table = Block(u"040904E4", true);
    table.Children.push_back(company);
    pe::VersionBlock strings = Block(u"StringFileInfo", true);
    strings.Children.push_back(table);
    pe::VersionBlock translation = Block(u"Translation");
    translation.Value = {0x09, 0x04, 0xE4, 0x04};
    pe::VersionBlock vars = Block(u"VarFileInfo", true);
    vars.Children.push_back(translation);
    root.Children = {strings, vars};
    return root;
}

uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(VersionInfo, WriterLaysBlocksOutOnFourByteBoundaries) {
    Bytes bytes = pe::WriteVersionInfo(SampleVersion());
    // Root: header 6 + key 32 -> 40, fixed info 52 -> 92; StringFileInfo 100
    // bytes at 92; VarFileInfo 68 bytes at 192.
    ASSERT_EQ(bytes.size(), 260u);
    EXPECT_EQ(Get16(bytes, 0), 260);
    EXPECT_EQ(Get16(bytes, 2), 52);
    EXPECT_EQ(Get16(bytes, 4), 0);
    EXPECT_EQ(Get32(bytes, 40), 0xFEEF04BDu);
    EXPECT_EQ(Get16(bytes, 92), 100);
    EXPECT_EQ(Get16(bytes, 96), 1);
    // CompanyName at 92 + 36 + 24: header 6 + key 24 -> 32, then "Qor\0".
    EXPECT_EQ(Get16(bytes, 152), 40);
    EXPECT_EQ(Get16(bytes, 154), 4);
    EXPECT_EQ(Get16(bytes, 156), 1);
    EXPECT_EQ(Bytes(bytes.begin() + 184, bytes.begin() + 192), Utf16(std::u16string(u"Qor\0", 4)));
    EXPECT_EQ(Get16(bytes, 192), 68);
    EXPECT_EQ(Get32(bytes, 256), 0x04E40409u);
}

TEST(VersionInfo, ReadsBackAndAnswersQueriesByPath) {
    Bytes bytes = pe::WriteVersionInfo(SampleVersion());
    pe::VersionBlock root = pe::ReadVersionInfo(bytes);
    EXPECT_EQ(root, SampleVersion());

    EXPECT_EQ(pe::QueryVersionValue(root, u"\\"), &root);
    auto fixed = pe::ReadFixedFileInfo(root);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->FileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->FileVersionLS, 0x00030004u);
    const pe::VersionBlock* company = pe::QueryVersionValue(root, u"\\StringFileInfo\\040904E4\\CompanyName");
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->Text(), u"Qor");
    const pe::VersionBlock* same = pe::QueryVersionValue(root, u"\\stringfileinfo\\040904e4\\companyname");
    EXPECT_EQ(same, company);
    EXPECT_EQ(pe::QueryVersionValue(root, u"\\StringFileInfo\\040704E4\\CompanyName"), nullptr);
    EXPECT_EQ(pe::VersionTranslations(root), (std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 0x04E4}}));
}

TEST(VersionInfo, TextLengthGivenInBytesIsReadAsTheBlockAllows) {
    Bytes bytes = pe::WriteVersionInfo(SampleVersion());
    Put16(bytes, 154, 8);   // some producers count bytes, not characters
    pe::VersionBlock root = pe::ReadVersionInfo(bytes);
    EXPECT_EQ(pe::QueryVersionValue(root, u"\\StringFileInfo\\040904E4\\CompanyName")->Text(), u"Qor");
}

TEST(VersionInfo, WineVersionResourceReadsAndRoundTrips) {
    std::filesystem::path path = WineDll("version.dll");
    if (path.empty()) GTEST_SKIP() << "Wine's PE DLLs are not installed";
    Bytes file = ReadFileBytes(path);
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
    const pe::Resource* version = nullptr;
    for (const pe::Resource& r : tree.Resources) {
        if (r.Type == pe::ResourceId(pe::RtVersion)) version = &r;
    }
    ASSERT_NE(version, nullptr);
    pe::VersionBlock root = pe::ReadVersionInfo(version->Data);
    EXPECT_EQ(pe::QueryVersionValue(root, u"\\StringFileInfo\\040904B0\\FileDescription")->Text(), u"Wine version dll");
    EXPECT_EQ(pe::VersionTranslations(root), (std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 0x04B0}}));
    ASSERT_TRUE(pe::ReadFixedFileInfo(root).has_value());
    EXPECT_EQ(pe::ReadFixedFileInfo(root)->FileVersionMS >> 16, 5u);
    EXPECT_EQ(pe::ReadVersionInfo(pe::WriteVersionInfo(root)), root);
}

struct HostileVersion {
    const char* what;
    std::function<void(Bytes&)> mutate;
    const char* error;
};

TEST(VersionInfo, HostileBlocksAreRejectedWithTheFieldAndValue) {
    const HostileVersion cases[] = {
        {"the valid blocks", [](Bytes&) {}, "<no error>"},
        {"length below the header", [](Bytes& b) { Put16(b, 0, 4); }, "version block at offset 0x0 has length 4, less than its 6-byte header"},
        {"root longer than the resource", [](Bytes& b) { Put16(b, 0, 300); },
         "version block (offset 0x0, 300 bytes) runs past the end of the version resource (260 bytes)"},
        {"child one byte longer than its parent holds", [](Bytes& b) { Put16(b, 152, 41); },
         "version block (offset 0x18, 41 bytes) runs past the end of the enclosing version block (64 bytes)"},
        {"unknown value type", [](Bytes& b) { Put16(b, 4, 2); }, "version block \"VS_VERSION_INFO\" has type 2 (0 for binary or 1 for text expected)"},
        {"binary value past the block", [](Bytes& b) { Put16(b, 2, 0xFFF0); },
         "version block \"VS_VERSION_INFO\" value (65520 bytes) runs past the end of the block (260 bytes)"},
        {"wrong root key", [](Bytes& b) { b[6 + 2 * 14] = 'X'; }, "version resource root key is \"VS_VERSION_INFX\", not \"VS_VERSION_INFO\""},
        {"key without its NUL", [](Bytes& b) { b = {10, 0, 0, 0, 0, 0, 'V', 0, 'S', 0}; },
         "version block key at offset 0x0 has no terminating NUL inside the block (10 bytes)"},
    };
    for (const auto& c : cases) {
        Bytes bytes = pe::WriteVersionInfo(SampleVersion());
        c.mutate(bytes);
        EXPECT_EQ(FormatErrorOf([&] { pe::ReadVersionInfo(bytes); }), c.error) << c.what;
    }
}

pe::VersionBlock Nested(int depth) {
    pe::VersionBlock root = Block(u"VS_VERSION_INFO");
    pe::VersionBlock* at = &root;
    for (int d = 2; d <= depth; ++d) {
        at->Children.push_back(Block(u"D" + rtl::IntToStr(d)));
        at = &at->Children.back();
    }
    return root;
}

TEST(VersionInfo, NestingIsLimitedToEightLevels) {
    EXPECT_EQ(pe::ReadVersionInfo(pe::WriteVersionInfo(Nested(8))), Nested(8));
    EXPECT_EQ(FormatErrorOf([&] { pe::ReadVersionInfo(pe::WriteVersionInfo(Nested(9))); }), "version block \"D8\" nests deeper than 8 levels");
}

TEST(VersionInfo, WriterRejectsABlockBeyondSixteenBitLength) {
    pe::VersionBlock root = Block(u"VS_VERSION_INFO");
    root.Value = Bytes(70000, 0);
    EXPECT_EQ(FormatErrorOf([&] { pe::WriteVersionInfo(root); }),
              "version block \"VS_VERSION_INFO\" needs 70040 bytes, more than its 16-bit length allows");
}

} // namespace
