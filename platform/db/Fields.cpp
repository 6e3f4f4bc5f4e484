// Field definitions and fields: creation from definitions, the value
// accessors and the checks made before a value is written.
#include "DB.h"

namespace db {

using rtl::Variant;
using rtl::WideString;
using rtl::WideStringView;

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    auto def = std::make_unique<TFieldDef>();
    def->Name = std::move(name);
    def->DataType = type;
    def->Size = size;
    def->Required = required;
    def->FieldNo = Count() + 1;
    defs_.push_back(std::move(def));
    return *defs_.back();
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
    for (const auto& def : defs_)
        if (SameFieldName(def->Name, name)) return def.get();
    return nullptr;
}

void TFieldDefs::Clear() {
    dataSet_.CheckInactive();
    defs_.clear();
}

TField* TFieldDef::CreateField(TDataSet& dataSet) const {
    // Fields change only while closed, so an open dataset may keep pointers to them.
    dataSet.CheckInactive();
    TFieldClass fieldClass = dataSet.GetFieldClass(DataType);
    if (!fieldClass) DatabaseErrorFmt(u"Field '%s' is of an unknown type", {rtl::AnsiToWide(Name)}, &dataSet);
    if (dataSet.FindField(Name)) DatabaseErrorFmt(u"Duplicate field name '%s'", {rtl::AnsiToWide(Name)}, &dataSet);
    std::unique_ptr<TField> field = fieldClass();
    field->name_ = Name;
    field->type_ = DataType;
    field->size_ = Size;
    field->fieldNo_ = FieldNo;
    field->Required = Required;
    field->DisplayWidth = field->DefaultDisplayWidth();
    return dataSet.AddField(std::move(field));
}

bool TField::GetData(void* buffer) const {
    if (!dataSet_) return false;
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
    if (ReadOnly) DatabaseErrorFmt(u"Field '%s' cannot be modified", {rtl::AnsiToWide(DisplayName())}, dataSet_);
    TDataSetState state = dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        DatabaseError(u"Dataset not in edit or insert mode", dataSet_);
    dataSet_->SetFieldData(this, buffer);
    if (OnChange) OnChange(*this);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::SetValue(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) Clear();
    else WriteNative(value);
}

void TField::Clear() { SetData(nullptr); }

WideString TField::AsWideString() const {
    Variant v = Value();
    return v.IsNull() ? WideString() : v.AsWideString();
}

void TField::SetAsWideString(WideStringView value) {
    // Empty text clears a field that does not hold text.
    if (value.empty() && !IsText()) Clear();
    else SetValue(Variant(value));
}

std::string TField::AsString() const {
    Variant v = Value();
    return v.IsNull() ? std::string() : v.AsString();
}

void TField::SetAsString(std::string_view value) {
    if (value.empty() && !IsText()) Clear();
    else SetValue(Variant(value));
}

int32_t TField::AsInteger() const {
    Variant v = Value();
    return v.IsNull() ? 0 : v.AsInteger();
}

int64_t TField::AsLargeInt() const {
    Variant v = Value();
    return v.IsNull() ? 0 : v.AsInt64();
}

double TField::AsFloat() const {
    Variant v = Value();
    return v.IsNull() ? 0 : v.AsDouble();
}

rtl::Currency TField::AsCurrency() const {
    Variant v = Value();
    return v.IsNull() ? rtl::Currency{} : v.AsCurrency();
}

bool TField::AsBoolean() const {
    Variant v = Value();
    return v.IsNull() ? false : v.AsBoolean();
}

rtl::TDateTime TField::AsDateTime() const {
    Variant v = Value();
    return v.IsNull() ? rtl::TDateTime{} : v.AsDateTime();
}

int64_t CheckFieldRange(const TField& field, const Variant& value, int64_t min, int64_t max) {
    int64_t n = value.AsInt64();
    if (n < min || n > max) {
        throw rtl::ERangeError(u"%d is not a valid value for field '%s'. The allowed range is %d to %d",
                               {n, rtl::AnsiToWide(field.DisplayName()), min, max});
    }
    return n;
}

Variant TQorStringField::ReadNative() const {
    std::string text;
    if (!GetData(&text)) return Variant::Null();
    return Variant(rtl::AnsiToWide(text));
}

} // namespace db
