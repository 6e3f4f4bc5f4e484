// The form description model on modules: loading form resources with the
// render check, reading every form of a module, writing forms back.
#include <windows.h>

#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "rtl/FormDesc.h"
#include "rtl/SysUtils.h"
#include "win/Files.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace QorTrxDfmUtils {

WideString DfmDumpFolder = u"c:\\";

namespace {

constexpr char16_t kOriginalDump[] = u"Qor_Original_Dfm.txt";
constexpr char16_t kRenderedDump[] = u"Qor_Rendered_Dfm.txt";

WideString WithBackslash(WideString folder) {
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

// Replaces File with Text; false when it cannot be written.
bool WriteDump(const WideString& file, const std::string& text) {
    try {
        if (win::FileExists(file)) DeleteFileW(win::WStr(file));
        win::TQorFileStream stream(file, win::fmCreate);
        stream.WriteBuffer(text.data(), text.size());
        return true;
    } catch (const rtl::Exception&) {
        return false;
    }
}

// Both dump files in the first folder that takes them; the names written, or
// none when no folder did.
std::vector<WideString> WriteDumps(const std::string& original, const std::string& rendered) {
    std::vector<WideString> folders{WithBackslash(DfmDumpFolder)};
    if (auto temp = win::GetTempPathAuto(MAX_PATH + 1)) folders.push_back(WithBackslash(*temp));
    for (const WideString& folder : folders) {
        WideString first = folder + kOriginalDump, second = folder + kRenderedDump;
        if (WriteDump(first, original) && WriteDump(second, rendered)) return {first, second};
        DeleteFileW(win::WStr(first));
    }
    return {};
}

} // namespace

void TDfmForm::LoadFromText(const std::string& text, TDfmPropertyList* allProps) {
    ParseText(text, allProps);
    if (RendersAs(text)) return;
    std::string rendered;
    rendered.reserve(text.size());
    RenderTo(rendered);
    std::vector<WideString> files = WriteDumps(text, rendered);
    WideString message = u"Internal Error: DFM did not render correctly.";
    if (files.empty()) {
        message += u"  The files to compare could not be written.";
    } else {
        message += u"  See the files: ";
        for (const WideString& f : files) message += u"\r\n  " + f;
    }
    throw rtl::EQorInternalError(message);
}

void TDfmForm::Load(HMODULE module, const WideString& resName, TDfmPropertyList* allProps) {
    std::string text;
    {
        win::TQorResourceStream stream(module, resName, reinterpret_cast<const wchar_t*>(RT_RCDATA));
        text = rtl::FormBinaryToText(std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Size())));
    }
    LoadFromText(text, allProps);
}

void TDfmForm::Load(HMODULE module, const WideString& resName, uint16_t language, TDfmPropertyList* allProps) {
    HRSRC info = FindResourceExW(module, reinterpret_cast<LPCWSTR>(RT_RCDATA), win::WStr(resName), language);
    if (!info) win::RaiseLastOSError();
    HGLOBAL global = LoadResource(module, info);
    const void* data = global ? LockResource(global) : nullptr;
    if (!data) win::RaiseLastOSError();
    const std::string text =
        rtl::FormBinaryToText(std::span<const uint8_t>(static_cast<const uint8_t*>(data), SizeofResource(module, info)));
    LoadFromText(text, allProps);
}

void ReadDfmForms(HMODULE module, const WideString& fileName, TDfmFormList& forms, TDfmPropertyList& allProps) {
    std::unique_ptr<rtl::TObject> message;
    if (ShowBusyMessage) message = ShowBusyMessage(u"Reading Translation Info for " + fileName);
    allProps.clear();
    forms.clear();
    rtl::TQorStringList names;
    QorTrxResourceUtils::ListFormResources(module, names);
    for (int i = 0; i < names.Count(); ++i) {
        auto form = std::make_unique<TDfmForm>();
        const size_t propsBefore = allProps.size();
        const auto language = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(names.Objects(i)));
        try {
            form->Load(module, names.Strings(i), language, &allProps);
        } catch (...) {
            // The form goes with the properties it has made.
            allProps.resize(propsBefore);
            throw;
        }
        form->ResName = names.Strings(i);
        form->ResLanguage = language;
        forms.push_back(std::move(form));
        // The forms of a module are often alike in size: room for as many
        // properties again per form saves growing the list step by step.
        if (i == 0) allProps.reserve(allProps.size() * static_cast<size_t>(names.Count()) * 5 / 4);
    }
}

void WriteDfmForms(HANDLE update, const TDfmFormList& forms) {
    for (const auto& form : forms) {
        std::vector<uint8_t> binary = rtl::FormTextToBinary(form->Render());
        WideString name = form->ResName;
        if (name.empty()) {
            name = u"T" + rtl::AnsiToWide(form->ObjectName);
            win::CharUpperAuto(name);
        }
        if (!QorTrxResourceUtils::WriteResource(update, reinterpret_cast<LPCWSTR>(RT_RCDATA), win::WStr(name), form->ResLanguage,
                                                binary.data(), static_cast<DWORD>(binary.size())))
            win::RaiseLastOSError();
    }
}

} // namespace QorTrxDfmUtils
