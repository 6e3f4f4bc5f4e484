// Reading and writing defined properties against the description model.
#include "Filer.h"

#include "StrUtils.h"

namespace rtl {

namespace {
[[noreturn]] void Invalid() { throw EReadError(u"Invalid property value"); }
} // namespace

TReader::TReader(std::string_view name, const FormValue& value) : TFiler(nullptr), name_(name), value_(value) {}

void TReader::DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc&, bool) {
    if (found_ || !read || !SameTextAscii(name, name_)) return;
    found_ = true;
    read(*this);
    if (!consumed_ || !lists_.empty()) Invalid();
}

const FormValue& TReader::Next() const {
    if (lists_.empty()) {
        if (consumed_) Invalid();
        return value_;
    }
    const auto& [list, index] = lists_.back();
    if (index >= list->List.size()) Invalid();
    return list->List[index];
}

void TReader::Advance() {
    if (lists_.empty()) consumed_ = true;
    else ++lists_.back().second;
}

FormValueKind TReader::NextValue() const { return Next().Kind; }

void TReader::ReadListBegin() {
    const FormValue& v = Next();
    if (v.Kind != FormValueKind::List) Invalid();
    lists_.emplace_back(&v, 0);
}

bool TReader::EndOfList() const { return lists_.empty() || lists_.back().second >= lists_.back().first->List.size(); }

void TReader::ReadListEnd() {
    if (lists_.empty() || !EndOfList()) Invalid();
    lists_.pop_back();
    Advance();
}

WideString TReader::ReadString() {
    const FormValue& v = Next();
    if (v.Kind != FormValueKind::String) Invalid();
    Advance();
    return v.Str;
}

int64_t TReader::ReadInteger() {
    const FormValue& v = Next();
    if (v.Kind != FormValueKind::Integer) Invalid();
    Advance();
    return v.Int;
}

bool TReader::ReadBoolean() {
    const FormValue& v = Next();
    if (v.Kind != FormValueKind::Boolean) Invalid();
    Advance();
    return v.Bool;
}

void TWriter::DefineProperty(std::string_view name, const TReaderProc&, const TWriterProc& write, bool hasData) {
    if (!hasData || !write) return;
    open_.clear();
    result_.reset();
    write(*this);
    if (!result_ || !open_.empty()) throw EWriteError(W("Defined property " + std::string(name) + " wrote no complete value"));
    properties_.push_back(FormProperty{prefix_ + std::string(name), std::move(*result_)});
    result_.reset();
}

void TWriter::WriteListBegin() { open_.push_back(FormValue::ListOf({})); }

void TWriter::WriteListEnd() {
    if (open_.empty()) throw EWriteError(u"List end without a list");
    FormValue list = std::move(open_.back());
    open_.pop_back();
    Put(std::move(list));
}

void TWriter::Put(FormValue v) {
    if (!open_.empty()) open_.back().List.push_back(std::move(v));
    else if (result_) throw EWriteError(u"A defined property writes one value");
    else result_ = std::move(v);
}

std::vector<FormProperty> WriteDefinedProperties(TPersistent& object, const std::string& prefix, const TPersistent* ancestor) {
    TWriter writer(prefix, ancestor);
    object.DefineProperties(writer);
    return std::move(writer.Properties());
}

bool ReadDefinedProperty(TPersistent& object, std::string_view name, const FormValue& value) {
    TReader reader(name, value);
    object.DefineProperties(reader);
    return reader.Found();
}

} // namespace rtl
