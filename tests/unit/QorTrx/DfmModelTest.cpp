// The form description model: parse, paths, render, converters. Portable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QorTrx/QorTrxDfmUtils.h"
#include "rtl/FormDesc.h"
#include "rtl/SysUtils.h"

using namespace QorTrxDfmUtils;
using rtl::WideString;

namespace {

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

class DfmModel : public ::testing::Test {
protected:
    void SetUp() override { Initialize(); }
    void TearDown() override { Finalize(); }
};

// The platform's own text of a form written here by hand: what Load sees.
std::string Canonical(std::string_view text) { return rtl::WriteFormText(rtl::ParseFormText(text)); }

const char kForm[] = R"(object Form1: TForm1
  Caption = 'Main'
  QorTranslatableProps.WideStrings = (
    'Caption'
    'Button1.Caption'
    'InfoFrame.Button1.Caption'
    'DBGrid1.Columns[0].Title.Caption'
    'Menu1.ShortCut')
  QorInlineClasses.WideStrings = ('TInfoFrame')
  object Panel1: TPanel
    Hint = 'A long hint that does not fit on one line of sixty-four characters, so it breaks'
    Lines.Strings = (
      'one'
      'two')
    Glyph.Data = {0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021}
    object Button1: TButton
      Caption = 'Don'#39't'
      Left = 1.5
    end
  end
  inline InfoFrame: TInfoFrame
    object Button1: TButton
      Caption = 'Frame button'
    end
  end
  object DBGrid1: TDBGrid
    Columns = <
      item
        Title.Caption = 'First'
        Width = 64
      end
      item
        Title.Caption = 'Second'
      end>
    Empty = <>
  end
  object TMenuItem
    ShortCut = 16467
  end
end
)";

struct Parsed {
    explicit Parsed(std::string_view text) : Text(Canonical(text)) { Form.ParseText(Text, &All); }
    TDfmProperty* Find(std::string_view path) const {
        for (TDfmProperty* p : All)
            if (p->Path() == path) return p;
        return nullptr;
    }
    std::string Text;
    TDfmForm Form;
    TDfmPropertyList All;
};

TEST_F(DfmModel, AFormRendersBackExactlyAndNamesItsProperties) {
    Parsed f(kForm);
    EXPECT_EQ(f.Form.Render(), f.Text);
    EXPECT_EQ(f.Form.Path, "Form1");
    EXPECT_EQ(f.Form.Owner, &f.Form);
    // Paths in text order; collection item properties included.
    std::vector<std::string> paths;
    for (const TDfmProperty* p : f.All) paths.push_back(p->Path());
    const std::vector<std::string> expected{
        "Form1.Caption", "Form1.QorTranslatableProps.WideStrings", "Form1.QorInlineClasses.WideStrings",
        "Form1.Panel1.Hint", "Form1.Panel1.Lines.Strings", "Form1.Panel1.Glyph.Data",
        "Form1.Button1.Caption", "Form1.Button1.Left",                    // on a panel: named by the form
        "Form1.InfoFrame.Button1.Caption",                                 // on an inline frame: by the frame
        "Form1.DBGrid1.Columns", "Form1.DBGrid1.Columns[0].Title.Caption", "Form1.DBGrid1.Columns[0].Width",
        "Form1.DBGrid1.Columns[1].Title.Caption", "Form1.DBGrid1.Empty", "Form1.ShortCut"};   // unnamed component
    EXPECT_EQ(paths, expected);

    const TDfmProperty* columns = f.Find("Form1.DBGrid1.Columns");
    ASSERT_TRUE(columns && columns->Items);
    ASSERT_EQ(columns->Items->size(), 2u);
    EXPECT_EQ((*columns->Items)[1]->Path, "Form1.DBGrid1.Columns[1]");
    EXPECT_EQ((*columns->Items)[1]->ObjectName, "item");
    EXPECT_EQ((*columns->Items)[1]->Level, 3);
    EXPECT_EQ((*columns->Items)[1]->Owner->ObjectName, "DBGrid1");
    EXPECT_EQ(f.Find("Form1.DBGrid1.Empty")->Items, nullptr);
    EXPECT_EQ(f.Find("Form1.DBGrid1.Empty")->Value, "<>");
    EXPECT_EQ(f.Form.Children.back()->ObjectName, "");
    EXPECT_EQ(f.Form.Children.back()->ObjectClass, "TMenuItem");

    ASSERT_TRUE(f.Form.TranslatableProps);
    int index;
    EXPECT_TRUE(f.Form.TranslatableProps->Find(u"form1.dbgrid1.columns[0].title.caption", index));   // ignores case
    EXPECT_TRUE(f.Form.TranslatableProps->Find(u"Form1.InfoFrame.Button1.Caption", index));
    ASSERT_TRUE(f.Form.InlineClasses);
    EXPECT_EQ(f.Form.InlineClasses->Count(), 1);
}

// The render check compares without making the rendering; it must agree
// with Render on the text itself and on texts that differ from it anywhere.
TEST_F(DfmModel, TheRenderCheckAgreesWithTheRendering) {
    Parsed f(kForm);
    const std::string& text = f.Text;
    const size_t indent = text.find("    Caption");   // inside a nested object's indentation
    ASSERT_NE(indent, std::string::npos);
    std::string tabbed = text;
    tabbed[indent + 1] = '\t';
    std::string valueChanged = text;
    valueChanged[text.find("'Second'") + 1] = 'Z';
    const struct {
        const char* what;
        std::string text;
        bool same;
    } cases[] = {
        {"the text itself", text, true},
        {"one character more", text + " ", false},
        {"the last character missing", text.substr(0, text.size() - 1), false},
        {"empty", "", false},
        {"a tab in the indentation", tabbed, false},
        {"a value changed", valueChanged, false},
    };
    for (const auto& c : cases) EXPECT_EQ(f.Form.RendersAs(c.text), c.same) << c.what;
}

TEST_F(DfmModel, ThePlatformsGoldenFormsRenderBackThroughTheModel) {
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FORMDESC_DATA_DIR)) {
        if (entry.path().extension() != ".dfm") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // An item with its order ("item [3]", only in inherited forms) is
        // not taken: the model knows collection items by their plain line.
        if (Canonical(text.str()).find(" item [") != std::string::npos) {
            EXPECT_THROW(Parsed{text.str()}, rtl::Exception) << entry.path();
            continue;
        }
        Parsed f(text.str());
        EXPECT_EQ(f.Form.Render(), f.Text) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

TEST_F(DfmModel, WithoutInlineClassesEveryComponentIsNamedByTheForm) {
    std::string text = kForm;
    text.erase(text.find("  QorInlineClasses"), std::string("  QorInlineClasses.WideStrings = ('TInfoFrame')\n").size());
    Parsed f(text);
    EXPECT_EQ(f.Form.InlineClasses, nullptr);
    EXPECT_NE(f.Find("Form1.Button1.Caption"), nullptr);
    EXPECT_EQ(f.Find("Form1.InfoFrame.Button1.Caption"), nullptr);
    EXPECT_EQ(f.Form.Render(), f.Text);
}

TEST_F(DfmModel, TheListsAreReadOnlyFromTheRoot) {
    Parsed f("object Form1: TForm1\n object Panel1: TPanel\n  QorTranslatableProps.WideStrings = ('Caption')\n end\nend\n");
    EXPECT_EQ(f.Form.TranslatableProps, nullptr);
    ASSERT_NE(f.Find("Form1.Panel1.QorTranslatableProps.WideStrings"), nullptr);
}

TEST_F(DfmModel, ValuesConvertThroughTheRegistryIgnoringCase) {
    Parsed f(kForm);
    EXPECT_EQ(U8(f.Find("Form1.Button1.Caption")->GetWideValue()), "Don't");
    EXPECT_EQ(U8(f.Find("Form1.Panel1.Hint")->GetWideValue()),
              "A long hint that does not fit on one line of sixty-four characters, so it breaks");
    EXPECT_EQ(U8(f.Find("Form1.DBGrid1.Columns[1].Title.Caption")->GetWideValue()), "Second");
    EXPECT_EQ(U8(f.Find("Form1.ShortCut")->GetWideValue()), "Ctrl+S");
    EXPECT_NE(FindDfmConverter("caption"), nullptr);
    EXPECT_EQ(FindDfmConverter("caption"), FindDfmConverter("Caption"));
    EXPECT_EQ(FindDfmConverter("Lines.Strings"), nullptr);

    TDfmProperty* caption = f.Find("Form1.Button1.Caption");
    caption->SetWideValue(u"Schlie\u00DFen");
    EXPECT_EQ(caption->Value, "'Schlie'#223'en'");
    auto* shortCut = f.Find("Form1.ShortCut");
    shortCut->SetWideValue(u"Alt+F4");
    EXPECT_EQ(shortCut->Value, "32883");

    // The changed form still converts to the binary form and back with the new values.
    rtl::FormComponent model = rtl::ReadFormBinary(rtl::FormTextToBinary(f.Form.Render()));
    EXPECT_EQ(U8(model.FindChild("Panel1")->Children[0].FindProperty("Caption")->Value.Str), "Schlie\xC3\x9F" "en");

    auto* left = f.Find("Form1.Button1.Left");
    try {
        left->GetWideValue();
        ADD_FAILURE();
    } catch (const rtl::EQorInternalError& e) {
        EXPECT_EQ(U8(e.Message()), "Property can not be converted for : Left");
    }
    EXPECT_THROW(left->SetWideValue(u"2"), rtl::EQorInternalError);
}

TEST_F(DfmModel, StringValuesBreakAndJoinAsThePlatformWritesThem) {
    const std::string plain64(64, 'a');
    struct {
        WideString text;
        std::string value;
    } cases[] = {
        {u"Don't", "'Don'#39't'"},
        {u"", "''"},
        {u"Gr\u00F6\u00DFe \u20AC", "'Gr'#246#223'e '#8364"},
        {rtl::W(plain64), "'" + plain64 + "'"},                                  // 64 stay on the line
        {rtl::W(plain64 + "b"), "\r\n'" + plain64 + "' +\r\n'b'"},              // 65 start on a new line and break
        {rtl::W(std::string(63, 'a')) + u"\u00E9\u00E9", "\r\n'" + std::string(63, 'a') + "'#233 +\r\n#233"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToDfmString(c.text), c.value) << U8(c.text);
        EXPECT_EQ(DfmStringToWide(c.value), c.text) << c.value;
    }
    // The writer of the text form breaks the same way, with its own indentation.
    rtl::FormComponent root;
    root.ClassName = "TForm1";
    root.Name = "Form1";
    root.Properties.push_back({"Caption", rtl::FormValue::String(rtl::W(plain64 + "b"))});
    EXPECT_NE(rtl::WriteFormText(root).find("Caption = \r\n    '" + plain64 + "' +\r\n    'b'\r\n"), std::string::npos);

    EXPECT_EQ(U8(DfmStringToWide("\r\n    'one' +\r\n    ' two' +\r\n    #51")), "one two3");
    EXPECT_THROW(DfmStringToWide("'one' + 2"), rtl::EParserError);
    EXPECT_THROW(DfmStringToWide("Ident"), rtl::EParserError);
}

TEST_F(DfmModel, StringListsAndShortCutValues) {
    rtl::TQorStringList list;
    list.Add(u"stale");
    ParseDfmStringList("(\r\n  'a' +\r\n  'b'\r\n  'c')", list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(U8(list.Strings(0)), "ab");
    ParseDfmStringList("(\r\n  'x'\r\n  'y'", list);   // no ")": ends with the text
    EXPECT_EQ(list.Count(), 2);
    ParseDfmStringList("'not a list'", list);
    EXPECT_EQ(list.Count(), 0);

    EXPECT_EQ(U8(DfmShortCutToWide("0")), "");
    EXPECT_EQ(WideToDfmShortCut(u""), "0");
    EXPECT_THROW(DfmShortCutToWide("Ctrl"), rtl::EConvertError);
    EXPECT_THROW(DfmShortCutToWide("65536"), rtl::ERangeError);
    EXPECT_THROW(DfmShortCutToWide("-1"), rtl::ERangeError);
    EXPECT_THROW(WideToDfmShortCut(u"Strg+S"), rtl::EConvertError);
}

TEST_F(DfmModel, BrokenTextsRaiseTheirOwnTexts) {
    struct {
        const char* text;
        const char* message;
        bool internal;
    } cases[] = {
        {"object Form1: TForm1\r\n  Caption = 'x'\r\n", "Dfm parse error: No more strings to find properties.", true},
        {"object Form1: TForm1\r\n  object Panel1: TPanel\r\n  end\r\n", "Dfm parse error: No more strings to find objects.", true},
        {"object Form1: TForm1\r\n  Columns = <\r\n      item\r\n      end>\r\n", "Dfm parse error: No more strings to find properties.", true},
        {"object Form1: TForm1\r\n  Columns = <\r\n      iten\r\n      end>\r\nend\r\n",
         "Collection Item (Columns[0]) must be = 'item': iten", false},
        {"object Form1: TForm1\r\n  Columns = <x>\r\nend\r\n", "Collection Property must have 2 lines (<x>).", false},
        {"object Form1: TForm1\r\n  Columns = <x\r\n      end>\r\nend\r\n", "Collection must start with \"<\": '<x'", false},
        {"object Form1: TForm1\r\n  Columns = <\r\n      item\r\n      end\r\nend\r\n",
         "Collection must end with \"end>\": 'end'", false},
        {"object Form1: TForm1\r\n  object Panel1: TPanel\r\n  END\r\nend\r\n",
         "Dfm parse error: Object Panel1 ended with \"END\".", true},
    };
    for (const auto& c : cases) {
        TDfmForm form;
        TDfmPropertyList all;
        try {
            form.ParseText(c.text, &all);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(U8(e.Message()), c.message) << c.text;
            EXPECT_EQ(dynamic_cast<const rtl::EQorInternalError*>(&e) != nullptr, c.internal) << c.text;
        }
    }
}

} // namespace
