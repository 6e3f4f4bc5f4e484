// The main form as a translatable form: its compiled description (the form
// compiler's output, embedded as the program embeds it) builds a TForm1 with
// its own task bar button and its translatable properties, and writes back
// with both lists as they were stored.
#include <gtest/gtest.h>

#include <windows.h>

#include "MarrowindMainFrm.h"
#include "QorLX/QorLXForms.h"
#include "QorTrx/QorTrxForms.h"
#include "win/Files.h"
#include "win/FormLoader.h"
#include "win/Modules.h"

namespace {

std::string ResourceText(const wchar_t* name) {
    win::TQorResourceStream r(win::MainInstance(), rtl::WideString(reinterpret_cast<const char16_t*>(name)), reinterpret_cast<const wchar_t*>(RT_RCDATA));
    return std::string(reinterpret_cast<const char*>(r.Memory()), static_cast<size_t>(r.Size()));
}

const rtl::FormProperty* Find(const rtl::FormComponent& d, const char* name) {
    for (const auto& p : d.Properties)
        if (p.Name == name) return &p;
    return nullptr;
}

TEST(MainForm, DescriptionRoundTripsWithItsLists) {
    win::InstallRuntimeHooks();
    QorLXForms::Initialize();
    QorTrxForms::Initialize();
    MarrowindMainFrm::Initialize();
    {
        auto app = std::make_unique<win::TApplication>();
        std::string compiled = ResourceText(L"TFORM1");
        rtl::FormComponent source = rtl::ParseFormText(ResourceText(L"MAINFORMDFM"));
        rtl::FormComponent read = rtl::ReadFormBinary(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(compiled.data()), compiled.size()));
        EXPECT_EQ(read, source);
        const rtl::FormProperty* stored = Find(source, "QorTranslatableProps.WideStrings");
        ASSERT_NE(stored, nullptr);

        MarrowindMainFrm::TForm1* form = nullptr;
        app->CreateForm(form);
        EXPECT_TRUE(form->TaskBarButton());
        EXPECT_EQ(QorLXForms::TaskBarForms(), (std::vector<QorLXForms::TQorFormLX*>{form}));
        ASSERT_EQ(form->QorTranslatableProps()->Count(), 1);
        EXPECT_EQ((*form->QorTranslatableProps())[0], u"Caption");
        EXPECT_EQ(form->QorInlineClasses()->Count(), 0);

        rtl::FormComponent written = win::WriteComponent(*form);
        EXPECT_EQ(written.ClassName, "TForm1");
        EXPECT_EQ(written.Name, "Form1");
        ASSERT_NE(Find(written, "QorTranslatableProps.WideStrings"), nullptr);
        EXPECT_EQ(Find(written, "QorTranslatableProps.WideStrings")->Value, stored->Value);
        EXPECT_EQ(Find(written, "QorInlineClasses.WideStrings"), nullptr);
        ASSERT_NE(Find(written, "TaskBarButton"), nullptr);
        EXPECT_EQ(Find(written, "TaskBarButton")->Value, rtl::FormValue::Boolean(true));
        EXPECT_EQ(rtl::ReadFormBinary(rtl::WriteFormBinary(written)), written);
        ASSERT_EQ(written.Children.size(), 1u);
        EXPECT_EQ(written.Children[0].Name, "Timer1");
    }
    MarrowindMainFrm::Finalize();
    QorTrxForms::Finalize();
    QorLXForms::Finalize();
}

} // namespace
