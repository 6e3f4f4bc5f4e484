// Defined properties: values an object stores in a form description under
// names of its own rather than as published properties (a list's strings as
// "Strings.WideStrings"). The object names them in DefineProperties; a
// reader runs the read procedure of the one being read, a writer runs the
// write procedures of those whose stored test says so.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "FormDesc.h"

namespace rtl {

class TFiler;

// An object that a form description can store: besides its published
// properties it may define properties of its own. A stored class derives
// from it beside its other base.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void DefineProperties(TFiler&) {}
};

class TReader;
class TWriter;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;

class TFiler {
public:
    virtual ~TFiler() = default;
    // The object that the written one inherits its values from (a form's
    // ancestor's counterpart), or null; always null while reading.
    const TPersistent* Ancestor() const { return ancestor_; }
    virtual void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write, bool hasData) = 0;

protected:
    explicit TFiler(const TPersistent* ancestor) : ancestor_(ancestor) {}

private:
    const TPersistent* ancestor_;
};

// Reads one defined property (Name) from its value in a description. Values
// of the wrong kind raise EReadError "Invalid property value".
class TReader : public TFiler {
public:
    TReader(std::string_view name, const FormValue& value);
    void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write, bool hasData) override;
    // Whether one of the defined properties had the name being read.
    bool Found() const { return found_; }

    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList() const;
    // The kind of the next value; a string of any stored encoding is String
    // (8-bit strings hold their code units, so they read back as wide text).
    FormValueKind NextValue() const;
    WideString ReadString();
    WideString ReadWideString() { return ReadString(); }
    int64_t ReadInteger();
    bool ReadBoolean();

private:
    const FormValue& Next() const;
    void Advance();
    std::string name_;
    const FormValue& value_;
    bool consumed_ = false;
    std::vector<std::pair<const FormValue*, size_t>> lists_;
    bool found_ = false;
};

// Collects the defined properties of one object as description properties,
// each named Prefix + its defined name.
class TWriter : public TFiler {
public:
    TWriter(std::string prefix, const TPersistent* ancestor) : TFiler(ancestor), prefix_(std::move(prefix)) {}
    void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write, bool hasData) override;
    std::vector<FormProperty>& Properties() { return properties_; }

    void WriteListBegin();
    void WriteListEnd();
    void WriteString(WideStringView s) { Put(FormValue::String(WideString(s))); }
    void WriteWideString(WideStringView s) { WriteString(s); }
    void WriteInteger(int64_t i) { Put(FormValue::Integer(i)); }
    void WriteBoolean(bool b) { Put(FormValue::Boolean(b)); }

private:
    void Put(FormValue v);
    std::string prefix_;
    std::vector<FormProperty> properties_;
    std::vector<FormValue> open_;   // lists begun and not yet ended
    std::optional<FormValue> result_;
};

// The defined properties of Object as description properties, named
// Prefix + name, compared against Ancestor's where given.
std::vector<FormProperty> WriteDefinedProperties(TPersistent& object, const std::string& prefix, const TPersistent* ancestor);
// Reads the defined property Name of Object; false when Object defines no
// property of that name.
bool ReadDefinedProperty(TPersistent& object, std::string_view name, const FormValue& value);

} // namespace rtl
