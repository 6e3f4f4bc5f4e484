// The run time's tagged value (Variant): empty, null, integers, floating point,
// currency, date-time, Boolean, narrow and wide text, decimal, interfaces and
// arrays of variants, with the conversions and the comparison datasets rely on.
//
// Rules
// -----
// Types carry the system's variant type codes (TVarType). An array is always
// an array of variants (varArray | varVariant) with one or more dimensions,
// each with its own low and high bound; a copy of a variant copies its array.
//
// Conversions (As... and AsType):
//   Empty        -> 0, 0.0, False, empty text, the zero date.
//   Null         -> raises EVariantError for every target but Variant itself.
//   Boolean      -> 1 or 0 as a number, "True" or "False" as text.
//   integers     -> any numeric target when the value fits, else EVariantError
//                   (overflow); text in decimal.
//   double, date -> integers by rounding to the nearest, ties to even; NaN or
//                   out of range raises the overflow error. Text of a double
//                   is Format's "%g" (15 significant digits).
//   currency     -> a 64-bit count of 1/10,000; text without trailing zeros.
//   date-time    -> days since 30 December 1899, the fraction the time of day;
//                   its text is "yyyy-mm-dd", "hh:nn:ss" or both (the time is
//                   left out when it is midnight, the date when it is day 0).
//   decimal      -> 96-bit magnitude, sign and scale 0..28; exact text.
//   text         -> numbers: an integer text converts exactly, any other
//                   number text (the decimal separator of the format settings,
//                   an optional exponent) through double; Boolean: "True" or
//                   "False" in any case, or a number; date-time: the text form
//                   above or a number. Bad text raises EConvertError
//                   "'%s' is not a valid integer value", "... floating point
//                   value", "... Boolean value" or "... date and time".
//   narrow text  -> converts through the ANSI code page (rtl::AnsiToWide).
//   interfaces, arrays -> only to themselves; anything else raises EVariantError
//                   "Could not convert variant of type (%s) into type (%s)".
// Overflow raises EVariantError "Overflow while converting variant of type
// (%s) into type (%s)".
//
// Value comparison (VarCompareValue) answers less, equal, greater or not
// comparable (vrNotEqual):
//   Empty and Empty, Null and Null are equal; any other pair with an Empty or
//   a Null is not comparable.
//   text with text: rtl::WideCompareStr (locale-aware, case-sensitive).
//   numbers with numbers (integers, Boolean as 0/1, double, currency,
//   date-time, decimal): by value, integers exactly; NaN is not comparable;
//   decimals take part through their long double value.
//   text with a number: the text is converted (to Boolean for a Boolean, to a
//   date-time for a date-time, to a number otherwise) and compared; a failed
//   conversion raises as above.
//   interfaces are equal when they are the same object, otherwise not
//   comparable; arrays are never comparable.
// Value equality (VarSameValue, ==) is "VarCompareValue gives equal" and raises
// as VarCompareValue does.
#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "WideString.h"

namespace rtl {

enum TVarType : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varDecimal = 0x000E,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

// The system's currency: a 64-bit count of 1/10,000.
struct Currency {
    int64_t Scaled = 0;
    static Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
    // Rounded to the nearest 1/10,000, ties to even; out of range raises EVariantError.
    static Currency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

// Days since 30 December 1899; the fraction is the time of day.
struct TDateTime {
    double Value = 0;
    friend bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
};
// The date-time of a calendar date and time; invalid parts raise EConvertError.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A fixed-point decimal: 96-bit magnitude, sign and a scale of 0..28 digits.
struct Decimal {
    uint32_t Hi = 0;
    uint64_t Lo = 0;
    uint8_t Scale = 0;
    bool Negative = false;

    static Decimal FromInt64(int64_t value);
    static Decimal FromUInt64(uint64_t value);
    // Plain decimal notation ("-12.50"); raises EConvertError when malformed,
    // EVariantError when it needs more than 96 bits or 28 decimals.
    static Decimal FromText(WideStringView text);
    // Through 15 significant digits, as the double's text.
    static Decimal FromDouble(double value);
    bool IsZero() const { return Hi == 0 && Lo == 0; }
    long double ToLongDouble() const;
    double ToDouble() const { return static_cast<double>(ToLongDouble()); }
    WideString ToText() const;
};

// An interface reference held by a variant (varUnknown, varDispatch).
struct IInterface {
    virtual ~IInterface() = default;
};
using IInterfacePtr = std::shared_ptr<IInterface>;

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

struct VarArrayBound {
    int Low = 0;
    int High = -1;
};

class Variant {
public:
    Variant() noexcept : vt_(varEmpty) { data_.i64 = 0; }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept : vt_(other.vt_), data_(other.data_) { other.vt_ = varEmpty; }
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() { Release(); }

    Variant(bool value) noexcept : vt_(varBoolean) { data_.i64 = value ? 1 : 0; }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
                 !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>)
    Variant(T value) noexcept {
        if constexpr (std::is_signed_v<T>) {
            vt_ = sizeof(T) == 1 ? varShortInt : sizeof(T) == 2 ? varSmallint : sizeof(T) == 4 ? varInteger : varInt64;
            data_.i64 = static_cast<int64_t>(value);
        } else {
            vt_ = sizeof(T) == 1 ? varByte : sizeof(T) == 2 ? varWord : sizeof(T) == 4 ? varLongWord : varUInt64;
            data_.u64 = static_cast<uint64_t>(value);
        }
    }
    Variant(double value) noexcept : vt_(varDouble) { data_.dbl = value; }
    Variant(Currency value) noexcept : vt_(varCurrency) { data_.i64 = value.Scaled; }
    Variant(TDateTime value) noexcept : vt_(varDate) { data_.dbl = value.Value; }
    Variant(const Decimal& value);
    Variant(WideStringView text);
    Variant(const WideString& text) : Variant(WideStringView(text)) {}
    Variant(WideString&& text);
    Variant(const char16_t* text) : Variant(WideStringView(text ? text : u"")) {}
    // Narrow text in the ANSI code page.
    Variant(std::string_view text);
    Variant(const std::string& text) : Variant(std::string_view(text)) {}
    Variant(const char* text) : Variant(std::string_view(text ? text : "")) {}
    // A pointer would otherwise become a Boolean.
    Variant(const void*) = delete;

    static Variant Null() noexcept {
        Variant v;
        v.vt_ = varNull;
        return v;
    }
    static Variant FromUnknown(IInterfacePtr value);
    static Variant FromDispatch(IInterfacePtr value);
    // An array of Empty elements; one bound pair per dimension. A high bound
    // one below the low bound gives an empty dimension.
    static Variant ArrayCreate(const std::vector<VarArrayBound>& bounds);
    // A one-dimensional array with bounds 0 .. n - 1.
    static Variant ArrayOf(std::initializer_list<Variant> items);
    static Variant ArrayOf(const std::vector<Variant>& items);

    uint16_t VarType() const noexcept { return vt_; }
    bool IsEmpty() const noexcept { return vt_ == varEmpty; }
    bool IsNull() const noexcept { return vt_ == varNull; }
    bool IsArray() const noexcept { return (vt_ & varArray) != 0; }
    bool IsText() const noexcept { return vt_ == varOleStr || vt_ == varString; }
    bool IsNumeric() const noexcept;
    void Clear() { *this = Variant(); }

    int64_t AsInt64() const;
    int32_t AsInteger() const;
    uint64_t AsUInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    Decimal AsDecimal() const;
    WideString AsWideString() const;
    std::string AsString() const;
    IInterfacePtr AsInterface() const;
    // The value converted to another simple type (narrow integer types are
    // range-checked); varVariant returns a copy.
    Variant AsType(uint16_t varType) const;

    // The text of a varOleStr without a copy (empty view for other types).
    WideStringView WideText() const noexcept { return vt_ == varOleStr ? WideStringView(*data_.ws) : WideStringView(); }
    // The heap block that holds a text value (null for other types), without
    // reading it: for a caller that prefetches.
    const void* TextBlock() const noexcept {
        return vt_ == varOleStr ? static_cast<const void*>(data_.ws) : vt_ == varString ? static_cast<const void*>(data_.s) : nullptr;
    }

    // Arrays. A non-array has 0 dimensions; its bounds raise EVariantError.
    int DimCount() const noexcept;
    int LowBound(int dim) const;
    int HighBound(int dim) const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    const Variant& At(std::initializer_list<int> indices) const;
    Variant& At(std::initializer_list<int> indices);

private:
    friend TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
    struct ArrayData;
    void Release() noexcept;
    static bool HasHeapBlock(uint16_t vt) noexcept;
    void CopyFrom(const Variant& other);
    [[noreturn]] void RaiseCannotConvert(uint16_t target) const;
    [[noreturn]] void RaiseOverflow(uint16_t target) const;
    const Variant& Element(const int* indices, size_t count) const;
    int64_t ToInt64Checked(uint16_t target, int64_t min, int64_t max) const;

    uint16_t vt_;
    union Data {
        int64_t i64;
        uint64_t u64;
        double dbl;
        WideString* ws;
        std::string* s;
        Decimal* dec;
        IInterfacePtr* intf;
        ArrayData* arr;
    } data_;
};

// The platform's helper names.
inline uint16_t VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline int VarArrayDimCount(const Variant& v) { return v.DimCount(); }
inline int VarArrayLowBound(const Variant& v, int dim) { return v.LowBound(dim); }
inline int VarArrayHighBound(const Variant& v, int dim) { return v.HighBound(dim); }
// Wide text of a value; Null gives empty text instead of raising.
WideString VarToWideStr(const Variant& v);
// "Empty", "Null", "Integer", "OleStr", "Array Variant", ...
WideString VarTypeName(uint16_t varType);

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);
inline bool operator==(const Variant& a, const Variant& b) { return VarSameValue(a, b); }

// Text forms shared with the field classes.
WideString DateTimeToText(TDateTime value);
bool TryTextToDateTime(WideStringView text, TDateTime& value);
bool TryTextToDouble(WideStringView text, double& value);

} // namespace rtl
