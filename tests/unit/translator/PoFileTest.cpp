// The PO reader and writer: what gettext's tools write reads back exactly,
// and malformed files are refused with the file and line.
#include <gtest/gtest.h>

#include "PoFile.h"

using qortrx::ParsePo;
using qortrx::PoEntry;
using qortrx::PoFile;
using qortrx::WritePo;
using rtl::W;

namespace {

std::string U8(const rtl::WideString& s) { return rtl::ToUtf8(s); }

// As msgfmt and the tool both write it: header, comments, flags, context,
// line-broken strings, escapes and non-ASCII text.
const char kSample[] =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Language: de\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "# Schaltfläche unten rechts\n"
    "#: Caption\n"
    "msgctxt \"Form1.Button1.Caption\"\n"
    "msgid \"&Close\"\n"
    "msgstr \"&Schließen\"\n"
    "\n"
    "#: resourcestring\n"
    "#, object-pascal-format\n"
    "msgctxt \"Unit_SCopy\"\n"
    "msgid \"Copied %s of %d\"\n"
    "msgstr \"\"\n"
    "\n"
    "#: resourcestring\n"
    "#, fuzzy\n"
    "msgctxt \"Unit_SLines\"\n"
    "msgid \"\"\n"
    "\"first\\r\\n\"\n"
    "\"second \\\"quoted\\\" \\\\ tab\\t\"\n"
    "msgstr \"erste\"\n";

} // namespace

TEST(PoFile, ASampleReadsIntoEntriesAndWritesBackByteForByte) {
    PoFile file = ParsePo(kSample, "sample.po");
    ASSERT_EQ(file.Entries.size(), 4u);
    EXPECT_TRUE(file.Entries[0].IsHeader());
    EXPECT_EQ(U8(file.Entries[0].Str), "Language: de\nContent-Type: text/plain; charset=UTF-8\n");

    const PoEntry& button = file.Entries[1];
    EXPECT_EQ(button.Line, 8);
    ASSERT_EQ(button.TranslatorComments.size(), 1u);
    EXPECT_EQ(U8(button.TranslatorComments[0]), "Schaltfläche unten rechts");
    EXPECT_EQ(U8(button.Context), "Form1.Button1.Caption");
    EXPECT_EQ(U8(button.Str), "&Schließen");

    EXPECT_TRUE(file.Entries[2].HasFlag("object-pascal-format"));
    EXPECT_FALSE(file.Entries[2].HasFlag("fuzzy"));
    EXPECT_TRUE(file.Entries[3].HasFlag("fuzzy"));
    EXPECT_EQ(U8(file.Entries[3].Id), "first\r\nsecond \"quoted\" \\ tab\t");

    EXPECT_EQ(WritePo(file), kSample);
}

TEST(PoFile, EscapesOfEveryKindAndControlCharactersRoundTrip) {
    PoFile escapes = ParsePo("msgid \"\\x41\\101\\a\\?\\'\"\nmsgstr \"\"\n", "e.po");
    EXPECT_EQ(U8(escapes.Entries[0].Id), "AA\a?'");

    PoFile file;
    PoEntry e;
    e.HasContext = true;
    e.Context = W("K");
    e.Id = rtl::WideString(u"bell\a nul-free \x01 del\x7F end\n");
    e.Str = W("Ünïcödé ✓ \xF0\x9F\x98\x80");   // a character outside the BMP: a surrogate pair in memory
    file.Entries.push_back(e);
    PoFile back = ParsePo(WritePo(file), "rt.po");
    ASSERT_EQ(back.Entries.size(), 1u);
    EXPECT_EQ(back.Entries[0].Id, e.Id);
    EXPECT_EQ(back.Entries[0].Str, e.Str);
    EXPECT_EQ(WritePo(back), WritePo(file));
}

// As msgmerge --previous writes it: a fuzzy entry with its previous msgid,
// obsolete entries with comments and flags of their own, one of them last.
TEST(PoFile, ObsoleteEntriesAreSkippedWithTheirCommentsAndPreviousMessagesKept) {
    const char text[] =
        "#, fuzzy\n"
        "#| msgctxt \"K1\"\n"
        "#| msgid \"\"\n"
        "#| \"Old\\n\"\n"
        "#| \"text\"\n"
        "msgctxt \"K1\"\n"
        "msgid \"New text\"\n"
        "msgstr \"Alter Text\"\n"
        "\n"
        "# the translator's note on a text that is gone\n"
        "#, fuzzy, object-pascal-format\n"
        "#~ msgctxt \"Gone\"\n"
        "#~ msgid \"x\"\n"
        "#~ msgstr \"y\"\n"
        "\n"
        "#: resourcestring\n"
        "msgctxt \"K2\"\n"
        "msgid \"b\"\n"
        "msgstr \"c\"\n"
        "\n"
        "#, fuzzy\n"
        "#~| msgid \"older\"\n"
        "#~ msgctxt \"Gone2\"\n"
        "#~ msgid \"z\"\n"
        "#~ msgstr \"w\"\n";
    PoFile file = ParsePo(text, "o.po");
    ASSERT_EQ(file.Entries.size(), 2u);
    const PoEntry& changed = file.Entries[0];
    EXPECT_TRUE(changed.HasFlag("fuzzy"));
    EXPECT_TRUE(changed.HasPreviousContext);
    EXPECT_EQ(U8(changed.PreviousContext), "K1");
    EXPECT_EQ(U8(changed.PreviousId), "Old\ntext");
    const PoEntry& next = file.Entries[1];
    EXPECT_EQ(U8(next.Context), "K2");
    EXPECT_TRUE(next.TranslatorComments.empty());
    EXPECT_TRUE(next.Flags.empty());
    EXPECT_FALSE(next.HasPreviousId);
    // Written back: the previous message where gettext puts it.
    EXPECT_EQ(WritePo(file), std::string(text, std::string_view(text).find("\n# the")) +
                                 "\n#: resourcestring\nmsgctxt \"K2\"\nmsgid \"b\"\nmsgstr \"c\"\n");
}

// The system's conversion in the tool; ISO-8859-1 here, as bytes.
bool Latin1(uint32_t codePage, std::string_view bytes, rtl::WideString& out) {
    if (codePage != 28591) return false;
    out.clear();
    for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return true;
}

TEST(PoFile, TheHeadersCharsetIsConvertedOrRefusedAtItsLine) {
    const std::string latin1 =
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Language: de\\n\"\n"
        "\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"
        "\n"
        "# Schaltfl\xE4" "che\n"
        "msgctxt \"K\"\n"
        "msgid \"Close\"\n"
        "msgstr \"Schlie\xDF" "en \\344\"\n";
    PoFile file = ParsePo(latin1, "l.po", &Latin1);
    EXPECT_EQ(file.Charset, "ISO-8859-1");
    EXPECT_EQ(file.CharsetLine, 4);
    EXPECT_EQ(U8(file.Entries[1].TranslatorComments[0]), "Schaltfläche");
    EXPECT_EQ(U8(file.Entries[1].Str), "Schließen ä");   // an escaped byte is in the charset too
    int line = 0;
    EXPECT_EQ(file.HeaderField("language", &line), "de");
    EXPECT_EQ(line, 3);
    EXPECT_EQ(file.HeaderField("Last-Translator", &line), "");
    EXPECT_EQ(line, 0);

    struct Case {
        std::string text;
        qortrx::TCodePageDecoder decoder;
        const char* message;
    } refused[] = {
        {latin1, nullptr, "l.po:4: the charset 'ISO-8859-1' cannot be read here: save the file as UTF-8"},
        {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=Shift_JIS\\n\"\n", &Latin1,
         "l.po:2: the charset 'Shift_JIS' cannot be read here: save the file as UTF-8"},
        {"msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=windows-1252\\n\"\n", &Latin1,
         "l.po:3: the text is not valid in the file's charset"},
        {"msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"\xE4\"\nmsgstr \"\"\n", &Latin1,
         "l.po:5: the text is not valid UTF-8"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        try {
            ParsePo(c.text, "l.po", c.decoder);
            ADD_FAILURE() << "accepted";
        } catch (const qortrx::EPoError& e) {
            EXPECT_EQ(U8(e.Message()), c.message);
        }
    }
    EXPECT_EQ(qortrx::CodePageOfCharset("iso8859_15"), 28605u);
    EXPECT_EQ(qortrx::CodePageOfCharset("CP1251"), 1251u);
    EXPECT_EQ(qortrx::CodePageOfCharset("utf8"), 65001u);
    EXPECT_EQ(qortrx::CodePageOfCharset("BIG5"), 0u);
}

TEST(PoFile, MalformedFilesAreRefusedWithFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"msgid \"a\"\n", "bad.po:1: an entry without msgstr"},
        {"msgctxt \"k\"\nmsgstr \"x\"\n", "bad.po:2: msgstr without its msgid"},
        {"msgid \"a\"\nmsgid_plural \"as\"\n", "bad.po:2: plural forms are not used by these texts"},
        {"msgid \"a\nmsgstr \"b\"\n", "bad.po:1: a quoted string was expected"},
        {"msgid \"a\\q\"\nmsgstr \"\"\n", "bad.po:1: unknown escape \\q"},
        {"msgid \"a\" \"b\"\nmsgstr \"\"\n", "bad.po:1: an unescaped '\"' inside a string"},
        {"msgid \"\xC3\x28\"\nmsgstr \"\"\n", "bad.po:1: the text is not valid UTF-8"},
        {"\"orphan\"\n", "bad.po:1: a string outside any msgctxt, msgid or msgstr"},
        {"msgid \"a\"\nmsgstr \"\"\nmsgtxt \"b\"\n", "bad.po:3: unknown keyword 'msgtxt'"},
        {"msgid \"a\"\nmsgstr \"\"\n\n# dangling\n", "bad.po:4: comments at the end of the file belong to no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParsePo(c.text, "bad.po");
            ADD_FAILURE() << "accepted";
        } catch (const qortrx::EPoError& e) {
            EXPECT_EQ(U8(e.Message()), c.message);
        }
    }
}
