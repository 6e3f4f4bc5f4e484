// The binary form description ("TPF0"): a bounds-checked reader for hostile
// input and the canonical writer.
#include <cstring>

#include "FormDesc.h"

namespace rtl {
namespace {

// Value tags of the binary form.
enum ValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

const char* ValueTypeName(uint8_t t) {
    static const char* const kNames[] = {"null",   "list",    "int8",       "int16",    "int32",  "extended", "string",
                                         "ident",  "false",   "true",       "binary",   "set",    "lstring",  "nil",
                                         "collection", "single", "currency", "date",    "wstring", "int64",   "utf8string"};
    return t < sizeof(kNames) / sizeof(kNames[0]) ? kNames[t] : "unknown";
}

// Filer flags of a component header, stored as 0xF0 | flags before the class name.
constexpr uint8_t kFlagInherited = 1;
constexpr uint8_t kFlagChildPos = 2;
constexpr uint8_t kFlagInline = 4;
constexpr uint8_t kFlagsPrefix = 0xF0;
// A class name's length byte must stay below the flags prefix.
constexpr size_t kMaxClassName = 0xEF;

std::string Hex2(uint8_t b) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

// A name from the input as it may appear in a message: printable ASCII only.
std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 64)) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    if (s.size() > 64) out += "...";
    return out;
}

std::string CountOf(uint64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    FormComponent ReadRoot() {
        if (!IsFormBinary(data_))
            Fail("the data is not a binary form description: the signature \"TPF0\" is missing", 0);
        pos_ = 4;
        FormComponent root;
        ReadComponent(root, 1);
        if (pos_ != data_.size())
            Fail("trailing data after the root component (" + CountOf(data_.size() - pos_, "byte") + ")", pos_);
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what, size_t at) {
        throw EFormatError(W(what + " at offset " + std::to_string(at)));
    }

    size_t Left() const { return data_.size() - pos_; }

    // Checks that count bytes of `what` are there; count may come from the input.
    void Need(uint64_t count, const char* what) {
        if (count > Left())
            Fail(std::string(what) + " needs " + CountOf(count, "byte") + ", " + std::to_string(Left()) + " left", pos_);
    }

    uint64_t ReadLE(int bytes, const char* what) {
        Need(static_cast<uint64_t>(bytes), what);
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
        pos_ += static_cast<size_t>(bytes);
        return v;
    }
    uint8_t U8(const char* what) { return static_cast<uint8_t>(ReadLE(1, what)); }

    std::string Bytes(uint64_t count, const char* what) {
        Need(count, what);
        std::string s(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
        return s;
    }

    std::string ShortString(const char* what) {
        uint8_t len = U8(what);
        return Bytes(len, what);
    }

    // A 32-bit length that must not be negative.
    uint32_t Length(const char* what) {
        size_t at = pos_;
        int32_t len = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4, what)));
        if (len < 0) Fail(std::string(what) + " has the negative length " + std::to_string(len), at);
        return static_cast<uint32_t>(len);
    }

    uint8_t PeekByte(const char* what) {
        Need(1, what);
        return data_[pos_];
    }

    void CheckDepth(int depth) {
        if (depth > kFormMaxDepth) Fail("nesting deeper than " + std::to_string(kFormMaxDepth) + " levels", pos_);
    }

    // An integer of 8, 16 or 32 bits with its tag: a child position or an item's order.
    int32_t SmallInteger(const char* what) {
        size_t at = pos_;
        uint8_t t = U8(what);
        switch (t) {
        case vaInt8: return static_cast<int8_t>(ReadLE(1, what));
        case vaInt16: return static_cast<int16_t>(ReadLE(2, what));
        case vaInt32: return static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4, what)));
        default:
            Fail(std::string(what) + " must be an integer of 8, 16 or 32 bits, not value type " + ValueTypeName(t), at);
        }
    }

    void ReadComponent(FormComponent& c, int depth) {
        CheckDepth(depth);
        size_t at = pos_;
        uint8_t first = PeekByte("component header");
        if ((first & 0xF0) == kFlagsPrefix) {
            ++pos_;
            uint8_t flags = first & 0x0F;
            if (flags == 0 || (flags & ~(kFlagInherited | kFlagChildPos | kFlagInline)))
                Fail("the filer flags " + Hex2(first) + " are not valid", at);
            c.Inherited = flags & kFlagInherited;
            c.Inline = flags & kFlagInline;
            if (flags & kFlagChildPos) c.Position = SmallInteger("child position");
        }
        at = pos_;
        c.ClassName = ShortString("class name");
        if (c.ClassName.empty()) Fail("a component has an empty class name", at);
        if (c.ClassName.size() > kMaxClassName)
            Fail("the class name is longer than " + std::to_string(kMaxClassName) + " characters", at);
        c.Name = ShortString("component name");
        ReadProperties(c.Properties, depth);
        while (PeekByte("list of child components") != vaNull) {
            c.Children.emplace_back();
            ReadComponent(c.Children.back(), depth + 1);
        }
        ++pos_;
    }

    void ReadProperties(std::vector<FormProperty>& props, int depth) {
        while (PeekByte("list of properties") != vaNull) {
            FormProperty p;
            p.Name = ShortString("property name");
            size_t at = pos_;
            p.Value = ReadValue(depth, p.Name, at);
            props.push_back(std::move(p));
        }
        ++pos_;
    }

    FormValue ReadValue(int depth, const std::string& prop, size_t at) {
        uint8_t t = U8("value type");
        FormValue v;
        switch (t) {
        case vaNull: v.Kind = FormValueKind::Null; break;
        case vaNil: v.Kind = FormValueKind::Nil; break;
        case vaFalse:
        case vaTrue:
            v = FormValue::Boolean(t == vaTrue);
            break;
        case vaInt8: v = FormValue::Integer(static_cast<int8_t>(ReadLE(1, "int8 value"))); break;
        case vaInt16: v = FormValue::Integer(static_cast<int16_t>(ReadLE(2, "int16 value"))); break;
        case vaInt32:
            v = FormValue::Integer(static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4, "int32 value"))));
            break;
        case vaInt64: v = FormValue::Integer(static_cast<int64_t>(ReadLE(8, "int64 value"))); break;
        case vaExtended: {
            Need(10, "extended value");
            Extended80 e;
            std::memcpy(e.data(), data_.data() + pos_, 10);
            pos_ += 10;
            v = FormValue::FromExtended(e);
            break;
        }
        case vaSingle:
            v.Kind = FormValueKind::Single;
            v.SingleBits = static_cast<uint32_t>(ReadLE(4, "single value"));
            break;
        case vaDate:
            v.Kind = FormValueKind::Date;
            v.DateBits = ReadLE(8, "date value");
            break;
        case vaCurrency: v = FormValue::CurrencyUnits(static_cast<int64_t>(ReadLE(8, "currency value"))); break;
        case vaString:
        case vaLString: {
            const char* what = t == vaString ? "string value" : "lstring value";
            std::string bytes = t == vaString ? ShortString(what) : Bytes(Length(what), what);
            WideString s(bytes.size(), u'\0');
            for (size_t i = 0; i < bytes.size(); ++i) s[i] = static_cast<uint8_t>(bytes[i]);
            v = FormValue::String(std::move(s));
            break;
        }
        case vaWString: {
            uint32_t count = Length("wstring value");
            Need(uint64_t{count} * 2, "wstring value");
            WideString s(count, u'\0');
            for (size_t i = 0; i < count; ++i)
                s[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | (data_[pos_ + 2 * i + 1] << 8));
            pos_ += size_t{count} * 2;
            v = FormValue::String(std::move(s));
            break;
        }
        case vaUTF8String: {
            uint32_t length = Length("utf8string value");
            size_t start = pos_;
            std::string bytes = Bytes(length, "utf8string value");
            v.Kind = FormValueKind::String;
            if (!DecodeUtf8(bytes, v.Str)) Fail("the utf8string value is not valid UTF-8", start);
            break;
        }
        case vaIdent: v = FormValue::Identifier(ShortString("ident value")); break;
        case vaBinary: {
            std::string bytes = Bytes(Length("binary value"), "binary value");
            v = FormValue::BinaryOf(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            break;
        }
        case vaSet: {
            v.Kind = FormValueKind::Set;
            for (;;) {
                std::string element = ShortString("set element");
                if (element.empty()) break;
                v.Set.push_back(std::move(element));
            }
            break;
        }
        case vaList: {
            CheckDepth(depth + 1);
            v.Kind = FormValueKind::List;
            while (PeekByte("list") != vaNull) {
                size_t itemAt = pos_;
                v.List.push_back(ReadValue(depth + 1, prop, itemAt));
            }
            ++pos_;
            break;
        }
        case vaCollection: {
            CheckDepth(depth + 1);
            v.Kind = FormValueKind::Collection;
            while (PeekByte("collection") != vaNull) {
                FormCollectionItem item;
                uint8_t next = data_[pos_];
                if (next == vaInt8 || next == vaInt16 || next == vaInt32) item.Order = SmallInteger("item order");
                size_t listAt = pos_;
                uint8_t lt = U8("collection item");
                if (lt != vaList)
                    Fail("a collection item must start with a list, not value type " + std::string(ValueTypeName(lt)),
                         listAt);
                ReadProperties(item.Properties, depth + 1);
                v.Items.push_back(std::move(item));
            }
            ++pos_;
            break;
        }
        default:
            Fail("the value of property \"" + Printable(prop) + "\" has the unknown value type " + Hex2(t), at);
        }
        return v;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

class Writer {
public:
    std::vector<uint8_t> WriteRoot(const FormComponent& root) {
        out_.reserve(1024);
        for (char c : std::string_view("TPF0")) out_.push_back(static_cast<uint8_t>(c));
        Component(root, 1);
        return std::move(out_);
    }

private:
    [[noreturn]] static void Fail(const std::string& what) { throw EFormatError(W(what)); }

    void LE(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Byte(uint8_t b) { out_.push_back(b); }

    void ShortString(std::string_view s, const char* what) {
        if (s.size() > 255)
            Fail(std::string(what) + " \"" + Printable(s) + "\" is longer than 255 characters");
        Byte(static_cast<uint8_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }

    void Length(size_t n, const char* what) {
        if (n > 0x7FFFFFFF) Fail(std::string(what) + " is too long for the binary form");
        LE(n, 4);
    }

    void CheckDepth(int depth) {
        if (depth > kFormMaxDepth) Fail("the form nests deeper than " + std::to_string(kFormMaxDepth) + " levels");
    }

    // The smallest of int8, int16, int32 (and int64 when allowed).
    void Integer(int64_t v, bool allow64) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            Byte(vaInt8);
            LE(static_cast<uint64_t>(v), 1);
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            Byte(vaInt16);
            LE(static_cast<uint64_t>(v), 2);
        } else if ((v >= INT32_MIN && v <= INT32_MAX) || !allow64) {
            Byte(vaInt32);
            LE(static_cast<uint64_t>(v), 4);
        } else {
            Byte(vaInt64);
            LE(static_cast<uint64_t>(v), 8);
        }
    }

    void Component(const FormComponent& c, int depth) {
        CheckDepth(depth);
        uint8_t flags = (c.Inherited ? kFlagInherited : 0) | (c.Position ? kFlagChildPos : 0) |
                        (c.Inline ? kFlagInline : 0);
        if (flags) {
            Byte(kFlagsPrefix | flags);
            if (c.Position) Integer(*c.Position, false);
        }
        if (c.ClassName.empty()) Fail("component \"" + Printable(c.Name) + "\" has no class name");
        if (c.ClassName.size() > kMaxClassName)
            Fail("the class name \"" + Printable(c.ClassName) + "\" is longer than " + std::to_string(kMaxClassName) +
                 " characters");
        ShortString(c.ClassName, "class name");
        ShortString(c.Name, "component name");
        Properties(c.Properties, depth);
        for (const auto& child : c.Children) Component(child, depth + 1);
        Byte(vaNull);
    }

    void Properties(const std::vector<FormProperty>& props, int depth) {
        for (const auto& p : props) {
            if (p.Name.empty()) Fail("a property has an empty name");
            ShortString(p.Name, "property name");
            Value(p.Value, depth, p.Name);
        }
        Byte(vaNull);
    }

    void Value(const FormValue& v, int depth, const std::string& prop) {
        switch (v.Kind) {
        case FormValueKind::Null: Byte(vaNull); break;
        case FormValueKind::Nil: Byte(vaNil); break;
        case FormValueKind::Boolean: Byte(v.Bool ? vaTrue : vaFalse); break;
        case FormValueKind::Integer: Integer(v.Int, true); break;
        case FormValueKind::Extended:
            Byte(vaExtended);
            out_.insert(out_.end(), v.Ext.begin(), v.Ext.end());
            break;
        case FormValueKind::Single:
            Byte(vaSingle);
            LE(v.SingleBits, 4);
            break;
        case FormValueKind::Date:
            Byte(vaDate);
            LE(v.DateBits, 8);
            break;
        case FormValueKind::Currency:
            Byte(vaCurrency);
            LE(static_cast<uint64_t>(v.Int), 8);
            break;
        case FormValueKind::String: {
            bool narrow = true;
            for (char16_t ch : v.Str) narrow = narrow && ch < 256;
            if (narrow && v.Str.size() <= 255) {
                Byte(vaString);
                Byte(static_cast<uint8_t>(v.Str.size()));
            } else if (narrow) {
                Byte(vaLString);
                Length(v.Str.size(), "the string value");
            } else {
                Byte(vaWString);
                Length(v.Str.size(), "the string value");
            }
            for (char16_t ch : v.Str) {
                out_.push_back(static_cast<uint8_t>(ch));
                if (!narrow) out_.push_back(static_cast<uint8_t>(ch >> 8));
            }
            break;
        }
        case FormValueKind::Ident:
            Byte(vaIdent);
            ShortString(v.Ident, "identifier");
            break;
        case FormValueKind::Binary:
            Byte(vaBinary);
            Length(v.Bytes.size(), "the binary value");
            out_.insert(out_.end(), v.Bytes.begin(), v.Bytes.end());
            break;
        case FormValueKind::Set:
            Byte(vaSet);
            for (const auto& e : v.Set) {
                if (e.empty()) Fail("the set value of property \"" + Printable(prop) + "\" has an empty element");
                ShortString(e, "set element");
            }
            Byte(0);
            break;
        case FormValueKind::List:
            CheckDepth(depth + 1);
            Byte(vaList);
            for (const auto& item : v.List) {
                if (item.Kind == FormValueKind::Null)
                    Fail("the list value of property \"" + Printable(prop) + "\" holds Null, which ends a list");
                Value(item, depth + 1, prop);
            }
            Byte(vaNull);
            break;
        case FormValueKind::Collection:
            CheckDepth(depth + 1);
            Byte(vaCollection);
            for (const auto& item : v.Items) {
                if (item.Order) Integer(*item.Order, false);
                Byte(vaList);
                Properties(item.Properties, depth + 1);
            }
            Byte(vaNull);
            break;
        }
    }

    std::vector<uint8_t> out_;
};

} // namespace

FormComponent ReadFormBinary(std::span<const uint8_t> data) { return Reader(data).ReadRoot(); }

std::vector<uint8_t> WriteFormBinary(const FormComponent& root) { return Writer().WriteRoot(root); }

} // namespace rtl
