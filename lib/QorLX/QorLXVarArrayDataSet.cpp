// Unit QorLXVarArrayDataSet: records as arrays of variants in row cells.
#include "QorLXVarArrayDataSet.h"

#include "rtl/SysUtils.h"

namespace QorLXVarArrayDataSet {

using QorLXDataSet::TRecordHandle;
using rtl::Variant;

void Initialize() {}
void Finalize() {}

namespace {

TRowCell* Cell(TRecordHandle handle) { return static_cast<TRowCell*>(handle); }

Variant& Element(TRecordHandle handle, int fieldIndex) {
    TVariantArray& values = Cell(handle)->Values;
    if (fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= values.size())
        throw rtl::EListError(u"List index out of bounds (%d)", {fieldIndex});
    return values[static_cast<size_t>(fieldIndex)];
}

} // namespace

TQorVarArrayDataSet::TQorVarArrayDataSet() : rows_(std::make_unique<TVarArrayList>()) {}

TQorVarArrayDataSet::~TQorVarArrayDataSet() {
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from a destructor; the rows go below.
    }
    FreeAllRows();
}

void TQorVarArrayDataSet::InternalClose() {
    TQorDataSet::InternalClose();
    FreeAllRows();
}

void TQorVarArrayDataSet::FreeAllRows() {
    for (int i = 0; i < rows_->Count(); ++i) delete rows_->Items(i);
    rows_->Clear();
}

TRecordHandle TQorVarArrayDataSet::NewRecord() {
    auto cell = std::make_unique<TRowCell>();
    cell->Values.resize(static_cast<size_t>(FieldCount()));
    rows_->Add(cell.get());
    return cell.release();
}

void TQorVarArrayDataSet::FreeRecord(TRecordHandle handle) {
    int index = rows_->IndexOf(handle);
    if (index < 0) throw rtl::EListError(u"List index out of bounds (%d)", {index});   // not a row of ours
    delete Cell(handle);
    rows_->Delete(index, 1);
}

void TQorVarArrayDataSet::GetRecordValue(TRecordHandle handle, int fieldIndex, Variant& value) {
    value = Element(handle, fieldIndex);
}

void TQorVarArrayDataSet::SetRecordValue(TRecordHandle handle, int fieldIndex, const Variant& value) {
    Element(handle, fieldIndex) = value;
}

void TQorVarArrayDataSet::TakeRecordValue(TRecordHandle handle, int fieldIndex, Variant&& value) {
    Element(handle, fieldIndex) = std::move(value);
}

const Variant* TQorVarArrayDataSet::PeekRecordValue(TRecordHandle handle, int fieldIndex) {
    return &Element(handle, fieldIndex);
}

// A record is its cell, the cell's array of values, each text's string
// object and that string's characters: one depth each.
void TQorVarArrayDataSet::PrefetchRecords(const TRecordHandle (&handles)[PrefetchDepths]) {
    static_assert(PrefetchDepths == 4);
    if (handles[0]) __builtin_prefetch(handles[0]);
    if (handles[1]) {
        const TVariantArray& values = Cell(handles[1])->Values;
        if (!values.empty()) {
            __builtin_prefetch(values.data());
            __builtin_prefetch(reinterpret_cast<const char*>(values.data() + values.size()) - 1);
        }
    }
    if (handles[2])
        for (const Variant& v : Cell(handles[2])->Values)
            if (const void* block = v.TextBlock()) __builtin_prefetch(block);
    if (handles[3])
        for (const Variant& v : Cell(handles[3])->Values)
            if (v.VarType() == rtl::varOleStr) __builtin_prefetch(v.WideText().data());
}

void TQorVarArrayDataSet::ReadRecordValues(TRecordHandle handle, Variant* values, int count) {
    const TVariantArray& stored = Cell(handle)->Values;
    for (int i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) >= stored.size()) throw rtl::EListError(u"List index out of bounds (%d)", {i});
        values[i] = stored[static_cast<size_t>(i)];
    }
}

void TQorVarArrayDataSet::FillRecordList(QorLXClasses::TQorList& list, TRecordHandle) { list.Assign(*rows_); }

} // namespace QorLXVarArrayDataSet
