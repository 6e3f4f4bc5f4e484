// COM server registration.
#include "QorLX/QorLXSetupUtils.h"

#include <windows.h>

#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win/StackTrace.h"
#include "win/WinApi.h"

namespace QorLXSetupUtils {

namespace {
// The system's text for an HRESULT, or "OLE error %.8x".
rtl::EOleSysError OleError(HRESULT code) {
    rtl::WideString text = rtl::SysErrorMessage(static_cast<uint32_t>(code));
    if (text.empty()) text = rtl::Format(u"OLE error %.8x", {static_cast<unsigned>(code)});
    return rtl::EOleSysError(text, code);
}
} // namespace

void RegisterServerDll(const rtl::WideString& fileName) {
    win::ModuleHandle library(win::IsWin9x() ? LoadLibraryA(rtl::WideToAnsi(fileName).c_str()) : LoadLibraryW(win::WStr(fileName)));
    if (!library) win::RaiseLastOSError();
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "DllRegisterServer")));
    if (!reg) win::RaiseLastOSError();
    try {
        // A server that faults while registering is reported like any other
        // failure of the call, and the program goes on.
        HRESULT hr = S_OK;
        win::CallGuarded([&] { hr = reg(); });
        if (FAILED(hr)) throw OleError(hr);
    } catch (rtl::Exception& e) {
        e.SetMessage(e.Message() + u"\r\n\r\n" + rtl::Format(u"Error occurred while registering %s.", {fileName}));
        throw;
    }
}

void Initialize() {}
void Finalize() {}

} // namespace QorLXSetupUtils
