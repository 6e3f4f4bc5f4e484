// Stamping a linked image with its id map and its build identity, through
// the library call and through the qorstamp tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "PeBuilder.h"
#include "pe/Identity.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/Sha256.h"
#include "pe/StringTable.h"

using namespace petest;
using pe::Bytes;

namespace {

const std::u16string IdMapText = u"65072=CheckWinInetAndAdo_SCrystalSQL\r\n65073=QorTrxResourceUtils_SNoTranslationUpdates\r\n";

// ".text", ".rsrc" (with the identity placeholder and the flag), ".reloc".
Bytes BuiltImage(bool is64 = false, Bytes guid = Utf16(pe::GuidPlaceholder), uint8_t code = 0xC3) {
    ImageSpec spec;
    spec.is64 = is64;
    spec.sections.push_back({".text", Bytes(0x30, code), pe::ScnCntCode | pe::ScnMemRead});
    spec.sections.push_back({".rsrc", {}});
    spec.sections.push_back({".reloc", Bytes(12, 0), pe::ScnCntInitializedData | pe::ScnMemRead | pe::ScnMemDiscardable});
    uint32_t rva = VirtualAddressOf(spec, 1);
    const char flag[] = "This application is enabled to version check its resource module.";
    spec.sections[1].data = BuildResourceSection({
        {pe::RtRcData, u"QOR_TRX_FLAG", 0, Bytes(flag, flag + 65)},
        {pe::RtRcData, u"QOR_TRX_GUID", 0, guid},
    }, rva);
    spec.directories[pe::ResourceDirectory] = {rva, static_cast<uint32_t>(spec.sections[1].data.size())};
    return BuildImage(spec);
}

std::u16string GuidOf(const Bytes& file) {
    pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
    const pe::Resource* guid = tree.Find(pe::RtRcData, u"QOR_TRX_GUID", 0);
    return guid ? pe::ReadTextResource(guid->Data) : u"<none>";
}

TEST(Identity, GuidTextComesFromTheSha256Digest) {
    pe::Sha256 hash;
    hash.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    // SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 ..., with the
    // version nibble set to 8 and the variant bits to 10.
    EXPECT_EQ(pe::GuidTextFromDigest(hash.Final()), u"{BA7816BF-8F01-8FEA-8141-40DE5DAE2223}");
}

TEST(Identity, Sha256MatchesTheStandardVectorsAcrossBlockBoundaries) {
    auto hex = [](std::string_view text, size_t repeat) {
        pe::Sha256 hash;
        for (size_t i = 0; i < repeat; ++i) hash.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::string out;
        for (uint8_t b : hash.Final()) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
        return out;
    };
    EXPECT_EQ(hex("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 56 bytes: the length no longer fits in the first block.
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex("a", 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Identity, StampAddsTheIdMapSectionAndAnIdentityFromTheImage) {
    for (bool is64 : {false, true}) {
        Bytes file = BuiltImage(is64);
        Bytes stamped = pe::StampImage(file, Utf16(IdMapText));
        pe::Image image = pe::ReadImage(stamped);

        const pe::Section& drc = image.Sections.back();
        EXPECT_EQ(drc.Name, "QOR.DRC");
        EXPECT_EQ(drc.VirtualSize, 2 * IdMapText.size());
        EXPECT_EQ(pe::ReadSectionText(stamped, drc), IdMapText);
        EXPECT_EQ(image.SizeOfImage, drc.VirtualAddress + 0x1000);
        EXPECT_EQ(image.CheckSum, pe::ComputeChecksum(stamped, image.CheckSumOffset()));

        std::string guid = rtl::ToUtf8(GuidOf(stamped));
        EXPECT_TRUE(std::regex_match(guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})"))) << guid;
        // The identity is the hash of the image as it ends up, with the
        // identity and checksum fields neutral.
        pe::ResourceTree tree = pe::ReadResources(stamped, image);
        uint32_t rva = tree.Find(pe::RtRcData, u"QOR_TRX_GUID", 0)->DataRva;
        EXPECT_EQ(pe::ComputeImageIdentity(stamped, *image.RvaToOffset(rva, 76), image.CheckSumOffset()), GuidOf(stamped));
        // Everything else is the image as linked; the fourth section header
        // did not fit, so the headers grew and the raw data moved.
        pe::Image before = pe::ReadImage(file);
        EXPECT_EQ(image.SizeOfHeaders, 0x400u);
        for (size_t i = 0; i < before.Sections.size(); ++i) {
            pe::Section moved = before.Sections[i];
            moved.PointerToRawData += 0x200;
            EXPECT_EQ(image.Sections[i], moved);
            if (moved.Name == ".rsrc") continue;
            EXPECT_TRUE(std::equal(file.begin() + before.Sections[i].PointerToRawData, file.begin() + before.Sections[i].PointerToRawData + moved.SizeOfRawData,
                                   stamped.begin() + moved.PointerToRawData));
        }
    }
}

TEST(Identity, SameBuildGivesTheSameIdentityAnyChangedByteAnother) {
    Bytes file = BuiltImage();
    Bytes once = pe::StampImage(file, Utf16(IdMapText));
    EXPECT_EQ(pe::StampImage(file, Utf16(IdMapText)), once);

    std::u16string guid = GuidOf(once);
    EXPECT_NE(GuidOf(pe::StampImage(BuiltImage(false, Utf16(pe::GuidPlaceholder), 0xC2), Utf16(IdMapText))), guid);
    EXPECT_NE(GuidOf(pe::StampImage(file, Utf16(IdMapText + u"65074=X_Y\r\n"))), guid);
    // The checksum field does not take part: a linker that fills it gives the same identity.
    Bytes withChecksum = file;
    Put32(withChecksum, pe::ReadImage(file).CheckSumOffset(), 0x12345678);
    EXPECT_EQ(GuidOf(pe::StampImage(withChecksum, Utf16(IdMapText))), guid);
}

TEST(Identity, StampRefusesImagesItCannotOrMustNotStamp) {
    Bytes stamped = pe::StampImage(BuiltImage(), Utf16(IdMapText));
    EXPECT_EQ(FormatErrorOf([&] { pe::StampImage(stamped, Utf16(IdMapText)); }), "the image is already stamped: it has a \"QOR.DRC\" section");

    Bytes identity = Utf16(u"{0A1B2C3D-0000-8000-8000-000000000001}");
    EXPECT_EQ(FormatErrorOf([&] { pe::StampImage(BuiltImage(false, identity), Utf16(IdMapText)); }),
              "the image is already stamped: \"QOR_TRX_GUID\" holds {0A1B2C3D-0000-8000-8000-000000000001}, not the placeholder");
    EXPECT_EQ(FormatErrorOf([&] { pe::StampImage(BuiltImage(false, Utf16(u"{}")), Utf16(IdMapText)); }),
              "\"QOR_TRX_GUID\" holds 4 bytes, not the 76 bytes of a GUID text");
    EXPECT_EQ(FormatErrorOf([&] { pe::StampImage(BuiltImage(), Bytes{}); }), "the id map is empty");

    ImageSpec plain;
    plain.sections.push_back({".text", Bytes(0x30, 0xC3), pe::ScnCntCode});
    EXPECT_EQ(FormatErrorOf([&] { pe::StampImage(BuildImage(plain), Utf16(IdMapText)); }),
              "the image has no RCDATA resource \"QOR_TRX_GUID\" (language 0)");
}

#ifdef QORSTAMP_PATH
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Identity, ToolStampsOnceAndRefusesTheSecondTime) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qorstamp-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bytes image = BuiltImage();
    WriteFile(dir / "Marrowind.exe", image);
    WriteFile(dir / "idmap.txt", Utf16(IdMapText));
    std::string command = std::string(QORSTAMP_PATH) + " " + (dir / "Marrowind.exe").string() + " --drc " + (dir / "idmap.txt").string() +
                          " 2>" + (dir / "err.txt").string();

    EXPECT_EQ(std::system(command.c_str()), 0);
    Bytes stamped = ReadFileBytes(dir / "Marrowind.exe");
    EXPECT_EQ(stamped, pe::StampImage(image, Utf16(IdMapText)));

    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "Marrowind.exe"), stamped);
    Bytes err = ReadFileBytes(dir / "err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "qorstamp: " + (dir / "Marrowind.exe").string() + ": the image is already stamped: it has a \"QOR.DRC\" section\n");

    std::string usage = std::string(QORSTAMP_PATH) + " " + (dir / "Marrowind.exe").string() + " 2>/dev/null";
    EXPECT_NE(std::system(usage.c_str()), 0);
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
