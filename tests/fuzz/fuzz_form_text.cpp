// Fuzz target: the text form parser. Whatever it accepts must write back to a
// text that parses to the same model, and convert to the binary form and back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtl/FormDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rtl::FormComponent model;
    try {
        model = rtl::ParseFormText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    std::string text = rtl::WriteFormText(model);
    if (!(rtl::ParseFormText(text) == model) || rtl::WriteFormText(rtl::ParseFormText(text)) != text) __builtin_trap();
    if (!(rtl::ReadFormBinary(rtl::WriteFormBinary(model)) == model)) __builtin_trap();
    return 0;
}
