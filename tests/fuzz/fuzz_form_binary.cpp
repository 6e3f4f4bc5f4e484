// Fuzz target: the binary form reader on hostile input. Whatever it accepts
// must write back, read back to the same model, and, where the text form can
// hold it, survive the text form unchanged.
#include <cstddef>
#include <cstdint>

#include "rtl/FormDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rtl::FormComponent model;
    try {
        model = rtl::ReadFormBinary({data, size});
    } catch (const rtl::EFormatError&) {
        return 0;
    }
    std::vector<uint8_t> written = rtl::WriteFormBinary(model);
    rtl::FormComponent again = rtl::ReadFormBinary(written);
    if (!(again == model) || rtl::WriteFormBinary(again) != written) __builtin_trap();

    std::string text;
    try {
        text = rtl::WriteFormText(model);
    } catch (const rtl::EFormatError&) {
        return 0;   // names that are no identifiers, non-finite floats, ...
    }
    if (!(rtl::ParseFormText(text) == model)) __builtin_trap();
    return 0;
}
