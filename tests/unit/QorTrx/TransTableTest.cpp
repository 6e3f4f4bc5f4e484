// The translation table on real module files: a resource module made from a
// test application with two forms and named and unnamed resource strings.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "QorLX/QorLXDataSet.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "TrxTestFiles.h"
#include "win/Modules.h"

using namespace QorTrxTable;
using namespace trxtest;
namespace res = QorTrxResourceUtils;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

WideString App() { return Fixture(u"fix_trx_app.exe"); }

// A resource module of the application, with the mark resources given.
class Module {
public:
    explicit Module(const WideString& name, const wchar_t* marks = nullptr, const wchar_t* comments = nullptr)
        : copy_(Fixture(u"fix_trx_plain.dll"), name) {
        res::CopyModuleResources(App(), copy_.Path());
        if (!marks && !comments) return;
        HANDLE update = res::BeginResourceUpdate(copy_.Path(), false);
        EXPECT_NE(update, nullptr);
        if (marks) res::SaveRcText(update, u"QOR.XRS", win::FromW(marks));
        if (comments) res::SaveRcText(update, u"QOR_TRX_XRC", win::FromW(comments));
        EXPECT_TRUE(res::EndResourceUpdate(update, false));
    }
    const WideString& Path() const { return copy_.Path(); }

private:
    ScratchCopy copy_;
};

// The bytes of an RCDATA resource; "(none)" when the module has none.
std::string RawResource(const WideString& file, const wchar_t* name) {
    win::ModuleHandle m(res::LoadDataFile(file));
    HRSRC info = FindResourceW(m.get(), name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
    if (!info) return "(none)";
    auto* data = static_cast<const char*>(LockResource(LoadResource(m.get(), info)));
    return std::string(data, SizeofResource(m.get(), info));
}
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

WideString StringOf(const WideString& file, UINT id) {
    win::ModuleHandle m(res::LoadDataFile(file));
    wchar_t buffer[256];
    int n = LoadStringW(m.get(), id, buffer, 256);
    return win::FromW(buffer, static_cast<size_t>(n));
}

class TransTable : public ::testing::Test {
protected:
    void SetUp() override {
        QorTrxDfmUtils::Initialize();
        QorLXDataSet::Initialize();
    }
    void TearDown() override {
        res::ResourceWriteFilter = nullptr;
        QorLXDataSet::Finalize();
        QorTrxDfmUtils::Finalize();
    }

    static std::vector<std::string> Ids(TQorTransTable& t) {
        std::vector<std::string> ids;
        for (t.First(); !t.Eof(); t.Next()) ids.push_back(U8(t.TranID()));
        return ids;
    }
    static void Edit(TQorTransTable& t, const char16_t* id, const std::function<void()>& change) {
        ASSERT_TRUE(t.LocateTranID(id)) << U8(id);
        t.Edit();
        change();
        t.Post();
    }
};

TEST_F(TransTable, AModuleWithoutMarksLoadsEveryTextUntranslated) {
    Module module(u"plain.DEU");
    TQorTransTable t;
    t.LoadFromModule(App(), module.Path());
    EXPECT_FALSE(t.IsApplicationFile);
    // Sorted by key; the second Form1.Button1.Caption (on another panel) and
    // the string without a name in the id map have no row.
    const std::vector<std::string> expected{
        "Form1.Button1.Caption", "Form1.Button1.Hint", "Form1.Caption", "Form1.DBGrid1.Columns[0].Title.Caption",
        "Form1.Label1.Caption", "Form1.Menu1.ShortCut", "Form2.Caption", "TransUnit_SCount", "TransUnit_SHello",
        "TransUnit_SReady"};
    EXPECT_EQ(Ids(t), expected);
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_FALSE(t.Translated()) << U8(t.TranID());
        EXPECT_EQ(t.Comment(), u"") << U8(t.TranID());
    }
    ASSERT_TRUE(t.LocateTranID(u"form1.button1.caption"));
    EXPECT_EQ(t.TranValue(), u"OK");   // the first occurrence
    EXPECT_EQ(t.TranType(), u"Caption");
    EXPECT_EQ(t.PDfmProp()->Path(), "Form1.Button1.Caption");
    ASSERT_TRUE(t.LocateTranID(u"Form1.Menu1.ShortCut"));
    EXPECT_EQ(t.TranValue(), u"Ctrl+S");
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SCount"));
    EXPECT_TRUE(t.IsResourceString());
    EXPECT_EQ(t.StringTableID(), 101u);
    EXPECT_EQ(t.TranValue(), u"%s of %d");
    EXPECT_FALSE(t.LocateTranID(u"No.Such.Key"));
    EXPECT_EQ(t.TranID(), u"TransUnit_SCount");   // stays where it was
    EXPECT_EQ(t.FieldTranID->DisplayWidth, 30);
    EXPECT_FALSE(t.FieldStringTableIDOrPDfmProp->Visible);
    EXPECT_EQ(t.FieldTranslated->DisplayWidth, 15);

    // The id map: the map's lines, sorted; a second load replaces them.
    rtl::TQorStringList& map = t.StringIdMap();
    EXPECT_TRUE(map.Sorted());
    EXPECT_GE(map.IndexOf(u"101=TransUnit_SCount"), 0);
    for (int i = 1; i < map.Count(); ++i) EXPECT_LE(map.CompareStrings(map.Strings(i - 1), map.Strings(i)), 0);
    const int lines = map.Count();
    t.LoadFromModule(App(), module.Path());
    EXPECT_EQ(t.StringIdMap().Count(), lines);
    EXPECT_EQ(&t.StringIdMap(), &map);
}

TEST_F(TransTable, StoredMarksCountUnlessEmptyOrFalse) {
    struct {
        const wchar_t* marks;
        bool translated;
    } cases[] = {
        {L"Form1.Caption=false\r\n", false},
        {L"Form1.Caption=FALSE\r\n", false},
        {L"Form1.Caption=\r\n", false},
        {L"Form1.Caption=TRUE\r\n", true},
        {L"Form1.Caption=1\r\n", true},
        {L"form1.caption=TRUE\r\n", true},   // keys ignore case
        {L".\r\n", false},
    };
    for (const auto& c : cases) {
        Module module(u"marks.DEU", c.marks);
        TQorTransTable t;
        t.LoadFromModule(App(), module.Path());
        ASSERT_TRUE(t.LocateTranID(u"Form1.Caption"));
        EXPECT_EQ(t.Translated(), c.translated) << U8(win::FromW(c.marks));
    }
}

TEST_F(TransTable, AnEmptySaveWritesADotLineInBothResources) {
    Module module(u"empty.DEU");
    TQorTransTable t;
    t.LoadFromModule(App(), module.Path());
    t.SaveToModule();
    EXPECT_EQ(RawResource(module.Path(), L"QOR_TRX_XRC"), Utf16(".\r\n"));
    EXPECT_EQ(RawResource(module.Path(), L"QOR.XRS"), Utf16(".\r\n"));
}

TEST_F(TransTable, SaveAndReloadKeepMarksCommentsAndValuesAndDropStaleEntries) {
    Module module(u"save.DEU", L"Form1.Caption=TRUE\r\nGone.Key=TRUE\r\n", L"TransUnit_SHello=greeting\r\nGone.Key=old\r\n");
    {
        TQorTransTable t;
        t.LoadFromModule(App(), module.Path());
        Edit(t, u"TransUnit_SReady", [&] {
            t.SetTranValue(u"Bereit");
            t.SetTranslated(true);
            t.SetComment(u"two\r\nlines");
        });
        Edit(t, u"Form1.Label1.Caption", [&] { t.SetTranValue(u"Nom d'utilisateur \u00E9"); });
        Edit(t, u"Form1.Menu1.ShortCut", [&] { t.SetTranValue(u"Ctrl+G"); });
        t.SaveToModule();
    }
    EXPECT_EQ(RawResource(module.Path(), L"QOR.XRS"), Utf16("Form1.Caption=TRUE\r\nTransUnit_SReady=TRUE\r\n"));
    EXPECT_EQ(RawResource(module.Path(), L"QOR_TRX_XRC"), Utf16("TransUnit_SHello=greeting\r\nTransUnit_SReady=two  lines\r\n"));
    EXPECT_EQ(StringOf(module.Path(), 200), u"Bereit");
    EXPECT_EQ(StringOf(module.Path(), 102), u"Unnamed string");   // no row, written back unchanged

    TQorTransTable t;
    t.LoadFromModule(App(), module.Path());
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SReady"));
    EXPECT_TRUE(t.Translated());
    EXPECT_EQ(t.TranValue(), u"Bereit");
    ASSERT_TRUE(t.LocateTranID(u"Form1.Label1.Caption"));
    EXPECT_EQ(t.TranValue(), u"Nom d'utilisateur \u00E9");
    EXPECT_FALSE(t.Translated());
    ASSERT_TRUE(t.LocateTranID(u"Form1.Menu1.ShortCut"));
    EXPECT_EQ(t.TranValue(), u"Ctrl+G");
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SHello"));
    EXPECT_EQ(t.Comment(), u"greeting");
    EXPECT_FALSE(t.LocateTranID(u"Gone.Key"));
}

TEST_F(TransTable, TheApplicationFileIsReadOnly) {
    TQorTransTable t;
    t.LoadFromModule(App(), App());
    EXPECT_TRUE(t.IsApplicationFile);
    ASSERT_TRUE(t.LocateTranID(u"Form1.Caption"));
    t.Edit();
    EXPECT_THROW(t.SetTranValue(u"x"), rtl::EDatabaseError);
    EXPECT_THROW(t.SetTranslated(true), rtl::EDatabaseError);
    t.SetComment(u"a comment can still be written");
    t.Cancel();
    std::vector<char> before = FileBytes(App());
    ExpectRaises<rtl::EQorInternalError>([&] { t.SaveToModule(); },
                                         "You can not save changes directly to the application exe (" + U8(App()) + ").");
    EXPECT_EQ(FileBytes(App()), before);

    // A later load of a module is editable again.
    Module module(u"after.DEU");
    t.LoadFromModule(App(), module.Path());
    Edit(t, u"Form1.Caption", [&] { t.SetTranValue(u"Hauptformular"); });
}

TEST_F(TransTable, MergeTakesTranslationsAndCanonicalTextsFromTheSource) {
    Module older(u"older.DEU");
    {
        TQorTransTable source;
        source.LoadFromModule(App(), older.Path());
        Edit(source, u"Form1.Label1.Caption", [&] {
            source.SetTranValue(u"Name");
            source.SetComment(u"x");
            source.SetTranslated(true);
        });
        Edit(source, u"TransUnit_SCount", [&] { source.SetTranValue(u"%s von %d"); });
        Edit(source, u"TransUnit_SHello", [&] {
            source.SetTranValue(u"Hallo %s");
            source.SetTranslated(true);
        });
        source.SaveToModule();
    }
    Module newer(u"newer.DEU");
    TQorTransTable source, t;
    source.LoadFromModule(App(), older.Path());
    t.LoadFromModule(App(), newer.Path());
    ASSERT_TRUE(t.LocateTranID(u"Form2.Caption"));
    t.MergeFrom(source);
    EXPECT_EQ(t.TranID(), u"Form2.Caption");   // back where it was

    ASSERT_TRUE(t.LocateTranID(u"Form1.Label1.Caption"));
    EXPECT_EQ(t.TranValue(), u"Name");
    EXPECT_EQ(t.Comment(), u"x");
    EXPECT_TRUE(t.Translated());
    EXPECT_EQ(t.PDfmProp()->Value, "'Name'");   // applied to the table's own form
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SCount"));
    EXPECT_EQ(t.TranValue(), u"%0:s von %1:d");
    EXPECT_FALSE(t.Translated());
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SHello"));
    EXPECT_EQ(t.TranValue(), u"Hallo %s");
    EXPECT_TRUE(t.Translated());
    ASSERT_TRUE(t.LocateTranID(u"Form1.Caption"));
    EXPECT_EQ(t.TranValue(), u"Main form");   // untranslated form text: unchanged
}

// Tables that do not line up: rows that only one of them has, and a key in
// another letter case, which the source is searched for.
TEST_F(TransTable, MergeFindsTheSourceRowsWhereTheTablesDoNotLineUp) {
    Module older(u"gaps.DEU"), newer(u"gaps2.DEU");
    TQorTransTable source, t;
    source.LoadFromModule(App(), older.Path());
    t.LoadFromModule(App(), newer.Path());
    for (const char16_t* id : {u"Form1.Button1.Caption", u"Form1.Button1.Hint"}) {
        ASSERT_TRUE(source.LocateTranID(id));
        source.Delete();
    }
    ASSERT_TRUE(t.LocateTranID(u"Form1.DBGrid1.Columns[0].Title.Caption"));
    t.Delete();
    Edit(source, u"Form1.Caption", [&] {
        source.SetTranID(u"FORM1.CAPTION");
        source.SetTranValue(u"Hauptformular");
        source.SetTranslated(true);
    });
    Edit(source, u"Form1.Label1.Caption", [&] {
        source.SetTranValue(u"Name");
        source.SetTranslated(true);
    });
    Edit(source, u"TransUnit_SCount", [&] { source.SetTranValue(u"%s von %d"); });
    Edit(source, u"TransUnit_SReady", [&] {
        source.SetTranValue(u"Bereit");
        source.SetTranslated(true);
    });
    t.MergeFrom(source);

    struct {
        const char16_t* id;
        const char16_t* value;   // null: as loaded
        bool translated;
    } expected[] = {
        {u"Form1.Button1.Caption", nullptr, false}, {u"Form1.Caption", u"Hauptformular", true},
        {u"Form1.Label1.Caption", u"Name", true},   {u"Form1.Menu1.ShortCut", nullptr, false},
        {u"TransUnit_SCount", u"%0:s von %1:d", false}, {u"TransUnit_SReady", u"Bereit", true},
    };
    TQorTransTable loaded;
    loaded.LoadFromModule(App(), newer.Path());
    for (const auto& e : expected) {
        ASSERT_TRUE(t.LocateTranID(e.id)) << U8(e.id);
        ASSERT_TRUE(loaded.LocateTranID(e.id)) << U8(e.id);
        EXPECT_EQ(t.TranValue(), e.value ? WideString(e.value) : loaded.TranValue()) << U8(e.id);
        EXPECT_EQ(t.Translated(), e.translated) << U8(e.id);
    }
    EXPECT_EQ(Ids(t).size(), 9u);
}

// An edit still open when the table is saved or merged into is posted first.
TEST_F(TransTable, SaveAndMergePostAnOpenEditFirst) {
    Module module(u"open.DEU");
    {
        TQorTransTable t;
        t.LoadFromModule(App(), module.Path());
        ASSERT_TRUE(t.LocateTranID(u"Form2.Caption"));
        t.Edit();
        t.SetTranValue(u"Zweites Formular");
        t.SetTranslated(true);
        t.SetComment(u"open");
        t.SaveToModule();
        EXPECT_EQ(t.State(), db::TDataSetState::dsBrowse);
    }
    TQorTransTable source, t;
    source.LoadFromModule(App(), module.Path());
    ASSERT_TRUE(source.LocateTranID(u"Form2.Caption"));
    EXPECT_EQ(source.TranValue(), u"Zweites Formular");
    EXPECT_TRUE(source.Translated());
    EXPECT_EQ(source.Comment(), u"open");

    Module other(u"open2.DEU");
    t.LoadFromModule(App(), other.Path());
    ASSERT_TRUE(source.LocateTranID(u"Form1.Caption"));
    source.Edit();
    source.SetTranValue(u"Hauptformular");
    source.SetTranslated(true);
    t.MergeFrom(source);
    EXPECT_EQ(source.State(), db::TDataSetState::dsBrowse);
    for (const char16_t* id : {u"Form1.Caption", u"Form2.Caption"}) {
        ASSERT_TRUE(t.LocateTranID(id));
        EXPECT_TRUE(t.Translated()) << U8(id);
    }
}

TEST_F(TransTable, AResourceStringMustKeepTheArgumentsOfItsReference) {
    Module module(u"format.DEU");
    TQorTransTable t;
    t.LoadFromModule(App(), module.Path());
    Edit(t, u"TransUnit_SCount", [&] { t.SetRefValue(u"%s of %d"); });
    struct {
        const char16_t* value;
        const char* message;
    } refused[] = {
        {u"%s", "Number of format specifiers do not match."},
        {u"%d of %s", "Argument types for index 0 do not match. (%s <> %d)"},
    };
    for (const auto& r : refused) {
        t.Edit();
        t.SetTranValue(r.value);
        ExpectRaises<rtl::EQorGeneralError>([&] { t.Post(); }, r.message);
        EXPECT_EQ(t.State(), db::TDataSetState::dsEdit);
        t.Cancel();
    }
    Edit(t, u"TransUnit_SCount", [&] { t.SetTranValue(u"%1:d mal %0:s"); });
    t.SaveToModule();
    EXPECT_EQ(StringOf(module.Path(), 101), u"%1:d mal %0:s");
}

TEST_F(TransTable, AFailedSaveLeavesTheModuleFileAsItWas) {
    Module module(u"failed.DEU");
    TQorTransTable t;
    t.LoadFromModule(App(), module.Path());
    Edit(t, u"Form1.Caption", [&] {
        t.SetTranValue(u"Hauptformular");
        t.SetTranslated(true);
    });
    std::vector<char> before = FileBytes(module.Path());
    // The forms and string tables are written; the marks are not.
    res::ResourceWriteFilter = [](LPCWSTR, LPCWSTR name) { return IS_INTRESOURCE(name) || lstrcmpW(name, L"QOR.XRS") != 0; };
    EXPECT_THROW(t.SaveToModule(), rtl::EOSError);
    res::ResourceWriteFilter = nullptr;
    EXPECT_EQ(FileBytes(module.Path()), before);
    t.SaveToModule();   // and the table can still be saved
    EXPECT_EQ(RawResource(module.Path(), L"QOR.XRS"), Utf16("Form1.Caption=TRUE\r\n"));
}

TEST_F(TransTable, BadFilesAndWrongRowKindsRaiseTheirTexts) {
    TQorTransTable t;
    ExpectRaises<rtl::EQorInternalError>([&] { t.LoadFromModule(App(), u""); },
                                         "No filename given to initialize the translation table.");
    ExpectRaises<rtl::EQorGeneralError>([&] { t.LoadFromModule(App(), u"c:\\no\\such.DEU"); },
                                        "File c:\\no\\such.DEU doesn't exist.");
    EXPECT_THROW(t.LoadFromModule(App(), Fixture(u"fix_trx_plain.dll")), rtl::EQorInternalError);   // not prepared

    Module module(u"kinds.DEU");
    t.LoadFromModule(App(), module.Path());
    ASSERT_TRUE(t.LocateTranID(u"Form1.Caption"));
    ExpectRaises<rtl::EQorInternalError>([&] { t.StringTableID(); }, "Can not get StringTableID if not a string resource.");
    ExpectRaises<rtl::EQorInternalError>([&] { t.SetStringTableID(1); }, "Can not set StringTableID if not a string resource.");
    ASSERT_TRUE(t.LocateTranID(u"TransUnit_SHello"));
    ExpectRaises<rtl::EQorInternalError>([&] { t.PDfmProp(); }, "Can not get PDfmProp for a string resource.");
    ExpectRaises<rtl::EQorInternalError>([&] { t.SetPDfmProp(nullptr); }, "Can not set PDfmProp for a string resource.");
    t.Append();
    EXPECT_FALSE(t.Translated());   // every new row starts untranslated
    ExpectRaises<rtl::EQorInternalError>([&] { t.PDfmProp(); }, "Can not get PDfmProp for an undefined type.");
    ExpectRaises<rtl::EQorInternalError>([&] { t.SetPDfmProp(nullptr); }, "Can not set PDfmProp for an undefined type.");
    t.Cancel();
}

} // namespace
