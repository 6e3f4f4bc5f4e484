// TQorList: reserves on both sides, the shorter-side moves, the errors (which
// change nothing) and the notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "rtl/SysUtils.h"

using QorLXClasses::TListNotification;
using QorLXClasses::TQorList;

namespace {

void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t V(void* p) { return reinterpret_cast<uintptr_t>(p); }

std::vector<uintptr_t> Items(const TQorList& list) {
    std::vector<uintptr_t> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(V(list.Get(i)));
    return out;
}

struct Recorder {
    std::vector<std::pair<uintptr_t, TListNotification>> events;
    void Attach(TQorList& list) {
        list.OnNotify = [this](void* item, TListNotification action) { events.push_back({V(item), action}); };
    }
};

TEST(QorList, FirstAddMakesCapacityFourAndFrontReserveFour) {
    TQorList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Add(P(1)), 0);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.FrontReserve(), 4);
}

TEST(QorList, GrowthStepFollowsTheCapacity) {
    TQorList list;
    std::vector<int> capacities;
    for (int i = 0; i < 200; ++i) {
        if (list.Count() == list.Capacity()) capacities.push_back(list.Capacity());
        list.Add(P(i + 1));
    }
    // Steps of 4 up to 8 slots, then 16 up to 64, then a quarter of the capacity.
    std::vector<int> expected = {0, 4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183};
    EXPECT_EQ(capacities, expected);
}

TEST(QorList, InsertAtTheFrontUsesTheReserveBeforeMovingAnything) {
    TQorList list;
    for (int i = 0; i < 1000; ++i) list.Add(P(i + 1));
    // Appends leave the front reserve of the first block; make it larger first.
    while (list.FrontReserve() > 0) list.Insert(0, P(5000));
    list.Delete(0, 1);   // front reserve 1 again, the rest behind
    int capacityBefore = list.Capacity();
    ASSERT_EQ(list.FrontReserve(), 1);
    void* second = list.Get(1);
    list.Insert(0, P(7000));   // takes the reserve slot: nothing else changes
    EXPECT_EQ(list.FrontReserve(), 0);
    EXPECT_EQ(list.Get(1), P(5000));
    EXPECT_EQ(list.Get(2), second);
    EXPECT_EQ(list.Capacity(), capacityBefore + 1);
    // The reserve is gone: the next front insert creates a new one of GrowDelta slots.
    int count = list.Count();
    int grow = std::min(list.Capacity() / 4, 16384);
    list.Insert(0, P(8000));
    EXPECT_EQ(list.Count(), count + 1);
    EXPECT_EQ(list.FrontReserve(), grow - 1);
    EXPECT_EQ(V(list.Get(0)), 8000u);
    EXPECT_EQ(V(list.Get(1)), 7000u);
    EXPECT_EQ(V(list.Get(list.Count() - 1)), 1000u);
}

TEST(QorList, RepeatedFrontInsertsKeepOrder) {
    TQorList list;
    std::vector<uintptr_t> model;
    for (int i = 0; i < 1000; ++i) list.Add(P(i + 1)), model.push_back(i + 1);
    for (int i = 0; i < 300; ++i) {
        list.Insert(0, P(10000 + i));
        model.insert(model.begin(), 10000 + i);
    }
    EXPECT_EQ(Items(list), model);
}

TEST(QorList, InsertAtCountAppendsAndPastCountRaises) {
    TQorList list;
    list.Add(P(1));
    list.Add(P(2));
    list.Insert(2, P(3));
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 2, 3}));
    try {
        list.Insert(4, P(9));
        ADD_FAILURE();
    } catch (const rtl::EListError& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (4)");
    }
    EXPECT_THROW(list.Insert(-1, P(9)), rtl::EListError);
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 2, 3}));
}

TEST(QorList, ErrorsCarryTheirTextsAndChangeNothing) {
    TQorList list;
    for (int i = 1; i <= 5; ++i) list.Add(P(i));
    int capacity = list.Capacity(), front = list.FrontReserve();
    struct Case {
        std::function<void()> call;
        const char* exceptionClass;
        const char16_t* message;
    } cases[] = {
        {[&] { list.Delete(2, 0); }, "EQorInternalError", u"Internal Error: DelCount must be greater than 0. (0)"},
        {[&] { list.Delete(99, 0); }, "EQorInternalError", u"Internal Error: DelCount must be greater than 0. (0)"},   // count first
        {[&] { list.Delete(4, 2); }, "EListError", u"List index out of bounds (4)"},
        {[&] { list.Delete(-1, 1); }, "EListError", u"List index out of bounds (-1)"},
        {[&] { list.Delete(1, 2147483647); }, "EListError", u"List index out of bounds (1)"},   // no overflow
        {[&] { list.Get(5); }, "EListError", u"List index out of bounds (5)"},
        {[&] { list.SetCount(-1); }, "EListError", u"List count out of bounds (-1)"},
        {[&] { list.SetCount(134217728); }, "EListError", u"List count out of bounds (134217728)"},
        {[&] { list.SetCapacity(4); }, "EQorGeneralError", u"List capacity out of bounds (4)"},
        {[&] { list.SetCapacity(134217728); }, "EQorGeneralError", u"List capacity out of bounds (134217728)"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << rtl::ToUtf8(c.message);
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.ClassName(), c.exceptionClass);
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(list.Capacity(), capacity);
        EXPECT_EQ(list.FrontReserve(), front);
    }
}

TEST(QorList, DeleteMovesTheShorterSide) {
    TQorList list;
    for (int i = 1; i <= 10; ++i) list.Add(P(i));
    int front = list.FrontReserve(), capacity = list.Capacity();
    // In the first half: the front reserve grows by the number removed.
    list.Delete(1, 2);
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(list.FrontReserve(), front + 2);
    EXPECT_EQ(list.Capacity(), capacity - 2);
    // In the second half: the back reserve grows instead.
    list.Delete(6, 1);
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(list.FrontReserve(), front + 2);
    EXPECT_EQ(list.Capacity(), capacity - 2);
}

TEST(QorList, DeleteEverythingKeepsTheBlock) {
    TQorList list;
    for (int i = 1; i <= 10; ++i) list.Add(P(i));
    int front = list.FrontReserve(), capacity = list.Capacity();
    list.Delete(0, list.Count());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FrontReserve(), front);
    EXPECT_EQ(list.Capacity(), capacity);
}

TEST(QorList, NotificationsForNonNullItems) {
    Recorder rec;   // outlives the list, which notifies while it is destroyed
    TQorList list;
    rec.Attach(list);
    list.Add(P(1));
    list.Add(nullptr);
    list.Insert(0, P(2));
    list.SetCount(6);   // three null items, no notification
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{2, 1, 0, 0, 0, 0}));
    list.Delete(0, 2);
    list.Add(P(3));
    list.SetCount(1);   // removes four nulls and 3: only 3 is notified
    using E = std::vector<std::pair<uintptr_t, TListNotification>>;
    EXPECT_EQ(rec.events, (E{{1, QorLXClasses::lnAdded},
                             {2, QorLXClasses::lnAdded},
                             {2, QorLXClasses::lnDeleted},
                             {1, QorLXClasses::lnDeleted},
                             {3, QorLXClasses::lnAdded},
                             {3, QorLXClasses::lnDeleted}}));
}

TEST(QorList, ClearKeepsOnlyTheFrontReserve) {
    Recorder rec;
    TQorList list;
    for (int i = 1; i <= 20; ++i) list.Add(P(i));
    rec.Attach(list);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(rec.events.size(), 20u);
    list.Add(P(1));   // usable again
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1}));
}

TEST(QorList, SetCapacityKeepsTheFrontReserve) {
    TQorList list;
    for (int i = 1; i <= 3; ++i) list.Add(P(i));
    int front = list.FrontReserve();
    list.SetCapacity(100);
    EXPECT_EQ(list.Capacity(), 100);
    EXPECT_EQ(list.FrontReserve(), front);
    list.SetCapacity(3);
    EXPECT_EQ(list.Capacity(), 3);
    EXPECT_EQ(Items(list), (std::vector<uintptr_t>{1, 2, 3}));
}

int g_compares = 0;
int CompareValues(void* a, void* b) {
    ++g_compares;
    return V(a) < V(b) ? -1 : (V(a) > V(b) ? 1 : 0);
}

TEST(QorList, SortOrdersAndNeverComparesAnEmptyList) {
    TQorList list;
    g_compares = 0;
    list.Sort(&CompareValues);
    EXPECT_EQ(g_compares, 0);
    std::mt19937 rng(7);
    std::vector<uintptr_t> model;
    for (int i = 0; i < 5000; ++i) {
        uintptr_t v = rng() % 1000;   // many equal keys
        model.push_back(v);
        list.Add(P(v));
    }
    list.Sort(&CompareValues);
    std::sort(model.begin(), model.end());
    EXPECT_EQ(Items(list), model);
}

TEST(QorList, AssignCopiesAndNotifies) {
    Recorder rec;
    TQorList source, target;
    for (int i = 1; i <= 30; ++i) source.Add(P(i));
    source.Add(nullptr);
    target.Add(P(99));
    rec.Attach(target);
    target.Assign(source);
    EXPECT_EQ(Items(target), Items(source));
    EXPECT_EQ(target.Capacity(), source.Capacity());
    EXPECT_EQ(rec.events.size(), 1u + 30u);   // 99 deleted, 30 non-null items added
    target.Assign(target);                     // copying onto itself keeps the items
    EXPECT_EQ(Items(target), Items(source));
}

// A long random sequence of inserts and deletes against a vector.
TEST(QorList, RandomEditsMatchAVector) {
    TQorList list;
    std::vector<uintptr_t> model;
    std::mt19937 rng(42);
    for (int step = 0; step < 20000; ++step) {
        int op = rng() % 10;
        if (op < 6 || model.empty()) {
            int index = static_cast<int>(rng() % (model.size() + 1));
            list.Insert(index, P(step + 1));
            model.insert(model.begin() + index, step + 1);
        } else {
            int index = static_cast<int>(rng() % model.size());
            int n = 1 + static_cast<int>(rng() % std::min<size_t>(3, model.size() - index));
            list.Delete(index, n);
            model.erase(model.begin() + index, model.begin() + index + n);
        }
        ASSERT_LE(list.Count(), list.Capacity());
    }
    EXPECT_EQ(Items(list), model);
}

} // namespace
