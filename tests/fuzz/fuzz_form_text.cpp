// Fuzz target: the text form parser and the form description model. Whatever
// the parser accepts must write back to a text that parses to the same model
// and convert to the binary form and back; the model must take that text and
// render it back exactly, or refuse it with one of its own errors; values
// read as wide text must write back to the same wide text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QorTrx/QorTrxDfmUtils.h"
#include "rtl/FormDesc.h"

namespace {

// The model's own refusals, and the text parser's error for a string list
// that holds something other than strings (an identifier is valid in a list
// of the text form, but not in a list of wide strings).
bool IsModelError(const rtl::Exception& e) {
    if (dynamic_cast<const rtl::EParserError*>(&e)) return true;
    const rtl::WideString& m = e.Message();
    return m.starts_with(u"Dfm parse error: ") || m.starts_with(u"Collection ");
}

// Every convertible property reads back what it was set to.
void CheckConversions(QorTrxDfmUtils::TDfmPropertyList& all) {
    for (QorTrxDfmUtils::TDfmProperty* p : all) {
        if (!QorTrxDfmUtils::FindDfmConverter(p->Name)) continue;
        rtl::WideString wide;
        try {
            wide = p->GetWideValue();
        } catch (const rtl::Exception&) {
            continue;   // a value of another kind under a converted name
        }
        p->SetWideValue(wide);
        if (p->GetWideValue() != wide) __builtin_trap();
    }
}

void CheckModel(std::string_view text, bool mustRenderBack) {
    QorTrxDfmUtils::TDfmForm form;
    QorTrxDfmUtils::TDfmPropertyList all;
    try {
        form.ParseText(text, &all);
    } catch (const rtl::Exception& e) {
        if (mustRenderBack && !IsModelError(e)) __builtin_trap();
        return;
    }
    std::string rendered = form.Render();
    if (mustRenderBack && rendered != text) __builtin_trap();
    // The render check compares without rendering: it must agree with Render.
    if (form.RendersAs(text) != (rendered == text)) __builtin_trap();
    CheckConversions(all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialized = (QorTrxDfmUtils::Initialize(), true);
    (void)initialized;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckModel(input, false);   // any text: no crash, no hang
    rtl::FormComponent model;
    try {
        model = rtl::ParseFormText(input);
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    std::string text = rtl::WriteFormText(model);
    if (!(rtl::ParseFormText(text) == model) || rtl::WriteFormText(rtl::ParseFormText(text)) != text) __builtin_trap();
    if (!(rtl::ReadFormBinary(rtl::WriteFormBinary(model)) == model)) __builtin_trap();
    CheckModel(text, true);
    return 0;
}
