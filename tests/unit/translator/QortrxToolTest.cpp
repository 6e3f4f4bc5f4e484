// The translators' tool run in-process on a copy of the program: a module is
// never damaged by a failed import, damaged modules are refused, and PO files
// as gettext's tools make them round-trip.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "PoFile.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrxTool.h"
#include "rtl/FormatCheck.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

std::string ExeDir() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::string path = U8(WideString(reinterpret_cast<const char16_t*>(buffer), n));
    return path.substr(0, path.find_last_of('\\'));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Result {
    int Code;
    std::string Out, Err;
};

class Tool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        units_ = new qortrx::ToolUnits;
        dir_ = ExeDir() + "\\qortrx_tool_work";
        CreateDirectoryA(dir_.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA((ExeDir() + "\\..\\..\\..\\setup\\Marrowind.exe").c_str(), (dir_ + "\\Marrowind.exe").c_str(), FALSE));
        DeleteFileA((dir_ + "\\Marrowind.DEU").c_str());
        ASSERT_EQ(Run({"create", dir_ + "\\Marrowind.exe", "DEU"}).Code, 0);
        pristine_ = ReadFile(dir_ + "\\Marrowind.DEU");
    }
    static void TearDownTestSuite() {
        for (const char* f : {"Marrowind.exe", "Marrowind.DEU", "Marrowind.DEU.save", "in.po", "out.po", "again.po", "t.pot"})
            DeleteFileA((dir_ + "\\" + f).c_str());
        RemoveDirectoryA(dir_.c_str());
        delete units_;
    }
    void SetUp() override { WriteFile(Module(), pristine_); }
    void TearDown() override { QorTrxResourceUtils::FailOperationAt = -1; }

    static Result Run(const std::vector<std::string>& args) {
        Result r;
        r.Code = qortrx::RunTool(args, r.Out, r.Err);
        return r;
    }
    static std::string Module() { return dir_ + "\\Marrowind.DEU"; }
    static std::string Path(const char* name) { return dir_ + "\\" + name; }
    // The module's entries as exported.
    static qortrx::PoFile Exported() {
        Result r = Run({"export", Module(), Path("out.po")});
        EXPECT_EQ(r.Code, 0) << r.Err;
        return qortrx::ParsePo(ReadFile(Path("out.po")), "out.po");
    }
    static qortrx::PoEntry* Find(qortrx::PoFile& po, const char* key) {
        for (qortrx::PoEntry& e : po.Entries)
            if (U8(e.Context) == key) return &e;
        ADD_FAILURE() << "no entry " << key;
        return &po.Entries[0];
    }
    // A format string of the program: the first entry flagged as one.
    static qortrx::PoEntry* FormatEntry(qortrx::PoFile& po) {
        for (qortrx::PoEntry& e : po.Entries)
            if (e.HasFlag("object-pascal-format")) return &e;
        ADD_FAILURE() << "no format string";
        return &po.Entries[0];
    }
    static Result Import(const qortrx::PoFile& po, std::vector<std::string> options = {}) {
        WriteFile(Path("in.po"), qortrx::WritePo(po));
        std::vector<std::string> args{"import", Module(), Path("in.po")};
        args.insert(args.end(), options.begin(), options.end());
        return Run(args);
    }

    static inline qortrx::ToolUnits* units_ = nullptr;
    static inline std::string dir_, pristine_;
};

} // namespace

TEST_F(Tool, AnImportThatFailsAtAnyWriteLeavesTheModuleByteForByteAsItWas) {
    qortrx::PoFile po = Exported();
    Find(po, "Form1.Caption")->Str = rtl::W("SQL-DMO-Installation");
    int failures = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step));
        QorTrxResourceUtils::FailOperationAt = step;
        Result r = Import(po);
        if (r.Code == 0) break;
        ++failures;
        EXPECT_NE(r.Err.find("nothing was imported; " + Module() + " is as it was."), std::string::npos) << r.Err;
        EXPECT_EQ(ReadFile(Module()), pristine_);
        EXPECT_EQ(GetFileAttributesA((Module() + ".save").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_LT(step, 100);
    }
    QorTrxResourceUtils::FailOperationAt = -1;
    EXPECT_GT(failures, 4) << "the copy, each resource, the commit and the replace can each fail";
    qortrx::PoFile after = Exported();
    EXPECT_EQ(U8(Find(after, "Form1.Caption")->Str), "SQL-DMO-Installation");
}

TEST_F(Tool, AFailedUpdateWithoutAnErrorCodeSaysWhatFailed) {
    SetLastError(ERROR_SUCCESS);
    try {
        QorTrxResourceUtils::RaiseUpdateFailed(u"C:\\m.DEU");
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(U8(e.Message()), "The resources of C:\\m.DEU could not be written: the system gave no reason (the disk may be full).");
    }
}

TEST_F(Tool, DamagedModulesAreRefusedWithTheFileNamedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut in half", pristine_.substr(0, pristine_.size() / 2), "it is damaged"},
        {"empty", "", "it is damaged"},
        {"no module", "msgid \"\"\nmsgstr \"\"\n", "it is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* command : {"status", "export", "import"}) {
            SCOPED_TRACE(command);
            WriteFile(Module(), c.bytes);
            WriteFile(Path("in.po"), "msgid \"\"\nmsgstr \"\"\n");
            std::vector<std::string> args{command, Module()};
            if (std::string(command) != "status") args.push_back(Path(std::string(command) == "export" ? "out.po" : "in.po"));
            Result r = Run(args);
            EXPECT_EQ(r.Code, 1);
            EXPECT_EQ(r.Err.rfind("qortrx: " + Module() + " cannot be used: " + c.reason, 0), 0u) << r.Err;
            EXPECT_EQ(ReadFile(Module()), c.bytes);
        }
    }
    // A form description that does not read.
    WriteFile(Module(), pristine_);
    const uint8_t broken[] = {'T', 'P', 'F', '0', 0xFF, 0x00, 0x00};
    HANDLE u = QorTrxResourceUtils::BeginResourceUpdate(rtl::W(Module()), false);
    QorTrxResourceUtils::WriteResource(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"TFORM1", 0, broken, sizeof broken);
    ASSERT_TRUE(QorTrxResourceUtils::EndResourceUpdate(u, false));
    Result r = Run({"status", Module()});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err.rfind("qortrx: " + Module() + " cannot be used: its form TFORM1 does not read (", 0), 0u) << r.Err;
}

TEST_F(Tool, ExportNeverWritesOverAModuleOrAProgram) {
    for (std::string target : {Module(), Path("Marrowind.exe")}) {
        std::string before = ReadFile(target);
        Result r = Run({"export", Module(), target});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, "qortrx: " + target + " is a module or a program, not a PO file: nothing was written.\n");
        EXPECT_EQ(ReadFile(target), before);
    }
}

TEST_F(Tool, EntriesAreCheckedFirstWithFileAndLine) {
    qortrx::PoFile po = Exported();
    qortrx::PoEntry twin = *Find(po, "Form1.Caption");
    twin.Context = rtl::W("FORM1.caption");
    twin.Str = rtl::W("B");
    Find(po, "Form1.Caption")->Str = rtl::W("A");
    po.Entries.push_back(twin);
    qortrx::PoEntry* format = FormatEntry(po);
    format->Str = WideString(70000, u'x');
    WriteFile(Path("in.po"), qortrx::WritePo(po));
    po = qortrx::ParsePo(ReadFile(Path("in.po")), "in.po");   // for the lines
    Result r = Run({"import", Module(), Path("in.po")});
    EXPECT_EQ(r.Code, 1);
    const std::string in = Path("in.po");
    EXPECT_NE(r.Err.find(in + ":" + std::to_string(po.Entries.back().Line) + ": 'FORM1.caption' differs only in case from 'Form1.Caption' (line " +
                         std::to_string(Find(po, "Form1.Caption")->Line) + "): both name the same text"),
              std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(in + ":" + std::to_string(FormatEntry(po)->Line) + ": " + U8(FormatEntry(po)->Context) +
                         ": the text has 70000 characters; a resource string holds at most 65535"),
              std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(Module()), pristine_);
}

// A fuzzy entry sets the text, untranslated; export gives it back as fuzzy,
// so export -> import -> export is the same file.
TEST_F(Tool, FuzzyEntriesComeBackAsFuzzyEntries) {
    qortrx::PoFile po = Exported();
    qortrx::PoEntry* caption = Find(po, "Form1.Caption");
    caption->Str = rtl::W("SQL-DMO-Installation (Entwurf)");
    caption->Flags.insert(caption->Flags.begin(), "fuzzy");
    Result r = Import(po);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "1 text changed in " + Module() + "\n");
    qortrx::PoFile first = Exported();
    EXPECT_TRUE(Find(first, "Form1.Caption")->HasFlag("fuzzy"));
    EXPECT_EQ(U8(Find(first, "Form1.Caption")->Str), "SQL-DMO-Installation (Entwurf)");
    std::string firstText = ReadFile(Path("out.po"));
    r = Run({"import", Module(), Path("out.po")});
    EXPECT_EQ(r.Out, "0 texts changed in " + Module() + "\n");
    Exported();
    EXPECT_EQ(ReadFile(Path("out.po")), firstText);
}

// A translation made for an earlier text of the program comes out fuzzy with
// that text as the previous msgid; imported back unchanged it stays
// translated; reviewed (fuzzy removed) it is made for the current text.
TEST_F(Tool, AStaleTranslationIsShownWithTheTextItWasMadeFor) {
    qortrx::PoFile po = Exported();
    qortrx::PoEntry* caption = Find(po, "Form1.Caption");
    const WideString current = caption->Id;
    caption->Id = rtl::W("SQL-DMO Setup");   // as an older program had it
    caption->Str = rtl::W("SQL-DMO-Einrichtung");
    ASSERT_EQ(Import(po).Code, 0);
    qortrx::PoFile stale = Exported();
    qortrx::PoEntry* shown = Find(stale, "Form1.Caption");
    EXPECT_TRUE(shown->HasFlag("fuzzy"));
    EXPECT_TRUE(shown->HasPreviousId);
    EXPECT_EQ(U8(shown->PreviousId), "SQL-DMO Setup");
    EXPECT_EQ(shown->Id, current);
    EXPECT_EQ(U8(shown->Str), "SQL-DMO-Einrichtung");
    // A rebuild for another build of the program keeps the record.
    std::string exported = ReadFile(Path("out.po"));
    HANDLE u = QorTrxResourceUtils::BeginResourceUpdate(rtl::W(Module()), false);
    QorTrxResourceUtils::SaveRcText(u, u"QOR_TRX_GUID", u"{00000000-1111-2222-3333-444444444444}");
    ASSERT_TRUE(QorTrxResourceUtils::EndResourceUpdate(u, false));
    QorTrxResourceUtils::UpdateTranslationModule(rtl::W(Path("Marrowind.exe")), rtl::W(Module()));
    Exported();
    EXPECT_EQ(ReadFile(Path("out.po")), exported);
    Result r = Import(stale);
    EXPECT_EQ(r.Out, "0 texts changed in " + Module() + "\n");
    {
        QorTrxTable::TQorTransTable table;
        table.LoadFromModule(rtl::W(Path("Marrowind.exe")), rtl::W(Module()));
        ASSERT_TRUE(table.LocateTranID(u"Form1.Caption"));
        EXPECT_TRUE(table.Translated());
    }
    shown->Flags.erase(shown->Flags.begin());
    shown->HasPreviousId = false;
    r = Import(stale);
    EXPECT_EQ(r.Out, "1 text changed in " + Module() + "\n");
    qortrx::PoFile reviewed = Exported();
    EXPECT_FALSE(Find(reviewed, "Form1.Caption")->HasFlag("fuzzy"));
    EXPECT_FALSE(Find(reviewed, "Form1.Caption")->HasPreviousId);
}

TEST_F(Tool, ClearEmptyGivesTextsBackTheProgramsOwn) {
    qortrx::PoFile po = Exported();
    qortrx::PoEntry* caption = Find(po, "Form1.Caption");
    qortrx::PoEntry* format = FormatEntry(po);
    caption->Str = rtl::W("SQL-DMO-Installation");
    format->Str = rtl::CanonicalizeFormat(format->Id) + u"!";
    ASSERT_EQ(Import(po).Out, "2 texts changed in " + Module() + "\n");
    caption->Str.clear();
    format->Str.clear();
    EXPECT_EQ(Import(po).Out, "0 texts changed in " + Module() + "\n");
    EXPECT_EQ(Import(po, {"--clear-empty"}).Out, "2 texts changed in " + Module() + "\n");
    // Untranslated and the program's own again: the module's first export.
    Run({"import", Module(), Path("in.po")});
    qortrx::PoFile cleared = Exported();
    EXPECT_EQ(Find(cleared, "Form1.Caption")->Str, WideString());
    EXPECT_FALSE(Find(cleared, "Form1.Caption")->HasFlag("fuzzy"));
    EXPECT_EQ(FormatEntry(cleared)->Str, WideString());
}

TEST_F(Tool, TheHeadersLanguageAndCharsetAreHonoured) {
    qortrx::PoFile po = Exported();
    std::string text = qortrx::WritePo(po);
    const std::string de = "Language: de\\n";
    ASSERT_NE(text.find(de), std::string::npos);
    std::string french = text;
    french.replace(french.find(de), de.size(), "Language: fr_FR\\n");
    WriteFile(Path("in.po"), french);
    Result r = Run({"import", Module(), Path("in.po")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(": the file is for the language 'fr', " + Module() + " for 'de' (give --force"), std::string::npos) << r.Err;
    EXPECT_EQ(Run({"import", Module(), Path("in.po"), "--force"}).Code, 0);

    // ISO-8859-1, converted by the system.
    std::string latin1 = text;
    const std::string utf8 = "charset=UTF-8";
    latin1.replace(latin1.find(utf8), utf8.size(), "charset=ISO-8859-1");
    const std::string caption = "msgctxt \"Form1.Caption\"\nmsgid \"SQL-DMO Install\"\nmsgstr \"\"";
    ASSERT_NE(latin1.find(caption), std::string::npos);
    latin1.replace(latin1.find(caption), caption.size(), "msgctxt \"Form1.Caption\"\nmsgid \"SQL-DMO Install\"\nmsgstr \"Gr\xFC\xDF" "e\"");
    WriteFile(Path("in.po"), latin1);
    r = Run({"import", Module(), Path("in.po")});
    EXPECT_EQ(r.Code, 0) << r.Err;
    qortrx::PoFile back = Exported();
    EXPECT_EQ(U8(Find(back, "Form1.Caption")->Str), "Grüße");
}

TEST_F(Tool, ATemplateHoldsEveryTextOfTheProgramUntranslated) {
    Result r = Run({"template", Path("Marrowind.exe"), Path("t.pot")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    qortrx::PoFile pot = qortrx::ParsePo(ReadFile(Path("t.pot")), "t.pot");
    qortrx::PoFile exported = Exported();
    ASSERT_EQ(pot.Entries.size(), exported.Entries.size());
    for (size_t i = 1; i < pot.Entries.size(); ++i) {
        EXPECT_EQ(pot.Entries[i].Context, exported.Entries[i].Context);
        EXPECT_EQ(pot.Entries[i].Id, exported.Entries[i].Id);
        EXPECT_EQ(pot.Entries[i].Flags, exported.Entries[i].Flags);
        EXPECT_TRUE(pot.Entries[i].Str.empty());
    }
    // The installation run's captions are texts of their own.
    EXPECT_EQ(U8(Find(pot, "MarrowindMainFrm_SInstalling")->Id), "SQL-DMO - installing...");
    EXPECT_EQ(U8(Find(pot, "MarrowindMainFrm_SRegistering")->Id), "SQL-DMO - registering...");
}
