// The resource tree: reading, hostile trees, and rebuilding the resource
// section of an image (round trips, growth, what must stay untouched).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "PeBuilder.h"
#include "pe/Identity.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/StringTable.h"

using namespace petest;
using pe::Bytes;

namespace {

constexpr uint32_t Dir = 0x80000000u;

std::vector<ResSpec> SampleResources() {
    pe::StringBlock block;
    block[0] = u"first";
    block[5] = u"sixth";
    return {
        {u"FILE", u"SQLDMO.DLL", 0, Bytes{1, 2, 3}},
        {pe::RtString, uint16_t(4066), 0x409, pe::WriteStringBlock(block)},
        {pe::RtRcData, u"ABOUT", 0, Utf16(u"about")},
        {pe::RtRcData, u"ABOUT", 0x407, Utf16(u"\u00FCber")},
        {pe::RtRcData, u"QOR_TRX_GUID", 0, Utf16(pe::GuidPlaceholder)},
        {pe::RtVersion, uint16_t(1), 0x409, Bytes(40, 0x11)},
    };
}

// ".text", ".rsrc" holding `resources`, then a third section (".reloc",
// discardable, by default); optionally an overlay with the symbol table.
ImageSpec ResourceImageSpec(const std::vector<ResSpec>& resources, bool is64 = false, SectionSpec third = {}) {
    ImageSpec spec;
    spec.is64 = is64;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode | pe::ScnMemRead});
    spec.sections.push_back({".rsrc", {}});
    if (third.name.empty()) {
        third = {".reloc", Bytes{0x00, 0x10, 0, 0, 0x0C, 0, 0, 0, 0x10, 0x30, 0, 0},
                 pe::ScnCntInitializedData | pe::ScnMemRead | pe::ScnMemDiscardable};
    }
    spec.sections.push_back(third);
    uint32_t rva = VirtualAddressOf(spec, 1);
    spec.sections[1].data = BuildResourceSection(resources, rva);
    spec.directories[pe::ResourceDirectory] = {rva, static_cast<uint32_t>(spec.sections[1].data.size())};
    if (spec.sections[2].name == ".reloc") spec.directories[pe::BaseRelocationDirectory] = {VirtualAddressOf(spec, 2), 12};
    spec.overlay = Bytes(0x30, 0x5A);
    spec.symbolsInOverlay = true;
    return spec;
}

pe::ResourceTree TreeOf(const std::vector<ResSpec>& resources) {
    pe::ResourceTree tree;
    for (const ResSpec& r : resources) tree.Set(r.type, r.name, r.language, r.data);
    return tree;
}

Bytes Rebuild(const Bytes& file, const pe::ResourceTree& tree) {
    return pe::RebuildResources(file, pe::ReadImage(file), tree);
}

Bytes RawBytes(const Bytes& file, const pe::Section& s) {
    return Bytes(file.begin() + s.PointerToRawData, file.begin() + s.PointerToRawData + s.SizeOfRawData);
}

// The checks every rebuilt image must pass: sections contiguous and aligned,
// SizeOfImage covering the last, the resource directory on its section, the
// checksum right.
void ExpectValidImage(const Bytes& file) {
    pe::Image image = pe::ReadImage(file);
    uint64_t next = Align(image.SizeOfHeaders, image.SectionAlignment);
    for (const pe::Section& s : image.Sections) {
        EXPECT_EQ(s.VirtualAddress, next) << s.Name;
        EXPECT_EQ(s.PointerToRawData % image.FileAlignment, 0u) << s.Name;
        EXPECT_EQ(s.SizeOfRawData % image.FileAlignment, 0u) << s.Name;
        EXPECT_LE(uint64_t(s.PointerToRawData) + s.SizeOfRawData, file.size()) << s.Name;
        next = s.VirtualAddress + Align(s.VirtualExtent(), image.SectionAlignment);
    }
    EXPECT_EQ(image.SizeOfImage, next);
    EXPECT_EQ(image.CheckSum, pe::ComputeChecksum(file, image.CheckSumOffset()));
    if (const pe::Section* rsrc = image.FindSection(".rsrc")) {
        EXPECT_EQ(image.Directory(pe::ResourceDirectory).VirtualAddress, rsrc->VirtualAddress);
    }
}

TEST(Resources, ReadsTypesNamesAndLanguagesInDirectoryOrder) {
    for (bool is64 : {false, true}) {
        auto resources = SampleResources();
        Bytes file = BuildImage(ResourceImageSpec(resources, is64));
        pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
        ASSERT_EQ(tree.Resources.size(), resources.size());
        for (size_t i = 0; i < resources.size(); ++i) {
            const pe::Resource& r = tree.Resources[i];
            EXPECT_EQ(r.Type, resources[i].type) << i;
            EXPECT_EQ(r.Name, resources[i].name) << i;
            EXPECT_EQ(r.Language, resources[i].language) << i;
            EXPECT_EQ(r.Data, resources[i].data) << i;
        }
        EXPECT_EQ(tree.Resources[0].Type.Text(), u"FILE");
        EXPECT_EQ(tree.Resources[1].Name.Text(), u"#4066");
        const pe::Resource* guid = tree.Find(pe::RtRcData, u"QOR_TRX_GUID", 0);
        ASSERT_NE(guid, nullptr);
        EXPECT_EQ(pe::ReadTextResource(guid->Data), pe::GuidPlaceholder);
        EXPECT_EQ(tree.Find(pe::RtRcData, u"ABOUT", 0x409), nullptr);
    }
}

TEST(Resources, ImageWithoutResourceDirectoryHasNone) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    Bytes file = BuildImage(spec);
    EXPECT_TRUE(pe::ReadResources(file, pe::ReadImage(file)).Resources.empty());
}

TEST(Resources, RebuildReadsBackEqualAndKeepsEverythingElse) {
    for (bool is64 : {false, true}) {
        Bytes file = BuildImage(ResourceImageSpec(SampleResources(), is64));
        pe::Image before = pe::ReadImage(file);
        pe::ResourceTree tree = pe::ReadResources(file, before);

        Bytes out = Rebuild(file, tree);
        ExpectValidImage(out);
        pe::Image after = pe::ReadImage(out);
        EXPECT_EQ(pe::ReadResources(out, after), tree);
        EXPECT_EQ(RawBytes(out, after.Sections[0]), RawBytes(file, before.Sections[0]));
        EXPECT_EQ(RawBytes(out, after.Sections[2]), RawBytes(file, before.Sections[2]));
        EXPECT_EQ(after.Directory(pe::BaseRelocationDirectory).VirtualAddress, after.Sections[2].VirtualAddress);
        EXPECT_EQ(Bytes(out.end() - 0x30, out.end()), Bytes(0x30, 0x5A));
        EXPECT_EQ(after.PointerToSymbolTable, out.size() - 0x30);

        // Written once more, the bytes do not change.
        EXPECT_EQ(Rebuild(out, tree), out);
    }
}

TEST(Resources, GrowingSectionMovesTheDiscardableSectionsAfterIt) {
    Bytes file = BuildImage(ResourceImageSpec(SampleResources()));
    pe::Image before = pe::ReadImage(file);
    pe::ResourceTree tree = pe::ReadResources(file, before);
    tree.Set(u"FILE", u"BIG.BIN", 0, Bytes(0x3000, 0x77));

    Bytes out = Rebuild(file, tree);
    ExpectValidImage(out);
    pe::Image after = pe::ReadImage(out);
    EXPECT_GT(after.Sections[1].VirtualSize, 0x3000u);
    EXPECT_EQ(after.Sections[2].VirtualAddress, 0x6000u);
    EXPECT_EQ(after.Directory(pe::BaseRelocationDirectory), (pe::DataDirectory{0x6000, 12}));
    EXPECT_EQ(after.SizeOfInitializedData, before.SizeOfInitializedData + after.Sections[1].SizeOfRawData - before.Sections[1].SizeOfRawData);
    EXPECT_EQ(RawBytes(out, after.Sections[2]), RawBytes(file, before.Sections[2]));
    EXPECT_EQ(Bytes(out.end() - 0x30, out.end()), Bytes(0x30, 0x5A));
    pe::ResourceTree reread = pe::ReadResources(out, after);
    tree.Sort();
    EXPECT_EQ(reread, tree);
}

TEST(Resources, GrowingPastASectionThatCannotMoveIsRejected) {
    auto spec = ResourceImageSpec(SampleResources(), false, {".data", Bytes(0x20, 9)});
    Bytes file = BuildImage(spec);
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));

    // Growing inside the gap before ".data" is fine.
    tree.Set(pe::RtRcData, u"MORE", 0, Bytes(0x200, 1));
    Bytes out = Rebuild(file, tree);
    ExpectValidImage(out);
    EXPECT_EQ(pe::ReadImage(out).Sections[2].VirtualAddress, 0x3000u);

    tree.Set(pe::RtRcData, u"MORE", 0, Bytes(0x1000, 1));
    char expected[200];
    std::snprintf(expected, sizeof(expected), "section \".rsrc\" cannot grow to 0x%X bytes: section \".data\" at RVA 0x3000 follows it and cannot move",
                  pe::ResourceSectionWriter(tree).Size());
    EXPECT_EQ(FormatErrorOf([&] { Rebuild(file, tree); }), expected);
}

TEST(Resources, ShrinkingSectionStillReachesTheSectionThatCannotMove) {
    auto resources = SampleResources();
    resources.insert(resources.begin() + 1, {u"FILE", u"TEMP.BIN", 0, Bytes(0x2500, 3)});
    Bytes file = BuildImage(ResourceImageSpec(resources, false, {".data", Bytes(0x20, 9)}));
    pe::Image before = pe::ReadImage(file);
    ASSERT_EQ(before.Sections[2].VirtualAddress, 0x5000u);
    pe::ResourceTree tree = pe::ReadResources(file, before);
    ASSERT_TRUE(tree.Remove(u"FILE", u"TEMP.BIN", 0));

    Bytes out = Rebuild(file, tree);
    ExpectValidImage(out);
    pe::Image after = pe::ReadImage(out);
    EXPECT_EQ(after.Sections[1].VirtualSize, 0x3000u);
    EXPECT_EQ(after.Sections[2].VirtualAddress, 0x5000u);
    EXPECT_LT(after.Directory(pe::ResourceDirectory).Size, 0x1000u);
    EXPECT_EQ(pe::ReadResources(out, after), tree);
}

TEST(Resources, ImageWithoutResourcesGetsAResourceSection) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".data", Bytes(0x20, 9)});
    Bytes file = BuildImage(spec);
    pe::ResourceTree tree = TreeOf(SampleResources());

    Bytes out = Rebuild(file, tree);
    ExpectValidImage(out);
    pe::Image after = pe::ReadImage(out);
    ASSERT_EQ(after.Sections.size(), 3u);
    EXPECT_EQ(after.Sections[2].Name, ".rsrc");
    EXPECT_EQ(after.Sections[2].VirtualAddress, 0x3000u);
    EXPECT_EQ(pe::ReadResources(out, after), tree);
    // Nothing to write and nothing there: the image stays as it was.
    EXPECT_EQ(Rebuild(file, pe::ResourceTree{}), file);
}

TEST(Resources, WriterSortsEntriesAndRejectsDuplicates) {
    auto resources = SampleResources();
    std::reverse(resources.begin(), resources.end());
    pe::ResourceTree tree = TreeOf(resources);
    Bytes file = BuildImage(ResourceImageSpec(SampleResources()));
    pe::ResourceTree reread = pe::ReadResources(Rebuild(file, tree), pe::ReadImage(Rebuild(file, tree)));
    EXPECT_EQ(reread, TreeOf(SampleResources()));

    tree.Resources.push_back(tree.Resources.front());
    EXPECT_EQ(FormatErrorOf([&] { Rebuild(file, tree); }), "resource #16/#1/1033 is listed twice");
}

TEST(Resources, SectionsHoldingOtherDataAreNotRebuilt) {
    auto spec = ResourceImageSpec(SampleResources());
    spec.directories[pe::ImportDirectory] = {0x2010, 0x10};
    Bytes file = BuildImage(spec);
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
    EXPECT_EQ(FormatErrorOf([&] { Rebuild(file, tree); }), "data directory 1 (RVA 0x2010) lies in section \".rsrc\", whose content is replaced");

    spec = ResourceImageSpec(SampleResources());
    spec.directories[pe::ResourceDirectory].VirtualAddress = 0x2010;
    Bytes shifted = BuildImage(spec);
    EXPECT_EQ(FormatErrorOf([&] { Rebuild(shifted, tree); }),
              "resource directory (RVA 0x2010) does not start its section \".rsrc\" (RVA 0x2000), so the section cannot be rebuilt");
}

// A certificate table of `size` bytes appended to a built image (it must
// follow everything else, 8-byte aligned), pointed at by the security directory.
Bytes WithCertificate(ImageSpec spec, uint32_t size, const Bytes& after = {}) {
    size_t unsignedSize = BuildImage(spec).size();
    uint32_t offset = static_cast<uint32_t>(Align(unsignedSize, 8));
    spec.overlay.insert(spec.overlay.end(), offset - unsignedSize, 0x5A);
    spec.overlay.insert(spec.overlay.end(), size, 0xCE);
    spec.overlay.insert(spec.overlay.end(), after.begin(), after.end());
    spec.directories[pe::CertificateDirectory] = {offset, size};
    return BuildImage(spec);
}

TEST(Resources, ASignatureThatNoLongerMatchesIsRemovedAndReported) {
    auto spec = ResourceImageSpec(SampleResources());
    pe::ResourceTree tree = TreeOf(SampleResources());
    tree.Set(pe::RtRcData, u"MORE", 0, Bytes(0x40, 1));

    // At the end of the file (where signing tools put it) its bytes go too.
    Bytes file = WithCertificate(spec, 0x48);
    uint32_t offset = pe::ReadImage(file).Directory(pe::CertificateDirectory).VirtualAddress;
    std::vector<rtl::WideString> notes;
    Bytes out = pe::RebuildResources(file, pe::ReadImage(file), tree, &notes);
    ExpectValidImage(out);
    pe::Image after = pe::ReadImage(out);
    EXPECT_EQ(after.Directory(pe::CertificateDirectory), pe::DataDirectory{});
    ASSERT_EQ(notes.size(), 1u);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "the image was signed; the signature no longer matches the changed image, so its certificate table "
                  "(0x48 bytes at offset 0x%X) was removed", offset);
    EXPECT_EQ(rtl::ToUtf8(notes[0]), expected);
    // The overlay (the symbol table) now ends the file.
    pe::Image before = pe::ReadImage(file);
    EXPECT_EQ(out.size(), after.PointerToSymbolTable + (offset - before.PointerToSymbolTable));
    EXPECT_EQ(out.back(), 0x5A);

    // Followed by other bytes, the table stays as overlay but nothing points at it.
    Bytes trailed = WithCertificate(spec, 0x48, Bytes(0x10, 0x77));
    notes.clear();
    Bytes kept = pe::RebuildResources(trailed, pe::ReadImage(trailed), tree, &notes);
    EXPECT_EQ(pe::ReadImage(kept).Directory(pe::CertificateDirectory), pe::DataDirectory{});
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(Bytes(kept.end() - 0x58, kept.end()), [] {
        Bytes b(0x48, 0xCE);
        b.insert(b.end(), 0x10, 0x77);
        return b;
    }());

    // An unsigned image gets no note.
    notes.clear();
    pe::RebuildResources(BuildImage(spec), pe::ReadImage(BuildImage(spec)), tree, &notes);
    EXPECT_TRUE(notes.empty());
}

TEST(Resources, DebugDirectoryEntriesFollowTheDataTheyPointAt) {
    // ".text" holds the debug directory at offset 0x40: entry 0 points at the
    // discardable ".debug" section (by RVA and file offset), entry 1 at the
    // overlay by file offset only.
    Bytes text(0x40, 0xC3);
    text.resize(0x80, 0);
    auto spec = ResourceImageSpec(SampleResources(), false,
                                  {".debug", Bytes(0x10, 0xDB), pe::ScnCntInitializedData | pe::ScnMemRead | pe::ScnMemDiscardable});
    spec.sections[0].data = text;
    spec.overlay = Bytes(0x30, 0x5A);
    spec.overlay.insert(spec.overlay.end(), 0x18, 0xD0);   // the second entry's data
    spec.symbolsInOverlay = false;
    uint32_t textRva = VirtualAddressOf(spec, 0);
    spec.directories[pe::DebugDirectory] = {textRva + 0x40, 2 * 28};
    Bytes file = BuildImage(spec);
    pe::Image before = pe::ReadImage(file);
    const pe::Section& debug = before.Sections[2];
    uint32_t entries = before.Sections[0].PointerToRawData + 0x40;
    Put32(file, entries + 16, 0x10);                         // SizeOfData
    Put32(file, entries + 20, debug.VirtualAddress);         // AddressOfRawData
    Put32(file, entries + 24, debug.PointerToRawData);       // PointerToRawData
    uint32_t overlayData = static_cast<uint32_t>(file.size() - 0x18);
    Put32(file, entries + 28 + 16, 0x18);
    Put32(file, entries + 28 + 24, overlayData);

    pe::ResourceTree tree = TreeOf(SampleResources());
    tree.Set(u"FILE", u"BIG.BIN", 0, Bytes(0x3000, 0x77));
    Bytes out = Rebuild(file, tree);
    ExpectValidImage(out);
    pe::Image after = pe::ReadImage(out);
    ASSERT_NE(after.Sections[2].VirtualAddress, debug.VirtualAddress);
    ASSERT_NE(after.Sections[2].PointerToRawData, debug.PointerToRawData);
    uint32_t moved = after.Sections[0].PointerToRawData + 0x40;
    EXPECT_EQ(Get32(out, moved + 20), after.Sections[2].VirtualAddress);
    EXPECT_EQ(Get32(out, moved + 24), after.Sections[2].PointerToRawData);
    EXPECT_EQ(Bytes(out.begin() + Get32(out, moved + 24), out.begin() + Get32(out, moved + 24) + 0x10), Bytes(0x10, 0xDB));
    EXPECT_EQ(Get32(out, moved + 28 + 20), 0u);
    EXPECT_EQ(Get32(out, moved + 28 + 24), out.size() - 0x18);
    EXPECT_EQ(Bytes(out.end() - 0x18, out.end()), Bytes(0x18, 0xD0));
}

TEST(Resources, RelocationsInOrIntoASectionThatMovesAreRefused) {
    pe::ResourceTree grown = TreeOf(SampleResources());
    grown.Set(u"FILE", u"BIG.BIN", 0, Bytes(0x3000, 0x77));   // ".reloc" moves from 0x3000 to 0x6000
    const uint32_t imageBase = 0x10000000;
    struct Case {
        const char* what;
        Bytes relocations;        // the content of ".reloc" at RVA 0x3000
        uint32_t textValue;       // the 32-bit value at RVA 0x1010 in ".text"
        const char* error;        // empty: the image is rebuilt
    } cases[] = {
        {"an address in code of code", {0x00, 0x10, 0, 0, 0x0C, 0, 0, 0, 0x10, 0x30, 0, 0}, imageBase + 0x1000, ""},
        {"an address in code of the moving section", {0x00, 0x10, 0, 0, 0x0C, 0, 0, 0, 0x10, 0x30, 0, 0}, imageBase + 0x3004,
         "a base relocation at RVA 0x1010 points to RVA 0x3004 in section \".reloc\", which would move by 0x3000; relocations are not rebased"},
        {"a relocation site in the moving section", {0x00, 0x30, 0, 0, 0x0C, 0, 0, 0, 0x08, 0x30, 0, 0}, imageBase + 0x1000,
         "a base relocation at RVA 0x3008 lies in section \".reloc\", which would move by 0x3000; relocations are not rebased"},
        {"padding entries are no relocations", {0x00, 0x30, 0, 0, 0x0C, 0, 0, 0, 0x08, 0x00, 0, 0}, imageBase + 0x3004, ""},
        {"a block larger than the table", {0x00, 0x10, 0, 0, 0x40, 0, 0, 0, 0x10, 0x30, 0, 0}, imageBase + 0x1000,
         "base relocation block at offset 0x0 of the table has size 0x40, outside the table (0xC bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto spec = ResourceImageSpec(SampleResources(), false,
                                      {".reloc", c.relocations, pe::ScnCntInitializedData | pe::ScnMemRead | pe::ScnMemDiscardable});
        Put32(spec.sections[0].data, 0x10, c.textValue);
        Bytes file = BuildImage(spec);
        EXPECT_EQ(FormatErrorOf([&] { ExpectValidImage(Rebuild(file, grown)); }), *c.error ? c.error : "<no error>");
        // Without a move nothing is checked.
        EXPECT_EQ(FormatErrorOf([&] { Rebuild(file, TreeOf(SampleResources())); }), "<no error>");
    }
}

// Hostile trees: ".text", then ".rsrc" at RVA 0x2000 holding 0x200 hand-placed
// bytes at file offset 0x400; the file is 0x600 bytes. The valid tree is
// #10/#1/#0 -> "abcd": root at 0, type table at 0x40, language table at 0x80,
// data entry at 0xC0, data at 0x100.
RawResources ValidRaw() {
    RawResources r(0x200);
    r.Table(0, 0, 1);
    r.Entry(0x10, 10, Dir | 0x40);
    r.Table(0x40, 0, 1);
    r.Entry(0x50, 1, Dir | 0x80);
    r.Table(0x80, 0, 1);
    r.Entry(0x90, 0, 0xC0);
    r.DataEntry(0xC0, 0x2100, 4);
    std::memcpy(r.b.data() + 0x100, "abcd", 4);
    return r;
}

ImageSpec RawSpec(const RawResources& raw) {
    ImageSpec spec;
    spec.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    spec.sections.push_back({".rsrc", raw.b});
    spec.directories[pe::ResourceDirectory] = {0x2000, 0x200};
    return spec;
}

std::string ReadError(const ImageSpec& spec, std::function<void(Bytes&)> mutateFile = nullptr) {
    Bytes file = BuildImage(spec);
    if (mutateFile) mutateFile(file);
    return FormatErrorOf([&] { pe::ReadResources(file, pe::ReadImage(file)); });
}

struct HostileTree {
    const char* what;
    std::function<void(RawResources&)> mutate;
    const char* error;
};

TEST(Resources, HostileTreesAreRejectedWithTheFieldAndValue) {
    const HostileTree cases[] = {
        {"the valid tree", [](RawResources&) {}, "<no error>"},
        {"more entries than the section holds", [](RawResources& r) { r.Table(0, 0, 100); },
         "entries of the resource directory table at offset 0x0 (offset 0x10, 800 bytes) runs past the end of the resource section (512 bytes)"},
        {"type entry pointing at data", [](RawResources& r) { r.Entry(0x10, 10, 0x40); }, "resource type entry #10 points to data, not to a directory table"},
        {"name entry pointing back at the root", [](RawResources& r) { r.Entry(0x50, 1, Dir | 0); },
         "resource directory table at offset 0x0 contains itself (a loop)"},
        {"table pointing at itself", [](RawResources& r) { r.Entry(0x50, 1, Dir | 0x40); },
         "resource directory table at offset 0x40 contains itself (a loop)"},
        {"two types sharing one name table", [](RawResources& r) { r.Table(0, 0, 2); r.Entry(0x18, 16, Dir | 0x40); },
         "resource directory table at offset 0x40 is reached twice"},
        {"a fourth level", [](RawResources& r) { r.Entry(0x90, 0, Dir | 0xC0); },
         "resource language entry #10/#1/#0 points to a directory table: the tree is deeper than 3 levels"},
        {"table outside the section", [](RawResources& r) { r.Entry(0x10, 10, Dir | 0x7FFFFFF0); },
         "resource directory table (offset 0x7FFFFFF0) lies outside the resource section (512 bytes)"},
        {"name outside the section", [](RawResources& r) { r.Table(0x40, 1, 0); r.Entry(0x50, Dir | 0x5000, Dir | 0x80); },
         "resource name length (offset 0x5000) lies outside the resource section (512 bytes)"},
        {"name running past the section", [](RawResources& r) { r.Table(0x40, 1, 0); r.Entry(0x50, Dir | 0x1F0, Dir | 0x80); Put16(r.b, 0x1F0, 16); },
         "resource name (offset 0x1F2, 32 bytes) runs past the end of the resource section (512 bytes)"},
        {"id wider than 16 bits", [](RawResources& r) { r.Entry(0x10, 0x12345, Dir | 0x40); }, "resource type id (0x12345) does not fit in 16 bits"},
        {"same id twice", [](RawResources& r) { r.Table(0, 0, 2); r.Entry(0x18, 10, Dir | 0x60); },
         "resource directory table at offset 0x0 lists type #10 twice"},
        {"named language", [](RawResources& r) { r.Entry(0x90, Dir | 0xD0, 0xC0); r.Name(0xD0, u"EN"); },
         "resource language entry under #10/#1 has a name, not a number"},
        {"two languages sharing a data entry", [](RawResources& r) { r.Table(0x80, 0, 2); r.Entry(0x98, 0x407, 0xC0); },
         "resource data entry at offset 0xC0 is reached twice"},
        {"data entry running past the section", [](RawResources& r) { r.Entry(0x90, 0, 0x1F8); },
         "resource data entry (offset 0x1F8, 16 bytes) runs past the end of the resource section (512 bytes)"},
        {"data outside every section", [](RawResources& r) { r.DataEntry(0xC0, 0x9000, 4); },
         "resource data of #10/#1/#0 (RVA 0x9000, 4 bytes) lies outside the image's section data"},
        {"data in the headers", [](RawResources& r) { r.DataEntry(0xC0, 0x100, 0x20); }, "<no error>"},
        {"data straddling the headers and a gap", [](RawResources& r) { r.DataEntry(0xC0, 0x1F0, 0x20); },
         "resource data of #10/#1/#0 (RVA 0x1F0, 32 bytes) lies outside the image's section data"},
        {"data size wrapping the address space", [](RawResources& r) { r.DataEntry(0xC0, 0x2100, 0xFFFFFF00); },
         "resource data of #10/#1/#0 (4294967040 bytes) brings the total past 1536 bytes, the size of the file"},
    };
    for (const auto& c : cases) {
        RawResources raw = ValidRaw();
        c.mutate(raw);
        EXPECT_EQ(ReadError(RawSpec(raw)), c.error) << c.what;
    }
}

TEST(Resources, DataEndingAtTheEndOfTheSectionIsReadOneBytePastIsRejected) {
    RawResources raw = ValidRaw();
    raw.DataEntry(0xC0, 0x2100, 0x100);
    Bytes file = BuildImage(RawSpec(raw));
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
    ASSERT_EQ(tree.Resources.size(), 1u);
    EXPECT_EQ(tree.Resources[0].Data.size(), 0x100u);

    raw.DataEntry(0xC0, 0x2100, 0x101);
    EXPECT_EQ(ReadError(RawSpec(raw)), "resource data of #10/#1/#0 (RVA 0x2100, 257 bytes) lies outside the image's section data");
}

TEST(Resources, HostileImagesAroundTheTreeAreRejected) {
    auto spec = RawSpec(ValidRaw());
    EXPECT_EQ(ReadError(spec, [](Bytes& b) { b.resize(0x500); }),
              "section \".rsrc\" raw data (offset 0x400, 512 bytes) runs past the end of the file (1280 bytes)");
    spec.directories[pe::ResourceDirectory] = {0x9000, 0x200};
    EXPECT_EQ(ReadError(spec), "resource directory (RVA 0x9000) lies in no section");
    spec.directories[pe::ResourceDirectory] = {0x21F8, 0x8};
    EXPECT_EQ(ReadError(spec), "resource root table (offset 0x0, 16 bytes) runs past the end of the resource section (8 bytes)");
}

// Some linkers leave .rsrc with a raw size that is not a multiple of
// FileAlignment. The loader rounds every PointerToRawData down to the
// alignment, so the sections after the rebuilt one must move by whole
// alignment units, and every data directory must still address its bytes.
TEST(Resources, AnUnalignedResourceSectionMovesTheSectionsAfterItByWholeAlignmentUnits) {
    std::filesystem::path path = WineDll("version.dll");
    if (path.empty()) GTEST_SKIP() << "Wine's PE DLLs are not installed";
    Bytes file = ReadFileBytes(path);
    pe::Image original = pe::ReadImage(file);
    const pe::Section* rsrc = original.FindSection(".rsrc");
    ASSERT_NE(rsrc, nullptr);
    size_t index = static_cast<size_t>(rsrc - original.Sections.data());
    ASSERT_LT(index + 1, original.Sections.size());
    uint32_t unaligned = static_cast<uint32_t>(Align(rsrc->VirtualSize, 8));
    ASSERT_NE(unaligned % original.FileAlignment, 0u);
    ASSERT_LT(unaligned, rsrc->SizeOfRawData);
    pe::le32 field(unaligned);
    std::memcpy(file.data() + original.SectionTableOffset() + index * sizeof(pe::SectionHeader) + offsetof(pe::SectionHeader, SizeOfRawData),
                &field, sizeof field);
    pe::Image before = pe::ReadImage(file);
    ASSERT_EQ(before.Sections[index].SizeOfRawData, unaligned);

    pe::ResourceTree tree = pe::ReadResources(file, before);
    for (bool grow : {false, true}) {
        if (grow) tree.Set(u"FILE", u"PADDING", 0, Bytes(0x2345, 0x42));
        Bytes out = pe::RebuildResources(file, before, tree);
        ExpectValidImage(out);
        pe::Image after = pe::ReadImage(out);
        ASSERT_EQ(after.Sections.size(), before.Sections.size());
        for (size_t i = 0; i < before.Sections.size(); ++i) {
            if (i == index) continue;
            EXPECT_EQ(RawBytes(out, after.Sections[i]), RawBytes(file, before.Sections[i])) << grow << " " << before.Sections[i].Name;
        }
        for (uint32_t d = 0; d < before.Directories.size(); ++d) {
            pe::DataDirectory was = before.Directory(d), now = after.Directory(d);
            if (d == pe::ResourceDirectory || d == pe::CertificateDirectory || was.VirtualAddress == 0) continue;
            auto from = before.RvaToOffset(was.VirtualAddress, was.Size);
            auto to = after.RvaToOffset(now.VirtualAddress, now.Size);
            ASSERT_TRUE(from && to) << "directory " << d;
            EXPECT_EQ(Bytes(out.begin() + *to, out.begin() + *to + now.Size), Bytes(file.begin() + *from, file.begin() + *from + was.Size))
                << grow << " directory " << d;
        }
        tree.Sort();
        EXPECT_EQ(pe::ReadResources(out, after), tree) << grow;
    }
}

TEST(Resources, WineDllsRebuildToEqualResourcesAndIdenticalSections) {
    int tested = 0;
    for (const char* name : {"version.dll", "comctl32.dll", "user32.dll"}) {
        std::filesystem::path path = WineDll(name);
        if (path.empty()) continue;
        ++tested;
        Bytes file = ReadFileBytes(path);
        pe::Image before = pe::ReadImage(file);
        pe::ResourceTree tree = pe::ReadResources(file, before);
        ASSERT_FALSE(tree.Resources.empty()) << name;
        // Grow the section so that .reloc and the debug sections move.
        tree.Set(u"FILE", u"PADDING", 0, Bytes(0x12345, 0x42));

        Bytes out = pe::RebuildResources(file, before, tree);
        ExpectValidImage(out);
        pe::Image after = pe::ReadImage(out);
        pe::ResourceTree reread = pe::ReadResources(out, after);
        tree.Sort();
        EXPECT_EQ(reread, tree) << name;
        ASSERT_EQ(after.Sections.size(), before.Sections.size());
        for (size_t i = 0; i < before.Sections.size(); ++i) {
            if (before.Sections[i].Name == ".rsrc") continue;
            EXPECT_EQ(RawBytes(out, after.Sections[i]), RawBytes(file, before.Sections[i])) << name << " " << before.Sections[i].Name;
        }
        // The symbol and string tables (long section names live there) moved with the overlay.
        uint64_t overlay = before.EndOfSectionData();
        EXPECT_EQ(Bytes(out.end() - (file.size() - overlay), out.end()), Bytes(file.begin() + overlay, file.end())) << name;
        EXPECT_EQ(after.PointerToSymbolTable - before.PointerToSymbolTable, out.size() - file.size()) << name;
        for (uint32_t d : {pe::ExportDirectory, pe::ImportDirectory, pe::ExceptionDirectory}) {
            EXPECT_EQ(after.Directory(d), before.Directory(d)) << name << " directory " << d;
        }
        const pe::Section* reloc = after.FindSection(".reloc");
        ASSERT_NE(reloc, nullptr);
        EXPECT_EQ(after.Directory(pe::BaseRelocationDirectory).VirtualAddress - before.Directory(pe::BaseRelocationDirectory).VirtualAddress,
                  reloc->VirtualAddress - before.FindSection(".reloc")->VirtualAddress);
    }
    if (tested == 0) GTEST_SKIP() << "Wine's PE DLLs are not installed";
}

} // namespace
