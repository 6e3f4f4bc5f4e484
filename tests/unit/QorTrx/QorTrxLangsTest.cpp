// The language list against Wine's real locale data.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "QorTrx/QorTrxUtils.h"
#include "rtl/WideString.h"
#include "win/WinApi.h"

using namespace QorTrxUtils;

namespace {

// The program's comparisons: the list is ordered and searched as it is there.
const bool kHooks = (win::InstallRuntimeHooks(), true);

class LangsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize(); }
    static void TearDownTestSuite() { Finalize(); }
};

TEST_F(LangsTest, AbbreviationsFindTheirLanguageWithOrWithoutDotAndInAnyCase) {
    struct Case {
        const char16_t* abbrev;
        uint16_t langId;
    } cases[] = {
        {u"DEU", 0x0407},
        {u".DEU", 0x0407},   // a file extension, dot and all
        {u"deu", 0x0407},
        {u"ENU", 0x0409},
        {u"ENG", 0x0809},
        {u"EN", 0x0009},     // English as a whole: both locales above are installed
        {u".en", 0x0009},
        {u"XYZ", 0},
        {u"", 0},
        {u".", 0},
        {u"DE|", 0},         // the separator is no part of an abbreviation
        {u"..DEU", 0},       // only one dot is dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrxLangs->LangIdOfAbbrev(c.abbrev), c.langId) << rtl::ToUtf8(c.abbrev);
}

TEST_F(LangsTest, LanguageIdsGiveTheirAbbreviationAndUnknownOnesGiveQuestionMarks) {
    struct Case {
        uint32_t langId;
        const char16_t* abbrev;
    } cases[] = {
        {0x0407, u"DEU"},
        {0x0409, u"ENU"},
        {0x0809, u"ENG"},
        {0x0009, u"EN"},
        {0x00010407, u"DEU"},   // a sort-order part above the low 16 bits is ignored
        {0xFFFF0409, u"ENU"},
        {0x03FF, u"???"},       // no locale has this primary language
        {0xFC07, u"???"},       // German with a sub-language nobody has
    };
    for (const Case& c : cases) EXPECT_EQ(TrxLangs->AbbrevOfLangId(c.langId), c.abbrev) << std::hex << c.langId;
}

TEST_F(LangsTest, NeutralEntriesCarryTheEnglishNameAndOthersTheLocalisedOne) {
    int en = TrxLangs->IndexOfAbbrev(u"EN");
    ASSERT_GE(en, 0);
    EXPECT_EQ(TrxLangs->Entry(en), u"EN|English");
    int deu = TrxLangs->IndexOfAbbrev(u"DEU");
    ASSERT_GE(deu, 0);
    EXPECT_EQ(TrxLangs->Entry(deu).substr(0, 4), u"DEU|");
    EXPECT_GT(TrxLangs->Entry(deu).size(), 4u);
}

// Over the whole list: every abbreviation is found again by the binary
// search, and a neutral entry exists exactly for the languages that have a
// default-sub-language locale and one of another sub-language.
TEST_F(LangsTest, EveryEntryIsFoundByItsAbbreviationAndNeutralsFollowTheRule) {
    ASSERT_GT(TrxLangs->Count(), 50);
    std::map<uint16_t, std::set<uint16_t>> subsOf;
    std::set<uint16_t> neutral;
    for (int i = 0; i < TrxLangs->Count(); ++i) {
        rtl::WideString abbrev = TrxLangs->Abbrev(i);
        EXPECT_EQ(TrxLangs->IndexOfAbbrev(abbrev), i) << rtl::ToUtf8(TrxLangs->Entry(i));
        uint16_t id = TrxLangs->LangId(i);
        if ((id >> 10) == 0) {
            EXPECT_EQ(abbrev.size(), 2u) << rtl::ToUtf8(TrxLangs->Entry(i));
            neutral.insert(id);
        } else {
            subsOf[id & 0x3FF].insert(id >> 10);
        }
        EXPECT_NE(TrxLangs->IndexOfLangId(id), -1);
    }
    for (uint16_t primary : neutral) {
        ASSERT_TRUE(subsOf.count(primary)) << std::hex << primary;
        EXPECT_TRUE(subsOf[primary].count(1)) << std::hex << primary;
        EXPECT_GT(subsOf[primary].size(), 1u) << std::hex << primary;
    }
}

// Lists from chosen locales: the clashes the installed data does not show.
TEST(LangsFromLocales, ClashingAbbreviationsArePrefixedOrSkippedAndNeverStopTheBuild) {
    struct Case {
        const char* what;
        std::vector<TQorTrxLocale> locales;
        std::vector<std::pair<const char16_t*, uint16_t>> expected;   // abbreviation, id
    } cases[] = {
        {"a taken abbreviation of a non-default sub-language gets its sub-language prefix",
         {{0x0409, u"ENU"}, {0x0809, u"ENU"}},
         {{u"02.ENU", 0x0809}, {u"EN", 0x0009}, {u"ENU", 0x0409}}},
        {"only one English locale: no neutral entry",
         {{0x0409, u"ENU"}},
         {{u"ENU", 0x0409}}},
        {"a taken abbreviation of the default sub-language is prefixed too",
         {{0x0C0A, u"ESP"}, {0x040A, u"ESP"}},
         {{u"01.ESP", 0x040A}, {u"ES", 0x000A}, {u"ESP", 0x0C0A}}},
        {"another sort order of a listed language adds nothing",
         {{0x0407, u"DEU"}, {0x10407, u"DEU"}},
         {{u"DEU", 0x0407}}},
        {"two languages with the same two letters: the first one keeps them",
         {{0x0407, u"DEU"}, {0x0807, u"DES"}, {0x0401, u"DEA"}, {0x0801, u"ARI"}},
         {{u"ARI", 0x0801}, {u"DE", 0x0007}, {u"DEA", 0x0401}, {u"DES", 0x0807}, {u"DEU", 0x0407}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQorTrxLangs langs(c.locales);
        ASSERT_EQ(langs.Count(), static_cast<int>(c.expected.size()));
        for (auto [abbrev, id] : c.expected) {
            EXPECT_EQ(langs.LangIdOfAbbrev(abbrev), id) << rtl::ToUtf8(abbrev);
            EXPECT_EQ(langs.AbbrevOfLangId(id), abbrev) << std::hex << id;
        }
    }
}

TEST(LangsFromLocales, APrefixedAbbreviationIsFoundWholeWhileItsLastExtensionNamesTheOtherLocale) {
    TQorTrxLangs langs({{0x0C0A, u"ESP"}, {0x040A, u"ESP"}});
    EXPECT_EQ(langs.AbbrevOfLangId(0x040A), u"01.ESP");
    EXPECT_EQ(langs.LangIdOfAbbrev(u".01.ESP"), 0x040A);
    EXPECT_EQ(langs.LangIdOfAbbrev(u".ESP"), 0x0C0A);
}

TEST(LangsLifecycle, InitializeCreatesTheListAndFinalizeFreesIt) {
    ASSERT_EQ(TrxLangs, nullptr);
    Initialize();
    ASSERT_NE(TrxLangs, nullptr);
    EXPECT_EQ(TrxLangs->LangIdOfAbbrev(u"DEU"), 0x0407);
    Finalize();
    EXPECT_EQ(TrxLangs, nullptr);
}

} // namespace
