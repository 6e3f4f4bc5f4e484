// Unit QorLXClasses: TQorList, the list of pointer-sized items the in-memory
// datasets keep their records in. Its block keeps free slots in front of the
// first item as well as behind the last, so an insertion or deletion moves only
// the items on the shorter side of the position.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include "rtl/Classes.h"

namespace QorLXClasses {

void Initialize();
void Finalize();

enum TListNotification { lnAdded = 0, lnExtracted = 1, lnDeleted = 2 };

// Negative, zero or positive; a plain function without context.
using TListSortCompare = int (*)(void* item1, void* item2);

// The list's quicksort over Items[L..R], for the list's own slots and for
// anything that must come out in the same order (the same pivots and the same
// exchanges, so equal items end where the list's sort leaves them). Compare
// answers negative, zero or positive. Not stable.
template <typename Item, typename Compare>
void QuickSortItems(Item* items, int l, int r, const Compare& compare) {
    int i, j;
    do {
        i = l;
        j = r;
        const Item pivot = items[static_cast<unsigned>(l + r) >> 1];
        do {
            while (compare(items[i], pivot) < 0) ++i;
            while (compare(items[j], pivot) > 0) --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QuickSortItems(items, l, j, compare);
        l = i;
    } while (i < r);
}
using TListNotifyEvent = std::function<void(void* item, TListNotification action)>;

// Items are not owned; null items are allowed. Every check runs before
// anything changes, so a raised error leaves the list as it was:
//   index outside the list      EListError "List index out of bounds (%d)"
//   SetCount outside 0..Max     EListError "List count out of bounds (%d)"
//   SetCapacity below Count or above Max
//                               EQorGeneralError "List capacity out of bounds (%d)"
//   Delete with DelCount < 1    EQorInternalError "Internal Error: DelCount must be greater than 0. (%d)"
class TQorList : public rtl::TObject {
public:
    static constexpr int MaxListSize = 134217727;

    TQorList() = default;
    ~TQorList() override;
    TQorList(const TQorList&) = delete;
    TQorList& operator=(const TQorList&) = delete;

    int Add(void* item);
    // Index = Count appends.
    void Insert(int index, void* item);
    void Delete(int index, int delCount = 1);
    void* Get(int index) const;
    void* operator[](int index) const { return Get(index); }
    int IndexOf(const void* item) const;
    // The item slots, Count of them; valid until the list changes.
    void* const* List() const { return firstItem_; }
    // The same slots for reordering in place, which notifies nothing (as Sort).
    void** MutableList() { return firstItem_; }
    int Count() const { return count_; }
    // Count plus the back reserve.
    int Capacity() const { return static_cast<int>(blockEnd_ - firstItem_); }
    // Free slots in front of item 0.
    int FrontReserve() const { return static_cast<int>(firstItem_ - blockStart_); }
    void SetCapacity(int newCapacity);
    // New slots become null items without notification; removed items are
    // deleted (and notified) as by Delete.
    void SetCount(int newCount);
    // Count 0 and Capacity 0 (the front reserve stays).
    virtual void Clear();
    // Quicksort, not stable; no notifications.
    void Sort(TListSortCompare compare);
    // Makes this list a copy of Source (each non-null item notified as added).
    void Assign(const TQorList& source);

    TListNotifyEvent OnNotify;

protected:
    virtual void Grow();
    virtual void Notify(void* item, TListNotification action);
    int GrowDelta() const;
    void EnsureFrontReserve();

private:
    void Reallocate(size_t slots);

    void** firstItem_ = nullptr;
    void** blockStart_ = nullptr;
    void** blockEnd_ = nullptr;
    int count_ = 0;
};

} // namespace QorLXClasses
