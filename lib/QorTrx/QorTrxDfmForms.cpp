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
        if (win::FileExists(file)) win::DeleteFileAuto(file);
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
        win::DeleteFileAuto(first);
    }
    return {};
}

} // namespace

namespace {

// The render check's failure: both texts in the dump files, and the error
// that names them.
[[noreturn]] void RaiseRenderMismatch(const std::string& text, const std::string& rendered) {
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

} // namespace

void TDfmForm::LoadFromText(const std::string& text, TDfmPropertyList* allProps) { ParseChecked(text, allProps, &RaiseRenderMismatch); }

void TDfmForm::Load(HMODULE module, const WideString& resName, TDfmPropertyList* allProps) {
    std::string text;
    {
        win::TQorResourceStream stream(module, resName, reinterpret_cast<const wchar_t*>(RT_RCDATA));
        text = rtl::FormBinaryToText(std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Size())));
    }
    LoadFromText(text, allProps);
}

void ReadDfmForms(HMODULE module, const WideString& fileName, TDfmFormList& forms, TDfmPropertyList& allProps) {
    std::unique_ptr<rtl::TObject> message;
    if (ShowBusyMessage) message = ShowBusyMessage(u"Reading Translation Info for " + fileName);
    allProps.clear();
    forms.clear();
    rtl::TQorStringList names;
    QorTrxResourceUtils::ListFormResources(module, names);
    // Each name in each of its languages, the bytes of that very resource.
    std::vector<TDfmFormResource> resources;
    for (int i = 0; i < names.Count(); ++i) {
        const auto language = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(names.Objects(i)));
        HRSRC info = FindResourceExW(module, reinterpret_cast<LPCWSTR>(RT_RCDATA), win::WStr(names.Strings(i)), language);
        HGLOBAL global = info ? LoadResource(module, info) : nullptr;
        const void* data = global ? LockResource(global) : nullptr;
        if (!data) win::RaiseLastOSError();
        resources.push_back({names.Strings(i), language, std::span<const uint8_t>(static_cast<const uint8_t*>(data), SizeofResource(module, info))});
    }
    ReadDfmFormResources(resources, forms, allProps, &RaiseRenderMismatch);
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
