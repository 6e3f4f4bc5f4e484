// Form descriptions: golden conversions, round trips over a corpus, the
// string and integer encodings, and the exact errors for malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "rtl/FormDesc.h"

using namespace rtl;

namespace {

std::string DataPath(const std::string& name) { return std::string(FORMDESC_DATA_DIR) + "/" + name; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << "cannot open " << path;
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Annotated hex: byte pairs, "quoted ASCII", and # comments to the end of the line.
std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            size_t end = text.find('"', i + 1);
            out.insert(out.end(), text.begin() + i + 1, text.begin() + end);
            i = end + 1;
        } else if (isxdigit(static_cast<unsigned char>(c))) {
            out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

std::string HexDump(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

std::string Crlf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string BinaryError(const std::vector<uint8_t>& data) {
    try {
        ReadFormBinary(data);
    } catch (const EFormatError& e) {
        return e.what();
    }
    return "(accepted)";
}

std::string TextError(std::string_view text) {
    try {
        ParseFormText(text);
    } catch (const EParserError& e) {
        return e.what();
    }
    return "(accepted)";
}

const char* const kCorpus[] = {"small.dfm", "roundtrip/strings.dfm", "roundtrip/floats.dfm", "roundtrip/nested.dfm",
                               "roundtrip/translatable.dfm"};

TEST(FormDesc, SmallFormCompilesToTheExpectedBytes) {
    std::string text = ReadFile(DataPath("small.dfm"));
    std::vector<uint8_t> expected = Hex(ReadFile(DataPath("small.hex")));
    std::vector<uint8_t> actual = FormTextToBinary(text);
    EXPECT_EQ(HexDump(actual), HexDump(expected));
    EXPECT_EQ(FormBinaryToText(expected), text);
}

TEST(FormDesc, SmallFormReadsIntoTheModel) {
    FormComponent form = ReadFormBinary(Hex(ReadFile(DataPath("small.hex"))));
    EXPECT_EQ(form.ClassName, "TForm1");
    EXPECT_EQ(form.Name, "Form1");
    ASSERT_NE(form.FindProperty("caption"), nullptr);
    EXPECT_EQ(form.FindProperty("Caption")->Value.Str, u"Caf\u00E9");
    EXPECT_EQ(form.FindProperty("Big")->Value.Int, 5000000000);
    EXPECT_EQ(form.FindProperty("Ratio")->Value.AsDouble(), 1.5);
    EXPECT_EQ(form.FindProperty("Price")->Value.AsDouble(), 1.5);
    EXPECT_EQ(form.FindProperty("When")->Value.AsDouble(), 45000.5);
    EXPECT_EQ(form.FindProperty("Anchors")->Value.Set, (std::vector<std::string>{"akLeft", "akTop"}));
    const FormValue& columns = form.FindProperty("Columns")->Value;
    ASSERT_EQ(columns.Items.size(), 2u);
    EXPECT_FALSE(columns.Items[0].Order.has_value());
    EXPECT_EQ(columns.Items[1].Order, 3);
    ASSERT_EQ(form.Children.size(), 2u);
    const FormComponent* panel = form.FindChild("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Inherited);
    EXPECT_EQ(panel->Position, 2);
    EXPECT_EQ(panel->Children.at(0).Name, "");
    EXPECT_EQ(panel->Children.at(0).ClassName, "TLabel");
    EXPECT_TRUE(form.Children[1].Inline);
}

TEST(FormDesc, CorpusRoundTripsBetweenTextAndBinary) {
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        std::string text = ReadFile(DataPath(name));
        FormComponent model = ParseFormText(text);
        EXPECT_EQ(WriteFormText(model), text);                  // render(parse(x)) == x
        std::vector<uint8_t> binary = WriteFormBinary(model);
        EXPECT_EQ(ReadFormBinary(binary), model);
        EXPECT_EQ(FormBinaryToText(binary), text);              // text -> binary -> text
        EXPECT_EQ(FormTextToBinary(FormBinaryToText(binary)), binary);   // binary -> text -> binary
    }
}

TEST(FormDesc, TextParserTakesOtherLineEndsCaseAndSpacing) {
    std::string canonical = Crlf("object A: TA\n  B = 'xy'\n  C = [a, b]\n  D = True\nend\n");
    const char* variants[] = {
        "object A: TA\n  B = 'x' + 'y'\n  C = [a, b]\n  D = True\nend\n",          // LF
        "object A: TA\r  B = 'x' + 'y'\r  C = [a, b]\r  D = True\rend",             // CR, no final line end
        "\xEF\xBB\xBFOBJECT A:TA B='x'+\n'y' C=[ a ,b ] D=true END",                // BOM, case, spacing
        "object A: TA\n\tB = 'x'#121\n  C = [a, b]\n  D = TRUE\nend\n",             // tab, a code
    };
    for (const char* v : variants) {
        SCOPED_TRACE(v);
        EXPECT_EQ(WriteFormText(ParseFormText(v)), canonical);
    }
}

TEST(FormDesc, UtfEightInsideQuotesIsReadAsItsCharacters) {
    FormComponent c = ParseFormText("object A: TA\n  S = 'Caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80'\nend\n");
    EXPECT_EQ(c.Properties[0].Value.Str, u"Caf\u00E9 \u4E2D \U0001F600");
    EXPECT_EQ(WriteFormText(c), Crlf("object A: TA\n  S = 'Caf'#233' '#20013' '#55357#56832\nend\n"));
}

// Which binary string kind a text string becomes.
TEST(FormDesc, StringKindFollowsTheContent) {
    struct Case {
        WideString text;
        uint8_t tag;
        const char* why;
    } cases[] = {
        {u"", 0x06, "empty: short string"},
        {WideString(255, u'a'), 0x06, "255 characters still fit the length byte"},
        {WideString(256, u'a'), 0x0C, "256 characters: lstring"},
        {WideString(300, u'\u00FF'), 0x0C, "Latin-1 code units stay 8-bit"},
        {u"\u0100", 0x12, "a code unit above 255: wstring"},
        {WideString(10, u'a') + u"\u20AC", 0x12, "one wide character makes the whole string wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FormComponent form;
        form.ClassName = "T";
        form.Properties.push_back({"S", FormValue::String(c.text)});
        std::vector<uint8_t> bin = WriteFormBinary(form);
        ASSERT_GT(bin.size(), 11u);
        EXPECT_EQ(bin[9], c.tag);   // "TPF0", 01 'T', 00, 01 'S', tag
        EXPECT_EQ(ReadFormBinary(bin), form);
        EXPECT_EQ(ParseFormText(WriteFormText(form)), form);
    }
}

TEST(FormDesc, IntegersTakeTheSmallestType) {
    struct Case {
        int64_t value;
        const char* bytes;
    } cases[] = {
        {0, "02 00"},
        {127, "02 7F"},
        {-128, "02 80"},
        {128, "03 80 00"},
        {-32768, "03 00 80"},
        {32768, "04 00 80 00 00"},
        {-2147483648LL, "04 00 00 00 80"},
        {2147483648LL, "13 00 00 00 80 00 00 00 00"},
        {INT64_MIN, "13 00 00 00 00 00 00 00 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FormComponent form;
        form.ClassName = "T";
        form.Properties.push_back({"I", FormValue::Integer(c.value)});
        std::vector<uint8_t> expected = Hex(std::string("\"TPF0\" 01 \"T\" 00 01 \"I\" ") + c.bytes + " 00 00");
        EXPECT_EQ(HexDump(WriteFormBinary(form)), HexDump(expected));
        EXPECT_EQ(ParseFormText(WriteFormText(form)), form);
    }
}

// Binary input that other writers produce: wider integer types, other string
// kinds. It reads into the same model and is written back canonically.
TEST(FormDesc, NonCanonicalBinaryReadsAndIsWrittenCanonically) {
    struct Case {
        const char* value;   // the value bytes of property "P"
        const char* text;    // its canonical text
    } cases[] = {
        {"04 05 00 00 00", "5"},                          // int32 holding 5
        {"13 FF FF FF FF FF FF FF FF", "-1"},             // int64 holding -1
        {"0C 02 00 00 00 \"ab\"", "'ab'"},                // short lstring
        {"12 02 00 00 00 61 00 E9 00", "'a'#233"},        // wstring of Latin-1 characters
        {"14 05 00 00 00 \"a\" C3 A9 E4 B8", "(error)"},  // truncated UTF-8 sequence
        {"14 06 00 00 00 \"a\" C3 A9 E4 B8 AD", "'a'#233#20013"},   // utf8string
        {"03 00 00", "0"},                                // int16 zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<uint8_t> data = Hex(std::string("\"TPF0\" 01 \"T\" 00 01 \"P\" ") + c.value + " 00 00");
        if (std::string(c.text) == "(error)") {
            EXPECT_EQ(BinaryError(data), "the utf8string value is not valid UTF-8 at offset 14");
            continue;
        }
        std::string text = FormBinaryToText(data);
        EXPECT_EQ(text, Crlf(std::string("object T\n  P = ") + c.text + "\nend\n"));
        EXPECT_EQ(ReadFormBinary(FormTextToBinary(text)), ReadFormBinary(data));
    }
}

TEST(FormDesc, EveryTruncationOfAFormIsRejected) {
    std::vector<uint8_t> full = Hex(ReadFile(DataPath("small.hex")));
    EXPECT_NO_THROW(ReadFormBinary(full));
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_THROW(ReadFormBinary(cut), EFormatError) << n << " bytes";
    }
    full.push_back(0);
    EXPECT_EQ(BinaryError(full),
              "trailing data after the root component (1 byte) at offset " + std::to_string(full.size() - 1));
}

TEST(FormDesc, MalformedBinaryGivesAnExactError) {
    const std::string head = "\"TPF0\" 06 \"TForm1\" 05 \"Form1\" ";
    struct Case {
        std::string data;
        const char* message;
    } cases[] = {
        {"\"TPF1\" 00", "the data is not a binary form description: the signature \"TPF0\" is missing at offset 0"},
        {"", "the data is not a binary form description: the signature \"TPF0\" is missing at offset 0"},
        {head + "01 \"P\" 63", "the value of property \"P\" has the unknown value type 0x63 at offset 19"},
        {head + "01 \"P\" 06 05 \"abc\"", "string value needs 5 bytes, 3 left at offset 21"},
        {head + "01 \"P\" 06 03 \"abc\"", "list of properties needs 1 byte, 0 left at offset 24"},
        {head + "01 \"P\" 0C FF FF FF FF", "lstring value has the negative length -1 at offset 20"},
        {head + "01 \"P\" 12 FF FF FF 7F 00 00", "wstring value needs 4294967294 bytes, 2 left at offset 24"},
        {head + "01 \"P\" 0A 00 00 00 80", "binary value has the negative length -2147483648 at offset 20"},
        {head + "01 \"P\" 0A 02 00 00", "binary value needs 4 bytes, 3 left at offset 20"},
        {head + "01 \"P\" 05 00 00 00", "extended value needs 10 bytes, 3 left at offset 20"},
        {head + "01 \"P\" 0E 06 00", "a collection item must start with a list, not value type string at offset 20"},
        {head + "01 \"P\" 0E 02 01 06", "a collection item must start with a list, not value type string at offset 22"},
        {head + "00 F0 06 \"TPanel\" 00 00 00 00", "the filer flags 0xF0 are not valid at offset 18"},
        {head + "00 F8 06 \"TPanel\" 00 00 00 00", "the filer flags 0xF8 are not valid at offset 18"},
        {head + "00 F2 06 01 \"x\" 06 \"TPanel\" 00 00 00 00",
         "child position must be an integer of 8, 16 or 32 bits, not value type string at offset 19"},
        {head + "00 F1 00 00 00 00 00", "a component has an empty class name at offset 19"},
        {"\"TPF0\" F1 F0" + std::string(240 * 2, '4') + " 00 00 00",
         "the class name is longer than 239 characters at offset 5"},
        {head + "00 00 00", "trailing data after the root component (1 byte) at offset 19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(BinaryError(Hex(c.data)), c.message);
    }
}

TEST(FormDesc, NestingIsLimited) {
    auto nestedLists = [](int depth) {
        std::string s = "\"TPF0\" 01 \"T\" 00 01 \"P\" ";
        for (int i = 0; i < depth; ++i) s += "01 ";
        for (int i = 0; i < depth; ++i) s += "00 ";
        return Hex(s + "00 00");
    };
    EXPECT_NO_THROW(ReadFormBinary(nestedLists(kFormMaxDepth - 1)));   // the component is level 1
    EXPECT_EQ(BinaryError(nestedLists(kFormMaxDepth)), "nesting deeper than 64 levels at offset " +
                                                           std::to_string(9 + kFormMaxDepth));
    EXPECT_EQ(BinaryError(nestedLists(100000)), "nesting deeper than 64 levels at offset 73");

    std::string text = "object T\n  P = ";
    for (int i = 0; i < kFormMaxDepth; ++i) text += "(";
    EXPECT_EQ(TextError(text), "nesting deeper than 64 levels (line 2, column 70)");

    std::string components;
    for (int i = 0; i < kFormMaxDepth + 1; ++i) components += "object T\n";
    EXPECT_EQ(TextError(components), "nesting deeper than 64 levels (line 65, column 1)");
}

TEST(FormDesc, MalformedTextGivesAnExactError) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "expected \"object\", \"inherited\" or \"inline\", found the end of the text (line 1, column 1)"},
        {"objects A: TA\nend", "expected \"object\", \"inherited\" or \"inline\", found \"objects\" (line 1, column 1)"},
        {"object A: TA\n  Caption 'x'\nend", "expected \"=\" after the property name \"Caption\", found a string (line 2, column 11)"},
        {"object A: TA\n  Caption = 'x\nend", "the string has no closing quote (line 2, column 15)"},
        {"object A: TA\n  Caption = #65536\nend", "the character code is larger than 65535 (line 2, column 18)"},
        {"object A: TA\n  Caption = 'a' +\nend", "expected a string after \"+\", found \"end\" (line 3, column 1)"},
        {"object A: TA\n  object B: TB\n  end\n  Left = 1\nend",
         "the property \"Left\" follows a child component; properties come first (line 4, column 3)"},
        {"object A: TA\nend\nend", "text follows the end of the root component (line 3, column 1)"},
        {"object A: TA\n  Left = 1\n", "expected a property, a child component or \"end\", found the end of the text (line 3, column 1)"},
        {"object A: TA\n  Data = {0A1}\nend", "the binary value has an odd number of hex digits (line 2, column 14)"},
        {"object A: TA\n  Data = {0G}\nend", "\"G\" is not a hex digit (line 2, column 12)"},
        {"object A: TA\n  L = (1 Null)\nend", "Null cannot be an item of a list (line 2, column 10)"},
        {"object A: TA\n  L = (1\nend", "the list has no closing \")\" (line 2, column 7)"},
        {"object A: TA\n  C = 1.5c\nend", "a currency value is a whole number of 1/10000 units, such as 15000c for 1.5 (line 2, column 7)"},
        {"object A: TA\n  N = 9223372036854775808\nend", "the integer 9223372036854775808 is out of range (line 2, column 7)"},
        {"object A: TA\n  N = 12ab\nend", "\"12a\" is not a valid number (line 2, column 9)"},
        {"object A: TA\n  N = 1E5000\nend", "'1E5000' is not a valid floating point value: out of range (line 2, column 7)"},
        {"object A: TA\n  N = 1E39s\nend", "'1E39' is not a valid floating point value: out of range (line 2, column 7)"},
        {"object A: TA\n  Font. = 1\nend", "an identifier must follow \".\" (line 2, column 8)"},
        {"object A.B: TA\nend", "the component name or class name \"A.B\" must not contain \".\" (line 1, column 8)"},
        {"object A: TA [x]\nend", "expected the child position, found \"x\" (line 1, column 15)"},
        {"object A: TA\n  C = <\n    item\n      X = 1\n  >\nend",
         "expected a property or \"end\" in the collection item, found \">\" (line 5, column 3)"},
        {"object A: TA\n  C = <x>\nend", "expected \"item\" or \">\" in the collection, found \"x\" (line 2, column 8)"},
        {"object A: TA\n  S = 'a\x01'\nend", "a control character inside quotes; write it as #1 (line 2, column 9)"},
        {"object A: TA\n  S = '\xC3('\nend", "the string is not valid UTF-8 (line 2, column 8)"},
        {"object A: TA\n  S = 'a' ; \nend", "unexpected character \";\" (line 2, column 11)"},
        {"object A: TA\n  S = ,\nend", "expected a value, found \",\" (line 2, column 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextError(c.text), c.message);
    }
    std::string longName(256, 'N');
    EXPECT_EQ(TextError("object A: TA\n  " + longName + " = 1\nend"),
              "the property name is longer than 255 characters (line 2, column 3)");
    EXPECT_EQ(TextError("object A: T" + std::string(239, 'x') + "\nend"),
              "the class name is longer than 239 characters (line 1, column 11)");
}

TEST(FormDesc, ParserErrorCarriesLineAndColumn) {
    try {
        ParseFormText("object A: TA\n\n  X = ?\nend");
        FAIL() << "accepted";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Reason(), "unexpected character \"?\"");
        EXPECT_EQ(e.Line(), 3);
        EXPECT_EQ(e.Column(), 7);
        EXPECT_STREQ(e.ClassName(), "EParserError");
    }
}

// What the model can hold but a format cannot: the writers refuse it.
TEST(FormDesc, WritersRefuseWhatTheFormatCannotHold) {
    auto form = [](FormValue v) {
        FormComponent c;
        c.ClassName = "TA";
        c.Properties.push_back({"P", std::move(v)});
        return c;
    };
    auto textError = [](const FormComponent& c) -> std::string {
        try {
            WriteFormText(c);
        } catch (const EFormatError& e) {
            return e.what();
        }
        return "(written)";
    };
    auto binaryError = [](const FormComponent& c) -> std::string {
        try {
            WriteFormBinary(c);
        } catch (const EFormatError& e) {
            return e.what();
        }
        return "(written)";
    };
    Extended80 infinity = DoubleToExtended(std::numeric_limits<double>::infinity());
    EXPECT_EQ(textError(form(FormValue::FromExtended(infinity))),
              "the value of property \"P\" cannot be written as text: extended value is not a finite number");
    EXPECT_EQ(textError(form(FormValue::Identifier("a b"))),
              "the identifier \"a b\" of property \"P\" cannot be written as text");
    EXPECT_EQ(textError(form(FormValue::Identifier("True"))),
              "the identifier \"True\" of property \"P\" cannot be written as text");
    EXPECT_EQ(textError(form(FormValue::ListOf({FormValue::Null()}))),
              "the list value of property \"P\" holds Null, which the form cannot hold");
    EXPECT_EQ(binaryError(form(FormValue::ListOf({FormValue::Null()}))),
              "the list value of property \"P\" holds Null, which ends a list");
    EXPECT_EQ(binaryError(form(FormValue::Identifier(std::string(256, 'x')))),
              "identifier \"" + std::string(64, 'x') + "...\" is longer than 255 characters");
    EXPECT_EQ(binaryError(form(FormValue::SetOf({"a", ""}))), "the set value of property \"P\" has an empty element");

    FormComponent both = form(FormValue::Nil());
    both.Name = "X";
    both.Inherited = both.Inline = true;
    EXPECT_EQ(textError(both), "component \"X\" is both inherited and inline, which the text form cannot hold");
    EXPECT_EQ(ReadFormBinary(WriteFormBinary(both)), both);   // the binary form holds it

    FormComponent unnamedProperty = form(FormValue::Nil());
    unnamedProperty.Properties[0].Name = "end";
    EXPECT_EQ(textError(unnamedProperty), "the property name \"end\" cannot be written as text");
    unnamedProperty.Properties[0].Name = "";
    EXPECT_EQ(binaryError(unnamedProperty), "a property has an empty name");

    FormComponent noClass;
    EXPECT_EQ(binaryError(noClass), "component \"\" has no class name");
}

// The string rule that the translation model relies on.
TEST(FormDesc, StringsAreWrittenInQuotedRunsAndCodes) {
    struct Case {
        WideString value;
        const char* text;
    } cases[] = {
        {u"Don't", "'Don'#39't'"},
        {u"", "''"},
        {u"\u00E9t\u00E9", "#233't'#233"},
        {u"a\u007Fb", "'a\x7F" "b'"},
        {WideString(64, u'x'), "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
        {WideString(65, u'x'),
         "\r\n    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n    'x'"},
        {WideString(63, u'x') + u"''",
         "\r\n    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'#39 +\r\n    #39"},
    };
    for (const auto& c : cases) {
        FormComponent form;
        form.ClassName = "T";
        form.Properties.push_back({"S", FormValue::String(c.value)});
        EXPECT_EQ(WriteFormText(form), "object T\r\n  S = " + std::string(c.text) + "\r\nend\r\n");
    }
}

TEST(FormDesc, ModelValueHelpers) {
    EXPECT_EQ(FormValue::FromDouble(0.1).AsDouble(), 0.1);
    EXPECT_EQ(FormValue::FromSingle(0.25f).AsDouble(), 0.25);
    EXPECT_EQ(FormValue::CurrencyUnits(-12345).AsDouble(), -1.2345);
    EXPECT_EQ(FormValue::DateOf(36526.5).AsDouble(), 36526.5);
    EXPECT_THROW(FormValue::String(u"1").AsDouble(), EConvertError);
    EXPECT_STREQ(FormValueKindName(FormValueKind::Collection), "Collection");
    EXPECT_TRUE(IsFormBinary(Hex("\"TPF0\"")));
    EXPECT_FALSE(IsFormBinary(Hex("\"TPF\"")));
}

} // namespace
