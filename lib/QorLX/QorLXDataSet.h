// Unit QorLXDataSet: TQorDataSet, an in-memory dataset engine. It keeps the
// visible records as a view (a TQorList of record handles in view order) over
// a storage that a descendant supplies through five abstract operations, and
// gives navigation by index, bookmarks, posting at the sorted position,
// ordering by the Sort fields, filtering through OnFilterRecord, and Locate and
// Lookup with a binary search when the key fields are the sort fields.
//
// Failures (database errors are rtl::EDatabaseError):
//   field data without an active buffer   EQorInternalError "Internal Error: ActiveBuffer not assigned."
//   a field type outside the native table  "Internal Error: VarToBuffer() encountered unexpected field type."
//                                          "Internal Error: BufferToVar() encountered unexpected field type."
//   no current record for GetRecord        "Internal Error: TQorDataSet.InternalGetRecord has no current record."
//   a bookmark not in the view             "Bookmark not found."
//   edit-post or delete on an empty view   "Internal Error: SnapRecordPosition() required a record count."
//   field count at open                    assertion "TQorDataSet.InternalOpen: FieldCount exceeds limits."
//                                          assertion "TQorDataSet.InternalOpen: FieldCount must be greater than zero."
//   QuickFind without Sort                 assertion "QuickFind requires Sort fields."
//   filter text without OnFilterRecord     EQorGeneralError "TQorDataSet.Filter property is not supported yet."
//   Sort names an unknown field            the field-not-found error from the refresh; Sort becomes empty
//   any error while Locate/Lookup search   "not found"
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "db/DB.h"

namespace QorLXDataSet {

// Creates SortLock; Finalize frees it.
void Initialize();
void Finalize();

// A stored record, as the storage names it: non-zero, pointer-sized.
using TRecordHandle = void*;

class TQorDataSet : public db::TDataSet {
public:
    static constexpr int MaxFieldCount = 4095;

    TQorDataSet();
    ~TQorDataSet() override;

    // Field names separated by ";"; ascending, text case-insensitive by the
    // locale, Null and Empty first. Setting another value refreshes an open dataset.
    const std::string& Sort() const { return sort_; }
    void SetSort(const std::string& value);

    void SetRecNo(int value) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(db::TFilterOptions value) override;
    void SetFilterText(const rtl::WideString& value) override;
    void SetOnFilterRecord(db::TFilterRecordEvent value) override;
    bool Locate(std::string_view keyFields, const rtl::Variant& keyValues, db::TLocateOptions options) override;
    rtl::Variant Lookup(std::string_view keyFields, const rtl::Variant& keyValues, std::string_view resultFields) override;
    int CompareBookmarks(const db::TBookmark& bookmark1, const db::TBookmark& bookmark2) override;
    bool GetFieldData(db::TField* field, void* buffer) override;
    bool GetFieldData(int fieldNo, void* buffer) override;
    bool GetFieldData(db::TField* field, void* buffer, bool nativeFormat) override;
    void SetFieldData(db::TField* field, const void* buffer) override;
    void SetFieldData(db::TField* field, const void* buffer, bool nativeFormat) override;

    // Clamps the cursor into the view; with RequireRecord an empty view raises.
    void SnapRecordPosition(bool requireRecord);
    // Fills, filters and sorts the view, keeping the current record.
    void RebuildRecordList();
    // One field: its value; several: a variant array 0 .. n - 1 of the values.
    void GetBufferKeyValues(const std::vector<db::TField*>& fields, rtl::Variant& values);
    void GetRecordKeyValues(TRecordHandle handle, const std::vector<db::TField*>& fields, rtl::Variant& values);
    // Binary search of the view by the Sort fields: Position is the first
    // index whose key is not less than KeyValues (or RecordCount).
    bool QuickFind(const rtl::Variant& keyValues, int& position, db::TLocateOptions options);
    bool FilterRecord();
    bool IsFiltering();

    // The native buffer of a field type (see db/DB.h) from a variant and back.
    static void VarToBuffer(db::TFieldType fieldType, const rtl::Variant& value, void* buffer);
    static void BufferToVar(db::TFieldType fieldType, const void* buffer, rtl::Variant& value);

protected:
    // --- storage, supplied by a descendant ---------------------------------
    // List becomes the handles of all stored records in storage order;
    // Current (0 when none) is the record that was current.
    virtual void FillRecordList(QorLXClasses::TQorList& list, TRecordHandle current) = 0;
    virtual void GetRecordValue(TRecordHandle handle, int fieldIndex, rtl::Variant& value) = 0;
    virtual void SetRecordValue(TRecordHandle handle, int fieldIndex, const rtl::Variant& value) = 0;
    // SetRecordValue for a value the caller gives up; the default copies it.
    virtual void TakeRecordValue(TRecordHandle handle, int fieldIndex, rtl::Variant&& value) {
        SetRecordValue(handle, fieldIndex, value);
    }
    virtual void FreeRecord(TRecordHandle handle) = 0;
    virtual TRecordHandle NewRecord() = 0;
    // The stored value itself when the storage can lend it (saves a copy in
    // sorting and searching); null otherwise.
    virtual const rtl::Variant* PeekRecordValue(TRecordHandle handle, int fieldIndex) { return nullptr; }
    // A hint that records will be read soon, in steps: Handles[0] is to be
    // brought to depth 0 (the record's first memory), Handles[d] to depth d,
    // the memory that depth d - 1 leads to (asked for earlier, so by now at
    // hand); a null handle asks for nothing. A storage whose records lie
    // apart in memory fetches ahead; the default does nothing.
    static constexpr int PrefetchDepths = 4;
    virtual void PrefetchRecords(const TRecordHandle (&handles)[PrefetchDepths]) {}
    // The record's values in field order into Values (FieldCount of them);
    // the default asks GetRecordValue for each.
    virtual void ReadRecordValues(TRecordHandle handle, rtl::Variant* values, int count);

    // --- implemented ------------------------------------------------------------
    // Stores a record with Values (one per field, in field order, each taken
    // as the field would take it) at the end of the view, without the editing
    // states or their events: for a descendant filling itself in bulk. The
    // view must be neither sorted nor filtered, and the dataset open and
    // browsing; the caller repositions (First, Resync) after the last record.
    void AppendRecordValues(const std::vector<rtl::Variant>& values);
    // The same, moving the values into the record: Values keeps its size,
    // each element left Empty, ready to be filled for the next record.
    void AppendRecordValues(std::vector<rtl::Variant>&& values);
    virtual int FindRecordIndex(std::string_view keyFields, const rtl::Variant& keyValues, db::TLocateOptions options);
    virtual void FilterRecordList(QorLXClasses::TQorList& list);
    virtual void SortRecordList(QorLXClasses::TQorList& list);
    // While opening, after the fields exist and before they are bound.
    virtual void AfterCreateFields() {}

    // --- the platform's protocol -------------------------------------------
    db::TFieldClass GetFieldClass(db::TFieldType type) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void InternalInsert() override;
    void InternalRefresh() override;
    db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
    void GetBookmarkData(db::TRecordBuffer buffer, void* data) override;
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
    size_t GetRecordSize() override;
    void InternalAddRecord(db::TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalFirst() override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalInitRecord(db::TRecordBuffer buffer) override;
    void InternalLast() override;
    void InternalPost() override;
    void InternalSetToRecord(db::TRecordBuffer buffer) override;
    void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) override;
    void SetBookmarkData(db::TRecordBuffer buffer, const void* data) override;
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
    void InternalClose() override;
    void InternalHandleException() override;
    void InternalOpen() override;
    bool IsCursorOpen() override;

    std::unique_ptr<QorLXClasses::TQorList> RecordList;
    int CurrentIndex = -1;

private:
    friend int CompareRecordsBySort(void* item1, void* item2);
    int CompareRecordKey(TRecordHandle handle, const std::vector<db::TField*>& fields, const rtl::Variant& key,
                         db::TLocateOptions options);
    // The fields of Sort and of the last key-field names, parsed once: the
    // field list cannot change while the dataset is open.
    const std::vector<db::TField*>& SortFields();
    const std::vector<db::TField*>& KeyFields(std::string_view names);
    void ForgetFieldLists();
    // The binary-search path of FindRecordIndex: the first record of the
    // view whose key matches KeyValues under Options, or -1.
    int FindInSortedView(const rtl::Variant& keyValues, db::TLocateOptions options);
    // Sorts List on one field through entries that carry each record's key,
    // when every record's value is an integer or a lent wide text with a sort
    // key; false (List untouched) otherwise. Sorting the view leaves its keys
    // beside it.
    bool SortByKeys(QorLXClasses::TQorList& list, int fieldIndex);
    // Fetches the records a few places after Items[I] (see PrefetchRecords).
    void PrefetchAhead(void* const* items, size_t count, size_t i);

    // The sort key of every view slot, kept beside the view while the one
    // sort field holds an integer in every record, or wide text that the
    // storage lends: a search then reads one array instead of each probed
    // record. Built by the first search after the view changed; any post,
    // delete or rebuild forgets it.
    enum class ViewKeys : uint8_t { Stale, Integers, Texts, Unusable };
    void ForgetViewKeys() { viewKeysState_ = ViewKeys::Stale; }
    ViewKeys CurrentViewKeys();

    std::string sort_;
    std::vector<db::TField*> sortFields_;
    bool sortFieldsKnown_ = false;
    std::string keyNames_;
    std::vector<db::TField*> keyFields_;
    bool keyFieldsKnown_ = false;
    ViewKeys viewKeysState_ = ViewKeys::Stale;
    std::vector<int64_t> viewKeys_;
    std::vector<rtl::WideStringView> viewTexts_;   // into the stored values
    // With texts: the first eight bytes of each text's sort key, high byte
    // first (zero-padded), when the comparison has sort keys; empty otherwise.
    std::vector<uint64_t> viewTextPrefixes_;
    std::string searchKey_;                         // the last searched text's sort key, kept for its storage
    std::string resultNames_;                       // Lookup's last result fields
    std::vector<db::TField*> resultFields_;
    bool resultFieldsKnown_ = false;
};

} // namespace QorLXDataSet
