// Unit QorLXDataSet: the record engine over an abstract storage.
#include "QorLXDataSet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include "QorLX/QorLXUtilsVariants.h"
#include "rtl/StrUtils.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"

namespace QorLXDataSet {

using db::TDataSetState;
using db::TField;
using db::TFieldType;
using db::TGetMode;
using db::TGetResult;
using db::TLocateOptions;
using db::TRecordBuffer;
using QorLXClasses::TQorList;
using rtl::Variant;

namespace {

constexpr const char* kUnit = "lib\\QorLX\\QorLXDataSet";
const TLocateOptions kCaseInsensitive{db::loCaseInsensitive};

// The process-wide sort state: the list's comparison gets no context, so the
// dataset and its sort fields are found here, under SortLock.
rtl::TCriticalSection* SortLock = nullptr;
TQorDataSet* SortingDataSet = nullptr;
const std::vector<TField*>* SortingFields = nullptr;

// The record buffer: the handle, the bookmark flag, then one variant per field.
// ValueCount keeps how many variants were constructed, so freeing never
// depends on the field list of the moment.
struct RecordHeader {
    TRecordHandle Handle;
    uint8_t BookmarkFlag;
    uint32_t ValueCount;
};
constexpr size_t kValuesOffset = (sizeof(RecordHeader) + alignof(Variant) - 1) / alignof(Variant) * alignof(Variant);

// The variant types whose values are exact 64-bit signed integers.
bool IsIntegerVariant(const Variant& v) {
    switch (v.VarType()) {
        case rtl::varShortInt:
        case rtl::varByte:
        case rtl::varSmallint:
        case rtl::varWord:
        case rtl::varInteger:
        case rtl::varLongWord:
        case rtl::varInt64: return true;
        default: return false;
    }
}

RecordHeader* Header(TRecordBuffer buffer) { return reinterpret_cast<RecordHeader*>(buffer); }
Variant* Values(TRecordBuffer buffer) { return reinterpret_cast<Variant*>(buffer + kValuesOffset); }

TRecordHandle HandleOf(const void* bookmark) {
    TRecordHandle handle;
    std::memcpy(&handle, bookmark, sizeof handle);
    return handle;
}

template <typename T>
void Store(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

template <typename T>
T Load(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

} // namespace

void Initialize() {
    if (!SortLock) SortLock = new rtl::TCriticalSection;
}

void Finalize() {
    delete SortLock;
    SortLock = nullptr;
}

namespace {

struct IntegerEntry {
    int64_t key;
    void* item;
};

// The index of an entry is the record's place in the list before the sort.
using TextEntry = rtl::SortKeyEntry;

// Sorts entries on their keys in the arena with the list's own quicksort,
// so that equal keys end as sorting the list by the comparison leaves them.
void SortTextEntries(std::vector<TextEntry>& entries, const std::string& arena) {
    const char* base = arena.data();
    QorLXClasses::QuickSortItems(entries.data(), 0, static_cast<int>(entries.size()) - 1,
                                 [base](const TextEntry& a, const TextEntry& b) { return rtl::CompareSortKeys(a, b, base); });
}

} // namespace

int CompareRecordsBySort(void* item1, void* item2) {
    TQorDataSet* dataSet = SortingDataSet;
    const std::vector<TField*>& fields = *SortingFields;
    if (fields.size() == 1) {
        int index = fields[0]->Index();
        const Variant* a = dataSet->PeekRecordValue(item1, index);
        const Variant* b = a ? dataSet->PeekRecordValue(item2, index) : nullptr;
        if (a && b) return QorLXUtils::CompareVariants(*a, *b, kCaseInsensitive);
    }
    Variant a, b;
    dataSet->GetRecordKeyValues(item1, fields, a);
    dataSet->GetRecordKeyValues(item2, fields, b);
    return QorLXUtils::CompareVariants(a, b, kCaseInsensitive);
}

TQorDataSet::TQorDataSet() : RecordList(std::make_unique<TQorList>()) {}

TQorDataSet::~TQorDataSet() {
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from a destructor.
    }
}

// --- properties -----------------------------------------------------------------

void TQorDataSet::SetSort(const std::string& value) {
    if (value == sort_) return;
    sort_ = value;
    sortFieldsKnown_ = false;
    ForgetViewKeys();
    if (Active()) Refresh();
}

const std::vector<TField*>& TQorDataSet::SortFields() {
    if (!sortFieldsKnown_) {
        sortFields_.clear();
        GetFieldList(sortFields_, sort_);
        sortFieldsKnown_ = true;
    }
    return sortFields_;
}

const std::vector<TField*>& TQorDataSet::KeyFields(std::string_view names) {
    if (!keyFieldsKnown_ || names != keyNames_) {
        keyFieldsKnown_ = false;
        keyFields_.clear();
        GetFieldList(keyFields_, names);
        keyNames_ = names;
        keyFieldsKnown_ = true;
    }
    return keyFields_;
}

void TQorDataSet::ForgetFieldLists() {
    ForgetViewKeys();
    sortFieldsKnown_ = keyFieldsKnown_ = resultFieldsKnown_ = false;
    sortFields_.clear();
    keyFields_.clear();
    resultFields_.clear();
}

bool TQorDataSet::IsFiltering() { return Filtered() && (OnFilterRecord() || !Filter().empty()); }

void TQorDataSet::SetFiltered(bool value) {
    bool was = IsFiltering();
    TDataSet::SetFiltered(value);
    if (Active() && was != IsFiltering()) Refresh();
}

void TQorDataSet::SetFilterOptions(db::TFilterOptions value) {
    bool changed = !(value == FilterOptions());
    TDataSet::SetFilterOptions(value);
    if (Active() && IsFiltering() && changed) Refresh();
}

void TQorDataSet::SetFilterText(const rtl::WideString& value) {
    bool was = IsFiltering();
    bool changed = value != Filter();
    TDataSet::SetFilterText(value);
    bool now = IsFiltering();
    if (Active() && (was != now || (now && changed))) Refresh();
}

void TQorDataSet::SetOnFilterRecord(db::TFilterRecordEvent value) {
    bool was = IsFiltering();
    bool codeChanged = !db::SameHandlerCode(OnFilterRecord(), value);
    TDataSet::SetOnFilterRecord(std::move(value));
    bool now = IsFiltering();
    if (Active() && (was != now || (now && codeChanged))) Refresh();
}

db::TFieldClass TQorDataSet::GetFieldClass(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar: return &db::MakeField<db::TQorStringField>;
        case TFieldType::ftWideString: return &db::MakeField<db::TQorWideStringField>;
        case TFieldType::ftDate: return &db::MakeField<db::TQorDateField>;
        case TFieldType::ftTime: return &db::MakeField<db::TQorTimeField>;
        case TFieldType::ftDateTime: return &db::MakeField<db::TQorDateTimeField>;
        default: return TDataSet::GetFieldClass(type);
    }
}

// --- opening, closing, rebuilding -------------------------------------------------

void TQorDataSet::InternalOpen() {
    ForgetFieldLists();
    BookmarkSize = sizeof(TRecordHandle);
    CurrentIndex = -1;
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    AfterCreateFields();
    BindFields(true);
    QOR_ASSERT(FieldCount() <= MaxFieldCount, u"TQorDataSet.InternalOpen: FieldCount exceeds limits.", kUnit);
    QOR_ASSERT(FieldCount() >= 1, u"TQorDataSet.InternalOpen: FieldCount must be greater than zero.", kUnit);
    RebuildRecordList();
}

void TQorDataSet::InternalClose() {
    ForgetFieldLists();
    if (DefaultFields()) DestroyFields();
    CurrentIndex = -1;
    RecordList->Clear();
}

bool TQorDataSet::IsCursorOpen() { return FieldCount() > 0; }

void TQorDataSet::InternalHandleException() { db::HandleApplicationException(std::current_exception()); }

void TQorDataSet::InternalRefresh() {
    UpdateCursorPos();
    RebuildRecordList();
}

void TQorDataSet::RebuildRecordList() {
    ForgetViewKeys();
    int old = CurrentIndex;
    TRecordHandle current = old >= 0 && old < RecordList->Count() ? RecordList->Get(old) : nullptr;
    FillRecordList(*RecordList, current);
    FilterRecordList(*RecordList);
    SortRecordList(*RecordList);
    if (!current) return;
    int index = RecordList->IndexOf(current);
    if (index >= 0) {
        CurrentIndex = index;
    } else if (old < RecordList->Count()) {
        CurrentIndex = old;
    } else {
        CurrentIndex = -1;
        Resync({});
    }
}

bool TQorDataSet::FilterRecord() {
    bool accept = false;
    if (OnFilterRecord()) {
        OnFilterRecord()(*this, accept);
        return accept;
    }
    if (!Filter().empty()) throw rtl::EQorGeneralError(u"TQorDataSet.Filter property is not supported yet.");
    return false;
}

void TQorDataSet::FilterRecordList(TQorList& list) {
    if (!IsFiltering()) return;
    // The walk moves the cursor through the whole view; the rebuild that asked
    // for it still needs the cursor where it was.
    struct Restore {
        TQorDataSet& dataSet;
        TDataSetState state;
        int index;
        ~Restore() {
            dataSet.RestoreState(state);
            dataSet.CurrentIndex = index;
        }
    } restore{*this, SetTempState(TDataSetState::dsFilter), CurrentIndex};
    TQorList accepted;
    First();
    while (!Eof()) {
        if (FilterRecord()) accepted.Add(Header(ActiveBuffer())->Handle);
        Next();
    }
    list.Clear();
    list.Assign(accepted);
}

void TQorDataSet::SortRecordList(TQorList& list) {
    if (sort_.empty()) return;
    QorLXUtils::CheckAssigned(SortLock, u"SortLock");
    rtl::TLockGuard lock(*SortLock);
    struct Reset {
        ~Reset() {
            SortingFields = nullptr;
            SortingDataSet = nullptr;
        }
    } reset;
    SortingDataSet = this;
    try {
        SortingFields = &SortFields();
    } catch (...) {
        sort_.clear();
        sortFieldsKnown_ = false;
        throw;
    }
    // A view sorted on one field whose values are all integers, or all wide
    // texts with sort keys, sorts entries that carry the key, each read once,
    // instead of asking the storage and the comparison for every pair: the
    // same order, as integers compare by value and the keys are made for the
    // comparison the sort uses.
    if (SortingFields->size() == 1 && list.Count() > 1 && SortByKeys(list, (*SortingFields)[0]->Index())) return;
    list.Sort(&CompareRecordsBySort);
}

// A walk over the records that reads one value of each: the records a few
// steps ahead are fetched, each one level deeper the nearer it is, so that
// the walk rarely waits for memory.
void TQorDataSet::PrefetchAhead(void* const* items, size_t count, size_t i) {
    TRecordHandle ahead[PrefetchDepths];
    for (int depth = 0; depth < PrefetchDepths; ++depth) {
        const size_t index = i + static_cast<size_t>(PrefetchDepths - depth);
        ahead[depth] = index < count ? items[index] : nullptr;
    }
    PrefetchRecords(ahead);
}

bool TQorDataSet::SortByKeys(TQorList& list, int fieldIndex) {
    const size_t count = static_cast<size_t>(list.Count());
    void** items = list.MutableList();
    const Variant* first = PeekRecordValue(items[0], fieldIndex);
    if (!first) return false;
    const bool isView = &list == RecordList.get();
    if (IsIntegerVariant(*first)) {
        std::vector<IntegerEntry> entries(count);
        for (size_t i = 0; i < count; ++i) {
            if (i + 8 < count) __builtin_prefetch(items[i + 8]);
            const Variant* value = PeekRecordValue(items[i], fieldIndex);
            if (!value || !IsIntegerVariant(*value)) return false;
            entries[i] = {value->AsInt64(), items[i]};
        }
        QorLXClasses::QuickSortItems(entries.data(), 0, static_cast<int>(count) - 1, [](const IntegerEntry& a, const IntegerEntry& b) {
            return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
        });
        for (size_t i = 0; i < count; ++i) items[i] = entries[i].item;
        if (isView) {
            viewKeys_.resize(count);
            for (size_t i = 0; i < count; ++i) viewKeys_[i] = entries[i].key;
            viewTexts_.clear();
            viewTextPrefixes_.clear();
            viewKeysState_ = ViewKeys::Integers;
        }
        return true;
    }
    if (first->VarType() != rtl::varOleStr) return false;
    // The texts are gathered first and their keys made after, in a loop of
    // its own: the system's sort tables then stay in the cache, where reading
    // the records in between would push them out.
    std::vector<rtl::WideStringView> texts(count);
    for (size_t i = 0; i < count; ++i) {
        PrefetchAhead(items, count, i);
        const Variant* value = PeekRecordValue(items[i], fieldIndex);
        if (!value || value->VarType() != rtl::varOleStr) return false;
        texts[i] = value->WideText();
    }
    std::vector<TextEntry> entries;
    std::string arena;
    if (!rtl::MakeSortKeys(texts, true, entries, arena)) return false;
    SortTextEntries(entries, arena);
    const std::vector<void*> unsorted(items, items + count);
    for (size_t i = 0; i < count; ++i) items[i] = unsorted[entries[i].index];
    if (isView) {
        viewTexts_.resize(count);
        viewTextPrefixes_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            viewTexts_[i] = texts[entries[i].index];
            viewTextPrefixes_[i] = entries[i].prefix;
        }
        viewKeys_.clear();
        viewKeysState_ = ViewKeys::Texts;
    }
    return true;
}

// --- keys and searching ---------------------------------------------------------

void TQorDataSet::GetBufferKeyValues(const std::vector<TField*>& fields, Variant& values) {
    TRecordBuffer buffer = ActiveBuffer();
    QorLXUtils::CheckAssigned(buffer, u"ActiveBuffer");
    if (fields.size() == 1) {
        values = Values(buffer)[fields[0]->Index()];
        return;
    }
    values = Variant::ArrayCreate({{0, static_cast<int>(fields.size()) - 1}});
    for (size_t i = 0; i < fields.size(); ++i) values[static_cast<int>(i)] = Values(buffer)[fields[i]->Index()];
}

void TQorDataSet::GetRecordKeyValues(TRecordHandle handle, const std::vector<TField*>& fields, Variant& values) {
    if (fields.size() == 1) {
        GetRecordValue(handle, fields[0]->Index(), values);
        return;
    }
    values = Variant::ArrayCreate({{0, static_cast<int>(fields.size()) - 1}});
    for (size_t i = 0; i < fields.size(); ++i) GetRecordValue(handle, fields[i]->Index(), values[static_cast<int>(i)]);
}

int TQorDataSet::CompareRecordKey(TRecordHandle handle, const std::vector<TField*>& fields, const Variant& key,
                                  TLocateOptions options) {
    if (fields.size() == 1) {
        if (const Variant* value = PeekRecordValue(handle, fields[0]->Index()))
            return QorLXUtils::CompareVariants(*value, key, options);
    }
    Variant value;
    GetRecordKeyValues(handle, fields, value);
    return QorLXUtils::CompareVariants(value, key, options);
}

bool TQorDataSet::QuickFind(const Variant& keyValues, int& position, TLocateOptions options) {
    QOR_ASSERT(!sort_.empty(), u"QuickFind requires Sort fields.", kUnit);
    const std::vector<TField*>& fields = SortFields();
    int lo = 0, hi = RecordList->Count() - 1;
    bool found = false;
    // The view is in key order but the records lie anywhere in memory: while
    // one probe is compared, fetch the records of both possible next probes
    // and the view slots of the probes after those.
    void* const* items = RecordList->List();
    auto middle = [](int a, int b) { return static_cast<int>(static_cast<unsigned>(a + b) >> 1); };
    auto prefetchProbe = [&](int from, int to) {
        if (from > to) return;
        int m = middle(from, to);
        __builtin_prefetch(items[m]);
        if (from < m) __builtin_prefetch(&items[middle(from, m - 1)]);
        if (m < to) __builtin_prefetch(&items[middle(m + 1, to)]);
    };
    while (lo <= hi) {
        int mid = middle(lo, hi);
        prefetchProbe(lo, mid - 1);
        prefetchProbe(mid + 1, hi);
        int c = CompareRecordKey(items[mid], fields, keyValues, options);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    position = lo;
    return found;
}

TQorDataSet::ViewKeys TQorDataSet::CurrentViewKeys() {
    const size_t count = static_cast<size_t>(RecordList->Count());
    if (viewKeysState_ == ViewKeys::Integers && viewKeys_.size() == count) return viewKeysState_;
    if (viewKeysState_ == ViewKeys::Texts && viewTexts_.size() == count) return viewKeysState_;
    if (viewKeysState_ == ViewKeys::Unusable) return viewKeysState_;
    viewKeysState_ = ViewKeys::Unusable;
    viewKeys_.clear();
    viewTexts_.clear();
    viewTextPrefixes_.clear();
    const std::vector<TField*>& fields = SortFields();
    if (fields.size() != 1 || count == 0) return viewKeysState_;
    const int index = fields[0]->Index();
    void* const* items = RecordList->List();
    Variant copy;
    // Integers are copied; texts are kept as views into the stored values,
    // so only values that the storage lends qualify.
    const Variant* first = PeekRecordValue(items[0], index);
    if (!first) {
        GetRecordValue(items[0], index, copy);
        first = &copy;
    }
    if (IsIntegerVariant(*first)) {
        viewKeys_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const Variant* value = PeekRecordValue(items[i], index);
            if (!value) {
                GetRecordValue(items[i], index, copy);
                value = &copy;
            }
            if (!IsIntegerVariant(*value)) return viewKeysState_;
            viewKeys_[i] = value->AsInt64();
        }
        viewKeysState_ = ViewKeys::Integers;
    } else if (first->VarType() == rtl::varOleStr && first != &copy) {
        viewTexts_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const Variant* value = PeekRecordValue(items[i], index);
            if (!value || value->VarType() != rtl::varOleStr) return viewKeysState_;
            viewTexts_[i] = value->WideText();
        }
        viewKeysState_ = ViewKeys::Texts;
    }
    return viewKeysState_;
}

int TQorDataSet::FindInSortedView(const Variant& keyValues, TLocateOptions options) {
    TLocateOptions viewOptions = kCaseInsensitive;
    if (options.Contains(db::loPartialKey)) viewOptions.Include(db::loPartialKey);
    const bool sameOptions = options == viewOptions;
    ViewKeys keys = CurrentViewKeys();
    // Integers compare by value whatever the options say.
    if (keys == ViewKeys::Integers && IsIntegerVariant(keyValues)) {
        int64_t key = keyValues.AsInt64();
        auto at = std::lower_bound(viewKeys_.begin(), viewKeys_.end(), key);
        return at != viewKeys_.end() && *at == key ? static_cast<int>(at - viewKeys_.begin()) : -1;
    }
    // Two texts compare as CompareVariants compares them (see below).
    if (keys == ViewKeys::Texts && keyValues.IsText()) {
        rtl::WideString owned;
        rtl::WideStringView key = keyValues.VarType() == rtl::varOleStr ? keyValues.WideText() : (owned = keyValues.AsWideString());
        auto at = viewTexts_.end();
        std::string& sortKey = searchKey_;
        auto compareInView = [&](rtl::WideStringView text) { return QorLXUtils::CompareTextWithOptions(text, key, viewOptions); };
        if (!viewTextPrefixes_.empty() && !viewOptions.Contains(db::loPartialKey) && rtl::WideSortKey(key, true, sortKey)) {
            // The prefixes of the sort keys decide wherever they differ; only
            // texts whose prefix equals the key's are compared.
            const uint64_t prefix = rtl::SortKeyPrefix(sortKey);
            size_t lo = 0, n = viewTexts_.size();
            while (n > 0) {
                size_t half = n / 2, mid = lo + half;
                bool less = viewTextPrefixes_[mid] != prefix ? viewTextPrefixes_[mid] < prefix : compareInView(viewTexts_[mid]) < 0;
                if (less) {
                    lo = mid + 1;
                    n -= half + 1;
                } else {
                    n = half;
                }
            }
            at = viewTexts_.begin() + static_cast<ptrdiff_t>(lo);
        } else {
            at = std::lower_bound(viewTexts_.begin(), viewTexts_.end(), key, [&](rtl::WideStringView value, rtl::WideStringView k) {
                return QorLXUtils::CompareTextWithOptions(value, k, viewOptions) < 0;
            });
        }
        // The record found is read next: start on it while its text is compared.
        if (at != viewTexts_.end()) PrefetchRecords({RecordList->List()[at - viewTexts_.begin()], nullptr, nullptr, nullptr});
        for (; at != viewTexts_.end() && compareInView(*at) == 0; ++at) {
            if (sameOptions || QorLXUtils::CompareTextWithOptions(*at, key, options) == 0) return static_cast<int>(at - viewTexts_.begin());
        }
        return -1;
    }
    // The view is ordered by the case-insensitive comparison, so the search
    // positions with that one (plus the caller's partial key, which only cuts
    // the record keys short); the caller's own options then pick the first
    // match within the run of keys that are equal under it.
    int position = 0;
    QuickFind(keyValues, position, viewOptions);
    const std::vector<TField*>& fields = SortFields();
    for (int i = position; i < RecordList->Count(); ++i) {
        TRecordHandle handle = RecordList->Get(i);
        if (CompareRecordKey(handle, fields, keyValues, viewOptions) != 0) break;
        if (sameOptions || CompareRecordKey(handle, fields, keyValues, options) == 0) return i;
    }
    return -1;
}

namespace {

bool IsTextField(const TField* field) {
    switch (field->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
        case TFieldType::ftGuid: return true;
        default: return false;
    }
}

// A key value of the other kind than its field: a number for a text field, a
// text for a number field. Null, Empty and the values of variant fields
// match as they are.
bool OfOtherKind(const TField* field, const Variant& value) {
    if (field->DataType() == TFieldType::ftVariant || value.IsNull() || value.IsEmpty() || value.IsArray()) return false;
    return IsTextField(field) != value.IsText();
}

} // namespace

int TQorDataSet::FindRecordIndex(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    try {
        const std::vector<TField*>& keyList = KeyFields(keyFields);
        static const std::vector<TField*> kNoFields;
        const std::vector<TField*>& sortList = sort_.empty() ? kNoFields : SortFields();
        // The sorted view is searched in its own order, which holds for keys
        // of the fields' own kind. A key of the other kind must match what
        // the scan below matches: with options the scan compares the key's
        // text, so a key for one text field becomes its text; any other mix
        // (a number against texts compares as numbers there) is scanned.
        bool otherKind = false;
        if (keyList == sortList) {
            if (keyList.size() == 1) {
                otherKind = OfOtherKind(keyList[0], keyValues);
            } else if (keyValues.IsArray() && keyValues.DimCount() == 1 && keyValues.LowBound(1) == 0 &&
                       keyValues.HighBound(1) + 1 == static_cast<int>(keyList.size())) {
                for (size_t i = 0; i < keyList.size() && !otherKind; ++i)
                    otherKind = OfOtherKind(keyList[i], keyValues[static_cast<int>(i)]);
            }
            if (!otherKind) return FindInSortedView(keyValues, options);
            if (keyList.size() == 1 && IsTextField(keyList[0]) && !options.Empty())
                return FindInSortedView(Variant(keyValues.AsWideString()), options);
        }
        Variant key;
        for (int i = 0; i < RecordList->Count(); ++i) {
            GetRecordKeyValues(RecordList->Get(i), keyList, key);
            if (QorLXUtils::VariantsEqual(key, keyValues, options)) return i;
        }
        return -1;
    } catch (const std::exception&) {
        return -1;
    }
}

bool TQorDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
    int index = FindRecordIndex(keyFields, keyValues, options);
    if (index == -1) return false;
    DoBeforeScroll();
    CurrentIndex = index;
    Resync({db::rmExact, db::rmCenter});
    DoAfterScroll();
    return true;
}

Variant TQorDataSet::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
    int index = FindRecordIndex(keyFields, keyValues, TLocateOptions());
    if (index == -1) return Variant::Null();
    if (!resultFieldsKnown_ || resultFields != resultNames_) {
        resultFieldsKnown_ = false;
        resultFields_.clear();
        GetFieldList(resultFields_, resultFields);
        resultNames_ = resultFields;
        resultFieldsKnown_ = true;
    }
    Variant result;
    GetRecordKeyValues(RecordList->Get(index), resultFields_, result);
    return result;
}

// --- record buffers ---------------------------------------------------------------

size_t TQorDataSet::GetRecordSize() { return kValuesOffset + static_cast<size_t>(FieldCount()) * sizeof(Variant); }

TRecordBuffer TQorDataSet::AllocRecordBuffer() {
    size_t size = GetRecordSize();
    TRecordBuffer buffer = new uint8_t[size];
    std::memset(buffer, 0, size);
    RecordHeader* header = new (buffer) RecordHeader{};
    header->ValueCount = static_cast<uint32_t>(FieldCount());
    Variant* values = Values(buffer);
    for (uint32_t i = 0; i < header->ValueCount; ++i) new (&values[i]) Variant();
    return buffer;
}

void TQorDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    if (!buffer) return;
    Variant* values = Values(buffer);
    for (uint32_t i = 0; i < Header(buffer)->ValueCount; ++i) values[i].~Variant();
    delete[] buffer;
    buffer = nullptr;
}

void TQorDataSet::InternalInitRecord(TRecordBuffer buffer) {
    RecordHeader* header = Header(buffer);
    header->Handle = nullptr;
    header->BookmarkFlag = db::bfCurrent;
    Variant* values = Values(buffer);
    for (uint32_t i = 0; i < header->ValueCount; ++i) values[i] = Variant::Null();
}

TGetResult TQorDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    int count = RecordList->Count();
    TGetResult result = TGetResult::grOK;
    if (count == 0) {
        CurrentIndex = -1;
        result = TGetResult::grEOF;
    } else {
        switch (mode) {
            case TGetMode::gmCurrent:
                if (CurrentIndex < 0 || CurrentIndex > count - 1) result = TGetResult::grError;
                break;
            case TGetMode::gmNext:
                if (CurrentIndex < count - 1) {
                    ++CurrentIndex;
                } else {
                    CurrentIndex = count;
                    result = TGetResult::grEOF;
                }
                break;
            case TGetMode::gmPrior:
                // From past the end (the view shrank under the cursor) the prior record is the last one.
                if (CurrentIndex > count) CurrentIndex = count;
                if (CurrentIndex < 1) {
                    CurrentIndex = -1;
                    result = TGetResult::grBOF;
                } else {
                    --CurrentIndex;
                }
                break;
        }
    }
    if (result != TGetResult::grOK) {
        InternalInitRecord(buffer);
        if (result == TGetResult::grError && doCheck)
            db::DatabaseError(u"Internal Error: TQorDataSet.InternalGetRecord has no current record.");
        return result;
    }
    // A walk through the view reads records that lie anywhere in memory:
    // ask for the ones ahead, deeper the nearer they are.
    if (mode != TGetMode::gmCurrent) {
        const int step = mode == TGetMode::gmNext ? 1 : -1;
        void* const* items = RecordList->List();
        TRecordHandle ahead[PrefetchDepths];
        for (int depth = 0; depth < PrefetchDepths; ++depth) {
            int index = CurrentIndex + step * 16 * (PrefetchDepths - depth);
            ahead[depth] = index >= 0 && index < count ? items[index] : nullptr;
        }
        PrefetchRecords(ahead);
    }
    RecordHeader* header = Header(buffer);
    header->Handle = RecordList->Get(CurrentIndex);
    header->BookmarkFlag = db::bfCurrent;
    Variant* values = Values(buffer);
    ReadRecordValues(header->Handle, values, static_cast<int>(header->ValueCount));
    return result;
}

void TQorDataSet::ReadRecordValues(TRecordHandle handle, Variant* values, int count) {
    for (int i = 0; i < count; ++i) GetRecordValue(handle, i, values[i]);
}

int TQorDataSet::GetRecordCount() { return RecordList->Count(); }

// --- field values ---------------------------------------------------------------

bool TQorDataSet::GetFieldData(TField* field, void* buffer) { return GetFieldData(field, buffer, true); }

bool TQorDataSet::GetFieldData(int fieldNo, void* buffer) { return GetFieldData(FieldByNumber(fieldNo), buffer); }

bool TQorDataSet::GetFieldData(TField* field, void* buffer, bool) {
    TRecordBuffer active = ActiveBuffer();
    QorLXUtils::CheckAssigned(active, u"ActiveBuffer");
    QorLXUtils::CheckAssigned(field, u"Field");
    const Variant& value = Values(active)[field->Index()];
    bool result = !value.IsNull() && !value.IsEmpty();
    if (result && buffer) VarToBuffer(field->DataType(), value, buffer);
    return result;
}

void TQorDataSet::SetFieldData(TField* field, const void* buffer) { SetFieldData(field, buffer, true); }

void TQorDataSet::SetFieldData(TField* field, const void* buffer, bool) {
    TRecordBuffer active = ActiveBuffer();
    QorLXUtils::CheckAssigned(active, u"ActiveBuffer");
    QorLXUtils::CheckAssigned(field, u"Field");
    Variant& value = Values(active)[field->Index()];
    if (buffer) BufferToVar(field->DataType(), buffer, value);
    else value = Variant::Null();
    DataEvent(db::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TQorDataSet::VarToBuffer(TFieldType fieldType, const Variant& value, void* buffer) {
    switch (fieldType) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid: *static_cast<std::string*>(buffer) = value.AsString(); break;
        case TFieldType::ftWideString:
            if (value.VarType() == rtl::varOleStr) static_cast<rtl::WideString*>(buffer)->assign(value.WideText());
            else *static_cast<rtl::WideString*>(buffer) = value.AsWideString();
            break;
        case TFieldType::ftSmallint:
            Store(buffer, static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value.AsInteger()) & 0xFFFF)));
            break;
        case TFieldType::ftWord: Store(buffer, static_cast<uint16_t>(static_cast<uint32_t>(value.AsInteger()) & 0xFFFF)); break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: Store(buffer, value.AsInteger()); break;
        case TFieldType::ftBoolean: Store(buffer, static_cast<uint16_t>(value.AsBoolean() ? 1 : 0)); break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: Store(buffer, value.AsDouble()); break;
        case TFieldType::ftBCD: Store(buffer, value.AsCurrency()); break;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: Store(buffer, value.AsDateTime().Value); break;
        // Exact for integers; a floating-point value rounds to the nearest, ties to even.
        case TFieldType::ftLargeint: Store(buffer, value.AsInt64()); break;
        case TFieldType::ftInterface:
        case TFieldType::ftIDispatch: *static_cast<rtl::IInterfacePtr*>(buffer) = value.AsInterface(); break;
        default: db::DatabaseError(u"Internal Error: VarToBuffer() encountered unexpected field type.");
    }
}

void TQorDataSet::BufferToVar(TFieldType fieldType, const void* buffer, Variant& value) {
    switch (fieldType) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid: value = Variant(*static_cast<const std::string*>(buffer)); break;
        case TFieldType::ftWideString: value = Variant(*static_cast<const rtl::WideString*>(buffer)); break;
        case TFieldType::ftSmallint: value = Load<int16_t>(buffer); break;
        case TFieldType::ftWord: value = Load<uint16_t>(buffer); break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: value = Load<int32_t>(buffer); break;
        case TFieldType::ftBoolean: value = Load<uint16_t>(buffer) != 0; break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: value = Load<double>(buffer); break;
        case TFieldType::ftBCD: value = Load<rtl::Currency>(buffer); break;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: value = rtl::TDateTime{Load<double>(buffer)}; break;
        case TFieldType::ftLargeint: value = Load<int64_t>(buffer); break;
        case TFieldType::ftInterface: value = Variant::FromUnknown(*static_cast<const rtl::IInterfacePtr*>(buffer)); break;
        case TFieldType::ftIDispatch: value = Variant::FromDispatch(*static_cast<const rtl::IInterfacePtr*>(buffer)); break;
        default: db::DatabaseError(u"Internal Error: BufferToVar() encountered unexpected field type.");
    }
}

// --- navigation and bookmarks ---------------------------------------------------

void TQorDataSet::InternalFirst() { CurrentIndex = -1; }

void TQorDataSet::InternalLast() { CurrentIndex = RecordList->Count(); }

void TQorDataSet::SnapRecordPosition(bool requireRecord) {
    int count = RecordList->Count();
    if (CurrentIndex > count - 1) CurrentIndex = count - 1;
    if (CurrentIndex < 0) CurrentIndex = 0;
    if (requireRecord && count == 0) db::DatabaseError(u"Internal Error: SnapRecordPosition() required a record count.");
}

int TQorDataSet::GetRecNo() {
    UpdateCursorPos();
    return CurrentIndex + 1;
}

void TQorDataSet::SetRecNo(int value) {
    CurrentIndex = value - 1;
    SnapRecordPosition(false);
    Resync({});
}

void TQorDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    std::memcpy(data, &Header(buffer)->Handle, sizeof(TRecordHandle));
}

void TQorDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(&Header(buffer)->Handle, data, sizeof(TRecordHandle));
}

db::TBookmarkFlag TQorDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<db::TBookmarkFlag>(Header(buffer)->BookmarkFlag);
}

void TQorDataSet::SetBookmarkFlag(TRecordBuffer buffer, db::TBookmarkFlag value) { Header(buffer)->BookmarkFlag = value; }

void TQorDataSet::InternalGotoBookmark(const void* bookmark) {
    TRecordHandle handle = HandleOf(bookmark);
    // The record sought is nearly always the current one or a neighbour (after
    // a post, while the buffers are refilled); look there before the search.
    for (int index = CurrentIndex - 1; index <= CurrentIndex + 1; ++index) {
        if (index >= 0 && index < RecordList->Count() && RecordList->Get(index) == handle) {
            CurrentIndex = index;
            return;
        }
    }
    int index = RecordList->IndexOf(handle);
    if (index < 0) db::DatabaseError(u"Bookmark not found.");
    CurrentIndex = index;
}

void TQorDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer); }

int TQorDataSet::CompareBookmarks(const db::TBookmark& bookmark1, const db::TBookmark& bookmark2) {
    auto indexOf = [this](const db::TBookmark& b) {
        return b.size() >= sizeof(TRecordHandle) ? RecordList->IndexOf(HandleOf(b.data())) : -1;
    };
    int i1 = indexOf(bookmark1), i2 = indexOf(bookmark2);
    if (i2 < i1) return 1;
    if (i1 < i2) return -1;
    return 0;
}

// --- editing ----------------------------------------------------------------------

void TQorDataSet::InternalInsert() {
    if (RecordList->Count() == 0) {
        CursorPosChanged();
        Resync({});
    }
}

void TQorDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    if (append) SetBookmarkFlag(buffer, db::bfEOF);
    InternalPost();
}

void TQorDataSet::InternalPost() {
    CheckRequiredFields();
    ForgetViewKeys();
    TRecordBuffer active = ActiveBuffer();
    QorLXUtils::CheckAssigned(active, u"ActiveBuffer");
    bool inserting = State() == TDataSetState::dsInsert;
    TRecordHandle handle;
    if (inserting) {
        SnapRecordPosition(false);
        handle = NewRecord();
    } else {
        SnapRecordPosition(true);
        handle = RecordList->Get(CurrentIndex);
    }
    Variant* values = Values(active);
    for (uint32_t i = 0; i < Header(active)->ValueCount; ++i) SetRecordValue(handle, static_cast<int>(i), values[i]);
    // The sorted place is the first whose key is not less. A post seldom
    // moves its record: where the records either side of its place still
    // enclose its key (or the view has no sort), that place is the one,
    // found with two comparisons instead of a search. An edit that stays
    // there does not leave the view and come back; should a comparison
    // fail, it stays there as well.
    Variant key;
    bool keyRead = false;
    auto sortKey = [&]() -> const Variant& {   // read once, when first needed
        if (!keyRead) GetBufferKeyValues(SortFields(), key);
        keyRead = true;
        return key;
    };
    auto encloses = [&](int before, int after) {
        const std::vector<TField*>& fields = SortFields();
        return (before < 0 || CompareRecordKey(RecordList->Get(before), fields, sortKey(), kCaseInsensitive) < 0) &&
               (after >= RecordList->Count() || CompareRecordKey(RecordList->Get(after), fields, sortKey(), kCaseInsensitive) >= 0);
    };
    if (!inserting) {
        if (sort_.empty() || encloses(CurrentIndex - 1, CurrentIndex + 1)) return;
        RecordList->Delete(CurrentIndex, 1);
    }
    // Should the position not be found, the record goes back where it was.
    int position = CurrentIndex < 0 ? 0 : (CurrentIndex > RecordList->Count() ? RecordList->Count() : CurrentIndex);
    std::exception_ptr error;
    try {
        if (!sort_.empty()) {
            int found = position;
            if (!(inserting && encloses(position - 1, position))) QuickFind(sortKey(), found, kCaseInsensitive);
            position = found;
        } else if (inserting && Header(active)->BookmarkFlag == db::bfEOF) {
            position = RecordList->Count();
        }
    } catch (...) {
        error = std::current_exception();
    }
    RecordList->Insert(position, handle);
    CurrentIndex = position;
    if (error) std::rethrow_exception(error);
}

namespace {
// Value as a field of Type stores it.
Variant FieldValue(TFieldType type, const Variant& value) {
    if (value.IsNull()) return Variant::Null();
    Variant out;
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftGuid: {
            std::string buffer;
            TQorDataSet::VarToBuffer(type, value, &buffer);
            TQorDataSet::BufferToVar(type, &buffer, out);
            break;
        }
        case TFieldType::ftWideString: {
            if (value.VarType() == rtl::varOleStr) return value;
            rtl::WideString buffer;
            TQorDataSet::VarToBuffer(type, value, &buffer);
            TQorDataSet::BufferToVar(type, &buffer, out);
            break;
        }
        case TFieldType::ftInterface:
        case TFieldType::ftIDispatch: {
            rtl::IInterfacePtr buffer;
            TQorDataSet::VarToBuffer(type, value, &buffer);
            TQorDataSet::BufferToVar(type, &buffer, out);
            break;
        }
        default: {
            alignas(16) unsigned char buffer[16]{};
            TQorDataSet::VarToBuffer(type, value, buffer);
            TQorDataSet::BufferToVar(type, buffer, out);
            break;
        }
    }
    return out;
}
} // namespace

void TQorDataSet::AppendRecordValues(const std::vector<Variant>& values) {
    std::vector<Variant> copy(values);
    AppendRecordValues(std::move(copy));
}

void TQorDataSet::AppendRecordValues(std::vector<Variant>&& values) {
    CheckActive();
    if (State() != TDataSetState::dsBrowse || !sort_.empty() || Filtered())
        db::DatabaseError(u"Internal Error: AppendRecordValues needs a browsing view without sort or filter.", this);
    if (values.size() != static_cast<size_t>(FieldCount()))
        db::DatabaseError(u"Internal Error: AppendRecordValues needs one value per field.", this);
    // Each value as its field stores it; a text for a wide field already is.
    for (size_t i = 0; i < values.size(); ++i) {
        const TFieldType type = Fields(static_cast<int>(i))->DataType();
        if (values[i].IsNull() || (type == TFieldType::ftWideString && values[i].VarType() == rtl::varOleStr)) continue;
        values[i] = FieldValue(type, values[i]);
    }
    ForgetViewKeys();
    TRecordHandle handle = NewRecord();
    try {
        for (size_t i = 0; i < values.size(); ++i) TakeRecordValue(handle, static_cast<int>(i), std::move(values[i]));
        RecordList->Add(handle);
    } catch (...) {
        FreeRecord(handle);
        throw;
    }
}

void TQorDataSet::InternalDelete() {
    ForgetViewKeys();
    SnapRecordPosition(true);
    FreeRecord(RecordList->Get(CurrentIndex));
    RecordList->Delete(CurrentIndex, 1);
    if (RecordList->Count() > 0) {
        SnapRecordPosition(false);
    } else {
        CurrentIndex = -1;
        CursorPosChanged();
        Resync({});
    }
}

} // namespace QorLXDataSet
