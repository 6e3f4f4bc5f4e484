// TDataSet: the window of record buffers, navigation, editing, bookmarks and
// events over a descendant's record-buffer protocol.
#include <algorithm>
#include "DB.h"
#include "rtl/StrUtils.h"

namespace db {

using rtl::Variant;
using rtl::WideString;
using rtl::WideStringView;

namespace {

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

TApplicationExceptionHandler g_applicationExceptionHandler = nullptr;

std::string_view TrimmedName(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

} // namespace

// --- errors and helpers --------------------------------------------------------

void DatabaseError(WideStringView message, const TDataSet* dataSet) {
    if (dataSet && !dataSet->Name.empty()) throw rtl::EDatabaseError(rtl::AnsiToWide(dataSet->Name) + u": " + WideString(message));
    throw rtl::EDatabaseError(WideString(message));
}

void DatabaseErrorFmt(WideStringView format, std::initializer_list<rtl::FormatArg> args, const TDataSet* dataSet) {
    DatabaseError(rtl::Format(format, args), dataSet);
}

bool SameFieldName(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    bool ascii = true;
    if (a.size() == b.size()) {
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            if (lower(x) != lower(y)) return false;
        }
        if (ascii) return true;
    } else {
        for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) return false;
    }
    return rtl::WideCompareText(rtl::AnsiToWide(a), rtl::AnsiToWide(b)) == 0;
}

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) { g_applicationExceptionHandler = handler; }

void HandleApplicationException(std::exception_ptr error) {
    if (g_applicationExceptionHandler) g_applicationExceptionHandler(error);
}

// --- construction --------------------------------------------------------------

TDataSet::TDataSet() : fieldDefs_(*this) {}

// The descendant that implements the protocol is gone by now, so nothing of
// it can be called here: descendants close in their own destructors.
TDataSet::~TDataSet() = default;

TFieldClass TDataSet::GetFieldClass(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar: return &MakeField<TStringField>;
        case TFieldType::ftGuid: return &MakeField<TGuidField>;
        case TFieldType::ftWideString: return &MakeField<TWideStringField>;
        case TFieldType::ftSmallint: return &MakeField<TSmallintField>;
        case TFieldType::ftInteger: return &MakeField<TIntegerField>;
        case TFieldType::ftWord: return &MakeField<TWordField>;
        case TFieldType::ftAutoInc: return &MakeField<TAutoIncField>;
        case TFieldType::ftLargeint: return &MakeField<TLargeintField>;
        case TFieldType::ftBoolean: return &MakeField<TBooleanField>;
        case TFieldType::ftFloat: return &MakeField<TFloatField>;
        case TFieldType::ftCurrency: return &MakeField<TCurrencyField>;
        case TFieldType::ftBCD: return &MakeField<TBCDField>;
        case TFieldType::ftDate: return &MakeField<TDateField>;
        case TFieldType::ftTime: return &MakeField<TTimeField>;
        case TFieldType::ftDateTime: return &MakeField<TDateTimeField>;
        case TFieldType::ftVariant: return &MakeField<TVariantField>;
        case TFieldType::ftInterface: return &MakeField<TInterfaceField>;
        case TFieldType::ftIDispatch: return &MakeField<TIDispatchField>;
        default: return nullptr;
    }
}

// --- opening and closing ------------------------------------------------------

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        DoBeforeOpen();
        try {
            OpenCursor();
            SetState(TDataSetState::dsBrowse);
            ClearBuffers();
            InternalFirst();
            GetNextRecords();
            bof_ = true;
            eof_ = recordCount_ == 0;
        } catch (...) {
            state_ = TDataSetState::dsInactive;
            CloseCursor();
            throw;
        }
        DoAfterOpen();
        DoAfterScroll();
    } else {
        DoBeforeClose();
        SetState(TDataSetState::dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    defaultFields_ = fields_.empty();
    InternalOpen();
    AllocateBuffers();
}

void TDataSet::CloseCursor() noexcept {
    FreeBuffers();
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = eof_ = true;
    try {
        InternalClose();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TDataSet::AllocateBuffers() {
    if (!buffers_.empty()) return;
    try {
        for (int i = 0; i <= bufferCount_; ++i) buffers_.push_back(AllocRecordBuffer());
    } catch (...) {
        FreeBuffers();
        throw;
    }
}

void TDataSet::FreeBuffers() noexcept {
    for (TRecordBuffer& b : buffers_) {
        try {
            FreeRecordBuffer(b);
        } catch (...) {
        }
    }
    buffers_.clear();
}

void TDataSet::SetBufferCount(int value) {
    CheckInactive();
    bufferCount_ = value < 1 ? 1 : value;
}

void TDataSet::SetState(TDataSetState value) {
    if (state_ == value) return;
    state_ = value;
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
    TDataSetState old = state_;
    state_ = value;
    return old;
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(u"Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(u"Cannot perform this operation on an open dataset", this);
}

// --- fields ----------------------------------------------------------------------

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
    field->dataSet_ = this;
    field->index_ = static_cast<int>(fields_.size());
    fields_.push_back(std::move(field));
    return fields_.back().get();
}

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_[i].CreateField(*this);
}

void TDataSet::DestroyFields() { fields_.clear(); }

void TDataSet::BindFields(bool binding) {
    for (auto& field : fields_) {
        if (!binding) {
            field->fieldNo_ = 0;
            continue;
        }
        const TFieldDef* def = fieldDefs_.Find(field->name_);
        if (!def) DatabaseErrorFmt(u"Field '%s' not found", {rtl::AnsiToWide(field->name_)}, this);
        field->fieldNo_ = def->FieldNo;
    }
}

TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& field : fields_)
        if (SameFieldName(field->name_, name)) return field.get();
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (!field) DatabaseErrorFmt(u"Field '%s' not found", {rtl::AnsiToWide(name)}, this);
    return field;
}

TField* TDataSet::FieldByNumber(int fieldNo) const {
    for (const auto& field : fields_)
        if (field->fieldNo_ == fieldNo) return field.get();
    return nullptr;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const {
    size_t pos = 0;
    while (pos < fieldNames.size()) {
        size_t end = fieldNames.find(';', pos);
        if (end == std::string_view::npos) end = fieldNames.size();
        list.push_back(FieldByName(TrimmedName(fieldNames.substr(pos, end - pos))));
        pos = end + 1;
    }
}

void TDataSet::CheckRequiredFields() {
    for (const auto& field : fields_) {
        if (field->Required && !field->ReadOnly && field->IsNull())
            DatabaseErrorFmt(u"Field '%s' must have a value", {rtl::AnsiToWide(field->DisplayName())}, this);
    }
}

bool TDataSet::GetFieldData(TField*, void*) { return false; }
bool TDataSet::GetFieldData(int fieldNo, void* buffer) { return GetFieldData(FieldByNumber(fieldNo), buffer); }
bool TDataSet::GetFieldData(TField* field, void* buffer, bool) { return GetFieldData(field, buffer); }
void TDataSet::SetFieldData(TField*, const void*) {}
void TDataSet::SetFieldData(TField* field, const void* buffer, bool) { SetFieldData(field, buffer); }

// --- events and observers -----------------------------------------------------

void TDataSet::DoBeforeScroll() {
    if (state_ != TDataSetState::dsFilter) FireEvent(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
    if (state_ != TDataSetState::dsFilter) FireEvent(AfterScroll);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    if (event == TDataEvent::deFieldChange && IsEditing(state_)) modified_ = true;
    Notify(event, info);
}

void TDataSet::Notify(TDataEvent event, intptr_t info) {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    if (observers_.empty()) return;
    // A copy: an observer may remove itself.
    auto observers = observers_;
    for (auto& entry : observers) entry.second(event, info);
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        Notify(TDataEvent::deDataSetChange, 0);
    }
}

int TDataSet::AddObserver(TDataObserver observer) {
    observers_.push_back({nextObserverId_, std::move(observer)});
    return nextObserverId_++;
}

void TDataSet::RemoveObserver(int id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](const auto& e) { return e.first == id; }),
                     observers_.end());
}

void TDataSet::InternalHandleException() { HandleApplicationException(std::current_exception()); }

// --- the buffer window --------------------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const {
    if (!Active() || buffers_.empty()) return nullptr;
    return buffers_[static_cast<size_t>(activeRecord_)];
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = eof_ = true;
    // The empty window still shows a record buffer: make it read as all Null.
    if (!buffers_.empty()) InternalInitRecord(buffers_[0]);
}

void TDataSet::ActivateBuffers() {
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = eof_ = false;
}

void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(buffer); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    AllocateBuffers();
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
    if (GetRecord(spare, TGetMode::gmNext, true) != TGetResult::grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // The window is full: the first record falls out, the spare becomes the last.
        if (recordCount_ == 1) std::swap(buffers_[0], buffers_[1]);
        else std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + recordCount_ + 1);
        if (activeRecord_ > 0) --activeRecord_;
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    AllocateBuffers();
    if (recordCount_ > 0) SetCurrentRecord(0);
    TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
    if (GetRecord(spare, TGetMode::gmPrior, true) != TGetResult::grOK) {
        CursorPosChanged();
        return false;
    }
    std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
    } else if (activeRecord_ < recordCount_ - 1) {
        ++activeRecord_;   // the last record fell out of the window
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
    return n;
}

void TDataSet::Resync(TResyncMode mode) {
    AllocateBuffers();
    TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError(u"Record not found", this);
    } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
               GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
               GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
        ClearBuffers();
        DataEvent(TDataEvent::deDataSetChange, 0);
        return;
    }
    int before = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    std::swap(buffers_[0], buffers_[static_cast<size_t>(recordCount_)]);
    ActivateBuffers();
    try {
        while (before > 0 && GetPriorRecord()) --before;
        GetNextRecords();
        GetPriorRecords();
        // Filling the window left the cursor on its last record; a later
        // Resync reads "the current record" from the cursor, so put it back.
        UpdateCursorPos();
    } catch (...) {
        DataEvent(TDataEvent::deDataSetChange, 0);
        throw;
    }
    DataEvent(TDataEvent::deDataSetChange, 0);
}

// --- navigation -----------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        DataEvent(TDataEvent::deDataSetChange, 0);
        throw;
    }
    bof_ = true;
    eof_ = recordCount_ == 0;
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        DataEvent(TDataEvent::deDataSetChange, 0);
        throw;
    }
    activeRecord_ = recordCount_ > 0 ? recordCount_ - 1 : 0;
    eof_ = true;
    bof_ = recordCount_ == 0;
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = eof_ = false;
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else if (GetNextRecord()) {
                    activeRecord_ = recordCount_ - 1;
                } else {
                    eof_ = true;
                    break;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else if (GetPriorRecord()) {
                    activeRecord_ = 0;
                } else {
                    bof_ = true;
                    break;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            DataEvent(TDataEvent::deDataSetChange, 0);
            throw;
        }
        DataEvent(TDataEvent::deDataSetScroll, moved);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::SetRecNo(int) {}

// --- editing --------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    if (IsEditing(state_)) {
        UpdateRecord();
        if (modified_) Post();
        else Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditing(state_)) DatabaseError(u"Dataset not in edit or insert mode", this);
    DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(u"Cannot modify a read-only dataset", this);
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(TDataSetState::dsBrowse);
        Resync({});
        throw;
    }
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    TBookmark oldCurrent = Bookmark();
    AllocateBuffers();
    // A fresh buffer takes the active position; a full window drops its last record.
    std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    TRecordBuffer buffer = buffers_[static_cast<size_t>(activeRecord_)];
    InitRecord(buffer);
    if (recordCount_ == 0) SetBookmarkFlag(buffer, bfBOF);
    else if (!oldCurrent.empty()) SetBookmarkData(buffer, oldCurrent.data());
    if (recordCount_ < bufferCount_) ++recordCount_;
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    AllocateBuffers();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = false;
    eof_ = true;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Edit() {
    if (IsEditing(state_)) return;
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(u"Cannot modify a read-only dataset", this);
    DoBeforeEdit();
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::Post() {
    UpdateRecord();
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforePost();
    // The descendant posts at the cursor: put it on the record being edited.
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalPost, OnPostError);
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (!IsEditing(state_)) return;
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(u"Cannot perform this operation on an empty dataset", this);
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    SetState(TDataSetState::dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            (this->*operation)();
            return;
        } catch (const rtl::EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            if (errorEvent) errorEvent(*this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) throw rtl::EAbort(u"Operation aborted");
        }
    }
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        try {
            Resync({});
        } catch (...) {
            // The refresh's own error is the one to report.
        }
        throw;
    }
    Resync({});
}

// --- bookmarks ------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
    return (state_ == TDataSetState::dsBrowse || IsEditing(state_)) && recordCount_ > 0 &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::Bookmark() {
    TBookmark bookmark;
    if (BookmarkAvailable()) {
        bookmark.resize(static_cast<size_t>(BookmarkSize));
        GetBookmarkData(ActiveBuffer(), bookmark.data());
    }
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    if (bookmark.size() != static_cast<size_t>(BookmarkSize)) DatabaseError(u"Record not found", this);
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) {
    DatabaseError(u"Capability not supported", this);
}

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
    DatabaseError(u"Capability not supported", this);
}

} // namespace db
