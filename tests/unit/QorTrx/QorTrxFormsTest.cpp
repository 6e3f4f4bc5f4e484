// The translatable form: its sorted lists, renames, the stored test against
// an ancestor, construction from the descriptions of its classes, and the
// interface that marks it.
#include <gtest/gtest.h>

#include <windows.h>

#include "QorLX/QorLXForms.h"
#include "QorTrx/QorTrxForms.h"
#include "rtl/FormDesc.h"
#include "win/FormLoader.h"
#include "win/Modules.h"

using QorTrxForms::TQorTrxForm;
using QorTrxForms::TQorTrxStringList;
using rtl::WideString;

namespace {

std::vector<WideString> Entries(const rtl::TQorStringList& list) {
    std::vector<WideString> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list[i]);
    return v;
}

// A translatable form built from description text.
class TTextForm : public TQorTrxForm {
public:
    explicit TTextForm(win::TComponent* owner) : TQorTrxForm(owner, NoDescription{}) {}
    const char* ClassName() const override { return "TTextForm"; }
};

// Two described classes (TTRXBASE, TTRXDERIVED in this program's resources)
// and one without a description.
class TTrxBase : public TQorTrxForm {
public:
    explicit TTrxBase(win::TComponent* owner) : TQorTrxForm(owner, NoDescription{}) { CreateFromDescriptions(); }
    const char* ClassName() const override { return "TTrxBase"; }

protected:
    TTrxBase(win::TComponent* owner, NoDescription) : TQorTrxForm(owner, NoDescription{}) {}
};

class TTrxDerived : public TTrxBase {
public:
    explicit TTrxDerived(win::TComponent* owner) : TTrxBase(owner, NoDescription{}) { CreateFromDescriptions(); }
    const char* ClassName() const override { return "TTrxDerived"; }
};

class TTrxBare : public TQorTrxForm {
public:
    explicit TTrxBare(win::TComponent* owner) : TQorTrxForm(owner, NoDescription{}) { CreateFromDescriptions(); }
    const char* ClassName() const override { return "TTrxBare"; }
};

void RegisterFormClass(const char* name, const char* parent) {
    win::ComponentClassInfo info;
    info.ClassName = name;
    info.Parent = parent;
    win::RegisterComponentClass(std::move(info));
}

class TrxForms : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        QorLXForms::Initialize();
        QorTrxForms::Initialize();
        RegisterFormClass("TTextForm", "TQorTrxForm");
        RegisterFormClass("TTrxBase", "TQorTrxForm");
        RegisterFormClass("TTrxDerived", "TTrxBase");
        RegisterFormClass("TTrxBare", "TQorTrxForm");
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override {
        app.reset();
        QorTrxForms::Finalize();
        QorLXForms::Finalize();
    }
    TTextForm* Load(const std::string& text) {
        auto* form = new TTextForm(app.get());
        win::ApplyFormDescription(*form, rtl::ParseFormText(text));
        return form;
    }
    std::unique_ptr<win::TApplication> app;
};

TEST(TrxStringList, IsSortedWithoutCaseAndIgnoresDuplicates) {
    TQorTrxStringList list;
    for (const char16_t* s : {u"b.Caption", u"Caption", u"A.Hint", u"CAPTION", u"a.hint"}) list.Add(s);
    EXPECT_EQ(Entries(list), (std::vector<WideString>{u"A.Hint", u"b.Caption", u"Caption"}));
}

TEST(TrxStringList, RenameTable) {
    const std::vector<WideString> start = {u"Button1.Caption", u"Button1.Hint", u"Label1.Caption", u"Button1.Font.Name", u"Caption"};
    struct Case {
        const char16_t* from;
        const char16_t* to;
        std::vector<WideString> expected;   // in the list's sorted order
    } cases[] = {
        // Direct properties follow the component; nested paths and others stay.
        {u"Button1", u"OkButton", {u"Button1.Font.Name", u"Caption", u"Label1.Caption", u"OkButton.Caption", u"OkButton.Hint"}},
        // The old name matches without regard to case.
        {u"BUTTON1", u"OkButton", {u"Button1.Font.Name", u"Caption", u"Label1.Caption", u"OkButton.Caption", u"OkButton.Hint"}},
        // Empty names change nothing.
        {u"", u"OkButton", start},
        {u"Button1", u"", start},
        // An entry without a dot names no component.
        {u"Caption", u"Title", start},
        // The nested path's prefix is "Button1.Font", not a component name.
        {u"Font", u"Typeface", start},
    };
    for (const auto& c : cases) {
        TQorTrxStringList list;
        for (const auto& s : start) list.Add(s);
        list.RenameComponent(c.from, c.to);
        std::vector<WideString> expected = c.expected;
        TQorTrxStringList sorted;
        for (const auto& s : expected) sorted.Add(s);
        EXPECT_EQ(Entries(list), Entries(sorted)) << rtl::ToUtf8(c.from) << " -> " << rtl::ToUtf8(c.to);
    }
}

TEST(TrxStringList, AssignListReplacesAndCopies) {
    TQorTrxStringList list;
    list.Add(u"Old.Caption");
    rtl::TQorStringList source;   // unsorted, with a repeat
    for (const char16_t* s : {u"Z.Hint", u"A.Caption", u"a.caption"}) source.Add(s);
    list.AssignList(source);
    EXPECT_EQ(Entries(list), (std::vector<WideString>{u"A.Caption", u"Z.Hint"}));
    source.Clear();
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(TrxForms, StoredListWithARepeatReadsAsOneEntry) {
    TTextForm* form = Load(
        "object F: TTextForm\n"
        "  QorTranslatableProps.WideStrings = (\n    'Label1.Caption'\n    'Caption'\n    'caption'\n    #1055#1088'.Hint')\n"
        "  QorInlineClasses.WideStrings = (\n    'TFrame1')\n"
        "end\n");
    EXPECT_EQ(Entries(*form->QorTranslatableProps()), (std::vector<WideString>{u"Caption", u"Label1.Caption", u"\u041F\u0440.Hint"}));
    EXPECT_EQ(Entries(*form->QorInlineClasses()), (std::vector<WideString>{u"TFrame1"}));
}

TEST_F(TrxForms, MalformedStoredListsNameTheProperty) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"  QorTranslatableProps.WideStrings = (\n    1)\n", u"Error reading F.QorTranslatableProps.WideStrings: Invalid property value"},
        {"  QorTranslatableProps.WideStrings = 'Caption'\n", u"Error reading F.QorTranslatableProps.WideStrings: Invalid property value"},
        {"  QorTranslatableProps.Strings = (\n    'Caption')\n", u"Error reading F.QorTranslatableProps.Strings: Property QorTranslatableProps.Strings does not exist"},
    };
    for (const auto& [body, message] : cases) {
        try {
            Load(std::string("object F: TTextForm\n") + body + "end\n");
            ADD_FAILURE() << body;
        } catch (const rtl::EReadError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST_F(TrxForms, RenamingAnOwnedComponentFollowsInTheList) {
    TTextForm* form = Load(
        "object F: TTextForm\n"
        "  QorTranslatableProps.WideStrings = (\n    'Button1.Hint'\n    'Button1.Font.Name'\n    'Label1.Caption')\n"
        "  QorInlineClasses.WideStrings = (\n    'Button1.Hint')\n"
        "  object Button1: TTimer\n  end\n"
        "  object Label1: TTimer\n  end\n"
        "end\n");
    win::TComponent* button = form->FindComponent(u"Button1");
    ASSERT_NE(button, nullptr);
    button->SetName(u"OkButton");
    EXPECT_EQ(Entries(*form->QorTranslatableProps()), (std::vector<WideString>{u"Button1.Font.Name", u"Label1.Caption", u"OkButton.Hint"}));
    // Class names are not component paths.
    EXPECT_EQ(Entries(*form->QorInlineClasses()), (std::vector<WideString>{u"Button1.Hint"}));

    // A taken name is refused before the list changes.
    try {
        button->SetName(u"label1");
        ADD_FAILURE();
    } catch (const rtl::EComponentError& e) {
        EXPECT_EQ(e.Message(), u"A component named label1 already exists");
    }
    EXPECT_EQ(button->Name, u"OkButton");
    EXPECT_EQ(Entries(*form->QorTranslatableProps()), (std::vector<WideString>{u"Button1.Font.Name", u"Label1.Caption", u"OkButton.Hint"}));
}

TEST_F(TrxForms, AssigningTheListsCopiesTheStrings) {
    TTextForm* form = Load("object F: TTextForm\nend\n");
    rtl::TQorStringList other;
    other.Add(u"Caption");
    form->SetQorTranslatableProps(other);
    form->SetQorInlineClasses(other);
    other.Add(u"Label1.Caption");
    other.SetStrings(0, u"Hint");
    EXPECT_EQ(Entries(*form->QorTranslatableProps()), (std::vector<WideString>{u"Caption"}));
    EXPECT_EQ(Entries(*form->QorInlineClasses()), (std::vector<WideString>{u"Caption"}));
}

// The written properties of a form description whose names start with "Qor".
std::vector<rtl::FormProperty> ListProperties(const rtl::FormComponent& d) {
    std::vector<rtl::FormProperty> v;
    for (const auto& p : d.Properties)
        if (p.Name.rfind("Qor", 0) == 0) v.push_back(p);
    return v;
}

TEST_F(TrxForms, StoredTestWithAndWithoutAnAncestor) {
    TTextForm* empty = Load("object E: TTextForm\nend\n");
    TTextForm* filled = Load("object A: TTextForm\n  QorTranslatableProps.WideStrings = (\n    'Caption')\nend\n");
    TTextForm* otherEmpty = Load("object O: TTextForm\nend\n");
    const auto emptyList = rtl::FormValue::ListOf({});
    const auto caption = rtl::FormValue::ListOf({rtl::FormValue::String(u"Caption")});

    // Without an ancestor: only lists with entries are stored.
    EXPECT_TRUE(ListProperties(win::WriteComponent(*empty)).empty());
    EXPECT_EQ(ListProperties(win::WriteComponent(*filled)),
              (std::vector<rtl::FormProperty>{{"QorTranslatableProps.WideStrings", caption}}));
    // An empty list over an ancestor's entries is stored, so that it clears them.
    EXPECT_EQ(ListProperties(win::WriteComponent(*empty, filled)),
              (std::vector<rtl::FormProperty>{{"QorTranslatableProps.WideStrings", emptyList}}));
    // Empty over empty stays out; entries are stored even when the ancestor has the same.
    EXPECT_TRUE(ListProperties(win::WriteComponent(*empty, otherEmpty)).empty());
    EXPECT_EQ(ListProperties(win::WriteComponent(*filled, filled)),
              (std::vector<rtl::FormProperty>{{"QorTranslatableProps.WideStrings", caption}}));

    // What is written reads back into the same lists.
    rtl::FormComponent written = win::WriteComponent(*filled);
    TTextForm* again = new TTextForm(app.get());
    win::ApplyFormDescription(*again, rtl::ReadFormBinary(rtl::WriteFormBinary(written)));
    EXPECT_EQ(Entries(*again->QorTranslatableProps()), (std::vector<WideString>{u"Caption"}));
    EXPECT_EQ(again->TaskBarButton(), false);
}

TEST_F(TrxForms, BuiltFromTheDescriptionsBelowTheTranslatableForm) {
    // The base class alone.
    auto* base = new TTrxBase(app.get());
    EXPECT_EQ(base->Caption(), u"Base");
    EXPECT_EQ(Entries(*base->QorTranslatableProps()), (std::vector<WideString>{u"Caption", u"Timer1.Tag"}));
    // The derived class reads its ancestor's description first, then its own,
    // which changes the inherited timer and adds one.
    auto* derived = new TTrxDerived(app.get());
    EXPECT_EQ(derived->Name, u"TrxDerived");
    EXPECT_EQ(derived->Caption(), u"Derived");
    EXPECT_EQ(Entries(*derived->QorTranslatableProps()), (std::vector<WideString>{u"Caption", u"Timer1.Tag"}));
    EXPECT_EQ(Entries(*derived->QorInlineClasses()), (std::vector<WideString>{u"TFrame1"}));
    ASSERT_EQ(derived->ComponentCount(), 2);
    EXPECT_EQ(static_cast<win::TTimer*>(derived->FindComponent(u"Timer1"))->Interval(), 200u);
    EXPECT_EQ(static_cast<win::TTimer*>(derived->FindComponent(u"Timer2"))->Interval(), 300u);

    // No class below the translatable form has a description.
    const std::pair<std::function<void()>, const char16_t*> missing[] = {
        {[&] { new TTrxBare(app.get()); }, u"Resource TTrxBare not found"},
        {[&] { new TQorTrxForm(app.get()); }, u"Resource TQorTrxForm not found"},
    };
    for (const auto& [make, message] : missing) {
        try {
            make();
            ADD_FAILURE() << rtl::ToUtf8(message);
        } catch (const rtl::EResNotFound& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST_F(TrxForms, TheListsLiveThroughTheInheritedDestruction) {
    TTextForm* form = Load(
        "object F: TTextForm\n"
        "  QorTranslatableProps.WideStrings = (\n    'Caption')\n"
        "  QorInlineClasses.WideStrings = (\n    'TFrame1')\n"
        "end\n");
    // OnDestroy runs in the inherited destruction, after the form's own.
    std::vector<WideString> props, classes;
    bool listsThere = false;
    form->OnDestroy = [&](rtl::TObject*) {
        listsThere = form->QorTranslatableProps() && form->QorInlineClasses();
        if (!listsThere) return;
        props = Entries(*form->QorTranslatableProps());
        classes = Entries(*form->QorInlineClasses());
    };
    delete form;
    EXPECT_TRUE(listsThere);
    EXPECT_EQ(props, (std::vector<WideString>{u"Caption"}));
    EXPECT_EQ(classes, (std::vector<WideString>{u"TFrame1"}));
}

TEST_F(TrxForms, TheInterfaceMarksATranslatableForm) {
    TTextForm* form = Load("object F: TTextForm\nend\n");
    wchar_t text[40];
    ASSERT_GT(StringFromGUID2(QorTrxForms::IID_IQorTrxForm, text, 40), 0);
    EXPECT_STREQ(text, L"{4333CDA8-D21F-4701-99DC-CD8447E53BF2}");

    IUnknown* unknown = static_cast<QorTrxForms::IQorTrxForm*>(form);
    QorTrxForms::IQorTrxForm* trx = nullptr;
    ASSERT_EQ(unknown->QueryInterface(QorTrxForms::IID_IQorTrxForm, reinterpret_cast<void**>(&trx)), S_OK);
    EXPECT_EQ(trx->GetQorTranslatableProps(), form->QorTranslatableProps());
    EXPECT_EQ(trx->GetQorInlineClasses(), form->QorInlineClasses());
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Counting references does not free the form.
    trx->AddRef();
    trx->Release();
    trx->Release();
    EXPECT_EQ(form->Name, u"F");
}

} // namespace
