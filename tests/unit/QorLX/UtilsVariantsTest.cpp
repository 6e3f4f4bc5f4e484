// QorLXUtils: variant comparison and the small utilities, as tables.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include "QorLX/QorLXUtilsVariants.h"
#include "rtl/SysUtils.h"

using namespace QorLXUtils;
using db::loCaseInsensitive;
using db::loPartialKey;
using db::TLocateOptions;
using rtl::Variant;
using rtl::WideString;

namespace {

const TLocateOptions kNone;
const TLocateOptions kCase{loCaseInsensitive};
const TLocateOptions kPartial{loPartialKey};
const TLocateOptions kBoth{loCaseInsensitive, loPartialKey};

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(CompareTextWithOptions, FlagsChooseCaseAndPrefix) {
    struct Case {
        const char16_t* s1;
        const char16_t* s2;
        TLocateOptions options;
        int sign;   // 2: any non-zero (the order of the cases is the locale's)
    } cases[] = {
        {u"Smithson", u"smith", kBoth, 0},       // prefix of S1, any case
        {u"Smithson", u"smith", kCase, 1},       // whole text: longer is greater
        {u"Smithson", u"Smith", kPartial, 0},
        {u"Smithson", u"smith", kPartial, 2},    // case-sensitive
        {u"Smith", u"Smithson", kBoth, -1},      // S2 longer: nothing is cut
        {u"abc", u"ABC", kCase, 0},
        {u"abc", u"ABC", kNone, 2},
        {u"", u"", kBoth, 0},
        {u"x", u"", kPartial, 0},                // an empty key is a prefix of everything
    };
    for (const auto& c : cases) {
        int sign = SignOf(CompareTextWithOptions(c.s1, c.s2, c.options));
        EXPECT_EQ(c.sign == 2 ? sign != 0 : sign == c.sign, true)
            << rtl::ToUtf8(c.s1) << " / " << rtl::ToUtf8(c.s2) << " options " << c.options.Bits();
    }
}

TEST(VariantValuesEqual, ExactAndTextualEquality) {
    struct Case {
        Variant v1, v2;
        TLocateOptions options;
        bool equal;
    } cases[] = {
        {Variant(), Variant(), kNone, true},
        {Variant::Null(), Variant::Null(), kNone, true},
        {Variant(), Variant::Null(), kNone, false},
        {Variant::Null(), Variant(), kNone, false},
        {Variant(5), Variant::Null(), kNone, false},
        {Variant(0), Variant(), kNone, false},                       // Empty is not zero here
        {Variant(5), Variant(5.0), kNone, true},
        {Variant(u"abc"), Variant(12), kNone, false},                // a failed conversion is "not equal"
        {Variant(u"abc"), Variant(u"ABC"), kNone, false},
        {Variant(u"abc"), Variant(u"ABC"), kCase, true},
        {Variant(u"abcdef"), Variant(u"ABC"), kBoth, true},
        {Variant(12), Variant(u"12"), kCase, true},                  // with options both become text
        {Variant::Null(), Variant::Null(), kCase, false},            // Null has no text: not equal
        {Variant(rtl::Decimal::FromText(u"1.5")), Variant(1.5), kNone, true},   // decimal taken as double
        {Variant(1.5), Variant(rtl::Decimal::FromText(u"1.5")), kNone, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VariantValuesEqual(c.v1, c.v2, c.options), c.equal)
            << rtl::ToUtf8(rtl::VarToWideStr(c.v1)) << " / " << rtl::ToUtf8(rtl::VarToWideStr(c.v2));
    }
}

TEST(VariantsEqual, ArraysCompareTheirElementsExactly) {
    Variant upper = Variant::ArrayOf({u"ABC", 1});
    Variant lower = Variant::ArrayOf({u"abc", 1});
    struct Case {
        Variant v1, v2;
        TLocateOptions options;
        bool equal;
    } cases[] = {
        {upper, lower, kCase, false},                                // elements ignore the options
        {upper, Variant::ArrayOf({u"ABC", 1}), kNone, true},
        {upper, Variant(u"ABC"), kNone, false},                     // dimension counts differ
        {upper, Variant::ArrayOf({u"ABC"}), kNone, false},          // high bounds differ
        {Variant::ArrayCreate({{1, 2}}), Variant::ArrayCreate({{0, 1}}), kNone, false},   // low bounds differ
        {Variant::ArrayCreate({{0, -1}}), Variant::ArrayCreate({{0, -1}}), kNone, true}, // empty range
        {Variant::ArrayOf({Variant::ArrayOf({1, 2})}), Variant::ArrayOf({Variant::ArrayOf({1, 2})}), kNone, true},
        {Variant(u"abc"), Variant(u"ABC"), kCase, true},
    };
    for (const auto& c : cases) EXPECT_EQ(VariantsEqual(c.v1, c.v2, c.options), c.equal);
}

TEST(CompareVariant, NullAndEmptySortFirst) {
    struct Case {
        Variant v1, v2;
        TLocateOptions options;
        int result;
    } cases[] = {
        {Variant::Null(), Variant(5), kNone, -1},
        {Variant(5), Variant::Null(), kNone, 1},
        {Variant::Null(), Variant(), kNone, 0},
        {Variant(), Variant(u""), kNone, -1},
        {Variant(3), Variant(5), kNone, -1},
        {Variant(u"b"), Variant(u"A"), kCase, 1},
        {Variant(u"b"), Variant(u"A"), kNone, 1},
        {Variant(u"a"), Variant(u"B"), kCase, -1},
        {Variant(u"Smithson"), Variant(u"smith"), kBoth, 0},
        {Variant(12), Variant(u"12.0"), kCase, 0},                   // options, but not two texts: by value
        {Variant(rtl::Currency{15000}), Variant(1.5), kNone, 0},
        {Variant::FromUnknown(nullptr), Variant(1), kNone, 0},       // not comparable, neither missing: equal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVariant(c.v1, c.v2, c.options), c.result)
            << rtl::ToUtf8(rtl::VarToWideStr(c.v1)) << " / " << rtl::ToUtf8(rtl::VarToWideStr(c.v2));
    }
}

TEST(CompareVariant, ConversionErrorsPropagate) {
    EXPECT_THROW(CompareVariant(Variant(u"abc"), Variant(12), kNone), rtl::EConvertError);
    EXPECT_THROW(CompareVariants(Variant::ArrayOf({u"abc"}), Variant::ArrayOf({12}), kNone), rtl::EConvertError);
}

TEST(CompareVariants, ArraysCompareElementByElementWithTheOptions) {
    Variant upper = Variant::ArrayOf({u"ABC", 1});
    EXPECT_EQ(CompareVariants(upper, Variant::ArrayOf({u"abc", 1}), kCase), 0);
    EXPECT_NE(CompareVariants(upper, Variant::ArrayOf({u"abc", 1}), kNone), 0);
    EXPECT_EQ(CompareVariants(Variant::ArrayOf({u"a", 1}), Variant::ArrayOf({u"a", 2}), kCase), -1);
    EXPECT_EQ(CompareVariants(Variant::ArrayOf({u"a", Variant::Null()}), Variant::ArrayOf({u"a", 0}), kNone), -1);
    EXPECT_EQ(CompareVariants(Variant::ArrayCreate({{3, 2}}), Variant::ArrayCreate({{3, 2}}), kNone), 0);
    // The raw sign of the text comparison survives for a scalar.
    EXPECT_EQ(CompareVariants(Variant(u"b"), Variant(u"a"), kCase), CompareTextWithOptions(u"b", u"a", kCase));
}

TEST(VariantComparison, MisuseFailsTheAssertions) {
    Variant array = Variant::ArrayOf({1, 2});
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { VariantValuesEqual(array, Variant(1), kNone); }, "InternalError: Array type variants found."},
        {[&] { VariantValuesEqual(Variant(1), array, kCase); }, "InternalError: Array type variants found."},
        {[&] { CompareVariant(array, Variant(1), kNone); }, "InternalError: Array type variants found."},
        {[&] { CompareVariants(array, Variant(1), kNone); }, "CompareVariants: Must have same dim count."},
        {[&] { CompareVariants(array, Variant::ArrayCreate({{1, 2}}), kNone); }, "CompareVariants: Must have same lower bound."},
        {[&] { CompareVariants(array, Variant::ArrayOf({1}), kNone); }, "CompareVariants: Must have same upper bound."},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const rtl::EAssertionFailed& e) {
            std::string text = rtl::ToUtf8(e.Message());
            EXPECT_EQ(text.rfind(message, 0), 0u) << text;
            EXPECT_NE(text.find("lib\\QorLX\\QorLXUtils"), std::string::npos) << text;
        }
    }
}

TEST(Checks, RaiseTheirErrors) {
    EXPECT_NO_THROW(CheckCondition(true, u"never"));
    try {
        CheckCondition(false, u"Something is wrong.");
        ADD_FAILURE();
    } catch (const rtl::EQorInternalError&) {
        ADD_FAILURE() << "a general error was expected";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        EXPECT_EQ(e.Message(), u"Something is wrong.");
    }
    int object = 0;
    EXPECT_NO_THROW(CheckAssigned(&object, u"Object"));
    try {
        CheckAssigned(nullptr, u"ActiveBuffer");
        ADD_FAILURE();
    } catch (const rtl::EQorInternalError& e) {
        EXPECT_EQ(e.Message(), u"Internal Error: ActiveBuffer not assigned.");
    }
}

TEST(RandomInt, SpreadsOverTheSignedRange) {
    std::set<int32_t> seen;
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        int32_t r = RandomInt();
        seen.insert(r);
        negative |= r < 0;
        positive |= r > 0;
    }
    EXPECT_GT(seen.size(), 990u);
    EXPECT_TRUE(negative && positive);
}

TEST(AppendWithSeparator, SeparatorOnlyBetweenItems) {
    struct Case {
        const char16_t* s;
        const char16_t* item;
        const char16_t* separator;
        const char16_t* result;
    } cases[] = {
        {u"", u"b", u", ", u"b"},
        {u"a", u"b", u", ", u"a, b"},
        {u"a", u"", u";", u"a;"},
    };
    for (const auto& c : cases) {
        WideString s = c.s;
        AppendWithSeparator(s, c.item, c.separator);
        EXPECT_EQ(s, c.result);
    }
}

} // namespace
