// Packed versions and file version information, read from fixture DLLs.
#include <gtest/gtest.h>

#include <windows.h>

#include "QorLX/QorLXVerUtils.h"
#include "TestPaths.h"
#include "rtl/SysUtils.h"

using namespace QorLXVerUtils;
using rtl::WideString;

namespace {

TEST(PackVersion, HighHalfIsMajorMinor) {
    EXPECT_EQ(MajorMinor(PackVersion(1998, 11, 0, 0)), 0x07CE000B);
    EXPECT_EQ(MajorMinor(PackVersion(5, 0, 0, 0)), 0x00050000);
    EXPECT_EQ(static_cast<uint64_t>(PackVersion(3, 14, 0, 0)), 0x0003000E00000000ull);
    EXPECT_LT(PackVersion(1998, 10, 99, 99), PackVersion(1998, 11, 0, 0));
}

TEST(VersionToText, EachStyle) {
    const int64_t v = PackVersion(1, 1, 6, 89);
    const std::pair<int, const char16_t*> cases[] = {
        {vsFull, u"1.1.6.89"}, {vsThree, u"1.1.6"}, {vsRelease, u"1.1 r6"}, {vsShort, u"1.1"},
    };
    for (auto [style, text] : cases) EXPECT_EQ(VersionToText(style, v), text) << style;
    EXPECT_EQ(VersionToText(vsFull, 0), u"0.0.0.0");
    EXPECT_EQ(VersionToText(vsFull, PackVersion(65535, 0, 0, 1)), u"65535.0.0.1");   // parts are unsigned
    EXPECT_EQ(VersionToText(7, v, u"as it was"), u"as it was");
}

TEST(ReadFileVersion, FromTheFixedFileInfo) {
    EXPECT_EQ(ReadFileVersion(Fixture(u"fix_trailing_nuls.dll")), PackVersion(1, 1, 6, 89));
    EXPECT_EQ(ReadFileVersion(Fixture(u"fix_v2000_80_194_0.dll")), PackVersion(2000, 80, 194, 0));
    TFixedFileInfo info = ReadFixedFileInfo(Fixture(u"fix_trailing_nuls.dll"));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwProductVersionMS, 0x00020000u);
}

TEST(ReadFileVersion, FileWithoutVersionResourceGivesZeros) {
    const WideString file = Fixture(u"fix_no_version.dll");
    EXPECT_EQ(ReadVersionInfo(file), nullptr);
    EXPECT_EQ(ReadFileVersion(file), 0);
    EXPECT_EQ(ReadTranslation(file), 0u);
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0, 0), u"");
    TFixedFileInfo info = ReadFixedFileInfo(file);
    EXPECT_EQ(info.dwSignature, 0u);
}

TEST(ReadFileVersion, ABlockWithoutValidFixedInfoHasNoVersion) {
    const struct {
        const char16_t* file;
        const char16_t* company;   // what the string information still gives
    } cases[] = {
        {u"fix_no_fixed_info.dll", u"Marrowind Test"},   // string information only: length 0 for "\\"
        {u"fix_short_version_block.dll", u""},           // 40 bytes that claim 52 of fixed information
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.file));
        const WideString file = Fixture(c.file);
        ASSERT_NE(ReadVersionInfo(file), nullptr);
        EXPECT_EQ(ReadFileVersion(file), 0);
        EXPECT_EQ(ReadFixedFileInfo(file).dwSignature, 0u);
        EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0x409, 0x4E4), c.company);
    }
}

TEST(ReadVersionString, TrailingNulsAreCut) {
    const WideString file = Fixture(u"fix_trailing_nuls.dll");
    EXPECT_EQ(ReadTranslation(file), 0x04E40409u);
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0, 0), u"Marrowind Test");
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0x409, 0x4E4), u"Marrowind Test");
    EXPECT_EQ(ReadVersionString(u"NoSuchKey", file, 0, 0), u"");
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0x407, 0x4E4), u"");
}

TEST(ReadVersionString, EmptyTranslationTableAsksForBlock00000000) {
    const WideString file = Fixture(u"fix_no_translation.dll");
    EXPECT_EQ(ReadTranslation(file), 0u);
    // Language 0 takes the (empty) translation: the path uses 0000 and 0000.
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0, 0), u"Neutral Block");
    // A language with code page 0 is replaced as a pair, too.
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0x409, 0), u"Neutral Block");
    EXPECT_EQ(ReadVersionString(u"CompanyName", file, 0x409, 0x4E4), u"US Block");
}

TEST(ReadVersionInfo, MissingFileOrFolderIsAnInternalError) {
    const WideString missing = Fixture(u"no-such-file.dll");
    const WideString folder = FixtureDir();
    for (const WideString& name : {missing, folder}) {
        try {
            ReadFileVersion(name);
            ADD_FAILURE() << rtl::ToUtf8(name);
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), u"Internal Error: File does not exist: " + name);
            EXPECT_STREQ(e.ClassName(), "Exception");
        }
    }
}

} // namespace
