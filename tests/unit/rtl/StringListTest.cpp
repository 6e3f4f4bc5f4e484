// The wide string list: sorting, lookups, objects and text.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include <algorithm>

#include "rtl/Classes.h"
#include "rtl/StrUtils.h"

using namespace rtl;

namespace {

TEST(TQorStringList, SortedListIsCaseInsensitiveAndIgnoresDuplicates) {
    TQorStringList list;
    list.SetSorted(true);
    list.Add(u"beta");
    list.Add(u"Alpha");
    list.Add(u"gamma");
    EXPECT_EQ(list.Add(u"ALPHA"), 0);   // duplicate ignored, its position returned
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], u"Alpha");
    EXPECT_EQ(list.IndexOf(u"BETA"), 1);
    int at = -1;
    EXPECT_FALSE(list.Find(u"delta", at));
    EXPECT_EQ(at, 2);
    EXPECT_THROW(list.Insert(0, u"x"), EStringListError);
    list.Duplicates = TDuplicates::dupError;
    EXPECT_THROW(list.Add(u"Gamma"), EStringListError);
}

// A long list sorts by the strings' sort keys: the order of the comparison,
// strings equal ignoring case in the order they were added, objects with them.
TEST(TQorStringList, ALongListSortsInTheComparisonsOrderKeepingEqualsInOrder) {
    std::vector<WideString> texts;
    for (int i = 0; i < 40; ++i) {
        WideString t = u"item" + rtl::W(std::to_string((i * 7) % 13));
        texts.push_back(i % 3 == 0 ? WideString(u"ITEM") + t.substr(4) : t);
    }
    TQorStringList list;
    std::vector<TObject> objects(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) list.Add(texts[i], &objects[i]);
    list.SetSorted(true);

    std::vector<size_t> expected(texts.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](size_t a, size_t b) { return WideCompareText(texts[a], texts[b]) < 0; });
    ASSERT_EQ(list.Count(), static_cast<int>(texts.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[static_cast<int>(i)], texts[expected[i]]) << i;
        EXPECT_EQ(list.Objects(static_cast<int>(i)), &objects[expected[i]]) << i;
    }
}

TEST(TQorStringList, NameValueLookupsAndText) {
    TQorStringList list;
    list.SetText(u"65535=A_One\r\n65534=B_Two\nlast");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Values(u"65534"), u"B_Two");
    EXPECT_EQ(list.Names(0), u"65535");
    EXPECT_EQ(list.IndexOfName(u"last"), -1);
    list.SetValues(u"65535", u"Changed");
    EXPECT_EQ(list[0], u"65535=Changed");
    list.SetValues(u"65535", u"");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Text(), u"65534=B_Two\r\nlast\r\n");
    EXPECT_THROW(list.Strings(5), EStringListError);
}

struct Counted : TObject {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
};

TEST(TQorStringList, OwnedObjectsAreFreedWithTheirEntries) {
    int alive = 0;
    {
        TQorStringList list;
        list.OwnsObjects = true;
        list.Add(u"a", new Counted(alive));
        list.Add(u"b", new Counted(alive));
        list.Delete(0);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
