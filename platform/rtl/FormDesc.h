// Form descriptions: the component tree a form is built from, with its binary
// form ("TPF0", as embedded in RCDATA) and its text form (as kept in .dfm files).
//
// The model keeps everything the formats carry: filer flags, names, every
// property value in order, children in order. Encoding details that the
// formats leave to the writer are not kept: the writers choose them
// canonically, so read(write(m)) == m and, for canonical input, a binary or a
// text form converts to the other and back unchanged.
//
// Canonical choices of the writers:
// - An integer is stored in the smallest of int8, int16, int32, int64 that
//   holds it; a child position and a collection item's order likewise (int8
//   to int32).
// - A string is stored as "string" (8-bit, length byte) when every code unit
//   is below 256 and it has at most 255 of them, as "lstring" (8-bit, 32-bit
//   length) when every code unit is below 256, else as "wstring" (UTF-16).
//   8-bit strings hold the code units themselves (0-255, i.e. Latin-1), not
//   text in some ANSI code page, so they read back code-page independent.
//   A "utf8string" is read as UTF-16 text and written back by the rule above.
// - In the text form a string is written in runs of quoted characters 32-127
//   (except the quote) and #nnn codes (decimal UTF-16 code units) for every
//   other character; a string of more than 64 characters starts on a line of
//   its own and is split after every 64 characters with " +" (see WriteFormText).
//   The text form written is pure ASCII. The text parser also takes UTF-8
//   characters inside quotes.
// - Floating values are written with the fewest digits that read back to the
//   same bits: extended as "1.5" (always with a point or exponent, so it
//   never reads back as an integer), single as "1.5s", date as "45000.5d".
//   Currency is written as its stored count of 1/10000 units: "15000c" is
//   1.5. Non-finite values have no text form (the text writer refuses them).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"
#include "WideString.h"

namespace rtl {

// The value kinds of a form description. The binary form has more tags
// (int8..int64, four string encodings, False/True); the model folds them.
enum class FormValueKind : uint8_t {
    Null,        // "Null"; only as a property value, never inside a list
    List,        // ( item item ... )
    Integer,     // any of int8, int16, int32, int64
    Extended,    // 80-bit x87 extended, kept as its ten bytes
    String,      // any of string, lstring, wstring, utf8string
    Ident,       // an identifier: enumeration value, event handler, reference
    Boolean,     // False / True
    Binary,      // { hex bytes }
    Set,         // [ ident, ident ]
    Nil,         // nil
    Collection,  // < item ... end >
    Single,      // 32-bit float, suffix s
    Currency,    // 64-bit count of 1/10000 units, suffix c
    Date,        // 64-bit double (days since 1899-12-30), suffix d
};

const char* FormValueKindName(FormValueKind kind) noexcept;

using Extended80 = std::array<uint8_t, 10>;   // little-endian, as stored

struct FormProperty;
struct FormCollectionItem;

struct FormValue {
    FormValueKind Kind = FormValueKind::Null;
    bool Bool = false;                    // Boolean
    int64_t Int = 0;                      // Integer; Currency (1/10000 units)
    Extended80 Ext{};                     // Extended
    uint32_t SingleBits = 0;              // Single, IEEE bits
    uint64_t DateBits = 0;                // Date, IEEE double bits
    WideString Str;                       // String
    std::string Ident;                    // Ident
    std::vector<std::string> Set;         // Set elements, in order
    std::vector<uint8_t> Bytes;           // Binary
    std::vector<FormValue> List;          // List items
    std::vector<FormCollectionItem> Items;   // Collection items

    static FormValue Null();
    static FormValue Nil();
    static FormValue Boolean(bool value);
    static FormValue Integer(int64_t value);
    static FormValue String(WideString value);
    static FormValue Identifier(std::string value);
    static FormValue SetOf(std::vector<std::string> elements);
    static FormValue BinaryOf(std::vector<uint8_t> bytes);
    static FormValue ListOf(std::vector<FormValue> items);
    static FormValue CollectionOf(std::vector<FormCollectionItem> items);
    static FormValue FromExtended(const Extended80& bits);
    static FormValue FromDouble(double value);     // as Extended (exact)
    static FormValue FromSingle(float value);
    static FormValue CurrencyUnits(int64_t tenThousandths);
    static FormValue DateOf(double days);

    // The numeric value as a double: Integer, Extended (rounded), Single,
    // Currency (units / 10000), Date. Raises EConvertError for other kinds.
    double AsDouble() const;

    bool operator==(const FormValue&) const;
};

struct FormProperty {
    std::string Name;   // as written, possibly dotted: "Font.Name"
    FormValue Value;
    bool operator==(const FormProperty&) const = default;
};

struct FormCollectionItem {
    std::optional<int32_t> Order;        // "item [n]"
    std::vector<FormProperty> Properties;
    bool operator==(const FormCollectionItem&) const = default;
};

// A component: "object Name: TClass" (or "inherited", "inline") with its
// properties and child components.
struct FormComponent {
    bool Inherited = false;
    bool Inline = false;
    std::optional<int32_t> Position;     // child position, "[n]" after the class
    std::string ClassName;
    std::string Name;                    // empty for an unnamed component
    std::vector<FormProperty> Properties;
    std::vector<FormComponent> Children;

    // First property of that name (ASCII letters compared without case).
    const FormProperty* FindProperty(std::string_view name) const;
    const FormComponent* FindChild(std::string_view name) const;
    bool operator==(const FormComponent&) const = default;
};

// Deepest nesting of components, lists and collections that the readers
// accept and the writers produce.
inline constexpr int kFormMaxDepth = 64;

// A syntax error in the text form; the message names line and column.
class EParserError : public EFormatError {
public:
    EParserError(std::string reason, int line, int column);
    const char* ClassName() const noexcept override { return "EParserError"; }
    const std::string& Reason() const noexcept { return reason_; }
    int Line() const noexcept { return line_; }
    int Column() const noexcept { return column_; }

private:
    std::string reason_;
    int line_;
    int column_;
};

// Text form. The parser takes CR LF, LF or CR line ends and an optional
// UTF-8 byte-order mark; it raises EParserError. The writer ends every line
// with CR LF and indents two spaces per level; it raises EFormatError for a
// model that the text form cannot hold (a name that is no identifier, a
// non-finite float, a component both inherited and inline).
FormComponent ParseFormText(std::string_view text);
std::string WriteFormText(const FormComponent& root);

// Binary form, beginning with "TPF0". The reader treats its input as hostile:
// every read is bounded, nesting is limited, sizes are checked before use,
// and a malformed input raises EFormatError naming what is wrong and the
// byte offset; nothing may follow the root component. The writer raises
// EFormatError for a model the binary form cannot hold (over-long names or
// values, Null inside a list).
FormComponent ReadFormBinary(std::span<const uint8_t> data);
std::vector<uint8_t> WriteFormBinary(const FormComponent& root);

// Whether the data starts with the binary form's signature.
bool IsFormBinary(std::span<const uint8_t> data) noexcept;

std::vector<uint8_t> FormTextToBinary(std::string_view text);
std::string FormBinaryToText(std::span<const uint8_t> data);

// Exact conversions between the floating formats (round to nearest even;
// a double out of range becomes an infinity of that sign).
double ExtendedToDouble(const Extended80& value) noexcept;
Extended80 DoubleToExtended(double value) noexcept;

// Decimal text of the floating formats: the shortest digits that read back to
// the same bits ("1.5", "1E20", "-0.0"); and the exact reverse, rounding to
// nearest even. Formatting raises EFormatError for infinities and NaNs (and
// for extended encodings that no x87 produces); parsing raises EConvertError
// for text that is not a decimal number or is out of range.
std::string FormatExtended(const Extended80& value);
std::string FormatDouble(double value);
std::string FormatSingle(float value);
Extended80 ParseExtended(std::string_view text);
double ParseDouble(std::string_view text);
float ParseSingle(std::string_view text);

} // namespace rtl
