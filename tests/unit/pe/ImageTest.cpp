// PE headers and sections: reading PE32 and PE32+, hostile headers, section
// text, the checksum, and appending a section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "PeBuilder.h"
#include "pe/Image.h"
#include "pe/ImageWriter.h"

using namespace petest;
using pe::Bytes;

namespace {

// PE32, one ".data" section of 16 bytes: headers 0x200, raw 0x200..0x400.
ImageSpec OneSectionSpec() {
    ImageSpec spec;
    spec.sections.push_back({".data", Bytes(16, 0xAB)});
    return spec;
}

std::vector<std::filesystem::path> WineDlls(std::initializer_list<const char*> names) {
    std::vector<std::filesystem::path> paths;
    for (const char* name : names) {
        if (auto p = WineDll(name); !p.empty()) paths.push_back(p);
    }
    return paths;
}

TEST(Image, ReadsHeadersAndSectionsOfPe32AndPe32Plus) {
    for (bool is64 : {false, true}) {
        ImageSpec spec;
        spec.is64 = is64;
        spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode | pe::ScnMemRead});
        spec.sections.push_back({".data", Bytes(0x210, 1), pe::ScnCntInitializedData | pe::ScnMemRead, 0x1800});
        spec.directories[pe::ResourceDirectory] = {0x2000, 0x10};
        Bytes file = BuildImage(spec);

        pe::Image image = pe::ReadImage(file);
        EXPECT_EQ(image.Is64, is64);
        EXPECT_EQ(image.Machine, is64 ? 0x8664 : 0x14C);
        EXPECT_EQ(image.ImageBase, is64 ? 0x180000000ull : 0x10000000ull);
        EXPECT_EQ(image.FileAlignment, 0x200u);
        EXPECT_EQ(image.SectionAlignment, 0x1000u);
        EXPECT_EQ(image.SizeOfHeaders, 0x200u);
        EXPECT_EQ(image.SizeOfImage, 0x4000u);
        ASSERT_EQ(image.Directories.size(), 16u);
        EXPECT_EQ(image.Directory(pe::ResourceDirectory), (pe::DataDirectory{0x2000, 0x10}));
        ASSERT_EQ(image.Sections.size(), 2u);
        const pe::Section& data = image.Sections[1];
        EXPECT_EQ(data.Name, ".data");
        EXPECT_EQ(data.VirtualAddress, 0x2000u);
        EXPECT_EQ(data.VirtualSize, 0x1800u);
        EXPECT_EQ(data.SizeOfRawData, 0x400u);
        EXPECT_EQ(data.PointerToRawData, 0x400u);
        EXPECT_EQ(image.FindSection(".data"), &image.Sections[1]);
        EXPECT_EQ(image.FindSection(".dat"), nullptr);
        EXPECT_EQ(image.SectionOfRva(0x37FF), &image.Sections[1]);
        EXPECT_EQ(image.SectionOfRva(0x3800), nullptr);
        // Mapped but beyond the raw data: zeros in memory, nothing in the file.
        EXPECT_EQ(image.RvaToOffset(0x2010, 0x10), std::optional<uint64_t>(0x410));
        EXPECT_EQ(image.RvaToOffset(0x23F0, 0x10), std::optional<uint64_t>(0x7F0));
        EXPECT_EQ(image.RvaToOffset(0x23F0, 0x11), std::nullopt);
        EXPECT_EQ(image.EndOfSectionData(), 0x800u);
    }
}

struct HostileHeader {
    const char* what;
    std::function<void(Bytes&)> mutate;
    const char* error;
};

TEST(Image, HostileHeadersAreRejectedWithTheFieldAndValue) {
    const uint32_t fh = FileHeaderAt(), oh = OptionalAt();
    const HostileHeader cases[] = {
        {"shorter than a DOS header", [](Bytes& b) { b.resize(10); }, "the file (10 bytes) is too small for a DOS header (64 bytes)"},
        {"not MZ", [](Bytes& b) { b[1] = 'N'; }, "DOS signature (0x4E4D) is not \"MZ\""},
        {"e_lfanew far outside", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFF00); },
         "PE signature at e_lfanew (offset 0xFFFFFF00) lies outside the file (1024 bytes)"},
        {"signature straddles the end", [](Bytes& b) { Put32(b, 0x3C, 0x3FE); },
         "PE signature at e_lfanew (offset 0x3FE, 4 bytes) runs past the end of the file (1024 bytes)"},
        {"truncated in the file header", [](Bytes& b) { b.resize(0x90); },
         "file header (offset 0x84, 20 bytes) runs past the end of the file (144 bytes)"},
        {"wrong PE signature", [](Bytes& b) { b[LfaNew + 3] = 1; }, "PE signature (0x01004550) at e_lfanew (0x80) is not \"PE\\0\\0\""},
        {"unknown optional header", [=](Bytes& b) { Put16(b, oh, 0x107); }, "optional header magic (0x107) is neither PE32 (0x10B) nor PE32+ (0x20B)"},
        {"optional header too small", [=](Bytes& b) { Put16(b, fh + 16, 80); }, "SizeOfOptionalHeader (80) is smaller than the 96 bytes of a PE32 optional header"},
        {"more directories than room", [=](Bytes& b) { Put32(b, oh + 92, 17); }, "NumberOfRvaAndSizes (17) does not fit in SizeOfOptionalHeader (224)"},
        {"section table past the end", [=](Bytes& b) { Put16(b, fh + 2, 40); },
         "section table (offset 0x178, 1600 bytes) runs past the end of the file (1024 bytes)"},
        {"file alignment not a power of two", [=](Bytes& b) { Put32(b, oh + 36, 0x300); }, "FileAlignment (0x300) is not a power of two"},
        {"section alignment below file alignment", [=](Bytes& b) { Put32(b, oh + 32, 0x100); }, "SectionAlignment (0x100) is smaller than FileAlignment (0x200)"},
        {"section wraps the address space", [](Bytes& b) { Put32(b, 0x178 + 12, 0xFFFFF000); Put32(b, 0x178 + 8, 0x2000); },
         "section \".data\" (RVA 0xFFFFF000, 0x2000 bytes) overflows the 32-bit address space"},
    };
    for (const auto& c : cases) {
        Bytes file = BuildImage(OneSectionSpec());
        ASSERT_EQ(file.size(), 0x400u);
        c.mutate(file);
        EXPECT_EQ(FormatErrorOf([&] { pe::ReadImage(file); }), c.error) << c.what;
    }
}

TEST(Image, SectionTableEndingAtTheEndOfTheFileIsAcceptedOneByteShortIsNot) {
    Bytes file = BuildImage(OneSectionSpec());
    file.resize(0x1A0);
    EXPECT_EQ(pe::ReadImage(file).Sections.size(), 1u);
    file.resize(0x19F);
    EXPECT_EQ(FormatErrorOf([&] { pe::ReadImage(file); }), "section table (offset 0x178, 40 bytes) runs past the end of the file (415 bytes)");
}

// ".text" then "QOR.DRC": headers 0x200, .text raw 0x200, QOR.DRC raw 0x400..0x600.
Bytes IdMapImage(const Bytes& text, std::optional<uint32_t> virtualSize = std::nullopt) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({"QOR.DRC", text, pe::ScnCntInitializedData | pe::ScnMemRead, virtualSize});
    return BuildImage(spec);
}

TEST(Image, SectionTextStopsAtVirtualSizeSoPaddingIsNotRead) {
    Bytes file = IdMapImage(Utf16(u"65072=A_B\r\n"));
    pe::Image image = pe::ReadImage(file);
    const pe::Section* drc = image.FindSection("QOR.DRC");
    ASSERT_NE(drc, nullptr);
    EXPECT_EQ(drc->SizeOfRawData, 0x200u);
    EXPECT_EQ(pe::ReadSectionText(file, *drc), u"65072=A_B\r\n");

    // An odd byte count gives byte count div 2 characters.
    Bytes odd = IdMapImage(Utf16(u"abc"), 5);
    pe::Image oddImage = pe::ReadImage(odd);
    EXPECT_EQ(pe::ReadSectionText(odd, oddImage.Sections[1]), u"ab");

    // VirtualSize beyond the raw data: only the raw data is text.
    Bytes wide = IdMapImage(Utf16(u"abc"), 0x1000);
    pe::Image wideImage = pe::ReadImage(wide);
    EXPECT_EQ(pe::ReadSectionText(wide, wideImage.Sections[1]).size(), 0x100u);
}

TEST(Image, SectionTextEndingAtTheEndOfTheFileIsReadOneBytePastIsRejected) {
    Bytes file = IdMapImage(Utf16(u"x"));
    ASSERT_EQ(file.size(), 0x600u);
    uint32_t header = SectionHeaderAt(ImageSpec{}, 0) + 40;   // the second section header
    Put32(file, header + 8, 0x200);
    pe::Image exact = pe::ReadImage(file);
    EXPECT_EQ(pe::ReadSectionText(file, exact.Sections[1]).size(), 0x100u);

    Put32(file, header + 8, 0x201);
    Put32(file, header + 16, 0x201);
    pe::Image past = pe::ReadImage(file);
    EXPECT_EQ(FormatErrorOf([&] { pe::ReadSectionText(file, past.Sections[1]); }),
              "section \"QOR.DRC\" text (offset 0x400, 513 bytes) runs past the end of the file (1536 bytes)");
}

TEST(Image, IdMapSectionLargerThanTheFileIsRejected) {
    Bytes file = IdMapImage(Utf16(u"65072=A_B\r\n"));
    uint32_t header = SectionHeaderAt(ImageSpec{}, 0) + 40;
    Put32(file, header + 8, 0x2000);
    Put32(file, header + 16, 0x2000);
    pe::Image image = pe::ReadImage(file);   // the headers alone are sound
    EXPECT_EQ(FormatErrorOf([&] { pe::ReadSectionText(file, *image.FindSection("QOR.DRC")); }),
              "section \"QOR.DRC\" text (offset 0x400, 8192 bytes) runs past the end of the file (1536 bytes)");
    EXPECT_EQ(FormatErrorOf([&] { pe::SectionData(file, *image.FindSection("QOR.DRC")); }),
              "section \"QOR.DRC\" raw data (offset 0x400, 8192 bytes) runs past the end of the file (1536 bytes)");
}

TEST(Image, ChecksumMatchesTheOneWineStoredInItsDlls) {
    auto dlls = WineDlls({"version.dll", "kernel32.dll", "comctl32.dll"});
    if (dlls.empty()) GTEST_SKIP() << "Wine's PE DLLs are not installed";
    // Wine marks a DLL as its own after linking by writing "Wine builtin DLL"
    // over the start of the DOS stub; the linker's checksum covers the
    // standard stub, so put those bytes back first.
    const uint8_t stub[32] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0x54, 0x68,
                              0x69, 0x73, 0x20, 0x70, 0x72, 0x6F, 0x67, 0x72, 0x61, 0x6D, 0x20, 0x63, 0x61, 0x6E, 0x6E, 0x6F};
    for (const auto& path : dlls) {
        Bytes file = ReadFileBytes(path);
        ASSERT_EQ(std::string(file.begin() + 0x40, file.begin() + 0x50), "Wine builtin DLL");
        std::copy(std::begin(stub), std::end(stub), file.begin() + 0x40);
        pe::Image image = pe::ReadImage(file);
        ASSERT_NE(image.CheckSum, 0u) << path;
        EXPECT_EQ(pe::ComputeChecksum(file, image.CheckSumOffset()), image.CheckSum) << path;
    }
}

TEST(Image, ChecksumOfAnOddLengthFileCountsTheLastByte) {
    Bytes file = {1, 2, 3, 4, 5};
    // Words 0x0201 + 0x0403 + 0x0005, then the length.
    EXPECT_EQ(pe::ComputeChecksum(file, 100), 0x0201u + 0x0403u + 0x0005u + 5u);
    // The checksum field counts as zero.
    EXPECT_EQ(pe::ComputeChecksum(file, 0), 0x0005u + 5u);
}

Bytes AppendSection(const Bytes& file, const char* name, const Bytes& content) {
    pe::Image image = pe::ReadImage(file);
    pe::ImageWriter writer(file, image);
    writer.AppendSection(name, static_cast<uint32_t>(content.size()), pe::ScnCntInitializedData | pe::ScnMemRead);
    writer.Layout();
    return writer.Write([&](size_t, uint32_t, std::span<uint8_t> out) { std::memcpy(out.data(), content.data(), content.size()); });
}

TEST(Image, AppendedSectionFollowsTheLastAndKeepsTheImageValid) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".data", Bytes(0x300, 7)});
    spec.overlay = Bytes(0x44, 0xEE);
    spec.symbolsInOverlay = true;
    Bytes file = BuildImage(spec);
    pe::Image before = pe::ReadImage(file);

    Bytes content = Utf16(u"65072=A\r\n");
    Bytes out = AppendSection(file, "QOR.DRC", content);
    pe::Image after = pe::ReadImage(out);
    ASSERT_EQ(after.Sections.size(), 3u);
    const pe::Section& s = after.Sections[2];
    EXPECT_EQ(s.Name, "QOR.DRC");
    EXPECT_EQ(s.VirtualAddress, 0x3000u);
    EXPECT_EQ(s.VirtualSize, content.size());
    EXPECT_EQ(s.SizeOfRawData, 0x200u);
    EXPECT_EQ(s.PointerToRawData, 0x800u);
    EXPECT_EQ(pe::ReadSectionText(out, s), u"65072=A\r\n");
    EXPECT_EQ(after.SizeOfImage, 0x4000u);
    EXPECT_EQ(after.SizeOfInitializedData, before.SizeOfInitializedData + 0x200);
    EXPECT_EQ(after.CheckSum, pe::ComputeChecksum(out, after.CheckSumOffset()));
    // The other sections are untouched, the overlay and its symbol table follow.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after.Sections[i], before.Sections[i]);
    }
    EXPECT_TRUE(std::equal(file.begin() + 0x200, file.begin() + 0x800, out.begin() + 0x200));
    EXPECT_EQ(after.PointerToSymbolTable, 0xA00u);
    EXPECT_EQ(Bytes(out.begin() + 0xA00, out.end()), spec.overlay);
}

TEST(Image, AppendingGrowsTheHeadersWhenTheSectionTableIsFull) {
    // PE32 with three sections: the table ends at 0x1F0, a fourth header needs 0x218.
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".data", Bytes(0x20, 1)});
    spec.sections.push_back({".idata", Bytes(0x20, 2)});
    Bytes file = BuildImage(spec);
    ASSERT_EQ(pe::ReadImage(file).SizeOfHeaders, 0x200u);

    Bytes out = AppendSection(file, "QOR.DRC", Bytes(6, 'x'));
    pe::Image after = pe::ReadImage(out);
    EXPECT_EQ(after.SizeOfHeaders, 0x400u);
    ASSERT_EQ(after.Sections.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after.Sections[i].PointerToRawData, 0x400u + 0x200 * i);
        EXPECT_EQ(Bytes(out.begin() + after.Sections[i].PointerToRawData, out.begin() + after.Sections[i].PointerToRawData + 0x20),
                  Bytes(file.begin() + 0x200 + 0x200 * i, file.begin() + 0x220 + 0x200 * i));
    }
    EXPECT_EQ(after.CheckSum, pe::ComputeChecksum(out, after.CheckSumOffset()));
}

TEST(Image, AppendingFailsWhenTheHeadersCannotGrow) {
    // Section alignment equal to file alignment: the first section starts right after the headers.
    ImageSpec spec;
    spec.sectionAlignment = 0x200;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".data", Bytes(0x20, 1)});
    spec.sections.push_back({".idata", Bytes(0x20, 2)});
    Bytes file = BuildImage(spec);
    EXPECT_EQ(FormatErrorOf([&] { AppendSection(file, "QOR.DRC", Bytes(6, 'x')); }),
              "no room for another section header: the headers would end at 0x400, past the first section at RVA 0x200");
}

TEST(Image, WriterRejectsSectionsOutsideTheFile) {
    Bytes file = BuildImage(OneSectionSpec());
    file.resize(0x3FF);
    EXPECT_EQ(FormatErrorOf([&] { AppendSection(file, "QOR.DRC", Bytes(6, 'x')); }),
              "section \".data\" raw data (offset 0x200, 512 bytes) runs past the end of the file (1023 bytes)");
}

} // namespace
