// The build-time tools as the build runs them: rsgen's outputs against golden
// files and against what windres makes of them; dfmc on the main form.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "rtl/FormDesc.h"

using namespace rtl;
namespace fs = std::filesystem;

namespace {

const std::string kData = TOOLS_DATA_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, std::string_view content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

struct RunResult {
    int exitCode;
    std::string output;   // stdout and stderr
};

RunResult RunCommand(const std::string& command, const fs::path& scratch) {
    fs::path log = scratch / "run.log";
    int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(log)};
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("tools_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult Rsgen(const std::vector<fs::path>& manifests, const fs::path& out) {
        std::string cmd = std::string(RSGEN_PATH) + " --out-dir " + Quote(out);
        for (const auto& m : manifests) cmd += " " + Quote(m);
        return RunCommand(cmd, dir_);
    }

    fs::path dir_;
};

// The string-table entries of a .res file: id -> text, with each block's language.
std::map<unsigned, std::u16string> ReadResStrings(const std::string& res, std::vector<uint16_t>& languages) {
    std::map<unsigned, std::u16string> strings;
    auto u16 = [&](size_t p) { return static_cast<uint16_t>(uint8_t(res.at(p)) | (uint8_t(res.at(p + 1)) << 8)); };
    auto u32 = [&](size_t p) { return static_cast<uint32_t>(u16(p) | (uint32_t(u16(p + 2)) << 16)); };
    size_t p = 0;
    while (p + 8 <= res.size()) {
        uint32_t dataSize = u32(p), headerSize = u32(p + 4);
        // Type and name are ordinals (0xFFFF, id) in a string table's header.
        bool isString = u16(p + 8) == 0xFFFF && u16(p + 10) == 6;
        if (isString) {
            unsigned block = u16(p + 14);
            languages.push_back(u16(p + headerSize - 10));
            size_t q = p + headerSize, end = q + dataSize;
            for (unsigned i = 0; q < end; ++i) {
                uint16_t count = u16(q);
                std::u16string s;
                for (unsigned k = 0; k < count; ++k) s.push_back(static_cast<char16_t>(u16(q + 2 + 2 * k)));
                if (count) strings[(block - 1) * 16 + i] = s;
                q += 2 + 2 * size_t{count};
            }
        }
        p = (p + headerSize + dataSize + 3) & ~size_t{3};
    }
    return strings;
}

const fs::path kGolden = fs::path(kData) / "rsgen";

TEST_F(Tools, RsgenWritesTheGoldenOutputs) {
    RunResult r = Rsgen({kGolden / "QorLXUtils.rstr", kGolden / "CheckWinInetAndAdo.rstr"}, dir_ / "out");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"ResStrings.rc", "ResStrings.h", "QorDrc.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(dir_ / "out" / name), ReadFile(kGolden / "expected" / name));
    }
}

TEST_F(Tools, RsgenStringTableCompilesToTheExactTexts) {
    std::string windres = WINDRES_PATH;
    if (windres.empty() || windres.find("NOTFOUND") != std::string::npos) GTEST_SKIP() << "no windres on this machine";
    ASSERT_EQ(Rsgen({kGolden / "QorLXUtils.rstr", kGolden / "CheckWinInetAndAdo.rstr"}, dir_).exitCode, 0);
    RunResult r = RunCommand(windres + " -i " + Quote(dir_ / "ResStrings.rc") + " -O res -o " + Quote(dir_ / "s.res"), dir_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");   // no warnings either (trigraphs)
    std::vector<uint16_t> languages;
    auto strings = ReadResStrings(ReadFile(dir_ / "s.res"), languages);
    const std::map<unsigned, std::u16string> expected = {
        {65535, u"Could not create %s"},
        {65534, u"The .exe file is invalid (non-Microsoft Win32\u00AE .exe or error in .exe image)."},
        {65533, u"Say \"hello\" to C:\\Temp\\"},
        {65532, u"First line\r\nSecond line\tTabbed"},
        {65531, u"Windows Messaging (mapi32.dll)"},
        {65530, u"Gr\u00FC\u00DFe, \u4E2D\u6587, \U0001F600 and ?\?= ?\?!"},
        {65529, u"100% done: %d of %s"},
        // 65528 is the empty text: an empty entry.
    };
    EXPECT_EQ(strings, expected);
    EXPECT_EQ(languages, std::vector<uint16_t>{0});   // one block, language neutral
}

TEST_F(Tools, RsgenLeavesUnchangedOutputsAlone) {
    ASSERT_EQ(Rsgen({kGolden / "QorLXUtils.rstr"}, dir_).exitCode, 0);
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(dir_ / "ResStrings.h", old);
    ASSERT_EQ(Rsgen({kGolden / "QorLXUtils.rstr"}, dir_).exitCode, 0);
    EXPECT_EQ(fs::last_write_time(dir_ / "ResStrings.h"), old);
    ASSERT_EQ(Rsgen({kGolden / "QorLXUtils.rstr", kGolden / "CheckWinInetAndAdo.rstr"}, dir_).exitCode, 0);
    EXPECT_NE(fs::last_write_time(dir_ / "ResStrings.h"), old);
}

TEST_F(Tools, RsgenRejectsBadManifestsWithTheirLine) {
    struct Case {
        const char* content;
        const char* message;   // after "rsgen: <manifest>"
    } cases[] = {
        {"Foo = \"x\"\n", ":1: the resource-string name Foo must begin with S or Rs"},
        {"SA = \"1\"\n# comment\n\nSa = \"2\"\n", ":4: duplicate resource string Sa (first on line 1)"},
        {"SA = \"a\\qb\"\n", ":1: unknown escape \\q"},
        {"SA = \"abc\n", ":1: the text has no closing quote"},
        {"SA = \"abc\\\"\n", ":1: the text has no closing quote"},
        {"SA = \"abc\" x\n", ":1: unexpected text after the closing quote"},
        {"SA = \"\\u12G4\"\n", ":1: \\u needs four hex digits"},
        {"SA \"x\"\n", ":1: expected = after SA"},
        {"SA = x\n", ":1: expected the quoted text of SA"},
        {"S-A = \"x\"\n", ":1: \"S-A\" is not a resource-string name"},
        {"SA = \"\xC3\x28\"\n", ":1: the text is not valid UTF-8"},
        {"SA = \"a\x01\"\n", ":1: a control character in the text; use an escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        fs::path manifest = dir_ / "Unit1.rstr";
        WriteFile(manifest, c.content);
        RunResult r = Rsgen({manifest}, dir_ / "out");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "rsgen: " + manifest.string() + c.message + "\n");
    }
}

TEST_F(Tools, RsgenRejectsBadManifestSets) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    WriteFile(dir_ / "a" / "Unit1.rstr", "SA = \"1\"\n");
    WriteFile(dir_ / "b" / "unit1.rstr", "SB = \"2\"\n");
    WriteFile(dir_ / "Unit2.txt", "SB = \"2\"\n");
    WriteFile(dir_ / "Bad-Name.rstr", "SB = \"2\"\n");
    struct Case {
        std::vector<fs::path> manifests;
        std::string message;
    } cases[] = {
        {{dir_ / "a" / "Unit1.rstr", dir_ / "b" / "unit1.rstr"},
         (dir_ / "b" / "unit1.rstr").string() + ": the unit unit1 is already given by " +
             (dir_ / "a" / "Unit1.rstr").string()},
        {{dir_ / "Unit2.txt"}, (dir_ / "Unit2.txt").string() + ": a manifest must be named <Unit>.rstr"},
        {{dir_ / "Bad-Name.rstr"}, (dir_ / "Bad-Name.rstr").string() + ": the unit name \"Bad-Name\" is not an identifier"},
        {{dir_ / "Missing.rstr"}, (dir_ / "Missing.rstr").string() + ": cannot read the manifest"},
    };
    for (const auto& c : cases) {
        RunResult r = Rsgen(c.manifests, dir_ / "out");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "rsgen: " + c.message + "\n");
    }
    RunResult usage = RunCommand(std::string(RSGEN_PATH) + " " + Quote(dir_ / "a" / "Unit1.rstr"), dir_);
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.output, "usage: rsgen --out-dir DIR Unit1.rstr Unit2.rstr ...\n");
}

// Ids run from 65535 down to 32768: 32768 strings fit, one more does not.
TEST_F(Tools, RsgenIdsRunOutAt32768) {
    std::string fits;
    for (int i = 0; i < 32768; ++i) fits += "S" + std::to_string(i) + " = \"\"\n";
    WriteFile(dir_ / "Big.rstr", fits);
    RunResult r = Rsgen({dir_ / "Big.rstr"}, dir_ / "out");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string map = ReadFile(dir_ / "out" / "QorDrc.txt");
    std::u16string first;
    for (size_t i = 0; i + 1 < map.size() && map[i] != '\r'; i += 2) first.push_back(static_cast<char16_t>(map[i]));
    EXPECT_EQ(first, u"32768=Big_S32767");

    WriteFile(dir_ / "More.rstr", "SOneTooMany = \"x\"\n");
    r = Rsgen({dir_ / "Big.rstr", dir_ / "More.rstr"}, dir_ / "out");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output,
              "rsgen: too many resource strings: 32769; ids run from 65535 down to 32768, so at most 32768 fit\n");
}

TEST_F(Tools, DfmcCompilesTheMainForm) {
    fs::path out = dir_ / "MarrowindMainFrm.bin";
    RunResult r = RunCommand(std::string(DFMC_PATH) + " " + Quote(MAIN_FORM_DFM) + " " + Quote(out), dir_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string bytes = ReadFile(out);
    std::vector<uint8_t> binary(bytes.begin(), bytes.end());
    FormComponent form = ReadFormBinary(binary);
    EXPECT_EQ(form.ClassName, "TForm1");
    EXPECT_EQ(form.Name, "Form1");
    auto value = [&](const FormComponent& c, const char* name) -> const FormValue& {
        const FormProperty* p = c.FindProperty(name);
        static const FormValue missing = FormValue::Nil();
        EXPECT_NE(p, nullptr) << name;
        return p ? p->Value : missing;
    };
    EXPECT_EQ(value(form, "Caption"), FormValue::String(u"SQL-DMO Install"));
    EXPECT_EQ(value(form, "BorderStyle"), FormValue::Identifier("bsToolWindow"));
    EXPECT_EQ(value(form, "BorderIcons"), FormValue::SetOf({"biSystemMenu"}));
    EXPECT_EQ(value(form, "ClientWidth"), FormValue::Integer(291));
    EXPECT_EQ(value(form, "ClientHeight"), FormValue::Integer(1));
    EXPECT_EQ(value(form, "Position"), FormValue::Identifier("poScreenCenter"));
    EXPECT_EQ(value(form, "Left"), FormValue::Integer(348));
    EXPECT_EQ(value(form, "Top"), FormValue::Integer(298));
    EXPECT_EQ(value(form, "Color"), FormValue::Identifier("clBtnFace"));
    EXPECT_EQ(value(form, "Font.Charset"), FormValue::Identifier("DEFAULT_CHARSET"));
    EXPECT_EQ(value(form, "Font.Color"), FormValue::Identifier("clWindowText"));
    EXPECT_EQ(value(form, "Font.Height"), FormValue::Integer(-11));
    EXPECT_EQ(value(form, "Font.Name"), FormValue::String(u"MS Shell Dlg 2"));
    EXPECT_EQ(value(form, "Font.Style"), FormValue::SetOf({}));
    EXPECT_EQ(value(form, "TaskBarButton"), FormValue::Boolean(true));
    EXPECT_EQ(value(form, "PixelsPerInch"), FormValue::Integer(96));
    EXPECT_EQ(value(form, "TextHeight"), FormValue::Integer(13));
    EXPECT_EQ(value(form, "OldCreateOrder"), FormValue::Boolean(false));
    ASSERT_EQ(form.Children.size(), 1u);
    const FormComponent& timer = form.Children[0];
    EXPECT_EQ(timer.Name, "Timer1");
    EXPECT_EQ(timer.ClassName, "TTimer");
    EXPECT_EQ(value(timer, "Interval"), FormValue::Integer(250));
    EXPECT_EQ(value(timer, "OnTimer"), FormValue::Identifier("Timer1Timer"));
    EXPECT_EQ(timer.Properties.size(), 2u);
    // The description is kept in the canonical text form.
    EXPECT_EQ(FormBinaryToText(binary), ReadFile(MAIN_FORM_DFM));
}

TEST_F(Tools, DfmcReportsFileAndLineAndLeavesNoOutput) {
    fs::path in = dir_ / "Bad.dfm";
    fs::path out = dir_ / "Bad.bin";
    WriteFile(in, "object Form1: TForm1\r\n  Caption = 'unterminated\r\nend\r\n");
    WriteFile(out, "stale output of an earlier run");
    RunResult r = RunCommand(std::string(DFMC_PATH) + " " + Quote(in) + " " + Quote(out), dir_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, in.string() + ":2:26: error: the string has no closing quote\n");
    EXPECT_FALSE(fs::exists(out));

    r = RunCommand(std::string(DFMC_PATH) + " " + Quote(dir_ / "Missing.dfm") + " " + Quote(out), dir_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "dfmc: cannot read " + (dir_ / "Missing.dfm").string() + ": No such file or directory\n");

    r = RunCommand(std::string(DFMC_PATH) + " " + Quote(in), dir_);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "usage: dfmc <in.dfm> <out.bin>\n");
}

} // namespace
