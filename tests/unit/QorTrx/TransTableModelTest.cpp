// The translation table on unusual modules (forms under names other tools
// give them, string tables in other languages, keys that differ only in
// case), and against a reference model of its load, merge and save rules:
// plain maps and lists, kept apart from the table's code, with random
// modules under several comparisons of text.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "JoinedLetters.h"
#include "QorLX/QorLXDataSet.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "TrxTestFiles.h"
#include "pe/StringTable.h"
#include "rtl/FormDesc.h"
#include "rtl/FormatCheck.h"
#include "rtl/StrUtils.h"
#include "win/Modules.h"

using namespace QorTrxTable;
using namespace trxtest;
namespace res = QorTrxResourceUtils;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

WideString App() { return Fixture(u"fix_trx_app.exe"); }

// --- modules built in code ------------------------------------------------------

struct FormResource {
    WideString name;   // upper case, as resource names are kept
    uint16_t language;
    std::string text;   // the text form description
};
struct StringBlockResource {
    uint32_t number;
    uint16_t language;
    std::array<WideString, 16> entries;
};
struct ModuleSpec {
    std::vector<FormResource> forms;
    std::vector<StringBlockResource> blocks;
    std::vector<std::pair<uint32_t, WideString>> idMap;
    WideString marks, comments;   // the texts of "QOR.XRS" and "QOR_TRX_XRC"; none when empty
    WideString cutForm;           // a form whose binary form is cut short
};

// A module with just the resources given, an id map and an identity.
void BuildModule(const ModuleSpec& spec, const WideString& path) {
    DeleteFileW(win::WStr(path));
    ASSERT_TRUE(CopyFileW(win::WStr(Fixture(u"fix_trx_plain.dll")), win::WStr(path), FALSE));
    HANDLE update = res::BeginResourceUpdate(path, true);
    ASSERT_NE(update, nullptr);
    for (const FormResource& f : spec.forms) {
        std::vector<uint8_t> binary = rtl::FormTextToBinary(f.text);
        if (f.name == spec.cutForm) binary.resize(binary.size() / 2);
        ASSERT_TRUE(res::WriteResource(update, reinterpret_cast<LPCWSTR>(RT_RCDATA), win::WStr(f.name), f.language, binary.data(),
                                       static_cast<DWORD>(binary.size())));
    }
    for (const StringBlockResource& b : spec.blocks) {
        std::string bytes;
        for (const WideString& e : b.entries) {
            bytes += {static_cast<char>(e.size() & 0xFF), static_cast<char>(e.size() >> 8)};
            bytes.append(reinterpret_cast<const char*>(e.data()), e.size() * 2);
        }
        ASSERT_TRUE(res::WriteResource(update, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(b.number), b.language, bytes.data(),
                                       static_cast<DWORD>(bytes.size())));
    }
    WideString map;
    for (const auto& [id, name] : spec.idMap) map += rtl::AnsiToWide(std::to_string(id)) + u"=" + name + u"\r\n";
    if (map.empty()) map = u"65535=U_SNoString\r\n";   // an empty resource cannot be written
    res::SaveRcText(update, u"QOR.DRC", map);
    res::SaveRcText(update, u"QOR_TRX_GUID", u"{11111111-2222-3333-4444-555555555555}");
    if (!spec.marks.empty()) res::SaveRcText(update, u"QOR.XRS", spec.marks);
    if (!spec.comments.empty()) res::SaveRcText(update, u"QOR_TRX_XRC", spec.comments);
    ASSERT_TRUE(res::EndResourceUpdate(update, false));
}

// The (name, language) of every resource of a type, in the module's order.
std::vector<std::pair<WideString, uint16_t>> ResourcesOf(const WideString& path, LPCWSTR type) {
    rtl::TQorStringList list;
    list.OwnsObjects = true;
    win::ModuleHandle m(res::LoadDataFile(path));
    res::EnumModuleResources(m.get(), list);
    std::vector<std::pair<WideString, uint16_t>> found;
    for (int i = 0; i < list.Count(); ++i) {
        auto* r = static_cast<res::TResData*>(list.Objects(i));
        if (r->ResType != type) continue;
        found.emplace_back(r->NameIsId() ? u"#" + rtl::AnsiToWide(std::to_string(reinterpret_cast<uintptr_t>(r->ResName))) : r->NameText,
                           r->Language);
    }
    return found;
}

std::string Form(const std::string& name, const std::vector<std::pair<std::string, std::string>>& captions) {
    std::string listed, body;
    for (const auto& [component, caption] : captions) {
        const std::string path = component.empty() ? "Caption" : component + ".Caption";
        listed += "\r\n    '" + path + "'";
        if (component.empty()) body += "  Caption = " + QorTrxDfmUtils::WideToDfmString(rtl::AnsiToWide(caption)) + "\r\n";
    }
    std::string text = "object " + name + ": T" + name + "\r\n" + body + "  QorTranslatableProps.WideStrings = (" + listed + ")\r\n";
    for (const auto& [component, caption] : captions)
        if (!component.empty())
            text += "  object " + component + ": TLabel\r\n    Caption = " + QorTrxDfmUtils::WideToDfmString(rtl::AnsiToWide(caption)) +
                    "\r\n  end\r\n";
    return text + "end\r\n";
}

// Runs Work on a thread of its own; a hang fails the test and ends the
// program (the thread cannot be stopped), instead of stopping the run.
void WithinTimeLimit(const char* what, const std::function<void()>& work, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what, static_cast<long long>(limit.count()));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    worker.join();
    done.get();   // an error of the work is the test's
}

struct Row {
    WideString type, value, comment;
    bool translated = false;
    bool operator==(const Row&) const = default;
};
using Rows = std::map<WideString, Row>;   // by the exact key

Rows TableRows(TQorTransTable& t) {
    Rows rows;
    for (t.First(); !t.Eof(); t.Next()) {
        auto [at, added] = rows.emplace(t.TranID(), Row{t.TranType(), t.TranValue(), t.Comment(), t.Translated()});
        EXPECT_TRUE(added) << "two rows for " << U8(t.TranID());
    }
    return rows;
}

std::string Describe(const Rows& rows) {
    std::string out;
    for (const auto& [id, r] : rows)
        out += U8(id) + " [" + U8(r.type) + "] '" + U8(r.value) + "' " + (r.translated ? "T" : "-") + " '" + U8(r.comment) + "'\n";
    return out;
}

class TransTableModel : public ::testing::Test {
protected:
    void SetUp() override {
        QorTrxDfmUtils::Initialize();
        QorLXDataSet::Initialize();
    }
    void TearDown() override {
        rtl::SetWideComparers(nullptr, nullptr);
        win::InstallRuntimeHooks();
        QorLXDataSet::Finalize();
        QorTrxDfmUtils::Finalize();
        for (const WideString& f : files_) DeleteFileW(win::WStr(f));
    }
    WideString Scratch(const WideString& name) {
        files_.push_back(ExeDir() + u"\\trx_model_" + name);
        return files_.back();
    }
    static void Set(TQorTransTable& t, const WideString& id, const std::function<void()>& change) {
        ASSERT_TRUE(t.LocateTranID(id)) << U8(id);
        t.Edit();
        change();
        t.Post();
    }

private:
    std::vector<WideString> files_;
};

// --- the faults, one module each -------------------------------------------------------

TEST_F(TransTableModel, AMergeIntoKeysThatDifferOnlyInCaseVisitsEveryRowOnce) {
    ModuleSpec spec;
    spec.blocks.push_back({7, 0, {u"one", u"two", u"three"}});
    spec.idMap = {{96, u"U_SName"}, {97, u"U_SNAME"}, {98, u"U_Sname"}};
    const WideString target = Scratch(u"case_target.DEU"), source = Scratch(u"case_source.DEU");
    BuildModule(spec, target);
    spec.blocks[0].entries = {u"eins", u"zwei", u"drei"};
    spec.marks = u"U_SName=TRUE\r\nU_SNAME=TRUE\r\nU_Sname=TRUE\r\n";
    BuildModule(spec, source);
    TQorTransTable t, s;
    t.LoadFromModule(App(), target);
    s.LoadFromModule(App(), source);
    WithinTimeLimit("the merge", [&] { t.MergeFrom(s); });
    const Rows rows = TableRows(t);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(u"U_SName").value, u"eins");
    EXPECT_EQ(rows.at(u"U_SNAME").value, u"zwei");
    EXPECT_EQ(rows.at(u"U_Sname").value, u"drei");
    for (const auto& [id, r] : rows) EXPECT_TRUE(r.translated) << U8(id);
}

TEST_F(TransTableModel, AFormIsWrittenBackUnderTheNameAndLanguageItWasReadFrom) {
    ModuleSpec spec;
    spec.forms = {{u"TMAINFORM", 0, Form("Form2", {{"", "Main"}})}, {u"TOTHER", 0x407, Form("Form3", {{"Label1", "Hallo"}})}};
    const WideString module = Scratch(u"names.DEU");
    BuildModule(spec, module);
    for (const char16_t* value : {u"First", u"Second"}) {   // the second save is where a copy would win
        TQorTransTable t;
        ASSERT_NO_THROW(t.LoadFromModule(App(), module));
        ASSERT_NO_THROW(Set(t, u"Form2.Caption", [&] { t.SetTranValue(value); }));
        ASSERT_NO_THROW(Set(t, u"Form3.Label1.Caption", [&] { t.SetTranValue(value); }));
        ASSERT_NO_THROW(t.SaveToModule());
        TQorTransTable back;
        back.LoadFromModule(App(), module);
        ASSERT_TRUE(back.LocateTranID(u"Form2.Caption"));
        EXPECT_EQ(back.TranValue(), value);
        ASSERT_TRUE(back.LocateTranID(u"Form3.Label1.Caption"));
        EXPECT_EQ(back.TranValue(), value);
    }
    const std::vector<std::pair<WideString, uint16_t>> expected{{u"TMAINFORM", 0}, {u"TOTHER", 0x407}};
    std::vector<std::pair<WideString, uint16_t>> forms;
    for (auto& r : ResourcesOf(module, reinterpret_cast<LPCWSTR>(RT_RCDATA)))
        if (r.first.rfind(u"QOR", 0) != 0) forms.push_back(r);
    EXPECT_EQ(forms, expected);
}

TEST_F(TransTableModel, StringTablesAreWrittenBackInTheirLanguagesWithOneRowPerString) {
    ModuleSpec spec;
    // Block 7 in German only; block 8 in neutral and in Turkish.
    spec.blocks = {{7, 0x407, {u"Hallo"}}, {8, 0, {u"neutral"}}, {8, 0x41F, {u"T\u00FCrk\u00E7e"}}};
    spec.idMap = {{96, u"U_SHello"}, {112, u"U_SOther"}};
    const WideString module = Scratch(u"languages.DEU");
    BuildModule(spec, module);
    for (const char16_t* value : {u"Eins", u"Zwei"}) {
        TQorTransTable t;
        t.LoadFromModule(App(), module);
        EXPECT_EQ(t.RecordCount(), 2);
        Set(t, u"U_SHello", [&] {
            t.SetTranValue(value);
            t.SetTranslated(true);
        });
        Set(t, u"U_SOther", [&] { t.SetTranValue(value); });
        t.SaveToModule();
        TQorTransTable back;
        back.LoadFromModule(App(), module);
        const Rows rows = TableRows(back);
        ASSERT_EQ(rows.size(), 2u) << Describe(rows);
        EXPECT_EQ(rows.at(u"U_SHello"), (Row{u"resourcestring", value, u"", true}));
        EXPECT_EQ(rows.at(u"U_SOther"), (Row{u"resourcestring", value, u"", false}));
    }
    const std::vector<std::pair<WideString, uint16_t>> expected{{u"#7", 0x407}, {u"#8", 0}, {u"#8", 0x41F}};
    EXPECT_EQ(ResourcesOf(module, reinterpret_cast<LPCWSTR>(RT_STRING)), expected);
    // The Turkish block is as it was.
    win::ModuleHandle m(res::LoadDataFile(module));
    HRSRC info = FindResourceExW(m.get(), reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(8), 0x41F);
    ASSERT_NE(info, nullptr);
    pe::StringBlock turkish =
        pe::ReadStringBlock(pe::ByteView(static_cast<const uint8_t*>(LockResource(LoadResource(m.get(), info))), SizeofResource(m.get(), info)));
    EXPECT_EQ(turkish[0], u"T\u00FCrk\u00E7e");
}

TEST_F(TransTableModel, AResourceStringCannotBeSetToAnEmptyText) {
    ModuleSpec spec;
    spec.blocks = {{7, 0, {u"Hello"}}};
    spec.idMap = {{96, u"U_SHello"}};
    spec.marks = u"U_SHello=TRUE\r\n";
    spec.comments = u"U_SHello=keep me\r\n";
    const WideString module = Scratch(u"empty.DEU");
    BuildModule(spec, module);
    TQorTransTable t;
    t.LoadFromModule(App(), module);
    ASSERT_TRUE(t.LocateTranID(u"U_SHello"));
    t.Edit();
    t.SetTranValue(u"");
    ExpectRaises<rtl::EQorGeneralError>([&] { t.Post(); }, "The resource string U_SHello can not be set to an empty text.");
    t.Cancel();
    t.SaveToModule();
    TQorTransTable back;
    back.LoadFromModule(App(), module);
    EXPECT_EQ(TableRows(back), (Rows{{u"U_SHello", Row{u"resourcestring", u"Hello", u"keep me", true}}}));
}

using test_support::SchCompare;
using test_support::SchKey;

// A comparison that does not fold "i" and "I" (as a Turkish one does not).
int NoFoldI(rtl::WideStringView a, rtl::WideStringView b) {
    auto fold = [](char16_t c) { return c != u'i' && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (fold(a[k]) != fold(b[k])) return fold(a[k]) < fold(b[k]) ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
bool NoFoldIKey(rtl::WideStringView s, bool, std::string& key) {
    key.clear();
    for (char16_t c : s) {
        char16_t f = c != u'i' && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
        key += {static_cast<char>(f >> 8), static_cast<char>(f & 0xFF)};
    }
    return true;
}

TEST_F(TransTableModel, MarksCommentsAndListedPathsMatchAsTheComparisonDoes) {
    ModuleSpec spec;
    spec.forms = {{u"TFORM1", 0, "object Form1: TForm1\r\n  Caption = 'One'\r\n  Hint = 'Tip'\r\n"
                                 "  QorTranslatableProps.WideStrings = (\r\n    'CAPTION'\r\n    'Hint')\r\nend\r\n"}};
    spec.blocks = {{7, 0, {u"Street"}}};
    spec.idMap = {{96, u"U_SStra\u00DFe"}};
    spec.marks = u"U_SSTRASSE=TRUE\r\n";
    spec.comments = u"U_SSTRASSE=road\r\n";
    const WideString module = Scratch(u"compare.DEU");
    BuildModule(spec, module);
    {
        // The system's comparison calls "ß" and "SS" equal, ignoring case.
        ASSERT_EQ(rtl::WideCompareText(u"U_SStra\u00DFe", u"U_SSTRASSE"), 0);
        TQorTransTable t;
        t.LoadFromModule(App(), module);
        const Rows rows = TableRows(t);
        EXPECT_EQ(rows.at(u"U_SStra\u00DFe"), (Row{u"resourcestring", u"Street", u"road", true})) << Describe(rows);
        EXPECT_EQ(rows.count(u"Form1.Caption"), 1u);   // listed as "CAPTION"
    }
    {
        // Under a comparison that tells "i" from "I", "Hint" is not "HINT"...
        // and "CAPTION" is not "Caption" either: nothing of the form is listed.
        rtl::SetWideComparers(&NoFoldI, &NoFoldI, &NoFoldIKey);
        TQorTransTable t;
        t.LoadFromModule(App(), module);
        const Rows rows = TableRows(t);
        EXPECT_EQ(rows.count(u"Form1.Caption"), 0u) << Describe(rows);
        EXPECT_EQ(rows.count(u"Form1.Hint"), 1u) << Describe(rows);
        // ... and "ß" is not "SS": the mark and the comment belong to no row.
        EXPECT_EQ(rows.at(u"U_SStra\u00DFe"), (Row{u"resourcestring", u"Street", u"", false}));
    }
}

TEST_F(TransTableModel, AFormThatFailsToReadIsInNeitherListAndTheTableStillSaves) {
    ModuleSpec spec;
    // Forms are read in name order: TA reads, TB is cut short, TC is never reached.
    spec.forms = {{u"TA", 0, Form("FormA", {{"", "A"}})}, {u"TB", 0, Form("FormB", {{"", "B"}})}, {u"TC", 0, Form("FormC", {{"", "C"}})}};
    spec.cutForm = u"TB";
    const WideString module = Scratch(u"broken.DEU");
    BuildModule(spec, module);
    QorTrxDfmUtils::TDfmFormList forms;
    QorTrxDfmUtils::TDfmPropertyList props;
    {
        win::ModuleHandle m(res::LoadDataFile(module));
        EXPECT_ANY_THROW(QorTrxDfmUtils::ReadDfmForms(m.get(), module, forms, props));
    }
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]->ObjectName, "FormA");
    EXPECT_EQ(props.size(), forms[0]->Properties.size());
    for (QorTrxDfmUtils::TDfmProperty* p : props) EXPECT_EQ(p->Owner->Form, forms[0].get());
    // What was read writes back.
    HANDLE update = res::BeginResourceUpdate(module, false);
    ASSERT_NE(update, nullptr);
    EXPECT_NO_THROW(QorTrxDfmUtils::WriteDfmForms(update, forms));
    EXPECT_TRUE(res::EndResourceUpdate(update, true));
}


// --- the reference model ----------------------------------------------------------------
//
// What the table must hold, worked out from a module's description with
// plain lists and the installed case-insensitive comparison (WideSameText):
//   load    a row for every listed form property, the first of each path;
//           a row for every named string of the first block of each number;
//           each row takes the unused stored entry written with its own key,
//           else the first unused one whose key is the same text
//   merge   every row once: the source row of its own key, else of the same
//           text; a translated one gives its value (a string's canonical),
//           comment and mark, an untranslated string its canonical text
//   save    the rows' values; a mark line per translated row, a comment line
//           per comment (line breaks as blanks); reloading matches them again

struct ModelForm {
    WideString resName;
    uint16_t language;
    std::string name;
    std::vector<std::pair<std::string, WideString>> captions;   // component ("" for the form), text
};
struct ModelProgram {
    std::vector<ModelForm> forms;
    std::vector<StringBlockResource> blocks;
    std::vector<std::pair<uint32_t, WideString>> idMap;
};
using ModelRows = std::vector<std::pair<WideString, Row>>;   // in load order

struct ModelEntry {
    WideString key, value;
    bool used = false;
};
std::vector<ModelEntry> ModelEntries(const WideString& text) {
    std::vector<ModelEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u"\r\n", pos);
        if (end == WideString::npos) end = text.size();
        WideString line = text.substr(pos, end - pos);
        size_t eq = line.find(u'=');
        if (eq != WideString::npos) entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
        pos = end + 2;
    }
    return entries;
}
bool ModelTake(std::vector<ModelEntry>& entries, const WideString& id, WideString& value) {
    ModelEntry* chosen = nullptr;
    for (ModelEntry& e : entries)
        if (!e.used && e.key == id) {
            chosen = &e;
            break;
        }
    for (ModelEntry& e : entries)
        if (!chosen && !e.used && rtl::WideSameText(e.key, id)) chosen = &e;
    if (!chosen) return false;
    chosen->used = true;
    value = chosen->value;
    return true;
}
void ModelApplyStored(ModelRows& rows, const WideString& marks, const WideString& comments) {
    std::vector<ModelEntry> m = ModelEntries(marks), c = ModelEntries(comments);
    for (auto& [id, row] : rows) {
        WideString mark, comment;
        ModelTake(m, id, mark);
        ModelTake(c, id, comment);
        row.translated = !mark.empty() && !rtl::WideSameText(mark, u"false");
        row.comment = comment;
    }
}

ModelRows ModelLoad(const ModelProgram& program, const WideString& marks, const WideString& comments) {
    ModelRows rows;
    auto seen = [&](const WideString& id) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return rtl::WideSameText(r.first, id); });
    };
    std::vector<ModelForm> forms = program.forms;
    std::stable_sort(forms.begin(), forms.end(), [](const ModelForm& a, const ModelForm& b) {
        return a.resName != b.resName ? a.resName < b.resName : a.language < b.language;
    });
    for (const ModelForm& f : forms)
        for (const auto& [component, text] : f.captions) {
            WideString path = rtl::AnsiToWide(f.name + (component.empty() ? "" : "." + component) + ".Caption");
            if (!seen(path)) rows.push_back({path, Row{u"Caption", text}});
        }
    std::vector<StringBlockResource> blocks = program.blocks;
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
        return a.number != b.number ? a.number < b.number : a.language < b.language;
    });
    std::vector<uint32_t> numbers;
    for (const StringBlockResource& b : blocks) {
        if (std::find(numbers.begin(), numbers.end(), b.number) != numbers.end()) continue;
        numbers.push_back(b.number);
        for (uint32_t k = 0; k < 16; ++k) {
            if (b.entries[k].empty()) continue;
            const uint32_t id = (b.number - 1) * 16 + k;
            auto named = std::find_if(program.idMap.begin(), program.idMap.end(), [&](const auto& e) { return e.first == id; });
            if (named != program.idMap.end() && !named->second.empty())
                rows.push_back({named->second, Row{u"resourcestring", b.entries[k]}});
        }
    }
    ModelApplyStored(rows, marks, comments);
    return rows;
}

// The marks and comments a save writes.
std::pair<WideString, WideString> ModelSave(const ModelRows& rows) {
    WideString marks, comments;
    for (const auto& [id, row] : rows) {
        if (row.translated) marks += id + u"=TRUE\r\n";
        if (!row.comment.empty()) {
            WideString line = row.comment;
            for (char16_t& c : line)
                if (c == u'\r' || c == u'\n') c = u' ';
            comments += id + u"=" + line + u"\r\n";
        }
    }
    return {marks, comments};
}

// False when a row's source is not determined: no row of its own key, and
// more than one of the same text.
bool ModelMerge(ModelRows& target, const ModelRows& source) {
    for (auto& [id, row] : target) {
        const Row* from = nullptr;
        int sameText = 0;
        for (const auto& [sid, srow] : source) {
            if (sid == id) {
                from = &srow;
                sameText = 1;
                break;
            }
            if (rtl::WideSameText(sid, id)) {
                if (!from) from = &srow;
                ++sameText;
            }
        }
        if (sameText > 1) return false;
        if (!from) continue;
        const bool isString = from->type == u"resourcestring";
        if (from->translated) {
            row.value = isString ? rtl::CanonicalizeFormat(from->value) : from->value;
            row.comment = from->comment;
            row.translated = true;
        } else if (isString && row.value != rtl::CanonicalizeFormat(from->value)) {
            row.value = rtl::CanonicalizeFormat(from->value);
        }
    }
    return true;
}

Rows AsRows(const ModelRows& rows) {
    Rows out;
    for (const auto& [id, row] : rows) EXPECT_TRUE(out.emplace(id, row).second) << "the model has two rows for " << U8(id);
    return out;
}

std::string FormText(const ModelForm& f) {
    std::vector<std::pair<std::string, std::string>> captions;
    std::string text = "object " + f.name + ": T" + f.name + "\r\n";
    std::string listed;
    for (const auto& [component, caption] : f.captions) listed += "\r\n    '" + (component.empty() ? "" : component + ".") + "Caption'";
    for (const auto& [component, caption] : f.captions)
        if (component.empty()) text += "  Caption = " + QorTrxDfmUtils::WideToDfmString(caption) + "\r\n";
    text += "  QorTranslatableProps.WideStrings = (" + listed + ")\r\n";
    for (const auto& [component, caption] : f.captions)
        if (!component.empty())
            text += "  object " + component + ": TLabel\r\n    Caption = " + QorTrxDfmUtils::WideToDfmString(caption) + "\r\n  end\r\n";
    return text + "end\r\n";
}

ModuleSpec SpecOf(const ModelProgram& program, const WideString& marks, const WideString& comments) {
    ModuleSpec spec;
    for (const ModelForm& f : program.forms) spec.forms.push_back({f.resName, f.language, FormText(f)});
    spec.blocks = program.blocks;
    spec.idMap = program.idMap;
    spec.marks = marks;
    spec.comments = comments;
    return spec;
}

// --- random programs ------------------------------------------------------------------------

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }

    WideString Text() {
        static const std::vector<WideString> texts{u"OK",      u"Cancel",      u"Stra\u00DFe", u"%s of %d", u"%d files in %s", u"100%%",
                                                   u"Idee",    u"\u0130stanbul", u"Schule",   u"%s",      u"Don't",           u"x",
                                                   u"\u00DCber", u"d\u0131\u015F"};
        WideString t = Pick(texts);
        if (Below(3) == 0) t += u" " + Pick(texts);
        return t;
    }
    WideString Comment() {
        static const std::vector<WideString> comments{u"", u"", u"check", u"two\r\nlines", u"a=b", u"\u00FCber"};
        return Pick(comments);
    }
    // Names that differ only in case or in how a language folds them.
    WideString Name() {
        static const std::vector<WideString> names{u"U_SName",   u"U_SNAME",      u"U_Sname",      u"U_SStra\u00DFe", u"U_SSTRASSE",
                                                   u"U_SIdee",   u"U_SIDEE",      u"U_S\u0131dee", u"U_SSchule",      u"U_SSCHULE",
                                                   u"U_SSch",    u"U_SSh",        u"U_SChor",      u"U_SCHOR",        u"U_SHotel",       u"U_SHz",
                                                   u"U_Sa",      u"U_SA",         u"U_Sb",         u"U_SZ",           u"U_Sz"};
        return Pick(names);
    }
    std::string Component() {
        static const std::vector<std::string> components{"Label1", "LABEL1", "label1", "Button1", "Idee", "IDEE", "Schule", "Sch", "Sh"};
        return Pick(components);
    }

    ModelProgram Program() {
        ModelProgram p;
        const int forms = 1 + Below(3);
        for (int f = 0; f < forms; ++f) {
            ModelForm form;
            form.name = "Form" + std::to_string(f + 1);
            static const std::vector<uint16_t> languages{0, 0, 0x407, 0x41F};
            form.language = Pick(languages);
            form.resName = Below(2) ? u"T" + rtl::AnsiToWide(form.name) : u"TMAIN" + rtl::AnsiToWide(std::to_string(f));
            for (char16_t& c : form.resName)
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            if (Below(2)) form.captions.push_back({"", Text()});
            const int components = Below(4);
            for (int c = 0; c < components; ++c) form.captions.push_back({Component(), Text()});
            if (form.captions.empty()) form.captions.push_back({"", Text()});
            p.forms.push_back(form);
            if (Below(4) == 0) {   // the same form in another language
                ModelForm other = form;
                other.language = form.language == 0x41F ? 0 : 0x41F;
                for (auto& c : other.captions) c.second = Text();
                p.forms.push_back(other);
            }
        }
        std::vector<WideString> used;
        const int blocks = 1 + Below(3);
        for (int b = 0; b < blocks; ++b) {
            StringBlockResource block{static_cast<uint32_t>(7 + b), 0, {}};
            static const std::vector<uint16_t> languages{0, 0, 0x407, 0x41F};
            block.language = Pick(languages);
            for (uint32_t k = 0; k < 16; ++k) {
                if (Below(3) != 0) continue;
                block.entries[k] = Text();
                const uint32_t id = (block.number - 1) * 16 + k;
                WideString name = Name();
                if (Below(6) == 0 || std::find(used.begin(), used.end(), name) != used.end()) continue;   // no name
                used.push_back(name);
                p.idMap.push_back({id, name});
                if (Below(8) == 0) p.idMap.push_back({id, u"U_SLater"});   // the first line of an id counts
            }
            bool any = std::any_of(block.entries.begin(), block.entries.end(), [](const WideString& e) { return !e.empty(); });
            if (!any) block.entries[0] = Text();
            p.blocks.push_back(block);
            if (Below(4) == 0) {   // the same block in another language
                StringBlockResource other = block;
                other.language = block.language == 0x407 ? 0x41F : 0x407;
                for (auto& e : other.entries)
                    if (!e.empty()) e = Text();
                p.blocks.push_back(other);
            }
        }
        std::stable_sort(p.idMap.begin(), p.idMap.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return p;
    }

    // The next build of a program: some texts changed, some names in
    // another case, a form or a string gone.
    ModelProgram NextBuild(ModelProgram p) {
        for (ModelForm& f : p.forms)
            for (auto& c : f.captions)
                if (Below(4) == 0) c.second = Text();
        if (p.forms.size() > 1 && Below(3) == 0) p.forms.pop_back();
        for (StringBlockResource& b : p.blocks)
            for (WideString& e : b.entries)
                if (!e.empty() && Below(4) == 0) e = Text();
        for (auto& [id, name] : p.idMap)
            if (Below(5) == 0) {
                WideString other = name;
                for (char16_t& c : other)
                    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
                if (std::none_of(p.idMap.begin(), p.idMap.end(), [&](const auto& e) { return e.second == other; })) name = other;
            }
        return p;
    }

    // Stored entries: some for rows, some in another case, some stale.
    std::pair<WideString, WideString> Stored(const ModelRows& rows) {
        WideString marks, comments;
        static const std::vector<WideString> values{u"TRUE", u"TRUE", u"1", u"false", u"FALSE", u""};
        for (const auto& [id, row] : rows) {
            WideString key = id;
            if (Below(4) == 0)
                for (char16_t& c : key)
                    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            if (Below(2)) marks += key + u"=" + Pick(values) + u"\r\n";
            if (Below(3) == 0) comments += key + u"=" + Comment().substr(0, 5) + u"\r\n";
        }
        if (Below(3) == 0) marks += u"Gone.Key=TRUE\r\n";
        if (marks.empty() && Below(2)) marks = u".\r\n";
        return {marks, comments};
    }

private:
    std::mt19937 rng_;
};

// Random edits of a table and its model alike.
void EditBoth(Generator& g, TQorTransTable& t, ModelRows& model) {
    const int edits = g.Below(6);
    for (int e = 0; e < edits && !model.empty(); ++e) {
        auto& [id, row] = model[static_cast<size_t>(g.Below(static_cast<int>(model.size())))];
        ASSERT_TRUE(t.LocateTranID(id));
        if (t.TranID() != id) {   // a row of the same text: walk to its own
            for (t.First(); !t.Eof() && t.TranID() != id; t.Next()) {
            }
            ASSERT_FALSE(t.Eof());
        }
        t.Edit();
        if (row.type == u"resourcestring" && g.Below(5) == 0) {
            t.SetTranValue(u"");
            EXPECT_THROW(t.Post(), rtl::EQorGeneralError);
            t.Cancel();
            continue;
        }
        WideString value = g.Text();
        // A string keeps the arguments of its reference, which is empty here.
        const bool translated = g.Below(2) != 0;
        const WideString comment = g.Comment();
        t.SetTranValue(value);
        t.SetTranslated(translated);
        t.SetComment(comment);
        t.Post();
        row.value = value;
        row.translated = translated;
        row.comment = comment;
    }
}

WideString g_lcidName;
LCID g_lcid = 0;
int LcidCompare(DWORD flags, rtl::WideStringView a, rtl::WideStringView b) {
    int r = CompareStringW(g_lcid, flags, reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                           reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()));
    return r - CSTR_EQUAL;
}
int LcidCase(rtl::WideStringView a, rtl::WideStringView b) { return LcidCompare(0, a, b); }
int LcidNoCase(rtl::WideStringView a, rtl::WideStringView b) { return LcidCompare(NORM_IGNORECASE, a, b); }
bool LcidKey(rtl::WideStringView s, bool ignoreCase, std::string& key) {
    const DWORD flags = LCMAP_SORTKEY | (ignoreCase ? NORM_IGNORECASE : 0);
    const auto* text = s.empty() ? L"" : reinterpret_cast<const wchar_t*>(s.data());
    const int length = s.empty() ? -1 : static_cast<int>(s.size());
    int n = LCMapStringW(g_lcid, flags, text, length, nullptr, 0);
    if (n <= 0) return false;
    key.resize(static_cast<size_t>(n));
    n = LCMapStringW(g_lcid, flags, text, length, reinterpret_cast<wchar_t*>(key.data()), n);
    if (n <= 0) return false;
    key.resize(static_cast<size_t>(n) - 1);
    return true;
}

struct Comparison {
    const char* name;
    void (*install)();
};
const Comparison kComparisons[] = {
    {"system", [] { win::InstallRuntimeHooks(); }},
    {"German", [] {
         g_lcid = MAKELCID(0x407, SORT_DEFAULT);
         rtl::SetWideComparers(&LcidCase, &LcidNoCase, &LcidKey);
     }},
    {"Turkish", [] {
         g_lcid = MAKELCID(0x41F, SORT_DEFAULT);
         rtl::SetWideComparers(&LcidCase, &LcidNoCase, &LcidKey);
     }},
    // Wine's Czech comparison does make "ch" one letter, after "h".
    {"Czech", [] {
         g_lcid = MAKELCID(0x405, SORT_DEFAULT);
         rtl::SetWideComparers(&LcidCase, &LcidNoCase, &LcidKey);
         ASSERT_GT(rtl::WideCompareText(u"ch", u"hz"), 0);
     }},
    {"SchContraction", [] { rtl::SetWideComparers(&SchCompare, &SchCompare, &SchKey); }},
};

class TransTableRandom : public TransTableModel, public ::testing::WithParamInterface<Comparison> {};

int CaseCount() {
    const char* n = std::getenv("MARROWIND_MODEL_CASES");
    return n ? std::atoi(n) : 80;
}

// Load, edit, save and reload a random module; build the next program's
// module, merge the saved one into it, save twice and reload: the table
// agrees with the model after every step.
TEST_P(TransTableRandom, EveryStepAgreesWithTheModel) {
    GetParam().install();
    const WideString oldFile = Scratch(u"random_old.DEU"), newFile = Scratch(u"random_new.DEU");
    int cases = 0, undetermined = 0;
    for (uint32_t seed = 1; cases < CaseCount(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator g(seed * 7919u + 17u);
        const ModelProgram oldProgram = g.Program();
        ModelRows oldModel = ModelLoad(oldProgram, u"", u"");
        auto [marks, comments] = g.Stored(oldModel);
        oldModel = ModelLoad(oldProgram, marks, comments);
        BuildModule(SpecOf(oldProgram, marks, comments), oldFile);

        TQorTransTable old;
        old.LoadFromModule(App(), oldFile);
        ASSERT_EQ(TableRows(old), AsRows(oldModel)) << "load\n" << Describe(AsRows(oldModel));
        EditBoth(g, old, oldModel);
        ASSERT_EQ(TableRows(old), AsRows(oldModel)) << "edits";
        old.SaveToModule();
        auto saved = ModelSave(oldModel);
        ModelApplyStored(oldModel, saved.first, saved.second);
        TQorTransTable reloaded;
        reloaded.LoadFromModule(App(), oldFile);
        ASSERT_EQ(TableRows(reloaded), AsRows(oldModel)) << "save and reload";

        const ModelProgram newProgram = g.NextBuild(oldProgram);
        ModelRows newModel = ModelLoad(newProgram, u"", u"");
        if (!ModelMerge(newModel, oldModel)) {
            ++undetermined;   // a case whose merge the rules leave open
            continue;
        }
        BuildModule(SpecOf(newProgram, u"", u""), newFile);
        TQorTransTable fresh;
        fresh.LoadFromModule(App(), newFile);
        WithinTimeLimit("the merge", [&] { fresh.MergeFrom(reloaded); });
        ASSERT_EQ(TableRows(fresh), AsRows(newModel)) << "merge\nsource:\n" << Describe(AsRows(oldModel));
        for (int save = 0; save < 2; ++save) {
            fresh.SaveToModule();
            saved = ModelSave(newModel);
            ModelApplyStored(newModel, saved.first, saved.second);
            fresh.LoadFromModule(App(), newFile);
            ASSERT_EQ(TableRows(fresh), AsRows(newModel)) << "save " << save + 1;
            EditBoth(g, fresh, newModel);
        }
        ++cases;
    }
    std::printf("%s: %d cases agree with the model (%d left open by the rules)\n", GetParam().name, cases, undetermined);
}

INSTANTIATE_TEST_SUITE_P(Comparisons, TransTableRandom, ::testing::ValuesIn(kComparisons),
                         [](const ::testing::TestParamInfo<Comparison>& info) { return std::string(info.param.name); });

} // namespace
