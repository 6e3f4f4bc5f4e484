// The program translated, driven from outside: a German module made and
// filled with the translator's tool, the rebuild of a module after a new
// build, and the modules the start-up passes over.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "pe/Image.h"
#include "pe/Resources.h"

namespace {

using e2e::ChildProcess;
using e2e::RunProgram;

const std::wstring kProgram = e2e::OwnFolder() + L"" MARROWIND_EXE_REL;
const std::wstring kTool = e2e::OwnFolder() + L"" QORTRX_REL;
const std::wstring kProbe = e2e::OwnFolder() + L"" UIPROBE_REL;
const std::wstring kDoubles = e2e::OwnFolder() + L"" DOUBLES_REL L"\\";
const std::wstring kWork = e2e::OwnFolder() + L"trx_e2e\\";
const std::wstring kCopy = kWork + L"Marrowind.exe";
const std::wstring kModule = kWork + L"Marrowind.DEU";
const wchar_t kSqlDmoClsid[] = L"{5E1D2B80-4C0A-4F57-8E54-3A1C0B9D7E11}";

std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    return bytes;
}

void WriteAll(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

void WriteText(const std::wstring& path, const std::string& utf8) { WriteAll(path, std::vector<uint8_t>(utf8.begin(), utf8.end())); }
std::string ReadText(const std::wstring& path) {
    std::vector<uint8_t> b = ReadAll(path);
    return std::string(b.begin(), b.end());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A new build of the program: the same bytes with another identity.
void GiveNewIdentity(const std::wstring& program, const char* guid) {
    std::vector<uint8_t> bytes = ReadAll(program);
    pe::Image image = pe::ReadImage(pe::ByteView(bytes));
    pe::ResourceTree tree = pe::ReadResources(pe::ByteView(bytes), image);
    const pe::Resource* r = tree.Find(pe::ResourceId(uint16_t(10)), pe::ResourceId(u"QOR_TRX_GUID"), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Data.size(), 76u);
    uint64_t at = image.RvaToOffset(r->DataRva, 76).value();
    for (int i = 0; i < 38; ++i) {
        bytes[at + 2 * i] = static_cast<uint8_t>(guid[i]);
        bytes[at + 2 * i + 1] = 0;
    }
    WriteAll(program, bytes);
}

// The program without its id map: the section keeps its bytes under another name.
void RemoveIdMap(const std::wstring& program) {
    std::vector<uint8_t> bytes = ReadAll(program);
    pe::Image image = pe::ReadImage(pe::ByteView(bytes));
    for (size_t i = 0; i < image.Sections.size(); ++i)
        if (image.Sections[i].Name == "QOR.DRC") bytes[image.SectionTableOffset() + 40 * i + 6] = 'X';
    WriteAll(program, bytes);
}

void SetOverride(const std::wstring& program, const std::wstring& ext) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Borland\\Locales", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, program.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(ext.c_str()), static_cast<DWORD>((ext.size() + 1) * 2));
    RegCloseKey(key);
}

// SQL-DMO registered as current: the program ends by itself a moment after
// its window shows.
void RegisterCurrentSqlDmo() {
    const std::wstring clsid = kSqlDmoClsid, server = kDoubles + L"1998.11.0.0\\sqldmo.dll";
    HKEY key;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, L"SQLDMO.Application.7.0\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()), static_cast<DWORD>((clsid.size() + 1) * 2));
    RegCloseKey(key);
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()), static_cast<DWORD>((server.size() + 1) * 2));
    RegCloseKey(key);
}

e2e::RunResult Tool(const std::vector<std::wstring>& args) { return RunProgram(kTool, args, 120000); }

class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        CleanUp();
        CreateDirectoryW(kWork.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(kProgram.c_str(), kCopy.c_str(), FALSE));
        // Under a German user locale (the test's own ctest entry) the run
        // time's rule finds Marrowind.DEU by itself; elsewhere the override
        // key points the copy at it.
        bool german = PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale())) == LANG_GERMAN;
        if (GetEnvironmentVariableW(L"MARROWIND_EXPECT_GERMAN", nullptr, 0)) {
            ASSERT_TRUE(german) << "LC_ALL gave no German locale";
        }
        if (!german) SetOverride(kCopy, L"DEU");
        RegisterCurrentSqlDmo();
    }
    void TearDown() override { CleanUp(); }
    static void CleanUp() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Borland\\Locales", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, kCopy.c_str());
            RegCloseKey(key);
        }
        SHDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kSqlDmoClsid).c_str());
        SHDeleteKeyW(HKEY_CLASSES_ROOT, L"SQLDMO.Application.7.0");
        SHFILEOPSTRUCTW op{};
        std::wstring from = kWork.substr(0, kWork.size() - 1) + L'\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }

    // A German module of the copy with its caption translated.
    void MakeGermanModule() {
        e2e::RunResult created = Tool({L"create", kCopy, L"DEU"});
        ASSERT_EQ(created.exitCode, 0u) << created.output;
        ASSERT_TRUE(Exists(kModule));
        WriteText(kWork + L"de.po",
                  "msgctxt \"Form1.Caption\"\nmsgid \"SQL-DMO Install\"\nmsgstr \"SQL-DMO-Installation \xC3\xBC\"\n");
        e2e::RunResult imported = Tool({L"import", kModule, kWork + L"de.po"});
        ASSERT_EQ(imported.exitCode, 0u) << imported.output;
    }

    // Starts the program with a probe already waiting for a window.
    static bool SeenWhileRunning(const std::vector<std::wstring>& window, const std::wstring& program = kCopy) {
        std::vector<std::wstring> args{L"wait", L"--timeout", L"60000"};
        args.insert(args.end(), window.begin(), window.end());
        ChildProcess probe(kProbe, args);
        Sleep(1500);   // the probe is polling before the program shows anything
        e2e::RunResult run = RunProgram(program, {}, 90000);
        EXPECT_TRUE(run.finished);
        return probe.Wait(30000) && probe.ExitCode() == 0;
    }

    // The start-up's message box (no owner, empty caption): its text, then OK.
    static std::wstring MessageOfRun() {
        ChildProcess program(kCopy, {});
        std::wstring message = e2e::TakeMessageBox(kProbe, program.Pid(), {}, 60000);
        if (message == L"<no message box>") return message;
        EXPECT_TRUE(program.Wait(60000));
        return message;
    }
};

const wchar_t kNotPrepared[] = L"The translation resource was not properly prepared.  The application will run without a translation.";

} // namespace

TEST_F(Translation, AGermanModuleMadeWithTheToolTranslatesTheWindow) {
    MakeGermanModule();
    EXPECT_TRUE(SeenWhileRunning({L"--caption", L"SQL-DMO-Installation \u00FC"}));
}

TEST_F(Translation, ANewBuildRebuildsTheModuleOnceAndKeepsItsTranslations) {
    MakeGermanModule();
    GiveNewIdentity(kCopy, "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");
    std::vector<uint8_t> before = ReadAll(kModule);
    EXPECT_TRUE(SeenWhileRunning({L"--caption-prefix", L"Updating Translation Resource ("}));
    std::vector<uint8_t> rebuilt = ReadAll(kModule);
    EXPECT_NE(rebuilt, before);
    EXPECT_FALSE(Exists(kModule + L".new"));
    // Translated on the first start after the rebuild, and not rebuilt again.
    EXPECT_TRUE(SeenWhileRunning({L"--caption", L"SQL-DMO-Installation \u00FC"}));
    EXPECT_EQ(ReadAll(kModule), rebuilt);
    e2e::RunResult status = Tool({L"status", kModule});
    std::vector<std::string> lines = e2e::Lines(status.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "translated: 1\r"), lines.end()) << status.output;
}

TEST_F(Translation, ModulesThatAreNotPreparedAreReportedAtEveryStartAndLeftAlone) {
    struct Case {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"no identity",
         [] {
             std::vector<uint8_t> bytes = ReadAll(kModule);
             std::string text(bytes.begin(), bytes.end());
             // The identity text as UTF-16 ("{" then the GUID) becomes the placeholder.
             pe::Image image = pe::ReadImage(pe::ByteView(bytes));
             pe::ResourceTree tree = pe::ReadResources(pe::ByteView(bytes), image);
             const pe::Resource* r = tree.Find(pe::ResourceId(uint16_t(10)), pe::ResourceId(u"QOR_TRX_GUID"), 0);
             uint64_t at = image.RvaToOffset(r->DataRva, 76).value();
             const char placeholder[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
             for (int i = 0; i < 38; ++i) bytes[at + 2 * i] = static_cast<uint8_t>(placeholder[i]);
             WriteAll(kModule, bytes);
         }},
        {"cut off inside its resources",
         [] {
             std::vector<uint8_t> bytes = ReadAll(kModule);
             pe::Image image = pe::ReadImage(pe::ByteView(bytes));
             bytes.resize(image.FindSection(".rsrc")->PointerToRawData + 512);
             WriteAll(kModule, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeGermanModule();
        c.spoil();
        std::vector<uint8_t> before = ReadAll(kModule);
        for (int start = 0; start < 2; ++start) EXPECT_EQ(MessageOfRun(), kNotPrepared);
        EXPECT_EQ(ReadAll(kModule), before);
        DeleteFileW(kModule.c_str());
    }
}

TEST_F(Translation, ARebuildForAProgramWithoutItsIdMapSaysSoAndRunsUntranslated) {
    MakeGermanModule();
    std::vector<uint8_t> before = ReadAll(kModule);
    RemoveIdMap(kCopy);
    GiveNewIdentity(kCopy, "{1A2B3C4D-5E6F-4A0B-9C1D-2E3F4A5B6C7D}");
    EXPECT_EQ(MessageOfRun(), L"Internal Error: QOR.DRC or QOR_TRX_GUID resource not created.  (" + kModule + L")");
    EXPECT_EQ(ReadAll(kModule), before);
}

TEST_F(Translation, AModuleWhoseNameIsNotItsLanguagesIsNeverRebuilt) {
    MakeGermanModule();
    std::wstring other = kWork + L"Marrowind.XYZ";
    ASSERT_TRUE(MoveFileW(kModule.c_str(), other.c_str()));
    SetOverride(kCopy, L"XYZ");
    GiveNewIdentity(kCopy, "{2B3C4D5E-6F70-4B1C-8D2E-3F4A5B6C7D8E}");
    std::vector<uint8_t> before = ReadAll(other);
    EXPECT_EQ(MessageOfRun(), L"Assertion failure (lib\\QorTrx\\QorTrxResourceUtils, line 422)");
    EXPECT_EQ(ReadAll(other), before);
}

TEST_F(Translation, AFolderWhereTheNewModuleMustGoFailsTheRebuildAndKeepsTheOldModule) {
    MakeGermanModule();
    ASSERT_TRUE(CreateDirectoryW((kModule + L".new").c_str(), nullptr));
    GiveNewIdentity(kCopy, "{3C4D5E6F-7081-4C2D-9E3F-4A5B6C7D8E9F}");
    std::vector<uint8_t> before = ReadAll(kModule);
    EXPECT_EQ(MessageOfRun(), L"Cannot create file " + kModule + L".new");
    EXPECT_EQ(ReadAll(kModule), before);
}

TEST_F(Translation, ExportImportExportIsIdenticalAndBadFilesChangeNothing) {
    MakeGermanModule();
    std::wstring first = kWork + L"first.po", second = kWork + L"second.po";
    ASSERT_EQ(Tool({L"export", kModule, first}).exitCode, 0u);
    std::string exported = ReadText(first);
    EXPECT_NE(exported.find("msgctxt \"Form1.Caption\"\nmsgid \"SQL-DMO Install\"\nmsgstr \"SQL-DMO-Installation \xC3\xBC\"\n"),
              std::string::npos);
    std::vector<uint8_t> module = ReadAll(kModule);
    ASSERT_EQ(Tool({L"import", kModule, first}).exitCode, 0u);
    ASSERT_EQ(Tool({L"export", kModule, second}).exitCode, 0u);
    EXPECT_EQ(ReadText(second), exported);

    module = ReadAll(kModule);
    WriteText(kWork + L"bad.po", "msgctxt \"Form1.Caption\"\nmsgid \"x\"\nmsgstr \"Neu\"\n\nmsgctxt \"No.Such.Key\"\nmsgid \"y\"\nmsgstr \"z\"\n");
    e2e::RunResult bad = Tool({L"import", kModule, kWork + L"bad.po"});
    EXPECT_EQ(bad.exitCode, 1u);
    EXPECT_EQ(ReadAll(kModule), module);
}
