// The form-description model: value constructors, lookups, comparisons.
#include "FormDesc.h"
#include "StrUtils.h"

#include <cstring>

namespace rtl {

const char* FormValueKindName(FormValueKind kind) noexcept {
    switch (kind) {
    case FormValueKind::Null: return "Null";
    case FormValueKind::List: return "List";
    case FormValueKind::Integer: return "Integer";
    case FormValueKind::Extended: return "Extended";
    case FormValueKind::String: return "String";
    case FormValueKind::Ident: return "Ident";
    case FormValueKind::Boolean: return "Boolean";
    case FormValueKind::Binary: return "Binary";
    case FormValueKind::Set: return "Set";
    case FormValueKind::Nil: return "Nil";
    case FormValueKind::Collection: return "Collection";
    case FormValueKind::Single: return "Single";
    case FormValueKind::Currency: return "Currency";
    case FormValueKind::Date: return "Date";
    }
    return "?";
}

namespace {
FormValue Of(FormValueKind kind) {
    FormValue v;
    v.Kind = kind;
    return v;
}

} // namespace

FormValue FormValue::Null() { return Of(FormValueKind::Null); }

FormValue FormValue::Nil() { return Of(FormValueKind::Nil); }

FormValue FormValue::Boolean(bool value) {
    FormValue v = Of(FormValueKind::Boolean);
    v.Bool = value;
    return v;
}

FormValue FormValue::Integer(int64_t value) {
    FormValue v = Of(FormValueKind::Integer);
    v.Int = value;
    return v;
}

FormValue FormValue::String(WideString value) {
    FormValue v = Of(FormValueKind::String);
    v.Str = std::move(value);
    return v;
}

FormValue FormValue::Identifier(std::string value) {
    FormValue v = Of(FormValueKind::Ident);
    v.Ident = std::move(value);
    return v;
}

FormValue FormValue::SetOf(std::vector<std::string> elements) {
    FormValue v = Of(FormValueKind::Set);
    v.Set = std::move(elements);
    return v;
}

FormValue FormValue::BinaryOf(std::vector<uint8_t> bytes) {
    FormValue v = Of(FormValueKind::Binary);
    v.Bytes = std::move(bytes);
    return v;
}

FormValue FormValue::ListOf(std::vector<FormValue> items) {
    FormValue v = Of(FormValueKind::List);
    v.List = std::move(items);
    return v;
}

FormValue FormValue::CollectionOf(std::vector<FormCollectionItem> items) {
    FormValue v = Of(FormValueKind::Collection);
    v.Items = std::move(items);
    return v;
}

FormValue FormValue::FromExtended(const Extended80& bits) {
    FormValue v = Of(FormValueKind::Extended);
    v.Ext = bits;
    return v;
}

FormValue FormValue::FromDouble(double value) { return FromExtended(DoubleToExtended(value)); }

FormValue FormValue::FromSingle(float value) {
    FormValue v = Of(FormValueKind::Single);
    std::memcpy(&v.SingleBits, &value, 4);
    return v;
}

FormValue FormValue::CurrencyUnits(int64_t tenThousandths) {
    FormValue v = Of(FormValueKind::Currency);
    v.Int = tenThousandths;
    return v;
}

FormValue FormValue::DateOf(double days) {
    FormValue v = Of(FormValueKind::Date);
    std::memcpy(&v.DateBits, &days, 8);
    return v;
}

double FormValue::AsDouble() const {
    switch (Kind) {
    case FormValueKind::Integer: return static_cast<double>(Int);
    case FormValueKind::Currency: return static_cast<double>(Int) / 10000.0;
    case FormValueKind::Extended: return ExtendedToDouble(Ext);
    case FormValueKind::Single: {
        float f;
        std::memcpy(&f, &SingleBits, 4);
        return f;
    }
    case FormValueKind::Date: {
        double d;
        std::memcpy(&d, &DateBits, 8);
        return d;
    }
    default:
        throw EConvertError(W(std::string("a form value of kind ") + FormValueKindName(Kind) + " is not a number"));
    }
}

// Written out: clang 14 crashes on a defaulted comparison of this recursive type.
bool FormValue::operator==(const FormValue& o) const {
    return Kind == o.Kind && Bool == o.Bool && Int == o.Int && Ext == o.Ext && SingleBits == o.SingleBits &&
           DateBits == o.DateBits && Str == o.Str && Ident == o.Ident && Set == o.Set && Bytes == o.Bytes &&
           List == o.List && Items == o.Items;
}

const FormProperty* FormComponent::FindProperty(std::string_view name) const {
    for (const auto& p : Properties)
        if (SameTextAscii(p.Name, name)) return &p;
    return nullptr;
}

const FormComponent* FormComponent::FindChild(std::string_view name) const {
    for (const auto& c : Children)
        if (SameTextAscii(c.Name, name)) return &c;
    return nullptr;
}

EParserError::EParserError(std::string reason, int line, int column)
    : EFormatError(W(reason + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")")),
      reason_(std::move(reason)), line_(line), column_(column) {}

bool IsFormBinary(std::span<const uint8_t> data) noexcept {
    return data.size() >= 4 && std::memcmp(data.data(), "TPF0", 4) == 0;
}

std::vector<uint8_t> FormTextToBinary(std::string_view text) { return WriteFormBinary(ParseFormText(text)); }

std::string FormBinaryToText(std::span<const uint8_t> data) { return WriteFormText(ReadFormBinary(data)); }

} // namespace rtl
