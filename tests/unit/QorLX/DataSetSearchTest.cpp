// Locate and Lookup on the sort fields: the view is ordered case-insensitively
// whatever the caller asks for, so an exact or case-sensitive search must find
// its record inside a run of keys that differ only in case. The table runs with
// the host's ordinal comparisons and, on Windows, with the user locale's.
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include "DataSetFixture.h"
#include "JoinedLetters.h"
#include "rtl/Classes.h"
#include "rtl/StrUtils.h"
#ifdef _WIN32
#include "win/WinApi.h"
#endif

using namespace dstest;
using db::TFieldType;
using db::TLocateOptions;
using rtl::Variant;

namespace {

const auto* const kUnits = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

struct Comparers {
    const char* name;
    std::function<void()> install;
};

class SortedSearch : public ::testing::TestWithParam<Comparers> {
protected:
    void SetUp() override { GetParam().install(); }
    void TearDown() override { rtl::SetWideComparers(nullptr, nullptr); }
};

Table TaggedTable() {
    return Table({{"Name", TFieldType::ftWideString, 40}, {"Id", TFieldType::ftInteger}, {"Tag", TFieldType::ftInteger}});
}

struct Row {
    const char16_t* name;
    int id;
};

const TLocateOptions kExact{};
const TLocateOptions kNoCase{db::loCaseInsensitive};
const TLocateOptions kPartial{db::loPartialKey};
const TLocateOptions kNoCasePartial{db::loCaseInsensitive, db::loPartialKey};

TEST_P(SortedSearch, FindsTheFirstRecordThatMatchesByTheCallersOptions) {
    struct Case {
        const char* what;
        std::vector<Row> posted;   // Tag is the posting order, from 1
        const char* sort;
        const char* fields;
        Variant key;
        TLocateOptions options;
        int tag;                   // 0: not found
    } cases[] = {
        // Posting puts equal keys first, so this gives the view b, B, B.
        {"exact key after a case variant", {{u"B", 0}, {u"B", 0}, {u"b", 0}}, "Name", "Name", u"B", kExact, 2},
        {"exact key at the start of the run", {{u"B", 0}, {u"B", 0}, {u"b", 0}}, "Name", "Name", u"b", kExact, 3},
        {"case-insensitive takes the first of the run", {{u"B", 0}, {u"b", 0}}, "Name", "Name", u"B", kNoCase, 2},
        {"exact key ordered apart from the ordinal order", {{u"cherry", 0}, {u"Banana", 0}, {u"apple", 0}}, "Name", "Name",
         u"apple", kExact, 3},
        {"exact key before an upper-case key", {{u"cherry", 0}, {u"Banana", 0}, {u"apple", 0}}, "Name", "Name", u"cherry",
         kExact, 1},
        {"a case variant alone is not an exact match", {{u"apple", 0}, {u"Banana", 0}}, "Name", "Name", u"Apple", kExact, 0},
        {"absent key", {{u"apple", 0}, {u"Banana", 0}}, "Name", "Name", u"avocado", kNoCase, 0},
        {"case-sensitive partial key past a case variant", {{u"Smithers", 0}, {u"smith", 0}}, "Name", "Name", u"Smith",
         kPartial, 1},
        {"case-insensitive partial key", {{u"Smithers", 0}, {u"smith", 0}, {u"Jones", 0}}, "Name", "Name", u"SMITH",
         kNoCasePartial, 2},
        {"partial key that no record starts with", {{u"Smithers", 0}, {u"smith", 0}}, "Name", "Name", u"Smyth", kNoCasePartial, 0},
        // Several sort fields: the run is equal in every field under the view's order.
        {"several fields, exact", {{u"B", 3}, {u"b", 3}, {u"b", 1}}, "Name;Id", "Name;Id", Variant::ArrayOf({u"B", 3}), kExact, 1},
        {"several fields, case-insensitive", {{u"B", 3}, {u"b", 3}}, "Name;Id", "Name;Id", Variant::ArrayOf({u"B", 3}), kNoCase, 2},
        {"several fields, no exact match", {{u"b", 3}, {u"B", 1}}, "Name;Id", "Name;Id", Variant::ArrayOf({u"B", 3}), kExact, 0},
        {"integer sort field", {{u"x", 7}, {u"y", 2}, {u"z", 7}}, "Id", "Id", 7, kExact, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = TaggedTable();
        t.SetSort(c.sort);
        t.Open();
        int tag = 0;
        for (const Row& r : c.posted) AddRow(t, {r.name, r.id, ++tag});
        t.First();
        bool found = t.Locate(c.fields, c.key, c.options);
        EXPECT_EQ(found, c.tag != 0);
        if (found) {
            EXPECT_EQ(t.FieldByName("Tag")->AsInteger(), c.tag);
        }
        if (c.options == kExact) {
            Variant looked = t.Lookup(c.fields, c.key, "Tag");
            if (c.tag == 0) {
                EXPECT_TRUE(looked.IsNull());
            } else {
                EXPECT_EQ(looked.AsInteger(), c.tag);
            }
        }
    }
}

// A key of another type than its field: the sorted view finds what a scan of
// the unsorted view finds (a number against a text field compares as a
// number, or as text under options; a text against a number field likewise).
TEST_P(SortedSearch, AKeyOfAnotherTypeFindsWhatTheUnsortedViewFinds) {
    const std::vector<Row> posted = {{u"10", 10}, {u"9", 9}, {u"abc", 0}, {u"Nine", 99}};   // tags 1 to 4
    struct Case {
        const char* what;
        const char* field;
        Variant key;
        TLocateOptions options;
        int tag;   // 0: not found
    } cases[] = {
        {"integer on a text field", "Name", 9, kExact, 2},
        {"integer on a text field, case-insensitive", "Name", 9, kNoCase, 2},
        {"64-bit integer on a text field", "Name", Variant(int64_t(10)), kExact, 1},
        {"floating point on a text field", "Name", 9.0, kExact, 2},
        {"floating point that no text equals", "Name", 9.5, kExact, 0},
        {"integer as a partial key of a text field", "Name", 1, kPartial, 1},
        {"text on an integer field", "Id", u"9", kExact, 2},
        {"text on an integer field, case-insensitive", "Id", u"99", kNoCase, 4},
        {"text that is no number, on an integer field", "Id", u"x", kExact, 0},
        {"floating point on an integer field", "Id", 9.0, kExact, 2},
        {"text on a text field", "Name", u"nine", kNoCase, 4},
        {"null key", "Name", Variant::Null(), kExact, 0},
    };
    for (bool sorted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sorted ? ", sorted view" : ", unsorted view"));
            Table t = TaggedTable();
            if (sorted) t.SetSort(c.field);
            t.Open();
            int tag = 0;
            for (const Row& r : posted) AddRow(t, {r.name, r.id, ++tag});
            t.First();
            bool found = t.Locate(c.field, c.key, c.options);
            EXPECT_EQ(found, c.tag != 0);
            if (found) EXPECT_EQ(t.FieldByName("Tag")->AsInteger(), c.tag);
            if (c.options == kExact) {
                Variant looked = t.Lookup(c.field, c.key, "Tag");
                EXPECT_EQ(looked.IsNull() ? 0 : looked.AsInteger(), c.tag);
            }
        }
    }
}

// Texts where the locale's order differs from code-unit order: case, accents,
// the word-sort marks, digits, symbols, expansions.
const char16_t* const kSortTexts[] = {
    u"",        u"a",       u"A",        u"ab",       u"a-b",     u"ab-",     u"co-op",   u"coop",
    u"co'op",   u"Co-op",   u"\u00C4pfel", u"apfel",  u"\u00E4pfel", u"Zebra", u"zebra",   u"stra\u00DFe",
    u"strasse", u"10",      u"9",        u"_x",       u"x_",      u"Button1.Caption", u"button10.caption",
    u"\u00E9",  u"e",       u"E",        u"e\u0301",  u"[1]",     u"a b",     u"ab ",
};

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST_P(SortedSearch, SortKeysOrderEveryPairAsTheComparisonsDo) {
    for (bool ignoreCase : {true, false}) {
        for (const char16_t* a : kSortTexts) {
            std::string ka;
            ASSERT_TRUE(rtl::WideSortKey(a, ignoreCase, ka));
            for (const char16_t* b : kSortTexts) {
                std::string kb;
                ASSERT_TRUE(rtl::WideSortKey(b, ignoreCase, kb));
                int expected = Sign(ignoreCase ? rtl::WideCompareText(a, b) : rtl::WideCompareStr(a, b));
                EXPECT_EQ(Sign(ka.compare(kb)), expected)
                    << rtl::ToUtf8(a) << " / " << rtl::ToUtf8(b) << (ignoreCase ? " ignoring case" : "");
            }
        }
    }
}

// The view of a text sort, whether made from keys or by comparing, is in the
// order of the comparison; comparisons installed without keys are used as
// they are.
TEST_P(SortedSearch, ASortedViewOfTextsIsInTheOrderOfTheComparison) {
    auto checkOrder = [](const char* what) {
        Table t = TaggedTable();
        t.Open();
        int tag = 0;
        for (const char16_t* text : kSortTexts) AddRow(t, {text, ++tag, 0});
        t.SetSort("Name");
        t.First();
        std::vector<std::u16string> seen;
        for (; !t.Eof(); t.Next()) seen.push_back(t.FieldByName("Name")->AsWideString());
        ASSERT_EQ(seen.size(), std::size(kSortTexts)) << what;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(rtl::WideCompareText(seen[i - 1], seen[i]), 0)
                << what << ": " << rtl::ToUtf8(seen[i - 1]) << " before " << rtl::ToUtf8(seen[i]);
    };
    checkOrder(GetParam().name);
    // Backwards, and without keys: a sort by keys would come out forwards.
    rtl::SetWideComparers([](rtl::WideStringView a, rtl::WideStringView b) { return -rtl::CompareOrdinal(a, b); },
                          [](rtl::WideStringView a, rtl::WideStringView b) { return -rtl::CompareOrdinalIgnoreCase(a, b); });
    std::string key;
    EXPECT_FALSE(rtl::WideSortKey(u"a", true, key));
    checkOrder("backwards");
}

// A view sorted after the records were posted keeps the sort keys' prefixes
// beside it and searches through them: every search must still find what a
// walk through the view under the comparison finds, for texts in the table
// and others, long texts that share their first characters included.
TEST_P(SortedSearch, SearchesThroughSortKeysFindWhatTheComparisonFinds) {
    std::vector<std::u16string> texts(std::begin(kSortTexts), std::end(kSortTexts));
    for (const char16_t* t : {u"abcdefghij1", u"ABCDEFGHIJ1", u"abcdefghij2", u"abcdefgh", u"abcdefghi", u"abcd", u"b", u"B"})
        texts.emplace_back(t);
    const std::u16string absent[] = {u"abcdefghij", u"abcdefghij3", u"abcdefg", u"co", u"zz", u"Apfel", u"ba", u"\u00C4"};
    Table t = TaggedTable();
    t.Open();
    int tag = 0;
    for (const auto& text : texts) AddRow(t, {Variant(text), 0, ++tag});
    t.SetSort("Name");
    std::vector<std::u16string> view;
    std::vector<int> viewTags;
    auto readView = [&] {
        view.clear();
        viewTags.clear();
        for (t.First(); !t.Eof(); t.Next()) {
            view.push_back(t.FieldByName("Name")->AsWideString());
            viewTags.push_back(t.FieldByName("Tag")->AsInteger());
        }
    };
    // The first record of the view whose text equals Key under the options: 0 when none.
    auto expectedTag = [&](const std::u16string& key, TLocateOptions options) {
        for (size_t i = 0; i < view.size(); ++i) {
            int c = options.Contains(db::loCaseInsensitive) ? rtl::WideCompareText(view[i], key) : rtl::WideCompareStr(view[i], key);
            if (c == 0) return viewTags[i];
        }
        return 0;
    };
    auto checkAll = [&](const char* when) {
        readView();
        std::vector<std::u16string> probes = texts;
        probes.insert(probes.end(), std::begin(absent), std::end(absent));
        for (const auto& key : probes) {
            for (TLocateOptions options : {kExact, kNoCase}) {
                int expected = expectedTag(key, options);
                bool found = t.Locate("Name", Variant(key), options);
                EXPECT_EQ(found, expected != 0) << when << ": " << rtl::ToUtf8(key);
                if (found) {
                    EXPECT_EQ(t.FieldByName("Tag")->AsInteger(), expected) << when << ": " << rtl::ToUtf8(key);
                }
            }
        }
    };
    checkAll("after the sort");
    AddRow(t, {u"abcdefghij0", 0, ++tag});   // a post drops the prefixes; the searches follow
    texts.emplace_back(u"abcdefghij0");
    checkAll("after a post");
    t.Refresh();
    checkAll("after a refresh");
}

// Sorting through the keys uses the list's own quicksort: records with equal
// keys end in the order that sorting the list by the comparison gives them.
TEST_P(SortedSearch, SortingThroughKeysKeepsTheListSortsOrderOfEqualKeys) {
    std::mt19937 rng(11);
    const char16_t* const names[] = {u"b", u"B", u"a", u"A", u"c", u"\u00C4", u"\u00E4", u"co-op", u"coop"};
    struct Stored {
        std::u16string name;
        int id, tag;
    };
    std::vector<Stored> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({names[rng() % std::size(names)], static_cast<int>(rng() % 7), i + 1});
    Table t = TaggedTable();
    t.Open();
    for (const Stored& r : rows) AddRow(t, {Variant(r.name), r.id, r.tag});
    auto listOrder = [&](QorLXClasses::TListSortCompare compare) {
        QorLXClasses::TQorList list;
        for (size_t i = 0; i < rows.size(); ++i) list.Add(const_cast<Stored*>(&rows[i]));
        list.Sort(compare);
        std::vector<int> tags;
        for (int i = 0; i < list.Count(); ++i) tags.push_back(static_cast<Stored*>(list.Get(i))->tag);
        return tags;
    };
    t.SetSort("Id");
    EXPECT_EQ(t.ViewInts("Tag"), listOrder([](void* a, void* b) {
        int x = static_cast<Stored*>(a)->id, y = static_cast<Stored*>(b)->id;
        return x < y ? -1 : (x > y ? 1 : 0);
    }));
    t.SetSort("Name");
    EXPECT_EQ(t.ViewInts("Tag"), listOrder([](void* a, void* b) {
        return Sign(rtl::WideCompareText(static_cast<Stored*>(a)->name, static_cast<Stored*>(b)->name));
    }));
}

// Many distinct texts of identifier characters, and a few of them equal
// but for case: a large sort, as a translation table's keys make one.
std::vector<std::u16string> ManyIdentifiers(size_t count, const std::u16string& alphabet) {
    std::mt19937 rng(5);
    std::set<std::u16string> seen;
    std::vector<std::u16string> texts;
    while (texts.size() < count) {
        std::u16string text;
        for (size_t n = 1 + rng() % 14; n > 0; --n) text.push_back(alphabet[rng() % alphabet.size()]);
        std::u16string folded = text;
        for (char16_t& c : folded)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (seen.insert(folded).second) texts.push_back(text);
    }
    for (size_t i = 0; i < 40; ++i) {
        std::u16string twin = texts[i * 97];
        for (char16_t& c : twin)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        texts.push_back(twin);
    }
    return texts;
}

// A large sort of identifiers: the view is the one that sorting the list by
// the comparison gives (equal texts included), and every search finds its
// row, whether the keys came from the comparison text by text or were put
// together from the keys of single characters.
void CheckLargeSort(const std::vector<std::u16string>& texts, const char* what) {
    Table t = TaggedTable();
    t.Open();
    int tag = 0;
    for (const auto& text : texts) AddRow(t, {Variant(text), 0, ++tag});
    t.SetSort("Name");
    std::vector<int> tags(texts.size());
    QorLXClasses::TQorList list;
    for (size_t i = 0; i < texts.size(); ++i) list.Add(const_cast<std::u16string*>(&texts[i]));
    list.Sort([](void* a, void* b) { return Sign(rtl::WideCompareText(*static_cast<std::u16string*>(a), *static_cast<std::u16string*>(b))); });
    std::vector<int> expected;
    for (int i = 0; i < list.Count(); ++i) expected.push_back(static_cast<int>(static_cast<std::u16string*>(list.Get(i)) - texts.data()) + 1);
    EXPECT_EQ(t.ViewInts("Tag"), expected) << what;
    for (size_t i = 0; i < texts.size(); i += 211) {
        ASSERT_TRUE(t.Locate("Name", Variant(texts[i]), kNoCase)) << what << ": " << rtl::ToUtf8(texts[i]);
        EXPECT_EQ(rtl::WideCompareText(t.FieldByName("Name")->AsWideString(), texts[i]), 0) << what;
    }
    EXPECT_FALSE(t.Locate("Name", Variant(u"zz.not[in]the_list.zz"), kNoCase)) << what;
    // The texts equal but for case (the last forty): a search that heeds
    // case finds each one exactly, where the comparison does heed case.
    if (rtl::WideCompareStr(u"a", u"A") == 0) return;
    for (size_t i = texts.size() - 40; i < texts.size(); i += 7) {
        ASSERT_TRUE(t.Locate("Name", Variant(texts[i]), {})) << what << ": " << rtl::ToUtf8(texts[i]);
        EXPECT_EQ(t.FieldByName("Name")->AsWideString(), texts[i]) << what;
    }
}

TEST_P(SortedSearch, ALargeSortOfIdentifiersIsTheComparisonsOrder) {
    std::vector<std::u16string> texts = ManyIdentifiers(20000, u"abchxyzABCHXYZ0189._[]");
    CheckLargeSort(texts, "identifiers");
    texts[12345] += u"-";   // one text that is not an identifier
    CheckLargeSort(texts, "with a hyphen");
}

// Many small sorted string lists of identifiers, as the forms of a module
// give (a hundred paths each): together they ask for enough keys that the
// later sorts put their keys together from single characters. Each list must
// end as sorting it by the comparison leaves it.
void CheckManyListSorts(const std::vector<std::u16string>& texts, const char* what) {
    for (size_t first = 0; first + 101 <= texts.size(); first += 101) {
        rtl::TQorStringList list;
        for (size_t i = first; i < first + 101; ++i) list.Add(texts[i]);
        list.SetSorted(true);
        std::vector<std::u16string> expected(texts.begin() + static_cast<std::ptrdiff_t>(first),
                                             texts.begin() + static_cast<std::ptrdiff_t>(first + 101));
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::u16string& a, const std::u16string& b) { return rtl::WideCompareText(a, b) < 0; });
        std::vector<std::u16string> got;
        for (int i = 0; i < list.Count(); ++i) got.push_back(list.Strings(i));
        ASSERT_EQ(got, expected) << what << ", list at " << first;
    }
}

TEST_P(SortedSearch, ManySmallListSortsOfIdentifiersAreTheComparisonsOrder) {
    std::vector<std::u16string> texts = ManyIdentifiers(6000, u"abchxyzABCHXYZ0189._[]");
    // Equal but for case, side by side in one list: their order is the list's.
    for (size_t i = 0; i + 1 < texts.size(); i += 50) {
        std::u16string upper = texts[i];
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        texts[i + 1] = upper;
    }
    CheckManyListSorts(texts, "identifiers");
}

// A language that joins letters: here "ch" sorts as one letter after "h".
// Such a comparison's texts are not ordered character by character, which
// the keys of the pairs show; the sort then asks it for every text's key.
int ContractionRank(std::u16string_view s, size_t& i) {
    char16_t c = s[i] >= u'a' && s[i] <= u'z' ? static_cast<char16_t>(s[i] - 32) : s[i];
    if (c == u'C' && i + 1 < s.size() && (s[i + 1] == u'h' || s[i + 1] == u'H')) {
        i += 2;
        return 2 * u'H' + 1;
    }
    ++i;
    return 2 * c;
}
bool ContractionKey(rtl::WideStringView s, bool, std::string& key) {
    key.clear();
    for (size_t i = 0; i < s.size();) {
        int rank = ContractionRank(s, i);
        key += static_cast<char>(rank >> 8);
        key += static_cast<char>(rank & 0xFF);
    }
    key += '\x01';
    return true;
}
int ContractionCompare(rtl::WideStringView a, rtl::WideStringView b) {
    std::string ka, kb;
    ContractionKey(a, true, ka);
    ContractionKey(b, true, kb);
    return Sign(ka.compare(kb));
}

TEST(QorDataSetSort, ALanguageThatJoinsLettersSortsThroughItsOwnKeys) {
    rtl::SetWideComparers(&ContractionCompare, &ContractionCompare, &ContractionKey);
    std::vector<std::u16string> texts = ManyIdentifiers(20000, u"abchxyzABCHXYZ0189._[]");
    CheckLargeSort(texts, "joined letters");
    CheckManyListSorts(texts, "joined letters, string lists");
    // Such a language does put "ch" after "h", "hz" included.
    EXPECT_GT(rtl::WideCompareText(u"ch", u"hz"), 0);
    rtl::SetWideComparers(nullptr, nullptr);
}

using test_support::SchCompare;
using test_support::SchKey;

// A language that joins three letters ("sch" one letter after "s"): every
// single character and every pair of them sorts as on its own, so no order
// learnt from those can tell; sorts and searches must still be its own.
TEST(QorDataSetSort, ALanguageThatJoinsThreeLettersSortsAndSearchesThroughItsOwnKeys) {
    rtl::SetWideComparers(&SchCompare, &SchCompare, &SchKey);
    std::vector<std::u16string> texts = ManyIdentifiers(20000, u"schtSCHT0189._");
    CheckManyListSorts(texts, "three joined letters, string lists");
    CheckLargeSort(texts, "three joined letters");
    EXPECT_GT(rtl::WideCompareText(u"sch", u"sz"), 0);
    rtl::SetWideComparers(nullptr, nullptr);
}

Comparers kComparers[] = {
    {"ordinal", [] { rtl::SetWideComparers(nullptr, nullptr); }},
#ifdef _WIN32
    {"locale", [] { win::InstallRuntimeHooks(); }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Comparisons, SortedSearch, ::testing::ValuesIn(kComparers),
                         [](const ::testing::TestParamInfo<Comparers>& info) { return std::string(info.param.name); });

// Integer and text sort keys are searched in the keys kept beside the view:
// every change of the view must show in the next search.
TEST(QorDataSetLocate, TextKeysFollowEveryChangeOfTheView) {
    Table t = TaggedTable();
    t.SetSort("Name");
    t.Open();
    for (const char16_t* name : {u"delta", u"alpha", u"charlie"}) AddRow(t, {name, 0, 0});
    auto idOf = [&](const char16_t* name) {
        Variant id = t.Lookup("Name", name, "Id");
        return id.IsNull() ? -1 : id.AsInteger();
    };
    EXPECT_EQ(idOf(u"charlie"), 0);
    AddRow(t, {u"bravo", 2, 0});
    EXPECT_EQ(idOf(u"bravo"), 2);
    ASSERT_TRUE(t.Locate("Name", u"ALPHA", {db::loCaseInsensitive}));
    t.Edit();
    t.FieldByName("Name")->SetAsWideString(u"echo");
    t.FieldByName("Id")->SetAsInteger(5);
    t.Post();
    EXPECT_EQ(idOf(u"alpha"), -1);
    EXPECT_EQ(idOf(u"echo"), 5);
    ASSERT_TRUE(t.Locate("Name", u"bravo", {}));
    t.Delete();
    EXPECT_EQ(idOf(u"bravo"), -1);
    EXPECT_EQ(idOf(u"delta"), 0);
    EXPECT_TRUE(t.Locate("Name", u"DEL", {db::loCaseInsensitive, db::loPartialKey}));
    EXPECT_EQ(t.FieldByName("Name")->AsWideString(), u"delta");
    AddRow(t, {Variant::Null(), 9, 0});   // a key that is no text: searched record by record
    EXPECT_EQ(idOf(u"echo"), 5);
}

TEST(QorDataSetLocate, IntegerKeysFollowEveryChangeOfTheView) {
    Table t = TaggedTable();
    t.SetSort("Id");
    t.Open();
    for (int id : {30, 10, 20}) AddRow(t, {u"r", id, id});
    auto tagOf = [&](int id) {
        Variant tag = t.Lookup("Id", id, "Tag");
        return tag.IsNull() ? 0 : tag.AsInteger();
    };
    EXPECT_EQ(tagOf(20), 20);
    AddRow(t, {u"r", 15, 15});                        // posted between two searches
    EXPECT_EQ(tagOf(15), 15);
    EXPECT_EQ(tagOf(30), 30);
    ASSERT_TRUE(t.Locate("Id", 10, {}));
    t.Edit();
    t.FieldByName("Id")->SetAsInteger(40);           // moves to the end
    t.Post();
    EXPECT_EQ(tagOf(10), 0);
    EXPECT_EQ(tagOf(40), 10);
    ASSERT_TRUE(t.Locate("Id", 20, {}));
    t.Delete();
    EXPECT_EQ(tagOf(20), 0);
    EXPECT_EQ(tagOf(30), 30);
    AddRow(t, {u"r", Variant::Null(), 99});          // a key that is no integer: searched record by record
    EXPECT_EQ(tagOf(15), 15);
    EXPECT_EQ(tagOf(40), 10);
    EXPECT_EQ(t.ViewInts("Tag"), (std::vector<int>{99, 15, 30, 10}));
    t.Hidden.insert(t.HandleAt(0));                  // storage changed behind the view: the refresh shows it
    t.Refresh();
    EXPECT_EQ(tagOf(15), 15);
    EXPECT_TRUE(t.Locate("Id", 30, {}));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_TRUE(t.Locate("Id", u"40", {}));          // a text key still compares by value
    EXPECT_EQ(t.FieldByName("Tag")->AsInteger(), 10);
}

TEST(QorDataSetLocate, ScrollsOnlyWhenItFindsARecord) {
    Table t = TaggedTable();
    t.SetSort("Name");
    t.Open();
    AddRow(t, {u"a", 1, 1});
    AddRow(t, {u"b", 2, 2});
    AddRow(t, {u"c", 3, 3});
    t.First();
    std::vector<std::string> events;
    t.BeforeScroll = [&](db::TDataSet& ds) { events.push_back("before on " + std::to_string(ds.FieldByName("Id")->AsInteger())); };
    t.AfterScroll = [&](db::TDataSet& ds) { events.push_back("after on " + std::to_string(ds.FieldByName("Id")->AsInteger())); };
    EXPECT_TRUE(t.Locate("Name", u"c", {}));
    EXPECT_FALSE(t.Locate("Name", u"d", {}));
    EXPECT_TRUE(t.Locate("Id", 2, {}));   // the scanning path scrolls the same way
    EXPECT_EQ(events, (std::vector<std::string>{"before on 1", "after on 3", "before on 3", "after on 2"}));
}

} // namespace
