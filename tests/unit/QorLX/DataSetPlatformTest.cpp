// The dataset base class as users of such datasets rely on it: event order,
// browse-mode checks, error events, observers and the small helpers.
#include <functional>
#include "DataSetFixture.h"
#include "rtl/SysUtils.h"

using namespace dstest;
using db::TDataSet;
using db::TFieldType;
using rtl::Variant;

namespace {

struct EventLog {
    std::vector<std::string> names;
    void Attach(TDataSet& ds) {
        auto add = [this](const char* name) { return [this, name](TDataSet&) { names.push_back(name); }; };
        ds.BeforeInsert = add("BeforeInsert");
        ds.AfterInsert = add("AfterInsert");
        ds.BeforeEdit = add("BeforeEdit");
        ds.AfterEdit = add("AfterEdit");
        ds.BeforePost = add("BeforePost");
        ds.AfterPost = add("AfterPost");
        ds.BeforeCancel = add("BeforeCancel");
        ds.AfterCancel = add("AfterCancel");
        ds.BeforeDelete = add("BeforeDelete");
        ds.AfterDelete = add("AfterDelete");
        ds.BeforeScroll = add("BeforeScroll");
        ds.AfterScroll = add("AfterScroll");
        ds.OnNewRecord = add("OnNewRecord");
    }
    std::vector<std::string> Take() { return std::exchange(names, {}); }
};

using Names = std::vector<std::string>;

TEST(DataSetPlatform, EventsComeInTheirOrder) {
    Table t({{"A", TFieldType::ftInteger}});
    t.Open();
    EventLog log;
    log.Attach(t);
    t.Append();
    EXPECT_EQ(log.Take(), (Names{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    t.Fields(0)->SetAsInteger(1);
    t.Post();
    EXPECT_EQ(log.Take(), (Names{"BeforePost", "AfterPost"}));
    t.Edit();
    t.Cancel();
    EXPECT_EQ(log.Take(), (Names{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
    t.Next();   // finds the end: a scroll that goes nowhere
    EXPECT_EQ(log.Take(), (Names{"BeforeScroll", "AfterScroll"}));
    t.Next();   // at the end already: nothing
    EXPECT_EQ(log.Take(), Names{});
    t.Delete();
    EXPECT_EQ(log.Take(), (Names{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
}

TEST(DataSetPlatform, LeavingAnEditPostsItWhenModifiedAndCancelsItOtherwise) {
    Table t({{"A", TFieldType::ftInteger}});
    t.Open();
    t.Append();
    t.Fields(0)->SetAsInteger(7);
    t.First();   // the pending insert is posted
    EXPECT_EQ(t.RecordCount(), 1);
    t.Append();  // nothing set: cancelled
    t.Last();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(t.Fields(0)->AsInteger(), 7);
}

TEST(DataSetPlatform, PostErrorEventCanRetryOrAbort) {
    Table t({{"A", TFieldType::ftInteger, 0, true}});
    t.Open();
    int calls = 0;
    t.OnPostError = [&](TDataSet& ds, const rtl::EDatabaseError& e, db::TDataAction& action) {
        ++calls;
        EXPECT_EQ(e.Message(), u"Field 'A' must have a value");
        ds.Fields(0)->SetAsInteger(1);
        action = db::TDataAction::daRetry;
    };
    t.Append();
    t.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.RecordCount(), 1);
    t.OnPostError = [](TDataSet&, const rtl::EDatabaseError&, db::TDataAction& action) { action = db::TDataAction::daAbort; };
    t.Append();
    EXPECT_THROW(t.Post(), rtl::EAbort);
    EXPECT_EQ(t.State(), db::TDataSetState::dsInsert);
}

TEST(DataSetPlatform, ObserversAreSilentWhileControlsAreDisabled) {
    Table t({{"A", TFieldType::ftInteger}});
    t.Open();
    std::vector<db::TDataEvent> events;
    int id = t.AddObserver([&](db::TDataEvent e, intptr_t) { events.push_back(e); });
    t.DisableControls();
    t.DisableControls();
    AddRow(t, {1});
    AddRow(t, {2});
    t.First();
    t.EnableControls();
    EXPECT_TRUE(events.empty());
    t.EnableControls();
    EXPECT_EQ(events, std::vector<db::TDataEvent>{db::TDataEvent::deDataSetChange});
    events.clear();
    t.Next();
    EXPECT_FALSE(events.empty());
    t.RemoveObserver(id);
    events.clear();
    t.Prior();
    EXPECT_TRUE(events.empty());
}

TEST(DataSetPlatform, FieldNamesCompareCaseInsensitively) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"TranID", "tranid", true}, {"TranID", "TranIDs", false}, {"a_1", "A_1", true}, {"a[", "A{", false},
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(db::SameFieldName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

void HandlerOne(TDataSet&, bool&) {}
void HandlerTwo(TDataSet&, bool&) {}

TEST(DataSetPlatform, HandlersCompareByTheirCode) {
    auto lambda = [](TDataSet&, bool&) {};
    int x = 0;
    auto capturing = [&x](TDataSet&, bool&) { ++x; };
    using F = db::TFilterRecordEvent;
    struct Case {
        F a, b;
        bool same;
    } cases[] = {
        {F(), F(), true},
        {F(&HandlerOne), F(), false},
        {F(&HandlerOne), F(&HandlerOne), true},
        {F(&HandlerOne), F(&HandlerTwo), false},
        {F(lambda), F(lambda), true},
        {F(lambda), F(capturing), false},
        {F(capturing), F(capturing), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(db::SameHandlerCode(cases[i].a, cases[i].b), cases[i].same) << i;
}

TEST(DataSetPlatform, WindowOfSeveralBuffersScrollsBothWays) {
    Table t({{"A", TFieldType::ftInteger}});
    t.SetBufferCount(3);
    t.Open();
    for (int i = 1; i <= 7; ++i) AddRow(t, {i});
    t.First();
    std::vector<int> forward, backward;
    while (!t.Eof()) {
        forward.push_back(t.Fields(0)->AsInteger());
        t.Next();
    }
    while (!t.Bof()) {
        backward.push_back(t.Fields(0)->AsInteger());
        t.Prior();
    }
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(backward, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(t.MoveBy(10), 6);
    EXPECT_EQ(t.Fields(0)->AsInteger(), 7);
    EXPECT_EQ(t.MoveBy(-3), -3);
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_THROW(t.SetBufferCount(2), rtl::EDatabaseError);   // only while closed
}

} // namespace
