// TQorDataSet and TQorVarArrayDataSet: sorted posting, sorting, filtering,
// searching, bookmarks, the cursor, native field values and the failure texts.
#include <functional>
#include "DataSetFixture.h"
#include "QorLX/QorLXUtilsVariants.h"
#include "rtl/SysUtils.h"

using namespace dstest;
using db::TFieldType;
using db::TLocateOptions;
using rtl::Variant;
using rtl::WideString;

namespace {

const auto* const kUnits = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

Table NameTable() { return Table({{"Name", TFieldType::ftWideString, 40}, {"Id", TFieldType::ftInteger}}); }

using Texts = std::vector<WideString>;

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const rtl::Exception& e) {
        return std::string(e.ClassName()) + ": " + rtl::ToUtf8(e.Message());
    }
    return "no error";
}

TEST(QorDataSet, SortedPostGoesToItsPlaceAndBeforeEqualKeys) {
    Table t = NameTable();
    t.SetSort("Name");
    t.Open();
    AddRow(t, {u"a", 1});
    AddRow(t, {u"c", 2});
    int fills = t.FillCount;
    AddRow(t, {u"b", 3});
    EXPECT_EQ(t.RecNo(), 2);
    AddRow(t, {u"B", 4});   // equal key (case-insensitive): goes before the first "b"
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{1, 4, 3, 2}));
    EXPECT_EQ(t.FillCount, fills);   // no rebuild on posting
    // Editing a key moves the record to its new place.
    t.First();
    t.Edit();
    t.FieldByName("Name")->SetAsWideString(u"z");
    t.Post();
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"B", u"b", u"c", u"z"}));
    EXPECT_EQ(t.RecNo(), 4);
    // An edit that keeps its key stays in place, unless an equal key stands
    // before it: then it goes before that one, as any post does.
    t.First();
    t.Next();   // on "b"
    t.Edit();
    t.FieldByName("Id")->SetAsInteger(5);
    t.Post();
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{5, 4, 2, 1}));
    EXPECT_EQ(t.RecNo(), 1);
    t.Last();
    t.Edit();
    t.FieldByName("Id")->SetAsInteger(6);
    t.Post();
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{5, 4, 2, 6}));
    EXPECT_EQ(t.RecNo(), 4);
}

TEST(QorDataSet, WithoutSortInsertGoesBeforeCurrentAppendToTheEnd) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"c", 1});
    AddRow(t, {u"a", 2});
    t.First();
    t.Next();                // on "a"
    InsertRow(t, {u"x", 3});  // before "a"
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"c", u"x", u"a"}));
    EXPECT_EQ(t.RecNo(), 2);
    AddRow(t, {u"b", 4});
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"c", u"x", u"a", u"b"}));
    t.Refresh();             // now in creation order
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"c", u"a", u"x", u"b"}));
    EXPECT_EQ(t.FieldByName("Name")->AsWideString(), u"b");   // the current record stays current
    t.SetSort("Name");
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"a", u"b", u"c", u"x"}));
    EXPECT_EQ(t.FieldByName("Name")->AsWideString(), u"b");
}

TEST(QorDataSet, InsertIntoAnEmptyDatasetAndCancel) {
    Table t = NameTable();
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Insert();
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.FieldByName("Name")->IsNull());
    InsertRow(t, {u"first", 1});
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.RecNo(), 1);
    t.Insert();
    t.FieldByName("Name")->SetAsWideString(u"dropped");
    t.Cancel();
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"first"}));
    EXPECT_EQ(t.FieldByName("Name")->AsWideString(), u"first");
}

TEST(QorDataSet, SortOnAnUnknownFieldRaisesAndReadsBackEmpty) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"b", 1});
    AddRow(t, {u"a", 2});
    EXPECT_EQ(MessageOf([&] { t.SetSort("Name;Nope"); }), "EDatabaseError: Field 'Nope' not found");
    EXPECT_EQ(t.Sort(), "");
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_TRUE(t.Active());
}

TEST(QorDataSet, FilterHandlerThatNeverAcceptsHidesEverything) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"a", 1});
    AddRow(t, {u"b", 2});
    t.SetOnFilterRecord([](db::TDataSet&, bool&) {});   // never sets Accept
    EXPECT_EQ(t.RecordCount(), 2);                      // not filtering yet
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Rows().Count(), 2);                     // storage keeps them
}

TEST(QorDataSet, FilterKeepsAcceptedRecordsAndTheCursor) {
    Table t = NameTable();
    t.Open();
    for (int i = 1; i <= 6; ++i) AddRow(t, {WideString(1, static_cast<char16_t>(u'a' + i)), i});
    t.SetRecNo(4);   // Id 4
    int scrolls = 0;
    t.AfterScroll = [&](db::TDataSet&) { ++scrolls; };
    t.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = ds.FieldByName("Id")->AsInteger() % 2 == 0; });
    t.SetFiltered(true);
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(scrolls, 0);   // the filter's walk is not a scroll
    // Switching the handler's code refreshes; an equal one does not.
    int fills = t.FillCount;
    t.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = ds.FieldByName("Id")->AsInteger() > 4; });
    EXPECT_EQ(t.FillCount, fills + 1);
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{5, 6}));
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 6);   // Id 4 left the view: the record now at its index
}

TEST(QorDataSet, FilterOptionsRefreshOnlyAFilteringDatasetAndOnlyWhenTheyChange) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"a", 1});
    int fills = t.FillCount;
    t.SetFilterOptions({db::foCaseInsensitive});   // not filtering
    EXPECT_EQ(t.FillCount, fills);
    t.SetOnFilterRecord([](db::TDataSet&, bool& accept) { accept = true; });
    t.SetFiltered(true);
    fills = t.FillCount;
    t.SetFilterOptions({db::foCaseInsensitive});   // the same options
    EXPECT_EQ(t.FillCount, fills);
    t.SetFilterOptions({db::foNoPartialCompare});
    EXPECT_EQ(t.FillCount, fills + 1);
    EXPECT_TRUE(t.FilterOptions() == db::TFilterOptions{db::foNoPartialCompare});
}

TEST(QorDataSet, SettingAnEqualSortChangesNothing) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"b", 1});
    AddRow(t, {u"a", 2});
    t.SetSort("Name");
    int fills = t.FillCount;
    t.SetSort("Name");
    EXPECT_EQ(t.FillCount, fills);
    t.SetSort("NAME");   // compared case-sensitively: another value
    EXPECT_EQ(t.FillCount, fills + 1);
    EXPECT_EQ(t.Sort(), "NAME");
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"a", u"b"}));
}

TEST(QorDataSet, FilterTextWithoutHandlerIsNotSupported) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"a", 1});
    t.SetFilter(u"Id > 0");   // not filtering: stored quietly
    EXPECT_EQ(MessageOf([&] { t.SetFiltered(true); }), "EQorGeneralError: TQorDataSet.Filter property is not supported yet.");
}

TEST(QorDataSet, FilterSettingsOnAClosedDatasetDoNothing) {
    Table t = NameTable();
    t.SetFilter(u"x");
    t.SetFiltered(true);
    t.SetOnFilterRecord([](db::TDataSet&, bool& accept) { accept = true; });
    t.SetSort("Nope");
    EXPECT_EQ(t.FillCount, 0);
    EXPECT_FALSE(t.Active());
}

TEST(QorDataSet, LocateUsesBinarySearchOnTheSortFieldsAndScansOtherwise) {
    Table t = NameTable();
    t.SetSort("Name");
    t.Open();
    const char16_t* names[] = {u"Smithers", u"Jones", u"smith", u"Smithson", u"Adams"};
    int id = 0;
    for (auto* n : names) AddRow(t, {n, ++id});
    ASSERT_EQ(t.ViewText("Name"), (Texts{u"Adams", u"Jones", u"smith", u"Smithers", u"Smithson"}));
    struct Case {
        const char* fields;
        Variant key;
        TLocateOptions options;
        int recNo;   // 0: not found
    } cases[] = {
        {"Name", u"SMITHE", {db::loCaseInsensitive, db::loPartialKey}, 4},   // the record that starts with the key
        {"Name", u"SMIT", {db::loCaseInsensitive, db::loPartialKey}, 3},     // the first of several
        {"Name", u"smith", {db::loCaseInsensitive}, 3},
        {"Name", u"Smith", {}, 0},                                     // exact, case-sensitive
        {"Name", u"Zed", {db::loCaseInsensitive}, 0},
        {"Id", 4, {}, 5},                                              // scan in view order
        {"Id", u"4", {}, 5},                                           // text key compared by value
        {"Name;Id", Variant::ArrayOf({u"smith", 3}), {}, 3},
        {"Name;Id", Variant::ArrayOf({u"SMITH", 3}), {db::loCaseInsensitive}, 0},   // several fields off the sort: exact
        {"Nope", 1, {}, 0},                                            // unknown field: not found, no error
        {"Id", Variant::ArrayOf({1, 2}), {}, 0},                       // key shape that cannot match
    };
    for (const auto& c : cases) {
        t.First();
        bool found = t.Locate(c.fields, c.key, c.options);
        EXPECT_EQ(found, c.recNo != 0) << c.fields << " " << rtl::ToUtf8(rtl::VarToWideStr(c.key.IsArray() ? c.key[0] : c.key));
        EXPECT_EQ(t.RecNo(), found ? c.recNo : 1);
    }
}

TEST(QorDataSet, LocateOnSeveralSortFieldsHonoursTheOptions) {
    Table t = NameTable();
    t.SetSort("Name;Id");
    t.Open();
    AddRow(t, {u"b", 2});
    AddRow(t, {u"a", 9});
    AddRow(t, {u"b", 1});
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{9, 1, 2}));
    EXPECT_TRUE(t.Locate("name;id", Variant::ArrayOf({u"B", 2}), {db::loCaseInsensitive}));
    EXPECT_EQ(t.RecNo(), 3);
}

TEST(QorDataSet, LookupReadsWithoutMovingTheCursor) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"a", 1});
    AddRow(t, {u"b", 2});
    t.First();
    EXPECT_EQ(t.Lookup("Id", 2, "Name").AsWideString(), u"b");
    Variant both = t.Lookup("Name", u"b", "Id;Name");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[0].AsInteger(), 2);
    EXPECT_EQ(both[1].AsWideString(), u"b");
    EXPECT_TRUE(t.Lookup("Id", 3, "Name").IsNull());
    EXPECT_TRUE(t.Lookup("Name", u"B", "Id").IsNull());   // no options: exact
    EXPECT_EQ(t.RecNo(), 1);
}

TEST(QorDataSet, RefreshAfterTheCurrentRecordLeftStorage) {
    Table t = NameTable();
    t.Open();
    for (int i = 1; i <= 4; ++i) AddRow(t, {u"r", i});
    t.SetRecNo(2);
    t.Hidden.insert(t.HandleAt(1));
    t.Refresh();
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 3);   // the record now at the same index
    EXPECT_EQ(t.RecNo(), 2);
    t.Last();
    t.Hidden.insert(t.HandleAt(2));   // Id 4, the last: its index is past the new end
    t.Refresh();
    EXPECT_EQ(t.ViewInts("Id"), (std::vector<int>{1, 3}));
    EXPECT_EQ(t.RecNo(), 1);          // back before the first record, which the resync shows
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 1);
}

TEST(QorDataSet, RecNoIsClampedIntoTheView) {
    Table t = NameTable();
    t.Open();
    EXPECT_EQ(t.RecNo(), 0);
    for (int i = 1; i <= 5; ++i) AddRow(t, {u"r", i});
    struct Case {
        int set, expected;
    } cases[] = {{0, 1}, {-7, 1}, {3, 3}, {5, 5}, {6, 5}, {1000, 5}};
    for (const auto& c : cases) {
        t.SetRecNo(c.set);
        EXPECT_EQ(t.RecNo(), c.expected) << c.set;
        EXPECT_EQ(t.FieldByName("Id")->AsInteger(), c.expected) << c.set;
    }
}

TEST(QorDataSet, BookmarksCompareByViewPosition) {
    Table t = NameTable();
    t.Open();
    for (int i = 1; i <= 6; ++i) AddRow(t, {u"r", i});
    t.SetRecNo(3);
    db::TBookmark third = t.Bookmark();
    t.SetRecNo(5);
    db::TBookmark fifth = t.Bookmark();
    EXPECT_EQ(t.CompareBookmarks(third, fifth), -1);
    EXPECT_EQ(t.CompareBookmarks(fifth, third), 1);
    EXPECT_EQ(t.CompareBookmarks(third, third), 0);
    t.GotoBookmark(third);
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 3);
    // A bookmark of a deleted record is not found any more.
    t.Delete();
    EXPECT_EQ(MessageOf([&] { t.GotoBookmark(third); }), "EDatabaseError: Bookmark not found.");
    EXPECT_EQ(t.CompareBookmarks(third, fifth), -1);   // absent counts as -1
}

TEST(QorDataSet, NativeValuesRoundTripThroughTheirFields) {
    struct Case {
        TFieldType type;
        Variant written;
        Variant expected;
        uint16_t readType;
        const char* fieldClass;
    } cases[] = {
        {TFieldType::ftString, u"narrow", u"narrow", rtl::varOleStr, "TQorStringField"},   // the pack's field reads wide text
        {TFieldType::ftFixedChar, "fixed", u"fixed", rtl::varOleStr, "TQorStringField"},
        {TFieldType::ftGuid, "{00000000-0000-0000-0000-000000000001}", "{00000000-0000-0000-0000-000000000001}", rtl::varString, "TGuidField"},
        {TFieldType::ftWideString, u"wide \u00e9", u"wide \u00e9", rtl::varOleStr, "TQorWideStringField"},
        {TFieldType::ftSmallint, -5, -5, rtl::varSmallint, "TSmallintField"},
        {TFieldType::ftWord, 65535, 65535, rtl::varWord, "TWordField"},
        {TFieldType::ftInteger, u"123", 123, rtl::varInteger, "TIntegerField"},
        {TFieldType::ftAutoInc, 7, 7, rtl::varInteger, "TAutoIncField"},
        {TFieldType::ftBoolean, true, true, rtl::varBoolean, "TBooleanField"},
        {TFieldType::ftFloat, 2.5, 2.5, rtl::varDouble, "TFloatField"},
        {TFieldType::ftCurrency, rtl::Currency{12345}, 1.2345, rtl::varDouble, "TCurrencyField"},
        {TFieldType::ftBCD, 1.23456, rtl::Currency{12346}, rtl::varCurrency, "TBCDField"},
        {TFieldType::ftDate, rtl::TDateTime{38000}, rtl::TDateTime{38000}, rtl::varDate, "TQorDateField"},
        {TFieldType::ftTime, u"12:00:00", rtl::TDateTime{0.5}, rtl::varDate, "TQorTimeField"},
        {TFieldType::ftDateTime, rtl::TDateTime{38000.25}, rtl::TDateTime{38000.25}, rtl::varDate, "TQorDateTimeField"},
        {TFieldType::ftLargeint, 5, int64_t{5}, rtl::varInt64, "TLargeintField"},
        // Beyond double's 53 bits the integer survives exactly.
        {TFieldType::ftLargeint, int64_t{9007199254740993}, int64_t{9007199254740993}, rtl::varInt64, "TLargeintField"},
        {TFieldType::ftLargeint, 2.5, int64_t{2}, rtl::varInt64, "TLargeintField"},   // a double rounds, ties to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(db::FieldTypeName(c.type));
        Table t({{"V", c.type}});
        t.Open();
        EXPECT_STREQ(t.Fields(0)->ClassName(), c.fieldClass);
        AddRow(t, {c.written});
        Variant read = t.Fields(0)->Value();
        EXPECT_EQ(read.VarType(), c.readType);
        EXPECT_TRUE(rtl::VarSameValue(read, c.expected)) << rtl::ToUtf8(rtl::VarToWideStr(read));
        // What the storage holds is what BufferToVar made of the native value.
        uint16_t stored = c.readType == rtl::varOleStr && c.type != TFieldType::ftWideString ? uint16_t{rtl::varString} : c.readType;
        EXPECT_EQ(t.StoredValue(0, "V").VarType(), stored);
    }
}

TEST(QorDataSet, BooleanBufferReadsAnyNonZeroAsTrue) {
    Variant v;
    uint16_t native = 2;
    QorLXDataSet::TQorDataSet::BufferToVar(TFieldType::ftBoolean, &native, v);
    EXPECT_TRUE(v.AsBoolean());
    QorLXDataSet::TQorDataSet::VarToBuffer(TFieldType::ftBoolean, Variant(true), &native);
    EXPECT_EQ(native, 1);
    int16_t small = 0;
    QorLXDataSet::TQorDataSet::VarToBuffer(TFieldType::ftSmallint, Variant(70000), &small);
    EXPECT_EQ(small, static_cast<int16_t>(70000 & 0xFFFF));   // the low 16 bits
}

TEST(QorDataSet, InterfacesTravelByReference) {
    struct Thing : rtl::IInterface {};
    auto thing = std::make_shared<Thing>();
    Table t({{"I", TFieldType::ftInterface}, {"D", TFieldType::ftIDispatch}});
    t.Open();
    AddRow(t, {Variant::FromUnknown(thing), Variant::FromDispatch(thing)});
    EXPECT_EQ(t.Fields(0)->Value().AsInterface().get(), thing.get());
    EXPECT_EQ(t.Fields(1)->Value().VarType(), rtl::varDispatch);
}

TEST(QorDataSet, FailureTexts) {
    Table t = NameTable();
    t.Open();
    Table empty = NameTable();
    empty.Open();
    Table variantTable({{"V", TFieldType::ftVariant}});
    variantTable.Open();
    Table sorted = NameTable();
    sorted.SetSort("Name");
    sorted.Open();
    struct Case {
        std::function<void()> call;
        const char* expected;   // class: message (assertions: the start of the message)
    } cases[] = {
        {[] { Variant v; int blob = 0; QorLXDataSet::TQorDataSet::BufferToVar(TFieldType::ftBlob, &blob, v); },
         "EDatabaseError: Internal Error: BufferToVar() encountered unexpected field type."},
        {[] { int blob = 0; QorLXDataSet::TQorDataSet::VarToBuffer(TFieldType::ftMemo, Variant(1), &blob); },
         "EDatabaseError: Internal Error: VarToBuffer() encountered unexpected field type."},
        {[&] { AddRow(variantTable, {1}); }, "EDatabaseError: Internal Error: BufferToVar() encountered unexpected field type."},
        {[&] {
             AddRow(t, {u"a", 1});
             t.CurrentIndex = 5;
             t.FetchCurrent(true);
         },
         "EDatabaseError: Internal Error: TQorDataSet.InternalGetRecord has no current record."},
        {[&] { empty.SnapRecordPosition(true); }, "EDatabaseError: Internal Error: SnapRecordPosition() required a record count."},
        {[&] { empty.Delete(); }, "EDatabaseError: Cannot perform this operation on an empty dataset"},
        {[&] { int p; t.QuickFindPublic(1, p, {}); }, "EAssertionFailed: QuickFind requires Sort fields. (lib\\QorLX\\QorLXDataSet, line "},
        {[&] { t.FieldByName("Name")->SetAsWideString(u"x"); }, "EDatabaseError: Dataset not in edit or insert mode"},
        {[&] { sorted.Post(); }, "EDatabaseError: Dataset not in edit or insert mode"},
    };
    EXPECT_FALSE(empty.FetchCurrent(false) == db::TGetResult::grOK);
    for (const auto& c : cases) {
        std::string message = MessageOf(c.call);
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
    }
}

TEST(QorDataSet, ActiveBufferMissingIsAnInternalError) {
    Table t = NameTable();
    t.FieldDefs().Add("Name", TFieldType::ftWideString, 40);
    t.FieldDefs()[0].CreateField(t);   // a persistent field exists while closed
    int dummy = 0;
    EXPECT_EQ(MessageOf([&] { t.GetFieldData(t.Fields(0), &dummy); }), "EQorInternalError: Internal Error: ActiveBuffer not assigned.");
    EXPECT_EQ(MessageOf([&] { t.Fields(0)->IsNull(); }), "EQorInternalError: Internal Error: ActiveBuffer not assigned.");
}

TEST(QorDataSet, OpeningChecksTheFieldCount) {
    std::vector<Column> many;
    for (int i = 0; i < 4096; ++i) many.push_back({"F" + std::to_string(i), TFieldType::ftInteger});
    Table tooMany(many);
    std::string message = MessageOf([&] { tooMany.Open(); });
    EXPECT_EQ(message.rfind("EAssertionFailed: TQorDataSet.InternalOpen: FieldCount exceeds limits. (lib\\QorLX\\QorLXDataSet, line ", 0), 0u) << message;
    EXPECT_FALSE(tooMany.Active());
    EXPECT_EQ(tooMany.FieldCount(), 0);   // the default fields went again
    many.pop_back();
    Table most(many);
    EXPECT_NO_THROW(most.Open());
    Table none({});
    message = MessageOf([&] { none.Open(); });
    EXPECT_EQ(message.rfind("EAssertionFailed: TQorDataSet.InternalOpen: FieldCount must be greater than zero.", 0), 0u) << message;
}

TEST(QorDataSet, FieldChecksOfThePlatform) {
    Table t({{"Key", TFieldType::ftWideString, 10, true}, {"Small", TFieldType::ftSmallint}});
    t.Open();
    t.Append();
    EXPECT_EQ(MessageOf([&] { t.Post(); }), "EDatabaseError: Field 'Key' must have a value");
    EXPECT_EQ(t.State(), db::TDataSetState::dsInsert);   // a refused post leaves the record being edited
    EXPECT_EQ(MessageOf([&] { t.FieldByName("Small")->SetAsInteger(40000); }),
              "ERangeError: 40000 is not a valid value for field 'Small'. The allowed range is -32768 to 32767");
    t.FieldByName("Key")->SetAsWideString(u"k");
    t.Post();
    t.FieldByName("Key")->ReadOnly = true;
    t.Edit();
    EXPECT_EQ(MessageOf([&] { t.FieldByName("Key")->SetAsWideString(u"x"); }), "EDatabaseError: Field 'Key' cannot be modified");
    t.Cancel();
    t.Name = "Table1";
    EXPECT_EQ(MessageOf([&] { t.FieldByName("Missing"); }), "EDatabaseError: Table1: Field 'Missing' not found");
}

TEST(QorDataSet, NullValuesAreStoredAsNull) {
    Table t({{"A", TFieldType::ftWideString}, {"B", TFieldType::ftInteger}});
    t.Open();
    AddRow(t, {u"x", Variant::Null()});
    EXPECT_TRUE(t.StoredValue(0, "B").IsNull());
    EXPECT_TRUE(t.FieldByName("B")->IsNull());
    EXPECT_EQ(t.FieldByName("B")->AsInteger(), 0);
    t.Edit();
    t.FieldByName("A")->Clear();
    t.Post();
    EXPECT_TRUE(t.StoredValue(0, "A").IsNull());
    EXPECT_EQ(t.FieldByName("A")->AsWideString(), u"");
}

TEST(QorDataSet, NullsSortFirst) {
    Table t({{"N", TFieldType::ftInteger}});
    t.SetSort("N");
    t.Open();
    AddRow(t, {3});
    AddRow(t, {Variant::Null()});
    AddRow(t, {1});
    EXPECT_TRUE(t.StoredValue(0, "N").IsNull());
    EXPECT_EQ(t.StoredValue(1, "N").AsInteger(), 1);
    t.Refresh();
    EXPECT_TRUE(t.StoredValue(0, "N").IsNull());
}

TEST(QorDataSet, DeleteKeepsTheCursorOnTheNextRecord) {
    Table t = NameTable();
    t.Open();
    for (int i = 1; i <= 3; ++i) AddRow(t, {u"r", i});
    t.SetRecNo(2);
    t.Delete();
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 3);
    t.Delete();   // the last one: the cursor goes to the new last
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 1);
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.FieldByName("Id")->IsNull());
}

// --- the variant-array storage --------------------------------------------------

TEST(QorVarArrayDataSet, CloseAndReopenEmptiesIt) {
    Table t = NameTable();
    t.Open();
    AddRow(t, {u"a", 1});
    AddRow(t, {u"b", 2});
    t.Close();
    EXPECT_EQ(t.Rows().Count(), 0);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.IsEmpty());
}

TEST(QorVarArrayDataSet, RefreshShowsCreationOrderUnlessSorted) {
    Table t = NameTable();
    t.Open();
    t.Append();
    t.FieldByName("Name")->SetAsWideString(u"c");
    t.Post();
    t.First();
    InsertRow(t, {u"a", 2});   // goes in front in the view ...
    AddRow(t, {u"b", 3});
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"a", u"c", u"b"}));
    t.Refresh();                // ... but storage keeps creation order
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"c", u"a", u"b"}));
    t.SetSort("Name");
    EXPECT_EQ(t.ViewText("Name"), (Texts{u"a", u"b", u"c"}));
}

TEST(QorVarArrayDataSet, DeletingTheMiddleRecordKeepsTheOthersInOrder) {
    Table t = NameTable();
    t.Open();
    for (int i = 1; i <= 3; ++i) AddRow(t, {u"r", i});
    auto first = t.HandleAt(0), third = t.HandleAt(2);
    t.SetRecNo(2);
    t.Delete();
    ASSERT_EQ(t.Rows().Count(), 2);
    EXPECT_EQ(t.Rows().Items(0), first);
    EXPECT_EQ(t.Rows().Items(1), third);
    EXPECT_EQ(t.Rows().Items(0)->Values.size(), 2u);
    EXPECT_THROW(t.Rows().Items(2), rtl::EListError);
}

} // namespace
