// The dataset base class (TDataSet), field definitions and field classes.
//
// A descendant stores the records and implements the record-buffer protocol
// (the protected virtual operations below); TDataSet keeps a window of
// BufferCount record buffers around the cursor and implements navigation,
// editing, bookmarks, events and the field list on top of it.
//
// Record buffers are allocated by the descendant (AllocRecordBuffer). Field
// values travel between a field and its dataset as native C++ values, one
// type per field type ("the native buffer" of GetFieldData/SetFieldData):
//   ftString, ftFixedChar, ftGuid   std::string (ANSI code page)
//   ftWideString                    rtl::WideString
//   ftSmallint int16_t, ftWord uint16_t, ftInteger and ftAutoInc int32_t,
//   ftLargeint int64_t, ftBoolean uint16_t (0 or 1),
//   ftFloat and ftCurrency double, ftBCD rtl::Currency,
//   ftDate, ftTime, ftDateTime double (days since 30 December 1899),
//   ftInterface, ftIDispatch rtl::IInterfacePtr, ftVariant rtl::Variant.
//
// Errors are EDatabaseError; the platform's own texts are prefixed with
// "<Name>: " when the dataset has a name:
//   "Cannot perform this operation on a closed dataset"
//   "Cannot perform this operation on an open dataset"
//   "Cannot perform this operation on an empty dataset"
//   "Dataset not in edit or insert mode"
//   "Cannot modify a read-only dataset"
//   "Field '%s' not found"
//   "Field '%s' cannot be modified"        (a read-only field)
//   "Field '%s' must have a value"         (a required field left null)
//   "Field '%s' is of an unknown type"
//   "Record not found"                     (an exact Resync that finds nothing)
//   "Capability not supported"             (Locate/Lookup of a dataset without them)
//   "%d is not a valid value for field '%s'. The allowed range is %d to %d" (ERangeError)
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "DBTypes.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variant.h"

namespace db {

class TDataSet;
class TField;

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const rtl::EDatabaseError&, TDataAction&)>;
using TFieldNotifyEvent = std::function<void(TField&)>;
using TDataObserver = std::function<void(TDataEvent event, intptr_t info)>;

// Raise EDatabaseError; with a named dataset the text begins "<Name>: ".
[[noreturn]] void DatabaseError(rtl::WideStringView message, const TDataSet* dataSet = nullptr);
[[noreturn]] void DatabaseErrorFmt(rtl::WideStringView format, std::initializer_list<rtl::FormatArg> args,
                                   const TDataSet* dataSet = nullptr);

// Field names compare case-insensitively.
bool SameFieldName(std::string_view a, std::string_view b);

// Whether two handlers run the same code: both unset, the same plain
// function, or function objects of the same type (one lambda expression).
template <typename Sig>
bool SameHandlerCode(const std::function<Sig>& a, const std::function<Sig>& b) {
    if (!a || !b) return !a && !b;
    if (a.target_type() != b.target_type()) return false;
    using Fn = std::add_pointer_t<Sig>;
    if (const Fn* fa = a.template target<Fn>()) return *fa == *b.template target<Fn>();
    return true;
}

// The application's handler for an exception a component cannot report
// itself; installed by the program start. Without one the exception is dropped.
using TApplicationExceptionHandler = void (*)(std::exception_ptr);
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void HandleApplicationException(std::exception_ptr error);

using TFieldClass = std::unique_ptr<TField> (*)();
template <typename T>
std::unique_ptr<TField> MakeField() {
    return std::make_unique<T>();
}

class TFieldDef {
public:
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0;   // 1-based position among the definitions

    // A field of the dataset's class for DataType, added to its fields.
    TField* CreateField(TDataSet& dataSet) const;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet& dataSet) : dataSet_(dataSet) {}
    TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(defs_.size()); }
    TFieldDef& operator[](int index) const { return *defs_.at(static_cast<size_t>(index)); }
    const TFieldDef* Find(std::string_view name) const;
    void Clear();

private:
    TDataSet& dataSet_;
    std::vector<std::unique_ptr<TFieldDef>> defs_;
};

class TField {
public:
    virtual ~TField() = default;
    virtual const char* ClassName() const { return "TField"; }

    TDataSet* DataSet() const { return dataSet_; }
    const std::string& FieldName() const { return name_; }
    const std::string& DisplayName() const { return name_; }
    int FieldNo() const { return fieldNo_; }
    // Position in the dataset's field list.
    int Index() const { return index_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }

    bool Required = false;
    bool ReadOnly = false;
    int DisplayWidth = 10;
    bool Visible = true;
    TFieldNotifyEvent OnChange;

    bool IsNull() const;
    // Null when the field has no value.
    rtl::Variant Value() const { return ReadNative(); }
    // Null or Empty clears the field.
    void SetValue(const rtl::Variant& value);
    void Clear();

    // The As... readers give 0, empty text or False for a null field.
    virtual rtl::WideString AsWideString() const;
    virtual void SetAsWideString(rtl::WideStringView value);
    std::string AsString() const;
    void SetAsString(std::string_view value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetValue(rtl::Variant(value)); }
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t value) { SetValue(rtl::Variant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(rtl::Variant(value)); }
    rtl::Currency AsCurrency() const;
    void SetAsCurrency(rtl::Currency value) { SetValue(rtl::Variant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(rtl::Variant(value)); }
    rtl::TDateTime AsDateTime() const;
    void SetAsDateTime(rtl::TDateTime value) { SetValue(rtl::Variant(value)); }

protected:
    TField() = default;
    // The native value; false when the field is null. Buffer may be null.
    bool GetData(void* buffer) const;
    // Writes the native value (null clears) after the read-only and state checks.
    void SetData(const void* buffer);
    virtual rtl::Variant ReadNative() const = 0;
    virtual void WriteNative(const rtl::Variant& value) = 0;
    virtual bool IsText() const { return false; }
    virtual int DefaultDisplayWidth() const { return 10; }

private:
    friend class TFieldDef;
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
    std::string name_;
    TFieldType type_ = TFieldType::ftUnknown;
    int size_ = 0;
    int fieldNo_ = 0;
    int index_ = -1;
};

// A field whose native value is T; Conv turns a variant into T.
template <typename T, typename Derived>
class TTypedField : public TField {
protected:
    rtl::Variant ReadNative() const override {
        T value{};
        if (!GetData(&value)) return rtl::Variant::Null();
        return Derived::ToVariant(value);
    }
    void WriteNative(const rtl::Variant& value) override {
        T native = Derived::FromVariant(*this, value);
        SetData(&native);
    }
};

class TStringField : public TTypedField<std::string, TStringField> {
public:
    const char* ClassName() const override { return "TStringField"; }
    static rtl::Variant ToVariant(const std::string& v) { return rtl::Variant(v); }
    static std::string FromVariant(const TField&, const rtl::Variant& v) { return v.AsString(); }

protected:
    bool IsText() const override { return true; }
    int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};
class TGuidField : public TStringField {
public:
    const char* ClassName() const override { return "TGuidField"; }
};
class TWideStringField : public TTypedField<rtl::WideString, TWideStringField> {
public:
    const char* ClassName() const override { return "TWideStringField"; }
    static rtl::Variant ToVariant(const rtl::WideString& v) { return rtl::Variant(v); }
    static rtl::WideString FromVariant(const TField&, const rtl::Variant& v) { return v.AsWideString(); }
    // The native text itself, without the round trip through a variant.
    rtl::WideString AsWideString() const override {
        rtl::WideString value;
        if (!GetData(&value)) value.clear();
        return value;
    }

protected:
    bool IsText() const override { return true; }
    int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};

// Integer fields check their range: ERangeError
// "%d is not a valid value for field '%s'. The allowed range is %d to %d".
int64_t CheckFieldRange(const TField& field, const rtl::Variant& value, int64_t min, int64_t max);

class TSmallintField : public TTypedField<int16_t, TSmallintField> {
public:
    const char* ClassName() const override { return "TSmallintField"; }
    static rtl::Variant ToVariant(int16_t v) { return rtl::Variant(v); }
    static int16_t FromVariant(const TField& f, const rtl::Variant& v) { return static_cast<int16_t>(CheckFieldRange(f, v, INT16_MIN, INT16_MAX)); }
};
class TWordField : public TTypedField<uint16_t, TWordField> {
public:
    const char* ClassName() const override { return "TWordField"; }
    static rtl::Variant ToVariant(uint16_t v) { return rtl::Variant(v); }
    static uint16_t FromVariant(const TField& f, const rtl::Variant& v) { return static_cast<uint16_t>(CheckFieldRange(f, v, 0, UINT16_MAX)); }
};
class TIntegerField : public TTypedField<int32_t, TIntegerField> {
public:
    const char* ClassName() const override { return "TIntegerField"; }
    static rtl::Variant ToVariant(int32_t v) { return rtl::Variant(v); }
    static int32_t FromVariant(const TField& f, const rtl::Variant& v) { return static_cast<int32_t>(CheckFieldRange(f, v, INT32_MIN, INT32_MAX)); }
};
class TAutoIncField : public TIntegerField {
public:
    const char* ClassName() const override { return "TAutoIncField"; }
};
class TLargeintField : public TTypedField<int64_t, TLargeintField> {
public:
    const char* ClassName() const override { return "TLargeintField"; }
    static rtl::Variant ToVariant(int64_t v) { return rtl::Variant(v); }
    static int64_t FromVariant(const TField&, const rtl::Variant& v) { return v.AsInt64(); }
    int DefaultDisplayWidth() const override { return 15; }
};
class TBooleanField : public TTypedField<uint16_t, TBooleanField> {
public:
    const char* ClassName() const override { return "TBooleanField"; }
    static rtl::Variant ToVariant(uint16_t v) { return rtl::Variant(v != 0); }
    static uint16_t FromVariant(const TField&, const rtl::Variant& v) { return v.AsBoolean() ? 1 : 0; }
    int DefaultDisplayWidth() const override { return 5; }
};
class TFloatField : public TTypedField<double, TFloatField> {
public:
    const char* ClassName() const override { return "TFloatField"; }
    static rtl::Variant ToVariant(double v) { return rtl::Variant(v); }
    static double FromVariant(const TField&, const rtl::Variant& v) { return v.AsDouble(); }
};
class TCurrencyField : public TFloatField {
public:
    const char* ClassName() const override { return "TCurrencyField"; }
};
class TBCDField : public TTypedField<rtl::Currency, TBCDField> {
public:
    const char* ClassName() const override { return "TBCDField"; }
    static rtl::Variant ToVariant(rtl::Currency v) { return rtl::Variant(v); }
    static rtl::Currency FromVariant(const TField&, const rtl::Variant& v) { return v.AsCurrency(); }
};
class TDateTimeField : public TTypedField<double, TDateTimeField> {
public:
    const char* ClassName() const override { return "TDateTimeField"; }
    static rtl::Variant ToVariant(double v) { return rtl::Variant(rtl::TDateTime{v}); }
    static double FromVariant(const TField&, const rtl::Variant& v) { return v.AsDateTime().Value; }
    int DefaultDisplayWidth() const override { return 18; }
};
class TDateField : public TDateTimeField {
public:
    const char* ClassName() const override { return "TDateField"; }
};
class TTimeField : public TDateTimeField {
public:
    const char* ClassName() const override { return "TTimeField"; }
};
class TInterfaceField : public TTypedField<rtl::IInterfacePtr, TInterfaceField> {
public:
    const char* ClassName() const override { return "TInterfaceField"; }
    static rtl::Variant ToVariant(const rtl::IInterfacePtr& v) { return rtl::Variant::FromUnknown(v); }
    static rtl::IInterfacePtr FromVariant(const TField&, const rtl::Variant& v) { return v.AsInterface(); }
};
class TIDispatchField : public TTypedField<rtl::IInterfacePtr, TIDispatchField> {
public:
    const char* ClassName() const override { return "TIDispatchField"; }
    static rtl::Variant ToVariant(const rtl::IInterfacePtr& v) { return rtl::Variant::FromDispatch(v); }
    static rtl::IInterfacePtr FromVariant(const TField&, const rtl::Variant& v) { return v.AsInterface(); }
};
class TVariantField : public TTypedField<rtl::Variant, TVariantField> {
public:
    const char* ClassName() const override { return "TVariantField"; }
    static rtl::Variant ToVariant(const rtl::Variant& v) { return v; }
    static rtl::Variant FromVariant(const TField&, const rtl::Variant& v) { return v; }
};

// The Unicode control pack's field classes: text travels as wide text.
class TQorStringField : public TStringField {
public:
    const char* ClassName() const override { return "TQorStringField"; }

protected:
    rtl::Variant ReadNative() const override;
};
class TQorWideStringField : public TWideStringField {
public:
    const char* ClassName() const override { return "TQorWideStringField"; }
};
class TQorDateTimeField : public TDateTimeField {
public:
    const char* ClassName() const override { return "TQorDateTimeField"; }
};
class TQorDateField : public TDateField {
public:
    const char* ClassName() const override { return "TQorDateField"; }
};
class TQorTimeField : public TTimeField {
public:
    const char* ClassName() const override { return "TQorTimeField"; }
};

class TDataSet : public rtl::TObject {
public:
    TDataSet();
    // A concrete descendant must Close() in its own destructor: once the base
    // destructor runs, the protocol it implements can no longer be called.
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;

    void CheckActive() const;
    void CheckInactive() const;
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return bof_ && eof_; }
    int RecordCount() { return GetRecordCount(); }
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int value);
    int BufferCount() const { return bufferCount_; }

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const { return fields_.at(static_cast<size_t>(index)).get(); }
    TField* FindField(std::string_view name) const;
    TField* FieldByName(std::string_view name) const;
    TField* FieldByNumber(int fieldNo) const;
    // Names separated by ";", each trimmed and looked up with FieldByName.
    void GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const;
    // Whether the fields were created from the definitions when the dataset opened.
    bool DefaultFields() const { return defaultFields_; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);

    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    void Refresh();

    // Empty when no record is current.
    TBookmark Bookmark();
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    void GotoBookmark(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

    // While controls are disabled the observers hear nothing; enabling them
    // again sends one deDataSetChange when something happened meanwhile.
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    int AddObserver(TDataObserver observer);
    void RemoveObserver(int id);

    const rtl::WideString& Filter() const { return filterText_; }
    void SetFilter(const rtl::WideString& value) { SetFilterText(value); }
    virtual void SetFilterText(const rtl::WideString& value) { filterText_ = value; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value) { filtered_ = value; }
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent value) { onFilterRecord_ = std::move(value); }

    virtual bool Locate(std::string_view keyFields, const rtl::Variant& keyValues, TLocateOptions options);
    virtual rtl::Variant Lookup(std::string_view keyFields, const rtl::Variant& keyValues, std::string_view resultFields);

    // Field values through the active record buffer (see the native buffer types above).
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual bool GetFieldData(int fieldNo, void* buffer);
    virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer);
    virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

protected:
    // --- the record-buffer protocol ---------------------------------------
    virtual TFieldClass GetFieldClass(TFieldType type);
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual size_t GetRecordSize() = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalPost() { CheckRequiredFields(); }
    virtual void InternalDelete() = 0;
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalHandleException();
    virtual bool CanModify() { return true; }
    virtual void DataEvent(TDataEvent event, intptr_t info);

    virtual void DoBeforeOpen() { FireEvent(BeforeOpen); }
    virtual void DoAfterOpen() { FireEvent(AfterOpen); }
    virtual void DoBeforeClose() { FireEvent(BeforeClose); }
    virtual void DoAfterClose() { FireEvent(AfterClose); }
    virtual void DoBeforeInsert() { FireEvent(BeforeInsert); }
    virtual void DoAfterInsert() { FireEvent(AfterInsert); }
    virtual void DoBeforeEdit() { FireEvent(BeforeEdit); }
    virtual void DoAfterEdit() { FireEvent(AfterEdit); }
    virtual void DoBeforePost() { FireEvent(BeforePost); }
    virtual void DoAfterPost() { FireEvent(AfterPost); }
    virtual void DoBeforeCancel() { FireEvent(BeforeCancel); }
    virtual void DoAfterCancel() { FireEvent(AfterCancel); }
    virtual void DoBeforeDelete() { FireEvent(BeforeDelete); }
    virtual void DoAfterDelete() { FireEvent(AfterDelete); }
    // Not sent in the temporary filter state.
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoOnNewRecord() { FireEvent(OnNewRecord); }

    // --- helpers for descendants -----------------------------------------
    void CheckRequiredFields();
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    // The buffer of the current record; null while the dataset is closed.
    TRecordBuffer ActiveBuffer() const;
    void Resync(TResyncMode mode);
    void CursorPosChanged() { currentRecord_ = -1; }
    void UpdateCursorPos();
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value) { state_ = value; }
    // Only while closed; at least 1.
    void SetBufferCount(int value);

    int BookmarkSize = 0;

private:
    friend class TFieldDef;
    void FireEvent(const TDataSetNotifyEvent& event) { if (event) event(*this); }
    void SetState(TDataSetState value);
    void OpenCursor();
    void CloseCursor() noexcept;
    void AllocateBuffers();
    void FreeBuffers() noexcept;
    void ClearBuffers();
    void ActivateBuffers();
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void InitRecord(TRecordBuffer buffer);
    void BeginInsertAppend();
    void EndInsertAppend();
    bool BookmarkAvailable();
    void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
    TField* AddField(std::unique_ptr<TField> field);
    void Notify(TDataEvent event, intptr_t info);

    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    bool defaultFields_ = false;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    // The window: buffers_[0 .. recordCount_-1] hold records in view order,
    // buffers_[bufferCount_] is the spare one fetches go into.
    std::vector<TRecordBuffer> buffers_;
    int bufferCount_ = 1;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;   // window index of the record the cursor is on; -1 unknown
    int disableCount_ = 0;
    bool pendingChange_ = false;
    std::vector<std::pair<int, TDataObserver>> observers_;
    int nextObserverId_ = 1;
    rtl::WideString filterText_;
    TFilterOptions filterOptions_;
    bool filtered_ = false;
    TFilterRecordEvent onFilterRecord_;
};

} // namespace db
