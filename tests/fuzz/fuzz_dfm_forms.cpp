// Fuzz target: the forms of a module as the translation table reads them. The
// input describes up to four form resources (text form descriptions, or raw
// bytes where a text does not parse), separated by 0x01, with names and
// languages from its first byte; they go into a resource section that is
// written and read back, and ReadDfmFormResources reads the form resources
// of it with the render check. Whatever happens, the lists hold only forms
// read whole, with their own properties; every form read writes back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QorTrx/QorTrxDfmUtils.h"
#include "ResourceSection.h"
#include "pe/Resources.h"
#include "rtl/FormDesc.h"

namespace {

using fuzz::ReadSection;
using fuzz::SectionRva;

// A binary form description, as the module's list of form resources tells one.
bool LooksLikeForm(const pe::Bytes& data) {
    return (!data.empty() && data[0] == 0xFF) || (data.size() >= 4 && data[0] == 'T' && data[1] == 'P' && data[2] == 'F' && data[3] == '0');
}

size_t CountProperties(const QorTrxDfmUtils::TDfmObject& object) {
    size_t n = object.Properties.size();
    for (const auto& p : object.Properties)
        if (p->Items)
            for (const auto& item : *p->Items) n += CountProperties(*item);
    for (const auto& child : object.Children) n += CountProperties(*child);
    return n;
}

// The lists hold the first Forms resources, whole, and nothing else.
void CheckLists(const std::vector<QorTrxDfmUtils::TDfmFormResource>& resources, const QorTrxDfmUtils::TDfmFormList& forms,
                const QorTrxDfmUtils::TDfmPropertyList& props) {
    if (forms.size() > resources.size()) __builtin_trap();
    size_t total = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        if (forms[i]->ResName != resources[i].Name || forms[i]->ResLanguage != resources[i].Language) __builtin_trap();
        total += CountProperties(*forms[i]);
    }
    if (total != props.size()) __builtin_trap();
    for (QorTrxDfmUtils::TDfmProperty* p : props) {
        bool listed = false;
        for (const auto& f : forms) listed = listed || p->Owner->Form == f.get();
        if (!listed) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialized = (QorTrxDfmUtils::Initialize(), true);
    (void)initialized;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // The module: each description as a form resource, named and in a
    // language of its own (two may share a name in two languages).
    pe::ResourceTree tree;
    static const uint16_t kLanguages[] = {0, 0x407, 0x41F, 0x409};
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const size_t cut = rest.find('\x01');
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        pe::Bytes bytes;
        try {
            bytes = rtl::WriteFormBinary(rtl::ParseFormText(part));
        } catch (const rtl::Exception&) {
            bytes.assign(part.begin(), part.end());
        }
        const rtl::WideString name = (flags >> i) & 1 ? rtl::WideString(u"TFORM") : u"TFORM" + rtl::WideString(1, static_cast<char16_t>(u'0' + i));
        tree.Set(pe::ResourceId(uint16_t{10}), pe::ResourceId(name), kLanguages[(flags >> (2 * (i % 4))) & 3], std::move(bytes));
    }
    tree.Set(pe::ResourceId(uint16_t{10}), pe::ResourceId(u"QOR.DRC"), 0, {'1', 0, '=', 0, 'A', 0});
    pe::ResourceTree module = ReadSection(pe::WriteResourceSection(tree, SectionRva));

    std::vector<QorTrxDfmUtils::TDfmFormResource> resources;
    for (const pe::Resource& r : module.Resources)
        if (r.Type == pe::ResourceId(uint16_t{10}) && r.Name.IsName() && LooksLikeForm(r.Data))
            resources.push_back({r.Name.Name(), r.Language, std::span<const uint8_t>(r.Data.data(), r.Data.size())});

    QorTrxDfmUtils::TDfmFormList forms;
    QorTrxDfmUtils::TDfmPropertyList props;
    bool whole = true;
    try {
        QorTrxDfmUtils::ReadDfmFormResources(resources, forms, props);
    } catch (const rtl::Exception&) {
        whole = false;
    }
    if (whole && forms.size() != resources.size()) __builtin_trap();
    if (!whole && forms.size() >= resources.size()) __builtin_trap();
    CheckLists(resources, forms, props);
    // Every form read writes back as the save writes it, and reads back the same.
    for (const auto& form : forms) {
        const std::string text = form->Render();
        if (rtl::FormBinaryToText(rtl::FormTextToBinary(text)) != text) __builtin_trap();
    }
    return 0;
}
