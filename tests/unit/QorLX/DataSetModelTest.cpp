// Long random sequences of dataset operations against a simple model of the
// view and the cursor, sorted and unsorted, with one and with several record
// buffers; the view order, the cursor and the storage are checked after every step.
#include <algorithm>
#include <random>
#include "DataSetFixture.h"

using namespace dstest;
using db::TFieldType;
using rtl::Variant;

namespace {

struct Record {
    int id;
    int key;
};

bool Accept(int key) { return key % 3 != 0; }

struct Model {
    bool sorted = false;
    bool filtering = false;
    std::vector<Record> storage;   // creation order
    std::vector<int> view;         // ids in view order
    int cursor = -1;               // view index of the current record, -1 when the view is empty

    int KeyOf(int id) const {
        for (const auto& r : storage)
            if (r.id == id) return r.key;
        return -1;
    }
    // Where a posted record with this key goes: before every record whose key is not less.
    int LowerBound(int key) const {
        int i = 0;
        while (i < static_cast<int>(view.size()) && KeyOf(view[static_cast<size_t>(i)]) < key) ++i;
        return i;
    }
    void Post(int id, int key, bool inserting, bool appending) {
        if (inserting) {
            storage.push_back({id, key});
            int pos = sorted ? LowerBound(key) : (appending || view.empty() ? static_cast<int>(view.size()) : cursor);
            view.insert(view.begin() + pos, id);
            cursor = pos;
            return;
        }
        for (auto& r : storage)
            if (r.id == id) r.key = key;
        if (sorted) {
            view.erase(view.begin() + cursor);
            cursor = LowerBound(key);
            view.insert(view.begin() + cursor, id);
        }
    }
    void Delete() {
        int id = view[static_cast<size_t>(cursor)];
        view.erase(view.begin() + cursor);
        storage.erase(std::find_if(storage.begin(), storage.end(), [id](const Record& r) { return r.id == id; }));
        cursor = view.empty() ? -1 : std::min(cursor, static_cast<int>(view.size()) - 1);
    }
    // A refresh; a sorted view's order among equal keys is the sort's, so it is taken from Actual.
    void Rebuild(const std::vector<int>& actual) {
        int old = cursor;
        int currentId = cursor >= 0 ? view[static_cast<size_t>(cursor)] : -1;
        std::vector<int> fresh;
        for (const auto& r : storage)
            if (!filtering || Accept(r.key)) fresh.push_back(r.id);
        if (sorted) {
            std::vector<int> a = actual, b = fresh;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "the sorted view holds other records";
            for (size_t i = 1; i < actual.size(); ++i) EXPECT_LE(KeyOf(actual[i - 1]), KeyOf(actual[i])) << "not sorted";
            fresh = actual;
        }
        view = fresh;
        auto it = std::find(view.begin(), view.end(), currentId);
        if (currentId != -1 && it != view.end()) cursor = static_cast<int>(it - view.begin());
        else if (currentId != -1 && old < static_cast<int>(view.size())) cursor = old;
        else cursor = view.empty() ? -1 : 0;
    }
    void Move(int to) { cursor = view.empty() ? -1 : std::clamp(to, 0, static_cast<int>(view.size()) - 1); }
};

void CheckAgainst(Table& t, const Model& m, int step, const char* op) {
    SCOPED_TRACE(std::string("step ") + std::to_string(step) + " " + op);
    ASSERT_EQ(t.ViewInts("Id"), m.view);
    ASSERT_EQ(t.RecordCount(), static_cast<int>(m.view.size()));
    ASSERT_EQ(t.Rows().Count(), static_cast<int>(m.storage.size()));
    ASSERT_EQ(t.RecNo(), m.cursor + 1);
    if (m.cursor >= 0) {
        ASSERT_EQ(t.FieldByName("Id")->AsInteger(), m.view[static_cast<size_t>(m.cursor)]);
    } else {
        ASSERT_TRUE(t.IsEmpty());
    }
}

void RunModel(bool sorted, int bufferCount, unsigned seed) {
    SCOPED_TRACE(std::string(sorted ? "sorted" : "unsorted") + ", buffers " + std::to_string(bufferCount) + ", seed " +
                 std::to_string(seed));
    Table t({{"Id", TFieldType::ftInteger}, {"Key", TFieldType::ftInteger}, {"Note", TFieldType::ftWideString}});
    t.SetBufferCount(bufferCount);
    if (sorted) t.SetSort("Key");
    t.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = Accept(ds.FieldByName("Key")->AsInteger()); });
    t.Open();
    Model m;
    m.sorted = sorted;
    std::mt19937 rng(seed);
    int nextId = 1;
    auto fill = [&](int id, int key) {
        t.FieldByName("Id")->SetAsInteger(id);
        t.FieldByName("Key")->SetAsInteger(key);
        t.FieldByName("Note")->SetAsWideString(u"n" + rtl::IntToStr(id));
    };
    for (int step = 0; step < 2500; ++step) {
        int op = static_cast<int>(rng() % 100);
        int key = static_cast<int>(rng() % 20);
        const char* name = "";
        if (op < 22) {
            name = "append";
            t.Append();
            fill(nextId, key);
            t.Post();
            m.Post(nextId++, key, true, true);
        } else if (op < 40) {
            name = "insert";
            t.Insert();
            fill(nextId, key);
            t.Post();
            m.Post(nextId++, key, true, false);
        } else if (op < 52) {
            name = "edit";
            if (m.view.empty()) continue;
            t.Edit();
            t.FieldByName("Key")->SetAsInteger(key);
            t.Post();
            m.Post(m.view[static_cast<size_t>(m.cursor)], key, false, false);
        } else if (op < 62) {
            name = "delete";
            if (m.view.empty()) continue;
            t.Delete();
            m.Delete();
        } else if (op < 67) {
            name = "refresh";
            t.Refresh();
            m.Rebuild(t.ViewInts("Id"));
        } else if (op < 70) {
            name = "filter toggle";
            t.SetFiltered(!t.Filtered());
            m.filtering = t.Filtered();
            m.Rebuild(t.ViewInts("Id"));
        } else if (op < 74) {
            name = "cancelled insert";
            t.Insert();
            fill(nextId, key);
            t.Cancel();
        } else if (op < 77) {
            name = "cancelled edit";
            if (m.view.empty()) continue;
            t.Edit();
            t.FieldByName("Key")->SetAsInteger(key + 100);
            t.Cancel();
        } else if (op < 80) {
            name = "first";
            t.First();
            m.Move(0);
        } else if (op < 83) {
            name = "last";
            t.Last();
            m.Move(static_cast<int>(m.view.size()) - 1);
        } else if (op < 91) {
            name = "move by";
            int distance = static_cast<int>(rng() % 9) - 4;
            t.MoveBy(distance);
            m.Move(m.cursor + distance);
        } else if (op < 95) {
            name = "recno";
            int n = static_cast<int>(rng() % (m.view.size() + 3)) - 1;
            t.SetRecNo(n);
            m.Move(n - 1);
        } else {
            name = "locate";
            int id = 1 + static_cast<int>(rng() % static_cast<unsigned>(nextId + 2));
            bool found = t.Locate("Id", id, {});
            auto it = std::find(m.view.begin(), m.view.end(), id);
            ASSERT_EQ(found, it != m.view.end()) << "step " << step;
            if (found) m.cursor = static_cast<int>(it - m.view.begin());
        }
        CheckAgainst(t, m, step, name);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(QorDataSetModel, UnsortedOneBuffer) { RunModel(false, 1, 1); }
TEST(QorDataSetModel, UnsortedSeveralBuffers) { RunModel(false, 4, 2); }
TEST(QorDataSetModel, SortedOneBuffer) { RunModel(true, 1, 3); }
TEST(QorDataSetModel, SortedSeveralBuffers) { RunModel(true, 5, 4); }

} // namespace

namespace {

class BulkTable : public Table {
public:
    using Table::Table;
    using QorLXDataSet::TQorDataSet::AppendRecordValues;
};

// Records stored in bulk read back as the fields would have stored them,
// join the view in order and sort with it; a sorted view refuses them.
TEST(QorDataSetBulk, AppendedRecordsReadAsFieldsStoreThemAndSortWithTheView) {
    BulkTable t({{"Name", TFieldType::ftWideString, 40}, {"Id", TFieldType::ftInteger}, {"Done", TFieldType::ftBoolean}});
    t.Open();
    t.AppendRecordValues({Variant(u"charlie"), Variant(int64_t(3)), Variant(1.0)});
    t.AppendRecordValues({Variant(u""), Variant(u"1"), Variant(false)});
    t.AppendRecordValues({Variant(u"bravo"), Variant::Null(), Variant(true)});
    t.First();
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.FieldByName("Name")->AsWideString(), u"charlie");
    EXPECT_EQ(t.FieldByName("Id")->Value().VarType(), rtl::varInteger);
    EXPECT_EQ(t.FieldByName("Done")->Value().VarType(), rtl::varBoolean);
    EXPECT_TRUE(t.FieldByName("Done")->AsBoolean());
    t.Next();
    EXPECT_FALSE(t.FieldByName("Name")->IsNull());   // empty text stays text
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 1);
    t.Next();
    EXPECT_TRUE(t.FieldByName("Id")->IsNull());

    t.SetSort("Name");
    t.First();
    std::vector<std::u16string> names;
    for (; !t.Eof(); t.Next()) names.push_back(t.FieldByName("Name")->AsWideString());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"bravo", u"charlie"}));
    EXPECT_THROW(t.AppendRecordValues({Variant(u"delta"), Variant(4), Variant(false)}), rtl::EDatabaseError);
    EXPECT_EQ(t.RecordCount(), 3);
}

// A row vector handed over keeps its size, its cells emptied, so a loader
// fills it again for the next record; the copying form leaves it as it was.
TEST(QorDataSetBulk, MovedRowIsReusableAndCopiedRowUntouched) {
    BulkTable t({{"Name", TFieldType::ftWideString, 40}, {"Id", TFieldType::ftInteger}});
    t.Open();
    std::vector<Variant> row{Variant(u"alpha"), Variant(1)};
    t.AppendRecordValues(row);
    EXPECT_EQ(row[0].WideText(), u"alpha");
    row[0] = Variant(u"bravo");
    t.AppendRecordValues(std::move(row));
    ASSERT_EQ(row.size(), 2u);
    EXPECT_TRUE(row[0].IsEmpty());
    row[0] = Variant(u"charlie");
    row[1] = Variant(u"3");   // converted as the field stores it
    t.AppendRecordValues(std::move(row));
    t.First();
    std::vector<std::u16string> names;
    std::vector<int> ids;
    for (; !t.Eof(); t.Next()) {
        names.push_back(t.FieldByName("Name")->AsWideString());
        ids.push_back(t.FieldByName("Id")->AsInteger());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"bravo", u"charlie"}));
    EXPECT_EQ(ids, (std::vector<int>{1, 1, 3}));
}

} // namespace
