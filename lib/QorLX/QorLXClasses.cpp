// Unit QorLXClasses: the ordered list with front and back reserves.
#include "QorLXClasses.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include "rtl/SysUtils.h"

namespace QorLXClasses {

// The unit keeps no state of its own.
void Initialize() {}
void Finalize() {}

TQorList::~TQorList() {
    Clear();
    std::free(blockStart_);
}

int TQorList::GrowDelta() const {
    int capacity = Capacity();
    if (capacity > 64) return capacity / 4 < 16384 ? capacity / 4 : 16384;
    if (capacity > 8) return 16;
    return 4;
}

// Resizes the block, keeping its contents from its start; the pointers into it
// are rebased by the caller's arithmetic on the offsets taken before.
void TQorList::Reallocate(size_t slots) {
    ptrdiff_t front = firstItem_ - blockStart_;
    void** block = static_cast<void**>(std::realloc(blockStart_, slots * sizeof(void*)));
    if (!block) throw rtl::EOutOfMemory(u"Out of memory");
    blockStart_ = block;
    firstItem_ = block + front;
    blockEnd_ = block + slots;
}

void TQorList::EnsureFrontReserve() {
    if (firstItem_ != blockStart_) return;
    int delta = GrowDelta();
    int capacity = Capacity();
    Reallocate(static_cast<size_t>(delta) + static_cast<size_t>(capacity));
    firstItem_ = blockStart_ + delta;
    if (count_ > 0) std::memmove(firstItem_, blockStart_, static_cast<size_t>(count_) * sizeof(void*));
}

void TQorList::SetCapacity(int newCapacity) {
    if (newCapacity < count_ || newCapacity > MaxListSize)
        throw rtl::EQorGeneralError(u"List capacity out of bounds (%d)", {newCapacity});
    if (newCapacity == Capacity()) return;
    EnsureFrontReserve();
    size_t front = static_cast<size_t>(FrontReserve());
    Reallocate(front + static_cast<size_t>(newCapacity));
}

void TQorList::Grow() { SetCapacity(Capacity() + GrowDelta()); }

void TQorList::Notify(void* item, TListNotification action) {
    if (OnNotify) OnNotify(item, action);
}

int TQorList::Add(void* item) {
    int index = count_;
    if (count_ == Capacity()) Grow();
    firstItem_[index] = item;
    ++count_;
    if (item) Notify(item, lnAdded);
    return index;
}

void TQorList::Insert(int index, void* item) {
    if (index < 0 || index > count_) throw rtl::EListError(u"List index out of bounds (%d)", {index});
    if (Capacity() == count_) Grow();
    int after = count_ - index;
    if (index < after) {
        EnsureFrontReserve();
        --firstItem_;
        if (index > 0) std::memmove(firstItem_, firstItem_ + 1, static_cast<size_t>(index) * sizeof(void*));
    } else if (index < count_) {
        std::memmove(firstItem_ + index + 1, firstItem_ + index, static_cast<size_t>(after) * sizeof(void*));
    }
    firstItem_[index] = item;
    ++count_;
    if (item) Notify(item, lnAdded);
}

void TQorList::Delete(int index, int delCount) {
    if (delCount < 1)
        throw rtl::EQorInternalError(u"Internal Error: DelCount must be greater than 0. (%d)", {delCount});
    if (index < 0 || static_cast<int64_t>(index) + delCount - 1 >= count_)
        throw rtl::EListError(u"List index out of bounds (%d)", {index});
    // The removed items are notified after the list is consistent again.
    void* single = nullptr;
    std::vector<void*> removed;
    if (delCount == 1) single = firstItem_[index];
    else removed.assign(firstItem_ + index, firstItem_ + index + delCount);
    count_ -= delCount;
    int after = count_ - index;
    if (index < after) {
        if (index > 0) std::memmove(firstItem_ + delCount, firstItem_, static_cast<size_t>(index) * sizeof(void*));
        firstItem_ += delCount;
    } else if (index < count_) {
        std::memmove(firstItem_ + index, firstItem_ + index + delCount, static_cast<size_t>(after) * sizeof(void*));
    }
    if (delCount == 1) {
        if (single) Notify(single, lnDeleted);
    } else {
        for (void* item : removed)
            if (item) Notify(item, lnDeleted);
    }
}

void* TQorList::Get(int index) const {
    if (index < 0 || index >= count_) throw rtl::EListError(u"List index out of bounds (%d)", {index});
    return firstItem_[index];
}

int TQorList::IndexOf(const void* item) const {
    for (int i = 0; i < count_; ++i)
        if (firstItem_[i] == item) return i;
    return -1;
}

void TQorList::SetCount(int newCount) {
    if (newCount < 0 || newCount > MaxListSize) throw rtl::EListError(u"List count out of bounds (%d)", {newCount});
    if (Capacity() < newCount) SetCapacity(newCount);
    if (newCount > count_) {
        std::memset(firstItem_ + count_, 0, static_cast<size_t>(newCount - count_) * sizeof(void*));
    } else if (newCount < count_) {
        Delete(newCount, count_ - newCount);
    }
    count_ = newCount;
}

void TQorList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

void TQorList::Sort(TListSortCompare compare) {
    if (count_ > 0) QuickSortItems(firstItem_, 0, count_ - 1, compare);
}

void TQorList::Assign(const TQorList& source) {
    if (&source == this) return;   // clearing first would lose the items
    Clear();
    SetCapacity(source.Capacity());
    for (int i = 0; i < source.count_; ++i) Add(source.firstItem_[i]);
}

} // namespace QorLXClasses
