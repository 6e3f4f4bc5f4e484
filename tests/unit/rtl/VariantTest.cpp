// The Variant's conversions, text forms, arrays and value comparison, as
// tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include "rtl/SysUtils.h"
#include "rtl/Variant.h"

using namespace rtl;

namespace {

using R = TVariantRelationship;

const char* RelName(R r) {
    switch (r) {
        case R::vrEqual: return "equal";
        case R::vrLessThan: return "less";
        case R::vrGreaterThan: return "greater";
        default: return "not comparable";
    }
}

Decimal Dec(const char16_t* text) { return Decimal::FromText(text); }

TEST(Variant, TypesOfTheConstructors) {
    struct Case {
        Variant value;
        uint16_t type;
    } cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(static_cast<int8_t>(-1)), varShortInt},
        {Variant(static_cast<uint8_t>(1)), varByte},
        {Variant(static_cast<int16_t>(1)), varSmallint},
        {Variant(static_cast<uint16_t>(1)), varWord},
        {Variant(1), varInteger},
        {Variant(1u), varLongWord},
        {Variant(int64_t{1}), varInt64},
        {Variant(uint64_t{1}), varUInt64},
        {Variant(1.5), varDouble},
        {Variant(Currency{15000}), varCurrency},
        {Variant(TDateTime{2.5}), varDate},
        {Variant(Dec(u"1.5")), varDecimal},
        {Variant(u"wide"), varOleStr},
        {Variant("narrow"), varString},
        {Variant::FromUnknown(nullptr), varUnknown},
        {Variant::FromDispatch(nullptr), varDispatch},
        {Variant::ArrayOf({1, u"a"}), varArray | varVariant},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.VarType(), c.type) << ToUtf8(VarTypeName(c.type));
}

TEST(Variant, ConversionToText) {
    DefaultFormatSettings().DecimalSeparator = u'.';
    struct Case {
        Variant value;
        const char16_t* text;
    } cases[] = {
        {Variant(), u""},
        {Variant(true), u"True"},
        {Variant(false), u"False"},
        {Variant(-42), u"-42"},
        {Variant(uint64_t{18446744073709551615u}), u"18446744073709551615"},
        {Variant(int64_t{INT64_MIN}), u"-9223372036854775808"},
        {Variant(1.5), u"1.5"},
        {Variant(0.1), u"0.1"},                                       // 15 significant digits
        {Variant(1e20), u"1E+20"},
        {Variant(Currency{12345}), u"1.2345"},
        {Variant(Currency{-15000}), u"-1.5"},                         // trailing zeros dropped
        {Variant(Currency{30000}), u"3"},
        {Variant(Dec(u"-0.0500")), u"-0.05"},
        {Variant(Dec(u"79228162514264337593543950335")), u"79228162514264337593543950335"},   // 96 bits
        {Variant(EncodeDateTime(2004, 2, 29)), u"2004-02-29"},       // midnight: date only
        {Variant(EncodeDateTime(2004, 2, 29, 13, 5, 9)), u"2004-02-29 13:05:09"},
        {Variant(TDateTime{0.75}), u"18:00:00"},                     // day 0: time only
        {Variant(TDateTime{0}), u"1899-12-30"},
        {Variant(TDateTime{-1.25}), u"1899-12-29 06:00:00"},         // before day 0 the time still runs forward
        {Variant("ansi"), u"ansi"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.AsWideString(), WideString(c.text)) << ToUtf8(c.text);
}

TEST(Variant, NumericConversions) {
    struct Case {
        Variant value;
        int64_t asInt64;
        double asDouble;
        int64_t currencyScaled;
        bool asBoolean;
    } cases[] = {
        {Variant(), 0, 0, 0, false},
        {Variant(true), 1, 1, 10000, true},
        {Variant(2.5), 2, 2.5, 25000, true},             // ties to even
        {Variant(3.5), 4, 3.5, 35000, true},
        {Variant(-2.5), -2, -2.5, -25000, true},
        {Variant(Currency{25000}), 2, 2.5, 25000, true},
        {Variant(Currency{35001}), 4, 3.5001, 35001, true},
        {Variant(u" 17 "), 17, 17, 170000, true},         // spaces around a number are allowed
        {Variant(u"1.5"), 2, 1.5, 15000, true},
        {Variant(u"-1E3"), -1000, -1000, -10000000, true},
        {Variant(u"9223372036854775807"), INT64_MAX, 9223372036854775807.0, 0, true},
        {Variant("12"), 12, 12, 120000, true},
        {Variant(Dec(u"-7.25")), -7, -7.25, -72500, true},
        {Variant(TDateTime{1.75}), 2, 1.75, 17500, true},
        {Variant(u"0"), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(VarToWideStr(c.value)));
        EXPECT_EQ(c.value.AsInt64(), c.asInt64);
        EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.asDouble);
        if (c.value.VarType() != varOleStr || c.asInt64 != INT64_MAX) {
            EXPECT_EQ(c.value.AsCurrency().Scaled, c.currencyScaled);
        }
        EXPECT_EQ(c.value.AsBoolean(), c.asBoolean);
    }
    EXPECT_TRUE(Variant(u"TRUE").AsBoolean());
    EXPECT_FALSE(Variant(u"false").AsBoolean());
    EXPECT_EQ(Variant(u"2004-02-29 12:00:00").AsDateTime().Value, EncodeDateTime(2004, 2, 29, 12).Value);
    EXPECT_EQ(Variant(u"18446744073709551615").AsUInt64(), UINT64_MAX);
    EXPECT_EQ(Variant(300).AsType(varWord).VarType(), varWord);
    EXPECT_EQ(Variant(u"1.25").AsDecimal().ToText(), u"1.25");
    EXPECT_EQ(Variant(0.1).AsDecimal().ToText(), u"0.1");
    EXPECT_EQ(Variant(Currency{15000}).AsDecimal().ToText(), u"1.5");
}

// A failed conversion raises the class and text the header promises.
TEST(Variant, FailedConversionsRaise) {
    struct Case {
        std::function<void()> convert;
        bool variantError;   // else EConvertError
        const char16_t* message;
    } cases[] = {
        {[] { Variant::Null().AsInteger(); }, true, u"Could not convert variant of type (Null) into type (Integer)"},
        {[] { Variant::Null().AsWideString(); }, true, u"Could not convert variant of type (Null) into type (OleStr)"},
        {[] { Variant::ArrayOf({1}).AsDouble(); }, true, u"Could not convert variant of type (Array Variant) into type (Double)"},
        {[] { Variant::FromUnknown(nullptr).AsWideString(); }, true, u"Could not convert variant of type (Unknown) into type (OleStr)"},
        {[] { Variant(int64_t{1} << 40).AsInteger(); }, true, u"Overflow while converting variant of type (Int64) into type (Integer)"},
        {[] { Variant(uint64_t{1} << 63).AsInt64(); }, true, u"Overflow while converting variant of type (UInt64) into type (Int64)"},
        {[] { Variant(-1).AsUInt64(); }, true, u"Overflow while converting variant of type (Integer) into type (UInt64)"},
        {[] { Variant(70000).AsType(varSmallint); }, true, u"Overflow while converting variant of type (Integer) into type (Smallint)"},
        {[] { Variant(std::nan("")).AsInt64(); }, true, u"Overflow while converting variant of type (Double) into type (Int64)"},
        {[] { Variant(1e300).AsCurrency(); }, true, u"Overflow while converting variant of type (Double) into type (Currency)"},
        {[] { Variant(u"abc").AsInteger(); }, false, u"'abc' is not a valid integer value"},
        {[] { Variant(u"1,5").AsDouble(); }, false, u"'1,5' is not a valid floating point value"},
        {[] { Variant(u"").AsDouble(); }, false, u"'' is not a valid floating point value"},
        {[] { Variant(u"yes").AsBoolean(); }, false, u"'yes' is not a valid Boolean value"},
        {[] { Variant(u"2004-02-30").AsDateTime(); }, false, u"'2004-02-30' is not a valid date and time"},
        {[] { Variant(u"1.2.3").AsDecimal(); }, false, u"'1.2.3' is not a valid decimal value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.message));
        try {
            c.convert();
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& e) {
            EXPECT_TRUE(c.variantError);
            EXPECT_EQ(e.Message(), c.message);
        } catch (const EConvertError& e) {
            EXPECT_FALSE(c.variantError);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Variant, ValueComparison) {
    struct Case {
        Variant a, b;
        R expected;
    } cases[] = {
        {Variant(), Variant(), R::vrEqual},
        {Variant::Null(), Variant::Null(), R::vrEqual},
        {Variant::Null(), Variant(), R::vrNotEqual},
        {Variant::Null(), Variant(5), R::vrNotEqual},
        {Variant(5), Variant(), R::vrNotEqual},
        {Variant(1), Variant(2), R::vrLessThan},
        {Variant(int64_t{-1}), Variant(uint64_t{UINT64_MAX}), R::vrLessThan},        // no wrap-around
        {Variant(uint64_t{UINT64_MAX}), Variant(int64_t{INT64_MAX}), R::vrGreaterThan},
        {Variant(int64_t{9007199254740993}), Variant(9007199254740992.0), R::vrGreaterThan},   // beyond double's 53 bits
        {Variant(2), Variant(2.0), R::vrEqual},
        {Variant(2.5), Variant(2), R::vrGreaterThan},
        {Variant(Currency{25000}), Variant(2.5), R::vrEqual},
        {Variant(Currency{1000}), Variant(0.1), R::vrEqual},                          // currency as the double it stands for
        {Variant(Currency{20001}), Variant(2), R::vrGreaterThan},
        {Variant(Currency{-5000}), Variant(uint64_t{0}), R::vrLessThan},
        {Variant(false), Variant(true), R::vrLessThan},
        {Variant(true), Variant(1), R::vrEqual},
        {Variant(Dec(u"1.5")), Variant(1.5), R::vrEqual},
        {Variant(TDateTime{2}), Variant(TDateTime{1.5}), R::vrGreaterThan},
        {Variant(std::nan("")), Variant(1.0), R::vrNotEqual},
        {Variant(u"abc"), Variant(u"abd"), R::vrLessThan},
        {Variant(u"abc"), Variant("abc"), R::vrEqual},                                // narrow and wide text
        {Variant(u"a"), Variant(u"A"), R::vrGreaterThan},                             // case-sensitive
        {Variant(u"10"), Variant(9), R::vrGreaterThan},                               // numerically, not as text
        {Variant(u" 2.5"), Variant(Currency{25000}), R::vrEqual},
        {Variant(u"true"), Variant(true), R::vrEqual},
        {Variant(u"2004-02-29"), Variant(EncodeDateTime(2004, 2, 29)), R::vrEqual},
        {Variant::ArrayOf({1}), Variant::ArrayOf({1}), R::vrNotEqual},
        {Variant::FromUnknown(nullptr), Variant::FromUnknown(nullptr), R::vrEqual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(VarTypeName(c.a.VarType())) + " vs " + ToUtf8(VarTypeName(c.b.VarType())));
        R forward = VarCompareValue(c.a, c.b);
        EXPECT_EQ(forward, c.expected) << RelName(forward);
        R backward = VarCompareValue(c.b, c.a);
        R mirrored = c.expected == R::vrLessThan ? R::vrGreaterThan : c.expected == R::vrGreaterThan ? R::vrLessThan : c.expected;
        EXPECT_EQ(backward, mirrored) << RelName(backward);
        EXPECT_EQ(VarSameValue(c.a, c.b), c.expected == R::vrEqual);
    }
}

TEST(Variant, ComparingTextThatIsNoNumberRaises) {
    EXPECT_THROW(VarCompareValue(Variant(u"abc"), Variant(12)), EConvertError);
    EXPECT_THROW((void)(Variant(12) == Variant(u"abc")), EConvertError);
}

TEST(Variant, ArraysKeepBoundsAndCopyDeeply) {
    Variant grid = Variant::ArrayCreate({{1, 2}, {-1, 1}});
    EXPECT_EQ(grid.DimCount(), 2);
    EXPECT_EQ(grid.LowBound(2), -1);
    EXPECT_EQ(grid.HighBound(1), 2);
    grid.At({2, 1}) = u"corner";
    Variant copy = grid;
    copy.At({2, 1}) = 5;
    EXPECT_EQ(grid.At({2, 1}).AsWideString(), u"corner");
    EXPECT_EQ(copy.At({2, 1}).AsInteger(), 5);
    EXPECT_TRUE(grid.At({1, -1}).IsEmpty());

    Variant list = Variant::ArrayOf({u"a", 2});
    EXPECT_EQ(list.DimCount(), 1);
    EXPECT_EQ(list.LowBound(1), 0);
    EXPECT_EQ(list.HighBound(1), 1);
    EXPECT_EQ(list[1].AsInteger(), 2);
    Variant empty = Variant::ArrayCreate({{0, -1}});
    EXPECT_EQ(empty.HighBound(1), -1);
    EXPECT_EQ(Variant(3).DimCount(), 0);

    const std::pair<std::function<void()>, const char16_t*> misuse[] = {
        {[&] { (void)list[2]; }, u"Variant or safe array index out of bounds"},
        {[&] { (void)grid.At({1}); }, u"Variant or safe array index out of bounds"},
        {[&] { (void)list.LowBound(2); }, u"Variant array bounds error"},
        {[] { (void)Variant(3).HighBound(1); }, u"Variant is not an array"},
        {[] { Variant::ArrayCreate({{0, -2}}); }, u"Variant array bounds error"},
    };
    for (const auto& [call, message] : misuse) {
        try {
            call();
            ADD_FAILURE() << ToUtf8(message);
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST(Variant, TextFormsRoundTrip) {
    const double values[] = {0, 1.5, -2.25, 38000.5, EncodeDateTime(1999, 12, 31, 23, 59, 59).Value};
    for (double v : values) {
        TDateTime back;
        ASSERT_TRUE(TryTextToDateTime(DateTimeToText(TDateTime{v}), back)) << v;
        EXPECT_NEAR(back.Value, v, 1.0 / 86400 / 2) << v;
    }
    DefaultFormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(Variant(1.5).AsWideString(), u"1,5");
    EXPECT_EQ(Variant(u"1,5").AsDouble(), 1.5);
    DefaultFormatSettings().DecimalSeparator = u'.';
}

TEST(Variant, InterfacesAreShared) {
    struct Thing : IInterface {};
    auto thing = std::make_shared<Thing>();
    Variant a = Variant::FromDispatch(thing);
    Variant b = a;
    EXPECT_EQ(b.AsInterface().get(), thing.get());
    EXPECT_EQ(thing.use_count(), 3);
    EXPECT_TRUE(VarSameValue(a, b));
    EXPECT_EQ(VarCompareValue(a, Variant::FromUnknown(std::make_shared<Thing>())), R::vrNotEqual);
}

} // namespace
